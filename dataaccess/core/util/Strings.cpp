// String routines, the pattern matchers, the date helpers and identifier quoting of the data-access layer.
#include "dataaccess/core/util/Strings.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/stringlist.h"
#include "platform/text.h"

using namespace plat;

namespace varenta {

namespace {

// ---------------------------------------------------------------------------------------------------------
// The reserved-word list and its two-letter index

constexpr const char* FunctionWords[] = {
    "AVG", "CAST", "COUNT", "GEN_ID", "MAX", "MIN", "SUM", "UPPER", "IIF", "SUBSTRING",
};
// The order of these lists does not matter: TReservedWords merges all three and sorts the result
// before any lookup.
constexpr const char* Keywords[] = {
    "ACTIVE",
    "ADD",
    "AFTER",
    "ALL",
    "ALTER",
    "AND",
    "ANY",
    "AS",
    "ASC",
    "ASCENDING",
    "AT",
    "AUTO",
    "AUTODDL",
    "BASED",
    "BASENAME",
    "BASE_NAME",
    "BEFORE",
    "BEGIN",
    "BETWEEN",
    "BLOBEDIT",
    "BUFFER",
    "BY",
    "CASE",
    "CACHE",
    "CHARACTER_LENGTH",
    "CHAR_LENGTH",
    "CHECK",
    "CHECK_POINT_LEN",
    "CHECK_POINT_LENGTH",
    "COLLATE",
    "COLLATION",
    "COLUMN",
    "COMMIT",
    "COMMITED",
    "COMPILETIME",
    "COMPUTED",
    "CLOSE",
    "CONDITIONAL",
    "CONNECT",
    "CONSTRAINT",
    "CONTAINING",
    "CONTINUE",
    "CREATE",
    "CURRENT",
    "CURRENT_DATE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "CURSOR",
    "DATABASE",
    "DAY",
    "DB_KEY",
    "DEBUG",
    "DEC",
    "DECLARE",
    "DEFAULT",
    "DELETE",
    "DESC",
    "DESCENDING",
    "DESCRIBE",
    "DESCRIPTOR",
    "DISCONNECT",
    "DISTINCT",
    "DO",
    "DOMAIN",
    "DROP",
    "ECHO",
    "EDIT",
    "ELSE",
    "END",
    "ENTRY_POINT",
    "ESCAPE",
    "EVENT",
    "EXCEPTION",
    "EXECUTE",
    "EXISTS",
    "EXIT",
    "EXTERN",
    "EXTERNAL",
    "EXTRACT",
    "FALSE",
    "FETCH",
    "FILE",
    "FILTER",
    "FOR",
    "FOREIGN",
    "FOUND",
    "FROM",
    "FULL",
    "FUNCTION",
    "GDSCODE",
    "GENERATOR",
    "GLOBAL",
    "GOTO",
    "GRANT",
    "GROUP",
    "GROUP_COMMIT_WAIT",
    "GROUP_COMMIT_WAIT_TIME",
    "HAVING",
    "HELP",
    "HOUR",
    "IF",
    "IMMEDIATE",
    "IN",
    "INACTIVE",
    "INDEX",
    "INDICATOR",
    "INIT",
    "INNER",
    "INPUT",
    "INPUT_TYPE",
    "INSERT",
    "INT",
    "INTO",
    "IS",
    "ISOLATION",
    "ISQL",
    "JOIN",
    "KEY",
    "LC_MESSAGES",
    "LC_TYPE",
    "LEFT",
    "LENGTH",
    "LEV",
    "LEVEL",
    "LIKE",
    "LOGFILE",
    "LOG_BUFFER_SIZE",
    "LOG_BUF_SIZE",
    "LONG",
    "MANUAL",
    "MAXIMUM",
    "MAXIMUM_SEGMENT",
    "MAX_SEGMENT",
    "MERGE",
    "MESSAGE",
    "MINIMUM",
    "MINUTE",
    "MODULE_NAME",
    "MONTH",
    "NAMES",
    "NATIONAL",
    "NATURAL",
    "NCHAR",
    "NO",
    "NOAUTO",
    "NOT",
    "NULL",
    "NUM_LOG_BUFFS",
    "NUM_LOG_BUFFERS",
    "OCTET_LENGTH",
    "OF",
    "ON",
    "ONLY",
    "OPEN",
    "OPTION",
    "OR",
    "ORDER",
    "OUTER",
    "OUTPUT",
    "OUTPUT_TYPE",
    "OVERFLOW",
    "PAGE",
    "PAGELENGTH",
    "PAGES",
    "PAGE_SIZE",
    "PARAMETER",
    "PASSWORD",
    "PLAN",
    "POSITION",
    "POST_EVENT",
    "PRECISION",
    "PREPARE",
    "PROCEDURE",
    "PROTECTED",
    "PRIMARY",
    "PRIVILEGES",
    "PUBLIC",
    "QUIT",
    "RAW_PARTITIONS",
    "READ",
    "REAL",
    "RECORD_VERSION",
    "REFERENCES",
    "RELEASE",
    "RESERV",
    "RESERVING",
    "RETAIN",
    "RETURN",
    "RETURNING_VALUES",
    "RETURNS",
    "REVOKE",
    "RIGHT",
    "ROLLBACK",
    "RUNTIME",
    "SAVEPOINT",
    "SCHEMA",
    "SECOND",
    "SEGMENT",
    "SELECT",
    "SET",
    "SHADOW",
    "SHARED",
    "SHELL",
    "SHOW",
    "SINGULAR",
    "SIZE",
    "SNAPSHOT",
    "SOME",
    "SORT",
    "SQL",
    "SQLCODE",
    "SQLERROR",
    "SQLWARNING",
    "STABILITY",
    "STARTING",
    "STARTS",
    "STATEMENT",
    "STATIC",
    "STATISTICS",
    "SUB_TYPE",
    "SUSPEND",
    "TABLE",
    "TERMINATOR",
    "THEN",
    "TO",
    "TRANSACTION",
    "TRANSLATE",
    "TRANSLATION",
    "TRIGGER",
    "TRIM",
    "TRUE",
    "TYPE",
    "UNCOMMITTED",
    "UNION",
    "UNIQUE",
    "UNKNOWN",
    "UPDATE",
    "USER",
    "USING",
    "VALUE",
    "VALUES",
    "VARIABLE",
    "VARYING",
    "VERSION",
    "VIEW",
    "WAIT",
    "WEEKDAY",
    "WHEN",
    "WHENEVER",
    "WHERE",
    "WHILE",
    "WITH",
    "WORK",
    "WRITE",
    "YEAR",
    "YEARDAY",
    "FIRST",
    "SKIP",
    "RECREATE",
    "CURRENT_USER",
    "CURRENT_ROLE",
    "PLANONLY",
    "LIMIT",
    "SECONDS",
    "ROWS",
    "PERCENT",
    "TIES",
    "NEW",
    "OLD",
    "CURRENT_CONNECTION",
    "CURRENT_TRANSACTION",
    "INSERTING",
    "UPDATING",
    "DELETING",
    "ROW_COUNT",
    "FREE_IT",
};
constexpr const char* TypeNames[] = {
    "BLOB",     "CHAR", "CHARACTER", "DATE",    "DECIMAL", "DOUBLE", "FLOAT",   "INTEGER", "NUMERIC",
    "SMALLINT", "TIME", "TIMESTAMP", "VARCHAR", "INT64",   "BIGINT", "BOOLEAN", "CSTRING",
};
// Compilation stops if an entry is added to or dropped from any of the three lists without this
// total being changed with it.
static_assert(std::size(FunctionWords) + std::size(Keywords) + std::size(TypeNames) == 303);

bool IsUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The first and last list positions of the words that begin with one pair of letters.
struct TPairRange {
    // Positions in the sorted list, both ends inclusive; a pair that no word begins with keeps 0
    // and 0.
    Word First = 0;
    Word Last = 0;
};

// Built once, on the first call of ReservedWords; the function-local static makes that first
// construction happen only once even when several threads arrive together.
struct TReservedWords {
    std::vector<std::string> Words;
    std::array<std::array<TPairRange, 26>, 26> Index{};

    TReservedWords() {
        for (const char* w : FunctionWords) Words.emplace_back(w);
        for (const char* w : Keywords) Words.emplace_back(w);
        for (const char* w : TypeNames) Words.emplace_back(w);
        // Sorted with CompareText, the same comparison that IsDACReservedWord and InPairRange
        // search with, so that both searches see an order they can rely on.
        std::sort(Words.begin(), Words.end(),
                  [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
        // One pass: where a word's pair differs from the previous one, the previous pair ends before it and the
        // new pair starts with it. The last pair ends with the list.
        TPairRange* previous = nullptr;
        for (std::size_t i = 0; i < Words.size(); ++i) {
            const std::string& w = Words[i];
            // Only a word whose first two characters are capital letters can be indexed, since the
            // pair picks one of the 26 by 26 cells.
            if (w.size() < 2 || !IsUpperLetter(w[0]) || !IsUpperLetter(w[1])) continue;
            TPairRange* range = &Index[static_cast<std::size_t>(w[0] - 'A')][static_cast<std::size_t>(w[1] - 'A')];
            // After the sort, words with one pair sit next to each other, so the same cell as the
            // word before means the current run goes on.
            if (range == previous) continue;
            // For example, if "ACTIVE" through "AUTODDL" fill positions 10 to 20 and "BASED" is at
            // 21, the "AU" run closes at 20 here and "BA" opens at 21.
            if (previous) previous->Last = static_cast<Word>(i - 1);
            range->First = static_cast<Word>(i);
            previous = range;
        }
        if (previous) previous->Last = static_cast<Word>(Words.size() - 1);
    }
};

const TReservedWords& ReservedWords() {
    static const TReservedWords words;
    return words;
}

// Binary search over the closed range of the name's letter pair; the caller checked that the first two
// characters are letters.
bool InPairRange(std::string_view Name, char C0, char C1) {
    const TReservedWords& rw = ReservedWords();
    const TPairRange& range = rw.Index[static_cast<std::size_t>(C0 - 'A')][static_cast<std::size_t>(C1 - 'A')];
    int low = range.First;
    // The upper bound is clamped to the last list position, so the search never reads past the
    // list.
    int high = std::min<int>(range.Last, static_cast<int>(rw.Words.size()) - 1);
    bool found = false;
    while (low <= high) {
        int mid = (low + high) / 2;
        int cmp = CompareText(rw.Words[static_cast<std::size_t>(mid)], Name);
        // On a match the search keeps narrowing to the left rather than stopping; the answer is
        // only whether an equal word was seen.
        if (cmp >= 0) {
            if (cmp == 0) found = true;
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    return found;
}

// Between double quotes, an inner double quote doubled: the server reads back the name as it was, and a quote
// in a name cannot end the identifier early.
std::string QuotedName(std::string_view Name) {
    return "\"" + ReplaceAll(Name, "\"", "\"\"") + "\"";
}

// Name must be at least five characters: three letters, an underscore and at least one more. The
// letters are upper-cased before they are compared, so Prefix must be given in capitals. "old_ID"
// matches "OLD", and "OLD_" alone does not.
bool HasPrefix3(std::string_view Name, std::string_view Prefix) {
    return Name.size() >= 5 && Name[3] == '_' && UpCase(Name[0]) == Prefix[0] && UpCase(Name[1]) == Prefix[1] &&
           UpCase(Name[2]) == Prefix[2];
}

std::string_view::size_type FindFrom(std::string_view S, std::string_view Sub, std::size_t From) {
    // An empty Sub answers npos because find would return From for it on every call, and the loop
    // in ReplaceFound would then never advance.
    return Sub.empty() ? std::string_view::npos : S.find(Sub, From);
}

// Replaces the non-overlapping occurrences of Old found in Haystack (the text itself, or its upper-cased copy);
// the stretches between them are copied from S.
std::string ReplaceFound(std::string_view S, std::string_view Haystack, std::string_view Old, std::string_view New) {
    std::size_t at = FindFrom(Haystack, Old, 0);
    // When there is no occurrence, S is returned as a copy without building anything.
    if (at == std::string_view::npos) return std::string(S);
    std::string out;
    out.reserve(S.size());
    std::size_t from = 0;
    while (at != std::string_view::npos) {
        out.append(S.substr(from, at - from));
        out.append(New);
        // Searching again after the whole occurrence keeps matches from overlapping: replacing
        // "aa" in "aaa" gives one replacement, followed by the final "a".
        from = at + Old.size();
        at = FindFrom(Haystack, Old, from);
    }
    out.append(S.substr(from));
    return out;
}

bool IsDelimiter(char c, std::string_view Delimiters) {
    return Delimiters.find(c) != std::string_view::npos;
}

// Runs of '*', and the '?' that directly follow a '*', become one '*'.
std::string CollapseStars(std::string_view S) {
    std::string out;
    out.reserve(S.size());
    for (char c : S) {
        if ((c == '*' || c == '?') && !out.empty() && out.back() == '*') continue;
        out += c;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Identifier quoting

std::span<const std::string> DACReservedWords() {
    // The span points into the static list, so it stays valid for the rest of the program; its
    // order is the CompareText order.
    return ReservedWords().Words;
}

bool IsDACReservedWord(std::string_view Word) {
    const std::vector<std::string>& words = ReservedWords().Words;
    // lower_bound finds the first word not below Word; only a CompareText equality with that word
    // means Word is in the list.
    auto it = std::lower_bound(words.begin(), words.end(), Word,
                               [](const std::string& a, std::string_view b) { return CompareText(a, b) < 0; });
    return it != words.end() && CompareText(*it, Word) == 0;
}

bool NeedsQuotes(std::string_view Name, bool AllowLower) {
    // An empty name is reported as needing no quotes.
    if (Name.empty()) return false;
    // A name that already opens with a double quote counts as needing quotes; IdentifierForDialect
    // then returns it unchanged.
    if (Name[0] == '"') return true;
    for (char c : Name) {
        bool plain = IsUpperLetter(c) || IsDigit(c) || c == '#' || c == '$' || c == '%' || c == '_' ||
                     (AllowLower && c >= 'a' && c <= 'z');
        if (!plain) return true;
    }
    // A leading digit needs quotes even when every character is allowed.
    if (IsDigit(Name[0])) return true;
    // No list word has a single character or a digit in second place, so such names are not looked
    // up. For example, "A" and "X1" come back false here.
    if (Name.size() == 1 || IsDigit(Name[1])) return false;
    char c0 = UpCase(Name[0]);
    char c1 = UpCase(Name[1]);
    // A name that starts with '#', '$', '%' or '_' has no letter pair to look up; it has already
    // passed the character check, so it needs no quotes.
    if (!IsUpperLetter(c0) || !IsUpperLetter(c1)) return false;
    return InPairRange(Name, c0, c1);
}

std::string IdentifierForDialect(Integer Dialect, std::string_view Name, bool AllowLower) {
    // Dialect 1 never quotes: the name is trimmed and upper-cased.
    if (Dialect == 1) return UpperCase(Trim(Name));
    // For example, with AllowLower the name "order" passes the character check, but "ORDER" is in
    // the list, so it goes on to be quoted as "\"order\"". The name "total" comes back as "TOTAL".
    if (!NeedsQuotes(Name, AllowLower)) return UpperCase(Name);
    // The empty name and names that already begin with a quote pass through untouched, so they are
    // not quoted twice.
    if (Name.empty() || Name[0] == '"') return std::string(Name);
    return QuotedName(Name);
}

std::string QuoteIdentifierIfNeeded(Integer Dialect, std::string_view Name) {
    if (Dialect == 1) return UpperCase(Trim(Name));
    if (NeedsQuotesStrict(Name)) return QuotedName(Name);
    return std::string(Name);
}

bool IsOldParamName(std::string_view Name) {
    return HasPrefix3(Name, "OLD");
}
bool IsNewParamName(std::string_view Name) {
    return HasPrefix3(Name, "NEW");
}
bool IsMasParamName(std::string_view Name) {
    return HasPrefix3(Name, "MAS");
}

// ---------------------------------------------------------------------------------------------------------
// Trimming, substrings, words

std::string TrimBlanks(std::string_view S) {
    return Trim(S);
}

void TrimInPlace(std::string& S) {
    TrimRightInPlace(S);
    std::size_t i = 0;
    while (i < S.size() && IsBlank(S[i])) ++i;
    S.erase(0, i);
}

void TrimRightInPlace(std::string& S) {
    std::size_t n = S.size();
    while (n > 0 && IsBlank(S[n - 1])) --n;
    S.resize(n);
}

// First and Last are 1-based and inclusive. For example, "  ab " gives First 3 and Last 4. An
// empty or all-blank S returns false with both set to 0.
bool TrimBounds(std::string_view S, Integer& First, Integer& Last) {
    First = 0;
    Last = 0;
    std::size_t i = 0;
    while (i < S.size() && IsBlank(S[i])) ++i;
    if (i == S.size()) return false;
    std::size_t j = S.size();
    while (IsBlank(S[j - 1])) --j;
    First = static_cast<Integer>(i + 1);
    Last = static_cast<Integer>(j);
    return true;
}

bool IsAllBlank(std::string_view S) {
    return std::all_of(S.begin(), S.end(), IsBlank);
}

Integer ZStrLen(const char* S) {
    // A null pointer counts as an empty string.
    return S ? static_cast<Integer>(std::strlen(S)) : 0;
}

Integer ZStrTrimmedLen(const char* S) {
    Integer n = ZStrLen(S);
    while (n > 0 && IsBlank(S[n - 1])) --n;
    return n;
}

std::string SubStr(std::string_view S, Integer Position, Integer Count) {
    return Copy(S, Position, Count);
}

void SubStrInto(std::string& Target, std::string_view S, Integer Position, Integer Count) {
    Target = Copy(S, Position, Count);
}

std::string ValueAfterEqual(std::string_view S) {
    std::size_t eq = S.find('=');
    // Everything after the first '=' is kept, so "a=b=c" gives "b=c"; a string without '=' gives
    // an empty value.
    return eq == std::string_view::npos ? std::string() : std::string(S.substr(eq + 1));
}

void SplitNameValue(std::string_view S, std::string& Name, std::string& Value) {
    std::size_t eq = S.find('=');
    // Without '=', substr with npos takes the whole string, so S becomes the name and the value is
    // empty.
    Name = std::string(S.substr(0, eq));
    Value = eq == std::string_view::npos ? std::string() : std::string(S.substr(eq + 1));
}

std::string DequoteStr(std::string_view S) {
    constexpr std::string_view around = " \t\n\r";
    std::size_t first = S.find_first_not_of(around);
    if (first == std::string_view::npos) return std::string(S);
    std::size_t last = S.find_last_not_of(around);
    char q = S[first];
    // Quotes are removed only when the first and last non-blank characters are the same quote mark
    // and are two different characters. "  'abc' " gives "abc", a lone "'" is returned as it is,
    // and an unquoted S keeps its blanks.
    if (last > first && (q == '"' || q == '\'') && S[last] == q)
        return std::string(S.substr(first + 1, last - first - 1));
    return std::string(S);
}

Integer CharPos(char C, std::string_view S) {
    return CharPosFrom(C, S, 1);
}

Integer CharPosFrom(char C, std::string_view S, Integer Start) {
    // Start is 1-based and is raised to 1 when lower; the answer is the 1-based position, or 0
    // when C is not found or Start lies past the end.
    std::size_t from = Start < 1 ? 0 : static_cast<std::size_t>(Start - 1);
    if (from >= S.size()) return 0;
    std::size_t at = S.find(C, from);
    return at == std::string_view::npos ? 0 : static_cast<Integer>(at + 1);
}

Integer FirstPosOfChars(std::string_view Chars, std::string_view S) {
    std::size_t at = S.find_first_of(Chars);
    return at == std::string_view::npos ? 0 : static_cast<Integer>(at + 1);
}

Integer PosNoCase(std::string_view Sub, std::string_view S) {
    return Pos(UpperCase(Sub), UpperCase(S));
}

Integer PosFrom(std::string_view Sub, std::string_view S, Integer Start, Integer Limit) {
    if (Sub.empty()) return 0;
    std::size_t from = Start < 1 ? 0 : static_cast<std::size_t>(Start - 1);
    // Limit is the number of leading characters the match must end within; 0 or less, or more than
    // the length, means the whole string. For example, PosFrom("ab", "xxab", 1, 3) gives 0, and
    // with Limit 4 it gives 3.
    std::size_t end =
        Limit <= 0 || static_cast<std::size_t>(Limit) > S.size() ? S.size() : static_cast<std::size_t>(Limit);
    if (from >= end || end - from < Sub.size()) return 0;
    // The first and last characters decide most candidates before the rest is compared.
    const char first = Sub.front();
    const char last = Sub.back();
    for (std::size_t i = from; i + Sub.size() <= end; ++i) {
        if (S[i] != first || S[i + Sub.size() - 1] != last) continue;
        if (S.compare(i, Sub.size(), Sub) == 0) return static_cast<Integer>(i + 1);
    }
    return 0;
}

Integer PosWholeWord(std::string_view Sub, std::string_view S, std::string_view LeftSet, std::string_view RightSet,
                     bool /*PlatformCase*/) {
    // Both cases compare upper-cased; the platform's upper case is the ASCII one.
    if (Sub.empty()) return 0;
    const std::string sub = UpperCase(Sub);
    const std::string text = UpperCase(S);
    // The next search starts one character after the last hit, so overlapping candidates are tried
    // as well. The delimiter sets are checked against the upper-cased text, so any letters in them
    // must be capitals.
    for (std::size_t at = text.find(sub); at != std::string::npos; at = text.find(sub, at + 1)) {
        bool leftOk = at == 0 || IsDelimiter(text[at - 1], LeftSet);
        std::size_t after = at + sub.size();
        bool rightOk = after == text.size() || IsDelimiter(text[after], RightSet);
        // For example, Sub "id" in "ID_X, ID" with ", " as both sets: the hit at 0 is followed by
        // '_', so it fails; the hit at 6 has a blank before it and the end after it, and the
        // answer is 7.
        if (leftOk && rightOk) return static_cast<Integer>(at + 1);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Replacing and case

std::string ReplaceAll(std::string_view S, std::string_view Old, std::string_view New) {
    // The text is its own haystack, so the search is case-sensitive.
    return ReplaceFound(S, S, Old, New);
}

std::string ReplaceAllCase(std::string_view S, std::string_view Old, std::string_view New) {
    return ReplaceFound(S, UpperCase(S), UpperCase(Old), New);
}

std::string RepeatChar(char C, Integer N) {
    return StringOfChar(C, N);
}

std::string AsciiUpper(std::string_view S) {
    return UpperCase(S);
}

void LowerInPlace(std::string& S) {
    for (char& c : S) c = LowCase(c);
}

void UpperRangeInPlace(std::string& S, Integer From, Integer To) {
    std::size_t first = From < 1 ? 0 : static_cast<std::size_t>(From - 1);
    // From and To are 1-based and inclusive; From below 1 starts at the first character, and To at
    // 0 or less, or past the end, runs to the end.
    std::size_t last = To <= 0 || static_cast<std::size_t>(To) > S.size() ? S.size() : static_cast<std::size_t>(To);
    for (std::size_t i = first; i < last; ++i) S[i] = UpCase(S[i]);
}

bool AsciiSameText(std::string_view A, std::string_view B, bool Exact) {
    if (Exact) return A == B;
    if (A.size() != B.size()) return false;
    // Letters only: a difference of 32 between other bytes ('[' and '{', or the halves of UTF-8 sequences) is
    // not one of case.
    for (std::size_t i = 0; i < A.size(); ++i)
        if (UpCase(A[i]) != UpCase(B[i])) return false;
    return true;
}

bool SameStrOptCase(std::string_view A, std::string_view B, bool IgnoreCase) {
    // The length check comes first, so strings of different lengths are never passed to SameText.
    if (A.size() != B.size()) return false;
    return IgnoreCase ? SameText(A, B) : A == B;
}

bool StrInList(std::string_view S, std::initializer_list<std::string_view> List) {
    return std::find(List.begin(), List.end(), S) != List.end();
}

std::string NthWord(Integer N, std::string_view S, std::string_view Delimiters) {
    if (N < 1) return {};
    Integer word = 0;
    std::size_t i = 0;
    while (i < S.size()) {
        while (i < S.size() && IsDelimiter(S[i], Delimiters)) ++i;
        if (i == S.size()) break;
        std::size_t start = i;
        while (i < S.size() && !IsDelimiter(S[i], Delimiters)) ++i;
        // Runs of delimiters between words count as one break, so NthWord(2, "a,, b", ", ") gives
        // "b".
        if (++word == N) return std::string(S.substr(start, i - start));
    }
    // If S holds no word at all (empty or only delimiters), asking for word 1 returns S itself;
    // any other miss returns an empty string.
    return word == 0 && N == 1 ? std::string(S) : std::string();
}

Integer CountWords(std::string_view S, std::string_view Delimiters) {
    Integer words = 0;
    bool inWord = false;
    for (char c : S) {
        bool delimiter = IsDelimiter(c, Delimiters);
        // A word is counted where a non-delimiter follows a delimiter or the start. For example, "
        // a  bb " gives 2.
        if (!delimiter && !inWord) ++words;
        inWord = !delimiter;
    }
    return words;
}

// ---------------------------------------------------------------------------------------------------------
// String lists

bool AllLinesBlank(const TStringList& List) {
    for (Integer i = 0; i < List.Count(); ++i)
        if (!IsAllBlank(List[i])) return false;
    return true;
}

void RemoveBlankLines(TStringList& List) {
    // Going backwards means that deleting a line never moves a line that is still to be visited.
    for (Integer i = List.Count() - 1; i >= 0; --i)
        if (IsAllBlank(List[i])) List.Delete(i);
}

Integer FirstMatchingLine(const TStringList& List, std::string_view Mask, bool IgnoreCase) {
    // When IgnoreCase is set, the mask and each line are both upper-cased, so '*' and '?' pass
    // through unchanged. The answer is a 0-based index, or -1 when no line matches.
    const std::string mask = IgnoreCase ? UpperCase(Mask) : std::string(Mask);
    for (Integer i = 0; i < List.Count(); ++i) {
        bool match = IgnoreCase ? WildcardMatch(UpperCase(List[i]), mask) : WildcardMatch(List[i], mask);
        if (match) return i;
    }
    return -1;
}

void StringListDifference(const TStringList& A, const TStringList& B, TStringList& Result) {
    // Collected first: Result may be A or B.
    std::vector<std::pair<std::string, TObject*>> lines;
    for (Integer i = 0; i < A.Count(); ++i)
        if (B.IndexOf(A[i]) < 0) lines.emplace_back(A[i], A.Objects(i));
    Result.BeginUpdate();
    Result.Clear();
    for (auto& [text, object] : lines) Result.AddObject(std::move(text), object);
    Result.EndUpdate();
}

// ---------------------------------------------------------------------------------------------------------
// Pattern matching: one row of a dynamic programme at a time instead of backtracking, which takes exponential
// time on patterns such as "%a%a%a%a%b".

bool LikeMatch(std::string_view Text, std::string_view Pattern) {
    const std::size_t n = Text.size();
    // row[j]: the pattern read so far matches the first j characters of the text.
    std::vector<char> row(n + 1, 0), next(n + 1, 0);
    row[0] = 1;
    for (char pc : Pattern) {
        bool any = false;
        if (pc == '%') {
            next[0] = row[0];
            // A '%' lets the match end at j either because the pattern before it already ended at
            // j, or because the '%' went on across character j.
            for (std::size_t j = 1; j <= n; ++j) next[j] = row[j] || next[j - 1];
            any = std::find(next.begin(), next.end(), 1) != next.end();
        } else {
            next[0] = 0;
            for (std::size_t j = 1; j <= n; ++j) {
                next[j] = row[j - 1] && (pc == '_' || Text[j - 1] == pc);
                any = any || next[j];
            }
        }
        row.swap(next);
        // When no prefix of the text matches so far, no later pattern character can produce a
        // match. For example, "ab" against "a%" gives rows [1,0,0], then [0,1,0], then [0,1,1],
        // and the answer is true.
        if (!any) return false;
    }
    return row[n] != 0;
}

// Either side may hold '*' (any run) and '?' (one character); runs of stars are collapsed first so
// that each '*' costs only one step.
bool WildcardMatch(std::string_view A, std::string_view B) {
    const std::string a = CollapseStars(A);
    const std::string b = CollapseStars(B);
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    // below[j] = match(a from i + 1, b from j); row[j] = match(a from i, b from j); filled from the ends.
    std::vector<char> row(m + 1, 0), below(m + 1, 0);
    for (std::size_t ii = n + 1; ii-- > 0;) {
        const std::size_t i = ii;
        for (std::size_t jj = m + 1; jj-- > 0;) {
            const std::size_t j = jj;
            bool v = false;
            if (i == n && j == m)
                v = true;
            else if (i < n && a[i] == '*')
                v = below[j] || (j < m && row[j + 1]);
            else if (j < m && b[j] == '*')
                v = row[j + 1] || (i < n && below[j]);
            else if (i < n && j < m && (a[i] == b[j] || a[i] == '?' || b[j] == '?'))
                v = below[j + 1];
            row[j] = v;
        }
        row.swap(below);
    }
    // After the last swap, below holds the row for i = 0, so below[0] answers whether the whole of
    // a matches the whole of b.
    return below[0] != 0;
}

// ---------------------------------------------------------------------------------------------------------
// Dates

TDateTime TextToDateWithFormat(std::string_view Text, std::string_view Format) {
    return StrToDateTime(Text, DateFormatSettings(Format));
}

// Kind 0 reads and writes a date and time, 1 a date only, 2 a time only, and any other value just
// upper-cases the text. An all-blank text gives an empty string.
std::string ToCurrentDateFormat(std::string_view Text, Integer Kind) {
    if (IsAllBlank(Text)) return {};
    std::string text(Text);
    TFormatSettings read = FormatSettings();
    if (Kind == 0 || Kind == 1) {
        // The layout of the input is guessed from its separator: '.' means day first and '/' means
        // month first.
        if (text.find('.') != std::string::npos) {
            read = DateFormatSettings("dd.mm.yyyy");
        } else if (text.find('/') != std::string::npos) {
            read = DateFormatSettings("mm/dd/yyyy");
        } else if (text.find('-') != std::string::npos) {
            read = DateFormatSettings("dd.mm.yyyy");
            text = UpperCase(text);
            static constexpr const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
            for (std::size_t i = 0; i < std::size(months); ++i) {
                std::size_t at = text.find(months[i]);
                if (at == std::string::npos) continue;
                text.replace(at, 3, (i < 9 ? "0" : "") + std::to_string(i + 1));
                break;
            }
            std::replace(text.begin(), text.end(), '-', read.DateSeparator);
        } else {
            // A date with none of the three separators is returned upper-cased, without parsing.
            return UpperCase(text);
        }
    } else if (Kind == 2) {
        // A time without ':' is returned upper-cased, without parsing.
        if (text.find(':') == std::string::npos) return UpperCase(text);
    } else {
        return UpperCase(text);
    }
    // Times are always read with ':', whichever settings were chosen for the date part.
    read.TimeSeparator = ':';
    switch (Kind) {
    case 0:
        return DateTimeToStr(StrToDateTime(text, read));
    case 1:
        return DateToStr(StrToDate(text, read));
    default:
        return TimeToStr(StrToTime(text, read));
    }
}

} // namespace varenta
