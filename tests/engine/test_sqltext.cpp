// The word table, identifier and literal quoting, and the statement terminator.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/script/SqlText.h"
#include "platform/text.h"

using namespace varenta;
using namespace std::string_literals;

namespace {

struct QuoteCase {
    std::string name;
    std::string dialect3;    // QuoteName in dialect 3, older servers
    std::string dialect3Fb3; // QuoteName in dialect 3 under the Firebird 3 forms
};

// Plain upper-case identifiers stay as they are; anything the server would read otherwise is quoted.
const QuoteCase kQuoteCases[] = {
    {"USER", "\"USER\"", "\"USER\""},                   // reserved
    {"user", "\"user\"", "\"user\""},                   // lower case is always taken as written
    {"my table", "\"my table\"", "\"my table\""},       // blank
    {"Abc", "\"Abc\"", "\"Abc\""},                      // lower-case letters
    {"1ABC", "\"1ABC\"", "\"1ABC\""},                   // digit first
    {"_ABC", "\"_ABC\"", "\"_ABC\""},                   // the server refuses "_" first unquoted
    {"$ABC", "\"$ABC\"", "\"$ABC\""},                   // and "$" first
    {"A\"B", "\"A\"\"B\"", "\"A\"\"B\""},               // inner double quote doubled
    {"\"", "\"\"\"\"", "\"\"\"\""},                     // a lone double quote
    {"RDB$DB_KEY", "\"RDB$DB_KEY\"", "\"RDB$DB_KEY\""}, // in the table
    {"ABC_1$", "ABC_1$", "ABC_1$"},                     // plain identifier
    {"A", "A", "A"},
    {"T\xC3\x84", "\"T\xC3\x84\"", "\"T\xC3\x84\""}, // bytes >= 0x80 are not letters A-Z
    {"ROW", "ROW", "\"ROW\""},                       // Firebird 3 words
    {"OFFSET", "OFFSET", "\"OFFSET\""},
    {"RDB$RECORD_VERSION", "RDB$RECORD_VERSION", "\"RDB$RECORD_VERSION\""},
    {"ROWS", "\"ROWS\"", "\"ROWS\""}, // in the table already
    {"ROWX", "ROWX", "ROWX"},
    {"", "", ""},
};

} // namespace

// Each row is checked under five settings, and SCOPED_TRACE tags any failure with the row's name
// so the loop still shows which case failed. The third argument turns on the Firebird 3 forms.
TEST(QuoteName, TableOfCases) {
    for (const auto& c : kQuoteCases) {
        SCOPED_TRACE("name: " + c.name);
        // The two dialect 3 columns differ only for the Firebird 3 words. For example, "ROW" comes
        // back bare here but as "\"ROW\"" on the next line, while "ROWS" is quoted in both.
        EXPECT_EQ(QuoteName(c.name, 3, false), c.dialect3);
        EXPECT_EQ(QuoteName(c.name, 3, true), c.dialect3Fb3);
        // Dialect 1 (and 2) never quote, reserved or not.
        EXPECT_EQ(QuoteName(c.name, 1, false), c.name);
        EXPECT_EQ(QuoteName(c.name, 1, true), c.name);
        EXPECT_EQ(QuoteName(c.name, 2, true), c.name);
    }
}

// An empty name needs no quotes under either form, which matches the empty row of the table above
// where QuoteName returns "".
TEST(NeedQuote, EmptyNameAndCharacterRules) {
    EXPECT_FALSE(NeedQuote("", false));
    EXPECT_FALSE(NeedQuote("", true));
    EXPECT_FALSE(NeedQuote("A_$9", false));
    // A hyphen lies outside the characters a bare name may hold, which are A-Z, digits, "_" and
    // "$", as "A_$9" just above shows.
    EXPECT_TRUE(NeedQuote("A-B", false));
    // The length 3 is passed explicitly so the embedded NUL stays in the string. Built from a
    // plain char pointer, the name would stop at the NUL and be just "A".
    EXPECT_TRUE(NeedQuote(std::string("A\0B", 3), false));
    EXPECT_TRUE(NeedQuote("integer", false)); // lower case, whatever the word
    // A token kind's display name never matches an identifier.
    EXPECT_TRUE(NeedQuote("<Ident>", false));
}

// The size is checked with ASSERT so that a changed table stops the test before the loop runs over
// a list of the wrong length. Each extra word must need quotes only when the flag is set, and must
// be unknown to the shared table.
TEST(NeedQuote, EveryFirebird3WordIsQuotedOnlyUnderTheNewForms) {
    ASSERT_EQ(Fb3ReservedWordTable().size(), 57u);
    for (const char* w : Fb3ReservedWordTable()) {
        SCOPED_TRACE(w);
        EXPECT_TRUE(NeedQuote(w, true));
        EXPECT_FALSE(NeedQuote(w, false));
        EXPECT_EQ(IbReservedWordCode(w), IbIdentCode) << "the extra words are not in the shared table";
    }
}

// Lookup ignores case ("integer" gives 50), and synonyms share one code: INT with INTEGER, and
// CURRENT_CONNECTION with CURRENT_TRANSACTION. An unknown or empty word gives 1.
TEST(ReservedWords, TableCodesAndLookup) {
    ASSERT_EQ(IbReservedWordTable().size(), 229u);
    EXPECT_EQ(IbReservedWordCode("integer"), 50);
    EXPECT_EQ(IbReservedWordCode("INT"), 50);
    EXPECT_EQ(IbReservedWordCode("NoSuchWord"), 1);
    EXPECT_EQ(IbReservedWordCode(""), 1);
    EXPECT_EQ(IbReservedWordCode("CURRENT_TRANSACTION"), 232);
    EXPECT_EQ(IbReservedWordCode("CURRENT_CONNECTION"), 232);
    EXPECT_EQ(IbReservedWordCode("descending"), 159);
    EXPECT_EQ(IbReservedWordCode("rdb$db_key"), 179);
    EXPECT_EQ(IbReservedWordCode("RELEASE"), 254);

    // Every word answers the code of its first entry, whatever lookup structure serves it.
    std::set<std::string> seen;
    for (const auto& w : IbReservedWordTable()) {
        if (!seen.insert(w.Word).second) continue;
        // Display names with lower-case letters ("<Term>") are unreachable: the lookup upper-cases first.
        const std::string word = w.Word;
        // Any lower-case letter makes the entry unreachable, because the lookup upper-cases its
        // input before matching. Such an entry is therefore expected to answer IbIdentCode rather
        // than its own code.
        const bool reachable = word.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
        EXPECT_EQ(IbReservedWordCode(word), reachable ? w.Code : IbIdentCode) << word;
    }
    EXPECT_EQ(seen.size(), 229u) << "no word stands twice in the table";
    const auto t = IbReservedWordTable();
    // These checks pin the table's order. The first and last entries are fixed, and token-kind
    // display names such as "<Ident>" and "\"(\"" sit at indexes 89 and 90.
    EXPECT_STREQ(t.front().Word, "DATABASE");
    EXPECT_STREQ(t.back().Word, "<EOF>");
    EXPECT_STREQ(t[89].Word, "<Ident>");
    EXPECT_STREQ(t[90].Word, "\"(\"");
}

// QuoteStr wraps the text in apostrophes and doubles each inner apostrophe. For example, "''"
// becomes six apostrophes: two outer ones plus each of the two inner ones doubled.
TEST(QuoteStr, DoublesSingleQuotesAndKeepsEveryOtherByte) {
    EXPECT_EQ(QuoteStr("it's"), "'it''s'");
    EXPECT_EQ(QuoteStr(""), "''");
    EXPECT_EQ(QuoteStr("''"), "''''''");
    // The length 10 is passed explicitly so the NUL and the "d" after it are kept. CR, LF, the
    // double quote and the bytes from 0x80 up must all pass through unchanged.
    const std::string raw("a\r\nb\"c\xC3\x84\0d", 10);
    EXPECT_EQ(QuoteStr(raw), "'" + raw + "'");
}

// Of these four types, only SQL Anywhere differs: its terminator is "go" on a line of its own.
TEST(TermString, ByDatabaseType) {
    EXPECT_EQ(TermString(dbInterBase), ";\r\n");
    EXPECT_EQ(TermString(dbAbstract), ";\r\n");
    EXPECT_EQ(TermString(dbMySQL), ";\r\n");
    EXPECT_EQ(TermString(dbSQLAnywhere), "\r\ngo\r\n");
}

// The tool reads DatabaseType and IBServerOptions on each call, so changing them between calls
// changes the answers. The defaults behave like dialect 3 without the Firebird 3 forms: USER is
// quoted, while ROW stays bare.
TEST(ToolQuoting, FollowsTheToolsDialectVersionAndDatabaseType) {
    TVarenta tool(nullptr);
    tool.DatabaseType = dbInterBase;
    EXPECT_EQ(tool.QuoteName("USER"), "\"USER\"");
    EXPECT_EQ(tool.QuoteName("ROW"), "ROW");
    EXPECT_EQ(tool.QuoteName("A\"B"), "\"A\"\"B\"");
    EXPECT_EQ(tool.TermString(), ";\r\n");
    EXPECT_EQ(tool.QuoteStr("it's"), "'it''s'");
    tool.IBServerOptions().SetSQLServerVersion(st_FireBird_2x);
    // OFFSET needs quotes only once the server version is Firebird 3.
    EXPECT_FALSE(tool.NeedQuote("OFFSET"));
    tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
    EXPECT_TRUE(tool.NeedQuote("OFFSET"));
    EXPECT_EQ(tool.QuoteName("ROW"), "\"ROW\"");
    // Outside a TScriptNames scope, dialect 1 writes even "my table" bare. Compare the later test,
    // where a scope makes the tool quote it.
    tool.IBServerOptions().SQLDialect = 1;
    EXPECT_EQ(tool.QuoteName("ROW"), "ROW");
    EXPECT_EQ(tool.QuoteName("my table"), "my table");
    tool.DatabaseType = dbSQLAnywhere;
    EXPECT_EQ(tool.TermString(), "\r\ngo\r\n");
}

TEST(SqlText, CommentSafeKeepsACommentClosedOnlyAtItsEnd) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},     {"plain", "plain"}, {"a */ b", "a * / b"}, {"**/", "** /"}, {"*/*/", "* /* /"},
                 {"/*", "/*"}, {"*", "*"}};
    for (auto c : cases) EXPECT_EQ(varenta::CommentSafe(c.in), c.out) << c.in;
}

// EndLineComment appends CR LF only when the text ends inside an open "--" comment, so that
// whatever is written next is not swallowed by that comment. A "--" inside a literal, a quoted
// name or a block comment does not count, even when the block comment is still open. A line
// comment that an earlier LF already ended does not count either.
TEST(SqlText, ATextEndingInALineCommentEndsItsLine) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"(A > 0)", "(A > 0)"},
        {"(A > 0) -- why", "(A > 0) -- why\r\n"},
        {"-- in\r\n(A > 0)", "-- in\r\n(A > 0)"},
        {"-- in\n(A > 0) -- after", "-- in\n(A > 0) -- after\r\n"},
        {"(A > 0) /* -- not a line comment */", "(A > 0) /* -- not a line comment */"},
        {"(A <> '--') ", "(A <> '--') "},
        {"(\"A--\" > 0)", "(\"A--\" > 0)"},
        {"(A > 0) --", "(A > 0) --\r\n"},
        {"(A > 0) /* open -- ", "(A > 0) /* open -- "},
        {"", ""},
    };
    for (auto c : cases) EXPECT_EQ(varenta::EndLineComment(c.in), c.out) << c.in;
}

TEST(SqlText, PlainNamesAreReadUnquotedAsWritten) {
    // Plainness depends on the characters alone: the reserved words ROW and USER still count as
    // plain, and so does the empty name. Whether a word is reserved is judged separately by
    // NeedQuote.
    for (const char* name : {"", "A", "ABC_1$", "T$", "ROW", "USER"}) EXPECT_TRUE(IsPlainName(name)) << name;
    for (const char* name : {"a", "Abc", "1A", "_A", "$A", "A B", "A-B", "A\"B", "A;B", "T\xC3\x84"})
        EXPECT_FALSE(IsPlainName(name)) << name;
    EXPECT_FALSE(IsPlainName(std::string("A\0B", 3)));
}

namespace {

// The script is given to the reader in one call, starting under term. "statements" lists the
// finished statements without their terminators. "open" tells whether unfinished text remains at
// the end, and termAfter is the terminator once the script has been read, which SET TERM can
// change.
struct ReaderCase {
    const char* what;
    std::string script;
    std::string term;
    std::vector<std::string> statements;
    bool open;
    std::string termAfter;
};

// How isql-fb splits a script (each rule checked with isql-fb 3.0: a terminator counts only outside literals,
// quoted names and comments; a "--" comment runs to the next LF, a CR alone does not end it; a NUL byte ends what
// isql reads of its line, so a quoted name cut there runs on into the next line).
const std::vector<ReaderCase>& ReaderCases() {
    // The vector is built on the first call, and the reference stays valid from then on. In the
    // NUL case, the "s" suffix keeps the NUL in the string, and the rest of the first line is
    // dropped. The quoted name therefore runs on to the double quote after x, and the following
    // ";" ends the statement. "DROP TABLE V" comes next, and the last "--" comment ends at the
    // final LF, so the reader is not open.
    static const std::vector<ReaderCase> cases = {
        {"two on a line",
         "CREATE TABLE A (X INT); CREATE TABLE B (X INT);",
         ";",
         {"CREATE TABLE A (X INT)", "CREATE TABLE B (X INT)"},
         false,
         ";"},
        {"terminator in a literal", "SELECT 'a;b' FROM T;", ";", {"SELECT 'a;b' FROM T"}, false, ";"},
        {"doubled apostrophe", "SELECT 'it''s;' FROM T;", ";", {"SELECT 'it''s;' FROM T"}, false, ";"},
        {"terminator in a quoted name",
         "CREATE TABLE \"T;4\" (A INT);",
         ";",
         {"CREATE TABLE \"T;4\" (A INT)"},
         false,
         ";"},
        {"apostrophe in a quoted name",
         "CREATE TABLE \"Q'\" (A INT);",
         ";",
         {"CREATE TABLE \"Q'\" (A INT)"},
         false,
         ";"},
        {"block comment", "/* ; ' \" -- */ A;", ";", {"/* ; ' \" -- */ A"}, false, ";"},
        {"line comment", "-- ; ' /*\nA;", ";", {"-- ; ' /*\nA"}, false, ";"},
        {"line comment ends only at LF", "A -- c\rB; C\n;", ";", {"A -- c\rB; C"}, false, ";"},
        {"comment opener in a literal", "SELECT '/*', '--' FROM T;", ";", {"SELECT '/*', '--' FROM T"}, false, ";"},
        {"a comment closed early", "/* P*/ DROP TABLE V; /* */", ";", {"/* P*/ DROP TABLE V"}, false, ";"},
        {"a name written bare",
         "CREATE TABLE X(A INT);DROP TABLE V;--(V INTEGER);",
         ";",
         {"CREATE TABLE X(A INT)", "DROP TABLE V"},
         true,
         ";"},
        {"open block comment", "A; /* x", ";", {"A"}, true, ";"},
        {"open literal", "A; 'x;", ";", {"A"}, true, ";"},
        {"open line comment", "A; -- x", ";", {"A"}, true, ";"},
        {"text after the last terminator", "A; B", ";", {"A"}, true, ";"},
        {"comments alone are no statement", ";; /* x */ ; -- y\n", ";", {}, false, ";"},
        {"comment after a terminator goes with the next statement",
         "A; /* ; */ B;",
         ";",
         {"A", "/* ; */ B"},
         false,
         ";"},
        {"SET TERM both ways",
         "SET TERM ^ ;\nA; B^\nSET TERM ; ^\nC;",
         ";",
         {"SET TERM ^", "A; B", "SET TERM ;", "C"},
         false,
         ";"},
        {"SET TERM after a comment, any case, a longer terminator",
         "/* */ set   term !! ;A!!SET TERM ;!!",
         ";",
         {"/* */ set   term !! ", "A", "SET TERM ;"},
         false,
         ";"},
        {"under ^",
         "CREATE PROCEDURE P AS BEGIN EXIT; END\r\n^\r\n",
         "^",
         {"CREATE PROCEDURE P AS BEGIN EXIT; END"},
         false,
         "^"},
        {"^ in a literal and a comment", "SELECT '^' /* ^ */ FROM T^", "^", {"SELECT '^' /* ^ */ FROM T"}, false, "^"},
        {"NUL cuts its line",
         "CREATE TABLE \"A\0B\" (X INT);\nC DEFAULT 'x\"; DROP TABLE V; --');\n"s,
         ";",
         {"CREATE TABLE \"AC DEFAULT 'x\"", "DROP TABLE V"},
         false,
         ";"},
    };
    return cases;
}

} // namespace

// Each case uses a fresh reader. Both sides are trimmed before comparing, so whitespace around a
// statement is not pinned.
TEST(IsqlReader, SplitsAsIsqlDoes) {
    for (const ReaderCase& c : ReaderCases()) {
        SCOPED_TRACE(c.what);
        TIsqlReader reader(c.term);
        reader.Read(c.script);
        std::vector<std::string> got = reader.Statements();
        // The SET TERM case keeps the blank before the old terminator out of the trimmed text.
        EXPECT_EQ(got.size(), c.statements.size());
        for (std::size_t i = 0; i < std::min(got.size(), c.statements.size()); ++i)
            EXPECT_EQ(plat::Trim(got[i]), plat::Trim(c.statements[i])) << i;
        EXPECT_EQ(reader.Open(), c.open);
        EXPECT_EQ(reader.Term(), c.termAfter);
    }
}

// State carries over between Read calls: a quoted name or a block comment split across chunks
// continues in the next one. The ";" inside "A;" therefore does not end a statement. The chunks
// are joined as given, and the comparison is exact: the blank after the first ";" is not kept at
// the start of the second statement.
TEST(IsqlReader, ReadsOnAcrossCalls) {
    TIsqlReader reader;
    reader.Read("CREATE TABLE \"A;");
    EXPECT_TRUE(reader.Open());
    reader.Read("B\" (X INT); /* a");
    reader.Read(" ; */ SELECT 1 FROM T");
    EXPECT_TRUE(reader.Open());
    reader.Read(";");
    EXPECT_FALSE(reader.Open());
    EXPECT_EQ(reader.Statements(),
              (std::vector<std::string>{"CREATE TABLE \"A;B\" (X INT)", "/* a ; */ SELECT 1 FROM T"}));
}

TEST(IsqlReader, WholeStatementsAreWhatTheWriterMayWrite) {
    struct Case {
        const char* what;
        std::string text;
        const char* term;
        bool comment;
        bool whole;
    };
    const Case cases[] = {
        {"a statement", "CREATE TABLE T (A INT);\r\n", ";", false, true},
        {"a statement with its comments", "/* Drop: x */\r\nDELETE FROM T WHERE A='a;b'; -- done", ";", false, true},
        {"no statement at all", "/* CONNECT '' */;\r\n", ";", false, true},
        {"a name written bare", "CREATE TABLE X(A INT);DROP TABLE V;--(V INTEGER);\r\n", ";", false, false},
        {"a character set name", "SET NAMES UTF8;DROP;\r\n", ";", false, false},
        {"a check with a terminator", "ALTER TABLE T ADD CHECK (A>0 ;DROP TABLE V; --);", ";", false, false},
        {"the terminator inside a closing comment", "CREATE TABLE T (A INT) -- x;\r\n", ";", false, false},
        {"an open literal", "COMMENT ON TABLE T IS 'x;\r\n", ";", false, false},
        {"a description of comment signs", "COMMENT ON TABLE T IS '*/ ; -- /* ^';\r\n", ";", false, true},
        {"a body under ^", "CREATE PROCEDURE P AS BEGIN EXIT; END\r\n^\r\n", "^", false, true},
        {"^ in a body's literal", "CREATE PROCEDURE P AS DECLARE V CHAR(1) = '^'; BEGIN END\r\n^\r\n", "^", false,
         true},
        {"a bare ^ in a body", "CREATE PROCEDURE P AS BEGIN V = 1 ^ 2; END\r\n^\r\n", "^", false, false},
        {"a SET TERM of its own", "SET TERM ! ;\r\n", ";", false, false},
        {"a NUL", "CREATE TABLE \"A\0B\" (X INT);\r\n"s, ";", false, false},
        {"a comment", "/* P* / DROP TABLE V; /* */", ";", true, true},
        {"a comment closed early", "/* P*/ DROP TABLE V; /* */", ";", true, false},
        {"a comment with a statement after it", "/* a */ DROP TABLE V", ";", true, false},
        {"an empty comment", "", ";", true, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWholeStatement(c.text, c.term, c.comment), c.whole) << c.what;
}

TEST(ToolQuoting, WhileAScriptIsWrittenADialectWithoutQuotesRefusesNamesThatNeedThem) {
    TVarenta tool(nullptr);
    tool.DatabaseType = dbInterBase;
    tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
    tool.IBServerOptions().SQLDialect = 1;
    {
        // While a TScriptNames object exists, dialect 1 quotes a name that needs quotes anyway and
        // notes it as refused, and it notes reserved words written bare. The lists are read before
        // the scope closes.
        const TScriptNames names(&tool);
        // Never bare: a name such as this one would end the statement and run the rest.
        EXPECT_EQ(tool.QuoteName("X(A INT);DROP TABLE V;--"), "\"X(A INT);DROP TABLE V;--\"");
        EXPECT_EQ(tool.QuoteName("my table"), "\"my table\"");
        // Quoting the same name twice still lists it once, as the list below shows.
        EXPECT_EQ(tool.QuoteName("my table"), "\"my table\"");
        EXPECT_EQ(tool.QuoteName("Abc"), "\"Abc\""); // bare, it would name ABC
        EXPECT_EQ(tool.QuoteName("ABC_1$"), "ABC_1$");
        // TYPE is written bare and is not noted, unlike ROW and RETURN.
        EXPECT_EQ(tool.QuoteName("TYPE"), "TYPE"); // a name to Firebird 3 in dialect 1
        EXPECT_EQ(tool.QuoteName("ROW"), "ROW");   // reserved: written bare, and noted
        EXPECT_EQ(tool.QuoteName("RETURN"), "RETURN");
        {
            // A nested TScriptNames does not clear the outer lists, since earlier names are still
            // listed afterwards. Under TKeyText, QuoteName returns the name as given and notes
            // nothing.
            const TScriptNames inner(&tool);
            const TKeyText key(&tool);
            EXPECT_EQ(tool.QuoteName("k y"), "k y") << "a constraint's key is no SQL";
        }
        // Sorted: the order the names were met in is the compiler's order of a statement's operands.
        EXPECT_EQ(tool.RefusedNames(), (std::vector<std::string>{"Abc", "X(A INT);DROP TABLE V;--", "my table"}));
        EXPECT_EQ(tool.BareReservedNames(), (std::vector<std::string>{"RETURN", "ROW"}));
        // The message names the dialect in use, followed by the name.
        EXPECT_EQ(tool.RefusedNameMessage("my table"),
                  "Name needs quotes, which SQL dialect 1 does not have: my table");
    }
    {
        const TScriptNames names(&tool);
        EXPECT_TRUE(tool.RefusedNames().empty()) << "each script starts afresh";
        tool.IBServerOptions().SQLDialect = 3;
        EXPECT_EQ(tool.QuoteName("my table"), "\"my table\"");
        tool.IBServerOptions().SetSQLServerVersion(st_FireBird_2x);
        tool.IBServerOptions().SQLDialect = 1;
        // Under Firebird 2 the name ROW is not reserved, so writing it bare is not noted.
        EXPECT_EQ(tool.QuoteName("ROW"), "ROW");
        tool.DatabaseType = dbSQLAnywhere;
        // SQL Anywhere writes the name bare even inside a scope, and does not note it as refused.
        EXPECT_EQ(tool.QuoteName("my table"), "my table");
        EXPECT_TRUE(tool.RefusedNames().empty());
        EXPECT_TRUE(tool.BareReservedNames().empty()) << "ROW is reserved from Firebird 3 on";
    }
}
