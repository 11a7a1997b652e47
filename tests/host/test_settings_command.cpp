// --settings FILE through the tool: the options of a run saved, a later run given only the file doing the same,
// options given over the file, warnings for what the controls refuse, the file kept after a failed run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "tests/host/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

using vtest::ProcessResult;

class HostSettingsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        vtest::WriteTextFile(M, "SET SQL DIALECT 3;\n"
                                "CREATE TABLE T1 (ID INTEGER NOT NULL, \"TYPE\" VARCHAR(10));\n"
                                "CREATE VIEW V1 AS SELECT ID FROM T1;\n"
                                "CREATE GENERATOR G1;\n");
        vtest::WriteTextFile(T, "SET SQL DIALECT 3;\nCREATE TABLE T1 (ID INTEGER NOT NULL);\n");
    }

    ProcessResult Compare(const std::vector<std::string>& More) {
        std::vector<std::string> args{"compare", M, T};
        args.insert(args.end(), More.begin(), More.end());
        return vtest::RunVarenta(args);
    }

    // The value lines of a section of the settings file.
    static std::string Line(const std::string& Text, const std::string& Name) {
        for (const std::string& line : vtest::TextLines(Text))
            if (line.starts_with(Name + "=")) return line;
        return {};
    }

    vtest::TempDir Dir;
    const std::string M = Dir.path() + "/m.sql";
    const std::string T = Dir.path() + "/t.sql";
    const std::string S = Dir.path() + "/s.ini";
};

// A missing file is made by a run that succeeds, with the options it ran with; given alone later it does the same;
// edited by hand it selects other kinds; an option given overrides it.
TEST_F(HostSettingsCommand, SavedOptionsComeBack) {
    const ProcessResult first =
        Compare({"--settings", S, "--kinds", "table,view", "--server-version", "fb2", "--full-log"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_TRUE(std::filesystem::exists(S));
    const std::string saved = vtest::ReadTextFile(S);
    EXPECT_EQ(Line(saved, "CompareObjects"), "CompareObjects=48") << saved;
    EXPECT_EQ(Line(saved, "SQLServerVersion"), "SQLServerVersion=7") << saved;
    EXPECT_EQ(Line(saved, "ShowFullLog"), "ShowFullLog=true") << saved;
    EXPECT_NE(first.out.find("CREATE VIEW V1"), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find("GENERATOR"), std::string::npos) << first.out;

    const ProcessResult again = Compare({"--settings", S});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(again.err, first.err);

    std::string edited = saved;
    edited.replace(edited.find("CompareObjects=48"), 17, "CompareObjects=16");
    vtest::WriteTextFile(S, edited);
    const ProcessResult tables = Compare({"--settings", S});
    EXPECT_EQ(tables.exitCode, 0) << tables.err;
    EXPECT_EQ(tables.out.find("CREATE VIEW"), std::string::npos) << tables.out;
    EXPECT_NE(tables.out.find("ALTER TABLE T1 ADD \"TYPE\""), std::string::npos) << tables.out;

    vtest::WriteTextFile(S, edited);
    const ProcessResult all = Compare({"--settings", S, "--kinds", "all"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_NE(all.out.find("CREATE GENERATOR G1"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("CREATE VIEW V1"), std::string::npos) << all.out;
}

// What a file saved holds of its sources (their files, the kind of database) does not carry over to other
// sources: an InterBase run's file given to a SQL Anywhere compare changes nothing of its output.
TEST_F(HostSettingsCommand, SourcesOverrideWhatTheFileSaysOfThem) {
    ASSERT_EQ(Compare({"--settings", S}).exitCode, 0);
    const std::string master = "sa:" + vtest::SourcePath("examples/sqlanywhere/master.sql");
    const std::string target = "sa:" + vtest::SourcePath("examples/sqlanywhere/target.sql");
    const ProcessResult plain = vtest::RunVarenta({"compare", master, target});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const ProcessResult withFile = vtest::RunVarenta({"compare", master, target, "--settings", S});
    EXPECT_EQ(withFile.exitCode, 0) << withFile.err;
    EXPECT_EQ(withFile.out, plain.out);
    EXPECT_EQ(withFile.err, plain.err);
}

// What the controls do not know or refuse is a warning each; the rest loads.
TEST_F(HostSettingsCommand, RefusedEntriesWarnAndTheRestLoads) {
    vtest::WriteTextFile(S, "# by hand\n[Varenta]\nFoo=1\nCompareObjects=abc\nGenerateCOMMIT=true\n"
                            "[IBServerOptions]\nSQLServerVersion=99\n");
    const ProcessResult r = Compare({"--settings", S});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> warnings = vtest::Warnings(r.err);
    auto warned = [&](const std::string& Start) {
        for (const std::string& w : warnings)
            if (w.starts_with(Start)) return true;
        return false;
    };
    EXPECT_TRUE(warned("settings: unknown entry [Varenta] Foo")) << r.err;
    for (const char* name : {"CompareObjects", "SQLServerVersion"}) {
        bool named = false;
        for (const std::string& w : warnings) named |= w.find(name) != std::string::npos;
        EXPECT_TRUE(named) << name << "\n" << r.err;
    }
    // GenerateCOMMIT loaded: COMMIT WORK after the statements instead of SET AUTODDL ON.
    EXPECT_NE(r.out.find("COMMIT WORK;"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CREATE GENERATOR G1"), std::string::npos) << r.out;
}

// A run that exits 1 leaves the file byte for byte; a malformed file is a usage error and nothing runs.
TEST_F(HostSettingsCommand, FailedRunsKeepTheFile) {
    const std::string text = "[Varenta]\r\nCompareObjects=16\r\n# kept\r\n";
    vtest::WriteTextFile(S, text);
    const ProcessResult failed = vtest::RunVarenta({"compare", Dir.path() + "/missing.sql", T, "--settings", S});
    EXPECT_EQ(failed.exitCode, 1) << failed.err;
    EXPECT_EQ(vtest::ReadTextFile(S), text);

    vtest::WriteTextFile(S, "[Varenta]\nnot a setting\n");
    const ProcessResult malformed = Compare({"--settings", S});
    EXPECT_EQ(malformed.exitCode, 2);
    EXPECT_EQ(malformed.out, "");
    EXPECT_EQ(malformed.err, "error: " + S + ":2: malformed settings line\n" + varenta::UsageText());

    const ProcessResult refused = vtest::RunVarenta({"register", "--settings", S});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "error: register takes no --settings\n" + varenta::UsageText());
}

} // namespace
