// Speed of string lists (sorted adds, Find, Text/SetText) and of destroying an owner with many linked children.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/classes.h"

using namespace plat;

namespace {

// Distinct object names such as a schema holds, in random order.
std::vector<std::string> Names(std::size_t n, bool shuffled) {
    std::vector<std::string> names;
    names.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::string digits = std::to_string(i);
        names.push_back("RDB_OBJECT_" + std::string(8 - digits.size(), '0') + digits);
    }
    if (shuffled) std::shuffle(names.begin(), names.end(), std::mt19937(20240305));
    return names;
}

// A script of about 5 MB in 100,000 lines of varying length.
std::string Script() {
    std::string text;
    text.reserve(5'300'000);
    std::mt19937 rng(7);
    for (int i = 0; i < 100'000; ++i) {
        std::size_t len = 20 + rng() % 61; // 20..80, about 50 on average
        std::string line = "INSERT INTO T" + std::to_string(i) + " VALUES ('";
        line.resize(len, 'x');
        text += line;
        text += "\r\n";
    }
    return text;
}

void BM_SortedAddRandomOrder(benchmark::State& state) {
    const auto names = Names(static_cast<std::size_t>(state.range(0)), true);
    for (auto _ : state) {
        TStringList list;
        list.SetSorted(true);
        for (const std::string& n : names) list.Add(n);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SortedAddRandomOrder)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_SortedAddInOrder(benchmark::State& state) {
    const auto names = Names(static_cast<std::size_t>(state.range(0)), false);
    for (auto _ : state) {
        TStringList list;
        list.SetSorted(true);
        for (const std::string& n : names) list.Add(n);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SortedAddInOrder)
    ->RangeMultiplier(2)
    ->Range(12'500, 200'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_FindIn100k(benchmark::State& state) {
    const auto names = Names(100'000, true);
    TStringList list;
    list.SetSorted(true);
    for (const std::string& n : names) list.Add(n);
    std::size_t i = 0;
    for (auto _ : state) {
        Integer index = 0;
        bool found = list.Find(names[i], index);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(index);
        i = (i + 7919) % names.size();
    }
}
BENCHMARK(BM_FindIn100k);

void BM_SetText5MB(benchmark::State& state) {
    const std::string script = Script();
    TStringList list;
    for (auto _ : state) {
        list.SetText(script);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
}
BENCHMARK(BM_SetText5MB)->Unit(benchmark::kMillisecond);

void BM_Text5MB(benchmark::State& state) {
    TStringList list;
    list.SetText(Script());
    for (auto _ : state) {
        std::string text = list.Text();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_Text5MB)->Unit(benchmark::kMillisecond);

// An owner of N named children with N free-notification links; only the owner's destruction is timed.
// Hub: every child linked to one outside component, as queries to their database. Chain: each child linked to
// the sibling made before it.
template <bool Chain> void BM_DestroyOwnerWithLinkedChildren(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    TComponent hub(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        auto owner = std::make_unique<TComponent>(nullptr);
        TComponent* previous = &hub;
        for (int i = 0; i < n; ++i) {
            auto* c = new TComponent(owner.get());
            c->SetName("Query" + std::to_string(i));
            c->FreeNotification(previous);
            if (Chain) previous = c;
        }
        state.ResumeTiming();
        owner.reset();
    }
    state.SetComplexityN(n);
}
// Building the owner is quadratic (every child hears of each later sibling's insertion), so the iterations
// are fixed to keep the untimed set-up short.
BENCHMARK(BM_DestroyOwnerWithLinkedChildren<false>)
    ->Name("BM_DestroyOwnerWithLinkedChildren/hub")
    ->RangeMultiplier(2)
    ->Range(1'250, 10'000)
    ->Iterations(20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DestroyOwnerWithLinkedChildren<true>)
    ->Name("BM_DestroyOwnerWithLinkedChildren/chain")
    ->RangeMultiplier(2)
    ->Range(1'250, 10'000)
    ->Iterations(20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
