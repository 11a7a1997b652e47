// The control library as a host sees it: libvarentax.so loaded through the runtime, the host sequence through
// the function table and by name, the two settings exports, and the controls released in any order with the
// library unloading afterwards.
#define VXTEST_HOST
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "live/IBSQLExec.h"
#include "parsers/ScriptExtract.h"
#include "platform/system.h"
#include "tests/automation/EngineScript.h"
#include "tests/automation/VarentaxRig.h"
#include "tests/support/TempDir.h"

namespace {

using namespace varentax;
using namespace vxtest;

// Path of the control library, fixed at build time. Loaded and Export look it up.
const std::string kLibrary = KT_VARENTAX;
const std::string kExamples = VARENTA_EXAMPLES;

// Tells whether the library is in the process now, without loading it. The handle the lookup
// returns is freed again at once, so the check itself does not keep the library loaded.
bool Loaded() {
    void* handle = plat::LoadLibraryNoLoad(kLibrary);
    if (handle) plat::FreeLibrary(handle);
    return handle != nullptr;
}

// A function the loaded library exports, resolved once (nullptr when not loaded).
template <class F> F Export(const char* Name) {
    // A null handle means the library is not loaded, and the result is then nullptr.
    void* handle = plat::LoadLibraryNoLoad(kLibrary);
    if (!handle) return nullptr;
    auto f = reinterpret_cast<F>(plat::GetProcAddress(handle, Name));
    // The handle is released before returning, so the function pointer stays valid only while
    // something else keeps the library loaded. Callers hold a Wiring for that.
    plat::FreeLibrary(handle);
    return f;
}

// Each test starts the runtime without a registry and has controls made from the library file.
// TearDown frees unused libraries and expects the library gone, so any reference a test leaks
// fails that test.
class VarentaxHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ktComInitializeNoRegistry(), S_OK);
        // Rig setting that makes Create get its class objects from the library.
        ClassObjectSource = FromLibrary;
    }
    void TearDown() override {
        // Runs after the test body's controls are released. The library must then be unloaded
        // before the runtime is shut down.
        ktCoFreeUnusedLibraries();
        EXPECT_FALSE(Loaded());
        ktComUninitialize();
    }
};

TEST_F(VarentaxHost, HostSequenceThroughTheFunctionTable) {
    std::string metadata;
    // EngineScript runs the engines directly on the two example scripts. It returns the expected
    // update script and fills metadata with the master's creation script; the control results
    // below must match both.
    const std::string expected = EngineScript(kExamples + "/master.sql", kExamples + "/target.sql", &metadata);
    // Guards against an empty expectation: both texts must hold real table statements.
    ASSERT_NE(expected.find("CREATE TABLE"), std::string::npos);
    ASSERT_NE(metadata.find("CREATE TABLE CUSTOMER"), std::string::npos);
    {
        Wiring w;
        w.Link(kExamples + "/master.sql", kExamples + "/target.sql");
        w.Compare();
        kt::ComPtr<IktReadonlyStrings> script;
        ASSERT_EQ(w.X->GetScript(VARIANT_TRUE, script.Receive()), S_OK);
        BSTR text = nullptr;
        ASSERT_EQ(script->get_Text(&text), S_OK);
        // The control's text lacks the final line break that the engine's output ends with, so
        // CRLF is added before comparing.
        EXPECT_EQ(Take(text) + "\r\n", expected);
        // The master's creation script.
        kt::ComPtr<ICustomObjs> objs;
        ASSERT_EQ(w.M->get_Obj(objs.Receive()), S_OK);
        // ExtractMetadata fills the collection's MetaData list, which is read next.
        ASSERT_EQ(objs->ExtractMetadata(), S_OK);
        kt::ComPtr<IktReadonlyStrings> created;
        ASSERT_EQ(objs->get_MetaData(created.Receive()), S_OK);
        ASSERT_EQ(created->get_Text(&text), S_OK);
        EXPECT_EQ(Take(text) + "\r\n", metadata);
        // A read that fails still succeeds: the reason is an error event.
        w.ET->put_ScriptFileName(Bstr(kExamples + "/none.sql"));
        EXPECT_EQ(w.ET->ExtractDatabase(), S_OK);
    }
}

TEST_F(VarentaxHost, HostSequenceByNamesOnly) {
    const std::string expected = EngineScript(kExamples + "/master.sql", kExamples + "/target.sql");
    {
        // Each control is asked only for IDispatch, so all the linking and calls below go through
        // names.
        auto make = [](const CLSID& Clsid) { return Create<IDispatch>(Clsid, IID_IDispatch); };
        kt::ComPtr<IDispatch> v = make(CLSID_Varenta), m = make(CLSID_DBStructure), t = make(CLSID_DBStructure),
                              em = make(CLSID_IBScriptExtract), et = make(CLSID_IBScriptExtract),
                              x = make(CLSID_IBSQLExec);
        ASSERT_TRUE(v && m && t && em && et && x);
        auto obj = [](IDispatch* d) { return kt::OleVariant::Dispatch(d); };
        // These are the links a wiring makes, set here by property name: each reader to its
        // structure, and the tool to both structures and to the runner.
        ASSERT_EQ(PutByName(em.Get(), "DBStructure", obj(m.Get())), S_OK);
        ASSERT_EQ(PutByName(et.Get(), "DBStructure", obj(t.Get())), S_OK);
        ASSERT_EQ(PutByName(v.Get(), "DBStructureMaster", obj(m.Get())), S_OK);
        ASSERT_EQ(PutByName(v.Get(), "DBStructureTarget", obj(t.Get())), S_OK);
        ASSERT_EQ(PutByName(v.Get(), "SQLExec", obj(x.Get())), S_OK);
        ASSERT_EQ(PutByName(em.Get(), "ScriptFileName", kt::OleVariant::Text(kExamples + "/master.sql")), S_OK);
        ASSERT_EQ(PutByName(et.Get(), "ScriptFileName", kt::OleVariant::Text(kExamples + "/target.sql")), S_OK);
        ASSERT_EQ(CallByName(em.Get(), "ExtractDatabase", {}), S_OK);
        ASSERT_EQ(CallByName(et.Get(), "ExtractDatabase", {}), S_OK);
        ASSERT_EQ(CallByName(v.Get(), "CompareDatabases", {}), S_OK);
        kt::OleVariant lines;
        // GetScript with true returns the line list as a dispatch variant. Its Text is then read
        // by name as a BSTR.
        ASSERT_EQ(CallByName(x.Get(), "GetScript", {kt::OleVariant::Bool(true)}, &lines), S_OK);
        ASSERT_EQ(lines.Type(), VT_DISPATCH);
        kt::OleVariant text;
        ASSERT_EQ(GetByName(lines.Get().pdispVal, "Text", text), S_OK);
        ASSERT_EQ(text.Type(), VT_BSTR);
        EXPECT_EQ(kt::FromBstr(text.Get().bstrVal) + "\r\n", expected);
        kt::OleVariant linked;
        ASSERT_EQ(GetByName(v.Get(), "SQLExec", linked), S_OK);
        // Reading SQLExec back by name gives the very object that was set.
        EXPECT_EQ(linked.Get().pdispVal, x.Get());
    }
}

// The update script read through the controls converts back to the very bytes the engines write: a description
// in a script that declares no character set keeps a byte that is no UTF-8, one in UTF8 its character.
TEST_F(VarentaxHost, ScriptThroughTheControlsKeepsTheEngineBytes) {
    struct Case {
        const char* Names;
        std::string Comment;
    };
    vtest::TempDir dir("vx-bytes-");
    WriteFile(dir.path() + "/t.sql", "CREATE TABLE T1 (ID INTEGER);\n");
    // Two cases. With no SET NAMES the comment holds a lone 0xE9 byte; with UTF8 it holds the
    // two-byte UTF-8 form. In each case the control's script must equal the engine's byte for
    // byte.
    for (const Case& c : {Case{"", "caf\xE9"}, Case{"SET NAMES UTF8;\n", "caf\xC3\xA9"}}) {
        const std::string master = dir.path() + "/m.sql";
        // The target's T1 has no comment, so the update script must carry the master's comment,
        // quote doubled.
        WriteFile(master, std::string(c.Names) + "CREATE TABLE T1 (ID INTEGER);\nCOMMENT ON TABLE T1 IS 'it''s " +
                              c.Comment + "';\n");
        const std::string expected = EngineScript(master, dir.path() + "/t.sql");
        // First shows that the engine's own script keeps the comment bytes unchanged, so the
        // control is compared against a known-good text.
        ASSERT_NE(expected.find("it''s " + c.Comment), std::string::npos) << expected;
        // A fresh wiring per case, so nothing from the first case's read carries over.
        Wiring w;
        w.Link(master, dir.path() + "/t.sql");
        w.Compare();
        kt::ComPtr<IktReadonlyStrings> script;
        ASSERT_EQ(w.X->GetScript(VARIANT_TRUE, script.Receive()), S_OK);
        BSTR text = nullptr;
        ASSERT_EQ(script->get_Text(&text), S_OK);
        EXPECT_EQ(Take(text) + "\r\n", expected) << c.Comment;
    }
}

TEST_F(VarentaxHost, DescriptionSQLFollowsTheServerVersion) {
    {
        Wiring w;
        // Links the controls without reading any script. Only the runner's list and the server
        // options matter here.
        w.Link();
        kt::ComPtr<IIBServerOptions> options;
        ASSERT_EQ(w.V->get_IBServerOptions(options.Receive()), S_OK);
        // Set once before the loop; only the server version changes between the two passes.
        ASSERT_EQ(w.V->put_DatabaseType(dbInterBase), S_OK);
        // AddDescription appends to the runner's list, so the last statement is the description
        // read below.
        ASSERT_EQ(w.X->AddDescription(Bstr("it's \"new\""), dboTable, Bstr("TYPE"), Bstr("")), S_OK);
        std::int32_t count = 0;
        w.X->get_StatementsCount(&count);
        ASSERT_GT(count, 0);
        kt::ComPtr<IStatement> st;
        ASSERT_EQ(w.X->Statements(count - 1, st.Receive()), S_OK);
        struct Case {
            EIBSQLServerVersionType Version;
            const char* Starts;
        };
        // Version 2.x must give DESCRIBE TABLE and 3.x COMMENT ON TABLE. Both quote the text with
        // the single quote doubled and the double quotes kept.
        for (const Case& c : {Case{st_FireBird_2x, "DESCRIBE TABLE "}, Case{st_FireBird_3x, "COMMENT ON TABLE "}}) {
            ASSERT_EQ(options->put_SQLServerVersion(c.Version), S_OK);
            ASSERT_EQ(options->put_UpdateDescriptionMode(udDescribe), S_OK);
            BSTR sql = nullptr;
            ASSERT_EQ(w.X->DescriptionSQL(st.Get(), &sql), S_OK);
            const std::string text = Take(sql);
            // rfind from position 0 returns 0 only when the text starts with the expected prefix.
            EXPECT_EQ(text.rfind(c.Starts, 0), 0u) << text;
            EXPECT_NE(text.find("'it''s \"new\"'"), std::string::npos) << text;
        }
    }
}

using TSetter = int (*)(int);
// Set to the export once the library is loaded. The signal handler calls it, so it must be
// assigned before the handler is installed.
TSetter stopProcessing = nullptr;

// SIGINT handler: raises the stop flag through the library's export.
void OnInterrupt(int) {
    stopProcessing(1);
}

TEST_F(VarentaxHost, StopAndDefaultDialectExports) {
    vtest::TempDir dir("vx-exports-");
    // Three tables, so a stop after the first leaves a partial read that can be seen: 1 table
    // instead of 3.
    WriteFile(dir.path() + "/m.sql", "CREATE TABLE T1 (ID INTEGER);\nCREATE TABLE T2 (ID INTEGER);\n"
                                     "CREATE TABLE T3 (ID INTEGER);\n");
    // A script that declares dialect 1 itself, to show that the file's own dialect wins over the
    // default.
    WriteFile(dir.path() + "/d1.sql", "SET SQL DIALECT 1;\nCREATE TABLE T1 (ID INTEGER);\n");
    {
        Wiring w; // loads the library
        // Resolved only after the wiring loaded the library; Export returns nullptr otherwise.
        stopProcessing = Export<TSetter>("VxSetStopProcessing");
        auto dialect = Export<TSetter>("VxSetDefaultScriptDialect");
        ASSERT_NE(stopProcessing, nullptr);
        ASSERT_NE(dialect, nullptr);
        w.Link(dir.path() + "/m.sql", dir.path() + "/m.sql");
        auto tables = [&w] {
            kt::ComPtr<ICustomObjs> objs;
            w.M->get_Obj(objs.Receive());
            kt::ComPtr<IktReadonlyStrings> list;
            objs->get_Tbl(list.Receive());
            std::int32_t count = 0;
            list->get_Count(&count);
            return count;
        };
        // Starts at -1, so a failed read can't pass for dialect 0.
        auto sqlDialect = [&w] {
            kt::ComPtr<ICustomObjs> objs;
            w.M->get_Obj(objs.Receive());
            std::int32_t d = -1;
            objs->get_SqlDialect(&d);
            return d;
        };
        // Stopped from a signal handler while the first table is read: the read ends after that statement.
        Recorder sink(IID_IIBScriptExtractEvents);
        ASSERT_EQ(sink.Connect(w.EM.Get()), S_OK);
        // When the id-3 event 'Table: T1' arrives, raise delivers SIGINT synchronously, inside the
        // read. The flag is therefore set while the script is being read, just after T1.
        sink.OnCall = [](DISPID Id, const DISPPARAMS& P) {
            if (Id == 3 && kt::ArgBstr(P, 0) == "Table: T1") std::raise(SIGINT);
        };
        // The previous handler is restored right after the read, so SIGINT handling outside this
        // test is unchanged.
        auto previous = std::signal(SIGINT, OnInterrupt);
        EXPECT_EQ(w.EM->ExtractDatabase(), S_OK);
        std::signal(SIGINT, previous);
        sink.OnCall = nullptr;
        // Only T1 was read before the stop took effect.
        EXPECT_EQ(tables(), 1);
        // Clearing the flag returns 0, and the next read gets all three tables.
        EXPECT_EQ(stopProcessing(0), 0);
        EXPECT_EQ(w.EM->ExtractDatabase(), S_OK);
        EXPECT_EQ(tables(), 3);
        // Values other than 0 and 1 are refused: 5 returns -1.
        EXPECT_EQ(stopProcessing(5), -1);

        // With default 3, a script that declares no dialect reports 3.
        EXPECT_EQ(dialect(3), 0);
        EXPECT_EQ(w.EM->ExtractDatabase(), S_OK);
        EXPECT_EQ(sqlDialect(), 3);
        // 4 is refused with -1, and the default stays 3.
        EXPECT_EQ(dialect(4), -1);
        EXPECT_EQ(w.EM->ExtractDatabase(), S_OK);
        EXPECT_EQ(sqlDialect(), 3);
        w.EM->put_ScriptFileName(Bstr(dir.path() + "/d1.sql"));
        EXPECT_EQ(w.EM->ExtractDatabase(), S_OK);
        EXPECT_EQ(sqlDialect(), 1);
        // Back to default 0; m.sql, which declares nothing, then reports 0.
        EXPECT_EQ(dialect(0), 0);
        w.EM->put_ScriptFileName(Bstr(dir.path() + "/m.sql"));
        EXPECT_EQ(w.EM->ExtractDatabase(), S_OK);
        EXPECT_EQ(sqlDialect(), 0);
    }
}

// The seven controls of a linked, compared wiring and some of their wrappers, released in the order given.
TEST_F(VarentaxHost, ReleasedInAnyOrderTheLibraryUnloads) {
    // Four release orders: tools first, wrappers first, and two mixed orders. Each one names all
    // fourteen held objects.
    const std::vector<std::vector<std::string>> orders = {
        {"V", "M", "T", "EM", "ET", "X", "D", "S", "Y", "objs", "table", "statement", "options", "lines"},
        {"objs", "table", "statement", "options", "lines", "X", "ET", "EM", "T", "M", "V", "D", "S", "Y"},
        {"M", "table", "V", "statement", "X", "objs", "T", "EM", "lines", "ET", "options", "D", "Y", "S"},
        {"table", "objs", "M", "T", "statement", "X", "V", "options", "ET", "EM", "Y", "S", "D", "lines"},
    };
    vtest::TempDir dir("vx-lifetime-");
    WriteFile(dir.path() + "/m.sql", "CREATE TABLE T1 (ID INTEGER);\nCREATE TABLE T2 (ID INTEGER);\n");
    WriteFile(dir.path() + "/t.sql", "CREATE TABLE T1 (ID INTEGER);\n");
    for (const auto& order : orders) {
        {
            Wiring w;
            w.Link(dir.path() + "/m.sql", dir.path() + "/t.sql");
            w.Compare();
            // Holds one more reference to each object under its name. Once the wiring and the
            // local pointers are dropped, only the order loop decides what is released when.
            std::map<std::string, kt::ComPtr<IUnknown>> held;
            auto hold = [&held](const char* Name, IUnknown* Object) { held[Name] = kt::ComPtr<IUnknown>(Object); };
            hold("V", w.V.Get());
            hold("M", w.M.Get());
            hold("T", w.T.Get());
            hold("EM", w.EM.Get());
            hold("ET", w.ET.Get());
            hold("X", w.X.Get());
            // D, S and Y are created only to be held; the held reference outlives the temporary
            // that created it.
            hold("D", Create<IUnknown>(CLSID_IBDBExtract, IID_IUnknown).Get());
            hold("S", Create<IUnknown>(CLSID_SAWScriptExtract, IID_IUnknown).Get());
            hold("Y", Create<IUnknown>(CLSID_MySQLScriptExtract, IID_IUnknown).Get());
            kt::ComPtr<ICustomObjs> objs;
            w.M->get_Obj(objs.Receive());
            hold("objs", objs.Get());
            kt::ComPtr<IObjs> full = objs.As<IObjs>(IID_IObjs);
            kt::ComPtr<IDbObj> table;
            // T2 exists only in the master, which makes it a table wrapper reached through the
            // full collection interface.
            full->Tables(Bstr("T2"), table.Receive());
            hold("table", table.Get());
            kt::ComPtr<IStatement> statement;
            w.X->Statements(0, statement.Receive());
            hold("statement", statement.Get());
            kt::ComPtr<IIBServerOptions> options;
            w.V->get_IBServerOptions(options.Receive());
            hold("options", options.Get());
            kt::ComPtr<IktReadonlyStrings> lines;
            w.V->get_WrnScript(lines.Receive());
            hold("lines", lines.Get());
            w.Release();
            objs = nullptr;
            full = nullptr;
            table = nullptr;
            statement = nullptr;
            options = nullptr;
            lines = nullptr;
            // The sizes match and at() finds every name, so each held object is released exactly
            // once, in the given order.
            ASSERT_EQ(held.size(), order.size());
            for (const std::string& name : order) held.at(name) = nullptr;
        }
        // With every object gone, DllCanUnloadNow must report S_OK: no object or lock is left.
        auto canUnload = Export<HRESULT (*)()>("DllCanUnloadNow");
        ASSERT_NE(canUnload, nullptr);
        EXPECT_EQ(canUnload(), S_OK);
    }
}

// A host that ends without unloading the library: the C++ runtime's exit handlers run before the module's own
// end, which must still find the server it clears.
TEST_F(VarentaxHost, AProcessMayEndWithTheLibraryLoaded) {
    vtest::TempDir dir("vx-exit-");
    WriteFile(dir.path() + "/m.sql", "CREATE TABLE T1 (ID INTEGER);\n");
    WriteFile(dir.path() + "/t.sql", "CREATE TABLE T2 (ID INTEGER);\n");
    // Stdio buffers are flushed before fork, so the child doesn't write the parent's pending
    // output a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child wires, compares and releases, then exits with the library still loaded. It returns
    // 2 if the library isn't loaded, because then the case under test didn't occur.
    if (child == 0) {
        {
            Wiring w;
            w.Link(dir.path() + "/m.sql", dir.path() + "/t.sql");
            w.Compare();
            w.Release();
        }
        // std::exit runs the runtime's exit handlers while the library is still loaded. A crash
        // there reaches the parent as a signal.
        std::exit(Loaded() ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // If the child ended by a signal, the signal's number is reported.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
