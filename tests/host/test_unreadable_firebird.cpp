// Sources the process may not read (mode 000): one error line with the reason, exit 1, no script, --out untouched.
// Root reads them anyway, so the test is skipped there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/host/HostRun.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"

namespace {

using vtest::ProcessResult;

TEST(HostUnreadable, UnreadableSourcesWriteNothing) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files of mode 000";
    VTEST_REQUIRE_FIREBIRD();
    vtest::TempDir dir("varenta-unreadable-");
    const std::string script = dir.path() + "/m.sql";
    vtest::WriteTextFile(script, "CREATE TABLE T1 (ID INTEGER);\n");
    const std::string db = dir.path() + "/M.fdb";
    vtest::FirebirdSandbox::Get().CopyEmptyDatabase(db, 3, "UTF8");
    const std::string target = dir.path() + "/t.sql";
    vtest::WriteTextFile(target, "CREATE TABLE T2 (ID INTEGER);\n");
    // Both sources lose every permission bit while the target script stays readable, so each case
    // can only fail on the source it names at args[1].
    for (const std::string& path : {script, db}) std::filesystem::permissions(path, std::filesystem::perms::none);
    const std::string out = dir.path() + "/out.sql";
    struct Case {
        std::vector<std::string> args;
        std::string named; // the error line names it
    };
    const Case cases[] = {
        {{"compare", script, target, "--out", out}, script},
        {{"create-script", script, "--out", out}, script},
        {{"compare", "db:" + db, target, "--out", out}, db},
        {{"create-script", "db:" + db, "--out", out}, db},
    };
    for (const Case& c : cases) {
        // The source argument labels any failure inside the loop.
        SCOPED_TRACE(c.args[1]);
        // The output file is rewritten before every run, so a case that wrote to it is caught by
        // its own check rather than by a later case or masked by an earlier one.
        vtest::WriteTextFile(out, "kept\n");
        const ProcessResult r = vtest::RunVarenta(c.args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, "");
        std::vector<std::string> errors;
        // Only lines starting with "error: " are counted; other stderr lines are ignored, but at
        // least one error line must be there.
        for (const std::string& line : vtest::TextLines(r.err))
            if (line.starts_with("error: ")) errors.push_back(line);
        ASSERT_FALSE(errors.empty()) << r.err;
        // The path may appear anywhere in stderr; only its presence is checked.
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(vtest::ReadTextFile(out), "kept\n");
    }
}

} // namespace
