// The comparison control over a live target, with libvarentax.so loaded as a host loads it: while the target's
// reader is still connected, the script's comments and the warnings of its drops name the rows and values they
// delete; once it is disconnected they name none.
#define VXTEST_HOST
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/automation/VarentaxRig.h"
#include "tests/support/FirebirdSandbox.h"

namespace {

using namespace varentax;
using namespace vxtest;

// The target loses the column TYPE of KEY (2 values not null of 3) and the table with quotes in its name (3 rows).
const char* const kMaster = "CREATE TABLE \"KEY\" (ID INTEGER NOT NULL PRIMARY KEY, NOTE VARCHAR(20));\n";
const char* const kTarget = "CREATE TABLE \"KEY\" (ID INTEGER NOT NULL PRIMARY KEY, NOTE VARCHAR(20),"
                            " \"TYPE\" VARCHAR(10));\n"
                            "CREATE TABLE \"It's \"\"gone\"\"\" (ID INTEGER);\n"
                            "COMMIT;\n"
                            "INSERT INTO \"KEY\" VALUES (1, 'a', 'x');\n"
                            "INSERT INTO \"KEY\" VALUES (2, 'b', 'y');\n"
                            "INSERT INTO \"KEY\" VALUES (3, 'c', NULL);\n"
                            "INSERT INTO \"It's \"\"gone\"\"\" VALUES (1);\n"
                            "INSERT INTO \"It's \"\"gone\"\"\" VALUES (2);\n"
                            "INSERT INTO \"It's \"\"gone\"\"\" VALUES (3);\n";

// A drop as the script writes it, and its warning with and without the target's counts.
struct Drop {
    std::string Statement;
    std::string Counted;
    std::string Uncounted;
};
const std::string kNotCounted = " (not counted: the target is a script)";
const Drop kDrops[] = {
    {"ALTER TABLE \"KEY\" DROP \"TYPE\";", "Drop of column KEY.TYPE deletes its 2 values that are not null",
     "Drop of column KEY.TYPE deletes its values that are not null" + kNotCounted},
    {"DROP TABLE \"It's \"\"gone\"\"\";", "Drop of table It's \"gone\" deletes its 3 rows",
     "Drop of table It's \"gone\" deletes its rows" + kNotCounted},
};

// Answers the login prompt of a connection the counter might open itself, which it must not need.
int logins = 0;
int AnswerLogin(void*, const char16_t*, BSTR*, BSTR* Password, BSTR*) {
    ++logins;
    ktSysFreeString(*Password);
    *Password = kt::ToBstr("");
    return 1;
}

class VarentaxDrops : public ::testing::Test {
protected:
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        vtest::FirebirdSandbox& fb = vtest::FirebirdSandbox::Get();
        Master = fb.CreateDatabase(Name("m"), 3, "UTF8", 8192, kMaster);
        Target = fb.CreateDatabase(Name("t"), 3, "UTF8", 8192, kTarget);
        ASSERT_EQ(ktComInitializeNoRegistry(), S_OK);
        ClassObjectSource = FromLibrary;
        const ktHostHooks hooks{nullptr, nullptr, nullptr, AnswerLogin};
        ktSetHostHooks(&hooks);
        logins = 0;
    }
    void TearDown() override {
        ktSetHostHooks(nullptr);
        ktCoFreeUnusedLibraries();
        ktComUninitialize();
    }

    static std::string Name(const char* Side) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string("drops-") + test->name() + "-" + Side + ".fdb";
    }

    std::string Master, Target;
};

// Every drop is in Script with its warning as the comment right above it, and the warnings are those of the drops.
void ExpectDropsShown(const std::vector<std::string>& Script, const std::vector<std::string>& Warnings,
                      std::string Drop::*Warning) {
    std::vector<std::string> expected;
    for (const Drop& drop : kDrops) {
        SCOPED_TRACE(drop.Statement);
        const auto at = std::find(Script.begin(), Script.end(), drop.Statement);
        ASSERT_NE(at, Script.end()) << ::testing::PrintToString(Script);
        ASSERT_NE(at, Script.begin());
        EXPECT_EQ(*(at - 1), "/* " + drop.*Warning + " */");
        expected.push_back(drop.*Warning);
    }
    std::vector<std::string> warned = Warnings;
    std::sort(warned.begin(), warned.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(warned, expected);
}

// One wiring, compared with the target's reader connected, then after it disconnected (the counter of the
// earlier comparisons must be gone by then).
TEST_F(VarentaxDrops, ConnectedTargetCountsWhatItsDropsDeleteDisconnectedNot) {
    auto V = Create<IVarentaControl>(CLSID_Varenta, IID_IVarentaControl);
    auto M = Create<IDBStructureControl>(CLSID_DBStructure, IID_IDBStructureControl);
    auto T = Create<IDBStructureControl>(CLSID_DBStructure, IID_IDBStructureControl);
    auto RM = Create<IIBDBExtractControl>(CLSID_IBDBExtract, IID_IIBDBExtractControl);
    auto RT = Create<IIBDBExtractControl>(CLSID_IBDBExtract, IID_IIBDBExtractControl);
    auto X = Create<IIBSQLExecControl>(CLSID_IBSQLExec, IID_IIBSQLExecControl);
    ASSERT_TRUE(V && M && T && RM && RT && X);
    Recorder vEvents(IID_IVarentaEvents);
    ASSERT_EQ(vEvents.Connect(V.Get()), S_OK);
    ASSERT_EQ(RM->put_DBStructure(M.Get()), S_OK);
    ASSERT_EQ(RT->put_DBStructure(T.Get()), S_OK);
    ASSERT_EQ(V->put_DBStructureMaster(M.Get()), S_OK);
    ASSERT_EQ(V->put_DBStructureTarget(T.Get()), S_OK);
    ASSERT_EQ(V->put_SQLExec(X.Get()), S_OK);
    kt::ComPtr<IIBServerOptions> options;
    ASSERT_EQ(V->get_IBServerOptions(options.Receive()), S_OK);
    ASSERT_EQ(options->put_SQLServerVersion(st_FireBird_3x), S_OK);

    // Both sides are read afresh before each comparison, which marks what it drops in the structures it compares;
    // the target's reader connects once and stays connected.
    ASSERT_EQ(RT->ConnectToDatabase(Bstr(Target), Bstr("SYSDBA"), Bstr(""), Bstr(""), Bstr("UTF8")), S_OK)
        << ErrorText();
    auto read = [&] {
        ASSERT_EQ(M->Clear(), S_OK);
        ASSERT_EQ(T->Clear(), S_OK);
        ASSERT_EQ(RM->ConnectToDatabase(Bstr(Master), Bstr("SYSDBA"), Bstr(""), Bstr(""), Bstr("UTF8")), S_OK)
            << ErrorText();
        ASSERT_EQ(RM->ExtractDatabase(), S_OK);
        ASSERT_EQ(RM->DisconnectFromDatabase(), S_OK);
        ASSERT_EQ(RT->ExtractDatabase(), S_OK);
    };
    auto compare = [&](std::string Drop::*Warning) {
        ASSERT_EQ(V->CompareDatabases(), S_OK) << ErrorText();
        kt::ComPtr<IktReadonlyStrings> script, warnings;
        ASSERT_EQ(X->GetScript(VARIANT_TRUE, script.Receive()), S_OK);
        ASSERT_EQ(V->get_WrnScript(warnings.Receive()), S_OK);
        ExpectDropsShown(Lines(script.Get()), Lines(warnings.Get()), Warning);
        EXPECT_TRUE(vEvents.Of(1).empty()) << "an error event";
    };
    // The counter leaves the reader's connection as it found it, open: a second comparison counts again.
    for (const char* run : {"connected", "connected, again"}) {
        SCOPED_TRACE(run);
        read();
        compare(&Drop::Counted);
    }
    read();
    ASSERT_EQ(RT->DisconnectFromDatabase(), S_OK);
    {
        SCOPED_TRACE("disconnected");
        compare(&Drop::Uncounted);
    }
    EXPECT_EQ(logins, 0);
}

} // namespace
