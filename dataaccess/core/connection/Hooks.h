// What a connection asks of the rooms above it. The database, its transactions and the statements' links stand
// below the blob, statement and monitor rooms; where they must reach up they call through these slots, which
// those rooms fill as the program loads (the library's link line names each room's filler, so every program that
// links the core has them). An empty slot is a room that is not there: nothing is traced, no validation starts,
// and the database's own statements refuse.
#pragma once

#include <string>
#include <vector>

#include "platform/base.h"
#include "platform/variant.h"

namespace varenta {

class TDACDatabase;
class TDACQuery;
class TDACTransaction;
enum class TTransactionAction : std::uint8_t;

// The trace that connections, transactions and statements report to (the SQL monitor's hook).
class ISqlTrace {
public:
    virtual void Prepare(TDACQuery* Query) = 0;
    virtual void Execute(TDACQuery* Query) = 0;
    virtual void ExecuteFailed(TDACQuery* Query, const std::string& Message) = 0;
    virtual void Fetch(TDACQuery* Query, bool EndOfFile) = 0;
    virtual void Connect(TDACDatabase* Database) = 0;
    virtual void Disconnect(TDACDatabase* Database) = 0;
    virtual void StartTransaction(TDACTransaction* Transaction) = 0;
    virtual void TransactionEnding(TDACTransaction* Transaction) = 0;
    virtual void EndTransaction(TDACTransaction* Transaction, TTransactionAction Action) = 0;

protected:
    ~ISqlTrace() = default;
};

struct TSqlTraceHooks {
    // The process's trace, made on first use (statements); the trace when it exists already (connections and
    // transactions never make it).
    ISqlTrace* (*Made)() = nullptr;
    ISqlTrace* (*Existing)() = nullptr;
};
void SetSqlTraceHooks(const TSqlTraceHooks& Hooks);
ISqlTrace* SqlTrace();
ISqlTrace* ExistingSqlTrace();

// The blob-cache validation: started at connect when the database swaps blobs to a folder, stopped before the
// client libraries go.
struct TBlobCacheHooks {
    void (*Start)(TDACDatabase& Database) = nullptr;
    void (*Stop)() = nullptr;
};
void SetBlobCacheHooks(const TBlobCacheHooks& Hooks);
const TBlobCacheHooks& BlobCacheHooks();

// The database's own statements (Gen_Id, QueryValue, ServerTime) on pooled statements. PoolTransaction keys the
// pool; Transaction runs the statement.
struct TPooledStatementHooks {
    // The value of the first column; the transaction is started and committed when it was not active.
    plat::Int64 (*GenId)(TDACTransaction& PoolTransaction, TDACTransaction& Transaction,
                         const std::string& SQL) = nullptr;
    // Column's value (a blob as its text), parameters set where a value is given; the transaction is started
    // when idle and committed after.
    plat::Variant (*QueryValue)(TDACTransaction& Transaction, const std::string& SQL, plat::Integer Column,
                                const std::vector<plat::Variant>& ParamValues) = nullptr;
};
void SetPooledStatementHooks(const TPooledStatementHooks& Hooks);
const TPooledStatementHooks& PooledStatementHooks();

} // namespace varenta
