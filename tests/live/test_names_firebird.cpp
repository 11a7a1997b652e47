// Names and texts as users write them, read live: apostrophes in names bound as parameters, words Firebird 3
// does not reserve, texts outside ASCII in the connection's character set, and source line breaks of every kind.
#include <gtest/gtest.h>

#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"
#include "engine/model/CtrData.h"
#include "engine/model/DbObj.h"
#include "engine/model/ExcData.h"
#include "engine/model/FldData.h"
#include "engine/model/IdxData.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/UdfData.h"
#include "tests/live/LiveFixture.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"

using namespace varenta;

namespace {

// The script gives names with apostrophes inside double quotes, KEY and TYPE as plain names,
// string literals with doubled quotes, and a packaged procedure PP beside a standalone PP. The
// server stores each literal unquoted, so 'it''''s' is stored as it''s and '''''' is stored as ''.
const char* const kDdl = R"(
CREATE TABLE "T'Q" ("A'B" INTEGER NOT NULL, "C" INTEGER);
CREATE INDEX "IX'Q" ON "T'Q" ("A'B", "C");
ALTER TABLE "T'Q" ADD CONSTRAINT "UQ'C" UNIQUE ("C") USING INDEX "UQ'IX";
DECLARE EXTERNAL FUNCTION "F'Q" INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'f' MODULE_NAME 'm''q';
CREATE TABLE KEY (TYPE VARCHAR(10) DEFAULT 'it''s', "KEY" INTEGER);
COMMENT ON TABLE KEY IS 'Привет, O''Brien';
DECLARE EXTERNAL FUNCTION F_NULLS CSTRING(20) NULL, INTEGER NULL, INTEGER RETURNS INTEGER BY VALUE
  ENTRY_POINT 'f' MODULE_NAME 'm';
COMMENT ON EXTERNAL FUNCTION F_NULLS IS 'it''''s';
COMMENT ON COLUMN KEY.TYPE IS '''''';
CREATE EXCEPTION E_RU 'Ошибка ''x''';
SET TERM ^ ;
CREATE PROCEDURE "P'Q" (TYPE VARCHAR(10)) RETURNS (KEY VARCHAR(20)) AS
BEGIN
  KEY = 'Привет';
  SUSPEND;
END^
CREATE PROCEDURE PP (X INTEGER) AS BEGIN END^
CREATE PACKAGE PK AS BEGIN
  PROCEDURE PP (A INTEGER, B INTEGER) RETURNS (C INTEGER);
END^
CREATE PACKAGE BODY PK AS BEGIN
  PROCEDURE PP (A INTEGER, B INTEGER) RETURNS (C INTEGER) AS BEGIN C = A + B; SUSPEND; END
END^
SET TERM ; ^
)";

const std::string& NamesDb() {
    // The lambda runs once, on the first call, and every later call returns the same path. Tests
    // that open the database by path therefore share one database, created with the script and the
    // three procedures below.
    static const std::string path = [] {
        const std::string db = vtest::FirebirdSandbox::Get().CreateDatabase("names.fdb", 3, "UTF8", 8192, kDdl);
        // Bodies with exactly these breaks: isql would add its own LF to each line.
        auto connection = vtest::LiveDatabase(db);
        connection->Open();
        // The transaction is bound to the opened connection, and the query to both. The connection
        // must be open before StartTransaction.
        TDACTransaction transaction(nullptr);
        transaction.SetDefaultDatabase(connection.get());
        transaction.StartTransaction();
        TDACQuery ddl(nullptr);
        ddl.SetDatabase(connection.get());
        ddl.SetTransaction(&transaction);
        // Each procedure text is run as one statement through the query, so its CR, LF or CRLF
        // breaks reach the server exactly as written.
        for (const char* text :
             {"CREATE PROCEDURE P_LF AS\nBEGIN\n  EXIT;\nEND", "CREATE PROCEDURE P_CR AS\rBEGIN\r  EXIT;\rEND",
              "CREATE PROCEDURE P_CRLF AS\r\nBEGIN\r\n  EXIT;\r\nEND"}) {
            // Clearing first leaves only the current text in the query; without it the second run
            // would send both procedures together.
            ddl.SQL().Clear();
            ddl.SQL().Add(text);
            ddl.ExecQuery();
        }
        // The three procedures are committed before the connection closes, so later reads see
        // them.
        transaction.Commit();
        connection->Close();
        return db;
    }();
    return path;
}

class NamesRead : public ::testing::Test {
protected:
    // VTEST_REQUIRE_FIREBIRD runs before each test of this fixture.
    void SetUp() override { VTEST_REQUIRE_FIREBIRD(); }
};

TEST_F(NamesRead, NamesWithApostrophesAreBoundNotSpliced) {
    auto read = vtest::ReadLive(NamesDb(), {"lc_ctype=UTF8"});
    ASSERT_TRUE(read->result) << read->errors.front();
    const TObjs& objs = read->Objs();
    const TIdxData* index = objs.FindIndex("IX'Q");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->TableName, "T'Q");
    // Segments come in index order, each followed by CRLF.
    EXPECT_EQ(index->Segments.Text(), "A'B\r\nC\r\n");
    const TUdfData* function = objs.FindFunction("F'Q");
    ASSERT_NE(function, nullptr);
    // The script's 'm''q' is read back with one apostrophe.
    EXPECT_EQ(function->ModuleName, "m'q");
    ASSERT_EQ(function->Arguments.Count(), 1);
    EXPECT_EQ(function->Argument(0)->FieldType, ftcInteger);
    EXPECT_TRUE(function->Result->ByValue);
    const TPrcData* procedure = objs.FindProcedure("P'Q");
    ASSERT_NE(procedure, nullptr);
    ASSERT_EQ(procedure->InParams.Count(), 1);
    EXPECT_EQ(procedure->InParam(0)->ObjName, "TYPE");
    EXPECT_EQ(procedure->OutParam(0)->ObjName, "KEY");
    const TFldData* type = objs.FindTableField("KEY", "TYPE");
    ASSERT_NE(type, nullptr);
    // A default value keeps its SQL literal form, doubled quote included, unlike the descriptions
    // checked below.
    EXPECT_EQ(std::string(type->DefaultValue), "'it''s'");
    EXPECT_NE(objs.FindTableField("KEY", "KEY"), nullptr);
}

// A description holds what the server stores, two quotes in a row included; an argument declared NULL keeps it.
TEST_F(NamesRead, DescriptionsAndNullArgumentsAsStored) {
    auto read = vtest::ReadLive(NamesDb(), {"lc_ctype=UTF8"});
    ASSERT_TRUE(read->result) << read->errors.front();
    const TObjs& objs = read->Objs();
    const TUdfData* function = objs.FindFunction("F_NULLS");
    ASSERT_NE(function, nullptr);
    // The stored it''s is returned as is: the reader does not undouble it.
    EXPECT_EQ(std::string(function->Description), "it''s");
    EXPECT_EQ(std::string(objs.FindTableField("KEY", "TYPE")->Description), "''");
    ASSERT_EQ(function->Arguments.Count(), 3);
    EXPECT_TRUE(function->Argument(0)->PassNull);
    EXPECT_TRUE(function->Argument(1)->PassNull);
    EXPECT_FALSE(function->Argument(2)->PassNull);
    // The definition joins the arguments with commas and no spaces, and keeps each NULL marker.
    EXPECT_NE(function->GetDefinition().find("CSTRING(20) NULL,INTEGER NULL,INTEGER\r\n"), std::string::npos)
        << function->GetDefinition();
}

// A packaged procedure may share a standalone procedure's name: its parameters belong to the package.
TEST_F(NamesRead, AStandaloneProcedureTakesNoParameterOfAPackagedOneOfItsName) {
    auto read = vtest::ReadLive(NamesDb(), {"lc_ctype=UTF8"});
    ASSERT_TRUE(read->result) << read->errors.front();
    const TPrcData* procedure = read->Objs().FindProcedure("PP");
    ASSERT_NE(procedure, nullptr);
    // The packaged PP has parameters A, B and C. One input X and no outputs show that none of them
    // was attached to the standalone PP.
    ASSERT_EQ(procedure->InParams.Count(), 1);
    EXPECT_EQ(std::string(procedure->InParam(0)->ObjName), "X");
    EXPECT_EQ(procedure->OutParams.Count(), 0);
}

// The description and body arrive in the connection's set; an exception message as stored (UTF-8 here).
TEST_F(NamesRead, TextsOutsideAsciiArriveInTheConnectionCharacterSet) {
    struct Case {
        const char* line;
        std::string description;
        std::string body;
    };
    const std::string utf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    const std::string win1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
    // The description and body follow the connection's character set: the bytes are the same under
    // UTF8 and NONE and different under WIN1251. The exception message is expected as the same
    // bytes in all three cases.
    const Case cases[] = {
        {"lc_ctype=UTF8", utf8, utf8},
        {"lc_ctype=WIN1251", win1251, win1251},
        {"lc_ctype=NONE", utf8, utf8},
    };
    for (const Case& c : cases) {
        auto read = vtest::ReadLive(NamesDb(), {c.line});
        ASSERT_TRUE(read->result) << c.line << ": " << read->errors.front();
        const TObjs& objs = read->Objs();
        // The apostrophe of O'Brien arrives single, as stored.
        EXPECT_EQ(std::string(objs.FindTable("KEY")->Description), c.description + ", O'Brien") << c.line;
        EXPECT_NE(objs.FindProcedure("P'Q")->Body.find("KEY = '" + c.body + "';"), std::string::npos) << c.line;
        EXPECT_EQ(objs.FindException("E_RU")->Message, "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 'x'")
            << c.line;
    }
}

// A body is read as the server stores it: an update made from it gives the target the same bytes.
TEST_F(NamesRead, EveryKindOfLineBreakIsReadAsStored) {
    auto read = vtest::ReadLive(NamesDb(), {"lc_ctype=UTF8"});
    ASSERT_TRUE(read->result) << read->errors.front();
    // Each expected body starts at BEGIN, after AS and the line break that follows it.
    const std::pair<const char*, const char*> cases[] = {
        {"P_LF", "BEGIN\n  EXIT;\nEND"},
        {"P_CR", "BEGIN\r  EXIT;\rEND"},
        {"P_CRLF", "BEGIN\r\n  EXIT;\r\nEND"},
    };
    for (const auto& [name, body] : cases) {
        const TPrcData* procedure = read->Objs().FindProcedure(name);
        ASSERT_NE(procedure, nullptr) << name;
        EXPECT_EQ(procedure->Body, body) << name;
    }
}

TEST_F(NamesRead, AnEmptyDatabaseGivesOnlyItsCharacterSetAndConnectionValues) {
    // A copy of the template the names database was made from.
    NamesDb();
    vtest::TempDir dir;
    const std::string path = vtest::FirebirdSandbox::Get().CopyEmptyDatabase(dir.path() + "/empty.fdb", 3, "UTF8");
    auto read = vtest::ReadLive(path);
    ASSERT_TRUE(read->result) << read->errors.front();
    const TObjs& objs = read->Objs();
    EXPECT_EQ(objs.DbCharSet, "UTF8");
    EXPECT_EQ(objs.SqlDialect, 3);
    // Twelve object lists are checked, and each must be empty.
    for (const plat::TStringList* list : {&objs.Udf, &objs.Dmn, &objs.Tbl, &objs.Viw, &objs.Gnr, &objs.Prc, &objs.Trg,
                                          &objs.Idx, &objs.Exc, &objs.Ctr, &objs.Rol, &objs.Gnt})
        EXPECT_EQ(list->Count(), 0);
}

} // namespace

namespace {

// Constraint names and index names with apostrophes are bound, and the clause quotes the index name.
TEST_F(NamesRead, AUniqueKeyOnAnIndexWithAnApostrophe) {
    auto read = vtest::ReadLive(NamesDb(), {"lc_ctype=UTF8"});
    ASSERT_TRUE(read->result) << read->errors.front();
    const TObjs& objs = read->Objs();
    // The whole database is expected to yield exactly one constraint, the unique key UQ'C.
    ASSERT_EQ(objs.Ctr.Count(), 1);
    const auto* key = objs.Ctr.ObjectAs<TCtrData>(0);
    EXPECT_EQ(key->ConstraintName, "UQ'C");
    EXPECT_EQ(key->TableName, "T'Q");
    EXPECT_EQ(key->KeyFields.Text(), "C\r\n");
    // The index name is put in double quotes because of its apostrophe, and the apostrophe stays
    // single inside them.
    EXPECT_EQ(key->IndexClause, "USING INDEX \"UQ'IX\"");
}

} // namespace
