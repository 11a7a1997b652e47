// The tool and its control library: what the executable holds, copies that run from a folder of their own
// without a registry, and libraries that are missing, are no library or serve no class.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/host/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using vtest::ProcessResult;

// The tool with Args as a user starts it from a folder of copies: no LD_LIBRARY_PATH, Env (NAME=value) added.
ProcessResult RunCopy(const std::string& Binary, const std::vector<std::string>& Args,
                      const std::vector<std::string>& Env = {}) {
    std::vector<std::string> command{"env", "-u", "LD_LIBRARY_PATH"};
    command.insert(command.end(), Env.begin(), Env.end());
    command.push_back(Binary);
    command.insert(command.end(), Args.begin(), Args.end());
    return vtest::RunProcess(command, "", std::chrono::minutes(1));
}

std::vector<std::string> ExamplesArgs() {
    return {"compare", vtest::SourcePath("examples/master.sql"), vtest::SourcePath("examples/target.sql")};
}

// The tool and the files named copied into a new folder, the library as libvarentax.so.
void CopyTool(const std::string& Dir, const std::string& Library, bool WithRuntime = true) {
    fs::copy_file(VARENTA_BINARY, Dir + "/varenta");
    if (WithRuntime) fs::copy_file(KTCOM_LIBRARY, Dir + "/libktcom.so");
    if (!Library.empty()) fs::copy_file(Library, Dir + "/libvarentax.so");
}

// The shared objects the loader brought in, as LD_DEBUG=files reports them ("calling init: PATH").
std::vector<std::string> LoadedFiles(const std::string& Err) {
    std::vector<std::string> files;
    const std::regex init("calling init: (\\S+)");
    for (std::sregex_iterator it(Err.begin(), Err.end(), init), end; it != end; ++it) files.push_back((*it)[1]);
    return files;
}

// The engines are reached only through the library: none of their classes is in the executable, and no source of
// the tool includes their headers.
TEST(HostLibrary, TheExecutableHoldsNoEngineCode) {
    const ProcessResult nm =
        vtest::RunProcess({"nm", "-C", "--defined-only", VARENTA_BINARY}, "", std::chrono::minutes(1));
    ASSERT_EQ(nm.exitCode, 0) << nm.err;
    ASSERT_NE(nm.out.find("varenta::RunCommandLine"), std::string::npos);
    for (const char* name : {"TVarenta", "TObjs", "TIbParser", "TIBDBExtract", "TIBSQLExec", "TDACDatabase"})
        EXPECT_EQ(std::regex_search(nm.out, std::regex(std::string("\\b") + name + "\\b")), false) << name;
    for (const auto& entry : fs::directory_iterator(vtest::SourcePath("host"))) {
        const std::string text = vtest::ReadTextFile(entry.path().string());
        for (const char* room :
             {"#include \"engine/", "#include \"parsers/", "#include \"live/", "#include \"dataaccess/"})
            EXPECT_EQ(text.find(room), std::string::npos) << entry.path() << " " << room;
    }
}

// Copies of the tool, the library and the runtime in an empty folder run without a registry or a library path, and
// load the copies, not the build tree's; so does a symbolic link to the copied tool from elsewhere.
TEST(HostLibrary, CopiesRunFromTheirOwnFolderAndThroughALink) {
    const ProcessResult built = vtest::RunVarenta(ExamplesArgs());
    ASSERT_EQ(built.exitCode, 0) << built.err;
    ASSERT_EQ(built.out, vtest::ReadTextFile(vtest::SourcePath("tests/host/golden/compare-examples.sql")));
    vtest::TempDir dir("varenta-copy-");
    CopyTool(dir.path(), VARENTAX_LIBRARY);
    vtest::TempDir elsewhere("varenta-link-");
    fs::create_symlink(dir.path() + "/varenta", elsewhere.path() + "/varenta");
    for (const std::string& binary : {dir.path() + "/varenta", elsewhere.path() + "/varenta"}) {
        SCOPED_TRACE(binary);
        const ProcessResult r = RunCopy(binary, ExamplesArgs());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, built.out);
        EXPECT_EQ(r.err, built.err);
        const ProcessResult traced = RunCopy(binary, ExamplesArgs(), {"LD_DEBUG=files"});
        const std::vector<std::string> loaded = LoadedFiles(traced.err);
        for (const char* name : {"/libvarentax.so", "/libktcom.so"}) {
            const std::string copy = dir.path() + name;
            EXPECT_NE(std::find(loaded.begin(), loaded.end(), copy), loaded.end()) << copy << "\n" << traced.err;
            for (const std::string& file : loaded) {
                if (file.ends_with(name)) {
                    EXPECT_EQ(file, copy);
                }
            }
        }
    }
}

// Without a usable library beside it the tool says which file and why, exits 3 and writes nothing: the file is
// missing, is no shared library, has no DllGetClassObject, or refuses a class (after serving the others).
TEST(HostLibrary, AnUnusableLibraryExitsWith3AndWritesNothing) {
    struct Case {
        std::string name;
        std::string library;  // copied as libvarentax.so; empty: none, "text": a text file
        std::string expected; // a regular expression for the whole of stderr
    };
    const Case cases[] = {
        {"missing", "", "error: cannot load library DIR/libvarentax\\.so: .*No such file.* \\(0x800401F8\\)\n"},
        {"text", "text", "error: cannot load library DIR/libvarentax\\.so: .+ \\(0x800401F8\\)\n"},
        {"no entry point", STUB_WITHOUT_ENTRY, "error: .+ \\(0x800401F9\\)\n"},
        {"class refused", STUB_REFUSING, "error: DllGetClassObject failed for IBSQLExec \\(0x80040111\\)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vtest::TempDir dir("varenta-nolib-");
        CopyTool(dir.path(), c.library == "text" ? std::string() : c.library);
        if (c.library == "text") {
            std::ofstream(dir.path() + "/libvarentax.so") << "not a library\n";
        }
        const std::string out = dir.path() + "/update.sql";
        vtest::WriteTextFile(out, "kept\n");
        std::vector<std::string> args = ExamplesArgs();
        args.insert(args.end(), {"--out", out});
        const ProcessResult r = RunCopy(dir.path() + "/varenta", args);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_EQ(r.out, "");
        std::string expected = c.expected;
        if (const std::size_t at = expected.find("DIR"); at != std::string::npos) expected.replace(at, 3, dir.path());
        EXPECT_TRUE(std::regex_match(r.err, std::regex(expected))) << r.err;
        EXPECT_EQ(vtest::ReadTextFile(out), "kept\n");
    }
}

// A master in NONE whose descriptions hold a Latin-1 byte and UTF-8 text: the update script keeps the bytes the
// tool wrote for it when it drove the engines itself.
TEST(HostLibrary, UpdateScriptKeepsTheBytesOfTheLandedTool) {
    const ProcessResult r = vtest::RunVarenta({"compare", vtest::SourcePath("tests/host/golden/bytes-master.sql"),
                                               vtest::SourcePath("tests/host/golden/bytes-target.sql")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string golden = vtest::ReadTextFile(vtest::SourcePath("tests/host/golden/compare-bytes.sql"));
    ASSERT_NE(golden.find("'caf\xE9'"), std::string::npos);
    ASSERT_NE(golden.find("'caf\xC3\xA9 it''s'"), std::string::npos);
    EXPECT_EQ(r.out, golden);
}

} // namespace
