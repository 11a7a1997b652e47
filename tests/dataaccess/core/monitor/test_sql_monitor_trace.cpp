// What connections, transactions and statements on a real database send to an attached SQL monitor, and that
// nothing is formatted while none is attached.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/monitor/SQLMonitor.h"
#include "dataaccess/core/statement/Query.h"
#include "platform/system.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/Process.h"
#include "tests/support/SqlMonitorReader.h"

using namespace varenta;
using namespace std::chrono_literals;
using vtest::SqlMonitorMessage;
using vtest::SqlMonitorReader;

namespace {

constexpr auto kLong = 20s;
constexpr unsigned kAllKinds = 0x1F;
constexpr unsigned kExecuteBit = 1u << tkExecute;

const std::string& Header() {
    static const std::string h = "\r\n[Application: " + plat::ApplicationExeName() + "]\r\n";
    // Built once per process and compared against the start of every received message, so it holds
    // one run's executable name.
    return h;
}

// What one run sends: texts expected whole, and texts that end in a number the run cannot know (tick counts).
struct Expected {
    std::vector<std::string> whole;
    std::vector<std::string> withTicks;
};

class SqlMonitorTraceTest : public ::testing::Test {
protected:
    // Runs once per suite; the non-empty path check keeps the database from being created a second
    // time, and when Firebird is unavailable nothing is created and SetUp's requirement then stops
    // each test.
    static void SetUpTestSuite() {
        if (!path_.empty() || !vtest::RequireFirebird()) return;
        path_ = vtest::FirebirdSandbox::Get().CreateDatabase(
            "monitor.fdb", 3, "UTF8", 8192,
            "create table T (ID integer not null, KEY varchar(40), DATA blob sub_type text);\n"
            "create index T_ID on T (ID);\n"
            "insert into T (ID, KEY) values (1, 'one');\n"
            "insert into T (ID, KEY) values (2, 'two');\n"
            "insert into T (ID, KEY) values (3, 'three');\n");
    }

    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        static int n = 0;
        // The process id and a running count give each test its own channel name, so parallel
        // processes and successive tests never read each other's messages.
        prefix_ = "vtmontr." + std::to_string(getpid()) + "." + std::to_string(++n) + ".";
        // The 200 set here is put back to 1000 in TearDown, so later suites keep the other wait
        // step.
        SetSqlMonitorWaitStep(200);
        SetSqlMonitorChannelPrefix(prefix_);
        form_ = std::make_unique<plat::TComponent>(nullptr);
        form_->SetName("Form1");
        // The database, transaction and query are constructed with form_ as owner and are never
        // deleted here, so they live until form_ is reset in TearDown.
        db_ = new TDACDatabase(form_.get());
        db_->SetName("DB1");
        db_->SetDBName(path_);
        db_->DBParams().Add("user_name=SYSDBA");
        db_->DBParams().Add("lc_ctype=UTF8");
        db_->SetSQLDialect(3);
        tr_ = new TDACTransaction(form_.get());
        tr_->SetName("Transaction1");
        tr_->SetDefaultDatabase(db_);
        query_ = new TDACQuery(form_.get());
        query_->SetName("Query1");
        query_->SetDatabase(db_);
        query_->SetTransaction(tr_);
    }

    void TearDown() override {
        // Destroying the components first lets their closing traffic still go to this test's
        // channel; the prefix then moves to an idle name so nothing later writes to the channel
        // being unlinked.
        form_.reset();
        SetSqlMonitorChannelPrefix(prefix_ + "idle.");
        vtest::UnlinkSqlMonitorChannel(prefix_);
        SetSqlMonitorWaitStep(1000);
    }

    void Run(const std::string& sql) {
        query_->SetSQLText(sql);
        query_->ExecQuery();
    }

    // Rows 1 and 2 change for good (the commit); row 3 stays as made. Connect, transactions ended every way, a select
    // with its fetches, an update, a null and a blob parameter, a failing execute, and the disconnect.
    Expected RunEveryKind() {
        Expected e;
        // Asking for the hook here creates it before Open, which is why the connect is expected in
        // the trace, unlike the test where the connection opens first.
        EXPECT_NE(SqlTraceHook(), nullptr);
        db_->Open();
        e.whole.push_back("DB1: [Connect]");

        tr_->StartTransaction();
        // The id is read while this transaction is active, because the start message carries it.
        const std::string id = std::to_string(tr_->TransactionID());
        e.whole.push_back("Transaction1: [Start transaction](" + id + ")");
        query_->SetSQLText("select ID from T where ID = :P");
        query_->ParamByName("P").SetAsInteger(1);
        query_->ExecQuery();
        // The plan text is only known after the execute, so the expected prepare message is built
        // from the query afterwards.
        e.whole.push_back("\r\nQuery1: [Prepare] select ID from T where ID = :P\r\n  Plan: " + query_->Plan());
        e.whole.push_back("Query1: [Fetch] \r\nID = 1");
        // This and every other execute text go in withTicks because each ends in a tick count that
        // varies between runs.
        e.withTicks.push_back("Query1: [Execute] " + query_->ProcessedSQL() + "\r\n  P = '1'\r\nExecute tick count ");
        // The single matching row has been fetched, so this next call reaches end of file and
        // produces the second fetch message.
        EXPECT_EQ(query_->Next(), nullptr);
        e.whole.push_back("Query1: [Fetch] \r\n  End of file reached");
        query_->Close();

        query_->ParamByName("P").SetIsNull(true);
        query_->ExecQuery();
        e.withTicks.push_back("Query1: [Execute] " + query_->ProcessedSQL() +
                              "\r\n  P = <NULL>\r\nExecute tick count ");
        query_->Close();

        query_->SetSQLText("update T set KEY = :K where ID < :M");
        // The apostrophe appears unescaped inside the quoted value in the expected text below, so
        // parameter values are not quoted SQL-style.
        query_->ParamByName("K").SetAsString("O'Brien \xC3\xBC");
        query_->ParamByName("M").SetAsInteger(3);
        query_->ExecQuery();
        e.withTicks.push_back("Query1: [Execute] " + query_->ProcessedSQL() +
                              "\r\n  K = 'O'Brien \xC3\xBC'\r\n  M = '3'\r\nRows Affected:  2\r\nExecute tick count ");

        query_->SetSQLText("insert into T (ID, DATA) values (:I, :D)");
        query_->ParamByName("I").SetAsInteger(10);
        query_->ParamByName("D").SetAsString("a blob's text");
        query_->ExecQuery();
        // The blob id exists only after the execute wrote the blob, so it is read from the
        // parameter afterwards and put into the expected text.
        ISC_QUAD blob = query_->ParamByName("D").AsQuad();
        e.withTicks.push_back("Query1: [Execute] " + query_->ProcessedSQL() +
                              "\r\n  I = '10'\r\n  D = <BLOB> (BLOB_ID=" + std::to_string(blob.gds_quad_high) + "," +
                              std::to_string(blob.gds_quad_low) + ")\r\nRows Affected:  1\r\nExecute tick count ");

        // Dividing by the zero parameter makes the server refuse the execute; that failure text,
        // prefixed with the owner-qualified "Form1.Query1" rather than "Query1", is expected whole
        // with no tick count.
        query_->SetSQLText("update T set ID = ID / :Z");
        query_->ParamByName("Z").SetAsInteger(0);
        std::string failure;
        try {
            query_->ExecQuery();
        } catch (const EDACError& error) {
            failure = error.Message;
        }
        EXPECT_FALSE(failure.empty()) << "the failed execute's exception must reach the caller";
        e.whole.push_back("Form1.Query1: [Execute] " + failure);

        // Captured before Commit because the commit message carries the id of the transaction it
        // ends.
        std::string ending = std::to_string(tr_->TransactionID());
        tr_->Commit();
        e.whole.push_back("Transaction1: [Commit (Hard commit)](" + ending + ")");
        tr_->StartTransaction();
        e.whole.push_back("Transaction1: [Start transaction](" + std::to_string(tr_->TransactionID()) + ")");
        // Both retaining endings keep the transaction open, so each is followed by another ending;
        // the plain Rollback comes last because it ends the transaction for good.
        const struct {
            void (TDACTransaction::*end)();
            const char* text;
        } ends[] = {
            {&TDACTransaction::CommitRetaining, "Commit retaining (Soft commit)"},
            {&TDACTransaction::RollbackRetaining, "Rollback retaining (Soft rollback)"},
            {&TDACTransaction::Rollback, "Rollback"},
        };
        for (const auto& end : ends) {
            // Read before each call so the message is matched against the id the ending applied
            // to.
            ending = std::to_string(tr_->TransactionID());
            (tr_->*end.end)();
            e.whole.push_back("Transaction1: [" + std::string(end.text) + "](" + ending + ")");
        }
        db_->Close();
        e.whole.push_back("DB1: [Disconnect]");
        return e;
    }

    // Every message must start with the header; a message shorter than the header yields an empty
    // body instead of throwing. Whole texts must match exactly, and each withTicks text must be
    // followed by at least one character, all of them digits. For example "...Execute tick count
    // 17" matches, while "...Execute tick count " or "...count 17ms" do not. The last message must
    // be the disconnect.
    static void CheckReceived(const Expected& e, const std::vector<std::string>& messages, const std::string& header) {
        std::vector<std::string> bodies;
        for (const std::string& m : messages) {
            EXPECT_TRUE(m.starts_with(header)) << m;
            bodies.push_back(m.substr(std::min(header.size(), m.size())));
        }
        for (const std::string& text : e.whole)
            EXPECT_NE(std::find(bodies.begin(), bodies.end(), text), bodies.end()) << "missing: " << text;
        for (const std::string& head : e.withTicks) {
            bool found = std::any_of(bodies.begin(), bodies.end(), [&](const std::string& b) {
                return b.starts_with(head) && b.size() > head.size() &&
                       std::all_of(b.begin() + static_cast<std::ptrdiff_t>(head.size()), b.end(), ::isdigit);
            });
            EXPECT_TRUE(found) << "missing: " << head << "<ticks>";
        }
        ASSERT_FALSE(bodies.empty());
        EXPECT_EQ(bodies.back(), "DB1: [Disconnect]");
    }

    static std::vector<std::string> Texts(const std::vector<SqlMonitorMessage>& messages) {
        std::vector<std::string> out;
        for (const SqlMonitorMessage& m : messages) out.push_back(m.text);
        return out;
    }

    // Substring match, so the header in front of every text does not hide a match.
    static bool Holds(const std::vector<SqlMonitorMessage>& messages, const std::string& text) {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const SqlMonitorMessage& m) { return m.text.find(text) != std::string::npos; });
    }

    // Shared by every test in the suite and filled in only by SetUpTestSuite.
    static inline std::string path_;
    std::string prefix_;
    std::unique_ptr<plat::TComponent> form_;
    TDACDatabase* db_ = nullptr;
    TDACTransaction* tr_ = nullptr;
    TDACQuery* query_ = nullptr;
};

TEST_F(SqlMonitorTraceTest, WithoutAMonitorNothingIsFormattedOrQueued) {
    TDACSQLMonitorHook* hook = SqlTraceHook();
    // FormattedCount is read as a process-wide counter, so the check below compares it before and
    // after rather than against zero.
    const std::uint64_t formatted = TDACSQLMonitorHook::FormattedCount();
    db_->Open();
    tr_->StartTransaction();
    query_->SetSQLText("select ID, KEY from T where ID = :P");
    for (int i = 0; i < 100; ++i) {
        // i % 3 cycles the parameter through IDs 1, 2 and 3, the three rows the suite's script
        // inserts.
        query_->ParamByName("P").SetAsInteger(1 + i % 3);
        query_->ExecQuery();
        while (query_->Next()) {
        }
        query_->Close();
    }
    tr_->Commit();
    db_->Close();
    // Equal counts mean a hundred executes with their fetches formatted no message at all while no
    // monitor was attached.
    EXPECT_EQ(TDACSQLMonitorHook::FormattedCount(), formatted);
    EXPECT_EQ(hook->Pending(), 0u);
    EXPECT_FALSE(hook->WriterRunning());
}

TEST_F(SqlMonitorTraceTest, ThreadMonitorReceivesEveryKind) {
    SqlMonitorReader monitor(prefix_);
    // kAllKinds has the five low bits set, and it is passed here as the attach mask meant to cover
    // every kind of message.
    monitor.Attach(kAllKinds);
    monitor.Start();
    Expected e = RunEveryKind();
    // The disconnect is the last message RunEveryKind causes, so waiting for it means everything
    // else has arrived or never will.
    ASSERT_TRUE(monitor.WaitFor([](const auto& m) { return Holds(m, "DB1: [Disconnect]"); }, kLong));
    CheckReceived(e, Texts(monitor.Messages()), Header());
}

TEST_F(SqlMonitorTraceTest, PeerProcessMonitorReceivesEveryKind) {
    // The peer program gets the channel prefix, the disconnect text and 20000, which is kLong in
    // milliseconds.
    vtest::ChildProcess peer({MONITOR_PEER, "monitor", prefix_, "DB1: [Disconnect]", "20000"});
    // The peer must be attached before the run starts, or the connect would go unseen.
    ASSERT_TRUE(peer.WaitForLine("ready", kLong));
    Expected e = RunEveryKind();
    vtest::ProcessResult result = peer.Wait(kLong);
    ASSERT_EQ(result.exitCode, 0) << result.out;

    // "MSG kind chunks length", a line break, the bytes, a line break.
    std::vector<std::string> texts;
    std::size_t at = 0;
    while (at < result.out.size()) {
        // Only the header line is split on a line break; the body is taken by its declared length,
        // so the CR/LF pairs inside a message do not break the parse.
        std::size_t eol = result.out.find('\n', at);
        ASSERT_NE(eol, std::string::npos);
        std::istringstream line(result.out.substr(at, eol - at));
        std::string tag;
        int kind = 0, chunks = 0;
        std::size_t length = 0;
        line >> tag >> kind >> chunks >> length;
        ASSERT_EQ(tag, "MSG");
        texts.push_back(result.out.substr(eol + 1, length));
        // Skips the header line, the body bytes and the line break that follows them.
        at = eol + 1 + length + 1;
    }
    CheckReceived(e, texts, Header());
}

TEST_F(SqlMonitorTraceTest, KindFlagsSelectWhatIsSentAndServiceTextsComeFromTheHook) {
    SqlMonitorReader monitor(prefix_);
    // Every kind is selected except execute, so execute messages must be absent while fetches
    // still arrive.
    monitor.Attach(kAllKinds & ~kExecuteBit);
    monitor.Start();
    TDACSQLMonitorHook* hook = SqlTraceHook();
    db_->Open();
    tr_->StartTransaction();
    query_->SetSQLText("select KEY from T where ID = 3");
    query_->ExecQuery();
    const std::string id = std::to_string(tr_->TransactionID());
    plat::TComponent service(nullptr);
    service.SetName("Service1");
    // Service and savepoint messages are produced by calling the hook directly; the service
    // component exists only on the stack for these calls.
    hook->ServiceAttach(&service);
    hook->ServiceQuery(&service);
    hook->ServiceStart(&service);
    hook->ServiceDetach(&service);
    hook->SavePoint(tr_, "SP 1", TSavePointAction::spSet);
    hook->SavePoint(tr_, "SP 1", TSavePointAction::spRollBack);
    hook->SavePoint(tr_, "SP 1", TSavePointAction::spRelease);
    tr_->Commit();
    db_->Close();
    ASSERT_TRUE(monitor.WaitFor([](const auto& m) { return Holds(m, "DB1: [Disconnect]"); }, kLong));

    std::vector<std::string> bodies;
    for (const SqlMonitorMessage& m : monitor.Messages()) {
        EXPECT_NE(m.kind, tkExecute) << m.text;
        // Assumes every message starts with the header, which the other tests check.
        bodies.push_back(m.text.substr(Header().size()));
    }
    for (const std::string& text : {
             std::string("Query1: [Fetch] \r\nKEY = three"),
             std::string("Service1: [Attach]"),
             std::string("Service1: [Query]"),
             std::string("Service1: [Start]"),
             std::string("Service1: [Detach]"),
             "Transaction1: Transaction(" + id + ") - [SetSavePoint(\"SP 1\")]",
             "Transaction1: Transaction(" + id + ") - [RollBackToSavePoint(\"SP 1\")]",
             "Transaction1: Transaction(" + id + ") - [ReleaseSavePoint(\"SP 1\")]",
         })
        EXPECT_NE(std::find(bodies.begin(), bodies.end(), text), bodies.end()) << "missing: " << text;
}

TEST_F(SqlMonitorTraceTest, ConnectBeforeTheHookAndTransactionsWithoutDefaultDatabaseAreNotTraced) {
    SqlMonitorReader monitor(prefix_);
    monitor.Attach(kAllKinds);
    monitor.Start();
    // Only the monitor exists here; the hook has not been created yet, so this connect sends
    // nothing.
    db_->Open(); // no hook yet: only statements make it
    tr_->StartTransaction();
    auto loose = std::make_unique<TDACTransaction>(nullptr);
    loose->SetName("Loose");
    // AddDatabase leaves Loose without a default database, which is what keeps its start and
    // commit out of the trace.
    loose->AddDatabase(db_);
    Run("select ID from T where ID = 3");
    // The statement run above created the hook, so Loose starts and commits while a hook exists
    // and is still not traced.
    ASSERT_NE(ExistingSqlTraceHook(), nullptr);
    loose->StartTransaction();
    loose->Commit();
    loose.reset();
    db_->Close();
    ASSERT_TRUE(monitor.WaitFor([](const auto& m) { return Holds(m, "DB1: [Disconnect]"); }, kLong));
    for (const SqlMonitorMessage& m : monitor.Messages()) {
        EXPECT_EQ(m.text.find("[Connect]"), std::string::npos);
        EXPECT_EQ(m.text.find("Loose"), std::string::npos);
    }
}

TEST_F(SqlMonitorTraceTest, AfterUnloadStatementsTraceNothingAndStillWork) {
    SqlMonitorReader monitor(prefix_);
    monitor.Attach(kAllKinds);
    monitor.Start();
    db_->Open();
    tr_->StartTransaction();
    Run("select ID from T where ID = 1");
    // Waiting for one execute proves tracing worked before the unload, so the later unchanged
    // count is not just a silent channel.
    ASSERT_TRUE(monitor.WaitFor([](const auto& m) { return Holds(m, "[Execute]"); }, kLong));
    tr_->Commit();

    // Finalizing the units removes the hook; the statements below must still run and return data
    // without it.
    plat::FinalizeUnits();
    EXPECT_EQ(SqlTraceHook(), nullptr);
    const std::size_t before = monitor.Messages().size();
    db_->Open();
    tr_->StartTransaction();
    EXPECT_NO_THROW(Run("select KEY from T where ID = 3"));
    EXPECT_EQ(query_->FieldByName("KEY").AsString(), "three");
    tr_->Commit();
    db_->Close();
    // Units are initialized again so later tests find the hook mechanism restored.
    plat::InitializeUnits();
    // Gives the reader time to take in any message sent after the unload before the count is
    // compared.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(monitor.Messages().size(), before);
}

} // namespace
