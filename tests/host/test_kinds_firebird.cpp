// varenta compare ... --kinds LIST --run on real databases: what a change of a selected kind drops or empties (a
// view, its trigger, grants and description; procedure and trigger bodies; keys and indices; a computed column)
// is there again after the run, as the master has it, the target's rows are kept, and a second compare of every
// kind writes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/HostRun.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/IsqlBatch.h"
#include "tests/support/TempDir.h"
#include "tests/support/roundtrip/Fingerprint.h"

namespace {

using vtest::ProcessResult;

struct KindsCase {
    const char* name;
    const char* kinds;
    // The DDL of each side (isql-fb), and the rows the target holds.
    std::string master;
    std::string target;
    std::string rows;
    // A query whose output, blanks collapsed, must hold Kept after the run.
    std::string query;
    std::string kept;
};

// The master drops KEY.TYPE, which a view (with its trigger, grants and a description), a procedure and a
// trigger of the target read; the procedure over the view is emptied for the view's drop. Names are words
// Firebird 3 does not reserve; texts are Cyrillic with apostrophes.
std::string KeyTables(bool WithType) {
    return std::string("CREATE TABLE LOG (N INTEGER);\n") +
           "CREATE TABLE KEY (ID INTEGER NOT NULL, NAME VARCHAR(20), " + (WithType ? "TYPE VARCHAR(10), " : "") +
           "CONSTRAINT PK_KEY PRIMARY KEY (ID));\n" + "CREATE VIEW KEY_NAMES AS SELECT ID, NAME" +
           (WithType ? ", TYPE" : "") + " FROM KEY;\n" + "COMMENT ON VIEW KEY_NAMES IS 'Имена ''ключей''';\n" +
           "GRANT SELECT ON KEY_NAMES TO PUBLIC;\n" + "SET TERM ^;\n" +
           "CREATE TRIGGER KEY_NAMES_BI FOR KEY_NAMES BEFORE INSERT AS BEGIN INSERT INTO LOG VALUES (NEW.ID); END^\n" +
           "CREATE PROCEDURE KEY_COUNT RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM KEY_NAMES INTO :N; SUSPEND; "
           "END^\n" +
           "CREATE PROCEDURE NAME_OF (K INTEGER) RETURNS (S VARCHAR(40)) AS BEGIN SELECT NAME" +
           (WithType ? " || TYPE" : "") + " FROM KEY WHERE ID = :K INTO :S; SUSPEND; END^\n" +
           "CREATE TRIGGER KEY_BU FOR KEY BEFORE UPDATE AS BEGIN NEW." +
           (WithType ? "TYPE = UPPER(NEW.TYPE)" : "NAME = UPPER(NEW.NAME)") + "; END^\n" + "SET TERM ;^\n" +
           "COMMENT ON TRIGGER KEY_NAMES_BI IS 'it''s logged';\n" + "GRANT INSERT ON LOG TO TRIGGER KEY_NAMES_BI;\n" +
           "GRANT EXECUTE ON PROCEDURE KEY_COUNT TO PUBLIC;\n";
}

// PARENT.ID and CHILD.PARENT_ID go from INTEGER to BIGINT under a primary key, a foreign key and an index.
std::string KeyedTables(const std::string& Type) {
    return "CREATE TABLE PARENT (ID " + Type + " NOT NULL, CONSTRAINT PK_PARENT PRIMARY KEY (ID));\n" +
           "CREATE TABLE CHILD (ID INTEGER NOT NULL, PARENT_ID " + Type +
           ", CONSTRAINT FK_CHILD_PARENT FOREIGN KEY (PARENT_ID) REFERENCES PARENT (ID));\n" +
           "CREATE DESCENDING INDEX IX_CHILD_PARENT ON CHILD (PARENT_ID, ID);\n" +
           "COMMENT ON INDEX IX_CHILD_PARENT IS 'children''s parents';\n";
}

// The view V changes: a computed column of U, a procedure and a trigger read it.
std::string ViewUsers(const std::string& Where) {
    return "CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER);\n"
           "CREATE VIEW V AS SELECT ID FROM T WHERE " +
           Where + ";\n" +
           "CREATE TABLE U (X INTEGER, C COMPUTED BY ((SELECT COUNT(*) FROM V)), Y INTEGER);\n"
           "COMMENT ON COLUMN U.C IS 'сколько';\n"
           "COMMENT ON VIEW V IS 'V''s rows';\n"
           "GRANT SELECT ON V TO PUBLIC;\n"
           "SET TERM ^;\n"
           "CREATE PROCEDURE P RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM V INTO :N; SUSPEND; END^\n"
           "CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN NEW.A = (SELECT COUNT(*) FROM V); END^\n"
           "SET TERM ;^\n";
}

const std::vector<KindsCase>& Cases() {
    static const std::vector<KindsCase> cases = {
        {"a dropped column under a view, a procedure and a trigger", "table", KeyTables(false), KeyTables(true),
         "INSERT INTO KEY (ID, NAME, TYPE) VALUES (1, 'Ключ ''один''', 'a');\n",
         "SELECT 'kept:' || ID || ':' || NAME AS R FROM KEY;\n", "R kept:1:Ключ 'один'"},
        {"keys and an index on columns whose type changes", "table", KeyedTables("BIGINT"), KeyedTables("INTEGER"),
         "INSERT INTO PARENT VALUES (2147483647);\nINSERT INTO CHILD VALUES (1, 2147483647);\n",
         "SELECT 'kept:' || C.ID || ':' || P.ID AS R FROM CHILD C JOIN PARENT P ON P.ID = C.PARENT_ID;\n",
         "R kept:1:2147483647"},
        {"a changed view: a computed column, a procedure and a trigger over it", "view", ViewUsers("A > 0"),
         ViewUsers("A > 1"), "INSERT INTO U (X, Y) VALUES (1, 2);\n",
         "SELECT 'kept:' || X || ':' || C || ':' || Y AS R FROM U;\n", "R kept:1:0:2"},
    };
    return cases;
}

std::string Collapsed(const std::string& Text) {
    std::string out;
    for (char c : Text) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

// Every case's databases are made in one isql-fb, the runs and second compares follow, and the fingerprints and
// rows are read in one isql-fb again.
TEST(HostKinds, WhatASelectedChangeDropsIsThereAgainAfterTheRun) {
    VTEST_REQUIRE_FIREBIRD();
    vtest::TempDir dir("varenta-kinds-");
    vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
    const std::vector<KindsCase>& cases = Cases();
    std::vector<std::string> masters, targets;
    vtest::IsqlBatch made(dir.path());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        masters.push_back(dir.path() + "/m" + std::to_string(i) + ".fdb");
        targets.push_back(dir.path() + "/t" + std::to_string(i) + ".fdb");
        sandbox.CopyEmptyDatabase(masters.back(), 3, "UTF8");
        sandbox.CopyEmptyDatabase(targets.back(), 3, "UTF8");
        made.Execute(masters.back(), cases[i].master);
        made.Execute(targets.back(), cases[i].target + cases[i].rows);
    }
    made.Run();

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const ProcessResult run =
            vtest::RunVarenta({"compare", "db:" + masters[i], "db:" + targets[i], "--kinds", cases[i].kinds, "--run"});
        EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
        EXPECT_NE(run.err.find("< Script executed succesfully! >"), std::string::npos) << run.err << run.out;
        const ProcessResult again = vtest::RunVarenta({"compare", "db:" + masters[i], "db:" + targets[i]});
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(vtest::DdlLines(again.out), std::vector<std::string>{}) << "--- the run's script\n" << run.out;
    }

    vtest::IsqlBatch read(dir.path());
    std::vector<std::size_t> fingerprints, rows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        fingerprints.push_back(read.QueryFile(masters[i], vtest::RoundTripFile("fingerprint.sql")));
        fingerprints.push_back(read.QueryFile(targets[i], vtest::RoundTripFile("fingerprint.sql")));
        rows.push_back(read.Query(targets[i], "SET LIST ON;\n" + cases[i].query));
    }
    read.Run();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto differences = vtest::DiffFingerprints(
            vtest::SplitFingerprint(vtest::NormaliseFingerprint(read.Output(fingerprints[2 * i]))),
            vtest::SplitFingerprint(vtest::NormaliseFingerprint(read.Output(fingerprints[2 * i + 1]))));
        EXPECT_TRUE(differences.empty()) << vtest::DescribeDifferences(differences);
        EXPECT_NE(Collapsed(read.Output(rows[i])).find(cases[i].kept), std::string::npos) << read.Output(rows[i]);
    }
}

} // namespace
