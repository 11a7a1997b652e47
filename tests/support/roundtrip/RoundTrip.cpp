#include "tests/support/roundtrip/RoundTrip.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <unistd.h>

#include "engine/DBStructure.h"
#include "engine/SQLExec.h"
#include "engine/TblData.h"
#include "engine/Varenta.h"
#include "platform/hostui.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/roundtrip/Dependencies.h"
#include "tests/support/roundtrip/Fingerprint.h"

namespace vtest {

using namespace varenta;

namespace {

// The server the models claim to come from; the script header prints it.
constexpr const char* kServerVersion = "LI-V3.0.11 Firebird 3.0";

std::string QuoteLiteral(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

// Names as stored: always quoted, so lower case and reserved words need no special care.
std::string QuoteIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string DescribeRun(const ProcessResult& r) {
    return "exit " + std::to_string(r.exitCode) + "\n--- stdout\n" + r.out + "--- stderr\n" + r.err;
}

void SetConnection(TObjs& objs, const ComparisonSide& side) {
    objs.DatabaseName = side.db.empty() ? "/nonexistent/roundtrip.fdb" : std::filesystem::absolute(side.db).string();
    objs.UserName = "SYSDBA";
    objs.Password.clear();
    objs.SqlDialect = 3;
    objs.DbCharSet = side.charset;
    objs.ServerVersion = kServerVersion;
    objs.ODSMajorVersion = 12;
    objs.ODSMinorVersion = 0;
}

// Restores the host hooks of the process when the comparison is over.
class HookGuard {
public:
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
    return std::string(generateCommit ? "commit" : "autoddl") + (keepLines ? "-keeplines" : "-trimlines");
}

std::vector<RoundTripVariant> AllRoundTripVariants() {
    return {{false, true}, {false, false}, {true, true}, {true, false}};
}

void CreateDatabaseAt(const std::string& path, const std::string& charset, const std::string& ddl) {
    FirebirdSandbox::Get();
    std::string script = "SET SQL DIALECT 3;\n";
    script += "CREATE DATABASE " + QuoteLiteral(path) + " USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET " +
              charset + ";\n";
    script += ddl;
    script += "\nCOMMIT;\n";
    const ProcessResult r = RunProcess({"isql-fb", "-q", "-bail", "-ch", "UTF8"}, script, IsqlOptions().timeout);
    if (r.exitCode != 0 || r.timedOut || r.err.find("Statement failed") != std::string::npos)
        throw std::runtime_error("cannot create database " + path + ": " + DescribeRun(r));
}

ComparisonOutcome CompareModels(const RoundTripCase& c, const ComparisonSide& master, const ComparisonSide& target,
                                const RoundTripVariant& variant) {
    ComparisonOutcome outcome;
    TVarenta tool(nullptr);
    TDBStructure masterStructure(nullptr);
    TDBStructure targetStructure(nullptr);
    tool.SetDBStructureMaster(&masterStructure);
    tool.SetDBStructureTarget(&targetStructure);
    // There are no readers to give the database type.
    tool.DatabaseType = dbInterBase;
    tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
    tool.IBServerOptions().DbCharsetCompare = c.dbCharsetCompare;
    tool.IBServerOptions().FldCharsetCompare = c.fldCharsetCompare;
    tool.CompareObjects = c.kinds;
    tool.GenerateCOMMIT = variant.generateCommit;
    tool.KeepLines = variant.keepLines;
    tool.OnErrorMessage = TErrorMessageEvent::Function(
        [&outcome](plat::TObject*, const std::string& text) { outcome.messages.push_back("error: " + text); });

    auto& masterObjs = dynamic_cast<TObjs&>(*masterStructure.Obj());
    auto& targetObjs = dynamic_cast<TObjs&>(*targetStructure.Obj());
    if (master.build) master.build(masterObjs);
    if (target.build) target.build(targetObjs);
    SetConnection(masterObjs, master);
    SetConnection(targetObjs, target);
    for (auto [objs, side] : {std::pair{&masterObjs, &master}, std::pair{&targetObjs, &target}}) {
        if (side->dependencyRows)
            RecordDependencies(*objs, *side->dependencyRows);
        else if (!side->db.empty())
            RecordDependencies(*objs, side->db);
    }

    HookGuard hooks(outcome.messages);
    try {
        tool.CompareDatabases();
    } catch (const std::exception& e) {
        outcome.error = plat::ExceptionMessage(e);
    }
    TCustomSQLExec* list = tool.SQLExec();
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
            columns += QuoteIdentifier(column);
            values += value;
        }
        script += "INSERT INTO " + QuoteIdentifier(row.table) + " (" + columns + ") VALUES (" + values + ");\n";
    }
    return script + "COMMIT;\n";
}

std::vector<std::string> DataCheckFailures(const std::string& db, const std::vector<DataRow>& rows, const TObjs& master,
                                           const std::vector<ExpectedDifference>& expected) {
    std::vector<std::string> failures;
    if (rows.empty()) return failures;
    // One query per check, named so that the answers can be told apart in isql's list output.
    std::vector<std::pair<std::string, std::string>> checks; // description, expected count
    std::string script = "SET LIST ON;\nSET HEADING OFF;\n";
    auto addCheck = [&](const std::string& sql, const std::string& description, std::size_t count) {
        const std::string alias = "CHECK_" + std::to_string(checks.size());
        script += "SELECT COUNT(*) AS " + alias + " FROM " + sql + ";\n";
        checks.emplace_back(description, std::to_string(count));
    };
    std::map<std::string, std::size_t> perTable;
    for (const DataRow& row : rows) {
        ++perTable[row.table];
        const TTblData* table = master.FindTable(row.table);
        std::string where;
        for (const auto& [column, value] : row.values) {
            if (!table || !table->FindField(column)) continue;
            bool allowed = false;
            for (const ExpectedDifference& e : expected)
                if (e.record == "COLUMN " + row.table + "." + column) allowed = true;
            if (allowed) continue;
            if (!where.empty()) where += " AND ";
            where += QuoteIdentifier(column) + " IS NOT DISTINCT FROM " + value;
        }
        if (where.empty()) continue;
        addCheck(QuoteIdentifier(row.table) + " WHERE " + where, "the row " + where + " of " + row.table, 1);
    }
    for (const auto& [table, count] : perTable) addCheck(QuoteIdentifier(table), "the rows of " + table, count);

    const ProcessResult r = FirebirdSandbox::Get().RunIsql(db, script);
    if (r.exitCode != 0) return {"the data check failed: " + DescribeRun(r) + "--- query\n" + script};
    std::map<std::string, std::string> answers;
    std::size_t start = 0;
    while (start < r.out.size()) {
        std::size_t end = r.out.find('\n', start);
        if (end == std::string::npos) end = r.out.size();
        const std::string line = r.out.substr(start, end - start);
        start = end + 1;
        const std::size_t blank = line.find(' ');
        if (line.rfind("CHECK_", 0) != 0 || blank == std::string::npos) continue;
        const std::size_t value = line.find_first_not_of(' ', blank);
        answers[line.substr(0, blank)] = value == std::string::npos ? "" : line.substr(value);
    }
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const std::string answer = answers["CHECK_" + std::to_string(i)];
        if (answer != checks[i].second)
            failures.push_back(checks[i].first + ": " + answer + " rows instead of " + checks[i].second);
    }
    return failures;
}

// ---------------------------------------------------------------------------------------------------------
// RoundTrip

RoundTrip::RoundTrip(RoundTripCase c) : case_(std::move(c)) {}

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
    const std::string dir = case_.ddlDir.empty() ? RoundTripCaseDir(case_.name) : case_.ddlDir;
    masterDb_ = folder_ + "/M.fdb";
    targetDb0_ = folder_ + "/T0.fdb";
    CreateDatabaseAt(masterDb_, case_.masterCharset, ReadTextFile(dir + "/master.sql"));
    CreateDatabaseAt(targetDb0_, case_.targetCharset, ReadTextFile(dir + "/target.sql"));
    // The rows go in once: every variant starts from a copy that holds them.
    if (!case_.rows.empty()) {
        const ProcessResult r = FirebirdSandbox::Get().RunIsql(targetDb0_, InsertRowsScript(case_.rows));
        if (r.exitCode != 0) throw std::runtime_error("the rows do not go into the target: " + DescribeRun(r));
    }
    masterRows_ = ReadDependencyRows(masterDb_);
    targetRows_ = ReadDependencyRows(targetDb0_);
    failed_ = false;
}

const std::string& RoundTrip::ReferenceFingerprint(const std::string& db) {
    for (const auto& [path, text] : fingerprints_)
        if (path == db) return text;
    fingerprints_.emplace_back(db, Fingerprint(db));
    return fingerprints_.back().second;
}

bool RoundTrip::Apply(const ComparisonOutcome& outcome, const std::string& stem) {
    const std::string scriptPath = folder_ + "/" + stem + ".sql";
    const std::string outputPath = folder_ + "/" + stem + ".isql.txt";
    WriteFile(scriptPath, outcome.script);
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

    std::vector<std::string> args = {"env", "ISC_USER=SYSDBA"};
    for (const auto& [name, value] : case_.isqlEnv) args.push_back(name + "=" + value);
    for (const char* a : {"isql-fb", "-q", "-bail", "-i"}) args.emplace_back(a);
    args.push_back(scriptPath);
    const ProcessResult r = RunProcess(args, "", IsqlOptions().timeout);
    WriteFile(outputPath, DescribeRun(r));
    if (r.exitCode != 0 || r.timedOut || r.err.find("Statement failed") != std::string::npos ||
        r.out.find("Statement failed") != std::string::npos) {
        Fail(stem + ": isql-fb did not run " + scriptPath + " cleanly (output in " + outputPath + "):\n" +
             DescribeRun(r));
        return false;
    }
    return true;
}

void RoundTrip::CheckSchema(const std::string& db, const std::string& reference,
                            const std::vector<ExpectedDifference>& allowed, const std::string& stem) {
    std::vector<FingerprintDifference> differences =
        DiffFingerprints(SplitFingerprint(ReferenceFingerprint(reference)), SplitFingerprint(Fingerprint(db)));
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

void RoundTrip::RunVariant(const RoundTripVariant& variant) {
    Prepare();
    const std::string stem = "update-" + variant.Name();
    const std::string targetDb = folder_ + "/T-" + variant.Name() + ".fdb";
    std::filesystem::copy_file(targetDb0_, targetDb, std::filesystem::copy_options::overwrite_existing);

    // The copy has T0's schema, so T0's dependency rows are its rows.
    const ComparisonOutcome outcome =
        CompareModels(case_, {case_.buildMaster, masterDb_, case_.masterCharset, &masterRows_},
                      {case_.buildTarget, targetDb, case_.targetCharset, &targetRows_}, variant);
    if (!Apply(outcome, stem)) return;

    CheckSchema(targetDb, masterDb_, case_.expected, stem);
    for (const ExpectedDifference& e : case_.expected) {
        bool found = false;
        for (const std::string& w : outcome.warnings)
            if (w.find(e.warning) != std::string::npos) found = true;
        if (!found) {
            std::string all;
            for (const std::string& w : outcome.warnings) all += w + "\n";
            Fail(stem + ": no warning \"" + e.warning + "\" for " + e.record + "; the warnings:\n" + all);
        }
    }

    TObjs master;
    if (case_.buildMaster) case_.buildMaster(master);
    for (const std::string& f : DataCheckFailures(targetDb, case_.rows, master, case_.expected))
        Fail(stem + ": data: " + f);
}

void RoundTrip::Run() {
    for (const RoundTripVariant& v : AllRoundTripVariants()) RunVariant(v);
}

void RoundTrip::CheckBuilders() {
    Prepare();
    struct Side {
        const char* label;
        ModelBuilder build;
        std::string charset;
        std::string reference;
        const std::vector<DependencyRow>* rows;
    };
    // A fresh database holds no object of the models: none of its rows could make an entry.
    const std::vector<DependencyRow> none;
    for (const Side& side : {Side{"master", case_.buildMaster, case_.masterCharset, masterDb_, &masterRows_},
                             Side{"target", case_.buildTarget, case_.targetCharset, targetDb0_, &targetRows_}}) {
        const std::string stem = std::string("create-") + side.label;
        const std::string empty = folder_ + "/E-" + side.label + ".fdb";
        std::filesystem::remove(empty);
        CreateDatabaseAt(empty, side.charset, "");
        const ComparisonOutcome outcome = CompareModels(case_, {side.build, side.reference, side.charset, side.rows},
                                                        {nullptr, empty, side.charset, &none}, RoundTripVariant{});
        if (!Apply(outcome, stem)) continue;
        CheckSchema(empty, side.reference, {}, stem);
    }
}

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
        for (std::size_t i = 0; i + 1 < outcome.statements.size(); ++i) {
            const EStatType t = outcome.statements[i].first;
            EXPECT_TRUE(t == StCharSet || t == stSet || t == stConnect || t == stComment)
                << c.name << ": not a header statement: " << outcome.statements[i].second;
        }
        EXPECT_EQ(outcome.statements.back().first, stComment) << c.name;
        EXPECT_EQ(outcome.statements.back().second.find_first_not_of("\r\n"), std::string::npos)
            << c.name << ": the last statement is not the empty comment: " << outcome.statements.back().second;
    }
}

} // namespace vtest
