// The script runner on real databases: every test runs on a fresh copy of one target built per process and
// looks at what was committed through a second connection of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/statement/Query.h"
#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "live/IBSQLExec.h"
#include "platform/hostui.h"
#include "platform/text.h"
#include "platform/variant.h"
#include "tests/live/LiveFixture.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"

using namespace varenta;

namespace {

// These are the objects every test's target starts with: one of each kind that can carry a
// description, plus the quoted column KEY and a mixed-case and a lower-case table name. The
// description tests use these names to check that names reach the system tables exactly as stored.
// The procedure and trigger bodies contain semicolons, hence the SET TERM around them.
const char* const kBaseDdl = R"(
CREATE DOMAIN D_BASE INTEGER;
CREATE TABLE T_BASE (ID INTEGER NOT NULL, TYPE VARCHAR(20), "KEY" INTEGER);
CREATE TABLE "Mixed Case" ("lower col" INTEGER);
CREATE TABLE "lower" (ID INTEGER);
CREATE VIEW V_BASE AS SELECT ID FROM T_BASE;
CREATE INDEX IX_BASE ON T_BASE (ID);
CREATE EXCEPTION E_BASE 'base';
CREATE GENERATOR G_BASE;
CREATE ROLE R_BASE;
DECLARE EXTERNAL FUNCTION F_BASE INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'f' MODULE_NAME 'm';
SET TERM ^ ;
CREATE PROCEDURE P_BASE (A INTEGER) RETURNS (B INTEGER) AS BEGIN B = :A; SUSPEND; END^
CREATE TRIGGER TR_BASE FOR T_BASE BEFORE INSERT AS BEGIN NEW.ID = NEW.ID; END^
SET TERM ; ^
)";

// The base is built on the first call only, as a function-local static. Every Runner works on a
// copy of this file, so no test changes it.
const std::string& BaseDb() {
    static const std::string path =
        vtest::FirebirdSandbox::Get().CreateDatabase("exec_base.fdb", 3, "UTF8", 8192, kBaseDdl);
    return path;
}

// One column of the first row, read through a connection of its own; "<null>" for NULL.
std::string Value(const std::string& db, const std::string& sql) {
    // The connection is separate from the runner's and is opened and closed on each call. The
    // value read is what another process would see, which is only committed work.
    auto database = vtest::LiveDatabase(db, {"lc_ctype=UTF8"});
    database->Open();
    const plat::Variant v = database->QueryValue(sql, 0);
    database->Close();
    return plat::VarIsNull(v) ? "<null>" : plat::VarToStr(v);
}

// The check is true only for a count of exactly one. SqlString writes the name as a literal, so
// mixed-case names are compared as stored.
bool HasTable(const std::string& db, const std::string& name) {
    return Value(db, "select count(*) from rdb$relations where rdb$relation_name = " + vtest::SqlString(name)) == "1";
}

// A comparison tool whose target collection names a fresh copy of the base, and its runner with every event kept
// in order ("B1", "P1/3", "A1" for before, progress and after).
struct Runner {
    // Each Runner has its own temporary folder, and copy_file throws if the path already exists,
    // so a Runner is always built on a fresh copy of the base.
    explicit Runner(const std::string& fileName = "t.fdb") {
        path = dir.path() + "/" + fileName;
        std::filesystem::copy_file(BaseDb(), path);
        tool = std::make_unique<TVarenta>(nullptr);
        target = std::make_unique<TDBStructure>(nullptr);
        exec = std::make_unique<TIBSQLExec>(nullptr);
        // The target collection's connection fields set here are what DbConnectStr writes and what
        // ConnectToDatabase falls back to. Full log is off, so statement lines carry captions
        // only.
        tool->DatabaseType = dbInterBase;
        tool->SetShowFullLog(false);
        tool->SetDBStructureTarget(target.get());
        tool->SetSQLExec(exec.get());
        Objs().DatabaseName = path;
        Objs().UserName = "SYSDBA";
        Objs().Password = "x";
        exec->OnLogNextLine =
            TLogNextLineEvent::Function([this](plat::TObject*, const std::string& l) { log.push_back(l); });
        exec->OnErrorMessage =
            TErrorMessageEvent::Function([this](plat::TObject*, const std::string& e) { errors.push_back(e); });
        exec->OnProgressUpdate =
            TProgressUpdateEvent::Function([this](plat::TObject*, plat::Integer v, plat::Integer m) {
                events.push_back("P" + std::to_string(v) + "/" + std::to_string(m));
            });
        // The before-event records its entry first, then calls the test's hook with the statement
        // index. A hook can therefore look at the database between two statements.
        exec->OnBeforeStatementExecute = TStatementExecuteEvent::Function([this](plat::TObject*, plat::Integer i) {
            events.push_back("B" + std::to_string(i));
            if (before) before(i);
        });
        // ParamCheck of the runner's query is sampled after every statement.
        // ScriptRunsEachStatementCommittedAlone expects it to be true throughout.
        exec->OnAfterStatementExecute = TStatementExecuteEvent::Function([this](plat::TObject*, plat::Integer i) {
            events.push_back("A" + std::to_string(i));
            paramCheck.push_back(exec->Query()->ParamCheck());
        });
    }
    // StopProcessing is global and tests set it from the before hook, so it is reset here to keep
    // it from reaching the next test. The runner is unlinked from the tool and destroyed before
    // the tool and the target.
    ~Runner() {
        StopProcessing = false;
        tool->SetSQLExec(nullptr);
        exec.reset();
        tool.reset();
        target.reset();
    }
    // This is the target structure's collection; the runner takes the database name and
    // credentials from it.
    TCustomObjs& Objs() { return *target->Obj(); }
    // Without a name, the statement's name is the first 20 characters of its text.
    TStatement* Add(const std::string& text, EStatType typ = stStatement, const std::string& name = {}) {
        return exec->Add(text, typ, name.empty() ? text.substr(0, 20) : name);
    }
    // Appends the CONNECT statement that the target collection writes for itself.
    TStatement* Connect() { return exec->AddConnect(Objs().DbConnectStr()); }
    bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    // The path in double quotes, which is how the runner's Connect and Disconnect lines show it.
    std::string Quoted() const { return "\"" + path + "\""; }

    vtest::TempDir dir;
    std::string path;
    std::unique_ptr<TVarenta> tool;
    std::unique_ptr<TDBStructure> target;
    std::unique_ptr<TIBSQLExec> exec;
    // The events vector interleaves "B", "P" and "A" entries in firing order, so a test can check
    // their exact order.
    std::vector<std::string> log, errors, events;
    std::vector<bool> paramCheck;
    // Called from the before-event with the statement index when set; it is empty by default.
    std::function<void(plat::Integer)> before;
};

// Login answers for the length of a test.
std::string LogText(const Runner& run) {
    // Joins the log one line per entry, for failure messages.
    std::string text;
    for (const std::string& line : run.log) text += line + "\n";
    return text;
}

// Replaces the host's login dialog while the hook exists. Each prompt is counted in asked and
// answered with answer, where false cancels. The destructor puts the saved hooks back.
struct LoginHook {
    explicit LoginHook(bool answer) : saved(plat::GetHostHooks()) {
        plat::THostHooks hooks = saved;
        hooks.LoginDialog = [this, answer](const std::string&, std::string&, std::string&, std::string&) {
            ++asked;
            return answer;
        };
        plat::SetHostHooks(hooks);
    }
    ~LoginHook() { plat::SetHostHooks(saved); }
    plat::THostHooks saved;
    int asked = 0;
};

class SqlExecFirebird : public ::testing::Test {
protected:
    void SetUp() override { VTEST_REQUIRE_FIREBIRD(); }
};

// The cases show how the connection is made. The target's DB credentials are used when set, and
// the plain user, password and role stand in when they are empty. The character set comes from the
// runner's DbCharSet and the dialect from the tool's SQLDialect. The login prompt is turned on
// when the user or the password ends up empty.
TEST_F(SqlExecFirebird, ConnectToDatabaseTakesTheTargetsCredentials) {
    struct Case {
        const char* name;
        std::string dbUser, dbPassword, dbRole, user, password, role, charSet;
        int dialect;
        std::vector<std::string> params;
        bool prompt;
    };
    const Case cases[] = {
        {"db credentials",
         "SYSDBA",
         "x",
         "R1",
         "OTHER",
         "y",
         "R2",
         "UTF8",
         3,
         {"user_name=SYSDBA", "password=x", "sql_role_name=R1", "lc_ctype=UTF8"},
         false},
        // No reader fills the DB credentials: the script's own stand in.
        {"fallbacks",
         "",
         "",
         "",
         "SYSDBA",
         "x",
         "R2",
         "",
         3,
         {"user_name=SYSDBA", "password=x", "sql_role_name=R2"},
         false},
        {"no role, dialect 1",
         "SYSDBA",
         "x",
         "",
         "",
         "",
         "",
         "WIN1251",
         1,
         {"user_name=SYSDBA", "password=x", "lc_ctype=WIN1251"},
         false},
        {"empty password", "", "", "", "SYSDBA", "", "", "", 3, {"user_name=SYSDBA"}, true},
        {"empty user", "", "x", "", "", "", "", "", 3, {"password=x"}, true},
    };
    // One runner serves all the cases. Each ConnectToDatabase replaces the connection before it,
    // so the parameter checks also catch lines left over from a previous case.
    Runner run;
    // Cancelling makes the two prompting cases fail to connect. The count at the end shows that
    // only those two asked.
    LoginHook cancel(false);
    for (const Case& c : cases) {
        run.log.clear();
        run.errors.clear();
        TCustomObjs& objs = run.Objs();
        objs.DBUserName = c.dbUser;
        objs.DBPassword = c.dbPassword;
        objs.DBRoleName = c.dbRole;
        objs.UserName = c.user;
        objs.Password = c.password;
        objs.RoleName = c.role;
        run.exec->DbCharSet = c.charSet;
        // The tool's dialect setting goes to the connection: 1 in the third case, 3 elsewhere.
        run.tool->IBServerOptions().SQLDialect = static_cast<TIBSQLDialectType>(c.dialect);
        run.exec->ConnectToDatabase();
        TDACDatabase& db = *run.exec->Database();
        EXPECT_EQ(db.DBName(), run.path) << c.name;
        EXPECT_EQ(db.UseLoginPrompt(), c.prompt) << c.name;
        EXPECT_EQ(db.SQLDialect(), c.dialect) << c.name;
        if (c.prompt) {
            // Nobody answered the prompt: a connect error, nothing connected.
            EXPECT_FALSE(db.Connected()) << c.name;
            EXPECT_EQ(run.errors, std::vector<std::string>{"Operation cancelled at user's request."}) << c.name;
            // The count must match exactly, so no parameter line from an earlier case may survive.
            EXPECT_EQ(db.DBParams().Count(), static_cast<plat::Integer>(c.params.size())) << c.name;
        } else {
            EXPECT_TRUE(db.Connected()) << c.name << (run.errors.empty() ? "" : run.errors[0]);
            EXPECT_EQ(run.log.back(), "Connect: " + run.Quoted()) << c.name;
        }
        // The loop is bounded by both sizes, so a count mismatch reported above cannot index past
        // either list.
        for (std::size_t i = 0; i < c.params.size() && i < static_cast<std::size_t>(db.DBParams().Count()); ++i)
            EXPECT_EQ(db.DBParams()[static_cast<plat::Integer>(i)], c.params[i]) << c.name;
    }
    // Connected again: the old connection is logged off first.
    run.Objs().DBUserName = "SYSDBA";
    // With these credentials neither connect prompts. The second call logs a disconnect of the
    // first before its own connect.
    run.Objs().DBPassword = "x";
    run.exec->ConnectToDatabase();
    run.log.clear();
    run.exec->ConnectToDatabase();
    EXPECT_EQ(run.log, (std::vector<std::string>{"Disconnect: " + run.Quoted(), "Connect: " + run.Quoted()}));
    run.exec->DisconnectFromDatabase();
    EXPECT_FALSE(run.exec->Database()->Connected());
    // Two prompts in all, from "empty password" and "empty user"; the connects after the loop did
    // not ask.
    EXPECT_EQ(cancel.asked, 2);
}

TEST_F(SqlExecFirebird, ScriptRunsEachStatementCommittedAlone) {
    Runner run;
    // Statement 5 is looked at from outside while statement 6 is about to run: it must be committed by then.
    bool committedAlone = false;
    // The statement indexes are: 0 the CONNECT, 1 to 3 the SET lines, 4 the comment, 5 T_NEW, 6
    // the procedure, 7 the trigger, 8 and 9 the descriptions, and 10 the commit.
    run.before = [&](plat::Integer i) {
        if (i == 6) committedAlone = HasTable(run.path, "T_NEW");
    };
    run.Connect();
    run.Add("SET NAMES UTF8;", StCharSet);
    run.Add("SET SQL DIALECT 3;", stSet);
    run.Add("SET AUTODDL ON;", stSet);
    run.Add("/* a comment */", stComment);
    run.Add("CREATE TABLE T_NEW (ID INTEGER, TYPE VARCHAR(10), \"KEY\" INTEGER)", stStatement, "T_NEW");
    run.Add("CREATE PROCEDURE P_NEW (A INTEGER) RETURNS (B INTEGER) AS\nBEGIN\n  B = :A;\n  SUSPEND;\nEND", stProcedure,
            "P_NEW");
    run.Add("CREATE TRIGGER TR_NEW FOR T_NEW BEFORE INSERT AS\nBEGIN\n  NEW.ID = 1;\nEND", stTrigger, "TR_NEW");
    run.exec->AddDescription("It's \"new\"\nsecond line", dboTable, "T_NEW", "");
    run.exec->AddDescription("key: the :KEY", dboField, "T_NEW", "KEY");
    run.exec->Add_Commit();
    // The count is taken after the last Add, so the expected events cover the commit too.
    const plat::Integer n = run.exec->StatementsCount();

    EXPECT_TRUE(run.exec->ExecuteScript()) << (run.errors.empty() ? "" : run.errors[0]);
    EXPECT_EQ(run.exec->Errors, 0);
    EXPECT_TRUE(run.errors.empty());
    EXPECT_TRUE(committedAlone);
    // The SET lines, the comment and the commit leave no log line. The disconnect and the success
    // line come after the whole list.
    const std::vector<std::string> expected = {"Update target database...",
                                               "Connect: " + run.Quoted(),
                                               "< Exec SQL >: " + run.exec->Statements(5)->Caption(),
                                               "< Exec SQL >: " + run.exec->Statements(6)->Caption(),
                                               "< Exec SQL >: " + run.exec->Statements(7)->Caption(),
                                               "<Update Description>",
                                               "<Update Description>",
                                               "Disconnect: " + run.Quoted(),
                                               "< Script executed succesfully! >"};
    EXPECT_EQ(run.log, expected);
    // Progress fires once before the loop at 0 of the last index, then once per statement between
    // its before- and after-event. The maximum is the last index, not the count: with 11
    // statements the events are P0/10, then B0 P0/10 A0 through B10 P10/10 A10.
    std::vector<std::string> events = {"P0/" + std::to_string(n - 1)};
    for (plat::Integer i = 0; i < n; ++i) {
        events.push_back("B" + std::to_string(i));
        events.push_back("P" + std::to_string(i) + "/" + std::to_string(n - 1));
        events.push_back("A" + std::to_string(i));
    }
    EXPECT_EQ(run.events, events);
    EXPECT_EQ(run.paramCheck, std::vector<bool>(static_cast<std::size_t>(n), true));
    // ExecuteScript disconnects when it ends.
    EXPECT_FALSE(run.exec->Database()->Connected());

    EXPECT_EQ(Value(run.path, "select count(*) from rdb$procedures where rdb$procedure_name = 'P_NEW'"), "1");
    EXPECT_EQ(Value(run.path, "select count(*) from rdb$triggers where rdb$trigger_name = 'TR_NEW'"), "1");
    // The description keeps its apostrophe, double quotes and newline exactly as given.
    EXPECT_EQ(Value(run.path, "select rdb$description from rdb$relations where rdb$relation_name = 'T_NEW'"),
              "It's \"new\"\nsecond line");
    EXPECT_EQ(Value(run.path, "select rdb$description from rdb$relation_fields where rdb$relation_name = 'T_NEW' "
                              "and rdb$field_name = 'KEY'"),
              "key: the :KEY");
    // A script run marks no statement disabled, unlike ExecuteIxStatement and ExecuteStatement.
    for (plat::Integer i = 0; i < n; ++i) EXPECT_FALSE(run.exec->Statements(i)->Disabled) << i;
}

// With the full log on, each heading is followed by the statement's text trimmed of surrounding
// blanks. A disabled statement shows each of its lines behind "// ", and a description shows its
// trimmed text.
TEST_F(SqlExecFirebird, FullLogShowsTheTexts) {
    Runner run;
    run.tool->SetShowFullLog(true);
    run.Connect();
    run.Add("  CREATE TABLE T_FULL (ID INTEGER)  \n", stStatement, "T_FULL");
    TStatement* skipped = run.Add("CREATE TABLE T_SKIP (ID INTEGER)\n/* two */", stStatement, "T_SKIP");
    skipped->Disabled = true;
    TStatement* desc = run.exec->AddDescription("d", dboTable, "T_FULL", "");
    EXPECT_TRUE(run.exec->ExecuteScript());
    const std::vector<std::string> expected = {"Update target database...",
                                               "Connect: " + run.Quoted(),
                                               "< Exec SQL >:",
                                               "CREATE TABLE T_FULL (ID INTEGER)",
                                               "< Skip SQL >:",
                                               "// CREATE TABLE T_SKIP (ID INTEGER)",
                                               "// /* two */",
                                               "< Update Description >:",
                                               plat::Trim(desc->Text()),
                                               "Disconnect: " + run.Quoted(),
                                               "< Script executed succesfully! >"};
    EXPECT_EQ(run.log, expected);
    // The disabled statement is logged but never reaches the database.
    EXPECT_FALSE(HasTable(run.path, "T_SKIP"));
}

// With the CONNECT as the only statement, the last index is 0. Both the opening progress and the
// statement's own progress therefore read 0 of 0.
TEST_F(SqlExecFirebird, OneStatementFiresProgressZeroOfZeroTwice) {
    Runner run;
    run.Connect();
    EXPECT_TRUE(run.exec->ExecuteScript());
    EXPECT_EQ(run.events, (std::vector<std::string>{"P0/0", "B0", "P0/0", "A0"}));
}

// Without BreakOnError, a refused statement adds one to Errors, fires one error event and keeps
// the same message in its ErrMsg. The statements before and after it still commit, and the run
// ends false.
TEST_F(SqlExecFirebird, RefusedStatementIsCountedRolledBackAndTheRunGoesOn) {
    Runner run;
    run.Connect();
    run.Add("CREATE TABLE T_A (ID INTEGER)", stStatement, "T_A");
    TStatement* bad = run.Add("CREATE TABLE T_BASE (ID INTEGER)", stStatement, "T_BASE"); // there already
    run.Add("CREATE TABLE T_B (ID INTEGER)", stStatement, "T_B");
    EXPECT_FALSE(run.exec->ExecuteScript());
    EXPECT_EQ(run.exec->Errors, 1);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_NE(run.errors[0].find("T_BASE"), std::string::npos) << run.errors[0];
    const std::string firstFailure = run.errors[0];
    // ErrMsg holds exactly the text the error event carried.
    EXPECT_EQ(static_cast<std::string>(bad->ErrMsg), firstFailure);
    EXPECT_EQ(run.log.back(), "< Script executed: 1 errors... >");
    EXPECT_TRUE(HasTable(run.path, "T_A"));
    EXPECT_TRUE(HasTable(run.path, "T_B"));

    // A second run resets the count; the statements that ran before run again and now fail.
    run.errors.clear();
    // The second run starts Errors from zero, but T_A and T_B now exist, so both fail, giving 2.
    // The disabled statement is skipped and keeps the ErrMsg from the first run.
    bad->Disabled = true;
    EXPECT_FALSE(run.exec->ExecuteScript());
    EXPECT_EQ(run.exec->Errors, 2);
    EXPECT_EQ(static_cast<std::string>(bad->ErrMsg), firstFailure) << "a skipped statement keeps its last failure";
}

// With BreakOnError the first refusal ends the run, so T_B never runs.
TEST_F(SqlExecFirebird, BreakOnErrorStopsAtOnce) {
    Runner run;
    run.exec->BreakOnError = true;
    run.Connect();
    run.Add("CREATE TABLE T_BASE (ID INTEGER)", stStatement, "T_BASE");
    run.Add("CREATE TABLE T_B (ID INTEGER)", stStatement, "T_B");
    EXPECT_FALSE(run.exec->ExecuteScript());
    EXPECT_EQ(run.exec->Errors, 1);
    EXPECT_FALSE(HasTable(run.path, "T_B"));
    // The run ends with the break, the disconnect and the error summary as its last three lines.
    const std::vector<std::string> tail(run.log.end() - 3, run.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"< Break on Error! >", "Disconnect: " + run.Quoted(),
                                              "< Script executed: 1 errors... >"}));
    // No progress and no after-event for the refused statement.
    EXPECT_EQ(run.events, (std::vector<std::string>{"P0/2", "B0", "P0/2", "A0", "B1"}));
}

TEST_F(SqlExecFirebird, FailureStaysUntilTheNextBreakTest) {
    // A failed description, then statements that reset nothing: the break comes at the next executed statement. A
    // failed CONNECT ends the run at once, break or not: nothing after it could run.
    struct Case {
        const char* name;
        std::function<void(Runner&)> build;
        const char* end; // the line that ends the run
    };
    // Each case yields exactly one error, and T_AFTER, added last to every case, never runs.
    const Case cases[] = {
        {"missing file",
         [](Runner& r) {
             r.exec->AddConnect("CONNECT '" + r.dir.path() + "/missing.fdb' USER 'SYSDBA' PASSWORD 'x';");
             r.Add("SET AUTODDL ON;", stSet);
         },
         "< Not connected: the rest of the script is not run >"},
        {"description",
         [](Runner& r) {
             r.Connect();
             // G_MISSING is not in the base, so this description is the case's one error.
             r.exec->AddDescription("g", dboGenerator, "G_MISSING", "");
             r.Connect();
             r.Add("/* c */", stComment);
         },
         "< Break on Error! >"},
    };
    for (const Case& c : cases) {
        // Each case gets its own Runner and so its own copy of the base.
        Runner run;
        run.exec->BreakOnError = true;
        c.build(run);
        run.Add("CREATE TABLE T_AFTER (ID INTEGER)", stStatement, "T_AFTER");
        EXPECT_FALSE(run.exec->ExecuteScript()) << c.name;
        EXPECT_EQ(run.exec->Errors, 1) << c.name;
        EXPECT_EQ(run.errors.size(), 1u) << c.name;
        EXPECT_TRUE(run.Logged(c.end)) << c.name;
        EXPECT_EQ(run.log.back(), "< Script executed: 1 errors... >") << c.name;
        EXPECT_FALSE(HasTable(run.path, "T_AFTER")) << c.name;
    }
}

// A disabled statement and a disabled description are logged as skipped and change nothing: T_RUN
// gets no description. Both stay disabled after the run, and the statement that ran is not marked.
TEST_F(SqlExecFirebird, DisabledStatementsAreSkippedAndStayAsTheyWere) {
    Runner run;
    TStatement* connect = run.Connect();
    run.Add("CREATE TABLE T_RUN (ID INTEGER)", stStatement, "T_RUN");
    TStatement* skipped = run.Add("CREATE TABLE T_SKIP (ID INTEGER)", stStatement, "T_SKIP");
    TStatement* desc = run.exec->AddDescription("d", dboTable, "T_RUN", "");
    skipped->Disabled = desc->Disabled = true;
    EXPECT_TRUE(run.exec->ExecuteScript());
    EXPECT_TRUE(run.Logged("< Skip SQL >: " + skipped->Caption()));
    EXPECT_TRUE(run.Logged("<Skip update description>"));
    EXPECT_EQ(Value(run.path, "select rdb$description from rdb$relations where rdb$relation_name = 'T_RUN'"), "<null>");
    EXPECT_TRUE(skipped->Disabled);
    EXPECT_FALSE(run.exec->Statements(1)->Disabled);

    // With the CONNECT disabled, it is logged behind "// " right after "Update target
    // database...". Only that line is checked.
    connect->Disabled = true;
    run.log.clear();
    run.exec->ExecuteScript();
    EXPECT_EQ(run.log[1], "// Connect: " + run.Quoted());
}

// ExecuteIxStatement runs one statement of the list, by index, on the connection ConnectToDatabase
// opened. On success it marks that statement disabled and leaves the others unmarked.
TEST_F(SqlExecFirebird, ExecuteStatementRunsOneAndMarksIt) {
    Runner run;
    run.exec->ConnectToDatabase();
    run.Add("CREATE TABLE T_ONE (ID INTEGER)", stStatement, "T_ONE");
    run.Add("CREATE TABLE T_TWO (ID INTEGER)", stStatement, "T_TWO");
    run.exec->ExecuteIxStatement(1);
    EXPECT_TRUE(HasTable(run.path, "T_TWO"));
    EXPECT_FALSE(HasTable(run.path, "T_ONE"));
    EXPECT_TRUE(run.exec->Statements(1)->Disabled);
    EXPECT_FALSE(run.exec->Statements(0)->Disabled);
    EXPECT_EQ(run.log.back(), "< Exec SQL >: " + run.exec->Statements(1)->Caption());

    // A statement of another list runs its own text.
    TSQLExec other(nullptr);
    // A statement owned by another runner is executed on this runner's connection and marked the
    // same way.
    TStatement* foreign = other.Add("CREATE TABLE T_OTHER (ID INTEGER)", stStatement, "T_OTHER");
    run.exec->ExecuteStatement(foreign);
    EXPECT_TRUE(HasTable(run.path, "T_OTHER"));
    EXPECT_TRUE(foreign->Disabled);

    // A refused one: counted, reported, not marked.
    TStatement* bad = run.Add("CREATE TABLE T_ONE (", stStatement, "T_BAD");
    // A syntax error is counted and reported but leaves Disabled false, so the statement can be
    // tried again.
    run.exec->ExecuteStatement(bad);
    EXPECT_EQ(run.exec->Errors, 1);
    EXPECT_FALSE(bad->Disabled);
    EXPECT_EQ(run.errors.size(), 1u);
    run.exec->DisconnectFromDatabase();
    EXPECT_EQ(run.log.back(), "Disconnect: " + run.Quoted());
}

// Every kind that DescriptionUpdate maps to a system table is written on a Firebird 3 target. This
// includes mixed-case and lower-case names, which must be matched as stored.
TEST_F(SqlExecFirebird, DescriptionsOfEveryKindLandOnFirebird3) {
    struct Case {
        EDBObject kind;
        std::string obj, fld, query;
    };
    const std::string where = " where rdb$";
    const Case cases[] = {
        {dboTable, "T_BASE", "", "rdb$relations where rdb$relation_name = 'T_BASE'"},
        {dboTable, "Mixed Case", "", "rdb$relations where rdb$relation_name = 'Mixed Case'"},
        {dboTable, "lower", "", "rdb$relations where rdb$relation_name = 'lower'"},
        {dboView, "V_BASE", "", "rdb$relations where rdb$relation_name = 'V_BASE'"},
        {dboProcedure, "P_BASE", "", "rdb$procedures where rdb$procedure_name = 'P_BASE'"},
        {dboTrigger, "TR_BASE", "", "rdb$triggers where rdb$trigger_name = 'TR_BASE'"},
        {dboFunction, "F_BASE", "", "rdb$functions where rdb$function_name = 'F_BASE'"},
        {dboException, "E_BASE", "", "rdb$exceptions where rdb$exception_name = 'E_BASE'"},
        {dboIndex, "IX_BASE", "", "rdb$indices where rdb$index_name = 'IX_BASE'"},
        {dboDomain, "D_BASE", "", "rdb$fields where rdb$field_name = 'D_BASE'"},
        {dboField, "T_BASE", "KEY",
         "rdb$relation_fields where rdb$relation_name = 'T_BASE' and rdb$field_name = 'KEY'"},
        {dboField, "Mixed Case", "lower col",
         "rdb$relation_fields where rdb$relation_name = 'Mixed Case' and rdb$field_name = 'lower col'"},
        {dboParam, "P_BASE", "A",
         "rdb$procedure_parameters where rdb$procedure_name = 'P_BASE' and rdb$parameter_name = 'A'"},
        {dboDatabase, "", "", "rdb$database"},
        {dboGenerator, "G_BASE", "", "rdb$generators where rdb$generator_name = 'G_BASE'"},
        {dboRole, "R_BASE", "", "rdb$roles where rdb$role_name = 'R_BASE'"},
    };
    Runner run;
    run.exec->DbCharSet = "UTF8";
    run.Connect();
    // The text mixes quotes, a newline, a colon before a name and non-ASCII characters, and each
    // must reach the system tables unchanged.
    const std::string text = "O'Brien's \"note\"\nline 2: :X é €";
    for (const Case& c : cases) {
        TStatement* st = run.exec->AddDescription(text, c.kind, c.obj, c.fld);
        // Whatever the statement carries, the runner writes from its fields.
        st->Lines.SetText("Update Rdb$Relations set Rdb$Description = 'stale'");
    }
    // One of an object the database lacks is refused.
    run.exec->AddDescription("g", dboGenerator, "G_MISSING", "");
    // The missing generator is the only refusal. Every other description is still written, as the
    // loop below reads back.
    EXPECT_FALSE(run.exec->ExecuteScript());
    EXPECT_EQ(run.exec->Errors, 1) << run.errors[0];
    EXPECT_EQ(run.errors.size(), 1u);
    for (const Case& c : cases) EXPECT_EQ(Value(run.path, "select rdb$description from " + c.query), text) << c.query;
}

TEST_F(SqlExecFirebird, StopProcessingEndsTheRunBeforeTheStatement) {
    Runner run;
    run.Connect();
    run.Add("CREATE TABLE T_1 (ID INTEGER)", stStatement, "T_1");
    run.Add("CREATE TABLE T_2 (ID INTEGER)", stStatement, "T_2");
    run.Add("CREATE TABLE T_3 (ID INTEGER)", stStatement, "T_3");
    run.Add("CREATE TABLE T_4 (ID INTEGER)", stStatement, "T_4");
    // This is set in the before-event of index 3, which is T_3 (0 is the CONNECT). The runner sees
    // the flag before running that statement, so T_1 and T_2 stay committed while T_3 and T_4
    // never run.
    run.before = [](plat::Integer i) {
        if (i == 3) StopProcessing = true;
    };
    EXPECT_FALSE(run.exec->ExecuteScript());
    EXPECT_TRUE(HasTable(run.path, "T_2"));
    EXPECT_FALSE(HasTable(run.path, "T_3"));
    EXPECT_FALSE(HasTable(run.path, "T_4"));
    // The stop is no success: the last lines say after which statement (its line as the list numbers it without a
    // written script) and what was committed.
    const std::vector<std::string> tail(run.log.end() - 3, run.log.end());
    // The message numbers lines from one, hence the statement's Line plus one.
    EXPECT_EQ(tail, (std::vector<std::string>{"Disconnect: " + run.Quoted(),
                                              "< Interrupted after the statement at line " +
                                                  std::to_string(run.exec->Statements(2)->Line + 1) +
                                                  " of the script: CREATE TABLE T_2 (ID INTEGER) >",
                                              "< Script interrupted: 2 statements committed, 2 not run >"}));
}

// Without a CONNECT every statement fails on the closed database, the description included. Each
// failure is counted and reported with the engine's not-open message after its own prefix.
TEST_F(SqlExecFirebird, WithoutConnectEveryStatementFailsAndIsCounted) {
    Runner run;
    run.Add("CREATE TABLE T_1 (ID INTEGER)", stStatement, "T_1");
    run.exec->AddDescription("d", dboTable, "T_BASE", "");
    run.Add("CREATE TABLE T_2 (ID INTEGER)", stStatement, "T_2");
    EXPECT_FALSE(run.exec->ExecuteScript());
    EXPECT_EQ(run.exec->Errors, 3);
    ASSERT_EQ(run.errors.size(), 3u);
    for (const std::string& e : run.errors)
        EXPECT_NE(e.find(": Cannot perform operation -- DB is not open."), std::string::npos) << e;
    EXPECT_EQ(run.log.back(), "< Script executed: 3 errors... >");
}

// The runner commits the database trigger on commit by its own statement first. The trigger then
// raises E_BASE once T_FAIL exists, so T_FAIL passes its statement and is refused at its commit.
// The failure is counted and kept in ErrMsg, T_FAIL is rolled back, and T_OK still runs.
TEST_F(SqlExecFirebird, FailingCommitCountsAndIsRolledBack) {
    Runner run;
    run.Connect();
    run.Add("CREATE TRIGGER TR_COMMIT ON TRANSACTION COMMIT AS\nBEGIN\n  IF (EXISTS(SELECT 1 FROM RDB$RELATIONS "
            "WHERE RDB$RELATION_NAME = 'T_FAIL')) THEN EXCEPTION E_BASE;\nEND",
            stTrigger, "TR_COMMIT");
    TStatement* failing = run.Add("CREATE TABLE T_FAIL (ID INTEGER)", stStatement, "T_FAIL");
    run.Add("CREATE TABLE T_OK (ID INTEGER)", stStatement, "T_OK");
    EXPECT_FALSE(run.exec->ExecuteScript());
    EXPECT_EQ(run.exec->Errors, 1);
    ASSERT_EQ(run.errors.size(), 1u);
    // "base" is E_BASE's message, so this shows the refusal came from the trigger.
    EXPECT_NE(run.errors[0].find("base"), std::string::npos) << run.errors[0];
    EXPECT_EQ(static_cast<std::string>(failing->ErrMsg), run.errors[0]);
    EXPECT_FALSE(HasTable(run.path, "T_FAIL"));
    EXPECT_TRUE(HasTable(run.path, "T_OK"));
}

TEST_F(SqlExecFirebird, ConnectFailuresAreCountedErrors) {
    Runner run;
    // A CONNECT to a file that does not exist is one counted error whose message names the file.
    run.exec->AddConnect("CONNECT '" + run.dir.path() + "/missing.fdb' USER 'SYSDBA' PASSWORD 'x';");
    EXPECT_FALSE(run.exec->ExecuteScript());
    EXPECT_EQ(run.exec->Errors, 1);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_NE(run.errors[0].find("missing.fdb"), std::string::npos) << run.errors[0];

    // No password, none in the target to give, and nobody to ask.
    run.errors.clear();
    // Clear empties the statement list. With the target's password cleared, the written CONNECT
    // without a PASSWORD has nothing to send, so the connect prompts. The default hooks are in
    // place here, and the prompt ends as a cancel.
    run.exec->Clear();
    run.Objs().Password.clear();
    run.exec->AddConnect("CONNECT '" + run.path + "' USER 'SYSDBA';");
    EXPECT_FALSE(run.exec->ExecuteScript());
    // The error adds the path and the script line of the CONNECT, counted from one.
    EXPECT_EQ(run.errors, std::vector<std::string>{"Operation cancelled at user's request.\n-connect to \"" + run.path +
                                                   "\" at line 1 of the script"});
    EXPECT_EQ(run.exec->Errors, 1);

    // Answered, it connects.
    LoginHook ok(true);
    // With the hook answering yes, the same script connects after one prompt.
    run.errors.clear();
    EXPECT_TRUE(run.exec->ExecuteScript());
    EXPECT_EQ(ok.asked, 1);
}

// A CONNECT statement connects in the tool's SQL dialect. A dialect of 0 on the tool falls back to
// 1, and a runner with no tool linked falls back to 3.
TEST_F(SqlExecFirebird, ConnectStatementTakesTheToolsDialectOrAFallback) {
    struct Case {
        const char* name;
        bool tool;
        int toolDialect;
        int dialect;
    };
    const Case cases[] = {
        {"dialect 3", true, 3, 3},
        {"dialect 1", true, 1, 1},
        {"none set", true, 0, 1},
        {"no tool", false, 0, 3},
    };
    for (const Case& c : cases) {
        Runner run;
        // Without a tool the runner has no target to take a password from: this CONNECT brings its own.
        run.exec->AddConnect(run.Objs().DbConnectStr() + " PASSWORD 'x'");
        run.Add("CREATE TABLE T_D (ID INTEGER)", stStatement, "T_D");
        run.tool->IBServerOptions().SQLDialect = static_cast<TIBSQLDialectType>(c.toolDialect);
        if (!c.tool) run.tool->SetSQLExec(nullptr);
        int connectedIn = -1;
        // This replaces the Runner's after-handler, so events and paramCheck stay empty in this
        // test. Index 0 is the CONNECT.
        run.exec->OnAfterStatementExecute = TStatementExecuteEvent::Function([&](plat::TObject*, plat::Integer i) {
            if (i == 0) connectedIn = run.exec->Database()->SQLDialect();
        });
        EXPECT_TRUE(run.exec->ExecuteScript()) << c.name << (run.errors.empty() ? "" : run.errors[0]);
        EXPECT_EQ(connectedIn, c.dialect) << c.name;
        EXPECT_TRUE(HasTable(run.path, "T_D")) << c.name;
    }
}

// A written CONNECT carries no password: the runner gives the target's own, and only to the target as its user.
TEST_F(SqlExecFirebird, AWrittenConnectGetsTheTargetsPasswordAndNoOtherDoes) {
    struct Case {
        const char* name;
        std::string connect; // "" for the target's own CONNECT
        bool gets;
    };
    // The runner adds the target's password only to a CONNECT naming the target's path with the
    // target's user, compared without regard to case. For another user or another database it adds
    // none, so the connect prompts, the cancelling hook refuses, and the table is not made.
    Runner run;
    const Case cases[] = {
        {"the target's CONNECT", "", true},
        {"the target as its user, case aside", "CONNECT '" + run.path + "' USER 'sysdba'", true},
        {"another user", "CONNECT '" + run.path + "' USER 'OTHER'", false},
        {"another database", "CONNECT '" + run.dir.path() + "/other.fdb' USER 'SYSDBA'", false},
    };
    run.Objs().Password = "s3cret";
    LoginHook cancel(false);
    for (const Case& c : cases) {
        run.exec->Clear();
        run.errors.clear();
        // This holds in every case, so the password can reach the parameters only through the
        // runner and not through the written text.
        ASSERT_EQ(run.Objs().DbConnectStr().find("s3cret"), std::string::npos);
        if (c.connect.empty())
            run.Connect();
        else
            run.exec->AddConnect(c.connect);
        // The case's index in the array gives each case a table of its own.
        const std::string table = "T_PW" + std::to_string(&c - cases);
        run.Add("CREATE TABLE " + table + " (ID INTEGER)", stStatement, table);
        run.exec->ExecuteScript();
        // These are the parameters of the connection this run last made.
        const plat::TStrings& params = run.exec->Database()->DBParams();
        EXPECT_EQ(params.IndexOf("password=s3cret") >= 0, c.gets) << c.name;
        EXPECT_EQ(run.errors.empty(), c.gets) << c.name << (run.errors.empty() ? "" : ": " + run.errors[0]);
        EXPECT_EQ(HasTable(run.path, table), c.gets) << c.name;
    }
    // Without the password the connect asks for one, here in vain.
    EXPECT_EQ(cancel.asked, 2);
}

// The script's CONNECTs to the database the run is attached to keep the attachment: a new one would leave a gap in
// which another process can take the embedded target halfway through the run.
TEST_F(SqlExecFirebird, ConnectInTheMiddleKeepsTheAttachmentAndQuotedPathsConnect) {
    // The file name contains an apostrophe, so the written CONNECT must double it and the runner
    // must read it back single. Both CONNECTs share one attachment, and the index is dropped and
    // made again on KEY.
    Runner run("O'Brien.fdb");
    run.Connect();
    run.Add("DROP INDEX IX_BASE", stStatement, "IX_BASE");
    run.Connect();
    run.Add("CREATE INDEX IX_BASE ON T_BASE (\"KEY\")", stStatement, "IX_BASE");
    EXPECT_TRUE(run.exec->ExecuteScript()) << (run.errors.empty() ? "" : run.errors[0]);
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "Connect: " + run.Quoted()), 1);
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "Disconnect: " + run.Quoted()), 1);
    EXPECT_EQ(Value(run.path, "select trim(rdb$field_name) from rdb$index_segments where rdb$index_name = 'IX_BASE'"),
              "KEY");
}

// The database is compared as the engine opens it: another name of the same file keeps the attachment, another file
// or another role gets a new one.
TEST_F(SqlExecFirebird, ASecondConnectKeepsTheAttachmentOnlyForTheSameDatabase) {
    // The cases show how a second CONNECT is handled. The same name, a path through . and .., and
    // a symbolic link all keep the one attachment. Another role or another file opens a second
    // one; with another file, T_2 lands in that file instead.
    struct Case {
        const char* name;
        std::function<std::string(Runner&)> connect; // the second CONNECT
        int attachments;
        bool madeHere; // T_2 lands in the run's first database
    };
    const Case cases[] = {
        {"the same name", [](Runner& r) { return r.Objs().DbConnectStr(); }, 1, true},
        {"a name through . and ..",
         [](Runner& r) { return "CONNECT '" + r.dir.path() + "/./x/../t.fdb' USER 'SYSDBA';"; }, 1, true},
        {"a symbolic link",
         [](Runner& r) {
             std::filesystem::create_symlink(r.path, r.dir.path() + "/link.fdb");
             return "CONNECT '" + r.dir.path() + "/link.fdb' USER 'SYSDBA';";
         },
         1, true},
        {"another role",
         [](Runner& r) { return "CONNECT '" + r.path + "' USER 'SYSDBA' PASSWORD 'x' ROLE 'RDB$ADMIN';"; }, 2, true},
        {"another file",
         [](Runner& r) {
             std::filesystem::copy_file(r.path, r.dir.path() + "/other.fdb");
             return "CONNECT '" + r.dir.path() + "/other.fdb' USER 'SYSDBA' PASSWORD 'x';";
         },
         2, false},
    };
    for (const Case& c : cases) {
        Runner run;
        run.Connect();
        // The x folder must exist for the ". and .." case, whose path steps through it, so it is
        // made before the case builds its text.
        std::filesystem::create_directory(run.dir.path() + "/x");
        run.exec->AddConnect(c.connect(run));
        run.Add("CREATE TABLE T_2 (ID INTEGER)", stStatement, "T_2");
        EXPECT_TRUE(run.exec->ExecuteScript()) << c.name << (run.errors.empty() ? "" : run.errors[0]);
        // Counts lines that begin with "Connect: " (rfind at 0 is a prefix test); each new
        // attachment logs one.
        const auto connects = std::count_if(run.log.begin(), run.log.end(),
                                            [](const std::string& l) { return l.rfind("Connect: ", 0) == 0; });
        EXPECT_EQ(connects, c.attachments) << c.name << "\n" << LogText(run);
        EXPECT_EQ(HasTable(run.path, "T_2"), c.madeHere) << c.name;
    }
}

TEST_F(SqlExecFirebird, NonAsciiTextsReachTheTargetUnchanged) {
    // For each charset, the target is remade empty in that charset while the connection stays
    // UTF8. The exception message, the procedure body and the description must read back byte for
    // byte, and the one statement with bytes that are not valid UTF-8 is the run's only error.
    for (const std::string charset : {"UTF8", "WIN1252"}) {
        Runner run;
        // The Runner's copy of the base is removed first, since the empty database is written to
        // the same path.
        std::filesystem::remove(run.path);
        vtest::FirebirdSandbox::Get().CopyEmptyDatabase(run.path, 3, charset);
        run.exec->DbCharSet = "UTF8";
        run.Connect();
        run.Add("CREATE EXCEPTION E_EURO 'Prix: 5 € (été)'", stStatement, "E_EURO");
        run.Add("CREATE TABLE T_CAFE (ID INTEGER)", stStatement, "T_CAFE");
        run.Add("CREATE PROCEDURE P_CAFE RETURNS (S VARCHAR(20)) AS\nBEGIN\n  S = 'café €';\n  SUSPEND;\nEND",
                stProcedure, "P_CAFE");
        run.exec->AddDescription("café €", dboTable, "T_CAFE", "");
        // Latin-1 bytes where UTF-8 is promised: refused by the server, never changed.
        TStatement* bad = run.Add("CREATE EXCEPTION E_BAD 'caf\xE9'", stStatement, "E_BAD");
        EXPECT_FALSE(run.exec->ExecuteScript()) << charset;
        EXPECT_EQ(run.exec->Errors, 1) << charset;
        // The engine's message names the malformed string, and it is kept in the statement's
        // ErrMsg.
        EXPECT_NE(std::string(bad->ErrMsg).find("Malformed string"), std::string::npos) << bad->ErrMsg.str();
        EXPECT_EQ(Value(run.path, "select rdb$message from rdb$exceptions where rdb$exception_name = 'E_EURO'"),
                  "Prix: 5 € (été)")
            << charset;
        EXPECT_EQ(Value(run.path, "select rdb$description from rdb$relations where rdb$relation_name = 'T_CAFE'"),
                  "café €")
            << charset;
        EXPECT_EQ(Value(run.path, "select s from p_cafe"), "café €") << charset;
        // The refused exception is not in the database.
        EXPECT_EQ(Value(run.path, "select count(*) from rdb$exceptions where rdb$exception_name = 'E_BAD'"), "0");
    }
}

// ---------------------------------------------------------------------------------------------------------
// Replacements: a drop and the statements that make the object again stand or fall together.

// The keys of K and R, "name:table" in name order.
std::string Keys(const std::string& db) {
    // LIST joins the names with spaces. The ordered inner select sets the order the list is built
    // in, which the expected "FK_R:R PK_K:K" depends on.
    return Value(db, "select list(n, ' ') from (select trim(rdb$constraint_name) || ':' || trim(rdb$relation_name) "
                     "as n from rdb$relation_constraints where rdb$relation_name in ('K', 'R') and "
                     "rdb$constraint_type in ('PRIMARY KEY', 'FOREIGN KEY') order by 1)");
}

// The view's columns in position order, joined with spaces: "ID" for the base view.
std::string ViewColumns(const std::string& db) {
    return Value(db, "select list(trim(rdb$field_name), ' ') from (select rdb$field_name from rdb$relation_fields "
                     "where rdb$relation_name = 'V_BASE' order by rdb$field_position)");
}

// K keyed by ID with two rows of one X, R's foreign key on it.
void MakeKeyedTables(Runner& run) {
    // Both K rows have X = 5, so a primary key on X is refused at commit. N is nullable, so a key
    // on it is refused at its own statement. The setup runs as a script, then the list and log are
    // cleared so the test sees only its own statements.
    run.Connect();
    for (const char* sql : {"CREATE TABLE K (ID INTEGER NOT NULL, X INTEGER NOT NULL, N INTEGER, "
                            "CONSTRAINT PK_K PRIMARY KEY (ID))",
                            "CREATE TABLE R (KID INTEGER, CONSTRAINT FK_R FOREIGN KEY (KID) REFERENCES K (ID))",
                            "INSERT INTO K VALUES (1, 5, NULL)", "INSERT INTO K VALUES (2, 5, NULL)"})
        run.Add(sql);
    ASSERT_TRUE(run.exec->ExecuteScript()) << (run.errors.empty() ? "" : run.errors[0]);
    run.exec->Clear();
    run.log.clear();
}

// A statement given a kind and a drop or create action belongs to a replacement, which is one
// transaction. Index 4 is the CREATE VIEW, the last statement of this replacement. From another
// attachment just before it runs, the view still has only its old column.
TEST_F(SqlExecFirebird, AReplacementIsOneTransactionCommittedAfterItsLastStatement) {
    Runner run;
    std::string seenBeforeCommit;
    run.before = [&](plat::Integer i) {
        if (i == 4) seenBeforeCommit = ViewColumns(run.path);
    };
    run.Connect();
    run.exec->Add("DROP VIEW V_BASE", stStatement, "V_BASE", dboView, odbDrop);
    run.Connect();
    run.exec->AddDescription("kept with its view", dboTable, "T_BASE", "");
    run.exec->Add("CREATE VIEW V_BASE AS SELECT ID, TYPE FROM T_BASE", stStatement, "V_BASE", dboView, odbCreate);
    run.Add("CREATE TABLE T_AFTER (ID INTEGER)", stStatement, "T_AFTER");
    EXPECT_TRUE(run.exec->ExecuteScript()) << (run.errors.empty() ? "" : run.errors[0]);
    // Seen from another attachment while the last statement of the replacement runs: the old view, whole.
    EXPECT_EQ(seenBeforeCommit, "ID");
    EXPECT_EQ(ViewColumns(run.path), "ID TYPE");
    EXPECT_EQ(Value(run.path, "select rdb$description from rdb$relations where rdb$relation_name = 'T_BASE'"),
              "kept with its view");
    EXPECT_TRUE(HasTable(run.path, "T_AFTER"));
    // The CONNECT inside the replacement keeps the attachment, so the log shows a single connect.
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "Connect: " + run.Quoted()), 1);
}

// Refused at its statement or at the commit, with and without --break-on-error: the old objects stay, the log names
// them, the rest of the replacement does not run, and what follows it runs unless the run breaks.
TEST_F(SqlExecFirebird, ARefusedReplacementLeavesTheOldObjects) {
    // ran counts the replacement's statements that ran before the rollback. It is all four when
    // the refusal comes at the commit. It is only the two drops when PK_K2 on N is refused at its
    // statement, after which FK_R's create is logged as not run.
    struct Case {
        const char* name;
        bool breakOnError;
        // The statements after the drops of FK_R and PK_K.
        std::vector<std::pair<const char*, const char*>> remake; // text, new key name
        std::vector<std::string> notRun;                         // captions logged as not run
        std::string refused;                                     // a word of the error
        int ran;                                                 // statements of it that ran
    };
    const Case cases[] = {
        {"new key over duplicate rows, refused at the commit",
         false,
         {{"ALTER TABLE K ADD CONSTRAINT PK_K2 PRIMARY KEY (X)", "PK_K2"},
          {"ALTER TABLE R ADD CONSTRAINT FK_R FOREIGN KEY (KID) REFERENCES K (X)", "FK_R"}},
         {},
         "PK_K2",
         4},
        {"the same with --break-on-error",
         true,
         {{"ALTER TABLE K ADD CONSTRAINT PK_K2 PRIMARY KEY (X)", "PK_K2"},
          {"ALTER TABLE R ADD CONSTRAINT FK_R FOREIGN KEY (KID) REFERENCES K (X)", "FK_R"}},
         {},
         "PK_K2",
         4},
        {"new key on a nullable column, refused at its statement",
         false,
         {{"ALTER TABLE K ADD CONSTRAINT PK_K2 PRIMARY KEY (N)", "PK_K2"},
          {"ALTER TABLE R ADD CONSTRAINT FK_R FOREIGN KEY (KID) REFERENCES K (N)", "FK_R"}},
         {"FK_R: create"},
         "N",
         2},
    };
    for (const Case& c : cases) {
        Runner run;
        MakeKeyedTables(run);
        run.exec->BreakOnError = c.breakOnError;
        run.Connect();
        // The last three arguments give the object kind, the action and the table that owns the
        // constraint.
        run.exec->Add("ALTER TABLE R DROP CONSTRAINT FK_R", stStatement, "FK_R", dboFKey, odbDrop, "R");
        run.Connect();
        run.exec->Add("ALTER TABLE K DROP CONSTRAINT PK_K", stStatement, "PK_K", dboPKey, odbDrop, "K");
        // Each new key is added as a create of its own kind on its own table, which makes it part
        // of the replacement.
        for (const auto& [text, key] : c.remake)
            run.exec->Add(text, stStatement, key, key == std::string("FK_R") ? dboFKey : dboPKey, odbCreate,
                          key == std::string("FK_R") ? "R" : "K");
        run.Add("CREATE TABLE T_AFTER (ID INTEGER)", stStatement, "T_AFTER");
        EXPECT_FALSE(run.exec->ExecuteScript()) << c.name;
        EXPECT_EQ(run.exec->Errors, 1) << c.name;
        ASSERT_EQ(run.errors.size(), 1u) << c.name;
        EXPECT_NE(run.errors[0].find(c.refused), std::string::npos) << c.name << ": " << run.errors[0];
        // After the rollback both old keys are back on their tables.
        EXPECT_EQ(Keys(run.path), "FK_R:R PK_K:K") << c.name;
        EXPECT_TRUE(run.Logged("< Rolled back " + std::to_string(c.ran) +
                               " statements of the replacement; kept as they were: FK_R, PK_K >"))
            << c.name << "\n"
            << LogText(run);
        for (const std::string& caption : c.notRun)
            EXPECT_TRUE(run.Logged("< Not run, its replacement rolled back >: " + caption)) << c.name;
        // T_AFTER lies outside the replacement, so it runs unless the break ends the run.
        EXPECT_EQ(HasTable(run.path, "T_AFTER"), !c.breakOnError) << c.name;
        EXPECT_EQ(run.Logged("< Break on Error! >"), c.breakOnError) << c.name;
    }
}

// A create refused at its own statement rolls back the drop before it. The log counts one
// statement, the drop, and the view keeps its single column.
TEST_F(SqlExecFirebird, AViewWhoseNewTextIsRefusedStays) {
    Runner run;
    run.Connect();
    run.exec->Add("DROP VIEW V_BASE", stStatement, "V_BASE", dboView, odbDrop);
    TStatement* bad =
        run.exec->Add("CREATE VIEW V_BASE AS SELECT NOPE FROM T_BASE", stStatement, "V_BASE", dboView, odbCreate);
    EXPECT_FALSE(run.exec->ExecuteScript());
    EXPECT_NE(static_cast<std::string>(bad->ErrMsg).find("NOPE"), std::string::npos) << bad->ErrMsg.str();
    EXPECT_EQ(ViewColumns(run.path), "ID");
    EXPECT_TRUE(run.Logged("< Rolled back 1 statements of the replacement; kept as they were: V_BASE >"))
        << LogText(run);
}

TEST_F(SqlExecFirebird, StoppedInsideAReplacementRollsItBack) {
    Runner run;
    run.Connect();
    run.exec->Add("DROP VIEW V_BASE", stStatement, "V_BASE", dboView, odbDrop);
    run.Add("CREATE TABLE T_INSIDE (ID INTEGER)", stStatement, "T_INSIDE");
    run.exec->Add("CREATE VIEW V_BASE AS SELECT ID, TYPE FROM T_BASE", stStatement, "V_BASE", dboView, odbCreate);
    // Index 3 is the create. Stopping before it rolls back the drop and T_INSIDE, which sits
    // between drop and create and is counted as one of the replacement's two statements.
    run.before = [](plat::Integer i) {
        if (i == 3) StopProcessing = true;
    };
    EXPECT_FALSE(run.exec->ExecuteScript());
    EXPECT_EQ(ViewColumns(run.path), "ID");
    EXPECT_FALSE(HasTable(run.path, "T_INSIDE"));
    EXPECT_TRUE(run.Logged("< Rolled back 2 statements of the replacement; kept as they were: V_BASE >"))
        << LogText(run);
}

} // namespace
