// The SQL monitor hook: connections, transactions and statements report what they do; while an outside monitor
// program is attached to the channel, the hook formats a text per event and the writer thread publishes it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "dataaccess/core/connection/Hooks.h"
#include "dataaccess/core/monitor/MonitorWriter.h"
#include "platform/component.h"

namespace varenta {

class TDACDatabase;
class TDACQuery;
class TDACTransaction;

// Trace kinds, as the channel's kind word carries them.
enum : plat::Byte { tkPrepare = 0, tkExecute = 1, tkFetch = 2, tkConnect = 3, tkTransaction = 4, tkService = 5 };

enum class TSavePointAction : std::uint8_t { spSet, spRollBack, spRelease };

class TDACSQLMonitorHook : public plat::TObject, public ISqlTrace {
public:
    // Opens the channel; when that fails the hook switches itself off and keeps the error's text. A channel
    // object of another user, size or kind is refused at once and said through the notice, once per process.
    TDACSQLMonitorHook();
    ~TDACSQLMonitorHook() override;

    void Prepare(TDACQuery* Query) override;
    void Execute(TDACQuery* Query) override;
    // EndOfFile: the fetch found no more rows.
    void Fetch(TDACQuery* Query, bool EndOfFile) override;
    void Connect(TDACDatabase* Database) override;
    void Disconnect(TDACDatabase* Database) override;
    void StartTransaction(TDACTransaction* Transaction) override;
    virtual void Commit(TDACTransaction* Transaction);
    virtual void SavePoint(TDACTransaction* Transaction, const std::string& Name, TSavePointAction Action);
    virtual void CommitRetaining(TDACTransaction* Transaction);
    virtual void Rollback(TDACTransaction* Transaction);
    virtual void RollbackRetaining(TDACTransaction* Transaction);
    virtual void ServiceAttach(plat::TComponent* Service);
    virtual void ServiceDetach(plat::TComponent* Service);
    virtual void ServiceQuery(plat::TComponent* Service);
    virtual void ServiceStart(plat::TComponent* Service);

    // An execution that raised: the statement's owner path and the error's message.
    void ExecuteFailed(TDACQuery* Query, const std::string& Message) override;
    // Before a transaction ends: the server's id is kept for the end's trace (after a hard end there is none).
    void TransactionEnding(TDACTransaction* Transaction) override;
    // The trace of a transaction's end, by action.
    void EndTransaction(TDACTransaction* Transaction, TTransactionAction Action) override;
    // Whether a trace of Kind would be published now (for a transaction: only one with a default database).
    bool Tracing(plat::Integer Kind) const;
    bool TracingTransaction(TDACTransaction* Transaction) const;

    bool Enabled() const { return FEnabled.load(std::memory_order_acquire); }
    // False stops and frees the writer; tracing stays off until it is set again.
    void SetEnabled(bool Value);
    bool ChannelReady() const { return FChannel != nullptr; }
    // The text of the error that kept the channel closed ("" when it opened).
    const std::string& ChannelError() const { return FChannelError; }

    // Queues Text for the writer with the program's name before it; dropped while no monitor is attached.
    void PostTrace(const std::string& Text, plat::Integer Kind);
    // Traces queued or being written; whether a writer thread exists.
    std::size_t Pending() const;
    bool WriterRunning() const;

    // Texts formatted by all hooks of the process, for tests.
    static std::uint64_t FormattedCount();

private:
    void OpenChannel();
    void FreeWriter();
    void Publish(plat::Integer Kind, const std::string& Text);
    void TraceTransaction(TDACTransaction* Transaction, const char* What);
    void TraceService(plat::TComponent* Service, const char* What);

    std::atomic<bool> FEnabled{true};
    std::unique_ptr<TMonitorChannel> FChannel;
    std::string FChannelError;
    mutable std::mutex FWriterLock;
    std::unique_ptr<TMonitorWriterThread> FWriter;
};

// The process's hook, made on first use; nullptr after the unit has finalised.
TDACSQLMonitorHook* SqlTraceHook();
// The hook when it exists already (connect, disconnect and transaction traces never make it).
TDACSQLMonitorHook* ExistingSqlTraceHook();

// Where the monitor says why it left tracing off (a refused channel object): one line on stderr, "warning: "
// before the text, unless set. An empty function goes back to that.
using TSqlMonitorNotice = std::function<void(const std::string& Text)>;
void SetSqlMonitorNotice(TSqlMonitorNotice Notice);

// For tests: a prefix before the channel's names. Frees a hook that exists, so the next trace opens the
// channel of the new prefix; call it while no other thread traces.
void SetSqlMonitorChannelPrefix(const std::string& Prefix);
std::string SqlMonitorChannelPrefix();

} // namespace varenta
