// Keys declared without a name, as a script source knows them, dropped on a real Firebird 3 database by the name
// the server gave them: a table name holding both kinds of quote, a unique key told apart from another unique key
// of its table by its fields in order, foreign keys told apart by their fields and referenced table, a primary key
// whose foreign key goes first and comes back; in dialect 3 and dialect 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "engine/script/SQLExec.h"
#include "tests/engine/KeyRig.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"

namespace vtest {
namespace {

using namespace varenta;

// The keys of the user tables: table, kind, name when the script gave one, fields in order.
const char* const KeyRows = R"(SET HEADING OFF;
SELECT 'KEY ' || TRIM(c.RDB$RELATION_NAME) || '|' || TRIM(c.RDB$CONSTRAINT_TYPE) || '|' ||
       IIF(c.RDB$CONSTRAINT_NAME STARTING WITH 'INTEG_', '', TRIM(c.RDB$CONSTRAINT_NAME)) || '|' ||
       (SELECT LIST(TRIM(o.RDB$FIELD_NAME), ',') FROM (SELECT s.RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS s
         WHERE s.RDB$INDEX_NAME = c.RDB$INDEX_NAME ORDER BY s.RDB$FIELD_POSITION) o)
  FROM RDB$RELATION_CONSTRAINTS c
 WHERE c.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY')
   AND c.RDB$RELATION_NAME NOT STARTING WITH 'RDB$' AND c.RDB$RELATION_NAME NOT STARTING WITH 'MON$'
   AND c.RDB$RELATION_NAME NOT STARTING WITH 'SEC$';
)";

std::vector<std::string> Rows(const std::string& Output) {
    std::vector<std::string> rows;
    std::istringstream in(Output);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (line.rfind("KEY ", 0) == 0) rows.push_back(line.substr(4));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

class KeyLookup : public ::testing::TestWithParam<int> {};

TEST_P(KeyLookup, KeysWithoutANameAreDroppedByTheServersName) {
    VTEST_REQUIRE_FIREBIRD();
    const int dialect = GetParam();
    // Dialect 1 has no quoted names.
    const std::string q = dialect == 3 ? "q\"t'x" : "Q";
    const std::string qSql = dialect == 3 ? "\"q\"\"t'x\"" : "Q";
    TempDir dir("varenta-key-lookup-");
    auto& box = FirebirdSandbox::Get();
    const std::string db = box.CopyEmptyDatabase(dir.path() + "/t.fdb", dialect);
    const std::string ddl =
        "SET SQL DIALECT " + std::to_string(dialect) + ";\n" + "CREATE TABLE " + qSql +
        " (ID INTEGER NOT NULL, A INTEGER NOT NULL, B INTEGER NOT NULL, PRIMARY KEY (ID), UNIQUE (B, A), UNIQUE "
        "(A));\n" +
        "CREATE TABLE C (ID INTEGER, QA INTEGER, QB INTEGER);\n" +
        "ALTER TABLE C ADD FOREIGN KEY (QB, QA) REFERENCES " + qSql + " (B, A);\n" +
        "ALTER TABLE C ADD FOREIGN KEY (QA) REFERENCES " + qSql + " (A);\n" +
        "ALTER TABLE C ADD FOREIGN KEY (ID) REFERENCES " + qSql + " (ID);\n" + "INSERT INTO " + qSql +
        " VALUES (1, 2, 3);\nINSERT INTO C VALUES (1, 2, 3);\nCOMMIT;\n";
    const ProcessResult built = box.RunIsql(db, ddl);
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;

    KeyRig rig({coPrimaryKey, coForeignKey, coUnique, coCheck}, st_FireBird_3x);
    rig.T().DatabaseName = db;
    for (TObjs* side : {&rig.M(), &rig.T()}) side->SqlDialect = dialect;
    // The target as a script reader reads the DDL: no key has a name.
    AddKey(rig.T(), ckPrimaryKey, q, {"ID"});
    AddKey(rig.T(), ckUnique, q, {"B", "A"});
    AddKey(rig.T(), ckUnique, q, {"A"});
    AddKey(rig.T(), ckForeignKey, "C", {"QB", "QA"}, "", q, {"B", "A"});
    AddKey(rig.T(), ckForeignKey, "C", {"QA"}, "", q, {"A"});
    AddKey(rig.T(), ckForeignKey, "C", {"ID"}, "", q, {"ID"});
    // The master names the primary key, drops the unique key on (B, A) and the foreign key on it, keeps the rest.
    AddKey(rig.M(), ckPrimaryKey, q, {"ID"}, "PK_Q");
    AddKey(rig.M(), ckUnique, q, {"A"});
    AddKey(rig.M(), ckForeignKey, "C", {"QA"}, "", q, {"A"});
    AddKey(rig.M(), ckForeignKey, "C", {"ID"}, "", q, {"ID"});
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Warned(), Warnings{});
    plat::TStringList lines;
    rig.tool.SQLExec()->GetScript(lines, true);
    const std::string script = lines.Text();
    WriteTextFile(dir.path() + "/update.sql", script);

    const ProcessResult applied =
        RunProcess({"env", "ISC_USER=SYSDBA", "isql-fb", "-q", "-bail", "-i", dir.path() + "/update.sql"}, "",
                   IsqlOptions().timeout);
    ASSERT_EQ(applied.exitCode, 0) << applied.out << applied.err << "\n" << script;
    const ProcessResult keys = box.RunIsql(db, KeyRows);
    ASSERT_EQ(keys.exitCode, 0) << keys.err;
    const std::vector<std::string> expected = {"C|FOREIGN KEY||ID", "C|FOREIGN KEY||QA", q + "|PRIMARY KEY|PK_Q|ID",
                                               q + "|UNIQUE||A"};
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Rows(keys.out), sorted) << script;
}

INSTANTIATE_TEST_SUITE_P(Dialects, KeyLookup, ::testing::Values(3, 1), [](const ::testing::TestParamInfo<int>& info) {
    return "Dialect" + std::to_string(info.param);
});

} // namespace
} // namespace vtest
