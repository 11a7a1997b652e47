// The extended components over a real database: aliases in the registry, connect and close with the cache files,
// transaction modes seen from another attachment, the start and end events in order, the component stream, the
// statement error handler, the restore timer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dataaccess/core/connection/Timer.h"
#include "dataaccess/datasets/CacheFile.h"
#include "dataaccess/datasets/DataSetInfo.h"
#include "dataaccess/datasets/ErrorMessages.h"
#include "dataaccess/datasets/ExtendedDatabase.h"
#include "dataaccess/datasets/ExtendedQuery.h"
#include "dataaccess/datasets/ExtendedTransaction.h"
#include "dataaccess/datasets/RegistryValues.h"
#include "dataaccess/datasets/TableInfo.h"
#include "platform/registry.h"
#include "platform/streaming.h"
#include "platform/streams.h"
#include "platform/system.h"
#include "tests/dataaccess/core/ClientSql.h"
#include "tests/support/FakeClockTest.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/MessageBoxCapture.h"
#include "tests/support/TempDir.h"

using namespace varenta;

namespace {

// TYPE and KEY are words Firebird 3 does not reserve.
const char* const kDdl = "CREATE TABLE TYPE (KEY INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40));\n"
                         "INSERT INTO TYPE (KEY, NAME) VALUES (1, 'it''s one');\n"
                         "GRANT ALL ON TYPE TO OTHER;\n";

// Joins the lines with "|" and puts no separator before the first, so {"read", "read_committed"}
// gives "read|read_committed" and an empty list gives "". Every expected parameter string in these
// tests has this form.
std::string JoinLines(const plat::TStrings& Lines) {
    std::string s;
    for (plat::Integer i = 0; i < Lines.Count(); ++i) s += (i ? "|" : "") + Lines.Strings(i);
    return s;
}

// Returns "(no key)" or "(no value)" instead of an empty string, so a failed expectation shows
// which step was missing. Type is filled only when the value exists.
std::string ReadAliasValue(const std::string& Alias, const std::string& Name, plat::TRegDataType* Type = nullptr) {
    plat::TRegistry reg;
    if (!reg.OpenKeyReadOnly("Software\\DACC_Software\\Aliases\\" + Alias)) return "(no key)";
    if (!reg.ValueExists(Name)) return "(no value)";
    if (Type) *Type = reg.GetDataType(Name);
    return reg.ReadString(Name);
}

// Uses the same key path as ReadAliasValue. Tests use it to prove that looking up or loading an
// alias does not create its key.
bool AliasKeyExists(const std::string& Alias) {
    plat::TRegistry reg;
    return reg.KeyExists("Software\\DACC_Software\\Aliases\\" + Alias);
}

// Records the events it is given, in order.
class TEventLog : public plat::TObject {
public:
    // Each handler appends exactly one line. Tests compare the whole vector, so both the order and
    // the count of events are checked.
    std::vector<std::string> Lines;
    // Copied into DoConnect by BeforeConnect. Setting it to false lets a test cancel a connect
    // without an exception.
    bool Connect = true;

    // Logs the parameters as the database hands them over, which shows the order of the lines in
    // DBParams at connect time.
    void BeforeConnect(TpDACDatabase*, plat::TStrings& Params, bool& DoConnect) {
        Lines.push_back("BeforeConnect " + JoinLines(Params));
        DoConnect = Connect;
    }
    void AfterConnect(plat::TObject*) { Lines.push_back("AfterConnect"); }
    // Adds " (no transaction)" when the sender is not a TpDACTransaction. An expected line without
    // that suffix therefore also proves the sender was the transaction.
    void Named(const std::string& What, plat::TObject* Sender) {
        Lines.push_back(What + (dynamic_cast<TpDACTransaction*>(Sender) ? "" : " (no transaction)"));
    }
    void DbBeforeStart(plat::TObject* S) { Named("db.BeforeStartTransaction", S); }
    void DbAfterStart(plat::TObject* S) { Named("db.AfterStartTransaction", S); }
    void BeforeStart(plat::TObject* S) { Named("BeforeStart", S); }
    void AfterStart(plat::TObject* S) { Named("AfterStart", S); }
    // Indexes the names by the integer value of Action, so the array order must match the order of
    // TTransactionAction. Force adds " force", for example "BeforeEnd TARollback force".
    void End(const char* What, TTransactionAction Action, bool Force) {
        static const char* const names[] = {"TARollback", "TARollbackRetaining", "TACommit", "TACommitRetaining"};
        Lines.push_back(std::string(What) + " " + names[static_cast<int>(Action)] + (Force ? " force" : ""));
    }
    void DbBeforeEnd(TpDACTransaction*, TTransactionAction A, bool F) { End("db.BeforeEndTransaction", A, F); }
    void DbAfterEnd(TpDACTransaction*, TTransactionAction A, bool F) { End("db.AfterEndTransaction", A, F); }
    void BeforeEnd(TpDACTransaction*, TTransactionAction A, bool F) { End("BeforeEnd", A, F); }
    void AfterEnd(TpDACTransaction*, TTransactionAction A, bool F) { End("AfterEnd", A, F); }
    // Prints the statement type as the component passes it. The ordering test expects 3 for its
    // update and 1 for its select.
    void BeforeSQL(plat::TObject*, plat::Integer Type) { Lines.push_back("BeforeSQLExecute " + std::to_string(Type)); }
    void AfterSQL(plat::TObject*, plat::Integer Type) { Lines.push_back("AfterSQLExecute " + std::to_string(Type)); }
    void BeforeExecute(plat::TObject*) { Lines.push_back("BeforeExecute"); }
    void AfterExecute(plat::TObject*) { Lines.push_back("AfterExecute"); }
    // These three handlers throw a plat::Exception, so tests can check whether a handler's
    // exception reaches the caller or the host.
    void Throw(plat::TObject*) { throw plat::Exception("handler refused"); }
    void ThrowOnEnd(TpDACTransaction*, TTransactionAction, bool) { throw plat::Exception("end handler refused"); }
    void ThrowOnConnect(TpDACDatabase*, plat::TStrings&, bool&) { throw plat::Exception("connect refused"); }

    // The transaction lines as the database's BeforeStartTransaction sees them.
    void RecordParams(plat::TObject* S) {
        // Logs the transaction's parameter lines and its TPBMode as an integer, as they stand when
        // the database's BeforeStartTransaction fires. Any other sender logs "(no transaction)".
        auto* tr = dynamic_cast<TpDACTransaction*>(S);
        Lines.push_back(tr ? JoinLines(tr->TRParams()) + " mode " + std::to_string(static_cast<int>(tr->TPBMode()))
                           : "(no transaction)");
    }
};

// One database per program; a fresh registry store and a fake clock for each test.
class ExtendedComponents : public vtest::FakeClockTest {
protected:
    // Created by the first SetUp and never freed, so every test in the process, the LostConnection
    // ones included, shares one database file and its committed rows.
    static std::string* Path;

    // The fake clock is set up before the Firebird check, so its TearDown still matches when the
    // test is skipped. Each test gets an empty registry directory, so aliases saved in one test
    // are never seen by another.
    void SetUp() override {
        FakeClockTest::SetUp();
        VTEST_REQUIRE_FIREBIRD();
        if (!Path)
            Path = new std::string(vtest::FirebirdSandbox::Get().CreateDatabase("ext.fdb", 3, "UTF8", 8192, kDdl));
        registry_ = std::make_unique<vtest::TempDir>("varenta-reg-");
        plat::SetRegistryStoreDirectory(registry_->path());
    }
    void TearDown() override {
        // Points the registry store away from the temporary directory before that directory is
        // removed, when the fixture is destroyed.
        plat::SetRegistryStoreDirectory("");
        FakeClockTest::TearDown();
    }

    const std::string& RegistryDir() const { return registry_->path(); }

    // A database on the program's file as SYSDBA, UTF8, dialect 3; opened unless told otherwise.
    static std::unique_ptr<TpDACDatabase> Database(bool Open = true, const std::string& Name = "DB") {
        // Parent nullptr: the unique_ptr alone owns the component.
        auto db = std::make_unique<TpDACDatabase>(nullptr);
        db->SetName(Name);
        db->SetDBName(*Path);
        // The order of these lines matters. The connect test expects exactly
        // "user_name=SYSDBA|lc_ctype=UTF8", and the alias test expects a third line appended after
        // them.
        db->DBParams().Add("user_name=SYSDBA");
        db->DBParams().Add("lc_ctype=UTF8");
        db->SetSQLDialect(3);
        // Passing false lets a test set an alias, cache options or events before the first
        // connect.
        if (Open) db->Open();
        return db;
    }

    // Another user: a plain attachment of its own.
    static std::unique_ptr<TDACDatabase> Other() {
        // Overwrites the first parameter line with user OTHER. The DDL grants OTHER all rights on
        // TYPE, so its inserts and deletes succeed.
        auto db = vtest::MakeDatabase(*Path, "Other");
        db->DBParams().SetStrings(0, "user_name=OTHER");
        db->Open();
        return db;
    }

    // Runs the statement in its own transaction and commits it at once, so the change is visible
    // to other attachments that read committed data.
    static void RunAs(TDACDatabase& Db, const std::string& Sql) {
        auto tr = vtest::StartedTransaction(Db);
        vtest::ExecSql(Db, *tr, Sql);
        tr->Commit();
    }

    // Runs the count through Tr and its main database, so the result is what that transaction
    // sees, not the latest committed state. The query is closed before returning.
    static int Count(TDACTransaction& Tr, const std::string& Where) {
        TpDACQuery q(nullptr);
        q.SetDatabase(Tr.MainDatabase());
        q.SetTransaction(&Tr);
        q.SetSQLText("select count(*) from TYPE where " + Where);
        q.ExecQuery();
        int n = q.Fields(0).AsInteger();
        q.Close();
        return n;
    }

private:
    // One per test, replaced in each SetUp.
    std::unique_ptr<vtest::TempDir> registry_;
};

// Null until the first SetUp creates the database.
std::string* ExtendedComponents::Path = nullptr;

// ---------------------------------------------------------------------------------------------------------
// Aliases

TEST_F(ExtendedComponents, SaveAliasWritesFiveValuesThatAFreshDatabaseLoads) {
    // The names include an apostrophe, double quotes, spaces and Cyrillic letters, to check that
    // quoting and non-ASCII text survive the round trip through the registry.
    for (const std::string alias : {"main", "it's \"my\" alias", "Алиас база"}) {
        SCOPED_TRACE(alias);
        auto db = Database(false);
        db->DBParams().Add("sql_role_name=Роль 'r'");
        db->SetAliasName(alias); // nothing stored yet: nothing changes
        EXPECT_EQ(db->DBName(), *Path);
        // Saving writes the database name, one value per parameter line (named by the part before
        // "="), and the dialect.
        db->SaveAlias();

        plat::TRegDataType type = plat::rdUnknown;
        EXPECT_EQ(ReadAliasValue(alias, "Database Name"), *Path);
        EXPECT_EQ(ReadAliasValue(alias, "user_name"), "SYSDBA");
        EXPECT_EQ(ReadAliasValue(alias, "lc_ctype"), "UTF8");
        EXPECT_EQ(ReadAliasValue(alias, "sql_role_name"), "Роль 'r'");
        // The dialect is stored as the string "3" with type rdString, not as an integer value.
        EXPECT_EQ(ReadAliasValue(alias, "SQL_DIALECT", &type), "3");
        EXPECT_EQ(type, plat::rdString);

        // A fresh component with no parameters of its own takes them all from the alias, in the
        // order they were saved.
        TpDACDatabase fresh(nullptr);
        fresh.SetAliasName(alias);
        EXPECT_EQ(fresh.DBName(), *Path);
        EXPECT_EQ(JoinLines(fresh.DBParams()), "user_name=SYSDBA|lc_ctype=UTF8|sql_role_name=Роль 'r'");
        EXPECT_EQ(fresh.SQLDialect(), 3);
    }
}

TEST_F(ExtendedComponents, MissingAliasValuesAreSkipped) {
    // Only the name and the dialect are stored, with no parameter values.
    RegWriteValues(AliasKeyPath("part"), {"Database Name", "SQL_DIALECT"},
                   {plat::Variant("/data/a.fdb"), plat::Variant("3")});
    TpDACDatabase db(nullptr);
    // Kept, because the alias has no parameter values to replace it.
    db.DBParams().Add("user_name=KEEP");
    db.SetAliasName("part");
    EXPECT_EQ(db.DBName(), "/data/a.fdb");
    EXPECT_EQ(JoinLines(db.DBParams()), "user_name=KEEP");
    EXPECT_EQ(db.SQLDialect(), 3);

    TpDACDatabase none(nullptr);
    none.SetDBName("/data/b.fdb");
    // A missing alias leaves DBName unchanged, leaves the dialect at the fresh component's 1, and
    // creates no key.
    none.SetAliasName("no such alias");
    EXPECT_EQ(none.DBName(), "/data/b.fdb");
    EXPECT_EQ(none.SQLDialect(), 1);
    EXPECT_FALSE(AliasKeyExists("no such alias"));
}

TEST_F(ExtendedComponents, ConnectSavesTheAliasWhenAsked) {
    // With true, Open writes the alias key; with false, nothing is written. The two cases use
    // different alias names so they cannot see each other's key.
    for (bool save : {true, false}) {
        auto db = Database(false);
        db->SetAliasName(save ? "saved" : "not saved");
        db->SetSaveAliasParamsAfterConnect(save);
        db->Open();
        EXPECT_EQ(AliasKeyExists(db->AliasName()), save);
        if (save) {
            EXPECT_EQ(ReadAliasValue("saved", "Database Name"), *Path);
        }
    }
}

// The stream bytes of a TpDACDatabase named DB holding AliasName and the legacy SaveDBParams False.
std::string LegacyStream(const std::string& Alias) {
    // A short string is one length byte followed by the characters, so any name written this way
    // must be shorter than 256 bytes.
    auto shortString = [](const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; };
    // "TPF0" is the stream signature, followed by the class name and the component name.
    std::string bytes = "TPF0" + shortString("TpDACDatabase") + shortString("DB");
    // The byte after each property name tags the value's type. AliasName's tag is followed by a
    // short string, while SaveDBParams' tag stands alone and carries the False named above.
    bytes += shortString("AliasName") + '\x06' + shortString(Alias);
    bytes += shortString("SaveDBParams") + '\x08';
    // Built with an explicit length because a "\0\0" literal would stop at the first NUL. The two
    // zero bytes end the property list and the empty list of children.
    bytes += std::string("\0\0", 2);
    return bytes;
}

TEST_F(ExtendedComponents, StreamWithAliasAndLegacySaveDBParamsLeavesTheRegistryAlone) {
    // The "stored" alias exists in the registry, so DBName staying empty proves that reading the
    // stream does not load the alias.
    RegWriteValues(AliasKeyPath("stored"), {"Database Name"}, {plat::Variant("/data/stored.fdb")});
    for (const std::string alias : {"stored", "never stored"}) {
        SCOPED_TRACE(alias);
        TpDACDatabase db(nullptr);
        plat::TMemoryStream stream;
        const std::string bytes = LegacyStream(alias);
        stream.WriteBuffer(bytes.data(), static_cast<plat::Int64>(bytes.size()));
        stream.SetPosition(0);
        // Reading sets AliasName and turns the legacy SaveDBParams False into
        // SaveAliasParamsAfterConnect false.
        plat::ReadComponentFromStream(&db, stream);
        EXPECT_EQ(db.AliasName(), alias);
        EXPECT_FALSE(db.SaveAliasParamsAfterConnect());
        EXPECT_EQ(db.DBName(), ""); // not loaded while read
    }
    EXPECT_FALSE(AliasKeyExists("never stored"));

    // Written back, the Boolean goes under its own name and the legacy one is gone.
    TpDACDatabase db(nullptr);
    db.SetName("DB");
    db.SetSaveAliasParamsAfterConnect(false);
    plat::TMemoryStream out;
    plat::WriteComponentToStream(&db, out);
    // Searches the raw stream bytes. About is a read-only value and must not be written.
    EXPECT_NE(out.Bytes().find("SaveAliasParamsAfterConnect"), std::string_view::npos);
    EXPECT_EQ(out.Bytes().find("SaveDBParams"), std::string_view::npos);
    EXPECT_EQ(out.Bytes().find("About"), std::string_view::npos);
}

// ---------------------------------------------------------------------------------------------------------
// Connect and close

TEST_F(ExtendedComponents, BeforeConnectMayCancelAndAfterConnectFiresOnce) {
    // Tests that a cancelled connect and a refused connect leave the database closed, and that
    // AfterConnect runs only after a real connect.
    TEventLog log;
    auto db = Database(false);
    db->BeforeConnect = TDACLoginEvent(&log, &TEventLog::BeforeConnect);
    db->AfterConnect = plat::TNotifyEvent(&log, &TEventLog::AfterConnect);
    // DoConnect false makes Open return quietly with no connection and no AfterConnect call. The
    // expected log therefore shows BeforeConnect twice but AfterConnect once.
    log.Connect = false;
    db->Open();
    EXPECT_FALSE(db->Connected());
    log.Connect = true;
    db->Open();
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"BeforeConnect user_name=SYSDBA|lc_ctype=UTF8",
                                                   "BeforeConnect user_name=SYSDBA|lc_ctype=UTF8", "AfterConnect"}));
    // Closed first, so the next Open really runs BeforeConnect again.
    db->Close();

    // A handler that throws leaves the database closed and lets its exception out.
    db->BeforeConnect = TDACLoginEvent(&log, &TEventLog::ThrowOnConnect);
    // ErrorOf returns the message of whatever escaped, or "(no error)".
    EXPECT_EQ(vtest::ErrorOf([&] { db->Open(); }), "connect refused");
    EXPECT_FALSE(db->Connected());
}

TEST_F(ExtendedComponents, CloseWritesTheCacheFilesAndTheNextConnectReadsThem) {
    // The other two cache files are named from this one with ChangeCacheFileExt and the extensions
    // ".dt" and ".err".
    vtest::TempDir dir("varenta-cache-");
    const std::string file = dir.path() + "/app.mcf";
    for (bool validate : {true, false}) {
        SCOPED_TRACE(validate);
        auto db = Database(false);
        // AutoSaveToFile makes Close write all three global caches to disk.
        db->CacheSchemaOptions().LocalCacheFile = file;
        db->CacheSchemaOptions().AutoSaveToFile = true;
        db->Open();
        // Cleared first, so the count read back later comes only from this table.
        TableInfoCache().Clear();
        TableInfoCache().GetTableInfo(db.get(), "TYPE", false);
        auto info = std::make_unique<TpDataSetInfo>();
        info->DBName = db->DBName();
        info->KeyField = "KEY";
        DataSetInfoCache().Add(7, std::move(info));
        // A message with Cyrillic text and an apostrophe checks that the error file round-trips
        // such text.
        ErrorMessagesCache().Add("PK_TYPE", "", 1, "Такой ключ уже есть: it's taken");
        db->Close();
        for (const char* ext : {"", ".dt", ".err"}) {
            // An empty extension stands for the main file itself.
            const std::string name = *ext ? ChangeCacheFileExt(file, ext) : file;
            EXPECT_TRUE(std::filesystem::exists(name)) << name;
        }

        // All three caches are emptied so that what Open finds afterwards can only have come from
        // the files.
        TableInfoCache().Clear();
        DataSetInfoCache().Clear();
        ErrorMessagesCache().Clear();
        auto next = Database(false);
        next->CacheSchemaOptions().LocalCacheFile = file;
        // AutoLoadFromFile makes Open read the files. ValidateAfterLoad is then passed on to the
        // table and dataset caches.
        next->CacheSchemaOptions().AutoLoadFromFile = true;
        next->CacheSchemaOptions().ValidateAfterLoad = validate;
        next->Open();
        EXPECT_EQ(TableInfoCache().Count(), 1);
        EXPECT_EQ(DataSetInfoCache().Count(), 1);
        EXPECT_NE(ErrorMessagesCache().Find("PK_TYPE", ""), nullptr);
        EXPECT_EQ(TableInfoCache().ValidateAfterLoad(), validate);
        EXPECT_EQ(DataSetInfoCache().ValidateAfterLoad(), validate);
        next->Close();
        // The caches are cleared and the directory is recreated empty. Otherwise the next pass's
        // existence checks would pass on files left by the previous pass.
        TableInfoCache().Clear();
        DataSetInfoCache().Clear();
        ErrorMessagesCache().Clear();
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
    }
}

TEST_F(ExtendedComponents, ACacheReadStartsItsTransactionWithReadAndReadCommitted) {
    TEventLog log;
    auto db = Database();
    db->BeforeStartTransaction = plat::TNotifyEvent(&log, &TEventLog::RecordParams);
    // A local collection rather than the global cache, so the table info really has to be read
    // through the database and start a transaction.
    TpDACTableInfoCollect cache;
    TpDACTableInfo* t = cache.GetTableInfo(db.get(), "TYPE", false);
    EXPECT_EQ(t->FieldCount(), 2);
    ASSERT_FALSE(log.Lines.empty());
    // The first logged line is the first transaction started after the handler was set, which is
    // the one the cache read started.
    EXPECT_EQ(log.Lines.front(), "read|read_committed mode 0");
}

// ---------------------------------------------------------------------------------------------------------
// Transactions

TEST_F(ExtendedComponents, ModesStartWithTheirLinesAndSeeWhatAnotherUserCommits) {
    // Lines is what TRParams must read after the start. SeesLaterCommit says whether a row
    // committed by another user after the start is visible.
    struct Case {
        TTPBMode Mode;
        std::string Lines;
        bool SeesLaterCommit;
    };
    const Case cases[] = {
        {tpbRepeatableRead, "write|isc_tpb_nowait|concurrency", false},
        {tpbReadCommitted, "write|isc_tpb_nowait|rec_version|read_committed", true},
        {tpbDefault, "read|read_committed", true},
    };
    auto db = Database();
    auto other = Other();
    // Incremented before each case, so the cases insert keys 101 to 103. The cleanup at the end
    // deletes everything above 100.
    int key = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Lines);
        TpDACTransaction tr(nullptr);
        tr.SetDefaultDatabase(db.get());
        tr.SetTPBMode(c.Mode);
        // Added before the start. The expected lines show that the two explicit modes replace
        // them, while the default mode keeps them.
        tr.TRParams().Add("read");
        tr.TRParams().Add("read_committed");
        tr.StartTransaction();
        EXPECT_EQ(JoinLines(tr.TRParams()), c.Lines);
        ++key;
        EXPECT_EQ(Count(tr, "KEY = " + std::to_string(key)), 0);
        // Committed by the OTHER attachment after this transaction has started. A concurrency
        // transaction still counts 0; a read_committed one counts 1.
        RunAs(*other, "insert into TYPE (KEY, NAME) values (" + std::to_string(key) + ", 'other')");
        EXPECT_EQ(Count(tr, "KEY = " + std::to_string(key)), c.SeesLaterCommit ? 1 : 0);
        tr.Commit();
    }
    // The database is shared by all tests, so these rows must go. Other tests rely on keys 1, 201
    // to 204 and 300 having known contents.
    RunAs(*other, "delete from TYPE where KEY > 100");
}

TEST_F(ExtendedComponents, StartAndEndEventsRunInOrderAroundTheDatabasesOwn) {
    TEventLog log;
    auto db = Database();
    db->BeforeStartTransaction = plat::TNotifyEvent(&log, &TEventLog::DbBeforeStart);
    db->AfterStartTransaction = plat::TNotifyEvent(&log, &TEventLog::DbAfterStart);
    db->BeforeEndTransaction = TEndTrEvent(&log, &TEventLog::DbBeforeEnd);
    db->AfterEndTransaction = TEndTrEvent(&log, &TEventLog::DbAfterEnd);
    TpDACTransaction tr(nullptr);
    tr.SetDefaultDatabase(db.get());
    tr.BeforeStart = plat::TNotifyEvent(&log, &TEventLog::BeforeStart);
    tr.AfterStart = plat::TNotifyEvent(&log, &TEventLog::AfterStart);
    tr.BeforeEnd = TEndTrEvent(&log, &TEventLog::BeforeEnd);
    tr.AfterEnd = TEndTrEvent(&log, &TEventLog::AfterEnd);
    tr.BeforeSQLExecute = TOnSQLExecute(&log, &TEventLog::BeforeSQL);
    tr.AfterSQLExecute = TOnSQLExecute(&log, &TEventLog::AfterSQL);

    tr.StartTransaction();
    // The expected log holds the start sequence only once before the statements, which proves a
    // second start does not fire the events again.
    tr.StartTransaction(); // already active: nothing
    TpDACQuery q(nullptr);
    q.SetDatabase(db.get());
    q.SetTransaction(&tr);
    q.BeforeExecute = plat::TNotifyEvent(&log, &TEventLog::BeforeExecute);
    q.AfterExecute = plat::TNotifyEvent(&log, &TEventLog::AfterExecute);
    q.SetSQLText("update TYPE set NAME = NAME where KEY = 1");
    q.ExecQuery();
    q.SetSQLText("select NAME from TYPE");
    q.ExecQuery();
    q.Close();
    tr.Commit();
    tr.StartTransaction();
    tr.EndTransaction(TARollback, true);

    const std::vector<std::string> start = {"db.BeforeStartTransaction", "BeforeStart", "AfterStart",
                                            "db.AfterStartTransaction"};
    std::vector<std::string> expected = start;
    // For each statement (the update's type 3, then the select's 1), BeforeExecute and
    // AfterExecute wrap the two SQLExecute lines. Lines ending in a space get the type appended,
    // so "BeforeSQLExecute " becomes "BeforeSQLExecute 3".
    for (const char* type : {"3", "1"})
        for (std::string line : {"BeforeExecute", "BeforeSQLExecute ", "AfterSQLExecute ", "AfterExecute"})
            expected.push_back(line.back() == ' ' ? line + type : line);
    // The database's handlers run outside the transaction's: database before, transaction before,
    // transaction after, database after.
    for (const char* line : {"db.BeforeEndTransaction TACommit", "BeforeEnd TACommit", "AfterEnd TACommit",
                             "db.AfterEndTransaction TACommit"})
        expected.push_back(line);
    expected.insert(expected.end(), start.begin(), start.end());
    // EndTransaction's Force flag reaches all four end handlers.
    for (const char* line : {"db.BeforeEndTransaction TARollback force", "BeforeEnd TARollback force",
                             "AfterEnd TARollback force", "db.AfterEndTransaction TARollback force"})
        expected.push_back(line);
    EXPECT_EQ(log.Lines, expected);
}

TEST_F(ExtendedComponents, ThrowingHandlersLeaveTheTransactionAsItWas) {
    TEventLog log;
    auto db = Database();
    std::vector<std::string> handled;
    // Collects what the platform would report to the host, so the test can see an exception that
    // cannot escape.
    plat::THostHooks hooks;
    hooks.HandleException = [&](const std::exception& e) { handled.push_back(plat::ExceptionMessage(e)); };
    plat::SetHostHooks(hooks);

    TpDACTransaction tr(nullptr);
    tr.SetDefaultDatabase(db.get());
    tr.BeforeStart = plat::TNotifyEvent(&log, &TEventLog::Throw);
    // The throwing BeforeStart propagates to the caller and stops the start, so the transaction
    // stays inactive.
    EXPECT_EQ(vtest::ErrorOf([&] { tr.StartTransaction(); }), "handler refused");
    EXPECT_FALSE(tr.Active());

    // During destruction the handler's exception goes to the host's handler.
    {
        TpDACTransaction dying(nullptr);
        dying.SetDefaultDatabase(db.get());
        dying.BeforeEnd = TEndTrEvent(&log, &TEventLog::ThrowOnEnd);
        // Left active on purpose, so its destructor must end it and run the throwing BeforeEnd.
        // Exactly one message must arrive.
        dying.StartTransaction();
    }
    EXPECT_EQ(handled, (std::vector<std::string>{"end handler refused"}));
}

TEST_F(ExtendedComponents, StreamKeepsTRParamsInDefaultModeAndAUserKindOnlyWhenSet) {
    struct Case {
        TTPBMode Mode;
        std::string Kind;
        bool ParamsStored;
        bool KindStored;
    };
    const Case cases[] = {
        {tpbDefault, NoUserKind, true, false},
        {tpbReadCommitted, "Отчёт 'it''s' \"q\"", false, true},
        {tpbRepeatableRead, "two words", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        TpDACTransaction tr(nullptr);
        tr.SetName("TR");
        tr.SetTPBMode(c.Mode);
        tr.TRParams().Add("read");
        tr.TRParams().Add("consistency");
        tr.SetUserKindTransaction(c.Kind);
        plat::TMemoryStream stream;
        plat::WriteComponentToStream(&tr, stream);
        // Searches the raw bytes. TRParams is written only in the default mode, where the lines
        // are the user's own; UserKindTransaction is written only when a kind is set.
        EXPECT_EQ(stream.Bytes().find("TRParams") != std::string_view::npos, c.ParamsStored);
        EXPECT_EQ(stream.Bytes().find("UserKindTransaction") != std::string_view::npos, c.KindStored);

        TpDACTransaction back(nullptr);
        stream.SetPosition(0);
        plat::ReadComponentFromStream(&back, stream);
        EXPECT_EQ(back.TPBMode(), c.Mode);
        EXPECT_EQ(back.UserKindTransaction(), c.Kind);
        // When the parameters were not stored, the component read back has none until its mode
        // sets them.
        EXPECT_EQ(JoinLines(back.TRParams()), c.ParamsStored ? "read|consistency" : "");
    }
}

// ---------------------------------------------------------------------------------------------------------
// The statement's error handler

class TRetry : public plat::TObject {
public:
    // Handle gives this back to the query as its answer. Calls counts the invocations, FixedKey is
    // the key used on a retry, and Error keeps the last message.
    plat::TDataAction Action = plat::daFail;
    int Calls = 0;
    plat::Integer FixedKey = 0;
    std::string Error;

    void Handle(TpDACQuery* Query, const EDACError& E, plat::TDataAction& A) {
        ++Calls;
        Error = E.Message;
        // On a retry the parameter is moved to a key that is still free, so the second execution
        // succeeds. Without this the retry would hit key 1 again.
        if (Action == plat::daRetry) Query->ParamByName("K").SetAsInteger(FixedKey);
        A = Action;
    }
};

TEST_F(ExtendedComponents, OnExecuteErrorRetriesAbortsOrRaisesADuplicateKey) {
    struct Case {
        const char* Name;
        bool Handler;
        plat::TDataAction Action;
        const char* Outcome;
    };
    // Key 1 exists from the DDL, so inserting K = 1 always violates the primary key. The handler's
    // answer decides whether the query retries, aborts or raises the original error.
    const Case cases[] = {
        {"retry", true, plat::daRetry, "(no error)"},
        {"abort", true, plat::daAbort, "EAbort"},
        {"fail", true, plat::daFail, "EDACInterBaseError"},
        {"no handler", false, plat::daFail, "EDACInterBaseError"},
    };
    auto db = Database();
    // Incremented before each case, giving keys 201 to 204 so that no case collides with another.
    plat::Integer key = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TpDACTransaction tr(nullptr);
        tr.SetDefaultDatabase(db.get());
        tr.StartTransaction();
        TpDACQuery q(nullptr);
        q.SetDatabase(db.get());
        q.SetTransaction(&tr);
        q.SetDescription("insert of it's key");
        q.SetSQLText("insert into TYPE (KEY, NAME) values (:K, 'dup')");
        TRetry retry;
        retry.Action = c.Action;
        retry.FixedKey = ++key;
        if (c.Handler) q.OnExecuteError = TDACQueryErrorEvent(&retry, &TRetry::Handle);
        q.ParamByName("K").SetAsInteger(1);
        std::string outcome = "(no error)";
        try {
            q.ExecQuery();
        } catch (const plat::EAbort&) {
            outcome = "EAbort";
        } catch (const EDACInterBaseError& e) {
            outcome = "EDACInterBaseError";
            // The engine's message names the PRIMARY key violation.
            EXPECT_NE(e.Message.find("PRIMARY"), std::string::npos) << e.Message;
        }
        EXPECT_EQ(outcome, c.Outcome);
        EXPECT_EQ(retry.Calls, c.Handler ? 1 : 0);
        // Only the retry inserts the row. The rollback that follows removes it, so the shared
        // database stays as it was.
        EXPECT_EQ(Count(tr, "KEY = " + std::to_string(key)), c.Action == plat::daRetry ? 1 : 0);
        tr.Rollback();
    }
}

TEST_F(ExtendedComponents, AboutIsTheLibraryVersion) {
    TpDACDatabase db(nullptr);
    TpDACTransaction tr(nullptr);
    TpDACQuery q(nullptr);
    // All three components report the same library string, and a query's Description defaults to
    // empty.
    EXPECT_EQ(db.About(), "1.0.0 Release");
    EXPECT_EQ(tr.About(), db.About());
    EXPECT_EQ(q.About(), db.About());
    EXPECT_EQ(q.Description(), "");
}

// ---------------------------------------------------------------------------------------------------------
// The restore timer

TEST_F(ExtendedComponents, WaitForRestoreConnectReadsZeroWithoutATimerAndZeroFreesIt) {
    TpDACDatabase db(nullptr);
    EXPECT_EQ(db.WaitForRestoreConnect(), 0);
    EXPECT_EQ(db.RestoreTimer(), nullptr);
    // A positive wait creates the timer but leaves it disabled, and the platform's timer count
    // stays 0.
    db.SetWaitForRestoreConnect(5000);
    ASSERT_NE(db.RestoreTimer(), nullptr);
    EXPECT_EQ(db.WaitForRestoreConnect(), 5000);
    EXPECT_FALSE(db.RestoreTimer()->Enabled());
    EXPECT_EQ(plat::TimerCount(), 0);
    // Zero frees the timer again rather than just disabling it.
    db.SetWaitForRestoreConnect(0);
    EXPECT_EQ(db.RestoreTimer(), nullptr);
    EXPECT_EQ(db.WaitForRestoreConnect(), 0);
    // A negative wait is refused with client code 17.
    EXPECT_EQ(vtest::ClientCodeOf([&] { db.SetWaitForRestoreConnect(-1); }), 17);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// A lost connection: the component's attachment deleted from MON$ATTACHMENTS by a second one

// Records the lost-connection events and answers with the Actions it is told.
class TLostLog : public plat::TObject {
public:
    std::vector<std::string> Lines;
    plat::Integer Actions = -1; // -1 keeps what the component passes
    plat::Integer RestoreActions = -1;

    // Logs the Actions value the component passes in, the engine's error code, and whether the
    // component still reports itself connected during the call. A is overwritten only when Actions
    // is 0 or more.
    void Lost(TpDACDatabase* Db, const EDACError& E, plat::Integer& A) {
        Lines.push_back("lost " + std::to_string(A) + " " + std::to_string(E.IBErrorCode) +
                        (Db->Connected() ? " connected" : " closed"));
        if (Actions >= 0) A = Actions;
    }
    // Logs the Actions value passed for a failed reconnect, and replaces it when RestoreActions is
    // 0 or more.
    void RestoreFailed(TpDACDatabase*, const EDACError&, plat::Integer& A) {
        Lines.push_back("restore failed " + std::to_string(A));
        if (RestoreActions >= 0) A = RestoreActions;
    }
    void Restored(TpDACDatabase* Db) {
        Lines.push_back(std::string("restored ") + (Db->Connected() ? "connected" : "closed"));
    }
};

// The program's one termination procedure, and the Quit hook it stands before.
struct QuitRequests {
    // The answer the termination procedure gives.
    static bool Allow;
    // How many times the termination procedure was asked.
    static int Asked;
    // How many times the host's Quit hook ran.
    static int Quits;
    // Installs the procedure once per process and the Quit hook for this test.
    static void Watch() {
        // A function-local static initializes once per process, so repeated calls never stack a
        // second procedure. The comma expression registers the procedure and still yields a bool.
        static const bool added = (plat::AddTerminateProc([] {
                                       ++Asked;
                                       return Allow;
                                   }),
                                   true);
        (void)added;
        // The counters and the answer are reset on every call, because the procedure itself
        // outlives the test.
        Allow = true;
        Asked = 0;
        Quits = 0;
        // Starts from the current hooks and changes only Quit, so the other hooks stay as they
        // are.
        plat::THostHooks hooks = plat::GetHostHooks();
        hooks.Quit = [] { ++Quits; };
        plat::SetHostHooks(hooks);
    }
};
bool QuitRequests::Allow = true;
int QuitRequests::Asked = 0;
int QuitRequests::Quits = 0;

class LostConnection : public ExtendedComponents {
protected:
    // Shares the base fixture's database and registry. It adds the Quit watch and captures message
    // boxes, so that no real box or exit occurs.
    void SetUp() override {
        ExtendedComponents::SetUp();
        // When Firebird is missing the test is skipped, and neither hooks nor capture are
        // installed.
        if (IsSkipped()) return;
        QuitRequests::Watch();
        boxes_ = std::make_unique<vtest::MessageBoxCapture>();
    }
    void TearDown() override {
        // The capture is released first, then the test waits for the killed attachments, and the
        // base teardown runs last.
        boxes_.reset();
        WaitUntilKilledAttachmentsAreGone();
        ExtendedComponents::TearDown();
    }

    const std::vector<std::string>& Boxes() const { return boxes_->shown; }

    // The engine ends a deleted attachment on a thread of its own; a program that exits while that thread still
    // runs crashes in the client's shutdown. Each test waits until the server no longer lists what it killed.
    static void WaitUntilKilledAttachmentsAreGone() {
        // With nothing killed, no watcher attachment is opened.
        if (Killed.empty()) return;
        std::string ids;
        // Builds a comma list of ids: {12, 15} gives "12,15". Killed is cleared before the wait,
        // so a timeout does not carry ids into the next test.
        for (int id : Killed) ids += (ids.empty() ? "" : ",") + std::to_string(id);
        Killed.clear();
        auto watcher = vtest::MakeDatabase(*Path, "Watcher");
        watcher->Open();
        // Uses real time, not the fake clock, because the engine's thread runs in real time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            // Each poll uses a new transaction, because Firebird keeps the monitoring tables'
            // contents fixed for the life of a transaction.
            auto tr = vtest::StartedTransaction(*watcher);
            const int left = vtest::QueryInt(
                *watcher, *tr, "select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID in (" + ids + ")");
            tr->Commit();
            if (left == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "attachments " << ids << " still listed after 10 s";
    }
    // Filled by Kill and emptied in TearDown.
    static std::vector<int> Killed;

    // Deletes Db's attachment from MON$ATTACHMENTS through an attachment of its own (SYSDBA sees every one).
    static void Kill(TDACDatabase& Db) {
        // Db reads its own attachment id in a short transaction committed before the kill, so none
        // of Db's transactions are left open by this step.
        int id = 0;
        {
            TpDACTransaction tr(nullptr);
            tr.SetDefaultDatabase(&Db);
            tr.StartTransaction();
            TpDACQuery q(nullptr);
            q.SetDatabase(&Db);
            q.SetTransaction(&tr);
            q.SetSQLText("select CURRENT_CONNECTION from RDB$DATABASE");
            q.ExecQuery();
            id = q.Fields(0).AsInteger();
            q.Close();
            tr.Commit();
        }
        // A separate attachment does the delete. It closes when killer goes out of scope.
        auto killer = vtest::MakeDatabase(*Path, "Killer");
        killer->Open();
        RunAs(*killer, "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = " + std::to_string(id));
        // Recorded so that TearDown waits until the engine has finished ending this attachment.
        Killed.push_back(id);
    }

    // A database with the log on its three events.
    std::unique_ptr<TpDACDatabase> Watched(TLostLog& Log) {
        // Hooks the log to the three lost-connection events, so every call lands in Log.Lines.
        auto db = Database();
        db->OnLostConnect = TDACLostConnectEvent(&Log, &TLostLog::Lost);
        db->OnErrorRestoreConnect = TDACLostConnectEvent(&Log, &TLostLog::RestoreFailed);
        db->AfterRestoreConnect = TDACRestoreConnectEvent(&Log, &TLostLog::Restored);
        return db;
    }

    // A watched database with a started transaction and a count query on it, and its attachment deleted.
    struct TDeadSession {
        std::unique_ptr<TpDACDatabase> Db;
        std::unique_ptr<TpDACTransaction> Tr;
        std::unique_ptr<TpDACQuery> Q;
    };
    // The transaction is started before the kill and the query is given only its text. The first
    // ExecQuery is therefore the first contact with the dead attachment.
    TDeadSession DeadSession(TLostLog& Log) {
        TDeadSession s;
        s.Db = Watched(Log);
        s.Tr = std::make_unique<TpDACTransaction>(nullptr);
        s.Tr->SetDefaultDatabase(s.Db.get());
        s.Tr->StartTransaction();
        s.Q = std::make_unique<TpDACQuery>(nullptr);
        s.Q->SetDatabase(s.Db.get());
        s.Q->SetTransaction(s.Tr.get());
        s.Q->SetSQLText("select count(*) from TYPE");
        Kill(*s.Db);
        return s;
    }

    // What a statement on the dead connection raises: "EDACInterBaseError <IBErrorCode>" or the message.
    static std::string Failure(TDACQuery& Q) {
        // EDACInterBaseError is caught before the general handler, so it is reported by its engine
        // code instead of its message.
        try {
            Q.ExecQuery();
        } catch (const EDACInterBaseError& e) {
            return "EDACInterBaseError " + std::to_string(e.IBErrorCode);
        } catch (const std::exception& e) {
            return plat::ExceptionMessage(e);
        }
        return "(no error)";
    }

private:
    std::unique_ptr<vtest::MessageBoxCapture> boxes_;
};

std::vector<int> LostConnection::Killed;

TEST_F(LostConnection, CloseRunsOnLostConnectWithOneAndEndsClosedWithItsStatementsAndTransactions) {
    TLostLog log;
    auto db = Watched(log);
    TpDACTransaction tr(nullptr);
    tr.SetDefaultDatabase(db.get());
    tr.StartTransaction();
    TpDACQuery cursor(nullptr);
    cursor.SetDatabase(db.get());
    cursor.SetTransaction(&tr);
    cursor.SetSQLText("select KEY, NAME from TYPE order by KEY");
    // An open cursor and a prepared insert exist at the kill, so the test can check that Close
    // resets both.
    cursor.ExecQuery();
    TpDACQuery insert(nullptr);
    insert.SetDatabase(db.get());
    insert.SetTransaction(&tr);
    insert.SetSQLText("insert into TYPE (KEY, NAME) values (:K, 'after')");
    insert.Prepare();
    Kill(*db);

    // Close on the dead attachment raises nothing. It calls OnLostConnect once with Actions 1, and
    // the handler still sees the component as connected.
    EXPECT_EQ(vtest::ErrorOf([&] { db->Close(); }), "(no error)");
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"lost 1 335544856 connected"}));
    EXPECT_FALSE(db->Connected());
    EXPECT_FALSE(tr.Active());
    EXPECT_FALSE(cursor.Open());
    EXPECT_FALSE(cursor.Prepared());
    EXPECT_FALSE(insert.Prepared());
    // Actions 1 closes the connection without asking to quit.
    EXPECT_EQ(QuitRequests::Asked, 0);

    // The same components work after a new connect.
    db->Open();
    tr.StartTransaction();
    cursor.ExecQuery();
    EXPECT_EQ(cursor.Fields(1).AsString(), "it's one");
    cursor.Close();
    // Key 300 must be free. The rollback below removes it again.
    insert.ParamByName("K").SetAsInteger(300);
    insert.ExecQuery();
    EXPECT_EQ(Count(tr, "KEY = 300"), 1);
    tr.Rollback();
    // Work on the new connection raises no further lost-connection event.
    EXPECT_EQ(log.Lines.size(), 1u);
}

TEST_F(LostConnection, AFailingStatementRunsOnLostConnectOnceBeforeItsErrorReachesTheCaller) {
    struct Case {
        const char* Name;
        plat::Integer Actions;
        bool AllowQuit;
        bool StaysConnected;
        int Asked;
        int Quits;
    };
    // A failing statement passes Actions 0 and the handler replaces it. 0 closes and asks the
    // termination procedure, quitting only if it agrees; 1 closes without asking; 2 keeps the
    // connection and the transaction.
    const Case cases[] = {
        {"0, the procedure agrees", 0, true, false, 1, 1},
        {"0, the procedure refuses", 0, false, false, 1, 0},
        {"1", 1, true, false, 0, 0},
        {"2", 2, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QuitRequests::Allow = c.AllowQuit;
        // Reset for each case, because Watch ran only once, in SetUp.
        QuitRequests::Asked = QuitRequests::Quits = 0;
        TLostLog log;
        log.Actions = c.Actions;
        TDeadSession s = DeadSession(log);
        auto& db = s.Db;
        TpDACTransaction& tr = *s.Tr;
        TpDACQuery& q = *s.Q;

        // In every case the engine error still reaches the caller after the handler has run.
        EXPECT_EQ(Failure(q), "EDACInterBaseError 335544856");
        EXPECT_EQ(log.Lines, (std::vector<std::string>{"lost 0 335544856 connected"}));
        EXPECT_EQ(db->Connected(), c.StaysConnected);
        EXPECT_EQ(tr.Active(), c.StaysConnected);
        EXPECT_EQ(QuitRequests::Asked, c.Asked);
        EXPECT_EQ(QuitRequests::Quits, c.Quits);

        // A second failure before a new connect is not handled again.
        if (c.StaysConnected) {
            // Checks only the prefix: rfind at position 0 returning 0 means the string starts with
            // it.
            EXPECT_EQ(Failure(q).rfind("EDACInterBaseError ", 0), 0u);
            EXPECT_EQ(log.Lines.size(), 1u);
            // Close's own check is handled with Actions from 1; answered 2, the connection closes all the same.
            db->Close();
            EXPECT_EQ(log.Lines.back(), "lost 1 335544856 connected");
            EXPECT_FALSE(db->Connected());
        }
        // None of these answers starts the restore timer, so the wait stays 0.
        EXPECT_EQ(db->WaitForRestoreConnect(), 0);
    }
}

TEST_F(LostConnection, ActionsThreeReconnectsAtTheFirstTickAfterThirtySeconds) {
    TLostLog log;
    log.Actions = 3;
    TDeadSession s = DeadSession(log);
    auto& db = s.Db;
    TpDACTransaction& tr = *s.Tr;
    TpDACQuery& q = *s.Q;
    EXPECT_EQ(Failure(q), "EDACInterBaseError 335544856");
    EXPECT_FALSE(db->Connected());
    // Actions 3 sets a 30000 ms wait and starts the timer.
    EXPECT_EQ(db->WaitForRestoreConnect(), 30000);
    ASSERT_NE(db->RestoreTimer(), nullptr);
    EXPECT_TRUE(db->RestoreTimer()->Enabled());

    // ProcessMessages runs the timers that are due by the fake clock. At 29999 ms nothing is due;
    // one more millisecond triggers the reconnect.
    clock.Advance(29999);
    plat::ProcessMessages();
    EXPECT_FALSE(db->Connected());
    clock.Advance(1);
    plat::ProcessMessages();
    EXPECT_TRUE(db->Connected());
    EXPECT_FALSE(db->RestoreTimer()->Enabled());
    // A further 30000 ms leaves the log unchanged, which shows the timer stopped after the
    // successful reconnect.
    clock.Advance(30000);
    plat::ProcessMessages();
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"lost 0 335544856 connected", "restored connected"}));

    // A second loss after the reconnect is handled again.
    tr.StartTransaction();
    Kill(*db);
    EXPECT_EQ(Failure(q), "EDACInterBaseError 335544856");
    // The third line is the second lost event; a new connect re-arms the handling.
    EXPECT_EQ(log.Lines.size(), 3u);
    EXPECT_TRUE(db->RestoreTimer()->Enabled());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(LostConnection, AFailedRestoreTriesAgainUntilActionsZeroShowsTheErrorAndAsksToQuit) {
    TLostLog log;
    log.Actions = 3;
    TDeadSession s = DeadSession(log);
    auto& db = s.Db;
    TpDACQuery& q = *s.Q;
    EXPECT_EQ(Failure(q), "EDACInterBaseError 335544856");
    EXPECT_FALSE(db->Connected());
    // Pointing the component at a missing file makes each reconnect fail. The apostrophe in the
    // name checks how the file name shows up in the error box.
    const std::string missing = vtest::FirebirdSandbox::Get().Root() + "/it's gone.fdb";
    db->SetDBName(missing);

    // Each tick fails once and passes Actions 2. Kept as it is, that answer leaves the timer
    // running for the next try.
    for (int tick = 1; tick <= 2; ++tick) {
        clock.Advance(30000);
        plat::ProcessMessages();
        EXPECT_FALSE(db->Connected());
        EXPECT_TRUE(db->RestoreTimer()->Enabled());
    }
    EXPECT_EQ(log.Lines,
              (std::vector<std::string>{"lost 0 335544856 connected", "restore failed 2", "restore failed 2"}));
    EXPECT_TRUE(Boxes().empty());

    // The next failure is answered with 0. It shows one box naming the file, asks the termination
    // procedure (which agrees by default) and stops the timer.
    log.RestoreActions = 0;
    clock.Advance(30000);
    plat::ProcessMessages();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find(missing), std::string::npos) << Boxes()[0];
    EXPECT_EQ(QuitRequests::Asked, 1);
    EXPECT_EQ(QuitRequests::Quits, 1);
    EXPECT_FALSE(db->RestoreTimer()->Enabled());
    EXPECT_EQ(log.Lines.size(), 4u);
}

TEST_F(LostConnection, AnErrorOtherThanEDACErrorInARestoreReachesTheHost) {
    TLostLog log;
    log.Actions = 3;
    TDeadSession s = DeadSession(log);
    auto& db = s.Db;
    // Close passes Actions 1 and the handler answers 3, so the timer starts without any statement
    // having failed.
    db->Close(); // Actions 3 from Close too: the timer runs
    EXPECT_TRUE(db->RestoreTimer()->Enabled());
    TEventLog events;
    // The reconnect's BeforeConnect throws a plat::Exception rather than an EDACError, so it goes
    // to the host instead of OnErrorRestoreConnect.
    db->BeforeConnect = TDACLoginEvent(&events, &TEventLog::ThrowOnConnect);
    std::vector<std::string> handled;
    // Starts from the current hooks so the Quit hook set by Watch stays in place.
    plat::THostHooks hooks = plat::GetHostHooks();
    hooks.HandleException = [&](const std::exception& e) { handled.push_back(plat::ExceptionMessage(e)); };
    plat::SetHostHooks(hooks);
    clock.Advance(30000);
    plat::ProcessMessages();
    EXPECT_EQ(handled, (std::vector<std::string>{"connect refused"}));
    EXPECT_FALSE(db->Connected());
    // Only the Close line appears: no restore-failed or restored event was raised.
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"lost 1 335544856 connected"}));
}
