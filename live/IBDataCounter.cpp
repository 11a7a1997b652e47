// The counts of what a live target's dropped tables and columns hold.
#include "live/IBDataCounter.h"

#include <exception>

#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"

namespace varenta {

namespace {

bool PlainName(const std::string& Name) {
    if (Name.empty() || Name[0] < 'A' || Name[0] > 'Z') return false;
    for (char c : Name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$')) return false;
    return true;
}

} // namespace

TIBDataCounter::TIBDataCounter(TDACDatabase* Database) : FDatabase(Database) {}

TIBDataCounter::~TIBDataCounter() {
    Done();
}

std::string TIBDataCounter::QueryName(const std::string& Name, plat::Integer Dialect) {
    if (Dialect < 3) return PlainName(Name) ? Name : std::string();
    std::string quoted = "\"";
    for (char c : Name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

std::optional<plat::Int64> TIBDataCounter::RowCount(const std::string& Table) {
    return Count("*", Table);
}

std::optional<plat::Int64> TIBDataCounter::ValueCount(const std::string& Table, const std::string& Field) {
    return Count(Field, Table);
}

std::optional<plat::Int64> TIBDataCounter::Count(const std::string& What, const std::string& Table) {
    if (!FDatabase) return std::nullopt;
    try {
        if (!FDatabase->Connected()) {
            // A password asked at the prompt for the read is in the parameters now: not asked again.
            if (FDatabase->IndexOfDBParam("password") >= 0) FDatabase->SetUseLoginPrompt(false);
            FDatabase->Open();
            FOpened = true;
        }
        if (!FQuery) {
            FTransaction = std::make_unique<TDACTransaction>(nullptr);
            FTransaction->SetDefaultDatabase(FDatabase);
            FTransaction->TRParams().Clear();
            for (const char* param : {"read", "read_committed", "rec_version", "nowait"})
                FTransaction->TRParams().Add(param);
            FQuery = std::make_unique<TDACQuery>(nullptr);
            FQuery->SetDatabase(FDatabase);
            FQuery->SetTransaction(FTransaction.get());
            FQuery->SetParamCheck(false);
        }
        const plat::Integer dialect = FDatabase->SQLDialect();
        const std::string table = QueryName(Table, dialect);
        // The dialect is the database's once the connection is open.
        const std::string counted = What == "*" ? What : QueryName(What, dialect);
        if (table.empty() || counted.empty()) return std::nullopt;
        if (!FTransaction->Active()) FTransaction->StartTransaction();
        FQuery->SQL().Clear();
        FQuery->SQL().Add("SELECT COUNT(" + counted + ") FROM " + table);
        FQuery->ExecQuery();
        const plat::Int64 count = FQuery->Fields(0).AsInt64();
        FQuery->Close();
        return count;
    } catch (const std::exception&) {
        try {
            if (FQuery) FQuery->Close();
        } catch (const std::exception&) {
            // The statement went with the connection.
        }
        return std::nullopt;
    }
}

void TIBDataCounter::Done() {
    try {
        if (FQuery) FQuery->Close();
        if (FTransaction && FTransaction->Active()) FTransaction->Commit();
    } catch (const std::exception&) {
        // Read only: nothing is lost when the end fails.
    }
    FQuery.reset();
    FTransaction.reset();
    if (!FOpened || !FDatabase) return;
    FOpened = false;
    try {
        if (FDatabase->Connected()) FDatabase->Close();
    } catch (const std::exception&) {
        try {
            FDatabase->ForceClose();
        } catch (const std::exception&) {
            // Nothing more to let go of.
        }
    }
}

} // namespace varenta
