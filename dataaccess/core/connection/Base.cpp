/*
 * Keeps a link registered in the SQL-object lists of its database and its transaction, and stores
 * the index each list handed back so the link can later be removed from exactly that slot. Setting
 * one side can set the other. SetDatabase takes the database's default transaction when the link
 * has no transaction yet and has an owner. SetTransaction moves to the transaction's main database
 * when the current database is not among those the transaction covers. The free functions work on
 * such a list from the database or transaction side: they fire one event over every link, remove
 * one entry by moving the last entry into its place, and tear down every link when that side is
 * destroyed.
 */
#include "dataaccess/core/connection/Base.h"

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/util/Numbers.h"

using namespace plat;

namespace varenta {

// Each unlink runs inside CallHandled, so a throw while leaving either list does not escape the
// destructor.
TDACBase::~TDACBase() {
    CallHandled([this] {
        SetDatabase(nullptr);
        SetTransaction(nullptr);
    });
}

// Setting the same database again returns here, so the link is never listed twice in one database.
void TDACBase::SetDatabase(TDACDatabase* Value) {
    if (Value == FDatabase) return;
    // The index stored at registration is what lets the old database drop this link without
    // searching its list.
    if (FDatabase) FDatabase->RemoveSQLObject(FDatabaseIndex);
    FDatabase = Value;
    // -1 means the link is not listed in any database.
    FDatabaseIndex = Value ? Value->AddSQLObject(this) : -1;
    // A default transaction is picked only when a database is being set, no transaction is set
    // yet, and there is an owner.
    if (!Value || FTransaction || !FOwner) return;
    auto* owner = dynamic_cast<TComponent*>(FOwner);
    // While HasLoadingOwner is true for the owner component, no default transaction is chosen.
    if (owner && HasLoadingOwner(owner)) return;
    if (Value->DefaultTransaction()) SetTransaction(Value->DefaultTransaction());
}

void TDACBase::SetTransaction(TDACTransaction* Value) {
    if (Value == FTransaction) return;
    if (FTransaction) FTransaction->RemoveSQLObject(FTransactionIndex);
    FTransaction = Value;
    // FTransaction is assigned before the database check below. Because of this, the SetDatabase
    // call made there finds a transaction already set and does not pick a default transaction in
    // return.
    FTransactionIndex = Value ? Value->AddSQLObject(this) : -1;
    // A link works on a database its transaction covers.
    if (Value && Value->FindDatabase(FDatabase) < 0 && Value->DatabaseCount() > 0) SetDatabase(Value->MainDatabase());
}

namespace {
// Gives "" when the owner is null or is not a component.
std::string OwnerPath(TObject* Owner) {
    auto* c = dynamic_cast<TComponent*>(Owner);
    return c ? ComponentPath(c) : std::string();
}
} // namespace

// Raises client error 21 when there is no database; otherwise the database's own CheckActive
// decides.
void TDACBase::CheckDatabase() {
    if (!FDatabase) DACClientError(21, OwnerPath(FOwner));
    FDatabase->CheckActive();
}

// Raises client error 22 when there is no transaction; otherwise the transaction checks that it is
// started.
void TDACBase::CheckTransaction() {
    if (!FTransaction) DACClientError(22, OwnerPath(FOwner));
    FTransaction->CheckInTransaction();
}

// Returns the address of the handle the database itself holds, so a client call that writes
// through it updates the database.
isc_db_handle* TDACBase::DBHandle() {
    CheckDatabase();
    return &FDatabase->Handle();
}

isc_tr_handle* TDACBase::TRHandle() {
    CheckTransaction();
    return &FTransaction->Handle();
}

// Null slots are skipped.
void FireLinks(const std::vector<TDACBase*>& Links, TNotifyEvent TDACBase::*Event) {
    for (std::size_t i = 0; i < Links.size(); ++i)
        if (TDACBase* link = Links[i]) link->Fire(link->*Event);
}

// An index outside the list is ignored. Example: with [A, B, C], removing 0 makes A forget its
// side, moves C into slot 0 and tells C its new index 0, leaving [C, B].
void RemoveLinkAt(std::vector<TDACBase*>& Links, Integer Index, TLinkSide Side) {
    if (Index < 0 || Index >= static_cast<Integer>(Links.size())) return;
    auto i = static_cast<std::size_t>(Index);
    bool database = Side == TLinkSide::Database;
    // The removed link only forgets this side; it does not unregister again, which would call back
    // into this list.
    if (TDACBase* gone = Links[i]) database ? gone->ForgetDatabase() : gone->ForgetTransaction();
    // The last entry fills the hole, so only one stored index changes.
    if (i + 1 < Links.size()) {
        Links[i] = Links.back();
        if (TDACBase* moved = Links[i]) database ? moved->MovedInDatabase(Index) : moved->MovedInTransaction(Index);
    }
    // The vector only shrinks here, at its end, so every other stored index stays valid.
    Links.pop_back();
}

// The walk goes from the back, so each entry removed is normally the last one. The bounds are
// checked again after every handler because a handler may unlink other entries.
void FreeLinks(std::vector<TDACBase*>& Links, TNotifyEvent TDACBase::*Event, TLinkSide Side) {
    for (std::size_t i = Links.size(); i-- > 0;) {
        if (i >= Links.size() || !Links[i]) continue;
        TDACBase* link = Links[i];
        // A throwing handler does not stop the remaining links from being freed.
        CallHandled([link, Event] { link->Fire(link->*Event); });
        // The handler may have unlinked it already.
        if (i < Links.size() && Links[i] == link) RemoveLinkAt(Links, static_cast<Integer>(i), Side);
        // After RemoveLinkAt the link has no database, so clearing its transaction cannot bring a
        // database back.
        if (Side == TLinkSide::Database && link->Transaction()) CallHandled([link] { link->SetTransaction(nullptr); });
    }
    // Clears whatever the loop left, such as null slots that it skipped.
    Links.clear();
}

} // namespace varenta
