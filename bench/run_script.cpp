// The script runner against isql-fb: N single ALTER TABLE ADD statements over 100 tables, each committed, on copies
// of one database. Per N, one iteration runs the same script text three ways, each on a fresh copy: the bare
// client calls the runner ends up making (start, execute immediate, commit; counter raw_s), the runner (the timed
// figure) and isql-fb -q -i as a child process (counter isql_s). Counters: runner_per_isql (target <= 1.1), and
// the runner's own cost per statement (events, log, prepare, commit bookkeeping) over the bare calls, in wall
// time (own_us_per_stmt) and in this process's CPU time (own_cpu_us_per_stmt, the steadier one on a shared disk).
// Target time(4,000) / time(1,000) <= 4.5, from one run of the program. Beside it, the tool end to end on two
// generated live databases.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchDatabase.h"
#include "bench/LiveSchema.h"
#include "dataaccess/core/client/ClientLibrary.h"
#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "engine/script/Statement.h"
#include "live/IBSQLExec.h"

extern char** environ;

using namespace varenta;

namespace {

constexpr int kTables = 100;
// Attach as SYSDBA; transactions as the runner's ("concurrency", "nowait").
constexpr char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
constexpr char tpb[] = {isc_tpb_version3, isc_tpb_concurrency, isc_tpb_nowait};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// CPU seconds of this process so far (no child runs while it is read).
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall and CPU seconds of one way of running the script.
struct TTimes {
    double Wall = 0;
    double Cpu = 0;
    void Add(const TTimes& Other) {
        Wall += Other.Wall;
        Cpu += Other.Cpu;
    }
};

// The run's database (bench.fdb in the run's private folder) with its tables; the copies go beside it.
class TRunFolder {
public:
    TRunFolder() : base_(vbench::Database().Path()) {
        dir_ = std::filesystem::path(base_).parent_path().string();
        CreateTables();
    }
    // A fresh copy of the base database.
    std::string Copy(const std::string& name) const {
        const std::string path = dir_ + "/" + name;
        std::filesystem::remove(path);
        std::filesystem::copy_file(base_, path);
        return path;
    }
    const std::string& Dir() const { return dir_; }

private:
    void CreateTables() {
        IIBClientLibrary& lib = *ClientLibraryFor(DefaultClientLibraryName);
        isc_db_handle db = 0;
        isc_tr_handle tr = 0;
        if (lib.isc_attach_database(StatusVector(), static_cast<short>(base_.size()), base_.c_str(), &db, sizeof dpb,
                                    dpb))
            std::abort();
        std::string ddl = "EXECUTE BLOCK AS BEGIN ";
        for (int t = 0; t < kTables; ++t)
            ddl += "EXECUTE STATEMENT 'CREATE TABLE T_" + std::to_string(t) + " (ID INTEGER)'; ";
        ddl += "END";
        TTransactionExistenceBlock teb{&db, sizeof tpb, tpb};
        if (lib.isc_start_multiple(StatusVector(), &tr, 1, &teb)) std::abort();
        if (lib.isc_dsql_execute_immediate(StatusVector(), &db, &tr, 0, ddl.c_str(), 3, nullptr)) std::abort();
        if (lib.isc_commit_transaction(StatusVector(), &tr)) std::abort();
        lib.isc_detach_database(StatusVector(), &db);
    }

    std::string base_;
    std::string dir_;
};

const TRunFolder& Folder() {
    static TRunFolder folder;
    return folder;
}

std::vector<std::string> Statements(int N) {
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(N));
    for (int i = 0; i < N; ++i)
        texts.push_back("ALTER TABLE T_" + std::to_string(i % kTables) + " ADD C_" + std::to_string(i / kTables) +
                        " INTEGER");
    return texts;
}

std::string ConnectText(const std::string& path) {
    return "CONNECT '" + path + "' USER 'SYSDBA' PASSWORD 'x'";
}

TTimes RunRunner(const std::vector<std::string>& texts, int& logLines) {
    const std::string path = Folder().Copy("runner.fdb");
    TIBSQLExec exec(nullptr);
    exec.OnLogNextLine = TLogNextLineEvent::Function([&logLines](plat::TObject*, const std::string&) { ++logLines; });
    exec.OnErrorMessage = TErrorMessageEvent::Function([](plat::TObject*, const std::string&) { std::abort(); });
    exec.AddConnect(ConnectText(path) + ";");
    for (const std::string& text : texts) exec.Add(text, stStatement, "T");
    const auto start = Clock::now();
    const double cpu = CpuSeconds();
    if (!exec.ExecuteScript()) std::abort();
    return {Seconds(start), CpuSeconds() - cpu};
}

double RunIsql(const std::vector<std::string>& texts) {
    const std::string path = Folder().Copy("isql.fdb");
    const std::string script = Folder().Dir() + "/script.sql";
    {
        std::ofstream out(script, std::ios::binary);
        out << "SET AUTODDL ON;\n" << ConnectText(path) << ";\n";
        for (const std::string& text : texts) out << text << ";\n";
    }
    std::vector<std::string> args = {"isql-fb", "-q", "-i", script};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "isql-fb", nullptr, nullptr, argv.data(), environ) != 0) std::abort();
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = Seconds(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    return seconds;
}

TTimes RunRaw(const std::vector<std::string>& texts) {
    const std::string path = Folder().Copy("raw.fdb");
    IIBClientLibrary& lib = *ClientLibraryFor(DefaultClientLibraryName);
    const auto start = Clock::now();
    const double cpu = CpuSeconds();
    isc_db_handle db = 0;
    if (lib.isc_attach_database(StatusVector(), static_cast<short>(path.size()), path.c_str(), &db, sizeof dpb, dpb))
        std::abort();
    for (const std::string& text : texts) {
        isc_tr_handle tr = 0;
        TTransactionExistenceBlock teb{&db, sizeof tpb, tpb};
        if (lib.isc_start_multiple(StatusVector(), &tr, 1, &teb)) std::abort();
        if (lib.isc_dsql_execute_immediate(StatusVector(), &db, &tr, 0, text.c_str(), 3, nullptr)) std::abort();
        if (lib.isc_commit_transaction(StatusVector(), &tr)) std::abort();
    }
    lib.isc_detach_database(StatusVector(), &db);
    return {Seconds(start), CpuSeconds() - cpu};
}

void BM_RunScript(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::string> texts = Statements(n);
    TTimes runner, raw;
    double isql = 0;
    int logLines = 0;
    for (auto _ : state) {
        raw.Add(RunRaw(texts));
        const TTimes r = RunRunner(texts, logLines);
        state.SetIterationTime(r.Wall);
        runner.Add(r);
        isql += RunIsql(texts);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["isql_s"] = isql / iterations;
    state.counters["raw_s"] = raw.Wall / iterations;
    state.counters["runner_per_isql"] = runner.Wall / isql;
    state.counters["own_us_per_stmt"] = (runner.Wall - raw.Wall) / iterations / n * 1e6;
    state.counters["own_cpu_us_per_stmt"] = (runner.Cpu - raw.Cpu) / iterations / n * 1e6;
    state.counters["log_lines"] = logLines / iterations;
}

// Two iterations each: the machine's disk is shared, and one slow moment should not make the figure.
BENCHMARK(BM_RunScript)->Arg(1000)->Arg(4000)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

// The tool end to end on live sources: varenta compare db:A db:B of two generated 1,000-table databases, as a
// child process writing its script to a file (target: under 3 s).
void BM_CompareLiveDatabases(benchmark::State& state) {
    const std::string a = vbench::LiveSchemaDatabase("compare_a.fdb", 1000);
    const std::string b = vbench::LiveSchemaDatabase("compare_b.fdb", 1000);
    const std::string out = std::filesystem::path(a).parent_path().string() + "/compare.sql";
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const vtest::ProcessResult r = vtest::RunProcess(
            {VARENTA_BINARY, "compare", "db:" + a, "db:" + b, "--out", out}, "", std::chrono::minutes(5));
        state.SetIterationTime(Seconds(start));
        if (r.exitCode != 0) {
            state.SkipWithError(("varenta compare failed: " + r.err).c_str());
            break;
        }
    }
}

BENCHMARK(BM_CompareLiveDatabases)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
