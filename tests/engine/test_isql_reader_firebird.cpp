// The engine's model of how isql-fb splits a script, against isql-fb itself: one script of statements that
// hide terminators, quotes and comment signs in literals, quoted names and comments, under ";" and other
// terminators. Each statement selects a marker; isql-fb must run exactly the statements the model finds, in
// order and without an error.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/SqlText.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"

namespace {

using varenta::TIsqlReader;

const char* const kScript =
    "SELECT 'M01' /* ; ' \" -- */ FROM RDB$DATABASE;\n"
    "SELECT 'M02' -- ; ' \" /*\n FROM RDB$DATABASE;\n"
    "SELECT 'M03' || ';--/*''\"' FROM RDB$DATABASE;\n"
    "SELECT 'M04' AS \"a;b--/*'\" FROM RDB$DATABASE;\n"
    "SELECT 'M05' AS \"x\"\"y;\" FROM RDB$DATABASE;\n"
    "SELECT 'M06' FROM RDB$DATABASE;SELECT 'M07' FROM RDB$DATABASE;\n"
    "SELECT 'M08' FROM RDB$DATABASE; /* x\n ; ' */ SELECT 'M09' FROM RDB$DATABASE;\n"
    "SELECT 'M10' FROM RDB$DATABASE -- ;\n;\n"
    "/* c */ SET TERM ^ ;\n"
    "SELECT 'M11;' FROM RDB$DATABASE^\n"
    "SELECT 'M12' FROM RDB$DATABASE /* ^ */ ^\n"
    "EXECUTE BLOCK RETURNS (R VARCHAR(5)) AS BEGIN R = 'M13'; SUSPEND; END^\n"
    "SET TERM ; ^\n"
    "SELECT 'M14' FROM RDB$DATABASE;\n"
    "set term !! ;\n"
    "SELECT 'M15' FROM RDB$DATABASE!!\n"
    "SET TERM ;!!\n"
    // A CR ends a comment for the server but not for isql: the comment below runs on to the LF for isql.
    "SELECT 'M16' -- c\r/*; */\n || '' FROM RDB$DATABASE;\n";

TEST(IsqlReaderFirebird, SplitsTheScriptAsIsqlRunsIt) {
    VTEST_REQUIRE_FIREBIRD();
    vtest::TempDir dir("varenta-isql-reader-");
    const std::string db = vtest::FirebirdSandbox::Get().CopyEmptyDatabase(dir.path() + "/r.fdb", 3, "UTF8", 8192);

    TIsqlReader reader;
    reader.Read(kScript);
    EXPECT_FALSE(reader.Open());
    EXPECT_EQ(reader.Term(), ";");
    std::vector<std::string> selects;
    const std::regex marker("M[0-9][0-9]");
    for (const std::string& statement : reader.Statements()) {
        std::smatch m;
        if (statement.find("SELECT") == std::string::npos && statement.find("EXECUTE BLOCK") == std::string::npos)
            continue;
        ASSERT_TRUE(std::regex_search(statement, m, marker)) << statement;
        selects.push_back(m.str());
        EXPECT_EQ(
            std::distance(std::sregex_iterator(statement.begin(), statement.end(), marker), std::sregex_iterator()), 1)
            << "one marker a statement: " << statement;
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= 16; ++i) expected.push_back((i < 10 ? "M0" : "M1") + std::to_string(i % 10));
    EXPECT_EQ(selects, expected);

    const vtest::ProcessResult run = vtest::FirebirdSandbox::Get().RunIsql(db, kScript);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> ran;
    for (std::sregex_iterator it(run.out.begin(), run.out.end(), marker), end; it != end; ++it)
        ran.push_back(it->str());
    EXPECT_EQ(ran, expected) << run.out;
}

} // namespace
