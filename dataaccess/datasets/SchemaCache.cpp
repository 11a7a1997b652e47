/*
 * Saves and loads the three schema caches as files that share one base name, and registers the
 * datasets unit. At initialisation the unit makes the process-wide presence list and caches; at
 * finalisation it makes the two that watch databases let go of them.
 */
#include "dataaccess/datasets/SchemaCache.h"

#include "dataaccess/datasets/CacheFile.h"
#include "dataaccess/datasets/DataSetInfo.h"
#include "dataaccess/datasets/ErrorMessages.h"
#include "dataaccess/datasets/Repository.h"
#include "dataaccess/datasets/TableInfo.h"
#include "platform/base.h"

namespace varenta {

void SaveSchemaCacheFiles(const std::string& FileName) {
    TableInfoCache().SaveToFile(FileName);
    DataSetInfoCache().SaveToFile(ChangeCacheFileExt(FileName, ".dt"));
    ErrorMessagesCache().SaveToFile(ChangeCacheFileExt(FileName, ".err"));
}

// Only the field-metadata load decides the result; the outcomes of the other two loads are
// ignored.
bool LoadSchemaCacheFiles(const std::string& FileName, bool Validate) {
    TpDACTableInfoCollect& tables = TableInfoCache();
    const bool existed = tables.LoadFromFile(FileName);
    TpDataSetInfoCollect& dataSets = DataSetInfoCache();
    dataSets.LoadFromFile(ChangeCacheFileExt(FileName, ".dt"));
    ErrorMessagesCache().LoadFromFile(ChangeCacheFileExt(FileName, ".err"));
    // Set after loading: the flag is consulted only when an entry is looked up, and loaded entries
    // start marked as not validated.
    tables.SetValidateAfterLoad(Validate);
    dataSets.SetValidateAfterLoad(Validate);
    return existed;
}

// Made in this order at initialisation; at finalisation the two that hear of databases let go of them (each
// object is freed by the finaliser of its own file).
const bool SchemaCacheUnitRegistered = (plat::RegisterUnit(
                                            60, "datasets-schema-cache",
                                            [] {
                                                // The presence list comes first because the
                                                // table-info cache calls ForgetRepositoryPresence
                                                // when a watched database is freed.
                                                detail::MakeRepositoryPresence();
                                                TableInfoCache();
                                                DataSetInfoCache();
                                                ErrorMessagesCache();
                                            },
                                            [] {
                                                // Clearing only unregisters the watched databases
                                                // and drops the entries; the objects themselves stay
                                                // until their own finalisers free them.
                                                detail::ReleaseTableInfoCache();
                                                detail::ReleaseRepositoryPresence();
                                            }),
                                        true);

} // namespace varenta
