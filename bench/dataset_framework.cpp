// The dataset framework over the in-memory test dataset. Targets: a Next scan of 1,000,000 rows of 4 columns with
// 1 and 20 buffers under 0.3 s each; the same scan reading AsInteger and AsString of two fields under 0.6 s;
// 100,000 cycles of Edit, SetAsInteger, Post under 0.5 s; Open and Close of 50 columns with default fields under
// 0.2 ms.
#include <benchmark/benchmark.h>

#include "platform/db/data_source.h"
#include "tests/support/mem_dataset.h"

namespace {

using namespace plat;
using vtest::TMemDataSet;

constexpr Integer kRows = 1000000;

// Four columns of a million rows behind a link that asks for the given ring size.
struct ScanSet {
    explicit ScanSet(Integer bufferCount, Integer rows = kRows) {
        ds.AddColumn("ID", ftInteger);
        ds.AddColumn("NAME", ftString, 20);
        ds.AddColumn("AMOUNT", ftFloat);
        ds.AddColumn("KEY", ftInteger);
        ds.AppendRows(rows);
        link.SetBufferCount(bufferCount);
        src.SetDataSet(&ds);
        link.SetDataSource(&src);
        ds.SetRecording(false);
        ds.Open();
    }
    TMemDataSet ds;
    TDataSource src{nullptr};
    TDataLink link; // a control that only sizes the ring
};

void BM_NextScan(benchmark::State& state) {
    ScanSet s(static_cast<Integer>(state.range(0)));
    for (auto _ : state) {
        s.ds.First();
        Integer n = 0;
        while (!s.ds.Eof()) {
            s.ds.Next();
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_NextScan)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_NextScanReading(benchmark::State& state) {
    ScanSet s(static_cast<Integer>(state.range(0)));
    TField* id = s.ds.FieldByName("ID");
    TField* name = s.ds.FieldByName("NAME");
    for (auto _ : state) {
        s.ds.First();
        Int64 sum = 0;
        std::size_t chars = 0;
        while (!s.ds.Eof()) {
            sum += id->AsInteger();
            chars += name->AsString().size();
            s.ds.Next();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_NextScanReading)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_EditSetPost(benchmark::State& state) {
    constexpr Integer kCycles = 100000;
    ScanSet s(1, 1000);
    TField* key = s.ds.FieldByName("KEY");
    for (auto _ : state) {
        for (Integer i = 0; i < kCycles; ++i) {
            s.ds.Edit();
            key->SetAsInteger(i);
            s.ds.Post();
        }
    }
    state.SetItemsProcessed(state.iterations() * kCycles);
}
BENCHMARK(BM_EditSetPost)->Unit(benchmark::kMillisecond);

void BM_OpenCloseWideDefaultFields(benchmark::State& state) {
    TMemDataSet ds;
    for (Integer i = 0; i < 50; ++i) {
        if (i % 2)
            ds.AddColumn("COL" + IntToStr(i), ftInteger);
        else
            ds.AddColumn("COL" + IntToStr(i), ftString, 30);
    }
    ds.AppendRows(10);
    ds.SetRecording(false);
    for (auto _ : state) {
        ds.Open();
        ds.Close();
    }
}
BENCHMARK(BM_OpenCloseWideDefaultFields)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
