// varenta compare ... --run: the update script written, then run against the target database by the tool itself,
// its log on stderr; exit codes after refused statements, --break-on-error and SIGINT.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <regex>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/host/ExecuteIn.h"
#include "tests/host/HostRun.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"
#include "tests/support/roundtrip/Fingerprint.h"

namespace {

using vtest::ProcessResult;

// A UTF8 master whose texts are Cyrillic (with apostrophes) for WIN1251 columns and a WIN1251 target: the texts
// must reach the target as they were read, through the tool's run and through isql-fb alike. UQ_KEY_TYPE is
// refused by a target whose rows repeat a TYPE; R_LATE comes after it in the script.
const std::vector<std::string> MasterDdl = {
    "CREATE TABLE KEY (ID INTEGER NOT NULL PRIMARY KEY, TYPE VARCHAR(40) CHARACTER SET WIN1251,"
    " NAME VARCHAR(20) CHARACTER SET WIN1251 DEFAULT 'Имя ''в'' кавычках')",
    "ALTER TABLE KEY ADD CONSTRAINT UQ_KEY_TYPE UNIQUE (TYPE)",
    "CREATE EXCEPTION E_NO 'Нельзя: ''нет'''",
    "CREATE ROLE R_LATE",
    "COMMENT ON TABLE KEY IS 'Ключи ''и'' типы'",
};
const std::vector<std::string> TargetDdl = {
    "CREATE TABLE KEY (ID INTEGER NOT NULL PRIMARY KEY, TYPE VARCHAR(40))",
    "INSERT INTO KEY (ID, TYPE) VALUES (1, 'Мир')",
};
const std::vector<std::string> DuplicateRows = {
    "INSERT INTO KEY (ID, TYPE) VALUES (2, 'twice')",
    "INSERT INTO KEY (ID, TYPE) VALUES (3, 'twice')",
};

// Fails when the role R_LATE does not exist.
const std::string DescribeLateRole = "COMMENT ON ROLE R_LATE IS 'seen'";

// Db has the schema whose fingerprint is Master; the databases' default sets are not compared.
void ExpectSameSchema(const std::string& Master, const std::string& Db, const std::string& Script) {
    auto differences =
        vtest::DiffFingerprints(vtest::SplitFingerprint(Master), vtest::SplitFingerprint(vtest::Fingerprint(Db)));
    std::erase_if(differences, [](const vtest::FingerprintDifference& d) { return d.identity == "DB"; });
    EXPECT_TRUE(differences.empty()) << vtest::DescribeDifferences(differences) << "\n--- script\n" << Script;
}

// The runner's part of a run's stderr: from its first line on.
std::vector<std::string> RunnerLines(const std::string& Err) {
    std::vector<std::string> lines = vtest::TextLines(Err);
    const auto start = std::find(lines.begin(), lines.end(), "Update target database...");
    return {start, lines.end()};
}

class HostRun : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        delete Shared;
        Shared = nullptr;
    }

    // The master, a clean target and one whose rows refuse UQ_KEY_TYPE, made once; tests run on copies.
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        if (!Shared) {
            Shared = new vtest::TempDir("varenta-run-");
            M = Shared->path() + "/M.fdb";
            T0 = Shared->path() + "/T0.fdb";
            Duplicates = Shared->path() + "/D0.fdb";
            vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
            sandbox.CopyEmptyDatabase(M, 3, "UTF8");
            sandbox.CopyEmptyDatabase(T0, 3, "WIN1251");
            MadeError = vtest::ExecuteIn(M, MasterDdl) + vtest::ExecuteIn(T0, TargetDdl);
            std::filesystem::copy_file(T0, Duplicates);
            MadeError += vtest::ExecuteIn(Duplicates, DuplicateRows);
        }
        ASSERT_EQ(MadeError, "");
    }

    static const std::string& MasterFingerprint() {
        static const std::string fingerprint = vtest::Fingerprint(M);
        return fingerprint;
    }

    // A new copy of Db in this test's folder.
    std::string CopyOf(const std::string& Db, const std::string& Name) {
        const std::string copy = Dir.path() + "/" + Name;
        std::filesystem::copy_file(Db, copy);
        return copy;
    }

    static inline vtest::TempDir* Shared = nullptr;
    static inline std::string M, T0, Duplicates, MadeError;
    vtest::TempDir Dir{"varenta-run-"};
};

// The run and the --out script it wrote first, applied by isql-fb to a second copy of the target, give the
// target the master's schema with the master's Cyrillic texts in a WIN1251 database.
TEST_F(HostRun, RunAndWrittenScriptGiveAWin1251TargetTheMastersTexts) {
    const std::string ran = CopyOf(T0, "ran.fdb");
    const std::string applied = CopyOf(T0, "applied.fdb");
    const std::string update = Dir.path() + "/update.sql";
    ProcessResult run = vtest::RunVarenta({"compare", "db:" + M, "db:" + ran, "--run", "--out", update});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> log = RunnerLines(run.err);
    ASSERT_GE(log.size(), 4u) << run.err;
    EXPECT_EQ(log[1], "Connect: \"" + ran + "\"");
    EXPECT_EQ(log[log.size() - 2], "Disconnect: \"" + ran + "\"");
    EXPECT_EQ(log.back(), "< Script executed succesfully! >");

    std::string script = vtest::ReadTextFile(update);
    EXPECT_NE(script.find("\r\nSET NAMES UTF8;\r\n"), std::string::npos) << script;
    for (std::size_t at = script.find(ran); at != std::string::npos; at = script.find(ran))
        script.replace(at, ran.size(), applied);
    const std::string path = Dir.path() + "/applied.sql";
    vtest::WriteTextFile(path, script);
    ProcessResult apply = vtest::RunProcess({"isql-fb", "-q", "-bail", "-i", path}, "", vtest::IsqlOptions().timeout);
    ASSERT_EQ(apply.exitCode, 0) << apply.out << apply.err << "\n--- script\n" << script;

    // The fingerprint shows a message as its bytes in hex.
    for (const std::string& text :
         {vtest::Hex("Нельзя: 'нет'"), std::string("Ключи 'и' типы"), std::string("'Имя ''в'' кавычках'")})
        ASSERT_NE(MasterFingerprint().find(text), std::string::npos) << text << "\n" << MasterFingerprint();
    ExpectSameSchema(MasterFingerprint(), ran, script);
    ExpectSameSchema(MasterFingerprint(), applied, script);
}

// Numbers that become text: Firebird 3 gives a column converted from a number the set NONE whatever its ALTER
// says, so without care every later compare finds the set still different. After the run each column has the
// master's set and collation (as the server reports them for both), its rows, a view over it still works, and a
// second compare writes nothing.
TEST_F(HostRun, ANumberTurnedIntoTextGetsTheMastersSetAndKeepsItsRows) {
    const std::string master = Dir.path() + "/text-m.fdb";
    const std::string target = Dir.path() + "/text-t.fdb";
    vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
    sandbox.CopyEmptyDatabase(master, 3, "UTF8");
    sandbox.CopyEmptyDatabase(target, 3, "UTF8");
    const std::string view = "CREATE VIEW ZIP_VIEW AS SELECT ID, TYPE FROM ZIPS";
    ASSERT_EQ(vtest::ExecuteIn(master, {"CREATE TABLE ZIPS (ID INTEGER NOT NULL PRIMARY KEY, TYPE VARCHAR(12),"
                                        " CYR VARCHAR(12) CHARACTER SET WIN1251 COLLATE PXW_CYRL)",
                                        view}),
              "");
    ASSERT_EQ(vtest::ExecuteIn(
                  target, {"CREATE TABLE ZIPS (ID INTEGER NOT NULL PRIMARY KEY, TYPE INTEGER, CYR INTEGER)", view,
                           "INSERT INTO ZIPS VALUES (1, 12345, 7)", "INSERT INTO ZIPS VALUES (2, NULL, -2147483648)"}),
              "");

    ProcessResult run = vtest::RunVarenta({"compare", "db:" + master, "db:" + target, "--run"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::string sets = "SET LIST ON;\n"
                             "SELECT TRIM(RF.RDB$FIELD_NAME) AS NM, TRIM(C.RDB$CHARACTER_SET_NAME) AS CS,\n"
                             "  TRIM(CO.RDB$COLLATION_NAME) AS COL\n"
                             "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE\n"
                             "LEFT JOIN RDB$CHARACTER_SETS C ON C.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID\n"
                             "LEFT JOIN RDB$COLLATIONS CO ON CO.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID\n"
                             "  AND CO.RDB$COLLATION_ID = COALESCE(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID)\n"
                             "WHERE RF.RDB$RELATION_NAME = 'ZIPS' ORDER BY 1;\n";
    ProcessResult wanted = sandbox.RunIsql(master, sets);
    ProcessResult got = sandbox.RunIsql(target, sets);
    ASSERT_NE(wanted.out.find("PXW_CYRL"), std::string::npos) << wanted.out << wanted.err;
    EXPECT_EQ(got.out, wanted.out) << run.out;

    ProcessResult rows = sandbox.RunIsql(target, "SET LIST ON;\nSELECT * FROM ZIP_VIEW ORDER BY ID;\n"
                                                 "SELECT CYR FROM ZIPS ORDER BY ID;\n");
    for (const char* value : {"12345", "-2147483648", "7"})
        EXPECT_NE(rows.out.find(value), std::string::npos) << value << "\n" << rows.out << rows.err;
    ExpectSameSchema(vtest::Fingerprint(master), target, run.out);

    ProcessResult again = vtest::RunVarenta({"compare", "db:" + master, "db:" + target});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(vtest::DdlLines(again.out), std::vector<std::string>{}) << again.out;
    EXPECT_EQ(vtest::Warnings(again.err), std::vector<std::string>{}) << again.err;
}

// A statement the server refuses: its text as "error: " and the count in the last line, exit 1. Without
// --break-on-error the run goes on and commits what follows; with it nothing after the failure runs.
TEST_F(HostRun, RefusedStatementFailsTheRun) {
    const std::string expected =
        vtest::ExecuteIn(CopyOf(Duplicates, "probe.fdb"), {"ALTER TABLE KEY ADD CONSTRAINT UQ_KEY_TYPE UNIQUE (TYPE)"});
    ASSERT_NE(expected, "");
    // "@" stands for the disconnect line.
    struct Case {
        bool breakOnError;
        std::vector<std::string> tail; // the last runner lines
        bool lateRoleMade;
    };
    const Case cases[] = {
        {false, {"@", "< Script executed: 1 errors... >"}, true},
        {true, {"< Break on Error! >", "@", "< Script executed: 1 errors... >"}, false},
    };
    for (const Case& c : cases) {
        const std::string target = CopyOf(Duplicates, c.breakOnError ? "break.fdb" : "goes-on.fdb");
        std::vector<std::string> args = {"compare", "db:" + M, "db:" + target, "--run"};
        if (c.breakOnError) args.push_back("--break-on-error");
        ProcessResult run = vtest::RunVarenta(args);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.out.find("UQ_KEY_TYPE"), std::string::npos) << "the script is written before it runs";
        EXPECT_NE(run.err.find(vtest::ErrorLines(expected)), std::string::npos) << expected << "\n" << run.err;
        const std::vector<std::string> log = RunnerLines(run.err);
        ASSERT_GE(log.size(), c.tail.size()) << run.err;
        std::vector<std::string> wanted = c.tail;
        std::replace(wanted.begin(), wanted.end(), std::string("@"), "Disconnect: \"" + target + "\"");
        EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<std::ptrdiff_t>(wanted.size()), log.end()), wanted)
            << run.err;
        EXPECT_EQ(vtest::ExecuteIn(target, {DescribeLateRole}).empty(), c.lateRoleMade) << run.err;
    }
}

// The texts of the catalogue where the tests below put line breaks, tabs and quotes, as bytes (isql-fb prints
// OCTETS in hex).
const std::string Octets =
    "SET LIST ON;\n"
    "SELECT CAST(RDB$RELATION_NAME AS VARCHAR(31) CHARACTER SET OCTETS) AS REL,\n"
    "  CAST(RDB$DESCRIPTION AS VARCHAR(100) CHARACTER SET OCTETS) AS DSC FROM RDB$RELATIONS\n"
    "  WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1;\n"
    "SELECT CAST(RDB$RELATION_NAME AS VARCHAR(31) CHARACTER SET OCTETS) AS REL,\n"
    "  CAST(RDB$FIELD_NAME AS VARCHAR(31) CHARACTER SET OCTETS) AS FLD,\n"
    "  CAST(RDB$DEFAULT_SOURCE AS VARCHAR(100) CHARACTER SET OCTETS) AS DEF,\n"
    "  CAST(RDB$DESCRIPTION AS VARCHAR(100) CHARACTER SET OCTETS) AS DSC FROM RDB$RELATION_FIELDS\n"
    "  WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1, 2;\n"
    // A check's condition: the blank after the word CHECK is the writer's.
    "SELECT CAST(SUBSTRING(T.RDB$TRIGGER_SOURCE FROM POSITION('(' IN T.RDB$TRIGGER_SOURCE))\n"
    "  AS VARCHAR(100) CHARACTER SET OCTETS) AS CHK\n"
    "  FROM RDB$TRIGGERS T JOIN RDB$CHECK_CONSTRAINTS C ON C.RDB$TRIGGER_NAME = T.RDB$TRIGGER_NAME\n"
    "  ORDER BY T.RDB$TRIGGER_TYPE;\n"
    "SELECT CAST(RDB$MESSAGE AS VARCHAR(100) CHARACTER SET OCTETS) AS MSG FROM RDB$EXCEPTIONS;\n"
    "SELECT CAST(RDB$PROCEDURE_SOURCE AS VARCHAR(200) CHARACTER SET OCTETS) AS SRC FROM RDB$PROCEDURES;\n";

// Texts whose bytes are data: line breaks inside literals and quoted names reach the target as the master stores
// them (LF, CR LF, a lone CR), as do a tab and quotes in names. The catalogue's bytes, read as OCTETS, are the same
// on both sides after the run, and a second compare writes nothing.
TEST_F(HostRun, LiteralsAndNamesReachTheTargetByteForByte) {
    struct Case {
        const char* what;
        std::string ddl;
        std::string bytes; // what the master must hold, in the catalogue's hex
    };
    const Case cases[] = {
        {"a table named with a line feed", "CREATE TABLE \"A\nB\" (ID INTEGER, \"C\nD\" INTEGER)", vtest::Hex("A\nB")},
        {"a table named with a tab and quotes", "CREATE TABLE \"T\tA\"\"B'C\" (\"Q\"\"U'O\" INTEGER)",
         vtest::Hex("T\tA\"B'C")},
        {"a column default", "CREATE TABLE DEFAULTS (S VARCHAR(40) DEFAULT 'x\ny\r\nz')", vtest::Hex("'x\ny\r\nz'")},
        {"a check", "ALTER TABLE DEFAULTS ADD CONSTRAINT CK_S CHECK (S <> 'p\nq' AND S <> 'r\rs')",
         vtest::Hex("'p\nq'")},
        {"an exception message", "CREATE EXCEPTION E_LINES 'line one\nline two\r\nthree'",
         vtest::Hex("line one\nline two\r\nthree")},
        {"a procedure body",
         "CREATE PROCEDURE P_LINES RETURNS (R VARCHAR(40)) AS\nBEGIN\n  R = 'a\nb';\r\n  R = R || "
         "'c\r\nd';\n"
         "  SUSPEND;\nEND",
         vtest::Hex("'a\nb';\r\n")},
        {"descriptions", "COMMENT ON COLUMN \"A\nB\".\"C\nD\" IS 'one\ntwo'", vtest::Hex("one\ntwo")},
    };
    vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
    const std::string master = Dir.path() + "/bytes-m.fdb";
    const std::string target = Dir.path() + "/bytes-t.fdb";
    sandbox.CopyEmptyDatabase(master, 3, "UTF8");
    sandbox.CopyEmptyDatabase(target, 3, "UTF8");
    std::vector<std::string> ddl;
    for (const Case& c : cases) ddl.push_back(c.ddl);
    ASSERT_EQ(vtest::ExecuteIn(master, ddl), "");

    const ProcessResult wanted = sandbox.RunIsql(master, Octets);
    ASSERT_EQ(wanted.exitCode, 0) << wanted.out << wanted.err;
    for (const Case& c : cases) ASSERT_NE(wanted.out.find(c.bytes), std::string::npos) << c.what << "\n" << wanted.out;

    const ProcessResult run = vtest::RunVarenta({"compare", "db:" + master, "db:" + target, "--run"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(RunnerLines(run.err).back(), "< Script executed succesfully! >") << run.err;
    const ProcessResult got = sandbox.RunIsql(target, Octets);
    EXPECT_EQ(got.out, wanted.out) << got.err << "\n--- script\n" << run.out;

    const ProcessResult again = vtest::RunVarenta({"compare", "db:" + master, "db:" + target});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(vtest::DdlLines(again.out), std::vector<std::string>{}) << again.out;
}

// A script master breaks its lines with CR LF (a file from Windows): the run gives the target what isql-fb stores
// from the same file, LF inside literals, names and bodies alike, and a second compare writes nothing.
TEST_F(HostRun, AScriptMastersTextsReachTheTargetAsIsqlStoresThem) {
    // Sets named: the script has no CREATE DATABASE to give a default.
    std::string script =
        "SET NAMES UTF8;\n"
        "CREATE TABLE \"A\nB\" (ID INTEGER, S VARCHAR(40) CHARACTER SET UTF8 DEFAULT 'x\ny');\n"
        "ALTER TABLE \"A\nB\" ADD CONSTRAINT CK_S CHECK (S <> 'p\nq');\n"
        "CREATE EXCEPTION E_LINES 'line one\nline two';\n"
        "COMMENT ON TABLE \"A\nB\" IS 'one\ntwo';\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P_LINES RETURNS (R INTEGER) AS\nBEGIN\n  R = CHAR_LENGTH('a\nb');\n  SUSPEND;\nEND^\n"
        "SET TERM ; ^\n";
    for (std::size_t at = script.find('\n'); at != std::string::npos; at = script.find('\n', at + 2))
        script.insert(at, "\r");
    const std::string master = Dir.path() + "/master.sql";
    vtest::WriteTextFile(master, script);
    vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
    const std::string built = Dir.path() + "/built.fdb";
    const std::string target = Dir.path() + "/script-t.fdb";
    sandbox.CopyEmptyDatabase(built, 3, "UTF8");
    sandbox.CopyEmptyDatabase(target, 3, "UTF8");
    const ProcessResult isql = vtest::RunProcess({"isql-fb", "-q", "-bail", "-user", "SYSDBA", built, "-i", master}, "",
                                                 vtest::IsqlOptions().timeout);
    ASSERT_EQ(isql.exitCode, 0) << isql.out << isql.err;
    const ProcessResult wanted = sandbox.RunIsql(built, Octets);
    ASSERT_NE(wanted.out.find(vtest::Hex("'x\ny'")), std::string::npos) << wanted.out;

    const ProcessResult run = vtest::RunVarenta({"compare", master, "db:" + target, "--run"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(sandbox.RunIsql(target, Octets).out, wanted.out) << run.out;
    for (const std::string& db : {target, built}) {
        const ProcessResult again = vtest::RunVarenta({"compare", master, "db:" + db});
        ASSERT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(vtest::DdlLines(again.out), std::vector<std::string>{}) << db << "\n" << again.out;
    }
}

// SIGINT while the list runs: the statement under way ends, the rest does not run, the runner disconnects and
// says it was interrupted, after which statement of the written script, and how many statements it committed
// (as many as the columns the target gained) and left unrun (the rest of the script); the tool exits with 130.
TEST_F(HostRun, InterruptStopsTheRunBeforeTheNextStatement) {
    // Three hundred columns to add: a run long enough that the signal comes while it goes on.
    std::string wide = "CREATE TABLE WIDE (ID INTEGER";
    for (int i = 0; i < 300; ++i) wide += ", C" + std::to_string(i) + " INTEGER";
    wide += ")";
    vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
    const std::string master = Dir.path() + "/wide-m.fdb";
    const std::string target = Dir.path() + "/wide-t.fdb";
    sandbox.CopyEmptyDatabase(master, 3, "UTF8");
    sandbox.CopyEmptyDatabase(target, 3, "UTF8");
    ASSERT_EQ(vtest::ExecuteIn(master, {wide}) + vtest::ExecuteIn(target, {"CREATE TABLE WIDE (ID INTEGER)"}), "");

    const std::string update = Dir.path() + "/update.sql";
    std::vector<std::string> args = {VARENTA_BINARY, "compare", "db:" + master, "db:" + target,
                                     "--run",        "--out",   update};
    int errFd = -1;
    const pid_t pid = vtest::StartWithStderrPipe(args, errFd);
    ASSERT_GE(pid, 0);
    std::string err = vtest::ReadUntil(errFd, [](const std::string& s) { return s.find("< Exec SQL >") != s.npos; });
    ::kill(pid, SIGINT);
    err += vtest::ReadUntil(errFd, [](const std::string&) { return false; });
    ::close(errFd);
    const int status = vtest::WaitExit(pid);
    EXPECT_EQ(status, 130) << err;

    const std::vector<std::string> log = RunnerLines(err);
    ASSERT_GE(log.size(), 4u) << err;
    EXPECT_EQ(log[log.size() - 3], "Disconnect: \"" + target + "\"") << err;
    EXPECT_EQ(std::count(log.begin(), log.end(), "< Script executed succesfully! >"), 0) << err;
    const auto executed =
        std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("< Exec SQL >", 0) == 0; });
    EXPECT_GE(executed, 1);
    EXPECT_LT(executed, 300) << err;
    // The written script is whole: it was complete before the run began.
    const std::string script = vtest::ReadTextFile(update);
    EXPECT_NE(script.find("C299"), std::string::npos);

    // Every statement ran committed on its own: the committed ones are the columns the target has now.
    ProcessResult columns = sandbox.RunIsql(
        target, "SET LIST ON;\nSELECT COUNT(*) AS N FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'WIDE';\n");
    const std::size_t at = columns.out.find("N ");
    ASSERT_NE(at, std::string::npos) << columns.out << columns.err;
    const long committed = std::stol(columns.out.substr(at + 1)) - 1;
    ASSERT_GE(committed, 1) << columns.out;
    const long notRun = static_cast<long>(vtest::DdlLines(script).size()) - committed;
    EXPECT_EQ(log.back(), "< Script interrupted: " + std::to_string(committed) + " statements committed, " +
                              std::to_string(notRun) + " not run >")
        << err;
    // The last statement that ran is named by its line in the written script.
    const std::string last = "ALTER TABLE WIDE ADD C" + std::to_string(committed - 1) + " INTEGER";
    const std::string head = "< Interrupted after the statement at line ";
    const std::string& place = log[log.size() - 2];
    ASSERT_EQ(place.rfind(head, 0), 0u) << err;
    const int line = std::stoi(place.substr(head.size()));
    EXPECT_EQ(place, head + std::to_string(line) + " of the script: " + last + " >") << err;
    const std::vector<std::string> lines = vtest::TextLines(script);
    ASSERT_GE(line, 1);
    ASSERT_LE(static_cast<std::size_t>(line), lines.size());
    std::string written = lines[static_cast<std::size_t>(line) - 1];
    if (!written.empty() && written.back() == '\r') written.pop_back();
    EXPECT_EQ(written, last + ";") << script;

    // The target holds exactly the columns the log shows executed, whatever the counts say.
    const std::regex column("\\bC[0-9]+\\b");
    std::set<std::string> logged{"ID"};
    for (const std::string& l : log)
        if (std::smatch m; l.rfind("< Exec SQL >", 0) == 0 && std::regex_search(l, m, column)) logged.insert(m.str());
    const ProcessResult names = sandbox.RunIsql(
        target, "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'WIDE';\n");
    std::set<std::string> held;
    for (const std::string& l : vtest::TextLines(names.out))
        if (const std::string name = l.substr(0, l.find_last_not_of(" \r") + 1);
            name == "ID" || std::regex_match(name, column))
            held.insert(name);
    EXPECT_EQ(held, logged) << err << names.out;
}

} // namespace
