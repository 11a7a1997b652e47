// Every round-trip case through the tool chain, as a user runs it: master.sql and target.sql are script sources
// of the built varenta, whose update script, applied by isql-fb to a copy of the target database, must give it the
// master's schema and keep its rows; the creation script of master.sql must read back equal to master.sql and,
// run by isql-fb, make a database with the master's schema.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/roundtrip/Cases.h"
#include "tests/host/HostRun.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/roundtrip/Fingerprint.h"
#include "tests/support/roundtrip/RoundTrip.h"

namespace vtest {
namespace {

// The case's DDL as a script source: the database it describes named by a CREATE DATABASE first, so that the
// update script connects to it and the creation script creates it. The files are UTF-8 text, whatever the
// database's own character set.
std::string ScriptSource(const std::string& ddlFile, const std::string& database, const std::string& charset) {
    return "SET SQL DIALECT 3;\nSET NAMES UTF8;\nCREATE DATABASE " + SqlString(database) +
           " USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET " + charset + ";\n" + ReadTextFile(ddlFile);
}

// The lines of stderr that the tool gave as warnings, without the prefix.
std::vector<std::string> Warnings(const std::string& err) {
    std::vector<std::string> warnings;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(start, end - start);
        if (line.rfind("warning: ", 0) == 0) warnings.push_back(line.substr(9));
        start = end + 1;
    }
    return warnings;
}

std::string Describe(const ProcessResult& r) {
    return "exit " + std::to_string(r.exitCode) + "\n--- stderr\n" + r.err;
}

class RoundTripCaseTool : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTripCaseTool, ScriptsThroughVarentaUpdateAndCreate) {
    VTEST_REQUIRE_FIREBIRD();
    if (!CaseNamed(GetParam()).toolChainGap.empty()) GTEST_SKIP() << CaseNamed(GetParam()).toolChainGap;
    RoundTrip rt(CaseNamed(GetParam()));
    rt.Prepare();
    const RoundTripCase& c = rt.Case();
    const std::string folder = rt.Folder();
    const std::string ddl = c.ddlDir.empty() ? RoundTripCaseDir(c.name) : c.ddlDir;
    std::vector<RoundTrip::Outcome> outcomes;

    // The update: master.sql against target.sql, applied to a copy of T0.fdb (which holds the rows).
    const std::string target = folder + "/T-tool.fdb";
    std::filesystem::copy_file(rt.TargetDb0(), target);
    const std::string masterSource = folder + "/master-source.sql";
    const std::string targetSource = folder + "/target-source.sql";
    WriteTextFile(masterSource, ScriptSource(ddl + "/master.sql", folder + "/S-tool.fdb", c.masterCharset));
    WriteTextFile(targetSource, ScriptSource(ddl + "/target.sql", target, c.targetCharset));
    const std::string update = folder + "/update-tool.sql";
    const ProcessResult compared = RunVarenta({"compare", masterSource, targetSource, "--out", update});
    if (compared.exitCode != 0)
        rt.Fail("varenta compare " + masterSource + " " + targetSource + ": " + Describe(compared));
    else if (rt.ApplyScript(update, "update-tool"))
        outcomes.push_back(rt.Updated("update-tool", target, Warnings(compared.err)));

    // The creation script of master.sql: read back, it equals master.sql; run, it makes the master's schema.
    const std::string create = folder + "/create-tool.sql";
    const ProcessResult created = RunVarenta({"create-script", masterSource, "--out", create});
    if (created.exitCode != 0) {
        rt.Fail("varenta create-script " + masterSource + ": " + Describe(created));
    } else {
        const ProcessResult again = RunVarenta({"compare", create, masterSource});
        const std::vector<std::string> ddlLines = DdlLines(again.out);
        if (again.exitCode != 0 || !ddlLines.empty()) {
            std::string all;
            for (const std::string& line : ddlLines) all += line + "\n";
            rt.Fail("the creation script " + create + " does not read back equal to " + masterSource + ": " +
                    Describe(again) + "--- statements\n" + all);
        }
        if (rt.ApplyScript(create, "create-tool"))
            outcomes.push_back(rt.Created("create-tool", folder + "/S-tool.fdb"));
    }
    rt.CheckOutcomes(outcomes);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripCaseTool, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace vtest
