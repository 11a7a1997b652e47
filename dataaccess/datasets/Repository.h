// The repository tables of a database (DAC$FIELDS_INFO, DAC$DATASETS_INFO, DAC$ERROR_MESSAGES): whether each
// exists, remembered per database, and the upgrade of the first two to their current columns and triggers.
#pragma once

#include <memory>
#include <string>

#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"

namespace varenta {

// Kinds of repository table, as the presence list numbers them.
inline constexpr plat::Integer rtFieldsInfo = 1;
inline constexpr plat::Integer rtDataSetsInfo = 2;
inline constexpr plat::Integer rtErrorMessages = 3;

// Whether the table of `Kind` exists in Database. The server is asked once per database and kind; a kind not in
// the database's UseRepositories answers false without a statement. A kind outside 1..3 answers false.
bool RepositoryTableExists(TDACDatabase* Database, plat::Integer Kind);
bool FieldsInfoTableExists(TDACDatabase* Database);
bool DataSetsInfoTableExists(TDACDatabase* Database);
bool DACBooleanDomainExists(TDACDatabase* Database);

// Adds the current columns, the version generator and the triggers; each statement that fails (an existing
// column, say) is skipped. Starts Transaction when it is not active and ends with a retaining commit.
void UpgradeFieldsInfoTable(TDACTransaction* Transaction);
void UpgradeDataSetsInfoTable(TDACTransaction* Transaction);

// A query on Database in Transaction with named parameters, which starts the transaction when it needs to: how
// the caches read system and repository tables.
std::unique_ptr<TDACQuery> MakeRepositoryQuery(TDACDatabase* Database, TDACTransaction* Transaction,
                                               const std::string& SQL);

// Forgets what the presence list knows of Database (also done when the database is freed).
void ForgetRepositoryPresence(TDACDatabase* Database);

namespace detail {
// For the datasets unit: the list made at initialisation, and let go of its databases at finalisation.
void MakeRepositoryPresence();
void ReleaseRepositoryPresence();
} // namespace detail

} // namespace varenta
