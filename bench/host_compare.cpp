// The varenta tool end to end: compare of two generated 1,000-table scripts (20 columns each), read, compared and
// written to a file, in process through the control library; as InterBase/Firebird (ib:), SQL Anywhere (sa:) and
// MySQL (mysql:) scripts. The target differs in one column type, one default and one missing column per table.
// Target: < 1 s each, at most 1.2 x the same work done on the engines directly (BM_CompareScriptsEngineDirect).
// BM_StartUp: the library loaded, the seven controls made, linked and released, the library unloaded (< 20 ms).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/GeneratedSchema.h"
#include "bench/QuietStderr.h"
#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/script/SQLExec.h"
#include "host/Host.h"
#include "parsers/ScriptExtract.h"
#include "platform/stringlist.h"

namespace {

using vbench::CompareScript;

void Write(const std::string& Path, const std::string& Text) {
    std::ofstream(Path, std::ios::binary) << Text;
}

// The two generated scripts in a new folder; empty when none could be made.
std::string WriteScripts(int Tables, int Dialect) {
    char folder[] = "/tmp/varenta-bench-XXXXXX";
    if (!::mkdtemp(folder)) return {};
    const std::string dir = folder;
    Write(dir + "/m.sql", CompareScript(Tables, false, Dialect));
    Write(dir + "/t.sql", CompareScript(Tables, true, Dialect));
    return dir;
}

void RemoveScripts(const std::string& Dir) {
    for (const char* name : {"/m.sql", "/t.sql", "/update.sql"}) ::unlink((Dir + name).c_str());
    ::rmdir(Dir.c_str());
}

void BM_CompareScripts(benchmark::State& state) {
    const int dialect = static_cast<int>(state.range(1));
    const std::string dir = WriteScripts(static_cast<int>(state.range(0)), dialect);
    if (dir.empty()) return state.SkipWithError("no temporary folder");
    const std::string prefix = dialect == 1 ? "sa:" : dialect == 2 ? "mysql:" : "";
    int rc = 0;
    {
        const vbench::TQuietStderr quiet;
        for (auto _ : state)
            rc |= varenta::RunCommandLine(
                {"compare", prefix + dir + "/m.sql", prefix + dir + "/t.sql", "--out", dir + "/update.sql"},
                VARENTAX_LIBRARY);
    }
    if (rc != 0) state.SkipWithError("the comparison failed");
    RemoveScripts(dir);
}

// The same InterBase/Firebird pair on the engines in process, as the tool drove them before the control library:
// the baseline of BM_CompareScripts.
void BM_CompareScriptsEngineDirect(benchmark::State& state) {
    using namespace varenta;
    const std::string dir = WriteScripts(static_cast<int>(state.range(0)), 0);
    if (dir.empty()) return state.SkipWithError("no temporary folder");
    for (auto _ : state) {
        TDBStructure master(nullptr), target(nullptr);
        TIBScriptExtract readMaster(nullptr), readTarget(nullptr);
        TVarenta tool(nullptr);
        tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
        tool.IBServerOptions().FldCharsetCompare = true;
        tool.SetDBStructureMaster(&master);
        tool.SetDBStructureTarget(&target);
        readMaster.SetDBStructure(&master);
        readTarget.SetDBStructure(&target);
        tool.SetShowFullLog(false);
        readMaster.ScriptFileName = dir + "/m.sql";
        readTarget.ScriptFileName = dir + "/t.sql";
        if (!readMaster.ExtractDatabase() || !readTarget.ExtractDatabase())
            return state.SkipWithError("a script was not read");
        tool.CompareDatabases();
        plat::TStringList lines;
        tool.SQLExec()->GetScript(lines, true);
        Write(dir + "/update.sql", lines.Text());
        tool.SetDBStructureMaster(nullptr);
        tool.SetDBStructureTarget(nullptr);
        readMaster.SetDBStructure(nullptr);
        readTarget.SetDBStructure(nullptr);
    }
    RemoveScripts(dir);
}
BENCHMARK(BM_CompareScriptsEngineDirect)->Arg(1000)->Unit(benchmark::kMillisecond);

// The tool's start and end on the smallest pair: the library loaded, seven controls made, advised and linked,
// two one-table scripts read and compared, everything released and the library unloaded.
void BM_StartUp(benchmark::State& state) {
    const std::string dir = WriteScripts(1, 0);
    if (dir.empty()) return state.SkipWithError("no temporary folder");
    int rc = 0;
    {
        const vbench::TQuietStderr quiet;
        for (auto _ : state)
            rc |= varenta::RunCommandLine({"compare", dir + "/m.sql", dir + "/t.sql", "--out", dir + "/update.sql"},
                                          VARENTAX_LIBRARY);
    }
    if (rc != 0) state.SkipWithError("the comparison failed");
    RemoveScripts(dir);
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CompareScripts)
    ->Args({1000, 0})
    ->Args({2000, 0})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Unit(benchmark::kMillisecond);

} // namespace
