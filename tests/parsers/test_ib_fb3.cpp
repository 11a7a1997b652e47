// The reader under st_FireBird_3x: words that server does not reserve as names, the forms its extract writes for
// the model's kinds, quoted names and descriptions as the server stores them, and the errors bad input keeps.
#include <gtest/gtest.h>

#include <functional>

#include "engine/model/CtrData.h"
#include "engine/model/DmnData.h"
#include "engine/model/ExcData.h"
#include "engine/model/GnrData.h"
#include "engine/model/IdxData.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"
#include "engine/model/Walk.h"
#include "platform/text.h"
#include "tests/parsers/ParseRig.h"

using namespace varenta;

namespace {

struct Fb3Rig : vtest::ParseRig {
    // Every test that builds this rig reads under the Firebird 3 dialect, so that server's
    // reserved words, forms and error texts apply.
    Fb3Rig() : ParseRig(true, st_FireBird_3x) {}
    // Reads Text; the first error, or "no error".
    std::string Read(const std::string& Text) {
        // Run's boolean result is dropped, and callers judge the read by the error text alone.
        // Tests that call Read again on one rig pass the whole script each time and check only
        // what that last text left.
        Run(Text);
        return FirstError();
    }
};

// Scans Objs.Ctr in order and returns the first constraint with this table name and kind, or
// nullptr when none matches. A second constraint of the same kind on the table is never seen. The
// name must match exactly as stored, so a quoted name is given unescaped, e.g. "A\"B".
TCtrData* ConstraintOf(TObjs& Objs, const std::string& Table, plat::Byte Kind) {
    for (plat::Integer i = 0; i < Objs.Ctr.Count(); ++i) {
        auto* c = Objs.Ctr.ObjectAs<TCtrData>(i);
        if (c->TableName == Table && c->Kind == Kind) return c;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Words as names, and the same words as keywords where the grammar wants them.

const char* const KeywordScript = R"(CREATE DOMAIN TYPE AS SMALLINT;
CREATE DOMAIN KEY AS INTEGER NOT NULL;
CREATE GENERATOR GENERATOR;
CREATE EXCEPTION ACTION 'x';
CREATE ROLE PASSWORD;
CREATE TABLE FILE (KEY KEY, TYPE TYPE, SIZE INTEGER, FIRST VARCHAR(5), LAST COMPUTED BY (SIZE + 1),
  CONSTRAINT PK_FILE PRIMARY KEY (KEY) USING DESC INDEX DATABASE);
CREATE TABLE STATEMENT (ID INTEGER NOT NULL, DOMAIN INTEGER, CASCADE INTEGER, PRIMARY KEY (ID));
ALTER TABLE STATEMENT ADD CONSTRAINT FK_STATEMENT FOREIGN KEY (DOMAIN) REFERENCES FILE (KEY)
  ON DELETE CASCADE ON UPDATE SET NULL;
ALTER TABLE STATEMENT ADD COMPUTED INTEGER;
CREATE DESC INDEX SIZE ON FILE (SIZE, FIRST);
CREATE ASC INDEX ACTIVE ON FILE COMPUTED BY (TYPE + 1);
DECLARE EXTERNAL FUNCTION CONNECTION_ID INTEGER NULL, CSTRING(10)
  RETURNS INTEGER BY VALUE ENTRY_POINT 'entry' MODULE_NAME 'module';
CREATE VIEW LAST (KEY, TYPE) AS SELECT KEY, TYPE FROM FILE;
SET TERM ^ ;
CREATE PROCEDURE DOMAIN (TYPE INTEGER, KEY VARCHAR(5)) RETURNS (ACTIVE INTEGER) AS BEGIN SUSPEND; END^
CREATE TRIGGER ACTIVE FOR FILE ACTIVE BEFORE INSERT POSITION 3 AS BEGIN NEW.SIZE = 0; END^
CREATE TRIGGER INACTIVE FOR STATEMENT INACTIVE AFTER UPDATE OR DELETE AS BEGIN END^
SET TERM ; ^
GRANT SELECT ON FILE TO PUBLIC;
)";

// One script uses TYPE, KEY, GENERATOR, ACTION, PASSWORD, FILE, STATEMENT, DOMAIN, CASCADE,
// COMPUTED, SIZE, FIRST, LAST, ACTIVE and INACTIVE as names. The same words also appear as
// keywords (ON DELETE CASCADE, COMPUTED BY, ACTIVE), and each must land in the right object.
TEST(Fb3Keywords, WordsTheServerDoesNotReserveAreNamesWhereANameGoesAndKeywordsElsewhere) {
    Fb3Rig rig;
    // ASSERT, not EXPECT, so a failed read stops here before the lookups below dereference nulls.
    ASSERT_EQ(rig.Read(KeywordScript), "no error");
    TObjs& o = rig.Objs();
    for (const char* domain : {"TYPE", "KEY"}) EXPECT_NE(o.FindDomain(domain), nullptr) << domain;
    EXPECT_NE(o.FindGenerator("GENERATOR"), nullptr);
    EXPECT_NE(o.FindException("ACTION"), nullptr);
    // Roles sit in a name list rather than behind a Find method; index 0 means PASSWORD is the one
    // role read.
    EXPECT_EQ(o.Rol.IndexOf("PASSWORD"), 0);

    TTblData* file = o.FindTable("FILE");
    ASSERT_NE(file, nullptr);
    // Five columns, counting the computed LAST. A keyword taken as the end of the column list
    // would give fewer.
    ASSERT_EQ(file->FieldCount(), 5);
    EXPECT_EQ(file->FindField("KEY")->DomainName, "KEY");
    EXPECT_EQ(file->FindField("TYPE")->DomainName, "TYPE");
    // The computed expression is kept with its own parentheses, exactly as written.
    EXPECT_EQ(file->FindField("LAST")->ComputedSource, "(SIZE + 1)");
    TCtrData* pk = ConstraintOf(o, "FILE", ckPrimaryKey);
    ASSERT_NE(pk, nullptr);
    // DATABASE comes back quoted as an index name while the keywords around it stay bare, so the
    // word is known as a name only in that position.
    EXPECT_EQ(pk->IndexClause, "USING DESC INDEX \"DATABASE\"");

    TTblData* statement = o.FindTable("STATEMENT");
    ASSERT_NE(statement, nullptr);
    // Here COMPUTED follows ALTER TABLE ... ADD as a column name, not as the start of a COMPUTED
    // BY clause.
    EXPECT_NE(statement->FindField("COMPUTED"), nullptr) << "added by ALTER TABLE";
    TCtrData* fk = ConstraintOf(o, "STATEMENT", ckForeignKey);
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->RefTableName, "FILE");
    EXPECT_EQ(fk->OnDelete, faCascade);
    // SET NULL is two words read as one action, distinct from CASCADE on the delete side.
    EXPECT_EQ(fk->OnUpdate, faSetNull);

    TIdxData* size = o.FindIndex("SIZE");
    ASSERT_NE(size, nullptr);
    EXPECT_TRUE(size->Descending);
    // Segments is a line list whose Text() ends every item with CRLF, so two segments give
    // "SIZE\r\nFIRST\r\n".
    EXPECT_EQ(size->Segments.Text(), "SIZE\r\nFIRST\r\n");
    ASSERT_NE(o.FindIndex("ACTIVE"), nullptr);
    // Compared after trimming, so blanks the reader leaves around the stored expression do not
    // count.
    EXPECT_EQ(plat::Trim(o.FindIndex("ACTIVE")->ComputedBy), "(TYPE + 1)");

    TUdfData* udf = o.FindFunction("CONNECTION_ID");
    ASSERT_NE(udf, nullptr);
    EXPECT_EQ(udf->EntryPoint, "entry");
    EXPECT_EQ(udf->ModuleName, "module");

    TViwData* view = o.FindView("LAST");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->ColumnCount(), 2);
    // Columns are zero-based: Column(1) is the second one, TYPE.
    EXPECT_EQ(view->Column(1)->ObjName, "TYPE");

    TPrcData* procedure = o.FindProcedure("DOMAIN");
    ASSERT_NE(procedure, nullptr);
    // Parameter names are kept in a line list, CRLF after each, as with index segments.
    EXPECT_EQ(procedure->InParams.Text(), "TYPE\r\nKEY\r\n");
    EXPECT_EQ(procedure->OutParams.Text(), "ACTIVE\r\n");

    TTrgData* active = o.FindTrigger("ACTIVE");
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->RelationName, "FILE");
    EXPECT_TRUE(active->Active);
    // The test expects the numeric trigger type for BEFORE INSERT to be 1, and POSITION 3 to be
    // kept as given.
    EXPECT_EQ(active->TriggerType, 1);
    EXPECT_EQ(active->Position, 3);
    TTrgData* inactive = o.FindTrigger("INACTIVE");
    ASSERT_NE(inactive, nullptr);
    EXPECT_FALSE(inactive->Active);
    // The combined AFTER UPDATE OR DELETE form is stored as the single code 28.
    EXPECT_EQ(inactive->TriggerType, 28) << "after update or delete";
    // An empty list from Check is how every test here confirms that the structure read holds
    // together.
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
}

TEST(Fb3Keywords, OtherServersStillReserveTheWords) {
    vtest::ParseRig rig(true, st_FireBird_2x);
    EXPECT_FALSE(rig.Run(KeywordScript));
    EXPECT_EQ(rig.FirstError(), "1:18 Must be: <Ident>");
}

// ---------------------------------------------------------------------------------------------------------
// The forms of the Firebird 3 extract.

TEST(Fb3Forms, TheCommentedDatabaseHeaderIsFoundAfterBlankLinesAndTheDialect) {
    struct Case {
        const char* Text;
        // The header counts only when it is the text's first statement or the one right after SET
        // SQL DIALECT.
        const char* Database; // empty: the header stays a comment
        plat::Integer PageSize;
    };
    // The cases cover LF and CRLF line ends, leading blank lines, dialect 3 and dialect 1, and an
    // optional DEFAULT CHARACTER SET. The last two place a statement before the header.
    const Case cases[] = {
        {"\nSET SQL DIALECT 3; \n\n/* CREATE DATABASE 'e.fdb' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8; */\n\n",
         "e.fdb", 16384},
        {"\r\n\r\n/* CREATE DATABASE 'f.fdb' PAGE_SIZE 4096; */\r\n", "f.fdb", 4096},
        {"SET SQL DIALECT 1;\n/* CREATE DATABASE 'g.fdb' PAGE_SIZE 8192; */\n", "g.fdb", 8192},
        // Only the first statement, or the one after the dialect, is a header.
        {"CREATE GENERATOR G;\n/* CREATE DATABASE 'h.fdb' PAGE_SIZE 8192; */\n", "", 0},
        {"SET SQL DIALECT 3;\nCREATE GENERATOR G;\n/* CREATE DATABASE 'i.fdb'; */\n", "", 0},
    };
    // A fresh rig for each case, so no earlier header leaks into the next check.
    for (const Case& c : cases) {
        Fb3Rig rig;
        EXPECT_EQ(rig.Read(c.Text), "no error") << c.Text;
        EXPECT_EQ(rig.Objs().DatabaseName, c.Database) << c.Text;
        // When the header is not taken, PageSize stays 0 as well as the name staying empty.
        EXPECT_EQ(rig.Objs().PageSize, c.PageSize) << c.Text;
    }
}

// CREATE OR ALTER of an exception, view, procedure and trigger is read as CREATE. A later ALTER
// PROCEDURE, in its own SET TERM block, replaces the procedure's body.
TEST(Fb3Forms, CreateOrAlterReadsAsCreateAndTheLaterAlterProcedureGivesTheBody) {
    Fb3Rig rig;
    ASSERT_EQ(rig.Read("CREATE TABLE T (A INTEGER);\n"
                       "CREATE OR ALTER EXCEPTION E 'it''s';\n"
                       "CREATE OR ALTER VIEW V (A) AS SELECT A FROM T;\n"
                       "SET TERM ^ ;\n"
                       "CREATE OR ALTER PROCEDURE P (X INTEGER) RETURNS (Y INTEGER) AS BEGIN SUSPEND; END ^\n"
                       "CREATE OR ALTER TRIGGER TR FOR T ACTIVE BEFORE INSERT POSITION 0 AS BEGIN NEW.A = 1; END ^\n"
                       "SET TERM ; ^\n"
                       "SET TERM ^ ;\n"
                       "ALTER PROCEDURE P (X INTEGER) RETURNS (Y INTEGER) AS BEGIN Y = X; SUSPEND; END ^\n"
                       "SET TERM ; ^\n"),
              "no error");
    // The exception message has its doubled apostrophe halved, as the server stores the literal.
    EXPECT_EQ(rig.Objs().FindException("E")->Message, "it's");
    ASSERT_NE(rig.Objs().FindView("V"), nullptr);
    EXPECT_EQ(rig.Objs().FindView("V")->ColumnCount(), 1);
    TPrcData* p = rig.Objs().FindProcedure("P");
    ASSERT_NE(p, nullptr);
    // Only the later ALTER's body holds "Y = X;", so finding it shows the ALTER overwrote the stub
    // body.
    EXPECT_NE(p->Body.find("Y = X;"), std::string::npos) << p->Body;
    // Still one output parameter, so the ALTER replaces the parameter lists rather than appending
    // to them.
    EXPECT_EQ(p->OutParams.Count(), 1);
    ASSERT_NE(rig.Objs().FindTrigger("TR"), nullptr);
    EXPECT_EQ(rig.Objs().FindTrigger("TR")->RelationName, "T");
}

TEST(Fb3Forms, AlterDomainAddsTheCheckAndSetsTheDefault) {
    Fb3Rig rig;
    // Covers an unnamed ADD CONSTRAINT check split across a line break, and a default of
    // -9223372036854775807, which is -INT64_MAX.
    ASSERT_EQ(rig.Read("CREATE DOMAIN A AS INTEGER;\n"
                       "CREATE DOMAIN B AS VARCHAR(5) DEFAULT 'x' NOT NULL;\n"
                       "ALTER DOMAIN A ADD CHECK (VALUE > 0);\n"
                       "ALTER DOMAIN B ADD CONSTRAINT\n         CHECK (VALUE <> '');\n"
                       "ALTER DOMAIN B SET DEFAULT 'it''s';\n"
                       "ALTER DOMAIN A SET DEFAULT -9223372036854775807;\n"),
              "no error");
    const TFldData& a = *rig.Objs().FindDomain("A")->FieldData;
    const TFldData& b = *rig.Objs().FindDomain("B")->FieldData;
    EXPECT_EQ(a.Check, "(VALUE > 0)");
    // The 64-bit default is kept as text, not narrowed to 32 bits.
    EXPECT_EQ(a.DefaultValue, "-9223372036854775807");
    EXPECT_EQ(b.Check, "(VALUE <> '')");
    // Unlike exception messages and descriptions, a domain default keeps its literal with the
    // quotes doubled, as written.
    EXPECT_EQ(b.DefaultValue, "'it''s'");
    // NOT NULL from the CREATE survives the later ALTER ... SET DEFAULT.
    EXPECT_FALSE(b.Nullable);
}

// Every kind and form COMMENT ON names, each setting the description DESCRIBE sets.
TEST(Fb3Forms, CommentOnSetsTheDescriptionOfEveryKind) {
    // The table name holds a blank, so every statement must quote it. The role and a column are
    // both named KEY, so each can be reached quoted or bare.
    const std::string schema = "CREATE DOMAIN D INTEGER;\n"
                               "CREATE TABLE \"T x\" (A INTEGER, KEY INTEGER);\n"
                               "CREATE EXCEPTION E 'x';\n"
                               "CREATE VIEW V (C) AS SELECT A FROM \"T x\";\n"
                               "CREATE INDEX X ON \"T x\" (A);\n"
                               "CREATE GENERATOR G;\n"
                               "CREATE ROLE KEY;\n"
                               "DECLARE EXTERNAL FUNCTION F INTEGER RETURNS INTEGER BY VALUE "
                               "ENTRY_POINT 'f' MODULE_NAME 'm';\n"
                               "SET TERM ^ ;\n"
                               "CREATE PROCEDURE P (I INTEGER) RETURNS (O INTEGER) AS BEGIN SUSPEND; END^\n"
                               "CREATE TRIGGER TR FOR \"T x\" BEFORE INSERT AS BEGIN END^\n"
                               "SET TERM ; ^\n";
    using Getter = std::function<TDbObj*(TObjs&)>;
    // Each case pairs a COMMENT ON prefix with a getter for the object its description should land
    // on. The getters reach into sub-objects: a column, a view column, or a procedure parameter.
    const std::pair<const char*, Getter> cases[] = {
        {"COMMENT ON DOMAIN D IS", [](TObjs& o) { return o.FindDomain("D"); }},
        {"COMMENT ON TABLE \"T x\" IS", [](TObjs& o) { return o.FindTable("T x"); }},
        {"COMMENT ON COLUMN \"T x\".A IS", [](TObjs& o) { return o.FindTableField("T x", "A"); }},
        {"COMMENT ON    COLUMN    \"T x\".\"KEY\" IS", [](TObjs& o) { return o.FindTableField("T x", "KEY"); }},
        {"COMMENT ON COLUMN \"T x\".KEY IS", [](TObjs& o) { return o.FindTableField("T x", "KEY"); }},
        {"COMMENT ON VIEW V IS", [](TObjs& o) { return o.FindView("V"); }},
        {"COMMENT ON COLUMN V.C IS", [](TObjs& o) { return o.FindView("V")->FindColumn("C"); }},
        {"COMMENT ON EXCEPTION E IS", [](TObjs& o) { return o.FindException("E"); }},
        {"COMMENT ON INDEX X IS", [](TObjs& o) { return o.FindIndex("X"); }},
        {"COMMENT ON EXTERNAL FUNCTION F IS", [](TObjs& o) { return o.FindFunction("F"); }},
        {"COMMENT ON FUNCTION F IS", [](TObjs& o) { return o.FindFunction("F"); }},
        {"COMMENT ON PROCEDURE P IS", [](TObjs& o) { return o.FindProcedure("P"); }},
        {"COMMENT ON PARAMETER P.I IS", [](TObjs& o) { return o.FindProcedure("P")->InParam(0); }},
        {"COMMENT ON PROCEDURE PARAMETER P.O IS", [](TObjs& o) { return o.FindProcedure("P")->OutParam(0); }},
        {"COMMENT ON TRIGGER TR IS", [](TObjs& o) { return o.FindTrigger("TR"); }},
        // The extract writes GENERATOR; SEQUENCE is the same.
        {"COMMENT ON GENERATOR    G IS", [](TObjs& o) { return o.FindGenerator("G"); }},
        {"COMMENT ON SEQUENCE G IS", [](TObjs& o) { return o.FindGenerator("G"); }},
        {"COMMENT ON ROLE         \"KEY\" IS", [](TObjs& o) { return o.Rol.ObjectAs<TDbObj>(o.Rol.IndexOf("KEY")); }},
        {"COMMENT ON ROLE KEY IS", [](TObjs& o) { return o.Rol.ObjectAs<TDbObj>(o.Rol.IndexOf("KEY")); }},
    };
    for (const auto& [statement, object] : cases) {
        // A fresh rig for each statement. The inner loop below then reuses this rig, reading the
        // whole schema again each time.
        Fb3Rig rig;
        // Runs of quotes keep half their length, as the server stores the literal.
        ASSERT_EQ(rig.Read(schema + statement + " 'it''s ''''x'''' \"y\"';\n"), "no error") << statement;
        EXPECT_EQ(object(rig.Objs())->Description, "it's ''x'' \"y\"") << statement;
        // IS NULL and IS '' take it away again.
        for (const char* none : {" NULL;\n", " '';\n"}) {
            // First sets the description to 'x', then removes it in the same text, so an empty
            // result shows removal rather than a missing read.
            ASSERT_EQ(rig.Read(schema + statement + " 'x';\n" + statement + none), "no error") << statement;
            EXPECT_EQ(object(rig.Objs())->Description, "") << statement << none;
        }
    }
}

TEST(Fb3Forms, CommentOnDatabaseSetsTheDatabaseDescription) {
    // As the extract writes it (blanks after the word); Cyrillic UTF-8 and apostrophes kept, runs of quotes halved.
    const std::string described = "SET NAMES UTF8;\nCOMMENT ON DATABASE     IS 'База ''данных'' \"x\"';\n";
    Fb3Rig rig;
    ASSERT_EQ(rig.Read(described), "no error");
    EXPECT_EQ(rig.Objs().DbDescription, "База 'данных' \"x\"");
    // The database description is held by the model, so reading it leaves no warning.
    EXPECT_EQ(rig.Tool.WrnScript().Text(), "");
    for (const char* none : {"COMMENT ON DATABASE IS NULL;\n", "COMMENT ON DATABASE IS '';\n"}) {
        // Appends the removal to the described text, so the description is first set and then
        // cleared.
        ASSERT_EQ(rig.Read(described + none), "no error") << none;
        EXPECT_EQ(rig.Objs().DbDescription, "") << none;
    }
}

TEST(Fb3Forms, CommentOnWhatTheModelDoesNotHoldSetsNothingAndIsNoError) {
    Fb3Rig rig;
    const std::string text = "CREATE TABLE T (A INTEGER);\n"
                             "COMMENT ON GENERATOR G IS 'g';\n"
                             "COMMENT ON SEQUENCE G IS 'g';\n"
                             "COMMENT ON ROLE R IS 'r';\n"
                             "COMMENT ON CHARACTER SET UTF8 IS 'c';\n"
                             "COMMENT ON COLLATION UNICODE_CI IS 'c';\n"
                             "COMMENT ON TABLE MISSING IS 'm';\n"
                             "COMMENT ON COLUMN T.MISSING IS 'm';\n"
                             "COMMENT ON COLUMN MISSING.A IS 'm';\n"
                             "COMMENT ON PROCEDURE MISSING IS 'm';\n"
                             "COMMENT ON PARAMETER MISSING.X IS 'm';\n"
                             "COMMENT ON TRIGGER MISSING IS 'm';\n";
    // None of these statements is an error: unknown kinds and absent objects are both passed over.
    EXPECT_EQ(rig.Read(text), "no error");
    EXPECT_EQ(rig.Objs().FindTable("T")->Description, "");
    EXPECT_EQ(rig.Objs().FindTableField("T", "A")->Description, "");
    // No table springs into being for MISSING; only T exists.
    EXPECT_EQ(rig.Objs().Tbl.Count(), 1);
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
    // A description of a kind the model holds none of is named once; one of an object that is not there is no
    // loss, and a collation is named as the object it is.
    EXPECT_EQ(rig.Tool.WrnScript().Text(), "Description not read: CHARACTER SET UTF8\r\n");
}

// A typed computed column is first written with a placeholder COMPUTED BY (NULL). The later ALTER
// ... TYPE ... COMPUTED BY supplies the real expression, while an untyped one like D has it from
// the start.
TEST(Fb3Forms, ATypedComputedColumnTakesItsExpressionFromTheLaterAlter) {
    Fb3Rig rig;
    ASSERT_EQ(rig.Read("CREATE TABLE T (A INTEGER,\n"
                       "  B BIGINT COMPUTED BY (NULL),\n"
                       "  C VARCHAR(11) CHARACTER SET WIN1251 COMPUTED BY (NULL),\n"
                       "  D COMPUTED BY (A + 1));\n"
                       "ALTER TABLE T \n"
                       "        ALTER B TYPE BIGINT COMPUTED BY (A * 2),\n"
                       "        ALTER C TYPE VARCHAR(11) CHARACTER SET WIN1251 COMPUTED BY ('x' || A);\n"),
              "no error");
    TTblData* t = rig.Objs().FindTable("T");
    const TFldData& b = *t->FindField("B");
    EXPECT_EQ(b.FieldType, ftcBigInt);
    EXPECT_TRUE(b.ComputedTyped);
    // The ALTER's expression replaces the placeholder (NULL).
    EXPECT_EQ(b.ComputedSource, "(A * 2)");
    const TFldData& c = *t->FindField("C");
    EXPECT_EQ(c.FieldType, ftcVarChar);
    EXPECT_EQ(c.Length, 11);
    // Length and character set come from the declared type, and the ALTER repeats them unchanged.
    EXPECT_EQ(c.CharSet, "WIN1251");
    EXPECT_EQ(c.ComputedSource, "('x' || A)");
    EXPECT_FALSE(t->FindField("D")->ComputedTyped);
    // Still four columns: the ALTER changed B and C in place and added none.
    EXPECT_EQ(t->FieldCount(), 4);
}

TEST(Fb3Forms, GeneratorsAndDefaultsReadSixtyFourBitIntegers) {
    Fb3Rig rig;
    // START WITH and SET GENERATOR both set the value, positive or negative, up to the 64-bit
    // limits. Defaults beyond 32 bits stay whole.
    ASSERT_EQ(rig.Read("CREATE GENERATOR G_START START WITH 100 INCREMENT 5;\n"
                       "CREATE GENERATOR G_NEG START WITH -3 INCREMENT BY 1;\n"
                       "CREATE GENERATOR G_MAX;\n"
                       "SET GENERATOR G_MAX TO 9223372036854775807;\n"
                       "CREATE GENERATOR G_LOW;\n"
                       "SET GENERATOR G_LOW TO -9223372036854775807;\n"
                       "CREATE DOMAIN D AS BIGINT DEFAULT 4294967296;\n"
                       "CREATE TABLE T (A BIGINT DEFAULT -9223372036854775807);\n"),
              "no error");
    // START WITH 100 is stored as the value itself, with INCREMENT 5 not applied to it.
    EXPECT_EQ(rig.Objs().FindGenerator("G_START")->Value, 100);
    EXPECT_EQ(rig.Objs().FindGenerator("G_NEG")->Value, -3);
    EXPECT_EQ(rig.Objs().FindGenerator("G_MAX")->Value, INT64_MAX);
    // -INT64_MAX is -9223372036854775807, one above the lowest 64-bit value; the script never
    // writes INT64_MIN.
    EXPECT_EQ(rig.Objs().FindGenerator("G_LOW")->Value, -INT64_MAX);
    // 4294967296 is 2^32, one past the 32-bit unsigned range, and is kept as its text.
    EXPECT_EQ(rig.Objs().FindDomain("D")->FieldData->DefaultValue, "4294967296");
    EXPECT_EQ(rig.Objs().FindTableField("T", "A")->DefaultValue, "-9223372036854775807");
}

TEST(Fb3Forms, TimeDefaultsKeepTheirPrecision) {
    Fb3Rig rig;
    ASSERT_EQ(rig.Read("CREATE DOMAIN D AS TIMESTAMP DEFAULT CURRENT_TIMESTAMP(3);\n"
                       "CREATE TABLE T (A TIMESTAMP DEFAULT CURRENT_TIMESTAMP(0), B TIME DEFAULT CURRENT_TIME(2),\n"
                       "  C TIMESTAMP DEFAULT CURRENT_TIMESTAMP, E D);\n"),
              "no error");
    EXPECT_EQ(rig.Objs().FindDomain("D")->FieldData->DefaultValue, "CURRENT_TIMESTAMP(3)");
    EXPECT_EQ(rig.Objs().FindTableField("T", "A")->DefaultValue, "CURRENT_TIMESTAMP(0)");
    EXPECT_EQ(rig.Objs().FindTableField("T", "B")->DefaultValue, "CURRENT_TIME(2)");
    // Without parentheses, the default stays plain CURRENT_TIMESTAMP; no precision is added.
    EXPECT_EQ(rig.Objs().FindTableField("T", "C")->DefaultValue, "CURRENT_TIMESTAMP");
}

TEST(Fb3Forms, AnExternalFunctionArgumentDeclaredNullPassesNull) {
    Fb3Rig rig;
    ASSERT_EQ(rig.Read("DECLARE EXTERNAL FUNCTION F\n"
                       "CSTRING(255) CHARACTER SET UTF8 NULL, INTEGER NULL, DOUBLE PRECISION BY DESCRIPTOR, INTEGER\n"
                       "RETURNS INTEGER BY VALUE \nENTRY_POINT 'f' MODULE_NAME 'm';\n"),
              "no error");
    // Four arguments, the first two declared NULL and the third BY DESCRIPTOR. The return is BY
    // VALUE.
    TUdfData* f = rig.Objs().FindFunction("F");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Arguments.Count(), 4);
    std::string passNull;
    // Builds one character per argument, '1' for PassNull, so the flags can be compared as one
    // string.
    for (plat::Integer i = 0; i < f->Arguments.Count(); ++i)
        passNull += f->Arguments.ObjectAs<TFldData>(i)->PassNull ? "1" : "0";
    EXPECT_EQ(passNull, "1100");
    // The CHARACTER SET written before NULL belongs to the first argument.
    EXPECT_EQ(f->Arguments.ObjectAs<TFldData>(0)->CharSet, "UTF8");
    EXPECT_TRUE(f->Arguments.ObjectAs<TFldData>(2)->ByDescriptor);
}

TEST(Fb3Forms, DataStatementsArePassedOverUpToTheirTerminator) {
    // Each data statement holds something that could fool a reader that stops at the first
    // semicolon: a semicolon or a whole DDL statement inside a string, lower case, MERGE with
    // nested SELECT, and an EXECUTE BLOCK under its own terminator.
    const char* const statements[] = {
        "INSERT INTO T (A) VALUES (';');",
        "UPDATE T SET A = 'CREATE TABLE X (Y INTEGER);' WHERE A = 1;",
        "update T set A = 2;",
        "DELETE FROM T WHERE A = 'a;b';",
        "UPDATE OR INSERT INTO T (A) VALUES (1) MATCHING (A);",
        ("MERGE INTO T USING (SELECT 1 AS K FROM RDB$DATABASE) S ON T.A = S.K\n"
         "  WHEN MATCHED THEN UPDATE SET A = 2 WHEN NOT MATCHED THEN INSERT (A) VALUES (S.K);"),
        "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE N INTEGER = 0; BEGIN N = 1; DELETE FROM T; END^\nSET TERM ; ^",
    };
    for (const char* statement : statements) {
        Fb3Rig rig;
        // A table before and after each statement. U being read shows the skip ended at the
        // statement's true end.
        EXPECT_EQ(
            rig.Read(std::string("CREATE TABLE T (A VARCHAR(30));\n") + statement + "\nCREATE TABLE U (B INTEGER);\n"),
            "no error")
            << statement;
        // Only T and U, so the CREATE TABLE X inside the UPDATE's string made no table.
        EXPECT_EQ(rig.Objs().Tbl.Text(), "T\r\nU\r\n") << statement;
    }
}

TEST(Fb3Forms, ColumnsOfAPrimaryKeyInsideCreateTableAreNotNull) {
    // A primary key declared at table level, at column level, and as a named constraint, plus a
    // UNIQUE key that must not change nullability.
    const std::string text = "CREATE TABLE T (A INTEGER, B INTEGER, C INTEGER, PRIMARY KEY (A, B));\n"
                             "CREATE TABLE U (A INTEGER PRIMARY KEY, B INTEGER);\n"
                             "CREATE TABLE V (A INTEGER, B INTEGER, CONSTRAINT PK_V PRIMARY KEY (B));\n"
                             "CREATE TABLE W (A INTEGER, B INTEGER, UNIQUE (A));\n";
    // Which fields are NOT NULL, under Firebird 3 and under a server that leaves them nullable.
    auto notNull = [&](TIBSQLServerVersionType Version) {
        vtest::ParseRig rig(true, Version);
        // EXPECT rather than ASSERT inside the lambda, since an ASSERT there would only leave the
        // lambda.
        EXPECT_TRUE(rig.Run(text)) << rig.FirstError();
        std::string fields;
        for (const char* table : {"T", "U", "V", "W"}) {
            TTblData* t = rig.Objs().FindTable(table);
            // The t guard keeps a table that failed to read from being dereferenced; it only
            // shortens the list.
            for (plat::Integer i = 0; t && i < t->FieldCount(); ++i)
                if (!t->Field(i)->Nullable) fields += std::string(table) + "." + t->Field(i)->ObjName + " ";
        }
        return fields;
    };
    // W.A is missing, so a UNIQUE key leaves its column nullable even under Firebird 3.
    EXPECT_EQ(notNull(st_FireBird_3x), "T.A T.B U.A V.B ");
    EXPECT_EQ(notNull(st_FireBird_2x), "");
}

TEST(Fb3Forms, ADoubledQuoteInAQuotedNameIsOneQuoteOfTheName) {
    Fb3Rig rig;
    // Doubled double quotes appear in table, column, constraint and index names, alongside an
    // apostrophe inside a quoted name.
    ASSERT_EQ(rig.Read("CREATE TABLE \"A\"\"B\" (\"X\"\"Y\" INTEGER NOT NULL, \"it's\" INTEGER,\n"
                       "  CONSTRAINT \"P\"\"K\" PRIMARY KEY (\"X\"\"Y\"));\n"
                       "CREATE INDEX \"I\"\"\" ON \"A\"\"B\" (\"it's\");\n"
                       "COMMENT ON COLUMN \"A\"\"B\".\"X\"\"Y\" IS 'q';\n"),
              "no error");
    // The model holds names unescaped: "A""B" in the script is the name A"B.
    TTblData* t = rig.Objs().FindTable("A\"B");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->FindField("X\"Y"), nullptr);
    EXPECT_EQ(t->FindField("X\"Y")->Description, "q");
    EXPECT_NE(t->FindField("it's"), nullptr);
    TCtrData* pk = ConstraintOf(rig.Objs(), "A\"B", ckPrimaryKey);
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->ConstraintName, "P\"K");
    EXPECT_EQ(pk->KeyFields.Text(), "X\"Y\r\n");
    ASSERT_NE(rig.Objs().FindIndex("I\""), nullptr);
    // The apostrophe in a quoted name needs no escaping and stays one character.
    EXPECT_EQ(rig.Objs().FindIndex("I\"")->Segments.Text(), "it's\r\n");
}

// What the reader reads, the engine writes back: the creation script of a script holding every new field reads
// back equal to it.
TEST(Fb3Forms, TheCreationScriptOfTheFormsReadsBackEqual) {
    // The master script gathers the forms tested above: 64-bit generator and default, time
    // precision, a keyword domain, quoted names, typed computed columns, NULL arguments, and
    // descriptions on several kinds, including the database.
    const std::string master =
        "CREATE GENERATOR G START WITH 9223372036854775807 INCREMENT 5;\n"
        "CREATE DOMAIN D AS TIMESTAMP DEFAULT CURRENT_TIMESTAMP(3);\n"
        "CREATE DOMAIN KEY AS BIGINT DEFAULT -9223372036854775807 CHECK (VALUE <> 0);\n"
        "CREATE TABLE \"A\"\"B\" (\"X\"\"Y\" INTEGER, TYPE KEY, B BIGINT COMPUTED BY (\"X\"\"Y\" * 2),\n"
        "  C VARCHAR(11) CHARACTER SET WIN1251 COMPUTED BY ('x'), T TIME DEFAULT CURRENT_TIME(0),\n"
        "  PRIMARY KEY (\"X\"\"Y\"));\n"
        "DECLARE EXTERNAL FUNCTION F CSTRING(10) NULL, INTEGER NULL, INTEGER RETURNS INTEGER BY VALUE\n"
        "  ENTRY_POINT 'f' MODULE_NAME 'm';\n"
        "COMMENT ON TABLE \"A\"\"B\" IS 'it''s ''''quoted''''';\n"
        "COMMENT ON COLUMN \"A\"\"B\".TYPE IS '\"''\"';\n"
        "CREATE ROLE KEY;\n"
        "COMMENT ON GENERATOR G IS 'it''s G';\n"
        "COMMENT ON ROLE KEY IS 'Роль ''KEY''';\n"
        "COMMENT ON DATABASE IS 'База';\n";
    Fb3Rig rig;
    // The same option is set here and on the pair below, so the read and the compare run under one
    // setting.
    rig.Tool.IBServerOptions().FldCharsetCompare = true;
    ASSERT_EQ(rig.Read(master), "no error");
    const std::string create = rig.CreationScript();
    // Among the fragments: the primary key makes X"Y NOT NULL when written, and a generator's
    // description is written back as COMMENT ON SEQUENCE, not GENERATOR.
    for (const char* written :
         {"\"X\"\"Y\" INTEGER NOT NULL", "B BIGINT COMPUTED BY (\"X\"\"Y\" * 2)",
          "C VARCHAR(11) CHARACTER SET WIN1251 COMPUTED BY ('x')", "CSTRING(10) NULL", "DEFAULT CURRENT_TIME(0)",
          "DEFAULT -9223372036854775807", "COMMENT ON SEQUENCE G IS 'it''s G';", "COMMENT ON DATABASE IS 'База';"})
        EXPECT_NE(create.find(written), std::string::npos) << written << "\n" << create;

    // The pair reads master and creation script as two models. Compare then reports whether
    // anything differs, and its script text serves only the failure message.
    vtest::ScriptPair pair;
    pair.Tool.IBServerOptions().FldCharsetCompare = true;
    ASSERT_TRUE(pair.Read(master, create)) << (pair.Errors.empty() ? "" : pair.Errors.front()) << create;
    // Starts true, so a Compare that never clears the flag counts as a failure.
    bool changes = true;
    const std::string update = pair.Compare(changes);
    EXPECT_FALSE(changes) << update << "\n--- creation script\n" << create;
}

// ---------------------------------------------------------------------------------------------------------
// What Firebird 3 scripts hold and the model does not carry, as isql-fb -x writes it: read past, each object
// named in one warning, the rest of the script read.

struct UnreadCase {
    const char* Script;
    // The warnings expected, in the order the script names the objects; an empty vector means
    // none.
    std::vector<std::string> Warnings;
};

// Each case is a form the model does not hold, with the exact warning lines it must leave. A
// generator without options and grants the model can write add no line. WhatIsCarriedStays picks
// cases by position, so reordering this array changes that test.
const UnreadCase UnreadCases[] = {
    {"CREATE COLLATION UNI_CI FOR UTF8 FROM EXTERNAL ('UNICODE') PAD SPACE CASE INSENSITIVE "
     "'COLL-VERSION=153.120';",
     {"Collation not read: UNI_CI"}},
    {"ALTER CHARACTER SET WIN1251 SET DEFAULT COLLATION PXW_CYRL;",
     {"Default collation not read: CHARACTER SET WIN1251 (PXW_CYRL)"}},
    {"DECLARE FILTER F_BLOB INPUT_TYPE 1 OUTPUT_TYPE -4\n        ENTRY_POINT 'e' MODULE_NAME 'm';",
     {"Blob filter not read: F_BLOB"}},
    {"CREATE MAPPING M1 USING ANY PLUGIN FROM ANY \"USER\" TO USER U5;\nCREATE GLOBAL MAPPING M2 USING ANY PLUGIN FROM "
     "ANY USER TO USER U6;",
     {"Mapping not read: M1", "Mapping not read: M2"}},
    {"CREATE GENERATOR S1 START WITH 10 INCREMENT 5;\nCREATE GENERATOR S2 INCREMENT BY -1;\nCREATE GENERATOR S3;",
     {"Sequence options not read: S1 START WITH 10 INCREMENT BY 5", "Sequence options not read: S2 INCREMENT BY -1"}},
    // The extract declares a function (a stub body) and gives its body later: one warning for both.
    {"SET TERM ^ ;\nCREATE OR ALTER FUNCTION F1 (A INTEGER)\nRETURNS INTEGER\nAS \nBEGIN END ^\n"
     "ALTER FUNCTION F1 (A INTEGER)\nRETURNS INTEGER\nAS \nBEGIN RETURN ';'; END ^\n"
     "CREATE FUNCTION FX (A INTEGER) RETURNS INTEGER EXTERNAL NAME 'm!f' ENGINE UDR^\nSET TERM ; ^",
     {"Stored function not read: F1", "UDR function not read: FX"}},
    {"SET TERM ^ ;\nCREATE PACKAGE PK AS\nBEGIN FUNCTION PF (A INTEGER) RETURNS INTEGER; PROCEDURE PP (A INTEGER = 3) "
     "RETURNS (B INTEGER); END^\nCREATE PACKAGE BODY PK AS\nBEGIN FUNCTION PF (A INTEGER) RETURNS INTEGER AS BEGIN "
     "RETURN A; END PROCEDURE PP (A INTEGER) RETURNS (B INTEGER) AS BEGIN B = A; SUSPEND; END END^\nSET TERM ; ^",
     {"Package not read: PK"}},
    {"CREATE TABLE T (A INTEGER);\nSET TERM ^ ;\n"
     "CREATE TRIGGER TC \nACTIVE ON CONNECT POSITION 0 \nAS BEGIN END ^\n"
     "CREATE TRIGGER TD \nINACTIVE ON DISCONNECT POSITION 0 \nAS BEGIN END ^\n"
     "CREATE TRIGGER TR \nACTIVE ON TRANSACTION ROLLBACK POSITION 0 \nAS BEGIN END ^\n"
     "CREATE TRIGGER TDDL \nACTIVE AFTER ANY DDL STATEMENT POSITION 0 \nAS BEGIN END ^\n"
     "CREATE TRIGGER TCT \nACTIVE BEFORE CREATE TABLE POSITION 0 \nAS BEGIN END ^\n"
     "CREATE TRIGGER TX FOR T \nACTIVE BEFORE INSERT POSITION 0 \nEXTERNAL NAME 'nolib!t'\nENGINE UDR ^\n"
     "CREATE TRIGGER TT FOR T \nACTIVE BEFORE INSERT POSITION 0 \nAS BEGIN NEW.A = 1; END ^\nSET TERM ; ^",
     {"Database trigger not read: TC (ON CONNECT)", "Database trigger not read: TD (ON DISCONNECT)",
      "Database trigger not read: TR (ON TRANSACTION ROLLBACK)", "DDL trigger not read: TDDL",
      "DDL trigger not read: TCT", "UDR trigger not read: TX"}},
    {"CREATE TABLE T (ID INTEGER GENERATED BY DEFAULT AS IDENTITY NOT NULL,\n        V VARCHAR(10),\n"
     "        W INTEGER GENERATED BY DEFAULT AS IDENTITY (START WITH 5) NOT NULL,\nPRIMARY KEY (ID));",
     {"Identity not read: T.ID (GENERATED BY DEFAULT AS IDENTITY; the column is read without it)",
      "Identity not read: T.W (GENERATED BY DEFAULT AS IDENTITY; the column is read without it)"}},
    {"CREATE TABLE T2 (A VARCHAR(10), B INTEGER);\nSET TERM ^ ;\n"
     "CREATE OR ALTER PROCEDURE P1 (C TYPE OF COLUMN T2.B,\nA INTEGER = 5,\n"
     "B VARCHAR(10) CHARACTER SET UTF8 DEFAULT 'it''s')\nRETURNS (R INTEGER)\nAS \nBEGIN SUSPEND; END ^\n"
     "ALTER PROCEDURE P1 (C TYPE OF COLUMN T2.B,\nA INTEGER = 5,\nB VARCHAR(10) CHARACTER SET UTF8 DEFAULT 'it''s')\n"
     "RETURNS (R INTEGER)\nAS \nBEGIN R = A; SUSPEND; END ^\n"
     "CREATE OR ALTER PROCEDURE PX (A INTEGER) RETURNS (B INTEGER) EXTERNAL NAME 'm!p' ENGINE UDR ^\nSET TERM ; ^",
     {"UDR procedure not read: PX"}},
    // Grants the model can write are read; the others are named as written.
    {"CREATE TABLE T3 (A INTEGER);\nCREATE ROLE R;\n"
     "GRANT SELECT ON T3 TO FUNCTION F1;\nGRANT UPDATE (A) ON T3 TO PACKAGE PK WITH GRANT OPTION;\n"
     "GRANT EXECUTE ON PACKAGE PK TO USER U2;\nGRANT EXECUTE ON FUNCTION F1 TO USER U1;\n"
     "GRANT USAGE ON SEQUENCE S1 TO USER U1;\nGRANT USAGE ON EXCEPTION E1 TO PUBLIC;\n"
     "GRANT CREATE TABLE TO USER U3;\nGRANT ALTER ANY TABLE TO ROLE R;\nGRANT DROP ANY VIEW TO USER U3;\n"
     "GRANT SELECT ON T3 TO USER U5;\nGRANT R TO U5;\nGRANT SELECT ON T3 TO ROLE R;",
     {"Grant not read: GRANT SELECT ON T3 TO FUNCTION F1",
      "Grant not read: GRANT UPDATE (A) ON T3 TO PACKAGE PK WITH GRANT OPTION",
      "Grant not read: GRANT EXECUTE ON PACKAGE PK TO USER U2",
      "Grant not read: GRANT EXECUTE ON FUNCTION F1 TO USER U1",
      "Grant not read: GRANT USAGE ON SEQUENCE S1 TO USER U1", "Grant not read: GRANT USAGE ON EXCEPTION E1 TO PUBLIC",
      "Grant not read: GRANT CREATE TABLE TO USER U3", "Grant not read: GRANT ALTER ANY TABLE TO ROLE R",
      "Grant not read: GRANT DROP ANY VIEW TO USER U3"}},
};

class Fb3Unread : public ::testing::TestWithParam<UnreadCase> {};

// Read by both parsers: no error, a sound structure, the warnings in the script's order.
TEST_P(Fb3Unread, IsNamedOnceAndTheReadGoesOn) {
    // Each case runs through both reader kinds, and each must give the same outcome.
    for (const vtest::Reader kind : {vtest::Reader::Statements, vtest::Reader::Bodies}) {
        vtest::ParseRig rig(true, st_FireBird_3x, kind);
        // A table after it shows that the read went on.
        EXPECT_TRUE(rig.Run(std::string(GetParam().Script) + "\nCREATE TABLE AFTER_ALL (A INTEGER);\n"))
            << rig.FirstError();
        EXPECT_EQ(rig.FirstError(), "no error");
        EXPECT_NE(rig.Objs().FindTable("AFTER_ALL"), nullptr);
        EXPECT_EQ(rig.Check(), std::vector<std::string>{});
        std::vector<std::string> warnings;
        // Copies the warning lines into a vector so order and count are compared at once.
        for (plat::Integer i = 0; i < rig.Tool.WrnScript().Count(); ++i) warnings.push_back(rig.Tool.WrnScript()[i]);
        EXPECT_EQ(warnings, GetParam().Warnings);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, Fb3Unread, ::testing::ValuesIn(UnreadCases));

// What is read beside what is not: the column of an identity keeps its type and NOT NULL, a TYPE OF COLUMN
// parameter its column, parameters their defaults, table triggers and grants the model can write stay.
TEST(Fb3Unread, WhatIsCarriedStays) {
    Fb3Rig rig;
    // Joins the identity, procedure, trigger and grant cases by their index in UnreadCases.
    ASSERT_EQ(rig.Read(std::string(UnreadCases[8].Script) + "\n" + UnreadCases[9].Script + "\n" +
                       UnreadCases[7].Script + "\n" + UnreadCases[10].Script),
              "no error");
    const TFldData& id = *rig.Objs().FindTableField("T", "ID");
    EXPECT_EQ(id.FieldType, ftcInteger);
    EXPECT_FALSE(id.Nullable);
    // All three columns of T survive, the two identity columns among them.
    EXPECT_EQ(rig.Objs().FindTable("T")->FieldCount(), 3);
    const TPrcData& p1 = *rig.Objs().FindProcedure("P1");
    ASSERT_EQ(p1.InParams.Count(), 3);
    // The parameter keeps its TYPE OF COLUMN reference as text rather than a resolved type.
    EXPECT_EQ(p1.InParam(0)->TypeText(), "TYPE OF COLUMN T2.B");
    EXPECT_EQ(p1.InParam(0)->ObjName, "C");
    // The '= 5' form of a default is stored as the value alone, without the '=' sign.
    EXPECT_EQ(p1.InParam(1)->DefaultValue, "5");
    EXPECT_EQ(p1.InParam(2)->DefaultValue, "'it''s'");
    EXPECT_EQ(p1.InParam(2)->Length, 10);
    EXPECT_NE(p1.Body.find("R = A"), std::string::npos);
    // The UDR procedure is left out of the model while P1, read beside it, stays.
    EXPECT_EQ(rig.Objs().FindProcedure("PX"), nullptr);
    // Of the seven triggers in that case, only the table trigger TT is carried; database, DDL and
    // UDR triggers are not.
    EXPECT_EQ(rig.Objs().Trg.Text(), "TT\r\n");
    // The three grants the model can write: SELECT to a user, the role to a user, and SELECT to a
    // role.
    EXPECT_EQ(rig.Objs().Gnt.Count(), 3);
}

// Objects as they were declared: arrays, temporary tables, parameters typed by domains, commented checks.

struct DeclaredCase {
    const char* what;
    const char* script;
    // What the case looks at in the structure read.
    std::function<std::string(TObjs&)> read;
    const char* expected;
};

// Gives the field's dimensions, a blank, then its written definition, or "no field" when the table
// or field is absent. For A INTEGER[4] this is "[4] A INTEGER[4]". A field with no dimensions
// starts with the blank alone.
std::string FieldText(TObjs& Objs, const char* Table, const char* Field) {
    TTblData* table = Objs.FindTable(Table);
    TFldData* field = table ? table->FindField(Field) : nullptr;
    return field ? field->Dimensions.str() + " " + field->GetDefinition() : "no field";
}

// Joins the text of every check constraint in Ctr order, each in brackets. That order need not
// match the script: the named check C comes after the one added later by ALTER TABLE.
std::string Checks(TObjs& Objs) {
    std::string text;
    for (plat::Integer i = 0; i < Objs.Ctr.Count(); ++i)
        if (auto* c = Objs.Ctr.ObjectAs<TCtrData>(i); c->Kind == ckCheck) text += "[" + c->CheckText + "]";
    return text;
}

TEST(Fb3Forms, ObjectsReadAsDeclared) {
    // Parameters typed by a domain, TYPE OF a domain, TYPE OF COLUMN of a quoted table, and NOT
    // NULL. Keyword names (TYPE, KEY) and a domain with an apostrophe in its name appear both as
    // types and as names.
    const char* const parameters = "CREATE DOMAIN D_POS AS INTEGER NOT NULL CHECK (VALUE > 0);\n"
                                   "CREATE DOMAIN TYPE AS SMALLINT;\n"
                                   "CREATE DOMAIN \"D'Name\" AS VARCHAR(20);\n"
                                   "CREATE TABLE \"T'S\" (KEY INTEGER, TYPE INTEGER);\n"
                                   "SET TERM ^;\n"
                                   "CREATE PROCEDURE P (A D_POS, B TYPE OF D_POS, C TYPE OF COLUMN \"T'S\".KEY,\n"
                                   "  E INTEGER NOT NULL, TYPE INTEGER, F TYPE, G TYPE OF \"D'Name\")\n"
                                   "RETURNS (R TYPE OF COLUMN \"T'S\".TYPE) AS BEGIN SUSPEND; END^\n";
    // Cases cover array bounds, temporary tables, parameter types and the dependencies they
    // create, and checks carrying comments. A lower bound of 1 is dropped when written, so [1:5,
    // 0:2] comes back as [5, 0:2]. The extract's 4294967294 is 2^32 - 2, which reads as -2.
    const std::vector<DeclaredCase> cases = {
        {"one dimension", "CREATE TABLE T (A INTEGER[4]);", [](TObjs& o) { return FieldText(o, "T", "A"); },
         "[4] A INTEGER[4]"},
        {"two dimensions with lower bounds, before the character set",
         "CREATE TABLE T (B CHAR(3)[1:5, 0:2] CHARACTER SET WIN1251 NOT NULL);",
         [](TObjs& o) { return FieldText(o, "T", "B") + " " + o.FindTable("T")->Field(0)->CharSet; },
         "[5, 0:2] B CHAR(3)[5, 0:2] NOT NULL WIN1251"},
        {"a negative bound as the extract prints it", "CREATE TABLE T (N NUMERIC(9, 2)[4294967294:2]);",
         [](TObjs& o) { return FieldText(o, "T", "N"); }, "[-2:2] N NUMERIC(9,2)[-2:2]"},
        {"a negative bound as written", "CREATE TABLE T (N SMALLINT[-3:-1, 2]);",
         [](TObjs& o) { return FieldText(o, "T", "N"); }, "[-3:-1, 2] N SMALLINT[-3:-1, 2]"},
        {"an array domain and a column typed by it", "CREATE DOMAIN D AS SMALLINT[0:3];\nCREATE TABLE T (A D);",
         [](TObjs& o) { return o.FindDomain("D")->GetDefinition() + " / " + FieldText(o, "T", "A"); },
         "CREATE DOMAIN D AS SMALLINT[0:3] /  A D"},
        {"a column added to a table", "CREATE TABLE T (A INTEGER);\nALTER TABLE T ADD B DOUBLE PRECISION[2];",
         [](TObjs& o) { return FieldText(o, "T", "B"); }, "[2] B DOUBLE PRECISION[2]"},
        {"a table", "CREATE TABLE T (A INTEGER);", [](TObjs& o) { return o.FindTable("T")->KindText(); }, "TABLE"},
        {"a temporary table without ON COMMIT deletes its rows", "CREATE GLOBAL TEMPORARY TABLE G (A INTEGER);",
         [](TObjs& o) { return o.FindTable("G")->KindText(); }, "GLOBAL TEMPORARY TABLE ON COMMIT DELETE ROWS"},
        {"a temporary table as the extract writes it",
         "CREATE GLOBAL TEMPORARY TABLE G (A INTEGER,\nCONSTRAINT PK_G PRIMARY KEY (A))\nON COMMIT PRESERVE ROWS;",
         [](TObjs& o) { return o.FindTable("G")->GetDefinition(); },
         "CREATE GLOBAL TEMPORARY TABLE G(A INTEGER NOT NULL) ON COMMIT PRESERVE ROWS"},
        {"parameters typed by domains, TYPE OF, TYPE OF COLUMN and NOT NULL", parameters,
         [](TObjs& o) { return o.FindProcedure("P")->ParamsText(); },
         "(A D_POS,\r\nB TYPE OF D_POS,\r\nC TYPE OF COLUMN \"T'S\".\"KEY\",\r\nE INTEGER NOT NULL,\r\n"
         "\"TYPE\" INTEGER,\r\nF \"TYPE\",\r\nG TYPE OF \"D'Name\")\r\n"
         " RETURNS(R TYPE OF COLUMN \"T'S\".\"TYPE\")\r\n"},
        {"what the parameters name is what the procedure uses", parameters,
         [](TObjs& o) {
             std::string used;
             // Each dependency on the procedure adds its name to the result; a field is shown as
             // Table.Name. The expected text lists the domains and the two columns the parameters
             // name.
             for (TDependObj* e : Entries(o.FindProcedure("P")->UseOf)) {
                 const auto* field = dynamic_cast<const TFldData*>(e->DependObj);
                 used += (field ? field->TblName + "." : std::string()) + e->DependObj->ObjName + " ";
             }
             return used;
         },
         "D_POS T'S.KEY TYPE D'Name T'S.TYPE "},
        {"checks with comments before, inside and after the condition",
         "CREATE TABLE T (A INTEGER, /* note */ CHECK (A > 0),\n"
         "  CONSTRAINT C CHECK /* in */ (A < 9 /* ) */) /* after */, B INTEGER);\n"
         "ALTER TABLE T ADD -- before\n  CHECK -- in\n  (B > 0) -- after\n;",
         Checks, "[(A > 0)][-- in\n  (B > 0) -- after][/* in */ (A < 9 /* ) */) /* after */]"},
        {"a column's check is a check of its table, as the server keeps it",
         "CREATE TABLE T (A INTEGER CHECK (A > 0) NOT NULL, B INTEGER);\nALTER TABLE T ADD C INTEGER CHECK (C <> A);",
         [](TObjs& o) { return Checks(o) + " " + o.FindTable("T")->FindField("A")->GetDefinition(); },
         "[(A > 0)][(C <> A)] A INTEGER NOT NULL"},
        {"a domain check with comments", "CREATE DOMAIN D AS INTEGER CHECK /* in */ (VALUE > 0) /* after */ NOT NULL;",
         [](TObjs& o) { return o.FindDomain("D")->GetDefinition(); },
         "CREATE DOMAIN D AS INTEGER NOT NULL CHECK/* in */ (VALUE > 0) /* after */"},
    };
    for (const DeclaredCase& c : cases) {
        // Names the failing case in the gtest output, since every case runs in this one test.
        SCOPED_TRACE(c.what);
        Fb3Rig rig;
        ASSERT_EQ(rig.Read(c.script), "no error");
        EXPECT_EQ(c.read(rig.Objs()), c.expected);
        // The structure must also stay sound for every declared form.
        EXPECT_EQ(rig.Check(), std::vector<std::string>{});
    }
}

// A parameter's default, in either form, is kept as a live read gives it (the value alone) and written last, the
// one place the server takes it. A domain's default is no parameter's: a parameter of a domain with a default is
// still required, so the same value declared on the parameter stays.
TEST(Fb3Forms, ParameterDefaultsAreKeptAndWrittenLast) {
    // D_SEVEN carries its own default of 7, and the table gives a keyword column for TYPE OF
    // COLUMN. The head ends just before the parameter list.
    const char* const head = "CREATE DOMAIN D_SEVEN AS INTEGER DEFAULT 7;\n"
                             "CREATE TABLE \"T'S\" (KEY INTEGER, TYPE VARCHAR(10));\n"
                             "SET TERM ^;\nCREATE PROCEDURE P ";
    struct Case {
        const char* declared;
        const char* value;
        const char* written;
    };
    // Each case gives the parameter as declared, the default value stored, and the form written
    // back. '=' and DEFAULT both give DEFAULT, always placed last after NOT NULL and COLLATE. A
    // D_SEVEN with no default of its own gets an empty value, not the domain's 7. Comments around
    // '=' are dropped, and KEY is quoted.
    const Case cases[] = {
        {"A INTEGER = 5", "5", "A INTEGER DEFAULT 5"},
        {"A INTEGER DEFAULT 5", "5", "A INTEGER DEFAULT 5"},
        {"A INTEGER = -1", "-1", "A INTEGER DEFAULT -1"},
        {"A VARCHAR(10) = 'it''s'", "'it''s'", "A VARCHAR(10) DEFAULT 'it''s'"},
        {"A VARCHAR(10) CHARACTER SET UTF8 DEFAULT 'it''s'", "'it''s'",
         "A VARCHAR(10) CHARACTER SET UTF8 DEFAULT 'it''s'"},
        {"A INTEGER DEFAULT NULL", "NULL", "A INTEGER DEFAULT NULL"},
        {"A TIMESTAMP = CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP", "A TIMESTAMP DEFAULT CURRENT_TIMESTAMP"},
        {"A D_SEVEN = 7", "7", "A D_SEVEN DEFAULT 7"},
        {"A D_SEVEN DEFAULT 7", "7", "A D_SEVEN DEFAULT 7"},
        {"A D_SEVEN", "", "A D_SEVEN"},
        {"A TYPE OF D_SEVEN = 8", "8", "A TYPE OF D_SEVEN DEFAULT 8"},
        {"A TYPE OF COLUMN \"T'S\".TYPE DEFAULT 'x'", "'x'", "A TYPE OF COLUMN \"T'S\".\"TYPE\" DEFAULT 'x'"},
        {"A INTEGER NOT NULL = 1", "1", "A INTEGER NOT NULL DEFAULT 1"},
        {"A VARCHAR(10) CHARACTER SET WIN1251 NOT NULL COLLATE PXW_CYRL = 'x'", "'x'",
         "A VARCHAR(10) CHARACTER SET WIN1251 NOT NULL COLLATE PXW_CYRL DEFAULT 'x'"},
        {"KEY INTEGER /* c */ = /* d */ 2", "2", "\"KEY\" INTEGER DEFAULT 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared);
        Fb3Rig rig;
        // The same option as in the round-trip test, so character sets are written the same way.
        rig.Tool.IBServerOptions().FldCharsetCompare = true;
        ASSERT_EQ(rig.Read(std::string(head) + "(" + c.declared + ") RETURNS (R INTEGER) AS BEGIN SUSPEND; END^\n"),
                  "no error");
        // No default form here is unread, so no warning may appear.
        EXPECT_EQ(rig.Tool.WrnScript().Count(), 0);
        const TPrcData& p = *rig.Objs().FindProcedure("P");
        EXPECT_EQ(p.InParam(0)->DefaultValue.str(), c.value);
        // ParamsText writes the whole parameter clause, including the fixed RETURNS part, each
        // piece ended by CRLF.
        EXPECT_EQ(p.ParamsText(), std::string("(") + c.written + ")\r\n RETURNS(R INTEGER)\r\n");
        // What is written reads back the same.
        Fb3Rig again;
        // Feeds the written clause back in place of the declared one, proving the written form
        // reads to the same value.
        ASSERT_EQ(again.Read(std::string(head) + p.ParamsText() + " AS BEGIN SUSPEND; END^\n"), "no error");
        EXPECT_EQ(again.Objs().FindProcedure("P")->InParam(0)->DefaultValue.str(), c.value);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Bad input under Firebird 3.

struct Fb3BadCase {
    const char* Script;
    // The exact text of the first error, with line and column.
    const char* FirstError;
};

// Each case is read alone under Firebird 3. The 64-bit cases exceed INT64_MAX or 2^64, and the
// VARCHAR length 4294967296 exceeds 32 bits. The array bound 8589934592 is 2^33.
const Fb3BadCase Fb3BadCases[] = {
    // Words Firebird 3 reserves keep their error.
    {"CREATE TABLE T (SELECT INTEGER);", "1:22 Missing: \")\"."},
    {"CREATE TABLE ORDER (A INTEGER);", "1:18 Must be: <Ident>"},
    {"CREATE TABLE T (A INTEGER);\nCREATE INDEX UNIQUE ON T (A);", "2:21 Must be: <Ident>"},
    // An unbalanced double quote takes the rest of the text into the name.
    {"CREATE TABLE \"T (A INTEGER);", "2:2 Missing: \"(\"."},
    {"ALTER DOMAIN D SET DEFAULT 1;", "1:18 Domain not defined: D (for ALTER DOMAIN... declaration)"},
    {"CREATE DOMAIN D INTEGER;\nALTER DOMAIN D DROP CONSTRAINT;", "2:21 Unknown symbol"},
    {"CREATE TABLE T (A INTEGER);\nALTER TABLE T ALTER B TYPE BIGINT COMPUTED BY (1);",
     "2:52 Column not defined: B (for ALTER TABLE... declaration)"},
    // A number beyond 64 bits is named, never wrapped.
    {"CREATE GENERATOR G;\nSET GENERATOR G TO 12345678901234567890;",
     "2:41 '12345678901234567890' is not a valid integer value"},
    {"CREATE GENERATOR G START WITH 99999999999999999999;", "1:50 '99999999999999999999' is not a valid integer value"},
    {"CREATE DOMAIN D BIGINT DEFAULT 18446744073709551616;",
     "1:51 '18446744073709551616' is not a valid integer value"},
    {"CREATE TABLE T (A VARCHAR(4294967296));", "1:36 '4294967296' is not a valid integer value"},
    // Forms the reader neither reads nor passes over stay errors: a table trigger in the standard's form, a
    // computed column declared GENERATED ALWAYS, a parameter typed by a column that is not there, a shadow.
    {"CREATE TABLE T (A INTEGER);\nSET TERM ^ ;\nCREATE TRIGGER TS BEFORE INSERT ON T AS BEGIN END^",
     "3:26 Missing: FOR."},
    {"CREATE TABLE T (A INTEGER, B GENERATED ALWAYS AS (A + 1));", "1:38 ? DOMAIN field type. Domain not define..."},
    {"SET TERM ^ ;\nCREATE PROCEDURE P (C TYPE OF COLUMN NONE.B) AS BEGIN END^",
     "2:46 Column not defined: NONE.B (for TYPE OF COLUMN)"},
    {"CREATE SHADOW 1 'x.shd';", "1:13 Missing: DDL-statement..."},
    // Arrays, temporary tables and parameter types.
    {"CREATE TABLE T (A INTEGER[4);", "1:28 Missing: \"]\"."},
    {"CREATE TABLE T (A INTEGER[1:]);", "1:29 Missing: <Integer Value>."},
    {"CREATE TABLE T (A INTEGER[8589934592]);", "1:37 Array bound out of range: 8589934592"},
    {"CREATE GLOBAL TEMPORARY TABLE G (A INTEGER) ON COMMIT KEEP ROWS;", "1:58 Missing: DELETE or PRESERVE"},
    {"CREATE GLOBAL TABLE G (A INTEGER);", "1:19 Missing: TEMPORARY"},
    {"CREATE DOMAIN D AS INTEGER UNIQUE;", "1:33 Missing: <Term>."},
    {"SET TERM ^;\nCREATE PROCEDURE P (A TYPE OF) AS BEGIN END^", "2:32 Missing: domain name after TYPE OF"},
    {"SET TERM ^;\nCREATE PROCEDURE P (A TYPE OF D) AS BEGIN END^", "2:33 ? DOMAIN field type. Domain not define..."},
    // The server takes no default on an output parameter.
    {"SET TERM ^;\nCREATE PROCEDURE P RETURNS (R INTEGER = 5) AS BEGIN END^",
     "2:44 Default of an output parameter: P.R"},
    {"SET TERM ^;\nCREATE PROCEDURE P (A INTEGER) RETURNS (R INTEGER DEFAULT 5) AS BEGIN END^",
     "2:62 Default of an output parameter: P.R"},
};

class Fb3BadInput : public ::testing::TestWithParam<Fb3BadCase> {};

TEST_P(Fb3BadInput, RecordsItsErrorAndStaysSound) {
    Fb3Rig rig;
    // The first error must match exactly, including its position and any truncation of the
    // message.
    EXPECT_EQ(rig.Read(GetParam().Script), GetParam().FirstError);
    // After an error, the objects already read must still form a sound structure.
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Reader, Fb3BadInput, ::testing::ValuesIn(Fb3BadCases));

TEST(Fb3BadInputValues, AWideNumberLeavesTheGeneratorAsItWas) {
    Fb3Rig rig;
    // Read's result is ignored: the error is expected, and only the generator's value is checked.
    // 18446744073709551617 is 2^64 + 1, which a 64-bit wrap would turn into 1.
    rig.Read("CREATE GENERATOR G;\nSET GENERATOR G TO 7;\nSET GENERATOR G TO 18446744073709551617;\n");
    // The value from the earlier SET GENERATOR is kept, so the bad number changed nothing.
    EXPECT_EQ(rig.Objs().FindGenerator("G")->Value, 7);
}

} // namespace
