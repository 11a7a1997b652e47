// What the parser benchmarks share: a script parsed into a fresh structure per iteration, with its size and the
// peak memory as counters.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "platform/stringlist.h"

namespace vbench {

inline double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Parses Text with a TParser once per iteration; the structure is cleared outside the timing. With RequireClean a
// recorded error stops the benchmark with its text: a figure for a script that does not read is no figure.
template <class TParser> void ParseScript(benchmark::State& State, const std::string& Text, bool RequireClean = false) {
    plat::TStringList lines;
    lines.SetText(Text);
    for (auto _ : State) {
        varenta::TDBStructure structure(nullptr);
        varenta::TVarenta tool(nullptr);
        tool.OnErrorMessage = varenta::TErrorMessageEvent::Function([](plat::TObject*, const std::string&) {});
        tool.SetDBStructureMaster(&structure);
        auto* objs = dynamic_cast<varenta::TObjs*>(structure.Obj());
        TParser parser(objs);
        parser.ParseScript(lines, objs);
        if (RequireClean && parser.ErrorFound) State.SkipWithError(parser.Errors.front()->Text.c_str());
        benchmark::DoNotOptimize(objs->Tbl.Count());
        State.PauseTiming();
        objs->Clear();
        tool.SetDBStructureMaster(nullptr);
        State.ResumeTiming();
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * static_cast<std::int64_t>(Text.size()));
    State.counters["MB"] = static_cast<double>(Text.size()) / 1e6;
    State.counters["peak_rss_MB"] = PeakMegabytes();
}

} // namespace vbench
