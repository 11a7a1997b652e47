// The scanner: token kinds, numbers, literals, comments, positions, invalid characters and error reports.
#include <gtest/gtest.h>

#include "tests/parsers/DialectRig.h"
#include "tests/support/Expect.h"

using namespace varenta;

namespace {

// Which scanner a case runs on: the base TCustomParser, TIbParser, or both.
enum class In { Both, Base, Ib };

std::string Scan(TCustomParser& P, const std::string& Text) {
    return vtest::ScanTokens(P, Text);
}

struct ScanCase {
    In Mode;
    const char* Text;
    const char* Tokens;
};

const ScanCase ScanCases[] = {
    {In::Both, "", ""},
    {In::Both, "abc", "1:ABC"},
    {In::Both, "1.5", "2:1.5"},
    {In::Both, "'x'", "3:x"},
    {In::Both, "12", "4:12"},
    {In::Both, "( ) , - + * / ; = . :", "5 6 7 8 9 10 11 12 14 15 16"},
    {In::Both, "|| < > <= >= <> != ==", "17 18 19 20 21 22 22 23"},
    {In::Both, "a<b", "1:A 18 1:B"},
    {In::Both, "1.5E+3", "2:1.5E+3"},
    {In::Both, "1e5", "4:1 1:E5"},
    {In::Both, "1.2.3", "2:1.2 15 4:3"},
    {In::Both, "'it''s'", "3:it''s"},
    {In::Both, "a\tb", "1:A 1:B"},
    {In::Both, "Ab_$9 x", "1:AB_$9 1:X"},
    {In::Both, "'unterminated", "3:unterminated"},
    {In::Base, "\"Name\"", "3:Name"},
    {In::Base, "table", "1:TABLE"},
    {In::Base, "/* c */ a", "11 10 1:C 10 11 1:A"},
    {In::Ib, "table Table", "109:table 109:Table"},
    {In::Ib, "/* c */ a", "1:A"},
    {In::Ib, "/* unterminated", ""},
    {In::Ib, "-- c\r\nb", "1:B"},
    {In::Ib, "-- c\nb", ""}, // a line feed alone does not end the comment
    {In::Ib, "a -- c", "1:A"},
    {In::Ib, "a - b", "1:A 8 1:B"},
};

class ScanTable : public ::testing::TestWithParam<ScanCase> {};

// Each mode gets its own parser over one TObjs, and no case in the table may set ErrorFound.
TEST_P(ScanTable, GivesTheTokens) {
    const ScanCase& c = GetParam();
    TObjs objs;
    if (c.Mode != In::Ib) {
        TCustomParser base(&objs);
        EXPECT_EQ(Scan(base, c.Text), c.Tokens) << "base: " << c.Text;
        EXPECT_FALSE(base.ErrorFound);
    }
    if (c.Mode != In::Base) {
        TIbParser ib(&objs);
        EXPECT_EQ(Scan(ib, c.Text), c.Tokens) << "InterBase: " << c.Text;
        EXPECT_FALSE(ib.ErrorFound);
    }
}

INSTANTIATE_TEST_SUITE_P(Scanner, ScanTable, ::testing::ValuesIn(ScanCases));

// By default ";" is the terminator, code 12. Once Term is "^", ";" becomes code 13 and "^" takes
// 12. A two-character Term such as "!!" is matched whole.
TEST(Scanner, TheTerminatorWinsOverTheSemicolon) {
    TObjs objs;
    TIbParser p(&objs);
    EXPECT_EQ(Scan(p, ";"), "12");
    p.Term = "^";
    EXPECT_EQ(Scan(p, "; ^"), "13 12");
    p.Term = "!!";
    EXPECT_EQ(Scan(p, "a!!b"), "1:A 12 1:B");
}

TEST(Scanner, FloatValueAndIntValue) {
    TObjs objs;
    TIbParser p(&objs);
    Scan(p, "1.5E+3");
    EXPECT_DOUBLE_EQ(p.FloatValue, 1500.0);
    Scan(p, "2147483647");
    EXPECT_EQ(p.IntValue, 2147483647);
}

// The parser reads SqlDialect from the shared TObjs at each scan, so changing it between scans
// changes how the same text reads. "" stays a literal even in dialect 3.
TEST(Scanner, DoubleQuotesMakeANameOnlyInDialect3) {
    TObjs objs;
    TIbParser p(&objs);
    objs.SqlDialect = 3;
    EXPECT_EQ(Scan(p, "\"Name\""), "1:Name");
    objs.SqlDialect = 1;
    EXPECT_EQ(Scan(p, "\"Name\""), "3:Name");
    objs.SqlDialect = 3;
    EXPECT_EQ(Scan(p, "\"\""), "3:") << "an empty quoted text stays a literal";
}

TEST(Scanner, ADoubledQuoteInAQuotedNameIsOneQuoteOfTheName) {
    TObjs objs;
    TIbParser p(&objs);
    objs.SqlDialect = 3;
    EXPECT_EQ(Scan(p, "\"A\"\"B\""), "1:A\"B");
    EXPECT_EQ(Scan(p, "\"\"\"\"\"\""), "1:\"\"") << "two quotes, each doubled";
    EXPECT_EQ(Scan(p, "'it''s'"), "3:it''s") << "a literal keeps its doubled quotes for the readers that undouble them";
}

TEST(Scanner, NumbersThatDoNotFitRaiseTheConversionError) {
    TObjs objs;
    TIbParser p(&objs);
    // "1E5" is taken as one integer and refused, rather than read as a float.
    EXPECT_EQ(vtest::MessageOf<plat::EConvertError>([&] { Scan(p, "1E5"); }), "'1E5' is not a valid integer value");
    // Beyond 64 bits the number is named, never wrapped.
    EXPECT_EQ(vtest::MessageOf<plat::EConvertError>([&] { Scan(p, "9223372036854775808"); }),
              "'9223372036854775808' is not a valid integer value");
    EXPECT_EQ(vtest::MessageOf<plat::EConvertError>([&] { Scan(p, "12345678901234567890"); }),
              "'12345678901234567890' is not a valid integer value");
}

// 4294967296 is 2^32, the first value beyond 32 bits: Int64Value holds it, and IntValue is left at
// 0 for wider values.
TEST(Scanner, IntegersUpTo64BitsScanAndThirtyTwoBitReadersRefuseWiderOnes) {
    TObjs objs;
    TIbParser p(&objs);
    Scan(p, "9223372036854775807");
    EXPECT_EQ(p.Int64Value, INT64_MAX);
    EXPECT_EQ(p.IntValue, 0) << "not a 32-bit value";
    Scan(p, "4294967296");
    EXPECT_EQ(p.Int64Value, 4294967296LL);
    Scan(p, "2147483647");
    EXPECT_EQ(p.IntValue, 2147483647);
    EXPECT_EQ(p.Int64Value, 2147483647);
}

TEST(Scanner, LineAndPositionCount) {
    TObjs objs;
    TIbParser p(&objs);
    p.Source = "ab\r\n  cd";
    p.NextToken();
    EXPECT_EQ(p.Line, 1);
    EXPECT_EQ(p.Position, 2); // the last character of AB
    p.NextToken();
    EXPECT_EQ(p.Ident, "CD");
    EXPECT_EQ(p.Line, 2);
    EXPECT_EQ(p.Position, 6); // CR 1, LF 2, blanks 3 and 4, C 5, D 6
    // ScanIndex 1 stands for the first character of Source, as in the other tests that set it.
    p.Source = "x";
    p.ScanIndex = 1;
    p.Line = 1;
    p.Position = 0;
    p.NextChar();
    EXPECT_EQ(p.Position, 1) << "the first character of line 1 is at 1";
}

// The report appends CR LF, the script name, the line and a position to the message. For "a\r\n
// b", b is at Pos 4: CR 1, LF 2, the blank 3, b 4. The sender must be the parser itself.
TEST(Scanner, AnErrorReportEndsWithItsPosition) {
    vtest::ParseRig rig;
    rig.Parser().ScriptFile = "s.sql";
    rig.Parser().Source = "a\r\n b";
    rig.Parser().ScanIndex = 1;
    rig.Parser().NextToken();
    rig.Parser().NextToken();
    rig.Parser().Error("Bad");
    ASSERT_EQ(rig.Errors.size(), 1u);
    EXPECT_EQ(rig.Errors[0], "Bad\r\nScript: s.sql Line:2 Pos:4\r\n");
    EXPECT_EQ(rig.ErrorSenders[0], &rig.Parser());
}

struct InvalidCase {
    const char* Text;
    const char* Char;
};

// Each text holds one character that both stops the scan and is named in the error, including the
// byte \x80 and a form feed.
const InvalidCase InvalidCases[] = {
    {"a & b", "&"}, {"a \x80 b", "\x80"}, {"a ! b", "!"},   {"a | b", "|"},
    {"a # b", "#"}, {"a ~ b", "~"},       {"a \f b", "\f"},
};

TEST(Scanner, AnInvalidCharacterIsRecordedAndEndsTheInput) {
    for (const InvalidCase& c : InvalidCases) {
        TObjs objs;
        TIbParser p(&objs);
        vtest::MessageBoxes boxes;
        EXPECT_EQ(Scan(p, c.Text), "1:A") << c.Text;
        p.NextToken();
        EXPECT_EQ(p.Token, tkEOF) << "nothing after it is read";
        ASSERT_EQ(p.Errors.size(), 1u) << c.Text;
        EXPECT_EQ(p.Errors[0]->Text, std::string("Invalid char in source text: \"") + c.Char + "\".");
        EXPECT_TRUE(p.ErrorFound);
    }
}

// The brackets of array dimensions are tokens of InterBase/Firebird scripts.
TEST(Scanner, BracketsAreTokens) {
    TObjs objs;
    TIbParser p(&objs);
    // The brackets are codes 24 and 25. "-1" reads as a minus, code 8, then the integer 1, and the
    // colon is 16.
    EXPECT_EQ(Scan(p, "A[-1:2]"), "1:A 24 8 4:1 16 4:2 25");
    EXPECT_FALSE(p.ErrorFound);
}

TEST(Scanner, ANulOutsideLiteralsIsInvalidAndInsideOneIsText) {
    TObjs objs;
    TIbParser p(&objs);
    vtest::MessageBoxes boxes;
    // The lengths are given because the NUL would end a C string. A NUL inside quotes is kept in
    // the literal's text, but one outside quotes stops the scan with an error. The error text is
    // 33 characters long, counting the NUL.
    EXPECT_EQ(Scan(p, std::string("'a\0b' c", 7)), std::string("3:a\0b 1:C", 9));
    EXPECT_FALSE(p.ErrorFound);
    EXPECT_EQ(Scan(p, std::string("a \0 b", 5)), "1:A");
    ASSERT_EQ(p.Errors.size(), 1u);
    EXPECT_EQ(p.Errors[0]->Text, std::string("Invalid char in source text: \"\0\".", 33));
}

// Unlike InterBase, where -- starts a comment, the base scanner stops at the dashes with an error.
TEST(Scanner, TwoDashesInTheBaseEndTheInputWithAnError) {
    TObjs objs;
    TCustomParser p(&objs);
    vtest::MessageBoxes boxes;
    EXPECT_EQ(Scan(p, "a -- b"), "1:A");
    EXPECT_TRUE(p.ErrorFound);
}

// From ScanIndex, ScanParenthesized returns the balanced parenthesized text, with the ")" inside a
// literal not counted, and NextToken goes on after it. Without a parenthesis it gives the next
// word. Unbalanced input runs to the end.
TEST(Scanner, ScanParenthesizedKeepsLiteralsWhole) {
    TObjs objs;
    TIbParser p(&objs);
    p.Source = "  (a = ')' and (b > 1)) x";
    p.ScanIndex = 1;
    EXPECT_EQ(p.ScanParenthesized(), "(a = ')' and (b > 1))");
    p.NextToken();
    EXPECT_EQ(p.Ident, "X");
    p.Source = "  x";
    p.ScanIndex = 1;
    EXPECT_EQ(p.ScanParenthesized(), "x");
    p.Source = "(((";
    p.ScanIndex = 1;
    EXPECT_EQ(p.ScanParenthesized(), "(((") << "an unbalanced text ends at the end";
}

// The base has no name for code 5, though InterBase names code 6. InterBase calls 12 "<Term>" and
// has no name for 20.
TEST(Scanner, TokenNames) {
    TObjs objs;
    TCustomParser base(&objs);
    TIbParser ib(&objs);
    EXPECT_EQ(base.TokenName(4), "<Integer Value>");
    EXPECT_EQ(base.TokenName(5), vtest::UnknownTokenName);
    EXPECT_EQ(ib.TokenName(6), "\")\"");
    EXPECT_EQ(ib.TokenName(12), "<Term>");
    EXPECT_EQ(ib.TokenName(109), "TABLE");
    EXPECT_EQ(ib.TokenName(50), "INTEGER");
    EXPECT_EQ(ib.TokenName(20), vtest::UnknownTokenName);
}

} // namespace
