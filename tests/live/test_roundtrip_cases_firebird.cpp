// Every round-trip case with its models read live from the databases its DDL made, as varenta reads db: sources.
// The reads must hold what the builders hold, dependency entries included; the update made from two live reads,
// with the reader's own dependency entries, must give the target the master's schema and keep its rows; and a
// live read of the updated target must compare equal with the master. A second suite applies the update with the
// script runner in place of isql-fb, as varenta's --run does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "live/IBSQLExec.h"
#include "platform/hostui.h"
#include "tests/engine/roundtrip/Cases.h"
#include "tests/live/LiveModelSource.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TextFile.h"
#include "tests/support/census.h"
#include "tests/support/roundtrip/RoundTrip.h"

namespace vtest {
namespace {

using namespace varenta;

// The cases that declare external functions run on a private server root, named before the first client call.
class UdfServerRoot : public ::testing::Environment {
public:
    void SetUp() override { UseUdfServerRootForProcess(); }
};
::testing::Environment* const kUdfServerRoot = ::testing::AddGlobalTestEnvironment(new UdfServerRoot);

// The one variant the live round trips run in.
const RoundTripVariant kVariant{false, false};

// What went wrong in a comparison that must write nothing; empty when it wrote nothing.
std::string UnexpectedUpdate(const ComparisonOutcome& outcome) {
    std::string problem;
    if (!outcome.error.empty()) problem += "the comparison raised: " + outcome.error + "\n";
    for (const std::string& m : outcome.messages) problem += m + "\n";
    if (outcome.isUpdateScript) problem += "an update script:\n" + outcome.script;
    return problem;
}

// The entries RecordDependencies gives the builder's model against those the live read of db gives. Both
// models' censuses go to `stem`.builder.census and `stem`.live.census for the post-mortem.
std::string EntryDifferences(const RoundTripCase& c, ModelBuilder build, const std::vector<DependencyRow>& rows,
                             const LiveModelSource& source, const std::string& stem) {
    TObjs built;
    build(built);
    RecordDependencies(built, rows);
    TVarenta tool(nullptr);
    TDBStructure structure(nullptr);
    tool.SetDBStructureMaster(&structure);
    tool.CompareObjects = c.kinds;
    if (const std::string error = source.Read(structure); !error.empty()) return "read: " + error;
    const TObjs& read = static_cast<TObjs&>(*structure.Obj());
    WriteTextFile(stem + ".builder.census", Census(built));
    WriteTextFile(stem + ".live.census", Census(read));
    const std::string differences = DescribeEntryDifferences(ListDependencyEntries(built), ListDependencyEntries(read));
    tool.SetDBStructureMaster(nullptr);
    return differences;
}

// The check after an update: the updated target, read live, compared with the master's live read writes nothing.
RoundTrip::UpdatedCheck ReadsBackAsTheMaster(const RoundTripCase& c, const RoundTrip& rt,
                                             const LiveModelSource& master) {
    return [&c, &rt, &master](const RoundTripVariant& variant, const std::string& db) {
        const LiveModelSource updated(db);
        return UnexpectedUpdate(
            CompareModels(c, {nullptr, rt.MasterDb(), c.masterCharset, nullptr, &master, DependencyEntries::FromSource},
                          {nullptr, db, c.targetCharset, nullptr, &updated, DependencyEntries::FromSource}, variant));
    };
}

// A case with its two databases made, and the sources that read them live.
class LiveCaseTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        roundTrip = std::make_unique<RoundTrip>(CaseNamed(GetParam()));
        roundTrip->Prepare();
        masterRead = std::make_unique<LiveModelSource>(roundTrip->MasterDb());
        targetRead = std::make_unique<LiveModelSource>(roundTrip->TargetDb0());
    }
    // The update in the one variant from the two live reads with the reader's own entries; each updated target is
    // read back.
    void RunUpdate() {
        roundTrip->CheckEachUpdate(ReadsBackAsTheMaster(roundTrip->Case(), *roundTrip, *masterRead));
        roundTrip->UseSources(masterRead.get(), targetRead.get(), DependencyEntries::FromSource);
        roundTrip->RunVariant(kVariant);
    }
    std::unique_ptr<RoundTrip> roundTrip;
    std::unique_ptr<LiveModelSource> masterRead;
    std::unique_ptr<LiveModelSource> targetRead;
};

class LiveReaderRoundTrip : public LiveCaseTest {};

TEST_P(LiveReaderRoundTrip, ReadsMatchTheBuildersAndTheUpdateComesBackEqual) {
    const RoundTripCase& c = roundTrip->Case();
    RoundTrip& rt = *roundTrip;
    const LiveModelSource& master = *masterRead;
    const LiveModelSource& target = *targetRead;
    struct Side {
        const char* label;
        ModelBuilder build;
        std::string db;
        std::string charset;
        const std::vector<DependencyRow>* rows;
        const LiveModelSource* source;
    };
    const Side sides[] = {{"M.fdb", c.buildMaster, rt.MasterDb(), c.masterCharset, &rt.MasterRows(), &master},
                          {"T0.fdb", c.buildTarget, rt.TargetDb0(), c.targetCharset, &rt.TargetRows(), &target}};
    for (const Side& side : sides) {
        // The reader's entries are the ones RecordDependencies makes from the same rows.
        const std::string entries =
            EntryDifferences(c, side.build, *side.rows, *side.source, rt.Folder() + "/" + side.label);
        if (!entries.empty())
            rt.Fail(std::string(side.label) + ": dependency entries (- builder, + live read):\n" + entries);
        // The builder and the live read hold the same schema, whichever side each is on.
        const ComparisonSide built{side.build, side.db, side.charset, side.rows};
        const ComparisonSide read{nullptr, side.db, side.charset, nullptr, side.source, DependencyEntries::FromSource};
        for (const auto& [from, to, direction] :
             {std::tuple{&built, &read, "builder -> live read"}, std::tuple{&read, &built, "live read -> builder"}})
            if (const std::string problem = UnexpectedUpdate(CompareModels(c, *from, *to, kVariant)); !problem.empty())
                rt.Fail(std::string(side.label) + ", " + direction + ": " + problem);
    }
    RunUpdate();
}

// Answers the login prompt of the runner's connections, as a host does for a local file (the embedded engine
// checks no password), while the case runs.
class LoginAnswered {
public:
    LoginAnswered() : saved_(plat::GetHostHooks()) {
        plat::THostHooks hooks = saved_;
        hooks.LoginDialog = [this](const std::string&, std::string&, std::string&, std::string&) {
            ++prompts;
            return true;
        };
        plat::SetHostHooks(hooks);
    }
    ~LoginAnswered() { plat::SetHostHooks(saved_); }
    LoginAnswered(const LoginAnswered&) = delete;
    LoginAnswered& operator=(const LoginAnswered&) = delete;
    int prompts = 0;

private:
    plat::THostHooks saved_;
};

class LiveRunnerRoundTrip : public LiveCaseTest {};

// The whole tool chain in one process: both models read live, the update run by the runner on the target, the
// target read live again.
TEST_P(LiveRunnerRoundTrip, RunnerAppliesTheUpdateAndTheTargetReadsBackEqual) {
    const LoginAnswered login;
    TIBSQLExec runner(nullptr);
    std::vector<std::string> errors;
    runner.OnErrorMessage =
        TErrorMessageEvent::Function([&errors](plat::TObject*, const std::string& text) { errors.push_back(text); });
    roundTrip->ApplyWith({&runner, [&](const ComparisonOutcome&, const std::string&) {
                              errors.clear();
                              const bool ran = runner.ExecuteScript();
                              std::string problem;
                              if (!ran) problem += "ExecuteScript returned False\n";
                              if (runner.Errors != 0) problem += std::to_string(runner.Errors) + " errors\n";
                              for (const std::string& e : errors) problem += "error event: " + e + "\n";
                              if (login.prompts == 0) problem += "no login prompt for the empty password\n";
                              return problem;
                          }});
    RunUpdate();
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveReaderRoundTrip, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Cases, LiveRunnerRoundTrip, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace vtest
