// The live reader's base: its database link, statement and transaction.
#include "live/IBDBCustomExtract.h"

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"

namespace varenta {

TIBDBCustomExtract::TIBDBCustomExtract(plat::TComponent* AOwner) : TCustomExtract(AOwner) {}

TIBDBCustomExtract::~TIBDBCustomExtract() {
    // The statement and transaction are freed before FDBInfo. The free notification is dropped
    // last, so a database that outlives the reader no longer calls back into it.
    Destroying();
    FreeStatement();
    delete FDBInfo;
    FDBInfo = nullptr;
    if (FDatabase) RemoveFreeNotification(FDatabase);
}

void TIBDBCustomExtract::FreeStatement() {
    delete FQuery;
    FQuery = nullptr;
    delete FTransaction;
    FTransaction = nullptr;
}

void TIBDBCustomExtract::SetDatabase(TDACDatabase* Value) {
    if (Value == FDatabase) return;
    // The old database's statement and transaction go before its notification is dropped, whatever
    // the new value is.
    if (FDatabase) FreeStatement();
    if (FDatabase) RemoveFreeNotification(FDatabase);
    // FDBInfo follows the same database, nil included, so its accessors throw once the link is
    // cleared.
    if (FDBInfo) FDBInfo->SetDatabase(Value);
    FDatabase = Value;
    // With nil nothing is rebuilt, and Query and Transaction stay null until another database is
    // set.
    if (!Value) return;
    // FreeNotification makes the database report its removal, and Notification turns that report
    // into SetDatabase(nullptr).
    FreeNotification(Value);
    FTransaction = new TCIBTransaction(this);
    FQuery = new TCIBQuery(this);
    FTransaction->SetDefaultDatabase(Value);
    plat::TStrings& lines = TRParams(*FTransaction);
    // The list is cleared first, so concurrency and nowait are the only transaction parameters.
    lines.Clear();
    lines.Add("concurrency");
    lines.Add("nowait");
    FQuery->SetDatabase(Value);
    FQuery->SetTransaction(FTransaction);
}

void TIBDBCustomExtract::SetDBStructure(TCustomDBStructure* Value) {
    TCustomExtract::SetDBStructure(Value);
    // The tool takes this reader's DatabaseType only when a structure is set and has a tool.
    if (DBStructure() && Value && Value->Varenta()) Value->Varenta()->DatabaseType = DatabaseType;
}

TDACXSQLVAR& TIBDBCustomExtract::ParamByName(TDACQuery& AQuery, const std::string& Name) {
    return AQuery.ParamByName(Name);
}

plat::TStrings& TIBDBCustomExtract::TRParams(TDACTransaction& ATransaction) {
    return ATransaction.TRParams();
}

void TIBDBCustomExtract::Notification(plat::TComponent* AComponent, plat::TOperation Operation) {
    TCustomExtract::Notification(AComponent, Operation);
    if (Operation == plat::opRemove && AComponent && AComponent == FDatabase) {
        // The database is going: its statement and transaction must not outlive it.
        SetDatabase(nullptr);
    }
}

} // namespace varenta
