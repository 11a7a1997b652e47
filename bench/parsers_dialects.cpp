// The SQL Anywhere and MySQL readers: the scanner in both modes, schemas of n tables of 20 columns with 2n indices
// and n foreign keys (n = 10,000 is the target size; MySQL: half the foreign keys without referenced columns, so
// the primary key is looked up), a long procedure body up to its "go" line and a body without one. Targets: the
// scanner ≥ 20 MB/s; 10,000 tables < 2 s with time(2n)/time(n) ≤ 2.5; a 10 MB body < 0.5 s.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/ParseBench.h"
#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "parsers/MySQLParser.h"
#include "parsers/SAWParser.h"

using namespace varenta;

namespace {

template <class TParser> void Parse(benchmark::State& State, const std::string& Text, bool RequireClean = true) {
    vbench::ParseScript<TParser>(State, Text, RequireClean);
}

std::string SAWSchema(int N) {
    std::string s;
    for (int t = 0; t < N; ++t) {
        const std::string table = "\"DBA\".\"t" + std::to_string(t) + "\"";
        s += "CREATE TABLE " + table + " (\n";
        for (int c = 0; c < 20; ++c)
            s += "  \"c" + std::to_string(c) + "\" " + (c % 2 ? "char(20) NULL" : "integer NOT NULL") + ",\n";
        s += "  PRIMARY KEY (\"c0\")\n)\ngo\n";
        for (int i = 0; i < 2; ++i)
            s += "CREATE INDEX \"ix" + std::to_string(t) + "_" + std::to_string(i) + "\" ON " + table + " (\"c" +
                 std::to_string(i + 1) + "\" ASC)\ngo\n";
        if (t > 0)
            s += "ALTER TABLE " + table + " ADD FOREIGN KEY \"fk" + std::to_string(t) + "\" (\"c2\") REFERENCES " +
                 "\"DBA\".\"t" + std::to_string(t - 1) + "\" (\"c0\")\ngo\n";
    }
    return s;
}

std::string MySQLSchema(int N) {
    std::string s;
    for (int t = 0; t < N; ++t) {
        s += "CREATE TABLE t" + std::to_string(t) + " (\n";
        for (int c = 0; c < 20; ++c)
            s += "  c" + std::to_string(c) + (c % 2 ? " VARCHAR(20) DEFAULT NULL" : " INT NOT NULL") + ",\n";
        s += "  PRIMARY KEY (c0),\n  KEY k1 (c1),\n  INDEX i2 (c2)";
        if (t > 0) s += ",\n  FOREIGN KEY (c4) REFERENCES t" + std::to_string(t - 1) + (t % 2 ? "" : " (c0)");
        s += "\n);\n";
    }
    return s;
}

// Statements of every kind the scanner meets, repeated to about Bytes.
std::string ScanText(std::size_t Bytes, bool MySQL) {
    const std::string unit =
        MySQL ? "CREATE TABLE t (id INT NOT NULL, name VARCHAR(40) DEFAULT 'it\\'s', x DOUBLE DEFAULT 1.5E+3); "
                "# comment\n-- comment\n/* block */\n"
              : "CREATE TABLE \"DBA\".\"t\" (\"id\" integer NOT NULL, \"name\" char(40) DEFAULT 'it''s', x double)\r\n"
                "% comment\r\ngo\r\n";
    std::string s;
    while (s.size() < Bytes) s += unit;
    return s;
}

template <class TParser> void Scan(benchmark::State& State, bool MySQL) {
    const std::string text = ScanText(static_cast<std::size_t>(State.range(0)) << 20, MySQL);
    TObjs objs;
    for (auto _ : State) {
        TParser parser(&objs);
        parser.Source = text;
        parser.ScanIndex = 1;
        do parser.NextToken();
        while (parser.Token != tkEOF);
        benchmark::DoNotOptimize(parser.ScanIndex);
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * static_cast<std::int64_t>(text.size()));
}

void ScanSQLAnywhere(benchmark::State& State) {
    Scan<TSAWParser>(State, false);
}

void ScanMySQL(benchmark::State& State) {
    Scan<TMySQLParser>(State, true);
}

void SchemaSQLAnywhere(benchmark::State& State) {
    Parse<TSAWParser>(State, SAWSchema(static_cast<int>(State.range(0))));
}

void SchemaMySQL(benchmark::State& State) {
    Parse<TMySQLParser>(State, MySQLSchema(static_cast<int>(State.range(0))));
}

// A procedure body of about n MB, read up to its "go" line.
void LongBody(benchmark::State& State) {
    std::string body;
    const std::size_t bytes = static_cast<std::size_t>(State.range(0)) << 20;
    while (body.size() < bytes) body += "    SELECT 1 FROM dummy; -- go on\n";
    Parse<TSAWParser>(State, "CREATE PROCEDURE p()\nBEGIN\n" + body + "END\ngo\n");
}

// A body without a "go" line: it runs to the end of the text, where the reader reports the missing "go" (to the
// tool's handler, which keeps it out of the table).
void BodyWithoutGo(benchmark::State& State) {
    std::string body;
    const std::size_t bytes = static_cast<std::size_t>(State.range(0)) << 20;
    while (body.size() < bytes) body += "    SELECT 1 FROM dummy;\n";
    Parse<TSAWParser>(State, "CREATE PROCEDURE p()\nBEGIN\n" + body, false);
}

} // namespace

BENCHMARK(ScanSQLAnywhere)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(ScanMySQL)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(SchemaSQLAnywhere)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SchemaMySQL)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LongBody)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BodyWithoutGo)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
