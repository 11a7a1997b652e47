// A lost connection on a real embedded database: the attachment deleted from MON$ATTACHMENTS by a second one.
// The hook runs once per connect before the error reaches the caller; closing as for a lost connection makes no
// call on the dead statements (a counting binding proves it), ends the transactions quietly and disconnects, and
// the same components work after a reconnect. CheckConnection, and a transaction's failure on a dead database.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"
#include "tests/dataaccess/core/ClientSql.h"
#include "tests/support/FirebirdSandbox.h"

using namespace varenta;
using plat::Integer;

namespace {

const std::string& LostDb() {
    static const std::string path = vtest::FirebirdSandbox::Get().CreateDatabase(
        "lost.fdb", 3, "UTF8", 8192,
        "CREATE TABLE \"TYPE\" (\"KEY\" INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(40));\n"
        "INSERT INTO \"TYPE\" VALUES (1, 'O''Brien \"ü\"');\n"
        "INSERT INTO \"TYPE\" VALUES (2, 'Ёлка');\n"
        "COMMIT;\n");
    return path;
}

const std::string& OtherDb() {
    static const std::string path = vtest::FirebirdSandbox::Get().CreateDatabase("other.fdb");
    return path;
}

// Calls of the client's statement entries, by statement handle, made through a TCountingLibrary.
std::map<isc_stmt_handle, int>& StatementCalls() {
    static std::map<isc_stmt_handle, int> calls;
    return calls;
}

// The client as the core binds it, counting each call of a statement entry under the handle it names.
class TCountingLibrary : public TIBClientLibrary {
public:
    TCountingLibrary() : TIBClientLibrary(DefaultClientLibraryName) { Instance() = this; }
    ~TCountingLibrary() override { Instance() = nullptr; }

    static TCountingLibrary*& Instance() {
        static TCountingLibrary* instance = nullptr;
        return instance;
    }
    void* RealEntry(TClientEntry E) const { return TIBClientLibrary::Entry(E); }

protected:
    void* Entry(TClientEntry E) const override {
        switch (E) {
#define COUNTED(name, at)                                                                                              \
    case TClientEntry::name:                                                                                           \
        return Counted<TClientEntry::name, at>();
            COUNTED(isc_dsql_fetch, 1)
            COUNTED(isc_dsql_free_statement, 1)
            COUNTED(isc_dsql_sql_info, 1)
            COUNTED(isc_dsql_describe, 1)
            COUNTED(isc_dsql_describe_bind, 1)
            COUNTED(isc_dsql_set_cursor_name, 1)
            COUNTED(isc_dsql_prepare, 2)
            COUNTED(isc_dsql_execute, 2)
            COUNTED(isc_dsql_execute2, 2)
#undef COUNTED
        default:
            return TIBClientLibrary::Entry(E);
        }
    }

private:
    // The entry's own signature; At is the position of its statement handle.
    template <TClientEntry E, int At, class Fn> struct TCounter;
    template <TClientEntry E, int At, class R, class... A> struct TCounter<E, At, R (*)(A...)> {
        static R Call(A... Args) {
            if (auto* handle = std::get<At>(std::forward_as_tuple(Args...)); handle && *handle)
                ++StatementCalls()[*handle];
            return reinterpret_cast<R (*)(A...)>(Instance()->RealEntry(E))(Args...);
        }
    };
    template <TClientEntry E, int At> static void* Counted() {
        return reinterpret_cast<void*>(&TCounter<E, At, typename detail::TEntryType<E>::Type>::Call);
    }
};

// Records the hooks' calls; Answer (when not -1) is what DoLostConnect leaves in Actions.
class TRecordingDatabase : public TDACDatabase {
public:
    struct TCall {
        Integer Actions;
        Integer IBErrorCode;
        bool Connected;
    };

    TRecordingDatabase() : TDACDatabase(nullptr) {
        SetName("LostDB");
        SetDBName(LostDb());
        DBParams().Add("user_name=SYSDBA");
        DBParams().Add("lc_ctype=UTF8");
        SetSQLDialect(3);
    }

    std::vector<TCall> Calls;
    Integer Answer = -1;

protected:
    void DoLostConnect(const EDACError& E, Integer& Actions) override {
        Calls.push_back({Actions, E.IBErrorCode, Connected()});
        if (Answer >= 0) Actions = Answer;
    }
};

int AttachmentId(TDACDatabase& db) {
    TDACTransaction tr(nullptr);
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
    int id = vtest::QueryInt(db, tr, "select current_connection from rdb$database");
    tr.Commit();
    return id;
}

// Deletes the attachment's row through a second attachment: its next call fails with "connection shutdown".
void Kill(TDACDatabase& victim, int id) {
    auto killer = vtest::MakeDatabase(victim.DBName(), "KILLER");
    killer->Open();
    auto tr = vtest::StartedTransaction(*killer);
    vtest::ExecSql(*killer, *tr, "delete from mon$attachments where mon$attachment_id = " + std::to_string(id));
    tr->Commit();
    killer->Close();
}

void Kill(TDACDatabase& victim) {
    Kill(victim, AttachmentId(victim));
}

struct TStatements {
    explicit TStatements(TDACDatabase& Db) {
        Tr.SetName("TR");
        Tr.SetDefaultDatabase(&Db);
        for (TDACQuery* q : {&Select, &Insert, &Fresh}) {
            q->SetDatabase(&Db);
            q->SetTransaction(&Tr);
        }
        Select.SetName("SelectQ");
        Select.SetSQLText("select \"KEY\", TXT from \"TYPE\" order by \"KEY\"");
        Insert.SetName("InsertQ");
        Insert.SetSQLText("update or insert into \"TYPE\" (\"KEY\", TXT) values (:\"KEY\", :TXT)");
        Fresh.SetName("FreshQ");
        Fresh.SetSQLText("select count(*) from \"TYPE\"");
    }

    // The select open on its first row, the insert run once, the fresh statement never prepared.
    void Use() {
        if (!Tr.Active()) Tr.StartTransaction();
        Select.ExecQuery();
        Insert.ParamByName("KEY").SetAsInteger(3);
        Insert.ParamByName("TXT").SetAsString("it's \"new\"");
        Insert.ExecQuery();
    }

    TDACTransaction Tr{nullptr};
    TDACQuery Select{nullptr};
    TDACQuery Insert{nullptr};
    TDACQuery Fresh{nullptr};
};

// The caller's error of Fn, which must be an EDACInterBaseError.
template <class Fn> EDACInterBaseError InterBaseErrorOf(Fn fn) {
    try {
        fn();
    } catch (const EDACInterBaseError& e) {
        return e;
    }
    ADD_FAILURE() << "no EDACInterBaseError";
    return EDACInterBaseError(0, nullptr, "", "");
}

constexpr Integer kShutdown = 335544856;

} // namespace

TEST(LostConnection, EachFailingCallRunsTheHookOnceThenRaises) {
    VTEST_REQUIRE_FIREBIRD();
    struct TCase {
        const char* What;
        std::function<void(TStatements&, TDACDatabase&)> Fail;
        const char* Sender;
    };
    const TCase cases[] = {
        {"execute of a prepared statement", [](TStatements& s, TDACDatabase&) { s.Insert.ExecQuery(); }, "InsertQ"},
        {"prepare of a fresh statement", [](TStatements& s, TDACDatabase&) { s.Fresh.ExecQuery(); }, "FreshQ"},
        {"fetch of an open cursor", [](TStatements& s, TDACDatabase&) { s.Select.Next(); }, "SelectQ"},
        {"database information", [](TStatements&, TDACDatabase& db) { db.PageSize(); }, "LostDB"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TRecordingDatabase db;
        db.Open();
        TStatements s(db);
        s.Use();
        Kill(db);
        EDACInterBaseError e = InterBaseErrorOf([&] { c.Fail(s, db); });
        EXPECT_EQ(e.IBErrorCode, kShutdown);
        EXPECT_EQ(e.SQLCode, -902);
        ASSERT_NE(e.Sender, nullptr);
        auto* sender = dynamic_cast<plat::TComponent*>(e.Sender);
        ASSERT_NE(sender, nullptr);
        EXPECT_EQ(sender->Name(), c.Sender);
        // Once, while still connected, with the error the caller gets.
        ASSERT_EQ(db.Calls.size(), 1u);
        EXPECT_EQ(db.Calls[0].Actions, 0);
        EXPECT_EQ(db.Calls[0].IBErrorCode, kShutdown);
        EXPECT_TRUE(db.Calls[0].Connected);
        EXPECT_FALSE(db.Connected());
        EXPECT_FALSE(s.Tr.Active());
    }
}

TEST(LostConnection, NoCallReachesTheDeadStatementsAndAReconnectWorks) {
    VTEST_REQUIRE_FIREBIRD();
    TRecordingDatabase db;
    db.SetClientLibrary(std::make_shared<TCountingLibrary>());
    db.Open();
    TStatements s(db);
    s.Use();
    ASSERT_TRUE(s.Select.Open());
    ASSERT_TRUE(s.Insert.Prepared());
    isc_stmt_handle select = s.Select.Handle();
    isc_stmt_handle insert = s.Insert.Handle();
    Kill(db);
    StatementCalls().clear();

    EDACInterBaseError e = InterBaseErrorOf([&] { s.Insert.ExecQuery(); });
    EXPECT_EQ(e.IBErrorCode, kShutdown);
    EXPECT_EQ(db.Calls.size(), 1u);
    // The failing execute alone: neither the select's close nor any free of either statement.
    EXPECT_EQ(StatementCalls()[insert], 1);
    EXPECT_EQ(StatementCalls()[select], 0);
    for (TDACQuery* q : {&s.Select, &s.Insert}) {
        EXPECT_FALSE(q->Open());
        EXPECT_FALSE(q->Prepared());
        EXPECT_EQ(q->Handle(), 0u);
    }
    // The forced commit failed without a word, and the database is closed.
    EXPECT_FALSE(s.Tr.Active());
    EXPECT_EQ(s.Tr.State(), TDACTransaction::tsIdle);
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(db.Handle(), 0u);

    // The same components on a new attachment; the insert of the dead one never reached the server.
    db.Open();
    s.Tr.StartTransaction();
    s.Select.ExecQuery();
    EXPECT_EQ(s.Select.FieldByName("KEY").AsInteger(), 1);
    EXPECT_EQ(s.Select.FieldByName("TXT").AsString(), "O'Brien \"ü\"");
    s.Fresh.ExecQuery();
    EXPECT_EQ(s.Fresh.Fields(0).AsInteger(), 2);
    s.Insert.ParamByName("KEY").SetAsInteger(3);
    s.Insert.ParamByName("TXT").SetAsString("Ёлка \"3\"");
    s.Insert.ExecQuery();
    s.Tr.Rollback();
    EXPECT_EQ(db.Calls.size(), 1u);
    db.Close();
}

TEST(LostConnection, ActionsDecideTheClosingAndTheHookRunsOncePerConnect) {
    VTEST_REQUIRE_FIREBIRD();
    struct TCase {
        Integer Answer;
        bool StaysConnected;
    };
    for (TCase c : {TCase{0, false}, TCase{1, false}, TCase{2, true}, TCase{3, false}}) {
        SCOPED_TRACE(c.Answer);
        TRecordingDatabase db;
        db.Answer = c.Answer;
        db.Open();
        TStatements s(db);
        s.Use();
        Kill(db);
        EXPECT_EQ(InterBaseErrorOf([&] { s.Select.Next(); }).IBErrorCode, kShutdown);
        EXPECT_EQ(db.Connected(), c.StaysConnected);
        EXPECT_EQ(s.Tr.Active(), c.StaysConnected);
        // A second failure on the same dead connection reports nothing more.
        if (c.StaysConnected) {
            EXPECT_EQ(InterBaseErrorOf([&] { s.Insert.ExecQuery(); }).IBErrorCode, kShutdown);
        }
        EXPECT_EQ(db.Calls.size(), 1u);
        // Left open, it closes as for a lost connection on request, and says nothing.
        db.CloseAsLost();
        EXPECT_FALSE(db.Connected());
        EXPECT_FALSE(s.Tr.Active());
        db.CloseAsLost();

        // A new connect reports the next loss again.
        db.Open();
        s.Use();
        Kill(db);
        EXPECT_EQ(InterBaseErrorOf([&] { s.Fresh.ExecQuery(); }).IBErrorCode, kShutdown);
        ASSERT_EQ(db.Calls.size(), 2u);
        EXPECT_EQ(db.Calls[1].Actions, 0);
        db.CloseAsLost();
    }
}

TEST(LostConnection, CheckConnectionRaisesOnADeadConnectionOnly) {
    VTEST_REQUIRE_FIREBIRD();
    TRecordingDatabase db;
    EXPECT_EQ(vtest::ClientCodeOf([&] { db.CheckConnection(); }), 12);
    db.Open();
    db.CheckConnection();
    Kill(db);
    try {
        db.CheckConnection();
        ADD_FAILURE() << "no error";
    } catch (const EDACInterBaseError& e) {
        EXPECT_EQ(e.IBErrorCode, kShutdown);
        EXPECT_EQ(e.Sender, &db);
    }
    // It reports nothing itself.
    EXPECT_TRUE(db.Calls.empty());
    EXPECT_TRUE(db.Connected());
    db.CloseAsLost();
    EXPECT_FALSE(db.Connected());
    db.Open();
    db.CheckConnection();
    db.Close();
}

TEST(LostConnection, TransactionFailureHandlesEachDeadDatabase) {
    VTEST_REQUIRE_FIREBIRD();
    TRecordingDatabase lost;
    lost.Open();
    TRecordingDatabase live;
    live.SetName("LiveDB");
    live.SetDBName(OtherDb());
    live.Open();
    TDACTransaction tr(nullptr);
    tr.SetName("TR2");
    tr.SetDefaultDatabase(&lost);
    tr.AddDatabase(&live);
    tr.StartTransaction();
    vtest::ExecSql(lost, tr, "update \"TYPE\" set TXT = TXT where \"KEY\" = 1");
    Kill(lost);

    EDACInterBaseError e = InterBaseErrorOf([&] { tr.Commit(); });
    EXPECT_EQ(e.Sender, &tr);
    EXPECT_TRUE(e.StatusCodes.size() > 0);
    ASSERT_EQ(lost.Calls.size(), 1u);
    EXPECT_EQ(lost.Calls[0].Actions, 0);
    EXPECT_EQ(lost.Calls[0].IBErrorCode, kShutdown);
    EXPECT_TRUE(live.Calls.empty());
    EXPECT_FALSE(lost.Connected());
    EXPECT_TRUE(live.Connected());
    EXPECT_FALSE(tr.Active());

    // Both work again in one transaction.
    lost.Open();
    tr.StartTransaction();
    EXPECT_EQ(vtest::QueryInt(lost, tr, "select count(*) from \"TYPE\""), 2);
    EXPECT_EQ(vtest::QueryInt(live, tr, "select count(*) from rdb$database"), 1);
    tr.Commit();

    // Starting a transaction over a dead database is a transaction call too.
    Kill(lost);
    EXPECT_EQ(InterBaseErrorOf([&] { tr.StartTransaction(); }).Sender, &tr);
    EXPECT_EQ(lost.Calls.size(), 2u);
    EXPECT_FALSE(lost.Connected());
    EXPECT_TRUE(live.Calls.empty());
    live.Close();
}
