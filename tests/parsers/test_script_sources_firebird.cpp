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

#include "engine/model/Objs.h"
#include "engine/script/Statement.h"
#include "tests/engine/roundtrip/Cases.h"
#include "tests/parsers/ScriptModelSource.h"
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

// Both scripts read as varenta reads two ib: sources, with the parser's own dependency entries; the target's
// connection names targetDb.
ComparisonOutcome CompareScripts(const RoundTripCase& c, const std::string& masterScript,
                                 const std::string& targetScript, const std::string& targetDb) {
    const ScriptModelSource master(masterScript);
    const ScriptModelSource target(targetScript);
    return CompareModels(c, {nullptr, "", c.masterCharset, nullptr, &master, DependencyEntries::FromSource},
                         {nullptr, targetDb, c.targetCharset, nullptr, &target, DependencyEntries::FromSource},
                         RoundTripVariant{});
}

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

    const ComparisonOutcome cmp = CompareScripts(c, ddl + "/master.sql", ddl + "/target.sql", targetDb);
    const std::string& script = cmp.script;
    WriteTextFile(folder + "/update.sql", script);
    EXPECT_EQ(cmp.messages, std::vector<std::string>{});
    EXPECT_EQ(cmp.error, "");
    // Type changes warn as always; nothing is left undropped or unwritten.
    for (const std::string& warning : cmp.warnings)
        EXPECT_EQ(warning.rfind("DataType conversion: ", 0), 0u) << warning << "\n" << script;

    if (c.name == "grants_columns") {
        // Grants equal on both sides, whatever the order or grouping their privileges were written in, give no
        // statement; a column privilege is never written as one on the whole table.
        for (const auto& [type, st] : cmp.statements) {
            if (type == stComment) continue;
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

    TObjs masterModel;
    c.buildMaster(masterModel);
    DataCheck data(c.rows, masterModel, c.expected);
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
    const ComparisonOutcome same = CompareScripts(c, ddl + "/master.sql", ddl + "/master.sql", targetDb);
    EXPECT_FALSE(same.isUpdateScript) << same.script;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptSources,
                         ::testing::Values("keys_referenced_type_change", "keys_unnamed", "grants_columns",
                                           "roles_grants"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace vtest
