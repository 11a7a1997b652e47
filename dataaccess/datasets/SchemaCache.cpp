#include "dataaccess/datasets/SchemaCache.h"

#include "dataaccess/datasets/DataSetInfo.h"
#include "dataaccess/datasets/ErrorMessages.h"
#include "dataaccess/datasets/Repository.h"
#include "platform/base.h"

namespace varenta {

const bool SchemaCacheUnitRegistered = (plat::RegisterUnit(
                                            60, "datasets-schema-cache",
                                            [] {
                                                detail::MakeRepositoryPresence();
                                                DataSetInfoCache();
                                                ErrorMessagesCache();
                                            },
                                            [] { detail::ReleaseRepositoryPresence(); }),
                                        true);

} // namespace varenta
