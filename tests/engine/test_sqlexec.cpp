// The statement list: adding, vetoes, captions, event routing, description statements and the script text.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"
#include "tests/support/MessageBoxCapture.h"

namespace varenta {
namespace {

using plat::TObject;
using plat::TStringList;

// Copies a string list into a vector so that whole scripts can be compared with EXPECT_EQ and
// printed on failure.
std::vector<std::string> LinesOf(const TStringList& l) {
    std::vector<std::string> out;
    for (plat::Integer i = 0; i < l.Count(); ++i) out.push_back(l[i]);
    return out;
}

// A statement that counts its destructions, to show who frees it.
struct TCountedStatement : TStatement {
    // The pointer must outlive the statement, because the destructor increments the counter it
    // points to.
    explicit TCountedStatement(int* Deaths) : deaths(Deaths) {}
    ~TCountedStatement() override { ++*deaths; }
    int* deaths;
};

// A list linked to a tool that writes for InterBase/Firebird.
class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        tool.DatabaseType = dbInterBase;
        // The list is linked to an InterBase/Firebird tool, so scripts and description texts
        // follow that type unless a test changes DatabaseType.
        tool.SetSQLExec(&list);
    }
    // The list is unlinked before the fixture's members are destroyed.
    void TearDown() override { tool.SetSQLExec(nullptr); }

    std::vector<std::string> Script(bool LineReNumber = true) {
        TStringList out;
        list.GetScript(out, LineReNumber);
        return LinesOf(out);
    }

    TVarenta tool{nullptr};
    TSQLExec list{nullptr};
};

// ---------------------------------------------------------------------------------------------------------
// Add

TEST_F(ListTest, AddStoresFieldsAndDefaultsTheTerminator) {
    struct Case {
        EStatType typ;
        std::string term;
        std::string expectedTerm;
    };
    // An empty terminator becomes ";\r\n" for every type except stComment, which stays empty. A
    // terminator that is given is kept as it is.
    const Case cases[] = {
        {stStatement, "", ";\r\n"},      {stComment, "", ""},     {stSet, "", ";\r\n"}, {stProcedure, "", ";\r\n"},
        {stStatement, "^\r\n", "^\r\n"}, {stComment, "--", "--"},
    };
    for (const Case& c : cases) {
        TStatement* st = list.Add("X", c.typ, "OBJ", dboTable, odbCreate, "TBL", c.term);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->Term, c.expectedTerm) << static_cast<int>(c.typ);
        EXPECT_EQ(st->Typ, c.typ);
        EXPECT_EQ(st->ObjName, "OBJ");
        EXPECT_EQ(st->TblName, "TBL");
        EXPECT_EQ(st->ObjType, dboTable);
        EXPECT_EQ(st->Operation, odbCreate);
        EXPECT_EQ(st->Owner, &list);
    }
    // Six Add calls with no veto handler leave six statements.
    EXPECT_EQ(list.StatementsCount(), 6);
}

TEST_F(ListTest, TotalLinesSumsLenPlusOneAndLineBreaksOfEveryKindSplit) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // CR LF, LF and a lone CR all split lines. A break at the very end adds no empty line, so the
    // third case has two lines.
    const Case cases[] = {
        {"CREATE TABLE T\r\n(A INTEGER)", {"CREATE TABLE T", "(A INTEGER)"}},
        {"CREATE TABLE T\n(A INTEGER)", {"CREATE TABLE T", "(A INTEGER)"}},
        {"CREATE TABLE T\r(A INTEGER)\n", {"CREATE TABLE T", "(A INTEGER)"}},
        {"ONE", {"ONE"}},
    };
    plat::Integer expected = 0;
    for (const Case& c : cases) {
        TStatement* st = list.Add(c.text, stStatement);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(LinesOf(st->Lines), c.lines) << c.text;
        EXPECT_EQ(st->Len, static_cast<plat::Integer>(c.lines.size()));
        // Each statement adds its Len plus one to TotalLines. The four cases give 3, 3, 3 and 2,
        // so the total reaches 11.
        expected += st->Len + 1;
        EXPECT_EQ(list.TotalLines, expected);
    }
    // A two-line statement raises the count by three.
    plat::Integer before = list.TotalLines;
    list.Add("A\r\nB", stStatement);
    EXPECT_EQ(list.TotalLines, before + 3);
}

// The server gets a statement's text with the breaks it was made with: a break inside a literal or a quoted name is
// data. Lines and the written script still break every line with CR LF; lines changed afterwards are the text.
TEST_F(ListTest, TheServerGetsTheTextAsMadeAndTheScriptItsLines) {
    struct Case {
        std::string text;
        std::string sql; // what SQLText gives
    };
    // When a text's breaks are not all CR LF, SQLText returns the text verbatim. When they are all
    // CR LF, SQLText is rebuilt from the lines with CR LF after each one, the last one included.
    const Case cases[] = {
        {"CREATE EXCEPTION E 'a\nb'", "CREATE EXCEPTION E 'a\nb'"},
        {"CREATE TABLE \"A\rB\" (C INTEGER)", "CREATE TABLE \"A\rB\" (C INTEGER)"},
        {"ALTER PROCEDURE P AS\r\nBEGIN\n  R = 'x\r\ny';\nEND", "ALTER PROCEDURE P AS\r\nBEGIN\n  R = 'x\r\ny';\nEND"},
        {"CREATE TABLE T\n", "CREATE TABLE T\n"},
        {"CREATE \r\r\nTABLE", "CREATE \r\r\nTABLE"},
        // Breaks that are all CR LF come back from the lines unchanged.
        {"CREATE TABLE T\r\n(A INTEGER)", "CREATE TABLE T\r\n(A INTEGER)\r\n"},
        {"ONE", "ONE\r\n"},
    };
    for (const Case& c : cases) {
        TStatement* st = list.Add(c.text, stStatement);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->SQLText(), c.sql) << c.text;
    }
    list.Clear();
    TStatement* changed = list.Add("CREATE EXCEPTION E 'a\nb'", stStatement);
    TStringList script;
    list.GetScript(script, false);
    // The script still splits the literal at its LF. The terminator joins the last line, and an
    // empty line follows.
    EXPECT_EQ(LinesOf(script), (std::vector<std::string>{"CREATE EXCEPTION E 'a", "b';", ""}));
    // After the lines are changed, SQLText is rebuilt from them, so the original LF inside the
    // literal becomes CR LF.
    changed->Lines.Add("-- more");
    EXPECT_EQ(changed->SQLText(), "CREATE EXCEPTION E 'a\r\nb'\r\n-- more\r\n");
    // SetText makes the new text verbatim again, so its LF is kept.
    changed->SetText("CREATE EXCEPTION E 'c\nd'");
    EXPECT_EQ(changed->SQLText(), "CREATE EXCEPTION E 'c\nd'");
}

TEST(StatementList, IsUpdateScriptOnlyForStatementsThatChangeTheDatabase) {
    struct Case {
        EStatType typ;
        bool update;
    };
    // Only stStatement, stProcedure, stTrigger and stDescription mark the list as an update
    // script.
    const Case cases[] = {{stConnect, false}, {stStatement, true}, {stSet, false},
                          {st_Commit, false}, {stComment, false},  {stProcedure, true},
                          {stTrigger, true},  {StCharSet, false},  {stDescription, true}};
    for (const Case& c : cases) {
        TSQLExec list(nullptr);
        list.Add("X", c.typ);
        EXPECT_EQ(list.IsUpdateScript, c.update) << static_cast<int>(c.typ);
        // Clear resets the update flag and the line count along with the statements.
        list.Clear();
        EXPECT_FALSE(list.IsUpdateScript);
        EXPECT_EQ(list.TotalLines, 0);
        EXPECT_EQ(list.StatementsCount(), 0);
    }
    // A script of comments and SET statements only is no update script.
    TSQLExec list(nullptr);
    list.AddComment("/* c */");
    list.Add("SET SQL DIALECT 3", stSet);
    list.Add_Commit();
    EXPECT_FALSE(list.IsUpdateScript);
}

TEST_F(ListTest, VetoFreesTheStatementAndLeavesTheListAsItWas) {
    int deaths = 0;
    // The creation handler hands out counted statements, so the test can see which ones the list
    // frees.
    list.OnStatementCreate = plat::TMethod<TStatement*(TObject*)>::Function(
        [&](TObject*) -> TStatement* { return new TCountedStatement(&deaths); });
    list.Add("KEPT", stComment);
    const plat::Integer lines = list.TotalLines;
    std::vector<TStatement*> offered;
    // The handler finds Accept set to true and vetoes every offer by setting it to false.
    list.OnStatementAdd = plat::TMethod<void(TStatement*, bool&)>::Function([&](TStatement* st, bool& Accept) {
        offered.push_back(st);
        EXPECT_TRUE(Accept);
        Accept = false;
    });
    // Add, AddDescription and AddComment all pass through the add handler, and all return nullptr
    // when it vetoes.
    EXPECT_EQ(list.Add("DROP TABLE T", stStatement), nullptr);
    EXPECT_EQ(list.AddDescription("d", dboTable, "T", ""), nullptr);
    EXPECT_EQ(list.AddComment("/* c */"), nullptr);
    EXPECT_EQ(offered.size(), 3u);
    // The list frees each vetoed statement. None of them adds lines or sets the update flag,
    // although a DROP and a description normally would set it.
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(list.StatementsCount(), 1);
    EXPECT_EQ(list.TotalLines, lines);
    EXPECT_FALSE(list.IsUpdateScript);
    // With the veto handler removed, Clear frees the one kept comment, which brings the count to
    // four.
    list.OnStatementAdd = {};
    list.Clear();
    EXPECT_EQ(deaths, 4);
}

TEST_F(ListTest, ThrowingAddHandlerReachesTheCallerAndFreesTheStatement) {
    int deaths = 0;
    list.OnStatementCreate = plat::TMethod<TStatement*(TObject*)>::Function(
        [&](TObject*) -> TStatement* { return new TCountedStatement(&deaths); });
    // An exception thrown from the add handler leaves the Add call. The statement is still freed,
    // and the count, lines and update flag stay unchanged.
    list.OnStatementAdd = plat::TMethod<void(TStatement*, bool&)>::Function(
        [](TStatement*, bool&) { throw std::runtime_error("host says no"); });
    EXPECT_THROW(list.Add("CREATE TABLE T (A INTEGER)", stStatement), std::runtime_error);
    EXPECT_THROW(list.AddDescription("d", dboTable, "T", ""), std::runtime_error);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(list.StatementsCount(), 0);
    EXPECT_EQ(list.TotalLines, 0);
    EXPECT_FALSE(list.IsUpdateScript);
}

TEST(StatementList, SuppliedStatementsBelongToTheList) {
    int deaths = 0;
    TCountedStatement* supplied = nullptr;
    {
        TSQLExec list(nullptr);
        list.OnStatementCreate = plat::TMethod<TStatement*(TObject*)>::Function([&](TObject* Sender) -> TStatement* {
            // The creation handler receives the list itself as Sender.
            EXPECT_EQ(Sender, &list);
            supplied = new TCountedStatement(&deaths);
            return supplied;
        });
        TStatement* a = list.Add("A", stStatement);
        EXPECT_EQ(a, supplied);
        EXPECT_EQ(a->Owner, &list);
        list.Add("B", stStatement);
        list.Add("C", stStatement);
        // Delete frees B at once. C moves up to index 1 and A keeps index 0.
        list.Delete(1);
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(list.IndexOf(a), 0);
        EXPECT_EQ(list.Statements(1)->Lines[0], "C");
        // A handler that gives nothing leaves the list to make its own.
        list.OnStatementCreate =
            plat::TMethod<TStatement*(TObject*)>::Function([](TObject*) -> TStatement* { return nullptr; });
        EXPECT_NE(list.Add("D", stStatement), nullptr);
        EXPECT_EQ(list.StatementsCount(), 3);
    }
    // Three deaths: B through Delete, then A and C when the list goes out of scope. D was made by
    // the list itself and is not counted.
    EXPECT_EQ(deaths, 3);
}

TEST(StatementList, BadIndicesRaiseAndChangeNothing) {
    TSQLExec list(nullptr);
    list.Add("A", stStatement);
    // Indices past either end raise EListError and leave the one statement in place.
    EXPECT_THROW(list.Delete(1), plat::EListError);
    EXPECT_THROW(list.Delete(-1), plat::EListError);
    EXPECT_THROW(list.Statements(5), plat::EListError);
    EXPECT_EQ(list.StatementsCount(), 1);
    EXPECT_EQ(list.IndexOf(nullptr), -1);
    // SelectAll(true) sets Select on every statement.
    list.SelectAll(true);
    EXPECT_TRUE(list.Statements(0)->Select);
}

TEST(StatementCaption, ByOperationAndKind) {
    struct Case {
        EDBObject obj;
        EDbOperation op;
        std::string name;
        std::string table;
        std::string text;
        std::string caption;
    };
    // The caption is "name: verb" for the listed operations. Set, commit, comment and unknown
    // operations give the name alone. With no name, the first text line is used, or nothing if
    // there is none.
    const Case cases[] = {
        {dboTable, odbCreate, "T", "", "", "T: create"},
        {dboTable, odbAlter, "T", "", "", "T: alter"},
        {dboTable, odbDrop, "T", "", "", "T: drop"},
        {dboProcedure, odbEmpty, "P", "", "", "P: empty body"},
        {dboProcedure, odbRestore, "P", "", "", "P: restore body"},
        {dboTable, odbUpdate, "T", "", "", "T: update"},
        {dboProcedure, odbEmptyCreate, "P", "", "", "P: create empty"},
        {dboProcedure, odbEmptyDrop, "P", "", "", "P: empty before drop"},
        {dboTable, odbDescription, "T", "", "", "T: description"},
        {dboUnknown, odbSet, "S", "", "", "S"},
        {dboUnknown, odbCommit, "COMMIT WORK", "", "", "COMMIT WORK"},
        {dboUnknown, odbComment, "/*  */", "", "", "/*  */"},
        {dboUnknown, odbUnknown, "X", "", "", "X"},
        // A field statement names its table and says alter, whatever it does.
        {dboField, odbDrop, "F", "T", "", "T (F): alter"},
        {dboField, odbCreate, "F", "T", "", "T (F): alter"},
        // Nothing to show: the first text line, else nothing.
        {dboUnknown, odbUnknown, "", "", "SET NAMES UTF8\r\nX", "SET NAMES UTF8"},
        {dboUnknown, odbUnknown, "", "", "", ""},
    };
    for (const Case& c : cases) {
        TStatement st;
        st.ObjType = c.obj;
        st.Operation = c.op;
        st.ObjName = c.name;
        st.TblName = c.table;
        st.Lines.SetText(c.text);
        EXPECT_EQ(st.Caption(), c.caption);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Event routing

struct EventLog : TObject {
    // Records each message received and the Sender of the last one.
    std::vector<std::string> entries;
    const TObject* lastSender = nullptr;
};

// An error goes to the list's handler if it has one, else to the linked tool's handler, else to
// the message box. An unlinked list goes straight to the box.
TEST(StatementListEvents, ErrorsGoToTheListThenTheToolThenTheMessageBox) {
    vtest::MessageBoxCapture box;
    TVarenta tool(nullptr);
    TSQLExec list(nullptr);
    tool.SetSQLExec(&list);
    EventLog listLog, toolLog;
    list.OnErrorMessage = TErrorMessageEvent::Function([&](TObject* Sender, const std::string& Msg) {
        listLog.lastSender = Sender;
        listLog.entries.push_back(Msg);
    });
    tool.OnErrorMessage = TErrorMessageEvent::Function([&](TObject* Sender, const std::string& Msg) {
        toolLog.lastSender = Sender;
        toolLog.entries.push_back(Msg);
    });

    list.ErrorMessage("one");
    EXPECT_EQ(listLog.entries, std::vector<std::string>{"one"});
    EXPECT_EQ(listLog.lastSender, &list);
    EXPECT_TRUE(toolLog.entries.empty());

    list.OnErrorMessage = {};
    list.ErrorMessage("two");
    EXPECT_EQ(toolLog.entries, std::vector<std::string>{"two"});
    // The tool's handler is told the list is the Sender, not the tool.
    EXPECT_EQ(toolLog.lastSender, &list) << "the tool's handler hears it with the list as Sender";
    EXPECT_TRUE(box.shown.empty());

    tool.OnErrorMessage = {};
    list.ErrorMessage("three");
    EXPECT_EQ(box.shown, std::vector<std::string>{"three"});

    tool.SetSQLExec(nullptr);
    list.ErrorMessage("four");
    EXPECT_EQ(box.shown.back(), "four");
}

TEST(StatementListEvents, ProgressAndLogGoToTheListElseTheToolElseNowhere) {
    vtest::MessageBoxCapture box;
    TVarenta tool(nullptr);
    TSQLExec list(nullptr);
    tool.SetSQLExec(&list);
    std::vector<std::string> seen;
    // Unlike errors, progress and log lines forwarded to the tool reach its handlers with the tool
    // as Sender. The expected entries "tool 2/9 tool" and "tool log b" check this.
    list.OnProgressUpdate = TProgressUpdateEvent::Function([&](TObject* Sender, plat::Integer V, plat::Integer M) {
        seen.push_back("list " + std::to_string(V) + "/" + std::to_string(M) + (Sender == &list ? " list" : " ?"));
    });
    tool.OnProgressUpdate = TProgressUpdateEvent::Function([&](TObject* Sender, plat::Integer V, plat::Integer M) {
        seen.push_back("tool " + std::to_string(V) + "/" + std::to_string(M) + (Sender == &tool ? " tool" : " ?"));
    });
    list.OnLogNextLine = TLogNextLineEvent::Function([&](TObject* Sender, const std::string& L) {
        seen.push_back("list log " + L + (Sender == &list ? "" : " ?"));
    });
    tool.OnLogNextLine = TLogNextLineEvent::Function([&](TObject* Sender, const std::string& L) {
        seen.push_back("tool log " + L + (Sender == &tool ? "" : " ?"));
    });

    list.ProgressUpdate(1, 9);
    list.LogNextLine("a");
    list.OnProgressUpdate = {};
    list.OnLogNextLine = {};
    list.ProgressUpdate(2, 9);
    list.LogNextLine("b");
    EXPECT_EQ(seen, (std::vector<std::string>{"list 1/9 list", "list log a", "tool 2/9 tool", "tool log b"}));

    // Without handler and tool, progress and log lines vanish; errors still reach the box.
    tool.SetSQLExec(nullptr);
    seen.clear();
    list.ProgressUpdate(3, 9);
    list.LogNextLine("c");
    list.ErrorMessage("e");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(box.shown, std::vector<std::string>{"e"});
    // ShowFullLog returns true for a list with no tool.
    EXPECT_TRUE(list.ShowFullLog());
}

TEST(StatementListEvents, ExecuteEventsCarryTheIndex) {
    TSQLExec list(nullptr);
    std::vector<plat::Integer> seen;
    list.OnBeforeStatementExecute =
        TStatementExecuteEvent::Function([&](TObject*, plat::Integer i) { seen.push_back(i); });
    list.OnAfterStatementExecute =
        TStatementExecuteEvent::Function([&](TObject*, plat::Integer i) { seen.push_back(100 + i); });
    // The before and after events pass the index through unchanged.
    list.DoBeforeStatementExecute(4);
    list.DoAfterStatementExecute(4);
    EXPECT_EQ(seen, (std::vector<plat::Integer>{4, 104}));
    // With no statements, ExecuteScript returns true and counts no errors.
    EXPECT_TRUE(list.ExecuteScript());
    EXPECT_EQ(list.Errors, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Replacements

// One statement of a replacement test: what it drops or makes ("-" drop, "+" create, "~" alter, "" none).
struct TStep {
    // op is one of "-", "+", "~" or "". It maps to drop, create, alter or unknown in SpansOf.
    const char* op;
    EDBObject kind;
    const char* name;
    const char* table;
    EStatType typ = stStatement;
    // Only foreign keys use this field. It decides whether they are drawn into a key's
    // replacement.
    const char* refTable = ""; // of a foreign key
};

// Builds a list from the steps and returns each replacement span as a pair of first and last
// statement index. Every text is "X", because spans depend only on the statement fields.
std::vector<std::pair<plat::Integer, plat::Integer>> SpansOf(const std::vector<TStep>& Steps) {
    TSQLExec list(nullptr);
    for (const TStep& s : Steps) {
        const std::string op = s.op;
        const EDbOperation operation = op == "-" ? odbDrop : op == "+" ? odbCreate : op == "~" ? odbAlter : odbUnknown;
        // There is no veto handler here, so Add never returns nullptr and setting RefTable right
        // away is fine.
        list.Add("X", s.typ, s.name, s.kind, operation, s.table)->RefTable = s.refTable;
    }
    std::vector<std::pair<plat::Integer, plat::Integer>> spans;
    for (const TStatementSpan& span : list.ReplaceSpans()) spans.emplace_back(span.First, span.Last);
    return spans;
}

TEST(StatementList, ReplacementsRunFromTheDropToTheLastStatementThatMakesTheObjectAgain) {
    using Spans = std::vector<std::pair<plat::Integer, plat::Integer>>;
    struct Case {
        const char* name;
        std::vector<TStep> steps;
        Spans spans;
    };
    const Case cases[] = {
        {"a view dropped and made again",
         {{"-", dboView, "V", ""}, {"", dboUnknown, "", ""}, {"+", dboView, "V", ""}},
         {{0, 2}}},
        {"a primary key of another name stands in for the old one of its table",
         {{"-", dboPKey, "PK_OLD", "T"}, {"+", dboPKey, "PK_NEW", "T"}},
         {{0, 1}}},
        {"foreign keys dropped for a key and made again after it: one span",
         {{"-", dboFKey, "FK_A", "C"},
          {"", dboUnknown, "", "", stConnect},
          {"-", dboPKey, "INTEG_1", "T", stProcedure},
          {"-", dboView, "V", ""},
          {"+", dboView, "V", ""},
          {"+", dboPKey, "PK_T", "T"},
          {"+", dboFKey, "FK_A", "C"},
          {"+", dboTable, "AFTER", ""}},
         {{0, 6}}},
        {"foreign keys of other names on a replaced key go with it; those on other tables do not",
         {{"-", dboFKey, "INTEG_5", "C", stStatement, "T"},
          {"-", dboFKey, "FK_OTHER", "C", stStatement, "U"},
          {"-", dboPKey, "INTEG_2", "T"},
          {"", dboUnknown, "", ""},
          {"+", dboPKey, "INTEG_9", "T"},
          {"+", dboFKey, "FK_OTHER", "C", stStatement, "U"},
          {"+", dboFKey, "INTEG_10", "C", stStatement, "T"},
          {"-", dboFKey, "FK_LATE", "D", stStatement, "U"}},
         {{0, 6}}},
        {"a unique key replaced takes its foreign keys",
         {{"-", dboFKey, "FK_A", "C", stStatement, "T"},
          {"-", dboUnique, "UQ", "T"},
          {"+", dboUnique, "UQ", "T"},
          {"+", dboFKey, "FK_B", "C", stStatement, "T"}},
         {{0, 3}}},
        {"separate replacements stay apart",
         {{"-", dboIndex, "IX", ""}, {"+", dboIndex, "IX", ""}, {"-", dboCheck, "CH", "T"}, {"+", dboCheck, "CH", "T"}},
         {{0, 1}, {2, 3}}},
        {"a drop without a new definition, a create without a drop, other tables' keys, an alter: none",
         {{"-", dboTable, "GONE", ""},
          {"+", dboTable, "NEW", ""},
          {"-", dboPKey, "PK_A", "A"},
          {"+", dboPKey, "PK_B", "B"},
          {"~", dboView, "GONE", ""},
          {"+", dboView, "V", ""},
          {"-", dboPKey, "PK_X", ""},
          {"+", dboPKey, "PK_X", ""}},
         {}},
        {"names are compared as written",
         {{"-", dboView, "v", ""}, {"+", dboView, "V", ""}, {"-", dboFKey, "FK", "A"}, {"+", dboFKey, "FK", "B"}},
         {}},
        {"a second new definition extends the span",
         {{"-", dboView, "V", ""}, {"+", dboView, "V", ""}, {"", dboUnknown, "", ""}, {"+", dboView, "V", ""}},
         {{0, 3}}},
    };
    // Indices count from 0. A span runs from the drop that opens it to the last create that makes
    // the object again, and replacements nested inside one span add no span of their own. Keys are
    // matched by table and need one. Names are compared case-sensitively, and an alter opens
    // nothing.
    for (const Case& c : cases) EXPECT_EQ(SpansOf(c.steps), c.spans) << c.name;
}

// ---------------------------------------------------------------------------------------------------------
// GetScript

TEST_F(ListTest, OneStatementGivesItsLineAndAnEmptyLine) {
    list.Add("CREATE TABLE T (A INTEGER)", stStatement);
    // A single statement gives its text with the ";" terminator attached, then one empty line.
    EXPECT_EQ(Script(), (std::vector<std::string>{"CREATE TABLE T (A INTEGER);", ""}));
}

// A check's condition kept as the server stores it may end in a line comment: the terminator takes a line of its
// own, or the comment would take it.
TEST_F(ListTest, AStatementEndingInALineCommentHasItsTerminatorOnTheNextLine) {
    // Trailing spaces and the final CR LF are trimmed. The "--" inside a quoted literal in the
    // next statement is not taken as a line comment.
    list.Add("ALTER TABLE T ADD CHECK (A > 0) -- why  \r\n", stStatement);
    list.Add("ALTER TABLE T ADD CHECK (A <> '--')", stStatement);
    EXPECT_EQ(Script(), (std::vector<std::string>{"ALTER TABLE T ADD CHECK (A > 0) -- why", ";", "",
                                                  "ALTER TABLE T ADD CHECK (A <> '--');", ""}));
    EXPECT_EQ(list.Errors, 0);
}

TEST_F(ListTest, ProcedureAndTriggerTextsSwitchTheTerminatorOnce) {
    // SET TERM ^ ; opens the block before the first body, and each body ends with "^" and an empty
    // line. The comment does not close the block. SET TERM ; ^ closes it just before the next
    // plain statement.
    list.Add("CREATE PROCEDURE P1\r\nAS\r\nBEGIN END", stProcedure, "P1", dboProcedure, odbCreate);
    list.Add("CREATE PROCEDURE P2 AS BEGIN END", stProcedure, "P2", dboProcedure, odbCreate);
    list.AddComment("/* between */");
    list.Add("CREATE TRIGGER TR FOR T AS BEGIN END", stTrigger, "TR", dboTrigger, odbCreate);
    list.Add("CREATE TABLE X (A INTEGER)", stStatement, "X", dboTable, odbCreate);
    EXPECT_EQ(Script(), (std::vector<std::string>{"SET TERM ^ ;", "", "CREATE PROCEDURE P1", "AS", "BEGIN END", "^", "",
                                                  "CREATE PROCEDURE P2 AS BEGIN END", "^", "", "/* between */",
                                                  "CREATE TRIGGER TR FOR T AS BEGIN END", "^", "", "SET TERM ; ^", "",
                                                  "CREATE TABLE X (A INTEGER);", ""}));
    // Each statement's Line is its own first line, after the SET TERM lines.
    EXPECT_EQ(list.Statements(0)->Line, 2);
    // P2 comes after P1's three lines at 2 to 4, the "^" at 5 and the empty line at 6. The table
    // at 16 comes after the closing "SET TERM ; ^" and its empty line.
    EXPECT_EQ(list.Statements(1)->Line, 7);
    EXPECT_EQ(list.Statements(2)->Line, 10);
    EXPECT_EQ(list.Statements(3)->Line, 11);
    EXPECT_EQ(list.Statements(4)->Line, 16);
}

TEST_F(ListTest, ARunOfBodiesAtTheEndIsNotClosed) {
    list.Add("CREATE TABLE X (A INTEGER)", stStatement);
    list.Add("CREATE PROCEDURE P AS BEGIN END", stProcedure);
    // A block still open at the end of the script is left unclosed.
    EXPECT_EQ(Script(), (std::vector<std::string>{"CREATE TABLE X (A INTEGER);", "", "SET TERM ^ ;", "",
                                                  "CREATE PROCEDURE P AS BEGIN END", "^", ""}));
}

// For SQL Anywhere the text is trimmed, and every statement, the commit included, is followed by a
// "go" line. No SET TERM lines are written, and nothing follows the last "go".
TEST_F(ListTest, SqlAnywhereWritesGoAndNoSetTerm) {
    tool.DatabaseType = dbSQLAnywhere;
    list.Add("  CREATE PROCEDURE P() BEGIN END  ", stProcedure);
    list.Add("CREATE TABLE X (A INTEGER)", stStatement, "", dboUnknown, odbUnknown, "", tool.TermString());
    list.Add_Commit();
    EXPECT_EQ(Script(), (std::vector<std::string>{"CREATE PROCEDURE P() BEGIN END", "go", "",
                                                  "CREATE TABLE X (A INTEGER)", "go", "", "Commit Work", "go"}));
}

// With GenerateCOMMIT, "COMMIT WORK;" follows plain changing statements and descriptions. Inside a
// body block the commit uses the block's terminator as "COMMIT WORK ^". Charset, SET, CONNECT and
// comment lines get none, and no empty line follows a commit.
TEST_F(ListTest, GenerateCommitFollowsOnlyStatementsThatChangeTheDatabase) {
    tool.GenerateCOMMIT = true;
    list.Add("SET NAMES UTF8", StCharSet);
    list.Add("SET SQL DIALECT 3", stSet);
    list.AddConnect("CONNECT 'db'");
    list.AddComment("/* c */");
    list.Add("CREATE TABLE T (A INTEGER)", stStatement);
    list.Add("CREATE PROCEDURE P AS BEGIN END", stProcedure);
    list.Add_Commit();
    list.AddDescription("d", dboTable, "T", "");
    EXPECT_EQ(Script(), (std::vector<std::string>{"SET NAMES UTF8;",
                                                  "",
                                                  "SET SQL DIALECT 3;",
                                                  "",
                                                  "CONNECT 'db';",
                                                  "",
                                                  "/* c */",
                                                  "CREATE TABLE T (A INTEGER);",
                                                  "",
                                                  "COMMIT WORK;",
                                                  "SET TERM ^ ;",
                                                  "",
                                                  "CREATE PROCEDURE P AS BEGIN END",
                                                  "^",
                                                  "",
                                                  "COMMIT WORK ^",
                                                  "SET TERM ; ^",
                                                  "",
                                                  "COMMIT WORK;",
                                                  "Update Rdb$Relations set Rdb$Description =",
                                                  "'d'",
                                                  "where Rdb$Relation_Name='T';",
                                                  "",
                                                  "COMMIT WORK;"}));
    // Only for InterBase/Firebird scripts: what stays is the list's own COMMIT statement.
    tool.DatabaseType = dbMySQL;
    // For another database type only the commit added by Add_Commit remains.
    std::vector<std::string> commits;
    for (const std::string& line : Script())
        if (line.rfind("COMMIT WORK", 0) == 0) commits.push_back(line);
    EXPECT_EQ(commits, std::vector<std::string>{"COMMIT WORK;"});
}

TEST_F(ListTest, DisabledStatementsAreSkippedButNumbered) {
    list.Add("A", stStatement);
    TStatement* skipped = list.Add("B", stStatement);
    list.Add("C", stStatement);
    skipped->Disabled = true;
    // B is disabled and writes nothing, but its Line is still set to where it would have stood.
    // That is 2, the same as C's.
    EXPECT_EQ(Script(), (std::vector<std::string>{"A;", "", "C;", ""}));
    EXPECT_EQ(skipped->Line, 2);
    EXPECT_EQ(list.Statements(2)->Line, 2);

    // Without renumbering every statement keeps its Line.
    for (plat::Integer i = 0; i < list.StatementsCount(); ++i) list.Statements(i)->Line = 40 + i;
    // Passing false leaves every Line as the caller set it.
    Script(false);
    for (plat::Integer i = 0; i < list.StatementsCount(); ++i) EXPECT_EQ(list.Statements(i)->Line, 40 + i);
}

TEST_F(ListTest, AppendingToLinesCountsFromItsLines) {
    list.Add("A", stStatement);
    list.Add("B\r\nC", stStatement);
    // The two statements add 1+1 and 2+1 lines.
    EXPECT_EQ(list.TotalLines, 5);
    TStringList out;
    out.Add("-- one");
    out.Add("-- two");
    out.Add("-- three");
    list.GetScript(out, true);
    // The three lines already in the list shift the numbering, so A is at 3 and B at 5. After them
    // come "A;", an empty line, "B", "C;" and an empty line, eight lines in all.
    EXPECT_EQ(list.Statements(0)->Line, 3);
    EXPECT_EQ(list.Statements(1)->Line, 5);
    EXPECT_EQ(out.Count(), 8);
    // After GetScript the count is that of the written lines, not the sum of the statements.
    EXPECT_EQ(list.TotalLines, out.Count());
}

TEST_F(ListTest, ViewsAndCommentsAndCommitsByTheirOwnRules) {
    // A view is trimmed. When its text spans several lines, ";" goes on a line of its own. A
    // one-line view gets ";" attached even when it is given "^\r\n". A comment of "\r\n" or ""
    // writes one empty line.
    list.Add("  CREATE VIEW V AS\r\nSELECT 1 FROM T  ", stStatement, "V", dboView, odbCreate);
    list.Add("CREATE VIEW W AS SELECT 1 FROM T", stStatement, "W", dboView, odbCreate, "", "^\r\n");
    list.AddComment("\r\n");
    list.Add_Commit();
    list.AddComment("");
    EXPECT_EQ(Script(), (std::vector<std::string>{"CREATE VIEW V AS", "SELECT 1 FROM T", ";", "",
                                                  "CREATE VIEW W AS SELECT 1 FROM T;", "", "", "COMMIT WORK;", ""}));
}

// Files written on Linux break lines with LF alone: the script is the same as for CR LF texts.
TEST_F(ListTest, LfOnlyTextsWriteTheSameScriptAsCrLfTexts) {
    // Each call clears the list, so every build starts from the same empty state.
    auto build = [this](const std::string& br) {
        list.Clear();
        list.Add("CREATE TABLE T (" + br + "A INTEGER" + br + ")", stStatement, "T", dboTable, odbCreate);
        list.Add("CREATE PROCEDURE P" + br + "AS" + br + "BEGIN END" + br, stProcedure, "P", dboProcedure, odbCreate);
        list.Add("CREATE VIEW V AS" + br + "SELECT 1 FROM T", stStatement, "V", dboView, odbCreate);
        list.AddComment("/* end */" + br);
        return Script();
    };
    const std::vector<std::string> crlf = build("\r\n");
    EXPECT_EQ(build("\n"), crlf);
    EXPECT_EQ(build("\r"), crlf);
    EXPECT_EQ(crlf, (std::vector<std::string>{"CREATE TABLE T (", "A INTEGER", ");", "", "SET TERM ^ ;", "",
                                              "CREATE PROCEDURE P", "AS", "BEGIN END", "^", "", "SET TERM ; ^", "",
                                              "CREATE VIEW V AS", "SELECT 1 FROM T", ";", "", "/* end */"}));
    // Writing twice gives the same text.
    EXPECT_EQ(Script(), crlf);
}

// Without a tool the body still gets SET TERM lines but ends in ";". No commit is added between
// the two CONNECTs, and the description stays an Update of the system table.
TEST(ScriptText, ListWithoutToolWritesAsAbstract) {
    TSQLExec list(nullptr);
    list.Add("CREATE PROCEDURE P AS BEGIN END", stProcedure);
    list.AddConnect("CONNECT 'a'");
    list.AddConnect("CONNECT 'b'");
    list.AddDescription("d", dboTable, "T", "");
    list.Add_Commit();
    TStringList out;
    list.GetScript(out, true);
    EXPECT_EQ(LinesOf(out), (std::vector<std::string>{"SET TERM ^ ;", "", "CREATE PROCEDURE P AS BEGIN END;", "",
                                                      "SET TERM ; ^", "", "CONNECT 'a';", "", "CONNECT 'b';", "",
                                                      "Update Rdb$Relations set Rdb$Description =", "'d'",
                                                      "where Rdb$Relation_Name='T';", "", "COMMIT WORK;"}));
    EXPECT_EQ(list.DescriptionSQL(list.Statements(3)), "");
}

// Run by isql, uncommitted work before a later CONNECT is rolled back: the script commits first.
TEST_F(ListTest, CommitBeforeEveryLaterConnect) {
    list.AddConnect("CONNECT 'db'");
    list.AddDescription("d", dboTable, "T", "");
    TStatement* second = list.AddConnect("CONNECT 'db'");
    list.Add("CREATE PROCEDURE P AS BEGIN END", stProcedure);
    TStatement* third = list.AddConnect("CONNECT 'db'");
    const plat::Integer count = list.StatementsCount();
    std::vector<std::string> lines = Script();
    EXPECT_EQ(lines, (std::vector<std::string>{"CONNECT 'db';", "", "Update Rdb$Relations set Rdb$Description =", "'d'",
                                               "where Rdb$Relation_Name='T';", "", "COMMIT WORK;", "CONNECT 'db';", "",
                                               "SET TERM ^ ;", "", "CREATE PROCEDURE P AS BEGIN END", "^", "",
                                               "SET TERM ; ^", "", "COMMIT WORK;", "CONNECT 'db';", ""}));
    // The commits are written as lines only. No statements are inserted into the list.
    EXPECT_EQ(list.StatementsCount(), count);
    // The renumbered Line of each later CONNECT points at its own line in the written script,
    // after the commit before it.
    EXPECT_EQ(lines[static_cast<std::size_t>(second->Line)], "CONNECT 'db';");
    EXPECT_EQ(lines[static_cast<std::size_t>(third->Line)], "CONNECT 'db';");
    // A disabled CONNECT opens nothing, so it asks for no commit.
    third->Disabled = true;
    second->Disabled = true;
    for (const std::string& line : Script()) EXPECT_NE(line, "COMMIT WORK;");
}

// ---------------------------------------------------------------------------------------------------------
// Description statements

TEST_F(ListTest, DescriptionUpdatesForEveryObjectType) {
    const std::string L = "\r\n";
    struct Case {
        EDBObject obj;
        std::string name, fld, text;
    };
    // Every update form shares this middle: the literal on its own line, then the where clause.
    const std::string set = " set Rdb$Description =" + L + "'x'" + L + "where ";
    const Case cases[] = {
        {dboTable, "T", "", "Update Rdb$Relations" + set + "Rdb$Relation_Name='T'"},
        {dboView, "V", "", "Update Rdb$Relations" + set + "Rdb$Relation_Name='V'"},
        {dboProcedure, "P", "", "Update Rdb$Procedures" + set + "Rdb$Procedure_Name='P'"},
        {dboTrigger, "TR", "", "Update Rdb$Triggers" + set + "Rdb$Trigger_Name='TR'"},
        {dboFunction, "F", "", "Update Rdb$Functions" + set + "Rdb$Function_Name='F'"},
        {dboException, "E", "", "Update Rdb$Exceptions" + set + "Rdb$Exception_Name='E'"},
        {dboIndex, "I", "", "Update Rdb$Indices" + set + "Rdb$Index_Name='I'"},
        {dboDomain, "D", "", "Update Rdb$Fields" + set + "Rdb$Field_Name='D'"},
        {dboField, "T", "F", "Update Rdb$Relation_Fields" + set + "Rdb$Relation_Name='T' and Rdb$Field_Name='F'"},
        {dboParam, "P", "X",
         "Update Rdb$Procedure_Parameters" + set + "Rdb$Procedure_Name='P' and Rdb$Parameter_Name='X'"},
        {dboDatabase, "", "", "Update Rdb$DataBase set Rdb$Description =" + L + "'x'"},
        {dboGenerator, "G", "", "Update Rdb$Generators" + set + "Rdb$Generator_Name='G'"},
        {dboRole, "R", "", "Update Rdb$Roles" + set + "Rdb$Role_Name='R'"},
        {dboUnknown, "U", "", "/* Update description ??? U:" + L + "x" + L + "*/"},
        {dboGrant, "U", "", "/* Update description U:" + L + "x" + L + "*/"},
    };
    for (const Case& c : cases) {
        // A description's Line is the TotalLines value before it was added. TotalLines then grows
        // by its Len plus one.
        const plat::Integer lineBefore = list.TotalLines;
        TStatement* st = list.AddDescription("x", c.obj, c.name, c.fld);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->Text(), c.text + L) << static_cast<int>(c.obj);
        EXPECT_EQ(st->Typ, stDescription);
        EXPECT_EQ(st->Operation, odbDescription);
        EXPECT_EQ(st->Description, "x");
        EXPECT_EQ(st->DescObjName, c.name);
        EXPECT_EQ(st->ObjName, c.name);
        EXPECT_EQ(st->DescFldName, c.fld);
        EXPECT_EQ(st->Term, "");
        EXPECT_EQ(st->Line, lineBefore);
        EXPECT_EQ(st->Len, st->Lines.Count());
        EXPECT_EQ(list.TotalLines, lineBefore + st->Len + 1);
        EXPECT_EQ(list.DescriptionSQL(st), "") << "system-table mode has no replacement text";
    }
    EXPECT_TRUE(list.IsUpdateScript);
}

TEST_F(ListTest, DescriptionCommentCannotBeClosedByItsText) {
    // A "*/" inside the description would end the comment and leave the rest as statements.
    TStatement* st = list.AddDescription("a */ DROP TABLE T; /*", dboUnknown, "G", "");
    ASSERT_NE(st, nullptr);
    const std::string text = st->Text();
    EXPECT_EQ(text.find("*/"), text.rfind("*/")) << text;
    EXPECT_NE(text.find("a * / DROP TABLE T; /*"), std::string::npos) << text;
    EXPECT_EQ(st->Description, "a */ DROP TABLE T; /*") << "the statement keeps the text as given";
}

TEST_F(ListTest, DescriptionCommentsNameTheKind) {
    const std::string L = "\r\n";
    // For MySQL, view and field descriptions become comments that name the kind, and a field also
    // names its table.
    tool.DatabaseType = dbMySQL;
    struct Case {
        EDBObject obj;
        std::string fld, text;
    };
    const Case cases[] = {
        {dboView, "", "/* Update description VIEW N:" + L + "x" + L + "*/"},
        {dboField, "F", "/* Update description TABLE N FIELD F:" + L + "x" + L + "*/"},
    };
    for (const Case& c : cases) EXPECT_EQ(list.AddDescription("x", c.obj, "N", c.fld)->Text(), c.text + L);
    // The kinds without a database type condition keep their update.
    EXPECT_EQ(list.AddDescription("x", dboParam, "P", "X")->Lines[0],
              "Update Rdb$Procedure_Parameters set Rdb$Description =");
}

TEST_F(ListTest, SqlAnywhereDescriptionsOfViewsAndColumnsAreComments) {
    tool.DatabaseType = dbSQLAnywhere;
    // The update text ends in the SQL Anywhere terminator, then the line break of every description text.
    EXPECT_EQ(LinesOf(list.AddDescription("x", dboView, "V", "")->Lines),
              (std::vector<std::string>{"COMMENT ON VIEW V IS 'x'", "go", ""}));
    EXPECT_EQ(LinesOf(list.AddDescription("x", dboField, "T", "F")->Lines),
              (std::vector<std::string>{"COMMENT ON COLUMN T.F IS 'x'", "go", ""}));
}

TEST_F(ListTest, DescribeModeReplacesTheTextInTheScript) {
    // In describe mode, DescriptionSQL gives a DESCRIBE text, and GetScript writes it in place of
    // the statement's own text. A name with a space is quoted.
    tool.IBServerOptions().UpdateDescriptionMode = udDescribe;
    const std::string L = "\r\n";
    struct Case {
        EDBObject obj;
        std::string name, fld, describe;
    };
    const Case cases[] = {
        {dboTable, "T", "", "DESCRIBE TABLE T" + L + "'x'"},
        {dboProcedure, "P", "", "DESCRIBE PROCEDURE P" + L + "'x'"},
        {dboTrigger, "TR", "", "DESCRIBE TRIGGER TR" + L + "'x'"},
        {dboFunction, "F", "", "DESCRIBE FUNCTION F" + L + "'x'"},
        {dboException, "E", "", "DESCRIBE EXCEPTION E" + L + "'x'"},
        {dboIndex, "I", "", "DESCRIBE INDEX I" + L + "'x'"},
        {dboDomain, "D", "", "DESCRIBE DOMAIN D" + L + "'x'"},
        {dboView, "V", "", "DESCRIBE VIEW V" + L + "'x'"},
        {dboField, "T", "F", "DESCRIBE FIELD F TABLE T" + L + "'x'"},
        {dboParam, "P", "X", "DESCRIBE PARAMETER X PROCEDURE P" + L + "'x'"},
        {dboTable, "my table", "", "DESCRIBE TABLE \"my table\"" + L + "'x'"},
    };
    for (const Case& c : cases) {
        list.Clear();
        TStatement* st = list.AddDescription("x", c.obj, c.name, c.fld);
        EXPECT_EQ(list.DescriptionSQL(st), c.describe);
        std::vector<std::string> lines = Script();
        EXPECT_EQ(st->Text(), c.describe + L) << "the statement keeps the new text";
        TStringList expected;
        // The expected script is the DESCRIBE text with ";" appended, split into lines, followed
        // by one empty line.
        expected.SetText(c.describe + ";" + L);
        std::vector<std::string> want = LinesOf(expected);
        want.push_back("");
        EXPECT_EQ(lines, want);
        EXPECT_EQ(Script(), want) << "a replaced statement writes the same again";
    }
    // A kind without a DESCRIBE form keeps its own text.
    list.Clear();
    TStatement* gen = list.AddDescription("x", dboGenerator, "G", "");
    EXPECT_EQ(list.DescriptionSQL(gen), "");
    EXPECT_EQ(Script().front(), "Update Rdb$Generators set Rdb$Description =");
    EXPECT_EQ(list.DescriptionSQL(list.Add("X", stStatement)), "") << "only description statements";
    // Firebird 2 has COMMENT ON for them.
    tool.IBServerOptions().SetSQLServerVersion(st_FireBird_2x);
    for (EDBObject kind : {dboGenerator, dboRole, dboDatabase}) {
        list.Clear();
        EXPECT_EQ(list.DescriptionSQL(list.AddDescription("x", kind, "G", "")),
                  kind == dboDatabase
                      ? "COMMENT ON DATABASE IS 'x'"
                      : std::string("COMMENT ON ") + (kind == dboRole ? "ROLE" : "SEQUENCE") + " G IS 'x'");
    }
    list.Clear();
    EXPECT_EQ(list.DescriptionSQL(list.AddDescription("x", dboTable, "T", "")), "DESCRIBE TABLE T" + L + "'x'");
}

TEST_F(ListTest, Firebird3WritesCommentOnInBothModes) {
    // Under Firebird 3, COMMENT ON becomes the statement's own text in both modes. Functions are
    // written as EXTERNAL FUNCTION and generators as SEQUENCE. Names with spaces, and the word
    // ROW, are quoted.
    tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
    ASSERT_TRUE(tool.Fb3Forms());
    struct Case {
        EDBObject obj;
        std::string name, fld, text;
    };
    const Case cases[] = {
        {dboTable, "T", "", "COMMENT ON TABLE T IS 'x'"},
        {dboView, "V", "", "COMMENT ON VIEW V IS 'x'"},
        {dboProcedure, "P", "", "COMMENT ON PROCEDURE P IS 'x'"},
        {dboTrigger, "TR", "", "COMMENT ON TRIGGER TR IS 'x'"},
        {dboException, "E", "", "COMMENT ON EXCEPTION E IS 'x'"},
        {dboIndex, "I", "", "COMMENT ON INDEX I IS 'x'"},
        {dboDomain, "D", "", "COMMENT ON DOMAIN D IS 'x'"},
        {dboFunction, "F", "", "COMMENT ON EXTERNAL FUNCTION F IS 'x'"},
        {dboField, "T", "F", "COMMENT ON COLUMN T.F IS 'x'"},
        {dboParam, "P", "X", "COMMENT ON PARAMETER P.X IS 'x'"},
        {dboDatabase, "", "", "COMMENT ON DATABASE IS 'x'"},
        {dboGenerator, "G", "", "COMMENT ON SEQUENCE G IS 'x'"},
        {dboRole, "my role", "", "COMMENT ON ROLE \"my role\" IS 'x'"},
        {dboField, "my t", "ROW", "COMMENT ON COLUMN \"my t\".\"ROW\" IS 'x'"},
    };
    for (TUpdateDescriptionType mode : {udSysTables, udDescribe}) {
        tool.IBServerOptions().UpdateDescriptionMode = mode;
        for (const Case& c : cases) {
            list.Clear();
            TStatement* st = list.AddDescription("x", c.obj, c.name, c.fld);
            EXPECT_EQ(st->Text(), c.text + "\r\n");
            EXPECT_EQ(st->Typ, stDescription);
            EXPECT_EQ(list.DescriptionSQL(st), c.text);
            EXPECT_EQ(Script(), (std::vector<std::string>{c.text + ";", ""}));
        }
    }
    // No description takes the stored one away.
    list.Clear();
    // An empty description writes IS NULL, which removes the stored description.
    EXPECT_EQ(list.AddDescription("", dboRole, "R", "")->Text(), "COMMENT ON ROLE R IS NULL\r\n");
    EXPECT_EQ(list.AddDescription("", dboDatabase, "", "")->Text(), "COMMENT ON DATABASE IS NULL\r\n");
    // Kinds without a COMMENT ON form keep the comment.
    list.Clear();
    EXPECT_EQ(list.AddDescription("x", dboGrant, "G", "")->Lines[0], "/* Update description G:");
}

TEST_F(ListTest, DescriptionBytesAreWrittenAsGiven) {
    // The description holds UTF-8 bytes, a NUL and double quotes. Only the apostrophe is doubled
    // in the literal.
    std::string desc = std::string("it's \xC3\xA4 ") + '\0' + " \"q\"";
    TStatement* st = list.AddDescription(desc, dboTable, "T", "");
    EXPECT_EQ(st->Description, desc);
    EXPECT_EQ(st->Lines[1], std::string("'it''s \xC3\xA4 ") + '\0' + " \"q\"'");
    // A description with line breaks spans lines inside its literal.
    TStatement* multi = list.AddDescription("a\r\nb", dboTable, "T", "");
    // Four lines: the Update line, the literal split across two lines at its break, and the where
    // clause.
    EXPECT_EQ(multi->Len, 4);
    EXPECT_EQ(LinesOf(multi->Lines), (std::vector<std::string>{"Update Rdb$Relations set Rdb$Description =", "'a", "b'",
                                                               "where Rdb$Relation_Name='T'"}));
}

} // namespace
} // namespace varenta
