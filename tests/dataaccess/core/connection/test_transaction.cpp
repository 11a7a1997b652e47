// TDACTransaction and TDACBase on real embedded databases: two-database commits, the errors of the state
// checks, a commit the server refuses, forced ends and the links' events.
#include <gtest/gtest.h>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Base.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "tests/dataaccess/core/ClientSql.h"
#include "tests/support/FirebirdSandbox.h"

using namespace varenta;
using plat::TNotifyEvent;
using plat::TObject;

namespace {

// "TYPE" and "KEY" are quoted here, so every statement that names them, as in Insert and CountKey,
// must quote them too.
const char* kTableDdl = "CREATE TABLE \"TYPE\" (\"KEY\" INTEGER, TXT VARCHAR(40));";

const std::string& FirstDb() {
    // A function-local static creates the database on the first call only; later calls return the
    // same path.
    static const std::string path =
        vtest::FirebirdSandbox::Get().CreateDatabase("first.fdb", 3, "UTF8", 8192, kTableDdl);
    return path;
}

const std::string& SecondDb() {
    static const std::string path =
        vtest::FirebirdSandbox::Get().CreateDatabase("second.fdb", 3, "UTF8", 8192, kTableDdl);
    return path;
}

// Commits fail while a FLAG row exists.
const std::string& RefusingDb() {
    // The commit trigger raises E_COMMIT while FLAG has a row, so a transaction that inserted into
    // FLAG cannot commit until it rolls back. SET TERM lets the trigger body's semicolon pass
    // through.
    static const std::string path =
        vtest::FirebirdSandbox::Get().CreateDatabase("refusing.fdb", 3, "UTF8", 8192,
                                                     "CREATE EXCEPTION E_COMMIT 'commit refused';\n"
                                                     "CREATE TABLE FLAG (ID INTEGER);\n"
                                                     "SET TERM ^ ;\n"
                                                     "CREATE TRIGGER TC ON TRANSACTION COMMIT AS BEGIN\n"
                                                     "  IF (EXISTS (SELECT * FROM FLAG)) THEN EXCEPTION E_COMMIT;\n"
                                                     "END^\n"
                                                     "SET TERM ; ^\n");
    return path;
}

// The caller owns the returned database, and it is already open.
std::unique_ptr<TDACDatabase> Connect(const std::string& path, const std::string& name = "DB1") {
    auto db = vtest::MakeDatabase(path, name);
    db->Open();
    return db;
}

using vtest::ErrorOf;
template <class Fn> plat::Integer CodeOf(Fn fn) {
    return vtest::ClientCodeOf(fn);
}

// Rows of "TYPE" with KEY, seen by a new transaction.
int CountKey(TDACDatabase& db, int key) {
    // A separate transaction sees only committed rows, so it shows whether another transaction's
    // inserts have been committed yet.
    TDACTransaction reader(nullptr);
    reader.SetDefaultDatabase(&db);
    reader.StartTransaction();
    int n = vtest::QueryInt(db, reader, "select count(*) from \"TYPE\" where \"KEY\" = " + std::to_string(key));
    reader.Commit();
    return n;
}

void Insert(TDACDatabase& db, TDACTransaction& tr, int key) {
    // The doubled quote, the double quotes and the non-ASCII letter test quoting and the UTF8
    // character set.
    vtest::ExecSql(db, tr,
                   "insert into \"TYPE\" (\"KEY\", TXT) values (" + std::to_string(key) + ", 'O''Brien \"ü\"')");
}

} // namespace

TEST(Transaction, OneCommitOverTwoDatabases) {
    VTEST_REQUIRE_FIREBIRD();
    auto a = Connect(FirstDb(), "A");
    auto b = Connect(SecondDb(), "B");
    TDACTransaction tr(nullptr);
    tr.SetName("TR");
    tr.SetDefaultDatabase(a.get());
    // The default database already sits at index 0, so b goes to index 1, and adding a again
    // returns its existing index.
    EXPECT_EQ(tr.AddDatabase(b.get()), 1);
    EXPECT_EQ(tr.AddDatabase(a.get()), 0); // listed already
    EXPECT_EQ(tr.TransactionID(), 0);
    tr.StartTransaction(); // no lines: the server's defaults
    EXPECT_TRUE(tr.Active());
    EXPECT_EQ(tr.State(), TDACTransaction::tsActive);
    plat::Integer id = tr.TransactionID();
    EXPECT_GT(id, 0);
    Insert(*a, tr, 1);
    Insert(*b, tr, 1);
    // The rows are not committed yet, so the reader cannot see them.
    EXPECT_EQ(CountKey(*a, 1), 0);
    // CommitRetaining makes rows 1 visible and keeps tr active, so the same transaction goes on
    // inserting rows 2.
    tr.CommitRetaining();
    EXPECT_TRUE(tr.Active());
    EXPECT_EQ(CountKey(*a, 1), 1);
    Insert(*a, tr, 2);
    Insert(*b, tr, 2);
    tr.Commit();
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(tr.State(), TDACTransaction::tsIdle);
    EXPECT_EQ(CountKey(*a, 2), 1);
    EXPECT_EQ(CountKey(*b, 2), 1);
}

TEST(Transaction, StateChecks) {
    VTEST_REQUIRE_FIREBIRD();
    TDACTransaction tr(nullptr);
    tr.SetName("TR");
    // Before any database is set, starting is refused; Commit and Rollback on a transaction that
    // never started are refused too, and Rollback's message shows the name-first wording.
    EXPECT_EQ(CodeOf([&] { tr.StartTransaction(); }), 18);
    EXPECT_EQ(CodeOf([&] { tr.Commit(); }), 15);
    EXPECT_EQ(ErrorOf([&] { tr.Rollback(); }), "TR :Transaction is not active.");

    TDACDatabase closed(nullptr);
    closed.SetName("Closed");
    tr.SetDefaultDatabase(&closed);
    // A database that was set but never opened is checked at start, and its own name leads the
    // message.
    EXPECT_EQ(ErrorOf([&] { tr.StartTransaction(); }), "Closed: Cannot perform operation -- DB is not open.");

    auto db = Connect(FirstDb());
    tr.SetDefaultDatabase(db.get());
    EXPECT_EQ(tr.DatabaseCount(), 1);
    tr.TRParams().SetText("read_committed\r\nrec_version\r\nnowait");
    tr.StartTransaction();
    EXPECT_EQ(CodeOf([&] { tr.StartTransaction(); }), 16);
    // While the transaction is active, changing its default database or its parameters is refused.
    EXPECT_EQ(CodeOf([&] { tr.SetDefaultDatabase(nullptr); }), 16);
    // The change is made, then refused.
    EXPECT_EQ(CodeOf([&] { tr.TRParams().Add("write"); }), 16);
    EXPECT_EQ(tr.TRParams().Count(), 4);
    tr.Rollback();

    // A bad line stays refused until it is mended.
    tr.TRParams().Add("verb_time");
    // The unknown line is checked at every start, not only the first, so both attempts fail the
    // same way.
    EXPECT_EQ(CodeOf([&] { tr.StartTransaction(); }), 10);
    EXPECT_EQ(CodeOf([&] { tr.StartTransaction(); }), 10);
    // Deleting the last line leaves the three valid lines, and the start then succeeds.
    tr.TRParams().Delete(tr.TRParams().Count() - 1);
    tr.StartTransaction();
    tr.Commit();

    TDACDatabase other(nullptr);
    other.SetLibraryName("/elsewhere/libfbclient.so.2");
    // The transaction already holds the first database, whose client library differs from the one
    // given here, so the join is refused.
    EXPECT_EQ(ErrorOf([&] { tr.AddDatabase(&other); }), "TR.\r\nTransaction can't work with different client library.");
}

TEST(Transaction, RefusedCommitKeepsItActive) {
    VTEST_REQUIRE_FIREBIRD();
    auto db = Connect(RefusingDb());
    TDACTransaction tr(nullptr);
    tr.SetName("TR");
    tr.SetDefaultDatabase(db.get());
    tr.StartTransaction();
    vtest::ExecSql(*db, tr, "insert into FLAG values (1)");
    try {
        // The FLAG row makes the commit trigger fire.
        tr.Commit();
        FAIL() << "commit went through";
    } catch (const EDACInterBaseError& e) {
        EXPECT_EQ(e.SQLCode, -836);
        EXPECT_NE(e.Message.find("commit refused"), std::string::npos) << e.Message;
        // rfind at position 0 checks that the message begins with the transaction's name, a colon
        // and CRLF.
        EXPECT_EQ(e.Message.rfind("TR:\r\n", 0), 0u) << e.Message;
    }
    // A refused commit leaves the transaction active, so the caller can still roll back.
    EXPECT_TRUE(tr.Active());
    EXPECT_EQ(tr.State(), TDACTransaction::tsActive);
    tr.Rollback();
    EXPECT_FALSE(tr.Active());

    tr.StartTransaction();
    vtest::ExecSql(*db, tr, "insert into FLAG values (1)");
    // With true the end is forced: the refused commit raises nothing here, and the transaction
    // ends idle.
    tr.EndTransaction(TACommit, true);
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(tr.State(), TDACTransaction::tsIdle);
}

TEST(Transaction, ForcedEnds) {
    VTEST_REQUIRE_FIREBIRD();
    auto db = Connect(FirstDb());
    {
        TDACTransaction tr(nullptr);
        tr.SetDefaultDatabase(db.get());
        // Destroying an active transaction applies this action, which is why row 10 is visible
        // after the block.
        tr.SetTimeoutAction(TACommitRetaining);
        tr.StartTransaction();
        Insert(*db, tr, 10);
    }
    EXPECT_EQ(CountKey(*db, 10), 1) << "destroying the transaction did not commit";

    TDACTransaction tr(nullptr);
    tr.SetDefaultDatabase(db.get());
    tr.SetTimeoutAction(TARollbackRetaining);
    tr.StartTransaction();
    Insert(*db, tr, 11);
    // Closing the database ends the transaction; row 11 was never committed, so CountKey later
    // finds 0.
    db->Close();
    EXPECT_FALSE(tr.Active());
    // Closing does not take the database off the transaction's list.
    EXPECT_EQ(tr.FindDatabase(db.get()), 0); // still listed
    db->Open();
    EXPECT_EQ(CountKey(*db, 11), 0);
}

namespace {
// A statement-like owner recording its link's events.
class TRecorder : public plat::TComponent {
public:
    // Every handler checks that the sender is Link and then appends its label, so Events keeps the
    // order in which the events came.
    explicit TRecorder(plat::TComponent* AOwner = nullptr) : TComponent(AOwner), Link(this) {
        auto on = [this](const char* what) {
            return TNotifyEvent::Function([this, what](TObject* sender) {
                EXPECT_EQ(sender, &Link);
                Events.push_back(what);
            });
        };
        Link.BeforeDatabaseConnect = on("before connect");
        Link.AfterDatabaseConnect = on("after connect");
        Link.BeforeDatabaseDisconnect = on("before disconnect");
        Link.AfterDatabaseDisconnect = on("after disconnect");
        Link.OnDatabaseFree = on("database free");
        Link.BeforeTransactionStart = on("before start");
        Link.AfterTransactionStart = on("after start");
        Link.BeforeTransactionEnd = on("before end");
        Link.AfterTransactionEnd = on("after end");
        Link.OnTransactionFree = on("transaction free");
    }
    // The body runs before the member Link is destroyed, so Destroying() comes first.
    ~TRecorder() override { Destroying(); }
    TDACBase Link;
    std::vector<std::string> Events;
};
} // namespace

TEST(Transaction, LinksHearEveryEventInOrder) {
    VTEST_REQUIRE_FIREBIRD();
    auto db = vtest::MakeDatabase(FirstDb());
    TDACTransaction tr(nullptr);
    // Setting the database's default transaction also makes the database that transaction's
    // default database.
    db->SetDefaultTransaction(&tr);
    EXPECT_EQ(tr.DefaultDatabase(), db.get());
    TRecorder rec;
    rec.Link.SetDatabase(db.get());
    EXPECT_EQ(rec.Link.Transaction(), &tr); // the database's default transaction
    db->Open();
    tr.StartTransaction();
    tr.Commit();
    tr.StartTransaction();
    // Closing with the second transaction active ends it first, so its end events come before the
    // disconnect events.
    db->Close();
    // Freeing the database clears the link's database and the transaction's list. rec is destroyed
    // before tr, so "transaction free" is never recorded.
    db.reset();
    EXPECT_EQ(rec.Link.Database(), nullptr);
    EXPECT_EQ(rec.Events,
              (std::vector<std::string>{"before connect", "after connect", "before start", "after start", "before end",
                                        "after end", "before start", "after start", "before end", "after end",
                                        "before disconnect", "after disconnect", "database free"}));
    EXPECT_EQ(tr.DatabaseCount(), 0);
}

TEST(Transaction, LinkListsFillHolesFromTheEnd) {
    TDACDatabase db(nullptr), other(nullptr);
    TDACTransaction tr(nullptr);
    tr.SetDefaultDatabase(&db);
    TRecorder r0, r1, r2;
    for (TRecorder* r : {&r0, &r1, &r2}) r->Link.SetDatabase(&db);
    r0.Link.SetTransaction(&tr);
    r1.Link.SetTransaction(&tr);
    r2.Link.SetTransaction(&tr);
    // The lists start as r0=0, r1=1, r2=2. Removing r1 moves the last entry, r2, into slot 1, and
    // r1 also leaves the transaction's list.
    r1.Link.SetDatabase(nullptr);
    EXPECT_EQ(db.SQLObjectCount(), 2);
    EXPECT_EQ(db.SQLObjects(1), &r2.Link);
    EXPECT_EQ(r2.Link.DatabaseIndex(), 1);
    // The transaction's list is now [r0, r2]; removing slot 0 moves r2 into it and clears r0's
    // transaction.
    tr.RemoveSQLObject(r0.Link.TransactionIndex());
    EXPECT_EQ(tr.SQLObjects(0), &r2.Link);
    EXPECT_EQ(r2.Link.TransactionIndex(), 0);
    EXPECT_EQ(r0.Link.Transaction(), nullptr);

    // A link given a transaction that does not cover its database moves to the transaction's main database.
    TRecorder moved;
    moved.Link.SetDatabase(&other);
    // other is not among tr's databases, so the link moves to db, tr's default database.
    moved.Link.SetTransaction(&tr);
    EXPECT_EQ(moved.Link.Database(), &db);

    // A transaction that goes leaves a free slot in the database's list, and the next one takes it. These
    // transactions go before the database does.
    TDACTransaction t2(nullptr);
    // tr already holds slot 0 of db's list.
    EXPECT_EQ(db.AddTransaction(&t2), 1);
    {
        TDACTransaction gone(nullptr);
        EXPECT_EQ(db.AddTransaction(&gone), 2);
    }
    // The destroyed transaction leaves a null slot at index 2, which t3 then takes.
    EXPECT_EQ(db.Transactions(2), nullptr);
    TDACTransaction t3(nullptr);
    EXPECT_EQ(db.AddTransaction(&t3), 2);
    db.RemoveTransaction(0);
    EXPECT_EQ(db.Transactions(0), &t2);
    EXPECT_EQ(db.AddTransaction(&t2), 0); // listed already
    // The link's database is db, which was never opened.
    EXPECT_EQ(CodeOf([&] { moved.Link.CheckDatabase(); }), 12);
    TRecorder lonely;
    // A link with no transaction fails this check.
    EXPECT_EQ(CodeOf([&] { lonely.Link.CheckTransaction(); }), 22);
}

TEST(Transaction, ComponentsFreedInAnyOrder) {
    VTEST_REQUIRE_FIREBIRD();
    // Every order of freeing a database, a transaction and a linked owner, with the database connected and the
    // transaction active: nothing may dangle (checked under the address sanitizer).
    const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        // Each order gets a new connection, transaction and owner, and the transaction is active
        // before any of them is freed.
        auto db = Connect(FirstDb());
        auto tr = std::make_unique<TDACTransaction>(nullptr);
        tr->SetDefaultDatabase(db.get());
        auto rec = std::make_unique<TRecorder>();
        rec->Link.SetDatabase(db.get());
        rec->Link.SetTransaction(tr.get());
        tr->StartTransaction();
        for (int which : order) {
            if (which == 0) db.reset();
            if (which == 1) tr.reset();
            if (which == 2) rec.reset();
        }
    }
}
