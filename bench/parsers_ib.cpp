// TIbParser over large schemas: n tables of 20 columns, n ALTER TABLE ADD PRIMARY KEY, n foreign keys, 2n
// indices and n/2 grants (n = 10,000 is the target size), and the growth at 2n. Also the complexity probes that
// reach the reader: the schema under SET NAMES of several sets, garbage tokens, an unterminated comment or literal,
// nested parentheses in COMPUTED BY.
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

// The same schema under a SET NAMES: without one the bytes are read as they are; UTF8 checks them, WIN1251 turns
// every byte into UTF-8 before the parse. The difference to the first is what reading a script's set costs.
void LargeSchemaInCharSet(benchmark::State& State) {
    static const char* const Heads[] = {"", "SET NAMES UTF8;\n", "SET NAMES WIN1251;\n"};
    State.SetLabel(State.range(0) == 0 ? "bytes" : Heads[State.range(0)]);
    Parse(State, Heads[State.range(0)] + vbench::TablesScript(10000, false));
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
BENCHMARK(LargeSchemaInCharSet)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GarbageTokens)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(UnterminatedComment)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(UnterminatedLiteral)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(NestedComputedBy)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
