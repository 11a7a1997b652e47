/*
 * Gives each process its own Firebird setup under a temporary folder, with lock and temp
 * subfolders that FIREBIRD_LOCK and FIREBIRD_TMP point to, so every isql-fb it starts works there.
 * Empty databases are created once through isql-fb for each dialect, character set and page size,
 * cached by that key, and copied for every new database; CreateDatabase can then run DDL on the
 * copy. FirebirdMissingReason checks once per process that isql-fb is on PATH and that a probe
 * database can be made. RequireFirebird turns a missing engine into a test failure when the
 * environment asks for it, and otherwise returns false.
 */
#include "tests/support/FirebirdSandbox.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vtest {

namespace {

// Counts only a variable that is present and non-empty, so CI= does not count.
bool EnvSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Puts both output streams into the exception text, since isql-fb may report on either.
std::string Describe(const ProcessResult& r) {
    return "isql-fb exit code " + std::to_string(r.exitCode) + "\n--- stdout\n" + r.out + "--- stderr\n" + r.err;
}

} // namespace

// Doubles each quote character inside the text and wraps it in that quote, e.g. a'b with ' gives
// 'a''b'; other characters pass through unchanged.
std::string SqlQuoted(const std::string& text, char quote) {
    std::string quoted(1, quote);
    for (char c : text) {
        quoted += c;
        if (c == quote) quoted += quote;
    }
    return quoted + quote;
}

std::string SqlString(const std::string& text) {
    return SqlQuoted(text, '\'');
}

std::string SqlIdentifier(const std::string& name) {
    return SqlQuoted(name, '"');
}

FirebirdSandbox& FirebirdSandbox::Get() {
    static std::mutex mutex;
    static std::unique_ptr<FirebirdSandbox> current;
    // The pid that built current; after a fork, getpid differs and the child builds its own.
    static pid_t owner = 0;
    std::lock_guard<std::mutex> lock(mutex);
    // A forked child gets a sandbox of its own; dropping the inherited object leaves the parent's folder alone
    // because TempDir only removes what its own process made.
    if (!current || owner != ::getpid()) {
        // Reset destroys the inherited object before owner is updated, all under the lock.
        current.reset(new FirebirdSandbox());
        owner = ::getpid();
    }
    return *current;
}

FirebirdSandbox::FirebirdSandbox() : dir_(std::make_unique<TempDir>("varenta-fb-")) {
    // mkdir fails on an existing folder, so both subfolders must be new inside the fresh TempDir.
    for (const std::string& sub : {LockDir(), TmpDir()}) {
        if (::mkdir(sub.c_str(), 0700) != 0) throw std::runtime_error("cannot create " + sub);
    }
    ::setenv("FIREBIRD_LOCK", LockDir().c_str(), 1);
    ::setenv("FIREBIRD_TMP", TmpDir().c_str(), 1);
}

FirebirdSandbox::~FirebirdSandbox() = default;

const std::string& FirebirdSandbox::EmptyTemplate(int dialect, const std::string& charset, int pageSize) {
    // The cache key holds all three parameters, so each combination gets its own template file.
    const std::string key = std::to_string(dialect) + " " + charset + " " + std::to_string(pageSize);
    // The lock is held through creation, so two threads asking for the same key make the file only
    // once.
    std::lock_guard<std::mutex> lock(templatesMutex_);
    auto found = templates_.find(key);
    if (found != templates_.end()) return found->second;
    const std::string path =
        Root() + "/empty-" + std::to_string(dialect) + "-" + charset + "-" + std::to_string(pageSize) + ".fdb";
    std::string script = "SET SQL DIALECT " + std::to_string(dialect) + ";\n";
    script += "CREATE DATABASE " + SqlString(path) + " USER 'SYSDBA' PAGE_SIZE " + std::to_string(pageSize) +
              " DEFAULT CHARACTER SET " + charset + ";\nCOMMIT;\n";
    // The template is made without an existing database, so the user is given in CREATE DATABASE
    // and the connection uses UTF8.
    const ProcessResult r = RunProcess({"isql-fb", "-q", "-bail", "-ch", "UTF8"}, script, IsqlOptions().timeout);
    if (r.exitCode != 0 || r.timedOut) throw std::runtime_error("cannot create database " + path + ": " + Describe(r));
    return templates_.emplace(key, path).first->second;
}

std::string FirebirdSandbox::CopyEmptyDatabase(const std::string& path, int dialect, const std::string& charset,
                                               int pageSize) {
    const std::string& from = EmptyTemplate(dialect, charset, pageSize);
    std::error_code ec;
    // copy_options::none makes an existing destination an error instead of overwriting it.
    if (!std::filesystem::copy_file(from, path, std::filesystem::copy_options::none, ec))
        throw std::runtime_error("cannot create database " + path + ": " + (ec ? ec.message() : "not copied"));
    return path;
}

std::string FirebirdSandbox::CreateDatabase(const std::string& name, int dialect, const std::string& charset,
                                            int pageSize, const std::string& ddl) {
    const std::string path = CopyEmptyDatabase(Root() + "/" + name, dialect, charset, pageSize);
    if (ddl.empty()) return path;
    // COMMIT is appended so the DDL is kept even though the script itself may not commit.
    const ProcessResult r = RunIsql(path, ddl + "\nCOMMIT;\n");
    if (r.exitCode != 0 || r.timedOut) {
        throw std::runtime_error("cannot create database " + path + ": " + Describe(r));
    }
    return path;
}

ProcessResult FirebirdSandbox::RunIsql(const std::string& db, const std::string& script) const {
    return RunIsql(db, script, IsqlOptions());
}

ProcessResult FirebirdSandbox::RunIsql(const std::string& db, const std::string& script,
                                       const IsqlOptions& options) const {
    return RunProcess({"isql-fb", "-q", "-bail", "-user", "SYSDBA", "-ch", options.charset, db}, script,
                      options.timeout);
}

const std::string& FirebirdMissingReason() {
    static std::mutex mutex;
    static std::string reason;
    static pid_t checkedBy = 0;
    std::lock_guard<std::mutex> lock(mutex);
    // Cached per process, so a forked child checks again with its own sandbox.
    if (checkedBy == ::getpid()) return reason;
    checkedBy = ::getpid();
    reason.clear();
    if (FindOnPath("isql-fb").empty()) {
        reason = "isql-fb is not on PATH (Debian package firebird3.0-utils)";
        return reason;
    }
    // The engine is a plugin the client loads at attach time; making a database is the one check that covers
    // the plugin, its configuration and the lock folder together.
    FirebirdSandbox& sandbox = FirebirdSandbox::Get();
    try {
        // The probe goes through the full create path (template plus copy); the file is removed
        // and any removal error is ignored.
        const std::string probe = sandbox.CreateDatabase("probe.fdb");
        std::error_code ec;
        std::filesystem::remove(probe, ec);
    } catch (const std::exception& e) {
        reason = std::string("the embedded Firebird engine does not work (Debian package "
                             "firebird3.0-server-core): ") +
                 e.what();
    }
    return reason;
}

bool RequireFirebird() {
    if (FirebirdMissingReason().empty()) return true;
    const char* require = std::getenv("VARENTA_REQUIRE_FIREBIRD");
    // Only the exact value 1 forces failure; CI counts with any non-empty value.
    if ((require != nullptr && std::string_view(require) == "1") || EnvSet("CI")) {
        ADD_FAILURE() << "Firebird is required here (VARENTA_REQUIRE_FIREBIRD=1 or CI set): "
                      << FirebirdMissingReason();
    }
    // Returns false both with and without the failure, so callers skip either way.
    return false;
}

} // namespace vtest
