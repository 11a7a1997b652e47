// The control framework's host side: one event with two I4 arguments fired by kt::FireEvent into a host's
// kt::TEventSink whose handler reads both (target under 1 µs). The firing holds the source and the sink for the
// call, as a control's does.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "kt/Events.h"

namespace {

void BM_FireEventTwoI4IntoSink(benchmark::State& state) {
    // The source only has to be counted; a second sink stands in for the control.
    kt::TEventSink source(IID_IDispatch);
    kt::TEventSink sink(IID_IDispatch);
    std::int64_t sum = 0;
    sink.On(2, [&](const DISPPARAMS& p) { sum += kt::ArgI4(p, 0) - kt::ArgI4(p, 1); });
    for (auto _ : state) {
        const HRESULT hr = kt::FireEvent(&source, &sink, 2, std::int32_t{3}, std::int32_t{1});
        benchmark::DoNotOptimize(hr);
    }
    if (sum != 2 * static_cast<std::int64_t>(state.iterations())) state.SkipWithError("the handler read other values");
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FireEventTwoI4IntoSink);

} // namespace

BENCHMARK_MAIN();
