// The creation script of every round-trip case's master model, run by isql-fb on a fresh database that its own
// CREATE DATABASE names, gives the schema of the database the master's DDL made.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/DBStructure.h"
#include "engine/Objs.h"
#include "engine/Varenta.h"
#include "tests/engine/roundtrip/Cases.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/roundtrip/Dependencies.h"
#include "tests/support/roundtrip/Fingerprint.h"
#include "tests/support/roundtrip/RoundTrip.h"

namespace vtest {
namespace {

using namespace varenta;

// The creation script of the case's master model, with the dependency entries a read of Reference gives it,
// naming Database in its CREATE DATABASE.
std::string CreationScript(const RoundTripCase& c, const std::string& reference, const std::string& database) {
    TDBStructure structure(nullptr);
    TVarenta tool(nullptr);
    tool.SetDBStructureMaster(&structure);
    tool.DatabaseType = dbInterBase;
    tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
    // Character sets are written out: the script must not depend on the defaults of the database it makes.
    tool.IBServerOptions().FldCharsetCompare = true;
    auto& objs = dynamic_cast<TObjs&>(*structure.Obj());
    c.buildMaster(objs);
    RecordDependencies(objs, reference);
    objs.DatabaseName = database;
    objs.UserName = "SYSDBA";
    objs.Password.clear();
    objs.PageSize = 8192;
    objs.DbCharSet = c.masterCharset;
    objs.SqlDialect = 3;
    objs.ServerVersion = "LI-V3.0.11 Firebird 3.0";
    objs.ODSMajorVersion = 12;
    objs.ExtractMetadata();
    const std::string script = objs.MetaData.Text();
    tool.SetDBStructureMaster(nullptr);
    return script;
}

class RoundTripCaseScript : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTripCaseScript, MastersCreationScriptGivesTheMastersSchema) {
    VTEST_REQUIRE_FIREBIRD();
    FirebirdSandbox::Get();
    const RoundTripCase& c = CaseNamed(GetParam());
    TempDir dir("varenta-script-");
    const std::string reference = dir.path() + "/M.fdb";
    const IsqlEnvironment env = CaseServerEnvironment(c, dir.path());
    CreateDatabaseAt(reference, c.masterCharset, ReadTextFile(RoundTripCaseDir(c.name) + "/master.sql"), env);

    const std::string created = dir.path() + "/S.fdb";
    const std::string script = CreationScript(c, reference, created);
    const std::string scriptPath = dir.path() + "/create.sql";
    std::ofstream(scriptPath, std::ios::binary) << script;

    std::vector<std::string> args = {"env", "ISC_USER=SYSDBA"};
    for (const auto& [name, value] : env) args.push_back(name + "=" + value);
    for (const auto& [name, value] : c.isqlEnv) args.push_back(name + "=" + value);
    for (const char* a : {"isql-fb", "-q", "-bail", "-i"}) args.emplace_back(a);
    args.push_back(scriptPath);
    const ProcessResult r = RunProcess(args, "", IsqlOptions().timeout);
    ASSERT_TRUE(r.exitCode == 0 && r.err.find("Statement failed") == std::string::npos)
        << "exit " << r.exitCode << "\n"
        << r.out << r.err << "\n--- script\n"
        << script;

    const std::vector<FingerprintDifference> differences =
        DiffFingerprints(SplitFingerprint(Fingerprint(reference)), SplitFingerprint(Fingerprint(created)));
    EXPECT_TRUE(differences.empty()) << DescribeDifferences(differences) << "\n--- script\n" << script;
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripCaseScript, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace vtest
