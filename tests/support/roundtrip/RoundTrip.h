// vtest::RoundTrip: a comparison case proven on real databases. Master and target are built from DDL, the
// engine compares in-memory models of both, isql-fb runs the update script on a copy of the target, and the
// target must then have the master's schema and still hold its rows.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Types.h"
#include "engine/model/Objs.h"
#include "engine/script/Statement.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/roundtrip/Dependencies.h"

namespace varenta {
class TCustomSQLExec;
class TDBStructure;
class TVarenta;
} // namespace varenta

namespace vtest {

// One row put into the target before the update: column name and SQL literal per value.
struct DataRow {
    std::string table;
    std::vector<std::pair<std::string, std::string>> values;
};

// A fingerprint record that differs after the update (e.g. "COLUMN T.F"): the script only warns about it, so
// the record must still differ, and the comparison must give the warning line.
struct ExpectedDifference {
    std::string record;
    std::string warning;
};

// Fills a model with exactly what a live read of the database built from the case's DDL gives, without
// dependency entries (RecordDependencies makes those).
using ModelBuilder = void (*)(varenta::TObjs&);

struct RoundTripCase {
    std::string name; // folder under tests/engine/roundtrip/cases
    // The folder of master.sql and target.sql when it is not the case folder (the harness's own fixtures).
    std::string ddlDir;
    ModelBuilder buildMaster = nullptr;
    ModelBuilder buildTarget = nullptr;
    std::string masterCharset = "UTF8";
    std::string targetCharset = "UTF8";
    std::vector<DataRow> rows;
    std::vector<ExpectedDifference> expected;
    varenta::TCmpObjSetType kinds = varenta::TCmpObjSetType::All();
    bool dbCharsetCompare = false;
    bool fldCharsetCompare = false;
    // Extra environment for isql-fb when it applies the script, e.g. FIREBIRD for a private server root.
    std::vector<std::pair<std::string, std::string>> isqlEnv;
    // The DDL or the update uses external functions: every isql-fb of the case runs on a private server root that
    // allows them (MakeUdfServerRoot).
    bool externalFunctions = false;
    // Why the update of the case cannot run through the tool chain (its DDL as script sources of the varenta
    // command line); empty when it can. Its creation script still runs.
    std::string toolChainGap;
    // Why the case's DDL cannot be a script source at all (a form the script reader leaves out): neither its update
    // nor its creation script runs through the tool chain.
    std::string scriptSourceGap;
};

// A private server root in `folder`: links to the entries of the installed Firebird 3 root, and a copy of its
// firebird.conf that lets the installed modules serve external functions ("UdfAccess = Restrict UDF"; the
// installed file says None, and every use of a declared function then fails to compile). Returns its path, the
// value for FIREBIRD.
std::string MakeUdfServerRoot(const std::string& folder);
// For a program whose own engine runs the cases that declare external functions: FIREBIRD names a private server
// root (in the sandbox's folder) before the process's first client call, and the isql-fb children inherit it.
// Nothing changes where Firebird 3 is not installed. Called once, before any test (a GoogleTest environment).
void UseUdfServerRootForProcess();
// The environment every isql-fb of a case runs with: FIREBIRD on a private root made in `folder` when the case uses
// external functions, else nothing. The case's isqlEnv comes on top where a script is applied.
IsqlEnvironment CaseServerEnvironment(const RoundTripCase& c, const std::string& folder);

struct RoundTripVariant {
    bool generateCommit = false;
    bool keepLines = true;
    std::string Name() const;
};
// GenerateCOMMIT false and true, each with KeepLines true and false.
std::vector<RoundTripVariant> AllRoundTripVariants();

// A comparison's tool with its two structures, kept for a runner that applies the tool's statement list itself
// (the list reads the tool's options and target collection when it connects).
struct KeptComparison {
    KeptComparison();
    ~KeptComparison();
    KeptComparison(const KeptComparison&) = delete;
    KeptComparison& operator=(const KeptComparison&) = delete;
    std::unique_ptr<varenta::TVarenta> tool;
    std::unique_ptr<varenta::TDBStructure> master;
    std::unique_ptr<varenta::TDBStructure> target;
};

// What one comparison gave.
struct ComparisonOutcome {
    std::string script; // GetScript with renumbering, lines joined with CR LF
    std::vector<std::pair<varenta::EStatType, std::string>> statements;
    std::vector<std::string> warnings; // WrnScript
    std::vector<std::string> messages; // error events and message boxes; a sound run has none
    std::string error;                 // an exception that left CompareDatabases
    bool isUpdateScript = false;
    std::shared_ptr<KeptComparison> comparison; // the tool, alive while the outcome is
};

// Where a side's model comes from when not from its builder: a reader of the side's own source (a script file,
// or a live database). Read fills the model of a structure that is already linked to the comparison tool, as a
// host links its readers before reading (the script parser takes the server version from the tool); it returns the
// first error of the read, empty when there was none.
class ModelSource {
public:
    virtual ~ModelSource() = default;
    virtual std::string Read(varenta::TDBStructure& structure) const = 0;
};

// Where a side's dependency entries come from: RecordDependencies on its database, as a live read makes them, or
// the model's source alone (a builder declares none, a script reader records what it parsed).
enum class DependencyEntries { Recorded, FromSource };

// One side of a comparison: its builder or source (neither: an empty model), its database and default character
// set. Without a database no dependency entries are recorded and the connection names a file that is not there.
struct ComparisonSide {
    ModelBuilder build = nullptr;
    std::string db;
    std::string charset = "UTF8";
    // The dependency rows of db when they were read before (a database whose schema the run does not change);
    // nil reads them from db.
    const std::vector<DependencyRow>* dependencyRows = nullptr;
    // Read instead of built when set.
    const ModelSource* source = nullptr;
    DependencyEntries dependencies = DependencyEntries::Recorded;
};

// Compares as a host would: fresh models (built, or read from their sources), their dependency entries, a
// TVarenta for Firebird 3 with the case's kinds and charset options and the variant's GenerateCOMMIT and KeepLines,
// then CompareDatabases and GetScript. A read error is one of the outcome's messages. A `list` given (a runner) is
// linked to the tool before it compares, so the statements are written into it; else the tool makes its own.
ComparisonOutcome CompareModels(const RoundTripCase& c, const ComparisonSide& master, const ComparisonSide& target,
                                const RoundTripVariant& variant, varenta::TCustomSQLExec* list = nullptr);

// The INSERT statements of the rows, then COMMIT.
std::string InsertRowsScript(const std::vector<DataRow>& rows);

// The data check after an update: every row still there with the values of the columns the master's table
// has and no expected difference names, and every table holding as many rows as were put in. `script` is one
// query per check (none when there are no rows); Failures reads its output.
struct DataCheck {
    DataCheck(const std::vector<DataRow>& rows, const varenta::TObjs& master,
              const std::vector<ExpectedDifference>& expected);
    std::string script;
    // One text per failure; empty when the data survived.
    std::vector<std::string> Failures(const std::string& output) const;

private:
    std::vector<std::pair<std::string, std::string>> checks_; // description, expected count
};
// The data check run on db.
std::vector<std::string> DataCheckFailures(const std::string& db, const std::vector<DataRow>& rows,
                                           const varenta::TObjs& master,
                                           const std::vector<ExpectedDifference>& expected,
                                           const IsqlEnvironment& env = {});

// Makes an embedded dialect-3 database at `path` from a DDL script (a copy of an empty database, then the
// script through isql-fb -q -bail); throws std::runtime_error with isql's output when that fails.
void CreateDatabaseAt(const std::string& path, const std::string& charset, const std::string& ddl,
                      const IsqlEnvironment& env = {});

// A case's two databases as its DDL makes them, with what the checks read of them: in `folder`, M.fdb from
// master.sql and T0.fdb from target.sql holding the case's rows, and per database the isql outputs of
// dependencies.sql, fingerprint.sql and the builder check's table query (M.dependencies.txt, ...). key.txt,
// written last, is PreparedCaseKey(c). One isql-fb run.
void PrepareCase(const RoundTripCase& c, const std::string& folder);
// Everything the prepared files depend on: both DDL texts, the character sets, the rows, the server root.
std::string PreparedCaseKey(const RoundTripCase& c);
// ctest prepares every case once per run (engine_roundtrip_cases_setup) in the folder this variable names; a
// case whose prepared key matches copies its files from there, any other prepares its own.
inline constexpr const char* kPreparedCasesVariable = "VARENTA_ROUNDTRIP_PREPARED";

// Runs one case. Failures are reported as test failures naming update.sql, the isql output and the records
// that differ; the case folder is then kept.
class RoundTrip {
public:
    explicit RoundTrip(RoundTripCase c);
    ~RoundTrip();
    RoundTrip(const RoundTrip&) = delete;
    RoundTrip& operator=(const RoundTrip&) = delete;

    // The models of the update runs: by default the builders with RecordDependencies; these sources instead,
    // with the dependency entries from `dependencies`. The sources must outlive the runs.
    void UseSources(const ModelSource* master, const ModelSource* target, DependencyEntries dependencies);

    // A check of each target whose update ran cleanly, made before its schema and rows are read: it gets the
    // variant and the updated database and returns what is wrong, empty when sound.
    using UpdatedCheck = std::function<std::string(const RoundTripVariant& variant, const std::string& db)>;
    void CheckEachUpdate(UpdatedCheck check) { updatedCheck_ = std::move(check); }

    // Applies the updates in place of isql-fb: `list` is linked to each comparison's tool before it compares, and
    // `run` gets the outcome (its tool alive) and the database to update; it returns what went wrong, empty when
    // the update ran cleanly. The script file is written all the same, for the failure reports.
    struct ScriptRunner {
        varenta::TCustomSQLExec* list = nullptr;
        std::function<std::string(const ComparisonOutcome& outcome, const std::string& db)> run;
    };
    void ApplyWith(ScriptRunner runner) { runner_ = std::move(runner); }

    // The update in all four variants.
    void Run();
    void RunVariant(const RoundTripVariant& variant);
    void RunVariants(const std::vector<RoundTripVariant>& variants);
    // Each builder against the tables and columns of the database its DDL made, field by field.
    void CheckBuilderTables();
    // The master model against an empty target on a fresh database must give M.fdb's schema; the same for
    // the target model and T0.fdb.
    void CheckBuilders();
    // The master model's creation script, run by isql-fb (its CREATE DATABASE makes S.fdb), gives M.fdb's
    // schema.
    void CheckCreationScript();
    // A model compared with a second build of itself writes nothing but the header and the final comment.
    static void CheckIdempotence(const RoundTripCase& c);

    const std::string& Folder() const { return folder_; }

    // For a driver of its own, such as the tool chain (the `varenta` command line on the case's scripts):
    // Prepare() makes the case folder with M.fdb and T0.fdb; ApplyScript runs a script with isql-fb as a user
    // would (a failure is reported, false returned); CheckOutcomes reads the databases that scripts made or
    // changed in one isql-fb run and checks each against its reference: an Updated target has the master's
    // schema but for the case's expected differences, each with its warning among `warnings`, and keeps its
    // rows; a Created database has the master's schema.
    struct Outcome {
        std::string stem; // names the script and isql's output in failures
        std::string db;
        std::string reference;
        const std::string* referenceFingerprint = nullptr;
        std::vector<ExpectedDifference> expected;
        std::vector<std::string> warnings;
        bool checkRows = false;
    };
    void Prepare();
    const RoundTripCase& Case() const { return case_; }
    const std::string& MasterDb() const { return masterDb_; }
    const std::string& TargetDb0() const { return targetDb0_; }
    // The dependency rows of M.fdb and T0.fdb, read when they were made.
    const std::vector<DependencyRow>& MasterRows() const { return masterRows_; }
    const std::vector<DependencyRow>& TargetRows() const { return targetRows_; }
    bool ApplyScript(const std::string& scriptPath, const std::string& stem);
    Outcome Updated(const std::string& stem, const std::string& db, std::vector<std::string> warnings) const;
    Outcome Created(const std::string& stem, const std::string& db) const;
    void CheckOutcomes(const std::vector<Outcome>& outcomes);
    // A failure of the case, reported as a test failure; the folder is then kept.
    void Fail(const std::string& message);

private:
    // Applies the comparison's script to db with isql-fb (its CONNECT names db), or with the runner; the script
    // and isql's output go to files named after `stem`. False (after a failure) when the comparison or the script
    // failed.
    bool Apply(const ComparisonOutcome& outcome, const std::string& stem, const std::string& db);
    // Compares a fingerprint (normalised) of db with the reference's.
    void CheckSchema(const std::string& db, const std::string& fingerprint, const std::string& reference,
                     const std::string& referenceFingerprint, const std::vector<ExpectedDifference>& allowed,
                     const std::string& stem);

    RoundTripCase case_;
    std::string folder_;
    std::string masterDb_;
    std::string targetDb0_;
    // M.fdb and T0.fdb do not change: what the checks read of them is read once, when they are made.
    std::vector<DependencyRow> masterRows_;
    std::vector<DependencyRow> targetRows_;
    std::string masterFingerprint_;
    std::string targetFingerprint_;
    std::string masterTables_;
    std::string targetTables_;
    IsqlEnvironment env_;
    const ModelSource* masterSource_ = nullptr;
    const ModelSource* targetSource_ = nullptr;
    DependencyEntries dependencies_ = DependencyEntries::Recorded;
    UpdatedCheck updatedCheck_;
    ScriptRunner runner_;
    bool prepared_ = false;
    bool failed_ = false;
};

} // namespace vtest
