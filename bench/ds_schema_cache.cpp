// The schema caches: lookups of a cached column, save and load of a large field-metadata file, and the first
// read of a table against the same statements run through bare queries.
// Targets: 100,000 GetFieldInfo calls on a cached table under 0.1 s; save + load of 1,000 tables x 30 columns
// under 1 s and linear (2,000 tables at most 2.2x); the first GetTableInfo of a 30-column table under 5 ms and at
// most 1.5x its two statements run bare ("bare_ratio", the median of interleaved pairs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchDatabase.h"
#include "bench/InterleavedRatio.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"
#include "dataaccess/datasets/CacheFile.h"
#include "dataaccess/datasets/TableInfo.h"

using namespace varenta;

namespace {

constexpr int kColumns = 30;

// A 30-column table in the run's database, with a primary key, made once.
struct Connection {
    Connection() {
        vbench::OpenDatabase(db);
        TDACTransaction tr(nullptr);
        tr.SetDefaultDatabase(&db);
        tr.StartTransaction();
        std::string ddl = "CREATE TABLE WIDE (ID INTEGER NOT NULL PRIMARY KEY";
        for (int i = 1; i < kColumns; ++i)
            ddl += ", C" + std::to_string(i) + (i % 3 == 0 ? " VARCHAR(40) DEFAULT 'it''s'" : " INTEGER DEFAULT 0");
        ddl += ")";
        TDACQuery q(nullptr);
        q.SetDatabase(&db);
        q.SetTransaction(&tr);
        q.SetSQLText(ddl);
        q.ExecQuery();
        tr.Commit();
    }
    TDACDatabase db{nullptr};
};

Connection& Bench() {
    static Connection c;
    return c;
}

void BM_GetFieldInfoCached(benchmark::State& state) {
    TDACDatabase& db = Bench().db;
    TpDACTableInfoCollect cache(nullptr);
    cache.GetTableInfo(&db, "WIDE", false);
    std::vector<std::string> names{"ID"};
    for (int i = 1; i < kColumns; ++i) names.push_back("C" + std::to_string(i));
    for (auto _ : state)
        for (int k = 0; k < 100000; ++k)
            benchmark::DoNotOptimize(
                cache.GetFieldInfo(&db, "WIDE", names[static_cast<std::size_t>(k % kColumns)], false));
}
BENCHMARK(BM_GetFieldInfoCached)->Iterations(5)->Unit(benchmark::kMillisecond);

// A field-metadata file of Tables tables x 30 columns, written as the format lays it out.
std::string CacheFileBytes(int Tables) {
    TCacheFileWriter w;
    w.WriteString("DAC$MCF");
    w.WriteInt32(5);
    w.WriteInt32(Tables);
    for (int t = 0; t < Tables; ++t) {
        const std::string name = "TABLE_" + std::to_string(t);
        w.WriteString(name);
        w.WriteString("/data/app.fdb");
        w.WriteString(name);
        w.WriteFlag(false);
        w.WriteInt32(1);
        w.WriteInt32(0);
        w.WriteString("ID");
        w.WriteInt32(kColumns);
        for (int c = 0; c < kColumns; ++c) {
            w.WriteString(c == 0 ? std::string("ID") : "COLUMN_" + std::to_string(c));
            for (int b = 0; b < 6; ++b) w.WriteFlag(b == 1);
            w.WriteInt32(0);
            w.WriteInt32(4);
            for (const char* s : {"0", "RDB$12", "", "", ""}) w.WriteString(s);
            w.WriteString("");
        }
    }
    return w.Bytes();
}

void BM_SaveLoadFile(benchmark::State& state) {
    TpDACTableInfoCollect cache(nullptr);
    cache.LoadFromBytes(CacheFileBytes(static_cast<int>(state.range(0))));
    if (cache.Count() != state.range(0)) state.SkipWithError("the file did not load");
    char dir[] = "/tmp/varenta-bench-cache-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    const std::string file = std::string(dir) + "/cache.mcf";
    for (auto _ : state) {
        cache.SaveToFile(file);
        cache.LoadFromFile(file);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveLoadFile)->Arg(1000)->Arg(2000)->Iterations(5)->Unit(benchmark::kMillisecond);

// Linearity from interleaved pairs, so that the machine's drift falls on both sizes alike. Timed: the 2,000-table
// save + load; "linear_ratio": the median of the pairs' ratios, 2,000 over 1,000 tables (the target: at most 2.2).
void BM_SaveLoadLinearity(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    TpDACTableInfoCollect small, large;
    small.LoadFromBytes(CacheFileBytes(1000));
    large.LoadFromBytes(CacheFileBytes(2000));
    char dir[] = "/tmp/varenta-bench-cache-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    const std::string file = std::string(dir) + "/cache.mcf";
    auto saveLoad = [&file](TpDACTableInfoCollect& c) {
        const auto start = clock::now();
        c.SaveToFile(file);
        c.LoadFromFile(file);
        return std::chrono::duration<double>(clock::now() - start).count();
    };
    vbench::InterleavedRatio(
        state, "linear_ratio", [&] { return saveLoad(large); }, [&] { return saveLoad(small); });
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveLoadLinearity)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);

// The two statements a first read of a table runs, through bare queries in a transaction of their own.
void BareRead(TDACDatabase& db) {
    TDACTransaction tr(nullptr);
    tr.SetDefaultDatabase(&db);
    tr.TRParams().Add("read");
    tr.TRParams().Add("read_committed");
    tr.StartTransaction();
    for (const char* sql : {detail::FormatNumberSQL, detail::ColumnsSQL}) {
        TDACQuery q(nullptr);
        q.SetDatabase(&db);
        q.SetTransaction(&tr);
        q.SetSQLText(sql);
        q.ParamByName("TN").SetAsString("WIDE");
        q.ExecQuery();
        while (!q.Eof()) {
            for (plat::Integer i = 0; i < q.FieldCount(); ++i) benchmark::DoNotOptimize(q.Fields(i).AsString());
            q.Next();
        }
        q.Close();
    }
    tr.Commit();
}

// Timed: the first GetTableInfo of the table (the entry dropped before each); "bare_ratio": the median of the
// pairs' ratios, cache over bare, each pair run in both orders in turn.
void BM_FirstGetTableInfo(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    TDACDatabase& db = Bench().db;
    TpDACTableInfoCollect cache(nullptr);
    auto seconds = [](auto&& Arm) {
        const auto start = clock::now();
        Arm();
        return std::chrono::duration<double>(clock::now() - start).count();
    };
    vbench::InterleavedRatio(
        state, "bare_ratio",
        [&] {
            return seconds([&] {
                cache.ClearTable("WIDE");
                benchmark::DoNotOptimize(cache.GetTableInfo(&db, "WIDE", false));
            });
        },
        [&] { return seconds([&] { BareRead(db); }); });
}
BENCHMARK(BM_FirstGetTableInfo)->UseManualTime()->Iterations(51)->Unit(benchmark::kMillisecond);

} // namespace
