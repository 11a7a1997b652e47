// TDACTransaction: one client transaction over one or more connections.
#pragma once

#include <ibase.h>

#include <memory>
#include <string>
#include <vector>

#include "dataaccess/core/util/CallBackList.h"
#include "platform/component.h"
#include "platform/stringlist.h"

namespace varenta {

class TDACDatabase;
class TDACBase;
class TDACTimer;
class TDACTransaction;
class IIBClientLibrary;

// The order matters: TransactionActionInfo lists the names in this order, and the streamed default
// TARollback is value 0.
enum class TTransactionAction : std::uint8_t { TARollback, TARollbackRetaining, TACommit, TACommitRetaining };
using enum TTransactionAction;

using TTransactionEndCallback =
    plat::TMethod<void(TDACTransaction* Transaction, TTransactionAction Action, bool Force)>;
using TTransactionEndCallbacks =
    TCallBackList<void(TDACTransaction* Transaction, TTransactionAction Action, bool Force)>;

// One entry of the block isc_start_multiple reads per database (the header has no type for it).
struct TTransactionExistenceBlock {
    isc_db_handle* db = nullptr;
    int tpb_length = 0;
    const char* tpb = nullptr;
};
// Pins the layout the client reads: on a 64-bit build, an 8-byte pointer, an int padded to 8 and
// another pointer.
static_assert(sizeof(TTransactionExistenceBlock) == 24);

class TDACTransaction : public plat::TComponent {
public:
    // State while idle, active, and while an end is in progress.
    enum : plat::Byte {
        tsActive = 0,
        tsIdle = 1,
        tsRollingBack = 2,
        tsRollingBackRetaining = 3,
        tsCommitting = 4,
        tsCommittingRetaining = 5
    };
    // Kinds of AddEvent and AddCallback.
    enum : plat::Integer { evBeforeStart = 0, evAfterStart = 1, evBeforeEnd = 2, evAfterEnd = 3, evDestroy = 4 };

    explicit TDACTransaction(plat::TComponent* AOwner);
    ~TDACTransaction() override;

    const plat::TPropList& PublishedProperties() const override;
    void Loaded() override;

    // Commit, Rollback and the retaining forms all pass Force false. Force lets an end go through
    // a failed client call and drop the handle anyway.
    virtual void EndTransaction(TTransactionAction Action, bool Force);
    // Before (Kind 0) and after (Kind 1) a statement runs; for the extended transaction.
    virtual void DoOnSQLExec(plat::TObject* Query, plat::Integer Kind);
    virtual void StartTransaction();
    virtual void Commit() { EndTransaction(TACommit, false); }
    virtual void CommitRetaining() { EndTransaction(TACommitRetaining, false); }
    virtual void Rollback() { EndTransaction(TARollback, false); }
    virtual void RollbackRetaining() { EndTransaction(TARollbackRetaining, false); }

    // Active depends only on the handle; FState is bookkeeping around it.
    bool Active() const { return FHandle != 0; }
    void SetActive(bool Value);
    TDACDatabase* DefaultDatabase() const { return FDefaultDatabase; }
    void SetDefaultDatabase(TDACDatabase* Value);
    plat::Integer Timeout() const;
    void SetTimeout(plat::Integer Value);
    TTransactionAction TimeoutAction() const { return FTimeoutAction; }
    void SetTimeoutAction(TTransactionAction Value) { FTimeoutAction = Value; }
    plat::TStrings& TRParams() { return *FTRParams; }
    void SetTRParams(const plat::TStrings& Value);
    // Called after the idle timer has ended the transaction.
    plat::TNotifyEvent OnTimeout;

    plat::Byte State() const { return FState; }
    // An Active of true read from a stream and not applied yet.
    bool HasStreamedActive() const { return FStreamedActive; }
    // Returned by reference so client calls write the handle directly.
    isc_tr_handle& Handle() { return FHandle; }
    plat::Integer TransactionID();

    plat::Integer AddDatabase(TDACDatabase* Database);
    void RemoveDatabase(plat::Integer Index);
    void RemoveDatabases();
    plat::Integer FindDatabase(const TDACDatabase* Database) const;
    TDACDatabase* Databases(plat::Integer Index) const;
    plat::Integer DatabaseCount() const { return static_cast<plat::Integer>(FDatabases.size()); }
    TDACDatabase* MainDatabase() const;

    plat::Integer AddSQLObject(TDACBase* Link);
    void RemoveSQLObject(plat::Integer Index);
    TDACBase* SQLObjects(plat::Integer Index) const;
    plat::Integer SQLObjectCount() const { return static_cast<plat::Integer>(FSQLObjects.size()); }

    void AddEvent(plat::Integer Kind, const plat::TNotifyEvent& Handler);
    void RemoveEvent(plat::Integer Kind, const plat::TNotifyEvent& Handler);
    void AddCallback(plat::Integer Kind, const TTransactionEndCallback& Handler);
    void RemoveCallback(plat::Integer Kind, const TTransactionEndCallback& Handler);

    void CheckInTransaction();
    void CheckNotInTransaction();
    void CheckDatabasesInList();
    ISC_STATUS CallCheck(ISC_STATUS Status, bool RaiseError = true);

    // Ends an active transaction for good, by force: a disconnecting database and the destructor use it.
    void EndByForce();

protected:
    void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override;

private:
    friend class TDACDatabase;

    void TimeoutTick(plat::TObject* Sender);
    void NotifyEnd(bool Before, TTransactionAction Action, bool Force);
    TNotifyEventList* EventList(plat::Integer Kind) const;
    TTransactionEndCallbacks* CallbackList(plat::Integer Kind) const;
    void ParamsChanging();
    void ParamsChanged();
    // Raises this thread's status-vector error after each listed database whose connection is gone handled it.
    [[noreturn]] void RaiseStatusError(IIBClientLibrary& Library);

    class TParams;

    // Set by an idle tick and cleared by each CallCheck; a tick that finds it already set ends the
    // transaction.
    bool FIdle = false;
    std::vector<TDACDatabase*> FDatabases;
    std::vector<TDACBase*> FSQLObjects;
    TDACDatabase* FDefaultDatabase = nullptr;
    isc_tr_handle FHandle = 0;
    // While set, ending drops the handle without a client commit or rollback, and only Force or
    // the TimeoutAction may end it.
    bool FHandleAdopted = false;
    bool FStreamedActive = false;
    // The built parameter block, reused by every start until TRParams change.
    std::string FBlock;
    std::unique_ptr<TDACTimer> FTimer;
    TTransactionAction FTimeoutAction = TARollback;
    std::unique_ptr<plat::TStrings> FTRParams;
    // True at first, so the first start builds the block.
    bool FBlockDirty = true;
    plat::Byte FState = tsIdle;
    // Cached ID; 0 means not read since the last end.
    plat::Integer FTransactionID = 0;
    // Destroy listeners, called in reverse during destruction.
    std::unique_ptr<TNotifyEventList> FDestroyListeners;
    std::unique_ptr<TNotifyEventList> FBeforeStart;
    std::unique_ptr<TNotifyEventList> FAfterStart;
    // End callbacks, called in list order by NotifyEnd with the action and Force.
    std::unique_ptr<TTransactionEndCallbacks> FBeforeEnd;
    std::unique_ptr<TTransactionEndCallbacks> FAfterEnd;
};

} // namespace varenta
