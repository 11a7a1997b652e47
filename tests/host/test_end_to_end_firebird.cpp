// The examples end to end: databases built from examples/master.sql and target.sql, the update script the built
// varenta writes, applied to the target with isql-fb, must give the target the master's schema and keep its rows;
// the creation script of the master, run into an empty database, must give the master's schema.
#include <gtest/gtest.h>

#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "parsers/ScriptExtract.h"
#include "tests/host/HostRun.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"
#include "tests/support/roundtrip/Fingerprint.h"
#include "tests/support/roundtrip/RoundTrip.h"

namespace {

using vtest::DataRow;
using vtest::ProcessResult;

// Rows of the target, in every column it has, so that the check sees what the update keeps of each kind of
// change: a dropped column (FAX), widened text (PHONE), INTEGER to BIGINT (POINTS), a changed default
// (PRIORITY), NOT NULL dropped (NOTE), a column typed by a domain whose default changes (STATUS).
const std::vector<DataRow>& TargetRows() {
    static const std::vector<DataRow> rows = {
        {"CUSTOMER",
         {{"ID", "1"},
          {"NAME", "'Ann'"},
          {"PHONE", "'555-0101'"},
          {"FAX", "'555-0102'"},
          {"POINTS", "2147483647"},
          {"CREATED", "TIMESTAMP '2024-01-02 10:30:00'"}}},
        {"CUSTOMER",
         {{"ID", "2"},
          {"NAME", "'Bob'"},
          {"PHONE", "NULL"},
          {"FAX", "NULL"},
          {"POINTS", "NULL"},
          {"CREATED", "TIMESTAMP '2024-03-04 00:00:00'"}}},
        {"ORDERS",
         {{"ID", "10"},
          {"CUSTOMER_ID", "1"},
          {"ORDERED", "DATE '2024-02-03'"},
          {"TOTAL", "1500.25"},
          {"PRIORITY", "2"},
          {"NOTE", "'rush'"},
          {"STATUS", "'N'"}}},
        {"ORDERS",
         {{"ID", "11"},
          {"CUSTOMER_ID", "2"},
          {"ORDERED", "DATE '2024-02-04'"},
          {"TOTAL", "0"},
          {"PRIORITY", "NULL"},
          {"NOTE", "''"},
          {"STATUS", "'S'"}}},
    };
    return rows;
}

// The master as the tool reads it, for the names of the columns that both sides have.
class MasterModel {
public:
    MasterModel() {
        FReader.SetDBStructure(&FStructure);
        FReader.ScriptFileName = vtest::SourcePath("examples/master.sql");
        FRead = FReader.ExtractDatabase();
    }
    ~MasterModel() { FReader.SetDBStructure(nullptr); }
    bool Read() const { return FRead; }
    const varenta::TObjs& Objs() const { return dynamic_cast<const varenta::TObjs&>(*FStructure.Obj()); }

private:
    varenta::TDBStructure FStructure{nullptr};
    varenta::TIBScriptExtract FReader{nullptr};
    bool FRead = false;
};

// Text without the line Line.
std::string WithoutLine(std::string Text, const std::string& Line) {
    const std::size_t at = Text.find(Line + "\n");
    if (at != std::string::npos && (at == 0 || Text[at - 1] == '\n')) Text.erase(at, Line.size() + 1);
    return Text;
}

class HostEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { VTEST_REQUIRE_FIREBIRD(); }

    // Builds m.fdb and t.fdb from the examples, puts the rows into t.fdb, writes update.sql with the built tool
    // and applies it to t.fdb; then t.fdb must have m.fdb's schema and its rows.
    void UpdateTargetToMaster(const std::vector<std::string>& ExtraArgs) {
        vtest::TempDir dir("varenta-e2e-");
        const std::string m = dir.path() + "/m.fdb";
        const std::string t = dir.path() + "/t.fdb";
        const std::string update = dir.path() + "/update.sql";
        vtest::CreateDatabaseAt(m, "UTF8", vtest::ReadTextFile(vtest::SourcePath("examples/master.sql")));
        vtest::CreateDatabaseAt(t, "UTF8", vtest::ReadTextFile(vtest::SourcePath("examples/target.sql")));
        ProcessResult rows = vtest::FirebirdSandbox::Get().RunIsql(t, vtest::InsertRowsScript(TargetRows()));
        ASSERT_EQ(rows.exitCode, 0) << rows.out << rows.err;

        std::vector<std::string> args = {"compare", vtest::SourcePath("examples/master.sql"),
                                         vtest::SourcePath("examples/target.sql"), "--out", update};
        args.insert(args.end(), ExtraArgs.begin(), ExtraArgs.end());
        ProcessResult compare = vtest::RunVarenta(args);
        ASSERT_EQ(compare.exitCode, 0) << compare.err;
        ASSERT_EQ(compare.out, "");

        ProcessResult apply = vtest::RunProcess({"isql-fb", "-q", "-bail", "-user", "SYSDBA", "-i", update, t}, "",
                                                std::chrono::minutes(1));
        EXPECT_EQ(apply.exitCode, 0) << apply.out << apply.err << "\n--- update.sql\n" << vtest::ReadTextFile(update);
        EXPECT_EQ(apply.out.find("Statement failed"), std::string::npos) << apply.out;
        EXPECT_EQ(apply.err.find("Statement failed"), std::string::npos) << apply.err;

        const auto differences = vtest::DiffFingerprints(vtest::SplitFingerprint(vtest::Fingerprint(m)),
                                                         vtest::SplitFingerprint(vtest::Fingerprint(t)));
        EXPECT_TRUE(differences.empty()) << vtest::DescribeDifferences(differences) << "\n--- update.sql\n"
                                         << vtest::ReadTextFile(update);

        MasterModel master;
        ASSERT_TRUE(master.Read());
        for (const std::string& failure : vtest::DataCheckFailures(t, TargetRows(), master.Objs(), {}))
            ADD_FAILURE() << failure;
    }
};

TEST_F(HostEndToEnd, UpdateScriptTurnsTheTargetIntoTheMaster) {
    UpdateTargetToMaster({});
}

TEST_F(HostEndToEnd, UpdateScriptWithCommitsTurnsTheTargetIntoTheMaster) {
    UpdateTargetToMaster({"--generate-commit"});
}

TEST_F(HostEndToEnd, CreationScriptBuildsTheMastersSchema) {
    vtest::TempDir dir("varenta-e2e-");
    const std::string m = dir.path() + "/m.fdb";
    const std::string c = dir.path() + "/c.fdb";
    const std::string master = vtest::SourcePath("examples/master.sql");
    vtest::CreateDatabaseAt(m, "UTF8", vtest::ReadTextFile(master));
    ProcessResult create = vtest::RunVarenta({"create-script", master});
    ASSERT_EQ(create.exitCode, 0) << create.err;
    ASSERT_NE(create.out.find("CREATE TABLE ORDER_LINE"), std::string::npos) << create.out;
    // The script makes no database of its own (the example has no CREATE DATABASE): it runs into an empty one.
    vtest::CreateDatabaseAt(c, "UTF8", create.out);
    auto differences = vtest::DiffFingerprints(vtest::SplitFingerprint(vtest::Fingerprint(m)),
                                               vtest::SplitFingerprint(vtest::Fingerprint(c)));
    // The server marks the columns of a primary key declared inside CREATE TABLE NOT NULL themselves; the script
    // adds its keys afterwards, so a key column that is NOT NULL through its domain alone keeps no mark of its own.
    std::erase_if(differences, [](const vtest::FingerprintDifference& d) {
        return (d.identity == "COLUMN CUSTOMER.ID" || d.identity == "COLUMN ORDERS.ID") &&
               WithoutLine(d.master, "NN 1") == WithoutLine(d.target, "NN 0");
    });
    EXPECT_TRUE(differences.empty()) << vtest::DescribeDifferences(differences) << "\n--- creation script\n"
                                     << create.out;
}

} // namespace
