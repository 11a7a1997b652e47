// Statements: preprocessing a long text full of parameters and finding columns by name without a server; on an
// embedded database, a blob body written and read back, a large result read column by column, and the pool.
// Targets: a 1 MB statement with 1,000 parameters preprocessed under 0.1 s (linear in the text: compare 256 KB,
// 1 MB and 4 MB); 1,000,000 FieldByName calls on a 200-column row under 0.5 s; a 10 MB blob written and read back
// under 1 s; 100,000 rows x 10 columns fetched and every column read AsString under 2 s; 100,000 pool
// acquire/release cycles over 1,000 texts under 0.5 s.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchDatabase.h"
#include "dataaccess/core/blob/BlobStream.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/CachedQueries.h"
#include "dataaccess/core/statement/Query.h"
#include "dataaccess/core/statement/XSQLDA.h"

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
BENCHMARK(BM_Preprocess)->Arg(1 << 18)->Arg(1 << 20)->Arg(1 << 22)->Unit(benchmark::kMillisecond);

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

// A connection to the run's database with a started transaction.
struct Connection {
    Connection() {
        vbench::OpenDatabase(db);
        tr.AddDatabase(&db);
        tr.SetDefaultDatabase(&db);
        tr.StartTransaction();
    }
    ~Connection() {
        if (tr.Active()) tr.Rollback();
    }
    TDACDatabase db{nullptr};
    TDACTransaction tr{nullptr};
};

void BM_BlobRoundTrip(benchmark::State& state) {
    Connection c;
    TDACDatabase& db = c.db;
    TDACTransaction& tr = c.tr;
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_BlobRoundTrip)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// Rows made by the server: ten columns of the usual kinds, texts among them.
void BM_FetchAsString(benchmark::State& state) {
    Connection c;
    TDACQuery q(nullptr);
    q.SetDatabase(&c.db);
    q.SetTransaction(&c.tr);
    // recursion stops at depth 1,024 in Firebird: a thousand rows times ROWS / 1000
    q.SetSQLText(
        "with recursive a (n) as (select 0 from rdb$database union all select n + 1 from a where n < 999),\n"
        "b (m) as (select 0 from rdb$database union all select m + 1 from b where m < :ROWS / 1000 - 1),\n"
        "r (n) as (select b.m * 1000 + a.n + 1 from a cross join b)\n"
        "select n, n * 2, cast(n as bigint) * 1000, cast(n as numeric(18,4)) / 7, cast(n as double precision) / 3,\n"
        "  'row ' || n, cast('it''s ' || n as char(12)), current_date, current_timestamp, n / 2 = 0 from r");
    q.ParamByName("ROWS").SetAsInteger(static_cast<plat::Integer>(state.range(0)));
    std::size_t bytes = 0;
    double rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (q.ExecQuery(); !q.Eof(); q.Next(), ++rows)
            for (plat::Integer i = 0; i < q.FieldCount(); ++i) bytes += q.Fields(i).AsString().size();
        q.Close();
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["rows"] = rows;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FetchAsString)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PoolAcquireRelease(benchmark::State& state) {
    Connection c;
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i) texts.push_back("select " + std::to_string(i) + " from rdb$database where 1 = :P");
    for (auto _ : state) {
        for (int k = 0; k < 100000; ++k) {
            TDACQuery* q = AcquirePooledQuery(&c.tr, texts[static_cast<std::size_t>(k % 1000)]);
            ReleasePooledQuery(q);
        }
    }
}
BENCHMARK(BM_PoolAcquireRelease)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
