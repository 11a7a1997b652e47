// THostConsole and WriteScriptText in process: the stderr lines, the progress line and the --out file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/Console.h"
#include "host/ScriptOutput.h"
#include "ktcom/ktcom.h"
#include "tests/host/HostRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/roundtrip/Fingerprint.h"

using namespace varenta;

namespace {

// A console writing into a file, read back afterwards.
class ConsoleCapture {
public:
    // The file is opened truncated with mode 0600; Terminal is handed to the console and, as the
    // progress test shows, decides whether progress lines are drawn at all.
    explicit ConsoleCapture(bool Terminal) : FPath(FDir.path() + "/err") {
        FFd = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        FConsole = std::make_unique<THostConsole>(FFd, Terminal);
    }
    ~ConsoleCapture() {
        // The console is destroyed before the descriptor is closed, so it never holds a closed
        // FFd.
        FConsole.reset();
        ::close(FFd);
    }
    THostConsole& Console() { return *FConsole; }
    std::string Text() const { return vtest::ReadTextFile(FPath); }

private:
    // FDir is declared before FPath because members are built in declaration order, and FPath's
    // initializer reads FDir.path().
    vtest::TempDir FDir;
    std::string FPath;
    int FFd = -1;
    std::unique_ptr<THostConsole> FConsole;
};

TEST(HostConsole, LinesGetTheirPrefixAndLfLineBreaks) {
    ConsoleCapture capture(false);
    THostConsole& c = capture.Console();
    c.Log("Compare objects...");
    c.Warning("DataType conversion: T.F");
    // A parse error as the parser reports it: CR LF inside and at the end.
    c.Error("Invalid char in source text: \"&\".\r\nScript: m.sql Line:3 Pos:7\r\n");
    c.Error("lone\rcarriage return");
    // An empty Log still writes its line break.
    c.Log("");
    EXPECT_EQ(capture.Text(), "Compare objects...\n"
                              "warning: DataType conversion: T.F\n"
                              "error: Invalid char in source text: \"&\".\n"
                              "error: Script: m.sql Line:3 Pos:7\n"
                              "error: lone\n"
                              "error: carriage return\n"
                              "\n");
    // Two Error calls gave four error lines: the count is per call, not per line.
    EXPECT_EQ(c.ErrorCount(), 2);
}

TEST(HostConsole, ProgressOnlyOnATerminalAndWipedByTheNextLine) {
    ConsoleCapture pipe(false);
    pipe.Console().SetActivity("reading m.sql");
    pipe.Console().Progress(5, 10);
    pipe.Console().EndProgress();
    // Without a terminal, SetActivity, Progress and EndProgress write nothing at all.
    EXPECT_EQ(pipe.Text(), "");

    ConsoleCapture terminal(true);
    THostConsole& c = terminal.Console();
    c.SetActivity("reading m.sql");
    c.Progress(1, 10);
    c.Progress(1, 10); // same percentage: not drawn again
    // 15 of 10 is shown as 100%. Each drawing starts with CR and the erase-line sequence, so it
    // overwrites the one before it.
    c.Progress(15, 10);
    // The log line first wipes the progress line with the same CR and erase sequence, then ends
    // with LF.
    c.Log("Table: T");
    // After a log line, Progress(0, 0) adds nothing to the expected text.
    c.Progress(0, 0);
    EXPECT_EQ(terminal.Text(), "\r\x1b[Kreading m.sql: 10%\r\x1b[Kreading m.sql: 100%\r\x1b[KTable: T\n");
}

TEST(HostConsole, MessageBoxesBecomeErrorsWhileTheConsoleLives) {
    std::string before;
    THostHookHandlers hooks;
    hooks.MessageBox = [&before](const std::string& Text) { before = Text; };
    SetHostHookHandlers(hooks);
    {
        ConsoleCapture capture(false);
        capture.Console().CatchMessageBoxes();
        ktShowMessageBox(u"Create field: T/F: refused");
        EXPECT_EQ(capture.Console().ErrorCount(), 1);
        EXPECT_EQ(capture.Text(), "error: Create field: T/F: refused\n");
    }
    // With the capture gone, the message box reaches the installed handler again.
    ktShowMessageBox(u"after");
    EXPECT_EQ(before, "after");
    // Clears the handlers so no later test reaches this lambda and its reference to before.
    SetHostHookHandlers({});
}

TEST(HostScriptOutput, OutFileIsReplacedOnlyByACompleteScript) {
    vtest::TempDir dir;
    const std::string out = dir.path() + "/update.sql";
    std::string error;

    ASSERT_TRUE(WriteScriptText("CREATE TABLE T (ID INTEGER);\r\n", out, {}, error)) << error;
    EXPECT_EQ(vtest::ReadTextFile(out), "CREATE TABLE T (ID INTEGER);\r\n");

    // The replaced file keeps its mode.
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    // A cancel callback that answers false lets the write finish.
    ASSERT_TRUE(WriteScriptText(
        "second\r\n", out, [] { return false; }, error))
        << error;
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Cancelled at the last moment: the old file stays, and so does nothing else.
    EXPECT_FALSE(WriteScriptText(
        "third\r\n", out, [] { return true; }, error));
    // A cancel is no error: the call fails but leaves error empty.
    EXPECT_EQ(error, "");
    EXPECT_EQ(vtest::ReadTextFile(out), "second\r\n");

    // A folder in the way: an error naming it, no temporary file left.
    const std::string folder = dir.path() + "/folder";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folder + "/inside").c_str(), 0700), 0);
    EXPECT_FALSE(WriteScriptText("x", folder, {}, error));
    EXPECT_EQ(error, "cannot write " + folder + ": neither a regular file nor a device or FIFO") << error;

    EXPECT_FALSE(WriteScriptText("x", dir.path() + "/missing/update.sql", {}, error));
    // Only the prefix is checked, since the text after the colon is not fixed here.
    EXPECT_EQ(error.rfind("cannot create a file beside " + dir.path() + "/missing/update.sql: ", 0), 0u) << error;

    // -A lists dot files too, so any temporary file left beside update.sql would show up here.
    vtest::ProcessResult ls = vtest::RunProcess({"ls", "-A", dir.path()}, "", std::chrono::seconds(10));
    EXPECT_EQ(ls.out, "folder\nupdate.sql\n");
}

} // namespace
