// The SQL text scanner: WHERE, ORDER BY and PLAN clauses found past strings, quoted names, comments (with every
// kind of line break) and sub-selects; their replacement; count queries, changed tables, FROM lists, parameters,
// ORDER BY fields and the name routines; unterminated input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dataaccess/core/statement/SQLParser.h"
#include "platform/stringlist.h"
#include "platform/text.h"

using namespace plat;
using namespace varenta;

namespace {

// Joins the entries with "|" so a whole list can be compared as one string; an empty list gives
// "".
std::string Lines(const TStringList& list) {
    std::string out;
    for (Integer i = 0; i < list.Count(); ++i) out += (i ? "|" : "") + list[i];
    return out;
}

// Runs TablesOf into a fresh list; keepAliases decides whether each entry keeps its alias, as the
// paired calls below show.
std::string TablesText(std::string_view sql, bool keepAliases) {
    TStringList list;
    TablesOf(sql, list, keepAliases);
    return Lines(list);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// WHERE clauses

TEST(SQLParser, OnlyThePlainWhereIsTheMainOne) {
    // In each case the only WHERE keyword outside a sub-select sits in a literal, a quoted name or
    // a comment. Count shows that those are not counted at all, while a WHERE inside a sub-select
    // is counted but never becomes the main one.
    const struct {
        const char* sql;
        Integer count; // WHERE keywords counted
    } notMain[] = {
        {"SELECT 'a WHERE b' FROM T", 0},
        {"SELECT \"WHERE\" FROM T", 0},
        {"SELECT A FROM T /* WHERE X=1 */", 0},
        {"SELECT A FROM T -- WHERE X=1", 0},
        {"SELECT A, (SELECT B FROM U WHERE U.ID=T.ID) FROM T", 1},
        {"SELECT A FROM (SELECT B FROM U WHERE B>0) T", 1},
    };
    for (const auto& c : notMain) {
        SCOPED_TRACE(c.sql);
        TSQLParser p(c.sql);
        EXPECT_EQ(p.MainWhereIndex(), -1);
        EXPECT_EQ(p.WhereCount(), c.count);
    }
    // The doubled quote in 'it''s' must not end the literal, or the outer clause would be cut
    // short.
    TSQLParser p("SELECT A, (SELECT B FROM U WHERE U.ID=T.ID) FROM T WHERE A = 'it''s' ORDER BY A");
    EXPECT_EQ(p.WhereCount(), 2);
    // Indexes follow the order in the text: the sub-select's WHERE comes first (0), the outer one
    // second (1).
    EXPECT_EQ(p.MainWhereIndex(), 1);
    EXPECT_EQ(p.WhereClause(0), "U.ID=T.ID"); // ends at the sub-select's closing parenthesis
    Integer s = 0, e = 0;
    // s and e are one-based and inclusive: the 11-character clause "A = 'it''s'" gives e = s + 10,
    // and the substring starting at s - 1 with length e - s + 1 reproduces it.
    EXPECT_EQ(p.WhereClause(1, s, e), "A = 'it''s'");
    EXPECT_EQ(p.Text().substr(static_cast<std::size_t>(s - 1), static_cast<std::size_t>(e - s + 1)), "A = 'it''s'");
    // An index past the last WHERE yields an empty clause and positions that add to zero.
    EXPECT_EQ(p.WhereClause(2, s, e), "");
    EXPECT_EQ(s + e, 0);
    // A clause holding a sub-select runs through it to GROUP BY; the inner WHERE does not end the
    // outer clause.
    EXPECT_EQ(WhereClauseOf("SELECT * FROM T WHERE X IN (SELECT Y FROM U WHERE Z=1) GROUP BY X", 0),
              "X IN (SELECT Y FROM U WHERE Z=1)");
    // Nested parentheses stay whole and the clause stops before PLAN on the next line.
    EXPECT_EQ(WhereClauseOf("SELECT * FROM T WHERE ((A=1) OR (B=2))\r\nPLAN (T NATURAL)", 0), "((A=1) OR (B=2))");
    // Keywords are matched in lower case too.
    EXPECT_EQ(MainWhereIndexOf("select * from t where x=1"), 0);
    EXPECT_EQ(WhereCountOf("SELECT 1 FROM RDB$DATABASE"), 0);
}

// A "--" comment ends at the line break, whichever the text uses.
TEST(SQLParser, LineCommentsEndAtEveryKindOfLineBreak) {
    for (const char* br : {"\r\n", "\n", "\r"}) {
        // A CR followed by a second character is the CR LF pair.
        SCOPED_TRACE(br[0] == '\r' ? (br[1] ? "CR LF" : "CR") : "LF");
        const std::string sql =
            std::string("SELECT A -- the key") + br + "FROM T -- all" + br + "WHERE A=1 -- first" + br + "ORDER BY A";
        TSQLParser p(sql);
        EXPECT_EQ(p.MainWhereIndex(), 0);
        EXPECT_EQ(p.WhereClause(0), "A=1");
        EXPECT_EQ(p.OrderByClause(), "A");
        p.FromTables(false);
        EXPECT_EQ(Lines(p.Tables()), "T");
        // The count text keeps only the FROM list and WHERE, joined by CR LF whatever break the
        // source used; comments and ORDER BY drop out.
        EXPECT_EQ(p.CountQueryText(), std::string("Select Count(*) FROM T\r\nWHERE A=1"));
        // The start is one-based: from 1 it passes "-- c", the break and one blank, landing on the
        // S of SELECT at 6 + the break's length, so 7 for LF and 8 for CR LF.
        EXPECT_EQ(SkipBlanksAndComments(std::string("-- c") + br + " SELECT", 1),
                  static_cast<Integer>(6 + std::strlen(br)));
        // The comment text becomes a single blank but its line break stays, so B remains on its
        // own line.
        EXPECT_EQ(RemoveComments(std::string("A -- x") + br + "B"), std::string("A  ") + br + "B");
        // Kind skips a leading line comment and block comment before reading the first keyword.
        TSQLParser kind(std::string("-- header") + br + "/* more */ update T set A=1");
        EXPECT_EQ(kind.Kind(), TSQLKind::skUpdate);
        // The new WHERE goes in front of the comment and is followed by CR LF, so the comment
        // cannot swallow the condition and ORDER BY still follows the break.
        EXPECT_EQ(AddWhereCondition(std::string("SELECT * FROM T -- note") + br + "ORDER BY A", "B=2"),
                  std::string("SELECT * FROM T WHERE B=2\r\n-- note") + br + "ORDER BY A");
    }
}

TEST(SQLParser, AndCondition) {
    // With an existing WHERE, both conditions are wrapped in parentheses and joined by "and", so
    // an OR in either keeps its meaning.
    EXPECT_EQ(AddWhereCondition("SELECT * FROM T WHERE A=1", "B=2"), "SELECT * FROM T WHERE ( A=1 ) and ( B=2 )");
    // The third argument puts "and" on a new line indented by four blanks.
    EXPECT_EQ(AddWhereCondition("SELECT * FROM T WHERE A=1", "B=2", true),
              "SELECT * FROM T WHERE ( A=1 )\r\n    and ( B=2 )");
    // A blank condition leaves the text unchanged.
    EXPECT_EQ(AddWhereCondition("SELECT * FROM T WHERE A=1", "  "), "SELECT * FROM T WHERE A=1");
    // Without a WHERE the condition follows the FROM list; DELETE is handled the same way.
    EXPECT_EQ(AddWhereCondition("SELECT * FROM T", "B=2"), "SELECT * FROM T WHERE B=2");
    EXPECT_EQ(AddWhereCondition("DELETE FROM T", "ID=1"), "DELETE FROM T WHERE ID=1");
    // An empty WHERE takes the condition alone, with no parentheses, and the blanks before ORDER
    // BY collapse to one.
    EXPECT_EQ(AddWhereCondition("SELECT * FROM T WHERE", "B=2"), "SELECT * FROM T WHERE B=2");
    EXPECT_EQ(AddWhereCondition("SELECT * FROM T WHERE  ORDER BY A", "B=2"), "SELECT * FROM T WHERE B=2 ORDER BY A");

    // A new WHERE goes before ORDER BY, with CR LF between them.
    const std::string added = AddWhereCondition("SELECT * FROM T ORDER BY A", "B=2");
    EXPECT_EQ(added, "SELECT * FROM T WHERE B=2\r\nORDER BY A");
    TSQLParser again(added);
    Integer s = 0, e = 0;
    EXPECT_EQ(again.WhereClause(again.MainWhereIndex(), s, e), "B=2");
    // e is one-based while find is zero-based; either way the clause ends before ORDER BY begins.
    EXPECT_LT(e, again.Text().find("ORDER BY"));

    // A sub-select in the FROM list and in WHERE: the main clause is the outer one.
    EXPECT_EQ(AddWhereCondition("SELECT * FROM (SELECT A FROM U WHERE A>0) X GROUP BY A", "A<5"),
              "SELECT * FROM (SELECT A FROM U WHERE A>0) X WHERE A<5\r\nGROUP BY A");
    // The whole existing clause, inner WHERE included, is wrapped; because the WHERE already
    // existed, no CR LF is added before ORDER BY.
    EXPECT_EQ(AddWhereCondition("SELECT * FROM T WHERE A IN (SELECT A FROM U WHERE B=1) ORDER BY A", "C=3"),
              "SELECT * FROM T WHERE ( A IN (SELECT A FROM U WHERE B=1) ) and ( C=3 ) ORDER BY A");
}

TEST(SQLParser, ReplaceWhereClause) {
    EXPECT_EQ(ReplaceWhereClauseOf("SELECT * FROM T WHERE A=1 ORDER BY A", 0, "B=2"),
              "SELECT * FROM T WHERE B=2 ORDER BY A");
    // A blank or empty replacement removes the WHERE keyword along with the clause.
    EXPECT_EQ(ReplaceWhereClauseOf("SELECT * FROM T WHERE A=1 ORDER BY A", 0, " "), "SELECT * FROM T ORDER BY A");
    EXPECT_EQ(ReplaceWhereClauseOf("SELECT * FROM T WHERE A=1", 0, ""), "SELECT * FROM T");
    // Index 0 with no WHERE adds one at the end.
    EXPECT_EQ(ReplaceWhereClauseOf("SELECT * FROM T", 0, "B=2"), "SELECT * FROM T WHERE B=2");
    // An index beyond the WHERE count leaves the text as it was.
    EXPECT_EQ(ReplaceWhereClauseOf("SELECT * FROM T WHERE A=1", 3, "B=2"), "SELECT * FROM T WHERE A=1");
    // An empty WHERE is filled in place, before any ORDER BY.
    EXPECT_EQ(ReplaceWhereClauseOf("SELECT * FROM T WHERE", 0, "B=2"), "SELECT * FROM T WHERE B=2");
    EXPECT_EQ(ReplaceWhereClauseOf("SELECT * FROM T WHERE ORDER BY A", 0, "B=2"),
              "SELECT * FROM T WHERE B=2 ORDER BY A");
}

// ---------------------------------------------------------------------------------------------------------
// ORDER BY and PLAN

TEST(SQLParser, OrderByAndPlanInsertReplaceRemove) {
    const std::string base = "SELECT * FROM T WHERE A=1";
    TSQLParser p(base);
    // ReplaceOrderBy changes the parser's own Text: the trailing blank is trimmed and the clause
    // goes on a new CR LF line.
    p.ReplaceOrderBy("B DESC ");
    EXPECT_EQ(p.Text(), base + "\r\nORDER BY B DESC");
    p.ReplaceOrderBy("C");
    EXPECT_EQ(p.Text(), base + "\r\nORDER BY C");
    // PLAN is placed before ORDER BY, each clause on its own line.
    p.ReplacePlan("(T INDEX (T_IDX))");
    EXPECT_EQ(p.Text(), base + "\r\nPLAN (T INDEX (T_IDX))\r\nORDER BY C");
    EXPECT_EQ(p.PlanClause(), "(T INDEX (T_IDX))");
    p.ReplacePlan("(T NATURAL)");
    EXPECT_EQ(p.PlanClause(), "(T NATURAL)");
    EXPECT_EQ(p.OrderByClause(), "C");
    // An empty text removes the clause together with its line break.
    p.ReplaceOrderBy("");
    EXPECT_EQ(p.Text(), base + "\r\nPLAN (T NATURAL)");
    p.ReplacePlan("");
    EXPECT_EQ(p.Text(), base);
    // With no ORDER BY, a plan added again goes at the end.
    p.ReplacePlan("(T NATURAL)");
    EXPECT_EQ(p.Text(), base + "\r\nPLAN (T NATURAL)");

    // ORDER BY inside a sub-select, ORDER as part of a name, or ORDER without BY is no clause.
    EXPECT_EQ(OrderByClauseOf("SELECT * FROM (SELECT A FROM U ORDER BY A) X"), "");
    // ORDER must be a whole word: ORDER_NO and ORDERS are names.
    EXPECT_EQ(OrderByClauseOf("SELECT ORDER_NO FROM ORDERS"), "");
    // ORDER and BY may be split by a line break and blanks; the quoted name and its direction are
    // kept.
    EXPECT_EQ(OrderByClauseOf("SELECT * FROM T ORDER\r\n  BY A, \"b\" DESC"), "A, \"b\" DESC");
}

// ---------------------------------------------------------------------------------------------------------
// Statement texts

TEST(SQLParser, CountQueryKindsAndModifiedTables) {
    const std::string count = CountQueryFor("SELECT A FROM T WHERE X=1 ORDER BY A");
    // rfind from position 0 returning 0 checks that the text starts with the count prefix.
    EXPECT_EQ(count.rfind("Select Count(*) FROM T", 0), 0u);
    EXPECT_NE(count.find("X=1"), std::string::npos);
    EXPECT_EQ(count.find("ORDER"), std::string::npos);
    // Anything but a SELECT gives no count query.
    EXPECT_EQ(CountQueryFor("UPDATE T SET A=1"), "");

    // The modified table keeps its alias. It reads "Unknown" for SELECT, EXECUTE, DDL, empty text
    // and a DELETE without FROM. TYPE and KEY are read as names, UPDATE OR INSERT counts as an
    // update, SET GENERATOR is DDL but SET TERM is not, and SELECTED is not SELECT.
    const struct {
        const char* sql;
        TSQLKind kind;
        const char* table;
    } cases[] = {
        {"UPDATE T1 X SET A=1", TSQLKind::skUpdate, "T1 X"},
        {"update T1 set A=1", TSQLKind::skUpdate, "T1"},
        {"UPDATE KEY SET TYPE = 1", TSQLKind::skUpdate, "KEY"},
        {"DELETE FROM TYPE T WHERE T.KEY = 'it''s'", TSQLKind::skDelete, "TYPE T"},
        {"DELETE FROM T3 WHERE ID=1", TSQLKind::skDelete, "T3"},
        {"DELETE FROM T3 X WHERE X.ID=1", TSQLKind::skDelete, "T3 X"},
        {"DELETE FROM T3", TSQLKind::skDelete, "T3"},
        {"DELETE T3", TSQLKind::skDelete, "Unknown"},
        {"INSERT INTO \"My T\" (A) VALUES (1)", TSQLKind::skInsert, "\"My T\""},
        {"INSERT INTO T VALUES (1)", TSQLKind::skInsert, "T"},
        {"UPDATE OR INSERT INTO T (ID) VALUES (1) MATCHING (ID)", TSQLKind::skUpdate, "T"},
        {"SELECT * FROM T", TSQLKind::skSelect, "Unknown"},
        {"EXECUTE PROCEDURE P", TSQLKind::skExecute, "Unknown"},
        {"  /* x */ RECREATE TABLE T (A INT)", TSQLKind::skDDL, "Unknown"},
        {"SET GENERATOR G TO 1", TSQLKind::skDDL, "Unknown"},
        {"SET TERM ^", TSQLKind::skOther, "Unknown"},
        {"SELECTED", TSQLKind::skOther, "Unknown"},
        {"", TSQLKind::skOther, "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        TSQLParser p(c.sql);
        EXPECT_EQ(p.Kind(), c.kind);
        // IsDML holds for every kind except skOther and skDDL, which includes SELECT and EXECUTE.
        EXPECT_EQ(p.IsDML(), c.kind != TSQLKind::skOther && c.kind != TSQLKind::skDDL);
        EXPECT_EQ(p.ModifiedTable(), c.table);
    }
    // false drops the alias and the quotes around the name; true keeps both.
    EXPECT_EQ(ModifiedTableOf("UPDATE T1 X SET A=1", false), "T1");
    EXPECT_EQ(ModifiedTableOf("UPDATE \"My T\" X SET A=1", false), "My T");
    EXPECT_EQ(ModifiedTableOf("UPDATE \"My T\" X SET A=1", true), "\"My T\" X");
}

TEST(SQLParser, FromTables) {
    // Unquoted names and aliases come back in upper case and quoted names as written; false drops
    // the aliases.
    EXPECT_EQ(TablesText("SELECT * FROM t1 a LEFT JOIN t2 b ON a.id=b.id, \"t 3\" c", true), "T1 A|T2 B|\"t 3\" C");
    EXPECT_EQ(TablesText("SELECT * FROM t1 a LEFT JOIN t2 b ON a.id=b.id, \"t 3\" c", false), "T1|T2|\"t 3\"");
    // ON conditions with function calls, USING lists and the WHERE clause contribute no entries.
    EXPECT_EQ(TablesText("select * from a join b on a.x = coalesce(b.x, 1) inner join c using (x) where 1=1", true),
              "A|B|C");
    // NATURAL and CROSS joins are read across mixed line breaks, and ORDER BY ends the list.
    EXPECT_EQ(TablesText("SELECT * FROM A\n  NATURAL JOIN B\r\n  CROSS JOIN C ORDER BY 1", true), "A|B|C");
    // The procedure's argument list goes, including the comma inside its string, but the alias
    // stays; the commented name is ignored.
    EXPECT_EQ(TablesText("SELECT * FROM PROC(1, 'a,b') P, T -- T2\nWHERE 1=1", true), "PROC P|T");
    // A derived table contributes only its alias.
    EXPECT_EQ(TablesText("SELECT * FROM (SELECT X FROM U) D, T", true), "D|T");
    EXPECT_EQ(TablesText("SELECT 1", true), "");
    // Names Firebird 3 does not reserve, and names in UTF-8 and WIN1251, quoted and not.
    EXPECT_EQ(TablesText("SELECT * FROM TYPE t JOIN KEY k ON t.id = k.id", true), "TYPE T|KEY K");
    // Non-ASCII bytes pass through unchanged, quoted or not, while the ASCII alias w is
    // upper-cased.
    EXPECT_EQ(
        TablesText("SELECT * FROM \"\xD0\x9A\xD0\xBB\xD0\xB8\xD0\xB5\xD0\xBD\xD1\x82\" \xD0\xBA, \xCA\xEB w", true),
        "\"\xD0\x9A\xD0\xBB\xD0\xB8\xD0\xB5\xD0\xBD\xD1\x82\" \xD0\xBA|\xCA\xEB W");
    // An apostrophe inside a quoted name starts no literal, and the doubled double quote is kept.
    EXPECT_EQ(TablesText("SELECT * FROM \"it's\" \"a\"\"b\"", true), "\"it's\" \"a\"\"b\"");

    TSQLParser p("SELECT * FROM PROC(1) P, T");
    p.FromTables(false); // the whole entry with parentheses goes
    EXPECT_EQ(Lines(p.Tables()), "T");
    TSQLParser u("UPDATE T1 X SET A=1");
    // For an UPDATE the statement's tables hold the modified table, here with its alias.
    u.StatementTables(true);
    EXPECT_EQ(Lines(u.Tables()), "T1 X");
    TStringList dml;
    // The default drops the alias.
    DmlTablesOf("DELETE FROM T3 X WHERE X.ID=1", dml);
    EXPECT_EQ(Lines(dml), "T3");
    // For a SELECT the FROM list is used, and the reused list is replaced rather than appended to.
    DmlTablesOf("SELECT * FROM A, B", dml, true);
    EXPECT_EQ(Lines(dml), "A|B");

    // Each JOIN with its ON condition becomes a comma; a quoted name that reads "LEFT JOIN" is
    // left alone.
    EXPECT_EQ(JoinsToCommaList("SELECT * FROM A LEFT OUTER JOIN B ON A.X=B.X JOIN \"LEFT JOIN\" C ON 1=1"),
              "SELECT * FROM A , B , \"LEFT JOIN\" C");
    // true keeps the name before a nested list; false drops the whole entry up to the comma,
    // leaving the blank before T.
    EXPECT_EQ(RemoveParenLists("P(1, (2)) X, T", true), "P X, T");
    EXPECT_EQ(RemoveParenLists("P(1, (2)) X, T", false), " T");
    EXPECT_EQ(RemoveParenLists("P(1, 2", true), "P"); // unterminated: to the end
}

TEST(SQLParser, EntriesAliasesAndFields) {
    // The blank inside the quotes is passed over; here the result 8 is the one-based position of
    // c, just past the two outer blanks, and text without such a blank gives 0.
    EXPECT_EQ(PosUnquotedBlank("\"t 3\"  c"), 8);
    EXPECT_EQ(PosUnquotedBlank("T"), 0);
    EXPECT_EQ(TableNameOf("\"t 3\" C"), "\"t 3\"");
    EXPECT_EQ(AliasOf("\"t 3\" C"), "C");
    // An entry without an alias is its own alias.
    EXPECT_EQ(TableNameOf("T"), "T");
    EXPECT_EQ(AliasOf("T"), "T");

    const char* sql = "SELECT * FROM CUSTOMER c JOIN \"Orders\" o ON o.cust = c.id";
    // An unquoted table name matches in any case, and a quoted one matches only when quoted the
    // same way, so ORDERS misses "Orders".
    EXPECT_EQ(AliasOfTable(sql, "customer"), "C");
    EXPECT_EQ(AliasOfTable(sql, "\"Orders\""), "O");
    EXPECT_EQ(AliasOfTable(sql, "ORDERS"), "");
    // The alias is replaced by its table name; unquoted parts are upper-cased and quoted parts
    // lose their quotes.
    EXPECT_EQ(TableOfAliasedField(sql, "c.name"), "CUSTOMER.NAME");
    EXPECT_EQ(TableOfAliasedField(sql, "o.\"Total\""), "Orders.Total");
    // An unknown alias, or no alias at all, returns the field unchanged.
    EXPECT_EQ(TableOfAliasedField(sql, "x.name"), "x.name");
    EXPECT_EQ(TableOfAliasedField(sql, "name"), "name");

    const char* list = "SELECT A.ID, A.NAME AS N, COUNT(B.X) CNT, UPPER (A.NAME) \"Up\", ID2 FROM A";
    // Aliases are found after AS or a bare blank, in any case; a quoted alias is found by its
    // inner text.
    EXPECT_EQ(ExpressionOfAlias(list, "N"), "A.NAME");
    EXPECT_EQ(ExpressionOfAlias(list, "cnt"), "COUNT(B.X)");
    EXPECT_EQ(ExpressionOfAlias(list, "Up"), "UPPER (A.NAME)");
    // A column with no alias, or an alias not in the list, gives "".
    EXPECT_EQ(ExpressionOfAlias(list, "ID2"), "");
    EXPECT_EQ(ExpressionOfAlias(list, "MISSING"), "");
    EXPECT_EQ(ExpressionOfAlias("SELECT X FROM T", "X"), "");
}

TEST(SQLParser, FieldOfParam) {
    const char* sql = "SELECT * FROM T WHERE T.ID = :P AND T.NAME=?Q AND X > 0 AND :R IS NULL";
    // Both :P and ?Q forms are found, and names match in any case.
    EXPECT_EQ(FieldOfParam(sql, "P"), "T.ID");
    EXPECT_EQ(FieldOfParam(sql, "p"), "T.ID");
    EXPECT_EQ(FieldOfParam(sql, "Q"), "T.NAME");
    // A parameter tested with IS NULL has no field, and PX is not matched as a prefix of P.
    EXPECT_EQ(FieldOfParam(sql, "R"), "");
    EXPECT_EQ(FieldOfParam(sql, "PX"), "");
    EXPECT_EQ(FieldOfParam("SELECT * FROM T WHERE T.ID = ?P", "P"), "T.ID");
    // The field must be on the left and the parameter on the right; a literal on either side gives
    // "".
    EXPECT_EQ(FieldOfParam("SELECT * FROM T WHERE 1 = :P", "P"), "");
    EXPECT_EQ(FieldOfParam("SELECT * FROM T WHERE :P = 1", "P"), "");
    // Parentheses around the parameter and the enclosing sub-select do not hide the comparison.
    EXPECT_EQ(FieldOfParam("SELECT * FROM T WHERE A IN (SELECT B FROM U WHERE U.K=(:P))", "P"), "U.K");
}

TEST(SQLParser, OrderFields) {
    Variant none = OrderFieldsOf("SELECT * FROM T");
    // With no ORDER BY the result is a Null variant.
    EXPECT_TRUE(none.IsNull());
    Variant rows = OrderFieldsOf("SELECT * FROM T ORDER BY a.name desc, \"Mixed\".\"Case\", b COLLATE UNICODE "
                                 "DESCENDING, c ascending, 2");
    ASSERT_TRUE(rows.IsArray());
    // High bounds 4 and 1 mean five rows, with the name in column 0 and a descending flag in
    // column 1.
    ASSERT_EQ(VarArrayHighBound(rows, 1), 4);
    ASSERT_EQ(VarArrayHighBound(rows, 2), 1);
    const std::pair<const char*, bool> expected[] = {
        {"A.NAME", true}, {"\"Mixed\".\"Case\"", false}, {"B", true}, {"C", false}, {"2", false}};
    for (Integer i = 0; i < 5; ++i) {
        EXPECT_EQ(rows.GetElement({i, 0}).AsString(), expected[i].first);
        EXPECT_EQ(rows.GetElement({i, 1}).AsBoolean(), expected[i].second);
    }
    // An expression is no field reference: it stays whole, whatever its first word names.
    Variant expressions = OrderFieldsOf("SELECT * FROM T ORDER BY AMOUNT + 0, code * -1 desc, NAME nulls last");
    ASSERT_TRUE(expressions.IsArray());
    EXPECT_EQ(expressions.GetElement({0, 0}).AsString(), "AMOUNT + 0");
    EXPECT_EQ(expressions.GetElement({1, 0}).AsString(), "CODE * -1 DESC");
    EXPECT_TRUE(expressions.GetElement({1, 1}).AsBoolean());
    EXPECT_EQ(expressions.GetElement({2, 0}).AsString(), "NAME");
    // Each direction is inverted: none or ASC/ASCENDING becomes desc, and DESC/DESCENDING becomes
    // none; entries are joined by bare commas.
    EXPECT_EQ(OrderByTextFor("a, b DESC, \"c\" ASC, d descending, e ascending"), "a desc,b,\"c\" desc,d,e desc");
    EXPECT_EQ(OrderByTextFor(""), "");
}

TEST(SQLParser, NameRoutines) {
    // An unquoted name compares in upper case, a quoted one exactly; an empty name on either side
    // matches anything.
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"\"ABC\"", "abc", true},
        {"\"abc\"", "abc", false},
        {"\"abc\"", "\"abc\"", true},
        {"\"abc\"", "\"ABC\"", false},
        {"abc", "ABC", true},
        {"abc", "abd", false},
        {"abc", "\"abc\"", true},
        {"abc", "\"ABC\"", true},
        {"abc", "\"Abc\"", false},
        {"", "x", true},
        {"x", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(SameObjectName(c.a, c.b), c.same);
    }
    // The prefix character goes before the part ahead of %, and the rest follows; without % the
    // rest is empty, and a prefix already present is not doubled.
    EXPECT_EQ(SplitMacroToken("T%X", '@'), std::make_pair(std::string("@T"), std::string("X")));
    EXPECT_EQ(SplitMacroToken("@T%", '@'), std::make_pair(std::string("@T"), std::string()));
    EXPECT_EQ(SplitMacroToken("T", '@'), std::make_pair(std::string("@T"), std::string()));
}

// Nothing raises and nothing loops on broken text.
TEST(SQLParser, UnterminatedInput) {
    // Unclosed literals, quoted names, comments and parentheses, and keywords with nothing after
    // them.
    const char* texts[] = {
        "SELECT * FROM T WHERE A = 'open",
        "SELECT * FROM \"open WHERE A=1",
        "SELECT * FROM T /* WHERE A=1",
        "SELECT * FROM T WHERE (A=1 AND (B=2",
        "SELECT * FROM T WHERE A=1)) ORDER BY",
        "SELECT * FROM T WHERE",
        "--",
        "/*",
        "'",
        "SELECT * FROM T ORDER BY",
        ")",
        "SELECT (((",
    };
    // Results are not checked; the loop passes if no call throws or hangs.
    for (const char* sql : texts) {
        SCOPED_TRACE(sql);
        TSQLParser p(sql);
        p.WhereCount();
        p.WhereClause(0);
        p.MainWhereIndex();
        p.OrderByClause();
        p.PlanClause();
        p.CountQueryText();
        p.ModifiedTable();
        p.FromTables(true);
        p.AndCondition("X=1");
        p.ReplaceOrderBy("Y");
        p.ReplacePlan("(T NATURAL)");
        p.ReplaceWhereClause(0, "");
        OrderFieldsOf(sql);
        FieldOfParam(sql, "P");
        ExpressionOfAlias(sql, "A");
        JoinsToCommaList(sql);
        RemoveParenLists(sql, false);
    }
    TSQLParser open("SELECT * FROM T WHERE (A=1 AND (B=2");
    // Unclosed parentheses make the clause run to the end of the text.
    EXPECT_EQ(open.WhereClause(0), "(A=1 AND (B=2");
    // An unclosed block comment hides the rest of the text, so no WHERE is counted.
    EXPECT_EQ(TSQLParser("SELECT * FROM T /* WHERE A=1").WhereCount(), 0);
}
