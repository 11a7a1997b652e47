// The data-access string routines: identifier quoting over the reserved-word list, the parameter-name prefixes,
// search and replace, words, string lists, the two pattern matchers against a backtracking reference, and the
// text <-> date helpers with the global settings left alone.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dataaccess/core/util/Strings.h"
#include "platform/convert.h"
#include "platform/stringlist.h"
#include "platform/text.h"

using namespace plat;
using namespace varenta;

namespace {

// ---------------------------------------------------------------------------------------------------------
// Reference matchers: plain backtracking, exponential, fine for short texts.

bool RefLike(std::string_view t, std::string_view p) {
    // An empty pattern matches only an empty text, so a leftover pattern such as "_" fails on ""
    // and a leftover "%" is handled by the loop below instead.
    if (p.empty()) return t.empty();
    // A '%' tries every split, k = 0 through t.size(), so it can absorb nothing or the whole rest;
    // "abc" against "%c" succeeds at k = 2, where "c" meets "c".
    if (p[0] == '%') {
        for (std::size_t k = 0; k <= t.size(); ++k)
            if (RefLike(t.substr(k), p.substr(1))) return true;
        return false;
    }
    if (t.empty()) return false;
    // '_' consumes exactly one character; any other pattern character must equal the text
    // character byte for byte, so "ABC" does not match "abc".
    if (p[0] == '_' || p[0] == t[0]) return RefLike(t.substr(1), p.substr(1));
    return false;
}

// Any run that starts with '*' and continues with '*' or '?' becomes a single '*'. "a*?" gives
// "a*", so a '?' after a star can stand for nothing. A '?' before a star is kept: "?*" stays as it
// is.
std::string RefCollapse(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '*') {
            out += '*';
            while (i + 1 < s.size() && (s[i + 1] == '*' || s[i + 1] == '?')) ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Both sides may hold wildcards, so the relation is symmetric. A star on either side is expanded
// before any character is compared.
bool RefWild(std::string_view a, std::string_view b) {
    if (a.empty() && b.empty()) return true;
    // A star in a tries every suffix of b, from all of b down to empty. Only then does a star in b
    // get its turn.
    if (!a.empty() && a[0] == '*') {
        for (std::size_t k = 0; k <= b.size(); ++k)
            if (RefWild(a.substr(1), b.substr(k))) return true;
        return false;
    }
    if (!b.empty() && b[0] == '*') {
        for (std::size_t k = 0; k <= a.size(); ++k)
            if (RefWild(a.substr(k), b.substr(1))) return true;
        return false;
    }
    // One side is used up and the other starts with a literal or '?', which needs a character to
    // pair with.
    if (a.empty() || b.empty()) return false;
    // Neither head is a star at this point, so '?' pairs only with a literal or another '?'.
    if (a[0] == b[0] || a[0] == '?' || b[0] == '?') return RefWild(a.substr(1), b.substr(1));
    return false;
}

// Collapsing first makes "a" ~ "a*?" true, as WildcardMatch answers in the case table.
bool RefWildcard(std::string_view a, std::string_view b) {
    return RefWild(RefCollapse(a), RefCollapse(b));
}

// Every string up to MaxLength over Alphabet.
std::vector<std::string> AllStrings(std::string_view Alphabet, std::size_t MaxLength) {
    // The strings are built length by length from the empty string. For 4 letters and length 5
    // that gives 1 + 4 + 16 + 64 + 256 + 1024 = 1365 strings.
    std::vector<std::string> out{""};
    std::size_t from = 0;
    for (std::size_t len = 1; len <= MaxLength; ++len) {
        // "to" is fixed before the inner loop grows out, so only strings of the previous length
        // get extended.
        std::size_t to = out.size();
        for (std::size_t i = from; i < to; ++i)
            for (char c : Alphabet) out.push_back(out[i] + c);
        from = to;
    }
    return out;
}

std::string RandomString(std::mt19937& rng, std::string_view Alphabet, std::size_t MaxLength) {
    // The length is drawn from 0..MaxLength by modulo. Alphabet must not be empty, or the next
    // line divides by zero.
    std::string s(rng() % (MaxLength + 1), ' ');
    for (char& c : s) c = Alphabet[rng() % Alphabet.size()];
    return s;
}

// Keeps the global format settings and checks that nothing changed them.
class GlobalSettings : public ::testing::Test {
protected:
    void SetUp() override { saved_ = FormatSettings(); }
    // TearDown compares before it restores, so it sees what the test left. The restore runs even
    // after a failed check, so later tests start from the saved settings.
    void TearDown() override {
        EXPECT_EQ(FormatSettings().ShortDateFormat, expectedFormat_);
        EXPECT_EQ(FormatSettings().DateSeparator, expectedSeparator_);
        FormatSettings() = saved_;
    }
    // A test that changes the globals on purpose declares the values it set, so TearDown accepts
    // them.
    void ExpectGlobal(std::string format, char separator) {
        expectedFormat_ = std::move(format);
        expectedSeparator_ = separator;
    }

private:
    TFormatSettings saved_;
    // Without ExpectGlobal, a test must leave the defaults in place, not merely the values found
    // at SetUp.
    std::string expectedFormat_ = DefaultFormatSettings().ShortDateFormat;
    char expectedSeparator_ = DefaultFormatSettings().DateSeparator;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Quoting

TEST(DACQuoting, NeedsQuotesTable) {
    // Lowercase letters force quotes only when allowLower is false. Leading digits, spaces, bytes
    // above 0x7F, existing quotes and reserved words force them either way. An empty name never
    // needs them. "YEARS" and "ACTIV" show the lookup takes whole words, not prefixes.
    const struct {
        const char* name;
        bool allowLower;
        bool expected;
    } cases[] = {
        {"SELECT", false, true},   {"SELECT", true, true},       {"select", true, true},     {"SeLeCt", true, true},
        {"select", false, true},   {"1ABC", false, true},        {"WHERE", false, true},     {"\"x\"", false, true},
        {"\"x\"", true, true},     {"NAME\xC3\xA9", true, true}, {"\xC3\xA9T", false, true}, {"My_Table", false, true},
        {"MYTABLE", false, false}, {"A1", false, false},         {"A", false, false},        {"", false, false},
        {"", true, false},         {"My_Table", true, false},    {"a", true, false},         {"A_B", false, false},
        {"A$", false, false},      {"Z", false, false},          {"9", false, true},         {"MY TABLE", false, true},
        {"YEAR", false, true},     {"YEARDAY", false, true},     {"YEARS", false, false},    {"ACTIVE", false, true},
        {"ACTIV", false, false},   {"AA", false, false},         {"ZZ", false, false},       {"AVG", true, true},
        {"type", true, true},      {"KEY", false, true},         {"CSTRING", false, true},   {"FREE_IT", false, true},
        {"COMMITED", false, true}, {"COMMITTED", false, false},  {"RESERV", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.allowLower ? " (lower allowed)" : ""));
        EXPECT_EQ(NeedsQuotes(c.name, c.allowLower), c.expected);
    }
    EXPECT_TRUE(NeedsQuotesStrict("select"));
    EXPECT_FALSE(NeedsQuotesLower("my_table"));
}

// Every word is reached through its letter pair, the first and the last pair included.
TEST(DACQuoting, EveryReservedWordIsFound) {
    std::span<const std::string> words = DACReservedWords();
    ASSERT_EQ(words.size(), 303u);
    // Strictly increasing under CompareText, which also rules out duplicates.
    for (std::size_t i = 1; i < words.size(); ++i) EXPECT_LT(CompareText(words[i - 1], words[i]), 0);
    for (const std::string& w : words) {
        SCOPED_TRACE(w);
        EXPECT_TRUE(NeedsQuotes(w, false));
        // Lowercase reserved words still need quotes even when lowercase names are otherwise
        // allowed.
        EXPECT_TRUE(NeedsQuotes(LowerCase(w), true));
        EXPECT_TRUE(IsDACReservedWord(LowerCase(w)));
    }
    EXPECT_EQ(words.front(), "ACTIVE");
    EXPECT_EQ(words.back(), "YEARDAY");
    EXPECT_FALSE(IsDACReservedWord("RETURNING"));
}

// Dialect 1 only trims and upper-cases, never quoting, even "year". Dialect 3 quotes whatever
// NeedsQuotes flags and upper-cases the rest, so "abc" with lowercase allowed becomes "ABC".
// Already-quoted and empty names pass through.
TEST(DACQuoting, IdentifierForDialectAndQuoteIfNeeded) {
    const struct {
        int dialect;
        const char* name;
        bool allowLower;
        const char* expected;
    } cases[] = {
        {1, " my name ", false, "MY NAME"},
        {3, "abc", false, "\"abc\""},
        {3, "abc", true, "ABC"},
        {3, "ABC", false, "ABC"},
        {3, "YEAR", false, "\"YEAR\""},
        {3, "\"abc\"", false, "\"abc\""},
        {3, "", false, ""},
        {3, "year", true, "\"year\""},
        {1, "year", false, "YEAR"},
        {3, "My Table", true, "\"My Table\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IdentifierForDialect(c.dialect, c.name, c.allowLower), c.expected);
    }
    // Wrapped again, its quotes doubled: the server reads the name "a" with its quotes.
    EXPECT_EQ(QuoteIdentifierIfNeeded(3, "\"a\""), "\"\"\"a\"\"\"");
    // Inner double quotes are doubled, while the apostrophe stays single.
    EXPECT_EQ(IdentifierForDialect(3, "it's \"x\""), "\"it's \"\"x\"\"\"");
    EXPECT_EQ(QuoteIdentifierIfNeeded(3, "abc"), "\"abc\"");
    EXPECT_EQ(QuoteIdentifierIfNeeded(3, "ABC"), "ABC");
    // Dialect 1 trims before upper-casing.
    EXPECT_EQ(QuoteIdentifierIfNeeded(1, "  abc "), "ABC");
}

// Each predicate compares a three-letter prefix ignoring case, requires '_' as the fourth
// character and at least one character after it. "OLD_X" passes, "OLD_" does not.
TEST(DACQuoting, ParameterNamePrefixes) {
    using Test = bool (*)(std::string_view);
    const struct {
        Test test;
        const char* prefix;
    } tests[] = {{IsOldParamName, "old"}, {IsNewParamName, "new"}, {IsMasParamName, "mas"}};
    for (const auto& t : tests) {
        SCOPED_TRACE(t.prefix);
        const std::string lower = t.prefix;
        const std::string upper = UpperCase(lower);
        EXPECT_TRUE(t.test(upper + "_ID"));
        EXPECT_TRUE(t.test(lower + "_id"));
        EXPECT_TRUE(t.test(lower.substr(0, 1) + upper.substr(1) + "_X"));
        EXPECT_FALSE(t.test(upper + "_"));   // too short
        EXPECT_FALSE(t.test(upper + "X_"));  // fourth character not "_"
        EXPECT_FALSE(t.test(upper + "XID")); // likewise
        EXPECT_FALSE(t.test(""));
    }
    // The prefixes are not interchangeable.
    EXPECT_FALSE(IsOldParamName("NEW_ID"));
}

// ---------------------------------------------------------------------------------------------------------
// Strings

TEST(DACStrings, ReplaceAllNeverOverlapsNorRescans) {
    // Matches are taken left to right and scanning resumes after each one. "aaa" with "aa"
    // replaces at 0, skips the overlap at 1, and keeps the last "a".
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    // Replacement text is not scanned again, so three 'a's become six rather than looping.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    // An empty search string leaves the text unchanged.
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("abc", "z", "x"), "abc");
    EXPECT_EQ(ReplaceAll("a.b.c", ".", ""), "abc");
    EXPECT_EQ(ReplaceAll("Abc", "a", "x"), "Abc");
    // Only ASCII letters fold, and the two-byte Cyrillic letter passes through untouched.
    EXPECT_EQ(ReplaceAllCase("Abc aBC", "bc", "X"), "AX aX");
    EXPECT_EQ(ReplaceAllCase("\xD0\x90 abc", "ABC", "-"), "\xD0\x90 -");
}

TEST(DACStrings, PositionsAndSubstrings) {
    // Positions are 1-based and 0 means none. The '*' at 3 wins over the '?' at 5.
    EXPECT_EQ(FirstPosOfChars("?*", "ab*c?d"), 3);
    EXPECT_EQ(FirstPosOfChars("?*", "abcd"), 0);
    EXPECT_EQ(CharPos('c', "abc"), 3);
    // The search starts at the given position. A start beyond the text gives 0.
    EXPECT_EQ(CharPosFrom('a', "abca", 2), 4);
    EXPECT_EQ(CharPosFrom('a', "abca", 9), 0);
    EXPECT_EQ(PosNoCase("BC", "abcd"), 2);
    EXPECT_EQ(PosFrom("ab", "abxab", 2), 4);
    EXPECT_EQ(PosFrom("ab", "abxab", 2, 4), 0); // the second occurrence ends after the limit
    // A limit of 2 still admits the occurrence that spans positions 1 and 2.
    EXPECT_EQ(PosFrom("ab", "abxab", 1, 2), 1);
    // The "id" inside "uid" at 2 is skipped because 'u' is not a leading delimiter. "ID" at 6
    // matches despite its case.
    EXPECT_EQ(PosWholeWord("id", "uid, ID = 1", " ,", " =", false), 6);
    // The text's start and end count as word boundaries.
    EXPECT_EQ(PosWholeWord("id", "id", " ", " ", true), 1);
    // SubStr takes a 1-based start and a count. A count past the end is clipped; a start past the
    // end or a zero count gives "".
    EXPECT_EQ(SubStr("abc", 2, 5), "bc");
    EXPECT_EQ(SubStr("abc", 4, 1), "");
    EXPECT_EQ(SubStr("abc", 1, 0), "");
    std::string into = "old";
    // The result replaces the earlier content of the target; it does not append.
    SubStrInto(into, "abc", 2, 1);
    EXPECT_EQ(into, "b");
    // The split is at the first '=' only; without one the value is empty.
    EXPECT_EQ(ValueAfterEqual("user=sysdba=x"), "sysdba=x");
    EXPECT_EQ(ValueAfterEqual("user"), "");
    std::string name, value;
    SplitNameValue("lc_ctype=UTF8", name, value);
    EXPECT_EQ(name + "|" + value, "lc_ctype|UTF8");
    Integer first = 0, last = 0;
    // First and last get the 1-based bounds of the non-blank part: "  ab " gives 3 and 4, hence
    // 34. All-blank text returns false.
    EXPECT_TRUE(TrimBounds("  ab ", first, last));
    EXPECT_EQ(first * 10 + last, 34);
    EXPECT_FALSE(TrimBounds(" \t", first, last));
    EXPECT_EQ(ZStrLen(nullptr), 0);
    EXPECT_EQ(ZStrTrimmedLen("ab \t"), 2);
}

TEST(DACStrings, WordsAndDequoting) {
    // Words are 1-based and separated by runs of any delimiter character. Index 0 or an index past
    // the count gives "".
    EXPECT_EQ(NthWord(2, "a, b", ", "), "b");
    EXPECT_EQ(NthWord(3, "a, b", ", "), "");
    EXPECT_EQ(NthWord(1, ", ,", ", "), ", ,"); // no word at all: the whole text
    EXPECT_EQ(NthWord(0, "a", ", "), "");
    EXPECT_EQ(CountWords("", " "), 0);
    // " a  b,c " holds a, b and c; runs of delimiters never make empty words.
    EXPECT_EQ(CountWords(" a  b,c ", " ,"), 3);
    // Surrounding whitespace, CR and LF included, is trimmed, then one matching pair of single or
    // double quotes is removed. Mismatched quotes or a lone quote leave the text as is.
    EXPECT_EQ(DequoteStr(" 'ab' "), "ab");
    EXPECT_EQ(DequoteStr("\r\n\"a'b\"\t"), "a'b");
    EXPECT_EQ(DequoteStr("'ab\""), "'ab\"");
    EXPECT_EQ(DequoteStr("'"), "'");
    EXPECT_EQ(DequoteStr("''"), "");
    EXPECT_EQ(TrimBlanks("\t a b \r\n"), "a b");
    std::string s = " \x01x ";
    // Control characters such as \x01 are trimmed like blanks.
    TrimInPlace(s);
    EXPECT_EQ(s, "x");
    s = " x ";
    TrimRightInPlace(s);
    EXPECT_EQ(s, " x");
    EXPECT_TRUE(IsAllBlank(""));
    // The 0xA0 byte is not treated as blank.
    EXPECT_FALSE(IsAllBlank(" \xA0"));
}

TEST(DACStrings, CaseRoutinesTouchAsciiLettersOnly) {
    EXPECT_EQ(AsciiUpper("ab\xD0\xB0z"), "AB\xD0\xB0Z");
    std::string s = "ABC\xC0";
    LowerInPlace(s);
    EXPECT_EQ(s, "abc\xC0");
    s = "abcdef";
    // The numbers are the first and last 1-based positions: 2..3 upper-cases "bc". A last position
    // of 0 runs to the end, so 5, 0 upper-cases "ef".
    UpperRangeInPlace(s, 2, 3);
    EXPECT_EQ(s, "aBCdef");
    UpperRangeInPlace(s, 5, 0);
    EXPECT_EQ(s, "aBCdEF");
    EXPECT_TRUE(AsciiSameText("Abc", "aBC", false));
    // True makes AsciiSameText compare exactly.
    EXPECT_FALSE(AsciiSameText("Abc", "aBC", true));
    EXPECT_FALSE(AsciiSameText("A[", "a{", false));     // differ by 32, but not letters
    EXPECT_FALSE(AsciiSameText("\xC0", "\xE0", false)); // likewise
    // Here true means case is ignored, the opposite sense to AsciiSameText's flag.
    EXPECT_TRUE(SameStrOptCase("users", "USERS", true));
    EXPECT_FALSE(SameStrOptCase("users", "USERS", false));
    EXPECT_TRUE(StrInList("b", {"a", "b"}));
    // StrInList compares case-sensitively.
    EXPECT_FALSE(StrInList("B", {"a", "b"}));
    EXPECT_EQ(RepeatChar('-', 3), "---");
    EXPECT_EQ(RepeatChar('-', 0), "");
    std::string a = "a", b = "b";
    EXPECT_EQ(ChooseStr(false, a, b), "b");
}

TEST(DACStrings, StringLists) {
    // "Y" is removed because B holds "y", so the difference ignores case. z's object travels with
    // it to index 1. Sorted and unsorted B give the same result.
    TStringList a, sortedB, unsortedB, result;
    a.SetText("x\r\nY\r\nz\r\nw");
    a.SetObject(2, &a);
    unsortedB.SetText("w\r\ny");
    sortedB.SetText("y\r\nw");
    sortedB.SetSorted(true);
    StringListDifference(a, unsortedB, result);
    EXPECT_EQ(result.Text(), "x\r\nz\r\n");
    EXPECT_EQ(result.Objects(1), &a);
    StringListDifference(a, sortedB, result);
    EXPECT_EQ(result.Text(), "x\r\nz\r\n");
    // The result list may also be the first input.
    StringListDifference(a, unsortedB, a); // into one of its inputs
    EXPECT_EQ(a.Text(), "x\r\nz\r\n");

    TStringList lines;
    lines.SetText("Alpha\r\nbeta\r\nGamma");
    // The result is a 0-based line index, -1 for none. With true, "B*" matches "beta" regardless
    // of case.
    EXPECT_EQ(FirstMatchingLine(lines, "B*", true), 1);
    EXPECT_EQ(FirstMatchingLine(lines, "B*", false), -1);
    EXPECT_EQ(FirstMatchingLine(lines, "*mm?", false), 2);

    TStringList blank;
    // An empty list counts as all blank.
    EXPECT_TRUE(AllLinesBlank(blank));
    blank.SetText(" \r\n\t\r\nx\r\n");
    EXPECT_FALSE(AllLinesBlank(blank));
    // Lines of only spaces or tabs are dropped; "x" and its line break remain.
    RemoveBlankLines(blank);
    EXPECT_EQ(blank.Text(), "x\r\n");
    EXPECT_FALSE(AllLinesBlank(blank));
}

// ---------------------------------------------------------------------------------------------------------
// Matchers

TEST(DACMatchers, CasesAndHostilePatterns) {
    const struct {
        const char* text;
        const char* pattern;
        bool like;
    } likeCases[] = {
        {"ab", "%_b", true},  {"", "%", true},        {"abc", "a_", false}, {"ABC", "abc", false},
        {"abc", "a%", true},  {"abc", "%c", true},    {"a", "_", true},     {"", "_", false},
        {"a%c", "a%c", true}, {"abc", "a%b%c", true}, {"abc", "%%%", true}, {"ab", "a__", false},
    };
    for (const auto& c : likeCases) {
        SCOPED_TRACE(std::string(c.text) + " LIKE " + c.pattern);
        EXPECT_EQ(LikeMatch(c.text, c.pattern), c.like);
    }
    const struct {
        const char* a;
        const char* b;
        bool match;
    } wildCases[] = {
        {"a*", "abc", true}, {"a", "a*?", true}, {"abd", "a*c", false}, {"a?c", "abc", true}, {"abc", "a?c", true},
        {"*", "", true},     {"?", "", false},   {"a*c", "a*d", false}, {"x*", "*y", true},   {"", "", true},
    };
    // Each pair is checked in both orders because either side may carry wildcards. "x*" ~ "*y"
    // holds since each star absorbs the other side's literal.
    for (const auto& c : wildCases) {
        SCOPED_TRACE(std::string(c.a) + " ~ " + c.b);
        EXPECT_EQ(WildcardMatch(c.a, c.b), c.match);
        EXPECT_EQ(WildcardMatch(c.b, c.a), c.match);
    }
    // Backtracking takes exponential time on these; the answers come at once.
    const std::string as(30, 'a');
    // Thirty 'a's against six "%a" segments that end in 'b' cannot match, but a backtracking
    // matcher would try every split first.
    EXPECT_FALSE(LikeMatch(as, "%a%a%a%a%a%b"));
    EXPECT_TRUE(LikeMatch(as, "%a%a%a%a%a%a"));
    EXPECT_FALSE(WildcardMatch(as, "*a*a*a*a*a*b"));
    EXPECT_FALSE(WildcardMatch("*a*a*a*a*a*b", as));
}

TEST(DACMatchers, AgreeWithBacktrackingOnEveryShortPair) {
    // 1365 strings give about 1.86 million pairs per matcher. The shared counter reports at most
    // four LIKE failures and then stops reporting at nine in total.
    const std::vector<std::string> likeStrings = AllStrings("ab%_", 5);
    std::size_t mismatches = 0;
    for (const std::string& t : likeStrings)
        for (const std::string& p : likeStrings)
            if (LikeMatch(t, p) != RefLike(t, p) && ++mismatches < 5) ADD_FAILURE() << t << " LIKE " << p;
    const std::vector<std::string> wildStrings = AllStrings("ab*?", 5);
    for (const std::string& a : wildStrings)
        for (const std::string& b : wildStrings)
            if (WildcardMatch(a, b) != RefWildcard(a, b) && ++mismatches < 10) ADD_FAILURE() << a << " ~ " << b;
    EXPECT_EQ(mismatches, 0u);
}

TEST(DACMatchers, AgreeWithBacktrackingOnRandomPairs) {
    // The fixed seed 18 replays the same 100000 pairs on every run. Lengths up to 10 keep the
    // reference's backtracking short.
    std::mt19937 rng(18);
    std::size_t mismatches = 0;
    for (int i = 0; i < 100000; ++i) {
        std::string t = RandomString(rng, "ab%_", 10), p = RandomString(rng, "ab%_", 10);
        if (LikeMatch(t, p) != RefLike(t, p) && ++mismatches < 5) ADD_FAILURE() << t << " LIKE " << p;
        std::string a = RandomString(rng, "ab*?", 10), b = RandomString(rng, "ab*?", 10);
        if (WildcardMatch(a, b) != RefWildcard(a, b) && ++mismatches < 10) ADD_FAILURE() << a << " ~ " << b;
    }
    EXPECT_EQ(mismatches, 0u);
}

// ---------------------------------------------------------------------------------------------------------
// Dates

TEST_F(GlobalSettings, TextToDateWithFormatReadsThroughACopy) {
    // The format argument governs the parse, and the fixture checks that the global settings were
    // not changed.
    EXPECT_EQ(TextToDateWithFormat("05/03/2024", "mm/dd/yyyy"), EncodeDate(2024, 5, 3));
    EXPECT_EQ(TextToDateWithFormat("2024-03-05", "yyyy-mm-dd"), EncodeDate(2024, 3, 5));
    // Month 31 is rejected with EConvertError.
    EXPECT_THROW(TextToDateWithFormat("31/31/2024", "mm/dd/yyyy"), EConvertError);
}

TEST_F(GlobalSettings, ToCurrentDateFormatDates) {
    // Under the default settings the output is day.month.year. Month names are read ignoring case,
    // and slash dates are read month first. With 0 the time part is kept, and with 2 a bare time
    // passes through.
    EXPECT_EQ(ToCurrentDateFormat("05-MAR-2024", 1), "05.03.2024");
    EXPECT_EQ(ToCurrentDateFormat("05-dec-2024", 1), "05.12.2024");
    EXPECT_EQ(ToCurrentDateFormat("03/05/2024", 1), "05.03.2024");
    EXPECT_EQ(ToCurrentDateFormat("05.03.2024 13:45:10", 0), "05.03.2024 13:45:10");
    // "now" and "today" come back upper-cased, and blank input gives "".
    EXPECT_EQ(ToCurrentDateFormat("now", 0), "NOW");
    EXPECT_EQ(ToCurrentDateFormat("today", 1), "TODAY");
    EXPECT_EQ(ToCurrentDateFormat("  ", 0), "");
    EXPECT_EQ(ToCurrentDateFormat("", 1), "");
    EXPECT_EQ(ToCurrentDateFormat("13:45:10", 2), "13:45:10");
    EXPECT_THROW(ToCurrentDateFormat("45.13.2024", 1), EConvertError); // and the settings stay as they were

    // The output follows the current global short date format. ExpectGlobal marks these values as
    // intended for TearDown.
    FormatSettings().ShortDateFormat = "mm/dd/yyyy";
    FormatSettings().DateSeparator = '/';
    ExpectGlobal("mm/dd/yyyy", '/');
    EXPECT_EQ(ToCurrentDateFormat("05.03.2024", 1), "03/05/2024");
    EXPECT_EQ(ToCurrentDateFormat("05-MAR-2024", 1), "03/05/2024");
}
