// vtest::FirebirdSandbox: embedded Firebird databases for tests, one private lock and temp folder per process.
#pragma once

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace vtest {

// Extra environment for an isql-fb run, e.g. FIREBIRD for a private server root.
using IsqlEnvironment = std::vector<std::pair<std::string, std::string>>;

// A text in SQL quotes, each inner quote doubled: a string literal in apostrophes, a name in double quotes
// (kept as written: lower case and reserved words need no special care).
std::string SqlQuoted(const std::string& text, char quote);
std::string SqlString(const std::string& text);
std::string SqlIdentifier(const std::string& name);

struct IsqlOptions {
    std::string charset = "UTF8";              // connection character set (isql -ch)
    std::chrono::milliseconds timeout{60'000}; // a hung isql-fb is killed after this
};

// The embedded engine keeps its lock files in FIREBIRD_LOCK (else /tmp/firebird, which only root may use) and
// refuses a database another process holds, so every test process gets its own folder with lock/ and tmp/,
// made by the first Get() of that process and removed when it exits. Get() sets FIREBIRD_LOCK and FIREBIRD_TMP
// for the process and its children: call it before any client call (RequireFirebird() does).
class FirebirdSandbox {
public:
    static FirebirdSandbox& Get();

    ~FirebirdSandbox();
    FirebirdSandbox(const FirebirdSandbox&) = delete;
    FirebirdSandbox& operator=(const FirebirdSandbox&) = delete;

    const std::string& Root() const { return dir_->path(); }
    std::string LockDir() const { return Root() + "/lock"; }
    std::string TmpDir() const { return Root() + "/tmp"; }

    // Creates the embedded database Root()/name (no host, user SYSDBA, no server) as CopyEmptyDatabase does, runs
    // `ddl` in it with isql-fb -q -bail and commits; returns its path. Throws std::runtime_error with isql's
    // output on failure, and when the file is there already.
    std::string CreateDatabase(const std::string& name, int dialect = 3, const std::string& charset = "UTF8",
                               int pageSize = 8192, const std::string& ddl = "");
    // A new empty database at `path` (any folder): a copy of one that CREATE DATABASE made once per process for
    // this dialect, default character set and page size. Creating a database costs several attaches; copying a
    // file costs nothing. Returns `path`; throws std::runtime_error when it is there already or cannot be made.
    std::string CopyEmptyDatabase(const std::string& path, int dialect = 3, const std::string& charset = "UTF8",
                                  int pageSize = 8192);

    // Runs `script` against the database file `db` through isql-fb -q -bail as SYSDBA.
    ProcessResult RunIsql(const std::string& db, const std::string& script) const;
    ProcessResult RunIsql(const std::string& db, const std::string& script, const IsqlOptions& options) const;

private:
    FirebirdSandbox();
    const std::string& EmptyTemplate(int dialect, const std::string& charset, int pageSize);

    std::unique_ptr<TempDir> dir_;
    std::mutex templatesMutex_;
    std::map<std::string, std::string> templates_; // "dialect charset pageSize" -> path
};

// Why Firebird cannot be used here (isql-fb not on PATH, or the engine cannot create a database); empty when it
// can. Checked once per process.
const std::string& FirebirdMissingReason();

// True when embedded Firebird works. When it does not and VARENTA_REQUIRE_FIREBIRD=1 or CI is set, the
// current test also gets a failure. Use through VTEST_REQUIRE_FIREBIRD(), which skips the test otherwise.
bool RequireFirebird();

} // namespace vtest

// At the top of a test (or SetUp) that needs a database: skips it when Firebird is missing, fails it when
// Firebird is required.
#define VTEST_REQUIRE_FIREBIRD()                                                                                       \
    do {                                                                                                               \
        if (!::vtest::RequireFirebird()) GTEST_SKIP() << ::vtest::FirebirdMissingReason();                             \
    } while (false)
