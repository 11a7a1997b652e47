// The built varenta tool over a table of command lines: exit codes, what goes to stdout and to stderr.
#include <gtest/gtest.h>

#include "host/CommandLine.h"
#include "tests/host/HostRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/roundtrip/Fingerprint.h"

namespace {

using vtest::ProcessResult;
using vtest::RunVarenta;

const std::string& Usage() {
    return varenta::UsageText();
}

TEST(HostCommandLine, UsageTextIsTheSkeletonScripts) {
    // ./varenta prints the usage itself while the tool is not built yet; both must say the same.
    const std::string script = vtest::ReadTextFile(vtest::SourcePath("varenta"));
    const std::string start = "<<'USAGE'\n";
    const std::size_t from = script.find(start);
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = script.find("\nUSAGE\n", from);
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(script.substr(from + start.size(), to + 1 - from - start.size()), Usage());
}

TEST(HostCommandLine, HelpGoesToStdoutAndNoArgumentsToStderr) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"compare", "--help"}, {"create-script", "x.sql", "-h"}}) {
        ProcessResult r = RunVarenta(args);
        EXPECT_EQ(r.exitCode, 0) << args[0];
        EXPECT_EQ(r.out, Usage());
        EXPECT_EQ(r.err, "");
    }
    ProcessResult bare = RunVarenta({});
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err, Usage());
}

// Every refused command line: exit 2, nothing on stdout, the error line and then the usage on stderr.
TEST(HostCommandLine, RefusedCommandLines) {
    vtest::TempDir dir;
    const std::string m = dir.path() + "/m.sql";
    const std::string t = dir.path() + "/t.sql";
    vtest::WriteTextFile(m, "SET SQL DIALECT 3;\n");
    vtest::WriteTextFile(t, "SET SQL DIALECT 3;\n");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"frobnicate"}, "error: unknown command: \"frobnicate\""},
        {{"compare", m}, "error: compare needs MASTER and TARGET"},
        {{"compare"}, "error: compare needs MASTER and TARGET"},
        {{"compare", m, t, t}, "error: unexpected argument: \"" + t + "\""},
        {{"create-script"}, "error: create-script needs a SOURCE"},
        {{"create-script", m, t}, "error: unexpected argument: \"" + t + "\""},
        {{"compare", m, t, "--bogus"}, "error: unknown option: \"--bogus\""},
        {{"compare", m, t, "--out"}, "error: --out needs a value"},
        {{"compare", m, t, "--out="}, "error: --out needs a file name"},
        {{"compare", m, t, "--full-log=yes"}, "error: --full-log takes no value"},
        {{"compare", m, t, "--kinds", "table,nope"}, "error: unknown kind in --kinds: \"nope\""},
        {{"compare", m, t, "--kinds", ""}, "error: unknown kind in --kinds: \"\""},
        {{"compare", m, t, "--server-version", "fb4"},
         "error: unknown server version: \"fb4\" (one of ib4 ib5 ib6 fb1 yaffil fb15 ib7 fb2 ib8 fb3)"},
        {{"compare", m, t, "--dialect", "0"}, "error: --dialect must be 1, 2 or 3: 0"},
        {{"compare", m, t, "--dialect", "4"}, "error: --dialect must be 1, 2 or 3: 4"},
        {{"compare", m, t, "--dialect", "3x"}, "error: --dialect must be 1, 2 or 3: 3x"},
        {{"create-script", m, "--kinds", "all"}, "error: create-script takes no --kinds"},
        {{"create-script", m, "--generate-commit"}, "error: create-script takes no --generate-commit"},
        {{"compare", "sa:" + m, t}, "error: source kind not available yet: sa:" + m},
        {{"compare", "mysql:" + m, t}, "error: source kind not available yet: mysql:" + m},
        {{"compare", "db:/data/m.fdb", t}, "error: source kind not available yet: db:/data/m.fdb"},
        {{"compare", dir.path() + "/m.fdb", t}, "error: source kind not available yet: " + dir.path() + "/m.fdb"},
        {{"create-script", "notes.txt"}, "error: source kind not available yet: notes.txt"},
        {{"compare", "ib:", t}, "error: source without a name: ib:"},
        {{"compare", m, t, "--run"}, "error: --run needs a db: target"},
        {{"compare", m, t, "--break-on-error"}, "error: --break-on-error needs --run"},
        {{"compare", m, t, "--run", "--break-on-error"}, "error: --run needs a db: target"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        ProcessResult r = RunVarenta(c.args);
        EXPECT_EQ(r.exitCode, 2) << line << "\n" << r.err;
        EXPECT_EQ(r.out, "") << line;
        EXPECT_EQ(r.err, c.error + "\n" + Usage()) << line;
    }
}

} // namespace
