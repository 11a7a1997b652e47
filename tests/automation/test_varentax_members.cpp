// The control members in process, the engines reached through IktObjectInstance: every member of the 26 dual
// interfaces answers, the tool interfaces read and write their engines (through the function table and by name),
// the links, the kind selection, and the refusals of bad input.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Busy.h"
#include "Options.h"
#include "Wrappers.h"
#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "kt/ComServer.h"
#include "ktcom/typeinfo.h"
#include "live/IBDBExtract.h"
#include "live/IBSQLExec.h"
#include "parsers/ScriptExtract.h"
#include "platform/text.h"
#include "tests/automation/VarentaxRig.h"
#include "tests/support/TempDir.h"

namespace {

using namespace varentax;
using namespace vxtest;

// The master has three tables, and its T1 has a NAME column the target's T1 lacks, so the
// comparison produces statements and the runner's list is not empty.
const char* const kMaster = "SET SQL DIALECT 3;\n"
                            "CREATE TABLE T1 (ID INTEGER NOT NULL, NAME VARCHAR(20));\n"
                            "CREATE TABLE T2 (ID INTEGER);\n"
                            "CREATE TABLE T3 (ID INTEGER);\n";
const char* const kTarget = "SET SQL DIALECT 3;\nCREATE TABLE T1 (ID INTEGER NOT NULL);\n";

// A comparison of two small scripts, done, with every kind of object a host reaches.
struct World {
    // Declared before W, so the directory is destroyed after the wiring that reads its files;
    // members are destroyed in reverse order.
    vtest::TempDir Dir{"vx-members-"};
    Wiring W;

    // Writes both scripts, links and compares, so every carrier below has content: the runner has
    // statements and T1 exists in the master.
    World() {
        WriteFile(Dir.path() + "/m.sql", kMaster);
        WriteFile(Dir.path() + "/t.sql", kTarget);
        W.Link(Dir.path() + "/m.sql", Dir.path() + "/t.sql");
        W.Compare();
    }

    // An object that carries the dual interface Name.
    kt::ComPtr<IUnknown> Carrier(const std::string& Name) {
        if (Name == "IktReadonlyStrings") {
            kt::ComPtr<IktReadonlyStrings> s;
            W.V->get_WrnScript(s.Receive());
            return kt::ComPtr<IUnknown>(s.Get());
        }
        if (Name == "ICustomObjs" || Name == "IObjs") return Objs();
        if (Name == "IDbObj") {
            kt::ComPtr<IObjs> objs = Objs().As<IObjs>(IID_IObjs);
            kt::ComPtr<IDbObj> t;
            objs->Tables(Bstr("T1"), t.Receive());
            return kt::ComPtr<IUnknown>(t.Get());
        }
        if (Name == "IStatement") {
            kt::ComPtr<IStatement> st;
            W.X->Statements(0, st.Receive());
            return kt::ComPtr<IUnknown>(st.Get());
        }
        if (Name == "IIBServerOptions") {
            kt::ComPtr<IIBServerOptions> o;
            W.V->get_IBServerOptions(o.Receive());
            return kt::ComPtr<IUnknown>(o.Get());
        }
        if (Name.find("SQLExec") != std::string::npos) return kt::ComPtr<IUnknown>(W.X.Get());
        if (Name.find("DBStructure") != std::string::npos) return kt::ComPtr<IUnknown>(W.M.Get());
        if (Name.find("Varenta") != std::string::npos) return kt::ComPtr<IUnknown>(W.V.Get());
        // The live reader, SAW and MySQL carriers are created fresh and are not linked to
        // anything.
        if (Name.find("IBDB") != std::string::npos) return Create<IUnknown>(CLSID_IBDBExtract, IID_IUnknown);
        if (Name.find("SAW") != std::string::npos) return Create<IUnknown>(CLSID_SAWScriptExtract, IID_IUnknown);
        if (Name.find("MySQL") != std::string::npos) return Create<IUnknown>(CLSID_MySQLScriptExtract, IID_IUnknown);
        return kt::ComPtr<IUnknown>(W.EM.Get()); // ICustomExtract, IIBScriptExtract…
    }
    kt::ComPtr<IUnknown> Objs() {
        kt::ComPtr<ICustomObjs> o;
        W.M->get_Obj(o.Receive());
        return kt::ComPtr<IUnknown>(o.Get());
    }
};

// Maps a member's invoke kind to the matching dispatch flag. Anything that isn't a property get or
// put is called as a method.
WORD FlagsOf(INVOKEKIND Kind) {
    if (Kind == INVOKE_PROPERTYGET) return DISPATCH_PROPERTYGET;
    if (Kind == INVOKE_PROPERTYPUT) return DISPATCH_PROPERTYPUT;
    return DISPATCH_METHOD;
}

// A harmless argument of each declared type.
kt::OleVariant Dummy(const ktParamDesc& P) {
    if (P.Type == VT_BSTR) return kt::OleVariant::Text("");
    if (P.Type == VT_BOOL) return kt::OleVariant::Bool(false);
    if (P.Type == VT_DISPATCH) return kt::OleVariant::Dispatch(nullptr);
    return kt::OleVariant::I4(0);
}

// Lists every type in the static type library that is flagged dual, in table order.
std::vector<const ktTypeDesc*> DualInterfaces() {
    std::vector<const ktTypeDesc*> out;
    for (std::int32_t i = 0; i < ktTypeLibrary.TypeCount; ++i) {
        const ktTypeDesc& t = ktTypeLibrary.Types[i];
        if (t.Flags & TYPEFLAG_FDUAL) out.push_back(&t);
    }
    return out;
}

TEST(VarentaxMembers, EveryMemberOfEveryDualInterfaceAnswers) {
    const std::vector<const ktTypeDesc*> duals = DualInterfaces();
    // The count is pinned at 26, so adding or removing a dual interface shows up here.
    ASSERT_EQ(duals.size(), 26u);
    int calls = 0;
    for (const ktTypeDesc* type : duals) {
        World world; // a fresh one each: some members free what others read
        kt::ComPtr<IUnknown> carrier = world.Carrier(type->Name);
        ASSERT_TRUE(carrier) << type->Name;
        kt::ComPtr<IDispatch> dispatch;
        // QueryInterface with the dual's own IID must succeed. Duals derive from IDispatch, so the
        // result serves as one.
        ASSERT_EQ(carrier->QueryInterface(type->Guid, dispatch.ReceiveVoid()), S_OK) << type->Name;
        // Walks the interface and then its bases, so inherited members are also called on the
        // derived carrier.
        for (const ktTypeDesc* t = type; t; t = t->Base) {
            for (std::int32_t m = 0; m < t->MemberCount; ++m) {
                const ktMemberDesc& member = t->Members[m];
                // Slots 0 to 6 are IUnknown's three and IDispatch's four methods, not members of
                // the control.
                if (member.Slot < 7) continue;
                std::vector<kt::OleVariant> args;
                std::vector<BSTR> outs(static_cast<std::size_t>(member.ParamCount), nullptr);
                for (std::int32_t p = 0; p < member.ParamCount; ++p) {
                    const ktParamDesc& param = member.Params[p];
                    // In parameters get a dummy value. Any other parameter gets a BSTR slot by
                    // reference, which is freed after the call.
                    if (param.Direction == ktIn) {
                        args.push_back(Dummy(param));
                    } else {
                        kt::OleVariant ref;
                        ref.Get().vt = VT_BYREF | VT_BSTR;
                        ref.Get().pbstrVal = &outs[static_cast<std::size_t>(p)];
                        args.push_back(ref);
                    }
                }
                kt::OleVariant result;
                // Calls by dispatch id. A failure is allowed; only E_NOTIMPL or a 'not
                // implemented' error text fails the test.
                const HRESULT hr = InvokeId(dispatch.Get(), member.Id, FlagsOf(member.Kind), args, &result);
                EXPECT_NE(hr, E_NOTIMPL) << type->Name << "." << member.Name;
                const std::string error = FAILED(hr) ? ErrorText() : std::string();
                EXPECT_EQ(error.find("not implemented"), std::string::npos) << type->Name << "." << member.Name;
                for (BSTR& b : outs) ktSysFreeString(b);
                ++calls;
            }
        }
    }
    // More than 300 calls shows the walk really reached the members.
    EXPECT_GT(calls, 300);
}

TEST(VarentaxMembers, ObjectInstanceGivesTheEngine) {
    World world;
    const std::vector<std::pair<CLSID, std::function<bool(plat::TObject*)>>> controls = {
        {CLSID_Varenta, [](plat::TObject* o) { return dynamic_cast<varenta::TVarenta*>(o) != nullptr; }},
        {CLSID_DBStructure, [](plat::TObject* o) { return dynamic_cast<varenta::TDBStructure*>(o) != nullptr; }},
        {CLSID_IBDBExtract, [](plat::TObject* o) { return dynamic_cast<varenta::TIBDBExtract*>(o) != nullptr; }},
        {CLSID_IBScriptExtract,
         [](plat::TObject* o) { return dynamic_cast<varenta::TIBScriptExtract*>(o) != nullptr; }},
        {CLSID_SAWScriptExtract,
         [](plat::TObject* o) { return dynamic_cast<varenta::TSAWScriptExtract*>(o) != nullptr; }},
        {CLSID_MySQLScriptExtract,
         [](plat::TObject* o) { return dynamic_cast<varenta::TMySQLScriptExtract*>(o) != nullptr; }},
        {CLSID_IBSQLExec, [](plat::TObject* o) { return dynamic_cast<varenta::TIBSQLExec*>(o) != nullptr; }},
    };
    // Each bare control answers GetObjectInstance with an object of its engine class, checked by
    // dynamic_cast.
    for (const auto& [clsid, isEngine] : controls) {
        kt::ComPtr<IUnknown> control = Create<IUnknown>(clsid, IID_IUnknown);
        EXPECT_TRUE(isEngine(vx::GetObjectInstance(control.Get())));
    }
    // Wrappers: their engine objects.
    varenta::TVarenta* tool = EngineOf<varenta::TVarenta>(world.W.V.Get());
    varenta::TDBStructure* master = EngineOf<varenta::TDBStructure>(world.W.M.Get());
    varenta::TIBSQLExec* runner = EngineOf<varenta::TIBSQLExec>(world.W.X.Get());
    // Each wrapper gives the very engine object it wraps: the pointer the engine itself returns
    // for the collection, the statement, the table or the options.
    EXPECT_EQ(vx::GetObjectInstance(world.Carrier("IObjs").Get()), master->Obj());
    EXPECT_EQ(vx::GetObjectInstance(world.Carrier("IStatement").Get()), runner->Statements(0));
    EXPECT_EQ(vx::GetObjectInstance(world.Carrier("IDbObj").Get()),
              static_cast<varenta::TObjs*>(master->Obj())->FindTable("T1"));
    EXPECT_EQ(vx::GetObjectInstance(world.Carrier("IIBServerOptions").Get()), &tool->IBServerOptions());
}

// One property of a tool interface: its engine value set and read as text.
struct PropertyCase {
    // Sample and Written differ in every case, so a write that didn't reach the engine is caught.
    const char* Name;
    VARTYPE Type;
    const char* Sample; // set in the engine, then read; written back as Written
    const char* Written;
    // SetEngine writes a text value straight into the engine; ReadEngine reads it back as text.
    std::function<void(World&, const std::string&)> SetEngine;
    std::function<std::string(World&)> ReadEngine;
    // When true, only the reads are checked and Written is unused.
    bool ReadOnly = false;
};

// Picks the control that carries the property. The runner's names map to X, ScriptFileName maps to
// the master reader EM, and every other name maps to the tool V.
IUnknown* Owner(World& w, const std::string& Name) {
    static const std::map<std::string, int> owners = {
        {"BreakOnError", 0}, {"IsUpdateScript", 0},  {"DbCharSet", 0},     {"AutoDDL", 0},
        {"Errors", 0},       {"StatementsCount", 0}, {"ScriptFileName", 1}};
    auto it = owners.find(Name);
    if (it == owners.end()) return w.W.V.Get();
    return it->second == 0 ? static_cast<IUnknown*>(w.W.X.Get()) : static_cast<IUnknown*>(w.W.EM.Get());
}

// Booleans as the cases' text, 1 or 0.
std::string B(bool v) {
    return v ? "1" : "0";
}

// A property read through the function table, as text.
std::string ReadSlot(IUnknown* Object, const ktMemberDesc& Member) {
    ktArg arg{};
    std::int32_t i4 = 0;
    VARIANT_BOOL b = 0;
    BSTR s = nullptr;
    arg.Out = Member.Result->Type == VT_BSTR   ? static_cast<void*>(&s)
              : Member.Result->Type == VT_BOOL ? static_cast<void*>(&b)
                                               : static_cast<void*>(&i4);
    // '<failed>' never equals a sample, so a failing getter fails the comparison.
    if (FAILED(Member.Thunk(Object, &arg))) return "<failed>";
    if (Member.Result->Type == VT_BSTR) return Take(s);
    // Only VARIANT_TRUE reads as 1, so a getter that returns some other non-zero true value shows
    // up as '<bad bool>'.
    if (Member.Result->Type == VT_BOOL) return b == VARIANT_TRUE ? "1" : (b == 0 ? "0" : "<bad bool>");
    return std::to_string(i4);
}

// Fills the argument field that matches the first parameter's type. std::stoi throws on text that
// isn't a number, so Written must be numeric for bool and integer properties.
HRESULT WriteSlot(IUnknown* Object, const ktMemberDesc& Member, const std::string& Value) {
    ktArg arg{};
    // text lives until the thunk returns, and the BSTR field points into it.
    Bstr text(Value);
    if (Member.Params[0].Type == VT_BSTR)
        arg.Bstr = text;
    else if (Member.Params[0].Type == VT_BOOL)
        arg.Bool = static_cast<VARIANT_BOOL>(std::stoi(Value));
    else
        arg.I4 = std::stoi(Value);
    return Member.Thunk(Object, &arg);
}

// Any other variant type reads as '<vt N>', so it never equals a sample.
std::string FromVariant(const kt::OleVariant& v) {
    if (v.Type() == VT_BSTR) return kt::FromBstr(v.Get().bstrVal);
    if (v.Type() == VT_BOOL) return v.Get().boolVal ? "1" : "0";
    if (v.Type() == VT_I4) return std::to_string(v.Get().lVal);
    return "<vt " + std::to_string(v.Type()) + ">";
}

// Searches the dual types the object answers QueryInterface for, in type-library order, and
// returns the first member with this name and kind. Only each type's own members are searched, not
// its bases.
const ktMemberDesc* FindMember(const std::string& Name, INVOKEKIND Kind, IUnknown* Object) {
    // The control's default interface chain: its coclass's default type.
    for (std::int32_t i = 0; i < ktTypeLibrary.TypeCount; ++i) {
        const ktTypeDesc& t = ktTypeLibrary.Types[i];
        if (!(t.Flags & TYPEFLAG_FDUAL)) continue;
        kt::ComPtr<IUnknown> probe;
        if (Object->QueryInterface(t.Guid, probe.ReceiveVoid()) != S_OK) continue;
        for (std::int32_t m = 0; m < t.MemberCount; ++m)
            if (Name == t.Members[m].Name && t.Members[m].Kind == Kind) return &t.Members[m];
    }
    return nullptr;
}

TEST(VarentaxMembers, ToolPropertiesReadAndWriteTheirEngines) {
    auto tool = [](World& w) { return EngineOf<varenta::TVarenta>(w.W.V.Get()); };
    auto runner = [](World& w) { return EngineOf<varenta::TIBSQLExec>(w.W.X.Get()); };
    auto reader = [](World& w) { return EngineOf<varenta::TIBScriptExtract>(w.W.EM.Get()); };
    const std::vector<PropertyCase> cases = {
        {"ShowFullLog", VT_BOOL, "0", "1", [&](World& w, const std::string& v) { tool(w)->SetShowFullLog(v == "1"); },
         [&](World& w) { return B(tool(w)->ShowFullLog()); }},
        {"DatabaseType", VT_I4, "3", "2",
         [&](World& w, const std::string& v) {
             tool(w)->DatabaseType = static_cast<varenta::TDatabaseType>(std::stoi(v));
         },
         [&](World& w) { return std::to_string(static_cast<int>(tool(w)->DatabaseType)); }},
        {"CompareObjects", VT_I4, "4097", "16",
         [&](World& w, const std::string& v) { tool(w)->CompareObjects = vx::IntToCmpObjSet(std::stoi(v)); },
         [&](World& w) { return std::to_string(vx::CmpObjSetToInt(tool(w)->CompareObjects)); }},
        {"KeepLines", VT_BOOL, "0", "1", [&](World& w, const std::string& v) { tool(w)->KeepLines = v == "1"; },
         [&](World& w) { return B(tool(w)->KeepLines); }},
        {"GenerateCOMMIT", VT_BOOL, "1", "0",
         [&](World& w, const std::string& v) { tool(w)->GenerateCOMMIT = v == "1"; },
         [&](World& w) { return B(tool(w)->GenerateCOMMIT); }},
        {"BreakOnError", VT_BOOL, "1", "0", [&](World& w, const std::string& v) { runner(w)->BreakOnError = v == "1"; },
         [&](World& w) { return B(runner(w)->BreakOnError); }},
        {"IsUpdateScript", VT_BOOL, "0", "",
         [&](World& w, const std::string& v) { runner(w)->IsUpdateScript = v == "1"; },
         [&](World& w) { return B(runner(w)->IsUpdateScript); }, true},
        {"DbCharSet", VT_BSTR, "WIN1251", "UTF8", [&](World& w, const std::string& v) { runner(w)->DbCharSet = v; },
         [&](World& w) { return runner(w)->DbCharSet; }},
        {"AutoDDL", VT_BOOL, "0", "1", [&](World& w, const std::string& v) { runner(w)->AutoDDL = v == "1"; },
         [&](World& w) { return B(runner(w)->AutoDDL); }},
        {"Errors", VT_I4, "7", "2", [&](World& w, const std::string& v) { runner(w)->Errors = std::stoi(v); },
         [&](World& w) { return std::to_string(runner(w)->Errors); }},
        {"ScriptFileName", VT_BSTR, "it's \"a\".sql", "b.sql",
         [&](World& w, const std::string& v) { reader(w)->ScriptFileName = v; },
         [&](World& w) { return reader(w)->ScriptFileName; }},
    };
    // A fresh world per case, so one case's values don't leak into the next.
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        World w;
        IUnknown* object = Owner(w, c.Name);
        const ktMemberDesc* get = FindMember(c.Name, INVOKE_PROPERTYGET, object);
        ASSERT_NE(get, nullptr);
        // The engine is set first and then read both ways, so a getter that returned a value
        // stored only in the control would fail.
        c.SetEngine(w, c.Sample);
        EXPECT_EQ(ReadSlot(object, *get), c.Sample);
        kt::ComPtr<IDispatch> dispatch;
        ASSERT_EQ(object->QueryInterface(IID_IDispatch, dispatch.ReceiveVoid()), S_OK);
        kt::OleVariant byName;
        ASSERT_EQ(GetByName(dispatch.Get(), c.Name, byName), S_OK);
        EXPECT_EQ(FromVariant(byName), c.Sample);
        if (c.ReadOnly) continue;
        const ktMemberDesc* put = FindMember(c.Name, INVOKE_PROPERTYPUT, object);
        ASSERT_NE(put, nullptr);
        ASSERT_EQ(WriteSlot(object, *put, c.Written), S_OK);
        EXPECT_EQ(c.ReadEngine(w), c.Written);
        // The engine is reset to Sample between the slot write and the by-name write, so the
        // second check can't pass on the first write's value.
        c.SetEngine(w, c.Sample);
        kt::OleVariant value = c.Type == VT_BSTR   ? kt::OleVariant::Text(c.Written)
                               : c.Type == VT_BOOL ? kt::OleVariant::Bool(std::string(c.Written) == "1")
                                                   : kt::OleVariant::I4(std::stoi(c.Written));
        ASSERT_EQ(PutByName(dispatch.Get(), c.Name, value), S_OK);
        EXPECT_EQ(c.ReadEngine(w), c.Written);
    }
}

TEST(VarentaxMembers, BooleansStoreAnyNonZeroAsTrue) {
    World w;
    varenta::TVarenta* tool = EngineOf<varenta::TVarenta>(w.W.V.Get());
    // Both 1 and -1 must be stored as true, and the getter reports VARIANT_TRUE (-1) for either.
    for (VARIANT_BOOL v : {VARIANT_BOOL(1), VARIANT_BOOL(-1)}) {
        // Reset before each pass, so the true seen after put_KeepLines comes from that put.
        tool->KeepLines = false;
        ASSERT_EQ(w.W.V->put_KeepLines(v), S_OK);
        EXPECT_TRUE(tool->KeepLines);
        VARIANT_BOOL read = 0;
        w.W.V->get_KeepLines(&read);
        EXPECT_EQ(read, VARIANT_TRUE);
    }
    ASSERT_EQ(w.W.V->put_KeepLines(0), S_OK);
    EXPECT_FALSE(tool->KeepLines);
}

TEST(VarentaxMembers, ReadOnlyToolValuesComeFromTheEngine) {
    World w;
    varenta::TIBSQLExec* runner = EngineOf<varenta::TIBSQLExec>(w.W.X.Get());
    varenta::TIBScriptExtract* reader = EngineOf<varenta::TIBScriptExtract>(w.W.EM.Get());
    std::int32_t count = -1;
    ASSERT_EQ(w.W.X->get_StatementsCount(&count), S_OK);
    EXPECT_EQ(count, runner->StatementsCount());
    EXPECT_GT(count, 0);
    VARIANT_BOOL full = 0;
    ASSERT_EQ(w.W.X->get_ShowFullLog(&full), S_OK);
    EXPECT_EQ(full != 0, runner->ShowFullLog());
    EDatabaseType type = dbMSSQL;
    ASSERT_EQ(w.W.EM->get_DatabaseType(&type), S_OK);
    EXPECT_EQ(type, static_cast<EDatabaseType>(reader->DatabaseType));
    ECompareRoleType role = crUnknownRole;
    ASSERT_EQ(w.W.M->get_CompareRole(&role), S_OK);
    // The roles come from the links: M was linked as master and T as target.
    EXPECT_EQ(role, crMasterRole);
    ASSERT_EQ(w.W.T->get_CompareRole(&role), S_OK);
    EXPECT_EQ(role, crTargetRole);
    // Obj wraps the structure's collection; Clear empties it.
    kt::ComPtr<ICustomObjs> obj;
    ASSERT_EQ(w.W.M->get_Obj(obj.Receive()), S_OK);
    varenta::TDBStructure* master = EngineOf<varenta::TDBStructure>(w.W.M.Get());
    EXPECT_EQ(vx::GetObjectInstance(obj.Get()), master->Obj());
    // Clear on the structure control empties the engine's table list.
    ASSERT_EQ(w.W.M->Clear(), S_OK);
    EXPECT_EQ(master->Obj()->Tbl.Count(), 0);
}

// The list methods act as the engine's own on a list with the same tool.
TEST(VarentaxMembers, ListMethodsActAsTheEngines) {
    World w;
    varenta::TIBSQLExec* runner = EngineOf<varenta::TIBSQLExec>(w.W.X.Get());
    // An engine runner built directly with a null argument and given the same tool, so both lists
    // format statements the same way.
    varenta::TIBSQLExec twin(nullptr);
    twin.SetVarenta(runner->Varenta());
    // The control's list is cleared first, so both lists start empty and their indices line up.
    ASSERT_EQ(w.W.X->Clear(), S_OK);
    EXPECT_EQ(runner->StatementsCount(), 0);

    kt::ComPtr<IStatement> comment;
    ASSERT_EQ(w.W.X->AddComment(Bstr("it's a \"note\""), comment.Receive()), S_OK);
    EXPECT_TRUE(comment);
    twin.AddComment("it's a \"note\"");
    ASSERT_EQ(w.W.X->AddConnect(Bstr("CONNECT 'db.fdb' USER 'SYSDBA' PASSWORD 'it''s'")), S_OK);
    twin.AddConnect("CONNECT 'db.fdb' USER 'SYSDBA' PASSWORD 'it''s'");
    ASSERT_EQ(w.W.X->Add_Commit(), S_OK);
    twin.Add_Commit();
    ASSERT_EQ(w.W.X->AddDescription(Bstr("the 'first'"), dboTable, Bstr("T1"), Bstr("")), S_OK);
    twin.AddDescription("the 'first'", varenta::EDBObject::dboTable, "T1", "");
    // SelectAll(false) on both lists; the Select flags are compared below with the texts.
    ASSERT_EQ(w.W.X->SelectAll(VARIANT_FALSE), S_OK);
    twin.SelectAll(false);

    ASSERT_EQ(runner->StatementsCount(), twin.StatementsCount());
    for (plat::Integer i = 0; i < twin.StatementsCount(); ++i) {
        EXPECT_EQ(runner->Statements(i)->Text(), twin.Statements(i)->Text()) << i;
        EXPECT_EQ(runner->Statements(i)->Select, twin.Statements(i)->Select) << i;
    }
    kt::ComPtr<IktReadonlyStrings> script;
    ASSERT_EQ(w.W.X->GetScript(VARIANT_TRUE, script.Receive()), S_OK);
    BSTR text = nullptr;
    script->get_Text(&text);
    plat::TStringList lines;
    twin.GetScript(lines, true);
    // The control's text is the engine's list text with trailing whitespace trimmed.
    EXPECT_EQ(Take(text), plat::TrimRight(lines.Text()));

    BSTR db = nullptr, user = nullptr, password = nullptr, role = nullptr;
    // The parse must match the engine's. Quotes doubled inside values come back single: 'pa''ss'
    // becomes pa'ss.
    ASSERT_EQ(w.W.X->ParseConnect(Bstr("CONNECT 'C:\\it''s.fdb' USER 'SYSDBA' PASSWORD 'pa''ss' ROLE 'R'"), &db, &user,
                                  &password, &role),
              S_OK);
    std::string d, u, p, r;
    twin.ParseConnect("CONNECT 'C:\\it''s.fdb' USER 'SYSDBA' PASSWORD 'pa''ss' ROLE 'R'", d, u, p, r);
    EXPECT_EQ(Take(db), d);
    EXPECT_EQ(Take(user), u);
    EXPECT_EQ(Take(password), p);
    EXPECT_EQ(Take(role), r);
    EXPECT_EQ(p, "pa'ss");
    // A null out pointer for the first value is refused with E_POINTER.
    EXPECT_EQ(w.W.X->ParseConnect(Bstr("x"), nullptr, &user, &password, &role), E_POINTER);
}

// What a link setter stores and what the engines then hold.
TEST(VarentaxMembers, LinksReachTheEnginesBothWays) {
    // Four runs: master or target linked first, each through the slots or by name.
    for (const bool targetFirst : {false, true}) {
        for (const bool byName : {false, true}) {
            SCOPED_TRACE(std::string(targetFirst ? "target first" : "master first") + (byName ? ", by name" : ""));
            Wiring w;
            // Through the slots, the pointer is cast to the setter's own type. By name, it goes as
            // a dispatch variant, which is null when Value is null.
            auto link = [&](const char* Name, IUnknown* Value) {
                if (!byName) {
                    if (std::string(Name) == "DBStructureMaster")
                        return w.V->put_DBStructureMaster(static_cast<IDBStructureControl*>(Value));
                    if (std::string(Name) == "DBStructureTarget")
                        return w.V->put_DBStructureTarget(static_cast<IDBStructureControl*>(Value));
                    return w.V->put_SQLExec(static_cast<IIBSQLExecControl*>(Value));
                }
                kt::ComPtr<IDispatch> d;
                w.V->QueryInterface(IID_IDispatch, d.ReceiveVoid());
                kt::ComPtr<IDispatch> v;
                if (Value) Value->QueryInterface(IID_IDispatch, v.ReceiveVoid());
                return PutByName(d.Get(), Name, kt::OleVariant::Dispatch(v.Get()));
            };
            if (targetFirst) {
                ASSERT_EQ(link("DBStructureTarget", w.T.Get()), S_OK);
            }
            ASSERT_EQ(link("DBStructureMaster", w.M.Get()), S_OK);
            if (!targetFirst) {
                ASSERT_EQ(link("DBStructureTarget", w.T.Get()), S_OK);
            }
            ASSERT_EQ(link("SQLExec", w.X.Get()), S_OK);

            auto* tool = EngineOf<varenta::TVarenta>(w.V.Get());
            auto* m = EngineOf<varenta::TDBStructure>(w.M.Get());
            auto* t = EngineOf<varenta::TDBStructure>(w.T.Get());
            auto* x = EngineOf<varenta::TIBSQLExec>(w.X.Get());
            // Either order links both roles, cross-links the two collections both ways and points
            // the runner back at the tool.
            EXPECT_EQ(tool->DBStructureMaster(), m);
            EXPECT_EQ(tool->DBStructureTarget(), t);
            EXPECT_EQ(m->CompareRole(), varenta::crMasterRole);
            EXPECT_EQ(t->CompareRole(), varenta::crTargetRole);
            EXPECT_EQ(m->Obj()->LinkedObjs, t->Obj());
            EXPECT_EQ(t->Obj()->LinkedObjs, m->Obj());
            EXPECT_EQ(tool->SQLExec(), x);
            EXPECT_EQ(x->Varenta(), tool);

            // The getters give the very pointers given.
            kt::ComPtr<ICustomDBStructure> got;
            w.V->get_DBStructureMaster(got.Receive());
            EXPECT_EQ(static_cast<void*>(got.Get()), static_cast<void*>(static_cast<ICustomDBStructure*>(w.M.Get())));
            kt::ComPtr<ICustomSQLExec> exec;
            w.V->get_SQLExec(exec.Receive());
            EXPECT_EQ(static_cast<void*>(exec.Get()), static_cast<void*>(static_cast<ICustomSQLExec*>(w.X.Get())));

            // Null unlinks.
            ASSERT_EQ(link("DBStructureMaster", nullptr), S_OK);
            EXPECT_EQ(tool->DBStructureMaster(), nullptr);
            // Unlinking also clears the master engine's link back to the tool.
            EXPECT_EQ(m->Varenta(), nullptr);
            got = nullptr;
            w.V->get_DBStructureMaster(got.Receive());
            EXPECT_FALSE(got);
        }
    }
}

TEST(VarentaxMembers, ExtractorLinkAndShowFullLogReachTheReaders) {
    Wiring w;
    w.Link();
    auto* m = EngineOf<varenta::TDBStructure>(w.M.Get());
    auto* em = EngineOf<varenta::TIBScriptExtract>(w.EM.Get());
    auto* et = EngineOf<varenta::TIBScriptExtract>(w.ET.Get());
    EXPECT_EQ(em->DBStructure(), m);
    // Linking a reader to a structure sets both directions: reader to structure and structure to
    // reader.
    EXPECT_EQ(m->Extract(), em);
    kt::ComPtr<ICustomDBStructure> got;
    w.EM->get_DBStructure(got.Receive());
    EXPECT_EQ(static_cast<void*>(got.Get()), static_cast<void*>(static_cast<ICustomDBStructure*>(w.M.Get())));
    // ShowFullLog set on the tool is passed on to both readers.
    for (VARIANT_BOOL v : {VARIANT_TRUE, VARIANT_FALSE}) {
        ASSERT_EQ(w.V->put_ShowFullLog(v), S_OK);
        EXPECT_EQ(em->ShowFullLog, v != 0);
        EXPECT_EQ(et->ShowFullLog, v != 0);
    }
    // Setting null unlinks both directions.
    ASSERT_EQ(w.EM->put_DBStructure(nullptr), S_OK);
    EXPECT_EQ(em->DBStructure(), nullptr);
    EXPECT_EQ(m->Extract(), nullptr);
}

TEST(VarentaxMembers, SQLExecReadsOnlyWhatTheHostSet) {
    vtest::TempDir dir("vx-links-");
    WriteFile(dir.path() + "/m.sql", kMaster);
    WriteFile(dir.path() + "/t.sql", kTarget);
    Wiring w;
    w.EM->put_DBStructure(w.M.Get());
    w.ET->put_DBStructure(w.T.Get());
    w.V->put_DBStructureMaster(w.M.Get());
    w.V->put_DBStructureTarget(w.T.Get());
    w.EM->put_ScriptFileName(Bstr(dir.path() + "/m.sql"));
    w.ET->put_ScriptFileName(Bstr(dir.path() + "/t.sql"));
    // The runner is never linked here, so the getter reports null both before and after the
    // comparison.
    kt::ComPtr<ICustomSQLExec> exec;
    ASSERT_EQ(w.V->get_SQLExec(exec.Receive()), S_OK);
    EXPECT_FALSE(exec);
    w.Compare();
    EXPECT_NE(EngineOf<varenta::TVarenta>(w.V.Get())->SQLExec(), nullptr); // the tool's own list
    // The tool's own list is not reported: SQLExec returns only a runner the host set.
    ASSERT_EQ(w.V->get_SQLExec(exec.Receive()), S_OK);
    EXPECT_FALSE(exec);
}

TEST(VarentaxMembers, ALinkThatFailsLeavesTheLinkAsItWas) {
    World world;
    Wiring& w = world.W;
    auto* tool = EngineOf<varenta::TVarenta>(w.V.Get());
    auto* m = EngineOf<varenta::TDBStructure>(w.M.Get());
    // An object of another library.
    kt::TEventSink foreign(IID_IDispatch);
    EXPECT_NE(w.V->put_DBStructureMaster(reinterpret_cast<ICustomDBStructure*>(static_cast<IDispatch*>(&foreign))),
              S_OK);
    EXPECT_EQ(ErrorText(), "Cannot query the IktObjectInstance interface");
    // The failed set leaves the master link as it was.
    EXPECT_EQ(tool->DBStructureMaster(), m);
    // A wrapper of the wrong kind: a schema object as a structure.
    kt::ComPtr<IUnknown> table = world.Carrier("IDbObj");
    EXPECT_NE(w.V->put_DBStructureMaster(reinterpret_cast<ICustomDBStructure*>(table.Get())), S_OK);
    EXPECT_EQ(ErrorText(), "Invalid class typecast");
    EXPECT_EQ(tool->DBStructureMaster(), m);
    EXPECT_NE(w.EM->put_DBStructure(reinterpret_cast<ICustomDBStructure*>(table.Get())), S_OK);
    EXPECT_EQ(ErrorText(), "Invalid class typecast");
    EXPECT_EQ(EngineOf<varenta::TIBScriptExtract>(w.EM.Get())->DBStructure(), m);
    // A structure as a statement list.
    EXPECT_NE(w.V->put_SQLExec(reinterpret_cast<ICustomSQLExec*>(static_cast<IDBStructureControl*>(w.T.Get()))), S_OK);
    EXPECT_EQ(ErrorText(), "Invalid class typecast");
    EXPECT_EQ(tool->SQLExec(), EngineOf<varenta::TIBSQLExec>(w.X.Get()));
    kt::ComPtr<ICustomDBStructure> got;
    w.V->get_DBStructureMaster(got.Receive());
    EXPECT_EQ(static_cast<void*>(got.Get()), static_cast<void*>(static_cast<ICustomDBStructure*>(w.M.Get())));
}

TEST(VarentaxMembers, KindSelectionPassesAsBits) {
    Wiring w;
    auto* tool = EngineOf<varenta::TVarenta>(w.V.Get());
    ASSERT_EQ(w.V->put_CompareObjects(static_cast<ECmpObjSetType>(4097)), S_OK);
    // 4097 sets exactly coDomain and coForeignKey, and it reads back as 4097.
    EXPECT_EQ(tool->CompareObjects, (varenta::TCmpObjSetType{varenta::coDomain, varenta::coForeignKey}));
    ECmpObjSetType read{};
    w.V->get_CompareObjects(&read);
    EXPECT_EQ(read, 4097);
    // 65535 sets every kind.
    ASSERT_EQ(w.V->put_CompareObjects(static_cast<ECmpObjSetType>(65535)), S_OK);
    EXPECT_EQ(tool->CompareObjects, varenta::TCmpObjSetType::All());
    // The 0x10000 bit is not kept: 0x18000 reads back as 0x8000.
    ASSERT_EQ(w.V->put_CompareObjects(static_cast<ECmpObjSetType>(0x18000)), S_OK);
    w.V->get_CompareObjects(&read);
    EXPECT_EQ(read, 0x8000);
    // The reader's is its tool's, none without one.
    ASSERT_EQ(w.EM->get_CompareObjects(&read), S_OK);
    EXPECT_EQ(read, 0);
    // Once linked, the readers report the tool's set and follow later changes to it.
    w.Link();
    ASSERT_EQ(w.EM->get_CompareObjects(&read), S_OK);
    EXPECT_EQ(read, 0x8000);
    w.V->put_CompareObjects(static_cast<ECmpObjSetType>(4097));
    w.ET->get_CompareObjects(&read);
    EXPECT_EQ(read, 4097);
}

TEST(VarentaxMembers, EnumerationsOutOfRangeAreRefused) {
    World w;
    auto* tool = EngineOf<varenta::TVarenta>(w.W.V.Get());
    auto* runner = EngineOf<varenta::TIBSQLExec>(w.W.X.Get());
    // A known value, so the refused writes can be shown to leave it alone.
    tool->DatabaseType = varenta::dbInterBase;
    // 6 and -1 are outside the enumeration. Both return E_INVALIDARG, with an error text that
    // names the property.
    EXPECT_EQ(w.W.V->put_DatabaseType(static_cast<EDatabaseType>(6)), E_INVALIDARG);
    EXPECT_NE(ErrorText().find("DatabaseType"), std::string::npos);
    EXPECT_EQ(w.W.V->put_DatabaseType(static_cast<EDatabaseType>(-1)), E_INVALIDARG);
    EXPECT_EQ(tool->DatabaseType, varenta::dbInterBase);

    const plat::Integer before = runner->StatementsCount();
    struct AddCase {
        std::int32_t Typ, ObjType, Operation;
        const char* Named;
    };
    // Each case puts one argument out of range. The error must name that parameter, no statement
    // is returned, and the list size doesn't change.
    for (const AddCase& c : {AddCase{9, 0, 0, "Typ"}, AddCase{1, 19, 0, "ObjType"}, AddCase{1, 0, 13, "Operation"},
                             AddCase{-1, 0, 0, "Typ"}}) {
        kt::ComPtr<IStatement> st;
        EXPECT_EQ(w.W.X->Add(Bstr("SELECT 1"), static_cast<EStatType>(c.Typ), Bstr(""),
                             static_cast<EDBObject>(c.ObjType), static_cast<EDbOperation>(c.Operation), Bstr(""),
                             Bstr(""), st.Receive()),
                  E_INVALIDARG);
        EXPECT_NE(ErrorText().find(c.Named), std::string::npos) << c.Named;
        EXPECT_FALSE(st);
    }
    EXPECT_EQ(w.W.X->AddDescription(Bstr("d"), static_cast<EDBObject>(19), Bstr("T1"), Bstr("")), E_INVALIDARG);
    EXPECT_EQ(runner->StatementsCount(), before);
}

TEST(VarentaxMembers, IndexOutsideTheListIsRefused) {
    World w;
    auto* runner = EngineOf<varenta::TIBSQLExec>(w.W.X.Get());
    const std::int32_t count = runner->StatementsCount();
    // -1 and count lie just outside the two ends of the list.
    for (std::int32_t ix : {-1, count}) {
        kt::ComPtr<IStatement> st;
        EXPECT_TRUE(FAILED(w.W.X->Statements(ix, st.Receive())));
        // The text carries the bad index.
        EXPECT_EQ(ErrorText(), "List index out of bounds (" + std::to_string(ix) + ")");
        EXPECT_FALSE(st);
        EXPECT_TRUE(FAILED(w.W.X->Delete(ix)));
        EXPECT_EQ(ErrorText(), "List index out of bounds (" + std::to_string(ix) + ")");
        EXPECT_EQ(runner->StatementsCount(), count);
    }
    // Index 0 is valid, and the delete shortens the list by one.
    EXPECT_EQ(w.W.X->Delete(0), S_OK);
    EXPECT_EQ(runner->StatementsCount(), count - 1);
    // Running by an index outside the list is the runner's error event, as in a run.
    Recorder sink(IID_IIBSQLExecEvents);
    ASSERT_EQ(sink.Connect(w.W.X.Get()), S_OK);
    // Executing by an index out of range returns S_OK and reports the bound error as one event
    // with id 3.
    EXPECT_EQ(w.W.X->ExecuteIxStatement(count + 5), S_OK);
    const std::vector<std::string> errors = sink.Of(3);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("List index out of bounds (" + std::to_string(count + 5) + ")"), std::string::npos)
        << errors[0];
}

TEST(VarentaxMembers, ANullStatementIsNone) {
    World w;
    auto* runner = EngineOf<varenta::TIBSQLExec>(w.W.X.Get());
    const plat::Integer count = runner->StatementsCount();
    // A null statement: execute does nothing, IndexOf gives -1, and DescriptionSQL gives empty
    // text. Neither the list nor the error count changes.
    EXPECT_EQ(w.W.X->ExecuteStatement(nullptr), S_OK);
    std::int32_t ix = 0;
    EXPECT_EQ(w.W.X->IndexOf(nullptr, &ix), S_OK);
    EXPECT_EQ(ix, -1);
    BSTR text = nullptr;
    EXPECT_EQ(w.W.X->DescriptionSQL(nullptr, &text), S_OK);
    EXPECT_EQ(Take(text), "");
    EXPECT_EQ(runner->StatementsCount(), count);
    EXPECT_EQ(runner->Errors, 0);
    // One of another library: the object-instance failure.
    kt::TEventSink foreign(IID_IDispatch);
    EXPECT_TRUE(FAILED(w.W.X->IndexOf(reinterpret_cast<IStatement*>(static_cast<IDispatch*>(&foreign)), &ix)));
    EXPECT_EQ(ErrorText(), "Cannot query the IktObjectInstance interface");
    // A statement of the list: its index.
    kt::ComPtr<IStatement> second;
    // The wrapper of statement 1 maps back to index 1.
    w.W.X->Statements(1, second.Receive());
    EXPECT_EQ(w.W.X->IndexOf(second.Get(), &ix), S_OK);
    EXPECT_EQ(ix, 1);
}

TEST(VarentaxMembers, ARunnerWithoutAToolWritesAsAbstract) {
    // A runner with no tool linked to it.
    kt::ComPtr<IIBSQLExecControl> x = Create<IIBSQLExecControl>(CLSID_IBSQLExec, IID_IIBSQLExecControl);
    Recorder sink(IID_IIBSQLExecEvents);
    ASSERT_EQ(sink.Connect(x.Get()), S_OK);
    kt::ComPtr<IStatement> st;
    ASSERT_EQ(x->Add(Bstr("CREATE TABLE \"TYPE\" (ID INTEGER)"), stStatement, Bstr("TYPE"), dboTable, odbCreate,
                     Bstr(""), Bstr(""), st.Receive()),
              S_OK);
    ASSERT_EQ(x->Add_Commit(), S_OK);
    ASSERT_EQ(x->AddDescription(Bstr("it's"), dboTable, Bstr("TYPE"), Bstr("")), S_OK);
    // An engine twin, also without a tool, gets the same calls. The script with false and the
    // description SQL must match.
    varenta::TIBSQLExec twin(nullptr);
    twin.Add("CREATE TABLE \"TYPE\" (ID INTEGER)", varenta::EStatType::stStatement, "TYPE",
             varenta::EDBObject::dboTable, varenta::EDbOperation::odbCreate);
    twin.Add_Commit();
    twin.AddDescription("it's", varenta::EDBObject::dboTable, "TYPE", "");
    kt::ComPtr<IktReadonlyStrings> script;
    ASSERT_EQ(x->GetScript(VARIANT_FALSE, script.Receive()), S_OK);
    BSTR text = nullptr;
    script->get_Text(&text);
    plat::TStringList lines;
    twin.GetScript(lines, false);
    // The control's text lacks the list text's final line break.
    EXPECT_EQ(Take(text) + "\r\n", lines.Text());
    std::int32_t count = 0;
    x->get_StatementsCount(&count);
    ASSERT_EQ(count, twin.StatementsCount());
    kt::ComPtr<IStatement> description;
    x->Statements(count - 1, description.Receive());
    BSTR sql = nullptr;
    ASSERT_EQ(x->DescriptionSQL(description.Get(), &sql), S_OK);
    EXPECT_EQ(Take(sql), twin.DescriptionSQL(twin.Statements(count - 1)));
    // Connecting needs a comparison tool: the runner's own error event.
    ASSERT_EQ(x->ConnectToDatabase(), S_OK);
    EXPECT_EQ(sink.Of(3), std::vector<std::string>{"No comparison tool linked"});
}

TEST(VarentaxMembers, StructureCollectionsBeforeLinkingAreNull) {
    Wiring w;
    kt::ComPtr<ICustomObjs> m, t;
    EXPECT_EQ(w.V->get_MObj(m.Receive()), S_OK);
    EXPECT_EQ(w.V->get_TObj(t.Receive()), S_OK);
    EXPECT_FALSE(m);
    EXPECT_FALSE(t);
    // A null out pointer is refused with E_POINTER even when there is nothing to return.
    EXPECT_EQ(w.V->get_MObj(nullptr), E_POINTER);
    w.Link();
    EXPECT_EQ(w.V->get_MObj(m.Receive()), S_OK);
    // After Link, MObj wraps the master engine's own collection.
    EXPECT_EQ(vx::GetObjectInstance(m.Get()), EngineOf<varenta::TDBStructure>(w.M.Get())->Obj());
}

TEST(VarentaxMembers, ExtractWithoutAStructureDoesNothing) {
    vtest::TempDir dir("vx-extract-");
    WriteFile(dir.path() + "/m.sql", kMaster);
    kt::ComPtr<IIBScriptExtractControl> e =
        Create<IIBScriptExtractControl>(CLSID_IBScriptExtract, IID_IIBScriptExtractControl);
    Recorder sink(IID_IIBScriptExtractEvents);
    ASSERT_EQ(sink.Connect(e.Get()), S_OK);
    e->put_ScriptFileName(Bstr(dir.path() + "/m.sql"));
    // With no structure linked, the read returns S_OK and sends no event at all.
    EXPECT_EQ(e->ExtractDatabase(), S_OK);
    EXPECT_TRUE(sink.Events.empty());
}

TEST(VarentaxMembers, OneRunnerFollowsTheLastToolThatLinkedIt) {
    for (const bool firstGoesFirst : {true, false}) {
        kt::ComPtr<IVarentaControl> a = Create<IVarentaControl>(CLSID_Varenta, IID_IVarentaControl);
        kt::ComPtr<IVarentaControl> b = Create<IVarentaControl>(CLSID_Varenta, IID_IVarentaControl);
        kt::ComPtr<IIBSQLExecControl> x = Create<IIBSQLExecControl>(CLSID_IBSQLExec, IID_IIBSQLExecControl);
        ASSERT_EQ(a->put_SQLExec(x.Get()), S_OK);
        // The runner follows the last tool linked to it, b.
        ASSERT_EQ(b->put_SQLExec(x.Get()), S_OK);
        auto* runner = EngineOf<varenta::TIBSQLExec>(x.Get());
        EXPECT_EQ(runner->Varenta(), EngineOf<varenta::TVarenta>(b.Get()));
        if (firstGoesFirst) {
            // Releasing a, which is no longer the runner's tool, doesn't unlink the runner.
            a = nullptr;
            EXPECT_EQ(runner->Varenta(), EngineOf<varenta::TVarenta>(b.Get()));
            b = nullptr;
        } else {
            b = nullptr;
            a = nullptr;
        }
        // Once both tools are gone, in either order, the runner's tool is null, and a member that
        // reads through it still answers.
        EXPECT_EQ(runner->Varenta(), nullptr);
        VARIANT_BOOL full = 0;
        EXPECT_EQ(x->get_ShowFullLog(&full), S_OK);
    }
}

// The exports' two settings, as the controls apply them.
TEST(VarentaxMembers, DefaultScriptDialect) {
    vtest::TempDir dir("vx-dialect-");
    WriteFile(dir.path() + "/none.sql", "CREATE TABLE T1 (ID INTEGER);\n");
    WriteFile(dir.path() + "/none-saw.sql", "CREATE TABLE T1 (ID INTEGER)\ngo\n");
    WriteFile(dir.path() + "/none-mysql.sql", "CREATE TABLE T1 (ID INT);\n");
    WriteFile(dir.path() + "/one.sql", "SET SQL DIALECT 1;\nCREATE TABLE T1 (ID INTEGER);\n");
    struct Case {
        int Default;
        const char* File;
        std::int32_t Dialect;
    };
    // Default 3 applies to a script with no dialect. A script declaring 1 keeps 1. Defaults 0 and
    // 2 pass through unchanged.
    for (const Case& c : {Case{3, "none", 3}, Case{3, "one", 1}, Case{0, "none", 0}, Case{2, "none", 2}}) {
        ASSERT_EQ(vx::SetDefaultScriptDialect(c.Default), 0);
        for (const CLSID& clsid : {CLSID_IBScriptExtract, CLSID_SAWScriptExtract, CLSID_MySQLScriptExtract}) {
            // The dialect-1 file is in IB syntax, so only the IB reader runs it.
            if (std::string(c.File) == "one" && clsid != CLSID_IBScriptExtract) continue;
            kt::ComPtr<ICustomExtract> e = Create<ICustomExtract>(clsid, IID_ICustomExtract);
            kt::ComPtr<IDBStructureControl> s = Create<IDBStructureControl>(CLSID_DBStructure, IID_IDBStructureControl);
            e->put_DBStructure(s.Get());
            // Each reader gets a file in its own syntax; the SAW file ends its statement with go.
            const std::string suffix = clsid == CLSID_SAWScriptExtract     ? "-saw"
                                       : clsid == CLSID_MySQLScriptExtract ? "-mysql"
                                                                           : "";
            e->put_ScriptFileName(Bstr(dir.path() + "/" + c.File + suffix + ".sql"));
            ASSERT_EQ(e->ExtractDatabase(), S_OK);
            kt::ComPtr<ICustomObjs> objs;
            s->get_Obj(objs.Receive());
            std::int32_t dialect = -1;
            ASSERT_EQ(objs->get_SqlDialect(&dialect), S_OK);
            EXPECT_EQ(dialect, c.Dialect) << c.Default << " " << c.File;
        }
    }
    // 4 is refused, and the last accepted default, 2, stays.
    EXPECT_EQ(vx::SetDefaultScriptDialect(4), -1);
    EXPECT_EQ(vx::DefaultScriptDialect(), 2);
    EXPECT_EQ(vx::SetDefaultScriptDialect(-1), -1);
    // The default ends at 0, as it is in DefaultScriptDialect's last case.
    EXPECT_EQ(vx::SetDefaultScriptDialect(0), 0);
    // The stop setter refuses 2 with -1, and the flag stays clear.
    EXPECT_EQ(vx::SetStopProcessing(2), -1);
    EXPECT_FALSE(varenta::StopProcessing.load());
}

} // namespace

namespace {

// With the members in place a property bag saves too: the comparison control's options, read back into another.
TEST(VarentaxMembers, PropertyBagSavesAndLoadsTheOptions) {
    // Three options are set on a, saved into a memory bag, and loaded into b.
    Wiring a, b;
    a.V->put_KeepLines(VARIANT_FALSE);
    a.V->put_CompareObjects(static_cast<ECmpObjSetType>(4097));
    a.V->put_DatabaseType(dbInterBase);
    kt::ComPtr<IPropertyBag> bag;
    ASSERT_EQ(ktCreateMemoryPropertyBag(bag.Receive()), S_OK);
    kt::ComPtr<IPersistPropertyBag> save, load;
    ASSERT_EQ(a.V->QueryInterface(IID_IPersistPropertyBag, save.ReceiveVoid()), S_OK);
    // Save with both clear-dirty and save-all-properties set.
    ASSERT_EQ(save->Save(bag.Get(), TRUE, TRUE), S_OK);
    ASSERT_EQ(b.V->QueryInterface(IID_IPersistPropertyBag, load.ReceiveVoid()), S_OK);
    // Load with no error log.
    ASSERT_EQ(load->Load(bag.Get(), nullptr), S_OK);
    // The options must reach b's engine, not just its control.
    auto* tool = EngineOf<varenta::TVarenta>(b.V.Get());
    EXPECT_FALSE(tool->KeepLines);
    EXPECT_EQ(tool->CompareObjects, (varenta::TCmpObjSetType{varenta::coDomain, varenta::coForeignKey}));
    EXPECT_EQ(tool->DatabaseType, varenta::dbInterBase);
}

} // namespace
