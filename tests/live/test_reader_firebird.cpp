// The live reader's run on real databases: its links, its progress and log, step 0, the connection character
// set around the exceptions step, and what a failed or stopped run leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "engine/model/DbObj.h"
#include "engine/model/ExcData.h"
#include "engine/model/FldData.h"
#include "engine/model/TblData.h"
#include "tests/live/LiveFixture.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"

using namespace varenta;
using plat::Integer;

namespace {

// The sixteen step titles in the order the log must show them. The full-read test keeps only the
// log lines found here and compares that sequence with this list, so a step that is missing,
// repeated or moved fails it. Sixteen is also the maximum in every progress pair.
const std::vector<std::string> kTitles = {"Extract functions...",
                                          "Extract domains...",
                                          "Extract tables...",
                                          "Extract views...",
                                          "Extract generators...",
                                          "Extract procedures...",
                                          "Extract triggers...",
                                          "Extract indices...",
                                          "Extract exceptions...",
                                          "Extract unique constraints...",
                                          "Extract primary keys...",
                                          "Extract foreign keys...",
                                          "Extract check constraints...",
                                          "Extract roles...",
                                          "Extract grants...",
                                          "Extract Dependencies..."};

// The global stop flag is set by some tests; none may leak it into the next.
class LiveRun : public ::testing::Test {
protected:
    // Clears the global StopProcessing before each test, so a stop left set by an earlier test
    // cannot end this run at its first step.
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        StopProcessing = false;
    }
    // Cleared again on the way out, which also covers a test that set the flag and then failed
    // before resetting it.
    void TearDown() override { StopProcessing = false; }
};

// A read whose structure is the master of a tool, not yet run.
std::unique_ptr<vtest::LiveRead> Prepared(const std::string& path, const std::vector<std::string>& lines = {}) {
    // The structure is linked as the tool's master before the database is built. The lines become
    // the database's connection parameters. Nothing is read until the caller runs the read.
    auto read = std::make_unique<vtest::LiveRead>();
    read->tool->SetDBStructureMaster(read->structure.get());
    read->database = vtest::LiveDatabase(path, lines);
    return read;
}

// Query and transaction exist only while a database is set. The transaction carries exactly the
// two parameters concurrency and nowait, and it is shared by the query.
TEST_F(LiveRun, LinksFollowTheDatabase) {
    TIBDBExtract reader(nullptr);
    EXPECT_EQ(reader.Query(), nullptr);
    EXPECT_EQ(reader.Transaction(), nullptr);
    auto db = vtest::LiveDatabase(vtest::Fb3CatalogueDb());
    reader.SetDatabase(db.get());
    TCIBQuery* query = reader.Query();
    TCIBTransaction* transaction = reader.Transaction();
    ASSERT_NE(query, nullptr);
    ASSERT_NE(transaction, nullptr);
    ASSERT_EQ(transaction->TRParams().Count(), 2);
    EXPECT_EQ(transaction->TRParams()[0], "concurrency");
    EXPECT_EQ(transaction->TRParams()[1], "nowait");
    EXPECT_EQ(transaction->DefaultDatabase(), db.get());
    EXPECT_EQ(query->Database(), db.get());
    EXPECT_EQ(query->Transaction(), transaction);

    // Setting the same database again keeps the very same query and transaction objects; the
    // pointer comparisons would fail if new ones were made.
    reader.SetDatabase(db.get());
    EXPECT_EQ(reader.Query(), query);
    EXPECT_EQ(reader.Transaction(), transaction);

    // Setting a null database clears the database, the query and the transaction together.
    reader.SetDatabase(nullptr);
    EXPECT_EQ(reader.Database(), nullptr);
    EXPECT_EQ(reader.Query(), nullptr);
    EXPECT_EQ(reader.Transaction(), nullptr);

    reader.SetDatabase(db.get());
    // Destroying the database while it is still linked must leave the reader and its DBInfo
    // holding null rather than a dangling pointer.
    db.reset();
    EXPECT_EQ(reader.Database(), nullptr);
    EXPECT_EQ(reader.Query(), nullptr);
    EXPECT_EQ(reader.DBInfo()->Database(), nullptr);
}

// The reader starts as dbInterBase. Linking it to a structure that a tool targets overwrites the
// tool's type, which was dbMySQL.
TEST_F(LiveRun, LinkingAStructureOfAToolSetsItsDatabaseType) {
    TVarenta tool(nullptr);
    TDBStructure structure(nullptr);
    tool.SetDBStructureTarget(&structure);
    tool.DatabaseType = dbMySQL;
    TIBDBExtract reader(nullptr);
    EXPECT_EQ(reader.DatabaseType, dbInterBase);
    reader.SetDBStructure(&structure);
    EXPECT_EQ(tool.DatabaseType, dbInterBase);
    reader.SetDBStructure(nullptr);
}

// The fixture database's header values: page size 8192, dialect 3, forced writes on, ODS 12.0.
TEST_F(LiveRun, DatabaseInformationOfTheFixture) {
    auto db = vtest::LiveDatabase(vtest::Fb3CatalogueDb());
    db->Open();
    TCIBDatabase info(nullptr);
    info.SetDatabase(db.get());
    EXPECT_EQ(info.PageSize(), 8192);
    EXPECT_EQ(info.SQLDialect(), 3);
    EXPECT_EQ(info.ForcedWrites(), 1);
    EXPECT_EQ(info.ODSMajorVersion(), 12);
    EXPECT_EQ(info.ODSMinorVersion(), 0);
    EXPECT_EQ(info.Version(), "LI-V6.3.11.33637 Firebird 3.0");
    // Compared by address: the information object exposes the database's own parameter list, not
    // another list.
    EXPECT_EQ(&info.DBParams(), &db->DBParams());
    db->Close();
}

TEST_F(LiveRun, FullReadReportsEveryStepInOrder) {
    const vtest::LiveRead& read = vtest::Fb3CatalogueRead();
    EXPECT_TRUE(read.result);
    EXPECT_TRUE(read.errors.empty()) << read.errors.front();
    std::vector<std::pair<int, int>> expected;
    // Seventeen pairs (0,16) to (16,16), then (16,16) once more, eighteen in all. The final report
    // comes twice on a run that is not stopped.
    for (int i = 0; i <= 16; ++i) expected.emplace_back(i, 16);
    expected.emplace_back(16, 16);
    EXPECT_EQ(read.progress, expected);
    std::vector<std::string> titles;
    for (const std::string& line : read.log)
        if (std::find(kTitles.begin(), kTitles.end(), line) != kTitles.end()) titles.push_back(line);
    EXPECT_EQ(titles, kTitles);
    // The triggers without a table are left out with a warning each (the whole list is the steps' test).
    for (const char* warning :
         {"DDL trigger not read: TR_DDL", "Database trigger not read: TR_ON_CONNECT (ON CONNECT)"})
        EXPECT_EQ(std::count(read.warnings.begin(), read.warnings.end(), warning), 1) << warning;
    // Not connected before: not connected after, and nothing left active.
    EXPECT_FALSE(read.database->Connected());
    // The run leaves the connection state as it found it, and it ends its transaction.
    EXPECT_FALSE(read.reader->Transaction()->Active());
}

TEST_F(LiveRun, StepZeroFillsTheConnectionAndServerValues) {
    // The lines given here replace the fixture's password and add a role. Before the run the
    // collection holds the fixture's defaults, after it the connection's values.
    auto read = Prepared(vtest::Fb3CatalogueDb(), {"PassWord=secret", "Sql_Role_Name=R_WRITER"});
    TObjs& objs = read->Objs();
    EXPECT_EQ(objs.UserName, "SYSDBA");
    EXPECT_EQ(objs.Password, "quellbark");
    ASSERT_TRUE(read->Run()) << (read->errors.empty() ? "" : read->errors.front());
    EXPECT_EQ(objs.DatabaseName, vtest::Fb3CatalogueDb());
    EXPECT_EQ(objs.UserName, "SYSDBA");
    EXPECT_EQ(objs.Password, "secret");
    EXPECT_EQ(objs.RoleName, "R_WRITER");
    EXPECT_EQ(objs.PageSize, 8192);
    EXPECT_EQ(objs.ODSMajorVersion, 12);
    EXPECT_EQ(objs.ODSMinorVersion, 0);
    EXPECT_EQ(objs.ServerVersion, "LI-V6.3.11.33637 Firebird 3.0");
    EXPECT_EQ(objs.SqlDialect, 3);
    EXPECT_EQ(objs.ForcedWrites, 1);
    EXPECT_EQ(objs.DbCharSet, "WIN1252");

    // Lines that are absent leave their values empty.
    const vtest::LiveRead& plain = vtest::Fb3CatalogueRead();
    // The shared read was given no lines: the user name is still filled, while the password and
    // the role stay empty.
    EXPECT_EQ(plain.Objs().UserName, "SYSDBA");
    EXPECT_EQ(plain.Objs().Password, "");
    EXPECT_EQ(plain.Objs().RoleName, "");
}

TEST_F(LiveRun, ATargetCopiesTheDialectIntoItsToolAndSurvivesItsTool) {
    auto read = std::make_unique<vtest::LiveRead>();
    read->tool->SetDBStructureTarget(read->structure.get());
    // Set to 1 so that the test can see the run write the database's dialect, 3, into the tool's
    // options.
    read->tool->IBServerOptions().SQLDialect = 1;
    read->database = vtest::LiveDatabase(vtest::Fb3CatalogueDb());
    ASSERT_TRUE(read->Run());
    EXPECT_EQ(read->tool->IBServerOptions().SQLDialect, 3);

    // The tool goes, the collection keeps its role: the copy is skipped.
    read->tool.reset();
    // Once the tool is gone, the role is set on the collection by hand and the collection is
    // cleared. The run must still succeed and fill the dialect into the collection itself.
    read->Objs().CompareRole = crTargetRole;
    read->Objs().Clear();
    EXPECT_TRUE(read->Run());
    EXPECT_EQ(read->Objs().SqlDialect, 3);
}

// A connection opened by the caller stays open after the run. The reader still ends its own
// transaction.
TEST_F(LiveRun, ADatabaseConnectedBeforeStaysConnected) {
    auto read = Prepared(vtest::Fb3CatalogueDb());
    read->database->Open();
    ASSERT_TRUE(read->Run());
    EXPECT_TRUE(read->database->Connected());
    EXPECT_FALSE(read->reader->Transaction()->Active());
    read->database->Close();
}

TEST_F(LiveRun, ShowFullLogAnnouncesEveryObject) {
    auto read = Prepared(vtest::Fb3CatalogueDb());
    read->reader = std::make_unique<TIBDBExtract>(nullptr);
    read->reader->ShowFullLog = true;
    ASSERT_TRUE(read->Run());
    const TObjs& objs = read->Objs();
    // With ShowFullLog, each name in the nine object lists is logged once, prefixed by "---".
    for (const plat::TStringList* list :
         {&objs.Udf, &objs.Dmn, &objs.Tbl, &objs.Viw, &objs.Gnr, &objs.Prc, &objs.Trg, &objs.Idx, &objs.Exc})
        for (Integer i = 0; i < list->Count(); ++i) EXPECT_TRUE(read->Logged("---" + (*list)[i])) << (*list)[i];
    // A view is announced before its columns are read, a table after its fields.
    const auto at = [&read](const std::string& line) {
        // The position of a line in the log, or the log's size if the line is absent, so a missing
        // line sorts after every other.
        return std::find(read->log.begin(), read->log.end(), line) - read->log.begin();
    };
    // A view's line falls between the views title and the next step's title, so the view is
    // announced during its own step.
    EXPECT_LT(at("Extract views..."), at("---V_CUST"));
    EXPECT_LT(at("---V_CUST"), at("Extract generators..."));
}

// The connection character set: the exceptions step reconnects with NONE and back.
TEST_F(LiveRun, ExceptionsStepRestoresTheConnectionCharacterSet) {
    // Each case gives the connection lines, the parameter list expected after the run, and how
    // many times the database connects.
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> after;
        int connects;
    };
    // WIN1252 connects three times and gets its set back. No set, or NONE, connects twice and ends
    // with lc_cType=NONE. In every case user_name=SYSDBA comes first and the key is written as
    // lc_cType.
    const Case cases[] = {
        {{"lc_ctype=win1252", "password=x"}, {"user_name=SYSDBA", "lc_cType=WIN1252", "password=x"}, 3},
        {{}, {"user_name=SYSDBA", "lc_cType=NONE"}, 2},
        {{"lc_ctype=NONE"}, {"user_name=SYSDBA", "lc_cType=NONE"}, 2},
    };
    for (const Case& c : cases) {
        auto read = Prepared(vtest::Fb3CatalogueDb(), c.lines);
        int connects = 0;
        read->database->OnConnect = plat::TNotifyEvent::Function([&connects](plat::TObject*) { ++connects; });
        ASSERT_TRUE(read->Run());
        std::vector<std::string> after;
        for (Integer i = 0; i < read->database->DBParams().Count(); ++i) after.push_back(read->database->DBParams()[i]);
        EXPECT_EQ(after, c.after);
        // after[1] is the lc_cType line, which names the failing case.
        EXPECT_EQ(connects, c.connects) << c.after[1];
        // The message is the stored bytes whatever the connection's set.
        TExcData* e = read->Objs().FindException("E_ACCENT");
        ASSERT_NE(e, nullptr);
        // The same message bytes are expected in all three cases.
        EXPECT_EQ(e->Message, "M\xC3\xBCll & \xC3\x84rger 'quoted'");
    }
}

TEST_F(LiveRun, NothingToReadIsFalseWithOnlyTheFirstProgress) {
    vtest::LiveRead noDatabase;
    noDatabase.tool->SetDBStructureMaster(noDatabase.structure.get());
    // No database set: the run is false.
    EXPECT_FALSE(noDatabase.Run());
    vtest::LiveRead noStructure;
    noStructure.database = vtest::LiveDatabase(vtest::Fb3CatalogueDb());
    noStructure.reader = std::make_unique<TIBDBExtract>(nullptr);
    noStructure.reader->SetDatabase(noStructure.database.get());
    // The structure is destroyed while the reader is linked to the database only, so the reader
    // has no structure to fill.
    noStructure.structure.reset();
    EXPECT_FALSE(noStructure.Run());
    for (const vtest::LiveRead* read : {&noDatabase, &noStructure}) {
        // Both runs stop before any step: only the first progress report, with no log and no
        // error.
        EXPECT_EQ(read->progress, (std::vector<std::pair<int, int>>{{0, 16}}));
        EXPECT_TRUE(read->log.empty());
        EXPECT_TRUE(read->errors.empty());
    }
}

// What a failed run leaves: one error, no active transaction, no connection of its own; the next run succeeds.
void ExpectCleanFailure(vtest::LiveRead& read, const std::string& error) {
    EXPECT_FALSE(read.result);
    ASSERT_EQ(read.errors.size(), 1u);
    // The single error must contain the fragment, which is either the file's path or the server's
    // message.
    EXPECT_NE(read.errors[0].find(error), std::string::npos) << read.errors[0];
    EXPECT_FALSE(read.reader->Transaction()->Active());
}

// Both a missing file and a text file fail with their path in the error and leave no connection.
TEST_F(LiveRun, AFileThatCannotBeOpenedFailsCleanly) {
    vtest::TempDir dir;
    const std::string missing = dir.path() + "/missing.fdb";
    const std::string text = dir.path() + "/text.fdb";
    std::ofstream(text) << "no database here\n";
    for (const std::string& path : {missing, text}) {
        auto read = Prepared(path);
        read->Run();
        ExpectCleanFailure(*read, path);
        EXPECT_FALSE(read->database->Connected());
        // The same reader on a good file.
        read->database->SetDBName(vtest::Fb3CatalogueDb());
        // Errors are cleared so that a failure message printed below belongs to the second run.
        read->errors.clear();
        EXPECT_TRUE(read->Run()) << read->errors.front();
    }
}

TEST_F(LiveRun, AFileAnotherProcessHoldsFailsCleanly) {
    const std::string db = vtest::Fb3CatalogueDb();
    vtest::TempDir dir;
    const std::string out = dir.path() + "/isql.out";
    // isql-fb stays attached while its input is open; its answer tells that it is.
    FILE* holder =
        popen(("isql-fb -q -user SYSDBA '" + db + "' > '" + out + "' 2>&1").c_str(), "w"); // NOLINT(cert-env33-c)
    ASSERT_NE(holder, nullptr);
    std::fputs("select 'HELD' from rdb$database;\n", holder);
    std::fflush(holder);
    // The shell makes the file when it starts.
    const auto answer = [&out] { return std::filesystem::exists(out) ? vtest::ReadTextFile(out) : std::string(); };
    // Polls up to 400 times at 50 ms, about 20 seconds, for the holder's answer to appear in its
    // output file.
    for (int i = 0; i < 400 && answer().find("HELD") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(answer().find("HELD"), std::string::npos) << answer();
    auto read = Prepared(db);
    read->Run();
    // The holder is released only after the read has been attempted, so the failure is the one
    // caused by the attachment.
    std::fputs("quit;\n", holder);
    pclose(holder);
    ExpectCleanFailure(*read, "Database already opened with engine instance, incompatible with current");
    EXPECT_FALSE(read->database->Connected());
    read->errors.clear();
    // Once the other process has let go, the same read succeeds.
    EXPECT_TRUE(read->Run()) << read->errors.front();
}

// Runs twice, not connected and connected before. The handler throws at the views title.
TEST_F(LiveRun, AnExceptionInsideAStepFailsCleanlyAndKeepsWhatWasRead) {
    for (const bool connected : {false, true}) {
        auto read = Prepared(vtest::Fb3CatalogueDb());
        read->reader = std::make_unique<TIBDBExtract>(nullptr);
        if (connected) read->database->Open();
        read->Link();
        read->reader->OnLogNextLine = TLogNextLineEvent::Function([](plat::TObject*, const std::string& line) {
            if (line == "Extract views...") throw std::runtime_error("handler failed");
        });
        read->result = read->reader->ExtractDatabase();
        EXPECT_FALSE(read->result);
        // The connection state is back to what it was before the run.
        EXPECT_EQ(read->database->Connected(), connected);
        EXPECT_FALSE(read->reader->Transaction()->Active());
        // Tables, read before views, are kept. No view is read.
        EXPECT_NE(read->Objs().FindTable("CUSTOMER"), nullptr);
        EXPECT_EQ(read->Objs().FindView("V_CUST"), nullptr);
        if (connected) read->database->Close();
    }
}

TEST_F(LiveRun, AStopBeforeTheRunReadsOnlyTheCharacterSet) {
    auto read = Prepared(vtest::Fb3CatalogueDb());
    // Set before the run. Step 0 still reads the character set, but no later step runs.
    StopProcessing = true;
    EXPECT_FALSE(read->Run());
    EXPECT_EQ(read->Objs().DbCharSet, "WIN1252");
    EXPECT_EQ(read->Objs().Dmn.Count(), 0);
    EXPECT_EQ(read->Objs().Udf.Count(), 0);
    EXPECT_EQ(read->log, (std::vector<std::string>{"Extraction stopped"}));
    // Only the first progress and the final one; the steps between are skipped.
    EXPECT_EQ(read->progress, (std::vector<std::pair<int, int>>{{0, 16}, {16, 16}}));
    EXPECT_FALSE(read->database->Connected());
}

TEST_F(LiveRun, AStopAtAProgressSkipsTheRemainingSteps) {
    auto read = Prepared(vtest::Fb3CatalogueDb());
    read->reader = std::make_unique<TIBDBExtract>(nullptr);
    read->Link();
    auto& progress = read->progress;
    read->reader->OnProgressUpdate = TProgressUpdateEvent::Function([&progress](plat::TObject*, Integer v, Integer m) {
        progress.emplace_back(v, m);
        // Progress v is reported after step v, and step 5 reads generators, so generators are
        // present and procedures, step 6, are not.
        if (v == 5) StopProcessing = true;
    });
    EXPECT_FALSE(read->reader->ExtractDatabase());
    EXPECT_EQ(read->progress,
              (std::vector<std::pair<int, int>>{{0, 16}, {1, 16}, {2, 16}, {3, 16}, {4, 16}, {5, 16}, {16, 16}}));
    EXPECT_GT(read->Objs().Gnr.Count(), 0);
    EXPECT_EQ(read->Objs().Prc.Count(), 0);
    EXPECT_EQ(read->log.back(), "Extraction stopped");
    EXPECT_FALSE(read->reader->Transaction()->Active());
}

TEST_F(LiveRun, AStopInsideAStepEndsAfterTheCurrentObject) {
    auto read = Prepared(vtest::Fb3CatalogueDb());
    read->reader = std::make_unique<TIBDBExtract>(nullptr);
    read->reader->ShowFullLog = true;
    read->Link();
    read->reader->OnLogNextLine = TLogNextLineEvent::Function([](plat::TObject*, const std::string& line) {
        // The stop is set on the first domain's log line. That domain is finished and kept, and
        // the tables step never starts.
        if (line == "---D_BIN") StopProcessing = true;
    });
    EXPECT_FALSE(read->reader->ExtractDatabase());
    EXPECT_EQ(read->Objs().Dmn.Count(), 1);
    EXPECT_EQ(read->Objs().Tbl.Count(), 0);
}

TEST_F(LiveRun, AStopInsideTheLastStepStillMakesTheRunFalse) {
    auto read = Prepared(vtest::Fb3CatalogueDb());
    read->Link();
    auto& log = read->log;
    read->reader->OnLogNextLine = TLogNextLineEvent::Function([&log](plat::TObject*, const std::string& line) {
        log.push_back(line);
        if (line == "Extract Dependencies...") StopProcessing = true;
    });
    EXPECT_FALSE(read->reader->ExtractDatabase());
    EXPECT_EQ(read->log.back(), "Extraction stopped");
    EXPECT_EQ(read->progress.back(), std::make_pair(16, 16));
    // A stop inside the last step still gives the full eighteen progress reports, yet the run is
    // false.
    EXPECT_EQ(read->progress.size(), 18u);
}

// A reader that leaves the domains out: every domain-typed column reports its domain missing.
class NoDomainsExtract : public TIBDBExtract {
public:
    using TIBDBExtract::TIBDBExtract;

protected:
    // Reads no domains, so every domain-typed column finds its domain absent.
    void ExtractDomains() override {}
};

TEST_F(LiveRun, AColumnWhoseDomainIsMissingIsReportedAndTheRunGoesOn) {
    auto read = Prepared(vtest::Fb3CatalogueDb());
    read->reader = std::make_unique<NoDomainsExtract>(nullptr);
    // Missing domains are reported as errors, one per column, while the run itself still succeeds.
    EXPECT_TRUE(read->Run());
    EXPECT_NE(std::find(read->errors.begin(), read->errors.end(), "Domain: D_ID not found for: CUSTOMER(ID)."),
              read->errors.end());
    EXPECT_NE(std::find(read->errors.begin(), read->errors.end(), "Domain: D_MONEY not found for: ORDERS(AMOUNT)."),
              read->errors.end());
    TFldData* id = read->Objs().FindTableField("CUSTOMER", "ID");
    ASSERT_NE(id, nullptr);
    // The column keeps its domain type and its domain name even though no domain was read.
    EXPECT_EQ(id->FieldType, ftcDomain);
    EXPECT_EQ(id->DomainName, "D_ID");
}

TEST_F(LiveRun, ASecondReadWithoutClearAddsNothingTwice) {
    auto read = Prepared(vtest::Fb3CatalogueDb());
    ASSERT_TRUE(read->Run());
    TObjs& objs = read->Objs();
    const std::vector<const plat::TStringList*> lists = {&objs.Udf, &objs.Dmn, &objs.Tbl, &objs.Viw, &objs.Gnr,
                                                         &objs.Prc, &objs.Trg, &objs.Idx, &objs.Exc};
    std::vector<Integer> counts;
    Integer total = 0;
    for (const plat::TStringList* list : lists) {
        counts.push_back(list->Count());
        total += list->Count();
    }
    TTblData* customer = objs.FindTable("CUSTOMER");
    ASSERT_TRUE(read->Run());
    // A second run without Clear adds nothing: the counts stay the same and CUSTOMER is still the
    // same object.
    for (std::size_t i = 0; i < lists.size(); ++i) EXPECT_EQ(lists[i]->Count(), counts[i]);
    EXPECT_EQ(objs.FindTable("CUSTOMER"), customer);
    // Each object met again on the second run goes to Refused, so Refused holds at least the first
    // run's total.
    EXPECT_GE(objs.Refused.Count(), total);
    objs.Clear();
    // Clear empties Refused as well as the object lists.
    EXPECT_EQ(objs.Refused.Count(), 0);
    EXPECT_EQ(objs.Tbl.Count(), 0);
}

} // namespace
