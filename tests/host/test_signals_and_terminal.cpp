// What the tool does with a terminal on stderr (the progress line) and with SIGINT (exit 130, no script).
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/host/HostRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/roundtrip/Fingerprint.h"

namespace {

// A script of Tables small tables: long enough to read that a signal sent after its first log line arrives
// while it is still being read.
std::string ManyTables(int Tables) {
    // The dialect line comes first, then one CREATE TABLE per table with a numbered name: 50 gives
    // T0 through T49, so T49 is the last table the terminal test looks for, and 20000 makes the
    // reading long enough to interrupt.
    std::string script = "SET SQL DIALECT 3;\n";
    for (int i = 0; i < Tables; ++i)
        script +=
            "CREATE TABLE T" + std::to_string(i) + " (ID INTEGER NOT NULL, NAME VARCHAR(40), PRIMARY KEY (ID));\n";
    return script;
}

// Gives a folder's entry names without "." and "..", sorted, so a test can compare them with a
// fixed vector; a folder that cannot be opened gives an empty list.
std::vector<std::string> FolderEntries(const std::string& Dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(Dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // The order readdir returns is unspecified, so sorting keeps the comparison stable.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(HostSignals, InterruptExitsWith130AndLeavesTheOutputFileAlone) {
    vtest::TempDir dir;
    const std::string m = dir.path() + "/m.sql";
    const std::string t = dir.path() + "/t.sql";
    const std::string out = dir.path() + "/update.sql";
    vtest::WriteTextFile(m, ManyTables(20000));
    vtest::WriteTextFile(t, "SET SQL DIALECT 3;\n");
    vtest::WriteTextFile(out, "old script\n");

    // The binary path comes first, as the program to start and as its own argv[0].
    std::vector<std::string> args = {VARENTA_BINARY, "compare", m, t, "--out", out};
    int errFd = -1;
    const pid_t pid = vtest::StartWithStderrPipe(args, errFd);
    ASSERT_GE(pid, 0);
    // The first log line says the reading has begun.
    std::string err = vtest::ReadUntil(errFd, [](const std::string& s) { return s.find('\n') != std::string::npos; });
    ::kill(pid, SIGINT);
    // This predicate never holds, so what ends this read is the stream itself rather than any text
    // in it.
    err += vtest::ReadUntil(errFd, [](const std::string&) { return false; });
    ::close(errFd);

    // 130 is 128 plus the number of SIGINT, 2, the usual exit status for a run ended by that
    // signal.
    EXPECT_EQ(vtest::WaitExit(pid), 130) << err;
    EXPECT_EQ(vtest::ReadTextFile(out), "old script\n");
    // Only the three files written here remain: the interrupted run left no temporary or partial
    // file beside update.sql.
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"m.sql", "t.sql", "update.sql"}));
}

TEST(HostTerminal, ProgressLineOnlyOnATerminal) {
    vtest::TempDir dir;
    const std::string m = dir.path() + "/m.sql";
    const std::string t = dir.path() + "/t.sql";
    const std::string out = dir.path() + "/stdout.txt";
    vtest::WriteTextFile(m, ManyTables(50));
    vtest::WriteTextFile(t, "SET SQL DIALECT 3;\n");

    std::vector<std::string> args = {VARENTA_BINARY, "compare", m, t};
    std::vector<char*> argv = vtest::Argv(args);
    int master = -1;
    // The child gets a new pseudo-terminal as its standard streams; master is the parent's end,
    // from which everything the child writes to the terminal is read.
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    // In the child, _exit(127) after a failed execv stops it from going on as a second copy of the
    // test process.
    if (pid == 0) {
        // stderr stays on the terminal; the script goes to a file.
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const std::string terminal = vtest::ReadUntil(master, [](const std::string&) { return false; });
    ::close(master);
    EXPECT_EQ(vtest::WaitExit(pid), 0) << terminal;
    EXPECT_NE(terminal.find("reading " + m + ": "), std::string::npos) << terminal;
    // A progress update ends with a percent sign, a carriage return and the erase-to-end-of-line
    // escape, so the next update overwrites it in place.
    EXPECT_NE(terminal.find("%\r\x1b[K"), std::string::npos) << terminal;
    const std::string script = vtest::ReadTextFile(out);
    EXPECT_NE(script.find("CREATE TABLE T49"), std::string::npos);
    // No percent sign in the script shows that progress went only to stderr.
    EXPECT_EQ(script.find('%'), std::string::npos);

    // Through a pipe: the same run writes no progress at all.
    vtest::ProcessResult piped = vtest::RunVarenta({"compare", m, t});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err.find('\r'), std::string::npos);
    EXPECT_EQ(piped.err.find('%'), std::string::npos);
    // The piped run's script matches the terminal run's, so the progress line changes nothing of
    // the output.
    EXPECT_EQ(piped.out, script);
}

// Ctrl-C on a terminal once the progress line shows: exit 130, no script on stdout (a file here) or in --out.
TEST(HostSignals, InterruptOnATerminalAfterTheFirstProgressLine) {
    vtest::TempDir dir;
    const std::string m = dir.path() + "/m.sql";
    const std::string t = dir.path() + "/t.sql";
    const std::string out = dir.path() + "/update.sql";
    const std::string stdoutFile = dir.path() + "/stdout.txt";
    vtest::WriteTextFile(m, ManyTables(20000));
    vtest::WriteTextFile(t, "SET SQL DIALECT 3;\n");
    vtest::WriteTextFile(out, "old script\n");

    std::vector<std::string> args = {VARENTA_BINARY, "compare", m, t, "--out", out};
    std::vector<char*> argv = vtest::Argv(args);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Waiting for the first '%' makes the signal arrive after the progress line has shown.
    std::string terminal = vtest::ReadUntil(master, [](const std::string& s) { return s.find('%') != s.npos; });
    ASSERT_NE(terminal.find("reading " + m + ": "), std::string::npos) << terminal;
    ::kill(pid, SIGINT);
    terminal += vtest::ReadUntil(master, [](const std::string&) { return false; });
    ::close(master);
    EXPECT_EQ(vtest::WaitExit(pid), 130) << terminal;
    // The child truncated this file when opening it, so empty means the run wrote nothing to
    // stdout.
    EXPECT_EQ(vtest::ReadTextFile(stdoutFile), "");
    EXPECT_EQ(vtest::ReadTextFile(out), "old script\n");
    // The terminal carries only stderr, and no CREATE TABLE there shows the script did not go to
    // it either.
    EXPECT_EQ(terminal.find("CREATE TABLE"), std::string::npos) << terminal;
}

} // namespace
