// Array slices and blob swap files on an embedded database of the run's own.
// Targets: GetArrayValues + SetArrayValues on a 10,000-element INTEGER array under 50 ms; the validation of 1,000
// swap files under 5 s; a 10 MB body loaded from its swap file no slower than from the server.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/BenchDatabase.h"
#include "dataaccess/core/blob/BlobCacheValidation.h"
#include "dataaccess/core/blob/BlobStream.h"
#include "dataaccess/core/blob/BlobSwapFile.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Array.h"
#include "dataaccess/core/statement/Query.h"

using namespace varenta;
using plat::Integer;
using plat::Variant;

namespace {

// A connection of one benchmark; the tables are made by the first.
struct TBench {
    // Opens the shared database and starts this case's transaction. A static flag makes only the
    // first TBench of the process create BA and BS. The DDL is committed and a fresh transaction
    // started, so the cases' statements run against tables that already exist.
    TBench() {
        vbench::OpenDatabase(db);
        tr.AddDatabase(&db);
        tr.StartTransaction();
        static bool made = false;
        if (!made) {
            for (const char* ddl : {"create table BA (ID integer not null primary key, IA integer[1:10000])",
                                    "create table BS (ID integer not null primary key, B blob)"})
                db.CallCheck(db.ClientLibrary().isc_dsql_execute_immediate(varenta::StatusVector(), &db.Handle(),
                                                                           &tr.Handle(), 0, ddl, 3, nullptr));
            tr.Commit();
            tr.StartTransaction();
            made = true;
        }
    }
    // Commits whatever the case left open, so the rows it wrote stay in the database for later
    // cases.
    ~TBench() {
        if (tr.Active()) tr.Commit();
    }
    TDACDatabase db{nullptr};
    TDACTransaction tr{nullptr};
};

// The text is executed without a Prepare call of its own.
void Exec(TDACQuery& Q, const std::string& Sql) {
    Q.SetSQLText(Sql);
    Q.ExecQuery();
}

void BM_ArraySetAndGet(benchmark::State& state) {
    TBench b;
    TDACQuery q(nullptr);
    q.SetDatabase(&b.db);
    q.SetTransaction(&b.tr);
    // Makes sure row 1 exists whether or not an earlier run inserted it; the iterations below only
    // update it.
    Exec(q, "update or insert into BA (ID) values (1) matching (ID)");
    // A one-dimensional array with bounds 1 to 10,000, like IA's declared bounds. Element i holds
    // 7 × i, so element 10,000 holds 70,000.
    Variant values = CreateVarArrayFromBounds(std::vector<plat::TVarArrayBound>{{1, 10000}}, plat::varVariant);
    for (Integer i = 1; i <= 10000; ++i) values.PutElement({i}, i * 7);
    TpDACArray ia(b.db.ClientLibrary(), &b.db.Handle(), &b.tr.Handle(), "BA", "IA");
    for (auto _ : state) {
        // Each iteration writes the whole array under a new array id and points row 1 at it. It
        // then reads the id back from the row and fetches the slice through that id.
        ISC_QUAD id = ia.SetArrayValues(values);
        q.SetSQLText("update BA set IA = :IA where ID = 1");
        // Prepared again every iteration, because Exec replaced the statement text during the
        // previous one.
        q.Prepare();
        q.ParamByName("IA").SetAsQuad(id);
        q.ExecQuery();
        Exec(q, "select IA from BA where ID = 1");
        Variant back = ia.GetArrayValues(q.Fields(0).AsQuad());
        // Closed so that the next iteration can set new text on the same query.
        q.Close();
        benchmark::DoNotOptimize(back.GetElement({10000}).AsInteger());
    }
}
BENCHMARK(BM_ArraySetAndGet)->Unit(benchmark::kMillisecond);

// Writes Body through a blob stream, stores its id in row Id of BS, and answers the id read back
// from the row. CommitRetaining keeps the transaction usable for the caller.
ISC_QUAD StoreBody(TBench& b, TDACQuery& Q, Integer Id, const std::string& Body) {
    TDACBlobStream w;
    w.SetDatabase(&b.db);
    w.SetTransaction(&b.tr);
    w.SetMode(bmWrite);
    w.WriteBuffer(Body);
    w.Finalize();
    Q.SetSQLText("update or insert into BS (ID, B) values (:ID, :B) matching (ID)");
    Q.Prepare();
    Q.ParamByName("ID").SetAsInteger(Id);
    Q.ParamByName("B").SetAsQuad(w.BlobID());
    Q.ExecQuery();
    Exec(Q, "select B from BS where ID = " + std::to_string(Id));
    ISC_QUAD id = Q.Fields(0).AsQuad();
    Q.Close();
    b.tr.CommitRetaining();
    return id;
}

// Arg 0: the body from the server each time; 1: from its swap file (written by the first read).
void BM_LoadTenMegabytes(benchmark::State& state) {
    TBench b;
    TDACQuery q(nullptr);
    q.SetDatabase(&b.db);
    q.SetTransaction(&b.tr);
    // Row 10 for arg 0 and row 11 for arg 1, so each argument reads its own body.
    const Integer row = 10 + static_cast<Integer>(state.range(0));
    // 10 << 20 is 10,485,760 bytes.
    ISC_QUAD id = StoreBody(b, q, row, std::string(10 << 20, 's'));
    std::string dir = std::filesystem::path(vbench::Database().Path()).parent_path().string() + "/swap";
    // Swap support is switched on only for arg 1, after the body has been stored.
    b.db.BlobSwapSupport().Active = state.range(0) != 0;
    b.db.BlobSwapSupport().SwapDir = dir;
    bool fromSwap = false;
    plat::Int64 size = 0;
    for (auto _ : state) {
        // A new stream every iteration, so nothing read earlier stays in the stream.
        TDACBlobStream in(-1, {row}, "BS", "B", nullptr);
        in.SetDatabase(&b.db);
        in.SetTransaction(&b.tr);
        in.SetBlobID(id);
        size = in.Size();
        fromSwap = in.LoadedFromSwap();
    }
    // Reports whether the last iteration's load came from the swap file.
    state.counters["from_swap"] = fromSwap ? 1 : 0;
    state.counters["MB"] = static_cast<double>(size) / (1 << 20);
    // Switched off so that later cases on the same connection read from the server.
    b.db.BlobSwapSupport().Active = false;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (10 << 20));
}
BENCHMARK(BM_LoadTenMegabytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 1,000 swap files in 10 folders, each naming a blob that exists: every file costs one question to the server.
void BM_ValidateThousandFiles(benchmark::State& state) {
    TBench b;
    TDACQuery q(nullptr);
    q.SetDatabase(&b.db);
    q.SetTransaction(&b.tr);
    // One stored blob, committed so the second connection can see it; every swap file below names
    // it.
    ISC_QUAD id = StoreBody(b, q, 100, "kept");
    b.tr.Commit();
    b.tr.StartTransaction();
    std::string dir = std::filesystem::path(vbench::Database().Path()).parent_path().string() + "/validate";
    // 10 folders of 100 files give 1,000 files, each with a header naming the stored blob and a
    // 4-byte body.
    for (int f = 0; f < 10; ++f) {
        std::string folder = dir + "/BS/F" + std::to_string(f);
        std::filesystem::create_directories(folder);
        for (int i = 0; i < 100; ++i)
            WriteBlobSwapFile(folder + "/" + std::to_string(i) + ".blb",
                              TBlobSwapHeader{id, 4, 1, "BS", "B", std::to_string(i)}, "kept", 4);
    }
    // A second connection whose opening starts the validation of the folder; the wait makes the
    // timed part cover that work, and Close stays untimed.
    TDACDatabase other(nullptr);
    other.SetDBName(vbench::Database().Path());
    other.DBParams().Add("user_name=SYSDBA");
    other.BlobSwapSupport().Active = true;
    other.BlobSwapSupport().SwapDir = dir;
    for (auto _ : state) {
        other.Open();
        WaitForBlobCacheValidations();
        state.PauseTiming();
        other.Close();
        state.ResumeTiming();
    }
    // Counts the files still under the folder once the validations are done.
    Integer left = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir)) left += e.is_regular_file() ? 1 : 0;
    state.counters["files_kept"] = left;
}
BENCHMARK(BM_ValidateThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
