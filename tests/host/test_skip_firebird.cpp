// --skip: statements whose caption matches are neither written nor run; what holds the script together stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "tests/host/HostRun.h"
#include "tests/host/RefusedLines.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"

namespace {

using vtest::ProcessResult;

class HostSkip : public ::testing::Test {
protected:
    void SetUp() override {
        vtest::WriteTextFile(M, "SET SQL DIALECT 3;\n"
                                "CREATE TABLE T1 (ID INTEGER NOT NULL, \"TYPE\" VARCHAR(10));\n"
                                "CREATE TABLE T2 (ID INTEGER NOT NULL, \"KEY\" VARCHAR(10));\n");
        vtest::WriteTextFile(T, "SET SQL DIALECT 3;\nCREATE TABLE T1 (ID INTEGER NOT NULL);\n");
    }

    static std::vector<std::string> SkipLines(const std::string& Err) {
        std::vector<std::string> lines;
        for (const std::string& line : vtest::TextLines(Err))
            if (line.starts_with("skipped: ")) lines.push_back(line);
        return lines;
    }

    vtest::TempDir Dir;
    const std::string M = Dir.path() + "/m.sql";
    const std::string T = Dir.path() + "/t.sql";
};

// The table's CREATE goes, and only it; patterns that match nothing of the kinds skipped, or only what is never
// skipped (the CONNECT), change nothing.
TEST_F(HostSkip, MatchingStatementsAreLeftOut) {
    const ProcessResult full = vtest::RunVarenta({"compare", M, T});
    ASSERT_EQ(full.exitCode, 0) << full.err;
    const std::string create = "CREATE TABLE T2(ID INTEGER NOT NULL,\r\n";
    const std::size_t at = full.out.find(create);
    ASSERT_NE(at, std::string::npos) << full.out;
    ASSERT_NE(full.out.find("CONNECT"), std::string::npos) << full.out;
    std::string without = full.out;
    // The statement and the blank line after it; the comment above it stays.
    without.erase(at, full.out.find(";\r\n\r\n", at) + 5 - at);

    struct Case {
        std::vector<std::string> skip;
        std::string out;
        std::vector<std::string> skipped;
    };
    const Case cases[] = {
        {{"^T2: create$"}, without, {"skipped: T2: create"}},
        {{"^t2: CREATE$"}, without, {"skipped: T2: create"}},
        {{"nothing", "^T2: create$"}, without, {"skipped: T2: create"}},
        {{"CONNECT"}, full.out, {}},
        {{"SET"}, full.out, {}},
        {{"^T2: cre$"}, full.out, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"compare", M, T};
        for (const std::string& pattern : c.skip) args.insert(args.end(), {"--skip", pattern});
        SCOPED_TRACE(c.skip.back());
        const ProcessResult r = vtest::RunVarenta(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(SkipLines(r.err), c.skipped) << r.err;
    }
}

// A skipped statement is not run: the target never gets the table.
TEST_F(HostSkip, SkippedStatementsAreNotRun) {
    VTEST_REQUIRE_FIREBIRD();
    vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
    const std::string target = Dir.path() + "/T.fdb";
    sandbox.CopyEmptyDatabase(target, 3, "UTF8");
    ASSERT_EQ(sandbox.RunIsql(target, "CREATE TABLE T1 (ID INTEGER NOT NULL);\n").exitCode, 0);
    const ProcessResult r = vtest::RunVarenta({"compare", M, "db:" + target, "--run", "--skip", "^T2: create$"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(SkipLines(r.err), std::vector<std::string>{"skipped: T2: create"}) << r.err;
    const vtest::ProcessResult tables =
        sandbox.RunIsql(target, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0;\n");
    EXPECT_NE(tables.out.find("T1"), std::string::npos) << tables.out;
    EXPECT_EQ(tables.out.find("T2"), std::string::npos) << tables.out;
    const vtest::ProcessResult columns = sandbox.RunIsql(
        target, "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'T1';\n");
    EXPECT_NE(columns.out.find("TYPE"), std::string::npos) << columns.out;
}

// Refused: a pattern that is no regular expression, --skip where no statement list is made.
TEST_F(HostSkip, RefusedSkips) {
    vtest::ExpectRefused({
        {{"compare", M, T, "--skip", "("}, "error: invalid --skip pattern: ("},
        {{"compare", M, T, "--skip"}, "error: --skip needs a value"},
        {{"create-script", M, "--skip", "T2"}, "error: create-script takes no --skip"},
        {{"register", "--skip", "T2"}, "error: register takes no --skip"},
    });
}

} // namespace
