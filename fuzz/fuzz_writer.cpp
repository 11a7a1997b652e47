// Fuzz target for the script writer: the input is two scripts, a master and a target, split at the first line
// "-- target" (without one the target is empty). Both are read as Firebird 3 scripts and compared, the target
// once in SQL dialect 3 and once in dialect 1; then the master's creation script is written, for Firebird 3 and
// for an older server. Every script written must run, as isql-fb reads it, exactly the statements it was written
// from (no name, description or definition turns into SQL of its own); a run that refused a name or statement
// writes nothing; and the creation script of a master read without error reads back without error.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzParse.h"
#include "parsers/IbParser.h"
#include "platform/stringlist.h"
#include "tests/support/ScriptCheck.h"

using namespace varenta;

namespace {

const std::string_view kTargetLine = "\n-- target\n";

// A tool linked to a master and a target structure, as the host links them, the target's dialect set after
// reading.
class TWriterRun {
public:
    explicit TWriterRun(TIBSQLServerVersionType Version = st_FireBird_3x) {
        FTool.DatabaseType = dbInterBase;
        FTool.IBServerOptions().SetSQLServerVersion(Version);
        FTool.OnErrorMessage = TErrorMessageEvent::Function([this](plat::TObject*, const std::string&) { ++FErrors; });
        FTool.SetDBStructureMaster(&FMaster);
        FTool.SetDBStructureTarget(&FTarget);
    }
    ~TWriterRun() {
        FTool.SetDBStructureMaster(nullptr);
        FTool.SetDBStructureTarget(nullptr);
    }
    TWriterRun(const TWriterRun&) = delete;
    TWriterRun& operator=(const TWriterRun&) = delete;

    TObjs& M() { return *dynamic_cast<TObjs*>(FMaster.Obj()); }
    TObjs& T() { return *dynamic_cast<TObjs*>(FTarget.Obj()); }
    TVarenta& Tool() { return FTool; }
    int Errors() const { return FErrors; }

    // Reads Text into Objs; the parser's error count.
    static plat::Integer Read(TObjs& Objs, std::string_view Text) {
        plat::TStringList lines;
        lines.SetText(Text);
        TIbParser parser(&Objs);
        parser.ScriptFile = "fuzz.sql";
        parser.ParseScript(lines, &Objs);
        // As the host does: a script that names no dialect is read as dialect 3.
        if (Objs.SqlDialect == 0) Objs.SqlDialect = 3;
        return parser.ErrorCount;
    }

private:
    TDBStructure FMaster{nullptr};
    TDBStructure FTarget{nullptr};
    TVarenta FTool{nullptr};
    int FErrors = 0;
};

void Compare(std::string_view Master, std::string_view Target, plat::Integer Dialect) {
    TWriterRun run;
    TWriterRun::Read(run.M(), Master);
    TWriterRun::Read(run.T(), Target);
    run.T().SqlDialect = Dialect;
    try {
        run.Tool().CompareDatabases();
    } catch (const std::exception&) {
        // The run ends; the statements added so far must still be written safely.
    }
    TCustomSQLExec* list = run.Tool().SQLExec();
    if (!list) return;
    fuzzparse::Require(run.Tool().RefusedNames().empty() || list->StatementsCount() == 0,
                       "a run that refused a name keeps no statement");
    const int errorsBefore = run.Errors();
    plat::TStringList lines;
    list->GetScript(lines, true);
    if (run.Errors() != errorsBefore) {
        fuzzparse::Require(lines.Count() == 0, "a script that refused a statement writes none");
        return;
    }
    fuzzparse::Require(vtest::UpdateScriptMismatches(*list, lines.Text()));
}

// The creation script for Version: descriptions as COMMENT ON from Firebird 3 on, as DESCRIBE before.
void Create(std::string_view Master, TIBSQLServerVersionType Version) {
    std::string script;
    {
        TWriterRun run(Version);
        const plat::Integer errors = TWriterRun::Read(run.M(), Master);
        run.M().ExtractMetadata();
        fuzzparse::Require(vtest::CreationScriptMismatches(run.M().MetaData));
        if (errors != 0 || run.Errors() != 0) return;
        script = run.M().MetaData.Text();
    }
    TWriterRun back(Version);
    fuzzparse::Require(TWriterRun::Read(back.M(), script) == 0, "the creation script reads back without error");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzparse::QuietHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string_view input(reinterpret_cast<const char*>(Data), Size);
    const std::size_t at = input.find(kTargetLine);
    const std::string_view master = input.substr(0, at);
    const std::string_view target = at == std::string_view::npos ? std::string_view() : input.substr(at + 1);
    Compare(master, target, 3);
    Compare(master, target, 1);
    Create(master, st_FireBird_3x);
    Create(master, st_FireBird_2x);
    return 0;
}
