// The SQL text scanner and the clause routines built on it.
#include "dataaccess/core/statement/SQLParser.h"

#include <algorithm>
#include <span>
#include <vector>

#include "dataaccess/core/util/Strings.h"
#include "platform/text.h"

using namespace plat;

namespace varenta {

// Text[Index] must be in range; only the second character is bounds-checked.
bool SqlLineCommentAt(std::string_view Text, std::size_t Index) {
    return Text[Index] == '-' && Index + 1 < Text.size() && Text[Index + 1] == '-';
}

bool SqlBlockCommentAt(std::string_view Text, std::size_t Index) {
    return Text[Index] == '/' && Index + 1 < Text.size() && Text[Index + 1] == '*';
}

bool SqlQuoteAt(std::string_view Text, std::size_t Index) {
    return Text[Index] == '"' || Text[Index] == '\'';
}

// The comment ends at the first CR or LF, which stays outside it. With neither, it runs to the end
// of Text.
std::size_t SqlLineCommentEnd(std::string_view Text, std::size_t Index) {
    std::size_t at = Text.find_first_of("\r\n", Index);
    return at == std::string_view::npos ? Text.size() : at;
}

std::size_t SqlBlockCommentEnd(std::string_view Text, std::size_t Index) {
    std::size_t at = Text.find("*/", Index + 2);
    return at == std::string_view::npos ? at : at + 2;
}

// A run closes at the next character equal to its opening mark, so 'it''s' reads as two runs back
// to back. Returns npos when unclosed.
std::size_t SqlQuotedEnd(std::string_view Text, std::size_t Index) {
    std::size_t at = Text.find(Text[Index], Index + 1);
    return at == std::string_view::npos ? at : at + 1;
}

namespace {

using Size = std::size_t;
constexpr Size npos = std::string_view::npos;

bool IsSqlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Any byte of 0x80 and above counts as an identifier character, so non-ASCII text stays inside a
// word.
bool IsIdentChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           u >= 0x80;
}

// The rules themselves stand in the header; here a text that ends inside a run ends the run.
Size LineCommentEnd(std::string_view T, Size I) {
    return SqlLineCommentEnd(T, I);
}

Size BlockCommentEnd(std::string_view T, Size I) {
    Size at = SqlBlockCommentEnd(T, I);
    return at == npos ? T.size() : at;
}

Size QuotedEnd(std::string_view T, Size I) {
    Size at = SqlQuotedEnd(T, I);
    return at == npos ? T.size() : at;
}

// At a quote: appends the quoted run to Out (when given) and moves I past it. False, I unchanged, elsewhere.
bool TakeQuoted(std::string_view T, Size& I, std::string* Out) {
    if (!SqlQuoteAt(T, I)) return false;
    const Size end = QuotedEnd(T, I);
    if (Out) Out->append(T.substr(I, end - I));
    I = end;
    return true;
}

bool LineCommentAt(std::string_view T, Size I) {
    return SqlLineCommentAt(T, I);
}
bool BlockCommentAt(std::string_view T, Size I) {
    return SqlBlockCommentAt(T, I);
}

// I past a comment that starts there; I unchanged when none does.
Size SkipComment(std::string_view T, Size I) {
    if (LineCommentAt(T, I)) return LineCommentEnd(T, I);
    if (BlockCommentAt(T, I)) return BlockCommentEnd(T, I);
    return I;
}

// Index after the last character of [From, To) that is neither blank nor inside a comment; From when none is.
Size LastCodeEnd(std::string_view T, Size From, Size To) {
    Size last = From;
    Size i = From;
    while (i < To) {
        Size next = SkipComment(T, i);
        if (next != i) {
            i = next;
            continue;
        }
        // A quoted run counts as code up to its closing mark, clipped to To, so blanks inside a
        // string are kept.
        if (T[i] == '"' || T[i] == '\'') {
            i = std::min(QuotedEnd(T, i), To);
            last = i;
            continue;
        }
        // Example: in "a = 1  -- x" the result is 5, the index just after "1".
        if (!IsBlank(T[i])) last = i + 1;
        ++i;
    }
    return std::min(last, To);
}

bool WordEquals(std::string_view T, Size I, std::string_view Word) {
    // Word must already be upper case. Only the text side is up-cased, so a lower-case Word never
    // matches.
    if (I + Word.size() > T.size()) return false;
    for (Size k = 0; k < Word.size(); ++k)
        if (UpCase(T[I + k]) != Word[k]) return false;
    return true;
}

// Word (upper case) stands at I: letters in either case, the character before blank or ')' (or the start), the
// one after blank, ';', '(' or the end.
bool KeywordAt(std::string_view T, Size I, std::string_view Word) {
    if (!WordEquals(T, I, Word)) return false;
    if (I > 0 && !IsSqlBlank(T[I - 1]) && T[I - 1] != ')') return false;
    Size after = I + Word.size();
    // Example: at "WHERE_ID" the '_' after the word fails this test, so a column with that prefix
    // is no keyword.
    return after == T.size() || IsSqlBlank(T[after]) || T[after] == ';' || T[after] == '(';
}

// A word of Words after a blank, followed by a blank, ';', '(' or the end.
bool EndWordAt(std::string_view T, Size I, std::span<const std::string_view> Words) {
    // Unlike KeywordAt, a ')' before the word is not enough: it must follow a blank, so "x)ORDER"
    // ends no clause.
    if (I == 0 || !IsSqlBlank(T[I - 1])) return false;
    for (std::string_view w : Words)
        if (KeywordAt(T, I, w)) return true;
    return false;
}

// The words that close a FROM list. FindClauseEnd matches each one only after a blank and only at
// the depth where its scan began.
constexpr std::string_view FromListEndWords[] = {"FOR", "GROUP", "HAVING", "ORDER", "PLAN", "UNION", "WHERE", "ROWS"};
// A WHERE clause also ends at START and RETURNING, which the FROM list set leaves out.
constexpr std::string_view WhereEndWords[] = {"FOR",   "GROUP", "HAVING", "ORDER",    "PLAN",
                                              "START", "UNION", "ROWS",   "RETURNING"};

// Upper case outside double-quoted names.
std::string UpperOutsideQuotes(std::string_view S) {
    // Only '"' toggles the state, so single-quoted literals are up-cased as well. An unclosed '"'
    // leaves the rest as it is.
    std::string out(S);
    bool quoted = false;
    for (char& c : out) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted)
            c = UpCase(c);
    }
    return out;
}

// Runs of blanks and ';' outside quotes become one blank; leading ones go.
std::string CollapseBlanks(std::string_view S) {
    // Quoted runs are copied whole, so their blanks survive. A trailing run still leaves one
    // blank. Example: "  a ;\n b" gives "a b".
    std::string out;
    out.reserve(S.size());
    Size i = 0;
    while (i < S.size()) {
        char c = S[i];
        if (TakeQuoted(S, i, &out)) continue;
        if (IsBlank(c) || c == ';') {
            if (!out.empty() && out.back() != ' ') out += ' ';
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Splits at the commas outside quotes and parentheses.
std::vector<std::string> SplitList(std::string_view S) {
    // At least one part is always returned: an empty text gives one empty string, and "a,,b" gives
    // an empty middle part. An unmatched ')' never takes the depth below zero.
    std::vector<std::string> parts;
    int depth = 0;
    Size start = 0;
    Size i = 0;
    while (i < S.size()) {
        char c = S[i];
        if (c == '"' || c == '\'') {
            i = QuotedEnd(S, i);
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
        if (c == ',' && depth == 0) {
            parts.emplace_back(S.substr(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    parts.emplace_back(S.substr(start));
    return parts;
}

// Splits at blanks outside quotes and parentheses.
std::vector<std::string> SplitTokens(std::string_view S) {
    // Blanks inside parentheses stay in the token. Example: "COALESCE(A, B) DESC" gives two
    // tokens, "COALESCE(A, B)" and "DESC".
    std::vector<std::string> tokens;
    int depth = 0;
    std::string current;
    Size i = 0;
    while (i < S.size()) {
        char c = S[i];
        if (TakeQuoted(S, i, &current)) continue;
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
        if (IsBlank(c) && depth == 0) {
            if (!current.empty()) tokens.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
        ++i;
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

bool IsDirectionWord(std::string_view W) {
    return SameText(W, "ASC") || SameText(W, "ASCENDING") || SameText(W, "DESC") || SameText(W, "DESCENDING");
}
bool IsDescendingWord(std::string_view W) {
    return SameText(W, "DESC") || SameText(W, "DESCENDING");
}

// The name without its double quotes when quoted, else upper-cased.
std::string NamePart(std::string_view S) {
    std::string t = Trim(S);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') return t.substr(1, t.size() - 2);
    return UpperCase(t);
}

// First '.' outside double quotes; npos when none.
Size UnquotedDot(std::string_view S) {
    bool quoted = false;
    for (Size i = 0; i < S.size(); ++i) {
        if (S[i] == '"') quoted = !quoted;
        if (S[i] == '.' && !quoted) return i;
    }
    return npos;
}

// Index of Word (upper case) as a whole word outside quotes, comments and parentheses; npos when absent.
Size TopLevelWord(std::string_view T, std::string_view Word) {
    // The result is a 0-based index. The boundaries are any non-identifier character, so a FROM
    // directly after ')' or ',' matches too, unlike KeywordAt.
    int depth = 0;
    Size i = 0;
    while (i < T.size()) {
        const char c = T[i];
        if (c == '"' || c == '\'') {
            i = QuotedEnd(T, i);
            continue;
        }
        if (Size next = SkipComment(T, i); next != i) {
            i = next;
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
        if (depth == 0 && WordEquals(T, i, Word) && (i == 0 || !IsIdentChar(T[i - 1])) &&
            (i + Word.size() == T.size() || !IsIdentChar(T[i + Word.size()])))
            return i;
        ++i;
    }
    return npos;
}

std::string WithoutRange(std::string_view T, Size From, Size To) {
    std::string out(T.substr(0, From));
    // One blank is enough where two blank runs meet, and none is wanted at the end.
    std::string_view rest = T.substr(To);
    while (!out.empty() && IsBlank(out.back()) && (rest.empty() || IsBlank(rest.front()))) out.pop_back();
    // Example: removing [2, 7) from "x WHERE y" leaves "x " and " y"; the left blank is dropped,
    // giving "x y".
    out.append(rest);
    return out;
}

std::string Replaced(std::string_view T, Size From, Size To, std::string_view With) {
    std::string out(T.substr(0, From));
    out.append(With);
    out.append(T.substr(To));
    return out;
}

// Text for the empty clause of the WHERE at position Where (1-based), whose clause would start at index Start:
// one blank after the keyword, and one before what follows.
std::string FilledClause(std::string_view T, Integer Where, Size Start, std::string_view Text) {
    // Where is 1-based, so Where + 4 is the index just past the five letters of WHERE. Start is
    // 0-based, and [Where + 4, Start) is replaced. At the end of the text, no blank is added after
    // Text.
    std::string with = " " + std::string(Text);
    if (Start < T.size()) with += ' ';
    return Replaced(T, static_cast<Size>(Where + 4), Start, with);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TSQLParser

TSQLParser::TSQLParser() : FTables(std::make_unique<TStringList>()) {}

TSQLParser::TSQLParser(std::string_view AText) : TSQLParser() {
    SetText(AText);
}

TSQLParser::~TSQLParser() = default;

// Every change to the text passes through here, so the cached table list, the scan state,
// FStartPos and the kind are all rebuilt each time.
void TSQLParser::SetText(std::string_view AText) {
    FText = std::string(AText);
    FTables->Clear();
    FDepth = 0;
    FFoundAt = 0;
    // FStartPos is 1-based: the first character after leading blanks and comments, or size + 1
    // when there is none.
    FStartPos = SkipBlanksAndComments(FText, 1);
    const Size s = static_cast<Size>(FStartPos - 1);
    // The word must be followed by the end or a non-identifier character, so "SELECTED" stays
    // skOther.
    auto isWord = [&](std::string_view w) {
        return WordEquals(FText, s, w) && (s + w.size() == FText.size() || !IsIdentChar(FText[s + w.size()]));
    };
    FKind = TSQLKind::skOther;
    if (isWord("SELECT"))
        FKind = TSQLKind::skSelect;
    else if (isWord("UPDATE"))
        FKind = TSQLKind::skUpdate;
    else if (isWord("INSERT"))
        FKind = TSQLKind::skInsert;
    else if (isWord("DELETE"))
        FKind = TSQLKind::skDelete;
    else if (isWord("EXECUTE"))
        FKind = TSQLKind::skExecute;
    else if (isWord("ALTER") || isWord("CREATE") || isWord("DROP") || isWord("RECREATE"))
        FKind = TSQLKind::skDDL;
    else if (isWord("SET")) {
        // This is the position just past SET. WordAt skips the blanks and comments after it.
        Integer p = FStartPos + 3;
        // SET GENERATOR counts as DDL; any other SET stays skOther.
        if (SameText(WordAt(p), "GENERATOR")) FKind = TSQLKind::skDDL;
    }
}

// Start and the result are 1-based, and 0 means no match. Quoted runs and comments are stepped
// over, so Test never sees a position inside them. FDepth carries over between calls, so each
// caller sets it before scanning.
Integer TSQLParser::Scan(Integer Start, const TScanTest& Test) {
    FFoundAt = 0;
    FStartDepth = FDepth;
    const std::string_view t = FText;
    // A Start of 0 or below begins at the first character.
    Size i = Start < 1 ? 0 : static_cast<Size>(Start - 1);
    while (i < t.size()) {
        const char c = t[i];
        if (c == '"' || c == '\'') {
            i = QuotedEnd(t, i);
            continue;
        }
        Size next = SkipComment(t, i);
        if (next != i) {
            i = next;
            continue;
        }
        if (c == '(') {
            // Test is never called at a parenthesis itself.
            ++FDepth;
        } else if (c == ')') {
            // With FStopAtClose set, a ')' that would take the depth below the depth at entry
            // closes the enclosing group. That position is reported as the match, which bounds a
            // WHERE clause inside a subquery.
            if (FStopAtClose && FDepth - 1 < FStartDepth) {
                FFoundAt = static_cast<Integer>(i + 1);
                break;
            }
            --FDepth;
        } else if (Test(*this, static_cast<Integer>(i + 1))) {
            FFoundAt = static_cast<Integer>(i + 1);
            break;
        }
        ++i;
    }
    return FFoundAt;
}

// The depth restarts at zero and only depth-0 hits count, so a keyword inside a subquery is passed
// over.
Integer TSQLParser::FindKeyword(std::string_view Word, Integer Start) {
    FDepth = 0;
    FStopAtClose = false;
    return Scan(Start, [Word](const TSQLParser& p, Integer pos) {
        return p.Depth() == 0 && KeywordAt(p.Text(), static_cast<Size>(pos - 1), Word);
    });
}

Integer TSQLParser::FindClauseEnd(Integer Start, bool WhereClauseEnd) {
    // Both spans view the static arrays, so the lambda's copy of the span stays valid.
    const std::span<const std::string_view> words =
        WhereClauseEnd ? std::span<const std::string_view>(WhereEndWords) : FromListEndWords;
    // The test compares against the depth at entry, not zero, so the search can work inside a
    // subquery once the caller has set FDepth.
    return Scan(Start, [words](const TSQLParser& p, Integer pos) {
        return p.Depth() == p.StartDepth() && EndWordAt(p.Text(), static_cast<Size>(pos - 1), words);
    });
}

// Index is 0-based and counts every WHERE in text order, at any depth. Example: in "SELECT * FROM
// (SELECT * FROM T WHERE A=1) WHERE B=2", Index 0 is the inner WHERE at depth 1 and Index 1 is the
// outer one at depth 0. WhereDepth receives that depth.
Integer TSQLParser::FindWhere(Integer Index, Integer& WhereDepth) {
    WhereDepth = 0;
    // A negative Index finds nothing, so callers passing -1 get 0 back.
    if (Index < 0) return 0;
    FDepth = 0;
    FStopAtClose = false;
    Integer seen = 0;
    Integer at = Scan(FStartPos, [&seen, Index](const TSQLParser& p, Integer pos) {
        if (!KeywordAt(p.Text(), static_cast<Size>(pos - 1), "WHERE")) return false;
        // seen counts each WHERE passed; the one numbered Index stops the scan.
        return seen++ == Index;
    });
    WhereDepth = FDepth;
    return at;
}

// The test always returns false, so the scan reaches the end and counts WHERE words at every depth
// outside quotes and comments.
Integer TSQLParser::WhereCount() {
    FDepth = 0;
    FStopAtClose = false;
    Integer count = 0;
    Scan(FStartPos, [&count](const TSQLParser& p, Integer pos) {
        if (KeywordAt(p.Text(), static_cast<Size>(pos - 1), "WHERE")) ++count;
        return false;
    });
    return count;
}

// Returns the index of the first depth-0 WHERE in FindWhere's numbering, or -1 when none is at
// depth 0. Example: with one subquery WHERE before the outer one, seen is 1 at the match, so the
// result is 1.
Integer TSQLParser::MainWhereIndex() {
    FDepth = 0;
    FStopAtClose = false;
    Integer seen = 0;
    Integer at = Scan(FStartPos, [&seen](const TSQLParser& p, Integer pos) {
        if (!KeywordAt(p.Text(), static_cast<Size>(pos - 1), "WHERE")) return false;
        if (p.Depth() == 0) return true;
        ++seen;
        return false;
    });
    return at ? seen : -1;
}

std::string TSQLParser::WhereClause(Integer Index) {
    Integer s = 0, e = 0;
    return WhereClause(Index, s, e);
}

// ClauseStart is 1-based. ClauseEnd is the 0-based index just past the last code character, which
// is also that character's 1-based position. Trailing blanks and comments are left out of the
// clause.
std::string TSQLParser::WhereClause(Integer Index, Integer& ClauseStart, Integer& ClauseEnd) {
    ClauseStart = ClauseEnd = 0;
    Integer depth = 0;
    Integer w = FindWhere(Index, depth);
    if (w == 0) return {};
    // w + 5 is the 1-based position just past WHERE.
    const Size begin = static_cast<Size>(SkipBlanksAndComments(FText, w + 5) - 1);
    // Scanning resumes at the WHERE's own depth, so that FStopAtClose ends a subquery's clause at
    // its closing ')'.
    FDepth = depth;
    FStopAtClose = true;
    Integer end = FindClauseEnd(static_cast<Integer>(begin + 1), true);
    FStopAtClose = false;
    // An end of 0 means the clause runs to the end of the text.
    const Size stop = end ? static_cast<Size>(end - 1) : FText.size();
    const Size last = LastCodeEnd(FText, std::min(begin, stop), stop);
    ClauseStart = static_cast<Integer>(begin + 1);
    ClauseEnd = static_cast<Integer>(last); // ClauseStart - 1 for an empty clause
    return last > begin ? FText.substr(begin, last - begin) : std::string();
}

// When the text holds no WHERE at all, NewText is added as a new clause through AndCondition,
// whatever Index is. Otherwise an Index that matches no WHERE changes nothing.
void TSQLParser::ReplaceWhereClause(Integer Index, std::string_view NewText) {
    if (WhereCount() == 0) {
        AndCondition(NewText);
        return;
    }
    Integer depth = 0;
    const Integer w = FindWhere(Index, depth);
    if (w == 0) return;
    Integer s = 0, e = 0;
    WhereClause(Index, s, e);
    // A blank NewText removes the keyword with its clause. The max keeps the five letters of WHERE
    // in the range when the clause is empty, where e is below w + 4.
    if (IsAllBlank(NewText)) {
        SetText(WithoutRange(FText, static_cast<Size>(w - 1), static_cast<Size>(std::max(e, w + 4))));
    } else if (e < s) {
        SetText(FilledClause(FText, w, static_cast<Size>(e), Trim(NewText)));
    } else {
        // Only [s - 1, e) is replaced, so comments after the clause stay where they are.
        SetText(Replaced(FText, static_cast<Size>(s - 1), static_cast<Size>(e), Trim(NewText)));
    }
}

// Returns the 1-based position of the word ending the FROM list, or length + 1 when nothing ends
// it. FromPos receives 0 when there is no depth-0 FROM.
Integer TSQLParser::FromListEnd(Integer& FromPos) {
    FromPos = FindKeyword("FROM", FStartPos);
    FDepth = 0;
    FStopAtClose = false;
    // FromPos + 4 is just past FROM. Without a FROM, the search starts at the statement's first
    // word.
    Integer end = FindClauseEnd(FromPos ? FromPos + 4 : FStartPos, false);
    return end ? end : TextLength() + 1;
}

void TSQLParser::AndCondition(std::string_view Condition, bool OnNewLine) {
    // A blank condition leaves the text unchanged.
    if (IsAllBlank(Condition)) return;
    const std::string condition = Trim(Condition);
    const Integer main = MainWhereIndex();
    // With no depth-0 WHERE, one is inserted at the end of the FROM list. Whatever followed the
    // list (GROUP, ORDER and so on) moves to a new line.
    if (main < 0) {
        Integer from = 0;
        const Size end = static_cast<Size>(FromListEnd(from) - 1);
        // After the last code of the list, so that a comment at its end stays a comment after the condition.
        const Size at = LastCodeEnd(FText, 0, end);
        std::string out = FText.substr(0, at) + " WHERE " + condition;
        std::string rest = TrimLeft(std::string_view(FText).substr(at));
        if (!rest.empty()) out += sLineBreak + rest;
        SetText(out);
        return;
    }
    Integer s = 0, e = 0;
    std::string old = WhereClause(main, s, e);
    if (old.empty()) {
        // "( ) and" would not parse: an empty clause takes the condition alone.
        Integer depth = 0;
        SetText(FilledClause(FText, FindWhere(main, depth), static_cast<Size>(e), condition));
        return;
    }
    const std::string join = OnNewLine ? std::string(sLineBreak) + "    " : std::string(" ");
    // Example: old "A = 1" and condition "B = 2" give "( A = 1 ) and ( B = 2 )", so an OR in
    // either part cannot bind across the and.
    std::string clause = "( " + old + " )" + join + "and ( " + condition + " )";
    SetText(Replaced(FText, static_cast<Size>(s - 1), static_cast<Size>(std::max(e, s - 1)), clause));
}

// An ORDER not followed by BY (past any blanks and comments) is skipped, and the search goes on
// after it. Only depth-0 ORDER counts. AfterBy is the 1-based position just past BY.
Integer TSQLParser::FindOrderBy(Integer& AfterBy) {
    AfterBy = 0;
    Integer start = FStartPos;
    while (true) {
        Integer order = FindKeyword("ORDER", start);
        if (order == 0) return 0;
        Integer p = SkipBlanksAndComments(FText, order + 5);
        const Size i = static_cast<Size>(p - 1);
        // BY must end at a non-identifier character, so a word such as "BYTES" is not taken for
        // BY.
        if (WordEquals(FText, i, "BY") && (i + 2 == FText.size() || !IsIdentChar(FText[i + 2]))) {
            AfterBy = p + 2;
            return order;
        }
        start = order + 5;
    }
}

std::string TSQLParser::OrderByClause() {
    Integer s = 0, e = 0;
    return OrderByClause(s, e);
}

// The clause runs to the end of the text, less trailing blanks and comments, so anything after
// ORDER BY belongs to it.
std::string TSQLParser::OrderByClause(Integer& ClauseStart, Integer& ClauseEnd) {
    ClauseStart = ClauseEnd = 0;
    Integer afterBy = 0;
    if (FindOrderBy(afterBy) == 0) return {};
    const Size begin = static_cast<Size>(SkipBlanksAndComments(FText, afterBy) - 1);
    const Size last = LastCodeEnd(FText, begin, FText.size());
    ClauseStart = static_cast<Integer>(begin + 1);
    ClauseEnd = static_cast<Integer>(last);
    return last > begin ? FText.substr(begin, last - begin) : std::string();
}

// With no ORDER BY, a non-empty Fields is appended on a new line, and an empty one changes
// nothing.
void TSQLParser::ReplaceOrderBy(std::string_view Fields) {
    const std::string fields = Trim(Fields);
    Integer afterBy = 0;
    const Integer order = FindOrderBy(afterBy);
    if (order == 0) {
        if (!fields.empty()) SetText(TrimRight(FText) + sLineBreak + "ORDER BY " + fields);
        return;
    }
    // An empty Fields cuts everything from ORDER to the end of the text.
    if (fields.empty()) {
        SetText(TrimRight(std::string_view(FText).substr(0, static_cast<Size>(order - 1))));
        return;
    }
    Integer s = 0, e = 0;
    OrderByClause(s, e);
    // An ORDER BY with nothing after it gets the fields after one blank.
    if (e < s)
        SetText(Replaced(FText, static_cast<Size>(afterBy - 1), FText.size(), " " + fields));
    else
        SetText(Replaced(FText, static_cast<Size>(s - 1), static_cast<Size>(e), fields));
}

std::string TSQLParser::PlanClause() {
    Integer s = 0, e = 0;
    return PlanClause(s, e);
}

// The clause stops at an ORDER BY that follows PLAN, else at the end of the text, less trailing
// blanks and comments.
std::string TSQLParser::PlanClause(Integer& ClauseStart, Integer& ClauseEnd) {
    ClauseStart = ClauseEnd = 0;
    const Integer plan = FindKeyword("PLAN", FStartPos);
    if (plan == 0) return {};
    Integer afterBy = 0;
    const Integer order = FindOrderBy(afterBy);
    const Size stop = order > plan ? static_cast<Size>(order - 1) : FText.size();
    const Size begin = std::min(static_cast<Size>(SkipBlanksAndComments(FText, plan + 4) - 1), stop);
    const Size last = LastCodeEnd(FText, begin, stop);
    ClauseStart = static_cast<Integer>(begin + 1);
    ClauseEnd = static_cast<Integer>(last);
    return last > begin ? FText.substr(begin, last - begin) : std::string();
}

void TSQLParser::ReplacePlan(std::string_view Plan) {
    const std::string plan = Trim(Plan);
    const Integer at = FindKeyword("PLAN", FStartPos);
    if (at == 0) {
        if (plan.empty()) return;
        Integer afterBy = 0;
        const Integer order = FindOrderBy(afterBy);
        // A new PLAN goes just before ORDER, with a line break between; without ORDER BY, it is
        // appended on its own line.
        if (order)
            SetText(Replaced(FText, static_cast<Size>(order - 1), static_cast<Size>(order - 1),
                             "PLAN " + plan + sLineBreak));
        else
            SetText(TrimRight(FText) + sLineBreak + "PLAN " + plan);
        return;
    }
    Integer s = 0, e = 0;
    PlanClause(s, e);
    // A blank plan removes the keyword and its clause. The max keeps the four letters of PLAN in
    // the range when the clause is empty.
    if (plan.empty())
        SetText(WithoutRange(FText, static_cast<Size>(at - 1), static_cast<Size>(std::max(e, at + 3))));
    else if (e < s)
        SetText(Replaced(FText, static_cast<Size>(at + 3), static_cast<Size>(s - 1), " " + plan + " "));
    else
        SetText(Replaced(FText, static_cast<Size>(s - 1), static_cast<Size>(e), plan));
}

// Only a SELECT with a depth-0 FROM gives a text. The FROM list and the main WHERE are kept; GROUP
// BY, ORDER BY and the other trailing clauses are not. Example: "SELECT A FROM T WHERE X=1 ORDER
// BY A" gives "Select Count(*) FROM T", a line break, then "WHERE X=1".
std::string TSQLParser::CountQueryText() {
    if (FKind != TSQLKind::skSelect) return {};
    Integer from = 0;
    const Size end = static_cast<Size>(FromListEnd(from) - 1);
    if (from == 0) return {};
    const Size begin = static_cast<Size>(from - 1);
    std::string out = "Select Count(*) " + FText.substr(begin, LastCodeEnd(FText, begin, end) - begin);
    const Integer main = MainWhereIndex();
    if (main >= 0) out += std::string(sLineBreak) + "WHERE " + WhereClause(main);
    return out;
}

// Position is 1-based both in and out. Blanks and comments before the word are skipped, and
// Position comes back just past the word, so repeated calls read words in turn. A double-quoted
// run is taken whole, blanks included. Example: at "  \"My T\" x" the word is "\"My T\"".
std::string TSQLParser::WordAt(Integer& Position) const {
    const std::string_view t = FText;
    Size i = static_cast<Size>(SkipBlanksAndComments(t, Position) - 1);
    const Size start = i;
    while (i < t.size()) {
        char c = t[i];
        if (c == '"') {
            i = QuotedEnd(t, i);
            continue;
        }
        if (IsBlank(c) || c == '(' || c == ')' || c == ';' || c == ',') break;
        if (LineCommentAt(t, i) || BlockCommentAt(t, i)) break;
        ++i;
    }
    Position = static_cast<Integer>(i + 1);
    return std::string(t.substr(start, i - start));
}

std::string TSQLParser::ModifiedTable() {
    Integer p = 0;
    TSQLKind kind = FKind;
    if (kind == TSQLKind::skUpdate) {
        // UPDATE OR INSERT INTO names its table as INSERT does.
        Integer after = FStartPos + 6;
        // WordAt advances after, so the two calls read the two words after UPDATE in turn.
        if (SameText(WordAt(after), "OR") && SameText(WordAt(after), "INSERT")) kind = TSQLKind::skInsert;
    }
    switch (kind) {
    case TSQLKind::skUpdate:
        // FStartPos + 6 is just past UPDATE.
        p = FStartPos + 6;
        break;
    case TSQLKind::skInsert:
        p = FindKeyword("INTO", FStartPos);
        if (p) p += 4;
        break;
    case TSQLKind::skDelete:
        p = FindKeyword("FROM", FStartPos);
        if (p) p += 4;
        break;
    default:
        break;
    }
    if (p == 0) return "Unknown";
    std::string table = WordAt(p);
    if (table.empty()) return "Unknown";
    // INSERT takes no alias: what follows the table is its column list or its values.
    if (kind == TSQLKind::skInsert) return table;
    std::string alias = WordAt(p);
    // A following word that is reserved, or is RETURNING, is not an alias, so only the table is
    // returned.
    if (alias.empty() || IsDACReservedWord(alias) || SameText(alias, "RETURNING")) return table;
    return table + " " + alias;
}

// The list text passes through these steps: comments removed, blanks collapsed, joins turned into
// commas, parenthesised parts handled by KeepEntries, then each part upper-cased outside double
// quotes. Example: "FROM A a JOIN B b ON a.id = b.id WHERE X" yields "A A" and "B B".
void TSQLParser::FromTables(bool KeepEntries) {
    FTables->Clear();
    Integer from = 0;
    const Integer end = FromListEnd(from);
    if (from == 0) return;
    // from + 3 is the 0-based index just past FROM.
    const Size begin = static_cast<Size>(from + 3);
    std::string list = FText.substr(begin, static_cast<Size>(end - 1) - std::min(begin, static_cast<Size>(end - 1)));
    list = JoinsToCommaList(CollapseBlanks(RemoveComments(list)));
    // RemoveParenLists runs only when a '(' is left.
    if (list.find('(') != std::string::npos) list = RemoveParenLists(list, KeepEntries);
    for (const std::string& part : SplitList(list)) {
        std::string entry = Trim(part);
        if (!entry.empty()) FTables->Add(UpperOutsideQuotes(entry));
    }
}

void TSQLParser::StatementTables(bool KeepEntries) {
    // A filled list is kept as it is. SetText clears it, so a new text is parsed again.
    if (FTables->Count() > 0) return;
    if (FKind == TSQLKind::skSelect) {
        FromTables(KeepEntries);
        return;
    }
    std::string table = ModifiedTable();
    if (table != "Unknown") FTables->Add(table);
}

// ---------------------------------------------------------------------------------------------------------
// Free routines over a statement text

std::string CountQueryFor(std::string_view SQL) {
    return TSQLParser(SQL).CountQueryText();
}

std::string ModifiedTableOf(std::string_view SQL, bool WithAlias) {
    std::string table = Trim(TSQLParser(SQL).ModifiedTable());
    if (WithAlias) return table;
    // A quoted name may hold blanks: it ends at its closing quote.
    if (!table.empty() && table[0] == '"') {
        Size end = table.find('"', 1);
        return table.substr(1, end == npos ? npos : end - 1);
    }
    return table.substr(0, table.find_first_of(" \t\r\n"));
}

namespace {
void CopyTables(TSQLParser& Parser, TStringList& List, bool KeepAliases) {
    List.BeginUpdate();
    List.Clear();
    List.AddStrings(Parser.Tables());
    // Without KeepAliases, each entry is cut back to its table name; attached objects stay.
    if (!KeepAliases) ListToTableNames(List);
    List.EndUpdate();
}
} // namespace

void TablesOf(std::string_view SQL, TStringList& List, bool KeepAliases) {
    TSQLParser parser(SQL);
    parser.FromTables(true);
    CopyTables(parser, List, KeepAliases);
}

// A SELECT gives its FROM entries; other statements give the single table from ModifiedTable.
void DmlTablesOf(std::string_view SQL, TStringList& List, bool KeepAliases) {
    TSQLParser parser(SQL);
    parser.StatementTables(true);
    CopyTables(parser, List, KeepAliases);
}

Integer MainWhereIndexOf(std::string_view SQL) {
    return TSQLParser(SQL).MainWhereIndex();
}

Integer WhereCountOf(std::string_view SQL) {
    return TSQLParser(SQL).WhereCount();
}

std::string WhereClauseOf(std::string_view SQL, Integer Index) {
    return TSQLParser(SQL).WhereClause(Index);
}

std::string OrderByClauseOf(std::string_view SQL) {
    return TSQLParser(SQL).OrderByClause();
}

std::string ReplaceWhereClauseOf(std::string_view SQL, Integer Index, std::string_view NewText) {
    TSQLParser parser(SQL);
    parser.ReplaceWhereClause(Index, NewText);
    return parser.Text();
}

std::string AddWhereCondition(std::string_view SQL, std::string_view Condition, bool OnNewLine) {
    TSQLParser parser(SQL);
    parser.AndCondition(Condition, OnNewLine);
    return parser.Text();
}

// Returns Null when there is no ORDER BY item. Otherwise it returns an n-by-2 variant array:
// column 0 holds the field text, upper-cased outside double quotes, and column 1 is true for
// descending.
Variant OrderFieldsOf(std::string_view SQL) {
    TSQLParser parser(SQL);
    Integer s = 0, e = 0;
    std::string clause = parser.OrderByClause(s, e);
    std::vector<std::pair<std::string, bool>> rows;
    for (const std::string& item : SplitList(clause)) {
        std::vector<std::string> tokens = SplitTokens(item);
        if (tokens.empty()) continue;
        // Any DESC or DESCENDING after the first token marks the item descending.
        bool descending =
            std::any_of(tokens.begin() + 1, tokens.end(), [](const std::string& t) { return IsDescendingWord(t); });
        // Past the reference only a direction, NULLS FIRST/LAST and a COLLATE name may follow; anything else
        // ("AMOUNT + 0", "CODE * -1") makes the item an expression, kept whole so that it names no field.
        bool reference = true;
        for (Size k = 1; k < tokens.size() && reference; ++k) {
            const std::string& t = tokens[k];
            // The token after COLLATE is its collation name and is passed over.
            if (SameText(t, "COLLATE"))
                ++k;
            else
                reference = IsDescendingWord(t) || SameText(t, "ASC") || SameText(t, "ASCENDING") ||
                            SameText(t, "NULLS") || SameText(t, "FIRST") || SameText(t, "LAST");
        }
        std::string field = tokens[0];
        if (!reference)
            for (Size k = 1; k < tokens.size(); ++k) field += " " + tokens[k];
        // Example: "a desc, b + 0" gives the rows ("A", true) and ("B + 0", false).
        rows.emplace_back(UpperOutsideQuotes(field), descending);
    }
    if (rows.empty()) return Null();
    // Both bounds are inclusive: rows 0 to n - 1, columns 0 to 1.
    Variant result = VarArrayCreate({{0, static_cast<Integer>(rows.size()) - 1}, {0, 1}}, varVariant);
    for (Size i = 0; i < rows.size(); ++i) {
        result.PutElement({static_cast<Integer>(i), 0}, Variant(rows[i].first));
        result.PutElement({static_cast<Integer>(i), 1}, Variant(rows[i].second));
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Text routines

std::string JoinsToCommaList(std::string_view Text) {
    // Each JOIN becomes a comma, the other join words are dropped, and each ON or USING condition
    // is dropped up to the next join word or depth-0 comma. Example: "T1 a LEFT JOIN T2 b ON a.x =
    // b.x" gives "T1 a , T2 b".
    auto isJoinWord = [](std::string_view w) {
        return SameText(w, "LEFT") || SameText(w, "RIGHT") || SameText(w, "FULL") || SameText(w, "INNER") ||
               SameText(w, "OUTER") || SameText(w, "CROSS") || SameText(w, "NATURAL");
    };
    std::string out;
    Size i = 0;
    // Up to and with FROM the text stays as it is.
    if (Size from = TopLevelWord(Text, "FROM"); from != npos) {
        i = from + 4;
        out.append(Text.substr(0, i));
    }
    int depth = 0;
    bool skipping = false; // inside an ON or USING condition
    while (i < Text.size()) {
        const char c = Text[i];
        // Quoted runs inside a dropped condition are dropped with it.
        if (TakeQuoted(Text, i, skipping ? nullptr : &out)) continue;
        if (c == '(' || c == ')') {
            depth += c == '(' ? 1 : (depth > 0 ? -1 : 0);
            if (!skipping) out += c;
            ++i;
            continue;
        }
        // Words are recognised only at depth 0. Inside parentheses, text is copied character by
        // character, so a JOIN in a subquery stays.
        if (IsIdentChar(c) && (i == 0 || !IsIdentChar(Text[i - 1])) && depth == 0) {
            Size end = i;
            while (end < Text.size() && IsIdentChar(Text[end])) ++end;
            std::string_view word = Text.substr(i, end - i);
            bool join = SameText(word, "JOIN");
            if (isJoinWord(word) || join) {
                skipping = false;
                if (join) out += ',';
            } else if (SameText(word, "ON") || SameText(word, "USING")) {
                skipping = true;
            } else if (!skipping) {
                out.append(word);
            }
            i = end;
            continue;
        }
        // A depth-0 comma also ends a condition, so a plain comma list may follow a join.
        if (c == ',' && depth == 0) skipping = false;
        if (!skipping) out += c;
        ++i;
    }
    return Trim(CollapseBlanks(out));
}

// Returns the 1-based position of the first character after the first unquoted run of blanks, or 0
// when there is no such blank. Example: for "T  A" it is 4.
Integer PosUnquotedBlank(std::string_view Entry) {
    char quote = 0;
    for (Size i = 0; i < Entry.size(); ++i) {
        char c = Entry[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (IsSqlBlank(c)) {
            Size j = i;
            while (j < Entry.size() && IsSqlBlank(Entry[j])) ++j;
            return static_cast<Integer>(j + 1);
        }
    }
    return 0;
}

std::string TableNameOf(std::string_view Entry) {
    Integer p = PosUnquotedBlank(Entry);
    return Trim(p ? Entry.substr(0, static_cast<Size>(p - 1)) : Entry);
}

// With no unquoted blank, the whole entry is returned, so an entry without an alias is its own
// alias.
std::string AliasOf(std::string_view Entry) {
    Integer p = PosUnquotedBlank(Entry);
    return Trim(p ? Entry.substr(static_cast<Size>(p - 1)) : Entry);
}

void ListToTableNames(TStringList& List) {
    std::vector<std::pair<std::string, TObject*>> names;
    for (Integer i = 0; i < List.Count(); ++i) names.emplace_back(TableNameOf(List[i]), List.Objects(i));
    List.BeginUpdate();
    List.Clear();
    for (auto& [name, object] : names) List.AddObject(std::move(name), object);
    List.EndUpdate();
}

// Returns empty when no entry matches. An empty Table matches the first entry, since
// SameObjectName accepts empty names.
std::string AliasOfTable(std::string_view SQL, std::string_view Table) {
    TStringList entries;
    TablesOf(SQL, entries, true);
    for (Integer i = 0; i < entries.Count(); ++i)
        if (SameObjectName(TableNameOf(entries[i]), Table)) return AliasOf(entries[i]);
    return {};
}

// Example: with "FROM CUSTOMERS C", "c.name" gives "CUSTOMERS.NAME". A reference with no unquoted
// dot, or with an unknown alias, comes back unchanged.
std::string TableOfAliasedField(std::string_view SQL, std::string_view Reference) {
    const Size dot = UnquotedDot(Reference);
    if (dot == npos) return std::string(Reference);
    const std::string_view alias = Reference.substr(0, dot);
    TStringList entries;
    TablesOf(SQL, entries, true);
    for (Integer i = 0; i < entries.Count(); ++i)
        if (SameObjectName(AliasOf(entries[i]), alias))
            return NamePart(TableNameOf(entries[i])) + "." + NamePart(Reference.substr(dot + 1));
    return std::string(Reference);
}

// Returns empty when the alias begins an item (after SELECT, DISTINCT, a comma or the start).
// Otherwise it steps back over blanks and an optional AS and takes the term or function call
// before them. Example: "SELECT SUM(A.X) AS TOTAL FROM A" with TOTAL gives "SUM(A.X)".
std::string ExpressionOfAlias(std::string_view Text, std::string_view Alias) {
    if (Alias.empty()) return {};
    // The alias as a whole word (not the field part of a qualified name), else in double quotes.
    Size at = npos;
    // The search is case-insensitive. The boundary tests read the original text at the same
    // indexes.
    const std::string upperText = UpperCase(Text);
    const std::string upperAlias = UpperCase(Alias);
    for (Size p = upperText.find(upperAlias); p != npos; p = upperText.find(upperAlias, p + 1)) {
        Size after = p + upperAlias.size();
        bool left = p == 0 || (!IsIdentChar(Text[p - 1]) && Text[p - 1] != '.' && Text[p - 1] != '"');
        bool right = after == Text.size() || (!IsIdentChar(Text[after]) && Text[after] != '.' && Text[after] != '"');
        if (left && right) {
            at = p;
            break;
        }
    }
    // The double-quoted form of the alias is matched with its exact case.
    if (at == npos) at = Text.find("\"" + std::string(Alias) + "\"");
    if (at == npos) return {};

    // Back past blanks and an AS.
    Size k = at;
    auto skipBlanks = [&] {
        while (k > 0 && IsBlank(Text[k - 1])) --k;
    };
    auto wordBefore = [&](Size end) {
        Size b = end;
        while (b > 0 && IsIdentChar(Text[b - 1])) --b;
        return Text.substr(b, end - b);
    };
    skipBlanks();
    if (SameText(wordBefore(k), "AS")) {
        k -= 2;
        skipBlanks();
    }
    std::string_view before = wordBefore(k);
    if (k == 0 || Text[k - 1] == ',' || SameText(before, "SELECT") || SameText(before, "DISTINCT")) return {};
    const Size end = k;
    // A call is taken from the matching '(' back over its name, including dotted parts.
    if (Text[k - 1] == ')') {
        int depth = 0;
        Size b = k;
        while (b > 0) {
            --b;
            if (Text[b] == ')') ++depth;
            if (Text[b] == '(' && --depth == 0) break;
        }
        k = b;
        skipBlanks();
        while (k > 0 && (IsIdentChar(Text[k - 1]) || Text[k - 1] == '.')) --k;
        return std::string(Text.substr(k, end - k));
    }
    while (k > 0 && !IsBlank(Text[k - 1]) && Text[k - 1] != ',' && Text[k - 1] != '(') --k;
    // A plain term runs back to a blank, comma or '(', so "A + B TOTAL" gives only "B".
    return std::string(Text.substr(k, end - k));
}

std::string FieldOfParam(std::string_view SQL, std::string_view ParamName) {
    // A needle counts as a whole word only between these characters, and the same set separates it
    // from the field before it.
    static constexpr std::string_view delimiters = "\t\n\r !()*+,-/;<=>^|~";
    TSQLParser parser(SQL);
    const Integer count = parser.WhereCount();
    for (Integer w = 0; w < count; ++w) {
        const std::string clause = parser.WhereClause(w);
        // In each WHERE clause, in order, ":Name" is tried before "?Name". The first hit decides:
        // a keyword, string or number before it gives empty, and the search does not go on.
        for (char mark : {':', '?'}) {
            const std::string needle = mark + std::string(ParamName);
            const Integer at = PosWholeWord(needle, clause, delimiters, delimiters, true);
            if (at == 0) continue;
            // Example: in "A.ID = :ID" the blanks and '=' are skipped back, and the word before
            // them is "A.ID".
            Size k = static_cast<Size>(at - 1);
            auto skipped = [&](char c) { return delimiters.find(c) != npos || c == mark; };
            while (k > 0 && skipped(clause[k - 1])) --k;
            Size end = k;
            while (k > 0 && !skipped(clause[k - 1])) --k;
            std::string field = clause.substr(k, end - k);
            // A keyword or a literal before the parameter is no field.
            if (field.empty() || IsDACReservedWord(field) || field[0] == '\'' || (field[0] >= '0' && field[0] <= '9'))
                return {};
            return field;
        }
    }
    return {};
}

// Each item's direction is reversed: an item with DESC or DESCENDING loses it, and any other gets
// " desc". Items are joined by bare commas. Example: "A, B DESC" gives "A desc,B".
std::string OrderByTextFor(std::string_view OrderList) {
    std::string out;
    for (const std::string& item : SplitList(OrderList)) {
        std::vector<std::string> tokens = SplitTokens(item);
        if (tokens.empty()) continue;
        bool descending = false;
        std::string field;
        for (const std::string& t : tokens) {
            if (IsDirectionWord(t)) {
                descending = IsDescendingWord(t);
                continue;
            }
            if (!field.empty()) field += ' ';
            field += t;
        }
        if (!out.empty()) out += ',';
        out += descending ? field : field + " desc";
    }
    return out;
}

// Splits at the first '%': the name comes before it, and the default after it, empty when there is
// no '%'. Example: with '&', "X%5" gives ("&X", "5") and "&X" gives ("&X", "").
std::pair<std::string, std::string> SplitMacroToken(std::string_view Token, char MacroChar) {
    const Size pct = Token.find('%');
    std::string name(Token.substr(0, pct));
    std::string def = pct == npos ? std::string() : std::string(Token.substr(pct + 1));
    if (name.empty() || name[0] != MacroChar) name.insert(name.begin(), MacroChar);
    return {name, def};
}

bool SameObjectName(std::string_view A, std::string_view B) {
    // An empty name matches anything. A quoted name must equal the other name upper-cased, so
    // "\"ORDERS\"" matches orders but "\"Orders\"" does not.
    if (A.empty() || B.empty()) return true;
    const bool quotedA = A[0] == '"';
    const bool quotedB = B[0] == '"';
    if (quotedA && quotedB) return A == B;
    if (quotedA) {
        std::string_view inner = A.substr(1, A.size() >= 2 && A.back() == '"' ? A.size() - 2 : A.size() - 1);
        return inner == UpperCase(B);
    }
    if (!quotedB) return UpperCase(A) == UpperCase(B);
    // B is quoted and A is not: B must be A in quotes, as written or upper-cased.
    return B == "\"" + std::string(A) + "\"" || B == "\"" + UpperCase(A) + "\"";
}

// Without KeepEntries, each comma entry holding an unquoted '(' is dropped whole. With it, only
// the parenthesised text goes. Example: "T A, (SELECT 1 FROM R) D" gives "T A" without it and "T
// A,  D" with it.
std::string RemoveParenLists(std::string_view Text, bool KeepEntries) {
    if (!KeepEntries) {
        std::string out;
        for (const std::string& entry : SplitList(Text)) {
            bool holdsParen = false;
            for (Size i = 0; i < entry.size(); ++i) {
                if (entry[i] == '"' || entry[i] == '\'') {
                    // The - 1 lets the loop's ++i land just past the quoted run.
                    i = QuotedEnd(entry, i) - 1;
                    continue;
                }
                if (entry[i] == '(') holdsParen = true;
            }
            if (holdsParen) continue;
            if (!out.empty()) out += ',';
            out += entry;
        }
        return out;
    }
    std::string out;
    int depth = 0;
    Size i = 0;
    while (i < Text.size()) {
        const char c = Text[i];
        // Quoted runs inside parentheses are dropped along with them.
        if (TakeQuoted(Text, i, depth == 0 ? &out : nullptr)) continue;
        if (c == '(') ++depth;
        if (depth == 0) out += c;
        if (c == ')' && depth > 0) --depth;
        ++i;
    }
    return out;
}

std::string RemoveComments(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    Size i = 0;
    while (i < Text.size()) {
        const char c = Text[i];
        if (TakeQuoted(Text, i, &out)) continue;
        Size next = SkipComment(Text, i);
        if (next != i) {
            // A comment becomes one blank, so the words on either side stay apart. A line
            // comment's CR or LF is kept, and a "--" inside quotes is copied as text.
            out += ' ';
            i = next;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// Start and the result are 1-based. The result is size + 1 when only blanks and comments remain;
// an unclosed block comment runs to the end.
Integer SkipBlanksAndComments(std::string_view Text, Integer Start) {
    Size i = Start < 1 ? 0 : static_cast<Size>(Start - 1);
    while (i < Text.size()) {
        if (IsBlank(Text[i])) {
            ++i;
            continue;
        }
        Size next = SkipComment(Text, i);
        if (next == i) break;
        i = next;
    }
    return static_cast<Integer>(std::min(i, Text.size()) + 1);
}

// Index is 0-based here, unlike the parser's 1-based positions.
bool SqlKeywordAt(std::string_view Text, std::size_t Index, std::string_view Word) {
    return KeywordAt(Text, Index, Word);
}

bool WhereEndKeywordAt(std::string_view Text, std::size_t Index) {
    return EndWordAt(Text, Index, WhereEndWords);
}

} // namespace varenta
