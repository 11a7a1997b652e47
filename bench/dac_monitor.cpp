// The SQL monitor: what a trace call costs when no monitor is attached (the case of every program nobody
// watches), and messages end to end through the channel to one monitor reading in a thread.
// Targets: a trace call with no monitor under 100 ns; with one monitor at least 2,000 messages of 200 bytes a
// second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "dataaccess/core/monitor/SQLMonitor.h"
#include "dataaccess/core/statement/Query.h"
#include "tests/support/SqlMonitorReader.h"

using namespace varenta;

namespace {

// A channel of this run's own, removed at exit.
struct TBenchChannel {
    std::string prefix = "vbench." + std::to_string(getpid()) + ".";
    TBenchChannel() { SetSqlMonitorChannelPrefix(prefix); }
    ~TBenchChannel() { vtest::UnlinkSqlMonitorChannel(prefix); }
};

TBenchChannel& Channel() {
    static TBenchChannel channel;
    return channel;
}

// A statement's fetch trace as Next makes it, with nobody attached.
void BM_TraceCallWithoutMonitor(benchmark::State& state) {
    Channel();
    TDACQuery query(nullptr);
    query.SetName("Query1");
    for (auto _ : state) {
        if (TDACSQLMonitorHook* hook = SqlTraceHook()) hook->Fetch(&query, false);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TraceCallWithoutMonitor)->Iterations(1000000);

// Posting a batch of 200-byte messages until a monitor thread has read them all.
void BM_MessagesToOneMonitor(benchmark::State& state) {
    const auto batch = static_cast<std::size_t>(state.range(0));
    vtest::SqlMonitorReader monitor(Channel().prefix);
    monitor.Attach();
    monitor.Start();
    TDACSQLMonitorHook* hook = SqlTraceHook();
    const std::string header = "\r\n[Application: ]\r\n";
    const std::string text(200 - header.size() - plat::ApplicationExeName().size(), 'm');
    std::size_t expected = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < batch; ++i) hook->PostTrace(text, tkExecute);
        expected += batch;
        if (!monitor.WaitForCount(expected, std::chrono::seconds(60))) state.SkipWithError("messages lost");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(expected));
    monitor.Stop();
    monitor.Detach();
}
BENCHMARK(BM_MessagesToOneMonitor)->Arg(2000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
