// The InterBase/Firebird DDL reader: statement forms with their goldens, keyword demotion, error texts, edge
// cases and the faults of the reader that are mended.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/model/CtrData.h"
#include "engine/model/DmnData.h"
#include "engine/model/ExcData.h"
#include "engine/model/GnrData.h"
#include "engine/model/GntData.h"
#include "engine/model/IdxData.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"
#include "tests/parsers/ParseRig.h"

using namespace varenta;

namespace {

// ---------------------------------------------------------------------------------------------------------
// One fixture per statement form, each with its golden census.

const char* const Fixtures[] = {
    "header",  "connect",    "domains",    "tables",         "alter_table",  "duplicate_primary_key",
    "indices", "generators", "exceptions", "procedures",     "triggers",     "views",
    "grants",  "functions",  "describe",   "set_statements", "set_term_bang"};

// This list, unlike RealDdl, also holds connect, duplicate_primary_key and describe. These forms
// are read here but never run on a server.
class FixtureCensus : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureCensus, ReadsWithoutErrorAndMatchesItsGolden) {
    const std::string name = GetParam();
    vtest::ParseRig rig;
    const std::string text = vtest::ReadFile(vtest::ParserTestsDir() + "/fixtures/" + name + ".sql");
    // An empty text would read without error, as AnEmptyScriptMakesNothing shows, so a missing
    // fixture must fail here instead of passing vacuously.
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(rig.Run(text, name + ".sql")) << rig.FirstError();
    // FirstError yields the text "no error" when nothing was recorded, so this pins a clean read
    // beyond Run's verdict.
    EXPECT_EQ(rig.FirstError(), "no error");
    // Check returns the model's consistency findings; an empty list is the expected state after
    // every fixture.
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
    // CompareGolden returns an empty string on a match. The census must equal the golden file of
    // the same name.
    EXPECT_EQ(vtest::CompareGolden(vtest::ParserTestsDir() + "/golden/" + name + ".census", rig.Census()), "");
}

INSTANTIATE_TEST_SUITE_P(Forms, FixtureCensus, ::testing::ValuesIn(Fixtures));

// The statements of the fixtures that the goldens pin, looked at one by one.
class Forms : public ::testing::Test {
protected:
    vtest::ParseRig rig;
    // ASSERT_TRUE inside this void helper only returns from the helper. A test that calls Read
    // goes on after a failed read, but the failure is still recorded.
    void Read(const std::string& Name) {
        ASSERT_TRUE(rig.Run(vtest::ReadFile(vtest::ParserTestsDir() + "/fixtures/" + Name + ".sql"), Name + ".sql"))
            << rig.FirstError();
    }
};

TEST_F(Forms, ABodyBetweenSetTermKeepsItsSemicolons) {
    Read("procedures");
    TPrcData* p = rig.Objs().FindProcedure("P_ADD");
    ASSERT_NE(p, nullptr);
    // The body starts right at the DECLARE that follows AS; 26 is the length of "DECLARE VARIABLE
    // V INTEGER".
    EXPECT_EQ(p->Body.substr(0, 26), "DECLARE VARIABLE V INTEGER");
    // Under SET TERM the semicolons inside the body, including the one inside a string literal,
    // belong to the body and do not end the statement.
    EXPECT_NE(p->Body.find("IF (Y = ';') THEN R = 0;"), std::string::npos);
    // The stored body ends with END, without the terminator that followed it.
    EXPECT_EQ(p->Body.substr(p->Body.size() - 3), "END");
    ASSERT_EQ(p->InParams.Count(), 2);
    // Parameter indices count from zero, so index 1 is the second of the two input parameters.
    EXPECT_EQ(p->InParam(1)->CharSet, "UTF8");
    ASSERT_EQ(p->OutParams.Count(), 2);
    EXPECT_EQ(p->OutParam(1)->Precision, 15);
    TPrcData* altered = rig.Objs().FindProcedure("P_NOTHING");
    ASSERT_NE(altered, nullptr);
    EXPECT_EQ(altered->InParams.Count(), 1) << "ALTER PROCEDURE replaces the parameters";
    EXPECT_NE(altered->Body.find("INSERT INTO T"), std::string::npos);
    // After the fixture's bodies the terminator is ';' again, and the model reports that
    // terminator.
    EXPECT_EQ(rig.Objs().TermString, ";");
}

// Name and page size come from a database header that sits in a comment. The generator shows that
// statements after the header are still read.
TEST_F(Forms, ACommentedDatabaseHeaderGivesNameAndPageSize) {
    Read("header");
    EXPECT_EQ(rig.Objs().DatabaseName, "x.fdb");
    EXPECT_EQ(rig.Objs().PageSize, 4096);
    EXPECT_NE(rig.Objs().FindGenerator("G"), nullptr);
}

// Each field of the connection data comes from the CONNECT and CREATE DATABASE clauses of the
// fixture.
TEST_F(Forms, ConnectAndCreateDatabaseFillTheConnectionData) {
    Read("connect");
    EXPECT_EQ(rig.Objs().DatabaseName, "second.fdb");
    EXPECT_EQ(rig.Objs().UserName, "SYSDBA");
    EXPECT_EQ(rig.Objs().Password, "pw");
    EXPECT_EQ(rig.Objs().RoleName, "READER");
    EXPECT_EQ(rig.Objs().PageSize, 8192);
    EXPECT_EQ(rig.Objs().DbCharSet, "WIN1252");
}

// SET NAMES is the set the script's texts are written in, DEFAULT CHARACTER SET the database's default: a column
// that names no set takes the database's, whichever of the two comes first.
TEST(CharacterSets, SetNamesAndTheDatabaseDefaultAreKeptApart) {
    // Both orders of the two statements must give the same result, so neither statement may
    // overwrite the other's value.
    for (const bool namesFirst : {true, false}) {
        SCOPED_TRACE(namesFirst ? "SET NAMES first" : "CREATE DATABASE first");
        const std::string names = "SET NAMES UTF8;\n";
        const std::string create = "CREATE DATABASE 'x.fdb' DEFAULT CHARACTER SET WIN1251;\n";
        vtest::ParseRig rig;
        ASSERT_TRUE(rig.Run((namesFirst ? names + create : create + names) +
                            "CREATE TABLE T (A VARCHAR(5), B VARCHAR(5) CHARACTER SET OCTETS);\n"))
            << rig.FirstError();
        EXPECT_EQ(rig.Objs().TextCharSet, "UTF8");
        EXPECT_EQ(rig.Objs().DbCharSet, "WIN1251");
        // A names no set, so it takes the database default WIN1251 and not the script's UTF8.
        EXPECT_EQ(rig.Objs().FindTableField("T", "A")->CharSet, "WIN1251");
        EXPECT_EQ(rig.Objs().FindTableField("T", "B")->CharSet, "OCTETS");
    }
    vtest::ParseRig names;
    ASSERT_TRUE(names.Run("SET NAMES WIN1251;\nCREATE TABLE T (A VARCHAR(5));\n")) << names.FirstError();
    EXPECT_EQ(names.Objs().DbCharSet, "") << "a script's connection set says nothing of the database's default";
    // With no database default, a column without its own set keeps an empty CharSet.
    EXPECT_EQ(names.Objs().FindTableField("T", "A")->CharSet, "");
}

// The SET NAMES among the head's statements (SET, CONNECT, CREATE DATABASE, COMMIT) says how the whole text is
// read: into UTF-8 from a set, or as its bytes for NONE, OCTETS and a script that names none. Words in comments
// and literals are no statements.
TEST(CharacterSets, TheSetNamesOfTheHeadDecidesHowTheTextIsRead) {
    struct Case {
        const char* trace;
        std::string text;
        const char* textCharSet;
        // Each case pairs a script with the TextCharSet it must yield and the table name as the
        // model must store it, decoded or as raw bytes.
        std::string table; // the table's name as read
    };
    // A quoted table name written as single raw bytes rather than UTF-8. Each case decides whether
    // these bytes are decoded or kept.
    const std::string cp1251 = "\"\xD2\xE0\xE1\"";
    // In "after connect and comments" only the lower-case statement is real. The same words in a
    // block comment, a CONNECT literal and a line comment are ignored. "in a comment only"
    // therefore leaves TextCharSet empty and the bytes undecoded.
    const Case cases[] = {
        {"names first", "SET NAMES WIN1251;\nCREATE TABLE " + cp1251 + " (A INTEGER);\n", "UTF8", "Таб"},
        {"after connect and comments",
         "/* Header: SET NAMES KOI8R; */\nSET SQL DIALECT 3;\nCONNECT 'SET NAMES KOI8R';\n"
         "-- SET NAMES KOI8R;\nCOMMIT;\nset names win1251;\nCREATE TABLE " +
             cp1251 + " (A INTEGER);\n",
         "UTF8", "Таб"},
        {"in a comment only", "/* SET NAMES WIN1251; */\nCREATE TABLE " + cp1251 + " (A INTEGER);\n", "",
         "\xD2\xE0\xE1"},
        {"none", "SET NAMES NONE;\nCREATE TABLE " + cp1251 + " (A INTEGER);\n", "NONE", "\xD2\xE0\xE1"},
        {"octets", "SET NAMES OCTETS;\nCREATE TABLE " + cp1251 + " (A INTEGER);\n", "OCTETS", "\xD2\xE0\xE1"},
        {"utf8", "SET NAMES UTF8;\nCREATE TABLE \"Таб\" (A INTEGER);\n", "UTF8", "Таб"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        vtest::ParseRig rig;
        ASSERT_TRUE(rig.Run(c.text)) << rig.FirstError();
        EXPECT_EQ(rig.Objs().TextCharSet, c.textCharSet);
        // On failure the census shows under which name the table was actually stored.
        EXPECT_NE(rig.Objs().FindTable(c.table), nullptr) << rig.Census();
    }

    // Past the head the text has been read: a SET NAMES there of another set is an error, of the same set none.
    vtest::ParseRig later;
    EXPECT_FALSE(later.Run("CREATE TABLE T (A INTEGER);\nSET NAMES WIN1251;\n"));
    // rfind with start 0 is a starts-with test: the error must sit on the second script line,
    // where the late SET NAMES stands.
    EXPECT_EQ(later.FirstError().rfind("2:", 0), 0u) << later.FirstError();
    // A script whose head names no set counts as read as NONE, which is why the message names
    // NONE.
    EXPECT_NE(later.FirstError().find(" SET NAMES WIN1251 after the script's text was read as NONE"), std::string::npos)
        << later.FirstError();
    vtest::ParseRig same;
    // Repeating the head's own set after the head is accepted.
    EXPECT_TRUE(same.Run("SET NAMES NONE;\nCREATE TABLE T (A INTEGER);\nSET NAMES NONE;\n")) << same.FirstError();
}

// A message is stored as the bytes the connection sends: a script's own in its set (not decoded), a hex
// literal's as written.
TEST(CharacterSets, ExceptionMessagesKeepTheScriptsBytes) {
    struct Case {
        const char* trace;
        std::string text;
        // The message expected in the model, byte for byte.
        std::string message;
    };
    // In the WIN1251 case the doubled quotes collapse to single ones while the other bytes stay
    // undecoded. The hex case stores the bytes as written whatever SET NAMES says, and an empty
    // hex literal gives an empty message.
    const Case cases[] = {
        {"WIN1251", "SET NAMES WIN1251;\nCREATE EXCEPTION E '\xCE\xF8 ''\xE8''';\n", "\xCE\xF8 '\xE8'"},
        {"KOI8R", "SET NAMES KOI8R;\nCREATE EXCEPTION E '\xEF\xDB';\n", "\xEF\xDB"},
        {"UTF8", "SET NAMES UTF8;\nCREATE EXCEPTION E 'Ош';\n", "Ош"},
        {"no set", "CREATE EXCEPTION E '\xCE\xF8';\n", "\xCE\xF8"},
        {"hex", "SET NAMES WIN1251;\nCREATE OR ALTER EXCEPTION E x'D09Ed18827';\n", "Ош'"},
        {"empty hex", "CREATE EXCEPTION E X'';\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        vtest::ParseRig rig;
        ASSERT_TRUE(rig.Run(c.text)) << rig.FirstError();
        TExcData* e = rig.Objs().FindException("E");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Message, c.message);
    }
    vtest::ParseRig odd;
    // An odd count of hex digits cannot form whole bytes and is reported with the literal as
    // written.
    EXPECT_FALSE(odd.Run("CREATE EXCEPTION E x'D09';\n"));
    EXPECT_NE(odd.FirstError().find(" Invalid hexadecimal string: x'D09'"), std::string::npos) << odd.FirstError();
}

// A COLLATE is kept where it is the field's own: another than its set's default, or than its domain's.
TEST(CharacterSets, ACollationIsKeptWhereItIsTheFieldsOwn) {
    vtest::ParseRig rig;
    ASSERT_TRUE(rig.Run("CREATE DOMAIN D_BIN VARCHAR(10) CHARACTER SET UTF8;\n"
                        "CREATE DOMAIN D_CI VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI;\n"
                        "CREATE TABLE T (\n"
                        "  OWN VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI,\n"
                        "  OWN_DEFAULT VARCHAR(10) CHARACTER SET UTF8 COLLATE UTF8,\n"
                        "  DOM_CI D_BIN COLLATE UNICODE_CI,\n"
                        "  DOM_SAME D_CI COLLATE UNICODE_CI,\n"
                        "  DOM_BIN D_CI NOT NULL COLLATE UTF8,\n"
                        "  DOM_PLAIN D_CI);\n"))
        << rig.FirstError();
    // OWN_DEFAULT names its set's default collation, so nothing is kept. DOM_SAME repeats its
    // domain's collation and is also dropped. DOM_BIN is kept even though it equals the set's
    // default, because it differs from the domain's UNICODE_CI.
    const std::vector<std::pair<const char*, const char*>> expected = {{"OWN", "UNICODE_CI"},    {"OWN_DEFAULT", ""},
                                                                       {"DOM_CI", "UNICODE_CI"}, {"DOM_SAME", ""},
                                                                       {"DOM_BIN", "UTF8"},      {"DOM_PLAIN", ""}};
    for (const auto& [field, collation] : expected)
        EXPECT_EQ(rig.Objs().FindTableField("T", field)->OwnCollation(), collation) << field;
    // The domain itself still keeps its collation in its field data.
    EXPECT_EQ(rig.Objs().FindDomain("D_CI")->FieldData->Collation, "UNICODE_CI");
}

TEST_F(Forms, AnExceptionMessageHoldsOneQuote) {
    Read("exceptions");
    ASSERT_NE(rig.Objs().FindException("E"), nullptr);
    // The fixture's doubled quote is stored as a single one.
    EXPECT_EQ(rig.Objs().FindException("E")->Message, "it's");
}

TEST_F(Forms, DomainTypes) {
    Read("domains");
    auto field = [&](const char* Name) -> TFldData& { return *rig.Objs().FindDomain(Name)->FieldData; };
    // A negative subtype is kept as a number, and no name is assigned to it.
    EXPECT_EQ(field("D_NEG").SubType, -1);
    EXPECT_EQ(field("D_NEG").SubTypeName, "");
    EXPECT_EQ(field("D_OLD").SegmentSize, 80);
    // The old-style blob declaration yields segment size, numeric subtype and the subtype's name
    // together.
    EXPECT_EQ(field("D_OLD").SubType, 1);
    EXPECT_EQ(field("D_OLD").SubTypeName, "TEXT");
    EXPECT_EQ(field("D_MONEY").Precision, 15);
    EXPECT_EQ(field("D_MONEY").Scale, 2);
    EXPECT_EQ(field("D_NUM").Precision, 9) << "NUMERIC without a size";
    // A default is kept as its source text, with its quotes and the doubled quote left as written.
    EXPECT_EQ(field("D_NAME").DefaultValue, "'it''s'");
    EXPECT_EQ(field("D_NAME").Length, 40);
    EXPECT_EQ(field("D_INT").Nullable, false);
    EXPECT_EQ(field("D_INT").Check, "(VALUE >= 0)");
    // A negative default keeps its sign as part of the text.
    EXPECT_EQ(field("D_BIG").DefaultValue, "-5");
    EXPECT_EQ(field("D_WHO").DefaultValue, "USER");
}

TEST_F(Forms, TwoGrantsOnOneObjectToOneUserAreOneGrant) {
    Read("grants");
    int alice = 0;
    for (plat::Integer i = 0; i < rig.Objs().Gnt.Count(); ++i) {
        auto* g = rig.Objs().Gnt.ObjectAs<TGntData>(i);
        if (g->Grantee != "ALICE") continue;
        ++alice;
        // The separate grants to ALICE merge into one grant whose privilege bits are ORed
        // together.
        EXPECT_EQ(g->Privileges, gpSelect | gpInsert | gpUpdate);
    }
    EXPECT_EQ(alice, 1);
    ASSERT_FALSE(rig.ToolLog.empty());
    // The tool log records the grant statement as read, here the first one, not the merged result.
    EXPECT_EQ(rig.ToolLog[0], "Grant: GRANT SELECT ON T TO ALICE");
}

// What a script's grants read as: the GRANT texts written back (sorted) and the grants' keys. Privileges of one
// grant option read as one grant, a privilege given twice holds the stronger option (as the server keeps it),
// UPDATE and REFERENCES on columns stay on those columns, and the order the privileges came in changes nothing.
struct GrantCase {
    const char* Name;
    // Every script must yield the same sorted definitions and the same key list in the same order.
    std::vector<std::string> Scripts; // each reads as the same grants with the same keys
    // The expected definitions, already sorted as std::sort leaves them.
    std::vector<std::string> Grants;
};

const GrantCase GrantCases[] = {
    {"OneOptionMerges",
     {"GRANT SELECT ON T TO U;\nGRANT INSERT, UPDATE ON T TO U;", "GRANT UPDATE, SELECT, INSERT ON T TO U;",
      "GRANT UPDATE ON T TO U;\nGRANT INSERT ON T TO U;\nGRANT SELECT ON T TO U;"},
     {"GRANT INSERT, SELECT, UPDATE ON T TO U"}},
    {"OtherOptionsStayApart",
     {"GRANT SELECT ON T TO U WITH GRANT OPTION;\nGRANT UPDATE ON T TO U;",
      "GRANT UPDATE ON T TO U;\nGRANT SELECT ON T TO U WITH GRANT OPTION;",
      // isql-fb -x writes them so
      "GRANT UPDATE ON T TO USER U;\nGRANT SELECT ON T TO USER U WITH GRANT OPTION;"},
     {"GRANT SELECT ON T TO U WITH GRANT OPTION", "GRANT UPDATE ON T TO U"}},
    {"TwiceHoldsTheStrongerOption",
     {"GRANT SELECT, INSERT ON T TO U;\nGRANT SELECT ON T TO U WITH GRANT OPTION;",
      "GRANT SELECT ON T TO U WITH GRANT OPTION;\nGRANT INSERT, SELECT ON T TO U;"},
     {"GRANT INSERT ON T TO U", "GRANT SELECT ON T TO U WITH GRANT OPTION"}},
    {"ColumnPrivilegesStayOnTheirColumns",
     {"GRANT UPDATE (B, A), REFERENCES (\"c d\") ON T TO U;",
      "GRANT REFERENCES (\"c d\"), UPDATE (A) ON T TO U;\nGRANT UPDATE (B) ON T TO U;",
      // isql-fb -x writes one statement per column
      "GRANT UPDATE (A) ON T TO USER U;\nGRANT UPDATE (B) ON T TO USER U;\n"
      "GRANT REFERENCES (\"c d\") ON T TO USER U;"},
     {"GRANT REFERENCES (\"c d\") ON T TO U", "GRANT UPDATE (A, B) ON T TO U"}},
    {"AColumnTwiceHoldsTheStrongerOption",
     {"GRANT UPDATE (A, B) ON T TO U;\nGRANT UPDATE (A) ON T TO U WITH GRANT OPTION;",
      "GRANT UPDATE (A) ON T TO USER U WITH GRANT OPTION;\nGRANT UPDATE (B) ON T TO USER U;"},
     {"GRANT UPDATE (A) ON T TO U WITH GRANT OPTION", "GRANT UPDATE (B) ON T TO U"}},
    // The server keeps both rows; neither is widened or swallowed.
    {"TableAndColumnPrivilegeBothKept",
     {"GRANT UPDATE ON T TO U;\nGRANT UPDATE (A) ON T TO U;", "GRANT UPDATE (A), UPDATE ON T TO U;"},
     {"GRANT UPDATE (A) ON T TO U", "GRANT UPDATE ON T TO U"}},
    {"ARoleGrantee",
     {"GRANT SELECT, UPDATE (B) ON T TO ROLE R1;", "GRANT UPDATE (B) ON T TO R1;\nGRANT SELECT ON T TO R1;"},
     {"GRANT SELECT ON T TO R1", "GRANT UPDATE (B) ON T TO R1"}},
    {"AMembershipBesideAGrant",
     {"GRANT R1 TO U;\nGRANT SELECT ON T TO U;"},
     {"GRANT R1 TO U", "GRANT SELECT ON T TO U"}},
};

class Grants : public ::testing::TestWithParam<GrantCase> {};

TEST_P(Grants, ReadAsTheServerKeepsThem) {
    // The table has the columns the column grants name, and R1 exists as a role so a bare R1
    // grantee can resolve to it.
    const std::string schema = "CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER, B INTEGER, \"c d\" INTEGER);\n"
                               "CREATE ROLE R1;\n";
    // The first script's keys become the reference, and every later script must match them
    // exactly, order included.
    std::vector<std::string> firstKeys;
    for (const std::string& script : GetParam().Scripts) {
        vtest::ParseRig rig;
        ASSERT_TRUE(rig.Run(schema + script)) << rig.FirstError() << "\n" << script;
        std::vector<std::string> grants;
        std::vector<std::string> keys;
        for (plat::Integer i = 0; i < rig.Objs().Gnt.Count(); ++i) {
            auto* g = rig.Objs().Gnt.ObjectAs<TGntData>(i);
            grants.push_back(g->GetDefinition());
            // The collection's string at each index is the grant's key, taken unsorted on purpose.
            keys.push_back(rig.Objs().Gnt.Strings(i));
            if (g->Grantee == "R1" && g->ObjectName == "T") {
                // R1 must be recognised as a role even where the script omits the ROLE keyword.
                EXPECT_EQ(g->GranteeType, gtRole) << script;
            }
        }
        // Only the definitions are sorted, because the collection's order may differ between
        // scripts; the keys are compared in their stored order.
        std::sort(grants.begin(), grants.end());
        EXPECT_EQ(grants, GetParam().Grants) << script;
        if (firstKeys.empty()) {
            firstKeys = keys;
        } else {
            EXPECT_EQ(keys, firstKeys) << script;
        }
    }
}

// The case's Name becomes the test name, so every Name must stay a valid gtest identifier made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Reader, Grants, ::testing::ValuesIn(GrantCases),
                         [](const ::testing::TestParamInfo<GrantCase>& info) { return info.param.Name; });

TEST_F(Forms, ASecondPrimaryKeyWarnsAndIsNotAdded) {
    Read("duplicate_primary_key");
    int keys = 0;
    for (plat::Integer i = 0; i < rig.Objs().Ctr.Count(); ++i)
        keys += rig.Objs().Ctr.ObjectAs<TCtrData>(i)->Kind == ckPrimaryKey;
    EXPECT_EQ(keys, 1);
    // There is one warning block per duplicate: a heading, the existing key, the second key, and
    // for the unnamed key its UNIQUE replacement, then a blank line. The named PK2 is reported
    // without conversion.
    const std::vector<std::string> expected = {"Duplicate Primary Key, Table: T (convert to Unique)",
                                               "ALTER TABLE T ADD PRIMARY KEY (A)",
                                               "ALTER TABLE T ADD PRIMARY KEY (B)",
                                               "ALTER TABLE T ADD UNIQUE (B)",
                                               "",
                                               "Duplicate Primary Key, Table: T",
                                               "ALTER TABLE T ADD PRIMARY KEY (A)",
                                               "ALTER TABLE T ADD CONSTRAINT PK2 PRIMARY KEY (B)",
                                               ""};
    std::vector<std::string> lines;
    for (plat::Integer i = 0; i < rig.Tool.WrnScript().Count(); ++i) lines.push_back(rig.Tool.WrnScript()[i]);
    EXPECT_EQ(lines, expected);
}

TEST_F(Forms, DescribeSetsDescriptionsAndSkipsMissingObjects) {
    Read("describe");
    EXPECT_EQ(rig.Objs().FindTable("T")->Description, "It's a table");
    EXPECT_EQ(rig.Objs().FindTableField("T", "A")->Description, "A field");
    EXPECT_EQ(rig.Objs().FindProcedure("P")->OutParam(0)->Description, "Out");
    // Only one table exists, so a DESCRIBE naming a missing object creates nothing.
    EXPECT_EQ(rig.Objs().Tbl.Count(), 1);
}

TEST_F(Forms, AServerNamedConstraintKeepsItsNameAsGenerated) {
    Read("tables");
    TCtrData* key = nullptr;
    for (plat::Integer i = 0; i < rig.Objs().Ctr.Count(); ++i)
        if (rig.Objs().Ctr.ObjectAs<TCtrData>(i)->TableName == "COUNTRY") key = rig.Objs().Ctr.ObjectAs<TCtrData>(i);
    ASSERT_NE(key, nullptr);
    // The unnamed key keeps its server-style generated name apart from ConstraintName, which stays
    // empty.
    EXPECT_EQ(key->GeneratedName, "INTEG_7");
    EXPECT_EQ(key->ConstraintName, "");
    TTblData* customer = rig.Objs().FindTable("CUSTOMER");
    EXPECT_EQ(customer->FindField("PRICE")->Precision, 15);
    EXPECT_EQ(customer->FindField("PRICE")->Scale, 2);
    // KIND takes its default from its domain, so the field holds none of its own.
    EXPECT_EQ(customer->FindField("KIND")->DefaultValue, "") << "the domain's own default";
    EXPECT_EQ(customer->FindField("OTHER")->DefaultValue, "'y'");
    EXPECT_EQ(customer->FindField("TOTAL")->ComputedSource, "(PRICE * 2)");
    // A quoted mixed-case name is stored and found with its case kept.
    EXPECT_NE(customer->FindField("Mixed"), nullptr);
    EXPECT_EQ(customer->FindField("NOTE")->Position, 6);
}

// The server stores a check and an index expression from the parenthesis on, and the live reader keeps that
// text: read from a script, the same constraint must have the same key and the same index the same definition,
// whatever blanks stand before the parenthesis.
TEST(Texts, ACheckAndAnIndexExpressionStartAtTheirParenthesis) {
    // The rig has a tool and targets Firebird 3.
    vtest::ParseRig rig(true, st_FireBird_3x);
    // The blanks before the parentheses are CR LF, spaces and a tab, or nothing at all. The ')'
    // inside the second check's literal must not close the check. J_T uses COMPUTED without BY.
    ASSERT_TRUE(rig.Run("CREATE TABLE T (A VARCHAR(5));\n"
                        "ALTER TABLE T ADD CHECK\r\n  (A > 'x');\n"
                        "ALTER TABLE T ADD CONSTRAINT C_T CHECK(A <> ')');\n"
                        "CREATE INDEX I_T ON T COMPUTED BY \t (UPPER(A));\n"
                        "CREATE INDEX J_T ON T COMPUTED (A || 'y');\n"))
        << rig.FirstError();
    const TObjs& objs = rig.Objs();
    std::vector<std::string> keys;
    // A constraint's key is its written-back ADD text, so the blanks before the parenthesis must
    // vanish from the key.
    for (plat::Integer i = 0; i < objs.Ctr.Count(); ++i) keys.push_back(objs.Ctr[i]);
    EXPECT_EQ(keys, (std::vector<std::string>{"ALTER TABLE T ADD CHECK(A > 'x')",
                                              "ALTER TABLE T ADD CONSTRAINT C_T CHECK(A <> ')')"}));
    ASSERT_NE(objs.FindIndex("I_T"), nullptr);
    ASSERT_NE(objs.FindIndex("J_T"), nullptr);
    EXPECT_EQ(objs.FindIndex("I_T")->ComputedBy, "(UPPER(A))");
    // The written-back definition puts the parenthesis right after BY, matching the stored text.
    EXPECT_EQ(objs.FindIndex("I_T")->GetDefinition(), "CREATE INDEX I_T ON T COMPUTED BY(UPPER(A))");
    EXPECT_EQ(objs.FindIndex("J_T")->ComputedBy, "(A || 'y')");
}

TEST_F(Forms, SetGeneratorSetsTheValue) {
    Read("generators");
    EXPECT_EQ(rig.Objs().FindGenerator("G_ONE")->Value, 1000);
    // A negative generator value is kept with its sign.
    EXPECT_EQ(rig.Objs().FindGenerator("G_TWO")->Value, -7);
}

TEST_F(Forms, TriggerTypeCodes) {
    Read("triggers");
    // These are the same seven codes the server check in test_ib_firebird.cpp expects from the
    // same fixture.
    const std::pair<const char*, int> types[] = {{"T_BI", 1},   {"T_AI", 2},   {"T_BU", 3},    {"T_AD", 6},
                                                 {"T_BDI", 13}, {"T_BIU", 17}, {"T_AIUD", 114}};
    for (const auto& [name, type] : types) EXPECT_EQ(rig.Objs().FindTrigger(name)->TriggerType, type) << name;
    TTrgData* bi = rig.Objs().FindTrigger("T_BI");
    EXPECT_FALSE(bi->Active) << "ALTER TRIGGER T_BI INACTIVE";
    // Setting the trigger INACTIVE through ALTER TRIGGER leaves the body as first defined.
    EXPECT_EQ(bi->Body, "AS BEGIN NEW.A = 1; END") << "and its body stays";
    EXPECT_EQ(rig.Objs().FindTrigger("T_BU")->Position, 3);
    EXPECT_FALSE(rig.Objs().FindTrigger("T_AD")->Active);
}

TEST_F(Forms, TheExtractorLogsEachObject) {
    Read("domains");
    ASSERT_GE(rig.Log.size(), 3u);
    // The first log line is written before any object; after it there is one line per object, in
    // script order.
    EXPECT_EQ(rig.Log[0], "Parse Script...");
    EXPECT_EQ(rig.Log[1], "Domain: D_INT");
    EXPECT_EQ(rig.Log[2], "Domain: D_BIG");
}

// ---------------------------------------------------------------------------------------------------------
// Keyword demotion by target server.

struct DemotionRow {
    TIBSQLServerVersionType Version;
    const char* Fields; // which of DAY (A), IIF (B), LOCK (C), UNKNOWN (D), SKIP (B, E), ROWS (C, D) are names
};

// One row per server version, with the words that version takes as plain column names.
const DemotionRow DemotionRows[] = {
    {st_InterBase_4x, "DAY IIF LOCK UNKNOWN SKIP ROWS"},
    {st_InterBase_5x, "DAY IIF LOCK UNKNOWN SKIP ROWS"},
    {st_InterBase_6x, "IIF LOCK UNKNOWN SKIP ROWS"},
    {st_FireBird_1x, "LOCK UNKNOWN ROWS"},
    {st_Yaffil_1x, "DAY IIF LOCK UNKNOWN ROWS"},
    {st_FireBird_15, "UNKNOWN"},
    {st_InterBase_7x, ""},
    {st_FireBird_2x, ""},
    {st_InterBase_8x, ""},
    // Firebird 3 takes IIF, LOCK and SKIP as names and still reserves the others (its server decides: see
    // test_keywords_firebird.cpp).
    {st_FireBird_3x, "IIF LOCK SKIP"},
};

TEST(Demotion, WordsAreNamesOnlyWhereTheServerDoesNotReserveThem) {
    for (const DemotionRow& row : DemotionRows) {
        std::string names;
        for (const char* word : {"DAY", "IIF", "LOCK", "UNKNOWN", "SKIP", "ROWS"}) {
            // A fresh rig is used per word and version, so one word's failure cannot carry over to
            // the next.
            vtest::ParseRig rig(true, row.Version);
            const bool ok = rig.Run(std::string("CREATE TABLE T (") + word + " INTEGER);");
            TTblData* t = rig.Objs().FindTable("T");
            const bool field = t && t->FindField(word);
            // A reserved word must make the parse fail, and a word taken as a name must yield the
            // field. Success without the field, or the field with a failure, is a mismatch.
            EXPECT_EQ(ok, field) << word;
            if (field) names += (names.empty() ? "" : " ") + std::string(word);
        }
        // Names are joined in the word list's order, so each row's Fields must keep that order.
        EXPECT_EQ(names, row.Fields) << "server version " << static_cast<int>(row.Version);
    }
}

TEST(Demotion, WithoutAToolFirebird15Applies) {
    vtest::ParseRig rig(false);
    // Without a tool the errors go to message boxes, which this object collects.
    vtest::MessageBoxes boxes;
    // With no tool the Firebird 1.5 row holds, so ROWS is reserved while UNKNOWN reads as a name.
    EXPECT_FALSE(rig.Run("CREATE TABLE T (ROWS INTEGER);"));
    EXPECT_TRUE(rig.Run("CREATE TABLE T (UNKNOWN INTEGER);"));
}

// ---------------------------------------------------------------------------------------------------------
// Error reporting.

TEST(Errors, ThreeBadStatementsReportOnceAndKeepWhatWasRead) {
    vtest::ParseRig rig;
    const std::string script = "CREATE TABLE A (X INTEGER);\r\n"
                               "DROP TABLE A;\r\n"
                               "CREATE GENERATOR G;\r\n"
                               "CREATE TABLE B (X INTEGER;\r\n"
                               "CREATE DOMAIN D AS NOPE;\r\n"
                               "CREATE TABLE C (X INTEGER);\r\n";
    // Six errors are recorded, but only one report reaches the handler.
    EXPECT_FALSE(rig.Run(script, "three.sql"));
    ASSERT_EQ(rig.Errors.size(), 1u);
    // The report holds the first error's text, the script's full path and its position, with CR LF
    // line ends.
    EXPECT_EQ(rig.Errors[0], "Missing: DDL-statement...\r\nScript: " + rig.Dir.path() + "/three.sql Line:2 Pos:6\r\n");
    // The sender of the report is the extractor's own parser.
    EXPECT_EQ(rig.ErrorSenders[0], rig.Extract.Parser());
    EXPECT_TRUE(rig.Parser().ErrorFound);
    // Line 2 starts with its CR LF at positions 1 and 2: DROP ends at 6.
    EXPECT_EQ(rig.FirstError(), "2:6 Missing: DDL-statement...");
    std::vector<std::string> texts;
    for (const auto& e : rig.Parser().Errors)
        texts.push_back(std::to_string(e->Line) + ":" + std::to_string(e->Position) + " " + e->Text);
    // Each token of the unknown DROP statement is an error: DROP ends at position 6, TABLE at 12,
    // A at 14 and the ';' at 15. After that the reader picks up at the next statement.
    EXPECT_EQ(texts,
              (std::vector<std::string>{"2:6 Missing: DDL-statement...", "2:12 Missing: DDL-statement...",
                                        "2:14 Missing: DDL-statement...", "2:15 Missing: DDL-statement...",
                                        "4:28 Missing: \")\".", "5:25 ? DOMAIN field type. Domain not define..."}));
    // Reading goes on past the errors. B still exists without its closing parenthesis, and D
    // exists despite its unknown type.
    for (const char* name : {"A", "B", "C"}) EXPECT_NE(rig.Objs().FindTable(name), nullptr) << name;
    EXPECT_NE(rig.Objs().FindGenerator("G"), nullptr);
    EXPECT_NE(rig.Objs().FindDomain("D"), nullptr);
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
}

TEST(Errors, WithoutAHandlerTheMessageBoxShowsErrorAndTheText) {
    vtest::ParseRig rig(false);
    vtest::MessageBoxes boxes;
    EXPECT_FALSE(rig.Run("DROP TABLE A;\r\nDROP TABLE B;\r\n", "m.sql"));
    ASSERT_EQ(boxes.Texts.size(), 1u);
    // The box text has an "Error: " prefix. With no preceding line end, DROP ends at position 4 of
    // the first line.
    EXPECT_EQ(boxes.Texts[0],
              "Error: Missing: DDL-statement...\r\nScript: " + rig.Dir.path() + "/m.sql Line:1 Pos:4\r\n");
    // With no handler, nothing reaches the handler's list.
    EXPECT_TRUE(rig.Errors.empty());
}

struct BadCase {
    const char* Script;
    const char* FirstError;
};

// Every error text of the reader, each reached by a script of its own; the first recorded error is that text.
const BadCase BadCases[] = {
    {"CREATE TABLE T (A INTEGER;", "Missing: \")\"."},
    {"CREATE TABLE T A INTEGER);", "Missing: \"(\"."},
    {"CREATE DOMAIN D CHAR(1 2);", "Missing: \")\"."},
    {"CREATE TABLE 123 (A INTEGER);", "Must be: <Ident>"},
    {"CREATE TABLE 'T' (A INTEGER);", "Must be: double quote in obj/field name"},
    {"CREATE TABLE T (A INTEGER) & ;", "Invalid char in source text: \"&\"."},
    {"CREATE TABLE T (A INTEGER) # ;", "Invalid char in source text: \"#\"."},
    {"CREATE TABLE T (A NODOMAIN);", "? DOMAIN field type. Domain not define..."},
    {"CREATE DOMAIN D INTEGER DEFAULT -X;", "DEFAUT -X error..."},
    {"CREATE DOMAIN D INTEGER DEFAULT (1);", "DEFAUT \"(\" error..."},
    {"CREATE TABLE T (A INTEGER, CONSTRAINT C KEY (A));", "Missing: PRIMARY... or UNIQUE..."},
    {"CREATE TABLE T (A INTEGER);\nALTER TABLE T ADD FOREIGN KEY (A) REFERENCES T (A) ON INSERT CASCADE;",
     "Missing: UPDATE/DELETE"},
    {"CREATE TABLE T (A INTEGER);\nALTER TABLE T ADD FOREIGN KEY (A) REFERENCES T (A) ON DELETE SET ZERO;",
     "Missing: DEFAULT/NULL"},
    {"CREATE TABLE T (A INTEGER);\nALTER TABLE T DROP A;", "Unknown symbol"},
    {"ALTER TABLE X ADD PRIMARY KEY (A);", "Primary Key defined for Unknown table: X"},
    {"ALTER TABLE X ADD B INTEGER;", "Column defined for Unknown table: X"},
    {"CREATE UNIQUE TABLE T (A INTEGER);", "Bad INDEX definition"},
    {"ALTER INDEX X ACTIVE;", "Index not defined: X (for ALTER INDEX... declaration)"},
    {"CREATE TABLE T (A INTEGER);\nCREATE INDEX I ON T (A);\nALTER INDEX I ON;",
     "Must be: ACTIVE/INACTIVE (ALTER INDEX... declaration)"},
    {"ALTER PROCEDURE P AS BEGIN EXIT; END;", "ALTER'ed procedure not CREATE"},
    {"CREATE TABLE T (A INTEGER);\nCREATE TRIGGER R FOR T ACTIVE INSERT AS BEGIN END;", "Missing: BEFORE / AFTER"},
    {"CREATE TABLE T (A INTEGER);\nCREATE TRIGGER R FOR T BEFORE SELECT AS BEGIN END;",
     "Missing: INSERT / UPDATE / DELETE"},
    {"CREATE TABLE T (A INTEGER);\nCREATE TRIGGER R FOR T BEFORE INSERT OR UPDATE OR DELETE OR INSERT AS BEGIN END;",
     "Missing: INSERT / UPDATE / DELETE"},
    {"ALTER TRIGGER X INACTIVE;", "ALTER'ed trigger not found"},
    {"GRANT SELECT ON T TO U WITH OTHER OPTION;", "Must be: with GRANT/ADMIN option"},
    {"SET AUTODDL MAYBE;", "Missing: ON/OFF in \"SET AUTODDL...\""},
    {"DROP TABLE T;", "Missing: DDL-statement..."},
    {"DESCRIBE GENERATOR G 'x';", "Description for unknown object: GENERATOR"},
    {"CREATE DOMAIN D NUMERIC(1E5);", "'1E5' is not a valid integer value"},
    {"CREATE TABLE T (A VARCHAR(99999999999));", "'99999999999' is not a valid integer value"},
    {"SET TERM ;", "Missing: <Term>."},
    {"CREATE EXCEPTION E;", "Missing: <String Value>."},
    {"CREATE TABLE T (A INTEGER)", "Missing: <Term>."},
    {"CREATE TABLE T (A CSTRING(10));", "Missing: \")\"."},
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

// Each bad script must fail, record the expected text first, produce exactly one report, and leave
// a model that Check finds consistent.
TEST_P(BadInput, RecordsItsErrorAndStaysSound) {
    vtest::ParseRig rig;
    EXPECT_FALSE(rig.Run(GetParam().Script));
    ASSERT_FALSE(rig.Parser().Errors.empty());
    EXPECT_EQ(rig.Parser().Errors.front()->Text, GetParam().FirstError);
    EXPECT_EQ(rig.Errors.size(), 1u);
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Reader, BadInput, ::testing::ValuesIn(BadCases));

TEST(Errors, LinkDependWithoutAnObjectRecordsItsError) {
    vtest::ParseRig rig;
    // A null dependent is recorded as an error, with no crash.
    rig.Parser().LinkDepend(nullptr, "T", {dkTable});
    ASSERT_EQ(rig.Parser().Errors.size(), 1u);
    EXPECT_EQ(rig.Parser().Errors[0]->Text, "\"Dependent\" db-object not assigned. (TCustomParser.LinkDepend(...))");
    // A system name is ignored before the null dependent is looked at, so no second error appears.
    rig.Parser().LinkDepend(nullptr, "RDB$RELATIONS", {dkTable});
    EXPECT_EQ(rig.Parser().Errors.size(), 1u) << "system names are ignored";
}

TEST(Dependencies, AViewReadingATableColumnDependsOnTheTablesDomains) {
    vtest::ParseRig rig;
    ASSERT_TRUE(rig.Run("CREATE DOMAIN D1 INTEGER;\nCREATE DOMAIN D2 VARCHAR(5);\n"
                        "CREATE TABLE T (A D1, B D2, C INTEGER);\nCREATE VIEW V AS SELECT A FROM T;\n"));
    TViwData* view = rig.Objs().FindView("V");
    // A view reading column A of T depends on A and on every domain of T, D1 and D2, even though A
    // only uses D1. C has no domain and adds nothing.
    rig.Parser().AddDepend(view, rig.Objs().FindTable("T"), "A");
    std::vector<std::string> uses;
    for (plat::Integer i = 0; i < view->UseOf.Count(); ++i) uses.push_back(view->UseOf[i]);
    EXPECT_EQ(uses, (std::vector<std::string>{"A", "D1", "D2"})) << "the field itself, then every domain of the table";
    rig.Parser().LinkDepend(view, "T", {dkView, dkTable});
    rig.Parser().LinkDepend(view, "NOTHING", {dkTable});
    // Linking T adds one entry, for four in all, and the unknown NOTHING adds none.
    EXPECT_EQ(view->UseOf.Count(), 4);
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
}

TEST(Errors, StorageStopsAtTenThousandRecordsAndCountingGoesOn) {
    vtest::ParseRig rig;
    std::string script;
    // Each of the 12000 "x" tokens is an error of its own.
    for (int i = 0; i < 12000; ++i) script += "x ";
    EXPECT_FALSE(rig.Run(script));
    // Storage stops at the cap while ErrorCount counts every error, and all of them yield one
    // report.
    EXPECT_EQ(rig.Parser().Errors.size(), TCustomParser::MaxStoredErrors);
    EXPECT_EQ(rig.Parser().ErrorCount, 12000);
    EXPECT_EQ(rig.Parser().ReportCount, 1);
}

// ---------------------------------------------------------------------------------------------------------
// Edge cases.

TEST(Edges, AnEmptyScriptMakesNothing) {
    vtest::ParseRig rig;
    // An empty script is a successful read that creates no object.
    EXPECT_TRUE(rig.Run(""));
    EXPECT_EQ(rig.Objs().Tbl.Count() + rig.Objs().Dmn.Count(), 0);
}

TEST(Edges, ADoubleQuotedNameInDialect1SwitchesToDialect3) {
    vtest::ParseRig rig;
    EXPECT_TRUE(rig.Run("CREATE TABLE \"Mixed Case\" (A INTEGER);"));
    EXPECT_NE(rig.Objs().FindTable("Mixed Case"), nullptr);
    // A quoted name implies dialect 3, so the model's dialect becomes 3.
    EXPECT_EQ(rig.Objs().SqlDialect, 3);
}

TEST(Edges, TheFirstObjectOfANameWinsAndTheSecondIsKept) {
    vtest::ParseRig rig;
    // Unquoted t is the same name as T. The first table wins, and the second is refused by name
    // together with its field B of domain D.
    EXPECT_TRUE(rig.Run("CREATE DOMAIN D INTEGER;\nCREATE TABLE T (A INTEGER);\nCREATE TABLE t (B D);"));
    ASSERT_EQ(rig.Objs().Tbl.Count(), 1);
    EXPECT_NE(rig.Objs().FindTableField("T", "A"), nullptr);
    ASSERT_EQ(rig.Objs().Refused.Count(), 1);
    EXPECT_EQ(rig.Objs().Refused[0], "T");
    EXPECT_EQ(rig.Check(), std::vector<std::string>{}) << "the refused table's dependency on D is mirrored";
    rig.Objs().Clear();
    // Clear also empties the refused list.
    EXPECT_EQ(rig.Objs().Refused.Count(), 0);
}

TEST(Edges, LowerCaseKeywordsAndACommentOnTheLastLine) {
    vtest::ParseRig rig;
    // The trailing line comment has no line end after it and must still be accepted as the
    // script's end.
    EXPECT_TRUE(rig.Run("create table t (a integer not null);\n-- the end"));
    ASSERT_NE(rig.Objs().FindTableField("T", "A"), nullptr);
    EXPECT_FALSE(rig.Objs().FindTableField("T", "A")->Nullable);
}

TEST(Edges, LineEndsOfEveryKindGiveTheSameCensus) {
    const std::string lf = vtest::ReadFile(vtest::ParserTestsDir() + "/fixtures/procedures.sql");
    std::string crlf, cr;
    for (char c : lf) {
        // Every LF becomes CR LF in one copy and a lone CR in the other.
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    std::string census[3];
    const std::string* texts[3] = {&lf, &crlf, &cr};
    for (int i = 0; i < 3; ++i) {
        vtest::ParseRig rig;
        EXPECT_TRUE(rig.Run(*texts[i], "procedures.sql"));
        census[i] = rig.Census();
    }
    // Line ends must change neither the objects nor their texts as the census shows them.
    EXPECT_EQ(census[0], census[1]);
    EXPECT_EQ(census[0], census[2]);
}

// ---------------------------------------------------------------------------------------------------------
// Faults of the reader that are mended.

// Each fault with the reader's verdict (false when the fault is recorded as an error) and what it makes of the
// script; a generator after the fault shows that the parse went on past it.
TEST(Mended, FaultsOfTheReaderAreMendedAndTheParseGoesOn) {
    using Rig = vtest::ParseRig;
    // Shared by the three constraint cases: no constraint is created and the model stays
    // consistent.
    const auto noConstraint = [](Rig& rig) {
        EXPECT_EQ(rig.Objs().Ctr.Count(), 0);
        EXPECT_EQ(rig.Check(), std::vector<std::string>{});
    };
    struct Case {
        const char* Name;
        std::string Script;
        bool Reads;
        // A null Expect means the verdict and the generator check are the whole case.
        std::function<void(Rig&)> Expect;
    };
    const std::vector<Case> cases = {
        {"an ALTER TRIGGER without body keeps the body",
         "CREATE TABLE T (A INTEGER);\nSET TERM ^ ;\nCREATE TRIGGER R FOR T BEFORE INSERT AS BEGIN END^\nSET TERM ; ^\n"
         "ALTER TRIGGER R INACTIVE POSITION 4;\nCREATE GENERATOR G;",
         true,
         [](Rig& rig) {
             TTrgData* r = rig.Objs().FindTrigger("R");
             ASSERT_NE(r, nullptr);
             EXPECT_EQ(r->Body, "AS BEGIN END");
             EXPECT_FALSE(r->Active);
             EXPECT_EQ(r->Position, 4);
         }},
        {"an ALTER INDEX of an unknown index logs nothing", "ALTER INDEX X INACTIVE;", false,
         [](Rig& rig) {
             for (const std::string& line : rig.Log) EXPECT_EQ(line.find("Alter index"), std::string::npos);
         }},
        {"a header without semicolon does not swallow the next statement",
         "  /* CREATE DATABASE 'x.fdb' */  \nCREATE GENERATOR G;\n", true,
         [](Rig& rig) { EXPECT_EQ(rig.Objs().DatabaseName, "x.fdb"); }},
        {"an unclosed header comment stays a comment", "/* CREATE DATABASE 'x.fdb'\n*/\nCREATE GENERATOR G;\n", true,
         [](Rig& rig) { EXPECT_EQ(rig.Objs().DatabaseName, ""); }},
        {"an empty new terminator keeps the old one", "SET TERM ;\nCREATE GENERATOR G;\n", false,
         [](Rig& rig) { EXPECT_EQ(rig.Parser().Term, ";"); }},
        {"bad numbers are recorded", "CREATE TABLE T (A INTEGER DEFAULT 1E5);\nCREATE GENERATOR G;\n", false,
         [](Rig& rig) {
             // DEFAULT 1E5 reaches position 37 at the end of 1E5, which is where the error is
             // placed.
             EXPECT_EQ(rig.FirstError(), "1:37 '1E5' is not a valid integer value");
             EXPECT_EQ(rig.Check(), std::vector<std::string>{});
         }},
        {"an unknown column constraint clause makes no constraint",
         "CREATE TABLE T (A INTEGER, CONSTRAINT C KEY (A));\nCREATE GENERATOR G;", false, noConstraint},
        {"an unknown added constraint makes no constraint",
         "CREATE TABLE T (A INTEGER);\nALTER TABLE T ADD CONSTRAINT C KEY (A);\nCREATE GENERATOR G;", false,
         noConstraint},
        {"a number where a clause belongs makes no constraint",
         "CREATE TABLE T (A INTEGER);\nALTER TABLE T ADD 12;\nCREATE GENERATOR G;", false, noConstraint},
        {"a lone ! is an error, not the end", "CREATE GENERATOR G; !", false, nullptr},
        {"a lone | is an error, not the end", "CREATE GENERATOR G; |", false, nullptr},
        {"a lone # is an error, not the end", "CREATE GENERATOR G; #", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Rig rig;
        EXPECT_EQ(rig.Run(c.Script), c.Reads);
        // The generator is only looked for in scripts that create it, and its presence proves the
        // parse went on past the fault.
        if (c.Script.find("CREATE GENERATOR G;") != std::string::npos) {
            EXPECT_NE(rig.Objs().FindGenerator("G"), nullptr);
        }
        // Cases with a null Expect skip this step.
        if (c.Expect) c.Expect(rig);
    }
}

} // namespace
