/*
 * Finds the shipped employee sample script, unpacks it, and loads it into a fresh database from
 * the Firebird sandbox. EmployeeSampleScript tries each known location in turn, and
 * EmployeeSampleMissing lists those same locations for skip messages. BuildEmployeeDatabase cuts
 * out the script's own CREATE DATABASE statement, copies a prepared empty database to Path, turns
 * forced writes off with gfix, and then runs the rest of the script through isql. Every failure
 * comes back as text, and success is the empty string.
 */
#include "tests/support/EmployeeSample.h"

#include <chrono>
#include <filesystem>

#include "tests/support/FirebirdSandbox.h"
#include "tests/support/Process.h"

namespace vtest {

namespace {

// The examples package has put the script in both places.
const char* const EmployeeSqlGz[] = {"/usr/share/doc/firebird3.0-common-doc/examples/employee.sql.gz",
                                     "/usr/share/doc/firebird3.0-examples/examples/employee.sql.gz"};

const char* const CreateDatabase = "create database 'employee.fdb';";

} // namespace

std::string EmployeeSampleScript() {
    // The first path that exists and whose gunzip exits with 0 wins; a path that exists but fails
    // to unpack falls through to the next one.
    for (const char* path : EmployeeSqlGz) {
        if (!std::filesystem::exists(path)) continue;
        const ProcessResult r = RunProcess({"gunzip", "-c", path}, "", std::chrono::seconds(30));
        if (r.exitCode == 0) return r.out;
    }
    // No path worked, which callers read as the script being absent.
    return {};
}

std::string EmployeeSampleMissing() {
    std::string text = "no employee.sql.gz (package firebird3.0-examples) in";
    for (const char* path : EmployeeSqlGz) text += std::string(" ") + path;
    return text;
}

std::string BuildEmployeeDatabase(const std::string& Script, const std::string& Path, const std::string& Charset) {
    // The database is made beforehand; the script's own CREATE DATABASE would make another in the current folder.
    std::string script = Script;
    // Only the first match is removed, and the exact spelling must match, or the build is refused
    // here instead of isql making a second database.
    const std::size_t create = script.find(CreateDatabase);
    if (create == std::string::npos) return std::string("the script holds no ") + CreateDatabase;
    script.erase(create, std::char_traits<char>::length(CreateDatabase));
    FirebirdSandbox& box = FirebirdSandbox::Get();
    // The copy is dialect 3; CopyEmptyDatabase throws when the target already exists, so Path must
    // be new.
    box.CopyEmptyDatabase(Path, 3, Charset);
    const ProcessResult async =
        RunProcess({"gfix", "-write", "async", "-user", "SYSDBA", Path}, "", std::chrono::seconds(60));
    // gfix's own output is returned so the caller sees why the switch failed before any script
    // ran.
    if (async.exitCode != 0) return "gfix: " + async.out + async.err;
    IsqlOptions options;
    options.charset = "NONE";
    const ProcessResult build = box.RunIsql(Path, script, options);
    return build.exitCode == 0 ? std::string() : build.out + build.err;
}

} // namespace vtest
