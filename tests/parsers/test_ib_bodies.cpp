// The body parser: what views, procedures, triggers and computed fields use, the texts cut from the source, the
// error texts, the nesting limits and the edges that matter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/DbObj.h"
#include "engine/model/FldData.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/ViwData.h"
#include "platform/text.h"
#include "tests/parsers/ParseRig.h"

using namespace varenta;

namespace {

// T (ID, A, B on domain DM, PRICE, QTY), U (ID, T_ID, C), index IX_U, procedure SP (P) RETURNS (R, S), generator
// G, exception E, external function F_ABS.
const std::string Schema = "SET SQL DIALECT 3;\n"
                           "CREATE DOMAIN DM AS INTEGER;\n"
                           "DECLARE EXTERNAL FUNCTION F_ABS DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE\n"
                           "  ENTRY_POINT 'IB_UDF_abs' MODULE_NAME 'ib_udf';\n"
                           "CREATE TABLE T (ID INTEGER NOT NULL, A DM, B DM, PRICE NUMERIC(9,2), QTY INTEGER);\n"
                           "CREATE TABLE U (ID INTEGER NOT NULL, T_ID INTEGER, C VARCHAR(10));\n"
                           "CREATE INDEX IX_U ON U (T_ID);\n"
                           "CREATE GENERATOR G;\n"
                           "CREATE EXCEPTION E 'bad';\n"
                           "SET TERM ^ ;\n"
                           "CREATE PROCEDURE SP (P INTEGER) RETURNS (R INTEGER, S INTEGER) AS BEGIN SUSPEND; END^\n"
                           "SET TERM ; ^\n";

// Renders an object's dependency entries as comma-separated text, such as "T, T.A, DM" or "SP, SP
// with R", in the order they were recorded.
std::string Uses(const TDbObj* Obj) {
    return vtest::UsesText(Obj);
}

// A ParseRig that reads through the body parser, for Firebird 1.5 unless a version is given. Each
// Read also checks the structure with Check() and checks that the body parser's context stack is
// empty, so any input that leaves a context behind fails the test.
struct BodyRig : vtest::ParseRig {
    explicit BodyRig(TIBSQLServerVersionType Version = st_FireBird_15)
        : vtest::ParseRig(true, Version, vtest::Reader::Bodies) {}
    // Reads the schema and Text; the invariants hold after any input.
    bool Read(const std::string& Text, bool WithSchema = true, const std::string& Name = "test.sql") {
        const bool ok = Run((WithSchema ? Schema : std::string()) + Text, Name);
        EXPECT_EQ(Check(), std::vector<std::string>{});
        EXPECT_TRUE(BodyParser()->Contexts.empty());
        return ok;
    }
    // Lists the parser's errors as "line:text" lines. It hides the base rig's Errors member, which
    // tests reach as rig.vtest::ParseRig::Errors.
    std::string Errors() {
        std::string text;
        for (const auto& e : Parser().Errors) text += std::to_string(e->Line) + ":" + e->Text + "\n";
        return text;
    }
};

// The warning of a body that holds a form the reader does not know, as the reader words it.
std::string BodyWarning(const std::string& Where, const std::string& What, const std::string& Text) {
    return Where + ": the body of " + What + " holds a form the reader does not know (" + Text +
           "); it is kept as written, with the objects it names as its dependencies";
}

// One dependency case: a script read after the schema, the name of the view, procedure or trigger
// it creates, and that object's expected Uses text in order.
struct UseCase {
    const char* Name;
    const char* Text;   // statements after the schema
    const char* Object; // "V" view, "P" procedure, "TR" trigger
    const char* Uses;
};

// ---------------------------------------------------------------------------------------------------------
// Views and SELECT: the entries and their order.

const UseCase SelectCases[] = {
    {"column", "CREATE VIEW V AS SELECT A FROM T;", "V", "T, T.A, DM"},
    {"qualified_star", "CREATE VIEW V AS SELECT T.* FROM T;", "V", "T, T.ID, DM, T.A, T.B, T.PRICE, T.QTY"},
    {"star", "CREATE VIEW V AS SELECT * FROM T;", "V", "T, T.ID, DM, T.A, T.B, T.PRICE, T.QTY"},
    {"outer_column_in_subquery", "CREATE VIEW V AS SELECT T.ID, (SELECT MAX(C) FROM U WHERE U.T_ID = T.ID) FROM T;",
     "V", "U, U.C, U.T_ID, T, T.ID, DM"},
    {"join", "CREATE VIEW V AS SELECT A, U.C FROM T JOIN U ON U.T_ID = T.ID;", "V", "T, U, T.A, DM, U.C, U.T_ID, T.ID"},
    {"alias", "CREATE VIEW V AS SELECT X.A FROM T X;", "V", "T, T.A, DM"},
    {"innermost_context_first",
     "CREATE VIEW V AS SELECT ID FROM T WHERE EXISTS (SELECT C FROM U WHERE T_ID = ID AND A = 1);", "V",
     "T, T.ID, DM, U, U.C, U.T_ID, U.ID, T.A"},
    {"selectable_procedure", "CREATE VIEW V AS SELECT R FROM SP(1);", "V", "SP, SP with R"},
    {"union", "CREATE VIEW V AS SELECT ID FROM T UNION SELECT ID FROM U;", "V", "T, T.ID, DM, U, U.ID"},
    {"group_having_order", "CREATE VIEW V AS SELECT A, COUNT(*) FROM T GROUP BY A HAVING MAX(QTY) > 1 ORDER BY A;", "V",
     "T, T.A, DM, T.QTY"},
    {"left_outer_join_where", "CREATE VIEW V AS SELECT U.C FROM U LEFT OUTER JOIN T ON T.ID = U.T_ID WHERE B = 2;", "V",
     "U, T, U.C, T.ID, DM, U.T_ID, T.B"},
    {"after_an_error_only_relations", "CREATE TABLE BAD (X BADDOMAIN);\nCREATE VIEW V AS SELECT A FROM T;", "V", "T"},
};

// ---------------------------------------------------------------------------------------------------------
// Procedure and trigger bodies.

const UseCase BodyCases[] = {
    {"trigger_new_old", "SET TERM ^ ;\nCREATE TRIGGER TR FOR T BEFORE UPDATE AS BEGIN NEW.A = OLD.B + 1; END^", "TR",
     "T, T.A, T.B"},
    {"trigger_on_view",
     "CREATE VIEW V (A, ID) AS SELECT A, ID FROM T;\nSET TERM ^ ;\n"
     "CREATE TRIGGER TR FOR V BEFORE INSERT AS BEGIN NEW.A = 1; END^",
     "TR", "V, V.A"},
    {"insert", "SET TERM ^ ;\nCREATE PROCEDURE P (X INTEGER) AS BEGIN INSERT INTO U (ID, T_ID) VALUES (:X, 1); END^",
     "P", "U, U.ID, U.T_ID"},
    {"update", "SET TERM ^ ;\nCREATE PROCEDURE P (X INTEGER) AS BEGIN UPDATE T SET A = 1 WHERE ID = :X; END^", "P",
     "T, T.A, T.ID"},
    {"delete", "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN DELETE FROM U WHERE C = 'a'; END^", "P", "U, U.C"},
    {"execute_procedure",
     "SET TERM ^ ;\nCREATE PROCEDURE P (X INTEGER) RETURNS (S INTEGER) AS BEGIN\n"
     "  EXECUTE PROCEDURE SP 1 RETURNING_VALUES :X, :S; END^",
     "P", "SP"},
    {"exception", "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN EXCEPTION E; END^", "P", "E"},
    {"when_exception", "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN EXIT; WHEN EXCEPTION E DO EXIT; END^", "P", "E"},
    {"generator", "SET TERM ^ ;\nCREATE PROCEDURE P RETURNS (X BIGINT) AS BEGIN X = GEN_ID(G, 1); END^", "P", "G"},
    {"next_value_for", "SET TERM ^ ;\nCREATE PROCEDURE P RETURNS (X BIGINT) AS BEGIN X = NEXT VALUE FOR G; END^", "P",
     "G"},
    {"plan_index",
     "SET TERM ^ ;\nCREATE PROCEDURE P RETURNS (X INTEGER) AS BEGIN\n"
     "  FOR SELECT ID FROM U WHERE T_ID = 1 PLAN (U INDEX (IX_U)) INTO :X DO SUSPEND; END^",
     "P", "U, U.ID, U.T_ID, IX_U"},
    {"external_function", "SET TERM ^ ;\nCREATE PROCEDURE P RETURNS (X DOUBLE PRECISION) AS BEGIN X = F_ABS(-1); END^",
     "P", "F_ABS"},
    {"system_and_unknown_names",
     "SET TERM ^ ;\nCREATE PROCEDURE P RETURNS (X INTEGER) AS BEGIN\n"
     "  SELECT COUNT(*) FROM RDB$RELATIONS INTO :X; EXECUTE PROCEDURE NOPE; EXCEPTION NOPE; END^",
     "P", ""},
    {"calls_itself",
     "SET TERM ^ ;\nCREATE PROCEDURE P (X INTEGER) AS BEGIN IF (X > 0) THEN EXECUTE PROCEDURE P X - 1; END^", "P", "P"},
    {"variable_named_like_a_column",
     "SET TERM ^ ;\nCREATE PROCEDURE P AS DECLARE VARIABLE QTY INTEGER; BEGIN\n"
     "  UPDATE T SET PRICE = 0 WHERE QTY = QTY; END^",
     "P", "T, T.PRICE, T.QTY"},
    {"execute_statement",
     "SET TERM ^ ;\nCREATE PROCEDURE P RETURNS (X INTEGER) AS BEGIN\n"
     "  EXECUTE STATEMENT 'SELECT 1 FROM ' || 'T' INTO :X; END^",
     "P", ""},
};

class UseOrder : public ::testing::TestWithParam<UseCase> {};

// The object is looked up as a view, then as a procedure, then as a trigger; each case creates
// only one of them under that name.
TEST_P(UseOrder, InListOrder) {
    BodyRig rig;
    const UseCase& c = GetParam();
    // Only this case has a script error, from the unknown domain BADDOMAIN. Read then returns
    // false, and the view's uses keep only its relation T.
    const bool expectError = std::string(c.Name) == "after_an_error_only_relations";
    EXPECT_EQ(rig.Read(c.Text), !expectError) << rig.Errors();
    TDbObj* obj = rig.Objs().FindView(c.Object);
    if (!obj) obj = rig.Objs().FindProcedure(c.Object);
    if (!obj) obj = rig.Objs().FindTrigger(c.Object);
    EXPECT_EQ(Uses(obj), c.Uses);
}

// Each instantiation names its tests after the cases' Name fields, so a failure points straight at
// the case.
INSTANTIATE_TEST_SUITE_P(Select, UseOrder, ::testing::ValuesIn(SelectCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });
INSTANTIATE_TEST_SUITE_P(Bodies, UseOrder, ::testing::ValuesIn(BodyCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// NEW and OLD outside a trigger give a warning on the body, not a script error. Read succeeds and
// the generator after the procedure is still created.
TEST(Bodies, NewAndOldOutsideATriggerAreAWarning) {
    BodyRig rig;
    EXPECT_TRUE(rig.Read("SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN NEW.A = 1; END^\nSET TERM ; ^\n"
                         "CREATE GENERATOR AFTER_IT;\n"))
        << rig.Errors();
    EXPECT_EQ(rig.Warnings(),
              std::vector<std::string>{BodyWarning("test.sql line 14, position 37", "procedure P",
                                                   "NEW./OLD. context variable is not into trigger body.")});
    EXPECT_NE(rig.Objs().FindGenerator("AFTER_IT"), nullptr);
}

// Every statement of the procedural language, every predicate and every factor the grammar reads.
TEST(Bodies, EveryFormParsesWithoutError) {
    // One script covers the grammar: a view V, so a join and a plan can name it, a procedure with
    // the statements, predicates and factors, and a trigger for NEW, OLD, INSERTING, UPDATING and
    // DELETING.
    BodyRig rig;
    const std::string text =
        "CREATE VIEW V (A, ID) AS SELECT A, ID FROM T;\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P (X INTEGER, D TIMESTAMP) RETURNS (Y INTEGER, Z VARCHAR(20)) AS\n"
        "  DECLARE VARIABLE K INTEGER = 0;\n"
        "  DECLARE N VARCHAR(10) DEFAULT 'x';\n"
        "BEGIN\n"
        "  BEGIN END\n"
        "  POST_EVENT 'changed';\n"
        "  IF (X IS NULL OR X IS NOT NULL AND NOT X = 1) THEN Y = 1; ELSE BEGIN Y = 2; END\n"
        "  WHILE (K < 10) DO K = K + 1;\n"
        "  SELECT FIRST 1 SKIP 2 DISTINCT A FROM T WHERE ID = :X INTO :Y;\n"
        "  FOR SELECT T.ID, U.C FROM T INNER JOIN U ON U.T_ID = T.ID RIGHT JOIN V ON V.ID = T.ID\n"
        "      WHERE T.A IN (1, 2) AND T.B NOT IN (SELECT ID FROM U) AND EXISTS (SELECT * FROM U)\n"
        "        AND U.C LIKE 'a%' ESCAPE '\\' AND U.C NOT LIKE 'b%' AND T.QTY BETWEEN 1 AND 10\n"
        "        AND U.C STARTING WITH 'a' AND U.C STARTING 'b' AND U.C CONTAINING 'c' AND T.ID = ANY (SELECT ID FROM "
        "U)\n"
        "        AND T.ID > ALL (SELECT ID FROM U) AND T.ID <> 1 AND T.ID != 2 AND T.ID <= 3 AND T.ID >= 4\n"
        "      GROUP BY T.ID, U.C HAVING COUNT(DISTINCT U.C) > 0\n"
        "      PLAN JOIN (T NATURAL, U INDEX (IX_U), V T NATURAL)\n"
        "      ORDER BY 1 DESC NULLS LAST, 2 ASC NULLS FIRST\n"
        "      INTO :Y, :Z AS CURSOR CUR DO\n"
        "  BEGIN\n"
        "    UPDATE T SET A = :Y WHERE CURRENT OF CUR;\n"
        "    DELETE FROM U WHERE CURRENT OF CUR;\n"
        "  END\n"
        "  FOR SELECT ID FROM T PLAN SORT (T ORDER IX_U) FOR UPDATE OF A WITH LOCK INTO :Y DO BREAK;\n"
        "  Z = CAST(X AS VARCHAR(10)) || UPPER(N) || COALESCE(N, 'a') || NULLIF(N, 'b') || IIF(X = 1, 'y', 'n');\n"
        "  Z = SUBSTRING(N FROM 1 FOR 2) || SUBSTRING(N FROM 2) COLLATE UNICODE;\n"
        "  Y = CASE X WHEN 1 THEN 2 ELSE 3 END + CASE WHEN X = 1 THEN 2 END;\n"
        "  Y = (SELECT AVG(A) + MIN(A) + MAX(A) + SUM(A) FROM T) * -2 / (1 + 1) - EXTRACT(YEAR FROM D);\n"
        "  Y = EXTRACT(MONTH FROM D) + EXTRACT(DAY FROM D) + EXTRACT(HOUR FROM D) + EXTRACT(MINUTE FROM D)\n"
        "    + EXTRACT(SECOND FROM D) + EXTRACT(WEEKDAY FROM D) + EXTRACT(YEARDAY FROM D) + GEN_ID(G, 0);\n"
        "  Z = USER || CURRENT_USER || CURRENT_ROLE || CURRENT_TIME || CURRENT_DATE || CURRENT_TIMESTAMP;\n"
        "  Y = CURRENT_CONNECTION + CURRENT_TRANSACTION + ROW_COUNT + ROWS_AFFECTED + GDSCODE + SQLCODE;\n"
        "  Y = CONNECTION_ID + TRANSACTION_ID + 1.5 + NULL;\n"
        "  Z = (SELECT FIRST 1 T.RDB$DB_KEY FROM T);\n"
        "  SELECT R FROM SP(:X) INTO :Y;\n"
        "  INSERT INTO U SELECT * FROM U;\n"
        "  INSERT INTO U X (ID) VALUES (GEN_ID(G, 1));\n"
        "  UPDATE T X SET X.A = 1, B = 2;\n"
        "  EXECUTE PROCEDURE SP (1);\n"
        "  EXECUTE PROCEDURE SP;\n"
        "  EXECUTE STATEMENT 'DELETE FROM U';\n"
        "  FOR EXECUTE STATEMENT 'SELECT ID FROM T' INTO :Y DO SUSPEND;\n"
        "  EXCEPTION E 'message ' || :X;\n"
        "  Y = NEXT VALUE FOR G;\n"
        "  LEAVE;\n"
        "  EXIT;\n"
        "  SUSPEND;\n"
        "  WHEN SQLCODE -803, GDSCODE lock_conflict, EXCEPTION E DO Y = 0;\n"
        "  WHEN ANY DO EXCEPTION;\n"
        "END^\n"
        "CREATE TRIGGER TR FOR T ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 1 AS\n"
        "BEGIN\n"
        "  IF (INSERTING OR UPDATING AND NOT DELETING) THEN NEW.A = OLD.B;\n"
        "END^\n"
        "SET TERM ; ^\n";
    // Read must succeed, and the parser's error list must stay empty as well.
    EXPECT_TRUE(rig.Read(text)) << rig.Errors();
    EXPECT_EQ(rig.Errors(), "");
}

// The cases above in one script, with the census that pins every entry.
TEST(Bodies, TheFixtureMatchesItsGolden) {
    BodyRig rig;
    const std::string text = vtest::ReadFile(vtest::ParserTestsDir() + "/fixtures/bodies.sql");
    ASSERT_FALSE(text.empty());
    // The fixture is read without the test schema and under its own file name, so reported
    // locations name bodies.sql.
    EXPECT_TRUE(rig.Read(text, false, "bodies.sql")) << rig.Errors();
    // CompareGolden gives an empty string when the census equals the golden file.
    EXPECT_EQ(vtest::CompareGolden(vtest::ParserTestsDir() + "/golden/bodies.census", rig.Census()), "");
}

// ---------------------------------------------------------------------------------------------------------
// Computed fields

TEST(Computed, AnExpressionDependsOnItsTablesFieldsAndFunctions) {
    // EARLY names LATE, which is declared after it, so EARLY has no uses. TOTAL and ABSOLUTE name
    // only earlier columns.
    BodyRig rig;
    EXPECT_TRUE(rig.Read("CREATE TABLE W (PRICE NUMERIC(9,2), QTY INTEGER, TOTAL COMPUTED BY (PRICE * QTY),\n"
                         "  ABSOLUTE COMPUTED BY (F_ABS(PRICE)), EARLY COMPUTED BY (LATE + 1), LATE INTEGER);\n"))
        << rig.Errors();
    TTblData* w = rig.Objs().FindTable("W");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FindField("TOTAL")->ComputedSource, "(PRICE * QTY)");
    EXPECT_EQ(Uses(w->FindField("TOTAL")), "W.PRICE, W.QTY");
    EXPECT_EQ(Uses(w->FindField("ABSOLUTE")), "F_ABS, W.PRICE");
    // The table itself records the external function, with the computed column that needs it, in
    // the "X with Y" form.
    EXPECT_EQ(Uses(w), "F_ABS with ABSOLUTE");
    // Columns are resolved as the table is built, so a forward reference in a computed column is
    // not recorded.
    EXPECT_EQ(Uses(w->FindField("EARLY")), "") << "a column declared later is not there yet";
}

// ---------------------------------------------------------------------------------------------------------
// Texts cut from the source

TEST(Texts, CommentsTabsAndLineBreaksAreKept) {
    BodyRig rig;
    EXPECT_TRUE(rig.Read("SET TERM ^ ;\n"
                         "CREATE PROCEDURE P AS\n/* lead */\tBEGIN\n  EXIT; -- done\nEND /* tail */ ^\n"
                         "CREATE TRIGGER T1 FOR T BEFORE INSERT POSITION 3 AS BEGIN EXIT; END^\n"
                         "CREATE TRIGGER T2 FOR T BEFORE INSERT\nAS\tBEGIN EXIT; END^\n"
                         "SET TERM ; ^\n"
                         "CREATE VIEW V AS\n  SELECT A\n\tFROM T -- all\n;\n"))
        << rig.Errors();
    EXPECT_EQ(rig.Objs().FindProcedure("P")->Body, "/* lead */\tBEGIN\n  EXIT; -- done\nEND");
    EXPECT_EQ(rig.Objs().FindTrigger("T1")->Body, "AS BEGIN EXIT; END");
    EXPECT_EQ(rig.Objs().FindTrigger("T2")->Body, "AS\tBEGIN EXIT; END");
    EXPECT_EQ(rig.Objs().FindView("V")->SelectText, "SELECT A\n\tFROM T");
}

// A body that fails to parse gives one warning, but its text still runs to the ^ terminator, and
// procedure Q after it is read normally.
TEST(Texts, ABodyWithErrorsIsStoredUpToItsTerminator) {
    BodyRig rig;
    EXPECT_TRUE(rig.Read("SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN X = ; garbage here; END^\n"
                         "CREATE PROCEDURE Q AS BEGIN EXIT; END^\nSET TERM ; ^\n"));
    EXPECT_EQ(rig.Warnings().size(), 1u);
    EXPECT_EQ(rig.Objs().FindProcedure("P")->Body, "BEGIN X = ; garbage here; END");
    ASSERT_NE(rig.Objs().FindProcedure("Q"), nullptr);
    EXPECT_EQ(rig.Objs().FindProcedure("Q")->Body, "BEGIN EXIT; END");
}

// ALTER TRIGGER ... INACTIVE changes only Active; the body stored by CREATE TRIGGER stays.
TEST(Texts, AlterTriggerInactiveKeepsTheBody) {
    BodyRig rig;
    EXPECT_TRUE(rig.Read("SET TERM ^ ;\nCREATE TRIGGER TR FOR T BEFORE INSERT AS BEGIN NEW.A = 1; END^\n"
                         "SET TERM ; ^\nALTER TRIGGER TR INACTIVE;\nCREATE GENERATOR AFTER_IT;\n"))
        << rig.Errors();
    EXPECT_EQ(rig.Objs().FindTrigger("TR")->Body, "AS BEGIN NEW.A = 1; END");
    EXPECT_FALSE(rig.Objs().FindTrigger("TR")->Active);
    EXPECT_NE(rig.Objs().FindGenerator("AFTER_IT"), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Direct calls

TEST(Direct, ParseBodyOfAnotherKindOrOfNothingRecordsItsText) {
    // ParseBody records an error, rather than throwing, for a table and for null; the first
    // message names the class in parentheses.
    BodyRig rig;
    EXPECT_TRUE(rig.Read(""));
    rig.BodyParser()->ParseBody(rig.Objs().FindTable("T"));
    rig.BodyParser()->ParseBody(nullptr);
    ASSERT_EQ(rig.Parser().Errors.size(), 2u);
    EXPECT_EQ(rig.Parser().Errors[0]->Text, "Body parsing for: (TTblData) not implemented.");
    EXPECT_EQ(rig.Parser().Errors[1]->Text, "Expression / body parsing not implemented.");
}

// VP is both a view and a procedure, and W reads FROM VP.
TEST(Direct, FromFindsTheViewBeforeAProcedureOfTheSameName) {
    BodyRig rig;
    EXPECT_TRUE(rig.Read("CREATE VIEW VP AS SELECT ID FROM T;\nSET TERM ^ ;\n"
                         "CREATE PROCEDURE VP RETURNS (ID INTEGER) AS BEGIN SUSPEND; END^\nSET TERM ; ^\n"
                         "CREATE VIEW W AS SELECT ID FROM VP;\n"))
        << rig.Errors();
    const TViwData* w = rig.Objs().FindView("W");
    ASSERT_GE(w->UseOf.Count(), 1);
    // The first dependency of W is of type otView, so FROM resolved VP as the view.
    EXPECT_EQ(dynamic_cast<const TDependObj*>(w->UseOf.Objects(0))->DependObj->ObjType, otView);
}

// Drives the scanner by hand to check that RestoreState brings back the token, its values, the
// quote character, the line and the last identifier.
TEST(Direct, TheScannerStateComesBackWhole) {
    BodyRig rig;
    EXPECT_TRUE(rig.Read(""));
    TIbExParser& p = *rig.BodyParser();
    p.Source = "ABC 'it''s' 12 1.5 \"Q\"\r\nX";
    p.ScanIndex = 1;
    p.Line = 1;
    p.NextToken();
    p.NextToken();
    // The state is saved on the second token, the string 'it''s', while Ident still holds ABC from
    // the first token.
    const TScanState saved = p.SaveState();
    const std::string text = p.StrValue;
    p.NextToken();
    p.NextToken();
    p.NextToken();
    p.NextToken();
    // The four tokens after the save are 12, 1.5, "Q" and X, and the last one is past the line
    // break.
    EXPECT_EQ(p.Line, 2);
    p.RestoreState(saved);
    EXPECT_EQ(p.Token, tkString);
    EXPECT_EQ(p.StrValue, text);
    EXPECT_EQ(p.QuoteChar, '\'');
    EXPECT_EQ(p.Line, 1);
    EXPECT_EQ(p.Ident, "ABC");
    p.NextToken();
    EXPECT_EQ(p.Token, tkInteger);
    EXPECT_EQ(p.IntValue, 12);
    p.NextToken();
    EXPECT_EQ(p.Token, tkFloat);
    EXPECT_DOUBLE_EQ(p.FloatValue, 1.5);
}

// ---------------------------------------------------------------------------------------------------------
// Bad input: every text, each reached once; the next statement is read and the structure stays sound. A form the
// grammar does not take is a warning on the body; a nesting limit stays an error of the script.

struct BadBody {
    const char* Body; // a procedure's body (after AS) under SET TERM ^
    const char* FirstError;
    // A nesting limit: an error, not a warning.
    bool Limit = false;
};

// Wraps Inner in Depth copies of Open and Close; for example, Nested(2, "(", "1", ")") gives
// "((1))".
std::string Nested(int Depth, const std::string& Open, const std::string& Inner, const std::string& Close) {
    std::string text;
    for (int i = 0; i < Depth; ++i) text += Open;
    text += Inner;
    for (int i = 0; i < Depth; ++i) text += Close;
    return text;
}

// The strings are static so that the c_str() pointers stored in the returned cases stay valid
// after the function returns and while the suite runs.
std::vector<BadBody> BadBodies() {
    // 300 levels is past the limit of 256 named in the expected messages. The subquery cases below
    // use 9, past their limit of 8.
    static const std::string deepParens = "BEGIN X = " + Nested(300, "(", "1", ")") + "; END";
    static const std::string deepBlocks = Nested(300, "BEGIN ", "EXIT;", " END");
    static const std::string deepNots = "BEGIN IF (" + Nested(300, "NOT ", "X = 1", "") + ") THEN EXIT; END";
    static const std::string deepUnions =
        "BEGIN FOR SELECT ID FROM T" + Nested(300, " UNION SELECT ID FROM T", "", "") + " INTO :X DO EXIT; END";
    static const std::string deepSelects =
        "BEGIN SELECT " + Nested(9, "(SELECT ", "1", " FROM T)") + " FROM T INTO :X; END";
    static const std::string deepDerived =
        "BEGIN SELECT 1 FROM " + Nested(9, "(SELECT 1 FROM ", "T", ") D") + " INTO :X; END";
    static const std::string deepLabels = "BEGIN " + Nested(300, "L: ", "EXIT;", "") + " END";
    return {
        {"BEGIN EXECUTE BLOCK; END", "Must be: PROCEDURE / STATEMENT."},
        {"BEGIN FOR SELECT A FROM T ORDER BY A NULLS MIDDLE INTO :X DO EXIT; END",
         "Must be: NULLS FIRST / NULLS LAST (order by clause)."},
        {"BEGIN FOR SELECT A FROM T PLAN (T 5) INTO :X DO EXIT; END",
         "Invalid symbol in PLAN-expression: <Integer Value>"},
        {"BEGIN IF (X NOT 5) THEN EXIT; END", "Must be: IS/IN/EXISTS/LIKE/BETWEEN/STARTING/CONTAINING."},
        {"BEGIN X = EXTRACT(CENTURY FROM X); END", "Invalid <part> in EXTRACT(part FROM value) function."},
        {"BEGIN X = WHERE; END", "Invalid factor in expression."},
        {"BEGIN EXIT;", "Missing: END."},
        {"BEGIN EXIT END", "Missing: <;>."},
        {"BEGIN IF (X = 1) EXIT; END", "Missing: THEN."},
        {"BEGIN X = A{1}; END", "Invalid char in source text: \"{\"."},
        {"BEGIN MERGE INTO T USING U ON 1 = 1 WHEN FOUND THEN DELETE; END", "Missing: MATCHED."},
        {"BEGIN IN TRANSACTION DO EXIT; END", "Missing: AUTONOMOUS TRANSACTION."},
        {"BEGIN FOR SELECT A FROM T FETCH FIRST 1 ROW INTO :X DO EXIT; END", "Missing: ONLY."},
        {"BEGIN EXECUTE STATEMENT 'x' WITH TRANSACTION; END", "Missing: AUTONOMOUS / COMMON TRANSACTION."},
        {deepParens.c_str(), "Body or expression nesting too deep (limit 256).", true},
        {deepBlocks.c_str(), "Body or expression nesting too deep (limit 256).", true},
        {deepNots.c_str(), "Body or expression nesting too deep (limit 256).", true},
        {deepUnions.c_str(), "Body or expression nesting too deep (limit 256).", true},
        {deepLabels.c_str(), "Body or expression nesting too deep (limit 256).", true},
        {deepSelects.c_str(), "Subquery nesting too deep in select list or FROM clause (limit 8).", true},
        {deepDerived.c_str(), "Subquery nesting too deep in select list or FROM clause (limit 8).", true},
    };
}

class BadBodyInput : public ::testing::TestWithParam<BadBody> {};

TEST_P(BadBodyInput, RecordsItsTextAndReadsOn) {
    BodyRig rig;
    const BadBody& c = GetParam();
    const std::string body = c.Body;
    const bool read = rig.Read("SET TERM ^ ;\nCREATE PROCEDURE P (X INTEGER) AS " + body +
                               "^\nSET TERM ; ^\nCREATE GENERATOR AFTER_IT;\n");
    // A nesting limit fails the read with an error and no warning. Every other bad body gives
    // exactly one warning and leaves the read successful.
    if (c.Limit) {
        EXPECT_FALSE(read);
        ASSERT_FALSE(rig.Parser().Errors.empty());
        EXPECT_EQ(rig.Parser().Errors.front()->Text, c.FirstError);
        EXPECT_EQ(rig.Warnings(), std::vector<std::string>{});
    } else {
        EXPECT_TRUE(read) << rig.Errors();
        ASSERT_EQ(rig.Warnings().size(), 1u);
        EXPECT_NE(rig.Warnings()[0].find("test.sql line 14, position "), std::string::npos) << rig.Warnings()[0];
        EXPECT_NE(rig.Warnings()[0].find(": the body of procedure P holds a form the reader does not know (" +
                                         std::string(c.FirstError) + ");"),
                  std::string::npos)
            << rig.Warnings()[0];
    }
    EXPECT_NE(rig.Objs().FindGenerator("AFTER_IT"), nullptr) << "the statement after the body is read";
    // The stored body is the given text trimmed, so it runs to the ^ terminator even where parsing
    // stopped early.
    EXPECT_EQ(rig.Objs().FindProcedure("P")->Body, plat::Trim(body)) << "the body stops at its terminator";
}

// These cases take gtest's default index names, since the deep bodies would make poor test names.
INSTANTIATE_TEST_SUITE_P(Texts, BadBodyInput, ::testing::ValuesIn(BadBodies()));

// ---------------------------------------------------------------------------------------------------------
// A body in a form the reader does not know: one warning, the text as written, the objects it names.

TEST(Fallback, AMadeUpFormKeepsItsTextAndFindsWhatItNamesByName) {
    BodyRig rig;
    // FROBNICATE is no statement of any server. Named in it: T's column A (qualified), U's column C through an
    // alias, T's QTY bare, the generator, the exception, the index, the external function and the procedure;
    // not names: the variable :B, the texts 'U' and "G" in a comment, RDB$ names.
    const std::string body = "BEGIN\r\n"
                             "  FROBNICATE T.A, X.C, QTY WITH U X, NEXT(G), E, IX_U, F_ABS(1), SP /* G */, :B, 'U',\r\n"
                             "    RDB$RELATIONS;\r\n"
                             "  EXIT;\r\n"
                             "END";
    EXPECT_TRUE(rig.Read("SET TERM ^ ;\nCREATE PROCEDURE P (B INTEGER) AS " + body +
                         "^\nSET TERM ; ^\nCREATE GENERATOR AFTER_IT;\n"))
        << rig.Errors();
    // There is a single warning, at the first form the grammar cannot read: after the word
    // FROBNICATE it expected an assignment.
    EXPECT_EQ(rig.Warnings(),
              std::vector<std::string>{BodyWarning("test.sql line 15, position 16", "procedure P", "Missing: <=>.")});
    // Its line breaks as isql-fb sends them: LF.
    std::string sent = body;
    // Removes only the CR of each CR LF pair: one character is erased at the found index, and the
    // search resumes there, where the LF now stands.
    for (std::size_t at = sent.find("\r\n"); at != std::string::npos; at = sent.find("\r\n", at)) sent.erase(at, 1);
    EXPECT_EQ(rig.Objs().FindProcedure("P")->Body, sent);
    // The fallback order is relations first, then the other named objects in text order, then
    // columns. The variable, the quoted text, the comment and the RDB$ name add nothing.
    EXPECT_EQ(Uses(rig.Objs().FindProcedure("P")), "T, U, G, E, IX_U, F_ABS, SP, T.A, U.C, T.QTY");
    EXPECT_NE(rig.Objs().FindGenerator("AFTER_IT"), nullptr);
    EXPECT_EQ(rig.Errors(), "");
}

// Each kind of body: a trigger's NEW and OLD name its table's columns; a computed column's names are its table's;
// a view's columns depend as the parsed ones do (with the domains of the table). The next statement is read
// whole each time.
TEST(Fallback, EveryKindOfBodyKeepsItsTextAndItsDependencies) {
    BodyRig rig;
    EXPECT_TRUE(rig.Read("SET TERM ^ ;\n"
                         "CREATE TRIGGER TR FOR T BEFORE UPDATE AS BEGIN SPLICE NEW.A, OLD.B; END^\n"
                         "SET TERM ; ^\n"
                         "CREATE TABLE W (PRICE NUMERIC(9,2), QTY INTEGER, TOTAL COMPUTED BY (PRICE TIMES QTY));\n"
                         "ALTER TABLE W ADD HALF COMPUTED BY (PRICE HALVED);\n"
                         "CREATE VIEW V AS SELECT A FROM T WINDOW W1 AS (ORDER BY B);\n"
                         "CREATE GENERATOR AFTER_IT;\n"))
        << rig.Errors();
    // Computed columns are named table.column in the warning, both when declared in CREATE TABLE
    // and when added by ALTER TABLE.
    EXPECT_EQ(rig.Warnings(),
              (std::vector<std::string>{
                  BodyWarning("test.sql line 14, position 59", "trigger TR", "Missing: <=>."),
                  BodyWarning("test.sql line 16, position 81", "computed column W.TOTAL", "Missing: \")\"."),
                  BodyWarning("test.sql line 17, position 50", "computed column W.HALF", "Missing: \")\"."),
                  BodyWarning("test.sql line 18, position 44", "view V", "Missing: <Term>.")}));
    EXPECT_EQ(rig.Objs().FindTrigger("TR")->Body, "AS BEGIN SPLICE NEW.A, OLD.B; END");
    EXPECT_EQ(Uses(rig.Objs().FindTrigger("TR")), "T, T.A, T.B");
    TTblData* w = rig.Objs().FindTable("W");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FindField("TOTAL")->ComputedSource, "(PRICE TIMES QTY)");
    EXPECT_EQ(Uses(w->FindField("TOTAL")), "W.PRICE, W.QTY");
    ASSERT_NE(w->FindField("HALF"), nullptr);
    // HALF, added by ALTER TABLE, also resolves its bare names against W's columns.
    EXPECT_EQ(Uses(w->FindField("HALF")), "W.PRICE");
    EXPECT_EQ(rig.Objs().FindView("V")->SelectText, "SELECT A FROM T WINDOW W1 AS (ORDER BY B)");
    // The fallback view names DM through T.A, as a parsed view does, and T.B from its WINDOW
    // clause.
    EXPECT_EQ(Uses(rig.Objs().FindView("V")), "T, T.A, DM, T.B");
    EXPECT_NE(rig.Objs().FindGenerator("AFTER_IT"), nullptr);
}

// A character that is no token ends only the body; lines and positions after it stay right. A Q'…' literal may
// hold apostrophes and the terminator, and a text may carry its character set.
TEST(Fallback, CharactersAndLiteralsInsideABody) {
    BodyRig rig;
    EXPECT_TRUE(rig.Read("SET TERM ^ ;\n"
                         "CREATE PROCEDURE P1 (X INTEGER) AS BEGIN X = X ~\n"
                         "  1;\n"
                         "  X = (SELECT MAX(ID) FROM U); END^\n"
                         "CREATE PROCEDURE P2 RETURNS (Y VARCHAR(20)) AS BEGIN\n"
                         "  Y = q'{it's ^ done}' || Q'!a'b!' || _UTF8 'u' || x'41' || _WIN1251 'w'; END^\n"
                         "SET TERM ; ^\n"
                         "CREATE GENERATOR AFTER_IT;\n"))
        << rig.Errors();
    EXPECT_EQ(rig.Warnings(), std::vector<std::string>{BodyWarning("test.sql line 14, position 50", "procedure P1",
                                                                   "Invalid char in source text: \"~\".")});
    // The ~ ends P1's parse, yet the subquery on the following line still yields U and U.ID.
    EXPECT_EQ(Uses(rig.Objs().FindProcedure("P1")), "U, U.ID");
    // The q'{...}' and Q'!...!' literals hold an apostrophe and the ^ terminator without ending
    // P2's body.
    EXPECT_EQ(rig.Objs().FindProcedure("P2")->Body,
              "BEGIN\n  Y = q'{it's ^ done}' || Q'!a'b!' || _UTF8 'u' || x'41' || _WIN1251 'w'; END");
    EXPECT_NE(rig.Objs().FindGenerator("AFTER_IT"), nullptr);
    EXPECT_EQ(rig.Parser().Line, 21) << "lines are counted on past the character at a line's end";
}

// A statement outside bodies that the reader cannot read is still the script's error; a body before it does not
// hide it, and no body is left without its text.
TEST(Fallback, AStatementOutsideBodiesStaysAnError) {
    BodyRig rig;
    EXPECT_FALSE(rig.Read("SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN FROB; END^\nSET TERM ; ^\n"
                          "CREATE TABLE W (A INTEGER) WITH FROBS;\nCREATE VIEW V AS;\n"));
    EXPECT_EQ(rig.Warnings().size(), 1u);
    EXPECT_EQ(rig.Errors(), "16:Missing: <Term>.\n16:Missing: DDL-statement...\n16:Missing: DDL-statement...\n"
                            "17:Missing: SELECT.\n");
    // The qualified name reaches the base rig's collected messages, which carry the line and
    // position of the first error.
    ASSERT_FALSE(rig.vtest::ParseRig::Errors.empty());
    EXPECT_NE(rig.vtest::ParseRig::Errors.front().find(" Line:16 Pos:"), std::string::npos)
        << rig.vtest::ParseRig::Errors.front();
}

// Nesting limits in a computed column and in a view are script errors. The view is still created
// and reading goes on to AFTER_IT.
TEST(BadInput, NestingLimitsHoldInViewsAndComputedFields) {
    BodyRig rig;
    EXPECT_FALSE(rig.Read("CREATE TABLE W (A INTEGER, C COMPUTED BY " + Nested(300, "(", "A", ")") +
                          ");\nCREATE VIEW V AS SELECT " + Nested(12, "(SELECT ", "A", " FROM T)") +
                          " FROM T;\nCREATE GENERATOR AFTER_IT;\n"));
    EXPECT_EQ(rig.Errors().find("Body or expression nesting too deep (limit 256).") != std::string::npos, true)
        << rig.Errors();
    EXPECT_NE(rig.Errors().find("Subquery nesting too deep in select list or FROM clause (limit 8)."),
              std::string::npos)
        << rig.Errors();
    EXPECT_NE(rig.Objs().FindView("V"), nullptr);
    EXPECT_NE(rig.Objs().FindGenerator("AFTER_IT"), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Edges

TEST(Edges, ExtractYearWhetherYearIsAKeywordOrAName) {
    // YEAR is a keyword in one of these versions and a name in the other; EXTRACT(YEAR FROM D)
    // must depend on D in both.
    for (TIBSQLServerVersionType version : {st_InterBase_5x, st_FireBird_3x}) {
        BodyRig rig(version);
        EXPECT_TRUE(rig.Read("CREATE TABLE W (D DATE, Y COMPUTED BY (EXTRACT(YEAR FROM D)));\n", false))
            << static_cast<int>(version) << ": " << rig.Errors();
        EXPECT_EQ(Uses(rig.Objs().FindTable("W")->FindField("Y")), "W.D");
    }
}

// V1 lists the subquery's entries first. V2 adds a selectable procedure to a UNION chain. V3 uses
// an alias Q for T.
TEST(Edges, SubqueriesUnionsFirstSkipDbKeyAndCast) {
    BodyRig rig;
    EXPECT_TRUE(rig.Read("CREATE VIEW V1 AS SELECT ID, (SELECT MAX(C) FROM U) FROM T;\n"
                         "CREATE VIEW V2 AS SELECT ID FROM T UNION ALL SELECT ID FROM U UNION SELECT R FROM SP(1);\n"
                         "CREATE VIEW V3 AS SELECT FIRST 5 SKIP 2 Q.RDB$DB_KEY, CAST(Q.A AS DM) FROM T Q;\n"))
        << rig.Errors();
    EXPECT_EQ(Uses(rig.Objs().FindView("V1")), "U, U.C, T, T.ID, DM");
    EXPECT_EQ(Uses(rig.Objs().FindView("V2")), "T, T.ID, DM, U, U.ID, SP, SP with R");
    // FIRST, SKIP and RDB$DB_KEY add nothing, and CAST to DM adds no second DM entry beyond the
    // one through T.A.
    EXPECT_EQ(Uses(rig.Objs().FindView("V3")), "T, T.A, DM");
}

// The body is a warning; the statement that never ends is the script's error.
TEST(Edges, EndMissingAtTheEndOfInput) {
    // Input ends inside the body: the body is a warning, the never-ended statement is the script
    // error, and the stored body runs to the end of the input.
    BodyRig rig;
    EXPECT_FALSE(rig.Read("SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN IF (1 = 1) THEN BEGIN EXIT;"));
    EXPECT_EQ(rig.Parser().Errors.front()->Text, "Missing: <Term>.");
    EXPECT_EQ(rig.Warnings().size(), 1u);
    EXPECT_EQ(rig.Objs().FindProcedure("P")->Body, "BEGIN IF (1 = 1) THEN BEGIN EXIT;");
}

// The body ends at its first ";", and the END after it is no statement of the script.
TEST(Edges, WithoutSetTermABodyEndsAtItsFirstSemicolon) {
    // With ";" as the terminator the body stops at EXIT and warns of a missing ";". The stray
    // "END;" is then the script's first error, and AFTER_IT is still read.
    BodyRig rig;
    EXPECT_FALSE(rig.Read("CREATE PROCEDURE P AS BEGIN EXIT; END;\nCREATE GENERATOR AFTER_IT;\n"));
    EXPECT_EQ(rig.Parser().Errors.front()->Text, "Missing: DDL-statement...");
    EXPECT_EQ(rig.Warnings().size(), 1u);
    EXPECT_NE(rig.Warnings()[0].find("(Missing: <;>.)"), std::string::npos) << rig.Warnings()[0];
    EXPECT_EQ(rig.Objs().FindProcedure("P")->Body, "BEGIN EXIT");
    EXPECT_NE(rig.Objs().FindGenerator("AFTER_IT"), nullptr);
}

// Progress values must rise strictly even when a view's subquery spans several lines, so no line
// is reported twice or backwards.
TEST(Edges, ProgressGoesForwardOnlyOncePerLine) {
    BodyRig rig;
    EXPECT_TRUE(rig.Read("CREATE VIEW V AS SELECT\n  A,\n  (SELECT\n MAX(C) FROM U)\nFROM T;\n")) << rig.Errors();
    ASSERT_FALSE(rig.Progress.empty());
    for (std::size_t i = 1; i < rig.Progress.size(); ++i)
        EXPECT_LT(rig.Progress[i - 1].first, rig.Progress[i].first) << "at report " << i;
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------------------------
// The statement reader's fixtures through the body parser.

const char* const UnitFixtures[] = {
    "header",  "connect",    "domains",    "tables",         "alter_table",   "duplicate_primary_key",
    "indices", "generators", "exceptions", "procedures",     "triggers",      "views",
    "grants",  "functions",  "describe",   "set_statements", "set_term_bang", "bodies"};

class Differential : public ::testing::TestWithParam<const char*> {};

// Apart from body texts, the body parser only adds dependency entries to what the statement reader makes.
TEST_P(Differential, TheBodyParserOnlyAddsWhatBodiesUse) {
    const std::string name = GetParam();
    const std::string text = vtest::ReadFile(vtest::ParserTestsDir() + "/fixtures/" + name + ".sql");
    vtest::ParseRig statements;
    BodyRig bodies;
    // Both rigs must read the fixture without error before their censuses are compared.
    ASSERT_TRUE(statements.Run(text, name + ".sql")) << statements.FirstError();
    ASSERT_TRUE(bodies.Run(text, name + ".sql")) << bodies.FirstError();
    EXPECT_EQ(bodies.Check(), std::vector<std::string>{});
    EXPECT_EQ(vtest::BodyParserAdditions(statements.Census(), bodies.Census()), std::vector<std::string>{});
}

// Each name in UnitFixtures becomes one case, read from fixtures/<name>.sql.
INSTANTIATE_TEST_SUITE_P(Fixtures, Differential, ::testing::ValuesIn(UnitFixtures));

// The creation script of what was read reads back into a structure that compares equal with the first.
class InMemory : public ::testing::TestWithParam<const char*> {};

TEST_P(InMemory, TheCreationScriptReadsBackEqual) {
    const std::string name = GetParam();
    const std::string text = vtest::ReadFile(vtest::ParserTestsDir() + "/fixtures/" + name + ".sql");
    // Firebird 2 as the target server: descriptions come as DESCRIBE, which the reader takes.
    BodyRig rig(st_FireBird_2x);
    ASSERT_TRUE(rig.Run(text, name + ".sql")) << rig.FirstError();
    // The creation script of the structure just read is generated. pair then reads the fixture and
    // that script for Firebird 2 and compares the two structures.
    const std::string creation = rig.CreationScript();
    vtest::ScriptPair pair(st_FireBird_2x);
    ASSERT_TRUE(pair.Read(text, creation)) << (pair.Errors.empty() ? "" : pair.Errors.front()) << creation;
    bool changes = true;
    // changes starts true, so the test passes only if Compare clears it.
    const std::string update = pair.Compare(changes);
    EXPECT_FALSE(changes) << update;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, InMemory, ::testing::ValuesIn(UnitFixtures));

} // namespace
