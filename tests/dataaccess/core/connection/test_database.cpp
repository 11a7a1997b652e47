// TDACDatabase on real embedded databases: connect and information, failed attach, dialect, parameter lines,
// login, time-outs, streaming, signals and the disconnect handlers.
#include <gtest/gtest.h>

#include <cmath>

#include <csignal>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/client/ParamBlocks.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/LoginDialog.h"
#include "dataaccess/core/connection/Transaction.h"
#include "platform/hostui.h"
#include "platform/streaming.h"
#include "platform/streams.h"
#include "platform/system.h"
#include "tests/dataaccess/core/ClientSql.h"
#include "tests/support/FakeClockTest.h"
#include "tests/support/FirebirdSandbox.h"

using namespace varenta;
using plat::TNotifyEvent;
using plat::TObject;

namespace {

// The path is a function-local static, so the sandbox creates this file once, on the first call,
// and every later test in the process shares it. Dialect 3 and page size 8192 here are the values
// that the connect, dialect and time-out tests assert.
const std::string& MainDb() {
    static const std::string path = vtest::FirebirdSandbox::Get().CreateDatabase(
        "main.fdb", 3, "UTF8", 8192, "CREATE TABLE \"TYPE\" (\"KEY\" INTEGER, TXT VARCHAR(40));");
    return path;
}

// Created once with dialect 1. DialectFollowsTheDatabase uses it to show SQLDialect moving from
// its default of 3 to the file's own dialect.
const std::string& Dialect1Db() {
    static const std::string path = vtest::FirebirdSandbox::Get().CreateDatabase("dialect1.fdb", 1);
    return path;
}

using vtest::ClientCodeOf;
using vtest::ErrorOf;

// Wraps vtest::MakeDatabase so that the tests name only the file.
std::unique_ptr<TDACDatabase> MakeDb(const std::string& path) {
    return vtest::MakeDatabase(path);
}

// Counts the events it gets.
class TCounter : public TObject {
public:
    // Matches the TNotifyEvent handler shape and ignores the sender; each call adds one to Hits.
    void Hit(TObject*) { ++Hits; }
    int Hits = 0;
};

// Host hooks put back at the end of a test.
class THooksGuard {
public:
    // Copies the host hooks on construction and restores them in the destructor. The destructor
    // still runs when an ASSERT_* returns early, so hooks replaced by SetHostHooks never reach
    // later tests.
    THooksGuard() : saved_(plat::GetHostHooks()) {}
    ~THooksGuard() { plat::SetHostHooks(saved_); }

private:
    plat::THostHooks saved_;
};

} // namespace

// OnConnect and the AfterConnect listeners each fire once per Open. The information getters answer
// from the live attachment.
TEST(Database, ConnectAnswersTheServersFacts) {
    VTEST_REQUIRE_FIREBIRD();
    auto db = MakeDb(MainDb());
    TCounter onConnect, listener;
    db->OnConnect = TNotifyEvent(&onConnect, &TCounter::Hit);
    db->AfterConnectListeners().Add(TNotifyEvent(&listener, &TCounter::Hit));
    db->Open();
    ASSERT_TRUE(db->Connected());
    EXPECT_EQ(db->PageSize(), 8192);
    EXPECT_EQ(db->ODSMajorVersion(), 12);
    EXPECT_EQ(db->ODSMinorVersion(), 0);
    EXPECT_EQ(db->DBSQLDialect(), 3);
    EXPECT_EQ(db->Version(), "LI-V6.3.11.33637 Firebird 3.0");
    EXPECT_FALSE(db->IsRemoteConnect());
    // the embedded server runs on this clock: the difference is what the round trip takes
    EXPECT_LT(std::abs(db->ServerTimeDifference()), 1.0 / 1440);
    EXPECT_EQ(onConnect.Hits, 1);
    EXPECT_EQ(listener.Hits, 1);

    // The same file through a second component of this process.
    auto second = MakeDb(MainDb());
    second->Open();
    EXPECT_EQ(second->PageSize(), 8192);

    db->SetCachedConnectionValue(5);
    db->Close();
    EXPECT_FALSE(db->Connected());
    // Set again after the close, the cached value is still reset to -1 by a Close on a component
    // that is no longer connected.
    db->SetCachedConnectionValue(5);
    db->Close(); // closed already: only the cached value goes
    EXPECT_EQ(db->CachedConnectionValue(), -1);

    // OnConnect fires once per Open: 1 from the first connect plus 100 here gives 101.
    for (int i = 0; i < 100; ++i) {
        db->Open();
        db->Close();
    }
    EXPECT_EQ(onConnect.Hits, 101);
}

// The error names the component first ("DB1:"), then the server's status lines, each ended by
// \r\n. Sender is the component, and the handle stays 0.
TEST(Database, FailedAttachReportsTheServerAndStaysUsable) {
    VTEST_REQUIRE_FIREBIRD();
    std::string missing = vtest::FirebirdSandbox::Get().Root() + "/missing.fdb";
    auto db = MakeDb(missing);
    try {
        db->Open();
        FAIL() << "attached a missing file";
    } catch (const EDACInterBaseError& e) {
        EXPECT_EQ(e.SQLCode, -902);
        EXPECT_EQ(e.IBErrorCode, 335544344);
        EXPECT_EQ(e.Message, "DB1:\r\nUnsuccessful execution caused by a system error that precludes successful "
                             "execution of subsequent statements.I/O error during \"open\" operation for file \"" +
                                 missing + "\".\r\nError while trying to open file.\r\nNo such file or directory.\r\n");
        EXPECT_EQ(e.Sender, db.get());
    }
    EXPECT_EQ(db->Handle(), 0u);
    EXPECT_FALSE(db->Connected());
    // A client error right after the failed call carries the call's code.
    db->SetDBName("");
    try {
        db->Open();
    } catch (const EDACClientError& e) {
        EXPECT_EQ(e.SQLCode, 14);
        EXPECT_EQ(e.IBErrorCode, 335544344);
    }
    // The component attaches once the name is valid again, so the failed attach left nothing
    // half-open.
    db->SetDBName(MainDb());
    db->Open();
    EXPECT_TRUE(db->Connected());
}

// Before Open, SQLDialect reports the default 3. After Open it follows the file's dialect 1, and
// IgnoreNameCase is set.
TEST(Database, DialectFollowsTheDatabase) {
    VTEST_REQUIRE_FIREBIRD();
    auto old = MakeDb(Dialect1Db());
    EXPECT_EQ(old->SQLDialect(), 3);
    old->Open();
    EXPECT_EQ(old->DBSQLDialect(), 1);
    EXPECT_EQ(old->SQLDialect(), 1);
    EXPECT_TRUE(old->IgnoreNameCase());

    EXPECT_EQ(ErrorOf([&] { old->SetSQLDialect(0); }), "SQL Dialect invalid");
    auto db = MakeDb(MainDb());
    db->Open();
    // An out-of-range dialect raises client code 61 and leaves the value at 3. Dialect 2 is
    // accepted on a dialect-3 database.
    EXPECT_EQ(ClientCodeOf([&] { db->SetSQLDialect(4); }), 61);
    EXPECT_EQ(db->SQLDialect(), 3);
    db->SetSQLDialect(2);
    EXPECT_EQ(db->SQLDialect(), 2);
}

// While connected, changing DBParams, DBName or LibraryName, or calling Open again, raises client
// code 13.
TEST(Database, ParameterLines) {
    VTEST_REQUIRE_FIREBIRD();
    auto db = MakeDb(MainDb());
    db->Open();
    // The change is made, then refused; the next connect uses it.
    EXPECT_EQ(ClientCodeOf([&] { db->DBParams().SetStrings(0, "user_name=Somebody"); }), 13);
    EXPECT_EQ(db->DBParams()[0], "user_name=Somebody");
    EXPECT_EQ(ClientCodeOf([&] { db->SetDBName("other.fdb"); }), 13);
    EXPECT_EQ(ClientCodeOf([&] { db->SetLibraryName("other.so"); }), 13);
    EXPECT_EQ(ClientCodeOf([&] { db->Open(); }), 13);
    db->Close();
    db->Open();
    TDACTransaction tr(nullptr);
    tr.SetDefaultDatabase(db.get());
    tr.StartTransaction();
    // The server upper-cases the unquoted user name, so the new line is in use once the query
    // finds 'SOMEBODY'.
    EXPECT_EQ(vtest::QueryInt(*db, tr, "select count(*) from rdb$database where current_user = 'SOMEBODY'"), 1);
    tr.Commit();
    db->Close();

    // ConnectParams reads lines with or without the isc_dpb_ prefix, and lc_ctype answers CharSet.
    db->DBParams().SetText("isc_dpb_user_name=ADMIN\r\npassword_enc=x\r\nlc_ctype=WIN1251");
    EXPECT_EQ(db->ConnectParams().UserName(), "ADMIN");
    EXPECT_EQ(db->ConnectParams().CharSet(), "WIN1251");
    // Whole names only: "password" is not "password_enc".
    EXPECT_EQ(db->IndexOfDBParam("password"), -1);
    EXPECT_EQ(db->ConnectParams().Password(), "");
    // No line is named exactly password, so the setter appends one. Text ends every line with
    // \r\n.
    db->ConnectParams().SetPassword("it's");
    EXPECT_EQ(db->DBParams().Text(),
              "isc_dpb_user_name=ADMIN\r\npassword_enc=x\r\nlc_ctype=WIN1251\r\npassword=it's\r\n");
    // The lookup ignores case: "PASSWORD" finds the appended line at index 3.
    EXPECT_EQ(db->IndexOfDBParam("PASSWORD"), 3);
    // Setting an empty user name removes its line, so 4 lines become 3.
    db->ConnectParams().SetUserName("");
    EXPECT_EQ(db->IndexOfDBParam("user_name"), -1);
    EXPECT_EQ(db->DBParams().Count(), 3);
}

// An unknown name makes Open raise client code 9. Deleting that last line lets the next Open build
// the block and connect.
TEST(Database, BadParameterLineKeepsTheBlockDirty) {
    VTEST_REQUIRE_FIREBIRD();
    auto db = MakeDb(MainDb());
    db->DBParams().Add("num_buffers=1000");
    db->Open(); // the four-byte integer is accepted by the server
    db->Close();
    db->DBParams().Add("nosuch=1");
    EXPECT_EQ(ClientCodeOf([&] { db->Open(); }), 9);
    // Still refused: the previous block must not be used silently.
    EXPECT_EQ(ClientCodeOf([&] { db->Open(); }), 9);
    db->DBParams().Delete(db->DBParams().Count() - 1);
    db->Open();
    EXPECT_TRUE(db->Connected());
}

// With the lost flag set, Close marks the component disconnected without detaching. The handle is
// copied first so the test can detach it itself.
TEST(Database, ConnectionLostSkipsTheDetach) {
    VTEST_REQUIRE_FIREBIRD();
    auto db = MakeDb(MainDb());
    db->Open();
    isc_db_handle handle = db->Handle();
    db->SetConnectionLost(true);
    db->Close();
    EXPECT_FALSE(db->Connected());
    // The attachment is still there: detach it here, so the file is free again.
    ISC_STATUS status = db->ClientLibrary().isc_detach_database(StatusVector(), &handle);
    EXPECT_EQ(status, 0);
    db->Open();
    EXPECT_TRUE(db->Connected());

    // A detach the client refuses still leaves the component disconnected.
    handle = db->Handle();
    // Handle() returns a reference. Writing an offset handle through it makes the next detach
    // fail, while the real handle stays in the local copy.
    db->Handle() = handle + 1000;
    db->Close();
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(db->ClientLibrary().isc_detach_database(StatusVector(), &handle), 0);
}

// With the login prompt on, Open goes through the login-dialog hook and the host hooks before it
// attaches.
TEST(Database, LoginThroughTheHooks) {
    VTEST_REQUIRE_FIREBIRD();
    THooksGuard hooks;
    auto db = MakeDb(MainDb());
    db->SetUseLoginPrompt(true);
    db->DBParams().SetText("user_name=SYSDBA\r\nsql_role_name=Old\r\npassword_enc=x");

    SetDBLoginDialogHook(nullptr);
    EXPECT_EQ(ErrorOf([&] { db->Open(); }), "Unable to find Database login dialog. Please, add DACDBLoginDlg into "
                                            "USES statement of your project.");
    SetDBLoginDialogHook(&ShowLoginDialog);

    // A host with no hooks answers the dialog as cancelled: Open raises client code 7, and
    // DBParams keep their text.
    plat::SetHostHooks({});
    std::string before = db->DBParams().Text();
    EXPECT_EQ(ClientCodeOf([&] { db->Open(); }), 7);
    EXPECT_EQ(ErrorOf([&] { db->Open(); }), "Operation cancelled at user's request.");
    EXPECT_EQ(db->DBParams().Text(), before);

    std::string seenName, seenUser, seenPassword, seenRole;
    plat::THostHooks scripted;
    // The scripted dialog sees the shown file name, the current user and role, and an empty
    // password (password_enc is not password). Its answers rewrite user_name and sql_role_name in
    // place and append a password line.
    scripted.LoginDialog = [&](const std::string& name, std::string& user, std::string& password, std::string& role) {
        seenName = name;
        seenUser = user;
        seenPassword = password;
        seenRole = role;
        user = "U";
        password = "";
        role = "R";
        return true;
    };
    plat::SetHostHooks(scripted);
    db->Open();
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(seenName, TfrmDACDBLoginDlg::ShownName(MainDb()));
    EXPECT_EQ(seenUser, "SYSDBA");
    EXPECT_EQ(seenPassword, "");
    EXPECT_EQ(seenRole, "Old");
    EXPECT_EQ(db->DBParams().Text(), "user_name=U\r\nsql_role_name=R\r\npassword_enc=x\r\npassword=\r\n");
}

// A 46-character name is cut to its first 10 characters, "...", then the characters from index 13:
// 10 + 3 + 33 = 46. A 45-character name is shown whole.
TEST(LoginDialog, ModelAndShownName) {
    std::string name46 = "/0123456789/abcdefghijklmnopqrstuvwxyz/ABCD.fdb";
    name46.resize(46);
    std::string shown = TfrmDACDBLoginDlg::ShownName(name46);
    EXPECT_EQ(shown, name46.substr(0, 10) + "..." + name46.substr(13));
    EXPECT_EQ(shown.size(), 46u);
    std::string name45 = name46.substr(0, 45);
    EXPECT_EQ(TfrmDACDBLoginDlg::ShownName(name45), name45);

    TfrmDACDBLoginDlg dialog;
    EXPECT_EQ(dialog.Caption(), "Database login");
    EXPECT_EQ(dialog.ActiveControl(), "EdPassword");
    EXPECT_EQ(TfrmDACDBLoginDlg::PasswordChar, '*');
    // The dialog has 12 controls, and the table below checks 10 of them by name. Labels carry -1
    // as TabOrder.
    EXPECT_EQ(dialog.Controls().size(), 12u);
    struct Case {
        const char* name;
        const char* caption;
        int left, top, width, height, tab;
    };
    const Case cases[] = {
        {"Label1", "Database:", 13, 3, 63, 13, -1},  {"Button1", "&OK", 126, 150, 75, 25, 0},
        {"Button2", "&Cancel", 206, 150, 75, 25, 1}, {"Label2", "&User name", 16, 65, 59, 13, -1},
        {"Label3", "&Password", 16, 89, 52, 13, -1}, {"Label4", "Rol&e", 16, 112, 28, 13, -1},
        {"EdUserName", "", 83, 62, 179, 21, 2},      {"EdPassword", "", 83, 86, 179, 21, 3},
        {"EdRole", "", 83, 110, 179, 21, 4},         {"lbDBName", "", 11, 21, 263, 15, -1},
    };
    for (const Case& c : cases) {
        const TLoginControl* control = dialog.Control(c.name);
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(control->Caption, c.caption);
        EXPECT_EQ(std::vector<int>({control->Left, control->Top, control->Width, control->Height, control->TabOrder}),
                  std::vector<int>({c.left, c.top, c.width, c.height, c.tab}))
            << c.name;
    }

    // Cancel leaves the caller's values alone, and nothing blocks without a host.
    THooksGuard hooks;
    plat::SetHostHooks({});
    std::string user = "u", password = "p", role = "r";
    EXPECT_FALSE(ShowLoginDialog("x.fdb", user, password, role));
    EXPECT_EQ(user + password + role, "upr");
}

// The received flag is static so the captureless lambda, which converts to a plain handler
// pointer, can set it. Opening a database must keep the test's SIGINT handler, and the raised
// signal must leave the attachment usable.
TEST(Database, SignalsStayTheHosts) {
    VTEST_REQUIRE_FIREBIRD();
    static volatile std::sig_atomic_t received = 0;
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    struct sigaction mine {};
    mine.sa_handler = [](int) { received = 1; };
    sigemptyset(&mine.sa_mask);
    sigaction(SIGINT, &mine, nullptr);

    auto db = MakeDb(MainDb());
    db->Open();
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, mine.sa_handler);
    std::raise(SIGINT);
    EXPECT_EQ(received, 1);
    EXPECT_EQ(db->PageSize(), 8192); // the client did not shut the attachment down
    // Puts back the handler saved before the test.
    sigaction(SIGINT, &before, nullptr);
}

// An exception from BeforeDisconnect is rewrapped with the component and event names and stops the
// Close, so the database stays connected. One from AfterDisconnect is raised after the disconnect.
TEST(Database, DisconnectHandlerErrors) {
    VTEST_REQUIRE_FIREBIRD();
    auto boom = TNotifyEvent::Function([](TObject*) { throw plat::Exception("boom"); });
    auto db = MakeDb(MainDb());
    db->Open();
    db->BeforeDisconnect = boom;
    EXPECT_EQ(ErrorOf([&] { db->Close(); }), "Error of DB1.BeforeDisconnect. boom");
    EXPECT_TRUE(db->Connected());
    db->BeforeDisconnect = {};
    db->AfterDisconnect = boom;
    EXPECT_EQ(ErrorOf([&] { db->Close(); }), "Error of DB1.AfterDisconnect. boom");
    EXPECT_FALSE(db->Connected());

    THooksGuard hooks;
    std::vector<std::string> handled;
    plat::THostHooks capture;
    capture.HandleException = [&](const std::exception& e) { handled.push_back(plat::ExceptionMessage(e)); };
    plat::SetHostHooks(capture);
    db->AfterDisconnect = {};
    db->BeforeDisconnect = boom;
    db->Open();
    // Destroying the component while it is connected routes the handler's error to
    // HandleException, with added text, instead of throwing it.
    db.reset();
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], "Error of DB1.BeforeDisconnect. Probably you are trying to get access to destroyed "
                          "components. boom");
    // Detached in spite of the handler: another process may open the file.
    vtest::ProcessResult r = vtest::FirebirdSandbox::Get().RunIsql(MainDb(), "select 1 from rdb$database;");
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The fixture supplies the clock that the ticks advance.
class DatabaseTimeout : public vtest::FakeClockTest {};

TEST_F(DatabaseTimeout, IdleConnectionsAndTransactionsEnd) {
    VTEST_REQUIRE_FIREBIRD();
    auto db = MakeDb(MainDb());
    TCounter timeouts;
    db->OnTimeout = TNotifyEvent(&timeouts, &TCounter::Hit);
    db->Open();
    db->SetTimeout(1000);
    // Each tick advances the fake clock by 1000 and processes messages, so due timers fire.
    auto tick = [&] {
        clock.Advance(1000);
        plat::ProcessMessages();
    };
    // The PageSize call after the first tick restarts the idle count. The connection survives the
    // second tick and has ended by the fourth. The fifth, with nothing connected, fires no second
    // OnTimeout.
    tick();
    EXPECT_EQ(db->PageSize(), 8192); // a client call in between keeps it open
    tick();
    EXPECT_TRUE(db->Connected());
    tick();
    tick();
    EXPECT_FALSE(db->Connected());
    tick();
    EXPECT_EQ(timeouts.Hits, 1);

    // A zero database time-out leaves only the transaction's timer. Its TACommit action ends the
    // transaction within two ticks while the database stays connected.
    db->SetTimeout(0);
    db->Open();
    TDACTransaction tr(nullptr);
    tr.SetDefaultDatabase(db.get());
    tr.SetTimeoutAction(TACommit);
    tr.SetTimeout(1000);
    tr.StartTransaction();
    tick();
    tick();
    EXPECT_FALSE(tr.Active());
    EXPECT_TRUE(db->Connected());
}

// Only one database holds ddoIsDefaultDatabase: setting it on b clears it from a. Clearing b's
// options leaves no default database.
TEST(Database, OneDefaultDatabase) {
    TDACDatabase a(nullptr), b(nullptr);
    a.SetDesignDBOptions({ddoIsDefaultDatabase});
    EXPECT_EQ(TDACDatabase::DefaultDatabase(), &a);
    b.SetDesignDBOptions({ddoIsDefaultDatabase, ddoStoreConnected});
    EXPECT_EQ(TDACDatabase::DefaultDatabase(), &b);
    EXPECT_FALSE(a.DesignDBOptions().Contains(ddoIsDefaultDatabase));
    b.SetDesignDBOptions({});
    EXPECT_EQ(TDACDatabase::DefaultDatabase(), nullptr);
}

// Inactive swap support has no directory. Active with an empty SwapDir, it uses the executable's
// folder. {app_path} expands to that folder, and a trailing slash is always added.
TEST(Database, SwapDirectory) {
    TBlobSwapSupport swap;
    EXPECT_EQ(swap.SwapDirectory(), "");
    swap.Active = true;
    std::string folder = plat::ExtractFilePath(plat::ApplicationExeName());
    EXPECT_EQ(swap.SwapDirectory(), folder);
    swap.SwapDir = "{app_path}/cache";
    EXPECT_EQ(swap.SwapDirectory(), folder + "cache/");
    swap.SwapDir = "/tmp/x";
    EXPECT_EQ(swap.SwapDirectory(), "/tmp/x/");
}

namespace {
// A form-like root that streams its database and transaction as nested objects.
class TRoot : public plat::TComponent {
public:
    // Both children are owned by the root and are named to match the published property names,
    // which the streaming uses. The path argument is unused.
    explicit TRoot(const std::string& path) : TComponent(nullptr) {
        Db = new TDACDatabase(this);
        Db->SetName("DB1");
        Tr = new TDACTransaction(this);
        Tr->SetName("TR1");
        (void)path;
    }
    ~TRoot() override { Destroying(); }
    // Built once: the inherited properties plus DB1 and TR1, so writing the root nests both
    // objects inside it.
    const plat::TPropList& PublishedProperties() const override {
        static const plat::TPropList props = plat::TPropList::Inherit(TComponent::PublishedProperties())
                                                 .Object<TRoot>("DB1", [](const TRoot& r) { return r.Db; })
                                                 .Object<TRoot>("TR1", [](const TRoot& r) { return r.Tr; });
        return props;
    }
    // Forwards Loaded to both children after every property is read. The test expects this to
    // reconnect the database and restart the transaction.
    void Loaded() override {
        TComponent::Loaded();
        Db->Loaded();
        Tr->Loaded();
    }
    TDACDatabase* Db;
    TDACTransaction* Tr;
};

// Writes the root to a memory stream and copies its bytes into a string the tests can search.
std::string Save(plat::TComponent& root) {
    plat::TMemoryStream stream;
    plat::WriteComponentToStream(&root, stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}
} // namespace

// ddoNotSavePassword keeps the password out of the stream, and a default LibraryName is not
// written. After Save, the password line sits last in the component's own parameters.
TEST(Database, StreamedConnectionAndTransaction) {
    VTEST_REQUIRE_FIREBIRD();
    TRoot root(MainDb());
    root.Db->SetDBName(MainDb());
    root.Db->DBParams().SetText("user_name=SYSDBA\r\npassword=secret\r\nlc_ctype=UTF8");
    root.Db->SetDesignDBOptions({ddoStoreConnected, ddoNotSavePassword});
    root.Db->SetDefaultTransaction(root.Tr);
    root.Db->Open();
    root.Tr->StartTransaction();
    std::string bytes = Save(root);
    EXPECT_EQ(bytes.find("secret"), std::string::npos);
    EXPECT_EQ(bytes.find("LibraryName"), std::string::npos);
    EXPECT_EQ(root.Db->DBParams().Text(), "user_name=SYSDBA\r\nlc_ctype=UTF8\r\npassword=secret\r\n");

    // Reading into a second root reconnects its database, links its default transaction and starts
    // that transaction. Its loaded parameters carry no password.
    TRoot fresh(MainDb());
    plat::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<plat::Int64>(bytes.size()));
    stream.SetPosition(0);
    plat::ReadComponentFromStream(&fresh, stream);
    EXPECT_TRUE(fresh.Db->Connected());
    EXPECT_EQ(fresh.Db->DefaultTransaction(), fresh.Tr);
    EXPECT_TRUE(fresh.Tr->Active());
    EXPECT_EQ(fresh.Db->DBParams().Text(), "user_name=SYSDBA\r\nlc_ctype=UTF8\r\n");
    EXPECT_EQ(fresh.Db->DesignDBOptions(), (TDesignDBOptions{ddoStoreConnected, ddoNotSavePassword}));
    fresh.Tr->Commit();
    root.Tr->Commit();

    root.Db->Close();
    // A non-default library name is written, so the same Save now contains LibraryName.
    root.Db->SetLibraryName("/no/such/libfbclient.so.2");
    EXPECT_NE(Save(root).find("LibraryName"), std::string::npos);
}
