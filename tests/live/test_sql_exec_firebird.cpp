// The script runner on real databases: every test runs on a fresh copy of one target built per process and
// looks at what was committed through a second connection of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/core/Database.h"
#include "dataaccess/core/Query.h"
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

const char* const kBaseDdl = R"(
CREATE DOMAIN D_BASE INTEGER;
CREATE TABLE T_BASE (ID INTEGER NOT NULL, TYPE VARCHAR(20), "KEY" INTEGER);
CREATE TABLE "Mixed Case" ("lower col" INTEGER);
CREATE TABLE "lower" (ID INTEGER);
CREATE VIEW V_BASE AS SELECT ID FROM T_BASE;
CREATE INDEX IX_BASE ON T_BASE (ID);
CREATE EXCEPTION E_BASE 'base';
CREATE GENERATOR G_BASE;
DECLARE EXTERNAL FUNCTION F_BASE INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'f' MODULE_NAME 'm';
SET TERM ^ ;
CREATE PROCEDURE P_BASE (A INTEGER) RETURNS (B INTEGER) AS BEGIN B = :A; SUSPEND; END^
CREATE TRIGGER TR_BASE FOR T_BASE BEFORE INSERT AS BEGIN NEW.ID = NEW.ID; END^
SET TERM ; ^
)";

const std::string& BaseDb() {
    static const std::string path =
        vtest::FirebirdSandbox::Get().CreateDatabase("exec_base.fdb", 3, "UTF8", 8192, kBaseDdl);
    return path;
}

// One column of the first row, read through a connection of its own; "<null>" for NULL.
std::string Value(const std::string& db, const std::string& sql) {
    auto database = vtest::LiveDatabase(db, {"lc_ctype=UTF8"});
    database->Open();
    const plat::Variant v = database->QueryValue(sql, 0);
    database->Close();
    return plat::VarIsNull(v) ? "<null>" : plat::VarToStr(v);
}

bool HasTable(const std::string& db, const std::string& name) {
    return Value(db, "select count(*) from rdb$relations where rdb$relation_name = " + vtest::SqlString(name)) == "1";
}

// A comparison tool whose target collection names a fresh copy of the base, and its runner with every event kept
// in order ("B1", "P1/3", "A1" for before, progress and after).
struct Runner {
    explicit Runner(const std::string& fileName = "t.fdb") {
        path = dir.path() + "/" + fileName;
        std::filesystem::copy_file(BaseDb(), path);
        tool = std::make_unique<TVarenta>(nullptr);
        target = std::make_unique<TDBStructure>(nullptr);
        exec = std::make_unique<TIBSQLExec>(nullptr);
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
        exec->OnBeforeStatementExecute = TStatementExecuteEvent::Function([this](plat::TObject*, plat::Integer i) {
            events.push_back("B" + std::to_string(i));
            if (before) before(i);
        });
        exec->OnAfterStatementExecute = TStatementExecuteEvent::Function([this](plat::TObject*, plat::Integer i) {
            events.push_back("A" + std::to_string(i));
            paramCheck.push_back(exec->Query()->ParamCheck());
        });
    }
    ~Runner() {
        StopProcessing = false;
        tool->SetSQLExec(nullptr);
        exec.reset();
        tool.reset();
        target.reset();
    }
    TCustomObjs& Objs() { return *target->Obj(); }
    TStatement* Add(const std::string& text, EStatType typ = stStatement, const std::string& name = {}) {
        return exec->Add(text, typ, name.empty() ? text.substr(0, 20) : name);
    }
    TStatement* Connect() { return exec->AddConnect(Objs().DbConnectStr()); }
    bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    std::string Quoted() const { return "\"" + path + "\""; }

    vtest::TempDir dir;
    std::string path;
    std::unique_ptr<TVarenta> tool;
    std::unique_ptr<TDBStructure> target;
    std::unique_ptr<TIBSQLExec> exec;
    std::vector<std::string> log, errors, events;
    std::vector<bool> paramCheck;
    std::function<void(plat::Integer)> before;
};

// Login answers for the length of a test.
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
    Runner run;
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
            EXPECT_EQ(db.DBParams().Count(), static_cast<plat::Integer>(c.params.size())) << c.name;
        } else {
            EXPECT_TRUE(db.Connected()) << c.name << (run.errors.empty() ? "" : run.errors[0]);
            EXPECT_EQ(run.log.back(), "Connect: " + run.Quoted()) << c.name;
        }
        for (std::size_t i = 0; i < c.params.size() && i < static_cast<std::size_t>(db.DBParams().Count()); ++i)
            EXPECT_EQ(db.DBParams()[static_cast<plat::Integer>(i)], c.params[i]) << c.name;
    }
    // Connected again: the old connection is logged off first.
    run.Objs().DBUserName = "SYSDBA";
    run.Objs().DBPassword = "x";
    run.exec->ConnectToDatabase();
    run.log.clear();
    run.exec->ConnectToDatabase();
    EXPECT_EQ(run.log, (std::vector<std::string>{"Disconnect: " + run.Quoted(), "Connect: " + run.Quoted()}));
    run.exec->DisconnectFromDatabase();
    EXPECT_FALSE(run.exec->Database()->Connected());
    EXPECT_EQ(cancel.asked, 2);
}

TEST_F(SqlExecFirebird, ScriptRunsEachStatementCommittedAlone) {
    Runner run;
    // Statement 5 is looked at from outside while statement 6 is about to run: it must be committed by then.
    bool committedAlone = false;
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
    const plat::Integer n = run.exec->StatementsCount();

    EXPECT_TRUE(run.exec->ExecuteScript()) << (run.errors.empty() ? "" : run.errors[0]);
    EXPECT_EQ(run.exec->Errors, 0);
    EXPECT_TRUE(run.errors.empty());
    EXPECT_TRUE(committedAlone);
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
    std::vector<std::string> events = {"P0/" + std::to_string(n - 1)};
    for (plat::Integer i = 0; i < n; ++i) {
        events.push_back("B" + std::to_string(i));
        events.push_back("P" + std::to_string(i) + "/" + std::to_string(n - 1));
        events.push_back("A" + std::to_string(i));
    }
    EXPECT_EQ(run.events, events);
    EXPECT_EQ(run.paramCheck, std::vector<bool>(static_cast<std::size_t>(n), true));
    EXPECT_FALSE(run.exec->Database()->Connected());

    EXPECT_EQ(Value(run.path, "select count(*) from rdb$procedures where rdb$procedure_name = 'P_NEW'"), "1");
    EXPECT_EQ(Value(run.path, "select count(*) from rdb$triggers where rdb$trigger_name = 'TR_NEW'"), "1");
    EXPECT_EQ(Value(run.path, "select rdb$description from rdb$relations where rdb$relation_name = 'T_NEW'"),
              "It's \"new\"\nsecond line");
    EXPECT_EQ(Value(run.path, "select rdb$description from rdb$relation_fields where rdb$relation_name = 'T_NEW' "
                              "and rdb$field_name = 'KEY'"),
              "key: the :KEY");
    for (plat::Integer i = 0; i < n; ++i) EXPECT_FALSE(run.exec->Statements(i)->Disabled) << i;
}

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
    EXPECT_FALSE(HasTable(run.path, "T_SKIP"));
}

TEST_F(SqlExecFirebird, OneStatementFiresProgressZeroOfZeroTwice) {
    Runner run;
    run.Connect();
    EXPECT_TRUE(run.exec->ExecuteScript());
    EXPECT_EQ(run.events, (std::vector<std::string>{"P0/0", "B0", "P0/0", "A0"}));
}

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
    EXPECT_EQ(static_cast<std::string>(bad->ErrMsg), firstFailure);
    EXPECT_EQ(run.log.back(), "< Script executed: 1 errors... >");
    EXPECT_TRUE(HasTable(run.path, "T_A"));
    EXPECT_TRUE(HasTable(run.path, "T_B"));

    // A second run resets the count; the statements that ran before run again and now fail.
    run.errors.clear();
    bad->Disabled = true;
    EXPECT_FALSE(run.exec->ExecuteScript());
    EXPECT_EQ(run.exec->Errors, 2);
    EXPECT_EQ(static_cast<std::string>(bad->ErrMsg), firstFailure) << "a skipped statement keeps its last failure";
}

TEST_F(SqlExecFirebird, BreakOnErrorStopsAtOnce) {
    Runner run;
    run.exec->BreakOnError = true;
    run.Connect();
    run.Add("CREATE TABLE T_BASE (ID INTEGER)", stStatement, "T_BASE");
    run.Add("CREATE TABLE T_B (ID INTEGER)", stStatement, "T_B");
    EXPECT_FALSE(run.exec->ExecuteScript());
    EXPECT_EQ(run.exec->Errors, 1);
    EXPECT_FALSE(HasTable(run.path, "T_B"));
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
             r.exec->AddDescription("g", dboGenerator, "G_BASE", "");
             r.Connect();
             r.Add("/* c */", stComment);
         },
         "< Break on Error! >"},
    };
    for (const Case& c : cases) {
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

    connect->Disabled = true;
    run.log.clear();
    run.exec->ExecuteScript();
    EXPECT_EQ(run.log[1], "// Connect: " + run.Quoted());
}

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
    TStatement* foreign = other.Add("CREATE TABLE T_OTHER (ID INTEGER)", stStatement, "T_OTHER");
    run.exec->ExecuteStatement(foreign);
    EXPECT_TRUE(HasTable(run.path, "T_OTHER"));
    EXPECT_TRUE(foreign->Disabled);

    // A refused one: counted, reported, not marked.
    TStatement* bad = run.Add("CREATE TABLE T_ONE (", stStatement, "T_BAD");
    run.exec->ExecuteStatement(bad);
    EXPECT_EQ(run.exec->Errors, 1);
    EXPECT_FALSE(bad->Disabled);
    EXPECT_EQ(run.errors.size(), 1u);
    run.exec->DisconnectFromDatabase();
    EXPECT_EQ(run.log.back(), "Disconnect: " + run.Quoted());
}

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
    };
    Runner run;
    run.exec->DbCharSet = "UTF8";
    run.Connect();
    const std::string text = "O'Brien's \"note\"\nline 2: :X é €";
    for (const Case& c : cases) {
        TStatement* st = run.exec->AddDescription(text, c.kind, c.obj, c.fld);
        // Whatever the statement carries, the runner writes from its fields.
        st->Lines.SetText("Update Rdb$Relations set Rdb$Description = 'stale'");
    }
    run.exec->AddDescription("g", dboGenerator, "G_BASE", "");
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
    EXPECT_EQ(tail, (std::vector<std::string>{"Disconnect: " + run.Quoted(),
                                              "< Interrupted after the statement at line " +
                                                  std::to_string(run.exec->Statements(2)->Line + 1) +
                                                  " of the script: CREATE TABLE T_2 (ID INTEGER) >",
                                              "< Script interrupted: 2 statements committed, 2 not run >"}));
}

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
    EXPECT_NE(run.errors[0].find("base"), std::string::npos) << run.errors[0];
    EXPECT_EQ(static_cast<std::string>(failing->ErrMsg), run.errors[0]);
    EXPECT_FALSE(HasTable(run.path, "T_FAIL"));
    EXPECT_TRUE(HasTable(run.path, "T_OK"));
}

TEST_F(SqlExecFirebird, ConnectFailuresAreCountedErrors) {
    Runner run;
    run.exec->AddConnect("CONNECT '" + run.dir.path() + "/missing.fdb' USER 'SYSDBA' PASSWORD 'x';");
    EXPECT_FALSE(run.exec->ExecuteScript());
    EXPECT_EQ(run.exec->Errors, 1);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_NE(run.errors[0].find("missing.fdb"), std::string::npos) << run.errors[0];

    // No password and nobody to ask.
    run.errors.clear();
    run.exec->Clear();
    run.exec->AddConnect("CONNECT '" + run.path + "' USER 'SYSDBA';");
    EXPECT_FALSE(run.exec->ExecuteScript());
    EXPECT_EQ(run.errors, std::vector<std::string>{"Operation cancelled at user's request.\n-connect to \"" + run.path +
                                                   "\" at line 1 of the script"});
    EXPECT_EQ(run.exec->Errors, 1);

    // Answered, it connects.
    LoginHook ok(true);
    run.errors.clear();
    EXPECT_TRUE(run.exec->ExecuteScript());
    EXPECT_EQ(ok.asked, 1);
}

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
        run.Connect();
        run.Add("CREATE TABLE T_D (ID INTEGER)", stStatement, "T_D");
        run.tool->IBServerOptions().SQLDialect = static_cast<TIBSQLDialectType>(c.toolDialect);
        if (!c.tool) run.tool->SetSQLExec(nullptr);
        int connectedIn = -1;
        run.exec->OnAfterStatementExecute = TStatementExecuteEvent::Function([&](plat::TObject*, plat::Integer i) {
            if (i == 0) connectedIn = run.exec->Database()->SQLDialect();
        });
        EXPECT_TRUE(run.exec->ExecuteScript()) << c.name << (run.errors.empty() ? "" : run.errors[0]);
        EXPECT_EQ(connectedIn, c.dialect) << c.name;
        EXPECT_TRUE(HasTable(run.path, "T_D")) << c.name;
    }
}

TEST_F(SqlExecFirebird, ConnectInTheMiddleReconnectsAndQuotedPathsConnect) {
    Runner run("O'Brien.fdb");
    run.Connect();
    run.Add("DROP INDEX IX_BASE", stStatement, "IX_BASE");
    run.Connect();
    run.Add("CREATE INDEX IX_BASE ON T_BASE (\"KEY\")", stStatement, "IX_BASE");
    EXPECT_TRUE(run.exec->ExecuteScript()) << (run.errors.empty() ? "" : run.errors[0]);
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "Connect: " + run.Quoted()), 2);
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "Disconnect: " + run.Quoted()), 2);
    EXPECT_EQ(Value(run.path, "select trim(rdb$field_name) from rdb$index_segments where rdb$index_name = 'IX_BASE'"),
              "KEY");
}

TEST_F(SqlExecFirebird, NonAsciiTextsReachTheTargetUnchanged) {
    for (const std::string charset : {"UTF8", "WIN1252"}) {
        Runner run;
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
        EXPECT_NE(std::string(bad->ErrMsg).find("Malformed string"), std::string::npos) << bad->ErrMsg.str();
        EXPECT_EQ(Value(run.path, "select rdb$message from rdb$exceptions where rdb$exception_name = 'E_EURO'"),
                  "Prix: 5 € (été)")
            << charset;
        EXPECT_EQ(Value(run.path, "select rdb$description from rdb$relations where rdb$relation_name = 'T_CAFE'"),
                  "café €")
            << charset;
        EXPECT_EQ(Value(run.path, "select s from p_cafe"), "café €") << charset;
        EXPECT_EQ(Value(run.path, "select count(*) from rdb$exceptions where rdb$exception_name = 'E_BAD'"), "0");
    }
}

} // namespace
