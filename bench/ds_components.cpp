// The extended components: StartTransaction + Commit of a TpDACTransaction with its four events and its database's
// four assigned, against a TDACTransaction's on the same database in the same run, and LoadAlias from a store of
// 10,000 aliases.
// Targets: the extended transaction at most 1.1x the plain one ("extended_ratio", the median of 51 interleaved
// pairs of 20 transactions each); LoadAlias under 1 ms, from a store read before and from one changed on disk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchDatabase.h"
#include "bench/InterleavedRatio.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/datasets/ExtendedDatabase.h"
#include "dataaccess/datasets/ExtendedTransaction.h"
#include "platform/registry.h"

using namespace varenta;

namespace {

// Counts what the handlers see, so that the calls cannot be left out.
struct TCounter : plat::TObject {
    long Calls = 0;
    void Notify(plat::TObject*) { ++Calls; }
    void End(TpDACTransaction*, TTransactionAction, bool) { ++Calls; }
};

struct Connection {
    Connection() {
        db.BeforeStartTransaction = plat::TNotifyEvent(&counter, &TCounter::Notify);
        db.AfterStartTransaction = plat::TNotifyEvent(&counter, &TCounter::Notify);
        db.BeforeEndTransaction = TEndTrEvent(&counter, &TCounter::End);
        db.AfterEndTransaction = TEndTrEvent(&counter, &TCounter::End);
        vbench::OpenDatabase(db);
    }
    TCounter counter;
    TpDACDatabase db{nullptr};
};

Connection& Bench() {
    static Connection c;
    return c;
}

constexpr int kPerArm = 20;

// Timed: 20 starts and commits of the extended transaction; "extended_ratio": the median of the pairs' ratios,
// extended over plain, each pair run in both orders in turn. Both use the lines of read committed.
void BM_StartCommitExtendedVsPlain(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    Connection& c = Bench();
    TpDACTransaction extended(nullptr);
    extended.SetDefaultDatabase(&c.db);
    extended.BeforeStart = plat::TNotifyEvent(&c.counter, &TCounter::Notify);
    extended.AfterStart = plat::TNotifyEvent(&c.counter, &TCounter::Notify);
    extended.BeforeEnd = TEndTrEvent(&c.counter, &TCounter::End);
    extended.AfterEnd = TEndTrEvent(&c.counter, &TCounter::End);
    TDACTransaction plain(nullptr);
    plain.SetDefaultDatabase(&c.db);
    for (const char* line : {"write", "isc_tpb_nowait", "rec_version", "read_committed"}) plain.TRParams().Add(line);
    auto run = [](TDACTransaction& tr) {
        const auto start = clock::now();
        for (int i = 0; i < kPerArm; ++i) {
            tr.StartTransaction();
            tr.Commit();
        }
        return std::chrono::duration<double>(clock::now() - start).count();
    };
    vbench::InterleavedRatio(
        state, "extended_ratio", [&] { return run(extended); }, [&] { return run(plain); });
    benchmark::DoNotOptimize(c.counter.Calls);
}
BENCHMARK(BM_StartCommitExtendedVsPlain)->UseManualTime()->Iterations(51)->Unit(benchmark::kMillisecond);

constexpr int kAliases = 10000;

// A store folder whose HKEY_CURRENT_USER.reg holds 10,000 aliases of five values each, as SaveAlias writes them.
struct AliasStore {
    AliasStore() {
        char pattern[] = "/tmp/varenta-bench-aliases-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir = pattern;
        text = "; Varenta registry store\r\n\r\n";
        for (int i = 0; i < kAliases; ++i) {
            text += "[HKEY_CURRENT_USER\\Software\\DACC_Software\\Aliases\\alias " + std::to_string(i) + "]\r\n";
            text += "\"Database Name\"=\"/data/base" + std::to_string(i) + ".fdb\"\r\n";
            text += "\"user_name\"=\"SYSDBA\"\r\n\"lc_ctype\"=\"UTF8\"\r\n\"sql_role_name\"=\"R\"\r\n";
            text += "\"SQL_DIALECT\"=\"3\"\r\n\r\n";
        }
        Write();
        plat::SetRegistryStoreDirectory(dir);
    }
    ~AliasStore() {
        plat::SetRegistryStoreDirectory("");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // A new file in place of the old one, as another program's change would leave it.
    void Write() const {
        const std::string tmp = dir + "/next.reg";
        std::ofstream(tmp, std::ios::binary) << text;
        std::filesystem::rename(tmp, dir + "/HKEY_CURRENT_USER.reg");
    }
    std::string dir;
    std::string text;
};

void BM_LoadAlias(benchmark::State& state) {
    const bool changedOnDisk = state.range(0) != 0;
    AliasStore store;
    TpDACDatabase db(nullptr);
    db.SetAliasName("alias 0"); // the store's first read is not a load's cost
    int i = 1;
    for (auto _ : state) {
        if (changedOnDisk) {
            state.PauseTiming();
            store.Write();
            state.ResumeTiming();
        }
        db.SetAliasName("alias " + std::to_string(i));
        i = (i + 4999) % kAliases;
    }
    if (db.DBName().empty()) state.SkipWithError("no alias was loaded");
}
// 0: the store read before; 1: the file replaced before each load.
BENCHMARK(BM_LoadAlias)->Arg(0)->Arg(1)->Iterations(50)->Unit(benchmark::kMicrosecond);

} // namespace
