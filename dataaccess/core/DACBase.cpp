/*
 * Ties an SQL object to one database and one transaction, registering it with each through
 * AddSQLObject and keeping the returned index so RemoveSQLObject can unlink it later. Setting
 * either side can pull in the other: a database offers its default transaction, and a transaction
 * that does not cover the current database puts in its main one. The check methods raise client
 * errors 21 and 22, with the owner's component path, when a link is missing, and the handle
 * getters run them first.
 */
#include "dataaccess/core/DACBase.h"

#include "dataaccess/core/DACErrors.h"
#include "dataaccess/core/DACNumbers.h"
#include "dataaccess/core/Database.h"
#include "dataaccess/core/Transaction.h"

using namespace plat;

namespace varenta {

TDACBase::~TDACBase() {
    CallHandled([this] {
        SetDatabase(nullptr);
        SetTransaction(nullptr);
    });
}

void TDACBase::SetDatabase(TDACDatabase* Value) {
    if (Value == FDatabase) return;
    if (FDatabase) FDatabase->RemoveSQLObject(FDatabaseIndex);
    FDatabase = Value;
    FDatabaseIndex = Value ? Value->AddSQLObject(this) : -1;
    // Only an owned object with no transaction takes the default one, and not while
    // HasLoadingOwner holds for its owner.
    if (!Value || FTransaction || !FOwner) return;
    auto* owner = dynamic_cast<TComponent*>(FOwner);
    if (owner && HasLoadingOwner(owner)) return;
    if (Value->DefaultTransaction()) SetTransaction(Value->DefaultTransaction());
}

void TDACBase::SetTransaction(TDACTransaction* Value) {
    if (Value == FTransaction) return;
    if (FTransaction) FTransaction->RemoveSQLObject(FTransactionIndex);
    FTransaction = Value;
    FTransactionIndex = Value ? Value->AddSQLObject(this) : -1;
    // A link works on a database its transaction covers.
    if (Value && Value->FindDatabase(FDatabase) < 0 && Value->DatabaseCount() > 0) SetDatabase(Value->MainDatabase());
}

namespace {
std::string OwnerPath(TObject* Owner) {
    auto* c = dynamic_cast<TComponent*>(Owner);
    return c ? ComponentPath(c) : std::string();
}
} // namespace

void TDACBase::CheckDatabase() {
    if (!FDatabase) DACClientError(21, OwnerPath(FOwner));
    FDatabase->CheckActive();
}

void TDACBase::CheckTransaction() {
    if (!FTransaction) DACClientError(22, OwnerPath(FOwner));
    FTransaction->CheckInTransaction();
}

isc_db_handle* TDACBase::DBHandle() {
    CheckDatabase();
    return &FDatabase->Handle();
}

isc_tr_handle* TDACBase::TRHandle() {
    CheckTransaction();
    return &FTransaction->Handle();
}

} // namespace varenta
