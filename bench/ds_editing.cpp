// Editing the cached dataset over 10,000 fetched rows. Targets: 10,000 edits of one field in cached mode, then
// CancelUpdates, under 1 s (counter "log_bytes_per_record": the cache's string bytes after the edits, per edited
// record, stays flat as the edits grow); 1,000,000 SetFieldData calls on an INTEGER field of an edited record under
// 0.5 s; 1,000 CreateBlobStream reads of a loaded 1 KB text blob under 50 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/BenchDatabase.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"
#include "dataaccess/datasets/DataSet.h"
#include "dataaccess/datasets/RecordsCache.h"

namespace varenta {
// Reads the string byte count of the dataset's record cache, so that the edit loop can measure how
// much its posts added.
struct TDACDataSetTestAccess {
    static std::size_t CacheBytes(TDACCustomDataSet& D) { return D.FRecordsCache->StringBytes(); }
};
} // namespace varenta

using namespace varenta;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 10000;

// Returns the seconds since Start as a double, the unit SetIterationTime takes under
// UseManualTime.
double Since(Clock::time_point Start) {
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

// EDIT_ROWS: ID 1..10,000 with a name; EDIT_BLOB: one row whose NOTE is 1,024 bytes of text.
struct Connection : vbench::TBenchConnection {
    Connection() {
        Exec("create table EDIT_ROWS (ID integer not null primary key, NAME varchar(40), N integer)");
        Exec("create table EDIT_BLOB (ID integer not null primary key, NOTE blob sub_type text)");
        Restart();
        // a yields 0..99, and r maps each pair to x*100 + y + 1, giving IDs 1 to 10,000 once each
        // (0,0 gives 1; 99,99 gives 10,000). N equals ID, and the doubled quote gives each name an
        // apostrophe.
        Exec("insert into EDIT_ROWS\n"
             "with recursive a (n) as (select 0 from rdb$database union all select n + 1 from a where n < 99),\n"
             "r (n) as (select x.n * 100 + y.n + 1 from a x cross join a y)\n"
             "select n, 'it''s row ' || n, n from r");
        // Pads an empty string to 1,024 'x' characters, the blob that BM_BlobStreamReads reads.
        Exec("insert into EDIT_BLOB values (1, lpad('', 1024, 'x'))");
        Restart({"read_committed", "rec_version", "nowait"});
    }
    // Reads and posts both use tr. The update statement names only EDIT_ROWS, so only the
    // EDIT_ROWS datasets post through it.
    std::unique_ptr<TDACDataSet> DataSet(const std::string& Select) {
        auto ds = std::make_unique<TDACDataSet>(nullptr);
        ds->SetDatabase(&db);
        ds->SetTransaction(&tr);
        ds->SetUpdateTransaction(&tr);
        ds->SelectSQL().SetText(Select);
        ds->UpdateSQL().SetText("update EDIT_ROWS set NAME = :NAME, N = :N where ID = :OLD_ID");
        return ds;
    }
};

// The function-local static makes and fills the tables once, on the first call, and every
// benchmark here shares them.
Connection& Shared() {
    static Connection c;
    return c;
}

void BM_CachedEditsThenCancel(benchmark::State& state) {
    Connection& c = Shared();
    const auto edits = static_cast<int>(state.range(0));
    double bytesPerRecord = 0;
    for (auto _ : state) {
        // A new dataset each iteration, so every run starts from a freshly fetched cache with no
        // pending edits.
        auto ds = c.DataSet("select * from EDIT_ROWS order by ID");
        ds->SetCachedUpdates(true);
        ds->Open();
        ds->FetchAll();
        ds->First();
        const std::size_t before = TDACDataSetTestAccess::CacheBytes(*ds);
        const auto start = Clock::now();
        // Each pass edits the active row and then moves to the next one, so with edits equal to
        // kRows every row is edited once.
        for (int i = 0; i < edits; ++i) {
            ds->Edit();
            ds->FieldByName("NAME")->SetAsString("edited " + std::to_string(i));
            ds->Post();
            ds->Next();
        }
        bytesPerRecord =
            static_cast<double>(TDACDataSetTestAccess::CacheBytes(*ds) - before) / static_cast<double>(edits);
        ds->CancelUpdates();
        // The timed span covers the edits and CancelUpdates, but not the open, fetch or close.
        state.SetIterationTime(Since(start));
        ds->Close();
    }
    // Reports the value from the last iteration only.
    state.counters["log_bytes_per_record"] = bytesPerRecord;
}
BENCHMARK(BM_CachedEditsThenCancel)
    ->Arg(1000)
    ->Arg(kRows)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_SetFieldDataInteger(benchmark::State& state) {
    Connection& c = Shared();
    auto ds = c.DataSet("select * from EDIT_ROWS where ID <= 10 order by ID");
    ds->Open();
    // Edit is entered once, before timing, so every SetAsInteger writes the same edit buffer.
    // Cancel then discards all the values, leaving the row unchanged.
    ds->Edit();
    plat::TField* n = ds->FieldByName("N");
    for (auto _ : state) {
        const auto start = Clock::now();
        for (plat::Integer i = 0; i < 1000000; ++i) n->SetAsInteger(i);
        state.SetIterationTime(Since(start));
    }
    ds->Cancel();
    ds->Close();
}
BENCHMARK(BM_SetFieldDataInteger)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_BlobStreamReads(benchmark::State& state) {
    Connection& c = Shared();
    auto ds = c.DataSet("select * from EDIT_BLOB");
    ds->SetCachedUpdates(true); // the blob is loaded when its stream is made
    ds->Open();
    plat::TField* note = ds->FieldByName("NOTE");
    std::string bytes(1024, '\0');
    plat::Int64 size = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < 1000; ++i) {
            auto stream = ds->CreateBlobStream(note, plat::bmRead);
            size = stream->Size();
            stream->ReadBuffer(bytes.data(), size);
        }
        state.SetIterationTime(Since(start));
    }
    // Expected to be 1,024, the size of the last stream read.
    state.counters["blob_bytes"] = static_cast<double>(size);
    ds->Close();
}
BENCHMARK(BM_BlobStreamReads)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
