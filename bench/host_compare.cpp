// The varenta tool end to end: compare of two generated 1,000-table scripts (20 columns each), read, compared and
// written to a file, in process; as InterBase/Firebird (ib:), SQL Anywhere (sa:) and MySQL (mysql:) scripts. The
// target differs in one column type, one default and one missing column per table. Target: < 1 s each.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/GeneratedSchema.h"
#include "host/Host.h"

namespace {

using vbench::CompareScript;

void Write(const std::string& Path, const std::string& Text) {
    std::ofstream(Path, std::ios::binary) << Text;
}

void BM_CompareScripts(benchmark::State& state) {
    const int tables = static_cast<int>(state.range(0));
    char folder[] = "/tmp/varenta-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = folder;
    const int dialect = static_cast<int>(state.range(1));
    const std::string prefix = dialect == 1 ? "sa:" : dialect == 2 ? "mysql:" : "";
    Write(dir + "/m.sql", CompareScript(tables, false, dialect));
    Write(dir + "/t.sql", CompareScript(tables, true, dialect));
    // The log lines would drown the figures.
    const int savedErr = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    int rc = 0;
    for (auto _ : state)
        rc |= varenta::RunCommandLine(
            {"compare", prefix + dir + "/m.sql", prefix + dir + "/t.sql", "--out", dir + "/update.sql"});
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedErr);
    ::close(null);
    if (rc != 0) state.SkipWithError("the comparison failed");
    for (const char* name : {"/m.sql", "/t.sql", "/update.sql"}) ::unlink((dir + name).c_str());
    ::rmdir(folder);
}
BENCHMARK(BM_CompareScripts)
    ->Args({1000, 0})
    ->Args({2000, 0})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Unit(benchmark::kMillisecond);

} // namespace
