// Live databases as sources of the built varenta: db:DATABASE and bare paths that name no script are read from
// the database itself; the update and creation scripts written from them must give isql-fb the master's schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dataaccess/core/connection/LoginDialog.h"
#include "tests/host/ExecuteIn.h"
#include "tests/host/HostRun.h"
#include "tests/support/Fb3Unread.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"
#include "tests/support/roundtrip/Fingerprint.h"

namespace {

using vtest::ProcessResult;

// Names Firebird 3 does not reserve (KEY, TYPE), quotes and apostrophes in names and texts, Cyrillic texts, and
// the kinds a live read gets only through the tool's kinds: indices, keys, roles and grants.
const std::vector<std::string> MasterDdl = {
    "CREATE DOMAIN D_NAME AS VARCHAR(40) CHARACTER SET UTF8",
    "CREATE TABLE KEY (ID INTEGER NOT NULL, TYPE VARCHAR(40) CHARACTER SET UTF8, NAME D_NAME,\n"
    "  \"Say \"\"hi\"\"\" VARCHAR(10),\n"
    "  CONSTRAINT PK_KEY PRIMARY KEY (ID))",
    "CREATE TABLE \"It's\" (ID INTEGER NOT NULL PRIMARY KEY,\n"
    "  KEY_ID INTEGER CONSTRAINT FK_ITS_KEY REFERENCES KEY (ID))",
    "CREATE INDEX IX_KEY_TYPE ON KEY (TYPE)",
    "CREATE EXCEPTION E_NO 'Нельзя: ''нет'''",
    "CREATE ROLE R_READ",
    "GRANT SELECT ON KEY TO R_READ",
    "COMMENT ON TABLE KEY IS 'Ключи ''и'' типы'",
};

const std::vector<std::string> TargetDdl = {
    "CREATE TABLE KEY (ID INTEGER NOT NULL, TYPE VARCHAR(20) CHARACTER SET UTF8, CONSTRAINT PK_KEY PRIMARY KEY (ID))",
    "INSERT INTO KEY (ID, TYPE) VALUES (1, 'it''s')",
};

// isql-fb running a script that makes or connects to its own database.
ProcessResult RunScript(const std::string& Path) {
    return vtest::RunProcess({"isql-fb", "-q", "-bail", "-i", Path}, "", vtest::IsqlOptions().timeout);
}

// Db has the schema whose fingerprint is Master; the databases' default sets are not compared.
void ExpectSameSchema(const std::string& Master, const std::string& Db, const std::string& Script) {
    auto differences =
        vtest::DiffFingerprints(vtest::SplitFingerprint(Master), vtest::SplitFingerprint(vtest::Fingerprint(Db)));
    std::erase_if(differences, [](const vtest::FingerprintDifference& d) { return d.identity == "DB"; });
    EXPECT_TRUE(differences.empty()) << vtest::DescribeDifferences(differences) << "\n--- script\n" << Script;
}

// A variable of this process, put back when the object goes.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* Name, const std::string& Value) : FName(Name) {
        if (const char* old = std::getenv(Name)) FOld = old;
        ::setenv(Name, Value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (FOld)
            ::setenv(FName, FOld->c_str(), 1);
        else
            ::unsetenv(FName);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

class HostLiveSources : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        delete Shared;
        Shared = nullptr;
    }

    // The master and the target are made once; a test that changes the target works on a copy (T).
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        if (!Shared) {
            Shared = new vtest::TempDir("varenta-live-");
            M = Shared->path() + "/M.fdb";
            T0 = Shared->path() + "/T0.fdb";
            vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
            sandbox.CopyEmptyDatabase(M, 3, "UTF8");
            sandbox.CopyEmptyDatabase(T0, 3, "WIN1251");
            MadeError = vtest::ExecuteIn(M, MasterDdl) + vtest::ExecuteIn(T0, TargetDdl);
        }
        ASSERT_EQ(MadeError, "");
        std::filesystem::copy_file(T0, T);
    }

    static const std::string& MasterFingerprint() {
        static const std::string fingerprint = vtest::Fingerprint(M);
        return fingerprint;
    }

    static inline vtest::TempDir* Shared = nullptr;
    static inline std::string M;
    static inline std::string T0;
    static inline std::string MadeError;
    vtest::TempDir Dir{"varenta-live-"};
    const std::string T = Dir.path() + "/T.fdb";
};

// Both sides read live: the update applied by isql-fb gives the target the master's schema and keeps its row.
// The script's CONNECT names the target, so isql-fb needs no database argument.
TEST_F(HostLiveSources, UpdateScriptOfTwoDatabasesTurnsTheTargetIntoTheMaster) {
    const std::string update = Dir.path() + "/update.sql";
    ProcessResult compare = vtest::RunVarenta({"compare", "db:" + M, T, "--out", update});
    ASSERT_EQ(compare.exitCode, 0) << compare.err;
    EXPECT_EQ(compare.out, "");
    const std::string script = vtest::ReadTextFile(update);
    // The texts of a live read are UTF-8, whatever the database's own set.
    EXPECT_NE(script.find("\r\nSET NAMES UTF8;\r\n"), std::string::npos) << script;
    for (const char* kind : {"CREATE INDEX IX_KEY_TYPE", "FK_ITS_KEY", "CREATE ROLE R_READ", "GRANT SELECT ON "})
        EXPECT_NE(script.find(kind), std::string::npos) << kind << "\n" << script;
    ProcessResult apply = RunScript(update);
    ASSERT_EQ(apply.exitCode, 0) << apply.out << apply.err << "\n--- update.sql\n" << script;
    ExpectSameSchema(MasterFingerprint(), T, script);
    ProcessResult kept = vtest::FirebirdSandbox::Get().RunIsql(T, "SET LIST ON;\nSELECT TYPE FROM KEY;\n");
    EXPECT_NE(kept.out.find("it's"), std::string::npos) << kept.out;
}

// The creation script of a live read, run by isql-fb with its CREATE DATABASE naming a fresh file.
TEST_F(HostLiveSources, CreationScriptOfADatabaseBuildsItsSchema) {
    const std::string c = Dir.path() + "/C.fdb";
    ProcessResult create = vtest::RunVarenta({"create-script", "db:" + M});
    ASSERT_EQ(create.exitCode, 0) << create.err;
    std::string script = create.out;
    const std::size_t at = script.find("'" + M + "'");
    ASSERT_NE(at, std::string::npos) << script;
    script.replace(at, M.size() + 2, "'" + c + "'");
    const std::string path = Dir.path() + "/create.sql";
    vtest::WriteTextFile(path, script);
    ProcessResult run = RunScript(path);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err << "\n--- script\n" << script;
    ExpectSameSchema(MasterFingerprint(), c, script);
    EXPECT_NE(script.find("SET SQL DIALECT 3;"), std::string::npos);
}

// The script's CONNECT names a local file by its absolute path, whatever the command line said, and carries
// ISC_USER as it was read; never ISC_PASSWORD, which isql-fb takes from its own options.
TEST_F(HostLiveSources, ConnectNamesTheTargetAsTheScriptNeedsIt) {
    const std::string relative = std::filesystem::relative(T).string();
    ASSERT_NE(relative.front(), '/');
    struct Case {
        std::string target;
        std::string password;
        std::string connect;
    };
    const Case cases[] = {
        {relative, "", "CONNECT '" + T + "' USER 'SYSDBA';"},
        {"db:" + relative, "pa'ss", "CONNECT '" + T + "' USER 'SYSDBA';"},
    };
    for (const Case& c : cases) {
        std::optional<ScopedEnvironment> password;
        if (!c.password.empty()) password.emplace("ISC_PASSWORD", c.password);
        ProcessResult compare = vtest::RunVarenta({"compare", M, c.target});
        ASSERT_EQ(compare.exitCode, 0) << c.target << "\n" << compare.err;
        EXPECT_NE(compare.out.find(c.connect), std::string::npos) << c.connect << "\n" << compare.out;
    }
}

// ISC_PASSWORD reaches no written script: not the update on stdout or in --out, not the run's log (with every
// statement in it), not a creation script. The run connects all the same, with the password it was given.
TEST_F(HostLiveSources, NoWrittenScriptHoldsThePassword) {
    const std::string secret = "S3cr'et-pw";
    const ScopedEnvironment password("ISC_PASSWORD", secret);
    const std::string out = Dir.path() + "/out.sql";
    struct Case {
        std::vector<std::string> args;
        bool ran; // the run's last line is there
    };
    const Case cases[] = {
        {{"compare", "db:" + M, T}, false},
        {{"compare", "db:" + M, T, "--out", out}, false},
        {{"compare", "db:" + M, "db:" + T, "--run", "--full-log", "--out", out}, true},
        {{"create-script", "db:" + M, "--out", out}, false},
        {{"create-script", "db:" + M}, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(out);
        const ProcessResult r = vtest::RunVarenta(c.args);
        const std::string what = c.args.front() + (c.args.size() > 3 ? " " + c.args[3] : std::string());
        ASSERT_EQ(r.exitCode, 0) << what << "\n" << r.err;
        const std::string written = std::filesystem::exists(out) ? vtest::ReadTextFile(out) : std::string();
        EXPECT_NE((r.out + written).find(c.args.front() == "compare" ? "CONNECT '" : "CREATE DATABASE '"),
                  std::string::npos)
            << what << "\n"
            << r.out << written;
        for (const std::string& text : {r.out, r.err, written}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << what << "\n" << text;
            EXPECT_EQ(text.find("S3cr''et-pw"), std::string::npos) << what << "\n" << text;
            EXPECT_EQ(text.find("PASSWORD"), std::string::npos) << what << "\n" << text;
        }
        if (c.ran) {
            EXPECT_EQ(vtest::TextLines(r.err).back(), "< Script executed succesfully! >") << what << "\n" << r.err;
        }
    }
}

// A source that cannot be read: the data-access text, exit 1, no script, --out as it was.
TEST_F(HostLiveSources, ReadFailuresWriteNothing) {
    const std::string notes = Dir.path() + "/notes.txt";
    vtest::WriteTextFile(notes, "not a database\n");
    const std::string missing = Dir.path() + "/missing.fdb";
    const std::string out = Dir.path() + "/out.sql";
    struct Case {
        std::vector<std::string> args;
        std::string db;
    };
    const Case cases[] = {
        {{"compare", "db:" + missing, T, "--out", out}, missing},
        {{"compare", M, missing, "--out", out}, missing},
        {{"create-script", notes, "--out", out}, notes},
        {{"compare", M, "db:" + missing, "--run", "--out", out}, missing},
    };
    for (const Case& c : cases) {
        vtest::WriteTextFile(out, "kept\n");
        const std::string expected = vtest::ExecuteIn(c.db, {});
        ASSERT_NE(expected, "") << c.db;
        ProcessResult r = vtest::RunVarenta(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.db << "\n" << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(vtest::ErrorLines(expected)), std::string::npos) << expected << "\n" << r.err;
        EXPECT_EQ(vtest::ReadTextFile(out), "kept\n");
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A master holding what the model does not carry (Firebird 3 objects, attributes and grants): each is named in one
// warning of the read, the update leaves them out and runs, and a second compare finds nothing to change.
TEST_F(HostLiveSources, WhatTheModelDoesNotCarryIsNamedOnceAndLeftOut) {
    vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
    const std::string master = sandbox.CreateDatabase("unread.fdb", 3, "UTF8", 8192,
                                                      vtest::ReadTextFile(vtest::SourcePath(vtest::Fb3UnreadFixture)));
    const std::string target = Dir.path() + "/E.fdb";
    sandbox.CopyEmptyDatabase(target, 3, "UTF8");
    // Each warning of the fixture once, whatever else the compare warns about.
    auto expectNamed = [&](const ProcessResult& R) {
        const std::vector<std::string>& expected = vtest::Fb3UnreadWarnings();
        std::vector<std::string> named;
        for (std::string warning : vtest::Warnings(R.err)) {
            std::erase(warning, '"');
            if (std::find(expected.begin(), expected.end(), warning) != expected.end()) named.push_back(warning);
        }
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named, expected) << R.err;
    };
    const std::string update = Dir.path() + "/update.sql";
    ProcessResult run = vtest::RunVarenta({"compare", "db:" + master, "db:" + target, "--run", "--out", update});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    expectNamed(run);
    const std::string script = vtest::ReadTextFile(update);
    EXPECT_NE(script.find("CREATE TABLE \"KEY\""), std::string::npos) << script;
    EXPECT_NE(script.find("CREATE PROCEDURE P_TYPE"), std::string::npos) << script;
    EXPECT_NE(script.find("CREATE TRIGGER T_KEY"), std::string::npos) << script;
    for (const char* left : {"F_TWICE", "PK", "T_CONNECT", "T_COMMIT", "T_DDL", "T_UDR", "UNI_CI", "PXW_CYRL", "F_BLOB",
                             "M_ANY", "IDENTITY", " U1", " U2", " U3", "START WITH"})
        for (const std::string& line : vtest::DdlLines(script)) EXPECT_EQ(line.find(left), std::string::npos) << line;

    ProcessResult again = vtest::RunVarenta({"compare", "db:" + master, "db:" + target});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    expectNamed(again);
    EXPECT_EQ(vtest::DdlLines(again.out), std::vector<std::string>{}) << again.out;
}

// A database on a server asks for the password on the terminal; without one the error says what is needed and
// how to give it, before any connection is tried. setsid leaves the tool without a controlling terminal.
TEST_F(HostLiveSources, ServerLoginWithoutATerminalSaysHowToGiveThePassword) {
    if (vtest::FindOnPath("setsid").empty()) GTEST_SKIP() << "setsid not on PATH";
    ProcessResult r = vtest::RunProcess({"setsid", "-w", VARENTA_BINARY, "compare", "db:localhost:" + M, T}, "",
                                        std::chrono::minutes(1));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string shown = varenta::TfrmDACDBLoginDlg::ShownName("localhost:" + M);
    EXPECT_NE(r.err.find("error: A password is needed for SYSDBA on " + shown +
                         " and there is no terminal to ask for it: set ISC_PASSWORD\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Operation cancelled"), std::string::npos) << r.err;
}

// On a terminal the password is asked without echo; what is typed goes to the connection (which then fails:
// no server holds the file).
TEST_F(HostLiveSources, ServerLoginAsksOnTheTerminalWithoutEcho) {
    int terminal = -1;
    const pid_t pid =
        vtest::StartOnTerminal({VARENTA_BINARY, "create-script", "db:localhost:" + Dir.path() + "/none.fdb"}, terminal);
    ASSERT_GE(pid, 0);
    const std::string prompt = "Password for SYSDBA on localhost:";
    std::string shown = vtest::ReadUntil(terminal, [&](const std::string& s) { return s.find(prompt) != s.npos; });
    ASSERT_NE(shown.find(prompt), std::string::npos) << shown;
    // The progress line came first; the prompt starts a line of its own: what the terminal shows before it on
    // its line (after the last line break or carriage return, with the erase sequences taken out) is nothing.
    EXPECT_NE(shown.find("reading db:localhost:"), std::string::npos) << shown;
    std::string before = shown.substr(0, shown.find(prompt));
    before = before.substr(before.find_last_of("\r\n") == std::string::npos ? 0 : before.find_last_of("\r\n") + 1);
    for (std::size_t at = before.find("\x1b[K"); at != std::string::npos; at = before.find("\x1b[K"))
        before.erase(at, 3);
    EXPECT_EQ(before, "") << shown;
    ASSERT_EQ(::write(terminal, "s3cret\n", 7), 7);
    shown += vtest::ReadUntil(terminal, [](const std::string&) { return false; });
    ::close(terminal);
    const int status = vtest::WaitExit(pid);
    EXPECT_EQ(status, 1) << shown;
    EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Operation cancelled"), std::string::npos) << shown;
    EXPECT_NE(shown.find("error: "), std::string::npos) << shown;
}

// The database's own dialect, not --dialect's default of 3: a dialect-1 database gives a dialect-1 creation
// script (names unquoted, NUMERIC stored as DOUBLE read back as written), which isql-fb makes a dialect-1
// database of. The dialect-3 case is the master's creation script above.
TEST_F(HostLiveSources, DatabaseKeepsItsOwnDialect) {
    vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
    const std::string db = Dir.path() + "/D1.fdb";
    sandbox.CopyEmptyDatabase(db, 1, "UTF8");
    ASSERT_EQ(vtest::ExecuteIn(db, {"CREATE TABLE TYPE (PRICE NUMERIC(15,2))"}), "");
    ProcessResult create = vtest::RunVarenta({"create-script", db});
    ASSERT_EQ(create.exitCode, 0) << create.err;
    EXPECT_NE(create.out.find("SET SQL DIALECT 1;"), std::string::npos) << create.out;
    EXPECT_NE(create.out.find("CREATE TABLE TYPE(PRICE NUMERIC(15,2));"), std::string::npos) << create.out;

    const std::string copy = Dir.path() + "/D1-copy.fdb";
    std::string script = create.out;
    const std::size_t at = script.find("'" + db + "'");
    ASSERT_NE(at, std::string::npos) << script;
    script.replace(at, db.size() + 2, "'" + copy + "'");
    const std::string path = Dir.path() + "/create-d1.sql";
    vtest::WriteTextFile(path, script);
    ProcessResult run = RunScript(path);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err << "\n--- script\n" << script;
    ProcessResult dialect = sandbox.RunIsql(copy, "SET LIST ON;\nSELECT MON$SQL_DIALECT FROM MON$DATABASE;\n");
    EXPECT_NE(dialect.out.find("MON$SQL_DIALECT                 1"), std::string::npos) << dialect.out;
}

// Descriptions of generators, roles and the database, with apostrophes, double quotes and Cyrillic text, from a
// database isql-fb made: its creation script rebuilds them, an update gives, changes and takes them away in a
// target, and the script the database was made from reads as the database does.
TEST_F(HostLiveSources, DescriptionsOfGeneratorsRolesAndTheDatabaseRoundTrip) {
    vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
    // As isql-fb -x writes generators (the script reader takes no CREATE SEQUENCE).
    const std::string ddl = "CREATE GENERATOR G_A;\n"
                            "COMMENT ON SEQUENCE G_A IS 'Счётчик ''A''';\n"
                            "CREATE GENERATOR G_B;\n"
                            "CREATE ROLE KEY;\n"
                            "COMMENT ON ROLE KEY IS 'Роль \"KEY\"';\n"
                            "CREATE ROLE R_PLAIN;\n"
                            "COMMENT ON DATABASE IS 'База ''магазина''';\n";
    const std::string master = sandbox.CreateDatabase("described.fdb", 3, "UTF8", 8192, ddl);
    auto sameSchema = [](const std::string& A, const std::string& B, const std::string& Script) {
        const auto differences = vtest::DiffFingerprints(vtest::SplitFingerprint(vtest::Fingerprint(A)),
                                                         vtest::SplitFingerprint(vtest::Fingerprint(B)));
        EXPECT_TRUE(differences.empty()) << vtest::DescribeDifferences(differences) << "\n--- script\n" << Script;
    };
    auto noChange = [](const std::vector<std::string>& Args) {
        ProcessResult again = vtest::RunVarenta(Args);
        ASSERT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(vtest::DdlLines(again.out), std::vector<std::string>{}) << again.out;
    };

    // The creation script.
    ProcessResult create = vtest::RunVarenta({"create-script", "db:" + master});
    ASSERT_EQ(create.exitCode, 0) << create.err;
    std::string script = create.out;
    for (const char* described : {"COMMENT ON DATABASE IS 'База ''магазина''';",
                                  "COMMENT ON SEQUENCE G_A IS 'Счётчик ''A''';", "IS 'Роль \"KEY\"';"})
        EXPECT_NE(script.find(described), std::string::npos) << described << "\n" << script;
    const std::string copy = Dir.path() + "/C.fdb";
    script.replace(script.find("'" + master + "'"), master.size() + 2, "'" + copy + "'");
    vtest::WriteTextFile(Dir.path() + "/create.sql", script);
    ProcessResult run = RunScript(Dir.path() + "/create.sql");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err << "\n--- script\n" << script;
    sameSchema(master, copy, script);
    noChange({"compare", "db:" + master, "db:" + copy});

    // An update: given, changed and taken away.
    const std::string target = Dir.path() + "/D.fdb";
    sandbox.CopyEmptyDatabase(target, 3, "UTF8");
    ASSERT_EQ(
        vtest::ExecuteIn(target, {"CREATE SEQUENCE G_A", "COMMENT ON SEQUENCE G_A IS 'old'", "CREATE SEQUENCE G_B",
                                  "COMMENT ON SEQUENCE G_B IS 'going'", "CREATE ROLE KEY", "CREATE ROLE R_PLAIN",
                                  "COMMENT ON ROLE R_PLAIN IS 'going'", "COMMENT ON DATABASE IS 'old'"}),
        "");
    const std::string update = Dir.path() + "/update.sql";
    ProcessResult apply = vtest::RunVarenta({"compare", "db:" + master, "db:" + target, "--run", "--out", update});
    ASSERT_EQ(apply.exitCode, 0) << apply.err;
    const std::string written = vtest::ReadTextFile(update);
    std::vector<std::string> ddlLines = vtest::DdlLines(written);
    std::sort(ddlLines.begin(), ddlLines.end());
    EXPECT_EQ(ddlLines, (std::vector<std::string>{
                            "COMMENT ON DATABASE IS 'База ''магазина''';", "COMMENT ON ROLE \"KEY\" IS 'Роль \"KEY\"';",
                            "COMMENT ON ROLE R_PLAIN IS NULL;", "COMMENT ON SEQUENCE G_A IS 'Счётчик ''A''';",
                            "COMMENT ON SEQUENCE G_B IS NULL;"}))
        << written;
    sameSchema(master, target, written);
    noChange({"compare", "db:" + master, "db:" + target});

    // The script the master was made from reads as the master.
    vtest::WriteTextFile(Dir.path() + "/master.sql", "SET NAMES UTF8;\n" + ddl);
    noChange({"compare", Dir.path() + "/master.sql", "db:" + target});

    // A master without a description of the database takes the target's away.
    const std::string bare = Dir.path() + "/E.fdb";
    sandbox.CopyEmptyDatabase(bare, 3, "UTF8");
    ProcessResult removed =
        vtest::RunVarenta({"compare", "db:" + bare, "db:" + target, "--kinds", "description", "--run"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(vtest::DdlLines(removed.out), std::vector<std::string>{"COMMENT ON DATABASE IS NULL;"}) << removed.out;
    ProcessResult stored = sandbox.RunIsql(target, "SET LIST ON;\nSELECT COALESCE(RDB$DESCRIPTION, 'none') D FROM "
                                                   "RDB$DATABASE;\n");
    EXPECT_NE(stored.out.find("none"), std::string::npos) << stored.out;
}

} // namespace
