// Grants as isql-fb -x writes them (one statement per column privilege, TO USER, TO ROLE, grant options apart):
// the extract of a database holding them reads back as exactly the privilege rows the server keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/GntData.h"
#include "tests/parsers/ParseRig.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace vtest {
namespace {

using namespace varenta;

// Every privilege form the reader keeps apart, with names that need quotes. Not here: a table privilege and a
// column privilege of one kind to one grantee, of which isql-fb -x writes only the column one.
const char* const Ddl = R"(CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER, B INTEGER, "c d" INTEGER);
CREATE TABLE "it's" (ID INTEGER NOT NULL);
CREATE ROLE R1;
GRANT UPDATE (B, A), REFERENCES ("c d") ON T TO U1;
GRANT UPDATE (A) ON T TO U2 WITH GRANT OPTION;
GRANT UPDATE (B) ON T TO U2;
GRANT SELECT, UPDATE (B) ON T TO ROLE R1;
GRANT SELECT ON T TO U3 WITH GRANT OPTION;
GRANT UPDATE, INSERT ON T TO U3;
GRANT REFERENCES (A) ON T TO U3 WITH GRANT OPTION;
GRANT UPDATE (ID) ON "it's" TO "it's";
GRANT DELETE ON "it's" TO PUBLIC;
GRANT R1 TO U4 WITH ADMIN OPTION;
COMMIT;
)";

const char* const PrivilegeRows = R"(SET HEADING OFF;
SELECT 'ROW ' || TRIM(RDB$RELATION_NAME) || '|' || TRIM(RDB$USER) || '|' || RDB$USER_TYPE || '|' ||
       TRIM(RDB$PRIVILEGE) || '|' || RDB$GRANT_OPTION || '|' || COALESCE(TRIM(RDB$FIELD_NAME), '')
  FROM RDB$USER_PRIVILEGES WHERE RDB$USER <> 'SYSDBA' AND RDB$RELATION_NAME NOT STARTING WITH 'RDB$'
   AND RDB$RELATION_NAME NOT STARTING WITH 'MON$' AND RDB$RELATION_NAME NOT STARTING WITH 'SEC$';
)";

std::vector<std::string> ServerRows(const std::string& Output) {
    std::vector<std::string> rows;
    std::istringstream in(Output);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (line.rfind("ROW ", 0) == 0) rows.push_back(line.substr(4));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The reader's grants as the server's rows: one per privilege and column; a membership is privilege M.
std::vector<std::string> ReaderRows(TObjs& Objs) {
    const struct {
        plat::Byte Bit;
        const char* Letter;
    } letters[] = {{gpDelete, "D"}, {gpInsert, "I"},     {gpSelect, "S"},
                   {gpUpdate, "U"}, {gpReferences, "R"}, {gpExecute, "X"}};
    std::vector<std::string> rows;
    for (plat::Integer i = 0; i < Objs.Gnt.Count(); ++i) {
        auto* g = Objs.Gnt.ObjectAs<TGntData>(i);
        const std::string head = g->ObjectName + "|" + g->Grantee + "|" + std::to_string(g->GranteeType) + "|";
        const std::string option = std::to_string(g->ObjectType == gtRole && g->GrantOption ? 2 : g->GrantOption);
        if (g->ObjectType == gtRole) {
            rows.push_back(head + "M|" + option + "|");
            continue;
        }
        for (const auto& l : letters) {
            if (!(g->Privileges & l.Bit)) continue;
            if (g->Columns.empty()) rows.push_back(head + l.Letter + "|" + option + "|");
            for (const std::string& column : g->Columns) rows.push_back(head + l.Letter + "|" + option + "|" + column);
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST(GrantsExtract, ReadBackAsTheServerKeepsThem) {
    VTEST_REQUIRE_FIREBIRD();
    TempDir dir("varenta-grants-extract-");
    auto& box = FirebirdSandbox::Get();
    const std::string db = box.CopyEmptyDatabase(dir.path() + "/g.fdb");
    const ProcessResult built = box.RunIsql(db, std::string(Ddl) + PrivilegeRows);
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    const std::vector<std::string> server = ServerRows(built.out);
    ASSERT_FALSE(server.empty()) << built.out;

    const ProcessResult x = RunProcess({"isql-fb", "-x", "-user", "SYSDBA", db}, "", std::chrono::seconds(60));
    ASSERT_EQ(x.exitCode, 0) << x.err;
    ParseRig rig;
    ASSERT_TRUE(rig.Run(x.out, "extract.sql")) << rig.FirstError() << "\n" << x.out;
    EXPECT_EQ(ReaderRows(rig.Objs()), server) << x.out;
    // The extract has the grantee forms this test is about; should isql-fb write others, they are read above.
    for (const char* form : {"GRANT UPDATE (A) ON T TO USER U1;", "TO ROLE R1;", "WITH GRANT OPTION;"})
        EXPECT_NE(x.out.find(form), std::string::npos) << form << "\n" << x.out;

    // The script that built the database reads as the same rows.
    ParseRig script;
    ASSERT_TRUE(script.Run(Ddl, "ddl.sql")) << script.FirstError();
    EXPECT_EQ(ReaderRows(script.Objs()), server);
}

} // namespace
} // namespace vtest
