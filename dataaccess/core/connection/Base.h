// TDACBase: the link every statement and dataset holds to its database and transaction.
#pragma once

#include <ibase.h>

#include <vector>

#include "platform/component.h"

namespace varenta {

class TDACDatabase;
class TDACTransaction;

// Registers its owner with both sides and carries the owner's reactions to their events; each event is called
// with the link as sender.
class TDACBase : public plat::TObject {
public:
    explicit TDACBase(plat::TObject* AOwner) : FOwner(AOwner) {}
    ~TDACBase() override;

    TDACDatabase* Database() const { return FDatabase; }
    void SetDatabase(TDACDatabase* Value);
    TDACTransaction* Transaction() const { return FTransaction; }
    void SetTransaction(TDACTransaction* Value);
    plat::TObject* Owner() const { return FOwner; }

    virtual void CheckDatabase();
    virtual void CheckTransaction();
    isc_db_handle* DBHandle();
    isc_tr_handle* TRHandle();

    plat::TNotifyEvent BeforeDatabaseConnect;
    plat::TNotifyEvent AfterDatabaseConnect;
    plat::TNotifyEvent BeforeDatabaseDisconnect;
    plat::TNotifyEvent AfterDatabaseDisconnect;
    plat::TNotifyEvent OnDatabaseFree;
    plat::TNotifyEvent BeforeTransactionEnd;
    plat::TNotifyEvent AfterTransactionEnd;
    plat::TNotifyEvent BeforeTransactionStart;
    plat::TNotifyEvent AfterTransactionStart;
    plat::TNotifyEvent OnTransactionFree;
    // The database's connection is gone: the owner forgets its server handles without a client call.
    plat::TNotifyEvent OnConnectionLost;

    // For the lists that hold the link: where it sits, and forgetting a side without unregistering.
    plat::Integer DatabaseIndex() const { return FDatabaseIndex; }
    plat::Integer TransactionIndex() const { return FTransactionIndex; }
    void MovedInDatabase(plat::Integer Index) { FDatabaseIndex = Index; }
    void MovedInTransaction(plat::Integer Index) { FTransactionIndex = Index; }
    void ForgetDatabase() {
        FDatabase = nullptr;
        FDatabaseIndex = -1;
    }
    void ForgetTransaction() {
        FTransaction = nullptr;
        FTransactionIndex = -1;
    }
    // Fires an event if it is assigned.
    void Fire(const plat::TNotifyEvent& Event) {
        if (Event) Event(this);
    }

private:
    TDACDatabase* FDatabase = nullptr;
    plat::Integer FDatabaseIndex = -1;
    TDACTransaction* FTransaction = nullptr;
    plat::Integer FTransactionIndex = -1;
    plat::TObject* FOwner = nullptr;
};

// The links a database or a transaction lists.
enum class TLinkSide : std::uint8_t { Database, Transaction };

// Fires Event of every listed link, first to last.
void FireLinks(const std::vector<TDACBase*>& Links, plat::TNotifyEvent TDACBase::*Event);
// Unlinks entry Index; the last entry fills its slot and learns its new index.
void RemoveLinkAt(std::vector<TDACBase*>& Links, plat::Integer Index, TLinkSide Side);
// For a destructor: from the last link to the first, fire Event, then unlink it from this side and, for a
// database, from its transaction too. A throwing handler goes to HandleException.
void FreeLinks(std::vector<TDACBase*>& Links, plat::TNotifyEvent TDACBase::*Event, TLinkSide Side);

} // namespace varenta
