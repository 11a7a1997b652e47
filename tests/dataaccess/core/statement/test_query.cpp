// TDACQuery: preprocessing of parameters and macros without a database, then statements on a real one: null
// comparisons, macros, cursors, statement types and the server's errors, the changed table, the before-fetch hook,
// the transaction-end events; the conditions a statement applies.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"
#include "platform/streaming.h"
#include "platform/streams.h"
#include "tests/dataaccess/core/ClientSql.h"
#include "tests/support/FirebirdSandbox.h"

using namespace varenta;
using plat::Integer;

namespace {

// Query1 owned by Form1, as an application has it.
struct Form {
    // Naming the owner Form1 makes error texts read "Form1.Query1". No destructor here deletes
    // Query; it is left to its owner.
    Form() {
        Owner.SetName("Form1");
        Query = new TDACQuery(&Owner);
        Query->SetName("Query1");
    }
    plat::TComponent Owner{nullptr};
    TDACQuery* Query;
};

TEST(QueryPreprocess, TextsGiveProcessedTextAndParameters) {
    struct Case {
        const char* Sql;
        const char* Processed;
        std::vector<std::string> Params;
    };
    // Each parameter becomes "?" padded with blanks to the length it had. For example, ":A" gives
    // "? " and ':"My Param"' (11 characters) gives "?" plus ten blanks. Quotes, comments and
    // doubled apostrophes are skipped, and a repeated name gives one entry per occurrence.
    const Case cases[] = {
        {"select * from T where A = :A and B = ?B", "select * from T where A = ?  and B = ? ", {"A", "B"}},
        {"select 'x:y', \"x:y\" from T where A = :A", "select 'x:y', \"x:y\" from T where A = ? ", {"A"}},
        {"select /* :c */ 1 from T where A = :A -- :d", "select /* :c */ 1 from T where A = ?  -- :d", {"A"}},
        {"select 'it''s' from T where A = :A", "select 'it''s' from T where A = ? ", {"A"}},
        {"select * from T where A = :\"My Param\"", "select * from T where A = ?          ", {"My Param"}},
        {"select * from T where A = :P or B = :P", "select * from T where A = ?  or B = ? ", {"P", "P"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql);
        Form f;
        f.Query->SetSQLText(c.Sql);
        // The assertion keeps the loop below from indexing past the parameter list.
        ASSERT_EQ(f.Query->Params().Count(), static_cast<Integer>(c.Params.size()));
        for (std::size_t i = 0; i < c.Params.size(); ++i)
            EXPECT_EQ(f.Query->Params().Vars(static_cast<Integer>(i)).Name(), c.Params[i]);
        // Without this option a null parameter standing alone in a WHERE clause is rewritten to IS
        // NULL. The option keeps the processed text to plain placeholders.
        f.Query->SetOptions({TpDACQueryOption::qoNoForceIsNull});
        f.Query->RefreshExpandedSQL();
        EXPECT_EQ(f.Query->ProcessedSQL(), std::string(c.Processed) + "\r\n");
    }
}

TEST(QueryPreprocess, WherePlacesAndMacros) {
    Form f;
    f.Query->SetSQLText("select :S, (select X from U where U.Y = :W) from T where A = :P + 1 and B = :Q");
    auto& p = f.Query->Params();
    // :S in the select list is outside any WHERE clause. :W in the subquery's WHERE clause counts,
    // and stands alone. :P in "A = :P + 1" is in WHERE but not alone, because of the "+ 1".
    EXPECT_FALSE(p.Vars(0).InWhere);
    EXPECT_TRUE(p.Vars(1).InWhere);
    EXPECT_TRUE(p.Vars(1).AloneInWhere);
    EXPECT_TRUE(p.Vars(2).InWhere);
    EXPECT_FALSE(p.Vars(2).AloneInWhere);
    EXPECT_TRUE(p.Vars(3).AloneInWhere);

    f.Query->SetSQLText("select * from @TABLE%#abc where A = 1");
    EXPECT_TRUE(f.Query->Params().Vars(0).IsMacro);
    // The macro's default follows "%". Here "#abc" expands to the quoted string 'abc'.
    EXPECT_EQ(f.Query->ExpandedSQLText(), "select * from 'abc' where A = 1\r\n");
    f.Query->SetSQLText("select * from @@TABLE%T1@");
    // The "@@…@" form is closed by its own "@" and expands to the bare default T1.
    EXPECT_EQ(f.Query->ExpandedSQLText(), "select * from T1\r\n");
    // a macro that ends the text
    f.Query->SQL().Clear();
    f.Query->SQL().Add("select * from @TABLE%T2");
    EXPECT_EQ(f.Query->ExpandedSQLText(), "select * from T2\r\n");
}

TEST(QueryPreprocess, ParseErrors) {
    struct Case {
        const char* Sql;
        const char* What;
    };
    const Case cases[] = {
        {"select :A /* open", "EOF in comment detected"},
        {"select :A, 'open", "EOF in string detected"},
        {"select * from T where A = : x", "Parameter name expected"},
    };
    for (const Case& c : cases) {
        Form f;
        // A fresh Form is used for each check, so the first failed parse leaves nothing behind for
        // the second. Every parse error carries client code 51.
        EXPECT_EQ(vtest::ClientCodeOf([&] { f.Query->SetSQLText(c.Sql); }), 51) << c.Sql;
        Form g;
        EXPECT_EQ(vtest::ErrorOf([&] { g.Query->SetSQLText(c.Sql); }),
                  std::string("SQL Parse Error in :Form1.Query1 \r\n\r\n") + c.What);
    }
}

TEST(QueryPreprocess, MissingNamesAndClosedChecks) {
    Form f;
    f.Query->SetSQLText("select * from T where A = :A");
    EXPECT_EQ(vtest::ErrorOf([&] { f.Query->ParamByName("X"); }), "Parameter \"X\" does not exist in Form1.Query1");
    EXPECT_EQ(vtest::ErrorOf([&] { f.Query->FieldByName("X"); }), "Field \"X\" not found.");
    // An index with no field is reported as "Field No: 5".
    EXPECT_EQ(vtest::ErrorOf([&] { f.Query->Fields(5); }), "Field \"Field No: 5\" not found.");
    // Index 1 on a one-parameter list fails with client code 23.
    EXPECT_EQ(vtest::ClientCodeOf([&] { f.Query->Params().Vars(1); }), 23);
}

// --- on a database ------------------------------------------------------------------------------------------

const char* kDdl = "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A INTEGER, B VARCHAR(20));\n"
                   "CREATE TABLE T1 (N INTEGER);\n"
                   "CREATE TABLE T2 (N INTEGER);\n"
                   "CREATE TABLE TT (N INTEGER);\n"
                   "CREATE TABLE \"KEY\" (ID INTEGER, \"TYPE\" BLOB SUB_TYPE TEXT, TS TIMESTAMP);\n"
                   "CREATE TABLE \"Order Lines\" (\"KEY\" INTEGER);\n"
                   "CREATE GENERATOR G;\n"
                   "SET TERM ^ ;\n"
                   "CREATE PROCEDURE PR (X INTEGER) RETURNS (Y INTEGER, Z VARCHAR(10)) AS\n"
                   "BEGIN Y = X * 2; Z = 'z'; END^\n"
                   "SET TERM ; ^\n";

// One file serves every server test in the process, which is why SetUp empties the tables it
// fills.
const std::string& QueryDb() {
    static const std::string path = vtest::FirebirdSandbox::Get().CreateDatabase("query.fdb", 3, "UTF8", 8192, kDdl);
    return path;
}

class QueryServer : public ::testing::Test {
protected:
    // The rows are inserted in the open transaction Tr, and TearDown rolls them back unless a test
    // commits. Row 2 has a null A and row 3 a null B, for the null tests.
    void SetUp() override {
        Db = vtest::MakeDatabase(QueryDb());
        Db->Open();
        Tr = vtest::StartedTransaction(*Db);
        F.Query->SetDatabase(Db.get());
        F.Query->SetTransaction(Tr.get());
        for (const char* table : {"T", "T1", "T2"}) vtest::ExecSql(*Db, *Tr, std::string("delete from ") + table);
        vtest::ExecSql(*Db, *Tr, "insert into T values (1, 1, 'one')");
        vtest::ExecSql(*Db, *Tr, "insert into T values (2, null, 'two')");
        vtest::ExecSql(*Db, *Tr, "insert into T values (3, 3, null)");
        vtest::ExecSql(*Db, *Tr, "insert into T1 values (1)");
        vtest::ExecSql(*Db, *Tr, "insert into T2 values (2)");
    }
    void TearDown() override {
        // The cursor is closed and the handle freed before the transaction ends and the database
        // closes.
        F.Query->Close();
        F.Query->FreeHandle();
        if (Tr->Active()) Tr->Rollback();
        Db->Close();
    }
    // Ids runs the current text and closes the query afterwards, because an open query refuses a
    // new text.
    std::vector<Integer> Ids() {
        std::vector<Integer> ids;
        F.Query->ExecQuery();
        for (; !F.Query->Eof(); F.Query->Next()) ids.push_back(F.Query->FieldByName("ID").AsInteger());
        F.Query->Close();
        return ids;
    }
    std::unique_ptr<TDACDatabase> Db;
    std::unique_ptr<TDACTransaction> Tr;
    Form F;
};

TEST_F(QueryServer, NullComparisonsAreRewrittenWhereTheyStandAlone) {
    struct Case {
        const char* Where;
        bool NoForce;
        std::vector<Integer> Ids;
    };
    // P is null in every case. "=" becomes IS NULL (row 2), and "<>" or "!=" become IS NOT NULL
    // (rows 1 and 3). "<=", a parameter inside an expression, or the option being set leave a null
    // comparison that matches nothing. Inside an OR the parameter still stands alone, so rows 1
    // and 2 match.
    const Case cases[] = {
        {"A = :P", false, {2}},
        {"A <> :P", false, {1, 3}},
        {"A != :P", false, {1, 3}},
        {"A <= :P", false, {}},
        {"A = :P + 1", false, {}},
        {"A = :P", true, {}},
        {"coalesce(A, 0) = 1 or A = :P", false, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Where);
        F.Query->SetOptions(c.NoForce ? TpDACQueryOptions{TpDACQueryOption::qoNoForceIsNull} : TpDACQueryOptions{});
        F.Query->SetSQLText(std::string("select ID from T where ") + c.Where + " order by ID");
        F.Query->ParamByName("P").SetIsNull(true);
        EXPECT_EQ(Ids(), c.Ids);
    }
    F.Query->SetOptions({});
    F.Query->SetSQLText("select ID from T where A = :P order by ID");
    F.Query->ParamByName("P").SetIsNull(true);
    EXPECT_EQ(Ids(), std::vector<Integer>{2});
    // The rewrite is chosen at each execution from the parameter's current value. A value of 3
    // leaves the plain "= ?".
    EXPECT_NE(F.Query->ProcessedSQL().find(" IS NULL "), std::string::npos);
    F.Query->ParamByName("P").SetAsInteger(3);
    EXPECT_EQ(Ids(), std::vector<Integer>{3});
    EXPECT_EQ(F.Query->ProcessedSQL().find(" IS NULL "), std::string::npos);
}

TEST_F(QueryServer, MacrosAndRepeatedParameters) {
    F.Query->SetSQLText("select N from @TABLE%T1");
    F.Query->ExecQuery();
    EXPECT_EQ(F.Query->Fields(0).AsInteger(), 1);
    // The macro is reached through ParamByName under its name. Giving it a value replaces its
    // default T1.
    F.Query->ParamByName("TABLE").SetAsString("T2");
    F.Query->ExecQuery();
    EXPECT_EQ(F.Query->Fields(0).AsInteger(), 2);
    F.Query->Close();

    F.Query->SetSQLText("select ID from T where A = :P or ID = :P order by ID");
    ASSERT_EQ(F.Query->Params().Count(), 2);
    // Both occurrences of P share one value, so setting the second shows in the first.
    F.Query->Params().Vars(1).SetAsInteger(2);
    EXPECT_EQ(F.Query->Params().Vars(0).AsInteger(), 2);
    EXPECT_EQ(Ids(), std::vector<Integer>{2});
    // each occurrence finds a row of its own, so both reached the server
    F.Query->SetSQLText("select ID from T where A = :P or ID = :P + 1 order by ID");
    F.Query->ParamByName("P").SetAsInteger(1);
    // With P = 1, "A = 1" finds row 1 and "ID = 2" finds row 2.
    EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2}));
}

TEST_F(QueryServer, CursorAndExecuteProcedure) {
    F.Query->SetSQLText("select ID from T order by ID");
    F.Query->ExecQuery();
    // ExecQuery has already fetched the first row, so Bof holds and the field reads 1.
    EXPECT_TRUE(F.Query->Bof());
    EXPECT_EQ(F.Query->FieldByName("ID").AsInteger(), 1);
    F.Query->Next();
    EXPECT_FALSE(F.Query->Bof());
    F.Query->Next();
    EXPECT_FALSE(F.Query->Eof());
    // Next returns nullptr at the end and again after it. RecordCount counts the three rows
    // fetched.
    EXPECT_EQ(F.Query->Next(), nullptr);
    EXPECT_TRUE(F.Query->Eof());
    EXPECT_EQ(F.Query->RecordCount(), 3);
    EXPECT_EQ(F.Query->Next(), nullptr);

    F.Query->ExecQuery();
    // A retaining commit keeps the cursor open, but a full commit closes it. The transaction is
    // restarted for the steps that follow and for TearDown.
    Tr->CommitRetaining();
    EXPECT_TRUE(F.Query->Open());
    Tr->Commit();
    EXPECT_FALSE(F.Query->Open());
    Tr->StartTransaction();

    F.Query->Close();
    EXPECT_EQ(vtest::ErrorOf([&] { F.Query->Next(); }), "Can't fetch next record because Query1 dataset closed.");

    F.Query->SetSQLText("execute procedure PR(:X)");
    F.Query->ParamByName("X").SetAsInteger(21);
    F.Query->ExecQuery();
    EXPECT_EQ(F.Query->Current().ByName("Y")->AsInteger(), 42);
    // The procedure's output Z is also reachable through ParamByName.
    EXPECT_EQ(F.Query->ParamByName("Z").AsString(), "z");
    // prepared again at every execute, with the values of the moment
    F.Query->ParamByName("X").SetAsInteger(5);
    F.Query->ExecQuery();
    EXPECT_EQ(F.Query->Current().ByName("Y")->AsInteger(), 10);
}

TEST_F(QueryServer, AutoCommitAfterASelectClosesItsCursor) {
    F.Query->SetOptions({TpDACQueryOption::qoAutoCommit, TpDACQueryOption::qoStartTransaction});
    F.Query->SetSQLText("select ID from T order by ID");
    // The next test of this file's rows must not depend on them, so they are deleted and committed
    // below.
    Tr->Commit(); // the rows of the fixture stay
    F.Query->ExecQuery();
    EXPECT_FALSE(Tr->Active());
    EXPECT_FALSE(F.Query->Open());
    // Only the row that ExecQuery fetched itself survives the automatic commit.
    EXPECT_EQ(F.Query->RecordCount(), 1); // the first row was fetched before the commit
    Tr->StartTransaction();
    vtest::ExecSql(*Db, *Tr, "delete from T");
    Tr->Commit();
    // Tr is left active, as the other tests' TearDown expects.
    Tr->StartTransaction();
}

// The transaction ends under the statement's feet, through the client alone: Firebird then reports the closed
// cursor with its code third in the status vector, and fetching, closing and freeing take it quietly.
TEST_F(QueryServer, CursorClosedBehindTheStatementsBackIsTolerated) {
    // A transaction of its own keeps the fixture's Tr out of the client-level commit.
    TDACTransaction tr(nullptr);
    tr.AddDatabase(Db.get());
    tr.StartTransaction();
    Form f;
    f.Query->SetDatabase(Db.get());
    f.Query->SetTransaction(&tr);
    f.Query->SetSQLText("select ID from T");
    f.Query->ExecQuery();
    // The commit goes straight through the client library, so the query's transaction object is
    // not asked to end it.
    Db->CallCheck(Db->ClientLibrary().isc_commit_transaction(StatusVector(), &tr.Handle()));
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(f.Query->Next(), nullptr);
    EXPECT_TRUE(f.Query->Eof());
    f.Query->Close();
    f.Query->FreeHandle();
    EXPECT_FALSE(f.Query->Prepared());
}

// A statement reused for a text with fewer columns describes them anew: its descriptor, allocated for the
// wider text, must not answer with that text's column names and types.
TEST_F(QueryServer, ANarrowerTextOnTheSameStatementHasItsOwnColumns) {
    F.Query->SetSQLText("select ID, A, B from T order by ID");
    F.Query->ExecQuery();
    F.Query->Close();
    // The lines are cleared before the new text is set.
    F.Query->SQL().Clear();
    F.Query->SetSQLText("select B as TYPE, ID as KEY from T where ID = 1");
    F.Query->ExecQuery();
    ASSERT_EQ(F.Query->FieldCount(), 2);
    EXPECT_EQ(F.Query->Fields(0).Name(), "TYPE");
    EXPECT_EQ(F.Query->Fields(1).Name(), "KEY");
    EXPECT_EQ(F.Query->FieldByName("TYPE").AsString(), "one");
    EXPECT_EQ(F.Query->FieldByName("KEY").AsInteger(), 1);
    // The wider text's column A is no longer among the fields.
    EXPECT_EQ(F.Query->Current().ByName("A"), nullptr);
}

TEST_F(QueryServer, StatementTypes) {
    F.Query->SetSQLText("set transaction");
    // A "set transaction" text is refused at prepare, and no handle is allocated.
    EXPECT_EQ(vtest::ErrorOf([&] { F.Query->Prepare(); }), "Not permitted.");
    EXPECT_EQ(F.Query->Handle(), 0u);
    for (const char* blank : {"", "  \r\n"}) {
        F.Query->SetSQLText(blank);
        // A text made only of blanks and line breaks counts as empty.
        EXPECT_EQ(vtest::ErrorOf([&] { F.Query->Prepare(); }), "Can't Prepare , because  query is empty");
    }
    F.Query->SetSQLText("SET GENERATOR G TO 5");
    F.Query->ExecQuery();
    EXPECT_EQ(F.Query->SQLType(), SQLSetGenerator);
    F.Query->SetSQLText("SAVEPOINT S1");
    F.Query->ExecQuery();
    EXPECT_EQ(F.Query->SQLType(), SQLSavePoint);
    F.Query->SetSQLText("select * from TT");
    F.Query->Prepare();
    // TT has no index, so the plan reads it naturally.
    EXPECT_EQ(F.Query->Plan(), "PLAN (TT NATURAL)");
    // A select that is only prepared has no affected-row count, so RecordsInfo returns -1.
    EXPECT_EQ(F.Query->RecordsInfo(), -1);
    F.Query->SetSQLText("update T set B = 'x' where ID < 3");
    F.Query->ExecQuery();
    // IDs 1 and 2 are below 3, so two rows are updated.
    EXPECT_EQ(F.Query->RecordsInfo(), 2);
    F.Query->SetSQLText("delete from T where ID = 3");
    F.Query->ExecQuery();
    EXPECT_EQ(F.Query->RecordsInfo(), 1);
}

TEST_F(QueryServer, ServerErrorsNameTheStatement) {
    F.Query->SetSQLText("select * from NOSUCH");
    try {
        F.Query->ExecQuery();
        FAIL() << "no error";
    } catch (const EDACInterBaseError& e) {
        EXPECT_EQ(e.SQLCode, -204);
        // rfind with position 0 checks that the message starts with the owner-qualified name.
        EXPECT_EQ(std::string(e.what()).rfind("Form1.Query1:\r\nUndefined name.Dynamic SQL Error.\r\nSQL error code = "
                                              "-204.\r\nTable unknown.\r\n",
                                              0),
                  0u)
            << e.what();
    }
    // a refused insert leaves the statement prepared and the transaction going
    F.Query->SetSQLText("insert into T (ID) values (:ID)");
    F.Query->ParamByName("ID").SetAsInteger(1);
    // ID 1 already exists, so the server reports its duplicate-key code, -803.
    EXPECT_EQ(vtest::ClientCodeOf([&] { F.Query->ExecQuery(); }), -803);
    EXPECT_TRUE(F.Query->Prepared());
    EXPECT_TRUE(Tr->Active());
    F.Query->ParamByName("ID").SetAsInteger(10);
    F.Query->ExecQuery();
    EXPECT_EQ(F.Query->RecordsInfo(), 1);

    F.Query->SetSQLText("select ID from T");
    F.Query->ExecQuery();
    // The query is still open here; TearDown closes it.
    EXPECT_EQ(vtest::ErrorOf([&] { F.Query->SetSQLText("select 1 from T"); }),
              "Can't change sql text because Query1 dataset open.");
}

// --- conditions ---------------------------------------------------------------------------------------------

TEST_F(QueryServer, ConditionsAreAndedIntoTheMainWhereClauseAndTakenOut) {
    // Applying conditions rewrites the text, so the helper sorts instead of relying on an ORDER
    // BY.
    auto sorted = [&] {
        std::vector<Integer> ids = Ids();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    F.Query->SetSQLText("select * from T where ID>=1");
    const std::string before = F.Query->SQL().Text();
    TConditions& c = F.Query->Conditions();
    c.AddCondition("c1", "B='two' or A=3", true);
    c.AddCondition("c2", "ID<3", true);
    c.AddCondition("blank", "  ", true);
    c.AddCondition("off", "ID=1", false);
    // The blank condition and the disabled one add nothing. Rows must have ID < 3 and either
    // B='two' or A=3, which leaves only row 2.
    c.Apply();
    EXPECT_TRUE(c.Applied());
    EXPECT_EQ(F.Query->SQL().Text(), "select * from T where ID>=1\r\nand (B='two' or A=3)\r\n\r\n and (ID<3)\r\n");
    EXPECT_EQ(sorted(), std::vector<Integer>{2});

    c.CancelApply();
    EXPECT_FALSE(c.Applied());
    EXPECT_EQ(F.Query->SQL().Text(), before);
    EXPECT_EQ(sorted(), (std::vector<Integer>{1, 2, 3}));

    c.FindCondition("c2")->SetEnabled(false);
    c.Apply();
    // With c2 disabled, rows 2 (B='two') and 3 (A=3) pass.
    EXPECT_EQ(sorted(), (std::vector<Integer>{2, 3}));
    // Setting ORDER BY while applied keeps the conditions applied. CancelApply restores the WHERE
    // clause but keeps the new ORDER BY.
    F.Query->SetOrderByClause("ID desc");
    EXPECT_TRUE(c.Applied());
    EXPECT_EQ(F.Query->OrderByClause(), "ID desc");
    EXPECT_EQ(Ids(), (std::vector<Integer>{3, 2}));
    c.CancelApply();
    EXPECT_EQ(F.Query->WhereClause(0), "ID>=1");
    EXPECT_EQ(F.Query->OrderByClause(), "ID desc");

    // A text set from outside wins: applying again starts from it, not from the text saved before.
    c.Apply();
    F.Query->SetSQLText("select * from T");
    EXPECT_FALSE(c.Applied());
    c.Apply();
    EXPECT_EQ(F.Query->WhereClause(0), "(B='two' or A=3)");
    EXPECT_EQ(sorted(), (std::vector<Integer>{2, 3}));
    c.CancelApply();
    EXPECT_EQ(F.Query->SQL().Text(), "select * from T\r\n");
}

TEST_F(QueryServer, ParametersTakeTheValuesOfTheSourcesInTurn) {
    auto source = [&](const char* sql) {
        auto q = std::make_unique<TDACQuery>(nullptr);
        q->SetDatabase(Db.get());
        q->SetTransaction(Tr.get());
        q->SetSQLText(sql);
        return q;
    };
    // The row query runs, so its fields can act as sources.
    auto row = source("select ID, A, B as \"NOTE\" from T where ID = 3");
    row->ExecQuery();
    // Not run: only its parameter A can answer.
    auto params = source("select * from T where A = :A");
    params->SetName("Query2");
    params->ParamByName("A").SetAsInteger(42);

    F.Query->SetSQLText("update T set A = :NEW_A, B = :KEPT where ID = :old_id and ID = :OLD_ID");
    F.Query->ParamByName("KEPT").SetAsString("O'Brien's");
    // NEW_A takes A from both sources and the later one wins with 42. Both OLD_ID spellings take
    // the row's ID, 3. KEPT matches no source and keeps its value.
    AssignSQLObjectParams(*F.Query, {row.get(), params.get()});
    EXPECT_EQ(F.Query->ParamByName("NEW_A").AsInteger(), 42); // the later source wins
    EXPECT_EQ(F.Query->ParamByName("OLD_ID").AsInteger(), 3);
    EXPECT_EQ(F.Query->ParamByName("KEPT").AsString(), "O'Brien's");
    // The row query is closed before the update runs, because the values have already been copied.
    row->Close();
    F.Query->ExecQuery();
    EXPECT_EQ(F.Query->RecordsInfo(), 1);

    F.Query->SetSQLText("select A, B from T where ID = 3");
    F.Query->ExecQuery();
    EXPECT_EQ(F.Query->Fields(0).AsInteger(), 42);
    EXPECT_EQ(F.Query->Fields(1).AsString(), "O'Brien's");
    F.Query->Close();

    Integer at = 7;
    // A name that is not found leaves the index argument untouched.
    EXPECT_FALSE(params->ParamExist("NOPE", at));
    EXPECT_EQ(at, 7);
    EXPECT_EQ(vtest::ErrorOf([&] { params->ParamValue("NOPE"); }), "Parameter \"NOPE\" does not exist in Query2");
}

TEST_F(QueryServer, ValuesSurviveASqlChangeThatKeepsTheirNames) {
    F.Query->SetSQLText("select ID from T where A = :P or ID = :Q");
    F.Query->ParamByName("P").SetAsInteger(1);
    F.Query->ParamByName("Q").SetAsInteger(3);
    F.Query->SetSQLText("select ID from T where ID = :Q or ID = :R or A = :P order by ID");
    ASSERT_EQ(F.Query->Params().Count(), 3);
    // Values follow their names into the new text: Q=3 and P=1, and the new R starts null.
    EXPECT_EQ(F.Query->Params().Vars(0).AsInteger(), 3);
    EXPECT_TRUE(F.Query->Params().Vars(1).IsNull());
    EXPECT_EQ(F.Query->Params().Vars(2).AsInteger(), 1);
    F.Query->ParamByName("R").SetAsInteger(2);
    // With R = 2, Q=3 finds row 3, R=2 finds row 2 and A=1 finds row 1.
    EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2, 3}));

    // a name that occurs twice now: the first occurrence keeps the value, the second starts null
    F.Query->SetSQLText("select ID from T where ID = :Q or ID = :Q");
    ASSERT_EQ(F.Query->Params().Count(), 2);
    EXPECT_EQ(F.Query->Params().Vars(0).AsInteger(), 3);
    EXPECT_TRUE(F.Query->Params().Vars(1).IsNull());
}

// A macro expands the text, so the parameters go through the server's own description of it.
TEST_F(QueryServer, ParametersOfAnExpandedTextTakeTheDescribedTypes) {
    vtest::ExecSql(*Db, *Tr, "delete from \"KEY\"");
    vtest::ExecSql(*Db, *Tr, "insert into \"KEY\" (ID, \"TYPE\") values (7, 'it''s')");
    // The macro "@ID%7" expands to 7 in the WHERE clause.
    F.Query->SetSQLText("update \"KEY\" set \"TYPE\" = :BL, TS = :TS where ID = @ID%7");
    TDACXSQLVAR& bl = F.Query->ParamByName("BL");
    bl.SetIsNull(true);
    // Adding 0.5 to a date gives midday in day units.
    const plat::TDateTime noon = plat::EncodeDate(2000, 1, 1) + 0.5;
    F.Query->ParamByName("TS").SetAsDouble(noon);
    F.Query->ExecQuery();
    EXPECT_EQ(F.Query->RecordsInfo(), 1);
    EXPECT_EQ(F.Query->ParamByName("BL").SQLType(), SQL_BLOB);
    EXPECT_TRUE(F.Query->ParamByName("BL").IsNull());
    EXPECT_EQ(F.Query->ParamByName("TS").SQLType(), SQL_TIMESTAMP);

    F.Query->SetSQLText("select \"TYPE\", TS from \"KEY\" where ID = 7");
    F.Query->ExecQuery();
    EXPECT_TRUE(F.Query->Fields(0).IsNull());
    EXPECT_DOUBLE_EQ(F.Query->Fields(1).AsDateTime(), noon);
    F.Query->Close();

    // the same without expansion: a null blob parameter takes the described type as well
    F.Query->SetSQLText("update \"KEY\" set \"TYPE\" = :BL where ID = 7");
    F.Query->ParamByName("BL").SetIsNull(true);
    F.Query->ExecQuery();
    EXPECT_EQ(F.Query->ParamByName("BL").SQLType(), SQL_BLOB);
    EXPECT_TRUE(F.Query->ParamByName("BL").IsNull());
}

TEST_F(QueryServer, TextsReachABlobColumnWhole) {
    vtest::ExecSql(*Db, *Tr, "delete from \"KEY\"");
    std::string big;
    while (big.size() < 32768) big += "O'Brien \"q\" caf\xc3\xa9 ";
    big.resize(32768);
    F.Query->SetSQLText("insert into \"KEY\" (ID, \"TYPE\") values (:ID, :T)");
    const std::pair<Integer, std::string> rows[] = {{1, big}, {2, "it's"}, {3, ""}};
    for (const auto& [id, body] : rows) {
        F.Query->ParamByName("ID").SetAsInteger(id);
        TDACXSQLVAR& t = F.Query->ParamByName("T");
        if (id == 3)
            t.SetIsNull(true);
        else
            t.SetAsString(body);
        if (id == 1) {
            EXPECT_EQ(t.SQLType(), SQL_BLOB); // long enough to become a blob before any description
        }
        F.Query->ExecQuery();
    }
    F.Query->SetSQLText("select \"TYPE\", octet_length(\"TYPE\") from \"KEY\" order by ID");
    F.Query->ExecQuery();
    EXPECT_EQ(F.Query->Fields(0).AsString(), big);
    EXPECT_EQ(F.Query->Fields(1).AsInteger(), 32768);
    F.Query->Next();
    EXPECT_EQ(F.Query->Fields(0).AsString(), "it's");
    F.Query->Next();
    EXPECT_TRUE(F.Query->Fields(0).IsNull());
    // A null blob reads as an empty string and as an all-zero quad.
    EXPECT_EQ(F.Query->Fields(0).AsString(), "");
    ISC_QUAD zero = F.Query->Fields(0).AsQuad();
    EXPECT_EQ(zero.gds_quad_high, 0);
    EXPECT_EQ(zero.gds_quad_low, 0u);
    F.Query->Close();
}

// The generated cursor name is all digits: Firebird takes it, and SQL reaches it only in double quotes.
TEST_F(QueryServer, SelectForUpdateCursorIsReachedByItsQuotedName) {
    F.Query->SetSQLText("select ID, A from T where ID = 1 for update");
    F.Query->ExecQuery();
    EXPECT_EQ(F.Query->SQLType(), SQLSelectForUpdate);
    const std::string cursor = F.Query->CursorName();
    // The cursor name is ten digits.
    ASSERT_EQ(cursor.size(), 10u);
    EXPECT_TRUE(std::all_of(cursor.begin(), cursor.end(), [](char c) { return c >= '0' && c <= '9'; }));
    Form other;
    other.Query->SetDatabase(Db.get());
    other.Query->SetTransaction(Tr.get());
    other.Query->SetSQLText("update T set A = 99 where current of " + cursor);
    // Unquoted, the all-digit name is a syntax error, -104.
    EXPECT_EQ(vtest::ClientCodeOf([&] { other.Query->ExecQuery(); }), -104);
    other.Query->SetSQLText("update T set A = 99 where current of \"" + cursor + "\"");
    other.Query->ExecQuery();
    EXPECT_EQ(other.Query->RecordsInfo(), 1);
    F.Query->Close();
    // The update is checked through a separate helper once the cursor is closed.
    EXPECT_EQ(vtest::QueryInt(*Db, *Tr, "select A from T where ID = 1"), 99);
}

TEST_F(QueryServer, DbKeyGivenBackAsTextFindsItsRow) {
    F.Query->SetSQLText("select RDB$DB_KEY, ID from T where ID = 2");
    F.Query->ExecQuery();
    std::string key = F.Query->Fields(0).AsString();
    F.Query->Close();
    // The row key comes back as an 8-byte string and is bound back as a string parameter.
    ASSERT_EQ(key.size(), 8u);
    F.Query->SetSQLText("select ID from T where RDB$DB_KEY = :K");
    F.Query->ParamByName("K").SetAsString(key);
    EXPECT_EQ(Ids(), std::vector<Integer>{2});
}

// A second connection to the same file whose character set is UNICODE_FSS: texts arrive as subtype 3.
TEST_F(QueryServer, WideStringsOnAUnicodeFssConnection) {
    // The fixture's rows are committed, so the second connection sees row 1.
    Tr->Commit();
    auto fss = vtest::MakeDatabase(QueryDb(), "FSS");
    fss->DBParams().Add("lc_ctype=UNICODE_FSS");
    fss->Open();
    auto tr = vtest::StartedTransaction(*fss);
    Form f;
    f.Query->SetDatabase(fss.get());
    f.Query->SetTransaction(tr.get());
    f.Query->SetSQLText("update T set B = :P where ID = 1");
    f.Query->ParamByName("P").SetAsWideString(u"caf\u00e9 'q'");
    f.Query->ExecQuery();
    // the server counts the characters and bytes it stored
    f.Query->SetSQLText("select B, char_length(B), octet_length(B) from T where ID = 1");
    f.Query->ExecQuery();
    EXPECT_EQ(f.Query->Fields(0).SQLSubtype(), 3);
    EXPECT_EQ(f.Query->Fields(0).AsWideString(), u"caf\u00e9 'q'");
    EXPECT_EQ(f.Query->Fields(0).AsString(), "caf\xc3\xa9 'q'");
    // "é" takes two bytes in UTF-8, so 8 characters make 9 bytes.
    EXPECT_EQ(f.Query->Fields(1).AsInteger(), 8);
    EXPECT_EQ(f.Query->Fields(2).AsInteger(), 9);
    f.Query->Close();

    f.Query->SetSQLText("update T set B = :P where ID = 1");
    TDACXSQLVAR& p = f.Query->ParamByName("P");
    p.SetAsWideString(u"kept");
    // 16384 two-byte characters make 32768 bytes, one more than the 32767 that fit below. The
    // failed assignment keeps the earlier value.
    EXPECT_EQ(vtest::ErrorOf([&] { p.SetAsWideString(std::u16string(16384, u'\u00e9')); }),
              "Form1.Query1. Value for WideString Parameter \"P\" too long");
    EXPECT_EQ(p.AsString(), "kept");
    p.SetAsWideString(std::u16string(32767, u'x')); // the longest that fits
    EXPECT_EQ(p.Size(), 32767);
    // The update is rolled back, leaving the committed row as it was.
    tr->Rollback();
    fss->Close();
    Tr->StartTransaction();
}

TEST_F(QueryServer, ModifyTableNamesTheChangedTable) {
    struct Case {
        const char* Sql;
        const char* Table;
    };
    // The table is named as written. Unquoted names keep their case, quotes are dropped, aliases
    // are ignored, and comments and string literals are skipped. Selects, including FOR UPDATE,
    // and procedure calls give "".
    const Case cases[] = {
        {"update T set A = 1 where ID = 1", "T"},
        {"update T X set X.A = 2 where X.ID = 2", "T"},
        {"UPDATE \"KEY\" K SET \"TYPE\" = 'it''s \"so\"' WHERE K.ID = 1", "KEY"},
        {"update key set ts = null", "key"},
        {"update \"Order Lines\" L set L.\"KEY\" = 1", "Order Lines"},
        {"/* it's \"T1\" */ -- update T1\r\n  DELETE FROM T2 WHERE N = 2", "T2"},
        {"insert into T1 (N) select A from T where A is not null", "T1"},
        {"update or insert into \"KEY\" (ID, \"TYPE\") values (7, 'x') matching (ID)", "KEY"},
        {"insert into tt values (1)", "tt"},
        {"delete from TT where N = :N", "TT"},
        {"select * from T where ID = :N", ""},
        {"select * from T for update", ""},
        {"execute procedure PR(1)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql);
        F.Query->SetSQLText(c.Sql);
        EXPECT_EQ(F.Query->ModifyTable(), c.Table);
        // the server takes each text as it is
        F.Query->ExecQuery();
        F.Query->Close();
        EXPECT_EQ(F.Query->ModifyTable(), c.Table);
    }
    // a text changed inside BeginSQLChange counts once it ends
    F.Query->BeginSQLChange();
    F.Query->SetSQLText("delete from T1");
    F.Query->EndSQLChange();
    EXPECT_EQ(F.Query->ModifyTable(), "T1");
}

TEST_F(QueryServer, BeforeFetchHookRunsBeforeEachFetchAndMayStopIt) {
    std::vector<Integer> counts;
    Integer stopAt = -1;
    // The hook receives the number of rows fetched so far and may set Stop.
    F.Query->BeforeFetch = TBeforeFetchHook::Function([&](Integer Fetched, bool& Stop) {
        counts.push_back(Fetched);
        Stop = Fetched == stopAt;
    });
    F.Query->SetSQLText("select ID from T order by ID");
    F.Query->ExecQuery();
    while (F.Query->Next()) {
    }
    F.Query->Next(); // at the end nothing is fetched
    // The fetches before rows 1 to 3 see 0, 1 and 2, and the fetch that finds the end sees 3. The
    // extra Next past the end calls nothing.
    EXPECT_EQ(counts, (std::vector<Integer>{0, 1, 2, 3}));

    counts.clear();
    stopAt = 2;
    F.Query->ExecQuery();
    F.Query->Next();
    try {
        // This is the fetch with two rows already fetched, so the hook stops it and the call
        // throws EAbort.
        F.Query->Next();
        FAIL() << "no stop";
    } catch (const plat::EAbort&) {
    }
    EXPECT_EQ(counts, (std::vector<Integer>{0, 1, 2}));
    // The stop leaves two rows fetched, row 2 current and the cursor open.
    EXPECT_EQ(F.Query->RecordCount(), 2);
    EXPECT_EQ(F.Query->FieldByName("ID").AsInteger(), 2);
    EXPECT_TRUE(F.Query->Open());
    stopAt = -1;
    ASSERT_NE(F.Query->Next(), nullptr); // the row the stop held back
    EXPECT_EQ(F.Query->FieldByName("ID").AsInteger(), 3);
    F.Query->Close();

    // stopped at the first row, by ExecQuery's own fetch
    stopAt = 0;
    // Stopping at 0 aborts ExecQuery itself, so no row is fetched.
    EXPECT_THROW(F.Query->ExecQuery(), plat::EAbort);
    EXPECT_EQ(F.Query->RecordCount(), 0);
    F.Query->Close();
    F.Query->BeforeFetch = {};
}

namespace {
// A form in the middle of being read from a stream.
class TLoadingForm : public plat::TComponent {
public:
    using TComponent::TComponent;
    // This toggles the loading state that the query checks through its owner.
    void SetLoading(bool Value) {
        if (Value) {
            IncludeState(plat::csLoading);
        } else {
            ExcludeState(plat::csLoading);
        }
    }
};
} // namespace

TEST_F(QueryServer, BeforeFetchStopIsIgnoredWhileTheStatementIsLoaded) {
    TLoadingForm form(nullptr);
    auto* query = new TDACQuery(&form);
    query->SetDatabase(Db.get());
    query->SetTransaction(Tr.get());
    query->SetSQLText("select ID from T order by ID");
    Integer calls = 0;
    query->BeforeFetch = TBeforeFetchHook::Function([&](Integer, bool& Stop) {
        ++calls;
        Stop = true;
    });
    form.SetLoading(true);
    query->ExecQuery();
    EXPECT_EQ(query->FieldByName("ID").AsInteger(), 1);
    EXPECT_NE(query->Next(), nullptr);
    // While loading, the hook is still called, at ExecQuery and at Next, but its stop is ignored.
    EXPECT_EQ(calls, 2);
    form.SetLoading(false);
    EXPECT_THROW(query->Next(), plat::EAbort);
    // Once loading ends the stop holds, and the count stays at the two rows fetched.
    EXPECT_EQ(query->RecordCount(), 2);
    query->Close();
}

TEST_F(QueryServer, TransactionEndEventsFireOnceAroundEachEnd) {
    std::vector<std::string> seen;
    auto record = [&](const char* What) {
        // Each entry records the event, whether the sender was the query, and whether the query
        // was open when the event fired.
        return plat::TNotifyEvent::Function([&, What](plat::TObject* Sender) {
            seen.push_back(std::string(What) + (Sender == F.Query ? "" : " (other sender)") +
                           (F.Query->Open() ? " open" : " closed"));
        });
    };
    F.Query->TransactionEnding = record("ending");
    F.Query->TransactionEnded = record("ended");
    F.Query->SetSQLText("select ID from T order by ID");
    struct Case {
        const char* Name;
        std::function<void(TDACTransaction&)> End;
        const char* After;
    };
    // "Ending" always fires while the cursor is open. A full commit or rollback has closed it by
    // "ended", while the retaining forms keep it open.
    const Case cases[] = {
        {"commit", [](TDACTransaction& t) { t.Commit(); }, "ended closed"},
        {"rollback", [](TDACTransaction& t) { t.Rollback(); }, "ended closed"},
        {"commit retaining", [](TDACTransaction& t) { t.CommitRetaining(); }, "ended open"},
        {"rollback retaining", [](TDACTransaction& t) { t.RollbackRetaining(); }, "ended open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A case that ended the transaction leaves it inactive for the next case.
        if (!Tr->Active()) Tr->StartTransaction();
        F.Query->ExecQuery();
        seen.clear();
        c.End(*Tr);
        EXPECT_EQ(seen, (std::vector<std::string>{"ending open", c.After}));
        F.Query->Close();
    }
    // a statement that is not open still hears of the end
    seen.clear();
    Tr->Commit();
    EXPECT_EQ(seen, (std::vector<std::string>{"ending closed", "ended closed"}));
    F.Query->TransactionEnding = {};
    F.Query->TransactionEnded = {};
    Tr->StartTransaction();
}

} // namespace

TEST(Conditions, ListKeepsOneConditionPerLine) {
    TConditions list(nullptr);
    TCondition* a = list.AddCondition("a", "X='it''s'", true);
    list.AddCondition("b", "Y=2", false);
    // The same name keeps the same object and replaces both its text and its enabled flag.
    EXPECT_EQ(list.AddCondition("a", "X=1", false), a); // same name: the text is replaced
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(a->Text(), "X=1");
    EXPECT_EQ(a->Name(), "a");
    EXPECT_FALSE(a->Enabled());
    a->SetText("X = \"q\"");
    // A condition shows in the list as a "name=text" line.
    EXPECT_EQ(list[0], "a=X = \"q\"");

    plat::TObject stranger;
    // An object that is not a condition is refused with -1, and nothing is added.
    EXPECT_EQ(list.AddObject("s=1", &stranger), -1);
    EXPECT_EQ(list.Count(), 2);
    // An index past the end gives nullptr.
    EXPECT_EQ(list.Condition(2), nullptr);

    TConditions copy(nullptr);
    copy.Assign(&list); // copies, never shares: each list frees its own
    EXPECT_NE(copy.Condition(0), list.Condition(0));
    // Both lists hold equal contents.
    EXPECT_EQ(copy.SaveToString(), list.SaveToString());

    delete list.FindCondition("b"); // a condition freed on its own takes its line along
    EXPECT_EQ(list.Count(), 1);
    list.RemoveCondition("a");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FindCondition("a"), nullptr);
}

TEST(Conditions, SaveToStringAndLoadFromString) {
    TConditions list(nullptr);
    list.AddCondition("c1", "B=2", true);
    list.AddCondition("c2", "N='O''Brien'", false);
    // Each condition is saved as name, text and a 1/0 flag separated by "#$#$", one per line.
    EXPECT_EQ(list.SaveToString(), "c1#$#$B=2#$#$1\r\nc2#$#$N='O''Brien'#$#$0\r\n");

    TConditions loaded(nullptr);
    loaded.AddCondition("old", "Z=1", true);
    // Loading replaces the existing conditions. A flag written " 1 ", with blanks, is still read
    // as enabled.
    loaded.LoadFromString(list.SaveToString() + "c3#$#$C=3#$#$ 1 \r\n");
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.Condition(1)->Text(), "N='O''Brien'");
    EXPECT_FALSE(loaded.Condition(1)->Enabled());
    EXPECT_TRUE(loaded.Condition(2)->Enabled());
    EXPECT_EQ(loaded.FindCondition("old"), nullptr);
}

TEST(Conditions, QueryWithConditionsAndOptionsThroughTheComponentStream) {
    Form f;
    f.Query->SetSQLText("select * from T where A = 'x:y'");
    f.Query->Conditions().AddCondition("c1", "B='it''s'", true);
    f.Query->Conditions().AddCondition("empty", "", false);
    f.Query->SetOptions({TpDACQueryOption::qoAutoCommit, TpDACQueryOption::qoTrimCharFields});
    plat::TMemoryStream stream;
    plat::WriteComponentToStream(f.Query, stream);
    // The options are written by name, and only those that are set appear.
    for (const char* key : {"Conditions.Data", "qoAutoCommit", "qoTrimCharFields"})
        EXPECT_NE(stream.Bytes().find(key), std::string_view::npos) << key;
    EXPECT_EQ(stream.Bytes().find("qoNoForceIsNull"), std::string_view::npos);

    Form g;
    stream.SetPosition(0);
    plat::ReadComponentFromStream(g.Query, stream);
    EXPECT_EQ(g.Query->SQL().Text(), f.Query->SQL().Text());
    EXPECT_EQ(g.Query->Conditions().SaveToString(), f.Query->Conditions().SaveToString());
    EXPECT_TRUE(g.Query->Options() == f.Query->Options());
}

// A text is preprocessed once it is read whole: its lines alone may open a string or a comment they do not close.
TEST(QueryStream, TextIsPreprocessedWhenLoaded) {
    Form f;
    f.Query->SetSQLText("select 'a\r\n:b' from T /* x\r\n :y */\r\nwhere A = :\"My Param\" and B = :B");
    f.Query->SetParamCheck(true);
    plat::TMemoryStream stream;
    plat::WriteComponentToStream(f.Query, stream);
    Form g;
    stream.SetPosition(0);
    plat::ReadComponentFromStream(g.Query, stream);
    // The parameter inside the string and the one inside the comment both span lines and are not
    // counted, so only "My Param" and B remain.
    ASSERT_EQ(g.Query->Params().Count(), 2);
    EXPECT_EQ(g.Query->Params().Vars(0).Name(), "My Param");
    EXPECT_EQ(g.Query->Params().Vars(1).Name(), "B");

    // A text the preprocessing refuses fails the read, once every property is in.
    Form bad;
    bad.Query->SetParamCheck(false); // lets the text in
    bad.Query->SQL().Add("select :A, 'open");
    bad.Query->SetParamCheck(true);
    bad.Query->SetOptions({TpDACQueryOption::qoAutoCommit});
    plat::TMemoryStream broken;
    plat::WriteComponentToStream(bad.Query, broken);
    Form h;
    broken.SetPosition(0);
    EXPECT_EQ(vtest::ErrorOf([&] { plat::ReadComponentFromStream(h.Query, broken); }),
              "SQL Parse Error in :Form1.Query1 \r\n\r\nEOF in string detected");
    // The options are read even though the text fails, and the loading state is cleared after the
    // failure.
    EXPECT_TRUE(h.Query->Options().Contains(TpDACQueryOption::qoAutoCommit));
    EXPECT_FALSE(h.Query->ComponentState().Contains(plat::csLoading));
}

namespace {
// Writes the four option Booleans the way older streams hold them, and nothing else.
class TOldOptions : public plat::TComponent {
public:
    using TComponent::TComponent;
    void DefineProperties(plat::TFiler& Filer) override {
        TComponent::DefineProperties(Filer);
        const std::pair<const char*, bool> options[] = {
            {"qoStartTransaction", true}, {"qoAutoCommit", false}, {"qoNoForceIsNull", true}};
        for (const auto& option : options)
            Filer.DefineProperty(
                option.first, nullptr, [value = option.second](plat::TWriter& w) { w.WriteBoolean(value); }, true);
    }
};
} // namespace

TEST(QueryStream, OlderOptionBooleansSetAndClearTheirOptions) {
    TOldOptions old(nullptr);
    old.SetName("Query1");
    plat::TMemoryStream stream;
    plat::WriteComponentToStream(&old, stream);
    Form f;
    f.Query->SetOptions({TpDACQueryOption::qoAutoCommit, TpDACQueryOption::qoTrimCharFields});
    stream.SetPosition(0);
    plat::ReadComponentFromStream(f.Query, stream);
    // qoStartTransaction and qoNoForceIsNull are set, and qoAutoCommit is cleared.
    // qoTrimCharFields is not named in the stream and keeps its value.
    EXPECT_TRUE(f.Query->Options() ==
                (TpDACQueryOptions{TpDACQueryOption::qoStartTransaction, TpDACQueryOption::qoTrimCharFields,
                                   TpDACQueryOption::qoNoForceIsNull}));
}

namespace {
// Conditions as older streams hold them: the plain lines, then the enabled flags at every second character.
class TOldConditions : public plat::TComponent {
public:
    using TComponent::TComponent;
    void DefineProperties(plat::TFiler& Filer) override {
        TComponent::DefineProperties(Filer);
        Filer.DefineProperty(
            "Conditions.Strings", nullptr,
            [](plat::TWriter& w) {
                w.WriteListBegin();
                for (const char* line : {"c1=B='it''s'", "c2=C=3", "c3=D=4"}) w.WriteString(line);
                w.WriteListEnd();
            },
            true);
        Filer.DefineProperty(
            "Conditions.Enabled", nullptr, [](plat::TWriter& w) { w.WriteString(",1,0"); }, true);
    }
};
} // namespace

TEST(QueryStream, OlderConditionFormsAreRead) {
    TOldConditions old(nullptr);
    old.SetName("Query1");
    plat::TMemoryStream stream;
    plat::WriteComponentToStream(&old, stream);
    Form f;
    f.Query->Conditions().AddCondition("gone", "X=1", true);
    stream.SetPosition(0);
    plat::ReadComponentFromStream(f.Query, stream);
    // The lines replace what was there; a condition past the flags keeps its default, off.
    EXPECT_EQ(f.Query->Conditions().SaveToString(), "c1#$#$B='it''s'#$#$1\r\nc2#$#$C=3#$#$0\r\nc3#$#$D=4#$#$0\r\n");
}
