// The record cache. Targets: 1,000,000 WriteRecord + ReadRecord of a 100-byte record (a 20-byte text in a 30-byte
// field, a 10-byte text in a 10-byte one; 60 bytes cached) under 1 s, within the record size plus 80 bytes per
// string field of memory per record (counter rss_per_record); 10,000 InsertRecord at position 1 of a 100,000-record
// cache under 1 s; SaveToLog of 100,000 distinct records in random order, then reading each logged version, under
// 0.5 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include <unistd.h>

#include "dataaccess/datasets/RecordsCache.h"

namespace {

using plat::Integer;
using varenta::TRecordsCache;

constexpr Integer kBlockRecords = 1000;

std::unique_ptr<TRecordsCache> MakeCache() {
    auto cache = std::make_unique<TRecordsCache>(kBlockRecords, 2, 60, 100);
    cache->SetStringFieldInfo(1, 20, 30);
    cache->SetStringFieldInfo(2, 50, 10);
    return cache;
}

std::array<char, 100> MakeRecord(Integer n) {
    std::array<char, 100> r{};
    for (int i = 0; i < 20; ++i) r[i] = static_cast<char>(n + i);
    std::snprintf(r.data() + 20, 30, "text %014d", n); // 20 bytes
    std::memcpy(r.data() + 50, "0123456789", 10);
    for (int i = 60; i < 100; ++i) r[i] = static_cast<char>(n * 3 + i);
    return r;
}

// Resident bytes of the process now.
double ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void BM_WriteReadRecords(benchmark::State& state) {
    const auto count = static_cast<Integer>(state.range(0));
    std::vector<std::array<char, 100>> records(static_cast<std::size_t>(count));
    for (Integer n = 1; n <= count; ++n) records[static_cast<std::size_t>(n - 1)] = MakeRecord(n);
    double perRecord = 0;
    for (auto _ : state) {
        const double before = ResidentBytes();
        auto cache = MakeCache();
        std::array<char, 100> out;
        for (Integer n = 1; n <= count; ++n)
            cache->WriteRecord(n, records[static_cast<std::size_t>(n - 1)].data(), true);
        for (Integer n = 1; n <= count; ++n) {
            cache->ReadRecord(n, out.data());
            benchmark::DoNotOptimize(out);
        }
        // The first pass counts: later ones reuse the pages the allocator kept.
        perRecord = std::max(perRecord, (ResidentBytes() - before) / count);
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
    state.counters["rss_per_record"] = perRecord;
}
BENCHMARK(BM_WriteReadRecords)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InsertAtFirst(benchmark::State& state) {
    const auto count = static_cast<Integer>(state.range(0));
    const auto inserts = static_cast<Integer>(state.range(1));
    const auto record = MakeRecord(7);
    for (auto _ : state) {
        state.PauseTiming();
        auto cache = MakeCache();
        for (Integer n = 1; n <= count; ++n) cache->WriteRecord(n, record.data(), true);
        state.ResumeTiming();
        for (Integer i = 0; i < inserts; ++i) cache->InsertRecord(1);
        benchmark::DoNotOptimize(cache->PhysicalRecNo(1));
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertAtFirst)->Args({100000, 10000})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LogRandomOrder(benchmark::State& state) {
    const auto count = static_cast<Integer>(state.range(0));
    std::vector<Integer> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 1);
    std::shuffle(order.begin(), order.end(), std::mt19937(43));
    for (auto _ : state) {
        state.PauseTiming();
        auto cache = MakeCache();
        cache->SetLogMode(true);
        for (Integer n = 1; n <= count; ++n) cache->WriteRecord(n, MakeRecord(n).data(), true);
        std::array<char, 100> out;
        state.ResumeTiming();
        for (Integer n : order) cache->SaveToLog(n);
        for (Integer n = 1; n <= count; ++n) {
            cache->ReadRecordEx(n, out.data(), true);
            benchmark::DoNotOptimize(out);
        }
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LogRandomOrder)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
