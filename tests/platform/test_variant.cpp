// Variant values: conversions, texts, comparison, arithmetic and variant arrays.
#include "platform/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "platform/convert.h"
#include "tests/support/SettingsGuard.h"

namespace plat {
// Readable failures: the type and, where there is one, the text.
void PrintTo(const Variant& v, std::ostream* os) {
    *os << v.VarTypeName();
    // Arrays, dispatch and unknown values get no text: VarToStr raises on a dispatch value, so
    // printing one must not call it.
    if (!v.IsArray() && v.VarType() != varDispatch && v.VarType() != varUnknown) *os << " '" << VarToStr(v) << "'";
}
} // namespace plat

namespace {

using namespace plat;

using vtest::SettingsGuard;

// Builds the exact Message an EVariantTypeCastError carries, using the type names VarTypeName
// gives, e.g. ("Null", "Integer").
std::string CastText(const char* from, const char* to) {
    return std::string("Could not convert variant of type (") + from + ") into type (" + to + ")";
}

// Returns the Message of any plat::Exception that f throws; the fixed text for no throw makes a
// missing raise fail the string comparison with a readable value.
template <class F> std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message;
    }
    return "(nothing raised)";
}

// ---------------------------------------------------------------------------------------------------------
// Empty and Null

TEST(VariantTest, EmptyAndNullAreDistinctAndShowAsNoText) {
    Variant empty;
    Variant null = Null();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(null.IsEmpty());
    EXPECT_EQ(empty.VarType(), varEmpty);
    EXPECT_EQ(null.VarType(), varNull);
    // Empty and Null compare as different values, and Null orders below Empty.
    EXPECT_NE(empty, null);
    EXPECT_TRUE(null < empty);
    EXPECT_EQ(VarToStr(empty), "");
    EXPECT_EQ(VarToStr(null), "");
    // Empty reads as 0, "" and False; Null reads as nothing but Null and Empty.
    EXPECT_EQ(empty.AsInteger(), 0);
    EXPECT_EQ(empty.AsString(), "");
    EXPECT_FALSE(empty.AsBoolean());
    // Unlike Empty, Null has no numeric or text reading, so the cast raises and names both types.
    EXPECT_EQ(MessageOf([&] { null.AsInteger(); }), CastText("Null", "Integer"));
    EXPECT_THROW(null.AsString(), EVariantTypeCastError);
    EXPECT_THROW(VarAsType(null, varDouble), EVariantTypeCastError);
    // Only conversions to Null itself or to Empty succeed from Null.
    EXPECT_TRUE(VarAsType(null, varNull).IsNull());
    EXPECT_TRUE(VarAsType(null, varEmpty).IsEmpty());
}

// ---------------------------------------------------------------------------------------------------------
// Conversions

TEST(VariantTest, TextConvertsToNumbersOrRaisesTypeCastError) {
    EXPECT_EQ(Variant("12").AsInteger(), 12);
    Variant twelve = VarAsType(Variant("12"), varInteger);
    EXPECT_EQ(twelve.VarType(), varInteger);
    EXPECT_EQ(twelve.AsInteger(), 12);
    EXPECT_EQ(Variant(u"12").AsInt64(), 12);
    // Surrounding spaces are accepted when reading a number from text.
    EXPECT_DOUBLE_EQ(Variant(" 2.5 ").AsDouble(), 2.5);

    EXPECT_EQ(MessageOf([] { Variant("abc").AsInteger(); }), CastText("String", "Integer"));
    EXPECT_THROW(Variant("abc").AsDouble(), EVariantTypeCastError);
    EXPECT_THROW(Variant("abc").AsCurrency(), EVariantTypeCastError);
    EXPECT_THROW(Variant("abc").AsDateTime(), EVariantTypeCastError);
    EXPECT_THROW(Variant("abc").AsBoolean(), EVariantTypeCastError);
    // Wide text is named OleStr in the message, narrow text String.
    EXPECT_EQ(MessageOf([] { VarAsType(Variant(u"x"), varInt64); }), CastText("OleStr", "Int64"));
}

TEST(VariantTest, Int64AndCurrencyRoundTripExactly) {
    // 2^40 is outside the 32-bit range, so the value stays varInt64 and AsInteger raises (see
    // below).
    const Int64 big = Int64{1} << 40;
    Variant i(big);
    EXPECT_EQ(i.VarType(), varInt64);
    EXPECT_EQ(i.AsInt64(), big);
    EXPECT_EQ(VarToStr(i), "1099511627776");
    EXPECT_EQ(Variant(VarToStr(i)).AsInt64(), big);
    // 2^40 fits a double's mantissa exactly, so the trip through double loses nothing.
    EXPECT_EQ(VarAsType(VarAsType(i, varDouble), varInt64).AsInt64(), big);
    EXPECT_EQ(VarAsType(VarAsType(i, varOleStr), varInt64).AsInt64(), big);
    EXPECT_THROW(i.AsInteger(), EVariantTypeCastError);

    // Currency raw values are scaled by 10000: raw 123456 reads as 12.3456.
    Variant c(Currency::FromRaw(123456));
    EXPECT_EQ(c.VarType(), varCurrency);
    EXPECT_EQ(c.AsCurrency().Raw, 123456);
    EXPECT_EQ(VarToStr(c), "12.3456");
    EXPECT_EQ(Variant(VarToStr(c)).AsCurrency().Raw, 123456);
    EXPECT_EQ(VarAsType(VarAsType(c, varDouble), varCurrency).AsCurrency().Raw, 123456);
    // Extremes do not pass through a double.
    Variant top(Currency::FromRaw(std::numeric_limits<Int64>::max()));
    // The largest raw value shows with four decimals; this checks that text conversion keeps all
    // 19 digits, which a double's 53-bit mantissa could not.
    EXPECT_EQ(VarToStr(top), "922337203685477.5807");
    EXPECT_EQ(Variant(VarToStr(top)).AsCurrency().Raw, std::numeric_limits<Int64>::max());
}

struct Cast {
    Variant from;
    TVarType to;
    // The field's comment marks Empty as the raise case; the loop checks IsEmpty to choose between
    // raising and value checks.
    Variant expected; // Empty (no case converts to Empty): the conversion raises EVariantTypeCastError
};

TEST(VariantTest, VarAsTypeConvertsBetweenKinds) {
    const Variant fail;
    // Rounding to integers is half-to-even: 2.5 gives 2, 3.5 gives 4, and Currency raw 25000 (2.5)
    // gives 2. Raw -15001 is -1.5001, not a tie, so it gives -2. True converts to -1. 7 becomes
    // raw 70000, while 2^62 scaled by 10000 does not fit. Text with a $ prefix reads as hex, so
    // $FF gives 255. Int64 text beyond 2^53 stays exact.
    const Cast cases[] = {
        {Variant(true), varInteger, Variant(-1)},
        {Variant(false), varInt64, Variant(Int64{0})},
        {Variant(2.5), varInteger, Variant(2)}, // halves to even
        {Variant(3.5), varInteger, Variant(4)},
        {Variant(-2.5), varInt64, Variant(Int64{-2})},
        {Variant(3e10), varInteger, fail},
        {Variant(std::nan("")), varInt64, fail},
        {Variant(70000), varSmallint, fail},
        {Variant(-1), varByte, fail},
        {Variant(-1), varLongWord, fail},
        {Variant(255), varByte, Variant(Byte{255})},
        {Variant(Int64{4294967295}), varLongWord, Variant(LongWord{4294967295u})},
        {Variant(Currency::FromRaw(25000)), varInteger, Variant(2)},
        {Variant(Currency::FromRaw(35000)), varInteger, Variant(4)},
        {Variant(Currency::FromRaw(-15001)), varInteger, Variant(-2)},
        {Variant(7), varCurrency, Variant(Currency::FromRaw(70000))},
        {Variant(Int64{1} << 62), varCurrency, fail},
        {Variant(1e300), varSingle, fail},
        {Variant(0.5), varBoolean, Variant(true)},
        {Variant(0), varBoolean, Variant(false)},
        {Variant("TRUE"), varBoolean, Variant(true)},
        {Variant("false"), varBoolean, Variant(false)},
        {Variant("0"), varBoolean, Variant(false)},
        {Variant(u"True"), varBoolean, Variant(true)},
        {Variant("12.5"), varInteger, Variant(12)},
        {Variant("$FF"), varInteger, Variant(255)},
        {Variant(true), varString, Variant("True")},
        {Variant(false), varOleStr, Variant(u"False")},
        {Variant(1.5), varString, Variant("1.5")},
        {Variant(1e20), varString, Variant("1E20")},
        {Variant(0.1f), varString, Variant("0.1")},
        {Variant(Int64{-9007199254740993}), varString, Variant("-9007199254740993")},
        {Variant("05.03.2024"), varDate, Variant::FromDate(45356)},
        {Variant("36526.5"), varDate, Variant::FromDate(36526.5)}, // not a date text: read as a number
        {Variant::FromDate(36526.5), varDouble, Variant(36526.5)},
        {Variant(), varInteger, Variant(0)},
        {Variant(), varString, Variant("")},
        {Variant(), varBoolean, Variant(false)},
        {VarArrayOf({1}), varInteger, fail},
        {Variant::FromUnknown(nullptr), varInteger, fail},
    };
    for (const Cast& c : cases) {
        // Each failure carries the source value and target type name, since one test covers many
        // rows.
        SCOPED_TRACE(testing::PrintToString(c.from) + " -> " + VarTypeName(c.to));
        // An Empty expected value is the marker for a conversion that must raise.
        if (c.expected.IsEmpty()) {
            EXPECT_THROW(VarAsType(c.from, c.to), EVariantTypeCastError);
            continue;
        }
        Variant got = VarAsType(c.from, c.to);
        // The type is checked apart from the value, because VarCompareValue treats e.g. Integer 1
        // and Double 1.0 as equal.
        EXPECT_EQ(got.VarType(), c.to);
        EXPECT_EQ(VarCompareValue(got, c.expected), vrEqual);
    }
}

TEST(VariantTest, TextsFollowTheCurrentSettings) {
    // The guard is declared first, so it covers the change to the global FormatSettings() further
    // down.
    SettingsGuard guard;
    const TDateTime when = EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 0, 0);
    // Under the starting settings a date shows as day.month.year, and a value with no time
    // fraction (next line) drops the time part.
    EXPECT_EQ(VarToStr(Variant::FromDate(when)), "05.03.2024 13:05:00");
    EXPECT_EQ(VarToStr(Variant::FromDate(EncodeDate(2024, 3, 5))), "05.03.2024");
    EXPECT_DOUBLE_EQ(Variant("05.03.2024 13:05").AsDateTime(), when);
    // The starting decimal separator is '.', so a comma makes the text unreadable as a number.
    EXPECT_THROW(Variant("1,5").AsDouble(), EVariantTypeCastError);

    // An explicit copy of the settings affects only the calls it is passed to.
    TFormatSettings comma = FormatSettings();
    comma.DecimalSeparator = ',';
    EXPECT_DOUBLE_EQ(VarAsType(Variant("1,5"), varDouble, comma).AsDouble(), 1.5);
    EXPECT_EQ(VarToStr(Variant(1.5), comma), "1,5");
    EXPECT_EQ(VarAsType(Variant("12,3456"), varCurrency, comma).AsCurrency().Raw, 123456);

    // Writing to the global settings changes every later call that passes none, including Currency
    // text: raw 15000 then shows as 1,5.
    FormatSettings().DecimalSeparator = ',';
    EXPECT_DOUBLE_EQ(Variant("1,5").AsDouble(), 1.5);
    EXPECT_EQ(VarToStr(Variant(Currency::FromRaw(15000))), "1,5");
}

TEST(VariantTest, WideTextIsUtf8WithSurrogateEscape) {
    // Wide text becomes UTF-8 in the narrow form, and the next line checks the reverse.
    EXPECT_EQ(Variant(u"caf\u00E9").AsString(), "caf\xC3\xA9");
    EXPECT_EQ(Variant("caf\xC3\xA9").AsWideString(), u"caf\u00E9");
    // A byte that is not UTF-8 survives the trip through the wide form.
    Variant odd("caf\xE9");
    EXPECT_EQ(VarAsType(VarAsType(odd, varOleStr), varString).AsString(), "caf\xE9");
}

TEST(VariantTest, InterfacePointersAreOpaque) {
    int target = 0;
    // Only the pointer is stored; target is never read. Equality goes by pointer and by kind, so
    // the same pointer as Unknown differs.
    Variant d = Variant::FromDispatch(&target);
    EXPECT_EQ(d.VarType(), varDispatch);
    EXPECT_EQ(d.AsPointer(), &target);
    EXPECT_EQ(d, Variant::FromDispatch(&target));
    EXPECT_NE(d, Variant::FromUnknown(&target));
    EXPECT_THROW(d.AsString(), EVariantTypeCastError);
    EXPECT_THROW(VarToStr(d), EVariantTypeCastError);
    EXPECT_THROW(Variant(1).AsPointer(), EVariantTypeCastError);
    // Empty converts to an Unknown holding a null pointer.
    EXPECT_EQ(VarAsType(Variant(), varUnknown).AsPointer(), nullptr);
}

TEST(VariantTest, TypeNames) {
    EXPECT_EQ(VarTypeName(varEmpty), "Empty");
    EXPECT_EQ(VarTypeName(varString), "String");
    EXPECT_EQ(VarTypeName(varOleStr), "OleStr");
    // The array flag adds the prefix Array to the element type's name.
    EXPECT_EQ(VarTypeName(varArray | varInteger), "Array Integer");
    // A code with no name prints as $ and four hex digits.
    EXPECT_EQ(VarTypeName(0x00FF), "$00FF");
    EXPECT_EQ(VarArrayOf({1}).VarTypeName(), "Array Variant");
}

// ---------------------------------------------------------------------------------------------------------
// Value semantics

TEST(VariantTest, CopiesAreDeepAndMovesLeaveEmpty) {
    Variant a = VarArrayOf({1, "two", VarArrayOf({3})});
    Variant b = a;
    // Changing the copy leaves a untouched, which shows that copies do not share elements.
    b.PutElement({0}, 100);
    EXPECT_EQ(a.GetElement({0}), 1);
    EXPECT_EQ(b.GetElement({0}), 100);

    Variant c = std::move(b);
    EXPECT_TRUE(b.IsEmpty()); // NOLINT(bugprone-use-after-move): moved-from state is specified
    EXPECT_EQ(c.GetElement({0}), 100);

    Variant s("text");
    const Variant& same = s; // self-assignment on purpose; written bare, clang++ flags it
    s = same;
    EXPECT_EQ(s.AsString(), "text");
    s = std::move(c);
    EXPECT_TRUE(s.IsArray());
    s = u"wide";
    EXPECT_EQ(s.VarType(), varOleStr);

    // An array stored into itself takes a copy of its old value.
    Variant self = VarArrayOf({1, 2});
    // The value read is self while self is also the target, so the old contents must be copied
    // before the element is overwritten.
    self.PutElement({1}, self);
    EXPECT_EQ(self.GetElement({0}), 1);
    // Element 1 now holds the old two-element array {1, 2}.
    Variant inner = self.GetElement({1});
    ASSERT_TRUE(inner.IsArray());
    EXPECT_EQ(inner.GetElement({1}), 2);
}

// ---------------------------------------------------------------------------------------------------------
// Comparison

struct Relation {
    Variant a;
    Variant b;
    TVariantRelationship expected;
};

TEST(VariantTest, CompareValueOrdersAcrossKinds) {
    const double nan = std::nan("");
    // Null orders below everything, even an empty string. A number against numeric text compares
    // as numbers, while two texts compare bytewise as unsigned, so "10" < "9" and \x80 > a. Wide
    // text compares by UTF-16 unit, and a surrogate pair's first unit is below 0xFF21. Int64
    // against double is exact: 2^53 + 1 stays above 2^53. LongWord 4000000000 is not wrapped
    // negative. NaN gives vrNotEqual, and arrays compare element by element.
    const Relation cases[] = {
        {Null(), Variant(1), vrLessThan},
        {Null(), Null(), vrEqual},
        {Variant(1), Null(), vrGreaterThan},
        {Null(), Variant(""), vrLessThan},
        {Variant("10"), Variant(9), vrGreaterThan}, // as numbers, not as text
        {Variant(9), Variant("10"), vrLessThan},
        {Variant("10"), Variant("9"), vrLessThan}, // as text
        {Variant("2.5"), Variant(2), vrGreaterThan},
        {Variant("a"), Variant("b"), vrLessThan},
        {Variant("\x80"), Variant("a"), vrGreaterThan}, // unsigned bytes
        {Variant("abc"), Variant("ABC"), vrGreaterThan},
        {Variant(u"\uFF21"), Variant(u"\U0001F600"), vrGreaterThan}, // wide: code units
        {Variant("b"), Variant(u"a"), vrGreaterThan},
        {Variant(), Variant(0), vrEqual},
        {Variant(), Variant(""), vrEqual},
        {Variant(), Variant(-1), vrGreaterThan},
        {Variant(), Variant(), vrEqual},
        {Variant(1), Variant(1.0), vrEqual},
        {Variant(true), Variant(-1), vrEqual},
        {Variant(true), Variant("True"), vrEqual},
        {Variant(Currency::FromRaw(15000)), Variant(1.5), vrEqual},
        {Variant(Currency::FromRaw(10001)), Variant(1), vrGreaterThan},
        {Variant(Int64{9007199254740993}), Variant(9007199254740992.0), vrGreaterThan},
        {Variant(std::numeric_limits<Int64>::max()), Variant(std::numeric_limits<Int64>::max() - 1), vrGreaterThan},
        {Variant(LongWord{4000000000u}), Variant(-1), vrGreaterThan},
        {Variant::FromDate(36526), Variant(36526), vrEqual},
        {Variant::FromDate(36526), Variant("01.01.2000"), vrEqual},
        {Variant(nan), Variant(1), vrNotEqual},
        {VarArrayOf({1, "a"}), VarArrayOf({1.0, "a"}), vrEqual},
        {VarArrayOf({1, "a"}), VarArrayOf({1, "b"}), vrNotEqual},
        {VarArrayOf({1}), VarArrayOf({1, 2}), vrNotEqual},
        {VarArrayOf({1}), Variant(1), vrNotEqual},
    };
    // Each row is checked on its own, so one mismatch does not hide the others.
    for (const Relation& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
        EXPECT_EQ(VarCompareValue(c.a, c.b), c.expected);
    }
}

TEST(VariantTest, OperatorsFollowCompareValue) {
    EXPECT_TRUE(Null() < Variant(1));
    EXPECT_TRUE(Null() == Null());
    EXPECT_TRUE(Variant("10") > Variant(9));
    // Plain numbers on the right become Variants before the comparison.
    EXPECT_TRUE(Variant("10") >= 10);
    EXPECT_TRUE(Variant(3) <= 3.0);
    EXPECT_TRUE(Variant(3) != 4);
    // Unordered values are neither less, greater nor equal.
    Variant nan(std::nan(""));
    // With NaN every ordered operator and == are false, and only != is true.
    EXPECT_FALSE(nan < 1);
    EXPECT_FALSE(nan > 1);
    EXPECT_FALSE(nan <= 1);
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != 1);

    // Text against a number is read as Double, so text that is not a number raises a cast error
    // naming Double.
    EXPECT_EQ(MessageOf([] { (void)(Variant("abc") == 1); }), CastText("String", "Double"));
    EXPECT_THROW((void)(Variant(1) < Variant("x")), EVariantTypeCastError);
}

// ---------------------------------------------------------------------------------------------------------
// Arithmetic

struct Calc {
    // Computed while the table is built, so an operator that raises ends the whole test, not just
    // its row.
    Variant got;
    Variant expected;
};

TEST(VariantTest, ArithmeticKeepsKindsAndPropagatesNull) {
    const Int64 i64max = std::numeric_limits<Int64>::max();
    const TDateTime day = EncodeDate(2024, 3, 5);
    // Null propagates through every operator. Integer overflow widens to Int64, and Int64 overflow
    // widens to Double. True is -1, so true + 1 is 0. Empty acts as 0 or as an empty string.
    // Narrow plus wide text gives wide. Currency products round half to even on the raw value: raw
    // 15000 squared gives 22500, raw 1*5000 is 0.5 raw and gives 0, and raw 3*5000 is 1.5 raw and
    // gives 2. Date plus number stays a date, and date minus date is Double.
    const Calc cases[] = {
        {Null() + Variant(1), Null()},
        {Variant(1) - Null(), Null()},
        {Null() + Variant("a"), Null()},
        {-Null(), Null()},
        {Variant(1) + Variant(2), Variant(3)},
        {Variant(7) - Variant(10), Variant(-3)},
        {Variant(6) * Variant(7), Variant(42)},
        {Variant(7) / Variant(2), Variant(3.5)},
        {Variant(7) % Variant(3), Variant(1)},
        {Variant(-7) % Variant(3), Variant(-1)},
        {Variant(7.6) % Variant(3), Variant(2)}, // operands rounded first
        {Variant(2147483647) + Variant(1), Variant(Int64{2147483648})},
        {Variant(i64max) + Variant(1), Variant(9223372036854775808.0)},
        {Variant(std::numeric_limits<Int64>::min()) % Variant(-1), Variant(Int64{0})},
        {Variant(1.5) + Variant(1), Variant(2.5)},
        {Variant(true) + Variant(1), Variant(0)},
        {Variant() + Variant(5), Variant(5)},
        {Variant("ab") + Variant("cd"), Variant("abcd")},
        {Variant("ab") + Variant(u"cd"), Variant(u"abcd")},
        {Variant() + Variant("x"), Variant("x")},
        {Variant(Currency::FromRaw(15000)) + Variant(1), Variant(Currency::FromRaw(25000))},
        {Variant(Currency::FromRaw(15000)) * Variant(Currency::FromRaw(15000)), Variant(Currency::FromRaw(22500))},
        {Variant(Currency::FromRaw(1)) * Variant(Currency::FromRaw(5000)), Variant(Currency::FromRaw(0))},
        {Variant(Currency::FromRaw(3)) * Variant(Currency::FromRaw(5000)), Variant(Currency::FromRaw(2))},
        {Variant(Currency::FromRaw(10000)) / Variant(4), Variant(0.25)},
        {Variant::FromDate(day) + Variant(1), Variant::FromDate(day + 1)},
        {Variant(1) + Variant::FromDate(day), Variant::FromDate(day + 1)},
        {Variant::FromDate(day) - Variant(0.5), Variant::FromDate(day - 0.5)},
        {Variant::FromDate(day + 2) - Variant::FromDate(day), Variant(2.0)},
        {-Variant(5), Variant(-5)},
        {-Variant(std::numeric_limits<Integer>::min()), Variant(Int64{2147483648})},
        {-Variant(std::numeric_limits<Int64>::min()), Variant(9223372036854775808.0)},
        {-Variant(true), Variant(1)},
        {-Variant(Currency::FromRaw(5)), Variant(Currency::FromRaw(-5))},
    };
    for (const Calc& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.got) + " expected " + testing::PrintToString(c.expected));
        // Both the result type and the value must match, e.g. 2147483647 + 1 must be Int64, not
        // merely equal.
        EXPECT_EQ(c.got.VarType(), c.expected.VarType());
        EXPECT_EQ(VarCompareValue(c.got, c.expected), vrEqual);
    }
    // Compound operators work on the stored kind: 1 + 2 = 3, then 3 * 3 = 9.
    Variant sum = 1;
    sum += 2;
    sum *= 3;
    EXPECT_EQ(sum, 9);
}

TEST(VariantTest, MixesWithoutMeaningRaiseInvalidOp) {
    const TDateTime day = EncodeDate(2024, 3, 5);
    EXPECT_EQ(MessageOf([] { Variant("a") + Variant(1); }), "Invalid variant operation");
    EXPECT_THROW(Variant("a") - Variant("b"), EVariantInvalidOpError);
    EXPECT_THROW(Variant(2) * Variant("3"), EVariantInvalidOpError);
    EXPECT_THROW(-Variant("a"), EVariantInvalidOpError);
    EXPECT_THROW(Variant::FromDate(day) + Variant::FromDate(day), EVariantInvalidOpError);
    EXPECT_THROW(Variant(1) - Variant::FromDate(day), EVariantInvalidOpError);
    EXPECT_THROW(Variant::FromDate(day) * Variant(2), EVariantInvalidOpError);
    EXPECT_THROW(VarArrayOf({1}) + Variant(1), EVariantInvalidOpError);
    EXPECT_THROW(Variant::FromUnknown(nullptr) + Variant(1), EVariantInvalidOpError);
    // Modulo by zero raises, unlike division just below.
    EXPECT_THROW(Variant(7) % Variant(0), EVariantInvalidOpError);
    // Division by zero follows the floating rules: callers check for infinities.
    EXPECT_TRUE(std::isinf((Variant(1) / Variant(0)).AsDouble()));
    // A failed compound assignment leaves the target as it was.
    Variant t("keep");
    // The target keeps its old value when the operation raises.
    EXPECT_THROW(t += 1, EVariantInvalidOpError);
    EXPECT_EQ(t.AsString(), "keep");
}

// ---------------------------------------------------------------------------------------------------------
// Arrays

TEST(VariantArrayTest, TwoDimensionalBoundsAndIndexChecks) {
    // Bounds 1..2 by -1..1 give 2 * 3 = 6 elements.
    Variant a = VarArrayCreate({{1, 2}, {-1, 1}}, varVariant);
    EXPECT_TRUE(a.IsArray());
    EXPECT_EQ(a.VarType(), varArray | varVariant);
    EXPECT_EQ(VarArrayDimCount(a), 2);
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 2);
    EXPECT_EQ(VarArrayLowBound(a, 2), -1);
    EXPECT_EQ(VarArrayHighBound(a, 2), 1);
    EXPECT_EQ(a.ArrayElementCount(), 6u);
    // Elements of a varVariant array start Empty.
    EXPECT_TRUE(a.GetElement({2, -1}).IsEmpty());

    for (Integer i = 1; i <= 2; ++i)
        for (Integer j = -1; j <= 1; ++j) a.PutElement({i, j}, i * 10 + j);
    EXPECT_EQ(a.GetElement({2, -1}), 19);
    EXPECT_EQ(a.GetElement({1, 1}), 11);

    EXPECT_EQ(MessageOf([&] { a.GetElement({3, 0}); }), "Variant or safe array index out of bounds");
    // Indexes below a low bound, above a high bound, with too few or too many indexes, or none at
    // all, all raise and change nothing.
    const std::vector<std::vector<Integer>> bad = {{0, 0}, {3, 0}, {1, -2}, {1, 2}, {1}, {1, 0, 0}, {}};
    for (const auto& idx : bad) {
        EXPECT_THROW(a.GetElement(idx), EVariantBadIndexError);
        EXPECT_THROW(a.PutElement(idx, 1), EVariantBadIndexError);
    }
    // Dimension numbers count from 1, so 0 and 3 are outside a two-dimensional array.
    EXPECT_THROW(VarArrayLowBound(a, 0), EVariantBadIndexError);
    EXPECT_THROW(VarArrayHighBound(a, 3), EVariantBadIndexError);

    Variant scalar(5);
    // A scalar reports 0 dimensions, yet asking it for bounds or elements raises the not-array
    // error.
    EXPECT_EQ(VarArrayDimCount(scalar), 0);
    EXPECT_EQ(MessageOf([&] { scalar.GetElement({0}); }), "Variant is not an array");
    EXPECT_THROW(scalar.PutElement({0}, 1), EVariantNotArrayError);
    EXPECT_THROW(VarArrayLowBound(scalar, 1), EVariantNotArrayError);
    EXPECT_THROW(scalar.ArrayData(), EVariantNotArrayError);
    EXPECT_EQ(scalar, 5);
}

TEST(VariantArrayTest, SeventeenDimensionsAreCreatedAndWalked) {
    constexpr int kDims = 17;
    std::vector<TVarArrayBound> bounds;
    // Dimension d spans d-1..d, so 17 dimensions of 2 give 2^17 = 131072 elements.
    for (int d = 0; d < kDims; ++d) bounds.push_back({d - 1, d}); // two values per dimension, varied lows
    Variant a = VarArrayCreate(bounds, varInteger);
    ASSERT_EQ(VarArrayDimCount(a), kDims);
    ASSERT_EQ(a.ArrayElementCount(), std::size_t{1} << kDims);
    for (int d = 0; d < kDims; ++d) {
        EXPECT_EQ(VarArrayLowBound(a, d + 1), d - 1);
        EXPECT_EQ(VarArrayHighBound(a, d + 1), d);
    }

    // Odometer walk with the last index fastest; each element gets its visit number.
    auto walk = [&](auto&& visit) {
        std::vector<Integer> idx(kDims);
        // Every index starts at its dimension's low bound, d - 1.
        for (int d = 0; d < kDims; ++d) idx[static_cast<std::size_t>(d)] = d - 1;
        for (Integer n = 0;; ++n) {
            visit(idx, n);
            int d = kDims - 1;
            // An index at its high bound, d, wraps to its low bound, and the carry moves to the
            // next slower dimension.
            while (d >= 0 && idx[static_cast<std::size_t>(d)] == d) {
                idx[static_cast<std::size_t>(d)] = d - 1;
                --d;
            }
            // Every index wrapped at once, so all 2^17 combinations have been visited.
            if (d < 0) break;
            ++idx[static_cast<std::size_t>(d)];
        }
    };
    walk([&](const std::vector<Integer>& idx, Integer n) { a.PutElement(idx, n); });
    Integer visited = 0;
    walk([&](const std::vector<Integer>& idx, Integer n) {
        if (a.GetElement(idx).AsInteger() == n) ++visited;
    });
    EXPECT_EQ(visited, 1 << kDims);

    // Raw order has the first index fastest: element (1, 0, ..., 0) relative to the lows is second.
    std::vector<Integer> second(kDims);
    for (int d = 0; d < kDims; ++d) second[static_cast<std::size_t>(d)] = d - 1;
    // Only the first index is one above its low, making this the second element in memory.
    second[0] = 0;
    Integer raw[2];
    std::memcpy(raw, a.ArrayData(), sizeof raw);
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[1], a.GetElement(second).AsInteger());
    // The walk's last index is fastest, so raising the first index by one is 2^16 visits later: 1
    // << 16.
    EXPECT_EQ(raw[1], 1 << (kDims - 1));
}

TEST(VariantArrayTest, TypedRawBytesHaveTheFirstIndexFastest) {
    // Three values of i by two of j give six 4-byte elements.
    Variant a = VarArrayCreate({{0, 2}, {5, 6}}, varInteger);
    EXPECT_EQ(a.ElementSize(), 4u);
    for (Integer i = 0; i <= 2; ++i)
        for (Integer j = 5; j <= 6; ++j) a.PutElement({i, j}, 100 * i + j);
    // Memory order runs i fastest: (0,5), (1,5), (2,5), (0,6) and so on, holding 100*i + j.
    const std::int32_t expected[6] = {5, 105, 205, 6, 106, 206};
    std::int32_t raw[6];
    std::memcpy(raw, a.ArrayData(), sizeof raw);
    EXPECT_TRUE(std::equal(std::begin(raw), std::end(raw), std::begin(expected)));

    // Writing through ArrayData is seen by GetElement.
    const std::int32_t seven = 7;
    // The flat position is (i - 0) + 3 * (j - 5), so offset 4 is element (1, 6).
    std::memcpy(static_cast<unsigned char*>(a.ArrayData()) + 4 * sizeof seven, &seven, sizeof seven);
    EXPECT_EQ(a.GetElement({1, 6}), 7);
    EXPECT_EQ(a.GetElement({1, 6}).VarType(), varInteger);
}

TEST(VariantArrayTest, TypedElementsAreStoredInTheirNativeForm) {
    struct Case {
        TVarType type;
        std::size_t size;
        Variant put;
        std::vector<unsigned char> bytes; // little-endian host
    };
    const Case cases[] = {
        {varBoolean, 2, Variant(true), {0xFF, 0xFF}},
        {varSmallint, 2, Variant(-2), {0xFE, 0xFF}},
        {varByte, 1, Variant("200"), {200}},
        {varShortInt, 1, Variant(-1), {0xFF}},
        {varWord, 2, Variant(0x1234), {0x34, 0x12}},
        {varLongWord, 4, Variant(Int64{0xFFFFFFFF}), {0xFF, 0xFF, 0xFF, 0xFF}},
        {varInt64, 8, Variant(Int64{1} << 40), {0, 0, 0, 0, 0, 1, 0, 0}},
        {varCurrency, 8, Variant(1), {0x10, 0x27, 0, 0, 0, 0, 0, 0}},
        {varSingle, 4, Variant(1.0), {0, 0, 0x80, 0x3F}},
        {varDouble, 8, Variant(1), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {varDate, 8, Variant(2), {0, 0, 0, 0, 0, 0, 0, 0x40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VarTypeName(c.type));
        // A two-element array of each type; element 1 is written and element 0 is left as created.
        Variant a = VarArrayCreate({{0, 1}}, c.type);
        EXPECT_EQ(a.VarType(), varArray | c.type);
        ASSERT_EQ(a.ElementSize(), c.size);
        // The value is converted to the array's element type on the way in, e.g. the text "200"
        // into a Byte.
        a.PutElement({1}, c.put);
        const auto* raw = static_cast<const unsigned char*>(a.ArrayData());
        for (std::size_t k = 0; k < c.size; ++k) EXPECT_EQ(raw[k], 0) << "element 0 starts zeroed";
        // The expected bytes are compared at offset c.size, which is where element 1 starts.
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), raw + c.size));
        Variant back = a.GetElement({1});
        EXPECT_EQ(back.VarType(), c.type);
        // The value read back must equal the value put in after the same conversion, not the
        // original Variant.
        EXPECT_EQ(VarCompareValue(back, VarAsType(c.put, c.type)), vrEqual);
    }

    Variant texts = VarArrayCreate({{0, 1}}, varString);
    // Elements of a varString array already have String type before any write.
    EXPECT_EQ(texts.GetElement({0}).VarType(), varString);
    // A number stored into a String array is kept as its text, "42".
    texts.PutElement({1}, 42);
    EXPECT_EQ(texts.GetElement({1}).VarType(), varString);
    EXPECT_EQ(texts.GetElement({1}).AsString(), "42");
    Variant wide = VarArrayCreate({{0, 0}}, varOleStr);
    wide.PutElement({0}, "x");
    EXPECT_EQ(wide.GetElement({0}).VarType(), varOleStr);
}

TEST(VariantArrayTest, FailedPutElementChangesNothing) {
    Variant ints = VarArrayCreate({{0, 2}}, varInteger);
    ints.PutElement({1}, 5);
    // Snapshot of all three 4-byte Integer elements (12 bytes) before the failing writes.
    const std::vector<unsigned char> before(static_cast<const unsigned char*>(ints.ArrayData()),
                                            static_cast<const unsigned char*>(ints.ArrayData()) + 12);
    EXPECT_THROW(ints.PutElement({1}, "abc"), EVariantTypeCastError);
    EXPECT_THROW(ints.PutElement({1}, 3e10), EVariantTypeCastError);
    EXPECT_THROW(ints.PutElement({1}, Null()), EVariantTypeCastError);
    // An array cannot be stored into an Integer element and raises a cast error, not an index
    // error.
    EXPECT_THROW(ints.PutElement({1}, VarArrayOf({1})), EVariantTypeCastError);
    EXPECT_THROW(ints.PutElement({3}, 9), EVariantBadIndexError);
    EXPECT_THROW(ints.PutElement({1, 0}, 9), EVariantBadIndexError);
    const auto* after = static_cast<const unsigned char*>(ints.ArrayData());
    // No failed write, whether a cast or an index error, left a partial change in the raw bytes.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after));
    EXPECT_EQ(ints.GetElement({1}), 5);

    Variant texts = VarArrayCreate({{0, 0}}, varString);
    texts.PutElement({0}, "kept");
    // Null and Unknown cannot become text, so the stored "kept" survives.
    EXPECT_THROW(texts.PutElement({0}, Null()), EVariantTypeCastError);
    EXPECT_THROW(texts.PutElement({0}, Variant::FromUnknown(nullptr)), EVariantTypeCastError);
    EXPECT_EQ(texts.GetElement({0}).AsString(), "kept");
}

TEST(VariantArrayTest, CreateRejectsImpossibleShapes) {
    // 64 dimensions of one element each are accepted, giving a single element.
    std::vector<TVarArrayBound> dims64(64, TVarArrayBound{0, 0});
    Variant big = VarArrayCreate(dims64, varByte);
    EXPECT_EQ(VarArrayDimCount(big), 64);
    EXPECT_EQ(big.ArrayElementCount(), 1u);

    std::vector<TVarArrayBound> dims65(65, TVarArrayBound{0, 0});
    // 64 dimensions of two each give 2^64 elements, too many to count in std::size_t.
    std::vector<TVarArrayBound> wide64(64, TVarArrayBound{0, 1}); // 2^64 elements
    EXPECT_EQ(MessageOf([&] { VarArrayCreate(dims65, varByte); }), "Error creating variant or safe array");
    EXPECT_THROW(VarArrayCreate(wide64, varByte), EVariantArrayCreateError);
    EXPECT_THROW(VarArrayCreate(std::span<const TVarArrayBound>(), varVariant), EVariantArrayCreateError);
    // A high bound two below the low raises; one below (an empty dimension, further down) is
    // allowed.
    EXPECT_THROW(VarArrayCreate({{0, -2}}, varVariant), EVariantArrayCreateError);
    // The full Integer range in one dimension is refused as well.
    EXPECT_THROW(VarArrayCreate({{std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()}}, varByte),
                 EVariantArrayCreateError);
    // Array creation refuses each of these element types, including one that already has the array
    // flag and codes that have no name.
    for (TVarType t : {varEmpty, varNull, TVarType(varArray | varInteger), TVarType(0x00FF), TVarType(0x000A)})
        EXPECT_THROW(VarArrayCreate({{0, 1}}, t), EVariantArrayCreateError) << VarTypeName(t);

    // An empty dimension is a valid array without elements.
    Variant none = VarArrayCreate({{5, 4}}, varInteger);
    EXPECT_EQ(none.ArrayElementCount(), 0u);
    EXPECT_THROW(none.GetElement({5}), EVariantBadIndexError);
}

TEST(VariantArrayTest, ArrayOfIsOneDimensionalFromZero) {
    // VarArrayOf builds one dimension from 0, so five items give bounds 0..4.
    Variant a = VarArrayOf({1, "two", 3.5, Null(), VarArrayOf({4, 5})});
    EXPECT_EQ(a.VarType(), varArray | varVariant);
    EXPECT_EQ(VarArrayDimCount(a), 1);
    EXPECT_EQ(VarArrayLowBound(a, 1), 0);
    EXPECT_EQ(VarArrayHighBound(a, 1), 4);
    EXPECT_EQ(a.GetElement({1}).AsString(), "two");
    EXPECT_TRUE(a.GetElement({3}).IsNull());
    EXPECT_EQ(a.GetElement({4}).GetElement({1}), 5);
    // Elements are stored as whole Variant objects, so ArrayData can be read as Variant*.
    EXPECT_EQ(a.ElementSize(), sizeof(Variant));
    EXPECT_EQ(static_cast<const Variant*>(a.ArrayData())[2], 3.5);

    Variant empty = VarArrayOf({});
    // An empty list gives low 0 and high -1.
    EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
    EXPECT_EQ(empty.ArrayElementCount(), 0u);
}

} // namespace
