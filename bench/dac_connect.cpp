// The data-access core against an embedded database: connect and disconnect, a transaction's start and commit,
// building a 60-line parameter block, and the binding's overhead over a raw client call (also checked as a
// connection checks its own). Targets: a connect/disconnect cycle under 20 ms, start + commit under 1 ms,
// GenerateDPB on 60 lines under 50 us, the binding over a raw call under 100 ns.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchDatabase.h"
#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/client/ParamBlocks.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "platform/system.h"

using namespace varenta;
using vbench::Database;

namespace {

std::unique_ptr<TDACDatabase> MakeDb() {
    auto db = std::make_unique<TDACDatabase>(nullptr);
    db->SetDBName(Database().Path());
    db->DBParams().Add("user_name=SYSDBA");
    return db;
}

void BM_ConnectDisconnect(benchmark::State& state) {
    auto db = MakeDb();
    for (auto _ : state) {
        db->Open();
        db->Close();
    }
}
BENCHMARK(BM_ConnectDisconnect)->Iterations(100)->Unit(benchmark::kMillisecond);

// The same while another connection holds the file open: the engine then keeps the database and its lock files
// between the cycles, as it does in a program with a connection open.
void BM_ConnectDisconnectBesideAnother(benchmark::State& state) {
    auto keeper = MakeDb();
    keeper->Open();
    auto db = MakeDb();
    for (auto _ : state) {
        db->Open();
        db->Close();
    }
}
BENCHMARK(BM_ConnectDisconnectBesideAnother)->Iterations(100)->Unit(benchmark::kMillisecond);

// The client alone, for comparison: what a cycle costs without the component.
void BM_RawAttachDetach(benchmark::State& state) {
    IIBClientLibrary& lib = *ClientLibraryFor(DefaultClientLibraryName);
    const std::string& path = Database().Path();
    const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
    for (auto _ : state) {
        isc_db_handle db = 0;
        if (lib.isc_attach_database(StatusVector(), static_cast<short>(path.size()), path.c_str(), &db, sizeof dpb,
                                    dpb))
            state.SkipWithError("attach failed");
        lib.isc_detach_database(StatusVector(), &db);
    }
}
BENCHMARK(BM_RawAttachDetach)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_StartCommit(benchmark::State& state) {
    auto db = MakeDb();
    db->Open();
    TDACTransaction tr(nullptr);
    tr.SetDefaultDatabase(db.get());
    for (auto _ : state) {
        tr.StartTransaction();
        tr.Commit();
    }
}
BENCHMARK(BM_StartCommit)->Unit(benchmark::kMicrosecond);

void BM_GenerateDPB60Lines(benchmark::State& state) {
    plat::TStringList lines;
    const char* const items[] = {"user_name=SYSDBA",         "  password=it's a secret  ", "lc_ctype=UTF8",
                                 "sql_role_name=\"Reader\"", "num_buffers=1000",           "sql_dialect=3"};
    for (int i = 0; i < 60; ++i) lines.Add(items[i % 6]);
    std::string block;
    for (auto _ : state) {
        GenerateDPB(lines, block);
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_GenerateDPB60Lines);

void BM_VaxIntegerRaw(benchmark::State& state) {
    void* handle = plat::LoadLibrary(DefaultClientLibraryName);
    auto raw = reinterpret_cast<decltype(&::isc_vax_integer)>(plat::GetProcAddress(handle, "isc_vax_integer"));
    char bytes[] = {0x01, 0x02, 0x03, 0x04};
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(raw(bytes, 4));
    }
    plat::FreeLibrary(handle);
}
BENCHMARK(BM_VaxIntegerRaw)->Iterations(10'000'000);

// Through the binding as a component calls it: the entry check, then the status check with the FPU reset.
void BM_VaxIntegerBinding(benchmark::State& state) {
    IIBClientLibrary& lib = *ClientLibraryFor(DefaultClientLibraryName);
    char bytes[] = {0x01, 0x02, 0x03, 0x04};
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        ISC_LONG v = lib.isc_vax_integer(bytes, 4);
        benchmark::DoNotOptimize(CheckClientStatus(0, true, lib, nullptr));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_VaxIntegerBinding)->Iterations(10'000'000);

// The same checked as a connection checks its own calls: the idle mark, and a failure's path (the lost
// connection's test) stays out of the way of a success.
void BM_VaxIntegerDatabaseCheck(benchmark::State& state) {
    auto db = MakeDb();
    IIBClientLibrary& lib = db->ClientLibrary();
    char bytes[] = {0x01, 0x02, 0x03, 0x04};
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        ISC_LONG v = lib.isc_vax_integer(bytes, 4);
        benchmark::DoNotOptimize(db->CallCheck(0));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_VaxIntegerDatabaseCheck)->Iterations(10'000'000);

} // namespace
