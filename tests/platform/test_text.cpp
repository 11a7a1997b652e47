// Byte-string routines: blanks, ASCII case, the collation, 1-based positions, line breaks, UTF-8 surrogate-escape.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/text.h"

using namespace plat;

TEST(Text, TrimStripsBytesUpTo32AndNeverHighBytes) {
    struct Case {
        std::string in, both, left, right;
    };
    // Bytes 0 to 32 count as blanks, embedded NULs included, which is why some cases build the
    // string with an explicit length. Bytes 0x80 and above are never stripped, so UTF-8 sequences
    // are never cut.
    const Case cases[] = {
        {"\t a\xA0 \r\n", "a\xA0", "a\xA0 \r\n", "\t a\xA0"},
        {"", "", "", ""},
        {" \x01\x1F ", "", "", ""},
        {"\x80x\xFF", "\x80x\xFF", "\x80x\xFF", "\x80x\xFF"},
        {std::string("\0a\0", 3), "a", std::string("a\0", 2), std::string("\0a", 2)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Trim(c.in), c.both) << c.in;
        EXPECT_EQ(TrimLeft(c.in), c.left) << c.in;
        EXPECT_EQ(TrimRight(c.in), c.right) << c.in;
    }
}

TEST(Text, CaseChangesOnlyAsciiLetters) {
    // Both the plain and the Ansi variants fold only ASCII letters, and every byte 0x80 and above
    // passes through unchanged.
    EXPECT_EQ(UpperCase("stra\xC3\x9F"
                        "e"),
              "STRA\xC3\x9F"
              "E");
    EXPECT_EQ(AnsiUpperCase("stra\xC3\x9F"
                            "e"),
              "STRA\xC3\x9F"
              "E");
    // "Ä" is C3 84: folding 0xC3 or 0x84 byte-wise would corrupt it.
    EXPECT_EQ(LowerCase("\xC3\x84"
                        "BC@[`{"),
              "\xC3\x84"
              "bc@[`{");
    EXPECT_EQ(AnsiLowerCase("\xC3\x84"
                            "BC"),
              "\xC3\x84"
              "bc");
    // '@', '[', '`' and '{' sit right next to the letter ranges, so they catch off-by-one bounds.
    EXPECT_EQ(UpperCase("az@[`{"), "AZ@[`{");
}

TEST(Text, CollationFoldsAsciiThenComparesUnsignedBytes) {
    std::vector<std::string> names{"AB", "A_B", "A1", "A$", "ab", "\xC3\xA9", "z"};
    // stable_sort keeps "AB" ahead of "ab" because CompareText finds them equal.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    // After folding to lower case, '$' (0x24) < '1' (0x31) < '_' (0x5F) < 'b'. The byte 0xC3 sorts
    // after 'z' because bytes compare unsigned.
    EXPECT_EQ(names, (std::vector<std::string>{"A$", "A1", "A_B", "AB", "ab", "z", "\xC3\xA9"}));

    EXPECT_TRUE(SameText("users", "USERS"));
    EXPECT_TRUE(AnsiSameText("users", "USERS"));
    EXPECT_EQ(CompareText("users", "USERS"), 0);
    // The result is exactly -1, 0 or 1, not just any number with the right sign.
    EXPECT_EQ(AnsiCompareText("a", "B"), -1);
    EXPECT_FALSE(SameText("\xC3\xA9", "\xC3\x89")); // é and É: non-ASCII letters stay case-sensitive
    EXPECT_FALSE(SameText("abc", "ab"));
    // A proper prefix sorts first.
    EXPECT_EQ(CompareText("ab", "abc"), -1);
    EXPECT_EQ(CompareText("abc", "AB"), 1);
    // '_' (0x5F) lies between 'Z' and 'a': folding must go to lower case for "A_B" < "AB".
    EXPECT_EQ(CompareText("A_B", "AB"), -1);
}

TEST(Text, CaseSensitiveOrderIsUnsignedBytes) {
    // Case-sensitive order puts 'B' (0x42) before 'a' (0x61).
    EXPECT_EQ(CompareStr("a", "B"), 1);
    EXPECT_EQ(CompareStr("B", "a"), -1);
    EXPECT_EQ(CompareStr("z", "\x80"), -1); // signed char would put 0x80 first
    EXPECT_EQ(AnsiCompareStr("abc", "abc"), 0);
    // Embedded NULs are compared like any other byte, not taken as terminators.
    EXPECT_EQ(CompareStr(std::string("a\0b", 3), std::string("a\0c", 3)), -1);
    EXPECT_EQ(CompareStr("", "a"), -1);
}

TEST(Text, OneBasedPositions) {
    // Pos returns the 1-based index of the first match, and 0 when there is none. An empty or
    // longer needle also gives 0.
    EXPECT_EQ(Pos("b", "abcb"), 2);
    EXPECT_EQ(Pos("x", "abc"), 0);
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("abcd", "abc"), 0);
    // PosEx begins searching at the given 1-based offset. An offset of 0 or past the end gives 0.
    EXPECT_EQ(PosEx("b", "abcb", 3), 4);
    EXPECT_EQ(PosEx("b", "abcb", 4), 4);
    EXPECT_EQ(PosEx("b", "abcb", 5), 0);
    EXPECT_EQ(PosEx("b", "abcb", 0), 0);

    struct CopyCase {
        int index, count;
        std::string expected;
    };
    // Copy raises an index below 1 to 1 and cuts a count that runs past the end. An index past the
    // end, or a count of 0 or less, gives an empty string.
    const CopyCase copies[] = {{1, 3, "abc"}, {2, 2, "bc"}, {0, 2, "ab"}, {-5, 1, "a"}, {4, 10, "def"},
                               {6, 1, "f"},   {7, 1, ""},   {3, 0, ""},   {3, -1, ""}};
    for (const auto& c : copies) EXPECT_EQ(Copy("abcdef", c.index, c.count), c.expected) << c.index << "," << c.count;

    struct DeleteCase {
        int index, count;
        std::string expected;
    };
    // Delete does nothing for an index outside 1 to length or a zero count. A count that runs past
    // the end stops at the end.
    const DeleteCase deletes[] = {{2, 2, "adef"},   {1, 100, ""},     {6, 1, "abcde"},
                                  {0, 2, "abcdef"}, {7, 1, "abcdef"}, {3, 0, "abcdef"}};
    for (const auto& c : deletes) {
        std::string s = "abcdef";
        Delete(s, c.index, c.count);
        EXPECT_EQ(s, c.expected) << c.index << "," << c.count;
    }

    struct InsertCase {
        int index;
        std::string expected;
    };
    // Insert clamps the index to the range 1 to length + 1, so 0 inserts at the front and 99
    // appends.
    const InsertCase inserts[] = {{1, "XYabc"}, {2, "aXYbc"}, {4, "abcXY"}, {99, "abcXY"}, {0, "XYabc"}};
    for (const auto& c : inserts) {
        std::string s = "abc";
        Insert("XY", s, c.index);
        EXPECT_EQ(s, c.expected) << c.index;
    }

    EXPECT_EQ(StringOfChar('-', 3), "---");
    EXPECT_EQ(StringOfChar('-', 0), "");
    EXPECT_EQ(StringOfChar('-', -2), "");
}

TEST(Text, AdjustLineBreaksMakesEveryBreakOneCrLf) {
    // Two break bytes merge into one break only when they differ, so CR CR and LF LF stay two
    // breaks. "\n\r\n" is LF CR followed by LF.
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd"},
        {"a\n\rb", "a\r\nb"},         // LF CR is one break
        {"a\r\n\r\nb", "a\r\n\r\nb"}, // two breaks stay two
        {"a\n\nb", "a\r\n\r\nb"},
        {"\r\r", "\r\n\r\n"},
        {"\n\r\n", "\r\n\r\n"},
        {"", ""},
        {"x\r", "x\r\n"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(AdjustLineBreaks(in), out);
}

TEST(Text, Utf8DecodesWellFormedText) {
    EXPECT_EQ(UTF8Decode("caf\xC3\xA9"), u"caf\u00E9");
    EXPECT_EQ(UTF8Decode("\xE2\x82\xAC"), u"\u20AC");
    // Code points above U+FFFF become two UTF-16 units.
    EXPECT_EQ(UTF8Decode("\xF0\x9F\x98\x80"), u"\U0001F600"); // a surrogate pair
    EXPECT_EQ(UTF8Decode("\xF4\x8F\xBF\xBF"), u"\U0010FFFF");
    // NUL decodes as an ordinary character.
    EXPECT_EQ(UTF8Decode(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
    EXPECT_EQ(UTF8Encode(u"caf\u00E9 \u20AC \U0001F600"), "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
    // ASCII alone, NUL and DEL included, and nothing.
    EXPECT_EQ(UTF8Encode(std::u16string(u"a\0\x7F", 3)), std::string("a\0\x7F", 3));
    EXPECT_EQ(UTF8Encode(u""), "");
    // U+0080 is the first code point that needs two bytes.
    EXPECT_EQ(UTF8Encode(u"\x80"), "\xC2\x80");
}

TEST(Text, Utf8EscapesEachByteOfAnInvalidSequence) {
    struct Case {
        std::string bytes;
        std::u16string wide;
    };
    // Each byte of an invalid sequence becomes the unit 0xDC00 + byte. A failed sequence escapes
    // only the bytes before the one that broke it, and decoding restarts at that byte: in
    // "\xE2\x82A" both leading bytes are escaped and 'A' decodes normally.
    const Case cases[] = {
        {"caf\xE9", u"caf\xDCE9"},
        {"\xC0\x80", u"\xDCC0\xDC80"},           // overlong NUL
        {"\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"}, // overlong '/'
        {"\xF0\x80\x80\xAF", u"\xDCF0\xDC80\xDC80\xDCAF"},
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"}, // above U+10FFFF
        {"\xF5\xFF", u"\xDCF5\xDCFF"},
        {"\xE2\x82", u"\xDCE2\xDC82"}, // cut short
        {"\xE2\x82"
         "A",
         u"\xDCE2\xDC82"
         "A"},
        {"\x80\xBF", u"\xDC80\xDCBF"},         // stray continuation bytes
        {"\xE2\xE2\x82\xAC", u"\xDCE2\u20AC"}, // resynchronises at the next lead byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UTF8Decode(c.bytes), c.wide);
        // Checking both directions makes the escaping exactly reversible.
        EXPECT_EQ(UTF8Encode(c.wide), c.bytes);
    }
}

TEST(Text, Utf8EncodesLoneSurrogatesOutsideTheEscapeRangeAsReplacement) {
    // Surrogates that are not part of a valid pair and lie outside DC80..DCFF encode as U+FFFD,
    // the bytes EF BF BD.
    EXPECT_EQ(UTF8Encode(u"\xD800"), "\xEF\xBF\xBD");
    EXPECT_EQ(UTF8Encode(u"a\xDBFFz"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(UTF8Encode(u"\xDC41"), "\xEF\xBF\xBD"); // DC00..DC7F would be ASCII bytes: not an escape
    EXPECT_EQ(UTF8Encode(u"\xDFFF"), "\xEF\xBF\xBD");
    // Units DC80 to DCFF turn back into the raw bytes 0x80 to 0xFF.
    EXPECT_EQ(UTF8Encode(u"\xDC80\xDCFF"), "\x80\xFF");
    EXPECT_EQ(UTF8Encode(u"\xDE00\xD83D"), "\xEF\xBF\xBD\xEF\xBF\xBD"); // pair in the wrong order
}

TEST(Text, EveryByteStringSurvivesDecodeAndEncode) {
    // All strings of up to two bytes, then random longer ones biased towards lead and continuation bytes.
    for (int a = 0; a < 256; ++a) {
        std::string one(1, static_cast<char>(a));
        ASSERT_EQ(UTF8Encode(UTF8Decode(one)), one);
        for (int b = 0; b < 256; ++b) {
            std::string two{static_cast<char>(a), static_cast<char>(b)};
            ASSERT_EQ(UTF8Encode(UTF8Decode(two)), two) << a << " " << b;
        }
    }
    // The fixed seed makes any failure repeat on every run.
    std::mt19937 rng(12345);
    const unsigned char palette[] = {'a',  0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                     0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x00};
    for (int n = 0; n < 20000; ++n) {
        std::string s(rng() % 12, '\0');
        // Lengths run from 0 to 11, and each byte has an even chance of coming from the palette or
        // being fully random.
        for (char& c : s) c = static_cast<char>(rng() % 2 ? palette[rng() % sizeof palette] : rng() % 256);
        // The round trip must be exact for every input, so any byte string passes through UTF-16
        // unchanged.
        ASSERT_EQ(UTF8Encode(UTF8Decode(s)), s);
    }
}
