// The event bridges in process: what each control's sink receives, in order, against golden lists; where error
// texts go without a sink; the statement-add answer; the busy refusal of members called back from a sink; and
// sinks that fail, throw or release the firing control.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/script/SQLExec.h"
#include "live/IBSQLExec.h"
#include "parsers/ScriptExtract.h"
#include "tests/automation/SelfEndingSink.h"
#include "tests/automation/VarentaxRig.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

namespace {

using namespace varentax;
using namespace vxtest;

// Both golden event files are looked up under this directory, and CompareGolden reports an empty
// string when the text matches.
const std::string kGolden = KT_GOLDEN_DIR;

// The master has five lines, so the read reports progress (0, 5) and then once per line, six
// events in all. The grant line is what lands in the comparison control's log.
const char* const kThreeTables = "SET SQL DIALECT 3;\n"
                                 "CREATE TABLE T1 (ID INTEGER NOT NULL, NAME VARCHAR(20));\n"
                                 "CREATE TABLE T2 (ID INTEGER);\n"
                                 "CREATE TABLE T3 (ID INTEGER);\n"
                                 "GRANT SELECT ON T1 TO PUBLIC;\n";
// The target holds only T1, and with one column fewer, so the comparison has tables and a column
// to add.
const char* const kOneTable = "SET SQL DIALECT 3;\nCREATE TABLE T1 (ID INTEGER NOT NULL);\n";

// Replaces every occurrence. The next search starts after the inserted text, so a With that
// contains What is not replaced again: Replace("a\nb", "\n", "\\n") gives "a\\nb", and the search
// then resumes at index 3.
std::string Replace(std::string Text, const std::string& What, const std::string& With) {
    for (std::size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + With.size()))
        Text.replace(at, What.size(), With);
    return Text;
}

// Gives one line per event so goldens stay stable: the temp directory is replaced by "<dir>"
// first, then CR and LF are escaped, so an event with "\r\n" in it still takes up one golden line.
std::string Lines(const std::vector<std::string>& Events, const std::string& Dir) {
    std::string out;
    for (const std::string& e : Events)
        out += Replace(Replace(Replace(e, Dir, "<dir>"), "\r", "\\r"), "\n", "\\n") + "\n";
    return out;
}

// The message boxes shown through the runtime's host hook while it lives.
class BoxHook {
public:
    // Only the message-box hook is set, with this object as its context. The destructor clears
    // every hook, so two BoxHooks must not live at once.
    BoxHook() {
        ktHostHooks hooks{this, &BoxHook::Show, nullptr, nullptr};
        ktSetHostHooks(&hooks);
    }
    ~BoxHook() { ktSetHostHooks(nullptr); }
    std::vector<std::string> Shown;

private:
    // Narrows each UTF-16 unit to a char, so only ASCII texts come out intact; that is enough for
    // the error texts the tests compare.
    static void Show(void* ctx, const char16_t* text) {
        std::string s;
        for (; *text; ++text) s += static_cast<char>(*text);
        static_cast<BoxHook*>(ctx)->Shown.push_back(s);
    }
};

// Each world has its own temp directory with m.sql and t.sql, linked through one Wiring. Members
// are destroyed in reverse order, so the recorders and the controls go before the directory is
// removed.
struct EventWorld {
    vtest::TempDir Dir{"vx-events-"};
    Wiring W;
    Recorder V{IID_IVarentaEvents}, EM{IID_IIBScriptExtractEvents}, ET{IID_IIBScriptExtractEvents},
        X{IID_IIBSQLExecEvents};

    // With Sinks false no recorder is connected, so a test can attach only the sinks it wants, or
    // none.
    EventWorld(const std::string& Master = kThreeTables, const std::string& Target = kOneTable, bool Sinks = true) {
        WriteFile(Dir.path() + "/m.sql", Master);
        WriteFile(Dir.path() + "/t.sql", Target);
        W.Link(Dir.path() + "/m.sql", Dir.path() + "/t.sql");
        if (!Sinks) return;
        V.Connect(W.V.Get());
        EM.Connect(W.EM.Get());
        ET.Connect(W.ET.Get());
        X.Connect(W.X.Get());
    }
};

// The tables the master structure holds.
std::int32_t MasterTables(EventWorld& W) {
    // No HRESULT here is checked; a failed get_Count leaves the count at 0.
    kt::ComPtr<ICustomObjs> objs;
    W.W.M->get_Obj(objs.Receive());
    kt::ComPtr<IktReadonlyStrings> tables;
    objs->get_Tbl(tables.Receive());
    std::int32_t count = 0;
    tables->get_Count(&count);
    return count;
}

TEST(VarentaxEvents, ScriptReadAndComparisonAgainstGolden) {
    EventWorld w;
    // Only the master is read first, so its progress, log and error events can be checked before
    // the comparison adds its own.
    ASSERT_EQ(w.W.EM->ExtractDatabase(), S_OK);
    // Progress: (0, n) first, then once per line.
    const std::vector<std::string> progress = w.EM.Of(2);
    // n is the line count of kThreeTables.
    const int n = 5;
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(n + 1));
    EXPECT_EQ(progress.front(), "0|5");
    EXPECT_EQ(progress.back(), "5|5");
    const std::vector<std::string> log = w.EM.Of(3);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Parse Script...");
    EXPECT_NE(std::find(log.begin(), log.end(), "Table: T1"), log.end());
    // Event 1 is the error event; a clean script fires none.
    EXPECT_TRUE(w.EM.Of(1).empty());
    // The grant's line goes to the comparison control.
    const std::vector<std::string> toolLog = w.V.Of(3);
    EXPECT_TRUE(std::any_of(toolLog.begin(), toolLog.end(),
                            [](const std::string& l) { return l.rfind("Grant: GRANT", 0) == 0; }));
    // The target is read and the comparison run before the goldens are checked, so the comparison
    // golden also holds the events of the compare.
    ASSERT_EQ(w.W.ET->ExtractDatabase(), S_OK);
    ASSERT_EQ(w.W.V->CompareDatabases(), S_OK);
    EXPECT_EQ(vtest::CompareGolden(kGolden + "/varentax-script-reader.events", Lines(w.EM.Events, w.Dir.path())), "");
    EXPECT_EQ(vtest::CompareGolden(kGolden + "/varentax-comparison.events", Lines(w.V.Events, w.Dir.path())), "");
    EXPECT_TRUE(w.V.Of(1).empty());
}

TEST(VarentaxEvents, ReadErrorsReachTheirSinks) {
    // The missing closing parenthesis makes the master script fail to parse.
    EventWorld w("CREATE TABLE T1 (ID INTEGER;\n");
    ASSERT_EQ(w.W.EM->ExtractDatabase(), S_OK);
    // A parse error: the comparison control's error event, with the script's place.
    const std::vector<std::string> errors = w.V.Of(1);
    ASSERT_EQ(errors.size(), 1u);
    // The error text ends with the script's path, then Line:, Pos: and a final CRLF.
    const std::string tail = "\r\nScript: " + w.Dir.path() + "/m.sql Line:";
    EXPECT_NE(errors[0].find(tail), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(" Pos:"), std::string::npos);
    EXPECT_EQ(errors[0].substr(errors[0].size() - 2), "\r\n");
    // A missing file: the reader's own.
    w.W.ET->put_ScriptFileName(Bstr(w.Dir.path() + "/none.sql"));
    ASSERT_EQ(w.W.ET->ExtractDatabase(), S_OK);
    EXPECT_EQ(w.ET.Of(1), std::vector<std::string>{"File not found: " + w.Dir.path() + "/none.sql"});
}

TEST(VarentaxEvents, WithoutSinksErrorsGoToTheFallback) {
    {
        // The reader has none: the comparison control's sink takes its error.
        EventWorld w(kThreeTables, kOneTable, false);
        // Only the comparison control has a sink, so the reader's error falls back to it and no
        // box is shown.
        w.V.Connect(w.W.V.Get());
        w.W.ET->put_ScriptFileName(Bstr(w.Dir.path() + "/none.sql"));
        // Declared after the world, so the hook is removed before the controls are released.
        BoxHook box;
        ASSERT_EQ(w.W.ET->ExtractDatabase(), S_OK);
        EXPECT_EQ(w.V.Of(1), std::vector<std::string>{"File not found: " + w.Dir.path() + "/none.sql"});
        EXPECT_TRUE(box.Shown.empty());
    }
    {
        // No sink anywhere: the message box, a parse error with "Error: " before it.
        EventWorld w("CREATE TABLE T1 (ID INTEGER;\n", kOneTable, false);
        w.W.ET->put_ScriptFileName(Bstr(w.Dir.path() + "/none.sql"));
        BoxHook box;
        ASSERT_EQ(w.W.EM->ExtractDatabase(), S_OK);
        ASSERT_EQ(w.W.ET->ExtractDatabase(), S_OK);
        // One box per failed read, in call order: first the master's parse error, then the
        // target's missing file.
        ASSERT_EQ(box.Shown.size(), 2u);
        EXPECT_EQ(box.Shown[0].rfind("Error: ", 0), 0u) << box.Shown[0];
        EXPECT_EQ(box.Shown[1], "File not found: " + w.Dir.path() + "/none.sql");
    }
}

TEST(VarentaxEvents, AControlWithoutASinkRunsItsEngineSilently) {
    EventWorld w(kThreeTables, kOneTable, false);
    BoxHook box;
    w.W.Compare();
    std::int32_t count = 0;
    w.W.X->get_StatementsCount(&count);
    EXPECT_GT(count, 0);
    EXPECT_TRUE(box.Shown.empty());
    // The runner's events stay unbridged where no sink asks: no statement-add or statement-create handler.
    auto* runner = EngineOf<varenta::TIBSQLExec>(w.W.X.Get());
    EXPECT_FALSE(runner->OnStatementAdd);
    EXPECT_FALSE(runner->OnStatementCreate);
    w.X.Connect(w.W.X.Get());
    EXPECT_TRUE(runner->OnStatementAdd);
    EXPECT_FALSE(runner->OnStatementCreate);
    w.X.Disconnect();
    EXPECT_FALSE(runner->OnStatementAdd);
}

TEST(VarentaxEvents, StatementAddAnswerDecides) {
    // VARIANT_TRUE is -1, and 1 is a true value written loosely. Only 0 refuses, so both nonzero
    // answers must keep every statement.
    for (const int answer : {0, -1, 1}) {
        SCOPED_TRACE(answer);
        EventWorld w;
        std::vector<std::string> seen;
        kt::ComPtr<IStatement> kept;
        // Event 7 is statement-add. The statement is its object argument. rgvarg is ordered
        // last-first by IDispatch, so rgvarg[0] holds the by-reference answer.
        w.X.OnCall = [&](DISPID Id, const DISPPARAMS& P) {
            if (Id != 7) return;
            auto* st = static_cast<IStatement*>(static_cast<IDispatch*>(kt::ArgUnknown(P, 0)));
            BSTR caption = nullptr;
            EStatType typ = stConnect;
            ASSERT_EQ(st->get_Caption(&caption), S_OK);
            ASSERT_EQ(st->get_Typ(&typ), S_OK);
            seen.push_back(std::to_string(typ) + " " + Take(caption));
            // The first statement's wrapper is kept so it can still be queried after the compare
            // has finished.
            if (!kept) kept = st;
            // The answer as a host writes it: any VARIANT_BOOL value.
            *P.rgvarg[0].pboolVal = static_cast<VARIANT_BOOL>(answer);
        };
        w.W.Compare();
        ASSERT_FALSE(seen.empty());
        std::int32_t count = -1;
        w.W.X->get_StatementsCount(&count);
        // Refusing every statement leaves the runner empty. Any nonzero answer keeps one statement
        // per event seen.
        EXPECT_EQ(count, answer == 0 ? 0 : static_cast<std::int32_t>(seen.size()));
        const std::vector<std::string> added = w.X.Of(7);
        EXPECT_EQ(added.size(), seen.size());
        EXPECT_EQ(added.front(), "obj|ref");
        // A refused statement is gone: its wrapper says so.
        BSTR text = nullptr;
        // The kept wrapper outlives a refused statement, and then it answers with
        // RPC_E_DISCONNECTED and an error text.
        const HRESULT hr = kept->get_Text(&text);
        if (answer == 0) {
            EXPECT_EQ(hr, RPC_E_DISCONNECTED);
            EXPECT_EQ(ErrorText(), "The object no longer exists");
        } else {
            EXPECT_EQ(hr, S_OK);
            ktSysFreeString(text);
        }
    }
}

TEST(VarentaxEvents, MembersThatFreeObjectsAreRefusedFromASink) {
    EventWorld w;
    std::vector<std::string> results;
    bool once = false;
    // Runs on the first log event of the master's read only, while the library is busy with that
    // read.
    w.EM.OnCall = [&](DISPID Id, const DISPPARAMS&) {
        if (Id != 3 || once) return;
        once = true;
        auto refused = [&](const char* What, HRESULT hr) {
            results.push_back(std::string(What) + (FAILED(hr) ? " refused: " + ErrorText() : " allowed"));
        };
        refused("Clear", w.W.M->Clear());
        refused("ExtractDatabase", w.W.ET->ExtractDatabase());
        refused("CompareDatabases", w.W.V->CompareDatabases());
        refused("DBStructure", w.W.EM->put_DBStructure(nullptr));
        refused("DBStructureMaster", w.W.V->put_DBStructureMaster(nullptr));
        refused("SQLExec", w.W.V->put_SQLExec(nullptr));
        refused("runner Clear", w.W.X->Clear());
        // The null pointer is rejected as invalid before the busy check, so this call reports a
        // different error than the next one.
        refused("ExecuteScript", w.W.X->ExecuteScript(nullptr));
        VARIANT_BOOL ok = 0;
        refused("ExecuteScript", w.W.X->ExecuteScript(&ok));
        refused("ConnectToDatabase", w.W.X->ConnectToDatabase());
        kt::ComPtr<IStatement> st;
        // Adding a statement and reading a property are allowed from inside the event. The calls
        // that free objects, relink controls or start other work are refused.
        refused("Add", w.W.X->Add(Bstr("SELECT 1 FROM RDB$DATABASE"), stStatement, Bstr(""), dboUnknown, odbUnknown,
                                  Bstr(""), Bstr(""), st.Receive()));
        BSTR name = nullptr;
        refused("read", w.W.EM->get_ScriptFileName(&name));
        ktSysFreeString(name);
        kt::ComPtr<IPersistStreamInit> persist;
        w.W.V->QueryInterface(IID_IPersistStreamInit, persist.ReceiveVoid());
        refused("InitNew", persist->InitNew());
    };
    // The read that fires the sink must still succeed, and the refused calls must leave its links
    // and results in place.
    ASSERT_EQ(w.W.EM->ExtractDatabase(), S_OK);
    const std::string busy = " refused: Operation not allowed while the library is busy";
    EXPECT_EQ(results, (std::vector<std::string>{"Clear" + busy, "ExtractDatabase" + busy, "CompareDatabases" + busy,
                                                 "DBStructure" + busy, "DBStructureMaster" + busy, "SQLExec" + busy,
                                                 "runner Clear" + busy, "ExecuteScript refused: Invalid pointer",
                                                 "ExecuteScript" + busy, "ConnectToDatabase" + busy, "Add allowed",
                                                 "read allowed", "InitNew" + busy}));
    // The links stayed and the read went on.
    EXPECT_EQ(MasterTables(w), 3);
    // Idle again: allowed.
    EXPECT_EQ(w.W.X->Clear(), S_OK);
}

// A sink that answers every call with a failure, or throws.
class BadSink : public IDispatch {
public:
    // Events is the interface the sink answers to in QueryInterface, so Advise accepts it for that
    // connection point.
    BadSink(REFIID Events, bool Throws) : events_(Events), throws_(Throws) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == events_) {
            *ppv = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: the sink lives on the stack, so no Release must ever free it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Each call either throws a C++ exception into the firing control or returns DISP_E_EXCEPTION.
    // The test checks that the read goes on either way.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        ++Calls;
        if (throws_) throw std::runtime_error("sink failed");
        return DISP_E_EXCEPTION;
    }
    int Calls = 0;

private:
    IID events_;
    bool throws_;
};

TEST(VarentaxEvents, ASinkThatFailsChangesNothing) {
    for (const bool throws : {false, true}) {
        EventWorld w(kThreeTables, kOneTable, false);
        BadSink sink(IID_IIBScriptExtractEvents, throws);
        kt::ComPtr<IConnectionPointContainer> container;
        w.W.EM->QueryInterface(IID_IConnectionPointContainer, container.ReceiveVoid());
        kt::ComPtr<IConnectionPoint> point;
        container->FindConnectionPoint(IID_IIBScriptExtractEvents, point.Receive());
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
        ASSERT_EQ(w.W.EM->ExtractDatabase(), S_OK);
        // Progress alone fires six events, so more than five calls shows that the control kept
        // firing after each failure.
        EXPECT_GT(sink.Calls, 5);
        EXPECT_EQ(MasterTables(w), 3);
        // Unadvised before the stack sink goes out of scope.
        point->Unadvise(cookie);
    }
}

TEST(VarentaxEvents, ASinkMayReleaseTheFiringControl) {
    {
        // The reader's own event: its last reference goes inside it.
        EventWorld w;
        // A raw pointer is kept because the sink drops the world's only reference while this call
        // is still running.
        IIBScriptExtractControl* reader = w.W.EM.Get();
        bool released = false;
        w.EM.OnCall = [&](DISPID, const DISPPARAMS&) {
            if (released) return;
            released = true;
            // Disconnecting first stops further calls into this lambda. Clearing W.EM then
            // releases the reader from inside its own event.
            w.EM.Disconnect();
            w.W.EM = nullptr;
        };
        EXPECT_EQ(reader->ExtractDatabase(), S_OK);
        EXPECT_TRUE(released);
    }
    {
        // The comparison control's, fired while the reader runs.
        EventWorld w("CREATE TABLE T1 (ID INTEGER;\nCREATE TABLE T2 (ID INTEGER);\n");
        bool released = false;
        w.V.OnCall = [&](DISPID, const DISPPARAMS&) {
            if (released) return;
            released = true;
            w.V.Disconnect();
            w.W.V = nullptr;
        };
        EXPECT_EQ(w.W.EM->ExtractDatabase(), S_OK);
        EXPECT_TRUE(released);
        // The target reader must still work after the comparison control it was wired to has been
        // released.
        EXPECT_EQ(w.W.ET->ExtractDatabase(), S_OK);
    }
}

TEST(VarentaxEvents, ASinkMayGiveUpItsLastReferenceInsideAnEvent) {
    EventWorld w(kThreeTables, kOneTable, false);
    kt::ComPtr<IConnectionPointContainer> container;
    w.W.EM->QueryInterface(IID_IConnectionPointContainer, container.ReceiveVoid());
    kt::ComPtr<IConnectionPoint> point;
    container->FindConnectionPoint(IID_IIBScriptExtractEvents, point.Receive());
    std::vector<DISPID> log;
    bool gone = false;
    // Allocated with new because the sink frees itself; the test never deletes it.
    auto* sink = new vtest::TSelfEndingSink(IID_IIBScriptExtractEvents, point.Get(), log, gone);
    // The connection holds the sink's only reference.
    ASSERT_EQ(point->Advise(sink, &sink->Cookie), S_OK);
    ASSERT_EQ(w.W.EM->ExtractDatabase(), S_OK);
    // Called once (the first progress), then neither called again nor kept: freed once the read was over.
    EXPECT_EQ(log, std::vector<DISPID>{2});
    EXPECT_TRUE(gone);
    EXPECT_EQ(MasterTables(w), 3);
}

} // namespace
