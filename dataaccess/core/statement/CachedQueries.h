// The prepared-statement pool: one pool per database, keyed by the trimmed SQL text, in one process-wide list.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/component.h"

namespace varenta {

class TDACDatabase;
class TDACQuery;
class TDACTransaction;

// The statements of one database: idle ones by text (at most one per text), and those handed out.
class TCacheQueries : public plat::TComponent {
public:
    explicit TCacheQueries(TDACDatabase* ADatabase);
    ~TCacheQueries() override;

    TDACDatabase* Database() const { return FDatabase; }
    TDACQuery* Take(TDACTransaction* Transaction, const std::string& SQL);
    void Return(TDACQuery* Query);
    plat::Integer FreeCount() const { return static_cast<plat::Integer>(FFreeQueries.size()); }
    plat::Integer BusyCount() const { return static_cast<plat::Integer>(FBusyQueries.size()); }
    bool Clearing() const { return FClearing; }

protected:
    void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override;

private:
    void Forget(const plat::TComponent* Query);

    TDACDatabase* FDatabase;
    std::unordered_map<std::string, TDACQuery*> FFreeQueries;
    std::vector<TDACQuery*> FBusyQueries;
    bool FClearing = false;
};

// The process's pools, one per database; freed with their database.
class TCacheList : public plat::TComponent {
public:
    TCacheList();
    ~TCacheList() override;

    TCacheQueries* PoolOf(TDACDatabase* Database, bool Create);
    std::recursive_mutex& Lock() { return FLock; }
    void FreePools();
    plat::Integer PoolCount() const { return static_cast<plat::Integer>(FPools.size()); }

private:
    void DatabaseFreed(plat::TObject* Sender);

    std::vector<std::unique_ptr<TCacheQueries>> FPools;
    std::recursive_mutex FLock;
};

TCacheList& CacheList();

// A statement for SQL on the transaction's default database, prepared already when the text was used before;
// nullptr without a transaction or default database.
TDACQuery* AcquirePooledQuery(TDACTransaction* Transaction, const std::string& SQL);
void ReleasePooledQuery(TDACQuery* Query);

} // namespace varenta
