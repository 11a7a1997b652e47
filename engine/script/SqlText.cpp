// The engine's word table and the quoting routines built on it.
#include "engine/script/SqlText.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/text.h"

namespace varenta {

namespace {

// Table order matters: synonyms share a code and the first equal entry decides. The entries in angle brackets
// and the quoted punctuation are display names of token kinds; they never match an identifier.
// clang-format off
constexpr TIbReservedWord kIbWords[] = {
    {"DATABASE", 100}, {"PAGE_SIZE", 101}, {"USER", 102}, {"PASSWORD", 103}, {"CREATE", 104}, {"ALTER", 105},
    {"PRIMARY", 106}, {"FOREIGN", 107}, {"KEY", 108}, {"TABLE", 109}, {"NOT", 137}, {"NULL", 138},
    {"DEFAULT", 139}, {"INTEGER", 50}, {"INT", 50}, {"FLOAT", 51}, {"DOUBLE", 52}, {"PRECISION", 140},
    {"SMALLINT", 53}, {"CHAR", 54}, {"CHARACTER", 54}, {"CSTRING", 55}, {"VARCHAR", 56}, {"DATE", 57},
    {"TIME", 58}, {"TIMESTAMP", 59}, {"DECIMAL", 60}, {"NUMERIC", 61}, {"BLOB", 62}, {"SUB_TYPE", 141},
    {"SEGMENT", 142}, {"SET", 143}, {"NAMES", 145}, {"SIZE", 144}, {"COLLATE", 146}, {"UNIQUE", 147},
    {"ADD", 148}, {"DROP", 149}, {"CONSTRAINT", 150}, {"DECLARE", 151}, {"EXTERNAL", 152}, {"FUNCTION", 153},
    {"RETURNS", 154}, {"ENTRY_POINT", 155}, {"MODULE_NAME", 156}, {"INDEX", 157}, {"ASC", 158},
    {"ASCENDING", 158}, {"DESC", 159}, {"DESCENDING", 159}, {"ON", 160}, {"GENERATOR", 161}, {"TO", 162},
    {"EXCEPTION", 163}, {"COMMIT", 164}, {"WORK", 165}, {"AUTODDL", 166}, {"OFF", 167}, {"TERM", 168},
    {"PROCEDURE", 169}, {"TRIGGER", 170}, {"REFERENCES", 171}, {"DOMAIN", 172}, {"AS", 70}, {"BY", 71},
    {"VALUE", 72}, {"FREE_IT", 73}, {"INSERT", 74}, {"UPDATE", 75}, {"DELETE", 76}, {"NO", 77}, {"ACTION", 78},
    {"CASCADE", 79}, {"VIEW", 80}, {"CHECK", 81}, {"GRANT", 82}, {"FOR", 83}, {"BEFORE", 86}, {"AFTER", 87},
    {"POSITION", 88}, {"ACTIVE", 84}, {"INACTIVE", 85}, {"ROLE", 89}, {"COMPUTED", 90}, {"CONNECT", 110},
    {"<Term>", 12}, {"<String Value>", 3}, {"<Integer Value>", 4}, {"<Float Value>", 2}, {"<Ident>", 1},
    {"\"(\"", 5}, {"\")\"", 6}, {"\",\"", 7}, {"DIALECT", 97}, {"DESCRIBE", 98}, {"FIELD", 111},
    {"PARAMETER", 112}, {"DESCRIPTOR", 113}, {"OR", 114}, {"AND", 222}, {"SELECT", 115}, {"ALL", 116},
    {"PRIVILEGES", 117}, {"WITH", 118}, {"ADMIN", 120}, {"OPTION", 119}, {"EXECUTE", 121}, {"PUBLIC", 122},
    {"FILE", 123}, {"DAY", 124}, {"MONTH", 125}, {"YEAR", 126}, {"BIGINT", 63}, {"BOOLEAN", 64},
    {"PERCENT", 129}, {"USING", 130}, {"VARIABLE", 200}, {"BEGIN", 201}, {"END", 202}, {"IF", 203},
    {"NEW", 204}, {"OLD", 205}, {"INSERTING", 206}, {"UPDATING", 207}, {"DELETING", 208}, {"WHILE", 209},
    {"WHEN", 210}, {"EXIT", 211}, {"POST_EVENT", 212}, {"SUSPEND", 213}, {"GEN_ID", 214}, {"AVG", 215},
    {"CAST", 216}, {"COUNT", 217}, {"MAX", 218}, {"MIN", 219}, {"SUM", 220}, {"UPPER", 221}, {"THEN", 223},
    {"ELSE", 224}, {"IS", 225}, {"IN", 226}, {"CURRENT_USER", 227}, {"CURRENT_ROLE", 228},
    {"CURRENT_TIME", 229}, {"CURRENT_DATE", 230}, {"CURRENT_TIMESTAMP", 231}, {"CURRENT_CONNECTION", 232},
    {"CURRENT_TRANSACTION", 232}, {"IIF", 234}, {"LEAVE", 235}, {"ROWS_AFFECTED", 236}, {"GDSCODE", 237},
    {"SQLCODE", 238}, {"GROUP", 239}, {"ORDER", 240}, {"CONNECTION_ID", 241}, {"TRANSACTION_ID", 242},
    {"ANY", 243}, {"DO", 244}, {"INTO", 245}, {"FROM", 246}, {"DISTINCT", 247}, {"INNER", 131},
    {"OUTER", 132}, {"LEFT", 133}, {"RIGHT", 134}, {"FULL", 135}, {"JOIN", 136}, {"WHERE", 173},
    {"HAVING", 174}, {"UNION", 175}, {"LIKE", 176}, {"PLAN", 177}, {"OF", 178}, {"RDB$DB_KEY", 179},
    {"EXISTS", 180}, {"BETWEEN", 181}, {"CURSOR", 182}, {"EXTRACT", 183}, {"HOUR", 184}, {"MINUTE", 185},
    {"SECOND", 186}, {"WEEKDAY", 187}, {"YEARDAY", 188}, {"STARTING", 189}, {"VALUES", 190},
    {"RETURNING_VALUES", 191}, {"FIRST", 192}, {"SKIP", 193}, {"SORT", 194}, {"MERGE", 195},
    {"NATURAL", 196}, {"CASE", 197}, {"BREAK", 199}, {"SUBSTRING", 99}, {"ROW_COUNT", 198}, {"TRUE", 91},
    {"FALSE", 92}, {"GLOBAL", 93}, {"TEMPORARY", 94}, {"TIES", 95}, {"ROWS", 127}, {"PRESERVE", 128},
    {"COALESCE", 69}, {"NULLS", 67}, {"NULLIF", 66}, {"LAST", 68}, {"LOCK", 248}, {"STATEMENT", 249},
    {"RECREATE", 250}, {"SAVEPOINT", 251}, {"CHARACTER_LENGTH", 65}, {"CHAR_LENGTH", 65}, {"TYPE", 252},
    {"CURRENT", 253}, {"CONTAINING", 30}, {"ESCAPE", 31}, {"UNKNOWN", 32}, {"RELEASE", 254}, {"<;>", 13},
    {"<:>", 16}, {"<.>", 15}, {"<+>", 9}, {"<->", 8}, {"<*>", 10}, {"</>", 11}, {"<=>", 14}, {"<EOF>", 0},
};
// clang-format on
static_assert(std::size(kIbWords) == 229);

// Refused unquoted as table and column names by Firebird 3, beyond the table above.
// clang-format off
constexpr const char* kFb3Words[] = {
    "AT", "BIT_LENGTH", "BOTH", "CLOSE", "COLUMN", "CORR", "COVAR_POP", "COVAR_SAMP", "CROSS", "DEC", "DETERMINISTIC",
    "DISCONNECT", "FETCH", "FILTER", "INSENSITIVE", "LEADING", "LOCALTIME", "LOCALTIMESTAMP", "LONG", "LOWER",
    "NATIONAL", "NCHAR", "OCTET_LENGTH", "OFFSET", "ONLY", "OPEN", "OVER", "RDB$RECORD_VERSION", "REAL",
    "RECORD_VERSION", "RECURSIVE", "REGR_AVGX", "REGR_AVGY", "REGR_COUNT", "REGR_INTERCEPT", "REGR_R2", "REGR_SLOPE",
    "REGR_SXX", "REGR_SXY", "REGR_SYY", "RETURN", "REVOKE", "ROLLBACK", "ROW", "SCROLL", "SENSITIVE", "SIMILAR",
    "SOME", "SQLSTATE", "START", "STDDEV_POP", "STDDEV_SAMP", "TRAILING", "TRIM", "VARYING", "VAR_POP", "VAR_SAMP",
};
// clang-format on
static_assert(std::size(kFb3Words) == 57);

// Word to code of its first entry; built once, read-only afterwards.
const std::unordered_map<std::string, plat::Integer>& IbWordIndex() {
    // Built on the first call only; C++ runs the initializer of a function-local static once, even
    // with concurrent first callers, and every later call gets the same map.
    static const auto index = [] {
        std::unordered_map<std::string, plat::Integer> m;
        for (const auto& w : kIbWords) m.emplace(w.Word, w.Code); // emplace keeps the first entry
        return m;
    }();
    return index;
}

// Only ASCII capitals count, so lowercase letters and the bytes of multibyte characters fail, and
// a name holding them is never plain.
bool IsUpper(unsigned char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::span<const TIbReservedWord> IbReservedWordTable() {
    return kIbWords;
}

// Lookup uppercases Word first, so case is ignored: "asc" and "Descending" give 158 and 159, and a
// word missing from the table gives IbIdentCode.
plat::Integer IbReservedWordCode(std::string_view Word) {
    const auto& index = IbWordIndex();
    auto it = index.find(plat::UpperCase(Word));
    return it == index.end() ? IbIdentCode : it->second;
}

std::span<const char* const> Fb3ReservedWordTable() {
    return kFb3Words;
}

bool IsFb3ReservedWord(std::string_view Word) {
    // Built once from the 57 words; lookup uppercases Word, like IbReservedWordCode.
    static const std::unordered_set<std::string> words(std::begin(kFb3Words), std::end(kFb3Words));
    return words.count(plat::UpperCase(Word)) != 0;
}

bool IsPlainName(std::string_view Name) {
    // NeedQuote tests for emptiness itself before calling this, so an empty name is never quoted.
    if (Name.empty()) return true;
    // Identifiers start with a letter on every server version: "_" and "$" only after it.
    if (!IsUpper(static_cast<unsigned char>(Name[0]))) return false;
    // The first character was checked above; the rest may add digits, "_" and "$". "A$1" is plain,
    // while "1A" and "Col" are not.
    for (std::size_t i = 1; i < Name.size(); ++i) {
        const auto c = static_cast<unsigned char>(Name[i]);
        if (!IsUpper(c) && !IsDigit(c) && c != '_' && c != '$') return false;
    }
    return true;
}

// Examples: "Col" is not plain, so it needs quotes; "ORDER" is plain but has code 240, so it does
// too; "AT" needs them only when Fb3Forms.
bool NeedQuote(std::string_view Name, bool Fb3Forms) {
    if (Name.empty()) return false;
    if (!IsPlainName(Name)) return true;
    // Only plain names reach this lookup, so the display-name entries, which hold brackets or
    // quotes, can never match here.
    if (IbReservedWordCode(Name) != IbIdentCode) return true;
    return Fb3Forms && IsFb3ReservedWord(Name);
}

std::string QuoteName(std::string_view Name, TIBSQLDialectType Dialect, bool Fb3Forms) {
    // Any dialect but 3 gets the name unchanged, even a reserved word. In dialect 3, my"col
    // becomes "my""col".
    if (Dialect != 3 || !NeedQuote(Name, Fb3Forms)) return std::string(Name);
    // An inner double quote is doubled, or it would end the identifier early.
    std::string out;
    // Two more characters for the enclosing quotes; each doubled inner quote grows the string past
    // this.
    out.reserve(Name.size() + 2);
    out += '"';
    for (char c : Name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string CommentSafe(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
        out += Text[i];
        if (Text[i] == '*' && i + 1 < Text.size() && Text[i + 1] == '/') out += ' ';
    }
    return out;
}

std::string EndLineComment(std::string_view Text) {
    // Most texts hold no "--" at all: no need to walk them.
    if (Text.find("--") == std::string_view::npos) return std::string(Text);
    // Literals, quoted names and block comments hide a "--"; each turn moves on by at least one character.
    std::size_t i = 0;
    // Set between a "--" and the next LF; its value at the end of the text decides the result.
    bool inLineComment = false;
    while (i < Text.size()) {
        const char c = Text[i];
        if (inLineComment) {
            if (c == '\n') inLineComment = false;
            ++i;
        } else if (c == '\'' || c == '"') {
            // An unclosed literal or quoted name runs to the end of the text. A doubled quote
            // closes one span and opens another at once, which is the same as reading on.
            const std::size_t end = Text.find(c, i + 1);
            i = end == std::string_view::npos ? Text.size() : end + 1;
        } else if (Text.compare(i, 2, "/*") == 0) {
            const std::size_t end = Text.find("*/", i + 2);
            // An unclosed block comment swallows the rest, so a "--" inside it never counts.
            i = end == std::string_view::npos ? Text.size() : end + 2;
        } else if (Text.compare(i, 2, "--") == 0) {
            inLineComment = true;
            i += 2;
        } else {
            ++i;
        }
    }
    // The break is added only when the text ends inside a "--" comment: "X > 0 -- positive" gets
    // CRLF, while "A -- b\nC" stays as it is.
    return inLineComment ? std::string(Text) + CRLF : std::string(Text);
}

// ---------------------------------------------------------------------------------------------------------
// TIsqlReader

namespace {

bool IsBlank(char C) {
    // Control bytes and the space count as blanks; the cast keeps bytes above 127 from counting,
    // so non-ASCII text is never a blank.
    return static_cast<unsigned char>(C) <= 32;
}

// The terminator a SET TERM statement sets, or empty when Statement is none. isql takes the first word after
// TERM, past any comments and blanks before SET.
std::string SetTermValue(std::string_view Statement) {
    std::string code; // the statement without comments, a blank in their place
    for (std::size_t i = 0; i < Statement.size(); ++i) {
        if (Statement.compare(i, 2, "/*") == 0) {
            const std::size_t end = Statement.find("*/", i + 2);
            // end + 1 lands on the "/", and the loop's ++i moves past it; an unclosed comment ends
            // the scan.
            i = end == std::string_view::npos ? Statement.size() : end + 1;
            code += ' ';
        } else if (Statement.compare(i, 2, "--") == 0) {
            const std::size_t end = Statement.find('\n', i);
            // i stops on the LF, which the loop's ++i skips; the blank added below takes its place
            // as a separator.
            i = end == std::string_view::npos ? Statement.size() : end;
            code += ' ';
        } else {
            code += Statement[i];
        }
    }
    std::vector<std::string> words;
    std::size_t i = 0;
    // Only the first three words decide; later text such as a trailing word is ignored.
    while (words.size() < 3) {
        while (i < code.size() && IsBlank(code[i])) ++i;
        if (i >= code.size()) break;
        const std::size_t start = i;
        while (i < code.size() && !IsBlank(code[i])) ++i;
        words.emplace_back(code, start, i - start);
    }
    // Fewer than three words, or any other first two words, mean no SET TERM. Case is ignored:
    // "set term !!" gives "!!".
    if (words.size() < 3 || !plat::SameText(words[0], "SET") || !plat::SameText(words[1], "TERM")) return {};
    return words[2];
}

} // namespace

TIsqlReader::TIsqlReader(std::string Term) : FTerm(std::move(Term)) {}

// RestOfLine counts as open too: a NUL-cut line has not yet reached its LF.
bool TIsqlReader::Open() const {
    return FPendingCode || FState != TState::Code;
}

// Only a statement holding code is kept. A SET TERM takes effect for the text read after it: with
// ";" in force, "SET TERM ^ ;" makes "^" the terminator.
void TIsqlReader::EndStatement() {
    if (FPendingCode) {
        const std::string text = plat::Trim(FPending);
        const std::string term = SetTermValue(text);
        if (!term.empty()) FTerm = term;
        FStatements.push_back(text);
    }
    FPending.clear();
    FPendingCode = false;
}

// State carries over between calls, so a script may be fed in pieces.
void TIsqlReader::Read(std::string_view Text) {
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '\0' && FState != TState::RestOfLine) {
            // isql reads a line as a C string: the NUL ends it, the rest of the line is never seen.
            FAfterLine = FState == TState::LineComment ? TState::Code : FState;
            FState = TState::RestOfLine;
            continue;
        }
        switch (FState) {
        case TState::RestOfLine:
            // The LF that ends a cut-off line is dropped too, and reading goes on in the saved
            // state.
            if (c == '\n') FState = FAfterLine;
            continue;
        case TState::Literal:
        case TState::QuotedName:
            // A doubled quote closes and opens again: the same as reading on.
            FPending += c;
            if (c == (FState == TState::Literal ? '\'' : '"')) FState = TState::Code;
            continue;
        case TState::BlockComment:
            FPending += c;
            if (c == '*' && i + 1 < Text.size() && Text[i + 1] == '/') {
                FPending += '/';
                ++i;
                FState = TState::Code;
            }
            continue;
        case TState::LineComment:
            FPending += c;
            if (c == '\n') FState = TState::Code;
            continue;
        case TState::Code:
            break;
        }
        // The terminator is matched only in code and is never copied into the statement. i moves
        // to its last character, and the loop's ++i steps past it.
        if (!FTerm.empty() && Text.compare(i, FTerm.size(), FTerm) == 0) {
            i += FTerm.size() - 1;
            EndStatement();
            continue;
        }
        FPending += c;
        // An opening quote makes the statement real even if the literal is empty, while comment
        // openers leave FPendingCode as it was.
        if (c == '\'' || c == '"') {
            FState = c == '\'' ? TState::Literal : TState::QuotedName;
            FPendingCode = true;
        } else if (c == '/' && i + 1 < Text.size() && Text[i + 1] == '*') {
            FPending += '*';
            ++i;
            FState = TState::BlockComment;
        } else if (c == '-' && i + 1 < Text.size() && Text[i + 1] == '-') {
            FPending += '-';
            ++i;
            FState = TState::LineComment;
        } else if (!IsBlank(c)) {
            FPendingCode = true;
        }
    }
}

bool IsWholeStatement(std::string_view Text, std::string_view Term, bool Comment) {
    // Rejected before reading: the reader would cut the line at the NUL, so the text would not be
    // read as it stands.
    if (Text.find('\0') != std::string_view::npos) return false;
    // A fresh reader, so nothing from another text carries over.
    TIsqlReader reader{std::string(Term)};
    reader.Read(Text);
    // Every written piece is followed by a line break, which ends a "--" comment at its end.
    reader.Read("\n");
    // Fails when something is left open, when a SET TERM in Text changed the terminator, or when
    // there are too many statements. With ";": "DROP TABLE T;" passes, "A; B;" and an unterminated
    // "DROP TABLE T" fail.
    return !reader.Open() && reader.Term() == Term && reader.Statements().size() <= (Comment ? 0u : 1u);
}

// The same doubling rule as QuoteName, with single quotes: it's becomes 'it''s'.
std::string QuoteStr(std::string_view Text) {
    std::string out;
    out.reserve(Text.size() + 2);
    out += '\'';
    for (char c : Text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

std::string TermString(TDatabaseType DatabaseType) {
    // Only dbSQLAnywhere gets the "go" line; every other database type gets ";".
    if (DatabaseType == dbSQLAnywhere) return "\r\ngo\r\n";
    return ";\r\n";
}

} // namespace varenta
