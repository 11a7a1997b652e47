// The filter-expression parser: tokens, the tree it builds, typing of literals, options, errors and limits.
#include "platform/db/expr_parser.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include <string>
#include <vector>

#include "platform/convert.h"
#include "platform/db/fields.h"
#include "tests/support/Expect.h"
#include "tests/support/mem_dataset.h"

namespace {

using namespace plat;
using vtest::MessageOf;

// Fixture shared by every test: SetUp builds an open in-memory dataset, Parse builds a parser over
// it, and ErrorOf returns the text of the EDatabaseError that parsing throws. Each test gets a
// fresh dataset, and the parser keeps only a pointer to it.
class ExprParser : public ::testing::Test {
protected:
    // The column set covers each field type whose literal typing is tested, plus names that need
    // quoting: a space, a double quote, an apostrophe, non-ASCII bytes, and TYPE and KEY, which
    // must still parse as bare field names.
    void SetUp() override {
        ds.AddColumn("NAME", ftString, 20);
        ds.AddColumn("AGE", ftInteger);
        ds.AddColumn("CODE", ftSmallint);
        ds.AddColumn("D", ftDate);
        ds.AddColumn("PRICE", ftBCD, 2);
        ds.AddColumn("FLAG", ftBoolean);
        ds.AddColumn("BIG", ftLargeint);
        ds.AddColumn("TYPE", ftInteger);
        ds.AddColumn("KEY", ftString, 10);
        ds.AddColumn("FIRST NAME", ftString, 10);
        ds.AddColumn("Quote\"d", ftInteger);
        ds.AddColumn("ИМЯ", ftString, 10);
        ds.AddColumn("\xc8\xcc\xdf", ftString, 10); // the same name in WIN1251
        ds.AddColumn("It's", ftInteger);
        ds.Open();
    }
    // Options default to the empty set, so the plain operators are built. The parser is returned
    // by pointer so a test can read Root() or later swap in another tree with SetRoot.
    std::unique_ptr<TExprParser> Parse(std::string_view text, TFilterOptions options = {}) {
        return std::make_unique<TExprParser>(&ds, text, options);
    }
    // The parser is built and dropped at once; only its constructor's throw matters. The message
    // includes the 1-based position suffix the cases compare against.
    std::string ErrorOf(std::string_view text) {
        return MessageOf<EDatabaseError>([&] { Parse(text); });
    }

    vtest::TMemDataSet ds;
};

// The tree as text: operators by name, fields by name, constants by value; list chains in brackets.
std::string Show(const TExprNode* n) {
    // A missing child shows as "-", so a half-built node stays visible in a failed comparison.
    if (!n) return "-";
    switch (n->Class) {
    case TExprClass::Field:
        return n->Name;
    case TExprClass::Const:
        // String constants are wrapped in single quotes without doubling inner quotes, so the
        // literal 'O''Brien' shows as 'O'Brien'.
        return n->DataType == ftString ? "'" + n->Value.AsString() + "'" : VarToStr(n->Value);
    case TExprClass::ListElem: {
        std::string s = "[";
        // Walks the chain iteratively through Right links and prints each element's Left,
        // space-separated, e.g. IN (1, AGE, 2 + 1) gives [1 AGE ADD(2 1)].
        for (const TExprNode* e = n; e; e = e->Right.get()) s += (e == n ? "" : " ") + Show(e->Left.get());
        return s + "]";
    }
    case TExprClass::Func:
        // A function with no arguments, such as GETDATE(), has no Left and shows empty
        // parentheses. Several arguments arrive as a list chain, hence SUBSTRING([NAME 2 ADD(AGE
        // 1)]).
        return n->Name + "(" + (n->Left ? Show(n->Left.get()) : "") + ")";
    case TExprClass::Unary:
        return std::string(ExprOpName(n->Op)) + "(" + Show(n->Left.get()) + ")";
    default:
        // Compare nodes, which filter options produce, get a "~" after the operator name (EQ~) so
        // they can be told apart from plain comparisons of the same operator.
        return std::string(ExprOpName(n->Op)) + (n->Class == TExprClass::Compare ? "~" : "") + "(" +
               Show(n->Left.get()) + " " + Show(n->Right.get()) + ")";
    }
}

// The cases pin precedence from loosest to tightest: OR, AND, NOT, comparisons, + and -, then * /
// MOD, then unary minus. Binary operators group to the left, and keywords are found even when
// glued to digits, as in 1and.
TEST_F(ExprParser, GrammarBuildsTheTree) {
    const struct {
        const char* Text;
        const char* Tree;
    } cases[] = {
        {"AGE = 1 OR AGE = 2 AND CODE = 3", "OR(EQ(AGE 1) AND(EQ(AGE 2) EQ(CODE 3)))"},
        {"AGE + CODE * 2 > 10", "GT(ADD(AGE MUL(CODE 2)) 10)"},
        {"AGE - 1 - 2 = 0", "EQ(SUB(SUB(AGE 1) 2) 0)"},
        {"AGE MOD 3 / 2 = 1", "EQ(DIV(MOD(AGE 3) 2) 1)"},
        {"-AGE < 0", "LT(MINUS(AGE) 0)"},
        {"- - AGE < 0", "LT(MINUS(MINUS(AGE)) 0)"},
        {"NOT AGE = 3", "NOT(EQ(AGE 3))"},
        {"NOT NOT AGE = 3 AND FLAG", "AND(NOT(NOT(EQ(AGE 3))) FLAG)"},
        {"NOT NAME LIKE 'A%'", "NOT(LIKE(NAME 'A%'))"},
        {"NAME NOT LIKE 'A%'", "NOT(LIKE(NAME 'A%'))"},
        {"CODE IN (1, AGE, 2 + 1)", "IN(CODE [1 AGE ADD(2 1)])"},
        {"CODE IN (7)", "IN(CODE [7])"},
        {"NAME IS NULL", "ISBLANK(NAME)"},
        {"NAME is not null", "NOTBLANK(NAME)"},
        {"(AGE > 1) = TRUE", "EQ(GT(AGE 1) True)"},
        {"UPPER(NAME) = 'A'", "EQ(UPPER(NAME) 'A')"},
        {"SUBSTRING(NAME, 2, AGE + 1) = 'b'", "EQ(SUBSTRING([NAME 2 ADD(AGE 1)]) 'b')"},
        {"GETDATE() > D", "GT(GETDATE() D)"},
        {"foo((AGE)) = 1", "EQ(foo(AGE) 1)"},
        {"AGE=1and CODE<>2 or(FLAG)", "OR(AND(EQ(AGE 1) NE(CODE 2)) FLAG)"},
        {"AGE <= 1 OR AGE >= 2 OR AGE < 3", "OR(OR(LE(AGE 1) GE(AGE 2)) LT(AGE 3))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // The temporary parser lives until the end of the full expression, so Show reads its tree
        // before it is destroyed.
        EXPECT_EQ(Show(Parse(c.Text)->Root()), c.Tree);
    }
}

TEST_F(ExprParser, NamesKeywordsAndLiterals) {
    const struct {
        const char* Text;
        const char* Tree;
    } cases[] = {
        // Words Firebird does not reserve are field names; keywords in any case.
        {"TYPE = 1 oR KEY = 'k'", "OR(EQ(TYPE 1) EQ(KEY 'k'))"},
        {"[FIRST NAME] = 'a' AND \"FIRST NAME\" <> 'b'", "AND(EQ(FIRST NAME 'a') NE(FIRST NAME 'b'))"},
        {"\"Quote\"\"d\" = 1", "EQ(Quote\"d 1)"},
        {"NAME = 'O''Brien'", "EQ(NAME 'O'Brien')"},
        {"NAME = ''''", "EQ(NAME ''')"},
        {"ИМЯ = 'Привет'", "EQ(ИМЯ 'Привет')"},
        {"\xc8\xcc\xdf = '\xcf\xf0\xe8'", "EQ(\xc8\xcc\xdf '\xcf\xf0\xe8')"},
        {"[It's] = 1 OR \"It's\" = 2", "OR(EQ(It's 1) EQ(It's 2))"},
        {"name = 'x'", "EQ(name 'x')"},
        {"AGE = .5 OR AGE = 1.5e1 OR AGE = 2E-1", "OR(OR(EQ(AGE 0.5) EQ(AGE 15)) EQ(AGE 0.2))"},
        {"AGE\t=\r\n1", "EQ(AGE 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Quoted names keep spaces and case, and doubled quotes inside them collapse to one. Bare
        // names keep their case too, so name stays lowercase.
        EXPECT_EQ(Show(Parse(c.Text)->Root()), c.Tree);
    }
    // Integers that fit 32 bits are Integer constants, all others Float.
    const struct {
        const char* Text;
        TFieldType Type;
        TVarType VarType;
    } numbers[] = {{"AGE = 2147483647", ftInteger, varInteger},
                   {"AGE = 2147483648", ftFloat, varDouble},
                   {"AGE = 99999999999999999999", ftFloat, varDouble},
                   {"AGE = 1.0", ftFloat, varDouble}};
    // The literal is always the Right child of the EQ root here. 2147483647 is the largest value
    // that fits 32 bits; one more already becomes a Float.
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.Text);
        auto p = Parse(c.Text);
        EXPECT_EQ(p->Root()->Right->DataType, c.Type);
        EXPECT_EQ(p->Root()->Right->Value.VarType(), c.VarType);
    }
    // The value that overflows Integer is kept exactly as a double, not wrapped or truncated.
    EXPECT_DOUBLE_EQ(Parse("AGE = 2147483648")->Root()->Right->Value.AsDouble(), 2147483648.0);
}

TEST_F(ExprParser, BytesInsideAndOutsideLiterals) {
    // NUL and high bytes inside a literal are kept; a NUL (or any byte <= 32) outside is a blank.
    const std::string text = std::string("NAME\0= 'a\0b\xff\x80'", 14);
    auto p = Parse(text);
    EXPECT_EQ(p->Root()->Right->Value.AsString(), std::string("a\0b\xff\x80", 5));
    EXPECT_EQ(p->Root()->Left->Name, "NAME");
    // Position 5 is the byte right after "AGE ": errors report the offending byte's 1-based
    // offset.
    EXPECT_EQ(ErrorOf("AGE \x7f 1"), "Unexpected '#127' (position 5)");
    EXPECT_EQ(ErrorOf("AGE = 1 ;"), "Unexpected ';' (position 9)");
}

// Two spaces make the >= start at 10, not 9. A comparison node carries its operator's position,
// NOT its keyword's position, and field nodes carry their name's position.
TEST_F(ExprParser, PositionsAreOneBased) {
    auto p = Parse("NOT AGE  >= 10");
    EXPECT_EQ(p->Root()->Position, 1);
    EXPECT_EQ(p->Root()->Left->Position, 10);
    EXPECT_EQ(p->Root()->Left->Left->Position, 5);
    EXPECT_EQ(p->Root()->Left->Right->Position, 13);
    // A field node is bound to the dataset's own field object and takes that field's type.
    EXPECT_EQ(p->Root()->Left->Left->Field, ds.FindField("AGE"));
    EXPECT_EQ(p->Root()->Left->Left->DataType, ftInteger);
}

TEST_F(ExprParser, Errors) {
    const struct {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"NAME = ", "Unexpected end of filter expression (position 8)"},
        {"NAME = 'x", "Unterminated string (position 8)"},
        {"(AGE > 1", "Missing ')' (position 9)"},
        {"AGE > 1 )", "Unexpected ')' (position 9)"},
        {"NOSUCH = 1", "Field 'NOSUCH' not found (position 1)"},
        {"D = 'xx'", "Cannot convert 'xx' to Date (position 5)"},
        {"NAME = NULL", "Unexpected 'NULL' (position 8)"},
        {"", "Filter expression is empty"},
        {" \t\r\n", "Filter expression is empty"},
        {"[FIRST NAME = 1", "Unterminated field name (position 1)"},
        {"\"FIRST = 1", "Unterminated field name (position 1)"},
        {"UPPER(NAME = 'a'", "Missing ')' (position 17)"},
        {"CODE IN (1, 2", "Missing ')' (position 14)"},
        {"CODE IN 1", "Unexpected '1' (position 9)"},
        {"CODE IN ()", "Unexpected ')' (position 10)"},
        {"AGE IS 1", "Unexpected '1' (position 8)"},
        {"AGE NOT = 1", "Unexpected '=' (position 9)"},
        {"AGE = 1 2", "Unexpected '2' (position 9)"},
        {"AND AGE = 1", "Unexpected 'AND' (position 1)"},
        {"NOT", "Unexpected end of filter expression (position 4)"},
        {"CODE = '70000'", "Cannot convert '70000' to Smallint (position 8)"},
        {"FLAG = 'yes'", "Cannot convert 'yes' to Boolean (position 8)"},
        {"PRICE = '1x'", "Cannot convert '1x' to BCD (position 9)"},
        {"BIG = 'x'", "Cannot convert 'x' to Float (position 7)"},
        {"CODE IN (1, 'a')", "Cannot convert 'a' to Smallint (position 13)"},
        {"AGE = 1e999", "Cannot convert '1e999' to Float (position 7)"},
        {"nosuch(1) = nosuch", "Field 'nosuch' not found (position 13)"},
    };
    // End-of-text errors point one past the last character (NAME =  has 7 characters, so position
    // 8). Unterminated strings and names point at their opening quote or bracket. A failed literal
    // conversion points at the literal. BIG reports Float because Largeint literals are converted
    // as Float. Unknown function names are accepted, but the same name standing alone is not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ErrorOf(c.Text), c.Message);
    }
    // Without a dataset no name is a field.
    EXPECT_EQ(MessageOf<EDatabaseError>([] { TExprParser(nullptr, "A = 1", {}); }), "Field 'A' not found (position 1)");
}

// Runs fn on a thread with a 256 KB stack; answers pthread's error code.
int OnSmallStack(const std::function<void()>& fn) {
    // 256 KB is small enough that recursing once per link over a long chain would overflow it.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer that
    // pthread_create takes.
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // The const_cast only fits fn through the void* parameter; the thread calls it through a const
    // pointer again.
    int rc = pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&fn));
    pthread_attr_destroy(&attr);
    // Join only a created thread, so a create failure is returned as is. A result of 0 means fn
    // ran to completion.
    if (rc == 0) rc = pthread_join(thread, nullptr);
    return rc;
}

std::string Repeat(std::string_view s, int n) {
    std::string r;
    // For n of 0 or less the result is empty.
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

TEST_F(ExprParser, NestingLimits) {
    const struct {
        std::string Text;
        const char* Message;
    } cases[] = {
        {Repeat("(", 300) + "AGE = 1" + Repeat(")", 300), "Filter expression nested too deeply (position 257)"},
        {Repeat("NOT ", 300) + "AGE = 1", "Filter expression nested too deeply (position 1025)"},
        {"AGE = " + Repeat("-", 300) + "1", "Filter expression nested too deeply (position 263)"},
        {Repeat("UPPER(", 300) + "NAME" + Repeat(")", 300), "Filter expression nested too deeply (position 1537)"},
        {std::string(1 << 20, '('), "Filter expression nested too deeply (position 257)"},
        // A left-leaning chain needs no nesting, only height.
        {"AGE = 0" + Repeat(" OR AGE = 1", 1999), "Filter expression nested too deeply (position 10987)"},
        {"AGE" + Repeat(" + 1", 1500) + " > 0", "Filter expression nested too deeply (position 4001)"},
    };
    // Each reported position is the first construct past the depth limit. 257 is the 257th "(".
    // 1025 = 4*256+1 is the 257th NOT. 263 = 6+257 is the 257th minus. 1537 = 6*256+1 is the 257th
    // UPPER(. The million-paren text stops at the same 257. 10987 = 7+998*11+2 is the O of the
    // 999th OR. 4001 = 3+999*4+2 is the 1000th +.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.substr(0, 40));
        EXPECT_EQ(ErrorOf(c.Text), c.Message);
    }
    // Up to the limits the text parses.
    EXPECT_NO_THROW(Parse(Repeat("(", 256) + "AGE = 1" + Repeat(")", 256)));
    EXPECT_NO_THROW(Parse(Repeat("NOT ", 255) + "AGE = 1"));
    EXPECT_NO_THROW(Parse("AGE = 0" + Repeat(" OR AGE = 1", 990)));
}

TEST_F(ExprParser, LongListsAreChains) {
    std::string text = "AGE IN (0";
    // 10,000 elements build a chain of ListElem links: each Left holds the constant and each Right
    // points to the next link.
    for (int i = 1; i < 10000; ++i) text += ", " + std::to_string(i);
    text += ")";
    auto p = Parse(text);
    Integer count = 0;
    // The loop also confirms the order: element i holds the value i.
    for (const TExprNode* e = p->Root()->Right.get(); e; e = e->Right.get()) {
        ASSERT_EQ(e->Class, TExprClass::ListElem);
        EXPECT_EQ(e->Left->Value.AsInteger(), count);
        ++count;
    }
    EXPECT_EQ(count, 10000);
    // Chains free without recursion: 20,000 links die on a 256 KB stack.
    auto head = std::make_unique<TExprNode>(TExprClass::ListElem, TExprOp::None, 1);
    TExprNode* tail = head.get();
    for (int i = 0; i < 20000; ++i) {
        tail->Right = std::make_unique<TExprNode>(TExprClass::ListElem, TExprOp::None, 1);
        tail->Left = std::make_unique<TExprNode>(TExprClass::Unary, TExprOp::Minus, 1);
        tail = tail->Right.get();
    }
    p->SetRoot(std::move(head));
    // The parser and its chain are destroyed on the small-stack thread; the lambda holds p by
    // reference, and the join finishes before the test goes on. An overflow would crash the run
    // rather than return a nonzero code.
    EXPECT_EQ(OnSmallStack([&] { p.reset(); }), 0);
}

// A string literal compared with a typed field is converted to that field's type. For example,
// '12.34' against the BCD column becomes a Currency whose raw value is 123400, four implied
// decimals.
TEST_F(ExprParser, StringLiteralsTakeTheFieldType) {
    const struct {
        const char* Text;
        TFieldType Type;
        Variant Value;
    } cases[] = {
        {"PRICE = '12.34'", ftBCD, Variant(Currency::FromRaw(123400))},
        {"FLAG = 'true'", ftBoolean, Variant(true)},
        {"FLAG <> 'FALSE'", ftBoolean, Variant(false)},
        {"CODE = '2'", ftSmallint, Variant(SmallInt(2))},
        {"AGE >= '-7'", ftInteger, Variant(Integer(-7))},
        {"BIG < '1.5'", ftFloat, Variant(1.5)},
        {"D = '05.03.2024'", ftDate, VarFromDateTime(EncodeDate(2024, 3, 5))},
        {"'05.03.2024' < D", ftDate, VarFromDateTime(EncodeDate(2024, 3, 5))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        auto p = Parse(c.Text);
        // The literal may stand on either side of the comparison, so the test picks whichever
        // child is the constant.
        const TExprNode* lit =
            p->Root()->Right->Class == TExprClass::Const ? p->Root()->Right.get() : p->Root()->Left.get();
        EXPECT_EQ(lit->DataType, c.Type);
        EXPECT_EQ(lit->Value.VarType(), c.Value.VarType());
        EXPECT_TRUE(lit->Value == c.Value);
    }
    // Only string literals beside a typed field change; LIKE and strings beside expressions stay text.
    EXPECT_EQ(Parse("AGE + 0 = '5'")->Root()->Right->DataType, ftString);
    EXPECT_EQ(Parse("NAME = 'x'")->Root()->Right->DataType, ftString);
    // The global date format decides.
    TFormatSettings saved = FormatSettings();
    FormatSettings().ShortDateFormat = "mm/dd/yyyy";
    FormatSettings().DateSeparator = '/';
    auto p = Parse("D = '03/05/2024'");
    FormatSettings() = saved;
    EXPECT_EQ(p->Root()->Right->Value.AsDateTime(), EncodeDate(2024, 3, 5));
}

// With foCaseInsensitive, EQ, NE and LIKE between a field and a string literal become Compare
// nodes. A trailing * on an EQ or NE literal is stripped and sets PartialLength to the remaining
// length, e.g. 'AB*' gives 'AB' and 2. A lone '*' gives an empty string and -1.
TEST_F(ExprParser, FilterOptionsMakeCompareNodes) {
    const struct {
        const char* Text;
        TFilterOptions Options;
        const char* Tree;
        bool CaseInsensitive;
        Integer Partial;
    } cases[] = {
        {"NAME = 'abc'", {foCaseInsensitive}, "EQ~(NAME 'abc')", true, 0},
        {"'abc' <> NAME", {foCaseInsensitive}, "NE~('abc' NAME)", true, 0},
        {"NAME LIKE 'a%'", {foCaseInsensitive}, "LIKE~(NAME 'a%')", true, 0},
        {"NAME = 'AB*'", {}, "EQ~(NAME 'AB')", false, 2},
        {"NAME <> 'AB*'", {foCaseInsensitive}, "NE~(NAME 'AB')", true, 2},
        {"NAME = '*'", {}, "EQ~(NAME '')", false, -1},
        {"NAME = 'AB*'", {foNoPartialCompare}, "EQ(NAME 'AB*')", false, 0},
        {"NAME LIKE 'AB*'", {}, "LIKE(NAME 'AB*')", false, 0},
        {"NAME < 'AB*'", {foCaseInsensitive}, "LT(NAME 'AB*')", false, 0},
        {"UPPER(NAME) = 'AB*'", {foCaseInsensitive}, "EQ(UPPER(NAME) 'AB*')", false, 0},
        {"AGE = 1", {foCaseInsensitive}, "EQ(AGE 1)", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // foNoPartialCompare keeps the * as text. LIKE and LT, a function result such as
        // UPPER(NAME) and a numeric field all stay plain nodes, whose flag is false and whose
        // length is 0.
        auto p = Parse(c.Text, c.Options);
        EXPECT_EQ(Show(p->Root()), c.Tree);
        EXPECT_EQ(p->Root()->CaseInsensitive, c.CaseInsensitive);
        EXPECT_EQ(p->Root()->PartialLength, c.Partial);
    }
}

} // namespace
