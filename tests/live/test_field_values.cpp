// The live reader's value helpers without a database: numeric types from the stored type, sub type, scale and
// precision, default texts, and line breaks of sources.
#include <gtest/gtest.h>

#include "engine/model/FldData.h"
#include "live/IBDBExtract.h"

using namespace varenta;
using plat::Integer;

namespace {

struct NumericCase {
    const char* what;
    Integer ods;
    plat::Byte typeCode; // from the stored type, before refining
    Integer serverType;
    std::optional<Integer> subType, scale, precision;
    plat::Byte expectedType;
    Integer expectedPrecision, expectedScale;
};

TEST(RefineNumericType, TypesFromStorageScaleAndPrecision) {
    const std::optional<Integer> null;
    const NumericCase cases[] = {
        {"NUMERIC(4,2) on SMALLINT", 12, ftcSmallInt, 7, 1, -2, 4, ftcNumeric, 4, 2},
        {"NUMERIC(9,2) on INTEGER", 12, ftcInteger, 8, 1, -2, 9, ftcNumeric, 9, 2},
        {"DECIMAL(9,2) on INTEGER", 12, ftcInteger, 8, 2, -2, 9, ftcDecimal, 9, 2},
        {"NUMERIC(18,4) on BIGINT", 12, ftcBigInt, 16, 1, -4, 18, ftcNumeric, 18, 4},
        {"DECIMAL(18,0) on BIGINT", 12, ftcBigInt, 16, 2, 0, 18, ftcDecimal, 18, 0},
        {"plain INTEGER", 12, ftcInteger, 8, 0, 0, 0, ftcInteger, 0, 0},
        {"INTEGER with null precision", 12, ftcInteger, 8, null, null, null, ftcInteger, 0, 0},
        {"a sub type without precision", 12, ftcInteger, 8, 1, -2, null, ftcInteger, 9, 2},
        {"NUMERIC(15,2) on DOUBLE (dialect 1)", 12, ftcDoublePrecision, 27, 0, -2, 15, ftcNumeric, 15, 2},
        {"VARCHAR keeps its type", 12, ftcVarChar, 37, 0, 0, null, ftcVarChar, 0, 0},
        {"ODS 9: NUMERIC(4,1) on SHORT", 9, ftcSmallInt, 7, 0, -1, null, ftcNumeric, 4, 1},
        {"ODS 9: NUMERIC(9,2) on LONG", 9, ftcInteger, 8, 0, -2, null, ftcNumeric, 9, 2},
        {"ODS 9: NUMERIC(15,2) on DOUBLE", 9, ftcDoublePrecision, 27, 0, -2, null, ftcNumeric, 15, 2},
        {"ODS 9: a stored precision is ignored", 9, ftcInteger, 8, 1, 0, 9, ftcInteger, 0, 0},
        {"ODS 9: a scaled sub type 2 stays integral", 9, ftcInteger, 8, 2, -2, 9, ftcInteger, 9, 2},
        {"ODS 9: INT64 scale keeps precision 0", 9, ftcBigInt, 16, 0, -4, null, ftcNumeric, 0, 4},
    };
    for (const NumericCase& c : cases) {
        TFldData field(nullptr);
        field.FieldType = c.typeCode;
        TIBDBExtract::RefineNumericType(field, c.ods, c.serverType, c.subType, c.scale, c.precision);
        EXPECT_EQ(field.FieldType, c.expectedType) << c.what;
        EXPECT_EQ(field.Precision, c.expectedPrecision) << c.what;
        EXPECT_EQ(field.Scale, c.expectedScale) << c.what;
    }
}

// A column's source begins with DEFAULT, a parameter's with DEFAULT or "=", each after whatever the declaration
// held between its type and the clause: blanks, line breaks, comments.
TEST(StripDefault, TextAfterTheWordDefaultOrTheEqualsSign) {
    const std::pair<const char*, const char*> cases[] = {
        {"DEFAULT 0", "0"},
        {"  default 'x'  ", "'x'"},
        {"default   'ABC'", "'ABC'"},
        {"DEFAULT  -1 ", "-1"},
        {"DEFAULT 'it''s DEFAULT X'", "'it''s DEFAULT X'"},
        {"DEFAULT CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP"},
        {"DEFAULT\r\n\t5", "5"},
        {"= 5", "5"},
        {"=-1", "-1"},
        {"= 'DEFAULT x'", "'DEFAULT x'"},
        {"= 'it''s'", "'it''s'"},
        {"/* c */ = /* d */ 5", "5"},
        {"-- line\n DEFAULT -- in\n NULL", "NULL"},
        {"", ""},
        {"   ", ""},
        {"'no word'", "'no word'"},
        {"DEFAULTS", "DEFAULTS"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(TIBDBExtract::StripDefault(text), expected) << text;
}

// The server keeps what stood before the word CHECK in the stored source: blanks, line breaks and comments.
TEST(CheckCondition, WhatFollowsTheWordPastCommentsBeforeIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"CHECK (A > 0)", "(A > 0)"},
        {"check(VALUE <> '')", "(VALUE <> '')"},
        {"/* note */ CHECK (A > 0)", "(A > 0)"},
        {"/* a */ /* b */\n\tCHECK (A > 0)", "(A > 0)"},
        {"-- line\r\n  CHECK (A > 0)", "(A > 0)"},
        {"/* CHECK (B > 0) */ CHECK (A > 0)", "(A > 0)"},
        {"-- CHECK (B > 0)\nCHECK (A > 0)", "(A > 0)"},
        {"CHECK /* in */ (A > 1) /* after */", "/* in */ (A > 1) /* after */"},
        {"CHECK -- in\n  (VALUE > 0) -- after", "-- in\n  (VALUE > 0) -- after"},
        {"CHECK(A > 0)", "(A > 0)"},
        // No keyword at its head: the source as it is, trimmed.
        {"  (A > 0) ", "(A > 0)"},
        {"CHECKED (A)", "CHECKED (A)"},
        {"CHECK_A > 0", "CHECK_A > 0"},
        {"/* open comment CHECK (A > 0)", "/* open comment CHECK (A > 0)"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(TIBDBExtract::CheckCondition(text), expected) << text;
}

} // namespace
