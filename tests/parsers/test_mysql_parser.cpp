// The MySQL reader: its scanner mode, statement forms with their goldens, keys, error texts, edge cases and the
// faults of the reader that are mended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/CtrData.h"
#include "engine/model/IdxData.h"
#include "engine/model/TblData.h"
#include "parsers/MySQLParser.h"
#include "tests/parsers/DialectRig.h"

using namespace varenta;

namespace {

using Rig = vtest::DialectRig<TMySQLScriptExtract>;

using vtest::ScanTokens;

// One scanner case: the tokens expected as ScanTokens writes them, each as its code, a colon and
// its text. By the TokenName table below, 1 is an identifier and 3 a string value.
struct ScanCase {
    std::string Text;
    const char* Tokens;
    const char* Error; // the one error recorded, or nullptr
};

const ScanCase MySQLScanCases[] = {
    {"a /* c */ b", "1:a 1:b", nullptr},
    {"a --x\nb", "1:a 1:b", nullptr},
    {"a # x\nb", "1:a 1:b", nullptr},
    {"/*!40101 SET NAMES utf8 */ c", "1:c", nullptr},
    {"Orders table", "1:Orders 72:table", nullptr},
    {"'it\\'s'", "3:it\\'s", nullptr},
    {"'a\\", "3:a\\", nullptr},
    {"'abc", "3:abc", nullptr},
    {"a - b", "1:a 8 1:b", nullptr},
    {"a `b`", "1:a", "Invalid char in source text: \"`\"."},
};

TEST(MySQLScanner, GivesTheTokens) {
    // A fresh parser for each case, so Errors holds only that case's messages.
    for (const ScanCase& c : MySQLScanCases) {
        TObjs objs;
        TMySQLParser p(&objs);
        vtest::MessageBoxes boxes;
        EXPECT_EQ(ScanTokens(p, c.Text), c.Tokens) << c.Text;
        if (c.Error) {
            // ASSERT ends the test on a wrong count, so Errors[0] is read only when exactly one
            // message exists.
            ASSERT_EQ(p.Errors.size(), 1u) << c.Text;
            EXPECT_EQ(p.Errors[0]->Text, c.Error);
        } else {
            EXPECT_TRUE(p.Errors.empty()) << c.Text;
        }
    }
}

TEST(MySQLScanner, TokenNamesFollowTheirMeaning) {
    TObjs objs;
    TMySQLParser p(&objs);
    const char* const names[] = {
        vtest::UnknownTokenName, "< Ident >", "< FloatVal >", "< StrVal >", "< IntVal >", "< ( >", "< ) >", "< , >"};
    // Codes 0 to 7 are the fixed kinds, with 0 named as vtest's unknown-token text. A keyword code
    // instead names the word itself, as myk::Set gives SET.
    for (plat::Byte code = 0; code < 8; ++code) EXPECT_EQ(p.TokenName(code), names[code]) << int(code);
    EXPECT_EQ(p.TokenName(myk::Set), "SET");
}

// LF, CR LF and CR files read alike.
TEST(MySQLScanner, LineEndingsGiveTheSameCensus) {
    const std::vector<std::string> census = vtest::LineEndingCensuses<TMySQLScriptExtract>("my_statements.sql");
    // Only the first census is checked for zero errors; the other two must equal it, so they carry
    // zero errors too.
    EXPECT_NE(census[0].find("errors 0"), std::string::npos) << census[0];
    EXPECT_EQ(census[0], census[1]);
    EXPECT_EQ(census[0], census[2]);
}

// Each name becomes its own parameterised test below, reading that fixture and comparing it with
// its golden.
const char* const Fixtures[] = {"my_example", "my_types", "my_keys", "my_statements"};

class MySQLFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(MySQLFixture, ReadsWithoutErrorAndMatchesItsGolden) {
    Rig().ExpectReadsAsGolden(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Forms, MySQLFixture, ::testing::ValuesIn(Fixtures));

class MySQLForms : public ::testing::Test {
protected:
    Rig rig;
    // An ASSERT inside a void helper returns only from the helper, not from the test; a failed
    // read still lets the calling test go on and fail on its own checks.
    void Read(const std::string& Name) { ASSERT_TRUE(rig.RunFixture(Name + ".sql")) << rig.FirstError(); }
    // A constraint is found by its full definition text, the string the Ctr list holds. Null when
    // absent, so callers ASSERT_NE before using the result.
    TCtrData* Key(const std::string& Definition) {
        const plat::Integer i = rig.Objs().Ctr.IndexOf(Definition);
        return i < 0 ? nullptr : rig.Objs().Ctr.ObjectAs<TCtrData>(i);
    }
};

TEST_F(MySQLForms, TheExampleTableAndItsLog) {
    Read("my_example");
    TFldData* id = rig.Objs().FindTableField("t", "id");
    TFldData* name = rig.Objs().FindTableField("t", "name");
    ASSERT_TRUE(id && name);
    EXPECT_EQ(id->FieldType, ftcInteger);
    EXPECT_TRUE(id->AutoIncrement);
    EXPECT_FALSE(id->Nullable);
    EXPECT_EQ(name->FieldType, ftcVarChar);
    EXPECT_EQ(name->Length, 40);
    EXPECT_TRUE(name->Binary);
    EXPECT_EQ(std::string(name->DefaultValue), "'x'");
    // The primary key is logged before its table, so the log follows the reader's reporting order,
    // not the order of the text.
    EXPECT_EQ(rig.Log, (std::vector<std::string>{"Primary Key: ALTER TABLE t ADD PRIMARY KEY (id)", "Table: t"}));
}

TEST_F(MySQLForms, TypesKeepCaseAndEnumValuesAreQuotedOnce) {
    Read("my_types");
    ASSERT_NE(rig.Objs().FindTable("Orders"), nullptr);
    EXPECT_EQ(rig.Objs().FindTable("Orders")->ObjName, "Orders");
    for (const char* f : {"ti", "b", "bo"}) EXPECT_EQ(rig.Objs().FindTableField("Orders", f)->FieldType, ftcTinyInt);
    TFldData* e = rig.Objs().FindTableField("Orders", "e");
    ASSERT_EQ(e->EnumValues.Count(), 3);
    EXPECT_EQ(e->EnumValues[0], "'a'");
    // A backslash-escaped quote in an enum value is stored as a doubled quote. Below, in e2, the
    // backslash form is kept as written.
    EXPECT_EQ(e->EnumValues[1], "'it''s'");
    EXPECT_EQ(e->EnumValues[2], "'b''s'");
    TFldData* e2 = rig.Objs().FindTableField("Orders", "e2");
    ASSERT_EQ(e2->EnumValues.Count(), 2) << "values need no comma";
    EXPECT_EQ(e2->EnumValues[0], "'x\\'y'");
    TFldData* si = rig.Objs().FindTableField("Orders", "si");
    EXPECT_TRUE(si->Unsigned && si->Zerofill);
    EXPECT_EQ(rig.Objs().FindTableField("Orders", "nc")->FieldType, ftcNationalChar);
    EXPECT_EQ(rig.Objs().FindTableField("Orders", "nc")->Length, 4);
    EXPECT_EQ(std::string(rig.Objs().FindTableField("Orders", "bi")->DefaultValue), "-1");
    EXPECT_EQ(std::string(rig.Objs().FindTableField("Orders", "d")->DefaultValue), "2.5");
    EXPECT_EQ(std::string(rig.Objs().FindTableField("Orders", "ts")->DefaultValue), "CURRENT_TIMESTAMP");
}

TEST_F(MySQLForms, KeysOfEveryKind) {
    Read("my_keys");
    TCtrData* pk = Key("ALTER TABLE u ADD PRIMARY KEY (id)");
    ASSERT_NE(pk, nullptr) << "a column's PRIMARY KEY is a one-column key";
    TCtrData* named = Key("ALTER TABLE t ADD KEY k (a,b)");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->Kind, ckKey);
    EXPECT_EQ(named->ObjName, "k");
    EXPECT_EQ(named->ConstraintName, "");
    // Unnamed keys on the same table are told apart by their column lists in the definition text.
    ASSERT_NE(Key("ALTER TABLE t ADD KEY (c)"), nullptr) << "unnamed keys do not share one text";
    ASSERT_NE(Key("ALTER TABLE t ADD KEY (b)"), nullptr);
    ASSERT_NE(Key("ALTER TABLE t ADD UNIQUE (a)"), nullptr);
    TCtrData* column = Key("ALTER TABLE t ADD FOREIGN KEY (b) REFERENCES u(id)");
    ASSERT_NE(column, nullptr);
    TCtrData* byKey = Key("ALTER TABLE t ADD FOREIGN KEY (a) REFERENCES u(id)");
    // With no column list after REFERENCES, the key takes u's primary-key column, id.
    ASSERT_NE(byKey, nullptr) << "without columns the referenced table's primary key";
    EXPECT_EQ(byKey->RefFields[0], "id");
    TCtrData* none = Key("ALTER TABLE t ADD FOREIGN KEY (c) REFERENCES nopk");
    ASSERT_NE(none, nullptr);
    // nopk has no primary key, so the reference stays empty; the key is still kept, and Refused
    // stays empty.
    EXPECT_EQ(none->RefFields.Count(), 0);
    EXPECT_EQ(rig.Objs().Refused.Count(), 0);
}

TEST_F(MySQLForms, StatementsAndTheirLogInOrder) {
    Read("my_statements");
    EXPECT_TRUE(rig.Objs().FindTable("tmp")->GlobalTemporary);
    ASSERT_NE(rig.Objs().FindIndex("ia"), nullptr);
    EXPECT_EQ(rig.Objs().FindIndex("ia")->TableName, "t");
    ASSERT_NE(rig.Objs().FindIndex("ib"), nullptr);
    EXPECT_EQ(rig.Objs().FindIndex("ib")->TableName, "t");
    EXPECT_EQ(rig.Log, (std::vector<std::string>{
                           "Table: tmp",
                           "Index: CREATE INDEX ib ON t(b)",
                           "Table: t",
                           "Table: u",
                           "Index: CREATE INDEX ia ON t(a)",
                           "Primary Key: ALTER TABLE u ADD PRIMARY KEY (id)",
                           "Foreign Key: ALTER TABLE t ADD FOREIGN KEY (a) REFERENCES u(id)",
                           "Foreign Key: ALTER TABLE t ADD CONSTRAINT fk_b FOREIGN KEY (b) REFERENCES u(id)",
                           "Primary Key: ALTER TABLE later ADD CONSTRAINT pk_later PRIMARY KEY (x)",
                       }));
    // The names of the primary key are copied, never its owned entries.
    TCtrData* pk = rig.Objs().Ctr.ObjectAs<TCtrData>(rig.Objs().Ctr.IndexOf("ALTER TABLE u ADD PRIMARY KEY (id)"));
    TCtrData* fk =
        rig.Objs().Ctr.ObjectAs<TCtrData>(rig.Objs().Ctr.IndexOf("ALTER TABLE t ADD FOREIGN KEY (a) REFERENCES u(id)"));
    // Without this check, two null pointers would compare equal and hide the test's point, that
    // the foreign key holds its own entries.
    ASSERT_NE(pk->KeyFields.Objects(0), nullptr);
    EXPECT_NE(fk->RefFields.Objects(0), pk->KeyFields.Objects(0));
    // Each progress position must be strictly above the one before; an empty or one-entry list
    // passes.
    for (std::size_t i = 1; i < rig.Progress.size(); ++i) EXPECT_LT(rig.Progress[i - 1].first, rig.Progress[i].first);
}

// Unnamed indices take their first column's name, and a name another table's index holds is numbered on, while
// taken: none is lost or refused.
TEST(MySQLIndices, EveryIndexKeepsANameOfItsOwn) {
    Rig rig;
    ASSERT_TRUE(rig.Run("CREATE TABLE t (a INT, b INT, INDEX (a), INDEX (b), INDEX (a, b), INDEX ix (b));\n"
                        "CREATE TABLE u (a INT, INDEX (a), INDEX ix (a));\n"
                        "CREATE INDEX ON t (b);\n"))
        << rig.FirstError();
    // Traced: INDEX (a) takes a and INDEX (b) takes b. (a,b) finds a taken and becomes a_2. On u,
    // (a) finds a taken twice and becomes a_3, and ix becomes ix_2. The later CREATE INDEX ON t
    // (b) becomes b_2. Each table's indices are logged before the table.
    const std::vector<std::string> expected = {
        "Index: CREATE INDEX a ON t(a)",
        "Index: CREATE INDEX b ON t(b)",
        "Index: CREATE INDEX a_2 ON t(a,b)",
        "Index: CREATE INDEX ix ON t(b)",
        "Table: t",
        "Index: CREATE INDEX a_3 ON u(a)",
        "Index: CREATE INDEX ix_2 ON u(a)",
        "Table: u",
        "Index: CREATE INDEX b_2 ON t(b)",
    };
    EXPECT_EQ(rig.Log, expected);
    // Four indices on t, two on u and the standalone one make 7, so none was dropped.
    EXPECT_EQ(rig.Objs().Idx.Count(), 7);
    EXPECT_EQ(rig.Objs().Refused.Count(), 0);
}

struct BadCase {
    std::string Text;
    std::vector<std::string> Errors;
};

const BadCase BadCases[] = {
    {"CREATE UNIQUE INDEX i ON t (a);\nCREATE TABLE t (a INT);", {"1:13 Invalid CREATE-statement."}},
    {"CREATE TABLE t (s SET('a'));", {"1:21 Invalid field-type: SET", "1:25 Missing: < IntVal >."}},
    {"DROP INDEX i ON t;", {"1:10 Invalid DROP-statement."}},
    {"ALTER TABLE t ADD INDEX (a);", {"1:23 Invalid symbol in ALTER: INDEX"}},
    {"CREATE TABLE t a INT);",
     {"1:16 Missing: < ( >.", "1:20 Missing: < ) >.",
      "1:21 Missing: <??"
      "?>."}},
    {"CREATE TABLE t (a INT DEFAULT -x);", {"1:32 DEFAUT <sign><value> error..."}},
    {"CREATE TABLE t (a INT DEFAULT ,b INT);", {"1:31 DEFAUT <value> error..."}},
    {";;\nSET NAMES utf8;\nCREATE TABLE t (a INT);", {"2:5 Missing: DDL-statement. <Proc: ParseText>"}},
    {"INSERT INTO t VALUES (1)",
     {"2:2 Missing: <??"
      "?>."}},
    {"CREATE TABLE t (key INT);", {"1:24 Missing: < ( >.", "1:25 Missing: < ) >.", "1:25 Missing: < ) >."}},
};

TEST(MySQLBadInput, EveryTextWhereItIsRecorded) {
    for (const BadCase& c : BadCases) {
        Rig rig;
        // Each text on a fresh rig: Run reports failure, the messages match in order, and Check
        // reports nothing.
        EXPECT_FALSE(rig.Run(c.Text)) << c.Text;
        EXPECT_EQ(rig.ErrorList(), c.Errors) << c.Text;
        EXPECT_EQ(rig.Check(), std::vector<std::string>{}) << c.Text;
    }
}

TEST(MySQLBadInput, AfterAnUnknownStatementTheNextIsRead) {
    Rig rig;
    EXPECT_FALSE(
        rig.Run("SET NAMES utf8;\nCREATE TABLE t (a INT);\nCREATE UNIQUE INDEX x ON t (a);\nCREATE TABLE u (b INT);"));
    EXPECT_NE(rig.Objs().FindTable("t"), nullptr);
    EXPECT_NE(rig.Objs().FindTable("u"), nullptr);
    EXPECT_EQ(rig.Errors.size(), 1u);
}

TEST(MySQLExtract, LinksSetTheDialectAndRunsStartClean) {
    Rig rig;
    // Building the rig sets the tool's dialect to MySQL before any text is read.
    EXPECT_EQ(rig.Tool.DatabaseType, dbMySQL);
    const std::string text = "CREATE TABLE t (s SET('a'));\nCREATE TABLE u (b INT);";
    EXPECT_FALSE(rig.Run(text));
    const std::string once = rig.Census();
    const std::vector<std::string> log = rig.Log;
    EXPECT_FALSE(rig.Run(text));
    // Running the same text again gives the same census and only two errors, not four, so each run
    // starts from an empty state.
    EXPECT_EQ(rig.Census(), once);
    EXPECT_EQ(rig.Parser().Errors.size(), 2u);
}

// A number too wide to read abandons its statement with the conversion error; the next statement is read.
TEST(NumbersTooWide, AbandonTheirStatementOnly) {
    Rig rig;
    // Both widths overflow an integer. The statement is abandoned at the first, yet u in the next
    // statement is still read.
    EXPECT_FALSE(rig.Run("CREATE TABLE t (a INT(99999999999), b INT(99999999999999999999));\nCREATE TABLE u (b INT);"));
    EXPECT_NE(rig.Objs().FindTable("u"), nullptr);
    ASSERT_FALSE(rig.ErrorList().empty());
    EXPECT_NE(rig.ErrorList()[0].find("is not a valid integer"), std::string::npos) << rig.ErrorList()[0];
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
}

} // namespace
