/*
 * Keeps, for each database, whether each of the three repository tables exists, and asks the
 * server only while that answer is still unknown. It also upgrades the fields-info and
 * datasets-info tables by running statements whose failures are swallowed. One process-wide
 * TRepositoryPresence holds a three-character state string per database behind its own Lock, and
 * it registers for free notification so that a destroyed database's entry goes with it.
 * RepositoryTableExists reads that string, queries RDB$RELATIONS on a fresh transaction only for a
 * '2', and stores the answer. The datasets unit makes the list at initialisation and empties it at
 * finalisation.
 */
#include "dataaccess/datasets/Repository.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataaccess/core/statement/Query.h"
#include "dataaccess/datasets/SchemaCache.h"
#include "platform/module.h"
#include "platform/system.h"

namespace varenta {

namespace {

// One entry per database: three characters, one per kind, '0' absent, '1' present, '2' not yet known. The list
// hears when a database goes, so a later database at the same address never inherits its entry.
class TRepositoryPresence : public plat::TComponent {
public:
    // No owner: the list is freed by g_presence's finaliser, not by a parent component.
    TRepositoryPresence() : TComponent(nullptr) {}
    ~TRepositoryPresence() override { Destroying(); }

    // Guards FEntries. Find, Store, Forget and Clear expect the caller to hold it; only
    // Notification takes it itself.
    plat::TCriticalSection Lock;

    // The pointer it returns lives inside FEntries and is good only until the next Store or erase.
    std::string* Find(TDACDatabase* Database) {
        for (auto& e : FEntries)
            if (e.first == Database) return &e.second;
        return nullptr;
    }
    // An existing entry is overwritten in place, so each database has at most one entry and one
    // free-notification registration.
    void Store(TDACDatabase* Database, const std::string& States) {
        if (std::string* s = Find(Database)) {
            *s = States;
            return;
        }
        FEntries.emplace_back(Database, States);
        FreeNotification(Database);
    }
    // Unregisters the notification too, so a later destruction of that database no longer calls
    // back into the list.
    void Forget(TDACDatabase* Database) {
        for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
            if (it->first == Database) {
                FEntries.erase(it);
                RemoveFreeNotification(Database);
                return;
            }
    }
    // Every database is unregistered before the vector is emptied; nothing would call back for
    // them afterwards.
    void Clear() {
        for (auto& e : FEntries) RemoveFreeNotification(e.first);
        FEntries.clear();
    }

protected:
    // Only opRemove matters. The entry is erased without RemoveFreeNotification because the
    // component is already on its way out.
    void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation != plat::opRemove) return;
        plat::TLock lock(Lock);
        for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
            if (it->first == AComponent) {
                FEntries.erase(it);
                return;
            }
    }

private:
    std::vector<std::pair<TDACDatabase*, std::string>> FEntries;
};

// Get makes the list on first use; Find answers nullptr while it has not been made.
plat::detail::TModuleObject<TRepositoryPresence> g_presence;
const plat::detail::TModuleFinalizer PresenceFinalizer{60, [] { g_presence.Free(); }};

// Never read: the address makes the linker keep the unit that creates and finalises the caches.
[[gnu::used]] const bool* const UnitLink = &SchemaCacheUnitRegistered;

// Indexed by Kind - 1: for example, Kind rtDataSetsInfo (2) selects DAC$DATASETS_INFO here and
// urDataSetInfo below.
const char* const kRepositoryTables[] = {"DAC$FIELDS_INFO", "DAC$DATASETS_INFO", "DAC$ERROR_MESSAGES"};

const TDACUseRepository kRepositoryUse[] = {urFieldsInfo, urDataSetInfo, urErrorMessagesInfo};

// A read transaction of its own on Database, committed when it times out.
std::unique_ptr<TDACTransaction> OwnTransaction(TDACDatabase* Database) {
    // Separate from any caller's transaction, so the existence check neither joins nor ends the
    // caller's work.
    auto tr = std::make_unique<TDACTransaction>(nullptr);
    tr->SetTimeoutAction(TACommit);
    tr->SetDefaultDatabase(Database);
    return tr;
}

// Runs one upgrade statement; a failure is the expected answer for what exists already.
void RunTrapped(TDACTransaction* Transaction, const std::string& SQL) {
    try {
        auto q = std::make_unique<TDACQuery>(nullptr);
        // A transaction without a default database runs its statements on its main database.
        TDACDatabase* db =
            Transaction->DefaultDatabase() ? Transaction->DefaultDatabase() : Transaction->MainDatabase();
        q->SetDatabase(db);
        q->SetTransaction(Transaction);
        // Parameter checking is off here, unlike MakeRepositoryQuery, so the DDL text goes through
        // as written.
        q->SetParamCheck(false);
        q->SetSQLText(SQL);
        q->ExecQuery();
    } catch (const std::exception&) {
    }
}

void StartIfInactive(TDACTransaction* Transaction) {
    if (!Transaction->Active()) Transaction->StartTransaction();
}

// For example, ("DAC$FIELDS_INFO", "_BI", "BEFORE INSERT") gives CREATE TRIGGER DAC$FIELDS_INFO_BI
// FOR DAC$FIELDS_INFO ACTIVE BEFORE INSERT ... with the body stamping dac$version from the
// generator both upgrades create.
std::string VersionTrigger(const std::string& Table, const char* Suffix, const char* When) {
    return "CREATE TRIGGER " + Table + Suffix + " FOR " + Table + " ACTIVE " + When +
           " POSITION 0 AS BEGIN new.dac$version=gen_id(dac$field_info_version,1); END";
}

} // namespace

bool RepositoryTableExists(TDACDatabase* Database, plat::Integer Kind) {
    // The range check comes before any indexing into the state string and the two tables.
    if (!Database || Kind < 1 || Kind > 3) return false;
    TRepositoryPresence& presence = g_presence.Get();
    plat::TLock lock(presence.Lock);
    // A database never seen before starts as all unknown.
    std::string states = "222";
    if (const std::string* s = presence.Find(Database)) states = *s;
    char known = states[static_cast<std::size_t>(Kind - 1)];
    if (known == '0') return false;
    if (known == '1') return true;
    // A kind the database does not use answers false without storing anything, so the answer
    // follows later changes to UseRepositories.
    if (!Database->UseRepositories().Contains(kRepositoryUse[Kind - 1])) return false;

    // The presence lock stays held across this query, so concurrent callers wait for the server's
    // answer. If the query throws, nothing is stored and the kind stays '2'.
    auto tr = OwnTransaction(Database);
    auto q = MakeRepositoryQuery(Database, tr.get(),
                                 "select COUNT(RDB$RELATION_NAME)\r\nfrom RDB$RELATIONS where RDB$FLAGS = 1\r\n"
                                 "and RDB$RELATION_NAME=?RT");
    q->ParamByName("RT").SetAsString(kRepositoryTables[Kind - 1]);
    q->ExecQuery();
    bool present = q->Fields(0).AsInteger() >= 1;
    q->Close();
    if (tr->Active()) tr->Commit();
    // Only this kind's character changes: for example, "222" with Kind 3 found present becomes
    // "221".
    states[static_cast<std::size_t>(Kind - 1)] = present ? '1' : '0';
    presence.Store(Database, states);
    return present;
}

bool FieldsInfoTableExists(TDACDatabase* Database) {
    return RepositoryTableExists(Database, rtFieldsInfo);
}

bool DataSetsInfoTableExists(TDACDatabase* Database) {
    return RepositoryTableExists(Database, rtDataSetsInfo);
}

// Not cached: every call runs its query on a fresh transaction.
bool DACBooleanDomainExists(TDACDatabase* Database) {
    auto tr = OwnTransaction(Database);
    auto q = MakeRepositoryQuery(Database, tr.get(),
                                 "Select Count(*) FROM RDB$FIELDS FLD\r\nWHERE FLD.RDB$FIELD_NAME = 'DAC$BOOLEAN'");
    q->ExecQuery();
    bool exists = q->Fields(0).AsInteger() != 0;
    q->Close();
    if (tr->Active()) tr->Commit();
    return exists;
}

void UpgradeFieldsInfoTable(TDACTransaction* Transaction) {
    StartIfInactive(Transaction);
    // The generator is created before the triggers that call gen_id on it.
    RunTrapped(Transaction, "CREATE GENERATOR DAC$FIELD_INFO_VERSION");
    RunTrapped(Transaction, "ALTER TABLE DAC$FIELDS_INFO ADD DISPLAY_WIDTH INTEGER DEFAULT 0");
    RunTrapped(Transaction, "ALTER TABLE DAC$FIELDS_INFO ADD DAC$VERSION INTEGER");
    RunTrapped(Transaction, VersionTrigger("DAC$FIELDS_INFO", "_BI", "BEFORE INSERT"));
    RunTrapped(Transaction, VersionTrigger("DAC$FIELDS_INFO", "_BU", "BEFORE UPDATE"));
    Transaction->CommitRetaining();
}

void UpgradeDataSetsInfoTable(TDACTransaction* Transaction) {
    // Started before the first ALTER: on an inactive transaction the first columns would fail unseen.
    StartIfInactive(Transaction);
    // The same database RunTrapped uses for its statements.
    TDACDatabase* db = Transaction->DefaultDatabase() ? Transaction->DefaultDatabase() : Transaction->MainDatabase();
    bool hasDomain = false;
    // A failed check counts as no domain; the CREATE DOMAIN that follows then fails harmlessly if
    // the domain is there.
    try {
        hasDomain = DACBooleanDomainExists(db);
    } catch (const std::exception&) {
    }
    if (!hasDomain)
        RunTrapped(Transaction, "CREATE DOMAIN DAC$BOOLEAN AS SMALLINT DEFAULT 1 NOT NULL CHECK (VALUE IN (0,1))");
    RunTrapped(Transaction, "ALTER TABLE DAC$DATASETS_INFO ADD UPDATE_TABLE_NAME  VARCHAR(68)");
    // Depends on the DAC$BOOLEAN domain created just above.
    RunTrapped(Transaction, "ALTER TABLE DAC$DATASETS_INFO ADD UPDATE_ONLY_MODIFIED_FIELDS  DAC$BOOLEAN NOT NULL");
    RunTrapped(Transaction, "ALTER TABLE DAC$DATASETS_INFO ADD CONDITIONS  BLOB sub_type 1 segment size 80");
    // Also attempted here, so this table can be upgraded on its own; when the generator exists the
    // statement fails and is skipped.
    RunTrapped(Transaction, "CREATE GENERATOR DAC$FIELD_INFO_VERSION");
    RunTrapped(Transaction, "ALTER TABLE DAC$DATASETS_INFO ADD dac$version  INTEGER");
    RunTrapped(Transaction, VersionTrigger("DAC$DATASETS_INFO", "_BI", "BEFORE INSERT"));
    RunTrapped(Transaction, VersionTrigger("DAC$DATASETS_INFO", "_BU", "BEFORE UPDATE"));
    Transaction->CommitRetaining();
}

// ParamCheck lets ?TN and :TN placeholders be bound by name. qoStartTransaction lets ExecQuery
// start an inactive transaction, which is why callers commit only if the transaction is active.
// The caller owns the query.
std::unique_ptr<TDACQuery> MakeRepositoryQuery(TDACDatabase* Database, TDACTransaction* Transaction,
                                               const std::string& SQL) {
    auto q = std::make_unique<TDACQuery>(nullptr);
    q->SetDatabase(Database);
    q->SetTransaction(Transaction);
    q->SetParamCheck(true);
    TpDACQueryOptions options = q->Options();
    options.Include(TpDACQueryOption::qoStartTransaction);
    q->SetOptions(options);
    q->SetSQLText(SQL);
    return q;
}

void ForgetRepositoryPresence(TDACDatabase* Database) {
    TRepositoryPresence& presence = g_presence.Get();
    plat::TLock lock(presence.Lock);
    presence.Forget(Database);
}

namespace detail {

// Makes the list at unit initialisation rather than at the first lookup.
void MakeRepositoryPresence() {
    g_presence.Get();
}

void ReleaseRepositoryPresence() {
    // Find, not Get, so finalisation never creates the list. The object itself is freed later by
    // its finaliser.
    if (TRepositoryPresence* p = g_presence.Find()) {
        plat::TLock lock(p->Lock);
        p->Clear();
    }
}

} // namespace detail

} // namespace varenta
