// Navigation, locate, lookup and local sorting of the cached dataset over 100,000 fetched rows.
// Targets: a linear Locate of the last row under 0.5 s with OnCalcFields never called for the rows it passes (counter
// "calc_calls"); Lookup by the order field after FetchAll under 1 ms; a local sort by one INTEGER field under 2 s,
// by two fields under 3 s, sorted and reverse-sorted input at most twice the time of random input (the /0 random,
// /1 sorted, /2 reverse arguments); ResortRecord after one change under 1 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "bench/BenchDatabase.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"
#include "dataaccess/datasets/DataSet.h"
#include "dataaccess/datasets/DataSetFields.h"
#include "dataaccess/datasets/RecordsCache.h"

namespace varenta {
// What a post does to the active record: its old version saved, then an INTEGER field's new value written into
// the active buffer and the cache.
struct TDACDataSetTestAccess {
    static void RewriteInteger(TDACCustomDataSet& D, const std::string& Field, plat::Integer Value) {
        const plat::Integer number = *reinterpret_cast<const plat::Integer*>(D.ActiveBuffer());
        D.FRecordsCache->SaveOldBuffer(D.CacheRow(number));
        const plat::Integer col = D.FieldByName(Field)->FieldNo() - 1;
        const TDACFieldDescr& d = D.FFieldDescrList->GetDescr(col);
        plat::Byte* image = D.ActiveBuffer() + TDACCustomDataSet::RecordImageOffset;
        image[1 + col] = 0;
        std::memcpy(image + d.Offset, &Value, sizeof Value);
        D.FRecordsCache->WriteRecord(D.CacheRow(number), image, false);
    }
};
} // namespace varenta

using namespace varenta;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 100000;

double Since(Clock::time_point Start) {
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

// NAV_ROWS: ID 1..100,000; CODE a scramble of ID (mod 100,003 of a multiple), GRP one of 100 groups.
struct Connection : vbench::TBenchConnection {
    Connection() {
        Exec("create table NAV_ROWS (ID integer not null primary key, NAME varchar(40), CODE integer,"
             " GRP integer)");
        Restart();
        // recursion stops at depth 1,024 in Firebird: a thousand rows times a hundred
        Exec("insert into NAV_ROWS\n"
             "with recursive a (n) as (select 0 from rdb$database union all select n + 1 from a where n < 999),\n"
             "b (m) as (select 0 from rdb$database union all select m + 1 from b where m < 99),\n"
             "r (n) as (select b.m * 1000 + a.n + 1 from a cross join b)\n"
             "select n, 'it''s row ' || n, mod(n * 7919, 100003), mod(n * 31, 100) from r");
        Restart({"read", "read_committed", "rec_version"});
    }
};

Connection& Bench() {
    static Connection c;
    return c;
}

// A dataset over Select with every row fetched.
struct DataSet {
    explicit DataSet(const std::string& Select) {
        ds.SetName("DS1");
        ds.SetDatabase(&Bench().db);
        ds.SetTransaction(&Bench().tr);
        ds.SelectSQL().SetText(Select);
    }
    void OpenAll() {
        ds.Close();
        ds.Open();
        ds.FetchAll();
    }
    TDACDataSet ds{nullptr};
};

// Timed: Locate of the last row from the first, every row fetched; OnCalcFields of a calculated field counted.
void BM_LinearLocateLast(benchmark::State& state) {
    DataSet data("select ID, NAME, CODE from NAV_ROWS order by ID");
    plat::TComponent owner(nullptr); // the fields go before the dataset
    auto* id = new TDACIntegerField(&owner);
    id->SetFieldName("ID");
    id->SetDataSet(&data.ds);
    auto* calc = new TDACIntegerField(&owner);
    calc->SetFieldName("TWICE");
    calc->SetFieldKind(plat::fkCalculated);
    calc->SetDataSet(&data.ds);
    long calls = 0;
    data.ds.OnCalcFields = plat::TDataSetNotifyEvent::Function([&](plat::TDataSet* D) {
        const plat::Integer id = D->FieldByName("ID")->AsInteger();
        if (id != 1 && id != kRows) ++calls; // a row the search passed
        D->FieldByName("TWICE")->SetAsInteger(2 * id);
    });
    data.OpenAll();
    long searchCalls = 0;
    for (auto _ : state) {
        data.ds.First();
        calls = 0;
        const auto start = Clock::now();
        if (!data.ds.Locate("ID", kRows, {})) state.SkipWithError("the last row was not found");
        state.SetIterationTime(Since(start));
        searchCalls = calls;
    }
    state.counters["calc_calls"] = static_cast<double>(searchCalls);
    data.ds.Close();
}
BENCHMARK(BM_LinearLocateLast)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Timed: Lookup by the order field after FetchAll (a binary search), keys spread over the rows.
void BM_LookupSorted(benchmark::State& state) {
    DataSet data("select ID, NAME, CODE from NAV_ROWS order by ID");
    data.OpenAll();
    if (data.ds.OrderFieldNames() != "ID") state.SkipWithError("no order information");
    int key = 1;
    for (auto _ : state) {
        key = key * 7 % kRows + 1;
        benchmark::DoNotOptimize(data.ds.Lookup("ID", key, "NAME"));
    }
}
BENCHMARK(BM_LookupSorted)->Unit(benchmark::kMicrosecond);

// The select of the sort's input: /0 random CODE order, /1 sorted by it, /2 reverse-sorted.
std::string SortInput(int64_t Kind) {
    const char* order = Kind == 0 ? "ID" : Kind == 1 ? "CODE, GRP desc" : "CODE desc, GRP";
    return std::string("select ID, NAME, CODE, GRP from NAV_ROWS order by ") + order;
}

// Timed: DoSortEx by CODE (one INTEGER field), every row fetched beforehand.
void BM_LocalSortOneField(benchmark::State& state) {
    DataSet data(SortInput(state.range(0)));
    for (auto _ : state) {
        data.OpenAll();
        const auto start = Clock::now();
        data.ds.DoSortEx({"CODE"}, {true});
        state.SetIterationTime(Since(start));
    }
}
BENCHMARK(BM_LocalSortOneField)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Timed: DoSortEx by GRP descending, then CODE ascending.
void BM_LocalSortTwoFields(benchmark::State& state) {
    DataSet data(SortInput(state.range(0)));
    for (auto _ : state) {
        data.OpenAll();
        const auto start = Clock::now();
        data.ds.DoSortEx({"GRP", "CODE"}, {false, true});
        state.SetIterationTime(Since(start));
    }
}
BENCHMARK(BM_LocalSortTwoFields)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Timed: ResortRecord after the active record's CODE changed, on rows sorted locally by CODE with poKeepSorting.
void BM_ResortRecord(benchmark::State& state) {
    DataSet data(SortInput(0));
    TpDACDsOptions options = data.ds.Options();
    options.Include(poKeepSorting);
    data.ds.SetOptions(options);
    data.OpenAll();
    data.ds.DoSortEx({"CODE"}, {true});
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        data.ds.SetRecNo(1 + (step * 37717) % kRows);
        TDACDataSetTestAccess::RewriteInteger(data.ds, "CODE", (step * 7919) % 100003);
        ++step;
        state.ResumeTiming();
        data.ds.ResortRecord();
    }
}
BENCHMARK(BM_ResortRecord)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
