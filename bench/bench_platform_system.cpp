// Costs of the pump and timers, ticks and critical sections: the live reader pumps after every reading step.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/hostui.h"
#include "platform/system.h"

using namespace plat;

namespace {

// Timers that never come due: what every pump of an idle host pays.
void BM_ProcessMessagesNothingDue(benchmark::State& state) {
    TFakeClock clock;
    SetClock(&clock);
    std::vector<TTimerId> ids;
    for (int i = 0; i < state.range(0); ++i) ids.push_back(SetTimer(1000000, [] {}));
    for (auto _ : state) ProcessMessages();
    for (TTimerId id : ids) KillTimer(id);
    SetClock(nullptr);
}
BENCHMARK(BM_ProcessMessagesNothingDue)->Arg(0)->Arg(10)->Arg(10000);

// Every timer fires in every pump.
void BM_ProcessMessagesAllDue(benchmark::State& state) {
    TFakeClock clock;
    SetClock(&clock);
    std::vector<TTimerId> ids;
    Int64 fired = 0;
    for (int i = 0; i < state.range(0); ++i) ids.push_back(SetTimer(10, [&fired] { ++fired; }));
    for (auto _ : state) {
        clock.Advance(10);
        ProcessMessages();
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(fired);
    for (TTimerId id : ids) KillTimer(id);
    SetClock(nullptr);
}
BENCHMARK(BM_ProcessMessagesAllDue)->Arg(10)->Arg(10000);

// A timer restarted on every scroll step: kill and set again.
void BM_SetAndKillTimer(benchmark::State& state) {
    std::vector<TTimerId> others;
    for (int i = 0; i < state.range(0); ++i) others.push_back(SetTimer(1000000, [] {}));
    for (auto _ : state) {
        TTimerId id = SetTimer(300, [] {});
        benchmark::DoNotOptimize(id);
        KillTimer(id);
    }
    for (TTimerId id : others) KillTimer(id);
}
BENCHMARK(BM_SetAndKillTimer)->Arg(0)->Arg(9999);

void BM_GetTickCount64(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(GetTickCount64());
}
BENCHMARK(BM_GetTickCount64);

void BM_CriticalSectionEnterLeave(benchmark::State& state) {
    static TCriticalSection cs;
    for (auto _ : state) {
        TLock lock(cs);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CriticalSectionEnterLeave)->Threads(1)->Threads(4);

} // namespace

BENCHMARK_MAIN();
