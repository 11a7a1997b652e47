// Field texts: the type text, the definition in the InterBase, SQL Anywhere and MySQL forms, the ADD and DROP
// texts, copies, server type numbers and character sets.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "tests/engine/ComparisonRig.h"

using namespace varenta;

namespace {

// A comparison tool with a master and a target structure; fields are made in the master's collection.
struct Linked : vtest::ComparisonRig {
    // Makes a field owned by the caller but linked to the master collection, so its texts see the
    // tool's options and the master's domains. TblName T is what the ADD and DROP texts name.
    std::unique_ptr<TFldData> Field(const std::string& name, plat::Byte type) {
        auto f = std::make_unique<TFldData>(&M());
        f->ObjName = name;
        f->TblName = "T";
        f->FieldType = type;
        return f;
    }
    // A domain in the master collection, typed VARCHAR(20) with the given default.
    TDmnData* Domain(const std::string& name, const std::string& def) {
        // The domain is handed to the master's domain list with release. The raw pointer returned
        // stays valid only while that list holds it.
        auto d = std::make_unique<TDmnData>(&M());
        d->ObjName = name;
        d->FieldData->FieldType = ftcVarChar;
        d->FieldData->Length = 20;
        // The default is stored exactly as given. Cases pass a quoted literal such as 'x' to
        // compare against the field's own default.
        d->FieldData->DefaultValue = def;
        TDmnData* raw = d.get();
        M().Dmn.AddObject(name, d.release());
        return raw;
    }
    // Makes a field typed by the named domain, referring to it by its list position.
    void UseDomain(TFldData& f, const std::string& name) {
        f.FieldType = ftcDomain;
        f.DomainName = name;
        // Find fills i only when it finds the name. For an unknown name the index falls back to 0,
        // which still marks the field as domain-typed.
        plat::Integer i = -1;
        f.DomainIndex = M().Dmn.Find(name, i) ? i : 0;
    }
};

// One row of the table. setup may change the tool's options, either collection and the field
// before TypeText and GetDefinition are checked.
struct TextCase {
    const char* what;
    std::function<void(Linked&, TFldData&)> setup;
    plat::Byte type;
    const char* typeText;   // TypeText
    const char* definition; // GetDefinition
};

// Every case runs on a fresh Linked, so option changes such as SQLDialect or DatabaseType never
// carry over to the next row.
TEST(FieldTexts, TypeAndDefinitionByCase) {
    const std::vector<TextCase> cases = {
        {"varchar length", [](Linked&, TFldData& f) { f.Length = 40; }, ftcVarChar, "VARCHAR(40)", "F VARCHAR(40)"},
        {"char and cstring carry a length", [](Linked&, TFldData& f) { f.Length = 3; }, ftcChar, "CHAR(3)",
         "F CHAR(3)"},
        {"cstring", [](Linked&, TFldData& f) { f.Length = 8; }, ftcCString, "CSTRING(8)", "F CSTRING(8)"},
        {"numeric precision and scale",
         [](Linked&, TFldData& f) {
             // Precision and scale both appear in the type text: NUMERIC(15,2).
             f.Precision = 15;
             f.Scale = 2;
         },
         ftcNumeric, "NUMERIC(15,2)", "F NUMERIC(15,2)"},
        {"decimal without scale", [](Linked&, TFldData& f) { f.Precision = 9; }, ftcDecimal, "DECIMAL(9,0)",
         "F DECIMAL(9,0)"},
        {"blob sub-type and segment",
         [](Linked&, TFldData& f) {
             // The segment size follows the sub-type: BLOB SUB_TYPE 1 SEGMENT SIZE 80.
             f.SubType = 1;
             f.SegmentSize = 80;
         },
         ftcBlob, "BLOB SUB_TYPE 1 SEGMENT SIZE 80", "F BLOB SUB_TYPE 1 SEGMENT SIZE 80"},
        {"blob sub-type name wins over the number",
         [](Linked&, TFldData& f) {
             // With a SubTypeName set, the name is written instead of the number 1.
             f.SubType = 1;
             f.SubTypeName = "TEXT";
         },
         ftcBlob, "BLOB SUB_TYPE TEXT", "F BLOB SUB_TYPE TEXT"},
        {"plain blob", [](Linked&, TFldData&) {}, ftcBlob, "BLOB", "F BLOB"},
        {"length ignored on a number", [](Linked&, TFldData& f) { f.Length = 4; }, ftcInteger, "INTEGER", "F INTEGER"},
        {"boolean", [](Linked&, TFldData&) {}, ftcBoolean, "BOOLEAN", "F BOOLEAN"},
        {"dialect 1 tool: TIMESTAMP is DATE", [](Linked& l, TFldData&) { l.tool.IBServerOptions().SQLDialect = 1; },
         ftcTimeStamp, "DATE", "F DATE"},
        {"dialect 1 tool: TIME is DATE", [](Linked& l, TFldData&) { l.tool.IBServerOptions().SQLDialect = 1; }, ftcTime,
         "DATE", "F DATE"},
        {"dialect 0 tool prints DATE and quotes nothing",
         [](Linked& l, TFldData& f) {
             // Dialect 0 writes TIMESTAMP as DATE and leaves the lower-case name f unquoted.
             l.tool.IBServerOptions().SQLDialect = 0;
             f.ObjName = "f";
         },
         ftcTimeStamp, "DATE", "f DATE"},
        {"dialect 3 tool, dialect 1 collection: DATE is TIMESTAMP", [](Linked& l, TFldData&) { l.M().SqlDialect = 1; },
         ftcDate, "TIMESTAMP", "F TIMESTAMP"},
        {"dialect 3 tool, dialect 3 collection: DATE stays", [](Linked& l, TFldData&) { l.M().SqlDialect = 3; },
         ftcDate, "DATE", "F DATE"},
        {"dialect rules only for InterBase",
         [](Linked& l, TFldData&) {
             // Switching to SQL Anywhere makes dialect 1 irrelevant: TIMESTAMP stays. That form
             // also writes NULL for a nullable field.
             l.tool.IBServerOptions().SQLDialect = 1;
             l.tool.DatabaseType = dbSQLAnywhere;
         },
         ftcTimeStamp, "TIMESTAMP", "F TIMESTAMP NULL"},
        {"double-quoted default becomes a string literal",
         [](Linked&, TFldData& f) {
             f.Length = 10;
             // A value wrapped in double quotes is rewritten as a single-quoted literal, with the
             // inner apostrophe doubled: 'it''s'.
             f.DefaultValue = "\"it's\"";
         },
         ftcVarChar, "VARCHAR(10)", "F VARCHAR(10) DEFAULT 'it''s'"},
        {"single-quoted default kept",
         [](Linked&, TFldData& f) {
             f.Length = 1;
             f.DefaultValue = "'a'";
         },
         ftcChar, "CHAR(1)", "F CHAR(1) DEFAULT 'a'"},
        {"no DEFAULT when the domain gives the same",
         [](Linked& l, TFldData& f) {
             l.Domain("D_CODE", "'x'");
             l.UseDomain(f, "D_CODE");
             // After DefaultText, "x" reads as 'x', the domain's own default, so no DEFAULT clause
             // is written. NOT NULL still is.
             f.DefaultValue = "\"x\"";
             f.Nullable = false;
         },
         ftcDomain, "D_CODE", "F D_CODE NOT NULL"},
        {"DEFAULT when it differs from the domain's",
         [](Linked& l, TFldData& f) {
             l.Domain("D_CODE", "'x'");
             l.UseDomain(f, "D_CODE");
             f.DefaultValue = "'y'";
         },
         ftcDomain, "D_CODE", "F D_CODE DEFAULT 'y'"},
        {"computed text in the set of the script's connection stays untyped",
         [](Linked& l, TFldData& f) {
             // The computed field's set WIN1252 equals the master's TextCharSet, so only COMPUTED
             // BY is written and the type is left out.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             l.M().TextCharSet = "WIN1252";
             f.Length = 11;
             f.ComputedSource = "(A || B)";
             f.CharSet = "WIN1252";
         },
         ftcVarChar, "COMPUTED BY (A || B)", "F COMPUTED BY (A || B)"},
        {"computed text in another set is written with its type and set",
         [](Linked& l, TFldData& f) {
             // Here the field's set NONE differs from TextCharSet UTF8, so the type is written.
             // Because the target's default is UTF8, the definition names CHARACTER SET NONE.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             l.M().TextCharSet = "UTF8";
             f.Length = 11;
             f.ComputedSource = "(A || B)";
             f.CharSet = "NONE";
             l.T().DbCharSet = "UTF8";
         },
         ftcVarChar, "VARCHAR(11) COMPUTED BY (A || B)", "F VARCHAR(11) CHARACTER SET NONE COMPUTED BY (A || B)"},
        {"computed text of a NONE database: the target's default set is left out",
         [](Linked& l, TFldData& f) {
             // Same as above, but the target names no default set. NONE is then the target's
             // default, so the definition leaves the set out while TypeText keeps the type.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             l.M().TextCharSet = "UTF8";
             f.Length = 3;
             f.ComputedSource = "('lit')";
             f.CharSet = "NONE";
         },
         ftcChar, "CHAR(3) COMPUTED BY ('lit')", "F CHAR(3) COMPUTED BY ('lit')"},
        {"computed text of a collation other than its set's default stays untyped",
         [](Linked& l, TFldData& f) {
             // The collation PXW_CYRL is not the default of its set WIN1251. The text therefore
             // stays untyped, even though WIN1251 differs from TextCharSet.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             l.M().TextCharSet = "UTF8";
             f.Length = 21;
             f.ComputedSource = "(C || 'x')";
             f.CharSet = "WIN1251";
             f.Collation = "PXW_CYRL";
         },
         ftcVarChar, "COMPUTED BY (C || 'x')", "F COMPUTED BY (C || 'x')"},
        {"computed number stays untyped",
         [](Linked& l, TFldData& f) {
             // A computed field of a non-text type is written without its type.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             f.ComputedSource = "(A + 1)";
         },
         ftcBigInt, "COMPUTED BY (A + 1)", "F COMPUTED BY (A + 1)"},
        {"a column without a set of a NONE master on a UTF8 target names NONE",
         [](Linked& l, TFldData& f) {
             // The master names no default set, so the column is NONE. The target defaults to
             // UTF8, so NONE must be written.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             l.T().DbCharSet = "UTF8";
             f.Length = 10;
         },
         ftcVarChar, "VARCHAR(10)", "F VARCHAR(10) CHARACTER SET NONE"},
        {"a column without a set of a master whose default is the target's names none",
         [](Linked& l, TFldData& f) {
             // Both collections default to UTF8, and the column has no set of its own, so no set
             // is written.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             l.M().DbCharSet = "UTF8";
             l.T().DbCharSet = "UTF8";
             f.Length = 10;
         },
         ftcVarChar, "VARCHAR(10)", "F VARCHAR(10)"},
        {"argument returned through a parameter: no clauses",
         [](Linked&, TFldData& f) {
             // A non-zero ParamNo replaces the type with PARAMETER 2. NOT NULL and BY DESCRIPTOR
             // are then not written.
             f.ParamNo = 2;
             f.Nullable = false;
             f.ByDescriptor = true;
         },
         ftcInteger, "PARAMETER 2", "F PARAMETER 2"},
        {"array: its dimensions after the type, before the character set",
         [](Linked& l, TFldData& f) {
             // ArrayDimensionsText drops a lower bound of 1 and keeps any other: {1,5},{0,2}
             // becomes [5, 0:2]. The dimensions come before CHARACTER SET.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             l.T().DbCharSet = "UTF8";
             f.Length = 5;
             f.CharSet = "WIN1251";
             f.Dimensions = ArrayDimensionsText({{1, 5}, {0, 2}});
             f.Nullable = false;
         },
         ftcVarChar, "VARCHAR(5)[5, 0:2]", "F VARCHAR(5)[5, 0:2] CHARACTER SET WIN1251 NOT NULL"},
        {"array: dialect 1 names the element type DATE",
         [](Linked& l, TFldData& f) {
             // Negative bounds are kept whole, as -3:-1. Dialect 1 still turns the element type
             // into DATE.
             l.tool.IBServerOptions().SQLDialect = 1;
             f.Dimensions = ArrayDimensionsText({{-3, -1}});
         },
         ftcTimeStamp, "DATE[-3:-1]", "F DATE[-3:-1]"},
        {"parameter of the domain's type alone",
         [](Linked& l, TFldData& f) {
             l.Domain("D_CODE", "'x'");
             l.UseDomain(f, "D_CODE");
             // TypeOf writes TYPE OF before the domain name.
             f.TypeOf = true;
             f.Nullable = false;
         },
         ftcDomain, "TYPE OF D_CODE", "F TYPE OF D_CODE NOT NULL"},
        {"parameter of a column's type",
         [](Linked&, TFldData& f) {
             // The relation name containing an apostrophe is double-quoted; the plain field name A
             // is not.
             f.TypeOfRelation = "it's";
             f.TypeOfField = "A";
         },
         ftcInteger, "TYPE OF COLUMN \"it's\".A", "F TYPE OF COLUMN \"it's\".A"},
        {"a check that ends in a line comment ends its line",
         [](Linked&, TFldData& f) { f.Check = "(F > 0) -- positive"; }, ftcInteger, "INTEGER",
         "F INTEGER CHECK(F > 0) -- positive\r\n"},
        {"argument passing", [](Linked&, TFldData& f) { f.ByDescriptor = true; }, ftcInteger, "INTEGER",
         "F INTEGER BY DESCRIPTOR"},
        {"argument passing by value", [](Linked&, TFldData& f) { f.ByValue = true; }, ftcDoublePrecision,
         "DOUBLE PRECISION", "F DOUBLE PRECISION BY VALUE"},
        {"InterBase clause order",
         [](Linked& l, TFldData& f) {
             // This case sets every InterBase clause, to fix their order: set, DEFAULT, DEFAULT
             // USER, NOT NULL, CHECK, COLLATE.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             l.T().DbCharSet = "UTF8";
             f.Length = 10;
             f.CharSet = "WIN1252";
             f.DefaultValue = "'a'";
             f.DefaultUser = true;
             f.Nullable = false;
             f.Check = " (F > '')";
             f.Collation = "PXW_CSY";
         },
         ftcVarChar, "VARCHAR(10)",
         "F VARCHAR(10) CHARACTER SET WIN1252 DEFAULT 'a' DEFAULT USER NOT NULL CHECK (F > '') COLLATE PXW_CSY"},
        {"set of the target database left out, collation kept",
         [](Linked& l, TFldData& f) {
             // The lower-case win1252 matches the target's WIN1252, so the set is left out. The
             // non-default collation PXW_CSY is still written.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             l.T().DbCharSet = "WIN1252";
             f.Length = 10;
             f.CharSet = "win1252";
             f.Collation = "PXW_CSY";
         },
         ftcVarChar, "VARCHAR(10)", "F VARCHAR(10) COLLATE PXW_CSY"},
        {"the default the script gives the target decides which set is left out",
         [](Linked& l, TFldData& f) {
             // With DbCharsetCompare on, the script gives the target the master's WIN1252 as
             // default. UTF8 is then not the default and is written.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             l.tool.IBServerOptions().DbCharsetCompare = true;
             l.M().DbCharSet = "WIN1252";
             l.T().DbCharSet = "UTF8";
             f.Length = 10;
             f.CharSet = "UTF8";
         },
         ftcVarChar, "VARCHAR(10)", "F VARCHAR(10) CHARACTER SET UTF8"},
        {"no set or collation without the character-set comparison",
         [](Linked&, TFldData& f) {
             // FldCharsetCompare is off by default. Neither set nor collation is written, whatever
             // the field holds.
             f.Length = 10;
             f.CharSet = "WIN1252";
             f.Collation = "PXW_CSY";
         },
         ftcVarChar, "VARCHAR(10)", "F VARCHAR(10)"},
        {"a domain-typed field takes set and collation from the domain",
         [](Linked& l, TFldData& f) {
             // The field's set and collation equal the domain's, so nothing beyond the domain name
             // is written.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             TFldData& type = *l.Domain("D_CODE", "")->FieldData;
             type.CharSet = "WIN1252";
             type.Collation = "PXW_CSY";
             l.UseDomain(f, "D_CODE");
             f.CharSet = "WIN1252";
             f.Collation = "PXW_CSY";
         },
         ftcDomain, "D_CODE", "F D_CODE"},
        {"a domain-typed field keeps a collation of its own",
         [](Linked& l, TFldData& f) {
             // The domain has a set but no collation. The field's PXW_CSY is its own, so COLLATE
             // is written.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             l.Domain("D_CODE", "")->FieldData->CharSet = "WIN1252";
             l.UseDomain(f, "D_CODE");
             f.CharSet = "WIN1252";
             f.Collation = "PXW_CSY";
         },
         ftcDomain, "D_CODE", "F D_CODE COLLATE PXW_CSY"},
        {"the default collation of the domain's set is no collation of its own",
         [](Linked& l, TFldData& f) {
             // A collation named like the domain's set (case-insensitively) is that set's default,
             // not a collation of the field's own.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             l.Domain("D_CODE", "")->FieldData->CharSet = "WIN1252";
             l.UseDomain(f, "D_CODE");
             f.Collation = "win1252";
         },
         ftcDomain, "D_CODE", "F D_CODE"},
        {"an own type's default collation is not written",
         [](Linked& l, TFldData& f) {
             // Collation UTF8 equals the set's name and is dropped. The set is still written,
             // because neither collection names UTF8 as its default.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             f.Length = 10;
             f.CharSet = "UTF8";
             f.Collation = "UTF8";
         },
         ftcVarChar, "VARCHAR(10)", "F VARCHAR(10) CHARACTER SET UTF8"},
        {"domain name quoted in dialect 3",
         [](Linked& l, TFldData& f) {
             // The domain name contains a space and the field is named USER. Both come out
             // double-quoted in dialect 3.
             l.Domain("d code", "");
             l.UseDomain(f, "d code");
             f.ObjName = "USER";
         },
         ftcDomain, "\"d code\"", "\"USER\" \"d code\""},
        {"SQL Anywhere form",
         [](Linked& l, TFldData& f) {
             // The SQL Anywhere order differs from InterBase: NOT NULL comes before DEFAULT, and
             // DEFAULT USER and CHECK follow.
             l.tool.DatabaseType = dbSQLAnywhere;
             f.Nullable = false;
             f.DefaultValue = "\"a\"";
             f.DefaultUser = true;
             f.Check = " (F > 0)";
         },
         ftcInteger, "INTEGER", "F INTEGER NOT NULL DEFAULT 'a' DEFAULT USER CHECK (F > 0)"},
        {"type code 0 prints as a comment", [](Linked&, TFldData& f) { f.Nullable = false; }, ftcField, "-- field",
         "F -- field NOT NULL"},
        {"an unknown type code prints as type code 0", [](Linked&, TFldData&) {}, 200, "-- field", "F -- field"},
        {"domain index out of range counts as no domain",
         [](Linked& l, TFldData& f) {
             // A DomainIndex of 7 with no domains in the list means no domain. The field is
             // written as its own VARCHAR(5), with its default and collation as they stand.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             f.FieldType = ftcVarChar;
             f.Length = 5;
             f.DomainIndex = 7;
             f.DomainName = "D_NONE";
             f.DefaultValue = "'a'";
             f.Collation = "PXW_CSY";
         },
         ftcVarChar, "VARCHAR(5)", "F VARCHAR(5) DEFAULT 'a' COLLATE PXW_CSY"},
        {"a domain-typed field with a stale index writes no set, and its collation as it stands",
         [](Linked& l, TFldData& f) {
             // The field is ftcDomain but index 4 finds nothing. The domain name is written, no
             // set, and the collation exactly as stored.
             l.tool.IBServerOptions().FldCharsetCompare = true;
             f.DomainIndex = 4;
             f.DomainName = "D_CODE";
             f.CharSet = "WIN1252";
             f.Collation = "PXW_INTL";
         },
         ftcDomain, "D_CODE", "F D_CODE COLLATE PXW_INTL"},
        {"a domain name that finds no domain has no domain default",
         [](Linked& l, TFldData& f) {
             // Index 0 points at D_OTHER, whose default equals the field's. The name D_MISSING
             // finds nothing, though, so DEFAULT 'a' is written.
             l.Domain("D_OTHER", "'a'");
             f.DomainIndex = 0;
             f.DomainName = "D_MISSING";
             f.DefaultValue = "'a'";
         },
         ftcDomain, "D_MISSING", "F D_MISSING DEFAULT 'a'"},
        {"default compared by name, not by index",
         [](Linked& l, TFldData& f) {
             // The field's index points at D_A, but its domain is D_B, whose default equals the field's.
             l.Domain("D_A", "'a'");
             // The lookup is by DomainName. D_B's default 'b' equals the field's, so no DEFAULT is
             // written, even though index 0 points at D_A.
             l.Domain("D_B", "'b'");
             f.DomainIndex = 0;
             f.DomainName = "D_B";
             f.DefaultValue = "'b'";
         },
         ftcDomain, "D_B", "F D_B"},
    };
    // SCOPED_TRACE prefixes any failure with the case's description.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Linked l;
        auto f = l.Field("F", c.type);
        c.setup(l, *f);
        EXPECT_EQ(f->TypeText(), c.typeText);
        EXPECT_EQ(f->GetDefinition(), c.definition);
    }
}

// With DatabaseType dbMySQL, GetDefinition takes the MySQL form, where Precision gives the size in
// parentheses.
TEST(FieldTexts, MySQLFormByCase) {
    struct MyCase {
        const char* what;
        std::function<void(TFldData&)> setup;
        plat::Byte type;
        const char* definition;
    };
    const std::vector<MyCase> cases = {
        {"varchar size", [](TFldData& f) { f.Precision = 30; }, ftcVarChar, "F VARCHAR(30)"},
        {"enum values",
         [](TFldData& f) {
             // The enum values are joined with a comma and space, each as stored with its quotes.
             f.EnumValues.Add("'a'");
             f.EnumValues.Add("'b'");
         },
         ftcEnum, "F ENUM('a', 'b')"},
        {"decimal with scale",
         [](TFldData& f) {
             f.Precision = 10;
             f.Scale = 2;
         },
         ftcDecimal, "F DECIMAL(10,2)"},
        {"double without scale", [](TFldData& f) { f.Precision = 8; }, ftcDouble, "F DOUBLE(8)"},
        {"float without a size stands alone", [](TFldData&) {}, ftcFloat, "F FLOAT"},
        {"other types only with a size", [](TFldData&) {}, ftcDateTime, "F DATETIME"},
        {"clause order",
         [](TFldData& f) {
             // This case fixes the MySQL clause order: size, UNSIGNED, ZEROFILL, BINARY, NOT NULL,
             // DEFAULT, AUTO_INCREMENT.
             f.Precision = 11;
             f.Unsigned = true;
             f.Zerofill = true;
             f.Binary = true;
             f.Nullable = false;
             f.DefaultValue = "\"0\"";
             f.AutoIncrement = true;
             // Ignored by the MySQL form.
             f.Length = 99;
             // Neither Length nor Check shows up in the expected MySQL text.
             f.Check = " (F > 0)";
         },
         ftcInteger, "F INTEGER(11) UNSIGNED ZEROFILL BINARY NOT NULL DEFAULT '0' AUTO_INCREMENT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Linked l;
        // The database type is set before the field is made and before setup runs.
        l.tool.DatabaseType = dbMySQL;
        auto f = l.Field("F", c.type);
        c.setup(*f);
        EXPECT_EQ(f->GetDefinition(), c.definition);
    }
}

TEST(FieldTexts, AddAndDropColumnTexts) {
    Linked l;
    auto f = l.Field("F", ftcInteger);
    // GetCreateSQL wraps the definition in ALTER TABLE T ADD. GetDropSQL names only the table and
    // the column.
    EXPECT_EQ(f->GetCreateSQL(), "ALTER TABLE T ADD F INTEGER");
    EXPECT_EQ(f->GetDropSQL(), "ALTER TABLE T DROP F");

    f->Nullable = false;
    f->DefaultValue = "0";
    // In the ADD text, DEFAULT 0 comes before NOT NULL. The unquoted 0 is written as it stands.
    EXPECT_EQ(f->GetCreateSQL(), "ALTER TABLE T ADD F INTEGER DEFAULT 0 NOT NULL");

    // Names that need it are quoted in dialect 3 and stand as stored in dialect 1.
    f->TblName = "my table";
    f->ObjName = "ROW";
    // A space in the table name and the name ROW both force quotes under Firebird 3 in dialect 3.
    l.tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
    EXPECT_EQ(f->GetDropSQL(), "ALTER TABLE \"my table\" DROP \"ROW\"");
    // In dialect 1 the same names are written bare, space included.
    l.tool.IBServerOptions().SQLDialect = 1;
    EXPECT_EQ(f->GetDropSQL(), "ALTER TABLE my table DROP ROW");
}

TEST(FieldTexts, DefinitionWithoutNameOrTool) {
    // A domain's type has no name: its definition is the type alone.
    Linked l;
    // An empty name leaves the type and its clauses with no leading name or space.
    auto f = l.Field("", ftcVarChar);
    f->Length = 5;
    f->Nullable = false;
    EXPECT_EQ(f->GetDefinition(), "VARCHAR(5) NOT NULL");

    // Without a tool nothing is quoted and no database-type clauses are written.
    TFldData lone(nullptr);
    lone.ObjName = "a b";
    lone.FieldType = ftcInteger;
    lone.Nullable = false;
    lone.DomainIndex = 3; // no collection to check it against
    EXPECT_EQ(lone.GetDefinition(), "a b INTEGER");
    // HasDomain goes by DomainIndex alone, while Domain() needs a collection to look in and gives
    // nullptr.
    EXPECT_TRUE(lone.HasDomain());
    EXPECT_EQ(lone.Domain(), nullptr);
}

// DefaultText rewrites a value only when it starts and ends with a double quote. Any other value,
// such as 0 or CURRENT_TIMESTAMP, is returned unchanged.
TEST(FieldTexts, DefaultTextUnquotesOnlyAWholeDoubleQuotedText) {
    const struct {
        const char* value;
        const char* text;
    } cases[] = {
        {"", ""},
        {"\"\"", "''"},
        {"\"abc\"", "'abc'"},
        {"\"a'b\"", "'a''b'"},
        // A dialect-1 string's doubled double quote is one character of its value.
        {"\"say \"\"hi\"\"\"", "'say \"hi\"'"},
        {"\"'\"\"';--\"", "'''\"'';--'"},
        {"\"", "\""},
        {"\"abc", "\"abc"},
        {"'abc'", "'abc'"},
        {"0", "0"},
        {"CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP"},
    };
    // A fresh field per row, so no earlier default remains.
    for (const auto& c : cases) {
        TFldData f(nullptr);
        f.DefaultValue = c.value;
        EXPECT_EQ(f.DefaultText(), c.text) << c.value;
    }
}

// Maps server type numbers to field type codes. 35 is TIMESTAMP in dialect 3 and DATE in dialect
// 1; both 17 and 23 give BOOLEAN.
TEST(FieldTypes, TypeFromServerTypeForEveryNumber) {
    const struct {
        plat::Integer code;
        plat::Byte dialect3;
        plat::Byte dialect1;
    } known[] = {
        {7, ftcSmallInt, ftcSmallInt},
        {8, ftcInteger, ftcInteger},
        {9, ftcQuad, ftcQuad},
        {10, ftcFloat, ftcFloat},
        {12, ftcDate, ftcDate},
        {13, ftcTime, ftcTime},
        {14, ftcChar, ftcChar},
        {16, ftcBigInt, ftcBigInt},
        {17, ftcBoolean, ftcBoolean},
        {23, ftcBoolean, ftcBoolean},
        {27, ftcDoublePrecision, ftcDoublePrecision},
        {35, ftcTimeStamp, ftcDate},
        {37, ftcVarChar, ftcVarChar},
        {40, ftcCString, ftcCString},
        {261, ftcBlob, ftcBlob},
    };
    for (const auto& k : known) {
        EXPECT_EQ(TypeFromServerType(k.code, 3), k.dialect3) << k.code;
        EXPECT_EQ(TypeFromServerType(k.code, 1), k.dialect1) << k.code;
    }
    // Every other number, 11 (the old D_FLOAT) among them, has no type.
    for (plat::Integer code = -1; code <= 300; ++code) {
        // Every number from -1 to 300 not in the table, including negatives, must give ftcField.
        bool isKnown = false;
        for (const auto& k : known) isKnown = isKnown || k.code == code;
        if (!isKnown) {
            EXPECT_EQ(TypeFromServerType(code, 3), ftcField) << code;
        }
    }
    EXPECT_EQ(TypeFromServerType(11, 3), ftcField);

    // The member takes the dialect from the comparison tool, 3 without one.
    Linked l;
    // The member form takes the dialect from the comparison tool of its collection: 3 by default,
    // then 1 once SQLDialect is set.
    TFldData f(&l.M());
    EXPECT_EQ(f.TypeFromServerType(35), ftcTimeStamp);
    l.tool.IBServerOptions().SQLDialect = 1;
    EXPECT_EQ(f.TypeFromServerType(35), ftcDate);
    EXPECT_EQ(f.TypeFromServerType(23), ftcBoolean);
    // A field without a collection has no tool, and reads 35 as in dialect 3.
    TFldData lone(nullptr);
    EXPECT_EQ(lone.TypeFromServerType(35), ftcTimeStamp);
}

// A field with every member set to a value unlike its default.
void FillEveryMember(TFldData& f) {
    // Each value differs from a fresh field's, so any member that Assign copies or skips shows up
    // in the checks.
    f.ObjName = "SRC";
    f.Description = "about it";
    // The default is double-quoted, so a copy made through DefaultText can be told apart from a
    // plain copy.
    f.DefaultValue = "\"dflt\"";
    f.FieldType = ftcNumeric;
    f.FieldSize = 8;
    f.Length = 11;
    f.ServerType = 16;
    f.Precision = 18;
    f.Scale = 4;
    f.Nullable = false;
    f.DefaultUser = true;
    f.Position = 5;
    f.RefPosition = 6;
    f.ServerPosition = 7;
    f.Unsigned = f.Zerofill = f.Binary = f.AutoIncrement = true;
    f.InOther = f.Same = true;
    f.DomainIndex = 2;
    f.DomainName = "D_X";
    f.TblName = "T_SRC";
    f.PrcName = "P_SRC";
    f.CharSet = "WIN1252";
    f.CharSetId = 53;
    f.ComputedSource = "(A + 1)";
    f.Check = " (VALUE > 0)";
    f.Collation = "PXW_CSY";
    f.CollationId = 5;
    f.SubType = 1;
    f.SubTypeName = "TEXT";
    f.SegmentSize = 80;
    f.ParamMode = pmInOut;
    f.ByValue = f.ByDescriptor = true;
    f.ParamNo = 3;
    f.SortOrder = 2;
    f.EnumValues.Add("'e'");
    f.SysName = "SYS";
    f.Dimensions = "[0:3]";
    f.TypeOf = true;
    f.TypeOfRelation = "T_OF";
    f.TypeOfField = "F_OF";
}

// Assign into a field without a collection. dst's own ObjType and Objs must survive.
TEST(FieldCopies, AssignCopiesExactlyTheListedMembers) {
    TObjs objs;
    TFldData src(&objs);
    FillEveryMember(src);
    // Description is stored with a doubled apostrophe. Assign goes through SetDescription, which
    // leaves the copy with a single one.
    src.Description = "it''s";
    TFldData dst(nullptr);
    // ObjType is set before Assign so the check below can see that Assign leaves it alone.
    dst.ObjType = otDomain; // not copied
    dst.Assign(src);

    EXPECT_EQ(dst.ObjName, "SRC");
    EXPECT_EQ(dst.FieldType, ftcNumeric);
    EXPECT_EQ(dst.FieldSize, 8);
    EXPECT_EQ(dst.Length, 11);
    EXPECT_EQ(dst.ServerType, 16);
    EXPECT_EQ(dst.Precision, 18);
    EXPECT_EQ(dst.Scale, 4);
    EXPECT_FALSE(dst.Nullable);
    EXPECT_TRUE(dst.DefaultUser);
    EXPECT_EQ(dst.Position, 5);
    EXPECT_EQ(dst.DefaultValue, "'dflt'") << "taken through DefaultText";
    EXPECT_TRUE(dst.InOther);
    EXPECT_TRUE(dst.Same);
    EXPECT_EQ(dst.DomainIndex, 2);
    EXPECT_EQ(dst.DomainName, "D_X");
    EXPECT_EQ(dst.CharSet, "WIN1252");
    EXPECT_EQ(dst.CharSetId, 53);
    EXPECT_EQ(dst.ComputedSource, "(A + 1)");
    EXPECT_EQ(dst.Check, " (VALUE > 0)");
    EXPECT_EQ(dst.Collation, "PXW_CSY");
    EXPECT_EQ(dst.CollationId, 5);
    EXPECT_EQ(dst.Description, "it's") << "taken through SetDescription";
    EXPECT_EQ(dst.SubType, 1);
    EXPECT_EQ(dst.SubTypeName, "TEXT");
    EXPECT_EQ(dst.SegmentSize, 80);
    EXPECT_EQ(dst.ParamMode, pmInOut);
    EXPECT_TRUE(dst.ByValue);
    EXPECT_TRUE(dst.ByDescriptor);
    EXPECT_EQ(dst.ParamNo, 3);
    EXPECT_EQ(dst.SortOrder, 2);
    EXPECT_EQ(dst.Dimensions, "[0:3]");
    EXPECT_TRUE(dst.TypeOf);
    EXPECT_EQ(dst.TypeOfRelation, "T_OF");
    EXPECT_EQ(dst.TypeOfField, "F_OF");

    // Not copied: they belong to where the field sits, or to the MySQL reader.
    EXPECT_EQ(dst.RefPosition, -1);
    EXPECT_EQ(dst.ServerPosition, 0);
    EXPECT_FALSE(dst.Unsigned);
    EXPECT_FALSE(dst.Zerofill);
    EXPECT_FALSE(dst.Binary);
    EXPECT_FALSE(dst.AutoIncrement);
    EXPECT_EQ(dst.TblName, "");
    EXPECT_EQ(dst.PrcName, "");
    EXPECT_EQ(dst.EnumValues.Count(), 0);
    EXPECT_EQ(dst.ObjType, otDomain);
    EXPECT_EQ(dst.Objs, nullptr);
    EXPECT_EQ(dst.SysName, "");
    // The source is unchanged.
    EXPECT_EQ(src.DefaultValue, "\"dflt\"");
}

// The reverse of the test above: a blank source resets every listed member, and the unlisted ones
// keep FillEveryMember's values.
TEST(FieldCopies, AssignOverwritesEveryListedMemberOfAFilledField) {
    // Copying a fresh field back over a filled one resets the listed members and leaves the others.
    TFldData dst(nullptr);
    FillEveryMember(dst);
    const TFldData blank(nullptr);
    // Assigning a blank field sets FieldType back to ftcField, Nullable to true and DomainIndex to
    // -1.
    dst.Assign(blank);
    EXPECT_EQ(dst.ObjName, "");
    EXPECT_EQ(dst.DefaultValue, "");
    EXPECT_EQ(dst.FieldType, ftcField);
    EXPECT_TRUE(dst.Nullable);
    EXPECT_EQ(dst.DomainIndex, -1);
    EXPECT_EQ(dst.ComputedSource, "");
    EXPECT_EQ(dst.Description, "");
    EXPECT_EQ(dst.ParamNo, 0);
    EXPECT_EQ(dst.Dimensions, "");
    EXPECT_FALSE(dst.TypeOf);
    EXPECT_EQ(dst.TypeOfRelation, "");
    EXPECT_EQ(dst.RefPosition, 6);
    EXPECT_EQ(dst.TblName, "T_SRC");
    EXPECT_TRUE(dst.AutoIncrement);
    EXPECT_EQ(dst.EnumValues.Count(), 1);

    // Assigning a field to itself only settles its default.
    dst.DefaultValue = "\"x\"";
    // Self-assignment still passes the default through DefaultText, turning "x" into 'x'. The
    // unlisted RefPosition keeps 6.
    dst.Assign(dst);
    EXPECT_EQ(dst.DefaultValue, "'x'");
    EXPECT_EQ(dst.RefPosition, 6);
}

// Each row gives the set and collation as a server reports them (id and name), and the values the
// field must hold afterwards.
TEST(FieldCharsets, SetCharsetCollateByCase) {
    struct CsCase {
        const char* what;
        plat::Byte type;
        plat::Integer subType;
        bool computed;
        plat::Integer csId;
        const char* csName;
        plat::Integer colId;
        const char* colName;
        plat::Integer wantCsId;
        const char* wantCs;
        plat::Integer wantColId;
        const char* wantCol;
    };
    const CsCase cases[] = {
        {"varchar with its own collation", ftcVarChar, 0, false, 53, "WIN1252", 5, "PXW_CSY", 53, "WIN1252", 5,
         "PXW_CSY"},
        {"collation equal to the set is dropped", ftcChar, 0, false, 53, "WIN1252", 0, "WIN1252", 53, "WIN1252", 0, ""},
        {"collation named like the set, any number", ftcChar, 0, false, 4, "UTF8", 1, "utf8", 4, "UTF8", 0, ""},
        {"set number 0 is NONE", ftcVarChar, 0, false, 0, "", 0, "", 0, "NONE", 0, ""},
        {"collation NONE dropped", ftcCString, 0, false, 21, "ISO8859_1", 3, "NONE", 21, "ISO8859_1", 0, ""},
        {"text blob takes a set", ftcBlob, 1, false, 4, "UTF8", 0, "", 4, "UTF8", 0, ""},
        {"binary blob takes none", ftcBlob, 0, false, 4, "UTF8", 2, "UNICODE", 0, "", 0, ""},
        {"integer takes none", ftcInteger, 0, false, 4, "UTF8", 2, "UNICODE", 0, "", 0, ""},
        {"computed character field keeps its set", ftcVarChar, 0, true, 53, "WIN1252", 5, "PXW_CSY", 53, "WIN1252", 5,
         "PXW_CSY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFldData f(nullptr);
        f.FieldType = c.type;
        f.SubType = c.subType;
        if (c.computed) f.ComputedSource = "(A)";
        // A collation left from before is cleared for every type that takes none.
        f.Collation = "OLD";
        f.CollationId = 9;
        // A set id of 0 with an empty name gives NONE. A collation named like the set (any case)
        // or NONE is stored as empty with id 0. Binary blobs and non-text types keep neither set
        // nor collation.
        f.SetCharsetCollate(c.csId, c.csName, c.colId, c.colName);
        EXPECT_EQ(f.CharSetId, c.wantCsId);
        EXPECT_EQ(f.CharSet, c.wantCs);
        EXPECT_EQ(f.CollationId, c.wantColId);
        EXPECT_EQ(f.Collation, c.wantCol);
    }
}

// The set and collation a field's text has on the server, as the comparison compares them: a field that names no
// set has its database's default (NONE when the collection names none), a domain-typed field its domain's, and a
// collation named like its set is that set's default.
TEST(FieldCharsets, EffectiveSetAndCollationByCase) {
    // One row: setup shapes the collections and the field, and the set and collation are then read
    // through EffectiveCharSet and EffectiveCollation.
    struct Case {
        const char* what;
        std::function<void(Linked&, TFldData&)> setup;
        const char* set;
        const char* collation;
    };
    const std::vector<Case> cases = {
        {"no set, no database default: NONE", [](Linked&, TFldData&) {}, "NONE", "NONE"},
        {"NONE named", [](Linked&, TFldData& f) { f.CharSet = "NONE"; }, "NONE", "NONE"},
        {"no set: the database's default", [](Linked& l, TFldData&) { l.M().DbCharSet = "WIN1251"; }, "WIN1251",
         "WIN1251"},
        {"a database default of NONE", [](Linked& l, TFldData&) { l.M().DbCharSet = "NONE"; }, "NONE", "NONE"},
        {"its own set over the default",
         [](Linked& l, TFldData& f) {
             l.M().DbCharSet = "UTF8";
             f.CharSet = "WIN1251";
             f.Collation = "PXW_CYRL";
         },
         "WIN1251", "PXW_CYRL"},
        {"NONE named over a default",
         [](Linked& l, TFldData& f) {
             l.M().DbCharSet = "UTF8";
             f.CharSet = "NONE";
         },
         "NONE", "NONE"},
        {"typed by a domain: the domain's set and collation",
         [](Linked& l, TFldData& f) {
             TFldData& type = *l.Domain("D_CYR", "")->FieldData;
             type.CharSet = "WIN1251";
             type.Collation = "PXW_CYRL";
             l.UseDomain(f, "D_CYR");
         },
         "WIN1251", "PXW_CYRL"},
        {"a domain without a set has the database's",
         [](Linked& l, TFldData& f) {
             l.M().DbCharSet = "UTF8";
             l.Domain("D_TEXT", "");
             l.UseDomain(f, "D_TEXT");
         },
         "UTF8", "UTF8"},
        {"a domain-typed field's own collation wins, also its set's default",
         [](Linked& l, TFldData& f) {
             TFldData& type = *l.Domain("D_CYR", "")->FieldData;
             type.CharSet = "WIN1251";
             type.Collation = "PXW_CYRL";
             l.UseDomain(f, "D_CYR");
             // The field's own collation WIN1251 beats the domain's PXW_CYRL, even though it is
             // just that set's default.
             f.Collation = "WIN1251";
         },
         "WIN1251", "WIN1251"},
        {"a text blob",
         [](Linked&, TFldData& f) {
             f.FieldType = ftcBlob;
             f.SubType = 1;
             f.CharSet = "UTF8";
         },
         "UTF8", "UTF8"},
        {"a binary blob has no characters", [](Linked&, TFldData& f) { f.FieldType = ftcBlob; }, "", ""},
        {"an integer has no characters",
         [](Linked& l, TFldData& f) {
             l.M().DbCharSet = "UTF8";
             f.FieldType = ftcInteger;
         },
         "", ""},
        {"a computed field has its set, no collation",
         [](Linked&, TFldData& f) {
             // A computed field reports its set but an empty collation.
             f.ComputedSource = "(A || 'x')";
             f.CharSet = "UTF8";
         },
         "UTF8", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Linked l;
        auto f = l.Field("F", ftcVarChar);
        // Every case starts from VARCHAR(10). Some setups change the type to blob or integer,
        // which then report an empty set and collation.
        f->Length = 10;
        c.setup(l, *f);
        EXPECT_EQ(f->EffectiveCharSet(), c.set);
        EXPECT_EQ(f->EffectiveCollation(), c.collation);
    }
}

} // namespace
