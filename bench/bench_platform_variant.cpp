// Variant arrays: a 1,000,000-element array created, filled and read back (target: under 200 ms).
#include <benchmark/benchmark.h>

#include "platform/variant.h"

namespace {

using namespace plat;

// The 2D benchmark splits this count into 1,000 rows of 1,000 columns.
constexpr Integer kElements = 1000000;

// The integer and variant runs share this body; elemType selects the array's element storage. Each
// element gets its own index and is read back through AsInteger.
void CreateFillRead(benchmark::State& state, TVarType elemType) {
    for (auto _ : state) {
        Variant a = VarArrayCreate({{0, kElements - 1}}, elemType);
        for (Integer i = 0; i < kElements; ++i) a.PutElement({i}, i);
        // An Int64 is needed: the sum of 0 through 999,999 is 499,999,500,000, far past the 32-bit
        // range.
        Int64 sum = 0;
        for (Integer i = 0; i < kElements; ++i) sum += a.GetElement({i}).AsInteger();
        benchmark::DoNotOptimize(sum);
    }
    // Items per second then count one million elements for each iteration.
    state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_VariantArrayInteger(benchmark::State& state) {
    CreateFillRead(state, varInteger);
}
void BM_VariantArrayVariant(benchmark::State& state) {
    CreateFillRead(state, varVariant);
}

// Two dimensions walked in the raw order, so index arithmetic is part of the cost.
void BM_VariantArray2DDouble(benchmark::State& state) {
    // kCols = 1,000,000 / 1,000 = 1,000, so the array holds the same element count as the 1D runs.
    constexpr Integer kRows = 1000, kCols = kElements / kRows;
    for (auto _ : state) {
        Variant a = VarArrayCreate({{1, kRows}, {1, kCols}}, varDouble);
        // Both bounds start at 1, and the loops run to kRows and kCols inclusive. Columns are the
        // outer loop and rows the inner one.
        for (Integer c = 1; c <= kCols; ++c)
            for (Integer r = 1; r <= kRows; ++r) a.PutElement({r, c}, static_cast<double>(r) * c);
        double sum = 0;
        for (Integer c = 1; c <= kCols; ++c)
            for (Integer r = 1; r <= kRows; ++r) sum += a.GetElement({r, c}).AsDouble();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}

} // namespace

BENCHMARK(BM_VariantArrayInteger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariantArrayVariant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariantArray2DDouble)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
