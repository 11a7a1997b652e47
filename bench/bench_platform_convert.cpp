// Format and number texts. Target: 1,000,000 three-argument Format calls in under 1 s (one iteration of
// BM_FormatThreeArgumentsMillion, reported in ms).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/convert.h"

using namespace plat;

static void BM_FormatThreeArgumentsMillion(benchmark::State& state) {
    const std::string name = "employee";
    for (auto _ : state) {
        std::size_t total = 0;
        // Summing each result's size into total gives DoNotOptimize one value that depends on
        // every call, so none of the million Format calls can be dropped as unused; the loop runs
        // inside each timed iteration, so one iteration's time is the target figure.
        for (int i = 0; i < 1000000; ++i) total += Format("%s:%d [$%.8x]", name, i, i).size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_FormatThreeArgumentsMillion)->Unit(benchmark::kMillisecond);

static void BM_FormatFixed(benchmark::State& state) {
    double v = 1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Format("%.2f", v));
        // Stepping v by 0.001 gives each iteration a different input, so the formatted text cannot
        // be computed once and reused across iterations.
        v += 0.001;
    }
}
BENCHMARK(BM_FormatFixed);

static void BM_FloatToStr(benchmark::State& state) {
    double v = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FloatToStr(v));
        // The 0.37 step keeps changing the value and its fractional digits, so successive calls do
        // not format the same number.
        v += 0.37;
    }
}
BENCHMARK(BM_FloatToStr);

static void BM_FormatFloatPattern(benchmark::State& state) {
    double v = 1234.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatFloat("#,##0.00", v));
        v += 1.25;
    }
}
BENCHMARK(BM_FormatFloatPattern);

static void BM_StrToFloat(benchmark::State& state) {
    // Unlike the other benchmarks, the input never changes: the same text, with surrounding
    // spaces, a sign and an exponent, is parsed on every iteration.
    for (auto _ : state) benchmark::DoNotOptimize(StrToFloat("  -12345.6789e-3 "));
}
BENCHMARK(BM_StrToFloat);

static void BM_FormatDateTime(benchmark::State& state) {
    // The date and time are encoded once, before the loop, so only FormatDateTime is timed.
    const TDateTime v = EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 9, 42);
    for (auto _ : state) benchmark::DoNotOptimize(FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", v));
}
BENCHMARK(BM_FormatDateTime);

BENCHMARK_MAIN();
