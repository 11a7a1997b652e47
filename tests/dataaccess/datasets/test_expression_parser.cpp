// Local filter expressions evaluated over the in-memory dataset: operators, functions, options, the field cache,
// errors and a filtered dataset end to end.
#include "dataaccess/datasets/ExpressionParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dataaccess/core/util/Strings.h"
#include "platform/convert.h"
#include "platform/db/fields.h"
#include "tests/support/Expect.h"
#include "tests/support/mem_dataset.h"

namespace {

using namespace plat;
using varenta::TExpressionParser;
using vtest::MessageOf;

// Errors raised while parsing carry this prefix and a CRLF before their own message. Errors raised
// during Evaluate, as in the later tests, do not.
const std::string ParsePrefix = "Can't parse Filter for: \r\n";

// LIKE works only through this hook. A parser built without one rejects LIKE at evaluation time,
// as LikeNeedsAMatcher shows.
varenta::TLikeMatcher Like() {
    return varenta::TLikeMatcher::Function(
        [](const std::string& v, const std::string& p) { return varenta::LikeMatch(v, p); });
}
// Two-argument DATE calls this converter. Without it, that form is rejected at evaluation time.
varenta::TDateConverter Dates() {
    return varenta::TDateConverter::Function(
        [](const std::string& t, const std::string& f) { return varenta::TextToDateWithFormat(t, f); });
}

// One record of the test set; unnamed columns are null.
struct Rec {
    // Every column defaults to Null, so a designated initializer names only the columns a case
    // needs.
    Variant NAME = Null(), AGE = Null(), CODE = Null(), D = Null(), T = Null(), PRICE = Null(), FLAG = Null();
};

const TDateTime Mar5 = EncodeDate(2024, 3, 5);
const TDateTime Mar5At = EncodeDate(2024, 3, 5) + EncodeTime(13, 45, 30, 0);

class Filter : public ::testing::Test {
protected:
    // The column order must match the value order that Set passes to AppendRow.
    void SetUp() override {
        ds.AddColumn("NAME", ftString, 20);
        ds.AddColumn("AGE", ftInteger);
        ds.AddColumn("CODE", ftSmallint);
        ds.AddColumn("D", ftDate);
        ds.AddColumn("T", ftDateTime);
        ds.AddColumn("PRICE", ftBCD, 2);
        ds.AddColumn("FLAG", ftBoolean);
    }
    // The dataset holds exactly this record, active.
    void Set(const Rec& r) {
        ds.Close();
        // The read counts name the fields the close has just freed.
        ds.ClearLog();
        // All rows are removed, so the appended record is the only one and Open makes it current.
        for (Integer id : ds.Rows()) ds.RemoveRowBehind(id);
        ds.AppendRow({r.NAME, r.AGE, r.CODE, r.D, r.T, r.PRICE, r.FLAG});
        ds.Open();
    }
    // Parsing happens in the constructor, so parse errors surface from this call alone, without
    // any Evaluate.
    std::unique_ptr<TExpressionParser> Parse(const std::string& text, TFilterOptions options = {}) {
        return std::make_unique<TExpressionParser>(&ds, text, options, TParserOptions{}, "", nullptr, Dates(), Like());
    }
    // Each call resets the record and builds a new parser, so no field cache carries over between
    // cases.
    bool Eval(const std::string& text, const Rec& r, TFilterOptions options = {}) {
        Set(r);
        return Parse(text, options)->Evaluate();
    }

    vtest::TMemDataSet ds;
};

TEST_F(Filter, AndOrReadOnlyWhatDecides) {
    Set({.NAME = Null(), .AGE = 5});
    // A null NAME makes the left comparison false, so AND never reads AGE.
    EXPECT_FALSE(Parse("NAME = 'x' AND AGE > 3")->Evaluate());
    EXPECT_EQ(ds.FieldDataReads("AGE"), 0);
    Set({.NAME = "x", .AGE = 5});
    EXPECT_TRUE(Parse("NAME = 'x' OR AGE > 3")->Evaluate());
    EXPECT_EQ(ds.FieldDataReads("AGE"), 0);
    // The read counts were not cleared since the previous call. With a false left side, OR has to
    // read AGE, so the count rises above zero.
    EXPECT_TRUE(Parse("NAME = 'y' OR AGE > 3")->Evaluate());
    EXPECT_GT(ds.FieldDataReads("AGE"), 0);
}

TEST_F(Filter, InLists) {
    const struct {
        const char* Text;
        Rec R;
        bool Result;
    } cases[] = {
        {"CODE IN (1, 2, 3)", {.CODE = SmallInt(2)}, true},
        {"CODE IN (1, 2, 3)", {.CODE = SmallInt(4)}, false},
        // A null element ends the search before the 2 behind it.
        {"CODE IN (1, AGE, 2)", {.AGE = Null(), .CODE = SmallInt(2)}, false},
        {"CODE IN (1, AGE, 2)", {.AGE = 9, .CODE = SmallInt(2)}, true},
        {"CODE IN ('1', '2')", {.CODE = SmallInt(2)}, true},
        {"NAME IN ('a', 'O''Brien')", {.NAME = "O'Brien"}, true},
        {"CODE IN (1)", {.CODE = Null()}, false},
        {"AGE + 1 IN (AGE * 2, 3)", {.AGE = 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Eval(c.Text, c.R), c.Result);
    }
    // Long lists are walked by loops.
    std::string text = "AGE IN (0";
    // The list holds 0 through 9999, so 9999 matches only at the 10000th element. A list this long
    // is not refused the way the deeply nested tree in TreesBuiltByHand is.
    for (int i = 1; i < 10000; ++i) text += ", " + std::to_string(i);
    text += ")";
    EXPECT_TRUE(Eval(text, {.AGE = 9999}));
    EXPECT_FALSE(Eval(text, {.AGE = 10000}));
}

TEST_F(Filter, LikeNeedsAMatcher) {
    Set({.NAME = "Abc"});
    TExpressionParser bare(&ds, "NAME LIKE 'A%'", {});
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { bare.Evaluate(); }), "Unsupported operation in filter expression: LIKE");
    TExpressionParser bareCI(&ds, "NAME LIKE 'A%'", {foCaseInsensitive});
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { bareCI.Evaluate(); }),
              "Unsupported operation in filter expression: LIKE");
    // A matcher set after construction takes effect on the same parser, without parsing again.
    bare.SetLikeMatcher(Like());
    EXPECT_TRUE(bare.Evaluate());

    const struct {
        const char* Text;
        const char* Name;
        TFilterOptions Options;
        bool Result;
    } cases[] = {
        {"NAME LIKE 'A%'", "Abc", {}, true},
        {"NAME LIKE 'A%'", "abc", {}, false},
        {"NAME LIKE 'A%'", "abc", {foCaseInsensitive}, true},
        {"NOT NAME LIKE 'A%'", "Abc", {}, false},
        {"NOT NAME LIKE 'A%'", "abc", {}, true},
        {"NAME NOT LIKE 'A%'", "abc", {}, true},
        {"NAME LIKE '_b%'", "Abc", {}, true},
        {"NAME LIKE '%''%'", "O'Brien", {}, true},
        {"NAME LIKE 'При%'", "Привет", {}, true},
        {"UPPER(NAME) LIKE 'AB%'", "abc", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Eval(c.Text, {.NAME = c.Name}, c.Options), c.Result);
    }
    // A null NAME fails even the pattern '%', which would match any string.
    EXPECT_FALSE(Eval("NAME LIKE '%'", {}));
}

TEST_F(Filter, OneFindFieldPerName) {
    Set({.AGE = 5});
    TField* age = ds.FindField("AGE");
    auto p = Parse("AGE > 1 AND AGE < 9");
    // The FindField call at 285 happens before this count is taken, so it is not included.
    const Integer before = ds.FindFieldCalls();
    EXPECT_TRUE(p->Evaluate());
    EXPECT_TRUE(p->Evaluate());
    // Two AGE references over two evaluations cost one lookup, and the cache holds one name.
    EXPECT_EQ(ds.FindFieldCalls() - before, 1);
    EXPECT_EQ(p->FieldCache().Count(), 1);
    p->ResetFieldCache();
    EXPECT_EQ(p->FieldCache().Count(), 0);
    // After the reset, the next evaluation looks AGE up again, and only once.
    EXPECT_TRUE(p->Evaluate());
    EXPECT_EQ(ds.FindFieldCalls() - before, 2);
    // The cache follows the collation.
    EXPECT_EQ(p->FieldByName("age"), age);
    // The lowercase name is served from the cache without a FindField call.
    EXPECT_EQ(ds.FindFieldCalls() - before, 2);
}

TEST_F(Filter, ParseErrorsCarryThePrefix) {
    Set({});
    const struct {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"NAME = ", "Unexpected end of filter expression (position 8)"},
        {"NAME = 'x", "Unterminated string (position 8)"},
        {"(AGE > 1", "Missing ')' (position 9)"},
        {"AGE > 1 )", "Unexpected ')' (position 9)"},
        {"NOSUCH = 1", "Field 'NOSUCH' not found (position 1)"},
        {"D = 'xx'", "Cannot convert 'xx' to Date (position 5)"},
        {"NAME = NULL", "Unexpected 'NULL' (position 8)"},
        {"", "Filter expression is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(MessageOf<EDatabaseError>([&] { Parse(c.Text); }), ParsePrefix + c.Message);
    }
}

TEST_F(Filter, Options) {
    const struct {
        const char* Text;
        TFilterOptions Options;
        Variant Name;
        bool Result;
    } cases[] = {
        {"NAME = 'abc'", {foCaseInsensitive}, "ABC", true},
        {"NAME = 'abc'", {}, "ABC", false},
        {"NAME = 'AB*'", {}, "ABCD", true},
        {"NAME = 'AB*'", {}, "AXCD", false},
        {"NAME = 'AB*'", {}, "A", false},
        {"NAME <> 'AB*'", {}, "XY", true},
        {"NAME <> 'AB*'", {}, "ABXY", false},
        {"NAME = 'ab*'", {foCaseInsensitive}, "ABCD", true},
        {"NAME = 'AB*'", {foNoPartialCompare}, "ABCD", false},
        {"NAME = 'AB*'", {foNoPartialCompare}, "AB*", true},
        {"NAME = '*'", {}, "anything", true},
        // A compare node with a null side is false, whatever the operator.
        {"NAME = 'AB*'", {}, Null(), false},
        {"NAME <> 'AB*'", {}, Null(), false},
        {"NAME <> 'abc'", {foCaseInsensitive}, Null(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Eval(c.Text, {.NAME = c.Name}, c.Options), c.Result);
    }
}

TEST_F(Filter, NullOrderOfBinaryComparisons) {
    // The platform's order: Null equals Null and lies below every value.
    const struct {
        const char* Text;
        bool Result;
    } cases[] = {
        {"NAME < 'b'", true},  {"NAME <> 'x'", true},    {"NAME = 'x'", false},
        {"NAME > 'b'", false}, {"NAME = KEYLESS", true},
    };
    // Set gives this column no value, so NAME = KEYLESS compares two nulls and comes out true.
    ds.AddColumn("KEYLESS", ftString, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Set runs per case so the record is rebuilt with the added column.
        Set({});
        EXPECT_EQ(Parse(c.Text)->Evaluate(), c.Result);
    }
}

TEST_F(Filter, Functions) {
    // The SUBSTRING cases on abcdef show its rules. Start 2 with length 3 gives bcd. A string
    // start begins at its first occurrence. A start of 0 behaves like 1, and -5 still yields the
    // whole string. AGE + 3 = 5 gives ef, and a start past the end gives an empty string.
    const Rec r{.NAME = "abcdef", .AGE = 2, .D = VarFromDateTime(Mar5), .T = VarFromDateTime(Mar5At)};
    const struct {
        const char* Text;
        Rec R;
    } cases[] = {
        {"UPPER(NAME) = 'ABC'", {.NAME = "aBc"}},
        {"LOWER(NAME) = 'abc'", {.NAME = "aBc"}},
        {"upper(NAME) = 'ÀB' AND LOWER('ÀB') = 'Àb'", {.NAME = "Àb"}},
        {"SUBSTRING(NAME, 2, 3) = 'bcd'", r},
        {"SUBSTRING(NAME, 'c') = 'cdef'", r},
        {"SUBSTRING(NAME, 'c', 2) = 'cd'", r},
        {"SUBSTRING(NAME, 0, 2) = 'ab'", r},
        {"SUBSTRING(NAME, -5) = 'abcdef'", r},
        {"SUBSTRING(NAME, AGE + 3) = 'ef'", r},
        {"SUBSTRING(NAME, 9) = ''", r},
        {"TRIM(NAME) = 'a'", {.NAME = "  a  "}},
        {"TRIMLEFT(NAME) = 'a  '", {.NAME = "  a  "}},
        {"TRIMRIGHT(NAME) = '  a'", {.NAME = "  a  "}},
        {"YEAR(D) = 2024 AND MONTH(D) = 3 AND DAY(D) = 5", r},
        {"HOUR(T) = 13 AND MINUTE(T) = 45 AND SECOND(T) = 30", r},
        {"DATE(T) = D", r},
        {"GETDATE() > D", r},
        {"DATE('01.02.2003', 'dd.mm.yyyy') = D", {.D = VarFromDateTime(EncodeDate(2003, 2, 1))}},
        {"DATE('01.02.2003', 'mm.dd.yyyy') = D", {.D = VarFromDateTime(EncodeDate(2003, 1, 2))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_TRUE(Eval(c.Text, c.R));
    }
    // A Null argument gives Null; GETDATE has none.
    for (const char* text : {"UPPER(NAME)", "SUBSTRING(NAME, 1)", "SUBSTRING('abc', AGE)", "SUBSTRING('abc', 1, AGE)",
                             "YEAR(D)", "SECOND(T)", "TRIM(NAME)", "DATE(T)", "DATE(NAME, 'dd.mm.yyyy')"}) {
        SCOPED_TRACE(text);
        // Each expression is wrapped in IS NULL against an all-null record.
        EXPECT_TRUE(Eval(std::string(text) + " IS NULL", {}));
    }
    EXPECT_FALSE(Eval("GETDATE() IS NULL", {}));

    // These texts parse without error. Argument counts, a search string that is not found, and
    // unknown names are all reported only by Evaluate, and an unknown name keeps the spelling it
    // was written with.
    const struct {
        const char* Text;
        const char* Message;
    } errors[] = {
        {"SUBSTRING(NAME, 'z') = 'a'", "Unsupported operation in filter expression: SUBSTRING"},
        {"SUBSTRING(NAME) = 'a'", "Unsupported operation in filter expression: SUBSTRING"},
        {"YEAR() = 1", "Unsupported operation in filter expression: YEAR"},
        {"YEAR(D, D) = 1", "Unsupported operation in filter expression: YEAR"},
        {"FOO(NAME) = 1", "Unknown function in filter expression: 'FOO'"},
        {"Foo() = 1", "Unknown function in filter expression: 'Foo'"},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(c.Text);
        Set(r);
        auto p = Parse(c.Text);
        EXPECT_EQ(MessageOf<EDatabaseError>([&] { p->Evaluate(); }), c.Message);
    }
    // DATE of a pair needs the converter.
    Set(r);
    TExpressionParser noConverter(&ds, "DATE('01.02.2003', 'dd.mm.yyyy') = D", {});
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { noConverter.Evaluate(); }),
              "Unsupported operation in filter expression: DATE");
    // A function node without a name.
    auto root = std::make_unique<TExprNode>(TExprClass::Func, TExprOp::None, 1);
    root->Left = std::make_unique<TExprNode>(TExprClass::Field, TExprOp::None, 1);
    root->Left->Name = "NAME";
    // SetRoot replaces the parsed tree on an existing parser. The node's Name stays empty, which
    // is why the message quotes ''.
    noConverter.SetRoot(std::move(root));
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { noConverter.Evaluate(); }), "Unknown function in filter expression: ''");
}

TEST_F(Filter, IsNull) {
    const struct {
        Variant Name;
        bool IsNull;
    } cases[] = {{Null(), true}, {"", true}, {"x", false}, {" ", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(VarToStr(c.Name));
        EXPECT_EQ(Eval("NAME IS NULL", {.NAME = c.Name}), c.IsNull);
        EXPECT_EQ(Eval("NAME IS NOT NULL", {.NAME = c.Name}), !c.IsNull);
    }
    EXPECT_TRUE(Eval("AGE IS NULL", {}));
    EXPECT_FALSE(Eval("AGE IS NULL", {.AGE = 0}));
}

TEST_F(Filter, ArithmeticAndPrecedence) {
    const struct {
        const char* Text;
        Rec R;
        bool Result;
    } cases[] = {
        {"AGE + CODE * 2 > 10", {.AGE = 4, .CODE = SmallInt(3)}, false},
        {"AGE + CODE * 2 > 10", {.AGE = 5, .CODE = SmallInt(3)}, true},
        {"-AGE < 0", {.AGE = 5}, true},
        {"AGE MOD 3 = 1", {.AGE = 7}, true},
        {"AGE / 2 = 2.5", {.AGE = 5}, true},
        {"AGE - 10 - 5 = -10", {.AGE = 5}, true},
        {"AGE + 1 > 0", {.AGE = Null()}, false},
        {"NOT AGE = 3", {.AGE = 3}, false},
        {"NOT AGE = 3", {.AGE = 4}, true},
        {"AGE = 1 OR AGE = 2 AND CODE = 3", {.AGE = 1, .CODE = SmallInt(9)}, true},
        {"(AGE = 1 OR AGE = 2) AND CODE = 3", {.AGE = 1, .CODE = SmallInt(9)}, false},
        {"AGE > 2147483647", {.AGE = 2147483647}, false},
        {"AGE < 2147483648", {.AGE = 2147483647}, true},
        {"PRICE * 2 > 24.67 AND PRICE * 2 < 24.69", {.PRICE = Currency::FromRaw(123400)}, true},
        {"FLAG", {.FLAG = true}, true},
        {"FLAG", {.FLAG = false}, false},
        {"NAME + 'x' = 'abx'", {.NAME = "ab"}, true},
        {"NAME", {.NAME = "abc"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Eval(c.Text, c.R), c.Result);
    }
}

TEST_F(Filter, DivisionByZeroAndVariantErrors) {
    for (const char* text :
         {"AGE / 0 > 1", "AGE MOD 0 = 1", "AGE / (CODE - 2) > 1", "AGE MOD 0.0 = 1", "AGE MOD 0.4 = 1"}) {
        SCOPED_TRACE(text);
        Set({.AGE = 5, .CODE = SmallInt(2)});
        auto p = Parse(text);
        EXPECT_EQ(MessageOf<EDatabaseError>([&] { p->Evaluate(); }), "Division by zero in filter expression");
    }
    // REM built by hand checks the same way.
    Set({.AGE = 5});
    auto p = Parse("AGE = 0");
    auto rem = std::make_unique<TExprNode>(TExprClass::Binary, TExprOp::Rem, 1);
    rem->Left = std::make_unique<TExprNode>(TExprClass::Const, TExprOp::None, 1);
    rem->Left->Value = Variant(7);
    rem->Left->DataType = ftInteger;
    rem->Right = std::make_unique<TExprNode>(TExprClass::Const, TExprOp::None, 1);
    rem->Right->Value = Variant(0);
    rem->Right->DataType = ftInteger;
    p->SetRoot(std::move(rem));
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { p->Evaluate(); }), "Division by zero in filter expression");
    // With a null operand there is nothing to divide.
    EXPECT_FALSE(Eval("AGE / 0 > 1", {.AGE = Null()}));
    // The variant's own conversion error comes out as the filter's.
    Set({.NAME = "abc"});
    // A string compared with a number fails in the Variant conversion, and the parser reports that
    // failure as EDatabaseError.
    auto bad = Parse("NAME > 5");
    EXPECT_THROW(bad->Evaluate(), EDatabaseError);
    // So does a date part of a number beyond the calendar.
    for (const char* text : {"YEAR(AGE * 1e20) = 1", "HOUR(0 - AGE * 1e300) = 1", "DATE(AGE * 1e300 * 1e300) = 1"}) {
        SCOPED_TRACE(text);
        Set({.AGE = 5});
        auto p = Parse(text);
        EXPECT_EQ(MessageOf<EDatabaseError>([&] { p->Evaluate(); }),
                  "Could not convert variant of type (Double) into type (Date)");
    }
}

// Whatever fails while a filter is evaluated comes out as EDatabaseError with the failure's own message, which the
// platform gives for the same conversion done by hand: a caller that filters expects nothing else.
TEST_F(Filter, EveryEvaluationFailureIsTheFiltersError) {
    // Mar5 minus 9e15 days lies far outside the calendar, so converting it to text fails. The D -
    // 9E15 cases build the same value inside the filter.
    const Variant far = VarFromDateTime(Mar5 - 9e15);
    const struct {
        const char* Text;
        Rec R;
        std::function<void()> Same; // the failing step on its own
    } cases[] = {
        // dates
        {"D - 9E15 LIKE '.0'", {.D = VarFromDateTime(Mar5)}, [&] { VarToStr(far); }},
        {"UPPER(D - 9E15) = 'X'", {.D = VarFromDateTime(Mar5)}, [&] { VarToStr(far); }},
        {"NAME < D",
         {.NAME = "no date", .D = VarFromDateTime(Mar5)},
         [] { (void)(Variant("no date") < VarFromDateTime(Mar5)); }},
        {"DATE('31.02.2024', 'dd.mm.yyyy') = D",
         {.D = VarFromDateTime(Mar5)},
         [] { varenta::TextToDateWithFormat("31.02.2024", "dd.mm.yyyy"); }},
        // numbers and strings
        {"NAME > 5", {.NAME = "O'Brien"}, [] { (void)(Variant("O'Brien") > Variant(5)); }},
        {"NAME + 1 = 2", {.NAME = "O'Brien"}, [] { (void)(Variant("O'Brien") + Variant(1)); }},
        {"NOT NAME", {.NAME = "\xD0\x96"}, [] { (void)Variant("\xD0\x96").AsBoolean(); }},
        // overflow
        {"SUBSTRING(NAME, 1e20) = 'x'", {.NAME = "abc"}, [] { (void)Variant(1e20).AsInteger(); }},
        {"SUBSTRING(NAME, 1, AGE * 1e10) = 'x'", {.NAME = "abc", .AGE = 5}, [] { (void)Variant(5e10).AsInteger(); }},
        // division
        {"AGE MOD 1e30 = 1", {.AGE = 5}, [] { (void)Variant(1e30).AsInt64(); }},
        {"AGE MOD NAME = 1", {.NAME = "abc", .AGE = 5}, [] { (void)Variant("abc").AsInt64(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // The expected message comes from running the failing step on its own. The ASSERT makes
        // sure that step really throws.
        const std::string expected = MessageOf<Exception>(c.Same);
        ASSERT_NE(expected, "<no exception>");
        Set(c.R);
        auto p = Parse(c.Text);
        std::string got;
        try {
            p->Evaluate();
            got = "<no exception>";
        } catch (const EDatabaseError& e) {
            got = e.Message;
        } catch (const std::exception& e) {
            got = std::string("escaped: ") + e.what();
        }
        EXPECT_EQ(got, expected);
    }
    // A silent abort from a hook is no failure: it passes as it is.
    Set({.NAME = "abc"});
    // EAbort thrown from the LIKE hook must come out as EAbort, not wrapped as a filter error.
    TExpressionParser aborting(
        &ds, "NAME LIKE 'a%'", {}, {}, "", nullptr, {},
        varenta::TLikeMatcher::Function([](const std::string&, const std::string&) -> bool { throw EAbort("stop"); }));
    EXPECT_THROW(aborting.Evaluate(), EAbort);
}

TEST_F(Filter, TypedLiterals) {
    // A date literal is converted when parsing, using the current FormatSettings.
    EXPECT_TRUE(Eval("D = '05.03.2024'", {.D = VarFromDateTime(Mar5)}));
    EXPECT_FALSE(Eval("D = '05.03.2024'", {.D = VarFromDateTime(Mar5 + 1)}));
    {
        // The settings are restored before any expectation runs, and exceptions are caught first.
        // This way neither a failure nor a throw leaves the changed format to later tests.
        const TFormatSettings saved = FormatSettings();
        FormatSettings().ShortDateFormat = "mm/dd/yyyy";
        FormatSettings().DateSeparator = '/';
        bool result = false;
        std::string error;
        try {
            result = Eval("D = '03/05/2024'", {.D = VarFromDateTime(Mar5)});
        } catch (const std::exception& e) {
            error = e.what();
        }
        FormatSettings() = saved;
        EXPECT_EQ(error, "");
        EXPECT_TRUE(result);
    }
    const struct {
        const char* Text;
        Rec R;
        TFieldType Type;
        TVarType VarType;
    } cases[] = {
        {"PRICE = '12.34'", {.PRICE = Currency::FromRaw(123400)}, ftBCD, varCurrency},
        {"FLAG = 'true'", {.FLAG = true}, ftBoolean, varBoolean},
        {"CODE = '2'", {.CODE = SmallInt(2)}, ftSmallint, varSmallint},
        {"T > '05.03.2024 13:00:00'", {.T = VarFromDateTime(Mar5At)}, ftDateTime, varDate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        Set(c.R);
        auto p = Parse(c.Text);
        // The literal on the right takes the field's type at parse time, both in DataType and in
        // the variant it holds.
        EXPECT_EQ(p->Root()->Right->DataType, c.Type);
        EXPECT_EQ(p->Root()->Right->Value.VarType(), c.VarType);
        EXPECT_TRUE(p->Evaluate());
    }
}

// Const and Node build trees directly, each at position 1, for cases that parsing text cannot
// produce.
std::unique_ptr<TExprNode> Const(Variant v, TFieldType type) {
    auto n = std::make_unique<TExprNode>(TExprClass::Const, TExprOp::None, 1);
    n->Value = std::move(v);
    n->DataType = type;
    return n;
}
std::unique_ptr<TExprNode> Node(TExprClass c, TExprOp op, std::unique_ptr<TExprNode> left,
                                std::unique_ptr<TExprNode> right = nullptr) {
    auto n = std::make_unique<TExprNode>(c, op, 1);
    n->Left = std::move(left);
    n->Right = std::move(right);
    return n;
}

TEST_F(Filter, TreesBuiltByHand) {
    Set({.AGE = 7});
    auto p = Parse("AGE = 0");
    auto field = [] {
        auto f = std::make_unique<TExprNode>(TExprClass::Field, TExprOp::None, 1);
        f->Name = "AGE";
        return f;
    };
    // evalTo puts the subtree under an EQ against the expected constant, so Evaluate's boolean
    // shows what the subtree gave.
    auto evalTo = [&](std::unique_ptr<TExprNode> root, const Variant& expected) {
        const TFieldType type = expected.VarType() == varString ? ftString : ftInteger;
        p->SetRoot(Node(TExprClass::Binary, TExprOp::EQ, std::move(root), Const(expected, type)));
        return p->Evaluate();
    };
    // ASSIGN gives its right side.
    p->SetRoot(Node(TExprClass::Binary, TExprOp::Assign, field(), Const(Variant(7), ftInteger)));
    EXPECT_TRUE(p->Evaluate());
    EXPECT_TRUE(evalTo(Node(TExprClass::Binary, TExprOp::Assign, field(), Const(Variant(7), ftInteger)), Variant(7)));
    // Here 7 REM 3 gives 1.
    EXPECT_TRUE(evalTo(Node(TExprClass::Binary, TExprOp::Rem, field(), Const(Variant(3), ftInteger)), Variant(1)));
    EXPECT_TRUE(evalTo(Node(TExprClass::Unary, TExprOp::Upper, Const(Variant("aBc"), ftString)), Variant("ABC")));
    EXPECT_TRUE(evalTo(Node(TExprClass::Unary, TExprOp::Lower, Const(Variant("aBc"), ftString)), Variant("abc")));
    // UPPER of null gives null, and null = '' is false, even though IS NULL counts '' as null.
    EXPECT_FALSE(evalTo(Node(TExprClass::Unary, TExprOp::Upper, Const(Null(), ftString)), Variant("")));

    const struct {
        std::unique_ptr<TExprNode> (*Make)();
        const char* Message;
    } errors[] = {
        {[] { return Node(static_cast<TExprClass>(42), TExprOp::None, nullptr); },
         "Unsupported operation in filter expression: NODE CLASS 42"},
        {[] { return Node(TExprClass::Binary, static_cast<TExprOp>(99), Const(1, ftInteger), Const(1, ftInteger)); },
         "Unsupported operation in filter expression: OPERATOR 99"},
        {[] { return Node(TExprClass::Unary, TExprOp::EQ, Const(1, ftInteger)); },
         "Unsupported operation in filter expression: EQ"},
        {[] { return Node(TExprClass::Compare, TExprOp::GT, Const(1, ftInteger), Const(1, ftInteger)); },
         "Unsupported operation in filter expression: GT"},
        {[] { return Const(Variant("x"), ftBlob); }, "Unsupported operation in filter expression: BLOB"},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(c.Message);
        p->SetRoot(c.Make());
        EXPECT_EQ(MessageOf<EDatabaseError>([&] { p->Evaluate(); }), c.Message);
    }
    // A hand-built tree deeper than any parse is refused, not followed down the stack.
    auto deep = Const(Variant(1), ftInteger);
    for (int i = 0; i < 100000; ++i) deep = Node(TExprClass::Unary, TExprOp::Minus, std::move(deep));
    p->SetRoot(std::move(deep));
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { p->Evaluate(); }), "Filter expression nested too deeply (position 1)");
}

TEST_F(Filter, CalculatedFieldAndCacheAfterErrors) {
    // TWICE is worked out from AGE by OnCalcFields, and the parser binds it while parsing, as the
    // Root check below shows.
    auto* twice = vtest::AddField<TIntegerField>(ds, "TWICE", fkCalculated);
    vtest::AddField<TIntegerField>(ds, "AGE");
    ds.OnCalcFields = TDataSetNotifyEvent::Function(
        [&](TDataSet* d) { twice->SetAsInteger(d->FieldByName("AGE")->AsInteger() * 2); });
    Set({.AGE = 4});
    auto p = Parse("TWICE = 8");
    EXPECT_EQ(p->Root()->Left->Field, twice);
    EXPECT_TRUE(p->Evaluate());
    // A failed lookup throws without the parse prefix and adds nothing to the cache, which keeps
    // only TWICE.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { p->FieldByName("NOSUCH"); }), "Field 'NOSUCH' not found");
    ASSERT_EQ(p->FieldCache().Count(), 1);
    EXPECT_EQ(p->FieldCache()[0], "TWICE");
}

TEST_F(Filter, FilteredDataSetEndToEnd) {
    const char* names[] = {"Ann", "Bob", "Al", "alf", "Amy", "Zed", "Abe", "Art", "O'Hara", "Ada"};
    ds.Close();
    // AGE runs from 1 to 10. AGE > 3 drops Ann, Bob and Al, and the case-sensitive LIKE drops alf,
    // Zed and O'Hara, leaving Amy, Abe, Art and Ada.
    for (int i = 0; i < 10; ++i) ds.AppendRow({names[i], i + 1});
    ds.Open();
    TExpressionParser p(&ds, "AGE > 3 AND NAME LIKE 'A%'", {}, {}, "", nullptr, {}, Like());
    std::vector<std::string> tested;
    // The filter runs in dsFilter state. The parser reads the record under test, not the current
    // one, and the result must be the same walking forward or back.
    ds.SetRecordFilter([&](TDataSet& d) {
        EXPECT_EQ(d.State(), dsFilter);
        tested.push_back(d.FieldByName("NAME")->AsString());
        return p.Evaluate();
    });
    ds.SetFiltered(true);
    std::vector<std::string> forwards, backwards;
    for (ds.First(); !ds.Eof(); ds.Next()) forwards.push_back(ds.FieldByName("NAME")->AsString());
    for (ds.Last(); !ds.Bof(); ds.Prior()) backwards.push_back(ds.FieldByName("NAME")->AsString());
    EXPECT_EQ(forwards, (std::vector<std::string>{"Amy", "Abe", "Art", "Ada"}));
    EXPECT_EQ(backwards, (std::vector<std::string>{"Ada", "Art", "Abe", "Amy"}));
    // Every row was tested as itself while the active record stood elsewhere.
    for (const char* n : names) EXPECT_NE(std::find(tested.begin(), tested.end(), n), tested.end()) << n;
}

TEST_F(Filter, FailedConstructionLeavesNothing) {
    Set({.AGE = 1});
    // A field missing deep inside parentheses and a text of 100000 open parentheses both end in
    // EDatabaseError from the constructor.
    EXPECT_THROW(Parse("AGE = 1 AND (NOSUCH = 2 OR AGE = 3)"), EDatabaseError);
    EXPECT_THROW(Parse(std::string(100000, '(')), EDatabaseError);
}

} // namespace
