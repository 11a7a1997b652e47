// The cached dataset over 100,000 rows of five columns (INTEGER, VARCHAR(40), NUMERIC(18,2), TIMESTAMP, CHAR(10))
// on a UTF8 connection, against the bare statement over the same select in the same run.
// Targets: Open + FetchAll at most 1.5x the bare statement's Next over every row ("bare_ratio", the median of
// interleaved pairs), rows per second quoted; memory per row about the fixed part plus the text bytes, linear
// (counters "bytes_per_row" at 50,000 and 100,000 rows, "record_size", "text_bytes_per_row"); reading every field
// AsString over the cached rows (First, then Next to the end) at most 2x the bare statement's Next plus every
// column AsString, which includes its fetch ("asstring_ratio").
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <string>

#include "bench/BenchDatabase.h"
#include "bench/InterleavedRatio.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"
#include "dataaccess/datasets/DataSet.h"

using namespace varenta;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 100000;

const char* const kSelect = "select ID, NAME, AMOUNT, STAMP, CODE from CORE_ROWS where ID <= :N order by ID";

double Since(Clock::time_point Start) {
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

// Counter "rows_per_second": kRows in each iteration over the Seconds they took together.
void RowsPerSecond(benchmark::State& State, double Seconds) {
    State.counters["rows_per_second"] = static_cast<double>(kRows) * static_cast<double>(State.iterations()) / Seconds;
}

// The run's database on a UTF8 connection, with the 100,000 rows made once by the server, and a read transaction.
struct Connection : vbench::TBenchConnection {
    Connection() {
        Exec("create table CORE_ROWS (ID integer not null primary key, NAME varchar(40), AMOUNT numeric(18,2),"
             " STAMP timestamp, CODE char(10))");
        Restart();
        // recursion stops at depth 1,024 in Firebird: a thousand rows times a hundred
        Exec("insert into CORE_ROWS\n"
             "with recursive a (n) as (select 0 from rdb$database union all select n + 1 from a where n < 999),\n"
             "b (m) as (select 0 from rdb$database union all select m + 1 from b where m < 99),\n"
             "r (n) as (select b.m * 1000 + a.n + 1 from a cross join b)\n"
             "select n, 'name of row ' || n || ', it''s café', n * 1.25, timestamp '2026-01-01 00:00:00' + n / 7.0,"
             " 'C' || mod(n, 1000) from r");
        Restart({"read", "read_committed", "rec_version"});
    }
};

Connection& Bench() {
    static Connection c;
    return c;
}

// The bare statement over the select, prepared once.
struct BareQuery {
    explicit BareQuery(int Rows) {
        q.SetDatabase(&Bench().db);
        q.SetTransaction(&Bench().tr);
        q.SetSQLText(kSelect);
        q.Prepare();
        q.ParamByName("N").SetAsInteger(Rows);
    }
    // Next over every row; answers the seconds.
    double Fetch() {
        const auto start = Clock::now();
        rows = 0;
        for (q.ExecQuery(); !q.Eof(); q.Next()) ++rows;
        q.Close();
        return Since(start);
    }
    // Next over every row and every column AsString; answers the seconds.
    double FetchAsString() {
        const auto start = Clock::now();
        rows = 0;
        for (q.ExecQuery(); !q.Eof(); q.Next(), ++rows)
            for (plat::Integer i = 0; i < q.FieldCount(); ++i) bytes += q.Fields(i).AsString().size();
        q.Close();
        return Since(start);
    }
    TDACQuery q{nullptr};
    long rows = 0;
    std::size_t bytes = 0;
};

// The baselines: the bare statement's Next over every row (/0), and with every column AsString (/1).
void BM_Bare(benchmark::State& state) {
    BareQuery bare(kRows);
    const bool asString = state.range(0) != 0;
    double seconds = 0;
    for (auto _ : state) {
        const double t = asString ? bare.FetchAsString() : bare.Fetch();
        seconds += t;
        state.SetIterationTime(t);
    }
    benchmark::DoNotOptimize(bare.bytes);
    if (bare.rows != kRows) state.SkipWithError("not every row was fetched");
    RowsPerSecond(state, seconds);
}
BENCHMARK(BM_Bare)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The dataset over the select, with its parameter set to Rows.
struct DataSet {
    explicit DataSet(int Rows) {
        ds.SetName("DS1");
        ds.SetDatabase(&Bench().db);
        ds.SetTransaction(&Bench().tr);
        ds.SelectSQL().SetText(kSelect);
        ds.Prepare();
        ds.QSelect()->ParamByName("N").SetAsInteger(Rows);
    }
    // Open and FetchAll; answers the seconds.
    double OpenFetchAll() {
        const auto start = Clock::now();
        ds.Open();
        ds.FetchAll();
        return Since(start);
    }
    // First, then Next to the end, every field AsString; answers the seconds.
    double ReadAsString() {
        const auto start = Clock::now();
        rows = 0;
        for (ds.First(); !ds.Eof(); ds.Next(), ++rows)
            for (plat::Integer i = 0; i < ds.FieldCount(); ++i) bytes += ds.Fields()[i]->AsString().size();
        return Since(start);
    }
    TDACDataSet ds{nullptr};
    long rows = 0;
    std::size_t bytes = 0;
};

// Timed: Open + FetchAll of the dataset; "bare_ratio": the median of the pairs' ratios, dataset over the bare
// statement's Next over every row, each pair run in both orders in turn.
void BM_OpenFetchAll(benchmark::State& state) {
    DataSet data(kRows);
    BareQuery bare(kRows);
    double seconds = 0;
    vbench::InterleavedRatio(
        state, "bare_ratio",
        [&] {
            const double t = data.OpenFetchAll();
            seconds += t;
            if (data.ds.RecordCount() != kRows) state.SkipWithError("not every row was fetched");
            data.ds.Close();
            return t;
        },
        [&] { return bare.Fetch(); });
    RowsPerSecond(state, seconds);
}
BENCHMARK(BM_OpenFetchAll)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// Heap bytes in use after Open + FetchAll of Rows rows over the bytes before, per row; the record buffer's size
// and the text bytes a row holds (NAME and CODE) beside it.
void BM_MemoryPerRow(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    double perRow = 0, recordSize = 0;
    for (auto _ : state) {
        DataSet data(rows);
        const double before = static_cast<double>(mallinfo2().uordblks);
        data.OpenFetchAll();
        perRow = (static_cast<double>(mallinfo2().uordblks) - before) / rows;
        recordSize = data.ds.GetRecordSize();
        if (data.ds.RecordCount() != rows) state.SkipWithError("not every row was fetched");
    }
    state.counters["bytes_per_row"] = perRow;
    state.counters["record_size"] = recordSize;
    TDACQuery q(nullptr);
    q.SetDatabase(&Bench().db);
    q.SetTransaction(&Bench().tr);
    q.SetSQLText("select avg(octet_length(NAME) + octet_length(CODE)) from CORE_ROWS where ID <= " +
                 std::to_string(rows));
    q.ExecQuery();
    state.counters["text_bytes_per_row"] = q.Fields(0).AsDouble();
    q.Close();
}
BENCHMARK(BM_MemoryPerRow)->Arg(kRows / 2)->Arg(kRows)->Iterations(1)->Unit(benchmark::kMillisecond);

// Timed: every field AsString over the cached rows; "asstring_ratio": the median of the pairs' ratios, over the
// bare statement's Next plus every column AsString, whose time includes its fetch.
void BM_ReadAsString(benchmark::State& state) {
    DataSet data(kRows);
    data.OpenFetchAll();
    BareQuery bare(kRows);
    double seconds = 0;
    vbench::InterleavedRatio(
        state, "asstring_ratio",
        [&] {
            const double t = data.ReadAsString();
            seconds += t;
            return t;
        },
        [&] { return bare.FetchAsString(); });
    benchmark::DoNotOptimize(data.bytes + bare.bytes);
    if (data.rows != kRows) state.SkipWithError("not every row was read");
    RowsPerSecond(state, seconds);
}
BENCHMARK(BM_ReadAsString)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace
