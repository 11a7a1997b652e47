// Comparison at scale: the tool's compare (master against a target that differs in three columns of every table)
// and create-script (master only) of generated scripts of 5,000 to 40,000 tables, in process, with the peak
// resident memory of each case; compare of two 5,000-table scripts end to end; create-script of a 200 MB script of
// generators; and two steps of the comparison that once walked one list per entry of another (columns dropped
// against views; domains changing type against table columns), at N = 20,000 and 2N. Targets: compare
// time(40,000)/time(20,000) <= 2.2 and time(20,000)/time(10,000) <= 2.2; peak RSS of compare
// <= 20 KB per table, both structures together (<= 800 MiB at 40,000 tables); two 5,000-table scripts compared end to
// end in <= 2 s; the 200 MB generators script read within 1 GB; each step time(2N)/time(N) <= 2.3 at N = 20,000.
// Peak RSS: a process's peak only grows, so each sized case runs once in a forked child, which reports its elapsed
// time and getrusage's ru_maxrss through a pipe. The child starts with the parent's pages (a few MiB; counter
// start_MiB), and the scripts are written to files before the fork.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/Comparison.h"
#include "bench/GeneratedSchema.h"
#include "bench/QuietStderr.h"
#include "engine/compare/Varenta.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "host/Host.h"
#include "parsers/IbParser.h"
#include "platform/base.h"
#include "platform/stringlist.h"

using namespace varenta;

namespace {

// A sized case that takes longer, or more address space, is stopped and reported as not finished.
constexpr unsigned ChildSeconds = 180;
constexpr rlim_t ChildAddressSpace = rlim_t{4} << 30;

// A folder of its own under /tmp for the scripts of one case, removed with everything in it.
class TTempFolder {
public:
    TTempFolder() {
        char name[] = "/tmp/varenta-scale-XXXXXX";
        if (::mkdtemp(name)) path_ = name;
    }
    ~TTempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    bool Made() const { return !path_.empty(); }
    // Writes Text to the file Name in the folder; answers its path.
    std::string Write(const std::string& Name, const std::string& Text) const {
        const std::string file = path_ + "/" + Name;
        std::ofstream(file, std::ios::binary) << Text;
        return file;
    }
    std::string Path(const std::string& Name) const { return path_ + "/" + Name; }

private:
    std::string path_;
};

struct TChildReport {
    double Seconds = 0;
    long StartKiB = 0;
    long PeakKiB = 0;
    int ExitCode = -1;
};

long MaxRssKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs the command line once in a child process; false, with the reason in Failure, when the child did not finish.
bool RunInChild(const std::vector<std::string>& Args, TChildReport& Report, std::string& Failure) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        Failure = "no pipe";
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        Failure = "no child process";
        return false;
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        const vbench::TQuietStderr quiet;
        const rlimit space{ChildAddressSpace, ChildAddressSpace};
        ::setrlimit(RLIMIT_AS, &space);
        ::alarm(ChildSeconds);
        TChildReport report;
        report.StartKiB = MaxRssKiB();
        const auto start = std::chrono::steady_clock::now();
        report.ExitCode = RunCommandLine(Args, VARENTAX_LIBRARY);
        report.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        report.PeakKiB = MaxRssKiB();
        const bool sent = ::write(pipeEnds[1], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    const bool received = ::read(pipeEnds[0], &Report, sizeof Report) == static_cast<ssize_t>(sizeof Report);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        Failure = WTERMSIG(status) == SIGALRM ? "not finished within " + std::to_string(ChildSeconds) + " s"
                                              : "child ended by signal " + std::to_string(WTERMSIG(status));
        return false;
    }
    if (!received || Report.ExitCode != ExitSuccess) {
        Failure = "the tool failed (out of the address space limit?), exit code " + std::to_string(Report.ExitCode);
        return false;
    }
    return true;
}

// One run of Args in a child as the case's only iteration: its time, and its peak RSS in MiB and per Unit.
void MeasureInChild(benchmark::State& State, const std::vector<std::string>& Args, double Units, const char* Unit) {
    TChildReport report;
    std::string failure;
    for (auto _ : State) {
        if (!RunInChild(Args, report, failure)) {
            State.SkipWithError(failure.c_str());
            return;
        }
        State.SetIterationTime(report.Seconds);
    }
    State.counters["start_MiB"] = static_cast<double>(report.StartKiB) / 1024;
    State.counters["peak_MiB"] = static_cast<double>(report.PeakKiB) / 1024;
    State.counters[std::string("bytes_per_") + Unit] = static_cast<double>(report.PeakKiB) * 1024 / Units;
}

// The command line that compares the master of Tables tables with its target variant, both written into Folder;
// the update script goes to a file there too.
std::vector<std::string> CompareTablesArgs(const TTempFolder& Folder, int Tables) {
    return {"compare", Folder.Write("m.sql", vbench::TablesScript(Tables, false)),
            Folder.Write("t.sql", vbench::TablesScript(Tables, true)), "--out", Folder.Path("update.sql")};
}

void BM_CompareTables(benchmark::State& State) {
    const int tables = static_cast<int>(State.range(0));
    TTempFolder folder;
    if (!folder.Made()) return State.SkipWithError("no temporary folder");
    MeasureInChild(State, CompareTablesArgs(folder, tables), tables, "table");
}

// create-script of the master of N tables.
void BM_CreateScriptTables(benchmark::State& State) {
    const int tables = static_cast<int>(State.range(0));
    TTempFolder folder;
    if (!folder.Made()) return State.SkipWithError("no temporary folder");
    const std::string master = folder.Write("m.sql", vbench::TablesScript(tables, false));
    MeasureInChild(State, {"create-script", master, "--out", folder.Path("create.sql")}, tables, "table");
}

// create-script of a script of generators of the given size in MB.
void BM_CreateScriptGenerators(benchmark::State& State) {
    const auto bytes = static_cast<std::size_t>(State.range(0)) * 1'000'000;
    TTempFolder folder;
    if (!folder.Made()) return State.SkipWithError("no temporary folder");
    const std::string script = folder.Write("g.sql", vbench::GeneratorsScript(bytes));
    MeasureInChild(State, {"create-script", script, "--out", folder.Path("create.sql")},
                   static_cast<double>(std::filesystem::file_size(script)), "script_byte");
}

// Two 5,000-table scripts read, compared and the update written, in this process, as often as the library likes.
void BM_CompareEndToEnd(benchmark::State& State) {
    TTempFolder folder;
    if (!folder.Made()) return State.SkipWithError("no temporary folder");
    const std::vector<std::string> args = CompareTablesArgs(folder, static_cast<int>(State.range(0)));
    int rc = 0;
    {
        const vbench::TQuietStderr quiet;
        for (auto _ : State) rc |= RunCommandLine(args, VARENTAX_LIBRARY);
    }
    if (rc != ExitSuccess) State.SkipWithError("the comparison failed");
}

// Reads Text into the structure Objs as the script reader does.
void ReadInto(TObjs& Objs, const std::string& Text) {
    plat::TStringList lines;
    lines.SetText(Text);
    TIbParser parser(&Objs);
    parser.ParseScript(lines, &Objs);
}

// Compares the structures read from the scripts that Make(N, Target) writes, made afresh (untimed) for every
// iteration; counts the statements of the update.
template <class Script> void CompareRead(benchmark::State& State, Script&& Make) {
    const int n = static_cast<int>(State.range(0));
    const std::string master = Make(n, false);
    const std::string target = Make(n, true);
    const plat::Integer statements = vbench::CompareFresh(State, [&](vbench::Comparison& cmp) {
        ReadInto(cmp.M(), master);
        ReadInto(cmp.T(), target);
    });
    State.counters["statements"] = static_cast<double>(statements);
}

// N tables T<n> (ID, A) and N views V<n> over them; the target's tables have a column B more, which the update
// drops. Each dropped column looks through every target view for the views over its table.
std::string ColumnsAndViews(int N, bool Target) {
    std::string s = "SET SQL DIALECT 3;\r\n";
    for (int t = 0; t < N; ++t)
        s += "CREATE TABLE T" + std::to_string(t) + " (ID INTEGER NOT NULL, A VARCHAR(30)" +
             (Target ? ", B INTEGER" : "") + ");\r\n";
    for (int t = 0; t < N; ++t)
        s += "CREATE VIEW V" + std::to_string(t) + " (ID, A) AS SELECT ID, A FROM T" + std::to_string(t) + ";\r\n";
    return s;
}

void BM_DropColumnsUnderViews(benchmark::State& State) {
    CompareRead(State, ColumnsAndViews);
}

// N domains D<n>, INTEGER in the target and BIGINT in the master, and N tables of five columns, one of them of its
// domain. Each domain's type change looks through every column of every target table for the keys on its columns.
std::string DomainsAndColumns(int N, bool Target) {
    std::string s = "SET SQL DIALECT 3;\r\n";
    for (int d = 0; d < N; ++d)
        s += "CREATE DOMAIN D" + std::to_string(d) + (Target ? " AS INTEGER;\r\n" : " AS BIGINT;\r\n");
    for (int t = 0; t < N; ++t)
        s += "CREATE TABLE T" + std::to_string(t) + " (ID INTEGER NOT NULL, V D" + std::to_string(t) +
             ", C2 VARCHAR(30), C3 VARCHAR(30), C4 NUMERIC(15,2));\r\n";
    return s;
}

void BM_DomainTypesOverColumns(benchmark::State& State) {
    CompareRead(State, DomainsAndColumns);
}

// Each size once, in a child of its own; the child's clock is the case's time.
void OnceInChild(benchmark::internal::Benchmark* Case) {
    Case->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}

void TableCounts(benchmark::internal::Benchmark* Case) {
    for (int tables : {5'000, 10'000, 20'000, 40'000}) Case->Arg(tables);
    OnceInChild(Case);
}

} // namespace

// The forked cases first, while this process is still small.
BENCHMARK(BM_CompareTables)->Apply(TableCounts);
BENCHMARK(BM_CreateScriptTables)->Apply(TableCounts);
// 25 MB beside the 200 MB of the target: a figure of the same read while 200 MB is out of reach.
BENCHMARK(BM_CreateScriptGenerators)->Arg(25)->Arg(200)->Apply(OnceInChild);
BENCHMARK(BM_CompareEndToEnd)->Arg(5'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropColumnsUnderViews)->Arg(20'000)->Arg(40'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomainTypesOverColumns)->Arg(20'000)->Arg(40'000)->Iterations(1)->Unit(benchmark::kMillisecond);
