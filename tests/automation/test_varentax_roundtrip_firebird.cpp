// Every round-trip case through the controls, with libvarentax.so loaded as a host loads it: two live reader
// controls read the master and a copy of the target as SYSDBA with an empty password, the comparison control
// compares them with GenerateCOMMIT and KeepLines off, and the runner control applies its list to the copy. The
// target must then have the master's schema and keep its rows.
#define VXTEST_HOST
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/automation/VarentaxRig.h"
#include "tests/engine/roundtrip/Cases.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TextFile.h"
#include "tests/support/roundtrip/RoundTrip.h"

namespace vtest {
namespace {

using namespace varentax;
using namespace vxtest;

// The cases that declare external functions run on a private server root, named before the first client call.
class UdfServerRoot : public ::testing::Environment {
public:
    // Runs once for the whole process, before any test's first client call, so every case that
    // declares external functions finds its server root already set.
    void SetUp() override { UseUdfServerRootForProcess(); }
};
::testing::Environment* const kUdfServerRoot = ::testing::AddGlobalTestEnvironment(new UdfServerRoot);

// Answers the runner's login prompt as a host does for a local file (the embedded engine checks no password),
// counting the prompts.
int prompts = 0;
// Frees the password BSTR the runner passes in before replacing it with an empty one, so nothing
// leaks. Every prompt is counted, and the other out parameters are left as given.
int AnswerLogin(void*, const char16_t*, BSTR*, BSTR* Password, BSTR*) {
    ++prompts;
    ktSysFreeString(*Password);
    *Password = kt::ToBstr("");
    return 1;
}

std::string Joined(const std::vector<std::string>& Texts) {
    // Each line is followed by "\n", the last one too, so the saved script ends with a line break.
    std::string all;
    for (const std::string& t : Texts) all += t + "\n";
    return all;
}

class ControlsRoundTrip : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // Skips the test when no Firebird is available. Classes are then created straight from the
        // library file without a registry, the login hook is installed, and the global prompt
        // counter, which all cases share, is reset.
        VTEST_REQUIRE_FIREBIRD();
        ASSERT_EQ(ktComInitializeNoRegistry(), S_OK);
        ClassObjectSource = FromLibrary;
        const ktHostHooks hooks{nullptr, nullptr, nullptr, AnswerLogin};
        ktSetHostHooks(&hooks);
        prompts = 0;
    }
    void TearDown() override {
        ktSetHostHooks(nullptr);
        ktCoFreeUnusedLibraries();
        ktComUninitialize();
    }
};

TEST_P(ControlsRoundTrip, ReadCompareAndRunThroughTheControls) {
    RoundTrip rt(CaseNamed(GetParam()));
    rt.Prepare();
    const RoundTripCase& c = rt.Case();
    const std::string target = rt.Folder() + "/T-controls.fdb";
    // The runner updates a copy, so the case's prepared target database stays as it was.
    std::filesystem::copy_file(rt.TargetDb0(), target);

    std::vector<RoundTrip::Outcome> outcomes;
    {
        auto V = Create<IVarentaControl>(CLSID_Varenta, IID_IVarentaControl);
        auto M = Create<IDBStructureControl>(CLSID_DBStructure, IID_IDBStructureControl);
        auto T = Create<IDBStructureControl>(CLSID_DBStructure, IID_IDBStructureControl);
        auto RM = Create<IIBDBExtractControl>(CLSID_IBDBExtract, IID_IIBDBExtractControl);
        auto RT = Create<IIBDBExtractControl>(CLSID_IBDBExtract, IID_IIBDBExtractControl);
        auto X = Create<IIBSQLExecControl>(CLSID_IBSQLExec, IID_IIBSQLExecControl);
        ASSERT_TRUE(V && M && T && RM && RT && X);
        Recorder vEvents(IID_IVarentaEvents), mEvents(IID_IIBDBExtractEvents), tEvents(IID_IIBDBExtractEvents),
            xEvents(IID_IIBSQLExecEvents);
        ASSERT_EQ(vEvents.Connect(V.Get()), S_OK);
        ASSERT_EQ(mEvents.Connect(RM.Get()), S_OK);
        ASSERT_EQ(tEvents.Connect(RT.Get()), S_OK);
        ASSERT_EQ(xEvents.Connect(X.Get()), S_OK);

        // Each reader fills its own structure control: RM fills M and RT fills T. The comparison
        // control reads M as master and T as target, and it writes its list into X.
        ASSERT_EQ(RM->put_DBStructure(M.Get()), S_OK);
        ASSERT_EQ(RT->put_DBStructure(T.Get()), S_OK);
        ASSERT_EQ(V->put_DBStructureMaster(M.Get()), S_OK);
        ASSERT_EQ(V->put_DBStructureTarget(T.Get()), S_OK);
        ASSERT_EQ(V->put_SQLExec(X.Get()), S_OK);
        ASSERT_EQ(V->put_DatabaseType(dbInterBase), S_OK);
        kt::ComPtr<IIBServerOptions> options;
        ASSERT_EQ(V->get_IBServerOptions(options.Receive()), S_OK);
        ASSERT_EQ(options->put_SQLServerVersion(st_FireBird_3x), S_OK);
        ASSERT_EQ(options->put_DbCharsetCompare(c.dbCharsetCompare ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        ASSERT_EQ(options->put_FldCharsetCompare(c.fldCharsetCompare ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        // The case's kinds travel as their low 16 bits, one bit per kind.
        ASSERT_EQ(V->put_CompareObjects(static_cast<ECmpObjSetType>(c.kinds.ToBits() & 0xFFFF)), S_OK);
        ASSERT_EQ(V->put_GenerateCOMMIT(VARIANT_FALSE), S_OK);
        ASSERT_EQ(V->put_KeepLines(VARIANT_FALSE), S_OK);

        // Both readers connect, extract and disconnect before the comparison, so CompareDatabases
        // works only on the extracted structures.
        for (const auto& [reader, db] : {std::pair{RM.Get(), rt.MasterDb()}, std::pair{RT.Get(), target}}) {
            ASSERT_EQ(reader->ConnectToDatabase(Bstr(db), Bstr("SYSDBA"), Bstr(""), Bstr(""), Bstr("UTF8")), S_OK)
                << db << ": " << ErrorText();
            ASSERT_EQ(reader->ExtractDatabase(), S_OK);
            ASSERT_EQ(reader->DisconnectFromDatabase(), S_OK);
        }
        ASSERT_EQ(V->CompareDatabases(), S_OK);

        kt::ComPtr<IktReadonlyStrings> script;
        ASSERT_EQ(X->GetScript(VARIANT_TRUE, script.Receive()), S_OK);
        // The script is saved beside the case's files, so a failure message can point to it.
        const std::string scriptPath = rt.Folder() + "/update-controls.sql";
        WriteTextFile(scriptPath, Joined(Lines(script.Get())));
        kt::ComPtr<IktReadonlyStrings> wrn;
        ASSERT_EQ(V->get_WrnScript(wrn.Receive()), S_OK);
        const std::vector<std::string> warnings = Lines(wrn.Get());

        // The list's CONNECT decides whether the runner must ask for a password: it has none of its own.
        std::string connectPassword;
        bool hasConnect = false;
        std::int32_t count = 0;
        ASSERT_EQ(X->get_StatementsCount(&count), S_OK);
        // Stops at the first CONNECT statement. ParseConnect splits its text, and each BSTR it
        // returns is taken, so it is freed.
        for (std::int32_t i = 0; i < count && !hasConnect; ++i) {
            kt::ComPtr<IStatement> st;
            ASSERT_EQ(X->Statements(i, st.Receive()), S_OK);
            EStatType typ{};
            st->get_Typ(&typ);
            if (typ != stConnect) continue;
            BSTR text = nullptr, db = nullptr, user = nullptr, password = nullptr, role = nullptr;
            ASSERT_EQ(st->get_Text(&text), S_OK);
            ASSERT_EQ(X->ParseConnect(text, &db, &user, &password, &role), S_OK);
            connectPassword = Take(password);
            for (BSTR* b : {&text, &db, &user, &role}) Take(*b);
            hasConnect = true;
        }
        ASSERT_TRUE(hasConnect) << "no CONNECT in " << scriptPath;

        VARIANT_BOOL ran = VARIANT_FALSE;
        ASSERT_EQ(X->ExecuteScript(&ran), S_OK);
        std::int32_t errors = -1;
        ASSERT_EQ(X->get_Errors(&errors), S_OK);

        std::string problem;
        if (ran != VARIANT_TRUE) problem += "ExecuteScript returned False\n";
        if (errors != 0) problem += std::to_string(errors) + " errors\n";
        for (const std::string& e : xEvents.Of(3)) problem += "runner error event: " + e + "\n";
        for (Recorder* r : {&vEvents, &mEvents, &tEvents})
            for (const std::string& e : r->Of(1)) problem += "error event: " + e + "\n";
        // A CONNECT with a password must cause no prompt, and one without a password must cause at
        // least one. A mismatch either way is reported.
        if (connectPassword.empty() != (prompts > 0))
            problem += "the login hook was asked " + std::to_string(prompts) + " times for a CONNECT with " +
                       (connectPassword.empty() ? "no" : "a") + " password\n";
        // Any problem fails the case and names the script. Only a clean run adds an outcome for
        // CheckOutcomes to compare.
        if (!problem.empty())
            rt.Fail("update-controls: " + scriptPath + ":\n" + problem);
        else
            outcomes.push_back(rt.Updated("update-controls", target, warnings));

        // The recorders are disconnected from their controls before the controls leave scope.
        for (Recorder* r : {&vEvents, &mEvents, &tEvents, &xEvents}) r->Disconnect();
    }
    rt.CheckOutcomes(outcomes);
}

// One test per round-trip case, each named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, ControlsRoundTrip, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace vtest
