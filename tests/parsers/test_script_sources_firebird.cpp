// Round trips with script sources: the round-trip cases of keys a script does not name and of grants, both
// models read from the cases' own master.sql and target.sql by the script reader (which records no dependency
// of a foreign key on the key it references, and knows no name the server gave a key), compared under Firebird 3
// and applied by isql-fb: the target gets the master's schema and keeps its rows, and the master script compared
// with itself writes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"
#include "parsers/IbParser.h"
#include "parsers/ScriptExtract.h"
#include "platform/hostui.h"
#include "tests/engine/roundtrip/Cases.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/IsqlBatch.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"
#include "tests/support/roundtrip/Fingerprint.h"
#include "tests/support/roundtrip/RoundTrip.h"

namespace vtest {
namespace {

using namespace varenta;

// A comparison tool for Firebird 3 whose two structures are filled by script readers, as the host links them.
class ScriptComparison {
public:
    ScriptComparison() : saved_(plat::GetHostHooks()) {
        tool_.SetDBStructureMaster(&master_);
        tool_.SetDBStructureTarget(&target_);
        tool_.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
        masterReader_.SetDBStructure(&master_);
        targetReader_.SetDBStructure(&target_);
        tool_.OnErrorMessage = TErrorMessageEvent::Function(
            [this](plat::TObject*, const std::string& text) { messages.push_back("error: " + text); });
        plat::THostHooks hooks = saved_;
        hooks.MessageBox = [this](const std::string& text) { messages.push_back("message box: " + text); };
        plat::SetHostHooks(hooks);
    }
    ~ScriptComparison() {
        plat::SetHostHooks(saved_);
        masterReader_.SetDBStructure(nullptr);
        targetReader_.SetDBStructure(nullptr);
        tool_.SetDBStructureMaster(nullptr);
        tool_.SetDBStructureTarget(nullptr);
    }
    ScriptComparison(const ScriptComparison&) = delete;
    ScriptComparison& operator=(const ScriptComparison&) = delete;

    // Reads both scripts; the target's connection names targetDb. Each read error is a test failure.
    void Read(const std::string& masterScript, const std::string& targetScript, const std::string& targetDb) {
        for (auto [reader, path] : {std::pair{&masterReader_, masterScript}, std::pair{&targetReader_, targetScript}}) {
            reader->ScriptFileName = path;
            const bool read = reader->ExtractDatabase();
            auto* parser = dynamic_cast<TIbParser*>(reader->Parser());
            EXPECT_TRUE(read) << path << ": "
                              << (parser && !parser->Errors.empty() ? parser->Errors.front()->Text : "no parser");
        }
        TObjs& target = Objs(target_);
        target.DatabaseName = std::filesystem::absolute(targetDb).string();
        target.UserName = "SYSDBA";
        target.Password.clear();
        target.SqlDialect = 3;
        target.DbCharSet = "UTF8";
        target.ODSMajorVersion = 12;
    }

    // Compares and returns the update script.
    std::string Compare() {
        tool_.CompareDatabases();
        plat::TStringList lines;
        tool_.SQLExec()->GetScript(lines, true);
        return lines.Text();
    }

    TVarenta& Tool() { return tool_; }
    TObjs& Master() { return Objs(master_); }
    std::vector<std::string> Warnings() {
        std::vector<std::string> out;
        for (plat::Integer i = 0; i < tool_.WrnScript().Count(); ++i) out.push_back(tool_.WrnScript().Strings(i));
        return out;
    }
    // The statements the comparison wrote, comments left out.
    std::vector<std::string> Statements() {
        std::vector<std::string> out;
        TCustomSQLExec* list = tool_.SQLExec();
        for (plat::Integer i = 0; list && i < list->StatementsCount(); ++i)
            if (list->Statements(i)->Typ != stComment) out.push_back(list->Statements(i)->Text());
        return out;
    }

    std::vector<std::string> messages;

private:
    static TObjs& Objs(TDBStructure& Structure) { return *dynamic_cast<TObjs*>(Structure.Obj()); }

    plat::THostHooks saved_;
    TDBStructure master_{nullptr};
    TDBStructure target_{nullptr};
    TVarenta tool_{nullptr};
    TIBScriptExtract masterReader_{nullptr};
    TIBScriptExtract targetReader_{nullptr};
};

// The case's target database and the master's fingerprint: copied from the run's shared preparation when it holds
// this case as it is now, else made here.
void PrepareTarget(const RoundTripCase& c, const std::string& folder) {
    if (const char* shared = std::getenv(kPreparedCasesVariable); shared != nullptr && *shared != '\0') {
        const std::string from = std::string(shared) + "/" + c.name;
        std::error_code ec;
        if (std::filesystem::exists(from + "/key.txt", ec) && ReadTextFile(from + "/key.txt") == PreparedCaseKey(c)) {
            for (const char* file : {"T0.fdb", "M.fingerprint.txt"})
                std::filesystem::copy_file(from + "/" + file, folder + "/" + file);
            return;
        }
    }
    PrepareCase(c, folder);
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += t + "\n";
    return out;
}

class ScriptSources : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptSources, TargetGetsTheMastersSchemaAndKeepsItsRows) {
    VTEST_REQUIRE_FIREBIRD();
    const RoundTripCase& c = CaseNamed(GetParam());
    TempDir dir("varenta-script-sources-");
    const std::string folder = dir.path();
    PrepareTarget(c, folder);
    const std::string targetDb = folder + "/T0.fdb";
    const std::string ddl = RoundTripCaseDir(c.name);

    ScriptComparison cmp;
    cmp.Read(ddl + "/master.sql", ddl + "/target.sql", targetDb);
    const std::string script = cmp.Compare();
    WriteTextFile(folder + "/update.sql", script);
    EXPECT_EQ(cmp.messages, std::vector<std::string>{});
    // Type changes warn as always; nothing is left undropped or unwritten.
    for (const std::string& warning : cmp.Warnings())
        EXPECT_EQ(warning.rfind("DataType conversion: ", 0), 0u) << warning << "\n" << script;

    const std::vector<std::string> statements = cmp.Statements();
    if (c.name == "grants_columns") {
        // Grants equal on both sides, whatever the order or grouping their privileges were written in, give no
        // statement; a column privilege is never written as one on the whole table.
        for (const std::string& st : statements) {
            for (const char* kept : {" U4", " U5", " R1"}) EXPECT_EQ(st.find(kept), std::string::npos) << st;
            EXPECT_EQ(st.find("GRANT UPDATE ON T TO U1"), std::string::npos) << st;
        }
    } else if (c.name.rfind("keys_", 0) == 0) {
        EXPECT_NE(script.find("EXECUTE BLOCK"), std::string::npos) << "keys without a name are looked up";
    }

    const std::vector<std::string> args = {"env", "ISC_USER=SYSDBA",     "isql-fb", "-q", "-bail",
                                           "-i",  folder + "/update.sql"};
    const ProcessResult applied = RunProcess(args, "", IsqlOptions().timeout);
    ASSERT_EQ(applied.exitCode, 0) << applied.out << applied.err << "\n" << script;
    ASSERT_EQ(applied.err.find("Statement failed"), std::string::npos) << applied.err << "\n" << script;

    DataCheck data(c.rows, cmp.Master(), c.expected);
    IsqlBatch batch(folder);
    const std::size_t fingerprint = batch.QueryFile(targetDb, RoundTripFile("fingerprint.sql"));
    const std::size_t rows = data.script.empty() ? 0 : batch.Query(targetDb, data.script);
    batch.Run();
    const std::string masterFingerprint = NormaliseFingerprint(ReadTextFile(folder + "/M.fingerprint.txt"));
    EXPECT_EQ(DescribeDifferences(DiffFingerprints(SplitFingerprint(masterFingerprint),
                                                   SplitFingerprint(NormaliseFingerprint(batch.Output(fingerprint))))),
              "")
        << script;
    if (!data.script.empty()) {
        EXPECT_EQ(Joined(data.Failures(batch.Output(rows))), "");
    }

    // Read again, the master compared with itself is no update.
    ScriptComparison same;
    same.Read(ddl + "/master.sql", ddl + "/master.sql", targetDb);
    const std::string again = same.Compare();
    EXPECT_FALSE(same.Tool().SQLExec()->IsUpdateScript) << again;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptSources,
                         ::testing::Values("keys_referenced_type_change", "keys_unnamed", "grants_columns",
                                           "roles_grants"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace vtest
