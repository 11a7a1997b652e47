// What the tool says when something goes wrong: a refused statement and a file that is no database as isql-fb shows
// the server's lines (each line marked as the error's, the statement and its line in the written script after
// them), a database another process holds named with the reason, a run whose connect fails stopped there, type-change
// warnings that say whether the change is written, and a password typed ahead of the login prompt kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "dataaccess/core/connection/Database.h"
#include "tests/host/ExecuteIn.h"
#include "tests/host/HostRun.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"

namespace {

using vtest::ProcessResult;

// The server's lines of isql-fb's error for Sql run on Db: what follows its "Statement failed" line, up to its
// "After line" line, LF-separated.
std::string IsqlErrorLines(const std::string& Db, const std::string& Sql) {
    ProcessResult r = vtest::FirebirdSandbox::Get().RunIsql(Db, Sql);
    std::string lines;
    bool in = false;
    for (const std::string& line : vtest::TextLines(r.err)) {
        if (line.rfind("Statement failed", 0) == 0) {
            in = true;
            continue;
        }
        if (line.rfind("After line", 0) == 0) break;
        if (in) lines += (lines.empty() ? "" : "\n") + line;
    }
    return lines;
}

// Line Number (from 1) of Text, without its CR.
std::string LineOf(const std::string& Text, int Number) {
    const std::vector<std::string> lines = vtest::TextLines(Text);
    if (Number < 1 || static_cast<std::size_t>(Number) > lines.size()) return {};
    std::string line = lines[static_cast<std::size_t>(Number) - 1];
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The "error: " lines of a run's stderr.
std::vector<std::string> ErrorLinesOf(const std::string& Err) {
    std::vector<std::string> errors;
    for (const std::string& line : vtest::TextLines(Err))
        if (line.rfind("error: ", 0) == 0) errors.push_back(line);
    return errors;
}

// A database file held open by this process, as long as the object lives: the embedded engine lets no other
// process open it.
class THeldDatabase {
public:
    explicit THeldDatabase(const std::string& Path) {
        FDatabase.SetDBName(Path);
        FDatabase.DBParams().Add("user_name=SYSDBA");
        FDatabase.SetSQLDialect(3);
    }
    ~THeldDatabase() {
        if (FDatabase.Connected()) FDatabase.ForceClose();
    }
    // False while another process holds the file; retried for up to 30 s.
    bool Hold() {
        for (int i = 0; i < 600; ++i) {
            try {
                FDatabase.Open();
                return true;
            } catch (const std::exception&) {
                ::usleep(50000);
            }
        }
        return false;
    }

private:
    varenta::TDACDatabase FDatabase{nullptr};
};

class HostErrors : public ::testing::Test {
protected:
    void SetUp() override { VTEST_REQUIRE_FIREBIRD(); }

    // Two databases: a master and a target made by Master and Target.
    void Make(const std::vector<std::string>& Master, const std::vector<std::string>& Target) {
        vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
        sandbox.CopyEmptyDatabase(M, 3, "UTF8");
        sandbox.CopyEmptyDatabase(T, 3, "UTF8");
        ASSERT_EQ(vtest::ExecuteIn(M, Master) + vtest::ExecuteIn(T, Target), "");
    }

    vtest::TempDir Dir{"varenta-errors-"};
    const std::string M = Dir.path() + "/M.fdb";
    const std::string T = Dir.path() + "/T.fdb";
};

// A column made NOT NULL over NULLs: the server's own lines, as isql-fb shows them, without the generic text of the
// SQL code ("This operation is not defined for system tables."), each line marked as the error's; then the statement
// and its line in the written script, which holds that statement there.
TEST_F(HostErrors, RefusedStatementShowsTheServersLinesAndWhereItStands) {
    Make({"CREATE TABLE PEOPLE (ID INTEGER NOT NULL, EMAIL VARCHAR(40) NOT NULL)"},
         {"CREATE TABLE PEOPLE (ID INTEGER NOT NULL, EMAIL VARCHAR(40))", "INSERT INTO PEOPLE VALUES (1, NULL)"});
    const std::string statement = "ALTER TABLE PEOPLE ALTER COLUMN EMAIL SET NOT NULL";
    const std::string probe = Dir.path() + "/probe.fdb";
    std::filesystem::copy_file(T, probe);
    const std::string server = IsqlErrorLines(probe, statement + ";\n");
    ASSERT_NE(server.find("Cannot make field EMAIL of table PEOPLE NOT NULL because there are NULLs present"),
              std::string::npos)
        << server;

    const std::string update = Dir.path() + "/update.sql";
    ProcessResult run = vtest::RunVarenta({"compare", "db:" + M, "db:" + T, "--run", "--out", update});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::vector<std::string> errors = ErrorLinesOf(run.err);
    std::vector<std::string> expected = vtest::TextLines(vtest::ErrorLines(server));
    ASSERT_EQ(errors.size(), expected.size() + 1) << run.err;
    EXPECT_EQ(std::vector<std::string>(errors.begin(), errors.end() - 1), expected) << run.err;
    const std::string head = "error: -statement at line ";
    ASSERT_EQ(errors.back().rfind(head, 0), 0u) << run.err;
    const int line = std::stoi(errors.back().substr(head.size()));
    EXPECT_EQ(errors.back(), head + std::to_string(line) + " of the script: " + statement) << run.err;
    EXPECT_EQ(LineOf(vtest::ReadTextFile(update), line), statement + ";");
    EXPECT_EQ(run.err.find("system tables"), std::string::npos) << run.err;
}

// A file that is no database: the server's lines as isql-fb shows them for a CONNECT to it, not the generic
// "Connection authorization failure.".
TEST_F(HostErrors, AFileThatIsNoDatabaseShowsTheServersLines) {
    vtest::FirebirdSandbox::Get().CopyEmptyDatabase(M, 3, "UTF8");
    const std::string notes = Dir.path() + "/notes.fdb";
    vtest::WriteTextFile(notes, "not a database\n");
    const std::string script = Dir.path() + "/connect.sql";
    vtest::WriteTextFile(script, "CONNECT '" + notes + "' USER 'SYSDBA';\n");
    ProcessResult isql = vtest::RunProcess({"isql-fb", "-q", "-i", script}, "", std::chrono::minutes(1));
    std::string server;
    for (const std::string& line : vtest::TextLines(isql.err))
        if (line.rfind("Statement failed", 0) != 0 && line.rfind("After line", 0) != 0)
            server += (server.empty() ? "" : "\n") + line;
    ASSERT_NE(server, "") << isql.out << isql.err;

    ProcessResult r = vtest::RunVarenta({"compare", "db:" + M, "db:" + notes});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(ErrorLinesOf(r.err), vtest::TextLines(vtest::ErrorLines(server))) << r.err;
    EXPECT_EQ(r.err.find("authorization"), std::string::npos) << r.err;
}

// A database another process holds (this test's): the server's lines, then the file named and the reason.
TEST_F(HostErrors, ADatabaseAnotherProcessHoldsIsNamed) {
    Make({"CREATE TABLE KEY (ID INTEGER)"}, {});
    THeldDatabase held(T);
    ASSERT_TRUE(held.Hold());
    ProcessResult r = vtest::RunVarenta({"compare", "db:" + M, "db:" + T});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> errors = ErrorLinesOf(r.err);
    ASSERT_GE(errors.size(), 2u) << r.err;
    EXPECT_NE(r.err.find("error: -Database already opened with engine instance"), std::string::npos) << r.err;
    EXPECT_EQ(errors.back(), "error: -" + T +
                                 " is held by another process: the embedded engine opens a database file for one "
                                 "process at a time")
        << r.err;
}

// The target is read, then held by another process before the run: the run's CONNECT fails, is reported once with
// the database and its line in the script, and nothing after it is tried. The target stays as it was. The tool
// waits at the --out FIFO between its read and its run, which gives the test its moment.
TEST_F(HostErrors, ARunWhoseConnectFailsStopsThere) {
    Make({"CREATE TABLE KEY (ID INTEGER, A INTEGER, B INTEGER, C INTEGER)"}, {"CREATE TABLE KEY (ID INTEGER)"});
    const std::string fifo = Dir.path() + "/update.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    int errFd = -1;
    const pid_t pid =
        vtest::StartWithStderrPipe({VARENTA_BINARY, "compare", "db:" + M, "db:" + T, "--run", "--out", fifo}, errFd);
    ASSERT_GE(pid, 0);
    // Past the reads: the target is closed again until the run.
    std::string err = vtest::ReadUntil(errFd, [](const std::string& s) { return s.find("Compare objects") != s.npos; });
    THeldDatabase held(T);
    const bool holding = held.Hold();
    const std::string script = vtest::ReadFifo(fifo, pid);
    err += vtest::ReadUntil(errFd, [](const std::string&) { return false; });
    ::close(errFd);
    const int status = vtest::WaitExit(pid);
    ASSERT_TRUE(holding) << err;
    EXPECT_EQ(status, 1) << err;

    const std::vector<std::string> lines = vtest::TextLines(err);
    const auto start = std::find(lines.begin(), lines.end(), "Update target database...");
    ASSERT_NE(start, lines.end()) << err;
    std::vector<std::string> log(start + 1, lines.end());
    // The error, then the end of the run: no statement is tried.
    ASSERT_GE(log.size(), 3u) << err;
    EXPECT_EQ(log[log.size() - 2], "< Not connected: the rest of the script is not run >") << err;
    EXPECT_EQ(log.back(), "< Script executed: 1 errors... >") << err;
    for (const std::string& line : log) EXPECT_EQ(line.rfind("< Exec SQL >", 0), std::string::npos) << err;
    std::vector<std::string> errors(log.begin(), log.end() - 2);
    ASSERT_GE(errors.size(), 2u) << err;
    EXPECT_EQ(errors[0].rfind("error: ", 0), 0u) << err;
    EXPECT_EQ(errors[0].rfind("error: -", 0), std::string::npos) << err;
    for (std::size_t i = 1; i < errors.size(); ++i) EXPECT_EQ(errors[i].rfind("error: -", 0), 0u) << err;
    const std::string head = "error: -connect to \"" + T + "\" at line ";
    ASSERT_EQ(errors.back().rfind(head, 0), 0u) << err;
    const int line = std::stoi(errors.back().substr(head.size()));
    EXPECT_EQ(errors.back(), head + std::to_string(line) + " of the script") << err;
    EXPECT_EQ(LineOf(script, line).rfind("CONNECT '" + T + "'", 0), 0u) << script;
    EXPECT_NE(err.find(" is held by another process"), std::string::npos) << err;
}

// Type changes: one written, one only shown as a comment; each warning says which.
TEST_F(HostErrors, TypeChangeWarningsSayWhetherTheChangeIsWritten) {
    const std::string master = Dir.path() + "/m.sql";
    const std::string target = Dir.path() + "/t.sql";
    vtest::WriteTextFile(master, "SET SQL DIALECT 3;\nCREATE TABLE T (A BIGINT, S VARCHAR(10));\n");
    vtest::WriteTextFile(target, "SET SQL DIALECT 3;\nCREATE TABLE T (A INTEGER, S VARCHAR(20));\n");
    ProcessResult r = vtest::RunVarenta({"compare", master, target});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(vtest::Warnings(r.err),
              (std::vector<std::string>{"DataType conversion: INTEGER -> BIGINT /T(A)/ (written)",
                                        "DataType conversion: VARCHAR(20) -> VARCHAR(10) /T(S)/ (left as a comment)"}))
        << r.err;
    EXPECT_NE(r.out.find("\nALTER TABLE T ALTER COLUMN A TYPE BIGINT;"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nALTER TABLE T ALTER COLUMN S TYPE VARCHAR(10) */"), std::string::npos) << r.out;
}

// A password typed before the prompt shows is kept: the connection is tried with it (and fails: no server holds the
// file) instead of waiting for a second answer that never comes.
TEST_F(HostErrors, APasswordTypedAheadOfTheLoginPromptIsKept) {
    int terminal = -1;
    const pid_t pid =
        vtest::StartOnTerminal({VARENTA_BINARY, "create-script", "db:localhost:" + Dir.path() + "/none.fdb"}, terminal);
    ASSERT_GE(pid, 0);
    // Typed at once, before the tool has even started.
    ASSERT_EQ(::write(terminal, "s3cret\n", 7), 7);
    const std::string shown = vtest::ReadUntil(terminal, [](const std::string&) { return false; });
    ::close(terminal);
    const int status = vtest::WaitExit(pid);
    EXPECT_EQ(status, 1) << shown;
    EXPECT_NE(shown.find("Password for SYSDBA on localhost:"), std::string::npos) << shown;
    // The answer was there: the prompt was neither left waiting nor cancelled.
    EXPECT_EQ(shown.find("Operation cancelled"), std::string::npos) << shown;
    EXPECT_NE(shown.find("error: "), std::string::npos) << shown;
}

} // namespace
