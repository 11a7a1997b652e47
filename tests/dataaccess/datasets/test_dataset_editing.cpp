// Editing, posting, deleting, refreshing and cached updates of the cached dataset, over EditingFixture.h's
// CUSTOMERS and ORDERS; a second attachment stands for another user. Tests that change server rows use the rows
// 6-9 (free of orders) and put them back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/datasets/DataSetFields.h"
#include "platform/hostui.h"
#include "tests/dataaccess/datasets/EditingFixture.h"
#include "tests/support/mem_dataset.h"

namespace varenta {
// The test's way to the record image of the active buffer.
struct TDACDataSetTestAccess {
    // Status reads one byte of the active record buffer at RecordImageOffset and casts it to
    // TCachedUpdateStatus, so tests can check the dataset's own per-record cached-update state
    // next to the platform-level UpdateStatus.
    static TCachedUpdateStatus Status(TDACCustomDataSet& DataSet) {
        return static_cast<TCachedUpdateStatus>(DataSet.ActiveBuffer()[TDACCustomDataSet::RecordImageOffset]);
    }
};
} // namespace varenta

namespace {

using varenta::TDACDataSetTestAccess;
using vtest::EditingTest;

// A dataset whose hooks the tests reach, and whose post can be made to fail.
class TEditDataSet : public varenta::TDACDataSet {
public:
    using TDACCustomDataSet::InternalDelete;
    using TDACDataSet::TDACDataSet;
    // When FailPost is set, PostRecord runs the whole base post and only then throws. Tests can
    // then check how the dataset recovers from an error raised after the record has gone through
    // the normal post path.
    bool FailPost = false;

protected:
    void PostRecord(plat::Integer RecordNumber, plat::TRecordBuffer Buffer) override {
        TDACDataSet::PostRecord(RecordNumber, Buffer);
        // Throwing after the base call means any rollback the tests observe (state, cache order,
        // field values) comes from the dataset's error handling and not from a post that never
        // started.
        if (FailPost) throw plat::EDatabaseError("post failed");
    }
};

const char* const kAllCustomers = "select * from CUSTOMERS order by ID";
const char* const kFreeCustomers = "select * from CUSTOMERS where ID >= 6 order by ID";
const char* const kFirstFive = "select * from CUSTOMERS where ID <= 5 order by ID";

std::string Message(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<none>";
}

// ClientCode returns the SQLCode of an EDACClientError thrown by Action, or 0 if Action returns.
// Any other exception propagates to the test framework and is reported as an error, not compared.
plat::Integer ClientCode(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const varenta::EDACClientError& e) {
        return e.SQLCode;
    }
    return 0;
}

class EditingDataSetTest : public EditingTest {
protected:
    // DS1 over Select with the four modification texts on CUSTOMERS, Tr as its update transaction.
    TEditDataSet& Customers(const std::string& Select, const std::string& Name = "DS1") {
        // The dataset is created with Form1 as its owner argument and handed back by reference.
        // Looping tests delete it themselves before creating the next one under the same name.
        auto* ds = new TEditDataSet(Form1.get());
        ds->SetName(Name);
        ds->SetDatabase(Db);
        ds->SetTransaction(Tr);
        // Tr serves as both read and update transaction here, so one Tr->Rollback discards a
        // test's own server writes. The AutoCommit test replaces the update transaction to see the
        // difference.
        ds->SetUpdateTransaction(Tr);
        ds->SelectSQL().SetText(Select);
        ds->InsertSQL().SetText("insert into CUSTOMERS (ID, NAME, CITY, CODE) values (:ID, :NAME, :CITY, :CODE)");
        // The update and delete texts key on :OLD_ID, the ID as it was read. A test that changes
        // ID to 200 still addresses the original row. The update writes only NAME and CITY.
        ds->UpdateSQL().SetText("update CUSTOMERS set NAME = :NAME, CITY = :CITY where ID = :OLD_ID");
        ds->DeleteSQL().SetText("delete from CUSTOMERS where ID = :OLD_ID");
        // Refresh is keyed on OLD_ID as well, so a refreshed record is re-read by the ID it was
        // fetched with.
        ds->RefreshSQL().SetText("select * from CUSTOMERS where ID = :OLD_ID");
        return *ds;
    }

    // Puts a free customer row back as the fixture made it.
    void RestoreFree(int Id) {
        // Both arrays are indexed by Id - 6, so Id must be 6 to 9. For example, Id 7 restores
        // "Free seven", "Rome" and code "F7", which later tests compare against.
        static const char* const names[] = {"Free six", "Free seven", "Free eight", "Free nine"};
        static const char* const cities[] = {"Oslo", "Rome", "Wien", "Lyon"};
        // The delete runs first, so the call works whether the row was deleted, changed or left as
        // it was.
        OtherExec("delete from CUSTOMERS where ID = " + std::to_string(Id));
        OtherExec("insert into CUSTOMERS (ID, NAME, CITY, CODE) values (" + std::to_string(Id) + ", '" + names[Id - 6] +
                  "', '" + cities[Id - 6] + "', 'F" + std::to_string(Id) + "')");
    }

    static std::string Text(plat::TDataSet& Ds, const char* Field) {
        plat::TField* f = Ds.FieldByName(Field);
        // NULL reads as "<null>", so expectations can tell a null field from an empty string.
        return f->IsNull() ? std::string("<null>") : f->AsString();
    }
};

// ---------------------------------------------------------------------------------------------------------
// Refusals

TEST_F(EditingDataSetTest, EmptyModificationTextsAbortSilentlyAndDirectCallsNameTheDataSet) {
    struct Case {
        const char* what;
        std::function<void(TEditDataSet&)> clear;
        std::function<void(TEditDataSet&)> act;
    };
    const std::vector<Case> cases = {
        {"delete", [](TEditDataSet& d) { d.DeleteSQL().Clear(); }, [](TEditDataSet& d) { d.Delete(); }},
        {"edit", [](TEditDataSet& d) { d.UpdateSQL().Clear(); }, [](TEditDataSet& d) { d.Edit(); }},
        {"insert", [](TEditDataSet& d) { d.InsertSQL().Clear(); }, [](TEditDataSet& d) { d.Insert(); }},
    };
    // Each case opens a fresh dataset with one modification text cleared. Next puts the cursor on
    // ID 2, so the checks below show that the refused action moved nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& ds = Customers(kFirstFive);
        c.clear(ds);
        ds.Open();
        ds.FetchAll();
        ds.Next();
        // Through the dataset-level calls, the refusal is a silent EAbort: browse state, all five
        // rows and the cursor on ID 2 remain.
        EXPECT_THROW(c.act(ds), plat::EAbort);
        EXPECT_EQ(ds.State(), plat::dsBrowse);
        EXPECT_EQ(ds.RecordCount(), 5);
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
        delete &ds;
    }

    auto& ds = Customers(kFirstFive);
    ds.Open();
    ds.FetchAll();
    // Calling the checks directly raises client errors instead, each message ending with the
    // owner-qualified name Form1.DS1. Each kind of refusal has its own SQLCode.
    EXPECT_EQ(Message([&] { ds.CheckEditState(); }), "DataSet not in Edit or Insert mode.(Form1.DS1)");
    EXPECT_EQ(ClientCode([&] { ds.CheckEditState(); }), 42);
    // Edit succeeds because UpdateSQL still has text. Clearing it afterwards makes CheckEditState
    // refuse while the dataset is already in edit state.
    ds.Edit();
    ds.UpdateSQL().Clear();
    EXPECT_EQ(Message([&] { ds.CheckEditState(); }), "Can't update. (Form1.DS1)");
    EXPECT_EQ(ClientCode([&] { ds.CheckEditState(); }), 46);
    ds.Cancel();
    ds.Insert();
    ds.InsertSQL().Clear();
    EXPECT_EQ(Message([&] { ds.CheckEditState(); }), "Can't insert into dataset. (Form1.DS1)");
    EXPECT_EQ(ClientCode([&] { ds.CheckEditState(); }), 44);
    ds.Cancel();
    // InternalDelete is reachable through the using-declaration in TEditDataSet. The unchanged
    // RecordCount of 5 shows the refused delete removed nothing from the cache.
    ds.DeleteSQL().Clear();
    EXPECT_EQ(Message([&] { ds.InternalDelete(); }), "Can't delete from dataset. (Form1.DS1)");
    EXPECT_EQ(ClientCode([&] { ds.InternalDelete(); }), 47);
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST_F(EditingDataSetTest, CachedInsertedRecordEditsWithoutAnUpdateText) {
    auto& ds = Customers(kFirstFive);
    ds.UpdateSQL().Clear();
    ds.SetCachedUpdates(true);
    ds.Open();
    // A fetched row cannot be edited without an update text, even in cached mode.
    EXPECT_THROW(ds.Edit(), plat::EAbort);
    ds.Insert();
    ds.FieldByName("ID")->SetAsInteger(50);
    ds.Post();
    // The record inserted in this session can be edited all the same, and after the second post it
    // still counts as usInserted.
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("later");
    ds.Post();
    EXPECT_EQ(Text(ds, "NAME"), "later");
    EXPECT_EQ(ds.UpdateStatus(), plat::usInserted);
}

TEST_F(EditingDataSetTest, HandlersThatCloseTheDataSetStopTheOperation) {
    struct Case {
        const char* event;
        std::function<void(TEditDataSet&, plat::TDataSetNotifyEvent)> bind;
        std::function<void(TEditDataSet&)> act;
    };
    const std::vector<Case> cases = {
        {"BeforeEdit", [](TEditDataSet& d, plat::TDataSetNotifyEvent e) { d.BeforeEdit = e; },
         [](TEditDataSet& d) { d.Edit(); }},
        {"BeforeDelete", [](TEditDataSet& d, plat::TDataSetNotifyEvent e) { d.BeforeDelete = e; },
         [](TEditDataSet& d) { d.Delete(); }},
        {"BeforeCancel", [](TEditDataSet& d, plat::TDataSetNotifyEvent e) { d.BeforeCancel = e; },
         [](TEditDataSet& d) {
             d.Edit();
             d.Cancel();
         }},
        {"BeforePost", [](TEditDataSet& d, plat::TDataSetNotifyEvent e) { d.BeforePost = e; },
         [](TEditDataSet& d) {
             d.Edit();
             d.FieldByName("NAME")->SetAsString("x");
             d.Post();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        auto& ds = Customers(kFirstFive);
        ds.Open();
        // The handler closes the dataset it is given. The operation must then stop with a message
        // naming the event and Form1.DS1, and leave the dataset inactive.
        c.bind(ds, plat::TDataSetNotifyEvent::Function([](plat::TDataSet* d) { d->Close(); }));
        EXPECT_EQ(Message([&] { c.act(ds); }),
                  std::string("Can't continue after ") + c.event + " because Form1.DS1 dataset closed.");
        EXPECT_FALSE(ds.Active());
        delete &ds;
    }
    auto& ds = Customers(kFirstFive);
    ds.Open();
    ds.Close();
    // DeleteFromCache on an already closed dataset is refused through the same closed-dataset
    // message pattern.
    EXPECT_EQ(Message([&] { ds.DeleteFromCache(); }), "Can't  do delete from cache  because Form1.DS1 dataset closed.");
}

// ---------------------------------------------------------------------------------------------------------
// Deleting on the server

TEST_F(EditingDataSetTest, DeleteRunsTheDeleteTextAndAutoCommitShowsItToAnotherUser) {
    auto& ds = Customers(kFreeCustomers);
    ds.SetAutoCommit(true);
    ds.Open();
    // FetchAll loads all four free rows, so the count after the delete is 3, and Next moves to ID
    // 7.
    ds.FetchAll();
    ds.Next(); // ID 7
    // With AutoCommit, the delete text runs and is committed at once. The other attachment no
    // longer finds ID 7, and the cursor moves on to ID 8.
    ds.Delete();
    EXPECT_EQ(OtherText("select count(*) from CUSTOMERS where ID = 7"), "0");
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 8);
    // Adding cusDeletedApplied to the visible record types brings the deleted row back into view.
    // At RecNo 2 it is ID 7, with its status byte cusDeletedApplied and UpdateStatus usDeleted.
    ds.SetUpdateRecordTypes({varenta::cusUnmodified, varenta::cusDeletedApplied});
    ds.SetRecNo(2);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 7);
    EXPECT_EQ(TDACDataSetTestAccess::Status(ds), varenta::cusDeletedApplied);
    EXPECT_EQ(ds.UpdateStatus(), plat::usDeleted);
    ds.Close();
    // The row is put back after Close, so later tests see rows 6 to 9 as the fixture made them.
    RestoreFree(7);
}

TEST_F(EditingDataSetTest, AFailingDeleteLeavesTheRecordWhereAndAsItWas) {
    auto& ds = Customers(kFirstFive);
    ds.SetSQLScreenCursor(-11); // the hourglass while a statement runs
    ds.Open();                  // ID 1 has orders
    ds.FetchAll();
    // The server refuses to delete ID 1. The dataset must keep the count, the cursor, the field
    // values, the status byte and the cache order exactly as before.
    EXPECT_THROW(ds.Delete(), varenta::EDACInterBaseError);
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(Text(ds, "NAME"), "Alpha");
    EXPECT_EQ(TDACDataSetTestAccess::Status(ds), varenta::cusUnmodified);
    EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // A ScreenCursor of 0 shows that the cursor set for the statement was put back even though the
    // statement threw.
    EXPECT_EQ(plat::ScreenCursor(), 0);
    Tr->Rollback();
}

TEST_F(EditingDataSetTest, AutoCommitEndsASeparateUpdateTransactionAndRetainsTheReadOne) {
    {
        // A separate read-committed update transaction is used. After AutoCommit it is no longer
        // active, and the other attachment sees that row 6 is gone.
        auto& update = ReadCommitted(*Db);
        update.SetTimeoutAction(varenta::TACommit);
        auto& ds = Customers(kFreeCustomers);
        ds.SetUpdateTransaction(&update);
        ds.SetAutoCommit(true);
        ds.Open();
        ds.Delete(); // ID 6
        EXPECT_FALSE(update.Active());
        EXPECT_EQ(OtherText("select count(*) from CUSTOMERS where ID = 6"), "0");
        ds.Close();
        RestoreFree(6);
    }
    // Here Tr is both the read and the update transaction. After the AutoCommit delete it must
    // still be active. Otherwise ColumnTexts could not fetch the rows 7, 8 and 9 that Open left
    // unfetched.
    auto& ds = Customers(kFreeCustomers, "DS2");
    ds.SetAutoCommit(true);
    ds.Open(); // only the first row is fetched
    ds.Delete();
    EXPECT_TRUE(Tr->Active());
    EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), (std::vector<std::string>{"7", "8", "9"}));
    ds.Close();
    RestoreFree(6);

    auto& plain = Customers(kFreeCustomers, "DS3");
    plain.SetUpdateTransaction(nullptr);
    // CheckUpdateTransaction fails with one code when no update transaction is set.
    EXPECT_EQ(ClientCode([&] { plain.CheckUpdateTransaction(); }), 22);
    auto& idle = NewTransaction(*Db);
    plain.SetUpdateTransaction(&idle);
    // It fails with a different code when the update transaction is a newly created one from
    // NewTransaction.
    EXPECT_EQ(ClientCode([&] { plain.CheckUpdateTransaction(); }), 15);
}

// ---------------------------------------------------------------------------------------------------------
// Parameters

TEST_F(EditingDataSetTest, QueryParamsTakeNewOldMasterAndSelectValues) {
    // The master is a one-row dataset on ID 4. The details bound to it through source fill their
    // MAS_ parameters from its fields.
    auto& master = Customers("select ID, NAME from CUSTOMERS where ID = 4", "Master");
    master.Open();
    plat::TDataSource source(nullptr);
    source.SetDataSet(&master);

    struct Case {
        const char* select;
        const char* other; // OTHER afterwards
    };
    // In the first case OTHER is not a select parameter, so q keeps its own 55. In the second, the
    // select parameter OTHER is 3, and SetQueryParams copies it over the 55.
    const std::vector<Case> cases = {
        {"select * from CUSTOMERS where ID <= 3 order by ID", "55"},
        {"select * from CUSTOMERS where ID <= :OTHER order by ID", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        auto& ds = Customers(c.select);
        ds.SetDataSource(&source);
        if (std::string(c.select).find(":OTHER") != std::string::npos) {
            // Preparing first creates the select's parameters, so OTHER exists before it is given
            // a value.
            ds.Prepare();
            ds.QSelect()->ParamByName("OTHER").SetAsInteger(3);
        }
        ds.Open();
        ds.Next(); // ID 2
        ds.Edit();
        // ID becomes 200, yet the OLD_ID parameters below still read 2, the value as fetched.
        ds.FieldByName("ID")->SetAsInteger(200);
        ds.FieldByName("NAME")->SetAsString("it's \"new\"");
        ds.FieldByName("CITY")->SetAsString("Köln");
        varenta::TDACQuery q(nullptr);
        q.SetDatabase(Db);
        q.SetTransaction(Tr);
        q.SetSQLText("select 1 from CUSTOMERS where NAME = :NEW_NAME and CITY = :CITY and ID in (:OLD_ID, :old_id, "
                     ":MAS_ID, :MAS_NOPE, :OTHER)");
        q.Prepare();
        q.ParamByName("MAS_NOPE").SetAsInteger(77);
        q.ParamByName("OTHER").SetAsInteger(55);
        // Each parameter of q is filled by its name. NEW_NAME takes the edited NAME, CITY the
        // edited CITY, both OLD_ID spellings take 2, and MAS_ID takes the master's 4. MAS_NOPE
        // matches no master field, so the 77 set earlier stays.
        ds.SetQueryParams(&q, ds.ActiveBuffer());
        EXPECT_EQ(q.ParamByName("NEW_NAME").AsString(), "it's \"new\"");
        EXPECT_EQ(q.ParamByName("CITY").AsString(), "Köln");
        // The parameters are checked by position because :OLD_ID and :old_id appear as two
        // separate parameters in the text.
        EXPECT_EQ(q.Params().Vars(2).AsString(), "2");
        EXPECT_EQ(q.Params().Vars(3).AsString(), "2");
        EXPECT_EQ(q.ParamByName("MAS_ID").AsString(), "4");
        EXPECT_EQ(q.ParamByName("MAS_NOPE").AsString(), "77");
        EXPECT_EQ(q.ParamByName("OTHER").AsString(), c.other);
        EXPECT_EQ(Message([&] { ds.SetQueryParams(&q, nullptr); }), "Buffer not set.");
        ds.Cancel();
        delete &ds;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Insert position

TEST_F(EditingDataSetTest, InsertPostsAtTheCursorAndAppendAtTheEnd) {
    auto& ds = Customers(kFirstFive);
    ds.Open();
    // Insert at RecNo 3 places the new record before the old third row. After the post, the cursor
    // stays at position 3 on ID 50.
    ds.SetRecNo(3);
    ds.Insert();
    ds.FieldByName("ID")->SetAsInteger(50);
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 50);
    ds.FetchAll();
    EXPECT_EQ(ds.RecordCount(), 6);
    // After FetchAll, Append adds at the end. The local order 1, 2, 50, 3, 4, 5, 51 is kept as
    // posted, not re-read from the server.
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(51);
    ds.Post();
    EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), (std::vector<std::string>{"1", "2", "50", "3", "4", "5", "51"}));
    // Both inserts are uncommitted on Tr, and the other attachment sees neither row.
    EXPECT_EQ(OtherText("select count(*) from CUSTOMERS where ID in (50, 51)"), "0");
}

TEST_F(EditingDataSetTest, CancelledInsertReturnsToWhereItStarted) {
    struct Case {
        const char* select;
        bool append;
        int recNo;      // before
        int expectedId; // afterwards; 0: empty
    };
    // For example, a cancelled Insert at RecNo 3 returns to ID 3. A cancelled Append from RecNo 3
    // ends on ID 5, where Append moved. The empty select stays empty with a count of 0.
    const std::vector<Case> cases = {
        {kFirstFive, false, 3, 3},    {kFirstFive, true, 3, 5}, {"select * from CUSTOMERS where ID < 0", false, 1, 0},
        {kAllCustomers, false, 1, 1}, // rows not all fetched
        {kAllCustomers, true, 1, 1},  // the last row fetched so far: Append does not fetch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.select) + (c.append ? " append" : " insert"));
        auto& ds = Customers(c.select);
        ds.Open();
        ds.SetRecNo(c.recNo);
        if (c.append)
            ds.Append();
        else
            ds.Insert();
        ds.FieldByName("ID")->SetAsInteger(99);
        ds.Cancel();
        if (c.expectedId == 0) {
            EXPECT_TRUE(ds.IsEmpty());
            EXPECT_EQ(ds.RecordCount(), 0);
        } else {
            EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), c.expectedId);
            EXPECT_EQ(ds.UpdateStatus(), plat::usUnmodified);
        }
        // For the full table, ColumnTexts still yields nine IDs, so the cancelled insert or append
        // left no row behind and lost none.
        if (std::string(c.select) == kAllCustomers) {
            EXPECT_EQ(vtest::ColumnTexts(ds, "ID").size(), 9u);
        }
        delete &ds;
    }
}

TEST_F(EditingDataSetTest, AFailedInsertLeavesTheCacheAsItWas) {
    auto& ds = Customers(kFirstFive);
    ds.Open();
    ds.SetRecNo(3);
    ds.Insert();
    ds.FieldByName("ID")->SetAsInteger(50);
    ds.FieldByName("NAME")->SetAsString("typed");
    ds.FailPost = true;
    // After the failing post, the dataset is still in insert state and keeps the typed NAME, so a
    // second Post can succeed at the same position 3.
    EXPECT_THROW(ds.Post(), plat::EDatabaseError);
    EXPECT_EQ(ds.State(), plat::dsInsert);
    EXPECT_EQ(Text(ds, "NAME"), "typed");
    ds.FailPost = false;
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), (std::vector<std::string>{"1", "2", "50", "3", "4", "5"}));

    ds.SetRecNo(2);
    ds.Insert();
    ds.FieldByName("ID")->SetAsInteger(60);
    ds.FailPost = true;
    // A second failure followed by Cancel returns to ID 2, and the cache order is the same as
    // before the insert.
    EXPECT_THROW(ds.Post(), plat::EDatabaseError);
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), (std::vector<std::string>{"1", "2", "50", "3", "4", "5"}));
}

// ---------------------------------------------------------------------------------------------------------
// Cached updates

TEST_F(EditingDataSetTest, CachedUpdatesKeepChangesInTheCacheUntilCancelled) {
    auto& ds = Customers(kFirstFive);
    ds.SetCachedUpdates(true);
    ds.Open();
    // ASSERT_TRUE inside the lambda returns only from the lambda. A failed Locate is recorded, but
    // the test body carries on.
    auto goTo = [&](int Id) { ASSERT_TRUE(ds.Locate("ID", Id, {})) << Id; };

    goTo(1);
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("changed");
    ds.Post();
    EXPECT_EQ(ds.UpdateStatus(), plat::usModified);

    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(60);
    ds.Post();
    EXPECT_EQ(ds.UpdateStatus(), plat::usInserted);

    goTo(3);
    // In cached mode the delete only hides ID 3. The count of 5 is the five rows read, plus 60,
    // minus 3.
    ds.Delete();
    EXPECT_FALSE(ds.Locate("ID", 3, {}));
    EXPECT_EQ(ds.RecordCount(), 5);

    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(61);
    ds.Post();
    // Deleting the freshly appended 61 removes it from view and leaves the count at 5.
    ds.Delete();
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_FALSE(ds.Locate("ID", 61, {}));

    goTo(2);
    // Two posts on ID 2 modify the same record and stay a single cached change.
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("first");
    ds.Post();
    ds.Edit();
    ds.FieldByName("CITY")->SetAsString("second");
    ds.Post();

    goTo(4);
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("gone");
    ds.Post();
    const plat::Integer before = ds.UpdatesPendingCount();
    ds.Delete();
    EXPECT_EQ(ds.UpdatesPendingCount(), before); // an edited record deleted is still one change
    EXPECT_EQ(ds.UpdatesPendingCount(), 5); // 1, 2 and 4 edited (4 then deleted, counted once), 60 inserted, 3 deleted
    // The visible records are 1, 2, 5 and 60. IDs 3, 4 and 61 are deleted from view.
    EXPECT_EQ(ds.RecordCount(), 4);

    // Adding cusUninserted brings back 61, the record inserted and then deleted, with UpdateStatus
    // usDeleted. Changing the types leaves the cursor on the first record.
    ds.SetUpdateRecordTypes(
        {varenta::cusUnmodified, varenta::cusModified, varenta::cusInserted, varenta::cusUninserted});
    EXPECT_EQ(ds.RecNo(), 1);
    goTo(61);
    EXPECT_EQ(ds.UpdateStatus(), plat::usDeleted);
    // Adding cusDeleted instead makes the deleted fetched row ID 3 locatable again. The last call
    // restores the three default types.
    ds.SetUpdateRecordTypes({varenta::cusUnmodified, varenta::cusModified, varenta::cusInserted, varenta::cusDeleted});
    EXPECT_TRUE(ds.Locate("ID", 3, {}));
    ds.SetUpdateRecordTypes({varenta::cusUnmodified, varenta::cusModified, varenta::cusInserted});

    // No cached change has reached the server. The other attachment finds neither inserted ID nor
    // either edited name.
    EXPECT_EQ(OtherText("select count(*) from CUSTOMERS where ID in (60, 61) or NAME in ('changed', 'first')"), "0");
    // CancelUpdates drops every pending change. Afterwards the cached rows must equal the server's
    // rows field by field, each one unmodified.
    ds.CancelUpdates();
    EXPECT_EQ(ds.UpdatesPendingCount(), 0);
    EXPECT_FALSE(ds.UpdatesPending());
    EXPECT_FALSE(ds.Locate("ID", 60, {}));
    const auto server = OtherRows("select ID, NAME, CITY from CUSTOMERS where ID <= 5 order by ID");
    std::vector<std::vector<std::string>> cached;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        cached.push_back({Text(ds, "ID"), Text(ds, "NAME"), Text(ds, "CITY")});
        EXPECT_EQ(ds.UpdateStatus(), plat::usUnmodified);
    }
    EXPECT_EQ(cached, server);
}

TEST_F(EditingDataSetTest, OldParametersInCachedModeComeFromTheLoggedVersionOfThatRecord) {
    auto& ds = Customers(kFirstFive);
    ds.SetCachedUpdates(true);
    ds.Open();
    // Record 1 is edited and posted twice. The logged old version must remain the value as
    // fetched, not the value after the first edit.
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("edited once");
    ds.Post();
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("edited twice");
    ds.Post();
    ds.Next(); // another record's old version is saved by its edit
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("other");
    // The cancelled edit on the second record must not disturb the first record's logged version.
    ds.Cancel();
    ds.First();
    varenta::TDACQuery q(nullptr);
    q.SetDatabase(Db);
    q.SetTransaction(Tr);
    q.SetSQLText("select 1 from CUSTOMERS where NAME = :OLD_NAME or NAME = :NAME");
    q.Prepare();
    // OLD_NAME reads "Alpha", the fetched value, while NAME reads the current buffer value "edited
    // twice".
    ds.SetQueryParams(&q, ds.ActiveBuffer());
    EXPECT_EQ(q.ParamByName("OLD_NAME").AsString(), "Alpha");
    EXPECT_EQ(q.ParamByName("NAME").AsString(), "edited twice");
}

TEST_F(EditingDataSetTest, SwitchingCachedUpdatesOffCancelsWhatIsPending) {
    auto& ds = Customers(kFirstFive);
    ds.SetCachedUpdates(true);
    ds.Open();
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("pending");
    ds.Post();
    // Turning cached updates off drops the pending edit. Record 1 reads "Alpha" again, and the
    // pending count is 0.
    ds.SetCachedUpdates(false);
    ds.First();
    EXPECT_EQ(Text(ds, "NAME"), "Alpha");
    EXPECT_EQ(ds.UpdatesPendingCount(), 0);
}

TEST_F(EditingDataSetTest, DeleteFromCacheLeavesTheServerRow) {
    auto& ds = Customers(kFreeCustomers);
    ds.Open();
    ds.FetchAll();
    // DeleteFromCache removes ID 6 locally only. The cursor moves to ID 7, the count drops to 3,
    // and the server still has the row, so no restore is needed.
    ds.DeleteFromCache();
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 7);
    EXPECT_EQ(OtherText("select count(*) from CUSTOMERS where ID = 6"), "1");
}

// ---------------------------------------------------------------------------------------------------------
// Refresh

TEST_F(EditingDataSetTest, RefreshReadsAnotherUsersCommittedChange) {
    auto& ds = Customers(kFreeCustomers);
    int afterRefresh = 0;
    ds.AfterRefresh = plat::TDataSetNotifyEvent::Function([&](plat::TDataSet*) { ++afterRefresh; });
    ds.Open();
    ds.FetchAll();
    ds.Next(); // ID 7
    // The other attachment's change contains both quote kinds, to show that refresh carries them
    // into the field unchanged. NAME keeps the value it had.
    OtherExec("update CUSTOMERS set CITY = 'it''s \"new\"' where ID = 7");
    ds.Refresh();
    EXPECT_EQ(Text(ds, "CITY"), "it's \"new\"");
    EXPECT_EQ(Text(ds, "NAME"), "Free seven");

    OtherExec("delete from CUSTOMERS where ID = 7");
    // After the other attachment deletes ID 7, a plain Refresh keeps the record in the cache, on
    // ID 7, with a count of 4.
    ds.Refresh();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 7);
    EXPECT_EQ(ds.RecordCount(), 4);

    afterRefresh = 0;
    auto options = ds.Options();
    // With poRefreshDeletedRecord, refreshing a row that is gone from the server removes it from
    // the cache, leaving IDs 6, 8 and 9, and AfterRefresh still fires.
    options.Include(varenta::poRefreshDeletedRecord);
    ds.SetOptions(options);
    ds.Refresh();
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_GE(afterRefresh, 1);
    EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), (std::vector<std::string>{"6", "8", "9"}));

    // Without a refresh text, Refresh is refused with a client error naming Form1.DS1.
    ds.RefreshSQL().Clear();
    EXPECT_EQ(Message([&] { ds.Refresh(); }), "Can't refresh row. (Form1.DS1)");
    EXPECT_EQ(ClientCode([&] { ds.Refresh(); }), 48);
    ds.Close();
    RestoreFree(7);
}

TEST_F(EditingDataSetTest, RefreshThroughAProcedurePutsItsOutputsIntoTheRecord) {
    auto& ds = Customers(kFreeCustomers);
    // The refresh text is a procedure call whose ?OLD_ID parameter is filled like :OLD_ID. Its
    // outputs are written into the record's fields.
    ds.RefreshSQL().SetText("EXECUTE PROCEDURE GET_CUSTOMER(?OLD_ID)");
    ds.Open();
    ds.Next(); // ID 7
    OtherExec("update CUSTOMERS set NAME = 'Grüße', CITY = 'o''Neil' where ID = 7");
    ds.Refresh();
    EXPECT_EQ(Text(ds, "NAME"), "Grüße");
    EXPECT_EQ(Text(ds, "CITY"), "o'Neil");
    // After the procedure refresh, the record reads ID 7 and CODE "F7" alongside the new NAME and
    // CITY.
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 7);
    EXPECT_EQ(Text(ds, "CODE"), "F7");
    ds.Close();
    RestoreFree(7);
}

TEST_F(EditingDataSetTest, RefreshOfAnInsertedRecordReadsTheServerRow) {
    auto& ds = Customers(kFreeCustomers);
    ds.Open();
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(70);
    ds.FieldByName("NAME")->SetAsString("Neu");
    ds.Post();
    OtherExec("insert into CUSTOMERS (ID, NAME, CITY) values (70, 'Neu', 'Paris')");
    // Refresh of the appended record, looked up by its ID 70, reads CITY "Paris" from the server
    // and keeps the record count at 5.
    ds.Refresh();
    EXPECT_EQ(Text(ds, "CITY"), "Paris");
    EXPECT_EQ(ds.RecordCount(), 5);
    ds.Close();
    OtherExec("delete from CUSTOMERS where ID = 70");
}

// ---------------------------------------------------------------------------------------------------------
// Field writes

TEST_F(EditingDataSetTest, ScaledIntegersRoundHalvesToEvenAndRefuseWhatDoesNotFit) {
    struct Case {
        const char* field;
        double value;
        std::string reads; // "" refused
    };
    // Halfway values go to the even last digit: 2.125 reads 2.12 and 2.375 reads 2.38. Values
    // beyond a field's range are refused, for example 400.0 and -327.69 for AMOUNT, and
    // 21474836.48 for TOTAL.
    const std::vector<Case> cases = {
        {"AMOUNT", 2.125, "2.12"},      {"AMOUNT", 2.375, "2.38"},
        {"AMOUNT", -327.68, "-327.68"}, {"AMOUNT", 400.0, ""},
        {"AMOUNT", -327.69, ""},        {"TOTAL", 2.125, "2.12"},
        {"TOTAL", 2.375, "2.38"},       {"TOTAL", 21474836.47, "21474836.47"},
        {"TOTAL", 21474836.48, ""},
    };
    auto& ds = Customers(kFirstFive);
    ds.Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        ds.Edit();
        plat::TField* f = ds.FieldByName(c.field);
        const std::string before = f->AsString();
        if (c.reads.empty()) {
            // A refused write raises a client error and changes nothing. The field keeps its text,
            // the record is not Modified, and its status byte stays unmodified.
            EXPECT_EQ(ClientCode([&] { f->SetAsFloat(c.value); }), 33);
            EXPECT_EQ(f->AsString(), before);
            EXPECT_FALSE(ds.Modified());
            EXPECT_EQ(TDACDataSetTestAccess::Status(ds), varenta::cusUnmodified);
        } else {
            f->SetAsFloat(c.value);
            // The value is formatted with "0.00" so that the comparison is on two decimals, not on
            // the floating-point text.
            EXPECT_EQ(plat::FormatFloat("0.00", f->AsFloat()), c.reads);
            EXPECT_TRUE(ds.Modified());
        }
        ds.Cancel();
    }
}

TEST_F(EditingDataSetTest, EmptyTextIsNullUnlessTheColumnDefaultsToEmpty) {
    auto& ds = Customers(kFirstFive);
    ds.Open();
    ds.Edit();
    for (const char* name : {"NAME", "CODE"})
        if (auto* f = dynamic_cast<varenta::TDACStringField*>(ds.FieldByName(name))) f->SetEmptyStrToNull(true);
    ds.FieldByName("NAME")->SetAsString("");
    ds.FieldByName("CODE")->SetAsString("");
    // With the option on, the empty string makes NAME null, while CODE keeps an empty, non-null
    // value.
    EXPECT_TRUE(ds.FieldByName("NAME")->IsNull());
    EXPECT_FALSE(ds.FieldByName("CODE")->IsNull());
    EXPECT_EQ(ds.FieldByName("CODE")->AsString(), "");
    ds.Cancel();
}

TEST_F(EditingDataSetTest, FirstWriteMarksTheRecordAndANullWriteIsAChange) {
    auto& ds = Customers(kFirstFive);
    ds.Open();
    ds.Edit();
    // Edit alone does not change the status byte. Only the first field write marks the record
    // cusModified.
    EXPECT_EQ(TDACDataSetTestAccess::Status(ds), varenta::cusUnmodified);
    ds.FieldByName("CITY")->SetAsString("x");
    EXPECT_EQ(TDACDataSetTestAccess::Status(ds), varenta::cusModified);
    ds.Cancel();
    ds.Insert();
    // An inserted record has no old values: OldValue is null for every field checked.
    EXPECT_TRUE(ds.FieldByName("NAME")->OldValue().IsNull());
    EXPECT_TRUE(ds.FieldByName("ID")->OldValue().IsNull());
    ds.FieldByName("ID")->SetAsInteger(80);
    // The first write into an inserted record marks it cusInserted.
    EXPECT_EQ(TDACDataSetTestAccess::Status(ds), varenta::cusInserted);
    ds.Cancel();

    ds.First();
    ds.Edit();
    // Clearing NAME counts as a change. The record becomes Modified, and OldValue still reads
    // "Alpha".
    ds.FieldByName("NAME")->Clear();
    EXPECT_TRUE(ds.Modified());
    EXPECT_EQ(ds.FieldByName("NAME")->OldValue().AsString(), "Alpha");
    ds.Next(); // posts: a cleared field is a change
    ds.First();
    EXPECT_TRUE(ds.FieldByName("NAME")->IsNull());
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------------------------
// Kept order, arrays, failing statements

TEST_F(EditingDataSetTest, PostingKeepsTheLocalOrderOnTheSameBufferRow) {
    // The same edit runs with and without poKeepSorting on a fresh dataset each time.
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "poKeepSorting" : "without poKeepSorting");
        auto& ds = Customers(kAllCustomers);
        auto options = ds.Options();
        if (keep)
            options.Include(varenta::poKeepSorting);
        else
            options.Exclude(varenta::poKeepSorting);
        ds.SetOptions(options);
        plat::TDataSource source(nullptr);
        source.SetDataSet(&ds);
        // The link with four buffers makes the dataset hold several record buffers, so
        // ActiveRecord is a buffer row that can be compared before and after the post.
        vtest::TRecordingLink link;
        link.SetDataSource(&source);
        link.SetBufferCount(4);
        ds.Open();
        // The sort by NAME gives the order the ASSERT below lists, with the null name last.
        ds.DoSortEx({"NAME"}, {false});
        ASSERT_EQ(vtest::ColumnTexts(ds, "NAME"),
                  (std::vector<std::string>{"say \"hi\"", "O'Brien", "Müller", "Free six", "Free seven", "Free nine",
                                            "Free eight", "Alpha", "<null>"}));
        ASSERT_TRUE(ds.Locate("NAME", "Alpha", {}));
        const plat::Integer row = ds.ActiveRecord();
        ds.Edit();
        ds.FieldByName("NAME")->SetAsString("Free sevens");
        ds.Post();
        EXPECT_EQ(Text(ds, "NAME"), "Free sevens");
        if (keep) {
            // With poKeepSorting, the renamed record moves to its sorted place, position 5 between
            // "Free six" and "Free seven", while staying on the same buffer row.
            EXPECT_EQ(ds.ActiveRecord(), row);
            EXPECT_EQ(ds.RecNo(), 5);
            EXPECT_EQ(vtest::ColumnTexts(ds, "NAME"),
                      (std::vector<std::string>{"say \"hi\"", "O'Brien", "Müller", "Free six", "Free sevens",
                                                "Free seven", "Free nine", "Free eight", "<null>"}));
        } else {
            // Without poKeepSorting, posting the change drops the sort order, and OrderFields is
            // null.
            EXPECT_TRUE(ds.OrderFields().IsNull());
        }
        ds.Close();
        // The link is detached before the dataset is deleted.
        link.SetDataSource(nullptr);
        delete &ds;
    }
}

TEST_F(EditingDataSetTest, ArrayValuesAreWrittenOnTheUpdateTransactionAndComeBackAfterAFailedPost) {
    auto& ds = Customers(kFreeCustomers);
    // HandlePostError is installed as the post-error handler for the failed post at the end of
    // this test.
    ds.OnPostError = plat::TDataSetErrorEvent(static_cast<varenta::TDACCustomDataSet*>(&ds),
                                              &varenta::TDACCustomDataSet::HandlePostError);
    ds.Open();
    plat::TField* ia = ds.FieldByName("IA");
    ASSERT_NE(dynamic_cast<varenta::TDACArrayField*>(ia), nullptr);
    ASSERT_TRUE(ia->IsNull());
    ds.Edit();
    // SetArrayValues writes the whole array into the edit buffer, so the field is no longer null.
    ds.SetArrayValues(ia, plat::VarArrayOf({4, 5, 6}));
    EXPECT_FALSE(ia->IsNull());
    {
        // The new array reaches the row through the update statement, on the same transaction.
        varenta::TDACQuery update(nullptr);
        update.SetDatabase(Db);
        update.SetTransaction(Tr);
        update.SetSQLText("update CUSTOMERS set IA = :IA where ID = :OLD_ID");
        update.Prepare();
        // SetQueryParams takes IA from the edit buffer, so the update writes {4, 5, 6}. Reading on
        // Tr, which sees its own uncommitted write, gives 4 and 6 for elements 1 and 3.
        ds.SetQueryParams(&update, ds.ActiveBuffer());
        update.ExecQuery();
        varenta::TDACQuery read(nullptr);
        read.SetDatabase(Db);
        read.SetTransaction(Tr);
        read.SetSQLText("select IA[1], IA[3] from CUSTOMERS where ID = 6");
        read.ExecQuery();
        EXPECT_EQ(read.Fields(0).AsString(), "4");
        EXPECT_EQ(read.Fields(1).AsString(), "6");
        read.Close();
    }
    // Setting a null variant makes the array field null again.
    ds.SetArrayValues(ia, plat::Variant::Null());
    EXPECT_TRUE(ia->IsNull());

    ds.SetArrayValues(ia, plat::VarArrayOf({7, 8, 9}));
    ds.FieldByName("NAME")->SetRequired(true);
    ds.FieldByName("NAME")->Clear();
    // The required NAME is cleared, so Post fails and the dataset stays in edit.
    EXPECT_THROW(ds.Post(), plat::EDatabaseError);
    EXPECT_EQ(ds.State(), plat::dsEdit);
    EXPECT_TRUE(ia->IsNull()); // the id it had when the edit began
    ds.Cancel();
    // The rollback undoes the array written to row 6 through Tr.
    Tr->Rollback();
}

TEST_F(EditingDataSetTest, AFailingRefreshLeavesTheRecordAsItWas) {
    auto& ds = Customers(kFreeCustomers);
    // The refresh text names a column that does not exist, so the server rejects the statement.
    ds.RefreshSQL().SetText("select ID, NAME, NO_SUCH_COLUMN from CUSTOMERS where ID = :OLD_ID");
    ds.SetSQLScreenCursor(-11);
    ds.Open();
    ds.FetchAll();
    ds.SetRecNo(2);
    // After the failed refresh the record is untouched: cursor, NAME, count and update status are
    // all as before, and the screen cursor is back to 0.
    EXPECT_THROW(ds.Refresh(), varenta::EDACInterBaseError);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(Text(ds, "NAME"), "Free seven");
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.UpdateStatus(), plat::usUnmodified);
    EXPECT_EQ(plat::ScreenCursor(), 0);
}

} // namespace

namespace {

TEST_F(EditingDataSetTest, TextOnAUnicodeFssConnectionStoresItsUtf8Bytes) {
    // On a UNICODE_FSS connection, text is stored as its UTF-8 bytes.
    varenta::TDACDatabase& fss = ConnectEditing("UNICODE_FSS");
    varenta::TDACTransaction& tr = ReadCommitted(fss);
    auto* ds = new TEditDataSet(Form1.get());
    ds->SetName("DSF");
    ds->SetDatabase(&fss);
    ds->SetTransaction(&tr);
    ds->SetUpdateTransaction(&tr);
    ds->SelectSQL().SetText(kFreeCustomers);
    ds->UpdateSQL().SetText("update CUSTOMERS set NAME = :NAME where ID = :OLD_ID");
    ds->Open();
    ds->Edit();
    // The field reads back the same text it was given.
    ds->FieldByName("NAME")->SetAsString("café");
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "café");
    varenta::TDACQuery update(nullptr);
    update.SetDatabase(&fss);
    update.SetTransaction(&tr);
    update.SetSQLText("update CUSTOMERS set NAME = :NAME where ID = :OLD_ID");
    update.Prepare();
    ds->SetQueryParams(&update, ds->ActiveBuffer());
    update.ExecQuery();
    varenta::TDACQuery read(nullptr);
    read.SetDatabase(&fss);
    read.SetTransaction(&tr);
    read.SetSQLText("select char_length(NAME), octet_length(NAME) from CUSTOMERS where ID = 6");
    read.ExecQuery();
    // "café" is 4 characters but 5 bytes, because é takes two bytes in UTF-8.
    EXPECT_EQ(read.Fields(0).AsString(), "4");
    EXPECT_EQ(read.Fields(1).AsString(), "5");
    read.Close();
    ds->Cancel();
    // The rollback undoes the name written to row 6 through tr.
    tr.Rollback();
}

} // namespace
