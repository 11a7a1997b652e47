// TIbParser over large schemas: n tables of 20 columns, n ALTER TABLE ADD PRIMARY KEY, n foreign keys, 2n
// indices and n/2 grants (n = 10,000 is the target size), and the growth at 2n. Also the complexity probes that
// reach the reader: garbage tokens, an unterminated comment or literal, nested parentheses in COMPUTED BY.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/GeneratedSchema.h"
#include "bench/ParseBench.h"
#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "parsers/IbParser.h"
#include "platform/hostui.h"
#include "platform/stringlist.h"

using namespace varenta;

namespace {

void Parse(benchmark::State& State, const std::string& Text) {
    vbench::ParseScript<TIbParser>(State, Text);
}

void LargeSchema(benchmark::State& State) {
    Parse(State, vbench::TablesScript(static_cast<int>(State.range(0)), false));
}

void GarbageTokens(benchmark::State& State) {
    std::string s;
    for (int i = 0; i < State.range(0); ++i) s += "x ";
    Parse(State, s);
}

void UnterminatedComment(benchmark::State& State) {
    Parse(State, "CREATE GENERATOR G; /*" + std::string(static_cast<std::size_t>(State.range(0)), 'a'));
}

void UnterminatedLiteral(benchmark::State& State) {
    Parse(State, "CREATE EXCEPTION E '" + std::string(static_cast<std::size_t>(State.range(0)), 'a'));
}

void NestedComputedBy(benchmark::State& State) {
    const auto n = static_cast<std::size_t>(State.range(0));
    Parse(State, "CREATE TABLE T (A INTEGER, B COMPUTED BY " + std::string(n, '(') + "A" + std::string(n, ')') + ");");
}

} // namespace

BENCHMARK(LargeSchema)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(GarbageTokens)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(UnterminatedComment)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(UnterminatedLiteral)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(NestedComputedBy)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
