// Drops that delete data are never silent: each DROP TABLE and each drop of a stored column gets a warning on
// stderr and the same text as a comment right above the statement, with the rows of the table or the values of the
// column that are not null as a live target counts them; a table or column a live target counts empty gets none; a
// script target gets every one without a count.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/host/ExecuteIn.h"
#include "tests/host/HostRun.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"

namespace {

using vtest::ProcessResult;

// KEY loses TYPE (2 values), BLANK (all null) and TWICE (computed); its stored TOTAL (2 values) becomes computed,
// which drops the stored column and adds the computed one. The table with quotes in its name holds 3 rows,
// EMPTY_T none.
const std::vector<std::string> MasterDdl = {
    "CREATE TABLE KEY (ID INTEGER NOT NULL PRIMARY KEY, NOTE VARCHAR(20), TOTAL COMPUTED BY (ID * 2))",
};
const std::vector<std::string> TargetDdl = {
    "CREATE TABLE KEY (ID INTEGER NOT NULL PRIMARY KEY, NOTE VARCHAR(20), \"TYPE\" VARCHAR(10), BLANK INTEGER,"
    " TOTAL INTEGER, TWICE COMPUTED BY (ID * 2))",
    "CREATE TABLE \"It's \"\"gone\"\"\" (ID INTEGER)",
    "CREATE TABLE EMPTY_T (ID INTEGER)",
    "INSERT INTO KEY VALUES (1, 'a', 'x', NULL, 10)",
    "INSERT INTO KEY VALUES (2, 'b', 'y', NULL, NULL)",
    "INSERT INTO KEY VALUES (3, 'c', NULL, NULL, 30)",
    "INSERT INTO \"It's \"\"gone\"\"\" VALUES (1)",
    "INSERT INTO \"It's \"\"gone\"\"\" VALUES (2)",
    "INSERT INTO \"It's \"\"gone\"\"\" VALUES (3)",
};

// A drop statement as the script writes it, and its warning from a database and from a script ("" for none).
struct Drop {
    std::string statement;
    std::string counted;
    std::string uncounted;
};
const std::string NotCounted = " (not counted: the target is a script)";
const Drop Drops[] = {
    {"ALTER TABLE \"KEY\" DROP \"TYPE\";", "Drop of column KEY.TYPE deletes its 2 values that are not null",
     "Drop of column KEY.TYPE deletes its values that are not null" + NotCounted},
    {"ALTER TABLE \"KEY\" DROP BLANK;", "",
     "Drop of column KEY.BLANK deletes its values that are not null" + NotCounted},
    {"ALTER TABLE \"KEY\" DROP TWICE;", "", ""},
    {"DROP TABLE EMPTY_T;", "", "Drop of table EMPTY_T deletes its rows" + NotCounted},
    {"DROP TABLE \"It's \"\"gone\"\"\";", "Drop of table It's \"gone\" deletes its 3 rows",
     "Drop of table It's \"gone\" deletes its rows" + NotCounted},
    {"ALTER TABLE \"KEY\" DROP TOTAL;", "Drop of column KEY.TOTAL deletes its 2 values that are not null",
     "Drop of column KEY.TOTAL deletes its values that are not null" + NotCounted},
};

// The line right above Statement's line in Script ("" when the statement is missing or first).
std::string LineAbove(const std::string& Script, const std::string& Statement) {
    std::vector<std::string> lines = vtest::TextLines(Script);
    for (std::string& line : lines)
        if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto at = std::find(lines.begin(), lines.end(), Statement);
    return at == lines.end() || at == lines.begin() ? std::string() : *(at - 1);
}

// Every drop of the fixture is in Script, with the comment of its warning above it, or no such comment when it
// has no warning; the warnings are those of the drops, each once.
void ExpectDropsShown(const std::string& Script, const std::string& Err, std::string Drop::*Warning) {
    std::vector<std::string> expected;
    for (const Drop& drop : Drops) {
        SCOPED_TRACE(drop.statement);
        ASSERT_NE(Script.find(drop.statement), std::string::npos) << Script;
        const std::string above = LineAbove(Script, drop.statement);
        if ((drop.*Warning).empty()) {
            EXPECT_EQ(above.find("/* Drop of "), std::string::npos) << Script;
            continue;
        }
        EXPECT_EQ(above, "/* " + drop.*Warning + " */") << Script;
        expected.push_back(drop.*Warning);
    }
    std::vector<std::string> warnings = vtest::Warnings(Err);
    std::sort(warnings.begin(), warnings.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(warnings, expected) << Err;
}

class HostDataLoss : public ::testing::Test {
protected:
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
        sandbox.CopyEmptyDatabase(M, 3, "UTF8");
        sandbox.CopyEmptyDatabase(T, 3, "UTF8");
        ASSERT_EQ(vtest::ExecuteIn(M, MasterDdl) + vtest::ExecuteIn(T, TargetDdl), "");
    }

    // The one value Select gives (a column named V), as isql-fb shows it.
    static std::string Value(const std::string& Db, const std::string& Select) {
        ProcessResult r = vtest::FirebirdSandbox::Get().RunIsql(Db, "SET LIST ON;\n" + Select + ";\n");
        EXPECT_EQ(r.err, "");
        const std::size_t at = r.out.find("V ");
        if (at == std::string::npos) return r.out;
        const std::size_t start = r.out.find_first_not_of(' ', at + 1);
        return r.out.substr(start, r.out.find('\n', start) - start);
    }

    vtest::TempDir Dir{"varenta-loss-"};
    const std::string M = Dir.path() + "/M.fdb";
    const std::string T = Dir.path() + "/T.fdb";
};

// A database target, compared alone and with --run: the counts in the warnings and the comments, none for the
// empty table, the all-null column and the computed one. The run drops what the script says and keeps the rest.
TEST_F(HostDataLoss, LiveTargetCountsWhatEachDropDeletes) {
    ProcessResult compare = vtest::RunVarenta({"compare", "db:" + M, "db:" + T});
    ASSERT_EQ(compare.exitCode, 0) << compare.err;
    ExpectDropsShown(compare.out, compare.err, &Drop::counted);

    const std::string update = Dir.path() + "/update.sql";
    ProcessResult run = vtest::RunVarenta({"compare", "db:" + M, "db:" + T, "--run", "--out", update});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectDropsShown(vtest::ReadTextFile(update), run.err, &Drop::counted);
    EXPECT_NE(run.err.find("< Script executed succesfully! >"), std::string::npos) << run.err;

    // What was counted is gone; what the master keeps is there with its rows.
    EXPECT_EQ(Value(T, "SELECT COUNT(*) AS V FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('It''s \"gone\"', "
                       "'EMPTY_T')"),
              "0");
    EXPECT_EQ(
        Value(T, "SELECT CAST(LIST(TRIM(RDB$FIELD_NAME), ',') AS VARCHAR(200)) AS V FROM (SELECT RDB$FIELD_NAME FROM "
                 "RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'KEY' ORDER BY RDB$FIELD_POSITION)"),
        "ID,NOTE,TOTAL");
    EXPECT_EQ(Value(T, "SELECT COUNT(NOTE) AS V FROM KEY"), "3");

    // Nothing left to drop: no warning.
    ProcessResult again = vtest::RunVarenta({"compare", "db:" + M, "db:" + T});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(vtest::Warnings(again.err), std::vector<std::string>{}) << again.err;
}

// A script target (isql-fb's extract of the same database) cannot count: every drop of stored data is shown
// without a count, the computed column's drop still without any.
TEST_F(HostDataLoss, ScriptTargetWarnsWithoutCounts) {
    ProcessResult extract = vtest::RunProcess({"isql-fb", "-x", T, "-user", "SYSDBA"}, "", std::chrono::minutes(1));
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    const std::string script = Dir.path() + "/T.sql";
    vtest::WriteTextFile(script, extract.out);
    ProcessResult compare = vtest::RunVarenta({"compare", "db:" + M, script});
    ASSERT_EQ(compare.exitCode, 0) << compare.err;
    ExpectDropsShown(compare.out, compare.err, &Drop::uncounted);
}

} // namespace
