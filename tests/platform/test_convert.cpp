// Format, number texts, FormatFloat, date-time values and texts, and the settings they follow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/convert.h"

using namespace plat;

namespace {

// Runs fn, expects EConvertError and returns its message.
template <class Fn> std::string ConvertErrorOf(Fn fn) {
    // Only EConvertError is caught here; any other exception leaves the helper, and gtest reports
    // it as an uncaught exception in the test.
    try {
        fn();
    } catch (const EConvertError& e) {
        return e.Message;
    }
    // This is reached only when fn returns normally. ADD_FAILURE records a non-fatal failure, and
    // the empty string returned makes the caller's message comparison fail as well.
    ADD_FAILURE() << "no EConvertError";
    return {};
}

// Starts from the defaults so that only the two separators differ. Tests pass it as an explicit
// argument and never install it globally, which TearDown would notice.
TFormatSettings CommaDecimals() {
    TFormatSettings fs = DefaultFormatSettings();
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    return fs;
}

// Every test leaves the process-wide settings as the defaults it found.
class Convert : public ::testing::Test {
protected:
    // Compares three fields of the process-wide settings with the defaults: the decimal separator,
    // the date separator and the short date format. A test that changed any other field would pass
    // this check.
    void TearDown() override {
        const TFormatSettings& now = FormatSettings();
        const TFormatSettings& def = DefaultFormatSettings();
        EXPECT_EQ(now.DecimalSeparator, def.DecimalSeparator);
        EXPECT_EQ(now.DateSeparator, def.DateSeparator);
        EXPECT_EQ(now.ShortDateFormat, def.ShortDateFormat);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Format

TEST_F(Convert, FormatSpecifiers) {
    // %.8x zero-pads the hex digits to eight and writes them in uppercase, so 255 becomes
    // 000000FF.
    EXPECT_EQ(Format("%s:%d [$%.8x]", "db", 5, 255), "db:5 [$000000FF]");
    // On %x the precision sets the digit count. The eight digits already fill the width of 8, so
    // left-justifying adds no spaces.
    EXPECT_EQ(Format("%-8.8x|", 0xAB), "000000AB|");
    // A precision with no digits means zero decimals. The 14-digit value prints exactly.
    EXPECT_EQ(Format("%.f", 12345678901234.0), "12345678901234");
    EXPECT_EQ(Format("%x %X", 0xabcdef, 10), "ABCDEF A");
    // On %d the precision zero-pads after the sign, so -12 at .5 gives -00012. The 0 in %05d only
    // acts as width 5 and pads with spaces.
    EXPECT_EQ(Format("%.5d|%5d|%-5d|%05d", -12, 42, 42, 7), "-00012|   42|42   |    7");
    // Both 64-bit extremes go through %d, and the unsigned maximum prints as an unsigned number
    // rather than as -1.
    EXPECT_EQ(Format("%d %d", std::numeric_limits<Int64>::min(), std::numeric_limits<UInt64>::max()),
              "-9223372036854775808 18446744073709551615");
    // Negative values in %u and %x show the two's complement at the argument's own width.
    EXPECT_EQ(Format("%u %x %x %x", -1, -1, Int64{-1}, static_cast<ShortInt>(-1)),
              "4294967295 FFFFFFFF FFFFFFFFFFFFFFFF FF");
    // Byte and Word are accepted as integers by both %d and %u.
    EXPECT_EQ(Format("%d %u", Byte{200}, Word{65535}), "200 65535");
    // std::string, string_view and char pointers all satisfy %s. The precision truncates, so
    // "ghijk" at .2 gives gh.
    EXPECT_EQ(Format("%s|%5s|%-5s|%.2s", std::string("ab"), std::string_view("cd"), "ef", "ghijk"),
              "ab|   cd|ef   |gh");
    // The wide string is written out as UTF-8, and a plain char prints as one character under %s.
    EXPECT_EQ(Format("%s %s", WideString(u"caf\u00E9"), 'c'), "caf\xC3\xA9 c");
    // %% yields one literal percent sign, and a null char pointer prints as nothing.
    EXPECT_EQ(Format("100%% of %s", static_cast<const char*>(nullptr)), "100% of ");
    EXPECT_EQ(Format("no specifiers"), "no specifiers");
    // Each * takes the next argument in order. Here 4 is the width for 7, 3 the left-justified
    // width for 8, and 1 the precision for 2.25, which rounds away from zero to 2.3.
    EXPECT_EQ(Format("%*d|%-*d|%.*f", 4, 7, 3, 8, 1, 2.25), "   7|8  |2.3");
    // "n:" selects argument n, and a later plain specifier continues from n+1. %1:s gives b, %0:s
    // gives a, and the final %s reads index 1, which is b again.
    EXPECT_EQ(Format("%1:s %0:s %s", "a", "b", "c"), "b a b");
    EXPECT_EQ(Format("%d", 1, 2, 3), "1"); // extra arguments are ignored
    // Specifier letters are matched without regard to case.
    EXPECT_EQ(Format("%D %S", 3, "s"), "3 s");
}

TEST_F(Convert, FormatFloatingSpecifiers) {
    // Without a precision, %f uses two decimals.
    EXPECT_EQ(Format("%f", 2.0), "2.00");
    EXPECT_EQ(Format("%.0f %.0f %.0f", 0.5, 2.5, -2.5), "1 3 -3"); // halves away from zero
    EXPECT_EQ(Format("%.2f", 1.005), "1.01"); // 1.00499999999999989... is 1.00500000000000 at 15 digits
    // A negative value that rounds to zero prints without a minus sign.
    EXPECT_EQ(Format("%.3f", -0.0004), "0.000");
    EXPECT_EQ(Format("%8.3f|%-8.1f|", 3.14159, -1.0), "   3.142|-1.0    |");
    // Without a precision, %e gives 15 significant digits and a signed three-digit exponent.
    EXPECT_EQ(Format("%e", 1234.5), "1.23450000000000E+003");
    // For %e the precision counts significant digits, not decimals, so .3 turns 1234.5 into
    // 1.23E+003.
    EXPECT_EQ(Format("%.3e %.3e %e", 1234.5, -0.00012345, 0.0), "1.23E+003 -1.23E-004 0.00000000000000E+000");
    // %g gives the short general form with a bare exponent. At .3, 1234.5 needs four integer
    // digits, which is more than three, so it switches to 1.23E3.
    EXPECT_EQ(Format("%g %g %g %.3g", 0.1, 1e20, 1234.5, 1234.5), "0.1 1E20 1234.5 1.23E3");
    // %n groups thousands and defaults to two decimals. At .0, -1234567.5 rounds away from zero to
    // -1,234,568.
    EXPECT_EQ(Format("%n %.0n %n", 1234567.891, -1234567.5, 12.0), "1,234,567.89 -1,234,568 12.00");
    // Under %f, infinities and NaN print as uppercase words.
    EXPECT_EQ(Format("%f %f %f", std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::nan("")),
              "INF -INF NAN");
    // float and Currency are both accepted by %f. Raw 123456 is 12.3456, which gives 12.35 at two
    // decimals.
    EXPECT_EQ(Format("%.2f %f", 1.5f, Currency::FromRaw(123456)), "1.50 12.35");
    // Digits past the fifteenth significant one come out as zeros. So the long double product,
    // which is beyond double range, prints as 1 followed by 310 zeros.
    EXPECT_EQ(Format("%.1f", 1e300L * 1e10L), "1" + std::string(310, '0') + ".0");
}

TEST_F(Convert, FormatFollowsTheSettingsItIsGiven) {
    TFormatSettings fs = CommaDecimals();
    // The settings supply the decimal separator for f, n, g and e, and the thousand separator for
    // n, so 1234.5 becomes 1.234,50.
    EXPECT_EQ(Format(fs, "%.1f %n %g %e", 1.5, 1234.5, 0.25, 1.0), "1,5 1.234,50 0,25 1,00000000000000E+000");
    // Without a settings argument the global defaults apply, which shows the earlier call changed
    // nothing global.
    EXPECT_EQ(Format("%.1f", 1.5), "1.5");
}

TEST_F(Convert, FormatRejectsMissingWrongAndUnknown) {
    // The message quotes the whole format string, not just the specifier at fault.
    EXPECT_EQ(ConvertErrorOf([] { Format("%d", "x"); }), "Format '%d' invalid or incompatible with argument");
    // A missing argument produces the same message as a mismatched one.
    EXPECT_EQ(ConvertErrorOf([] { Format("%s and %d", "a"); }),
              "Format '%s and %d' invalid or incompatible with argument");
    // Unary + turns each captureless lambda into a plain function pointer, so the braced list
    // deduces one initializer_list element type.
    const auto bad = {
        +[] { Format("%s", 5); },      +[] { Format("%f", 5); },    +[] { Format("%d", 1.5); },
        +[] { Format("%d", true); },   +[] { Format("%q", 1); },    +[] { Format("50%"); },
        +[] { Format("%5", 1); },      +[] { Format("%.2"); },      +[] { Format("%*d", "x", 1); },
        +[] { Format("%3:d", 1, 2); }, +[] { Format("%p", 1); },    +[] { Format("%x", "ff"); },
        +[] { Format("%d"); },         +[] { Format("%s", u'x'); },
    };
    // Each call must throw. The list covers type mismatches for s, f, d and x, bool and char16_t
    // arguments, the unknown letters q and p, a trailing or incomplete specifier, a non-integer
    // for *, and an index past the last argument.
    for (auto fn : bad) EXPECT_THROW(fn(), EConvertError);
}

// ---------------------------------------------------------------------------------------------------------
// Integers

TEST_F(Convert, IntegerTexts) {
    // Int64's minimum has no positive counterpart, so this checks that conversion does not negate
    // it and overflow.
    EXPECT_EQ(IntToStr(std::numeric_limits<Int64>::min()), "-9223372036854775808");
    EXPECT_EQ(IntToStr(std::numeric_limits<Int64>::max()), "9223372036854775807");
    EXPECT_EQ(IntToStr(0), "0");
    // The digit count is a minimum: 255 pads to 00FF, but ABCDE is not cut down to 2 digits.
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0xABCDE, 2), "ABCDE");
    // Negative values show two's complement at the argument's width: eight F for an int and
    // sixteen for an Int64.
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(Int64{-1}, 2), "FFFFFFFFFFFFFFFF");
    // A count of 0 gives exactly the digits needed.
    EXPECT_EQ(IntToHex(Word{0x1F}, 0), "1F");
}

TEST_F(Convert, StrToIntAcceptsDecimalAndHexWithSign) {
    // Leading spaces and tabs are skipped, and a sign may precede a $ or 0x prefix. Hex reads as a
    // 32-bit pattern, so $FFFFFFFF is -1, while decimal 2147483648 is refused.
    const std::pair<const char*, Integer> good[] = {
        {"12", 12},
        {" 12", 12},
        {"\t-12", -12},
        {"+7", 7},
        {"$FF", 255},
        {"0x1f", 31},
        {"0X1F", 31},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<Integer>::min()},
        {"$FFFFFFFF", -1},
        {"$7FFFFFFF", 2147483647},
        {"007", 7},
    };
    for (const auto& [text, value] : good) EXPECT_EQ(StrToInt(text), value) << text;

    // Trailing space is refused even though leading space is skipped. Also refused are a bare sign
    // or prefix, a doubled sign, hex wider than 32 bits, fractions, exponents and non-ASCII bytes.
    const char* bad[] = {"12 ", "",   " ",   "+",   "-",          "2147483648", "-2147483649", "12a",
                         "$",   "0x", "--1", "1 2", "$100000000", "1.0",        "1e3",         "\xEF\xBC\x91"};
    for (const char* text : bad) {
        // The message quotes the input text verbatim.
        EXPECT_EQ(ConvertErrorOf([&] { StrToInt(text); }), std::string("'") + text + "' is not a valid integer value");
        // Sentinel 99 checks that TryStrToInt leaves its output alone on failure.
        Integer v = 99;
        EXPECT_FALSE(TryStrToInt(text, v)) << text;
        EXPECT_EQ(v, 99);
        EXPECT_EQ(StrToIntDef(text, -5), -5);
    }
    EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<Int64>::max());
    EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<Int64>::min());
    // The 64-bit reader wraps hex the same way: sixteen F give -1, and a seventeenth digit is
    // refused.
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(StrToInt64("4294967296"), Int64{4294967296});
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    EXPECT_THROW(StrToInt64("$10000000000000000"), EConvertError);
    EXPECT_EQ(StrToInt64Def("x", 3), 3);
}

// ---------------------------------------------------------------------------------------------------------
// Floating values

TEST_F(Convert, FloatToStrGivesFifteenDigitsGeneral) {
    // Fifteen significant digits. The cases show plain notation from 0.00001 up to 15 integer
    // digits, and E form with no plus sign or padding outside that range. 999999999999999.9 rounds
    // up to 1E15 and so takes E form, and negative zero prints as 0.
    const std::pair<long double, const char*> cases[] = {
        {0.1, "0.1"},
        {1e20, "1E20"},
        {1.5e-7, "1.5E-7"},
        {0, "0"},
        {-0.0, "0"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {1e-5, "0.00001"},
        {9.99e-6, "9.99E-6"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {999999999999999.9, "1E15"},
        {123456789012345678.0, "1.23456789012346E17"},
        {-1.25e-300, "-1.25E-300"},
        {12345.678L, "12345.678"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {std::nan(""), "NAN"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FloatToStr(value), text);
    // The settings overload only swaps the decimal separator here.
    EXPECT_EQ(FloatToStr(1.5, CommaDecimals()), "1,5");
}

TEST_F(Convert, FormatFloatPatterns) {
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    // 0 forces a digit, # prints one only if needed, a comma turns on grouping, and ; separates
    // positive, negative and zero sections. E+ or E- adds an exponent padded to the count of zeros
    // after it, and quoted text is copied literally. A negative section supplies its own sign. Two
    // integer zeros before E make 1234.5 become 12.3E+2. Digits flow across the literal in
    // 000-000, and an empty pattern falls back to the general form.
    const Case cases[] = {
        {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0.00", -1234567.891, "-1,234,567.89"},
        {"#,##0", 999.6, "1,000"},
        {"0.00;(0.00)", -1.25, "(1.25)"},
        {"0.00;(0.00)", 1.25, "1.25"},
        {"0.00", -1.25, "-1.25"},
        {"0.00", 0.125, "0.13"}, // halves away from zero
        {"0.00", -0.125, "-0.13"},
        {"0.00", 1.005, "1.01"}, // rounded to 15 digits first
        {"#.##", 0.5, ".5"},
        {"0.##", 1, "1"},
        {"0.0#", 1.5, "1.5"},
        {"0.0#", 1.555, "1.56"},
        {"000", 7, "007"},
        {"0", 1234.5, "1235"},
        {"#", 0, ""},
        {"0", 1e20, "100000000000000000000"},
        {"0.00", 1e-20, "0.00"},
        {"0.00;-0.00;zero", 0, "zero"},
        {"0.00;;zero", -0.001, "zero"}, // rounds to zero: the zero section
        {"0.0", -0.04, "0.0"},          // ... and no minus without one
        {"0.00;(0.00);", 0, "0.00"},    // an empty zero section uses the first
        {"0.00E+00", 1234.5, "1.23E+03"},
        {"0.00E+00", -0.0012345, "-1.23E-03"},
        {"0.00E-00", 0.0012345, "1.23E-03"},
        {"0.00E-00", 1234.5, "1.23E03"},
        {"00.0E+0", 1234.5, "12.3E+2"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0.0##E+000", 1e100, "1.0E+100"},
        {"'$'#,##0.00", -5, "-$5.00"},
        {"0 'kg'", 12, "12 kg"},
        {"\"x;y\"0", 3, "x;y3"},
        {"000-000", 12345, "012-345"},
        {"#,##0.00 \"total\"", 1e6, "1,000,000.00 total"},
        {"'no digits'", 5, "no digits"},
        {"", 2.5, "2.5"},
    };
    // Streaming the pattern and value makes each failing case name itself.
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value), c.text) << c.format << " " << c.value;
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, CommaDecimals()), "1.234,50");
    // NaN and infinity ignore the pattern and print as words.
    EXPECT_EQ(FormatFloat("0.00", std::nan("")), "NAN");
    EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
}

TEST_F(Convert, StrToFloatReadsPlainDecimalTexts) {
    // Surrounding spaces, a sign, a leading or trailing point and either exponent case are
    // accepted. Underflow to 1e-99999 yields 0, and 1e4000 fits an Extended.
    const std::pair<const char*, long double> good[] = {
        {"1.5", 1.5L}, {" -2.5e3 ", -2500.0L}, {"+.5", 0.5L},      {"5.", 5.0L},        {"1E-2", 0.01L}, {"0", 0.0L},
        {"007", 7.0L}, {"1e+2", 100.0L},       {"1e-99999", 0.0L}, {"1e4000", 1e4000L}, {"0.1", 0.1L},
    };
    for (const auto& [text, value] : good) EXPECT_EQ(StrToFloat(text), value) << text;

    // Refused: comma or grouping under the default settings, hex, inf and nan words, a lone point
    // or sign, an incomplete exponent, trailing junk, and the overflow 1e999999.
    const char* bad[] = {"1,5",  "",    " ",   "e5",  "1e", "1e+", "1.2.3",   "1 000", "1e999999",
                         "0x10", "inf", "nan", "--1", ".",  "-",   "1,000.5", "1.5x"};
    for (const char* text : bad) {
        EXPECT_EQ(ConvertErrorOf([&] { StrToFloat(text); }),
                  std::string("'") + text + "' is not a valid floating point value");
        // Sentinel 7 checks that the Extended output is untouched on failure.
        Extended v = 7;
        EXPECT_FALSE(TryStrToFloat(text, v)) << text;
        EXPECT_EQ(v, 7);
    }
    // Under CommaDecimals the comma is the decimal point, and "." is refused rather than skipped
    // as a thousand separator.
    EXPECT_EQ(StrToFloat("1,5", CommaDecimals()), 1.5L);
    EXPECT_THROW(StrToFloat("1.5", CommaDecimals()), EConvertError);
    // The double overload checks range against double rather than Extended.
    double d = 7;
    EXPECT_FALSE(TryStrToFloat("1e400", d)); // beyond double, though an Extended holds it
    EXPECT_EQ(d, 7);
    EXPECT_TRUE(TryStrToFloat("0.1", d));
    EXPECT_EQ(d, 0.1);
}

TEST_F(Convert, CurrToStrIsShortestWithUpToFourDecimals) {
    // Raw units are ten-thousandths: 125000 is 12.5000, and the trailing zeros are dropped to give
    // 12.5.
    EXPECT_EQ(CurrToStr(Currency::FromRaw(125000)), "12.5");
    EXPECT_EQ(CurrToStr(Currency::FromRaw(-1)), "-0.0001");
    EXPECT_EQ(CurrToStr(Currency::FromRaw(0)), "0");
    EXPECT_EQ(CurrToStr(Currency::FromRaw(1000000)), "100");
    // Int64's minimum prints exactly, with all four decimals.
    EXPECT_EQ(CurrToStr(Currency::FromRaw(std::numeric_limits<Int64>::min())), "-922337203685477.5808");
    EXPECT_EQ(CurrToStr(Currency::FromRaw(123456), CommaDecimals()), "12,3456");
}

// ---------------------------------------------------------------------------------------------------------
// Date-time values

TEST_F(Convert, DayNumbersAnchorOnTheServerEpoch) {
    // Date-times count days with 30 Dec 1899 as day 0 and earlier days negative, so 17 Nov 1858 is
    // -15018.
    EXPECT_EQ(EncodeDate(1858, 11, 17), -15018);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    // Time-stamp dates count 1 Jan 0001 as day 1, which puts date-time day 0 at 693594.
    EXPECT_EQ(DateTimeToTimeStamp(0).Date, 693594);
    // Server day 51544 is 1 Jan 2000: minus 15018 the date-time, plus 678576 the time-stamp date.
    EXPECT_EQ(51544 - 15018, EncodeDate(2000, 1, 1));
    EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(2000, 1, 1)).Date, 51544 + 678576);
    EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1, 1, 1)).Date, 1);
    // Numbering runs from Sunday as 1 to Saturday as 7.
    EXPECT_EQ(DayOfWeek(EncodeDate(2000, 1, 1)), 7); // Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3); // Tuesday
}

TEST_F(Convert, EveryDateEncodesAndDecodesBack) {
    // expected starts at the first supported date and grows by one per day, so any gap or repeated
    // day number shows.
    TDateTime expected = EncodeDate(1, 1, 1);
    Word weekday = DayOfWeek(expected);
    // Some 3.65 million days: plain checks, one report at the first mismatch.
    for (Word y = 1; y <= 9999; ++y) {
        for (Word m = 1; m <= 12; ++m) {
            // Bounding by DaysInAMonth makes the loop visit every leap day, and the encoded value
            // must equal the running counter.
            for (Word d = 1; d <= DaysInAMonth(y, m); ++d) {
                TDateTime v = 0;
                Word yy = 0, mm = 0, dd = 0;
                bool encoded = TryEncodeDate(y, m, d, v);
                DecodeDate(v < 0 ? v - 0.5 : v + 0.5, yy, mm, dd); // noon: the integer part is the day
                // FAIL returns from the test at the first mismatch, so a systematic error yields
                // one report instead of millions.
                if (!encoded || v != expected || yy != y || mm != m || dd != d || DayOfWeek(v) != weekday) {
                    FAIL() << y << "-" << m << "-" << d << ": " << v << " decodes as " << yy << "-" << mm << "-" << dd;
                }
                // 7 % 7 + 1 is 1, so Saturday is followed by Sunday.
                weekday = static_cast<Word>(weekday % 7 + 1);
                expected += 1;
            }
        }
    }
    // Century rule: 1900 is not a leap year, while 2000 and 2024 are.
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(1900, 2), 28);
    EXPECT_EQ(DaysInAMonth(2000, 2), 29);
}

TEST_F(Convert, NegativeDateTimesKeepTheDayInTheIntegerPart) {
    Word h = 0, n = 0, s = 0, ms = 0, y = 0, m = 0, d = 0;
    // The integer part -1 is the day, and the fraction .25 is read as a positive 06:00 rather than
    // as day -2 plus 0.75.
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_TRUE(h == 6 && n == 0 && s == 0 && ms == 0);
    DecodeDate(-1.25, y, m, d);
    EXPECT_TRUE(y == 1899 && m == 12 && d == 29);
    TTimeStamp ts = DateTimeToTimeStamp(-1.25);
    // Day -1 maps to 693594 - 1, with the time given in milliseconds.
    EXPECT_EQ(ts.Date, 693593);
    EXPECT_EQ(ts.Time, 6 * 3600000);
    EXPECT_EQ(TimeStampToDateTime(ts), -1.25);
    // The integer part of -0.25 truncates to 0, so it is the same day as 0.25.
    EXPECT_EQ(DateTimeToTimeStamp(-0.25).Date, 693594); // day 0 at 06:00
    EXPECT_EQ(DateTimeToTimeStamp(-0.25).Time, 6 * 3600000);
}

TEST_F(Convert, EncodeRefusesImpossibleValues) {
    EXPECT_EQ(ConvertErrorOf([] { EncodeDate(2023, 2, 29); }), "Invalid argument to date encode");
    EXPECT_EQ(ConvertErrorOf([] { EncodeTime(24, 0, 0, 0); }), "Invalid argument to time encode");
    // Years outside 1..9999, months outside 1..12, day 0, 31 April, and 29 February in 2023 and in
    // the century year 1900.
    const Word dates[][3] = {{2023, 2, 29}, {0, 1, 1},     {10000, 1, 1}, {2024, 13, 1},
                             {2024, 0, 1},  {2024, 4, 31}, {2024, 1, 0},  {1900, 2, 29}};
    for (const auto& dt : dates) {
        TDateTime v = 42;
        EXPECT_FALSE(TryEncodeDate(dt[0], dt[1], dt[2], v)) << dt[0] << "-" << dt[1] << "-" << dt[2];
        EXPECT_EQ(v, 42);
    }
    // Each field is one past its maximum.
    const Word times[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}};
    for (const auto& t : times) {
        TDateTime v = 42;
        EXPECT_FALSE(TryEncodeTime(t[0], t[1], t[2], t[3], v));
        EXPECT_EQ(v, 42);
    }
    // 2024 is a leap year, so 29 February is the day before 1 March.
    EXPECT_EQ(EncodeDate(2024, 2, 29), EncodeDate(2024, 3, 1) - 1);
    // The time is a fraction of a day, so noon is 0.5.
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
}

TEST_F(Convert, TimeStampsRoundTripToTheMillisecond) {
    // Covers a typical moment, both ends of the date range including the last millisecond, a
    // negative value, and one millisecond after day 0.
    const TDateTime values[] = {EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 9, 42), EncodeDate(1, 1, 1),
                                EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999), -1.5, 0.001 / 86400};
    for (TDateTime v : values) {
        TTimeStamp ts = DateTimeToTimeStamp(v);
        // Going through a millisecond count and back must reproduce both fields exactly.
        TTimeStamp back = MSecsToTimeStamp(TimeStampToMSecs(ts));
        EXPECT_EQ(back.Date, ts.Date);
        EXPECT_EQ(back.Time, ts.Time);
        // Going through a TDateTime and back must also be exact, so the conversion rounds to the
        // nearest millisecond.
        TTimeStamp again = DateTimeToTimeStamp(TimeStampToDateTime(ts));
        EXPECT_EQ(again.Date, ts.Date);
        EXPECT_EQ(again.Time, ts.Time);
    }
    // The millisecond count is Date * 86400000 + Time: 2 days plus 1000.
    EXPECT_EQ(TimeStampToMSecs(TTimeStamp{1000, 2}), 2 * Int64{86400000} + 1000);
    // 23:59:59.9996 rounds into the next day.
    Word y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDateTime(EncodeDate(2024, 3, 5) + 0.9999999999, y, m, d, h, n, s, ms);
    // Rounding to the millisecond happens before the split, so the carry reaches the day.
    EXPECT_TRUE(y == 2024 && m == 3 && d == 6 && h == 0 && n == 0 && s == 0 && ms == 0);

    // Date 0 is refused because dates start at 1. The message shows Date and Time joined by a
    // point.
    EXPECT_EQ(ConvertErrorOf([] { TimeStampToDateTime(TTimeStamp{0, 0}); }), "'0.0' is not a valid timestamp");
    EXPECT_EQ(ConvertErrorOf([] {
                  // A Time of 86400000 is a whole day and out of range.
                  TimeStampToDateTime(TTimeStamp{86400000, 1});
              }),
              "'1.86400000' is not a valid timestamp");
    EXPECT_THROW(TimeStampToDateTime(TTimeStamp{-1, 5}), EConvertError);
    EXPECT_THROW(MSecsToTimeStamp(-1), EConvertError);
}

TEST_F(Convert, ClockGivesLocalDateAndTime) {
    // The clock is live, so only bounds and shapes are checked.
    TDateTime now = Now(), date = Date(), time = Time();
    EXPECT_GT(now, EncodeDate(2020, 1, 1));
    EXPECT_EQ(date, std::floor(date));
    EXPECT_GE(time, 0);
    EXPECT_LT(time, 1);
    EXPECT_LE(std::fabs(date - std::floor(now)), 1); // midnight may pass between the calls
}

// ---------------------------------------------------------------------------------------------------------
// Date-time texts

TEST_F(Convert, FormatDateTimeTokens) {
    // Tuesday, 5 March 2024 at 13:05:09.042.
    const TDateTime v = EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 9, 42);
    // Tokens ignore case. A / in the format becomes the date separator, while - stays as written.
    // AMPM gives 12-hour hours in uppercase, and am/pm and a/p keep their written case. z gives
    // unpadded milliseconds. c, ddddd, dddddd, t and tt expand to the settings' formats. Quoted
    // text and unknown letters are copied.
    const std::pair<const char*, const char*> cases[] = {
        {"dd.mm.yyyy", "05.03.2024"},
        {"d/m/yy", "5.3.24"},
        {"ddd dddd", "Tue Tuesday"},
        {"mmm mmmm", "Mar March"},
        {"DD-MM-YYYY", "05-03-2024"},
        {"hh:mm AMPM", "01:05 PM"},
        {"h:nn am/pm", "1:05 pm"},
        {"h:nn AM/PM", "1:05 PM"},
        {"h:nn a/p", "1:05 p"},
        {"hh:nn:ss.zzz", "13:05:09.042"},
        {"hh:nn:ss.z", "13:05:09.42"},
        {"c", "05.03.2024 13:05:09"},
        {"ddddd", "05.03.2024"},
        {"dddddd", "5 March 2024"},
        {"t", "13:05"},
        {"tt", "13:05:09"},
        {"'mm' mm", "mm 03"},
        {"\"at\" hh", "at 13"},
        {"yyyy-mm-dd", "2024-03-05"},
        {"hh mm", "13 05"},       // m after h is minutes
        {"hh nn mm", "13 05 03"}, // ... but not after n
        {"hh 'am/pm' nn", "13 am/pm 05"},
        {"x", "x"},
        {"", ""},
    };
    for (const auto& [format, text] : cases) EXPECT_EQ(FormatDateTime(format, v), text) << format;
    // In 12-hour form, 00:30 shows hour 12 AM and noon shows 12 PM.
    EXPECT_EQ(FormatDateTime("h:nn ampm", EncodeTime(0, 30, 0, 0)), "12:30 AM");
    EXPECT_EQ(FormatDateTime("h:nn ampm", EncodeTime(12, 0, 0, 0)), "12:00 PM");
    // A negative value takes its day from the integer part and 06:00 from the fraction, as
    // DecodeTime does.
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn", -1.25), "29.12.1899 06:00");
}

TEST_F(Convert, DateTimeTextsUseTheSettings) {
    const TDateTime day = EncodeDate(2024, 3, 5);
    EXPECT_EQ(DateToStr(day), "05.03.2024");
    EXPECT_EQ(DateTimeToStr(day), "05.03.2024"); // midnight: no time
    // One millisecond past midnight is enough to add the time, and the long time shows no
    // milliseconds.
    EXPECT_EQ(DateTimeToStr(day + EncodeTime(0, 0, 0, 1)), "05.03.2024 00:00:00");
    EXPECT_EQ(TimeToStr(EncodeTime(13, 5, 9, 0)), "13:05:09");

    TFormatSettings us = DefaultFormatSettings();
    us.ShortDateFormat = "mm/dd/yyyy";
    us.DateSeparator = '/';
    us.LongTimeFormat = "h:nn:ss ampm";
    EXPECT_EQ(DateToStr(day, us), "03/05/2024");
    // DateTimeToStr joins the short date and the long time with a space, and .75 is 18:00, which
    // shows as 6:00:00 PM.
    EXPECT_EQ(DateTimeToStr(day + 0.75, us), "03/05/2024 6:00:00 PM");
    EXPECT_EQ(TimeToStr(0.75, us), "6:00:00 PM");

    TFormatSettings loop = DefaultFormatSettings();
    loop.ShortDateFormat = "c"; // names itself: expansion stops
    loop.LongTimeFormat = "tt";
    // Self-naming formats must terminate instead of recursing.
    EXPECT_NO_THROW(FormatDateTime("c", day + 0.5, loop));
}

TEST_F(Convert, StrToDateFollowsTheDateOrder) {
    EXPECT_EQ(StrToDate("05.03.2024"), EncodeDate(2024, 3, 5));
    // Surrounding spaces, single-digit fields and a trailing separator are accepted.
    EXPECT_EQ(StrToDate(" 5.3.2024 "), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDate("5.3.2024."), EncodeDate(2024, 3, 5));
    // Two-digit years get a century: 24 becomes 2024 and 99 becomes 1999.
    EXPECT_EQ(StrToDate("5.3.24"), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDate("5.3.99"), EncodeDate(1999, 3, 5));
    EXPECT_EQ(StrToDate("29.12.1899"), -1);
    Word y = 0, m = 0, d = 0;
    // The current year from Date() is what a text without a year should get.
    DecodeDate(Date(), y, m, d);
    EXPECT_EQ(StrToDate("5.3"), EncodeDate(y, 3, 5));

    TFormatSettings us = DefaultFormatSettings();
    us.ShortDateFormat = "mm/dd/yyyy";
    us.DateSeparator = '/';
    // The field order follows ShortDateFormat, so mm/dd reads 05 as the month.
    EXPECT_EQ(StrToDate("05/03/2024", us), EncodeDate(2024, 5, 3));
    EXPECT_THROW(StrToDate("05/03/2024"), EConvertError); // the global settings are unchanged
    TFormatSettings iso = DefaultFormatSettings();
    // The year may come first.
    iso.ShortDateFormat = "yyyy-mm-dd";
    iso.DateSeparator = '-';
    EXPECT_EQ(StrToDate("2024-03-05", iso), EncodeDate(2024, 3, 5));
    TFormatSettings blank = DefaultFormatSettings();
    // A space works as the separator.
    blank.ShortDateFormat = "dd mm yyyy";
    blank.DateSeparator = ' ';
    EXPECT_EQ(StrToDate("05 03 2024", blank), EncodeDate(2024, 3, 5));

    // Refused: a lone number, day 32, 29 February in a non-leap year, trailing text or a time, the
    // wrong separator, a five-digit year, and an empty field.
    const char* bad[] = {"",      "5",        "32.1.2024",      "29.2.2023",    "5.3.2024x",
                         "a.b.c", "5-3-2024", "5.3.2024 12:00", "12345.1.2024", "5..2024"};
    for (const char* text : bad) {
        EXPECT_EQ(ConvertErrorOf([&] { StrToDate(text); }), std::string("'") + text + "' is not a valid date");
        TDateTime v = 42;
        EXPECT_FALSE(TryStrToDate(text, v));
        EXPECT_EQ(v, 42);
    }
}

TEST_F(Convert, DateFormatSettingsTakeFormatAndSeparatorFromTheFormat) {
    // A snapshot taken so the test can show that DateFormatSettings never writes the global
    // settings.
    const TFormatSettings before = FormatSettings();
    const struct {
        const char* format;
        char separator;
        const char* text;
        TDateTime expected;
    } cases[] = {
        {"mm/dd/yyyy", '/', "05/03/2024", EncodeDate(2024, 5, 3)},
        {"dd.mm.yyyy", '.', "05.03.2024", EncodeDate(2024, 3, 5)},
        {"yyyy-mm-dd", '-', "2024-03-05", EncodeDate(2024, 3, 5)},
        {"ddmmyyyy", '.', "05.03.2024", EncodeDate(2024, 3, 5)}, // no separator in the format: the base's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // The result copies the base, stores the format as ShortDateFormat, and takes
        // DateSeparator from the character between the format's fields.
        TFormatSettings settings = DateFormatSettings(c.format);
        EXPECT_EQ(settings.ShortDateFormat, c.format);
        EXPECT_EQ(settings.DateSeparator, c.separator);
        EXPECT_EQ(StrToDate(c.text, settings), c.expected);
    }
    TFormatSettings base = DefaultFormatSettings();
    base.DecimalSeparator = ',';
    // Fields not tied to the date come from the given base.
    EXPECT_EQ(DateFormatSettings("mm/dd/yyyy", base).DecimalSeparator, ',');
    EXPECT_EQ(FormatSettings().ShortDateFormat, before.ShortDateFormat);
    EXPECT_EQ(FormatSettings().DateSeparator, before.DateSeparator);
}

TEST_F(Convert, StrToTimeReadsHoursMinutesSecondsAndMarkers) {
    // The marker may follow or precede the time, in either case. 12 am is midnight, 12:30 PM stays
    // 12:30, and a lone hour with spaces is accepted.
    const std::pair<const char*, TDateTime> good[] = {
        {"13:05", EncodeTime(13, 5, 0, 0)},
        {"13:05:09", EncodeTime(13, 5, 9, 0)},
        {"13:05:09.042", EncodeTime(13, 5, 9, 42)},
        {"1:05 PM", EncodeTime(13, 5, 0, 0)},
        {"12:00 am", 0},
        {"12:30 PM", EncodeTime(12, 30, 0, 0)},
        {"PM 1:05", EncodeTime(13, 5, 0, 0)},
        {" 7 ", EncodeTime(7, 0, 0, 0)},
    };
    for (const auto& [text, value] : good) EXPECT_EQ(StrToTime(text), value) << text;
    // Refused: hour 24, a marker with hour 13 or 0, minute 60, a dangling colon or point, and an
    // unknown marker.
    const char* bad[] = {"24:00", "13 PM", "0 AM", "1:60", "x", "", "1:", "1:05:", "13:05:09.", "1:05 XM"};
    for (const char* text : bad) {
        EXPECT_EQ(ConvertErrorOf([&] { StrToTime(text); }), std::string("'") + text + "' is not a valid time");
        TDateTime v = 42;
        EXPECT_FALSE(TryStrToTime(text, v));
        EXPECT_EQ(v, 42);
    }
}

TEST_F(Convert, StrToDateTimeTakesDateTimeOrEither) {
    // The date and the time are separated by a space.
    EXPECT_EQ(StrToDateTime("05.03.2024 13:05:09"), EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 9, 0));
    EXPECT_EQ(StrToDateTime("05.03.2024"), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDateTime("13:05"), EncodeTime(13, 5, 0, 0));
    // Combines day -1 with 06:00 into -1.25, matching DecodeTime's reading.
    EXPECT_EQ(StrToDateTime("29.12.1899 06:00"), -1.25);
    const TDateTime v = EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 9, 0);
    // v has no milliseconds, since the long time format drops them, so the round trip is exact.
    EXPECT_EQ(StrToDateTime(DateTimeToStr(v)), v);
    EXPECT_EQ(ConvertErrorOf([] { StrToDateTime("05.03.2024 25:00"); }),
              "'05.03.2024 25:00' is not a valid date and time");
    TDateTime out = 42;
    // Sentinel 42 checks that a failed read leaves the output unchanged.
    EXPECT_FALSE(TryStrToDateTime("tomorrow", out));
    EXPECT_EQ(out, 42);
}
