// The built varenta tool over a table of command lines: exit codes, what goes to stdout and to stderr.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

const char* const Options[] = {
    "--out", "--kinds",          "--server-version", "--dialect", "--full-log", "--generate-commit",
    "--run", "--break-on-error", "--help",           "--version"};

// Every option the tool takes is offered.
TEST(HostCommandLine, UsageOffersEveryOption) {
    for (const char* option : Options) EXPECT_NE(Usage().find(option), std::string::npos) << option;
}

// --help starts with the usage and gives each option a line of its own that says what it does, and names every
// kind --kinds takes and every version --server-version takes, each accepted by the tool.
TEST(HostCommandLine, HelpDescribesEveryOptionKindAndServerVersion) {
    const std::string& help = varenta::HelpText();
    EXPECT_EQ(help.rfind(Usage(), 0), 0u) << help;
    const std::vector<std::string> lines = vtest::TextLines(help);
    for (const std::string option : Options) {
        bool described = false;
        for (const std::string& line : lines) {
            std::string text = line.substr(std::min(line.find_first_not_of(' '), line.size()));
            if (text.rfind("-h, ", 0) == 0) text = text.substr(4);
            if (text.rfind(option + " ", 0) != 0) continue;
            // The option and the name of its value, then a gap and what it does.
            const std::size_t gap = text.find("  ");
            described = gap != std::string::npos && text.find_first_not_of(' ', gap) != std::string::npos;
        }
        EXPECT_TRUE(described) << option << "\n" << help;
    }
    // The option lines, not the usage's.
    const std::size_t kinds = help.find("\n  --kinds LIST");
    const std::size_t versions = help.find("\n  --server-version V", kinds);
    const std::size_t dialect = help.find("\n  --dialect N", versions);
    ASSERT_TRUE(kinds != std::string::npos && versions != std::string::npos && dialect != std::string::npos) << help;
    auto wordsOf = [&](std::size_t From, std::size_t To) {
        std::vector<std::string> words;
        for (const std::string& line : vtest::TextLines(help.substr(From, To - From)))
            if (line.rfind("                        ", 0) == 0)
                for (std::size_t at = 24; at < line.size();) {
                    std::size_t end = line.find(' ', at);
                    if (end == std::string::npos) end = line.size();
                    words.push_back(line.substr(at, end - at));
                    at = end + 1;
                }
        return words;
    };
    const std::vector<std::string> kindWords = wordsOf(kinds, versions);
    EXPECT_EQ(kindWords.size(), 17u) << help;
    for (const std::string& kind : kindWords) EXPECT_NO_THROW(varenta::ParseKinds(kind)) << kind;
    for (const char* kind : {"domain", "table", "primarykey", "description", "all"})
        EXPECT_NE(std::find(kindWords.begin(), kindWords.end(), kind), kindWords.end()) << kind;
    const std::vector<std::string> versionWords = wordsOf(versions, dialect);
    EXPECT_EQ(versionWords.size(), 10u) << help;
    for (const std::string& version : versionWords) EXPECT_NO_THROW(varenta::ParseServerVersion(version)) << version;
    for (const std::string& line : lines) EXPECT_LE(line.size(), 100u) << line;
}

TEST(HostCommandLine, HelpAndVersionGoToStdoutAndNoArgumentsToStderr) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"compare", "--help"}, {"create-script", "x.sql", "-h"}, {"--version", "--help"}}) {
        ProcessResult r = RunVarenta(args);
        EXPECT_EQ(r.exitCode, 0) << args[0];
        EXPECT_EQ(r.out, varenta::HelpText());
        EXPECT_EQ(r.err, "");
    }
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--version"}, {"compare", "m.sql", "--version"}, {"create-script", "--version", "--out", "x"}}) {
        ProcessResult r = RunVarenta(args);
        EXPECT_EQ(r.exitCode, 0) << args[0];
        EXPECT_EQ(r.out, "varenta " + std::string(varenta::ToolVersion) + "\n");
        EXPECT_EQ(r.err, "");
    }
    // A version number, such as 1.0.0.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(varenta::ToolVersion.front())));
    EXPECT_NE(varenta::ToolVersion.find('.'), std::string_view::npos);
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
        {{"compare", "sa:" + m, t}, "error: sources of different dialects: sa:" + m + " " + t},
        {{"compare", "mysql:" + m, "sa:" + t}, "error: sources of different dialects: mysql:" + m + " sa:" + t},
        {{"compare", "ib:" + m, "mysql:" + t}, "error: sources of different dialects: ib:" + m + " mysql:" + t},
        {{"compare", "sa:" + m, "sa:" + t, "--dialect", "3"}, "error: --dialect applies to ib: sources only"},
        {{"compare", "mysql:" + m, "mysql:" + t, "--dialect", "1"}, "error: --dialect applies to ib: sources only"},
        {{"compare", "db:/data/m.fdb", "db:/data/t.fdb", "--dialect", "3"},
         "error: --dialect applies to ib: sources only"},
        {{"create-script", "db:"}, "error: source without a name: db:"},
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

// Two small scripts in a private folder: the target lacks a table and a column that the master has.
class HostScripts : public ::testing::Test {
protected:
    void SetUp() override {
        vtest::WriteTextFile(M, "SET SQL DIALECT 3;\n"
                                "CREATE TABLE CUSTOMER (ID INTEGER NOT NULL, NAME VARCHAR(40), SEEN TIME);\n"
                                "CREATE TABLE ORDERS (ID INTEGER NOT NULL);\n");
        vtest::WriteTextFile(T, "SET SQL DIALECT 3;\n"
                                "CREATE TABLE CUSTOMER (ID INTEGER NOT NULL, NAME VARCHAR(40));\n");
    }

    // Exit 1, no script on stdout, and the --out file as it was.
    void ExpectFailure(const ProcessResult& R, const std::string& ErrorLines) {
        EXPECT_EQ(R.exitCode, 1) << R.err;
        EXPECT_EQ(R.out, "");
        // The error lines, in order: every line of an error is marked.
        std::string errors;
        for (const std::string& line : vtest::TextLines(R.err))
            if (line.rfind("error: ", 0) == 0) errors += line + "\n";
        EXPECT_EQ(errors, ErrorLines) << R.err;
    }

    vtest::TempDir Dir;
    const std::string M = Dir.path() + "/m.sql";
    const std::string T = Dir.path() + "/t.sql";
};

TEST_F(HostScripts, StdoutCarriesTheScriptAloneWithCrLf) {
    ProcessResult r = RunVarenta({"compare", M, T});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("SET SQL DIALECT 3;\r\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("CREATE TABLE ORDERS"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SEEN TIME"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SET AUTODDL ON;\r\n"), std::string::npos) << r.out;
    // Every line break of the script is CR LF.
    for (std::size_t i = r.out.find('\n'); i != std::string::npos; i = r.out.find('\n', i + 1))
        ASSERT_TRUE(i > 0 && r.out[i - 1] == '\r') << "bare LF at byte " << i;
    EXPECT_EQ(r.out.find("Compare objects..."), std::string::npos);
    EXPECT_NE(r.err.find("Compare objects...\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Table: ORDERS\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("error: "), std::string::npos) << r.err;

    // The same script through every way of naming a script source.
    const std::string upper = Dir.path() + "/M.SQL";
    const std::string ddl = Dir.path() + "/m.Ddl";
    const std::string plain = Dir.path() + "/m.txt";
    for (const std::string& copy : {upper, ddl, plain}) vtest::WriteTextFile(copy, vtest::ReadTextFile(M));
    for (const std::string& master : {"ib:" + M, upper, ddl, "ib:" + plain}) {
        ProcessResult same = RunVarenta({"compare", master, "ib:" + T});
        EXPECT_EQ(same.exitCode, 0) << master << "\n" << same.err;
        EXPECT_EQ(same.out, r.out) << master;
    }
}

TEST_F(HostScripts, OutFileGetsTheScriptAndStdoutNothing) {
    const ProcessResult plain = RunVarenta({"compare", M, T});
    const std::string out = Dir.path() + "/update.sql";
    vtest::WriteTextFile(out, "old\n");
    ProcessResult r = RunVarenta({"compare", M, T, "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(vtest::ReadTextFile(out), plain.out);
    EXPECT_EQ(RunVarenta({"compare", M, T, "--out=" + out + "2"}).exitCode, 0);
    EXPECT_EQ(vtest::ReadTextFile(out + "2"), plain.out);
}

// "--out -" is the standard output, as in other tools; "./-" is a file of that name.
TEST_F(HostScripts, OutDashIsTheStandardOutput) {
    const ProcessResult plain = RunVarenta({"compare", M, T});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const std::string folder = Dir.path() + "/cwd";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The tool run in that folder, where a file named "-" would appear.
    auto inFolder = [&](std::vector<std::string> Args) {
        Args.insert(Args.begin(), {"sh", "-c", "cd \"$0\" && exec \"$@\"", folder, VARENTA_BINARY});
        return vtest::RunProcess(Args, "", std::chrono::minutes(1));
    };
    for (const std::vector<std::string>& out : {std::vector<std::string>{"--out", "-"}, {"--out=-"}}) {
        std::vector<std::string> args = {"compare", M, T};
        args.insert(args.end(), out.begin(), out.end());
        ProcessResult r = inFolder(args);
        EXPECT_EQ(r.exitCode, 0) << out.back() << "\n" << r.err;
        EXPECT_EQ(r.out, plain.out) << out.back();
        EXPECT_FALSE(std::filesystem::exists(folder + "/-")) << out.back();
    }
    ProcessResult file = inFolder({"compare", M, T, "--out", "./-"});
    EXPECT_EQ(file.exitCode, 0) << file.err;
    EXPECT_EQ(file.out, "");
    EXPECT_EQ(vtest::ReadTextFile(folder + "/-"), plain.out);
}

TEST_F(HostScripts, FailuresWriteNoScriptAndLeaveTheOutFileAlone) {
    const std::string bad = Dir.path() + "/bad.sql";
    vtest::WriteTextFile(bad, "SET SQL DIALECT 3;\nCREATE TABLE X (ID INTEGER) & ;\n");
    const std::string missing = Dir.path() + "/missing.sql";
    const std::string folder = Dir.path() + "/folder.sql";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string out = Dir.path() + "/update.sql";
    vtest::WriteTextFile(out, "old\n");
    // The parser counts a line's position on from the CR LF before it: the 29th character of line 2 is at 31.
    const std::string badError =
        "error: Invalid char in source text: \"&\".\nerror: Script: " + bad + " Line:2 Pos:31\n";
    struct Case {
        std::vector<std::string> args;
        std::string errors;
    };
    const Case cases[] = {
        {{"compare", missing, T}, "error: File not found: " + missing + "\n"},
        {{"compare", M, "ib:" + missing}, "error: File not found: " + missing + "\n"},
        {{"compare", folder, T}, "error: File not found: " + folder + "\n"},
        {{"compare", M, bad}, badError},
        // Both sources are read, so one run shows the errors of both.
        {{"compare", bad, missing}, badError + "error: File not found: " + missing + "\n"},
        {{"create-script", missing}, "error: File not found: " + missing + "\n"},
        {{"create-script", bad}, badError},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--out", out});
        ExpectFailure(RunVarenta(args), c.errors);
        EXPECT_EQ(vtest::ReadTextFile(out), "old\n");
    }
    vtest::ProcessResult ls = vtest::RunProcess({"ls", "-A", Dir.path()}, "", std::chrono::seconds(10));
    EXPECT_EQ(ls.out, "bad.sql\nfolder.sql\nm.sql\nt.sql\nupdate.sql\n");
}

// A script is read in the set of the SET NAMES at its head. Bytes that are no characters of that set, a set the
// tool cannot read, and a later SET NAMES of another set stop the read: the error names the file, the line and
// the set; exit 1, no script, the --out file as it was. Positions count bytes from the start of their line.
TEST_F(HostScripts, TextOutsideItsCharacterSetIsAnError) {
    const std::string bad = Dir.path() + "/bad.sql";
    const std::string out = Dir.path() + "/update.sql";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        // WIN1251 bytes under SET NAMES UTF8.
        {"SET NAMES UTF8;\nCREATE TABLE T (A VARCHAR(5) DEFAULT '\xCE\xF8');\n",
         "Invalid byte 0xCE for character set UTF8\nerror: Script: " + bad + " Line:2 Pos:39\n"},
        // A byte WIN1251 leaves undefined, past a comment and an alias of the set.
        {"SET SQL DIALECT 3;\n/* \xCF\xF0\xE8\xE2\xE5\xF2 */\nSET NAMES win_1251;\nCREATE EXCEPTION E 'a\x98';\n",
         "Invalid byte 0x98 for character set WIN1251\nerror: Script: " + bad + " Line:4 Pos:22\n"},
        {"SET NAMES ASCII;\nCREATE TABLE T (A VARCHAR(5) DEFAULT 'caf\xC3\xA9');\n",
         "Invalid byte 0xC3 for character set ASCII\nerror: Script: " + bad + " Line:2 Pos:42\n"},
        // A multi-byte set other than UTF-8, and a name no set has.
        {"SET SQL DIALECT 3;\nSET NAMES SJIS_0208;\nCREATE TABLE T (A INTEGER);\n",
         "Character set not supported: SJIS_0208 (SET NAMES)\nerror: Script: " + bad + " Line:2 Pos:11\n"},
        {"SET NAMES KLINGON;\n",
         "Character set not supported: KLINGON (SET NAMES)\nerror: Script: " + bad + " Line:1 Pos:11\n"},
    };
    for (const Case& c : cases) {
        vtest::WriteTextFile(bad, c.text);
        vtest::WriteTextFile(out, "old\n");
        ExpectFailure(RunVarenta({"compare", bad, T, "--out", out}), "error: " + c.error);
        EXPECT_EQ(vtest::ReadTextFile(out), "old\n");
        ExpectFailure(RunVarenta({"create-script", bad}), "error: " + c.error);
    }

    // The text was read in the set of the head: a SET NAMES of another set further on cannot change that.
    vtest::WriteTextFile(bad, "SET NAMES WIN1251;\nCREATE TABLE T (A INTEGER);\nSET NAMES UTF8;\n");
    const ProcessResult later = RunVarenta({"create-script", bad});
    EXPECT_EQ(later.exitCode, 1);
    EXPECT_NE(later.err.find("error: SET NAMES UTF8 after the script's text was read as WIN1251"), std::string::npos)
        << later.err;
    EXPECT_NE(later.err.find("Script: " + bad + " Line:3"), std::string::npos) << later.err;
    // The same set again, under another of its names, is no change.
    vtest::WriteTextFile(bad, "SET NAMES WIN1251;\nCREATE TABLE T (A INTEGER);\nSET NAMES WIN_1251;\n");
    EXPECT_EQ(RunVarenta({"create-script", bad}).exitCode, 0);
}

// The text of a script in a single-byte set reaches the scripts the tool writes as UTF-8, which they say with SET
// NAMES UTF8; a byte-order mark is passed over; an exception message keeps its bytes in the set the script is
// written in, in hex where they are not UTF-8, and a message written in hex is read as its bytes.
TEST_F(HostScripts, ScriptTextIsReadInItsCharacterSet) {
    const std::string script = Dir.path() + "/cp1251.sql";
    vtest::WriteTextFile(script, "\xEF\xBB\xBFSET SQL DIALECT 3;\nSET NAMES WIN1251;\n"
                                 "CREATE TABLE \"\xD2\xE0\xE1\xEB\xE8\xF6\xE0\" (A VARCHAR(10) DEFAULT '\xC4\xE0');\n"
                                 "CREATE EXCEPTION E1 '\xCE\xF8\xE8\xE1\xEA\xE0';\n"
                                 "CREATE EXCEPTION E2 x'D09ED188';\n"
                                 "CREATE OR ALTER EXCEPTION E3 X'4f4B27';\n");
    const ProcessResult r = RunVarenta({"create-script", script});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("SET NAMES UTF8;\r\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("CREATE TABLE \"Таблица\"(A VARCHAR(10) DEFAULT 'Да');"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CREATE EXCEPTION E1 x'CEF8E8E1EAE0';"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CREATE EXCEPTION E2 'Ош';"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CREATE EXCEPTION E3 'OK''';"), std::string::npos) << r.out;
}

// A character device a faulty --out could replace without harm: for root, who may rename over anything, a node
// of its own in Folder with the null device's numbers; for anyone else /dev/null, whose folder they cannot
// write. Empty when neither can be had.
std::string HarmlessDevice(const std::string& Folder) {
    if (::geteuid() != 0) return "/dev/null";
    const std::string node = Folder + "/null";
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return {};
    // A folder on a file system mounted without devices refuses to open the node.
    const int fd = ::open(node.c_str(), O_WRONLY);
    if (fd < 0) {
        ::unlink(node.c_str());
        return {};
    }
    ::close(fd);
    return node;
}

// --out replaces only a regular file: a link is followed and stays a link, a device or FIFO is written through
// (a rename would put a file in place of the node), and a read-only file or a source is refused, untouched.
TEST_F(HostScripts, OutFileReplacesOnlyARegularFile) {
    const std::string script = RunVarenta({"compare", M, T}).out;
    ASSERT_NE(script.find("CREATE TABLE ORDERS"), std::string::npos);
    auto isLink = [](const std::string& Path) {
        struct stat st {};
        return ::lstat(Path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    };

    // A link, to an existing file and to one not there yet: the link stays and names the new script.
    const std::string file = Dir.path() + "/real.sql";
    vtest::WriteTextFile(file, "old\n");
    const std::string link = Dir.path() + "/link.sql";
    const std::string dangling = Dir.path() + "/dangling.sql";
    ASSERT_EQ(::symlink("real.sql", link.c_str()), 0);
    ASSERT_EQ(::symlink("new.sql", dangling.c_str()), 0);
    for (const std::string& out : {link, dangling}) {
        ProcessResult r = RunVarenta({"compare", M, T, "--out", out});
        EXPECT_EQ(r.exitCode, 0) << out << "\n" << r.err;
        EXPECT_TRUE(isLink(out)) << out;
        EXPECT_EQ(vtest::ReadTextFile(out), script) << out;
    }
    EXPECT_EQ(vtest::ReadTextFile(Dir.path() + "/new.sql"), script);

    // A FIFO: the script arrives through it and the FIFO stays. A reader opened first lets the tool open it.
    const std::string fifo = Dir.path() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ProcessResult piped = RunVarenta({"compare", M, T, "--out", fifo});
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    std::string received(script.size() + 1, '\0');
    const ssize_t n = ::read(reader, received.data(), received.size());
    ::close(reader);
    EXPECT_EQ(received.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), script);
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A device takes the script as a stream and stays the device, named directly and through a link.
    const std::string device = HarmlessDevice(Dir.path());
    const std::string toDevice = Dir.path() + "/device-link";
    if (!device.empty()) {
        ASSERT_EQ(::symlink(device.c_str(), toDevice.c_str()), 0);
        for (const std::string& out : {device, toDevice}) {
            ProcessResult written = RunVarenta({"compare", M, T, "--out", out});
            EXPECT_EQ(written.exitCode, 0) << out << "\n" << written.err;
            EXPECT_EQ(written.out, "");
            ASSERT_EQ(::stat(out.c_str(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode)) << out;
        }
        EXPECT_TRUE(isLink(toDevice));
        ::unlink(toDevice.c_str());
        if (device.rfind(Dir.path(), 0) == 0) ::unlink(device.c_str());
    } else {
        ADD_FAILURE() << "no character device to write to in " << Dir.path();
    }

    // Refused: exit 1, nothing on stdout, the file as it was (also for root, who passes every access check).
    const std::string readOnly = Dir.path() + "/readonly.sql";
    vtest::WriteTextFile(readOnly, "kept\n");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const std::string toMaster = Dir.path() + "/master-link.sql";
    ASSERT_EQ(::symlink(M.c_str(), toMaster.c_str()), 0);
    const std::string masterText = vtest::ReadTextFile(M);
    const std::string targetText = vtest::ReadTextFile(T);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"compare", M, T, "--out", readOnly}, "error: cannot write " + readOnly + ": the file is read-only\n"},
        {{"compare", M, T, "--out", M}, "error: --out " + M + " is the source " + M + "\n"},
        {{"compare", M, T, "--out", T}, "error: --out " + T + " is the source " + T + "\n"},
        {{"compare", M, "ib:" + T, "--out", T}, "error: --out " + T + " is the source " + T + "\n"},
        {{"compare", M, T, "--out", toMaster}, "error: --out " + toMaster + " is the source " + M + "\n"},
        {{"create-script", M, "--out", M}, "error: --out " + M + " is the source " + M + "\n"},
    };
    for (const Case& c : cases) {
        ExpectFailure(RunVarenta(c.args), c.error);
        EXPECT_EQ(vtest::ReadTextFile(readOnly), "kept\n");
        EXPECT_EQ(vtest::ReadTextFile(M), masterText);
        EXPECT_EQ(vtest::ReadTextFile(T), targetText);
    }
    EXPECT_TRUE(isLink(toMaster));
    ProcessResult ls = vtest::RunProcess({"ls", "-A", Dir.path()}, "", std::chrono::seconds(10));
    EXPECT_EQ(ls.out, "dangling.sql\nlink.sql\nm.sql\nmaster-link.sql\nnew.sql\npipe\nreadonly.sql\nreal.sql\nt.sql\n")
        << "no temporary file left";
}

// A run that would drop everything the target holds says so; the script is still written.
TEST_F(HostScripts, AMasterThatYieldsNothingIsWarnedAbout) {
    const std::string empty = Dir.path() + "/empty.sql";
    vtest::WriteTextFile(empty, "SET SQL DIALECT 3;\n");
    // A comment left open near the top takes every statement after it.
    const std::string open = Dir.path() + "/open.sql";
    vtest::WriteTextFile(open, "SET SQL DIALECT 3;\n/* CREATE DATABASE 'x.fdb';\n"
                               "CREATE TABLE CUSTOMER (ID INTEGER NOT NULL, NAME VARCHAR(40));\n");
    struct Case {
        std::string master;
        std::vector<std::string> warnings;
    };
    // The table dropped with its rows is named too.
    const std::string dropped =
        "warning: Drop of table CUSTOMER deletes its rows (not counted: the target is a script)";
    const Case cases[] = {
        {empty, {"warning: " + empty + " holds no object: the script drops everything " + T + " holds", dropped}},
        {open,
         {"warning: " + open + " ends inside the comment opened on line 2; nothing after it was read",
          "warning: " + open + " holds no object: the script drops everything " + T + " holds", dropped}},
        // A master with objects: no warning.
        {T, {}},
    };
    for (const Case& c : cases) {
        ProcessResult r = RunVarenta({"compare", c.master, T});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> warnings;
        for (const std::string& warning : vtest::Warnings(r.err)) warnings.push_back("warning: " + warning);
        EXPECT_EQ(warnings, c.warnings) << c.master;
        if (!c.warnings.empty()) {
            EXPECT_NE(r.out.find("DROP TABLE CUSTOMER"), std::string::npos) << r.out;
        }
    }
    // An open comment elsewhere is warned about too, also where the master keeps objects.
    vtest::WriteTextFile(open, vtest::ReadTextFile(M) + "/* unfinished\nCREATE TABLE LOST (ID INTEGER);\n");
    ProcessResult r = RunVarenta({"create-script", open});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("warning: " + open + " ends inside the comment opened on line 4; nothing after it was read\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("LOST"), std::string::npos);
}

// The phase log lines of a run, in order.
std::vector<std::string> PhaseLines(const std::string& Err) {
    std::vector<std::string> phases;
    for (const std::string& line : vtest::TextLines(Err))
        if (line.size() > 3 && line.compare(line.size() - 3, 3, "...") == 0 && line != "Compare objects..." &&
            line != "Parse Script...")
            phases.push_back(line);
    return phases;
}

TEST_F(HostScripts, KindsSelectThePhasesThatRun) {
    ProcessResult tablesAndViews = RunVarenta({"compare", M, T, "--kinds", "table,view"});
    ASSERT_EQ(tablesAndViews.exitCode, 0) << tablesAndViews.err;
    EXPECT_EQ(PhaseLines(tablesAndViews.err),
              (std::vector<std::string>{"Drop views...", "Drop tables...", "Alter tables...", "Add table fields...",
                                        "Create tables...", "Create views...", "Alter views...", "Restore views...",
                                        "Update field position..."}));
    EXPECT_NE(tablesAndViews.out.find("CREATE TABLE ORDERS"), std::string::npos);

    ProcessResult grants = RunVarenta({"compare", M, T, "--kinds", "grant"});
    ASSERT_EQ(grants.exitCode, 0) << grants.err;
    EXPECT_EQ(PhaseLines(grants.err), (std::vector<std::string>{"Drop grants...", "Create grants..."}));
    EXPECT_EQ(grants.out.find("CREATE TABLE"), std::string::npos);

    ProcessResult all = RunVarenta({"compare", M, T});
    EXPECT_EQ(PhaseLines(all.err).size(), 37u) << all.err;
}

TEST_F(HostScripts, ServerVersionReachesTheParserBeforeItReads) {
    // ROWS is no reserved word for InterBase 6, but it is for every Firebird from 1.5 on.
    vtest::WriteTextFile(M, "SET SQL DIALECT 3;\nCREATE TABLE T (ROWS INTEGER);\n");
    ProcessResult ib6 = RunVarenta({"compare", M, T, "--server-version", "ib6"});
    EXPECT_EQ(ib6.exitCode, 0) << ib6.err;
    EXPECT_NE(ib6.out.find("ROWS"), std::string::npos) << ib6.out;
    for (const char* version : {"fb15", "fb3"}) {
        ProcessResult refused = RunVarenta({"compare", M, T, "--server-version", version});
        EXPECT_EQ(refused.exitCode, 1) << version;
        EXPECT_NE(refused.err.find("error: "), std::string::npos) << refused.err;
    }
    ProcessResult byDefault = RunVarenta({"compare", M, T});
    EXPECT_EQ(byDefault.exitCode, 1) << byDefault.err;
}

TEST_F(HostScripts, DialectAppliesOnlyWhereTheScriptSetsNone) {
    const std::string m = Dir.path() + "/nodialect-m.sql";
    const std::string t = Dir.path() + "/nodialect-t.sql";
    vtest::WriteTextFile(m, "CREATE TABLE CUSTOMER (ID INTEGER NOT NULL, SEEN TIME);\n");
    vtest::WriteTextFile(t, "CREATE TABLE OTHER (ID INTEGER);\n");
    struct Case {
        std::vector<std::string> args;
        bool dialect3;
    };
    const Case cases[] = {
        {{"compare", m, t}, true},
        {{"compare", m, t, "--dialect", "3"}, true},
        {{"compare", m, t, "--dialect", "1"}, false},
        {{"compare", m, t, "--dialect=2"}, false},
        // A script that sets its dialect keeps it.
        {{"compare", M, T, "--dialect", "1"}, true},
    };
    for (const Case& c : cases) {
        ProcessResult r = RunVarenta(c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.find("SET SQL DIALECT 3;") != std::string::npos, c.dialect3) << c.args.back() << r.out;
        // In dialect 3 a TIME column is written as TIME, not as the DATE a dialect-less run would print.
        if (c.dialect3) {
            EXPECT_NE(r.out.find(" TIME"), std::string::npos) << r.out;
        }
    }
    ProcessResult two = RunVarenta({"compare", m, t, "--dialect", "2"});
    EXPECT_NE(two.out.find("SET SQL DIALECT 2;"), std::string::npos) << two.out;
}

TEST_F(HostScripts, GenerateCommitAndFullLog) {
    ProcessResult plain = RunVarenta({"compare", M, T});
    ProcessResult commit = RunVarenta({"compare", M, T, "--generate-commit"});
    ASSERT_EQ(commit.exitCode, 0) << commit.err;
    EXPECT_NE(plain.out.find("SET AUTODDL ON;"), std::string::npos);
    EXPECT_EQ(plain.out.find("COMMIT WORK;"), std::string::npos);
    EXPECT_EQ(commit.out.find("SET AUTODDL ON;"), std::string::npos);
    EXPECT_NE(commit.out.find("COMMIT WORK;"), std::string::npos);

    ProcessResult full = RunVarenta({"compare", M, T, "--full-log"});
    EXPECT_EQ(full.exitCode, 0) << full.err;
    EXPECT_EQ(full.out, plain.out);
}

// A change Firebird 3 cannot make by ALTER: the script shows it as a comment, and stderr has the warning the
// README explains.
TEST_F(HostScripts, ConversionWarningsGoToStderr) {
    struct Case {
        std::string masterColumn;
        std::string targetColumn;
        std::string warning;
        std::string comment;
    };
    const Case cases[] = {
        {"NAME VARCHAR(10)", "NAME VARCHAR(40)", "DataType conversion: ", ""},
        {"NAME VARCHAR(40) CHARACTER SET UTF8 COLLATE UNICODE_CI", "NAME VARCHAR(40) CHARACTER SET UTF8",
         "DataType conversion: Collation difference /CUSTOMER(NAME)/",
         "/* Collation change not supported:\r\nALTER TABLE CUSTOMER ALTER COLUMN NAME TYPE VARCHAR(40) COLLATE "
         "UNICODE_CI */"},
        {"NAME VARCHAR(40) CHARACTER SET WIN1251", "NAME VARCHAR(40) CHARACTER SET UTF8",
         "DataType conversion: Charset difference /CUSTOMER(NAME)/", "/* Charset conversion not supported:"},
    };
    for (const Case& c : cases) {
        vtest::WriteTextFile(M, "SET SQL DIALECT 3;\nCREATE TABLE CUSTOMER (ID INTEGER NOT NULL, " + c.masterColumn +
                                    ");\n");
        vtest::WriteTextFile(T, "SET SQL DIALECT 3;\nCREATE TABLE CUSTOMER (ID INTEGER NOT NULL, " + c.targetColumn +
                                    ");\n");
        ProcessResult r = RunVarenta({"compare", M, T});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("\nwarning: " + c.warning), std::string::npos) << c.masterColumn << "\n" << r.err;
        EXPECT_EQ(r.out.find("warning: "), std::string::npos);
        EXPECT_NE(r.out.find(c.comment), std::string::npos) << r.out;
    }
}

TEST_F(HostScripts, ReaderWarningsGoToStderrToo) {
    // The reader's warnings come before the comparison, which starts with an empty warning list.
    vtest::WriteTextFile(M, "SET SQL DIALECT 3;\n"
                            "CREATE TABLE T (ID INTEGER NOT NULL, K INTEGER NOT NULL);\n"
                            "ALTER TABLE T ADD PRIMARY KEY (ID);\n"
                            "ALTER TABLE T ADD PRIMARY KEY (K);\n");
    ProcessResult r = RunVarenta({"compare", M, T});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("\nwarning: Duplicate Primary Key, Table: T (convert to Unique)\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Duplicate"), std::string::npos);
}

// What the tool writes for Args, against a golden of tests/host/golden/ reviewed line by line;
// VARENTA_UPDATE_GOLDEN=1 writes it anew (review the diff before committing it).
void ExpectGolden(const std::string& Golden, const std::vector<std::string>& Args) {
    SCOPED_TRACE(Golden);
    const std::string golden = vtest::SourcePath("tests/host/golden/" + Golden);
    ProcessResult r = RunVarenta(Args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const char* update = std::getenv("VARENTA_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") vtest::WriteTextFile(golden, r.out);
    EXPECT_EQ(r.out, vtest::ReadTextFile(golden));
}

TEST(HostExamples, UpdateScriptIsTheReviewedGolden) {
    ExpectGolden("compare-examples.sql",
                 {"compare", vtest::SourcePath("examples/master.sql"), vtest::SourcePath("examples/target.sql")});
}

TEST(HostExamples, MasterAgainstItselfWritesNoDdl) {
    const std::string master = vtest::SourcePath("examples/master.sql");
    ProcessResult r = RunVarenta({"compare", master, master});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(vtest::DdlLines(r.out), std::vector<std::string>{}) << r.out;
    EXPECT_EQ(r.err.find("warning: "), std::string::npos) << r.err;
}

// The SQL Anywhere and MySQL examples through the tool: both read without error, compare writes an update,
// create-script the creation script with names as the scripts store them, and a script against itself nothing.
TEST(HostDialects, ExamplesOfEachDialectCompareAndCreate) {
    struct Case {
        const char* Prefix;
        const char* Folder;
        const char* Table; // how create-script writes the first table
    };
    for (const Case& c : {Case{"sa:", "sqlanywhere", "CREATE TABLE \"DBA\".\"audit\"("},
                          Case{"mysql:", "mysql", "CREATE TABLE audit("}}) {
        SCOPED_TRACE(c.Folder);
        const std::string master = c.Prefix + vtest::SourcePath(std::string("examples/") + c.Folder + "/master.sql");
        const std::string target = c.Prefix + vtest::SourcePath(std::string("examples/") + c.Folder + "/target.sql");
        ProcessResult update = RunVarenta({"compare", master, target});
        ASSERT_EQ(update.exitCode, 0) << update.err;
        EXPECT_NE(vtest::DdlLines(update.out), std::vector<std::string>{});
        ProcessResult create = RunVarenta({"create-script", master});
        ASSERT_EQ(create.exitCode, 0) << create.err;
        EXPECT_NE(create.out.find(c.Table), std::string::npos) << create.out;
        ProcessResult same = RunVarenta({"compare", master, master});
        ASSERT_EQ(same.exitCode, 0) << same.err;
        EXPECT_EQ(vtest::DdlLines(same.out), std::vector<std::string>{}) << same.out;
    }
}

// The SQL Anywhere and MySQL examples differ in every kind of change their readers read: the update and the
// creation script of each, reviewed. A change the engine has no statement for in a dialect (a SQL Anywhere
// NUMERIC or default, MySQL's UNSIGNED, AUTO_INCREMENT and ENUM values) shows as no line.
TEST(HostDialects, ScriptsOfTheExamplesAreTheReviewedGoldens) {
    for (const auto& [prefix, folder] : {std::pair{"sa:", "sqlanywhere"}, std::pair{"mysql:", "mysql"}}) {
        const std::string master = prefix + vtest::SourcePath(std::string("examples/") + folder + "/master.sql");
        const std::string target = prefix + vtest::SourcePath(std::string("examples/") + folder + "/target.sql");
        ExpectGolden(std::string("compare-") + folder + ".sql", {"compare", master, target});
        ExpectGolden(std::string("create-") + folder + ".sql", {"create-script", master});
    }
}

TEST(HostDialects, AParseErrorWritesNoScript) {
    vtest::TempDir dir;
    const std::string banner = dir.path() + "/banner.sql";
    vtest::WriteTextFile(banner, "-- reload script\nCREATE TABLE T (a INTEGER)\ngo\n");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"create-script", "sa:" + banner}, {"compare", "sa:" + banner, "sa:" + banner}}) {
        ProcessResult r = RunVarenta(args);
        EXPECT_EQ(r.exitCode, 1) << args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("error: Invalid char in source text: \"-\"."), std::string::npos) << r.err;
    }
}

} // namespace
