// The word table, identifier and literal quoting, and the statement terminator.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/SqlText.h"
#include "engine/Varenta.h"

using namespace varenta;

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

TEST(QuoteName, TableOfCases) {
    for (const auto& c : kQuoteCases) {
        SCOPED_TRACE("name: " + c.name);
        EXPECT_EQ(QuoteName(c.name, 3, false), c.dialect3);
        EXPECT_EQ(QuoteName(c.name, 3, true), c.dialect3Fb3);
        // Dialect 1 (and 2) never quote, reserved or not.
        EXPECT_EQ(QuoteName(c.name, 1, false), c.name);
        EXPECT_EQ(QuoteName(c.name, 1, true), c.name);
        EXPECT_EQ(QuoteName(c.name, 2, true), c.name);
    }
}

TEST(NeedQuote, EmptyNameAndCharacterRules) {
    EXPECT_FALSE(NeedQuote("", false));
    EXPECT_FALSE(NeedQuote("", true));
    EXPECT_FALSE(NeedQuote("A_$9", false));
    EXPECT_TRUE(NeedQuote("A-B", false));
    EXPECT_TRUE(NeedQuote(std::string("A\0B", 3), false));
    EXPECT_TRUE(NeedQuote("integer", false)); // lower case, whatever the word
    // A token kind's display name never matches an identifier.
    EXPECT_TRUE(NeedQuote("<Ident>", false));
}

TEST(NeedQuote, EveryFirebird3WordIsQuotedOnlyUnderTheNewForms) {
    ASSERT_EQ(Fb3ReservedWordTable().size(), 57u);
    for (const char* w : Fb3ReservedWordTable()) {
        SCOPED_TRACE(w);
        EXPECT_TRUE(NeedQuote(w, true));
        EXPECT_FALSE(NeedQuote(w, false));
        EXPECT_EQ(IbReservedWordCode(w), IbIdentCode) << "the extra words are not in the shared table";
    }
}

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
        const bool reachable = word.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
        EXPECT_EQ(IbReservedWordCode(word), reachable ? w.Code : IbIdentCode) << word;
    }
    EXPECT_EQ(seen.size(), 229u) << "no word stands twice in the table";
    const auto t = IbReservedWordTable();
    EXPECT_STREQ(t.front().Word, "DATABASE");
    EXPECT_STREQ(t.back().Word, "<EOF>");
    EXPECT_STREQ(t[89].Word, "<Ident>");
    EXPECT_STREQ(t[90].Word, "\"(\"");
}

TEST(QuoteStr, DoublesSingleQuotesAndKeepsEveryOtherByte) {
    EXPECT_EQ(QuoteStr("it's"), "'it''s'");
    EXPECT_EQ(QuoteStr(""), "''");
    EXPECT_EQ(QuoteStr("''"), "''''''");
    const std::string raw("a\r\nb\"c\xC3\x84\0d", 10);
    EXPECT_EQ(QuoteStr(raw), "'" + raw + "'");
}

TEST(TermString, ByDatabaseType) {
    EXPECT_EQ(TermString(dbInterBase), ";\r\n");
    EXPECT_EQ(TermString(dbAbstract), ";\r\n");
    EXPECT_EQ(TermString(dbMySQL), ";\r\n");
    EXPECT_EQ(TermString(dbSQLAnywhere), "\r\ngo\r\n");
}

TEST(ToolQuoting, FollowsTheToolsDialectVersionAndDatabaseType) {
    TVarenta tool(nullptr);
    tool.DatabaseType = dbInterBase;
    EXPECT_EQ(tool.QuoteName("USER"), "\"USER\"");
    EXPECT_EQ(tool.QuoteName("ROW"), "ROW");
    EXPECT_EQ(tool.QuoteName("A\"B"), "\"A\"\"B\"");
    EXPECT_EQ(tool.TermString(), ";\r\n");
    EXPECT_EQ(tool.QuoteStr("it's"), "'it''s'");
    tool.IBServerOptions().SetSQLServerVersion(st_FireBird_2x);
    EXPECT_FALSE(tool.NeedQuote("OFFSET"));
    tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
    EXPECT_TRUE(tool.NeedQuote("OFFSET"));
    EXPECT_EQ(tool.QuoteName("ROW"), "\"ROW\"");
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
    } cases[] = {{"", ""}, {"plain", "plain"}, {"a */ b", "a * / b"}, {"**/", "** /"}, {"*/*/", "* /* /"},
                 {"/*", "/*"}, {"*", "*"}};
    for (auto c : cases) EXPECT_EQ(varenta::CommentSafe(c.in), c.out) << c.in;
}
