// register, unregister and --registry: the library beside the tool in a registry file, the classes found through
// it, and the registry faults the tool meets (classes not registered, a library moved, a malformed file).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "tests/host/HostRun.h"
#include "tests/host/RefusedLines.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using vtest::ProcessResult;

const char* const Classes[] = {"{D4023F5C-19E9-44BB-8602-6B6134720362}", "{D62B9098-1949-441E-A5EE-8CB8AF0FF679}",
                               "{24E0CD64-A8DE-4BE4-9706-4CFC89D212C9}", "{078A6E43-3BDB-414C-87CE-78FF76381534}",
                               "{2FF37FEC-C732-4941-B991-DF30616CD94E}", "{DAA475CA-F91D-4069-9609-5149EDB218DD}",
                               "{36D77FC4-BB3B-4BC1-B5AB-0121D924E781}"};

// The keys of a registry file and their values as the file leaves them ("KEY" for a key, "KEY\\@" or
// "KEY\\\"NAME\"" for a value), sections applied in order: "[-KEY]" takes the key and its sub-keys away.
std::map<std::string, std::string> RegistryKeys(const std::string& Path) {
    std::map<std::string, std::string> keys;
    std::string key;
    for (std::string line : vtest::TextLines(vtest::ReadTextFile(Path))) {
        if (line.ends_with('\r')) line.pop_back();
        if (line.starts_with("[-") && line.ends_with("]")) {
            const std::string gone = line.substr(2, line.size() - 3);
            std::erase_if(
                keys, [&](const auto& entry) { return entry.first == gone || entry.first.starts_with(gone + "\\"); });
            key.clear();
        } else if (line.starts_with("[") && line.ends_with("]")) {
            key = line.substr(1, line.size() - 2);
            keys.emplace(key, "");
        } else if (!key.empty() && line.find('=') != std::string::npos) {
            const std::size_t eq = line.find('=');
            keys[key + "\\" + line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return keys;
}

std::vector<std::string> ExamplesArgs(const std::string& Registry) {
    std::vector<std::string> args{"compare", vtest::SourcePath("examples/master.sql"),
                                  vtest::SourcePath("examples/target.sql")};
    if (!Registry.empty()) args.insert(args.end(), {"--registry", Registry});
    return args;
}

// Copies of the tool, the runtime and the library in a folder of their own.
std::string CopyTool(const std::string& Dir) {
    const std::string built = fs::path(VARENTA_BINARY).parent_path().string();
    for (const char* name : {"varenta", "libktcom.so", "libvarentax.so"})
        fs::copy_file(built + "/" + name, Dir + "/" + name);
    return Dir + "/varenta";
}

ProcessResult RunBinary(const std::string& Binary, const std::vector<std::string>& Args) {
    std::vector<std::string> command{Binary};
    command.insert(command.end(), Args.begin(), Args.end());
    return vtest::RunProcess(command, "", std::chrono::minutes(1));
}

// register writes the seven classes with the library beside the tool, twice the same; compare through the file
// does what it does without one; unregister leaves none of the keys, and compare then names the class it misses.
TEST(HostRegistry, RegisterCompareUnregister) {
    vtest::TempDir dir("varenta-registry-");
    const std::string registry = dir.path() + "/classes.reg";
    const std::string library = fs::canonical(fs::path(VARENTA_BINARY).parent_path() / "libvarentax.so").string();

    ProcessResult r = vtest::RunVarenta({"register", "--registry", registry});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::map<std::string, std::string> keys = RegistryKeys(registry);
    for (const char* clsid : Classes) {
        const std::string server = std::string("HKEY_CLASSES_ROOT\\CLSID\\") + clsid + "\\InprocServer32";
        ASSERT_TRUE(keys.contains(server + "\\@")) << clsid;
        EXPECT_EQ(keys.at(server + "\\@"), "\"" + library + "\"");
        EXPECT_EQ(keys.at(server + "\\\"ThreadingModel\""), "\"Apartment\"");
    }
    EXPECT_TRUE(keys.contains("HKEY_CLASSES_ROOT\\varentax.Varenta\\CLSID\\@"));
    r = vtest::RunVarenta({"register", "--registry", registry});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(RegistryKeys(registry), keys);

    const ProcessResult plain = vtest::RunVarenta(ExamplesArgs(""));
    const ProcessResult registered = vtest::RunVarenta(ExamplesArgs(registry));
    EXPECT_EQ(registered.exitCode, 0) << registered.err;
    EXPECT_EQ(registered.out, plain.out);
    EXPECT_EQ(registered.err, plain.err);

    r = vtest::RunVarenta({"unregister", "--registry", registry});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const auto& [key, value] : RegistryKeys(registry))
        EXPECT_FALSE(keys.contains(key) && key.find('{') != std::string::npos) << key;
    r = vtest::RunVarenta(ExamplesArgs(registry));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: class not registered: Varenta {D4023F5C-19E9-44BB-8602-6B6134720362} (0x80040154)\n");
}

// A copy registered from its own folder serves the build tree's tool through the file; moved away after
// registering, it is a library the loader cannot find: exit 3 with the loader's text.
TEST(HostRegistry, ClassesComeFromTheRegisteredLibrary) {
    vtest::TempDir dir("varenta-registered-");
    const std::string registry = dir.path() + "/classes.reg";
    fs::create_directory(dir.path() + "/copy");
    const std::string copy = CopyTool(dir.path() + "/copy");
    ProcessResult r = RunBinary(copy, {"register", "--registry", registry});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const ProcessResult plain = vtest::RunVarenta(ExamplesArgs(""));
    r = vtest::RunVarenta(ExamplesArgs(registry));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, plain.out);

    fs::rename(dir.path() + "/copy/libvarentax.so", dir.path() + "/moved.so");
    r = vtest::RunVarenta(ExamplesArgs(registry));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("error: cannot load library " + dir.path() + "/copy/libvarentax.so: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(" (0x800401F8)\n")) << r.err;
}

// A registry file the runtime cannot read: its text names the file and the line, exit 3, the file unchanged,
// whichever command met it.
TEST(HostRegistry, MalformedRegistryFileIsNamedAndKept) {
    vtest::TempDir dir("varenta-badreg-");
    const std::string registry = dir.path() + "/classes.reg";
    const std::string text = "; Varenta registry store\n\n[HKEY_CLASSES_ROOT\\CLSID]\nnot a value line\n";
    for (const std::vector<std::string>& args :
         {ExamplesArgs(registry), std::vector<std::string>{"register", "--registry", registry},
          std::vector<std::string>{"unregister", "--registry", registry}}) {
        SCOPED_TRACE(args.front());
        vtest::WriteTextFile(registry, text);
        const ProcessResult r = vtest::RunVarenta(args);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(registry), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("line 4"), std::string::npos) << r.err;
        EXPECT_TRUE(r.err.ends_with(" (0x80040150)\n")) << r.err;
        EXPECT_EQ(vtest::ReadTextFile(registry), text);
    }
}

// Refused command lines of the registry and settings options: exit 2, the usage on stderr.
TEST(HostRegistry, RefusedRegistryCommandLines) {
    vtest::ExpectRefused({
        {{"register", "--registry", ""}, "error: --registry needs a file name"},
        {{"register", "--registry"}, "error: --registry needs a value"},
        {{"unregister", "--registry="}, "error: --registry needs a file name"},
        {{"register", "extra"}, "error: unexpected argument: \"extra\""},
        {{"register", "--out", "x.sql"}, "error: register takes no --out"},
        {{"unregister", "--kinds", "all"}, "error: unregister takes no --kinds"},
        {{"compare", "m.sql", "t.sql", "--registry", ""}, "error: --registry needs a file name"},
        {{"create-script", "m.sql", "--settings="}, "error: --settings needs a file name"},
    });
}

} // namespace
