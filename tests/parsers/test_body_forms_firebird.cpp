// Firebird 3's own body forms, decided by a real server: each form reads in a procedure and in a trigger with its
// dependencies, and the server records none that the reader misses; a body the reader does not know keeps its
// text and the objects it names. Through the built tool: the isql-fb -x extract of a database holding them reads
// back and its creation script rebuilds that database, and a compare that drops a column such bodies use runs on
// a real database (the bodies are emptied before the column goes and restored after it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "engine/model/DbObj.h"
#include "engine/model/FldData.h"
#include "engine/model/PrcData.h"
#include "engine/model/TrgData.h"
#include "tests/host/HostRun.h"
#include "tests/parsers/ParseRig.h"
#include "tests/parsers/ServerRows.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/IsqlBatch.h"
#include "tests/support/roundtrip/Dependencies.h"
#include "tests/support/roundtrip/Fingerprint.h"

using namespace varenta;

namespace {

// Names users have: TYPE and KEY unquoted, an apostrophe and Cyrillic letters in quoted names, texts with
// apostrophes and Cyrillic letters. L is the triggers' table, which no form reads; W holds arrays.
const char* const Schema = R"(CREATE DOMAIN DM AS INTEGER;
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A DM, B VARCHAR(20), TYPE INTEGER, KEY INTEGER, "IT'S" VARCHAR(20),
  D TIMESTAMP);
CREATE TABLE U (ID INTEGER NOT NULL, T_ID INTEGER, C VARCHAR(10), "ИМЯ" VARCHAR(10));
CREATE TABLE L (ID INTEGER, NOTE VARCHAR(40));
CREATE TABLE W (ID INTEGER, LANGS VARCHAR(15)[5], GRID INTEGER[1:2, 0:2]);
CREATE INDEX IX_U ON U (T_ID);
CREATE GENERATOR G;
CREATE EXCEPTION E 'it''s bad: @1';
SET TERM ^ ;
CREATE PROCEDURE SP (P INTEGER, Q INTEGER) RETURNS (R INTEGER, S INTEGER) AS BEGIN R = P; S = Q; END^
SET TERM ; ^
)";

struct Form {
    const char* Name;
    const char* Declarations; // after the variables X, Y and V every body declares
    const char* Statements;   // between BEGIN and END
    const char* Uses;         // the procedure's entries in order; the trigger's start with its table L
};

// The forms of the extract of a real schema that the reader once refused, first, then the other Firebird 3 forms.
const Form Forms[] = {
    {"set_context", "",
     "RDB$SET_CONTEXT('USER_SESSION', 'it''s', (SELECT MAX(B) FROM T));\n"
     "  V = RDB$GET_CONTEXT('USER_SESSION', 'it''s');",
     "T, T.B"},
    {"distinct_from", "",
     "SELECT COUNT(*) FROM T WHERE A IS DISTINCT FROM :X AND B IS NOT DISTINCT FROM 'it''s' INTO :Y;", "T, T.A, T.B"},
    {"execute_parentheses", "",
     "EXECUTE PROCEDURE SP (1, (SELECT MAX(T_ID) FROM U)) RETURNING_VALUES (:X, :Y);\n"
     "  EXECUTE PROCEDURE SP (:X, :Y) RETURNING_VALUES :X, :Y;",
     "SP, U, U.T_ID"},
    {"position", "", "SELECT POSITION('a' IN B) + POSITION('b', B, 2) FROM T WHERE ID = :X INTO :Y;", "T, T.B, T.ID"},
    {"derived_table", "", "SELECT MAX(D.N) FROM (SELECT A AS N FROM T) AS D JOIN U ON U.T_ID = D.N INTO :Y;",
     "T, T.A, U, U.T_ID"},
    {"merge", "",
     "MERGE INTO T USING U ON T.ID = U.T_ID\n"
     "    WHEN MATCHED THEN UPDATE SET B = U.C\n"
     "    WHEN NOT MATCHED THEN INSERT (ID, B) VALUES (U.T_ID, U.C);",
     "T, U, T.ID, U.T_ID, T.B, U.C"},
    {"rows", "", "FOR SELECT ID FROM T ORDER BY A ROWS 2 TO 3 INTO :X DO DELETE FROM U WHERE T_ID = :X ROWS 1;",
     "T, T.ID, T.A, U, U.T_ID"},
    {"with_recursive", "",
     "FOR WITH RECURSIVE R (N) AS (SELECT ID FROM T WHERE A = 0 UNION ALL SELECT T.ID FROM T JOIN R ON T.A = R.N)\n"
     "    SELECT N FROM R INTO :X DO Y = X;",
     "T, T.ID, T.A"},
    {"similar_to", "",
     "SELECT COUNT(*) FROM U WHERE C SIMILAR TO '[a-z]+' AND C NOT SIMILAR TO 'x\\%%' ESCAPE '\\' INTO :X;", "U, U.C"},
    {"window", "",
     "SELECT FIRST 1 ROW_NUMBER() OVER (PARTITION BY A ORDER BY ID DESC), SUM(ID) OVER (),\n"
     "    LAG(B, 1) OVER (ORDER BY KEY) FROM T INTO :X, :Y, :V;",
     "T, T.A, T.ID, T.B, T.KEY"},
    {"offset_fetch", "", "FOR SELECT ID FROM T ORDER BY ID OFFSET 1 ROWS FETCH NEXT 2 ROWS ONLY INTO :X DO Y = X;",
     "T, T.ID"},
    {"autonomous", "", "IN AUTONOMOUS TRANSACTION DO INSERT INTO U (ID, C) VALUES (GEN_ID(G, 1), 'it''s');",
     "U, U.ID, U.C, G"},
    {"execute_statement", "",
     "EXECUTE STATEMENT ('SELECT ID FROM T WHERE ID = :P') (P := :X) WITH AUTONOMOUS TRANSACTION INTO :Y;\n"
     "  FOR EXECUTE STATEMENT 'SELECT ID FROM T' ON EXTERNAL 'localhost:x' AS USER 'SYSDBA' PASSWORD 'y'\n"
     "    INTO :Y DO X = Y;",
     ""},
    {"cursors",
     "DECLARE C CURSOR FOR (SELECT ID FROM T WHERE A > 0);\n  DECLARE SC SCROLL CURSOR FOR (SELECT T_ID FROM U);",
     "OPEN C; FETCH C INTO :X; WHILE (ROW_COUNT > 0) DO FETCH C INTO :X; CLOSE C;\n"
     "  OPEN SC; FETCH LAST FROM SC INTO :X; FETCH ABSOLUTE 1 FROM SC INTO :X; CLOSE SC;",
     "T, T.ID, T.A, U, U.T_ID"},
    {"labels", "",
     "X = 0;\n"
     "  L1: WHILE (X < 10) DO BEGIN X = X + 1; IF (X = 3) THEN CONTINUE; IF (X = 5) THEN LEAVE L1; END\n"
     "  L2: FOR SELECT ID FROM T INTO :X DO BEGIN IF (X > 1) THEN LEAVE L2; CONTINUE L2; END",
     "T, T.ID"},
    {"exception_using", "", "IF (X IS NULL) THEN EXCEPTION E USING (X);\n  WHEN EXCEPTION E DO X = 0;", "E"},
    {"text_functions", "",
     "SELECT LIST(DISTINCT C, ',') FROM U INTO :V;\n"
     "  SELECT TRIM(BOTH 'x' FROM B) || TRIM(LEADING FROM B) || TRIM(B) || LEFT(B, 1) || RIGHT(B, 1)\n"
     "    || OVERLAY(B PLACING 'x' FROM 2 FOR 1) FROM T WHERE ID = :X INTO :V;",
     "U, U.C, T, T.B, T.ID"},
    {"dates", "",
     "SELECT DATEADD(1 DAY TO D), DATEDIFF(DAY FROM D TO CURRENT_TIMESTAMP) + DATEDIFF(HOUR, D, LOCALTIMESTAMP)\n"
     "    + EXTRACT(WEEK FROM D) + EXTRACT(MILLISECOND FROM D) FROM T WHERE ID = :X INTO :V, :Y;",
     "T, T.D, T.ID"},
    {"type_of", "DECLARE Z TYPE OF COLUMN U.C;\n  DECLARE W TYPE OF DM;",
     "X = CAST(:Y AS TYPE OF COLUMN T.A) + CAST('1' AS TYPE OF DM);", "U.C, T.A"},
    {"update_or_insert", "",
     "UPDATE OR INSERT INTO T (ID, A) VALUES (:X, 2) MATCHING (ID) RETURNING A, \"IT'S\" INTO :Y, :V;",
     "T, T.ID, T.A, T.IT'S"},
    {"returning", "",
     "INSERT INTO U (ID) VALUES (1) RETURNING T_ID INTO :X;\n"
     "  UPDATE T SET A = 1 WHERE ID = :X RETURNING OLD.A, NEW.B INTO :X, :V;\n"
     "  DELETE FROM U WHERE ID = :X RETURNING C INTO :V;",
     "U, U.ID, U.T_ID, T, T.A, T.ID, T.B, U.C"},
    {"booleans", "", "IF ((X = 1) IS TRUE OR (X = 2) IS NOT FALSE OR (X = 3) IS UNKNOWN OR FALSE) THEN X = 1;", ""},
    {"literals", "",
     "V = DATE '2020-01-01' || TIMESTAMP '2020-01-01 10:00' || TIME '10:00' || x'41' || _UTF8 'ü' || _UTF8 X'C3BC'\n"
     "    || 'Привет, it''s' || .5;",
     ""},
    {"joins", "",
     "SELECT COUNT(*) FROM T CROSS JOIN U INTO :X;\n"
     "  SELECT COUNT(*) FROM T NATURAL JOIN U INTO :X;\n"
     "  SELECT COUNT(*) FROM T JOIN U USING (ID) INTO :X;",
     "T, U, T.ID, U.ID"},
    {"keyword_names", "",
     "SELECT TYPE + KEY FROM T WHERE ID = :X INTO :Y;\n  UPDATE T SET KEY = 1, TYPE = 2 WHERE KEY IS NULL;",
     "T, T.TYPE, T.KEY, T.ID"},
    {"cursor_without_into", "", "FOR SELECT ID, A FROM T AS CURSOR CUR DO X = CUR.A;", "T, T.ID, T.A"},
    {"with_lock", "",
     "SELECT ID FROM T WHERE ID = :X WITH LOCK INTO :Y;\n"
     "  FOR SELECT ID FROM T FOR UPDATE WITH LOCK INTO :Y DO X = Y;",
     "T, T.ID"},
    {"with_in_subquery", "", "X = (WITH C AS (SELECT ID AS N FROM T) SELECT MAX(N) FROM C);", "T, T.ID"},
    {"merge_derived_delete", "",
     "MERGE INTO T AS X USING (SELECT T_ID, C FROM U) S ON X.ID = S.T_ID\n"
     "    WHEN MATCHED AND S.C = 'x' THEN DELETE\n"
     "    WHEN NOT MATCHED THEN INSERT VALUES (S.T_ID, NULL, S.C, NULL, NULL, NULL, NULL)\n"
     "    RETURNING X.A INTO :Y;",
     "T, U, U.T_ID, U.C, T.ID, T.A, T.B, T.TYPE, T.KEY, T.IT'S, T.D"},
    {"array_elements", "", "SELECT LANGS[:X], W.GRID[:X + 1, 0] FROM W WHERE GRID[1, :Y] > 0 AND ID = :X INTO :V, :Y;",
     "W, W.LANGS, W.GRID, W.ID"},
    {"quoted_names", "",
     "SELECT \"IT'S\" FROM T WHERE ID = :X INTO :V;\n  UPDATE U SET \"ИМЯ\" = 'Имя' WHERE \"ИМЯ\" IS NULL;",
     "T, T.IT'S, T.ID, U, U.ИМЯ"},
};

// A body the server takes and the reader leaves to its fallback: a function declared inside it.
const char* const SubroutineName = "P_SUBROUTINE";
const char* const SubroutineBody = "DECLARE FUNCTION TWICE (I INTEGER) RETURNS INTEGER AS\n"
                                   "  BEGIN RETURN 2 * I + (SELECT MAX(T_ID) FROM U); END\n"
                                   "BEGIN\n"
                                   "  X = TWICE((SELECT MAX(A) FROM T));\n"
                                   "END";

std::string Upper(std::string Text) {
    for (char& c : Text) c = plat::UpCase(c);
    return Text;
}

std::string Body(const Form& F) {
    return "DECLARE X INTEGER;\n  DECLARE Y INTEGER;\n  DECLARE V VARCHAR(200);\n" +
           (*F.Declarations ? "  " + std::string(F.Declarations) + "\n" : "") + "BEGIN\n  " + F.Statements + "\nEND";
}

// The schema, then a procedure P_<form> and a trigger TR_<form> on L for each form, and the subroutine's
// procedure. The bodies go in one transaction: a commit each would cost a sync each.
std::string FormsScript() {
    std::string script = Schema;
    script += "COMMIT;\nSET AUTODDL OFF;\nSET TERM ^ ;\n";
    for (const Form& f : Forms) {
        script += "CREATE PROCEDURE P_" + Upper(f.Name) + " AS\n  " + Body(f) + "^\n";
        script +=
            "CREATE TRIGGER TR_" + Upper(f.Name) + " FOR L ACTIVE BEFORE INSERT POSITION 0 AS\n  " + Body(f) + "^\n";
    }
    script += "CREATE PROCEDURE " + std::string(SubroutineName) + " RETURNS (X INTEGER) AS\n" + SubroutineBody + "^\n";
    script += "SET TERM ; ^\nCOMMIT;\nSET AUTODDL ON;\n";
    return script;
}

std::string Uses(const TDbObj* Obj) {
    return vtest::UsesText(Obj);
}

// The warning of the subroutine's body: at the FUNCTION of its DECLARE FUNCTION (positions count the line's CR LF
// before it).
std::string SubroutineWarning() {
    const std::string script = FormsScript();
    const std::size_t at = script.find("DECLARE FUNCTION TWICE");
    const auto line = 1 + std::count(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    return "forms.sql line " + std::to_string(line) +
           ", position 18: the body of procedure P_SUBROUTINE holds a form the reader does not know "
           "(Missing: <Ident>.); it is kept as written, with the objects it names as its dependencies";
}

// Without a database: every form reads in both kinds of body, with its entries in order; the subroutine body
// reads by name, its text as written.
TEST(BodyForms, EachFormReadsInAProcedureAndATrigger) {
    vtest::ParseRig rig(true, st_FireBird_3x, vtest::Reader::Bodies);
    EXPECT_TRUE(rig.Run(FormsScript(), "forms.sql")) << rig.FirstError();
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
    EXPECT_EQ(rig.Warnings(), std::vector<std::string>{SubroutineWarning()});
    for (const Form& f : Forms) {
        const std::string uses = f.Uses;
        TPrcData* procedure = rig.Objs().FindProcedure("P_" + Upper(f.Name));
        TTrgData* trigger = rig.Objs().FindTrigger("TR_" + Upper(f.Name));
        ASSERT_NE(procedure, nullptr) << f.Name;
        ASSERT_NE(trigger, nullptr) << f.Name;
        EXPECT_EQ(procedure->Body, Body(f)) << f.Name;
        EXPECT_EQ(Uses(procedure), uses) << f.Name;
        EXPECT_EQ(Uses(trigger), uses.empty() ? "L" : "L, " + uses) << f.Name;
    }
    TPrcData* subroutine = rig.Objs().FindProcedure(SubroutineName);
    ASSERT_NE(subroutine, nullptr);
    EXPECT_EQ(subroutine->Body, SubroutineBody);
    EXPECT_EQ(Uses(subroutine), "U, T, U.T_ID, T.A");
}

// The target keeps a column that the master drops; three bodies use it: through MERGE, through IS DISTINCT FROM in
// a trigger, and in a body the reader reads by name only.
const char* const DropTarget = R"(CREATE TABLE M (ID INTEGER NOT NULL, A INTEGER, B VARCHAR(10));
CREATE TABLE S (ID INTEGER NOT NULL, A INTEGER);
SET TERM ^ ;
CREATE PROCEDURE P_MERGE AS
BEGIN
  MERGE INTO M USING S ON M.ID = S.ID
    WHEN MATCHED THEN UPDATE SET B = S.A
    WHEN NOT MATCHED THEN INSERT (ID, A) VALUES (S.ID, S.A);
END^
CREATE TRIGGER TR_S FOR S ACTIVE AFTER INSERT POSITION 0 AS
BEGIN
  UPDATE M SET A = NEW.A WHERE B IS NOT DISTINCT FROM NEW.A;
END^
CREATE PROCEDURE P_SUB AS
  DECLARE FUNCTION F (I INTEGER) RETURNS VARCHAR(10) AS BEGIN RETURN I; END
BEGIN
  UPDATE M SET B = F(1);
END^
SET TERM ; ^
INSERT INTO M VALUES (1, 2, 'kept');
)";
const char* const DropMaster = R"(CREATE TABLE M (ID INTEGER NOT NULL, A INTEGER);
CREATE TABLE S (ID INTEGER NOT NULL, A INTEGER);
SET TERM ^ ;
CREATE PROCEDURE P_MERGE AS
BEGIN
  MERGE INTO M USING S ON M.ID = S.ID
    WHEN MATCHED THEN UPDATE SET A = S.A
    WHEN NOT MATCHED THEN INSERT (ID, A) VALUES (S.ID, S.A);
END^
CREATE TRIGGER TR_S FOR S ACTIVE AFTER INSERT POSITION 0 AS
BEGIN
  UPDATE M SET A = NEW.A WHERE A IS NOT DISTINCT FROM NEW.A;
END^
CREATE PROCEDURE P_SUB AS
  DECLARE FUNCTION F (I INTEGER) RETURNS INTEGER AS BEGIN RETURN I; END
BEGIN
  UPDATE M SET A = F(1);
END^
SET TERM ; ^
)";

// One database per script, made once for the program in one isql-fb run, with the server's dependency rows of
// the forms database and the fingerprint of the master's.
class BodyFormsOnFirebird : public ::testing::Test {
protected:
    struct Databases {
        vtest::TempDir Dir{"varenta-body-forms-"};
        std::string Forms, Master, Target;
        std::vector<vtest::DependencyRow> Rows;
        std::string MasterPrint;
    };
    static Databases* Made;

    static void SetUpTestSuite() {
        if (!vtest::FirebirdMissingReason().empty()) return;
        auto made = std::make_unique<Databases>();
        auto& box = vtest::FirebirdSandbox::Get();
        const std::string dir = made->Dir.path();
        made->Forms = box.CopyEmptyDatabase(dir + "/forms.fdb");
        made->Master = box.CopyEmptyDatabase(dir + "/master.fdb");
        made->Target = box.CopyEmptyDatabase(dir + "/target.fdb");
        vtest::WriteFile(dir + "/forms.sql", FormsScript());
        vtest::WriteFile(dir + "/master.sql", DropMaster);
        vtest::WriteFile(dir + "/target.sql", DropTarget);
        vtest::IsqlBatch batch(dir);
        batch.ExecuteFile(made->Forms, dir + "/forms.sql");
        batch.ExecuteFile(made->Master, dir + "/master.sql");
        batch.ExecuteFile(made->Target, dir + "/target.sql");
        const std::size_t rows = batch.QueryFile(made->Forms, vtest::RoundTripFile("dependencies.sql"));
        const std::size_t print = batch.QueryFile(made->Master, vtest::RoundTripFile("fingerprint.sql"));
        batch.Run();
        made->Rows = vtest::ParseDependencyRows(batch.Output(rows));
        made->MasterPrint = vtest::NormaliseFingerprint(batch.Output(print));
        Made = made.release();
    }
    static void TearDownTestSuite() {
        delete Made;
        Made = nullptr;
    }
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        ASSERT_NE(Made, nullptr) << "the databases were not made";
    }
};

BodyFormsOnFirebird::Databases* BodyFormsOnFirebird::Made = nullptr;

// The server took every form (the batch stops at the first it refuses); every dependency it records for a body is
// an entry of the parsed body, the read-by-name one too.
TEST_F(BodyFormsOnFirebird, TheServerRecordsNoDependencyTheReaderMisses) {
    vtest::ParseRig rig(true, st_FireBird_3x, vtest::Reader::Bodies);
    ASSERT_TRUE(rig.Run(FormsScript(), "forms.sql")) << rig.FirstError();
    std::size_t bodies = 0;
    for (const vtest::DependencyRow& row : Made->Rows) bodies += row.dependentType == 2 || row.dependentType == 5;
    EXPECT_GT(bodies, 2 * std::size(Forms));
    EXPECT_EQ(vtest::UnmatchedServerRows(rig.Objs(), Made->Rows), std::vector<std::string>{});
}

// isql-fb's own extract of the forms database: the tool reads it with one warning (the subroutine's body) and
// writes its creation script, which rebuilds the database fingerprint for fingerprint, body texts included.
TEST_F(BodyFormsOnFirebird, TheExtractReadsBackAndItsCreationScriptRebuildsTheDatabase) {
    const std::string dir = Made->Dir.path();
    const vtest::ProcessResult x =
        vtest::RunProcess({"isql-fb", "-x", "-user", "SYSDBA", Made->Forms}, "", std::chrono::seconds(60));
    ASSERT_EQ(x.exitCode, 0) << x.err;
    vtest::WriteFile(dir + "/extract.sql", x.out);
    const vtest::ProcessResult create = vtest::RunVarenta({"create-script", dir + "/extract.sql"});
    ASSERT_EQ(create.exitCode, 0) << create.err;
    const std::vector<std::string> warnings = vtest::Warnings(create.err);
    ASSERT_EQ(warnings.size(), 1u) << create.err;
    EXPECT_NE(warnings[0].find(": the body of procedure P_SUBROUTINE holds a form the reader does not know"),
              std::string::npos)
        << warnings[0];

    auto& box = vtest::FirebirdSandbox::Get();
    const std::string created = box.CopyEmptyDatabase(dir + "/created.fdb");
    // Into a database made beforehand: the script's own CREATE DATABASE names the file it was read from.
    std::string script = create.out;
    const std::size_t at = script.find("CREATE DATABASE ");
    ASSERT_NE(at, std::string::npos) << script;
    script.erase(at, script.find(';', at) - at + 1);
    const vtest::ProcessResult run = box.RunIsql(created, script);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err << "\n--- creation script\n" << script;
    vtest::IsqlBatch read(dir);
    const std::size_t original = read.QueryFile(Made->Forms, vtest::RoundTripFile("fingerprint.sql"));
    const std::size_t copy = read.QueryFile(created, vtest::RoundTripFile("fingerprint.sql"));
    read.Run();
    const auto differences =
        vtest::DiffFingerprints(vtest::SplitFingerprint(vtest::NormaliseFingerprint(read.Output(original))),
                                vtest::SplitFingerprint(vtest::NormaliseFingerprint(read.Output(copy))));
    EXPECT_TRUE(differences.empty()) << vtest::DescribeDifferences(differences);
}

// The update the tool writes runs on the target database: each body that uses the dropped column, the one read by
// name too, is emptied before the column goes and gets the master's text after it; the row stays.
TEST_F(BodyFormsOnFirebird, ACompareThatDropsAColumnTheBodiesUseRunsOnTheServer) {
    const std::string dir = Made->Dir.path();
    const vtest::ProcessResult update = vtest::RunVarenta({"compare", dir + "/master.sql", dir + "/target.sql"});
    ASSERT_EQ(update.exitCode, 0) << update.err;
    // The two body forms, and the drop of the column, which a script target cannot count.
    EXPECT_EQ(vtest::Warnings(update.err).size(), 3u) << update.err;
    vtest::WriteFile(dir + "/update.sql", update.out);
    auto& box = vtest::FirebirdSandbox::Get();
    const vtest::ProcessResult run = box.RunIsql(Made->Target, update.out);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err << "\n--- update\n" << update.out;
    vtest::IsqlBatch read(dir);
    const std::size_t print = read.QueryFile(Made->Target, vtest::RoundTripFile("fingerprint.sql"));
    const std::size_t rows = read.Query(Made->Target, "SET LIST ON;\nSELECT ID, A FROM M;\n");
    read.Run();
    const auto differences =
        vtest::DiffFingerprints(vtest::SplitFingerprint(Made->MasterPrint),
                                vtest::SplitFingerprint(vtest::NormaliseFingerprint(read.Output(print))));
    EXPECT_TRUE(differences.empty()) << vtest::DescribeDifferences(differences) << "\n--- update\n" << update.out;
    EXPECT_NE(read.Output(rows).find("A                               2"), std::string::npos) << read.Output(rows);
}

} // namespace
