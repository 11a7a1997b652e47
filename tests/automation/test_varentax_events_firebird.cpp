// The controls that talk to a database, in process, on embedded Firebird 3: the live reader control over its own
// connection, the runner control's events over a script with one failing statement, and the stop flag in a live
// read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Options.h"
#include "engine/model/Objs.h"
#include "live/IBDBExtract.h"
#include "live/IBSQLExec.h"
#include "tests/automation/VarentaxRig.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/Golden.h"

namespace {

using namespace varentax;
using namespace vxtest;

// Directory of the golden files, fixed at build time; the runner test compares its normalised
// event log against a file in it.
const std::string kGolden = KT_GOLDEN_DIR;

// Schema of every sandbox database: two tables, one named by a quoted word, one column in WIN1251,
// and a table comment with a doubled quote. The live tests expect exactly these two tables back,
// listed as ORDERS then TYPE.
const char* const kFixture = "CREATE TABLE \"TYPE\" (ID INTEGER NOT NULL, \"KEY\" VARCHAR(20));\n"
                             "CREATE TABLE ORDERS (ID INTEGER, NOTE VARCHAR(40) CHARACTER SET WIN1251);\n"
                             "COMMENT ON TABLE ORDERS IS 'it''s \"ours\"';\n";

// Creates a fresh database named Name in the shared sandbox with dialect 3, UTF8 and page size
// 8192, loads the fixture schema, and returns its path. LiveReaderControl reads these same three
// values back from the connection.
std::string Fixture(const std::string& Name) {
    vtest::FirebirdSandbox& fb = vtest::FirebirdSandbox::Get();
    return fb.CreateDatabase(Name, 3, "UTF8", 8192, kFixture);
}

// Copies the table names of a collection into a vector, in the collection's own order, reading
// each item by index through Item. An empty collection gives an empty vector.
std::vector<std::string> Tables(ICustomObjs* Objs) {
    kt::ComPtr<IktReadonlyStrings> list;
    Objs->get_Tbl(list.Receive());
    std::int32_t count = 0;
    list->get_Count(&count);
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < count; ++i) {
        kt::OleVariant item;
        // The index goes in as a 4-byte integer variant and each item comes back as a BSTR
        // variant, which is converted to a std::string.
        list->Item(kt::OleVariant::I4(i).Get(), &item.Get());
        names.push_back(kt::FromBstr(item.Get().bstrVal));
    }
    return names;
}

// A standard wiring plus a live reader control D that fills the master structure, with a recorder
// DS on D's events. The target is still filled by the script reader ET, and the tool writes into
// the runner X.
struct LiveWiring {
    Wiring W;
    // The live reader is created as a member, before the constructor body runs, so the body can
    // link it.
    kt::ComPtr<IIBDBExtractControl> D = Create<IIBDBExtractControl>(CLSID_IBDBExtract, IID_IIBDBExtractControl);
    Recorder DS{IID_IIBDBExtractEvents};

    // D fills the master M, ET fills the target T, and the tool compares M against T into X. DS is
    // connected last, so every event the tests cause is recorded.
    LiveWiring() {
        D->put_DBStructure(W.M.Get());
        W.ET->put_DBStructure(W.T.Get());
        W.V->put_DBStructureMaster(W.M.Get());
        W.V->put_DBStructureTarget(W.T.Get());
        W.V->put_SQLExec(W.X.Get());
        DS.Connect(D.Get());
    }
    // Fetches the master's collection again on each call, so a test always sees the collection as
    // it stands after the latest read.
    kt::ComPtr<ICustomObjs> Master() {
        kt::ComPtr<ICustomObjs> objs;
        W.M->get_Obj(objs.Receive());
        return objs;
    }
};

TEST(VarentaxFirebird, LiveReaderControl) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string path = Fixture("live.fdb");
    {
        LiveWiring w;
        // The call only connects. Reading happens in ExtractDatabase, and the last argument is the
        // connection's character set.
        ASSERT_EQ(w.D->ConnectToDatabase(Bstr(path), Bstr("SYSDBA"), Bstr(""), Bstr(""), Bstr("UTF8")), S_OK);
        ASSERT_EQ(w.D->ExtractDatabase(), S_OK);
        // Of(1) gives the texts of the events with id 1; a clean read must send none.
        EXPECT_TRUE(w.DS.Of(1).empty());
        kt::ComPtr<ICustomObjs> objs = w.Master();
        std::int32_t pageSize = 0, dialect = 0, ods = 0;
        objs->get_PageSize(&pageSize);
        objs->get_SqlDialect(&dialect);
        objs->get_ODSMajorVersion(&ods);
        EXPECT_EQ(pageSize, 8192);
        EXPECT_EQ(dialect, 3);
        // Firebird 3 writes on-disk structure 12, so this shows the values come from the live file
        // and not from defaults.
        EXPECT_EQ(ods, 12);
        // The expected order is ORDERS, TYPE, which is not the fixture's creation order.
        EXPECT_EQ(Tables(objs.Get()), (std::vector<std::string>{"ORDERS", "TYPE"}));
        // The connection stays open: a second read reads again.
        auto* db = EngineOf<varenta::TIBDBExtract>(w.D.Get())->Database();
        // Reaches the engine behind the control, so the connection itself can be checked and not
        // just the call's result.
        ASSERT_NE(db, nullptr);
        EXPECT_TRUE(db->Connected());
        // Reading again on the same open connection replaces the collection: still two tables, not
        // four.
        ASSERT_EQ(w.D->ExtractDatabase(), S_OK);
        EXPECT_EQ(Tables(w.Master().Get()).size(), 2u);
        EXPECT_TRUE(db->Connected());
        // A second connect keeps the first.
        EXPECT_TRUE(FAILED(w.D->ConnectToDatabase(Bstr(path), Bstr("SYSDBA"), Bstr(""), Bstr(""), Bstr("UTF8"))));
        // This is the engine's refusal text. After it, the first connection's state and database
        // name are unchanged.
        EXPECT_EQ(ErrorText(), "Cannot perform operation -- DB is currently open.");
        EXPECT_TRUE(db->Connected());
        EXPECT_EQ(db->DBName(), path);

        // Compared as master with an empty script: the texts' set is the connection's.
        vtest::TempDir dir("vx-live-");
        // The target script holds only a dialect statement, so the comparison runs the full master
        // against an empty target.
        WriteFile(dir.path() + "/t.sql", "SET SQL DIALECT 3;\n");
        w.W.ET->put_ScriptFileName(Bstr(dir.path() + "/t.sql"));
        // ET reads this file into the target structure T before the tool compares.
        ASSERT_EQ(w.W.ET->ExtractDatabase(), S_OK);
        ASSERT_EQ(w.W.V->CompareDatabases(), S_OK);
        kt::ComPtr<IktReadonlyStrings> script;
        // GetScript with true returns the update script. Its text must name the live connection's
        // set, UTF8, in a SET NAMES line.
        ASSERT_EQ(w.W.X->GetScript(VARIANT_TRUE, script.Receive()), S_OK);
        BSTR text = nullptr;
        script->get_Text(&text);
        const std::string written = Take(text);
        EXPECT_NE(written.find("SET NAMES UTF8;"), std::string::npos) << written;
        BSTR charset = nullptr;
        // After the comparison, the runner's DbCharSet holds that same set.
        ASSERT_EQ(w.W.X->get_DbCharSet(&charset), S_OK);
        EXPECT_EQ(Take(charset), "UTF8");

        // Disconnecting must leave the file usable by another client: isql's query on it has to
        // exit with code 0.
        ASSERT_EQ(w.D->DisconnectFromDatabase(), S_OK);
        EXPECT_FALSE(db->Connected());
        const vtest::ProcessResult isql =
            vtest::FirebirdSandbox::Get().RunIsql(path, "SELECT COUNT(*) FROM \"TYPE\";\n");
        EXPECT_EQ(isql.exitCode, 0) << isql.err;

        // A missing file: the call fails with the data-access text, and no event.
        w.DS.Events.clear();
        EXPECT_TRUE(
            FAILED(w.D->ConnectToDatabase(Bstr(path + ".none"), Bstr("SYSDBA"), Bstr(""), Bstr(""), Bstr("UTF8"))));
        const std::string error = ErrorText();
        // The error text includes the missing file's name.
        EXPECT_NE(error.find(".none"), std::string::npos) << error;
        EXPECT_TRUE(w.DS.Events.empty());
    }
}

TEST(VarentaxFirebird, RunnerEventsOverOneFailingStatement) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string path = Fixture("run.fdb");
    {
        Wiring w;
        // Only the runner link is made and no structures are read, so the statements added below
        // are the whole script.
        w.V->put_SQLExec(w.X.Get());
        Recorder sink(IID_IIBSQLExecEvents);
        ASSERT_EQ(sink.Connect(w.X.Get()), S_OK);
        // The connect statement is added first, so running the script opens the database. It is
        // statement 0 in the event indices.
        ASSERT_EQ(w.X->AddConnect(Bstr("CONNECT '" + path + "' USER 'SYSDBA' PASSWORD 'masterkey'")), S_OK);
        kt::ComPtr<IStatement> st;
        // Creates a table the fixture doesn't have, so it is expected to succeed as statement 1.
        ASSERT_EQ(w.X->Add(Bstr("CREATE TABLE NEW_ONE (ID INTEGER)"), stStatement, Bstr("NEW_ONE"), dboTable, odbCreate,
                           Bstr(""), Bstr(""), st.Receive()),
                  S_OK);
        // TYPE already exists in the fixture, so this create, statement 2, fails on the server and
        // is the run's one error.
        ASSERT_EQ(w.X->Add(Bstr("CREATE TABLE \"TYPE\" (ID INTEGER)"), stStatement, Bstr("TYPE"), dboTable, odbCreate,
                           Bstr(""), Bstr(""), st.Receive()),
                  S_OK);
        VARIANT_BOOL ok = VARIANT_TRUE;
        // The call itself returns S_OK. The failure shows only in the out flag, the Errors count
        // and the events.
        ASSERT_EQ(w.X->ExecuteScript(&ok), S_OK);
        EXPECT_EQ(ok, VARIANT_FALSE);
        std::int32_t errors = 0;
        w.X->get_Errors(&errors);
        EXPECT_EQ(errors, 1);
        ASSERT_FALSE(sink.Events.empty());
        // The last event, id 4, is the summary and carries the error count.
        EXPECT_EQ(sink.Events.back(), "4:< Script executed: 1 errors... >");
        // Of(3) gives the failure texts; there is exactly one, and it names TYPE.
        const std::vector<std::string> failures = sink.Of(3);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find("TYPE"), std::string::npos) << failures[0];
        // Each statement between its before and after events, in list order.
        std::vector<std::string> order;
        for (const std::string& e : sink.Events)
            if (e[0] == '1' || e[0] == '2') order.push_back(e);
        EXPECT_EQ(order, (std::vector<std::string>{"2:0", "1:0", "2:1", "1:1", "2:2", "1:2"}));
        // The whole log is normalised before the golden comparison so the file doesn't depend on
        // the machine. The sandbox path becomes <db>, failure texts are blanked, newlines become |
        // and carriage returns are dropped.
        std::string events;
        for (const std::string& e : sink.Events) {
            std::string line = e;
            // Each pass searches again from the start and replaces one occurrence of the path,
            // until none is left.
            for (std::size_t at = line.find(path); at != std::string::npos; at = line.find(path))
                line.replace(at, path.size(), "<db>");
            // The server's text of the failure is the server's: only its presence is golden.
            if (line.rfind("3:", 0) == 0) line = "3:<server error>";
            std::replace(line.begin(), line.end(), '\n', '|');
            line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
            events += line + "\n";
        }
        // CompareGolden returns an empty string when the normalised log matches the golden file.
        EXPECT_EQ(vtest::CompareGolden(kGolden + "/varentax-runner.events", events), "");
    }
}

TEST(VarentaxFirebird, StopFlagEndsALiveRead) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string path = Fixture("stop.fdb");
    {
        LiveWiring w;
        ASSERT_EQ(w.D->ConnectToDatabase(Bstr(path), Bstr("SYSDBA"), Bstr(""), Bstr(""), Bstr("UTF8")), S_OK);
        // The stop flag is raised before the read starts. Setting it to 1 and back to 0 both
        // return 0.
        ASSERT_EQ(vx::SetStopProcessing(1), 0);
        // A stopped read still returns S_OK. The stop shows only as an 'Extraction stopped' event
        // with id 3.
        ASSERT_EQ(w.D->ExtractDatabase(), S_OK);
        // The flag is a process-wide setting, so it is cleared at once; otherwise later reads here
        // and in other tests would stop too.
        ASSERT_EQ(vx::SetStopProcessing(0), 0);
        const std::vector<std::string> log = w.DS.Of(3);
        EXPECT_NE(std::find(log.begin(), log.end(), "Extraction stopped"), log.end());
        kt::ComPtr<ICustomObjs> objs = w.Master();
        // No table was read, yet the collection already carries the connection's character set,
        // UTF8.
        EXPECT_TRUE(Tables(objs.Get()).empty());
        BSTR charset = nullptr;
        objs->get_DbCharSet(&charset);
        EXPECT_EQ(Take(charset), "UTF8");
        // With the flag cleared, a read on the same connection gets both tables.
        ASSERT_EQ(w.D->ExtractDatabase(), S_OK);
        EXPECT_EQ(Tables(w.Master().Get()).size(), 2u);
    }
}

} // namespace

namespace {

// Adapts the host hook's C callback, which takes a context pointer, to a std::function. If Call is
// empty, a pump does nothing.
struct PumpProbe {
    std::function<void()> Call;
    static void Pump(void* ctx) {
        auto* probe = static_cast<PumpProbe*>(ctx);
        if (probe->Call) probe->Call();
    }
};

// The live reader pumps messages while it reads: the host's pump hook may read, not free.
TEST(VarentaxFirebird, PumpHookMayReadButNotFree) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string path = Fixture("pump.fdb");
    {
        LiveWiring w;
        ASSERT_EQ(w.D->ConnectToDatabase(Bstr(path), Bstr("SYSDBA"), Bstr(""), Bstr(""), Bstr("UTF8")), S_OK);
        PumpProbe probe;
        std::vector<std::string> seen;
        // Acts only on the first pump: once seen holds entries, later pumps return at once and add
        // nothing.
        probe.Call = [&] {
            if (!seen.empty()) return;
            // While the read is running, Clear on the master and Disconnect on the reader are
            // expected to be refused with the busy text, and reading a property is expected to be
            // allowed.
            seen.push_back(w.W.M->Clear() == S_OK ? "Clear allowed" : "Clear: " + ErrorText());
            seen.push_back(w.D->DisconnectFromDatabase() == S_OK ? "Disconnect allowed" : "Disconnect: " + ErrorText());
            BSTR name = nullptr;
            seen.push_back(w.D->get_ScriptFileName(&name) == S_OK ? "read allowed" : "read refused");
            ktSysFreeString(name);
        };
        // The probe goes in as the context that Pump casts back. Only the pump slot is filled; the
        // other two function slots are null.
        ktHostHooks hooks{&probe, nullptr, &PumpProbe::Pump, nullptr};
        ktSetHostHooks(&hooks);
        EXPECT_EQ(w.D->ExtractDatabase(), S_OK);
        // The hooks are removed right after the read, so nothing pumps into the probe once it is
        // out of scope.
        ktSetHostHooks(nullptr);
        const std::string busy = "Operation not allowed while the library is busy";
        EXPECT_EQ(seen, (std::vector<std::string>{"Clear: " + busy, "Disconnect: " + busy, "read allowed"}));
        // The refused calls changed nothing: the read still finished with both tables.
        EXPECT_EQ(Tables(w.Master().Get()).size(), 2u);
    }
}

} // namespace
