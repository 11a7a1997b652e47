// Every round-trip case through the tool on live databases, as a user runs it: `varenta compare db:M db:T --run`
// updates a copy of the target (which holds the case's rows) itself; compared again, the two databases give no
// update statement; the target then has the master's schema and keeps its rows. The creation script of the live
// master, run by isql-fb into a fresh file, makes the master's schema.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/roundtrip/Cases.h"
#include "tests/host/HostRun.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/roundtrip/RoundTrip.h"

namespace vtest {
namespace {

std::string Describe(const ProcessResult& r) {
    return "exit " + std::to_string(r.exitCode) + "\n--- stderr\n" + r.err;
}

std::string LastLine(const std::string& Text) {
    const std::vector<std::string> lines = TextLines(Text);
    return lines.empty() ? std::string() : lines.back();
}

class RoundTripCaseLive : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        rt_ = std::make_unique<RoundTrip>(CaseNamed(GetParam()));
        rt_->Prepare();
        folder_ = rt_->Folder();
        target_ = folder_ + "/T-live.fdb";
        std::filesystem::copy_file(rt_->TargetDb0(), target_);
        // A case with external functions runs the tool on a server root that serves them, as isql-fb does.
        const RoundTripCase& c = rt_->Case();
        IsqlEnvironment env = CaseServerEnvironment(c, folder_ + "/live-root");
        env.insert(env.end(), c.isqlEnv.begin(), c.isqlEnv.end());
        if (!env.empty()) {
            prefix_ = {"env"};
            for (const auto& [name, value] : env) prefix_.push_back(name + "=" + value);
        }
    }

    // The built tool with Args, under the case's server environment.
    ProcessResult Varenta(const std::vector<std::string>& Args) const {
        std::vector<std::string> command = prefix_;
        command.push_back(VARENTA_BINARY);
        command.insert(command.end(), Args.begin(), Args.end());
        return RunProcess(command, "", std::chrono::minutes(2));
    }

    std::unique_ptr<RoundTrip> rt_;
    std::string folder_, target_;
    std::vector<std::string> prefix_;
};

TEST_P(RoundTripCaseLive, RunThroughVarentaAndCreationScript) {
    std::vector<RoundTrip::Outcome> outcomes;
    const std::string master = "db:" + rt_->MasterDb();
    const std::string target = "db:" + target_;

    // The update needs an option the command line does not have; the creation script still runs.
    const std::string& gap = rt_->Case().toolChainGap;
    const ProcessResult run = gap.empty()
                                  ? Varenta({"compare", master, target, "--run", "--out", folder_ + "/update-live.sql"})
                                  : ProcessResult{};
    if (!gap.empty()) {
        std::cout << "update not run: " << gap << "\n";
    } else if (run.exitCode != 0 || LastLine(run.err) != "< Script executed succesfully! >") {
        rt_->Fail("varenta compare " + master + " " + target + " --run: " + Describe(run));
    } else {
        const ProcessResult again = Varenta({"compare", master, target});
        const std::vector<std::string> ddl = DdlLines(again.out);
        if (again.exitCode != 0 || !ddl.empty()) {
            std::string all;
            for (const std::string& line : ddl) all += line + "\n";
            rt_->Fail("after the run, varenta compare " + master + " " + target + " still updates: " + Describe(again) +
                      "--- statements\n" + all);
        }
        outcomes.push_back(rt_->Updated("update-live", target_, Warnings(run.err)));
    }

    const std::string created = folder_ + "/S-live.fdb";
    const ProcessResult create = Varenta({"create-script", master});
    const std::string named = SqlString(rt_->MasterDb());
    const std::size_t at = create.out.find(named);
    if (create.exitCode != 0 || at == std::string::npos) {
        rt_->Fail("varenta create-script " + master + ": " + Describe(create) + "--- script\n" + create.out);
    } else {
        std::string script = create.out;
        script.replace(at, named.size(), SqlString(created));
        const std::string path = folder_ + "/create-live.sql";
        WriteTextFile(path, script);
        if (rt_->ApplyScript(path, "create-live")) outcomes.push_back(rt_->Created("create-live", created));
    }
    rt_->CheckOutcomes(outcomes);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripCaseLive, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace vtest
