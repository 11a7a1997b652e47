// The cached dataset's links to its database, transactions and statements, what transaction ends and disconnects
// do to it, its names and columns, and the edge cases of sizes, dialect 1, rebuilt definitions and destruction.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dataaccess/core/connection/Hooks.h"
#include "dataaccess/core/statement/Conditions.h"
#include "dataaccess/core/statement/SQLObject.h"
#include "dataaccess/datasets/DataSetFields.h"
#include "platform/streaming.h"
#include "tests/dataaccess/core/ClientSql.h"
#include "tests/dataaccess/datasets/DataSetFixture.h"

namespace varenta {

// The inside of a dataset, for the checks no public member shows.
struct TDACDataSetTestAccess {
    // Returns the descriptor that the dataset's private FFieldDescrList holds for a column, so it
    // needs a prepared or open dataset; the tests pass column indexes from zero in select-list
    // order, so index 0 is the first selected column.
    static const TDACFieldDescr& Descr(const TDACCustomDataSet& DataSet, plat::Integer Column) {
        return DataSet.FFieldDescrList->GetDescr(Column);
    }
};

} // namespace varenta

using namespace varenta;
using Access = varenta::TDACDataSetTestAccess;

namespace {

using Texts = std::vector<std::string>;

// The ID values of table T as text, in ascending order; results are compared to this after
// converting every value to a string.
const Texts kAllIds{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};

// Counts the statements prepared, by statement, while it is installed as the process's SQL trace.
class TPrepareCounter : public ISqlTrace {
public:
    // Saves the trace that is installed now before replacing it, so the destructor can put it
    // back; both hooks then return this counter.
    TPrepareCounter() : previous_(ExistingSqlTrace()) {
        // The hooks take plain function pointers that cannot capture anything, so the live counter
        // is kept in a static that Current reads; only one counter can be installed at a time.
        Instance() = this;
        SetSqlTraceHooks({&Current, &Current});
    }
    // Clears the static before installing Restored, so no later preparation reaches a destroyed
    // counter.
    ~TPrepareCounter() {
        Instance() = nullptr;
        // The saved trace goes into a static because Restored, like Current, is a plain function
        // and cannot reach this object.
        Previous() = previous_;
        SetSqlTraceHooks({&Restored, &Restored});
    }
    // Returns 0 for a statement that was never prepared while the counter was installed, rather
    // than adding an entry for it.
    int Of(const TDACQuery* Query) const {
        auto it = prepared_.find(Query);
        return it == prepared_.end() ? 0 : it->second;
    }
    // Each preparation adds one under the statement's address, so a second prepare of the same
    // statement makes its count 2.
    void Prepare(TDACQuery* Query) override { ++prepared_[Query]; }
    // Only preparations are counted, so every other trace call is accepted and ignored.
    void Execute(TDACQuery*) override {}
    void ExecuteFailed(TDACQuery*, const std::string&) override {}
    void Fetch(TDACQuery*, bool) override {}
    void Connect(TDACDatabase*) override {}
    void Disconnect(TDACDatabase*) override {}
    void StartTransaction(TDACTransaction*) override {}
    void TransactionEnding(TDACTransaction*) override {}
    void EndTransaction(TDACTransaction*, TTransactionAction) override {}

private:
    static TPrepareCounter*& Instance() {
        static TPrepareCounter* instance = nullptr;
        return instance;
    }
    static ISqlTrace*& Previous() {
        static ISqlTrace* previous = nullptr;
        return previous;
    }
    static ISqlTrace* Current() { return Instance(); }
    static ISqlTrace* Restored() { return Previous(); }

    ISqlTrace* previous_;
    // Keyed by statement address; the tests read it only through Of.
    std::map<const TDACQuery*, int> prepared_;
};

class DataSetLinks : public vtest::DataSetTest {};

// A transaction without databases at the dataset's construction: the dataset has no database until Prepare
// takes the transaction's default one.
TEST_F(DataSetLinks, OwnedByATransactionItHasItAndPrepareTakesItsDefaultDatabase) {
    TDACDatabase& db = Connect();
    TDACTransaction& tr = NewTransaction();
    // The transaction is the constructor's argument, and the test name treats it as the dataset's
    // owner.
    auto* ds = new TDACDataSet(&tr);
    ds->SetName("DS1");
    EXPECT_EQ(ds->Transaction(), &tr);
    // The transaction has no default database yet, so the dataset has none to take.
    EXPECT_EQ(ds->Database(), nullptr);
    // The default database is set only after construction, so the dataset can only learn of it
    // when Prepare runs.
    tr.SetDefaultDatabase(&db);
    ds->SelectSQL().SetText("select ID from T");
    ds->Prepare();
    EXPECT_EQ(ds->Database(), &db);
    ds->Open();
    // Opening on the database Prepare took gives all ten rows of T.
    EXPECT_EQ(vtest::ColumnTexts(*ds, "ID"), kAllIds);
}

TEST_F(DataSetLinks, OwnedByADatabaseItHasItAsDatabase) {
    TDACDatabase& db = Connect();
    // Built on a database, the dataset takes that database at once and gets no transaction.
    auto* ds = new TDACDataSet(&db);
    ds->SetName("DS1");
    EXPECT_EQ(ds->Database(), &db);
    EXPECT_EQ(ds->Transaction(), nullptr);
}

// The database's default update transaction becomes UpdateTransaction unless another one is set apart from
// Transaction.
TEST_F(DataSetLinks, DefaultUpdateTransactionOfTheDatabase) {
    // Transactions without a database: one with a database would give it to the dataset at once (the link takes
    // a transaction's database), and the database setter would see no change.
    TDACDatabase& db = Connect();
    TDACTransaction& read = NewTransaction();
    // Only the update transaction has a database; it is the database's default update transaction.
    TDACTransaction& update = NewTransaction(db);
    TDACTransaction& other = NewTransaction();
    db.SetDefaultUpdateTransaction(&update);
    // transaction and updateBefore are set before the database (null means not set), and expected
    // is the update transaction the three update statements must end on.
    struct Case {
        const char* name;
        TDACTransaction* transaction;
        TDACTransaction* updateBefore;
        TDACTransaction* expected;
    } cases[] = {
        {"none set", nullptr, nullptr, &update},
        {"the read transaction", &read, &read, &update},
        {"another one", &read, &other, &other},
    };
    // Each case builds a new dataset and deletes it at the end, so no case sees links left by
    // another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* ds = new TDACDataSet(Form1.get());
        ds->SetName("DS1");
        if (c.transaction) ds->SetTransaction(c.transaction);
        if (c.updateBefore) ds->SetUpdateTransaction(c.updateBefore);
        // The database is set last, so the dataset has a database change to react to, and that
        // change brings in the default update transaction.
        ds->SetDatabase(&db);
        // In the second case the update transaction equals Transaction, so it counts as not set
        // apart and is replaced by the default; in the third case other is kept.
        EXPECT_EQ(ds->UpdateTransaction(), c.expected);
        EXPECT_EQ(ds->QUpdate()->Transaction(), c.expected);
        EXPECT_EQ(ds->QInsert()->Transaction(), c.expected);
        EXPECT_EQ(ds->QDelete()->Transaction(), c.expected);
        // The select statement always stays on the read transaction, or on none when no
        // transaction was set.
        EXPECT_EQ(ds->QSelect()->Transaction(), c.transaction);
        delete ds;
    }
}

TEST_F(DataSetLinks, RefreshStatementFollowsRefreshTransactionKind) {
    TDACDatabase& db = Connect();
    TDACTransaction& read = NewTransaction(db);
    TDACTransaction& update = NewTransaction(db);
    TDACDataSet& ds = NewDataSet(db, read, "select ID from T");
    ds.SetUpdateTransaction(&update);
    // By default the refresh statement runs on the read transaction, even though an update
    // transaction is set.
    EXPECT_EQ(ds.QRefresh()->Transaction(), &read);
    ds.SetRefreshTransactionKind(tkUpdateTransaction);
    EXPECT_EQ(ds.QRefresh()->Transaction(), &update);
    ds.SetRefreshTransactionKind(tkReadTransaction);
    EXPECT_EQ(ds.QRefresh()->Transaction(), &read);

    // Set the other way round: the kind first, the update transaction after.
    TDACTransaction& later = NewTransaction(db);
    // The kind is switched first, so the update transaction setter that follows must move the
    // refresh statement as well.
    ds.SetRefreshTransactionKind(tkUpdateTransaction);
    ds.SetUpdateTransaction(&later);
    EXPECT_EQ(ds.QRefresh()->Transaction(), &later);
}

// poStartTransaction and poNoForceIsNull reach the select, update, delete and insert statements, set and cleared.
TEST_F(DataSetLinks, OptionsReachTheFourStatements) {
    TDACDatabase& db = Connect();
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select ID from T");
    // The four statements checked in every case, each with a label for the trace.
    const std::vector<std::pair<const char*, TDACQuery*>> statements{
        {"select", ds.QSelect()}, {"update", ds.QUpdate()}, {"delete", ds.QDelete()}, {"insert", ds.QInsert()}};
    // start and noForce are whether qoStartTransaction and qoNoForceIsNull must be set on each
    // statement after Options is set.
    struct Case {
        const char* name;
        TpDACDsOptions options;
        bool start, noForce;
    } cases[] = {
        {"defaults", ds.Options(), true, false},
        {"without poStartTransaction", TpDACDsOptions{poTrimCharFields}, false, false},
        {"poNoForceIsNull alone", TpDACDsOptions{poNoForceIsNull}, false, true},
        {"both", TpDACDsOptions{poStartTransaction, poNoForceIsNull}, true, true},
        {"neither again", TpDACDsOptions{}, false, false},
    };
    // The cases run in order on one dataset: after "both" sets the two options, "neither again"
    // checks that clearing them reaches the statements too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ds.SetOptions(c.options);
        EXPECT_EQ(ds.Options(), c.options);
        for (const auto& [name, q] : statements) {
            SCOPED_TRACE(name);
            EXPECT_EQ(q->Options().Contains(TpDACQueryOption::qoStartTransaction), c.start);
            EXPECT_EQ(q->Options().Contains(TpDACQueryOption::qoNoForceIsNull), c.noForce);
        }
    }
}

TEST_F(DataSetLinks, CachedUpdatesSwitchesFreeHandleAfterExecuteOffOnTheSelect) {
    TDACDatabase& db = Connect();
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select ID from T");
    // qoFreeHandleAfterExecute is set on the select first, so the check below can show that
    // turning on cached updates removes it.
    TpDACQueryOptions options = ds.QSelect()->Options();
    options.Include(TpDACQueryOption::qoFreeHandleAfterExecute);
    ds.QSelect()->SetOptions(options);
    ds.SetCachedUpdates(true);
    EXPECT_TRUE(ds.CachedUpdates());
    // The other options on the select are not checked; only this one must be gone.
    EXPECT_FALSE(ds.QSelect()->Options().Contains(TpDACQueryOption::qoFreeHandleAfterExecute));
}

// ---------------------------------------------------------------------------------------------------------------
// Transaction ends and disconnects.

// What each dataset event of the read and the update transaction reports, in order.
struct TEventLog : plat::TObject {
    // The names of the events received so far, in the order they fired.
    Texts Seen;
    void BeforeStart(plat::TObject*) { Seen.push_back("BeforeStartTransaction"); }
    void AfterStart(plat::TObject*) { Seen.push_back("AfterStartTransaction"); }
    void BeforeEnd(plat::TObject*) { Seen.push_back("BeforeEndTransaction"); }
    void AfterEnd(plat::TObject*) { Seen.push_back("AfterEndTransaction"); }
    void BeforeStartUpdate(plat::TObject*) { Seen.push_back("BeforeStartUpdateTransaction"); }
    void AfterStartUpdate(plat::TObject*) { Seen.push_back("AfterStartUpdateTransaction"); }
    void BeforeEndUpdate(plat::TObject*) { Seen.push_back("BeforeEndUpdateTransaction"); }
    void AfterEndUpdate(plat::TObject*) { Seen.push_back("AfterEndUpdateTransaction"); }

    // Points all eight transaction events of the dataset at this log, replacing any handlers set
    // before.
    void Listen(TDACCustomDataSet& DataSet) {
        using E = TEventLog;
        DataSet.BeforeStartTransaction = plat::TNotifyEvent(this, &E::BeforeStart);
        DataSet.AfterStartTransaction = plat::TNotifyEvent(this, &E::AfterStart);
        DataSet.BeforeEndTransaction = plat::TNotifyEvent(this, &E::BeforeEnd);
        DataSet.AfterEndTransaction = plat::TNotifyEvent(this, &E::AfterEnd);
        DataSet.BeforeStartUpdateTransaction = plat::TNotifyEvent(this, &E::BeforeStartUpdate);
        DataSet.AfterStartUpdateTransaction = plat::TNotifyEvent(this, &E::AfterStartUpdate);
        DataSet.BeforeEndUpdateTransaction = plat::TNotifyEvent(this, &E::BeforeEndUpdate);
        DataSet.AfterEndUpdateTransaction = plat::TNotifyEvent(this, &E::AfterEndUpdate);
    }
    // The events one start and commit of Tr fire.
    Texts StartAndCommit(TDACTransaction& Tr) {
        // Cleared first, so the result holds only what this one start and commit fired, and is
        // empty when the dataset is not linked to Tr.
        Seen.clear();
        Tr.StartTransaction();
        Tr.Commit();
        return Seen;
    }
};

// The order one start and commit of the read transaction should give.
const Texts kReadEvents{"BeforeStartTransaction", "AfterStartTransaction", "BeforeEndTransaction",
                        "AfterEndTransaction"};
const Texts kUpdateEvents{"BeforeStartUpdateTransaction", "AfterStartUpdateTransaction", "BeforeEndUpdateTransaction",
                          "AfterEndUpdateTransaction"};

class DataSetTransactions : public vtest::DataSetTest {};

// A commit or rollback closes the dataset; a retaining one leaves it open on its cursor.
TEST_F(DataSetTransactions, EndOfTheReadTransaction) {
    TDACDatabase& db = Connect();
    // staysOpen is whether the dataset and the transaction should still be active after the
    // transaction ends with that action.
    struct Case {
        const char* name;
        TTransactionAction action;
        bool staysOpen;
    } cases[] = {
        {"Commit", TACommit, false},
        {"Rollback", TARollback, false},
        {"CommitRetaining", TACommitRetaining, true},
        {"RollbackRetaining", TARollbackRetaining, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new transaction and dataset for each action, so every case starts with an open cursor
        // on an active transaction.
        TDACTransaction& tr = NewTransaction(db);
        TDACDataSet& ds = NewDataSet(db, tr, "select ID from T order by ID");
        ds.Open();
        ASSERT_TRUE(tr.Active());
        // The second argument is false in every case; the cases differ only in the action.
        tr.EndTransaction(c.action, false);
        EXPECT_EQ(ds.Active(), c.staysOpen);
        EXPECT_EQ(tr.Active(), c.staysOpen);
        if (c.staysOpen) {
            // Still open after a retaining end, the cursor still gives all ten rows.
            EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), kAllIds);
            tr.Commit();
            // A plain commit that follows then closes the dataset that the retaining end left
            // open.
            EXPECT_FALSE(ds.Active());
        }
        // The case's dataset is freed before the next case makes a new one.
        delete &ds;
    }
}

// With cached updates a commit fetches what is left, closes the cursor and keeps every row browsable.
TEST_F(DataSetTransactions, CachedUpdatesKeepEveryRowAfterACommit) {
    TDACDatabase& db = Connect();
    TDACTransaction& tr = NewTransaction(db);
    TDACDataSet& ds = NewDataSet(db, tr, "select ID, NAME from T order by ID");
    ds.SetCachedUpdates(true);
    // The select statement's published event stays the user's: the dataset keeps its rows without it.
    struct TCount : plat::TObject {
        int Seen = 0;
        void Ending(plat::TObject*) { ++Seen; }
    } user;
    // The user's handler on the select statement's event; the test expects it to run once while
    // the dataset still keeps its rows.
    ds.QSelect()->TransactionEnding = plat::TNotifyEvent(&user, &TCount::Ending);
    ds.Open();
    // Fewer than ten rows after Open means some rows are still unfetched, so the commit must fetch
    // them itself.
    ASSERT_LT(ds.RecordCount(), 10) << "the open fetched every row: nothing left to fetch at the commit";
    tr.Commit();
    EXPECT_EQ(user.Seen, 1);
    EXPECT_FALSE(tr.Active());
    ASSERT_TRUE(ds.Active());
    // The select's cursor is closed, yet the dataset stays active on rows it already holds.
    EXPECT_FALSE(ds.QSelect()->Open());
    EXPECT_EQ(ds.RecordCount(), 10);
    EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), kAllIds);
    Texts names;
    // The names are read from the server in the same ID order, to check the cached NAME values row
    // by row.
    for (const auto& row : vtest::ServerRows(db, "select NAME from T order by ID")) names.push_back(row[0]);
    EXPECT_EQ(vtest::ColumnTexts(ds, "NAME"), names);
    // Moving to the end and back one row shows the cached rows can be browsed both ways without a
    // cursor.
    ds.Last();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 10);
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 9);
}

// With cached updates a fetch handler that stops while a commit or a disconnect fetches the rest ends that fetch:
// the rows so far stay, the cursor closes, and the commit or disconnect goes through instead of being silently
// aborted.
TEST_F(DataSetTransactions, FetchStopWhileCachedUpdatesKeepTheRows) {
    struct TStop : plat::TObject {
        // Sets Stop only on the call where Number is 5; the test expects six rows, IDs 1 to 6, to
        // remain.
        void After(TDACQuery*, plat::Integer Number, bool& Stop) { Stop = Number == 5; }
    } stop;
    struct Case {
        const char* name;
        bool disconnect;
    } cases[] = {{"commit", false}, {"disconnect", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case, since the disconnect case closes the one it used.
        TDACDatabase& db = Connect();
        TDACTransaction& tr = NewTransaction(db);
        TDACDataSet& ds = NewDataSet(db, tr, "select ID, NAME from T order by ID");
        ds.SetCachedUpdates(true);
        // The handler is set before Open and runs for every fetched row, including the rows the
        // commit or disconnect fetches.
        ds.AfterFetchRecord = TOnFetchRecord(&stop, &TStop::After);
        ds.Open();
        if (c.disconnect) {
            // The stop must not raise an error or keep the connection open.
            EXPECT_NO_THROW(db.Close());
            EXPECT_FALSE(db.Connected());
        } else {
            EXPECT_NO_THROW(tr.Commit());
        }
        EXPECT_FALSE(tr.Active());
        ASSERT_TRUE(ds.Active());
        EXPECT_FALSE(ds.QSelect()->Open());
        // The fetch ends early, so only six of the ten rows are kept.
        EXPECT_EQ(ds.RecordCount(), 6);
        EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), (Texts{"1", "2", "3", "4", "5", "6"}));
        delete &ds;
    }
}

// A disconnect closes the dataset and drops its preparation; after a new connect it opens again, and only that
// open prepares the select statement again (a reopen on the same connection does not).
TEST_F(DataSetTransactions, DisconnectClosesAndUnprepares) {
    TDACDatabase& db = Connect();
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select ID from T order by ID");
    // Installed after the dataset is built but before Open, so it counts only preparations from
    // Open onward; its destructor puts back the previous trace when the test ends.
    TPrepareCounter counter;
    ds.Open();
    ASSERT_TRUE(ds.Prepared());
    EXPECT_EQ(counter.Of(ds.QSelect()), 1);
    ds.Close();
    ds.Open();
    // Closing and reopening on the same connection reuses the preparation, so the count stays 1.
    EXPECT_EQ(counter.Of(ds.QSelect()), 1);
    db.Close();
    EXPECT_FALSE(ds.Active());
    // The disconnect unprepares both the dataset and its select statement.
    EXPECT_FALSE(ds.Prepared());
    EXPECT_FALSE(ds.QSelect()->Prepared());
    db.Open();
    ds.Open();
    EXPECT_TRUE(ds.Prepared());
    // The open after reconnecting prepares again, which makes the second preparation.
    EXPECT_EQ(counter.Of(ds.QSelect()), 2);
    EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), kAllIds);
}

// The four events of each transaction fire in order, and move with the Transaction and UpdateTransaction setters.
TEST_F(DataSetTransactions, EightEventsFollowTheSetters) {
    TDACDatabase& db = Connect();
    TDACTransaction& read = NewTransaction(db);
    TDACTransaction& update = NewTransaction(db);
    TDACDataSet& ds = NewDataSet(db, read, "select ID from T");
    ds.SetUpdateTransaction(&update);
    TEventLog log;
    log.Listen(ds);
    EXPECT_EQ(log.StartAndCommit(read), kReadEvents);
    // The update transaction was set apart, so its cycle fires only the update events.
    EXPECT_EQ(log.StartAndCommit(update), kUpdateEvents);

    TDACTransaction& read2 = NewTransaction(db);
    ds.SetTransaction(&read2);
    // After SetTransaction the old read transaction no longer reaches the dataset, so nothing is
    // logged.
    EXPECT_EQ(log.StartAndCommit(read), Texts{});
    EXPECT_EQ(log.StartAndCommit(read2), kReadEvents);
    EXPECT_EQ(log.StartAndCommit(update), kUpdateEvents) << "the update statements were on another transaction";

    TDACTransaction& update2 = NewTransaction(db);
    ds.SetUpdateTransaction(&update2);
    // The old update transaction is no longer linked either, while the read events stay on read2.
    EXPECT_EQ(log.StartAndCommit(update), Texts{});
    EXPECT_EQ(log.StartAndCommit(update2), kUpdateEvents);
    EXPECT_EQ(log.StartAndCommit(read2), kReadEvents);
}

// One transaction for reading and updating fires both sets; a new Transaction takes the update statements along.
TEST_F(DataSetTransactions, OneTransactionForBothFiresBothSets) {
    TDACDatabase& db = Connect();
    TDACTransaction& tr = NewTransaction(db);
    TDACDataSet& ds = NewDataSet(db, tr, "select ID from T");
    // Created on one transaction with no update transaction of its own, the dataset uses that
    // transaction for updates too.
    EXPECT_EQ(ds.UpdateTransaction(), &tr);
    TEventLog log;
    log.Listen(ds);
    // The read events are registered first; the transaction runs its start lists from the last entry back and
    // its end lists from the first.
    const Texts both{"BeforeStartUpdateTransaction", "BeforeStartTransaction",   "AfterStartUpdateTransaction",
                     "AfterStartTransaction",        "BeforeEndTransaction",     "BeforeEndUpdateTransaction",
                     "AfterEndTransaction",          "AfterEndUpdateTransaction"};
    // Both sets fire for the one transaction, interleaved as the comment above describes.
    EXPECT_EQ(log.StartAndCommit(tr), both);

    TDACTransaction& tr2 = NewTransaction(db);
    // The update transaction equals the read one, so it follows the read transaction to tr2.
    ds.SetTransaction(&tr2);
    EXPECT_EQ(ds.UpdateTransaction(), &tr2);
    EXPECT_EQ(log.StartAndCommit(tr), Texts{});
    EXPECT_EQ(log.StartAndCommit(tr2), both);
}

// ---------------------------------------------------------------------------------------------------------------
// Names and columns.

class DataSetNames : public vtest::DataSetTest {};

// Dialect 3 compares names exactly; below it unquoted names compare upper-cased.
TEST_F(DataSetNames, FindFieldByOriginComparesAsTheDialectStoresNames) {
    // For each dialect, the origin looked up and the field name it should find.
    struct Case {
        int dialect;
        const char* origin;
        const char* found; // field name, or "" for none
    } cases[] = {
        {3, "T.NAME", "NAME"}, {3, "t.name", ""},     {3, "T.name", ""}, {3, "U.NAME", ""},
        {1, "t.name", "NAME"}, {1, "T.NAME", "NAME"}, {1, "t.Id", "ID"}, {1, "u.name", ""},
    };
    // Each dialect gets its own connection, and each dataset a name with the dialect in it, DS3 or
    // DS1.
    for (int dialect : {3, 1}) {
        TDACDatabase& db = Connect("UTF8", dialect);
        TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select * from T", "DS" + std::to_string(dialect));
        ds.Open();
        for (const Case& c : cases) {
            // Only the cases for the current connection's dialect are checked.
            if (c.dialect != dialect) continue;
            SCOPED_TRACE(std::string("dialect ") + std::to_string(dialect) + " " + c.origin);
            plat::TField* f = ds.FindFieldByOrigin(c.origin);
            // An empty name stands for no field; a missing field gives an empty string to compare
            // with.
            EXPECT_EQ(f ? f->FieldName() : std::string(), c.found);
        }
    }
}

TEST_F(DataSetNames, EveryOriginIsTableDotColumnAfterOpen) {
    TDACDatabase& db = Connect();
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select * from T");
    ds.Open();
    Texts origins;
    // select * gives T's columns in table order, each with its origin as table name, dot, column
    // name.
    for (plat::Integer i = 0; i < ds.FieldCount(); ++i) origins.push_back(ds.Fields()[i]->Origin());
    EXPECT_EQ(origins, (Texts{"T.ID", "T.NAME", "T.TYPE", "T.NOTE"}));
    EXPECT_EQ(ds.FieldOrigin(ds.FieldByName("TYPE")), "T.TYPE");
}

// A quoted name is looked up without its quotes; a freed persistent field is no longer found.
TEST_F(DataSetNames, FindFieldCachedTakesQuotedNamesAndForgetsFreedFields) {
    TDACDatabase& db = Connect();
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select ID, NAME from T");
    // Persistent fields are made before Open, so the cached lookups return these objects.
    auto* id = NewField<TDACIntegerField>(ds, "ID");
    auto* name = NewField<TDACStringField>(ds, "NAME");
    ds.Open();
    // The quoted name and the plain name find the same field.
    EXPECT_EQ(ds.FindFieldCached("\"NAME\""), name);
    EXPECT_EQ(ds.FindFieldCached("NAME"), name);
    EXPECT_EQ(ds.FieldByNameCached("ID"), id);
    EXPECT_EQ(ds.FindFieldCached("NOPE"), nullptr);
    // The throwing variant puts the dataset's name in its message.
    EXPECT_EQ(vtest::ErrorOf([&] { ds.FieldByNameCached("NOPE"); }), "DS1: Field 'NOPE' not found");
    ds.Close();
    // The field is freed only after Close, and the lookups below must then drop it from the cache.
    delete name;
    EXPECT_EQ(ds.FindFieldCached("\"NAME\""), nullptr);
    EXPECT_EQ(ds.FindFieldCached("NAME"), nullptr);
    // Freeing one field leaves the cached lookup of the others working.
    EXPECT_EQ(ds.FindFieldCached("ID"), id);
}

// A calculated field has no column: scale 100 and a zeroed descriptor of type 65535.
TEST_F(DataSetNames, CalculatedFieldHasNoColumn) {
    TDACDatabase& db = Connect();
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select ID, C_NUM9_2 from ALLTYPES");
    NewField<TDACIntegerField>(ds, "ID");
    NewField<TDACFloatField>(ds, "C_NUM9_2");
    auto* calc = NewField<TDACIntegerField>(ds, "CALC", plat::fkCalculated);
    ds.Open();
    XSQLVAR info;
    // The structure is filled with a non-zero pattern first, so zeros read afterwards show that
    // GetColumnInfo wrote them.
    std::memset(&info, 0x5A, sizeof info);
    ds.GetColumnInfo(calc, info);
    // sqltype is read as 16 bits without sign, so the value for a field with no column compares as
    // 65535.
    EXPECT_EQ(static_cast<std::uint16_t>(info.sqltype), 65535);
    EXPECT_EQ(info.sqllen, 0);
    EXPECT_EQ(info.sqlscale, 0);
    EXPECT_EQ(info.sqlname_length, 0);
    // The scale of a field with no column is 100, not 0.
    EXPECT_EQ(ds.ColumnScale(calc), 100);
    EXPECT_EQ(ds.FieldOrigin(calc), "");

    ds.GetColumnInfo(ds.FieldByName("C_NUM9_2"), info);
    // Clearing the low bit drops the nullable flag of the XSQLVAR type; NUMERIC(9,2) arrives as a
    // 32-bit integer with scale -2.
    EXPECT_EQ(info.sqltype & ~1, SQL_LONG);
    EXPECT_EQ(info.sqlscale, -2);
    EXPECT_EQ(ds.ColumnScale(ds.FieldByName("C_NUM9_2")), -2);
    // An integer column has scale 0.
    EXPECT_EQ(ds.ColumnScale(ds.FieldByName("ID")), 0);
}

TEST_F(DataSetNames, DbKeyAliasedIsADbKeyField) {
    TDACDatabase& db = Connect();
    // The key column is renamed K2, and an ordinary column is renamed DB_KEY.
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select RDB$DB_KEY as K2, ID, NAME as DB_KEY from T");
    ds.Open();
    EXPECT_TRUE(ds.IsDBKeyField(ds.FieldByName("K2")));
    EXPECT_FALSE(ds.IsDBKeyField(ds.FieldByName("ID")));
    // The check goes by the selected column, not by its alias.
    EXPECT_FALSE(ds.IsDBKeyField(ds.FieldByName("DB_KEY"))) << "an alias is not the column's own name";
    // Descriptor 0 is K2, the first selected column; descriptor 2 is NAME selected as DB_KEY.
    EXPECT_TRUE(Access::Descr(ds, 0).IsDbKey);
    EXPECT_FALSE(Access::Descr(ds, 2).IsDbKey);
}

// The Boolean properties of earlier versions land in the sets, BufferChunks in CacheModelOptions.
TEST_F(DataSetNames, LegacyPropertiesReachTheirSets) {
    // Builds a string prefixed with one byte giving its length; every name below is short enough
    // for that byte.
    auto shortString = [](const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; };
    // The stream opens with its signature, then the class name and the component name, each in
    // that prefixed form.
    std::string bytes = "TPF0" + shortString("TDACDataSet") + shortString("DS1");
    // Each legacy property name is followed by the bytes for its value; the expectations below
    // show what each one sets.
    bytes += shortString("oFetchAll") + '\x09';
    bytes += shortString("oTrimCharFields") + '\x08';
    bytes += shortString("poUseBooleanField") + '\x08';
    bytes += shortString("poUseGuidField") + '\x09';
    bytes += shortString("WaitEndMasterScroll") + '\x08';
    bytes += shortString("BufferChunks") + '\x02' + '\x07';
    bytes += shortString("ObjectView") + '\x09';
    bytes += std::string("\0\0", 2);
    auto* ds = new TDACDataSet(Form1.get());
    // The defaults are read before loading, so the expected sets are the defaults with only the
    // legacy changes applied.
    const TpDACDsOptions options = ds->Options();
    const TpPrepareOptions prepare = ds->PrepareOptions();
    plat::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<plat::Int64>(bytes.size()));
    stream.SetPosition(0);
    plat::ReadComponentFromStream(ds, stream);
    TpDACDsOptions expectedOptions = options;
    expectedOptions.Include(poFetchAll);
    expectedOptions.Exclude(poTrimCharFields);
    TpPrepareOptions expectedPrepare = prepare;
    expectedPrepare.Exclude(psUseBooleanField);
    expectedPrepare.Include(psUseGuidField);
    EXPECT_EQ(ds->Options(), expectedOptions);
    EXPECT_EQ(ds->PrepareOptions(), expectedPrepare);
    // BufferChunks from the stream ends up in the cache model options.
    EXPECT_EQ(ds->CacheModelOptions().BufferChunks(), 7);
    // After WaitEndMasterScroll is read, the detail conditions are still the empty set.
    EXPECT_EQ(ds->DetailConditions(), TDetailConditions{});

    // Written back, only the current names appear, and they carry the same values.
    plat::TMemoryStream written;
    plat::WriteComponentToStream(ds, written);
    // The written stream is searched for each legacy name in its prefixed form, and none may be
    // found.
    for (const char* legacy : {"oFetchAll", "oTrimCharFields", "poUseBooleanField", "poUseGuidField",
                               "WaitEndMasterScroll", "BufferChunks", "ObjectView"}) {
        SCOPED_TRACE(legacy);
        EXPECT_EQ(std::string(written.Bytes()).find(shortString(legacy)), std::string::npos);
    }
    // Loading the written stream into a second dataset shows that the current names carry the same
    // three values.
    auto* again = new TDACDataSet(Form1.get());
    written.SetPosition(0);
    plat::ReadComponentFromStream(again, written);
    EXPECT_EQ(again->Options(), expectedOptions);
    EXPECT_EQ(again->PrepareOptions(), expectedPrepare);
    EXPECT_EQ(again->CacheModelOptions().BufferChunks(), 7);
}

// SQLs gives the dataset's five texts under one name: set through either, read through the other; its select
// text is refused while open like the dataset's; Assign copies all five.
TEST_F(DataSetNames, SQLsForwardsTheFiveTexts) {
    TDACDatabase& db = Connect();
    // An empty select text is enough: only the SQL text lists are used until the open near the
    // end.
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "");
    using Getter = plat::TStrings& (TSQLs::*)() const;
    using Setter = void (TSQLs::*)(const plat::TStrings&);
    using DsGetter = plat::TStringList& (TDACCustomDataSet::*)() const;
    // For each text: the SQLs getter and setter, the dataset's own getter, the statement behind
    // it, and a sample text.
    struct Case {
        const char* name;
        Getter get;
        Setter set;
        DsGetter own;
        TDACQuery* statement;
        const char* text;
    } cases[] = {
        {"SelectSQL", &TSQLs::SelectSQL, &TSQLs::SetSelectSQL, &TDACCustomDataSet::SelectSQL, ds.QSelect(),
         "select ID, \"TYPE\" from T where NAME = 'it''s'"},
        {"InsertSQL", &TSQLs::InsertSQL, &TSQLs::SetInsertSQL, &TDACCustomDataSet::InsertSQL, ds.QInsert(),
         "insert into T (ID, \"TYPE\") values (:ID, :\"TYPE\")"},
        {"UpdateSQL", &TSQLs::UpdateSQL, &TSQLs::SetUpdateSQL, &TDACCustomDataSet::UpdateSQL, ds.QUpdate(),
         "update T set NAME = 'café' where ID = :OLD_ID"},
        {"DeleteSQL", &TSQLs::DeleteSQL, &TSQLs::SetDeleteSQL, &TDACCustomDataSet::DeleteSQL, ds.QDelete(),
         "delete from T where ID = :OLD_ID"},
        {"RefreshSQL", &TSQLs::RefreshSQL, &TSQLs::SetRefreshSQL, &TDACCustomDataSet::RefreshSQL, ds.QRefresh(),
         "select ID, NAME from T where ID = :ID"},
    };
    TSQLs& sqls = ds.SQLs();
    EXPECT_EQ(sqls.Owner(), &ds);
    // For each text: set it through SQLs and read it from the dataset and the statement, then
    // change it through the dataset and read it through SQLs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::TStringList text;
        text.SetText(c.text);
        (sqls.*c.set)(text);
        EXPECT_EQ((ds.*c.own)().Text(), text.Text());
        EXPECT_EQ(c.statement->SQL().Text(), text.Text());
        (ds.*c.own)().SetText(std::string(c.text) + "\n-- again");
        EXPECT_EQ((sqls.*c.get)().Text(), (ds.*c.own)().Text());
        // The SQLs getter returns the statement's own list, not a copy.
        EXPECT_EQ(&(sqls.*c.get)(), &c.statement->SQL());
    }
    TDACDataSet& copy = NewDataSet(db, NewTransaction(db), "", "DS2");
    // Assign through SQLs copies all five texts into the second dataset, whose name is DS2.
    copy.SQLs().Assign(&sqls);
    for (const Case& c : cases) EXPECT_EQ((copy.*c.own)().Text(), (ds.*c.own)().Text()) << c.name;

    copy.SQLs().SelectSQL().SetText("select ID from T");
    copy.Open();
    plat::TStringList other;
    other.SetText("select NAME from T");
    // Set through SQLs, the select text is refused while the dataset is open, with the same
    // message the dataset gives.
    EXPECT_EQ(vtest::ErrorOf([&] { copy.SQLs().SetSelectSQL(other); }),
              "Can't  change SelectSQL  because Form1.DS2 dataset open.");
    // The text is unchanged; Text() ends each line with the platform line break.
    EXPECT_EQ(copy.SelectSQL().Text(), "select ID from T" + std::string(plat::sLineBreak));
}

TEST_F(DataSetNames, ConditionsAreTheSelectStatements) {
    TDACDatabase& db = Connect();
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select ID from T");
    // Both give one object, the select statement's conditions.
    EXPECT_EQ(&ds.Conditions(), &ds.QSelect()->Conditions());
}

// As an ISQLObject the dataset gives its fields to a statement's parameters.
TEST_F(DataSetNames, FillsAStatementsParametersAsAnSQLObject) {
    TDACDatabase& db = Connect();
    TDACTransaction& tr = NewTransaction(db);
    // Row 4 is chosen for the values it holds, NAME "it's" and TYPE "C", which the checks below
    // expect.
    TDACDataSet& ds = NewDataSet(db, tr, "select ID, NAME from T where ID = 4");
    ds.Open();
    TDACQuery q(nullptr);
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    q.SetSQLText("select TYPE from T where ID = :ID and NAME = :NEW_NAME");
    // The dataset fills :ID from its ID field, and :NEW_NAME from its NAME field as well.
    AssignSQLObjectParams(q, {static_cast<ISQLObject*>(&ds)});
    EXPECT_EQ(q.ParamByName("ID").AsInteger(), 4);
    EXPECT_EQ(q.ParamByName("NEW_NAME").AsString(), "it's");
    // Running the statement with those values finds row 4 again.
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsString(), "C");
    q.Close();
    plat::Integer index = -1;
    EXPECT_TRUE(static_cast<ISQLObject&>(ds).FieldExist("NAME", index));
    // The index is the field's position from zero: NAME is the second selected column.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(static_cast<ISQLObject&>(ds).FieldValue("NAME", false).AsString(), "it's");
}

// ---------------------------------------------------------------------------------------------------------------
// Edge cases.

class DataSetEdges : public vtest::DataSetTest {};

// A UTF8 VARCHAR(8) is 32 bytes in a string slot; on WIN1252 it is 8 bytes inline. Values as the server gives them.
TEST_F(DataSetEdges, SizesFollowTheConnectionCharacterSet) {
    struct Case {
        const char* charset;
        plat::Integer vc8, vc9;
        bool vc8InSlot;
    } cases[] = {{"UTF8", 32, 36, true}, {"WIN1252", 8, 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        TDACDatabase& db = Connect(c.charset);
        TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select C_VC8, C_VC9 from ALLTYPES where ID = 1");
        ds.Open();
        EXPECT_EQ(ds.FieldByName("C_VC8")->Size(), c.vc8);
        EXPECT_EQ(ds.FieldByName("C_VC9")->Size(), c.vc9);
        EXPECT_EQ(Access::Descr(ds, 0).Size, c.vc8);
        // In the expectations an 8-byte column is stored inline with slot -1, while 9 bytes or
        // more go in a string slot.
        EXPECT_EQ(Access::Descr(ds, 0).InStringSlot, c.vc8InSlot);
        EXPECT_EQ(Access::Descr(ds, 0).StringSlot, c.vc8InSlot ? 0 : -1);
        EXPECT_TRUE(Access::Descr(ds, 1).InStringSlot);
        // Slots are numbered from zero among the columns that use one, so C_VC9 gets slot 1 after
        // C_VC8 in UTF8 and slot 0 in WIN1252.
        EXPECT_EQ(Access::Descr(ds, 1).StringSlot, c.vc8InSlot ? 1 : 0);
        const auto row = vtest::ServerRows(db, "select C_VC8, C_VC9 from ALLTYPES where ID = 1")[0];
        EXPECT_EQ(ds.FieldByName("C_VC8")->AsString(), row[0]);
        EXPECT_EQ(ds.FieldByName("C_VC9")->AsString(), row[1]);
        // Each character set's dataset is freed before the next one is made.
        delete &ds;
    }
}

// Dialect 1: DATE is a timestamp (510, ftDateTime), NUMERIC(15,2) a double (480, ftFloat).
TEST_F(DataSetEdges, Dialect1DateAndNumeric) {
    // A UTF8 connection in dialect 1.
    TDACDatabase& db = Connect("UTF8", 1);
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select D, N from T order by ID");
    ds.Open();
    EXPECT_EQ(ds.FieldByName("D")->DataType(), plat::ftDateTime);
    EXPECT_EQ(ds.FieldByName("N")->DataType(), plat::ftFloat);
    EXPECT_EQ(Access::Descr(ds, 0).SQLType, SQL_TIMESTAMP);
    EXPECT_EQ(Access::Descr(ds, 1).SQLType, SQL_DOUBLE);
    EXPECT_EQ(Access::Descr(ds, 0).Kind, 1);
    const auto rows = vtest::ServerRows(db, "select D, N from T order by ID");
    // The dataset is walked in step with the server rows, in the same order, and must reach Eof
    // just after the last one.
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(ds.FieldByName("D")->AsString(), row[0]);
        EXPECT_EQ(ds.FieldByName("N")->AsString(), row[1]);
        ds.Next();
    }
    EXPECT_TRUE(ds.Eof());
}

TEST_F(DataSetEdges, ReopeningAfterASelectChangeRebuildsTheFieldDefinitions) {
    TDACDatabase& db = Connect();
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select ID from T");
    ds.Open();
    EXPECT_EQ(ds.FieldCount(), 1);
    ds.Close();
    ds.SelectSQL().SetText("select NAME, ID, TYPE from T order by ID desc");
    // Changing the select text unprepares the dataset, so the next Open builds the definitions
    // again.
    EXPECT_FALSE(ds.Prepared());
    ds.Open();
    // Three definitions now, in the new select order, not the single one from before.
    ASSERT_EQ(ds.FieldDefs().Count(), 3);
    Texts names;
    for (plat::Integer i = 0; i < ds.FieldCount(); ++i) names.push_back(ds.Fields()[i]->FieldName());
    EXPECT_EQ(names, (Texts{"NAME", "ID", "TYPE"}));
    // Sorted by ID descending, the first row is ID 10, and its NAME is null.
    EXPECT_TRUE(ds.FieldByName("NAME")->IsNull());
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 10);
}

// psSQLINT64ToBCD changed on a prepared, closed dataset rebuilds the definitions at once.
TEST_F(DataSetEdges, Int64ToBcdRebuildsThePreparedDefinitionsAtOnce) {
    TDACDatabase& db = Connect();
    TDACDataSet& ds =
        NewDataSet(db, NewTransaction(db), "select C_NUM18_6, C_BIGINT, C_NUM18_2 from ALLTYPES where ID = 1");
    // Only prepared, not opened, so the definitions exist while the dataset is closed.
    ds.Prepare();
    ASSERT_EQ(ds.FieldDefs().Count(), 3);
    EXPECT_EQ(ds.FieldDefs().Items(0).DataType, plat::ftFloat);
    EXPECT_EQ(ds.FieldDefs().Items(1).DataType, plat::ftBCD);
    EXPECT_EQ(ds.FieldDefs().Items(1).Size, 0);
    EXPECT_EQ(ds.FieldDefs().Items(2).DataType, plat::ftBCD);
    // Without the option, NUMERIC(18,6) is a float, BIGINT is BCD with size 0, and NUMERIC(18,2)
    // is BCD with size 2.
    EXPECT_EQ(ds.FieldDefs().Items(2).Size, 2);
    TpPrepareOptions options = ds.PrepareOptions();
    options.Include(psSQLINT64ToBCD);
    // Setting the option on the prepared, closed dataset rebuilds the definitions before any
    // reopen.
    ds.SetPrepareOptions(options);
    ASSERT_EQ(ds.FieldDefs().Count(), 3);
    EXPECT_EQ(ds.FieldDefs().Items(0).DataType, plat::ftBCD);
    // NUMERIC(18,6) is now BCD with its scale of 6 as size.
    EXPECT_EQ(ds.FieldDefs().Items(0).Size, 6);
    ds.Open();
    // After the rebuild the three values read the same as the server's text.
    const auto row = vtest::ServerRows(db, "select C_NUM18_6, C_BIGINT, C_NUM18_2 from ALLTYPES where ID = 1")[0];
    EXPECT_EQ(ds.Fields()[0]->AsString(), row[0]);
    EXPECT_EQ(ds.Fields()[1]->AsString(), row[1]);
    EXPECT_EQ(ds.Fields()[2]->AsString(), row[2]);
}

// Destroying an open dataset closes it through its own overrides: its statements leave the transaction, whose
// commit then finds no open cursor, and the close events do not fire.
TEST_F(DataSetEdges, DestroyingAnOpenDataSetClosesIt) {
    TDACDatabase& db = Connect();
    TDACTransaction& tr = NewTransaction(db);
    // Counted before the dataset exists, so the check after deleting it shows that all its
    // statements have left the transaction.
    const plat::Integer linksBefore = tr.SQLObjectCount();
    TDACDataSet& ds = NewDataSet(db, tr, "select ID, NAME from T order by ID");
    struct TCloseLog : plat::TObject {
        int closes = 0;
        void Closed(plat::TDataSet*) { ++closes; }
    } log;
    ds.BeforeClose = plat::TDataSetNotifyEvent(&log, &TCloseLog::Closed);
    ds.AfterClose = plat::TDataSetNotifyEvent(&log, &TCloseLog::Closed);
    ds.Open();
    // Moving one row makes the cursor fetch before the dataset is destroyed.
    ds.Next();
    ASSERT_TRUE(tr.Active());
    delete &ds;
    // Neither close handler ran, though the dataset was open when it was destroyed.
    EXPECT_EQ(log.closes, 0);
    EXPECT_EQ(tr.SQLObjectCount(), linksBefore);
    tr.Commit();
    // The commit completes, and the table still has all ten rows.
    EXPECT_EQ(vtest::ServerText(db, "select count(*) from T"), "10");
}

} // namespace
