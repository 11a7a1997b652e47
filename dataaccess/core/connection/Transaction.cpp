/*
 * Runs one client-library transaction across a list of attached databases. StartTransaction
 * rebuilds the parameter block from TRParams when it is marked dirty, checks that each database is
 * connected, and starts through isc_start_multiple. EndTransaction commits or rolls back,
 * retaining or not, and notifies the linked statement objects and the registered callbacks before
 * and after. Database links are kept on both sides: adding or removing one here also updates the
 * database's transaction list and its default-transaction fields. An optional idle timer ends the
 * transaction with TimeoutAction, and destruction ends any active transaction by force.
 */
#include "dataaccess/core/connection/Transaction.h"

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/client/ParamBlocks.h"
#include "dataaccess/core/connection/Base.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Hooks.h"
#include "dataaccess/core/connection/Timer.h"
#include "dataaccess/core/util/Numbers.h"
#include "platform/convert.h"
#include "platform/system.h"

using namespace plat;

namespace varenta {

// The parameter lines: a change marks the block for rebuilding and is refused while active.
class TDACTransaction::TParams : public TStringList {
public:
    explicit TParams(TDACTransaction* ATransaction) : FTransaction(ATransaction) {}

protected:
    // Changing marks the block dirty before the edit lands; Changed runs ParamsChanged, which
    // raises client error 16 while the transaction is active.
    void Changing() override {
        FTransaction->ParamsChanging();
        TStringList::Changing();
    }
    void Changed() override {
        TStringList::Changed();
        FTransaction->ParamsChanged();
    }

private:
    TDACTransaction* FTransaction;
};

namespace {
const TEnumInfo& TransactionActionInfo() {
    // The names follow TTransactionAction's order, so each index matches the value that
    // TimeoutAction streams as.
    static const TEnumInfo info{"TTransactionAction",
                                {"TARollback", "TARollbackRetaining", "TACommit", "TACommitRetaining"}};
    return info;
}
} // namespace

TDACTransaction::TDACTransaction(TComponent* AOwner)
    : TComponent(AOwner), FTRParams(std::make_unique<TParams>(this)),
      FDestroyListeners(std::make_unique<TNotifyEventList>()), FBeforeStart(std::make_unique<TNotifyEventList>()),
      FAfterStart(std::make_unique<TNotifyEventList>()), FBeforeEnd(std::make_unique<TTransactionEndCallbacks>()),
      FAfterEnd(std::make_unique<TTransactionEndCallbacks>()) {}

TDACTransaction::~TDACTransaction() {
    // The teardown order matters. The timer goes first, so no tick fires mid-teardown. Then an
    // active transaction is ended by force, with its errors handled, and destroy listeners are
    // called in reverse. Last, statement links are freed and databases removed, which also clears
    // this transaction from each database's lists.
    Destroying();
    FTimer.reset();
    CallHandled([this] { EndByForce(); });
    CallHandled([this] { CallBackwards(*FDestroyListeners, this); });
    FreeLinks(FSQLObjects, &TDACBase::OnTransactionFree, TLinkSide::Transaction);
    RemoveDatabases();
}

const TPropList& TDACTransaction::PublishedProperties() const {
    using T = TDACTransaction;
    static const TPropList props =
        TPropList::Inherit(TComponent::PublishedProperties())
            .Bool<T>("Active", &T::Active, &T::SetActive, false)
            .StoredWhen<T>([](const T& t) {
                // Active is stored only when it is true, a main database exists and is connected,
                // and that database's design options include ddoStoreConnected.
                TDACDatabase* db = t.MainDatabase();
                return t.Active() && db && db->Connected() && db->DesignDBOptions().Contains(ddoStoreConnected);
            })
            .Component<T>("DefaultDatabase", &T::FDefaultDatabase, &T::SetDefaultDatabase)
            .Int<T>("Timeout", &T::Timeout, &T::SetTimeout, 0)
            .Enum<T>("TimeoutAction", TransactionActionInfo(), &T::FTimeoutAction, &T::FTimeoutAction,
                     static_cast<Int64>(TARollback))
            .Object<T>("TRParams", [](const T& t) { return t.FTRParams.get(); });
    return props;
}

void TDACTransaction::Loaded() {
    TComponent::Loaded();
    // Applies an Active read from the stream once loading ends. The flag is cleared before
    // starting and again after, so a start that raises still leaves it unset.
    if (FStreamedActive && !Active()) {
        FStreamedActive = false;
        StartTransaction();
    }
    FStreamedActive = false;
}

void TDACTransaction::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // Walks backward so erasing keeps earlier indexes valid. Every entry equal to the freed
    // component goes, and the database's own lists are not touched.
    for (Integer i = DatabaseCount(); i-- > 0;)
        if (FDatabases[static_cast<std::size_t>(i)] == AComponent) {
            FDatabases.erase(FDatabases.begin() + i);
        }
    if (AComponent == FDefaultDatabase) FDefaultDatabase = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Properties

void TDACTransaction::SetActive(bool Value) {
    // While the owner is loading or this component reads a stream, the value is only remembered
    // for Loaded. Outside loading, setting false on an active transaction rolls it back rather
    // than committing.
    if (HasLoadingOwner(this) || ComponentState().Contains(csReading)) {
        FStreamedActive = Value;
        return;
    }
    if (Value && !Active())
        StartTransaction();
    else if (!Value && Active())
        Rollback();
}

void TDACTransaction::SetDefaultDatabase(TDACDatabase* Value) {
    CheckNotInTransaction();
    if (Value == FDefaultDatabase) return;
    // Example: switching from A to B. B first registers this transaction; A is then removed from
    // the list, which also drops this from A's lists and defaults; finally B is appended and
    // watched for freeing.
    if (Value) Value->AddTransaction(this);
    TDACDatabase* old = FDefaultDatabase;
    FDefaultDatabase = Value;
    if (old) {
        Integer at = FindDatabase(old);
        if (at >= 0) RemoveDatabase(at);
    }
    if (Value) {
        AddDatabase(Value);
        Value->FreeNotification(this);
    }
    FDefaultDatabase = Value;
}

void TDACTransaction::SetTRParams(const TStrings& Value) {
    FTRParams->Assign(&Value);
}

void TDACTransaction::ParamsChanging() {
    FBlockDirty = true;
}

void TDACTransaction::ParamsChanged() {
    CheckNotInTransaction();
}

Integer TDACTransaction::Timeout() const {
    return TimeoutOf(FTimer);
}

void TDACTransaction::SetTimeout(Integer Value) {
    SetTimeoutTimer(FTimer, Value, TNotifyEvent(this, &TDACTransaction::TimeoutTick));
}

void TDACTransaction::TimeoutTick(TObject*) {
    // The first tick after any client call only sets FIdle, and CallCheck clears it again. The end
    // therefore needs a whole interval with no call. With Timeout 60000, the transaction ends
    // 60–120 s after the last call, using TimeoutAction with Force, and then OnTimeout runs.
    if (!Active()) return;
    if (!FIdle) {
        FIdle = true;
        return;
    }
    EndTransaction(FTimeoutAction, true);
    if (OnTimeout) OnTimeout(this);
}

ISC_STATUS TDACTransaction::CallCheck(ISC_STATUS Status, bool RaiseError) {
    // Every client call passes through here, which marks the transaction busy for the idle timer.
    // Without a main database it only resets the FPU control word and returns Status. With
    // RaiseError and a positive status it raises; otherwise CheckClientStatus handles the status
    // without raising.
    FIdle = false;
    TDACDatabase* db = MainDatabase();
    if (!db) {
        ResetFPUControlWord();
        return Status;
    }
    if (RaiseError && Status > 0) RaiseStatusError(db->ClientLibrary());
    return CheckClientStatus(Status, false, db->ClientLibrary(), this);
}

void TDACTransaction::RaiseStatusError(IIBClientLibrary& Library) {
    ResetFPUControlWord();
    // Built first: the checks below overwrite the vector, whose strings the error reads.
    EDACInterBaseError error = MakeDACInterBaseError(Library, this);
    // A transaction's failure does not say which attachment is gone: each database is asked.
    std::vector<TDACDatabase*> databases = FDatabases;
    // The loop walks a copy because CheckLostConnection may remove databases from FDatabases;
    // FindDatabase skips those already gone.
    for (TDACDatabase* db : databases)
        if (FindDatabase(db) >= 0) db->CheckLostConnection();
    throw error;
}

Integer TDACTransaction::TransactionID() {
    // The ID is cached until EndTransaction resets it to 0. The reply is the item byte, a 2-byte
    // length and then the value. Example: a length of 4 reads four value bytes, and any length
    // outside 0–4 is read as 4. The answer is 0 when inactive or when the reply does not start
    // with the item.
    if (FTransactionID) return FTransactionID;
    if (!Active()) return 0;
    TDACDatabase* db = MainDatabase();
    IIBClientLibrary& lib = db->ClientLibrary();
    char item = isc_info_tra_id;
    char reply[32] = {};
    CallCheck(lib.isc_transaction_info(StatusVector(), &FHandle, 1, &item, sizeof reply, reply));
    if (static_cast<Byte>(reply[0]) != isc_info_tra_id) return 0;
    auto length = static_cast<short>(lib.isc_vax_integer(reply + 1, 2));
    if (length < 0 || length > 4) length = 4;
    FTransactionID = static_cast<Integer>(lib.isc_vax_integer(reply + 3, length));
    return FTransactionID;
}

// ---------------------------------------------------------------------------------------------------------
// Databases and links

Integer TDACTransaction::AddDatabase(TDACDatabase* Database) {
    // A null database gives -1, and a duplicate returns its existing index. A new database must
    // use the same client library name as the first one, or an exception is raised.
    if (!Database) return -1;
    Integer at = FindDatabase(Database);
    if (at >= 0) return at;
    if (!FDatabases.empty() && FDatabases.front()->LibraryName() != Database->LibraryName())
        throw Exception(
            Format("%s.%sTransaction can't work with different client library.", ComponentPath(this), sLineBreak));
    FDatabases.push_back(Database);
    Database->FreeNotification(this);
    return DatabaseCount() - 1;
}

void TDACTransaction::RemoveDatabase(Integer Index) {
    // Out-of-range indexes are ignored. Otherwise both sides are unlinked: the database forgets
    // this transaction and any default role it had, and the default-database field clears if it
    // pointed there.
    if (Index < 0 || Index >= DatabaseCount()) return;
    TDACDatabase* db = FDatabases[static_cast<std::size_t>(Index)];
    FDatabases.erase(FDatabases.begin() + Index);
    Integer at = db->FindTransaction(this);
    if (at >= 0) db->RemoveTransaction(at);
    if (db->DefaultTransaction() == this) db->SetDefaultTransaction(nullptr);
    if (db->DefaultUpdateTransaction() == this) db->SetDefaultUpdateTransaction(nullptr);
    if (FDefaultDatabase == db) FDefaultDatabase = nullptr;
}

void TDACTransaction::RemoveDatabases() {
    for (Integer i = DatabaseCount(); i-- > 0;)
        if (i < DatabaseCount()) RemoveDatabase(i);
}

Integer TDACTransaction::FindDatabase(const TDACDatabase* Database) const {
    for (std::size_t i = 0; i < FDatabases.size(); ++i)
        if (Database && FDatabases[i] == Database) return static_cast<Integer>(i);
    return -1;
}

TDACDatabase* TDACTransaction::Databases(Integer Index) const {
    return Index >= 0 && Index < DatabaseCount() ? FDatabases[static_cast<std::size_t>(Index)] : nullptr;
}

TDACDatabase* TDACTransaction::MainDatabase() const {
    if (FDefaultDatabase) return FDefaultDatabase;
    return FDatabases.empty() ? nullptr : FDatabases.front();
}

Integer TDACTransaction::AddSQLObject(TDACBase* Link) {
    // The first null slot is reused, so indexes already held by other links stay stable. The
    // answer is the slot's index.
    for (std::size_t i = 0; i < FSQLObjects.size(); ++i)
        if (!FSQLObjects[i]) {
            FSQLObjects[i] = Link;
            return static_cast<Integer>(i);
        }
    FSQLObjects.push_back(Link);
    return SQLObjectCount() - 1;
}

void TDACTransaction::RemoveSQLObject(Integer Index) {
    RemoveLinkAt(FSQLObjects, Index, TLinkSide::Transaction);
}

TDACBase* TDACTransaction::SQLObjects(Integer Index) const {
    return Index >= 0 && Index < SQLObjectCount() ? FSQLObjects[static_cast<std::size_t>(Index)] : nullptr;
}

TNotifyEventList* TDACTransaction::EventList(Integer Kind) const {
    // Kinds 0, 1 and 4 are notify lists, and 2 and 3 are callback lists. Any other value gives
    // null, so AddEvent with evBeforeEnd, for example, silently does nothing.
    switch (Kind) {
    case evBeforeStart:
        return FBeforeStart.get();
    case evAfterStart:
        return FAfterStart.get();
    case evDestroy:
        return FDestroyListeners.get();
    default:
        return nullptr;
    }
}

TTransactionEndCallbacks* TDACTransaction::CallbackList(Integer Kind) const {
    switch (Kind) {
    case evBeforeEnd:
        return FBeforeEnd.get();
    case evAfterEnd:
        return FAfterEnd.get();
    default:
        return nullptr;
    }
}

void TDACTransaction::AddEvent(Integer Kind, const TNotifyEvent& Handler) {
    if (TNotifyEventList* list = EventList(Kind)) list->Add(Handler);
}

void TDACTransaction::RemoveEvent(Integer Kind, const TNotifyEvent& Handler) {
    if (TNotifyEventList* list = EventList(Kind)) list->Remove(Handler);
}

void TDACTransaction::AddCallback(Integer Kind, const TTransactionEndCallback& Handler) {
    if (TTransactionEndCallbacks* list = CallbackList(Kind)) list->Add(Handler);
}

void TDACTransaction::RemoveCallback(Integer Kind, const TTransactionEndCallback& Handler) {
    if (TTransactionEndCallbacks* list = CallbackList(Kind)) list->Remove(Handler);
}

// ---------------------------------------------------------------------------------------------------------
// Checks

void TDACTransaction::CheckInTransaction() {
    // An Active still pending from a stream is applied first, so a transaction used before loading
    // finishes starts on demand. After that, an inactive transaction raises client error 15.
    if (FStreamedActive && !Active()) Loaded();
    if (!Active()) DACClientError(15, ComponentPath(this));
}

void TDACTransaction::CheckNotInTransaction() {
    if (Active()) DACClientError(16, ComponentPath(this));
}

void TDACTransaction::CheckDatabasesInList() {
    if (FDatabases.empty()) DACClientError(18, ComponentPath(this));
}

// ---------------------------------------------------------------------------------------------------------
// Start and end

void TDACTransaction::StartTransaction() {
    CheckNotInTransaction();
    CheckDatabasesInList();
    if (FBlockDirty) {
        // The mark stays until a block was built: a bad line must not leave the previous block in use.
        std::string block;
        GenerateTPB(*FTRParams, block);
        FBlock = std::move(block);
        FBlockDirty = false;
    }
    // One existence block per database, all sharing the same parameter block; each database must
    // pass CheckActive before the start.
    std::vector<TTransactionExistenceBlock> teb;
    teb.reserve(FDatabases.size());
    for (std::size_t i = 0; i < FDatabases.size(); ++i) {
        FDatabases[i]->CheckActive();
        teb.push_back(
            {&FDatabases[i]->Handle(), static_cast<int>(FBlock.size()), FBlock.empty() ? nullptr : FBlock.data()});
    }
    FireLinks(FSQLObjects, &TDACBase::BeforeTransactionStart);
    // If a BeforeTransactionStart handler left the transaction active, the client start and the
    // start events are skipped, but the after handlers, trace and state still run.
    if (!Active()) {
        CallBackwards(*FBeforeStart, this);
        ISC_STATUS status = MainDatabase()->ClientLibrary().isc_start_multiple(
            StatusVector(), &FHandle, static_cast<short>(teb.size()), teb.data());
        // A failed start zeroes the handle, so Active stays false before CallCheck raises.
        if (status > 0) FHandle = 0;
        CallCheck(status);
        CallBackwards(*FAfterStart, this);
    }
    FireLinks(FSQLObjects, &TDACBase::AfterTransactionStart);
    if (ISqlTrace* hook = ExistingSqlTrace()) hook->StartTransaction(this);
    // The state is set only here, so a raise above leaves it unchanged.
    FState = tsActive;
}

void TDACTransaction::NotifyEnd(bool Before, TTransactionAction Action, bool Force) {
    // Links are told newest index first. The bound is rechecked because a handler may remove
    // links, and null slots are skipped. Then the end callbacks run in list order, each given the
    // action and Force.
    for (std::size_t i = FSQLObjects.size(); i-- > 0;) {
        if (i >= FSQLObjects.size() || !FSQLObjects[i]) continue;
        TDACBase* link = FSQLObjects[i];
        link->Fire(Before ? link->BeforeTransactionEnd : link->AfterTransactionEnd);
    }
    TTransactionEndCallbacks& list = Before ? *FBeforeEnd : *FAfterEnd;
    for (Integer i = 0; i < list.Count(); ++i)
        if (TTransactionEndCallback c = list.Item(i)) c(this, Action, Force);
}

void TDACTransaction::EndTransaction(TTransactionAction Action, bool Force) {
    CheckInTransaction();
    // Whatever happens below, the state tells again whether the transaction is still active.
    struct TSettle {
        TDACTransaction* t;
        ~TSettle() {
            t->FState = t->Active() ? tsActive : tsIdle;
            t->FTransactionID = 0;
        }
    } settle{this};
    ISqlTrace* hook = ExistingSqlTrace();
    if (hook) hook->TransactionEnding(this);
    IIBClientLibrary& lib = MainDatabase()->ClientLibrary();
    switch (Action) {
    case TARollbackRetaining:
        FState = tsRollingBackRetaining;
        NotifyEnd(true, Action, Force);
        CallCheck(lib.isc_rollback_retaining(StatusVector(), &FHandle));
        NotifyEnd(false, Action, Force);
        break;
    case TACommitRetaining:
        FState = tsCommittingRetaining;
        NotifyEnd(true, Action, Force);
        CallCheck(lib.isc_commit_retaining(StatusVector(), &FHandle));
        NotifyEnd(false, Action, Force);
        break;
    case TACommit:
    case TARollback: {
        // An adopted handle ends only by force or with the TimeoutAction, else client error 58. It
        // is never committed or rolled back in the client: the handle is just dropped.
        if (FHandleAdopted && !Force && Action != FTimeoutAction) DACClientError(58);
        FState = Action == TACommit ? tsCommitting : tsRollingBack;
        NotifyEnd(true, Action, Force);
        if (FHandleAdopted) {
            FHandle = 0;
            FHandleAdopted = false;
        } else {
            ISC_STATUS status = Action == TACommit ? lib.isc_commit_transaction(StatusVector(), &FHandle)
                                                   : lib.isc_rollback_transaction(StatusVector(), &FHandle);
            CallCheck(status, false);
            // With Force, a failed commit or rollback is followed by a rollback, and the handle is
            // zeroed either way, so Active turns false. Example: a forced commit returning 1 tries
            // a rollback, raises nothing, and leaves the handle at 0.
            if (Force && status > 0) CallCheck(lib.isc_rollback_transaction(StatusVector(), &FHandle), false);
            if (Force)
                FHandle = 0;
            else if (status > 0) {
                // The vector still holds the first failure: the retry above ran only with Force.
                CallCheck(status);
            }
        }
        NotifyEnd(false, Action, Force);
        break;
    }
    }
    if (hook) hook->EndTransaction(this, Action);
}

void TDACTransaction::EndByForce() {
    if (!Active()) return;
    TTransactionAction action = FTimeoutAction;
    // Retaining actions map to their full counterparts because a retaining end would leave the
    // transaction active. Example: TACommitRetaining becomes TACommit.
    if (action == TARollbackRetaining) action = TARollback;
    if (action == TACommitRetaining) action = TACommit;
    EndTransaction(action, true);
}

// Does nothing here; it is virtual so that subclasses can act before and after a statement.
void TDACTransaction::DoOnSQLExec(TObject*, Integer) {}

} // namespace varenta
