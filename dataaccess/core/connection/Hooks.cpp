#include "dataaccess/core/connection/Hooks.h"

#include <atomic>

namespace varenta {

namespace {

// Filled during static initialisation, read by any thread after it: constant-initialised, so a filler that runs
// before this unit's own initialisation finds them ready.
std::atomic<ISqlTrace* (*)()> TraceMade{nullptr};
std::atomic<ISqlTrace* (*)()> TraceExisting{nullptr};
TBlobCacheHooks BlobCache;
TPooledStatementHooks Pooled;

} // namespace

void SetSqlTraceHooks(const TSqlTraceHooks& Hooks) {
    TraceMade.store(Hooks.Made);
    TraceExisting.store(Hooks.Existing);
}

ISqlTrace* SqlTrace() {
    ISqlTrace* (*made)() = TraceMade.load(std::memory_order_acquire);
    return made ? made() : nullptr;
}

ISqlTrace* ExistingSqlTrace() {
    ISqlTrace* (*existing)() = TraceExisting.load(std::memory_order_acquire);
    return existing ? existing() : nullptr;
}

void SetBlobCacheHooks(const TBlobCacheHooks& Hooks) {
    BlobCache = Hooks;
}

const TBlobCacheHooks& BlobCacheHooks() {
    return BlobCache;
}

void SetPooledStatementHooks(const TPooledStatementHooks& Hooks) {
    Pooled = Hooks;
}

const TPooledStatementHooks& PooledStatementHooks() {
    return Pooled;
}

} // namespace varenta
