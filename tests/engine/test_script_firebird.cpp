// The written script runs on a real Firebird 3 database through isql, and the names the tool quotes are the
// names Firebird 3 wants quoted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "tests/support/FirebirdSandbox.h"

namespace varenta {
namespace {

// Joins an isql result's exit code, standard output and standard error into one text, so a failed
// assertion shows everything isql printed.
std::string Dump(const vtest::ProcessResult& r) {
    return "exit " + std::to_string(r.exitCode) + "\n--- out\n" + r.out + "--- err\n" + r.err;
}

// A tool that writes for a Firebird 3 target, with a master whose default character set differs.
class Fb3Script : public ::testing::Test {
protected:
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        tool.DatabaseType = dbInterBase;
        tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
        // Charset comparison is switched on and the two structures are given different default
        // character sets below, so CompareDbCharset in BuildList has a difference to write.
        // RunAndCheck expects the master's WIN1252 both in the script and in RDB$DATABASE
        // afterwards.
        tool.IBServerOptions().DbCharsetCompare = true;
        tool.SetDBStructureMaster(&master);
        tool.SetDBStructureTarget(&target);
        // Linking the list to the tool makes GetScript follow the tool's settings, such as
        // GenerateCOMMIT and the Firebird 3 forms. An unlinked list writes the generic form shown
        // in test_sqlexec.cpp.
        tool.SetSQLExec(&list);
        master.Obj()->DbCharSet = "WIN1252";
        target.Obj()->DbCharSet = "UTF8";
    }

    // The statements a comparison would write around a few changes, built by hand.
    void BuildList(const std::string& db) {
        // The same CONNECT text is added twice, so the second CONNECT reopens the database the
        // first one used.
        const std::string connect = "CONNECT '" + db + "' USER 'SYSDBA' PASSWORD 'masterkey'";
        list.Add("SET NAMES UTF8", StCharSet);
        list.Add("SET SQL DIALECT 3", stSet);
        list.AddConnect(connect);
        // Without generated commits, AUTODDL ON lets isql commit each DDL statement itself. This
        // way the table exists for the INSERT and the later statements.
        if (!tool.GenerateCOMMIT) list.Add("SET AUTODDL ON", stSet);
        list.AddComment("/* Create tables... */");
        list.Add("CREATE TABLE T_ITEMS (\r\n  ID INTEGER NOT NULL,\r\n  NAME VARCHAR(20)\r\n)", stStatement, "T_ITEMS",
                 dboTable, odbCreate);
        // Plain DML: kept only when committed before the next CONNECT.
        list.Add("INSERT INTO T_ITEMS (ID, NAME) VALUES (1, 'it''s')", stStatement, "T_ITEMS", dboTable, odbUpdate);
        // The check in RunAndCheck requires the inserted row to survive this reconnect. That holds
        // only if the written script commits before this CONNECT.
        list.AddConnect(connect);
        // The procedure body contains semicolons, so the script must wrap it in a SET TERM block.
        // Otherwise isql would end the statement at the first semicolon.
        list.Add("CREATE PROCEDURE P_NEXT (X INTEGER)\r\nRETURNS (Y INTEGER)\r\nAS\r\nBEGIN\r\n  Y = X + 1;\r\n"
                 "  SUSPEND;\r\nEND",
                 stProcedure, "P_NEXT", dboProcedure, odbCreate);
        // The comment sits between two bodies inside one SET TERM block, and the block must not be
        // closed and reopened around it.
        list.AddComment("/* between the bodies */");
        list.Add("CREATE PROCEDURE P_SECOND\r\nAS\r\nDECLARE VARIABLE N INTEGER;\r\nBEGIN\r\n  N = 1;\r\nEND",
                 stProcedure, "P_SECOND", dboProcedure, odbCreate);
        list.Add("CREATE TRIGGER T_ITEMS_BI FOR T_ITEMS ACTIVE BEFORE INSERT POSITION 0\r\nAS\r\nBEGIN\r\n"
                 "  IF (NEW.NAME IS NULL) THEN NEW.NAME = 'none';\r\nEND",
                 stTrigger, "T_ITEMS_BI", dboTrigger, odbCreate);
        list.Add_Commit();
        list.AddDescription("the items", dboTable, "T_ITEMS", "");
        list.AddDescription("it's a name", dboField, "T_ITEMS", "NAME");
        list.AddDescription("next", dboProcedure, "P_NEXT", "");
        list.AddDescription("input", dboParam, "P_NEXT", "X");
        list.AddDescription("before insert", dboTrigger, "T_ITEMS_BI", "");
        list.AddDescription("the database", dboDatabase, "", "");
        // Adds the statement that sets the target's default character set to the master's, because
        // the two differ.
        CompareDbCharset(tool);
        list.AddComment("");
    }

    std::string ScriptText() {
        plat::TStringList lines;
        // The second argument set to true renumbers every statement's Line while writing.
        list.GetScript(lines, true);
        return lines.Text();
    }

    void RunAndCheck(const std::string& name) {
        auto& fb = vtest::FirebirdSandbox::Get();
        const std::string db = fb.CreateDatabase(name);
        BuildList(db);
        const std::string script = ScriptText();
        // Both texts are checked before anything runs, so a wrong script fails here with the
        // script printed rather than as an isql error.
        ASSERT_NE(script.find("ALTER DATABASE SET DEFAULT CHARACTER SET WIN1252"), std::string::npos) << script;
        ASSERT_NE(script.find("COMMENT ON COLUMN T_ITEMS.NAME IS 'it''s a name'"), std::string::npos) << script;

        vtest::ProcessResult run = fb.RunIsql(db, script);
        ASSERT_EQ(run.exitCode, 0) << Dump(run) << "\n--- script\n" << script;

        // SET LIST ON prints each column as a name and value pair, so the checks below only search
        // the output for the expected values.
        vtest::ProcessResult check =
            fb.RunIsql(db, "SET LIST ON;\n"
                           "SELECT NAME AS ROW_NAME FROM T_ITEMS WHERE ID = 1;\n"
                           "SELECT RDB$DESCRIPTION AS TABLE_DESC FROM RDB$RELATIONS "
                           "WHERE RDB$RELATION_NAME = 'T_ITEMS';\n"
                           "SELECT RDB$DESCRIPTION AS PARAM_DESC FROM RDB$PROCEDURE_PARAMETERS "
                           "WHERE RDB$PROCEDURE_NAME = 'P_NEXT' AND RDB$PARAMETER_NAME = 'X';\n"
                           "SELECT RDB$CHARACTER_SET_NAME AS DB_CHARSET FROM RDB$DATABASE;\n"
                           "SELECT Y AS NEXT_Y FROM P_NEXT(41);\n");
        ASSERT_EQ(check.exitCode, 0) << Dump(check);
        EXPECT_NE(check.out.find("it's"), std::string::npos) << "the inserted row survives the CONNECT\n"
                                                             << Dump(check) << "\n--- script\n"
                                                             << script;
        EXPECT_NE(check.out.find("the items"), std::string::npos) << Dump(check);
        EXPECT_NE(check.out.find("input"), std::string::npos) << Dump(check);
        EXPECT_NE(check.out.find("WIN1252"), std::string::npos) << Dump(check);
        // The procedure returns X + 1, so P_NEXT(41) gives 42.
        EXPECT_NE(check.out.find("42"), std::string::npos) << Dump(check);
    }

    // All four objects start without an owner. SetUp links the structures and the list to the
    // tool.
    TVarenta tool{nullptr};
    TDBStructure master{nullptr};
    TDBStructure target{nullptr};
    TSQLExec list{nullptr};
};

TEST_F(Fb3Script, RunsWithIsqlWithoutGeneratedCommits) {
    tool.GenerateCOMMIT = false;
    RunAndCheck("script_autoddl.fdb");
}

TEST_F(Fb3Script, RunsWithIsqlWithGeneratedCommits) {
    tool.GenerateCOMMIT = true;
    RunAndCheck("script_commits.fdb");
}

// Each word Firebird 3 reserves beyond the word table is refused as a bare column name and accepted the way
// the tool writes it for a Firebird 3 target.
TEST_F(Fb3Script, Firebird3WordsAreQuotedWhereTheServerNeedsIt) {
    auto& fb = vtest::FirebirdSandbox::Get();
    const std::string db = fb.CreateDatabase("words.fdb");
    std::vector<std::string> words;
    // Only words from Fb3ReservedWordTable are tried. The assertion below keeps the test from
    // passing on an empty table.
    for (const char* w : Fb3ReservedWordTable()) words.emplace_back(w);
    ASSERT_FALSE(words.empty());

    // With BAIL OFF, isql goes on after each refused CREATE, so every word gets its own error in
    // one run.
    std::string bare = "SET BAIL OFF;\n";
    std::string quoted;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Each word gets its own table W_0, W_1 and so on. The count at the end finds them all by
        // the W_ prefix.
        const std::string table = "W_" + std::to_string(i);
        bare += "CREATE TABLE " + table + " (" + words[i] + " INTEGER);\n";
        quoted += "CREATE TABLE " + table + " (" + tool.QuoteName(words[i]) + " INTEGER);\n";
        // NeedQuote must agree with QuoteName for every word, since the written script relies on
        // both.
        EXPECT_TRUE(tool.NeedQuote(words[i])) << words[i];
    }
    vtest::ProcessResult refused = fb.RunIsql(db, bare);
    // Each refused word must show up in the error output as its own line, with a leading dash.
    for (const std::string& w : words)
        EXPECT_NE(refused.err.find("-" + w + "\n"), std::string::npos) << w << " was not refused\n" << Dump(refused);

    // The COMMIT makes the new tables visible to the separate isql session that counts them.
    vtest::ProcessResult accepted = fb.RunIsql(db, quoted + "COMMIT;\n");
    ASSERT_EQ(accepted.exitCode, 0) << Dump(accepted);
    vtest::ProcessResult count = fb.RunIsql(db, "SET LIST ON;\nSELECT COUNT(*) AS MADE FROM RDB$RELATION_FIELDS "
                                                "WHERE RDB$RELATION_NAME STARTING WITH 'W_';\n");
    const std::size_t at = count.out.find("MADE");
    ASSERT_NE(at, std::string::npos) << Dump(count);
    // Each table has exactly one column, so the field count must equal the number of words. The
    // number follows the four letters of MADE, and stoul skips the spaces before it.
    EXPECT_EQ(std::stoul(count.out.substr(at + 4)), words.size()) << Dump(count);
}

} // namespace
} // namespace varenta
