/*
 * Drives the round trip of one case. Prepare makes or copies the master M.fdb and the target
 * T0.fdb and reads their dependency rows, fingerprints and table lists. RunVariants gives each
 * variant its own copy of T0: CompareModels builds or reads both models and produces an update
 * script, and Apply runs that script through isql-fb or a runner. CheckOutcomes then reads every
 * changed database in one IsqlBatch and checks its fingerprint against the master's, the expected
 * warnings and the inserted rows. CheckBuilders and CheckCreationScript make databases from
 * scratch and go through the same checks, and Fail records failures so the folder is kept.
 */
#include "tests/support/roundtrip/RoundTrip.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/TblData.h"
#include "engine/script/SQLExec.h"
#include "platform/hostui.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/IsqlBatch.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"
#include "tests/support/roundtrip/BuilderCheck.h"
#include "tests/support/roundtrip/Dependencies.h"
#include "tests/support/roundtrip/Fingerprint.h"

namespace vtest {

using namespace varenta;

namespace {

// The server the models claim to come from; the script header prints it.
constexpr const char* kServerVersion = "LI-V3.0.11 Firebird 3.0";

std::string DescribeRun(const ProcessResult& r) {
    return "exit " + std::to_string(r.exitCode) + "\n--- stdout\n" + r.out + "--- stderr\n" + r.err;
}

// An empty db gives a path to no database, so the script names no real file. A real path is made
// absolute, so the script works from any working directory.
void SetConnection(TObjs& objs, const ComparisonSide& side) {
    objs.DatabaseName = side.db.empty() ? "/nonexistent/roundtrip.fdb" : std::filesystem::absolute(side.db).string();
    objs.UserName = "SYSDBA";
    objs.Password.clear();
    objs.SqlDialect = 3;
    // A source that read the character set (a live database) knows it better than the case.
    if (!side.source || objs.DbCharSet.empty()) objs.DbCharSet = side.charset;
    // A live read connects in UTF8: the builders' texts are UTF-8 too.
    objs.TextCharSet = "UTF8";
    // Both sides get the same server and ODS fields, whatever a source read.
    objs.ServerVersion = kServerVersion;
    objs.ODSMajorVersion = 12;
    objs.ODSMinorVersion = 0;
}

// Restores the host hooks of the process when the comparison is over.
class HookGuard {
public:
    // Copies the current hooks and replaces only MessageBox, whose text goes into messages. The
    // vector is captured by reference and must outlive the guard. Copying is deleted so the saved
    // hooks are restored exactly once.
    explicit HookGuard(std::vector<std::string>& messages) : saved_(plat::GetHostHooks()) {
        plat::THostHooks hooks = saved_;
        hooks.MessageBox = [&messages](const std::string& text) { messages.push_back("message box: " + text); };
        plat::SetHostHooks(hooks);
    }
    ~HookGuard() { plat::SetHostHooks(saved_); }
    HookGuard(const HookGuard&) = delete;
    HookGuard& operator=(const HookGuard&) = delete;

private:
    plat::THostHooks saved_;
};

// isql-fb on db as the sandbox runs it, with extra environment (a private server root).
ProcessResult RunIsqlIn(const IsqlEnvironment& env, const std::string& db, const std::string& script) {
    FirebirdSandbox::Get();
    std::vector<std::string> args = {"env"};
    for (const auto& [name, value] : env) args.push_back(name + "=" + value);
    for (const char* a : {"isql-fb", "-q", "-bail", "-user", "SYSDBA", "-ch", "UTF8"}) args.emplace_back(a);
    args.push_back(db);
    return RunProcess(args, script, IsqlOptions().timeout);
}

// mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is copied into a
// writable NUL-terminated buffer. Example: case "views" with TMPDIR unset gives something like
// "/tmp/varenta-rt-views-a1B2c3".
std::string MakeCaseFolder(const std::string& caseName) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
    pattern += "/varenta-rt-" + caseName + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("cannot create a case folder " + pattern + ": " + std::strerror(errno));
    return buffer.data();
}

} // namespace

std::string RoundTripVariant::Name() const {
    // Example: generateCommit true and keepLines false give "commit-trimlines".
    return std::string(generateCommit ? "commit" : "autoddl") + (keepLines ? "-keeplines" : "-trimlines");
}

std::vector<RoundTripVariant> AllRoundTripVariants() {
    // The four pairs cover every combination of the two flags.
    return {{false, true}, {false, false}, {true, true}, {true, false}};
}

// Builds a private server root in folder/fbroot. Each entry of the installed Firebird 3.0 folder
// is linked in, except the intl folder, whose files are copied, and firebird.conf, which is
// rewritten so that every line starting with "UdfAccess" becomes "UdfAccess = Restrict UDF".
std::string MakeUdfServerRoot(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path installed = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
    const fs::path root = fs::path(folder) / "fbroot";
    fs::create_directories(root);
    for (const fs::directory_entry& entry : fs::directory_iterator(installed)) {
        const fs::path name = entry.path().filename();
        // Entries already in the root are skipped; symlink_status also sees a dangling link. A
        // second call on the same folder therefore creates nothing twice.
        if (name == "firebird.conf" || fs::exists(fs::symlink_status(root / name))) continue;
        if (name != "intl") {
            fs::create_symlink(entry.path(), root / name);
            continue;
        }
        // The character set module is loaded only from inside the root: a link to it leaves every set but the
        // built-in ones "not installed". It is copied; its configuration may stay a link.
        fs::create_directory(root / name);
        for (const fs::directory_entry& file : fs::directory_iterator(entry.path())) {
            const fs::path to = root / name / file.path().filename();
            if (fs::is_symlink(file.symlink_status()))
                fs::create_symlink(file.path(), to);
            else
                fs::copy_file(file.path(), to);
        }
    }
    std::string conf = ReadTextFile((installed / "firebird.conf").string());
    std::string allowed;
    std::size_t start = 0;
    while (start < conf.size()) {
        std::size_t end = conf.find('\n', start);
        if (end == std::string::npos) end = conf.size();
        const std::string line = conf.substr(start, end - start);
        // rfind(x, 0) == 0 tests for a prefix, so a commented-out "#UdfAccess" line is kept as it
        // is. Every line is written back with an LF, including the last.
        allowed += (line.rfind("UdfAccess", 0) == 0 ? std::string("UdfAccess = Restrict UDF") : line) + "\n";
        start = end + 1;
    }
    WriteTextFile((root / "firebird.conf").string(), allowed);
    return root.string();
}

void UseUdfServerRootForProcess() {
    // Nothing is done when the installed configuration is absent. Otherwise FIREBIRD is set for
    // this process and the child processes it starts later.
    if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/firebird/3.0/firebird.conf")) return;
    ::setenv("FIREBIRD", MakeUdfServerRoot(FirebirdSandbox::Get().Root()).c_str(), 1);
}

IsqlEnvironment CaseServerEnvironment(const RoundTripCase& c, const std::string& folder) {
    // Only cases with external functions get a private root; the others run with the inherited
    // environment.
    if (!c.externalFunctions) return {};
    return {{"FIREBIRD", MakeUdfServerRoot(folder)}};
}

void CreateDatabaseAt(const std::string& path, const std::string& charset, const std::string& ddl,
                      const IsqlEnvironment& env) {
    FirebirdSandbox::Get().CopyEmptyDatabase(path, 3, charset);
    if (ddl.empty()) return;
    // COMMIT is appended so the DDL is kept when isql ends.
    const ProcessResult r = RunIsqlIn(env, path, ddl + "\nCOMMIT;\n");
    // Any of a nonzero exit, a timeout or "Statement failed" on stderr counts as failure.
    if (r.exitCode != 0 || r.timedOut || r.err.find("Statement failed") != std::string::npos)
        throw std::runtime_error("cannot create database " + path + ": " + DescribeRun(r));
}

KeptComparison::KeptComparison()
    : tool(std::make_unique<TVarenta>(nullptr)), master(std::make_unique<TDBStructure>(nullptr)),
      target(std::make_unique<TDBStructure>(nullptr)) {}

KeptComparison::~KeptComparison() {
    // A runner's list outlives the tool: unlinked first.
    tool->SetSQLExec(nullptr);
    master.reset();
    target.reset();
    tool.reset();
}

// Each side's model is read from its source when there is one, else filled by its builder. It then
// gets the connection fields and, unless the source supplies them, dependency entries. After the
// comparison, the script, the statement types and texts, and the warnings are collected. The tool
// and both structures stay alive in outcome.comparison after the call.
ComparisonOutcome CompareModels(const RoundTripCase& c, const ComparisonSide& master, const ComparisonSide& target,
                                const RoundTripVariant& variant, TCustomSQLExec* runnerList) {
    ComparisonOutcome outcome;
    outcome.comparison = std::make_shared<KeptComparison>();
    TVarenta& tool = *outcome.comparison->tool;
    TDBStructure& masterStructure = *outcome.comparison->master;
    TDBStructure& targetStructure = *outcome.comparison->target;
    if (runnerList) tool.SetSQLExec(runnerList);
    tool.SetDBStructureMaster(&masterStructure);
    tool.SetDBStructureTarget(&targetStructure);
    // Builders give no database type.
    tool.DatabaseType = dbInterBase;
    tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
    tool.IBServerOptions().DbCharsetCompare = c.dbCharsetCompare;
    tool.IBServerOptions().FldCharsetCompare = c.fldCharsetCompare;
    tool.CompareObjects = c.kinds;
    tool.GenerateCOMMIT = variant.generateCommit;
    tool.KeepLines = variant.keepLines;
    // Error events become messages, and Apply fails a comparison that reports any.
    tool.OnErrorMessage = TErrorMessageEvent::Function(
        [&outcome](plat::TObject*, const std::string& text) { outcome.messages.push_back("error: " + text); });

    // Message boxes raised while reading and comparing are collected until the guard goes at
    // return.
    HookGuard hooks(outcome.messages);
    for (auto [structure, side, label] :
         {std::tuple{&masterStructure, &master, "master"}, std::tuple{&targetStructure, &target, "target"}}) {
        auto& objs = dynamic_cast<TObjs&>(*structure->Obj());
        if (side->source) {
            if (const std::string error = side->source->Read(*structure); !error.empty())
                outcome.messages.push_back(std::string("read ") + label + ": " + error);
        } else if (side->build) {
            side->build(objs);
        }
        // A read source's connection is replaced too: the script names no database of this run.
        SetConnection(objs, *side);
        // With FromSource the source's own entries stay. Otherwise parsed rows take precedence
        // over reading the database, and a side with neither gets no entries.
        if (side->dependencies == DependencyEntries::FromSource) continue;
        if (side->dependencyRows)
            RecordDependencies(objs, *side->dependencyRows);
        else if (!side->db.empty())
            RecordDependencies(objs, side->db);
    }

    try {
        tool.CompareDatabases();
    } catch (const std::exception& e) {
        // A throw does not stop the collection below, so the script written so far is still
        // returned.
        outcome.error = plat::ExceptionMessage(e);
    }
    TCustomSQLExec* list = tool.SQLExec();
    // Without a statement list there is no script, and script stays empty.
    if (list) {
        plat::TStringList lines;
        list->GetScript(lines, true);
        outcome.script = lines.Text();
        outcome.isUpdateScript = list->IsUpdateScript;
        for (plat::Integer i = 0; i < list->StatementsCount(); ++i) {
            const TStatement* st = list->Statements(i);
            outcome.statements.emplace_back(st->Typ, st->Text());
        }
    }
    for (plat::Integer i = 0; i < tool.WrnScript().Count(); ++i)
        outcome.warnings.push_back(tool.WrnScript().Strings(i));
    return outcome;
}

// Each value is written as it stands, as a SQL literal; only identifiers go through SqlIdentifier.
// Example: table T with A = 1 gives "INSERT INTO T (A) VALUES (1);" once quoted, then a final
// COMMIT.
std::string InsertRowsScript(const std::vector<DataRow>& rows) {
    std::string script;
    for (const DataRow& row : rows) {
        std::string columns;
        std::string values;
        for (const auto& [column, value] : row.values) {
            if (!columns.empty()) {
                columns += ", ";
                values += ", ";
            }
            columns += SqlIdentifier(column);
            values += value;
        }
        script += "INSERT INTO " + SqlIdentifier(row.table) + " (" + columns + ") VALUES (" + values + ");\n";
    }
    return script + "COMMIT;\n";
}

// Builds one COUNT query per check. A row check matches every column that the master model has and
// that no expected difference names, and it expects 1. A table check expects as many rows as were
// inserted into that table.
DataCheck::DataCheck(const std::vector<DataRow>& rows, const TObjs& master,
                     const std::vector<ExpectedDifference>& expected) {
    if (rows.empty()) return;
    // One query per check, named so that the answers can be told apart in isql's list output.
    script = "SET LIST ON;\nSET HEADING OFF;\n";
    auto addCheck = [&](const std::string& sql, const std::string& description, std::size_t count) {
        // The alias number is the check's index in checks_, which is how Failures finds each
        // answer.
        const std::string alias = "CHECK_" + std::to_string(checks_.size());
        script += "SELECT COUNT(*) AS " + alias + " FROM " + sql + ";\n";
        checks_.emplace_back(description, std::to_string(count));
    };
    std::map<std::string, std::size_t> perTable;
    for (const DataRow& row : rows) {
        ++perTable[row.table];
        const TTblData* table = master.FindTable(row.table);
        std::string where;
        for (const auto& [column, value] : row.values) {
            // Columns the master model lacks are skipped, since the script may drop them.
            if (!table || !table->FindField(column)) continue;
            bool allowed = false;
            for (const ExpectedDifference& e : expected)
                if (e.record == "COLUMN " + row.table + "." + column) allowed = true;
            if (allowed) continue;
            if (!where.empty()) where += " AND ";
            where += SqlIdentifier(column) + " IS NOT DISTINCT FROM " + value;
        }
        // A row with no comparable column gets no row check, but it still counts towards its
        // table.
        if (where.empty()) continue;
        addCheck(SqlIdentifier(row.table) + " WHERE " + where, "the row " + where + " of " + row.table, 1);
    }
    // The map puts the table checks in name order, after all the row checks.
    for (const auto& [table, count] : perTable) addCheck(SqlIdentifier(table), "the rows of " + table, count);
}

// Reads the "CHECK_n value" lines of the SET LIST output. Example: "CHECK_0    1" gives answer "1"
// for check 0.
std::vector<std::string> DataCheck::Failures(const std::string& output) const {
    std::map<std::string, std::string> answers;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        const std::size_t blank = line.find(' ');
        if (line.rfind("CHECK_", 0) != 0 || blank == std::string::npos) continue;
        const std::size_t value = line.find_first_not_of(' ', blank);
        answers[line.substr(0, blank)] = value == std::string::npos ? "" : line.substr(value);
    }
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < checks_.size(); ++i) {
        // A check with no answer line gets "" from operator[], which never equals a count, so it
        // is reported as failed.
        const std::string answer = answers["CHECK_" + std::to_string(i)];
        if (answer != checks_[i].second)
            failures.push_back(checks_[i].first + ": " + answer + " rows instead of " + checks_[i].second);
    }
    return failures;
}

std::vector<std::string> DataCheckFailures(const std::string& db, const std::vector<DataRow>& rows, const TObjs& master,
                                           const std::vector<ExpectedDifference>& expected,
                                           const IsqlEnvironment& env) {
    const DataCheck check(rows, master, expected);
    // No rows means no script and nothing to check.
    if (check.script.empty()) return {};
    const ProcessResult r = RunIsqlIn(env, db, check.script);
    if (r.exitCode != 0) return {"the data check failed: " + DescribeRun(r) + "--- query\n" + check.script};
    return check.Failures(r.out);
}

// ---------------------------------------------------------------------------------------------------------
// Prepared cases

namespace {

// The files PrepareCase makes, besides key.txt.
const char* const kPreparedFiles[] = {"M.fdb",
                                      "T0.fdb",
                                      "M.dependencies.txt",
                                      "M.fingerprint.txt",
                                      "M.tables.txt",
                                      "T0.dependencies.txt",
                                      "T0.fingerprint.txt",
                                      "T0.tables.txt"};

std::string CaseDdlDir(const RoundTripCase& c) {
    // An explicit ddlDir replaces the default case folder.
    return c.ddlDir.empty() ? RoundTripCaseDir(c.name) : c.ddlDir;
}

} // namespace

// Holds every input that shapes the prepared files: both charsets, the external-functions flag,
// both DDL files and the rows script. Prepare reuses a shared copy only when this text matches
// key.txt exactly.
std::string PreparedCaseKey(const RoundTripCase& c) {
    const std::string dir = CaseDdlDir(c);
    return "master " + c.masterCharset + "\ntarget " + c.targetCharset + "\nexternal functions " +
           (c.externalFunctions ? "yes" : "no") + "\n--- master.sql\n" + ReadTextFile(dir + "/master.sql") +
           "\n--- target.sql\n" + ReadTextFile(dir + "/target.sql") + "\n--- rows\n" + InsertRowsScript(c.rows);
}

// Queues everything on one IsqlBatch: the DDL of both databases, the rows (target only), then for
// each database the dependency, fingerprint and table queries. One Run executes it all, and the
// outputs are then written to files. key.txt is written last, so a preparation that throws leaves
// no key that could match.
void PrepareCase(const RoundTripCase& c, const std::string& folder) {
    FirebirdSandbox& sandbox = FirebirdSandbox::Get();
    const std::string dir = CaseDdlDir(c);
    const std::string master = folder + "/M.fdb";
    const std::string target = folder + "/T0.fdb";
    sandbox.CopyEmptyDatabase(master, 3, c.masterCharset);
    sandbox.CopyEmptyDatabase(target, 3, c.targetCharset);
    IsqlBatch batch(folder, CaseServerEnvironment(c, folder));
    batch.ExecuteFile(master, dir + "/master.sql");
    batch.ExecuteFile(target, dir + "/target.sql");
    // The rows go in once: every variant starts from a copy that holds them.
    if (!c.rows.empty()) batch.Execute(target, InsertRowsScript(c.rows));
    // Each pair holds a file name and the batch slot whose output is read after Run.
    std::vector<std::pair<std::string, std::size_t>> outputs;
    for (const auto& [db, stem] : {std::pair{master, "M"}, std::pair{target, "T0"}}) {
        outputs.emplace_back(std::string(stem) + ".dependencies.txt",
                             batch.QueryFile(db, RoundTripFile("dependencies.sql")));
        outputs.emplace_back(std::string(stem) + ".fingerprint.txt",
                             batch.QueryFile(db, RoundTripFile("fingerprint.sql")));
        outputs.emplace_back(std::string(stem) + ".tables.txt", batch.Query(db, BuilderTablesQuery()));
    }
    batch.Run();
    for (const auto& [file, slot] : outputs) WriteTextFile(folder + "/" + file, batch.Output(slot));
    WriteTextFile(folder + "/key.txt", PreparedCaseKey(c));
}

// ---------------------------------------------------------------------------------------------------------
// ---------------------------------------------------------------------------------------------------------
// RoundTrip

RoundTrip::RoundTrip(RoundTripCase c) : case_(std::move(c)) {}

// The folder is kept when the round trip failed, the test has any failure, or KeepTestDirs asks
// for it. Otherwise it is removed, with errors ignored through the error_code.
RoundTrip::~RoundTrip() {
    if (folder_.empty()) return;
    if (failed_ || ::testing::Test::HasFailure() || KeepTestDirs()) {
        std::fprintf(stderr, "kept round-trip folder %s\n", folder_.c_str());
        return;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void RoundTrip::Fail(const std::string& message) {
    failed_ = true;
    ADD_FAILURE() << "round trip " << case_.name << " (folder " << folder_ << "): " << message;
}

void RoundTrip::Prepare() {
    if (prepared_) return;
    prepared_ = true;
    FirebirdSandbox::Get();
    folder_ = MakeCaseFolder(case_.name);
    // Until the databases stand, a throw leaves the folder for the post-mortem.
    failed_ = true;
    masterDb_ = folder_ + "/M.fdb";
    targetDb0_ = folder_ + "/T0.fdb";
    env_ = CaseServerEnvironment(case_, folder_);
    bool copied = false;
    if (const char* shared = std::getenv(kPreparedCasesVariable); shared != nullptr && *shared != '\0') {
        const std::string from = std::string(shared) + "/" + case_.name;
        std::error_code ec;
        if (std::filesystem::exists(from + "/key.txt", ec) &&
            ReadTextFile(from + "/key.txt") == PreparedCaseKey(case_)) {
            // copy_file without overwrite suffices, because mkdtemp made the folder new and empty.
            for (const char* file : kPreparedFiles) std::filesystem::copy_file(from + "/" + file, folder_ + "/" + file);
            copied = true;
        }
    }
    if (!copied) PrepareCase(case_, folder_);
    masterRows_ = ParseDependencyRows(ReadTextFile(folder_ + "/M.dependencies.txt"));
    targetRows_ = ParseDependencyRows(ReadTextFile(folder_ + "/T0.dependencies.txt"));
    masterFingerprint_ = NormaliseFingerprint(ReadTextFile(folder_ + "/M.fingerprint.txt"));
    targetFingerprint_ = NormaliseFingerprint(ReadTextFile(folder_ + "/T0.fingerprint.txt"));
    masterTables_ = ReadTextFile(folder_ + "/M.tables.txt");
    targetTables_ = ReadTextFile(folder_ + "/T0.tables.txt");
    failed_ = false;
}

// The script is written before anything can fail, so it stays in the folder for inspection. A
// comparison error or any message fails the step before the script runs. Without a runner the
// script goes to isql-fb; a runner returns an empty string on success.
bool RoundTrip::Apply(const ComparisonOutcome& outcome, const std::string& stem, const std::string& db) {
    const std::string scriptPath = folder_ + "/" + stem + ".sql";
    WriteTextFile(scriptPath, outcome.script);
    bool ok = true;
    if (!outcome.error.empty()) {
        Fail(stem + ": the comparison raised: " + outcome.error + "\n(script so far in " + scriptPath + ")");
        ok = false;
    }
    if (!outcome.messages.empty()) {
        std::string all;
        for (const std::string& m : outcome.messages) all += m + "\n";
        Fail(stem + ": the comparison reported messages:\n" + all);
        ok = false;
    }
    if (!ok) return false;
    if (!runner_.run) return ApplyScript(scriptPath, stem);
    if (const std::string problem = runner_.run(outcome, db); !problem.empty()) {
        Fail(stem + ": the runner did not apply " + scriptPath + " cleanly to " + db + ":\n" + problem);
        return false;
    }
    return true;
}

// isql-fb gets no database argument and runs the script alone with -i. The env assignments come in
// order, case server root first and the case's own isqlEnv after, so the latter wins for a name
// set in both.
bool RoundTrip::ApplyScript(const std::string& scriptPath, const std::string& stem) {
    const std::string outputPath = folder_ + "/" + stem + ".isql.txt";
    std::vector<std::string> args = {"env", "ISC_USER=SYSDBA"};
    for (const auto& [name, value] : env_) args.push_back(name + "=" + value);
    for (const auto& [name, value] : case_.isqlEnv) args.push_back(name + "=" + value);
    for (const char* a : {"isql-fb", "-q", "-bail", "-i"}) args.emplace_back(a);
    args.push_back(scriptPath);
    const ProcessResult r = RunProcess(args, "", IsqlOptions().timeout);
    WriteTextFile(outputPath, DescribeRun(r));
    // "Statement failed" is searched in both streams.
    if (r.exitCode != 0 || r.timedOut || r.err.find("Statement failed") != std::string::npos ||
        r.out.find("Statement failed") != std::string::npos) {
        Fail(stem + ": isql-fb did not run " + scriptPath + " cleanly (output in " + outputPath + "):\n" +
             DescribeRun(r));
        return false;
    }
    return true;
}

// Compares the reference's records with the database's. Each allowed difference must still show,
// since its absence means the script changed the object. The allowed differences are then removed,
// and any difference left fails.
void RoundTrip::CheckSchema(const std::string& db, const std::string& fingerprint, const std::string& reference,
                            const std::string& referenceFingerprint, const std::vector<ExpectedDifference>& allowed,
                            const std::string& stem) {
    std::vector<FingerprintDifference> differences =
        DiffFingerprints(SplitFingerprint(referenceFingerprint), SplitFingerprint(fingerprint));
    // An expected difference is a change the script must leave alone: when it is gone, the script made it.
    for (const ExpectedDifference& e : allowed) {
        bool shows = false;
        for (const FingerprintDifference& d : differences)
            if (d.identity == e.record) shows = true;
        if (!shows)
            Fail(stem + ": the expected difference " + e.record + " does not show after " + folder_ + "/" + stem +
                 ".sql: the script changed what it must only warn about");
    }
    std::erase_if(differences, [&](const FingerprintDifference& d) {
        for (const ExpectedDifference& e : allowed)
            if (e.record == d.identity) return true;
        return false;
    });
    if (!differences.empty())
        Fail(stem + ": after " + folder_ + "/" + stem + ".sql the schema of " + db + " differs from " + reference +
             ":\n" + DescribeDifferences(differences));
}

// The sources are stored as pointers and must outlive the runs that use them.
void RoundTrip::UseSources(const ModelSource* master, const ModelSource* target, DependencyEntries dependencies) {
    masterSource_ = master;
    targetSource_ = target;
    dependencies_ = dependencies;
}

void RoundTrip::RunVariant(const RoundTripVariant& variant) {
    RunVariants({variant});
}

void RoundTrip::Run() {
    RunVariants(AllRoundTripVariants());
}

// Each variant works on its own copy T-<name>.fdb, overwritten from T0. A variant whose script
// fails to apply is left out of the checks, and the rest are checked together at the end.
void RoundTrip::RunVariants(const std::vector<RoundTripVariant>& variants) {
    Prepare();
    std::vector<Outcome> applied;
    for (const RoundTripVariant& variant : variants) {
        const std::string stem = "update-" + variant.Name();
        const std::string targetDb = folder_ + "/T-" + variant.Name() + ".fdb";
        std::filesystem::copy_file(targetDb0_, targetDb, std::filesystem::copy_options::overwrite_existing);
        // The copy has T0's schema, so T0's dependency rows are its rows.
        const ComparisonOutcome outcome = CompareModels(
            case_, {case_.buildMaster, masterDb_, case_.masterCharset, &masterRows_, masterSource_, dependencies_},
            {case_.buildTarget, targetDb, case_.targetCharset, &targetRows_, targetSource_, dependencies_}, variant,
            runner_.list);
        if (!Apply(outcome, stem, targetDb)) continue;
        if (updatedCheck_)
            if (const std::string problem = updatedCheck_(variant, targetDb); !problem.empty())
                Fail(stem + ": after " + folder_ + "/" + stem + ".sql: " + problem);
        applied.push_back(Updated(stem, targetDb, outcome.warnings));
    }
    CheckOutcomes(applied);
}

RoundTrip::Outcome RoundTrip::Updated(const std::string& stem, const std::string& db,
                                      std::vector<std::string> warnings) const {
    // An update is checked against the master's fingerprint, with the case's expected differences
    // and warnings, and with the inserted rows.
    return {stem, db, masterDb_, &masterFingerprint_, case_.expected, std::move(warnings), true};
}

RoundTrip::Outcome RoundTrip::Created(const std::string& stem, const std::string& db) const {
    // A created database has no expected differences or warnings, and no rows are checked in it.
    return {stem, db, masterDb_, &masterFingerprint_, {}, {}, false};
}

void RoundTrip::CheckOutcomes(const std::vector<Outcome>& outcomes) {
    if (outcomes.empty()) return;
    // The databases the scripts made or changed are read in one isql-fb run.
    TObjs master;
    // The master model tells DataCheck which columns exist; without a master builder it stays
    // empty.
    if (case_.buildMaster) case_.buildMaster(master);
    const DataCheck data(case_.rows, master, case_.expected);
    IsqlBatch batch(folder_, env_);
    std::vector<std::pair<std::size_t, std::size_t>> slots; // fingerprint, data
    for (const Outcome& o : outcomes) {
        const std::size_t fingerprint = batch.QueryFile(o.db, RoundTripFile("fingerprint.sql"));
        // When rows are not checked, the data slot is 0 and never read.
        slots.emplace_back(fingerprint, o.checkRows && !data.script.empty() ? batch.Query(o.db, data.script) : 0);
    }
    try {
        batch.Run();
    } catch (const std::exception& e) {
        // A failed batch fails the whole set once, and no database in it is checked.
        Fail("the databases the scripts made cannot be read: " + std::string(e.what()));
        return;
    }

    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const Outcome& o = outcomes[i];
        CheckSchema(o.db, NormaliseFingerprint(batch.Output(slots[i].first)), o.reference, *o.referenceFingerprint,
                    o.expected, o.stem);
        // Each expected difference needs a warning that contains its warning text.
        for (const ExpectedDifference& e : o.expected) {
            bool found = false;
            for (const std::string& w : o.warnings)
                if (w.find(e.warning) != std::string::npos) found = true;
            if (!found) {
                std::string all;
                for (const std::string& w : o.warnings) all += w + "\n";
                Fail(o.stem + ": no warning \"" + e.warning + "\" for " + e.record + "; the warnings:\n" + all);
            }
        }
        if (o.checkRows && !data.script.empty())
            for (const std::string& f : data.Failures(batch.Output(slots[i].second))) Fail(o.stem + ": data: " + f);
    }
}

// Builds each side's model and compares its tables with the table query output saved for the
// matching prepared database.
void RoundTrip::CheckBuilderTables() {
    Prepare();
    for (const auto& [label, build, db, tables] :
         {std::tuple{"master", case_.buildMaster, masterDb_, &masterTables_},
          std::tuple{"target", case_.buildTarget, targetDb0_, &targetTables_}}) {
        TObjs model;
        build(model);
        std::string all;
        for (const std::string& d : BuilderTableDisagreements(model, *tables, db)) all += d + "\n";
        if (!all.empty()) Fail(std::string(label) + " builder against " + db + ":\n" + all);
    }
}

// Compares each builder's model with a fresh empty database of the same charset. The result is a
// creation script that is run on E-<label>.fdb, whose fingerprint must then equal that of the
// side's prepared database.
void RoundTrip::CheckBuilders() {
    Prepare();
    struct Side {
        const char* label;
        ModelBuilder build;
        std::string charset;
        std::string reference;
        const std::string* referenceFingerprint;
        const std::vector<DependencyRow>* rows;
    };
    // A fresh database holds no object of the models: none of its rows could make an entry.
    const std::vector<DependencyRow> none;
    const Side sides[] = {
        {"master", case_.buildMaster, case_.masterCharset, masterDb_, &masterFingerprint_, &masterRows_},
        {"target", case_.buildTarget, case_.targetCharset, targetDb0_, &targetFingerprint_, &targetRows_}};
    std::vector<Outcome> applied;
    for (const Side& side : sides) {
        const std::string stem = std::string("create-") + side.label;
        const std::string empty = folder_ + "/E-" + side.label + ".fdb";
        // Removes a database left by an earlier call before the empty copy is made.
        std::filesystem::remove(empty);
        FirebirdSandbox::Get().CopyEmptyDatabase(empty, 3, side.charset);
        const ComparisonOutcome outcome =
            CompareModels(case_, {side.build, side.reference, side.charset, side.rows},
                          {nullptr, empty, side.charset, &none}, RoundTripVariant{}, runner_.list);
        if (Apply(outcome, stem, empty))
            applied.push_back({stem, empty, side.reference, side.referenceFingerprint, {}, {}, false});
    }
    CheckOutcomes(applied);
}

// Writes the master model's metadata to create.sql, runs it with isql-fb, and checks the resulting
// S.fdb against the master's fingerprint. The model's DatabaseName is S.fdb, the file
// CheckOutcomes then reads.
void RoundTrip::CheckCreationScript() {
    Prepare();
    const std::string created = folder_ + "/S.fdb";
    TDBStructure structure(nullptr);
    TVarenta tool(nullptr);
    tool.SetDBStructureMaster(&structure);
    tool.DatabaseType = dbInterBase;
    tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
    // Character sets are written out: the script must not depend on the defaults of the database it makes.
    tool.IBServerOptions().FldCharsetCompare = true;
    auto& objs = dynamic_cast<TObjs&>(*structure.Obj());
    case_.buildMaster(objs);
    // The master's rows are recorded, because the model was built in memory and has no entries of
    // its own.
    RecordDependencies(objs, masterRows_);
    objs.DatabaseName = created;
    objs.UserName = "SYSDBA";
    objs.Password.clear();
    objs.PageSize = 8192;
    objs.DbCharSet = case_.masterCharset;
    // The builders' texts are UTF-8, as a live read gives them.
    objs.TextCharSet = "UTF8";
    objs.SqlDialect = 3;
    objs.ServerVersion = kServerVersion;
    objs.ODSMajorVersion = 12;
    objs.ExtractMetadata();
    const std::string scriptPath = folder_ + "/create.sql";
    WriteTextFile(scriptPath, objs.MetaData.Text());
    tool.SetDBStructureMaster(nullptr);
    if (ApplyScript(scriptPath, "create")) CheckOutcomes({Created("create", created)});
}

// Compares each builder's model with itself, with no database on either side. The comparison must
// give no error, message or warning, and no update script.
void RoundTrip::CheckIdempotence(const RoundTripCase& c) {
    for (ModelBuilder build : {c.buildMaster, c.buildTarget}) {
        const ComparisonOutcome outcome =
            CompareModels(c, {build, "", c.masterCharset}, {build, "", c.masterCharset}, RoundTripVariant{});
        EXPECT_EQ(outcome.error, "") << c.name;
        EXPECT_TRUE(outcome.messages.empty())
            << c.name << ": " << (outcome.messages.empty() ? "" : outcome.messages[0]);
        EXPECT_FALSE(outcome.isUpdateScript) << c.name << "\n" << outcome.script;
        EXPECT_TRUE(outcome.warnings.empty())
            << c.name << ": " << (outcome.warnings.empty() ? "" : outcome.warnings[0]);
        ASSERT_FALSE(outcome.statements.empty()) << c.name;
        // Every statement but the last must be a header statement: charset, SET, CONNECT or
        // comment.
        for (std::size_t i = 0; i + 1 < outcome.statements.size(); ++i) {
            const EStatType t = outcome.statements[i].first;
            EXPECT_TRUE(t == StCharSet || t == stSet || t == stConnect || t == stComment)
                << c.name << ": not a header statement: " << outcome.statements[i].second;
        }
        EXPECT_EQ(outcome.statements.back().first, stComment) << c.name;
        // The last statement must be a comment holding nothing but CR and LF.
        EXPECT_EQ(outcome.statements.back().second.find_first_not_of("\r\n"), std::string::npos)
            << c.name << ": the last statement is not the empty comment: " << outcome.statements.back().second;
    }
}

} // namespace vtest
