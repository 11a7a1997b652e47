// The automation runtime (libktcom.so): its value routines, which every call through automation crosses.
// Targets: ktSysAllocStringLen + ktSysFreeString of 100 characters under 100 ns; the conversion of a numeric BSTR
// to VT_I4 and the copy of a BSTR VARIANT are reported for comparison.
#include <benchmark/benchmark.h>

#include <string>

#include "ktcom/ktcom.h"

namespace {

void BM_BstrAllocFree100(benchmark::State& state) {
    const std::u16string text(100, u'x');
    for (auto _ : state) {
        BSTR s = ktSysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        benchmark::DoNotOptimize(s);
        ktSysFreeString(s);
    }
}
BENCHMARK(BM_BstrAllocFree100);

void BM_VariantChangeTypeBstrToI4(benchmark::State& state) {
    VARIANT src, dest;
    ktVariantInit(&src);
    ktVariantInit(&dest);
    src.vt = VT_BSTR;
    src.bstrVal = ktSysAllocString(u" 123456 ");
    for (auto _ : state) {
        if (ktVariantChangeType(&dest, &src, 0, VT_I4) != S_OK) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(dest.lVal);
    }
    ktVariantClear(&src);
}
BENCHMARK(BM_VariantChangeTypeBstrToI4);

void BM_VariantCopyBstr(benchmark::State& state) {
    const std::u16string text(40, u'\u0416');
    VARIANT src, dest;
    ktVariantInit(&src);
    ktVariantInit(&dest);
    src.vt = VT_BSTR;
    src.bstrVal = ktSysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    for (auto _ : state) {
        ktVariantCopy(&dest, &src); // frees the previous copy
        benchmark::DoNotOptimize(dest.bstrVal);
    }
    ktVariantClear(&dest);
    ktVariantClear(&src);
}
BENCHMARK(BM_VariantCopyBstr);

} // namespace

BENCHMARK_MAIN();
