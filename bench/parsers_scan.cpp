// Scanner speed over a generated DDL script: tokens per byte of a realistic mix (keywords, names, numbers,
// literals, comments, punctuation), at growing sizes up to 50 MB so the rate shows it stays linear.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/model/Objs.h"
#include "parsers/IbParser.h"

using namespace varenta;

namespace {

// About Bytes of script: tables with typed columns, defaults, comments and literals.
std::string Script(std::size_t Bytes) {
    std::string text;
    text.reserve(Bytes + 512);
    for (int t = 0; text.size() < Bytes; ++t) {
        const std::string n = std::to_string(t);
        text += "/* table " + n + " */\r\nCREATE TABLE CUSTOMER_" + n + " (\r\n";
        text += "  ID INTEGER NOT NULL,\r\n  NAME VARCHAR(40) CHARACTER SET UTF8 DEFAULT 'it''s',\r\n";
        text += "  PRICE NUMERIC(15,2) DEFAULT 1.5E+3, -- a price\r\n  NOTE BLOB SUB_TYPE TEXT SEGMENT SIZE 80,\r\n";
        text += "  \"Mixed\" TIMESTAMP, CONSTRAINT PK_" + n + " PRIMARY KEY (ID)\r\n);\r\n";
    }
    return text;
}

void ScanScript(benchmark::State& State) {
    const std::string text = Script(static_cast<std::size_t>(State.range(0)) << 20);
    TObjs objs;
    objs.SqlDialect = 3;
    TIbParser parser(&objs);
    std::int64_t tokens = 0;
    for (auto _ : State) {
        parser.Source = text;
        parser.ScanIndex = 1;
        parser.Line = 1;
        parser.Position = 0;
        do {
            parser.NextToken();
            ++tokens;
        } while (parser.Token != tkEOF);
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * static_cast<std::int64_t>(text.size()));
    State.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(ScanScript)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
