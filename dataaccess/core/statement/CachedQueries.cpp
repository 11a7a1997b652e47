/*
 * Keeps reusable statements per database. AcquirePooledQuery takes an idle statement with the same
 * trimmed text from the pool of the transaction's default database, or makes a new one;
 * ReleasePooledQuery puts it back. One process-wide TCacheList, guarded by its lock, holds one
 * TCacheQueries per database. A pool is made on first use and dropped when the database's destroy
 * listeners fire. Each pool keeps a busy list and a map of idle statements by text, and free
 * notifications remove statements that are deleted elsewhere. The two helpers below are installed
 * as the database's pooled statement hooks.
 */
#include "dataaccess/core/statement/CachedQueries.h"

#include <algorithm>

#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Hooks.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"
#include "platform/module.h"
#include "platform/text.h"

namespace varenta {

using plat::TComponent;

namespace {

// Lives through a program's exit (units finalise during it); a module frees it at unload before the databases,
// whose ends it listens for.
plat::detail::TModuleObject<TCacheList> g_cacheList;
const plat::detail::TModuleFinalizer CacheListFinalizer{33, [] { g_cacheList.Free(); }};

// Leaving or ending a statement makes no list.
TCacheList* FindCacheList() {
    return g_cacheList.Find();
}

// Trimming makes " select 1 " and "select 1" share one pool entry.
std::string PoolKey(const std::string& SQL) {
    return plat::Trim(SQL);
}

// Frees every pool but keeps the list itself; nothing happens when no list was ever made.
void FinalizePools() {
    if (TCacheList* list = FindCacheList()) list->FreePools();
}

// The comma expression lets registration run as a namespace-scope initializer. CacheList names
// this variable.
const bool PoolUnitRegistered = (plat::RegisterUnit(
                                     30, "dataaccess-pool", [] {}, FinalizePools),
                                 true);

} // namespace

// --- TCacheQueries ------------------------------------------------------------------------------------------

TCacheQueries::TCacheQueries(TDACDatabase* ADatabase) : TComponent(nullptr), FDatabase(ADatabase) {}

// FClearing makes Notification skip Forget while the lists are torn down. Both lists are copied
// and cleared before any statement is deleted.
TCacheQueries::~TCacheQueries() {
    Destroying();
    FClearing = true;
    std::vector<TDACQuery*> all = FBusyQueries;
    for (auto& [text, query] : FFreeQueries) all.push_back(query);
    FBusyQueries.clear();
    FFreeQueries.clear();
    for (TDACQuery* q : all) {
        RemoveFreeNotification(q);
        delete q;
    }
}

// The caller holds the list lock. An idle statement is removed from the map and moved to
// Transaction only if it uses a different one. A new statement gets no owner, the pool's database
// and the trimmed text, and free notification so the pool hears when it is deleted.
TDACQuery* TCacheQueries::Take(TDACTransaction* Transaction, const std::string& SQL) {
    std::string key = PoolKey(SQL);
    TDACQuery* q = nullptr;
    auto it = FFreeQueries.find(key);
    if (it != FFreeQueries.end()) {
        q = it->second;
        FFreeQueries.erase(it);
        if (q->Transaction() != Transaction) q->SetTransaction(Transaction);
    } else {
        auto fresh = std::make_unique<TDACQuery>(nullptr);
        fresh->SetDatabase(FDatabase);
        fresh->SetTransaction(Transaction);
        fresh->SetSQLText(key);
        q = fresh.release();
        FreeNotification(q);
    }
    FBusyQueries.push_back(q);
    return q;
}

// A statement not in the busy list is ignored. The key comes from the statement's current text.
// When an idle statement already holds that text, this one is deleted instead of being kept.
void TCacheQueries::Return(TDACQuery* Query) {
    auto it = std::find(FBusyQueries.begin(), FBusyQueries.end(), Query);
    if (it == FBusyQueries.end()) return;
    FBusyQueries.erase(it);
    std::string key = PoolKey(Query->SQL().Text());
    if (!FFreeQueries.emplace(key, Query).second) {
        // one idle statement per text: the pool would lose track of this one
        RemoveFreeNotification(Query);
        delete Query;
    }
}

// Removes every busy entry with this address, and the first idle entry with it.
void TCacheQueries::Forget(const TComponent* Query) {
    // only the address is compared: the statement is being destroyed
    auto same = [Query](TDACQuery* q) { return static_cast<TComponent*>(q) == Query; };
    FBusyQueries.erase(std::remove_if(FBusyQueries.begin(), FBusyQueries.end(), same), FBusyQueries.end());
    for (auto it = FFreeQueries.begin(); it != FFreeQueries.end(); ++it)
        if (same(it->second)) {
            FFreeQueries.erase(it);
            break;
        }
}

void TCacheQueries::Notification(TComponent* AComponent, plat::TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Skipped while the pool is being destroyed; otherwise the list lock is taken before the entry
    // is forgotten.
    if (Operation == plat::opRemove && !FClearing) {
        TCacheList* list = FindCacheList();
        if (!list) return;
        std::lock_guard guard(list->Lock());
        Forget(AComponent);
    }
}

// --- TCacheList ---------------------------------------------------------------------------------------------

TCacheList::TCacheList() : TComponent(nullptr) {}

TCacheList::~TCacheList() {
    Destroying();
    FreePools();
}

// The search is linear, and the caller holds the lock. A new pool subscribes DatabaseFreed to the
// database's destroy listeners.
TCacheQueries* TCacheList::PoolOf(TDACDatabase* Database, bool Create) {
    for (auto& p : FPools)
        if (p->Database() == Database) return p.get();
    if (!Create) return nullptr;
    FPools.push_back(std::make_unique<TCacheQueries>(Database));
    Database->DestroyListeners().Add(plat::TNotifyEvent(this, &TCacheList::DatabaseFreed));
    return FPools.back().get();
}

// The pools are swapped out under the lock and destroyed after it is released, so deleting their
// statements runs outside the lock.
void TCacheList::FreePools() {
    std::vector<std::unique_ptr<TCacheQueries>> pools;
    {
        std::lock_guard guard(FLock);
        pools.swap(FPools);
    }
    pools.clear();
}

// Same pattern as FreePools: the pool is detached under the lock and destroyed after it is
// released.
void TCacheList::DatabaseFreed(plat::TObject* Sender) {
    std::unique_ptr<TCacheQueries> pool;
    {
        std::lock_guard guard(FLock);
        for (auto it = FPools.begin(); it != FPools.end(); ++it)
            if ((*it)->Database() == Sender) {
                pool = std::move(*it);
                FPools.erase(it);
                break;
            }
    }
    pool.reset();
}

TCacheList& CacheList() {
    (void)PoolUnitRegistered;
    return g_cacheList.Get();
}

// A null transaction, or one without a default database, gives nullptr. Taking the statement
// happens under the lock. A statement handed back open is closed before it is returned.
TDACQuery* AcquirePooledQuery(TDACTransaction* Transaction, const std::string& SQL) {
    if (!Transaction || !Transaction->DefaultDatabase()) return nullptr;
    TDACQuery* q;
    {
        std::lock_guard guard(CacheList().Lock());
        q = CacheList().PoolOf(Transaction->DefaultDatabase(), true)->Take(Transaction, SQL);
    }
    if (q->Open()) q->Close();
    return q;
}

// A statement with no database, or one whose database has no pool, is ignored; Return also ignores
// a statement that is not busy.
void ReleasePooledQuery(TDACQuery* Query) {
    if (!Query || !Query->Database()) return;
    TCacheList* list = FindCacheList();
    if (!list) return;
    std::lock_guard guard(list->Lock());
    if (TCacheQueries* pool = list->PoolOf(Query->Database(), false)) pool->Return(Query);
}

// --- the database's own statements ------------------------------------------------------------------------

namespace {

// Hands a pooled statement back however the caller leaves.
struct TPooled {
    // Hands the statement back on every exit, including when an exception is raised.
    TDACQuery* Query;
    ~TPooled() { ReleasePooledQuery(Query); }
};

// The statement comes from PoolTransaction's database and then runs on Transaction. Transaction is
// started and committed only when it was inactive on entry. The result is the first column read as
// Int64.
plat::Int64 PooledGenId(TDACTransaction& PoolTransaction, TDACTransaction& Transaction, const std::string& SQL) {
    TPooled pooled{AcquirePooledQuery(&PoolTransaction, SQL)};
    TDACQuery& q = *pooled.Query;
    q.SetTransaction(&Transaction);
    bool started = !Transaction.Active();
    if (started) Transaction.StartTransaction();
    q.ExecQuery();
    plat::Int64 value = q.Fields(0).AsInt64();
    q.Close();
    if (started) Transaction.Commit();
    return value;
}

// Only the first min(value count, parameter count) parameters are set, and empty values leave
// their parameter as it is. A non-null blob column comes back as a string. Any transaction still
// active at the end is committed, including one that was already active on entry.
plat::Variant PooledQueryValue(TDACTransaction& Transaction, const std::string& SQL, plat::Integer Column,
                               const std::vector<plat::Variant>& ParamValues) {
    TPooled pooled{AcquirePooledQuery(&Transaction, SQL)};
    TDACQuery& q = *pooled.Query;
    if (!Transaction.Active()) Transaction.StartTransaction();
    plat::Integer n = std::min<plat::Integer>(static_cast<plat::Integer>(ParamValues.size()), q.Params().Count());
    for (plat::Integer i = 0; i < n; ++i)
        if (!ParamValues[i].IsEmpty()) q.Params().Vars(i).SetAsVariant(ParamValues[i]);
    q.ExecQuery();
    plat::Variant result;
    if (q.FieldCount() > 0) {
        TDACXSQLVAR& v = q.Fields(Column);
        result = v.SQLType() == SQL_BLOB && !v.IsNull() ? plat::Variant(v.AsString()) : v.AsVariant();
    }
    q.Close();
    if (Transaction.Active()) Transaction.Commit();
    return result;
}

} // namespace

// The core's link line names this, so the database's own statements run whether or not a program names the pool.
extern "C" const bool VarentaDacStatementRoom = (SetPooledStatementHooks({PooledGenId, PooledQueryValue}), true);

} // namespace varenta
