// Table texts: the CREATE TABLE text in the InterBase and SQL Anywhere forms, external files, global temporary
// tables, deferred computed fields, and the kind of a table.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "tests/engine/ComparisonRig.h"

using namespace varenta;

namespace {

using Linked = vtest::ComparisonRig;

// Appends a field through AddField and sets its type code and length, and returns the field so a
// case can set more attributes in one expression. The length defaults to 0, which the cases use
// for types such as INTEGER, whose expected text has no size.
TFldData* Add(TTblData& t, const std::string& name, plat::Byte type, plat::Integer length = 0) {
    TFldData* f = t.AddField(name);
    f->FieldType = type;
    f->Length = length;
    return f;
}

// One row of the case table: a label for the trace, the database type set on the tool, the table
// name, the setup that fills the table, and the text that both GetDefinition and GetCreateSQL must
// return.
struct TableCase {
    const char* what;
    TDatabaseType type;
    const char* name;
    // Runs after the table has its name, and adds fields or sets table flags before the text is
    // read.
    std::function<void(TTblData&)> setup;
    const char* text;
};

// Fields are joined by a comma and CRLF, with no break after the opening parenthesis. The
// InterBase form writes only NOT NULL, while the SQL Anywhere form also writes NULL.
TEST(TableTexts, CreateTextByCase) {
    const std::vector<TableCase> cases = {
        {"two fields: no line break after the parenthesis or before the last", dbInterBase, "T",
         [](TTblData& t) {
             Add(t, "A", ftcInteger);
             Add(t, "B", ftcVarChar, 10);
         },
         "CREATE TABLE T(A INTEGER,\r\nB VARCHAR(10))"},
        {"one field", dbInterBase, "T", [](TTblData& t) { Add(t, "A", ftcInteger)->Nullable = false; },
         "CREATE TABLE T(A INTEGER NOT NULL)"},
        {"fields in table order, whatever their positions", dbInterBase, "T",
         [](TTblData& t) {
             // The positions run against the add order (2, 1, 0), yet the expected text keeps Z,
             // A, M, so Position does not sort the fields.
             Add(t, "Z", ftcSmallInt)->Position = 2;
             Add(t, "A", ftcDate)->Position = 1;
             Add(t, "M", ftcBoolean)->Position = 0;
         },
         "CREATE TABLE T(Z SMALLINT,\r\nA DATE,\r\nM BOOLEAN)"},
        {"names quoted where needed", dbInterBase, "my table",
         [](TTblData& t) {
             // The expected text quotes both names and the table name, while names such as A
             // elsewhere stay bare.
             Add(t, "USER", ftcInteger);
             Add(t, "low", ftcInteger);
         },
         "CREATE TABLE \"my table\"(\"USER\" INTEGER,\r\n\"low\" INTEGER)"},
        {"without fields: empty parentheses", dbInterBase, "ABC", [](TTblData&) {}, "CREATE TABLE ABC()"},
        {"external file", dbInterBase, "T",
         [](TTblData& t) {
             // With an external file, the text breaks the line before EXTERNAL FILE and before the
             // field list, unlike the plain form.
             t.ExternalFile = "/data/t.dat";
             Add(t, "A", ftcChar, 10);
             Add(t, "B", ftcChar, 2);
         },
         "CREATE TABLE T\r\nEXTERNAL FILE '/data/t.dat'\r\n(A CHAR(10),\r\nB CHAR(2))"},
        {"external file name with a quote stays one literal", dbInterBase, "T",
         [](TTblData& t) {
             // The quote inside the path is doubled, so '/data/o'brien.dat' is written as
             // '/data/o''brien.dat' and the literal does not close early.
             t.ExternalFile = "/data/o'brien.dat";
             Add(t, "A", ftcChar, 1);
         },
         "CREATE TABLE T\r\nEXTERNAL FILE '/data/o''brien.dat'\r\n(A CHAR(1))"},
        {"computed fields kept while not deferred", dbInterBase, "T",
         [](TTblData& t) {
             Add(t, "A", ftcInteger);
             Add(t, "C", ftcInteger)->ComputedSource = "(A * 2)";
             Add(t, "B", ftcInteger);
         },
         "CREATE TABLE T(A INTEGER,\r\nC COMPUTED BY (A * 2),\r\nB INTEGER)"},
        {"computed fields left out while deferred", dbInterBase, "T",
         [](TTblData& t) {
             // Both fields with a ComputedSource, C and D, are dropped, and the commas still join
             // only what remains: A and B.
             t.DeferComputed = true;
             Add(t, "A", ftcInteger);
             Add(t, "C", ftcInteger)->ComputedSource = "(A * 2)";
             Add(t, "B", ftcInteger);
             Add(t, "D", ftcInteger)->ComputedSource = "(B * 2)";
         },
         "CREATE TABLE T(A INTEGER,\r\nB INTEGER)"},
        {"a deferred computed field first", dbInterBase, "T",
         [](TTblData& t) {
             // Leaving out a leading computed field must not leave a comma before A.
             t.DeferComputed = true;
             Add(t, "C", ftcInteger)->ComputedSource = "(A * 2)";
             Add(t, "A", ftcInteger);
         },
         "CREATE TABLE T(A INTEGER)"},
        {"only deferred computed fields: empty parentheses", dbInterBase, "T",
         [](TTblData& t) {
             // With every field deferred the list comes out empty, the same as for a table with no
             // fields.
             t.DeferComputed = true;
             Add(t, "C", ftcInteger)->ComputedSource = "(1)";
         },
         "CREATE TABLE T()"},
        {"SQL Anywhere table", dbSQLAnywhere, "T",
         [](TTblData& t) {
             Add(t, "A", ftcInteger)->Nullable = false;
             Add(t, "B", ftcVarChar, 5);
         },
         "CREATE TABLE T(A INTEGER NOT NULL,\r\nB VARCHAR(5) NULL)"},
        {"SQL Anywhere global temporary, rows deleted on commit, name as stored", dbSQLAnywhere, "my t",
         [](TTblData& t) {
             // Here the stored name "my t" is written unquoted, where the InterBase form would
             // quote it.
             t.GlobalTemporary = true;
             t.OnCommit = ocDeleteRows;
             Add(t, "A", ftcInteger);
         },
         "CREATE GLOBAL TEMPORARY TABLE my t(A INTEGER NULL) ON COMMIT DELETE ROWS"},
        {"SQL Anywhere rows preserved on commit", dbSQLAnywhere, "T",
         [](TTblData& t) {
             t.GlobalTemporary = true;
             t.OnCommit = ocPreserveRows;
             Add(t, "A", ftcInteger);
         },
         "CREATE GLOBAL TEMPORARY TABLE T(A INTEGER NULL) ON COMMIT PRESERVE ROWS"},
        {"SQL Anywhere writes no external file", dbSQLAnywhere, "T",
         [](TTblData& t) {
             // The SQL Anywhere form ignores ExternalFile.
             t.ExternalFile = "/data/t.dat";
             Add(t, "A", ftcInteger);
         },
         "CREATE TABLE T(A INTEGER NULL)"},
        {"Firebird global temporary table keeping its rows to the end of the connection", dbInterBase, "T",
         [](TTblData& t) {
             t.GlobalTemporary = true;
             t.OnCommit = ocPreserveRows;
             Add(t, "A", ftcInteger);
         },
         "CREATE GLOBAL TEMPORARY TABLE T(A INTEGER) ON COMMIT PRESERVE ROWS"},
        {"Firebird temporary table without ON COMMIT: the server's default written out", dbInterBase, "it's",
         [](TTblData& t) {
             // OnCommit keeps its initial value, yet the InterBase form still writes ON COMMIT
             // DELETE ROWS.
             t.GlobalTemporary = true;
             Add(t, "A", ftcInteger);
         },
         "CREATE GLOBAL TEMPORARY TABLE \"it's\"(A INTEGER) ON COMMIT DELETE ROWS"},
        {"MySQL temporary tables are written as tables", dbMySQL, "T",
         [](TTblData& t) {
             t.GlobalTemporary = true;
             Add(t, "A", ftcInteger);
         },
         "CREATE TABLE T(A INTEGER)"},
        {"MySQL fields in the MySQL form", dbMySQL, "T",
         [](TTblData& t) {
             // Precision 11 goes in parentheses after INTEGER, and AutoIncrement appends
             // AUTO_INCREMENT.
             TFldData* f = Add(t, "A", ftcInteger);
             f->Precision = 11;
             f->AutoIncrement = true;
         },
         "CREATE TABLE T(A INTEGER(11) AUTO_INCREMENT)"},
    };
    // Each case gets a fresh rig, so one case's DatabaseType cannot leak into the next. The table
    // is built on the rig's model M, so its text follows the type set on l.tool.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Linked l;
        l.tool.DatabaseType = c.type;
        TTblData t(&l.M());
        t.ObjName = c.name;
        c.setup(t);
        EXPECT_EQ(t.GetDefinition(), c.text);
        EXPECT_EQ(t.GetCreateSQL(), c.text);
    }
}

// KindText is plain TABLE unless GlobalTemporary is set, even when OnCommit is set. Once it is
// set, the ON COMMIT rule is appended, and ocNone reads the same as ocDeleteRows.
TEST(TableTexts, TheKindNamesTheOnCommitRuleAFirebirdTableFollows) {
    TTblData t(nullptr);
    EXPECT_EQ(t.KindText(), "TABLE");
    t.OnCommit = ocPreserveRows;
    EXPECT_EQ(t.KindText(), "TABLE") << "only a temporary table has the rule";
    t.GlobalTemporary = true;
    EXPECT_EQ(t.KindText(), "GLOBAL TEMPORARY TABLE ON COMMIT PRESERVE ROWS");
    t.OnCommit = ocNone;
    // Kept for the last check, which requires the ocNone text to equal the ocDeleteRows text.
    const std::string byDefault = t.KindText();
    t.OnCommit = ocDeleteRows;
    EXPECT_EQ(t.KindText(), "GLOBAL TEMPORARY TABLE ON COMMIT DELETE ROWS");
    EXPECT_EQ(byDefault, t.KindText());
}

// DeferComputed only filters the written text. Clearing it brings the computed field back, and
// FieldCount counts both fields throughout.
TEST(TableTexts, DeferringChangesOnlyTheTextNotTheFields) {
    Linked l;
    TTblData t(&l.M());
    t.ObjName = "T";
    Add(t, "A", ftcInteger);
    Add(t, "C", ftcInteger)->ComputedSource = "(A + 1)";
    t.DeferComputed = true;
    EXPECT_EQ(t.GetDefinition(), "CREATE TABLE T(A INTEGER)");
    t.DeferComputed = false;
    EXPECT_EQ(t.GetDefinition(), "CREATE TABLE T(A INTEGER,\r\nC COMPUTED BY (A + 1))");
    EXPECT_EQ(t.FieldCount(), 2);
}

// A table built with a null owner writes names as stored, so "my t" and "a" come out bare.
TEST(TableTexts, WithoutAToolNothingIsQuoted) {
    TTblData t(nullptr);
    t.ObjName = "my t";
    Add(t, "a", ftcInteger);
    EXPECT_EQ(t.GetDefinition(), "CREATE TABLE my t(a INTEGER)");
}

} // namespace
