// The engine's model of how isql-fb splits a script, against isql-fb itself: one script of statements that
// hide terminators, quotes and comment signs in literals, quoted names and comments, under ";" and other
// terminators. Each statement selects a marker; isql-fb must run exactly the statements the model finds, in
// order and without an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/SqlText.h"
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

// The markers "M" and two digits in Text, in order. (No std::regex: g++ 12 warns falsely inside it under the
// sanitizers.)
std::vector<std::string> Markers(const std::string& Text) {
    std::vector<std::string> out;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i + 2 < Text.size(); ++i)
        if (Text[i] == 'M' && digit(Text[i + 1]) && digit(Text[i + 2])) out.push_back(Text.substr(i, 3));
    return out;
}

TEST(IsqlReaderFirebird, SplitsTheScriptAsIsqlRunsIt) {
    VTEST_REQUIRE_FIREBIRD();
    vtest::TempDir dir("varenta-isql-reader-");
    const std::string db = vtest::FirebirdSandbox::Get().CopyEmptyDatabase(dir.path() + "/r.fdb", 3, "UTF8", 8192);

    TIsqlReader reader;
    reader.Read(kScript);
    EXPECT_FALSE(reader.Open());
    EXPECT_EQ(reader.Term(), ";");
    std::vector<std::string> selects;
    for (const std::string& statement : reader.Statements()) {
        if (statement.find("SELECT") == std::string::npos && statement.find("EXECUTE BLOCK") == std::string::npos)
            continue;
        const std::vector<std::string> markers = Markers(statement);
        EXPECT_EQ(markers.size(), 1u) << "one marker a statement: " << statement;
        selects.insert(selects.end(), markers.begin(), markers.end());
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= 16; ++i) expected.push_back((i < 10 ? "M0" : "M1") + std::to_string(i % 10));
    EXPECT_EQ(selects, expected);

    const vtest::ProcessResult run = vtest::FirebirdSandbox::Get().RunIsql(db, kScript);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Markers(run.out), expected) << run.out;
}

} // namespace
