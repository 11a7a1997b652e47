// Statements without a server: preprocessing a long text full of parameters and finding columns by name.
// Targets: a 1 MB statement with 1,000 parameters preprocessed under 0.1 s (linear in the text); 1,000,000
// FieldByName calls on a 200-column row under 0.5 s.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "dataaccess/core/Query.h"
#include "dataaccess/core/XSQLDA.h"

using namespace varenta;

namespace {

std::string LongStatement(std::size_t Bytes, int Params) {
    std::string sql = "select * from T where A = 1";
    std::string filler = " /* " + std::string(Bytes / static_cast<std::size_t>(Params), 'x') + " */";
    for (int i = 0; i < Params; ++i) sql += " or A" + std::to_string(i) + " = :P" + std::to_string(i) + filler;
    return sql;
}

void BM_Preprocess(benchmark::State& state) {
    std::string sql = LongStatement(static_cast<std::size_t>(state.range(0)), 1000);
    for (auto _ : state) {
        TDACQuery q(nullptr);
        q.SetSQLText(sql);
        q.RefreshExpandedSQL();
        benchmark::DoNotOptimize(q.ProcessedSQL().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sql.size()));
}
BENCHMARK(BM_Preprocess)->Arg(1 << 18)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_FieldByName(benchmark::State& state) {
    TDACXSQLDA row(nullptr, false);
    row.SetCount(200);
    for (int i = 0; i < 200; ++i) {
        XSQLVAR& v = *row.Vars(i).SqlVar();
        v.sqltype = SQL_LONG;
        v.sqllen = 4;
        std::string name = "COLUMN_" + std::to_string(i);
        std::memcpy(v.aliasname, name.data(), name.size());
        v.aliasname_length = static_cast<short>(name.size());
    }
    row.Initialize();
    std::string names[200];
    for (int i = 0; i < 200; ++i) names[i] = "COLUMN_" + std::to_string(i);
    for (auto _ : state) {
        for (int k = 0; k < 1000000; ++k) benchmark::DoNotOptimize(row.ByName(names[k % 200]));
    }
}
BENCHMARK(BM_FieldByName)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
