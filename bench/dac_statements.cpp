// Statements: preprocessing a long text full of parameters and finding columns by name without a server, and a
// blob body written and read back on an embedded database.
// Targets: a 1 MB statement with 1,000 parameters preprocessed under 0.1 s (linear in the text); 1,000,000
// FieldByName calls on a 200-column row under 0.5 s; a 10 MB blob written and read back under 1 s.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/BenchDatabase.h"
#include "dataaccess/core/BlobStream.h"
#include "dataaccess/core/Query.h"
#include "dataaccess/core/Transaction.h"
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

void BM_BlobRoundTrip(benchmark::State& state) {
    TDACDatabase db(nullptr);
    db.SetDBName(vbench::Database().Path());
    db.DBParams().Add("user_name=SYSDBA");
    db.SetSQLDialect(3);
    db.Open();
    TDACTransaction tr(nullptr);
    tr.AddDatabase(&db);
    tr.StartTransaction();
    const std::string body(static_cast<std::size_t>(state.range(0)), 'b');
    for (auto _ : state) {
        TDACBlobStream out;
        out.SetDatabase(&db);
        out.SetTransaction(&tr);
        out.SetMode(bmWrite);
        out.WriteBuffer(body);
        out.Finalize();
        TDACBlobStream in;
        in.SetDatabase(&db);
        in.SetTransaction(&tr);
        in.SetBlobID(out.BlobID());
        benchmark::DoNotOptimize(in.AsString().size());
    }
    tr.Rollback();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_BlobRoundTrip)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

} // namespace
