// Blob segment sizes through the built varenta and isql-fb: a blob declared without SEGMENT SIZE gets the server's
// segment length, so a script and the database built from it compare equal; a segment size that really differs
// is still reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/HostRun.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"

namespace {

using vtest::ProcessResult;

// Blobs the way users write them: no segment size on a column, a domain, a column typed by it, a parameter, a
// typed computed column and an external function's argument; beside them sizes declared, 0 among them.
std::string Schema(const std::string& Memo, const std::string& Note) {
    return "DECLARE EXTERNAL FUNCTION BLOB_LEN BLOB RETURNS INTEGER BY VALUE ENTRY_POINT 'len' MODULE_NAME 'none';\n"
           "CREATE DOMAIN D_NOTE AS BLOB SUB_TYPE TEXT" +
           Note +
           ";\n"
           "CREATE DOMAIN D_RAW AS BLOB SEGMENT SIZE 0;\n"
           "CREATE TABLE TYPE (ID INTEGER NOT NULL, MEMO BLOB SUB_TYPE TEXT" +
           Memo +
           ", NOTE D_NOTE, \"IT'S\" BLOB,\n"
           "  KEY BLOB(200, 1), RAW D_RAW, NONE_SEG BLOB SUB_TYPE 0 SEGMENT SIZE 0,\n"
           "  SHOWN BLOB SUB_TYPE TEXT COMPUTED BY (MEMO));\n"
           "SET TERM ^ ;\n"
           "CREATE PROCEDURE P (A BLOB SUB_TYPE TEXT) RETURNS (B BLOB) AS BEGIN B = A; SUSPEND; END^\n"
           "SET TERM ; ^\n";
}

std::string Header(const std::string& Db) {
    return "SET SQL DIALECT 3;\nCREATE DATABASE '" + Db + "' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;\n";
}

// The script as isql-fb runs it, making its own database.
ProcessResult RunScript(const std::string& Path) {
    return vtest::RunProcess({"isql-fb", "-q", "-bail", "-i", Path}, "", vtest::IsqlOptions().timeout);
}

// The database of the script without segment sizes, and the script beside it: both directions, nothing written.
// The master's segment sizes differ from the database's for the column and the domain: each is shown as a comment
// with its warning (Firebird 3 cannot change a blob's segment length), in both directions.
TEST(HostBlobSegments, UndeclaredIsTheServersAndADifferenceIsReported) {
    VTEST_REQUIRE_FIREBIRD();
    vtest::TempDir dir("varenta-blobs-");
    const std::string db = dir.path() + "/blobs.fdb";
    const std::string same = dir.path() + "/same.sql";
    const std::string other = dir.path() + "/other.sql";
    vtest::WriteTextFile(same, Header(db) + Schema("", ""));
    vtest::WriteTextFile(other, Header(db) + Schema(" SEGMENT SIZE 100", " SEGMENT SIZE 4096"));
    const ProcessResult made = RunScript(same);
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;

    for (const bool scriptIsMaster : {true, false}) {
        SCOPED_TRACE(scriptIsMaster ? "script against database" : "database against script");
        auto compare = [&](const std::string& Script) {
            return scriptIsMaster ? vtest::RunVarenta({"compare", Script, "db:" + db})
                                  : vtest::RunVarenta({"compare", "db:" + db, Script});
        };
        const ProcessResult equal = compare(same);
        EXPECT_EQ(equal.exitCode, 0) << equal.err;
        EXPECT_EQ(vtest::DdlLines(equal.out), std::vector<std::string>{}) << equal.out;
        EXPECT_EQ(vtest::Warnings(equal.err), std::vector<std::string>{});

        const ProcessResult differ = compare(other);
        EXPECT_EQ(differ.exitCode, 0) << differ.err;
        const std::string master = scriptIsMaster ? "100" : "80";
        const std::string domain = scriptIsMaster ? "4096" : "80";
        EXPECT_NE(differ.out.find("ALTER TABLE \"TYPE\" ALTER COLUMN MEMO TYPE BLOB SUB_TYPE TEXT SEGMENT SIZE " +
                                  master + " */"),
                  std::string::npos)
            << differ.out;
        EXPECT_NE(differ.out.find("ALTER DOMAIN D_NOTE TYPE BLOB SUB_TYPE TEXT SEGMENT SIZE " + domain + " */"),
                  std::string::npos)
            << differ.out;
        EXPECT_EQ(vtest::DdlLines(differ.out), std::vector<std::string>{}) << differ.out;
        EXPECT_EQ(
            vtest::Warnings(differ.err),
            (std::vector<std::string>{"Domain D_NOTE: Blob SEGMENT SIZE difference (left as a comment)",
                                      "DataType conversion: Blob SEGMENT_SIZE /TYPE(MEMO)/ (left as a comment)"}));
    }
}

} // namespace
