/*
 * Implements the process's SQL trace hook, a single lazily made TDACSQLMonitorHook that turns
 * prepare, execute, fetch, connect, transaction and service events into text and queues it on a
 * TMonitorWriterThread over the shared monitor channel. SqlTraceHook makes the hook under
 * CreateLock unless Shutdown is set, and both the unit finaliser and the module finaliser set
 * Shutdown before deleting it, so nothing makes a new hook afterwards. The hook opens the channel
 * in its constructor and starts the writer only on the first trace posted while a monitor is
 * attached. Each event method checks Tracing first, so nothing is formatted when no monitor wants
 * that kind.
 */
#include "dataaccess/core/monitor/SQLMonitor.h"

#include <cstdio>
#include <set>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"
#include "platform/module.h"
#include "platform/system.h"

using namespace plat;

namespace varenta {

namespace {

// CreateLock guards Hook creation and Prefix; Shutdown stops SqlTraceHook from making a hook;
// Formatted counts Publish calls; NoticeLock guards Notice and Said, the texts already said.
struct TMonitorGlobals {
    std::mutex CreateLock;
    std::atomic<TDACSQLMonitorHook*> Hook{nullptr};
    std::atomic<bool> Shutdown{false};
    std::string Prefix;
    std::atomic<std::uint64_t> Formatted{0};
    std::mutex NoticeLock;
    TSqlMonitorNotice Notice;
    std::set<std::string> Said;
};

// Lives through a program's exit (units finalise during it); a module frees it at unload after the databases
// and statements that trace through it.
plat::detail::TModuleObject<TMonitorGlobals> g_monitor;
TMonitorGlobals& Globals() {
    return g_monitor.Get();
}

// Says Text through the notice unless this process said it before.
void SayOnce(const std::string& Text) {
    // The notice is copied under NoticeLock and called after the lock is released, so a notice
    // that calls SayOnce or SetSqlMonitorNotice itself cannot deadlock on the non-recursive mutex.
    TMonitorGlobals& g = Globals();
    TSqlMonitorNotice notice;
    {
        std::lock_guard guard(g.NoticeLock);
        // insert fails for a text already in Said, so a repeated text returns here and is said at
        // most once per process.
        if (!g.Said.insert(Text).second) return;
        notice = g.Notice;
    }
    if (notice) {
        notice(Text);
    } else {
        // Without a notice the text goes to stderr, e.g. "warning: SQL monitor: tracing is off:
        // ..." followed by a line feed.
        const std::string line = "warning: " + Text + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

void FreeHook() {
    // exchange takes the pointer and leaves null in one step, so two callers can never delete the
    // same hook; the next SqlTraceHook makes a new one unless Shutdown is set.
    delete Globals().Hook.exchange(nullptr);
}

// The hook too, when the units never ran. Nothing traces afterwards: SqlTraceHook makes no new hook.
const plat::detail::TModuleFinalizer MonitorFinalizer{31, [] {
                                                          // Find can answer null, and then there is no hook to
                                                          // free; Shutdown is set before the delete so
                                                          // SqlTraceHook answers null from then on.
                                                          if (TMonitorGlobals* g = g_monitor.Find()) {
                                                              g->Shutdown.store(true);
                                                              delete g->Hook.exchange(nullptr);
                                                          }
                                                          g_monitor.Free();
                                                      }};

const bool MonitorUnitRegistered = (RegisterUnit(
                                        30, "dataaccess-monitor", [] { Globals().Shutdown.store(false); },
                                        [] {
                                            // Shutdown is set under CreateLock, so no SqlTraceHook
                                            // can be creating a hook between this store and
                                            // FreeHook.
                                            std::lock_guard guard(Globals().CreateLock);
                                            Globals().Shutdown.store(true);
                                            FreeHook();
                                        }),
                                    true);

const std::string& ExeName() {
    // Computed once on first use and reused for every trace's header.
    static const std::string name = ApplicationExeName();
    return name;
}

void AddLine(std::string& Text, const std::string& Line) {
    Text += sLineBreak;
    Text += Line;
}

// A statement's own name, or its owning dataset's name, "." and its own. A dataset is the other kind of
// parameter and column source.
std::string StatementName(TDACQuery* Query) {
    // A query owned by an ISQLObject that is not itself a TDACQuery is named "Owner.Query", e.g.
    // dataset "Orders" owning "SelectSQL" gives "Orders.SelectSQL"; any other owner, or none,
    // gives the query's own name.
    TComponent* owner = Query->Owner();
    if (owner && dynamic_cast<ISQLObject*>(owner) && !dynamic_cast<TDACQuery*>(owner))
        return owner->Name() + "." + Query->Name();
    return Query->Name();
}

std::string BlobId(const TDACXSQLVAR& V) {
    ISC_QUAD q = V.AsQuad();
    // The two halves of the quad are shown in decimal, high first: high 0 and low 17 give "<BLOB>
    // (BLOB_ID=0,17)".
    return "<BLOB> (BLOB_ID=" + std::to_string(q.gds_quad_high) + "," + std::to_string(q.gds_quad_low) + ")";
}

std::string ParamValueText(const TDACXSQLVAR& V) {
    // Any std::exception from reading the value becomes a placeholder, so one bad parameter does
    // not lose the rest of the trace; a value that reads fine is quoted, NULL is shown as
    // "<NULL>".
    try {
        if (V.IsNull()) return "<NULL>";
        switch (V.SQLType()) {
        case SQL_BLOB:
            return BlobId(V);
        case SQL_ARRAY:
            return "<ARRAY>";
        default:
            return "'" + V.AsString() + "'";
        }
    } catch (const std::exception&) {
        return "<Can't print value>";
    }
}

// Blob and array columns show their ids, so that tracing never reads from the server.
std::string ColumnValueText(const TDACXSQLVAR& V) {
    try {
        if (V.IsNull()) return "NULL";
        if (V.SQLType() == SQL_BLOB) return BlobId(V);
        if (V.SQLType() == SQL_ARRAY) return "<ARRAY>";
        return V.AsString();
    } catch (const std::exception&) {
        return "<Can't print value>";
    }
}

// The server's id of the transaction; cached by the transaction until it ends.
std::string TransactionIdText(TDACTransaction* Transaction) {
    try {
        // A failed lookup shows "0" rather than ending the trace.
        return std::to_string(Transaction->TransactionID());
    } catch (const std::exception&) {
        return "0";
    }
}

std::string WithoutTrailingBreaks(std::string Text) {
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
    return Text;
}

} // namespace

// --- the process's hook --------------------------------------------------------------------------------------

TDACSQLMonitorHook* SqlTraceHook() {
    // Answers null once the module is finalised or shutdown has begun. The lock-free load is the
    // fast path; under CreateLock Shutdown and Hook are checked again, so two racing callers make
    // a single hook.
    if (plat::ModuleFinalized()) return nullptr;
    TMonitorGlobals& g = Globals();
    if (g.Shutdown.load(std::memory_order_acquire)) return nullptr;
    if (TDACSQLMonitorHook* hook = g.Hook.load(std::memory_order_acquire)) return hook;
    std::lock_guard guard(g.CreateLock);
    if (g.Shutdown.load()) return nullptr;
    if (!g.Hook.load()) g.Hook.store(new TDACSQLMonitorHook());
    return g.Hook.load();
}

TDACSQLMonitorHook* ExistingSqlTraceHook() {
    // Never creates globals or a hook; for callers that only act on a hook already made.
    TMonitorGlobals* g = g_monitor.Find();
    if (!g || g->Shutdown.load(std::memory_order_acquire)) return nullptr;
    return g->Hook.load(std::memory_order_acquire);
}

namespace {

// Adapters giving SetSqlTraceHooks the hook as an ISqlTrace, the first creating it on demand and
// the second only looking it up.
ISqlTrace* MadeTrace() {
    return SqlTraceHook();
}

ISqlTrace* ExistingTrace() {
    return ExistingSqlTraceHook();
}

} // namespace

// The core's link line names this, so a program traces whether or not it names the monitor itself.
extern "C" const bool VarentaDacMonitorRoom = (SetSqlTraceHooks({MadeTrace, ExistingTrace}), true);

void SetSqlMonitorChannelPrefix(const std::string& Prefix) {
    // The new prefix is stored and the hook freed under the same lock, so the next SqlTraceHook
    // opens a channel under the new names.
    std::lock_guard guard(Globals().CreateLock);
    Globals().Prefix = Prefix;
    FreeHook();
}

void SetSqlMonitorNotice(TSqlMonitorNotice Notice) {
    std::lock_guard guard(Globals().NoticeLock);
    Globals().Notice = std::move(Notice);
}

std::string SqlMonitorChannelPrefix() {
    std::lock_guard guard(Globals().CreateLock);
    return Globals().Prefix;
}

std::uint64_t TDACSQLMonitorHook::FormattedCount() {
    return Globals().Formatted.load();
}

// --- TDACSQLMonitorHook --------------------------------------------------------------------------------------

TDACSQLMonitorHook::TDACSQLMonitorHook() {
    // Opening failures never escape: tracing is turned off instead. A refusal is said once through
    // SayOnce, while any other EDACError is only kept in FChannelError.
    try {
        OpenChannel();
    } catch (const EIpcRefused& e) {
        // Someone else's object under our name: not ours to use, remove or wait for.
        FChannelError = "SQL monitor: tracing is off: " + e.Message;
        SetEnabled(false);
        SayOnce(FChannelError);
    } catch (const EDACError& e) {
        FChannelError = e.Message;
        SetEnabled(false);
    }
}

TDACSQLMonitorHook::~TDACSQLMonitorHook() {
    // Disabling stops and frees the writer first, since that thread holds a reference to *FChannel
    // and must be gone before the channel is destroyed.
    SetEnabled(false);
    FChannel.reset();
}

void TDACSQLMonitorHook::OpenChannel() {
    try {
        FChannel = TMonitorChannel::Open(Globals().Prefix, MonitorChannelMode());
    } catch (const EIpcRefused&) {
        throw;
    } catch (const EOSError& e) {
        DACClientError(54, e.ErrorCode);
    }
}

void TDACSQLMonitorHook::SetEnabled(bool Value) {
    // The flag is stored before FWriterLock is taken, so PostTrace calls that check Enabled after
    // this point return without making a new writer.
    FEnabled.store(Value, std::memory_order_release);
    if (!Value) {
        std::lock_guard guard(FWriterLock);
        FreeWriter();
    }
}

void TDACSQLMonitorHook::FreeWriter() {
    // RequestStop lets the current message finish; reset then destroys the thread, whose
    // destructor waits for it, so this blocks while a hand-over runs.
    if (FWriter) FWriter->RequestStop();
    FWriter.reset();
}

std::size_t TDACSQLMonitorHook::Pending() const {
    std::lock_guard guard(FWriterLock);
    return FWriter ? FWriter->Pending() : 0;
}

bool TDACSQLMonitorHook::WriterRunning() const {
    std::lock_guard guard(FWriterLock);
    return FWriter != nullptr;
}

bool TDACSQLMonitorHook::Tracing(Integer Kind) const {
    // Monitors reads the attached count on the shared page, and KindWanted the flag a monitor set
    // for Kind; all five must hold.
    return Enabled() && TraceEnabled() && FChannel && FChannel->Monitors() > 0 && FChannel->KindWanted(Kind);
}

bool TDACSQLMonitorHook::TracingTransaction(TDACTransaction* Transaction) const {
    return Transaction && Transaction->DefaultDatabase() && Tracing(tkTransaction);
}

void TDACSQLMonitorHook::PostTrace(const std::string& Text, Integer Kind) {
    if (!FChannel || !Enabled()) return;
    std::lock_guard guard(FWriterLock);
    // With nobody attached the writer is stopped and freed rather than kept idle; a later trace
    // with a monitor attached starts a fresh one.
    if (FChannel->Monitors() <= 0) {
        FreeWriter();
        return;
    }
    auto trace =
        std::make_unique<TDACTraceObject>(static_cast<Byte>(Kind), "\r\n[Application: " + ExeName() + "]\r\n" + Text);
    if (!FWriter) {
        FWriter = std::make_unique<TMonitorWriterThread>(*FChannel);
        FWriter->Start();
    }
    FWriter->Post(std::move(trace));
}

void TDACSQLMonitorHook::Publish(Integer Kind, const std::string& Text) {
    // Counted even when posting fails or the writer later drops the trace.
    Globals().Formatted.fetch_add(1, std::memory_order_relaxed);
    // Tracing never fails the traced call.
    try {
        PostTrace(Text, Kind);
    } catch (const std::exception&) {
    }
}

void TDACSQLMonitorHook::Prepare(TDACQuery* Query) {
    if (!Tracing(tkPrepare)) return;
    std::string plan;
    try {
        plan = Query->Plan();
    } catch (const std::exception&) {
    }
    // An empty plan and a failed Plan call give the same text.
    if (plan.empty()) plan = "Can't retrieve plan";
    // The prepare trace starts with a line break, then "Name: [Prepare] SQL", then a "  Plan:"
    // line.
    std::string text = sLineBreak + StatementName(Query) + ": [Prepare] " + WithoutTrailingBreaks(Query->SQL().Text());
    AddLine(text, "  Plan: " + plan);
    Publish(tkPrepare, text);
}

void TDACSQLMonitorHook::Execute(TDACQuery* Query) {
    if (!Tracing(tkExecute)) return;
    std::string text = StatementName(Query) + ": [Execute] " + Query->ProcessedSQL();
    TDACXSQLDA& params = Query->Params();
    for (Integer i = 0; i < params.Count(); ++i)
        AddLine(text, "  " + params.Vars(i).Name() + " = " + ParamValueText(params.Vars(i)));
    // Rows affected are shown only for INSERT, UPDATE and DELETE; if RecordsInfo throws the line
    // is left out.
    switch (Query->SQLType()) {
    case SQLInsert:
    case SQLUpdate:
    case SQLDelete:
        try {
            AddLine(text, "Rows Affected:  " + std::to_string(Query->RecordsInfo()));
        } catch (const std::exception&) {
        }
        break;
    default:
        break;
    }
    AddLine(text, "Execute tick count " + std::to_string(Query->LastExecutionTime()));
    Publish(tkExecute, text);
}

void TDACSQLMonitorHook::ExecuteFailed(TDACQuery* Query, const std::string& Message) {
    if (!Tracing(tkExecute)) return;
    std::string name = Query->Name();
    // Unlike StatementName, any owner is prefixed here, including another query.
    if (TComponent* owner = Query->Owner()) name = owner->Name() + "." + name;
    Publish(tkExecute, name + ": [Execute] " + Message);
}

void TDACSQLMonitorHook::Fetch(TDACQuery* Query, bool EndOfFile) {
    if (!Tracing(tkFetch)) return;
    std::string text = StatementName(Query) + ": [Fetch] ";
    // At end of file one line says so; otherwise one "name = value" line follows for each field of
    // the current row.
    if (EndOfFile) {
        AddLine(text, "  End of file reached");
    } else {
        for (Integer i = 0; i < Query->FieldCount(); ++i) {
            TDACXSQLVAR& v = Query->Current().Vars(i);
            AddLine(text, v.Name() + " = " + ColumnValueText(v));
        }
    }
    Publish(tkFetch, text);
}

void TDACSQLMonitorHook::Connect(TDACDatabase* Database) {
    if (Tracing(tkConnect)) Publish(tkConnect, Database->Name() + ": [Connect]");
}

void TDACSQLMonitorHook::Disconnect(TDACDatabase* Database) {
    if (Tracing(tkConnect)) Publish(tkConnect, Database->Name() + ": [Disconnect]");
}

void TDACSQLMonitorHook::TraceTransaction(TDACTransaction* Transaction, const char* What) {
    // Traced only for a transaction with a default database and while transaction traces are
    // wanted; e.g. "T1: [Commit (Hard commit)](42)".
    if (!TracingTransaction(Transaction)) return;
    const std::string id = TransactionIdText(Transaction);
    Publish(tkTransaction, Transaction->Name() + ": [" + What + "](" + id + ")");
}

void TDACSQLMonitorHook::StartTransaction(TDACTransaction* Transaction) {
    TraceTransaction(Transaction, "Start transaction");
}

void TDACSQLMonitorHook::Commit(TDACTransaction* Transaction) {
    TraceTransaction(Transaction, "Commit (Hard commit)");
}

void TDACSQLMonitorHook::CommitRetaining(TDACTransaction* Transaction) {
    TraceTransaction(Transaction, "Commit retaining (Soft commit)");
}

void TDACSQLMonitorHook::Rollback(TDACTransaction* Transaction) {
    TraceTransaction(Transaction, "Rollback");
}

void TDACSQLMonitorHook::RollbackRetaining(TDACTransaction* Transaction) {
    TraceTransaction(Transaction, "Rollback retaining (Soft rollback)");
}

void TDACSQLMonitorHook::TransactionEnding(TDACTransaction* Transaction) {
    // The id is asked for while the transaction is still active and the result discarded; only the
    // transaction's caching of it matters here.
    if (TracingTransaction(Transaction)) TransactionIdText(Transaction);
}

void TDACSQLMonitorHook::EndTransaction(TDACTransaction* Transaction, TTransactionAction Action) {
    // An action not listed here traces nothing.
    switch (Action) {
    case TACommit:
        Commit(Transaction);
        break;
    case TACommitRetaining:
        CommitRetaining(Transaction);
        break;
    case TARollback:
        Rollback(Transaction);
        break;
    case TARollbackRetaining:
        RollbackRetaining(Transaction);
        break;
    }
}

void TDACSQLMonitorHook::SavePoint(TDACTransaction* Transaction, const std::string& Name, TSavePointAction Action) {
    if (!TracingTransaction(Transaction)) return;
    // Indexed by Action's integer value, in the order set, roll back to, release; e.g. "T1:
    // Transaction(42) - [SetSavePoint("sp1")]".
    static const char* const verbs[] = {" [SetSavePoint(\"", " [RollBackToSavePoint(\"", " [ReleaseSavePoint(\""};
    const std::string id = TransactionIdText(Transaction);
    Publish(tkTransaction,
            Transaction->Name() + ": Transaction(" + id + ") -" + verbs[static_cast<int>(Action)] + Name + "\")]");
}

void TDACSQLMonitorHook::TraceService(TComponent* Service, const char* What) {
    // A null service traces with an empty name, e.g. ": [Attach]".
    if (Tracing(tkService)) Publish(tkService, (Service ? Service->Name() : std::string()) + ": [" + What + "]");
}

void TDACSQLMonitorHook::ServiceAttach(TComponent* Service) {
    TraceService(Service, "Attach");
}

void TDACSQLMonitorHook::ServiceDetach(TComponent* Service) {
    TraceService(Service, "Detach");
}

void TDACSQLMonitorHook::ServiceQuery(TComponent* Service) {
    TraceService(Service, "Query");
}

void TDACSQLMonitorHook::ServiceStart(TComponent* Service) {
    TraceService(Service, "Start");
}

} // namespace varenta
