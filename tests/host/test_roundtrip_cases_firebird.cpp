// Every round-trip case through the tool chain, as a user runs it: master.sql and target.sql are script sources
// of the built varenta, whose update script, applied by isql-fb to a copy of the target database, must give it the
// master's schema and keep its rows; the creation script of master.sql must read back equal to master.sql and,
// run by isql-fb, make a database with the master's schema.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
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

std::string Describe(const ProcessResult& r) {
    return "exit " + std::to_string(r.exitCode) + "\n--- stderr\n" + r.err;
}

class RoundTripCaseTool : public ::testing::TestWithParam<std::string> {
protected:
    // The case prepared, with its master.sql and target.sql as script sources in the case's folder; the target
    // source names a copy of T0.fdb (which holds the rows), the master source the database S-tool.fdb.
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        const RoundTripCase& c = CaseNamed(GetParam());
        if (!c.scriptSourceGap.empty()) GTEST_SKIP() << c.scriptSourceGap;
        rt_ = std::make_unique<RoundTrip>(c);
        rt_->Prepare();
        folder_ = rt_->Folder();
        const std::string ddl = c.ddlDir.empty() ? RoundTripCaseDir(c.name) : c.ddlDir;
        target_ = folder_ + "/T-tool.fdb";
        std::filesystem::copy_file(rt_->TargetDb0(), target_);
        masterSource_ = folder_ + "/master-source.sql";
        targetSource_ = folder_ + "/target-source.sql";
        WriteTextFile(masterSource_, ScriptSource(ddl + "/master.sql", folder_ + "/S-tool.fdb", c.masterCharset));
        WriteTextFile(targetSource_, ScriptSource(ddl + "/target.sql", target_, c.targetCharset));
    }

    std::unique_ptr<RoundTrip> rt_;
    std::string folder_, target_, masterSource_, targetSource_;
};

// The update: master.sql against target.sql, applied to the copy of T0.fdb; the schema is the master's and the
// rows are kept.
TEST_P(RoundTripCaseTool, UpdateThroughVarentaKeepsTheData) {
    if (!rt_->Case().toolChainGap.empty()) GTEST_SKIP() << rt_->Case().toolChainGap;
    std::vector<RoundTrip::Outcome> outcomes;
    const std::string update = folder_ + "/update-tool.sql";
    const ProcessResult compared = RunVarenta({"compare", masterSource_, targetSource_, "--out", update});
    if (compared.exitCode != 0)
        rt_->Fail("varenta compare " + masterSource_ + " " + targetSource_ + ": " + Describe(compared));
    else if (rt_->ApplyScript(update, "update-tool"))
        outcomes.push_back(rt_->Updated("update-tool", target_, Warnings(compared.err)));
    rt_->CheckOutcomes(outcomes);
}

// The creation script of master.sql: read back, it equals master.sql; run, it makes the master's schema.
TEST_P(RoundTripCaseTool, CreationScriptReadsBackAndRebuildsTheMaster) {
    std::vector<RoundTrip::Outcome> outcomes;
    const std::string create = folder_ + "/create-tool.sql";
    const ProcessResult created = RunVarenta({"create-script", masterSource_, "--out", create});
    if (created.exitCode != 0) {
        rt_->Fail("varenta create-script " + masterSource_ + ": " + Describe(created));
    } else {
        const ProcessResult again = RunVarenta({"compare", create, masterSource_});
        const std::vector<std::string> ddlLines = DdlLines(again.out);
        if (again.exitCode != 0 || !ddlLines.empty()) {
            std::string all;
            for (const std::string& line : ddlLines) all += line + "\n";
            rt_->Fail("the creation script " + create + " does not read back equal to " + masterSource_ + ": " +
                      Describe(again) + "--- statements\n" + all);
        }
        if (rt_->ApplyScript(create, "create-tool"))
            outcomes.push_back(rt_->Created("create-tool", folder_ + "/S-tool.fdb"));
    }
    rt_->CheckOutcomes(outcomes);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripCaseTool, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace vtest
