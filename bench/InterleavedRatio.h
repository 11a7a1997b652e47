// Two arms of a benchmark run in turn, so that the machine's drift falls on both alike: each iteration runs both,
// the order changing each time; the iteration's time is the first arm's, and a counter holds the median of the
// pairs' ratios (first over second), so that one disturbed pair does not move it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace vbench {

// Timed and Other run one arm each and answer its seconds.
template <class TTimed, class TOther>
void InterleavedRatio(benchmark::State& State, const char* Counter, TTimed&& Timed, TOther&& Other) {
    std::vector<double> ratios;
    bool timedFirst = true;
    for (auto _ : State) {
        double timed = 0, other = 0;
        if (timedFirst) {
            timed = Timed();
            other = Other();
        } else {
            other = Other();
            timed = Timed();
        }
        timedFirst = !timedFirst;
        State.SetIterationTime(timed);
        if (other > 0) ratios.push_back(timed / other);
    }
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        State.counters[Counter] = ratios[ratios.size() / 2];
    }
}

} // namespace vbench
