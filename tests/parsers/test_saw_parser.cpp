// The SQL Anywhere reader: its scanner mode, statement forms with their goldens, defaults, error texts, edge cases
// and the faults of the reader that are mended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/CtrData.h"
#include "engine/model/IdxData.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/ViwData.h"
#include "parsers/SAWParser.h"
#include "tests/parsers/DialectRig.h"

using namespace varenta;

namespace {

using Rig = vtest::DialectRig<TSAWScriptExtract>;

using vtest::ScanTokens;

// Tokens is what vtest::ScanTokens gives for Text: one code per token, with the token's text after
// a colon where the token carries one, separated by blanks.
struct ScanCase {
    const char* Text;
    const char* Tokens;
    const char* Error; // the one error recorded, or nullptr
};

const ScanCase SAWScanCases[] = {
    {"a % comment\r\nb", "1:A 1:B", nullptr},
    {"% only a comment", "", nullptr},
    {"/* c */", "11 10 1:C 10 11", nullptr},
    {"\"c\"", "3:c", nullptr},
    {"orders Orders", "1:ORDERS 1:ORDERS", nullptr},
    {"create Table go", "143:create 144:Table 120:go", nullptr},
    {"a - b", "1:A 8 1:B", nullptr},
    {"a -- b", "1:A", "Invalid char in source text: \"-\"."},
    {"a # b", "1:A", "Invalid char in source text: \"#\"."},
    {"<= >= <> ==", "20 21 22 23", nullptr},
};

// Each case gets its own TObjs and parser, so no error of one case is counted in the next. An
// error case must leave exactly one error and set ErrorFound.
TEST(SAWScanner, GivesTheTokens) {
    for (const ScanCase& c : SAWScanCases) {
        TObjs objs;
        TSAWParser p(&objs);
        vtest::MessageBoxes boxes;
        EXPECT_EQ(ScanTokens(p, c.Text), c.Tokens) << c.Text;
        if (c.Error) {
            ASSERT_EQ(p.Errors.size(), 1u) << c.Text;
            EXPECT_EQ(p.Errors[0]->Text, c.Error);
            EXPECT_TRUE(p.ErrorFound);
        } else {
            EXPECT_TRUE(p.Errors.empty()) << c.Text;
        }
    }
}

// All the keyword codes checked lie at or above tkFirstKeyword, so none shares a code with
// punctuation such as ")" or with tkString. tkLessEqual has no name here.
TEST(SAWScanner, KeywordCodesStayApartFromPunctuationAndKeepTheirNames) {
    TObjs objs;
    TSAWParser p(&objs);
    EXPECT_EQ(p.TokenName(sak::Go), "GO");
    EXPECT_EQ(p.TokenName(sak::Connect), "CONNECT");
    EXPECT_EQ(p.TokenName(sak::With), "WITH");
    EXPECT_EQ(p.TokenName(tkRParen), ")");
    EXPECT_EQ(p.TokenName(tkString), "<String Value>");
    EXPECT_EQ(p.TokenName(tkLessEqual), vtest::UnknownTokenName);
    for (plat::Byte code : {sak::Go, sak::Set, sak::Option, sak::Connect}) EXPECT_GE(code, tkFirstKeyword);
    Rig rig;
    EXPECT_FALSE(rig.Run("COMMIT WORK <=\nCREATE TABLE T (a INTEGER)\ngo\n"));
    EXPECT_EQ(rig.FirstError(), "1:14 Missing: GO.");
}

// LF, CR LF and CR files read alike: the reader joins the lines with CR LF.
TEST(SAWScanner, LineEndingsGiveTheSameCensus) {
    const std::vector<std::string> census = vtest::LineEndingCensuses<TSAWScriptExtract>("sa_procedures.sql");
    // The first census must show a clean read, so that equal censuses cannot mean the three
    // endings merely fail alike.
    EXPECT_NE(census[0].find("errors 0"), std::string::npos) << census[0];
    EXPECT_EQ(census[0], census[1]);
    EXPECT_EQ(census[0], census[2]);
}

// ---------------------------------------------------------------------------------------------------------
// One fixture per statement form, each with its golden census.

const char* const Fixtures[] = {"sa_tables",    "sa_temporary", "sa_defaults", "sa_procedures",
                                "sa_functions", "sa_triggers",  "sa_indices",  "sa_keys",
                                "sa_comments",  "sa_passed",    "sa_views",    "sa_reload"};

class SAWFixture : public ::testing::TestWithParam<const char*> {};

// Each fixture name is read by a fresh Rig and compared with its golden census.
TEST_P(SAWFixture, ReadsWithoutErrorAndMatchesItsGolden) {
    Rig().ExpectReadsAsGolden(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Forms, SAWFixture, ::testing::ValuesIn(Fixtures));

class SAWForms : public ::testing::Test {
protected:
    Rig rig;
    // ASSERT_TRUE returns only from Read, so a test goes on after a failed read. A lookup after
    // Read must be checked before it is used.
    void Read(const std::string& Name) { ASSERT_TRUE(rig.RunFixture(Name + ".sql")) << rig.FirstError(); }
};

// Table names come back owner-qualified and quoted, and quoted column names keep their case ("C",
// "d"). Position counts fields from 0. "dba"."types" in lower case is found only under that
// spelling.
TEST_F(SAWForms, NamesAreOwnerQualifiedAndColumnsQuoted) {
    Read("sa_tables");
    TTblData* t = rig.Objs().FindTable("\"DBA\".\"T\"");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->FieldCount(), 2);
    EXPECT_EQ(t->Field(0)->ObjName, "\"C\"");
    EXPECT_EQ(t->Field(1)->ObjName, "\"d\"");
    EXPECT_EQ(t->Field(1)->Position, 1);
    TTblData* lower = rig.Objs().FindTable("\"dba\".\"types\"");
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->ObjName, "\"dba\".\"types\"");
}

// For each column of "dba"."types", FieldSize and Length must agree. Only the character columns
// have a size (a has 1, ch has 3). NUMERIC and DECIMAL carry their digits in Precision and Scale
// instead.
TEST_F(SAWForms, TheTypeTable) {
    Read("sa_tables");
    struct Expect {
        const char* Field;
        plat::Byte Type;
        int Size;
        int Precision;
        int Scale;
    };
    const Expect expected[] = {
        {"\"a\"", ftcChar, 1, 0, 0},      {"\"b\"", ftcNumeric, 0, 9, 0},      {"\"n\"", ftcNumeric, 0, 12, 2},
        {"\"dc\"", ftcDecimal, 0, 5, 0},  {"\"lv\"", ftcLongVarChar, 0, 0, 0}, {"\"lb\"", ftcLongBinary, 0, 0, 0},
        {"\"ti\"", ftcTinyInt, 0, 0, 0},  {"\"db\"", ftcDouble, 0, 0, 0},      {"\"r\"", ftcReal, 0, 0, 0},
        {"\"si\"", ftcSmallInt, 0, 0, 0}, {"\"i\"", ftcInteger, 0, 0, 0},      {"\"dt\"", ftcDate, 0, 0, 0},
        {"\"tm\"", ftcTime, 0, 0, 0},     {"\"ts\"", ftcTimeStamp, 0, 0, 0},   {"\"ch\"", ftcChar, 3, 0, 0},
    };
    for (const Expect& e : expected) {
        TFldData* f = rig.Objs().FindTableField("\"dba\".\"types\"", e.Field);
        ASSERT_NE(f, nullptr) << e.Field;
        EXPECT_EQ(f->FieldType, e.Type) << e.Field;
        EXPECT_EQ(f->FieldSize, e.Size) << e.Field;
        EXPECT_EQ(f->Length, e.Size) << e.Field;
        EXPECT_EQ(f->Precision, e.Precision) << e.Field;
        EXPECT_EQ(f->Scale, e.Scale) << e.Field;
    }
    EXPECT_FALSE(rig.Objs().FindTableField("\"dba\".\"types\"", "\"a\"")->Nullable);
    // A CHECK on a column is kept with its parentheses.
    EXPECT_EQ(std::string(rig.Objs().FindTableField("\"dba\".\"types\"", "\"ck\"")->Check), "(ck > 0)");
    // CHAR(10) prints its length, not CHAR(0).
    EXPECT_EQ(rig.Objs().FindTableField("\"DBA\".\"T\"", "\"d\"")->TypeText(), "CHAR(10)");
}

// VARCHAR, FLOAT and BINARY read into the field type table's codes 8, 3 and 15 with their sizes (1 without
// one, as SQL Anywhere takes them), the attributes after them stay the column's, and the creation script writes
// them back as read.
TEST_F(SAWForms, VarcharFloatAndBinaryColumns) {
    ASSERT_TRUE(rig.Run("CREATE TABLE \"DBA\".\"types\" (\n"
                        "    \"v\" VARCHAR(40) NOT NULL DEFAULT 'it''s',\n"
                        "    \"v1\" varchar NULL,\n"
                        "    \"f\" FLOAT NULL,\n"
                        "    \"f24\" FLOAT(24) NOT NULL DEFAULT 1.5,\n"
                        "    \"b\" BINARY(16) NULL,\n"
                        "    \"b1\" binary NOT NULL,\n"
                        "    PRIMARY KEY (\"v\")\n"
                        ")\ngo\n"))
        << rig.FirstError();
    struct Expect {
        const char* Field;
        plat::Byte Type;
        int Size;
        int Precision;
        bool Nullable;
        const char* Definition;
    };
    // FLOAT(24) puts its 24 in Precision and leaves Size at 0, unlike VARCHAR(40) and BINARY(16),
    // whose number is the size. v1 and b1, written without a size, get 1 and are written back as
    // VARCHAR(1) and BINARY(1).
    const Expect expected[] = {
        {"\"v\"", ftcVarChar, 40, 0, false, "VARCHAR(40) NOT NULL DEFAULT 'it''s'"},
        {"\"v1\"", ftcVarChar, 1, 0, true, "VARCHAR(1) NULL"},
        {"\"f\"", ftcFloat, 0, 0, true, "FLOAT NULL"},
        {"\"f24\"", ftcFloat, 0, 24, false, "FLOAT(24) NOT NULL DEFAULT 1.5"},
        {"\"b\"", ftcBinary, 16, 0, true, "BINARY(16) NULL"},
        {"\"b1\"", ftcBinary, 1, 0, false, "BINARY(1) NOT NULL"},
    };
    TTblData* table = rig.Objs().FindTable("\"DBA\".\"types\"");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->FieldCount(), 6);
    for (const Expect& e : expected) {
        TFldData* f = table->FindField(e.Field);
        ASSERT_NE(f, nullptr) << e.Field;
        EXPECT_EQ(f->FieldType, e.Type) << e.Field;
        EXPECT_EQ(f->FieldSize, e.Size) << e.Field;
        EXPECT_EQ(f->Length, e.Size) << e.Field;
        EXPECT_EQ(f->Precision, e.Precision) << e.Field;
        EXPECT_EQ(f->Nullable, e.Nullable) << e.Field;
        EXPECT_EQ(f->FieldDefinition(), e.Definition) << e.Field;
    }
    // As the tool writes it: the names as the script wrote them, in the source's own dialect (none).
    rig.Tool.IBServerOptions().SQLDialect = static_cast<TIBSQLDialectType>(rig.Objs().SqlDialect);
    rig.Objs().ExtractMetadata();
    const std::string script = rig.Objs().MetaData.Text();
    // Each column must appear in the script as its quoted name, one blank, then its definition,
    // for example "f24" FLOAT(24) NOT NULL DEFAULT 1.5.
    for (const Expect& e : expected)
        EXPECT_NE(script.find(std::string(e.Field) + " " + e.Definition), std::string::npos) << e.Field << "\n"
                                                                                             << script;
}

// keep must be global temporary with ocPreserveRows, and drop must have ocDeleteRows.
TEST_F(SAWForms, TemporaryTablesKeepTheirCommitRule) {
    Read("sa_temporary");
    TTblData* keep = rig.Objs().FindTable("\"DBA\".\"keep\"");
    TTblData* drop = rig.Objs().FindTable("\"DBA\".\"drop\"");
    ASSERT_TRUE(keep && drop);
    EXPECT_TRUE(keep->GlobalTemporary);
    EXPECT_EQ(keep->OnCommit, ocPreserveRows);
    EXPECT_EQ(drop->OnCommit, ocDeleteRows);
}

// Each default is compared as text: a signed number keeps its sign (-5, -1.5), a string keeps its
// quotes, and keyword defaults such as current timestamp keep their words.
TEST_F(SAWForms, Defaults) {
    Read("sa_defaults");
    const std::pair<const char*, const char*> expected[] = {
        {"neg", "-5"},          {"pos", "5"},
        {"str", "'abc'"},       {"cd", "current date"},
        {"ct", "current time"}, {"cts", "current timestamp"},
        {"fn", "GETDATE()"},    {"ai", "autoincrement"},
        {"ts", "timestamp"},    {"nul", "NULL"},
        {"usr", "USER"},        {"flt", "-1.5"},
    };
    for (const auto& [field, text] : expected) {
        TFldData* f = rig.Objs().FindTableField("\"DBA\".\"defaults\"", std::string("\"") + field + "\"");
        ASSERT_NE(f, nullptr) << field;
        EXPECT_EQ(std::string(f->DefaultValue), text) << field;
    }
    EXPECT_FALSE(rig.Objs().FindTableField("\"DBA\".\"defaults\"", "\"flt\"")->Nullable);
}

// A routine body runs from BEGIN to END, and an upper-case GO inside it is body text, not an end.
// Its lines are joined with CR LF, and P_PLAIN's indent is kept. The four in-parameters give pmIn,
// pmOut, pmInOut and pmNone in that order. The unquoted name p_plain is found as "P_PLAIN".
TEST_F(SAWForms, ARoutineBodyKeepsItsBeginAndEndsOnlyAtAGoLine) {
    Read("sa_procedures");
    TPrcData* p = rig.Objs().FindProcedure("\"DBA\".\"p_all\"");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->IsFunction);
    EXPECT_EQ(p->Body.substr(0, 5), "BEGIN");
    EXPECT_NE(p->Body.find("let us go on"), std::string::npos);
    EXPECT_NE(p->Body.find("\r\nGO\r\n    SELECT 2;"), std::string::npos) << "GO upper-case is body text";
    EXPECT_EQ(p->Body.substr(p->Body.size() - 3), "END");
    ASSERT_EQ(p->InParams.Count(), 4);
    const plat::Byte modes[] = {pmIn, pmOut, pmInOut, pmNone};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p->InParam(i)->ParamMode, modes[i]) << i;
    ASSERT_EQ(p->OutParams.Count(), 2);
    EXPECT_EQ(p->OutParam(1)->ObjName, "\"r2\"");
    TPrcData* plain = rig.Objs().FindProcedure("\"DBA\".\"P_PLAIN\"");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Body, "BEGIN\r\n  COMMIT WORK\r\nEND");
}

// A function's return type is its one out-parameter, here with ftcInteger. Its body is kept from
// BEGIN, as for a procedure.
TEST_F(SAWForms, AFunctionReturnsItsType) {
    Read("sa_functions");
    TPrcData* f = rig.Objs().FindProcedure("\"DBA\".\"f_add\"");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsFunction);
    ASSERT_EQ(f->OutParams.Count(), 1);
    EXPECT_EQ(f->OutParam(0)->FieldType, ftcInteger);
    EXPECT_EQ(f->Body.substr(0, 5), "BEGIN");
}

// A trigger's body starts after its relation name, so the REFERENCING clause is part of the body
// text. For tr_after, whose body begins on the same line as the relation, the body starts at FOR
// EACH ROW.
TEST_F(SAWForms, Triggers) {
    Read("sa_triggers");
    TTrgData* t = rig.Objs().FindTrigger("\"DBA\".\"tr\"");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Timing, 1);
    EXPECT_EQ(t->Events, 14);
    EXPECT_EQ(t->Position, 3);
    EXPECT_EQ(t->RelationName, "\"DBA\".\"T\"");
    EXPECT_EQ(t->Body.substr(0, 14), "REFERENCING NE");
    TTrgData* after = rig.Objs().FindTrigger("\"DBA\".\"tr_after\"");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->Timing, 2);
    EXPECT_EQ(after->Events, 4);
    EXPECT_EQ(after->Body.substr(0, 12), "FOR EACH ROW") << "a body that begins on the relation's line";
}

// The index segment comes back as the unquoted upper-case name A.
TEST_F(SAWForms, IndicesAndKeys) {
    Read("sa_indices");
    TIdxData* ix = rig.Objs().FindIndex("\"ix\"");
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->TableName, "\"DBA\".\"T\"");
    ASSERT_EQ(ix->Segments.Count(), 1);
    EXPECT_EQ(ix->Segments[0], "A");
    EXPECT_EQ(ix->Segments.ObjectAs<TFldData>(0)->SortOrder, 2);

    // sa_keys is read on its own rig. Among all its constraints, none may be unique, since ADD
    // UNIQUE makes none. Exactly one foreign key named "fk" must exist, with its table, referenced
    // table, first key and referenced fields and CheckOnCommit as written.
    Rig keys;
    ASSERT_TRUE(keys.RunFixture("sa_keys.sql")) << keys.FirstError();
    int foreign = 0;
    for (int i = 0; i < keys.Objs().Ctr.Count(); ++i) {
        auto* c = keys.Objs().Ctr.ObjectAs<TCtrData>(i);
        EXPECT_NE(c->Kind, ckUnique) << "ADD UNIQUE makes nothing";
        if (c->Kind != ckForeignKey || c->ConstraintName != "\"fk\"") continue;
        ++foreign;
        EXPECT_EQ(c->ObjName, "\"fk\"");
        EXPECT_EQ(c->TableName, "\"DBA\".\"T\"");
        EXPECT_EQ(c->RefTableName, "\"DBA\".\"U\"");
        EXPECT_TRUE(c->CheckOnCommit);
        EXPECT_EQ(c->KeyFields[0], "A");
        EXPECT_EQ(c->RefFields[0], "B");
    }
    EXPECT_EQ(foreign, 1);
}

// Each COMMENT ON sets the Description of a table, column, procedure, view or trigger already
// read.
TEST_F(SAWForms, CommentsSetDescriptionsOfObjectsThatExist) {
    Read("sa_comments");
    EXPECT_EQ(rig.Objs().FindTable("\"DBA\".\"T\"")->Description.str(), "the table's text");
    EXPECT_EQ(rig.Objs().FindTableField("\"DBA\".\"T\"", "\"C\"")->Description.str(), "a column");
    EXPECT_EQ(rig.Objs().FindProcedure("\"DBA\".\"P\"")->Description.str(), "a procedure");
    EXPECT_EQ(rig.Objs().FindView("\"DBA\".\"V\"")->Description.str(), "a view");
    EXPECT_EQ(rig.Objs().FindTrigger("\"DBA\".\"tr\"")->Description.str(), "a trigger");
}

// Option values are kept on the parser, not in the model, hence the cast to TSAWParser. A
// dynamic_cast to a reference throws std::bad_cast if the rig's parser is of another type.
TEST_F(SAWForms, OptionsAreKeptAndTheRestIsReadPast) {
    Read("sa_passed");
    auto& p = dynamic_cast<TSAWParser&>(rig.Parser());
    EXPECT_EQ(p.Statistics, 3);
    EXPECT_EQ(p.DateOrder, "YMD");
}

// The view keeps its column list and its SELECT text. The text starts with the CR LF that follows
// the word before it, and its lines are joined with CR LF.
TEST_F(SAWForms, AViewKeepsItsColumnsAndText) {
    Read("sa_views");
    TViwData* v = rig.Objs().FindView("\"DBA\".\"v\"");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->ColumnCount(), 2);
    EXPECT_EQ(v->Columns[1], "y");
    EXPECT_EQ(v->SelectText, "\r\nSELECT a, b\r\n  FROM T\r\n WHERE a > 0");
}

// ---------------------------------------------------------------------------------------------------------
// Bad input: every text, where it is recorded, and what is read after it.

struct BadCase {
    // Errors is the rig's whole error list, each entry as line:column and text.
    const char* Text;
    std::vector<std::string> Errors;
};

const BadCase BadCases[] = {
    // A type word the reader does not know is refused, not read as a column of its own.
    {"CREATE TABLE T (C UNIQUEIDENTIFIER)\ngo\n", {"1:34 Unknown column type: UNIQUEIDENTIFIER."}},
    {"CREATE PROCEDURE p BEGIN END\ngo \n", {"3:2 Missing: GO."}},
    {"CREATE TABLE T (a INTEGER)\ngo\nCREATE UNIQUE INDEX \"i\" ON T (a)\ngo\n",
     {"3:15 Missing: DDL-statement <Proc: ParseText>"}},
    {"CREATE TABLE T (a INTEGER DEFAULT - x)\ngo\n", {"1:37 DEFAUT <sign><value> error..."}},
    {"CREATE TABLE T (a INTEGER DEFAULT CURRENT USER)\ngo\n", {"1:46 DEFAUT <value> error..."}},
    {"CREATE TABLE T (a INTEGER DEFAULT ,)\ngo\n", {"1:35 DEFAUT <value> error..."}},
    {"CREATE TABLE 5 (a INTEGER)\ngo\n", {"1:14 Must be: <IDENT>"}},
    {"INSERT INTO T VALUES (1)\ngo\nCREATE TABLE T (a INTEGER)\ngo\n",
     {"1:6 Missing: DDL-statement <Proc: ParseText>"}},
    {"-- banner\nCREATE TABLE T (a INTEGER)\ngo\n", {"1:1 Invalid char in source text: \"-\"."}},
};

// Each text is read by a fresh Rig, which must report failure with exactly the listed errors.
TEST(SAWBadInput, EveryTextWhereItIsRecorded) {
    for (const BadCase& c : BadCases) {
        Rig rig;
        EXPECT_FALSE(rig.Run(c.Text)) << c.Text;
        EXPECT_EQ(rig.ErrorList(), c.Errors) << c.Text;
        EXPECT_EQ(rig.Check(), std::vector<std::string>{}) << c.Text;
    }
}

// The INSERT statement is passed over up to its go, and the CREATE TABLE after it is still read
// into the model, though the read as a whole fails.
TEST(SAWBadInput, AfterAnUnexpectedWordTheNextStatementIsRead) {
    Rig rig;
    EXPECT_FALSE(rig.Run("INSERT INTO T VALUES (1)\ngo\nCREATE TABLE T (a INTEGER)\ngo\n"));
    EXPECT_NE(rig.Objs().FindTable("\"DBA\".\"T\""), nullptr);
    ASSERT_EQ(rig.Errors.size(), 1u) << "only the first error is reported";
}

// An empty text and a text of % comment lines alone must both read true and leave no table.
TEST(SAWEdges, EmptyAndCommentOnlyFilesReadEmpty) {
    for (const char* text : {"", "% one\n% two\n"}) {
        Rig rig;
        EXPECT_TRUE(rig.Run(text)) << rig.FirstError();
        EXPECT_EQ(rig.Objs().Tbl.Count(), 0);
    }
}

// An invalid character ends the input, so the CREATE TABLE after the banner is never read.
TEST(SAWEdges, ABannerOfTwoDashesFailsTheRead) {
    Rig rig;
    EXPECT_FALSE(rig.Run("-- reload script\nCREATE TABLE T (a INTEGER)\ngo\n"));
    EXPECT_EQ(rig.Objs().Tbl.Count(), 0);
    ASSERT_EQ(rig.Errors.size(), 1u);
}

// A body read again from its first word counts no line twice, and nothing is read before the text.
TEST(SAWEdges, ProgressRisesOncePerLineAndStepsBackStayInTheText) {
    Rig rig;
    ASSERT_TRUE(rig.RunFixture("sa_triggers.sql")) << rig.FirstError();
    // Each line count in Progress must be above the one before it.
    for (std::size_t i = 1; i < rig.Progress.size(); ++i)
        EXPECT_LT(rig.Progress[i - 1].first, rig.Progress[i].first) << i;
    ASSERT_FALSE(rig.Progress.empty());
    EXPECT_EQ(rig.Progress.back().first, rig.Progress.back().second) << "every line counted";
    // With N the second value of the last entry, N+1 strictly rising entries that end at N step by
    // one line from 0. This means a body read again from its first word reports no line twice.
    EXPECT_EQ(rig.Progress.size(), static_cast<std::size_t>(rig.Progress.back().second) + 1);
    Rig first;
    // A lone BEGIN is not a statement, and the error lands at column 5, the last character of
    // BEGIN, inside the text.
    EXPECT_FALSE(first.Run("BEGIN"));
    EXPECT_EQ(first.FirstError(), "1:5 Missing: DDL-statement <Proc: ParseText>");
    Rig shortWord;
    // The procedure name p comes back upper-cased, and its one-word body is kept as that word.
    ASSERT_TRUE(shortWord.Run("CREATE PROCEDURE p x\ngo\n")) << shortWord.FirstError();
    EXPECT_EQ(shortWord.Objs().FindProcedure("\"DBA\".\"P\"")->Body, "x") << "the body is its first word on";
}

// The rig ties the extract and the tool to dbSQLAnywhere and a TSAWParser. Reading the same
// failing text twice must give the same census and a single parser error, so a second run carries
// over no objects or errors from the first.
TEST(SAWExtract, LinksSetTheDialectAndRunsStartClean) {
    Rig rig;
    EXPECT_EQ(rig.Extract.DatabaseType, dbSQLAnywhere);
    EXPECT_EQ(rig.Tool.DatabaseType, dbSQLAnywhere);
    EXPECT_NE(dynamic_cast<TSAWParser*>(rig.Extract.Parser()), nullptr);
    const std::string text = "CREATE TABLE T (a INTEGER DEFAULT - x)\ngo\nCREATE TABLE U (b INTEGER)\ngo\n";
    EXPECT_FALSE(rig.Run(text));
    const std::string once = rig.Census();
    EXPECT_FALSE(rig.Run(text));
    EXPECT_EQ(rig.Census(), once);
    EXPECT_EQ(rig.Parser().Errors.size(), 1u);
    EXPECT_TRUE(rig.Log.empty());
}

// A reload script as written, and the same script behind a banner of two dashes: that one fails on line 1 and
// reads nothing.
TEST(SAWReload, ABannerFailsOnItsFirstLine) {
    Rig rig;
    ASSERT_TRUE(rig.RunFixture("sa_reload.sql")) << rig.FirstError();
    // The reload script as written gives two tables, including sales_order with current timestamp
    // as a default.
    EXPECT_EQ(rig.Objs().Tbl.Count(), 2);
    EXPECT_EQ(std::string(rig.Objs().FindTableField("\"DBA\".\"sales_order\"", "\"changed\"")->DefaultValue),
              "current timestamp");
    Rig banner;
    EXPECT_FALSE(banner.Run("-- Reload script with a banner\n" +
                            vtest::ReadFile(vtest::ParserTestsDir() + "/fixtures/sa_reload.sql")));
    EXPECT_EQ(banner.ErrorList(), std::vector<std::string>{"1:1 Invalid char in source text: \"-\"."});
    EXPECT_EQ(banner.Objs().Tbl.Count(), 0);
}

// A number too wide to read abandons its statement with the conversion error; the next statement is read.
TEST(NumbersTooWide, AbandonTheirStatementOnly) {
    Rig rig;
    // 99999999999 is beyond 32 bits, and 99999999999999999999 is beyond 64. The first error must
    // carry the conversion error's message, while U, in the next statement, is still read.
    EXPECT_FALSE(rig.Run("CREATE TABLE T (a CHAR(99999999999), b NUMERIC(1,99999999999999999999))\ngo\nCREATE TABLE U "
                         "(b INTEGER)\ngo\n"));
    EXPECT_NE(rig.Objs().FindTable("\"DBA\".\"U\""), nullptr);
    ASSERT_FALSE(rig.ErrorList().empty());
    EXPECT_NE(rig.ErrorList()[0].find("is not a valid integer"), std::string::npos) << rig.ErrorList()[0];
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
}

} // namespace
