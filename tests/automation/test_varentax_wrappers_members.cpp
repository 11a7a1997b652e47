// The wrappers' member map, driven by the generated tables: every property of the collection, schema object,
// statement and server-options interfaces reads the engine value set beforehand, through its function-table slot
// and through Invoke by name; every read-write one writes the engine both ways; the methods act as the engine's.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Wrappers.h"
#include "engine/model/DbObj.h"
#include "engine/model/ExcData.h"
#include "engine/model/GnrData.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/script/Statement.h"
#include "tests/automation/WrapperKit.h"

namespace {

using namespace varentax;
using wtest::Get;
using wtest::Put;

// One case per property name in the generated table: Arrange puts the engine into a known state
// and Expected gives the text the read must match. Writes and Engine matter only for read-write
// properties, which CheckProperties requires to have at least one write.
struct Prop {
    std::function<void()> Arrange;         // sets the engine value the read must give
    std::function<std::string()> Expected; // the read, as VariantText gives it
    // Read-write: each value written and the engine's value afterwards, as Engine gives it.
    std::vector<std::pair<kt::OleVariant, std::string>> Writes = {};
    // Left empty for read-only cases; CheckProperties calls it only after it has checked that
    // Writes is non-empty.
    std::function<std::string()> Engine = {};
};

// Tags the list text with "strings:" and drops its last two characters, the closing line break
// when the text ends with one. For example "A\r\nB\r\n" gives "strings:A\r\nB". An empty list
// gives just "strings:".
std::string Joined(const plat::TStringList& List) {
    std::string text = List.Text();
    if (text.size() >= 2) text.resize(text.size() - 2);
    return "strings:" + text;
}

// Captures Text by value, so the expected string is fixed when the case is built and does not
// depend on engine state.
std::function<std::string()> Is(std::string Text) {
    return [Text] { return Text; };
}

std::string B(bool Value) {
    return Value ? "b:true" : "b:false";
}
std::string I(long Value) {
    return "i:" + std::to_string(Value);
}
std::string S(const std::string& Value) {
    return "s:" + Value;
}

// Reads and writes every property of Type on Object as Props says; a property of the generated table without a
// case fails.
void CheckProperties(IUnknown* Object, const char* TypeName, std::map<std::string, Prop>& Props) {
    // Finds the type's generated description and asks Object for that interface by its Guid, so
    // slot reads and writes go through the table's own interface.
    const ktTypeDesc& type = wtest::TypeNamed(TypeName);
    void* face = wtest::Face(Object, type.Guid);
    // An ASSERT in a void function returns from it, so no member is touched through a null face.
    ASSERT_NE(face, nullptr);
    // Counts getter members only; each one must match exactly one case.
    std::size_t seen = 0;
    for (const ktMemberDesc* member : wtest::MembersOf(type)) {
        // Methods are skipped here and checked in MethodsActAsTheEngines.
        if (member->Kind == INVOKE_FUNC) continue;
        SCOPED_TRACE(std::string(TypeName) + "." + member->Name);
        auto found = Props.find(member->Name);
        // Every non-method member of the table must have a case, so a newly generated property
        // fails until one is added.
        ASSERT_NE(found, Props.end()) << "no case";
        Prop& prop = found->second;
        // A getter. Arrange runs before Expected because some Expected callbacks read engine state
        // that Arrange has just set, such as the list cases.
        if (member->Kind == INVOKE_PROPERTYGET) {
            ++seen;
            prop.Arrange();
            const std::string expected = prop.Expected();
            // The same expected text must come from the function-table slot and from Get by name,
            // so the two paths cannot drift apart.
            EXPECT_EQ(wtest::ReadBySlot(face, *member), expected);
            wtest::Outcome byName = Get(Object, member->Name);
            EXPECT_EQ(byName.Hr, S_OK) << byName.Error;
            EXPECT_EQ(wtest::VariantText(byName.Result.Get()), expected);
            continue;
        }
        // Any other kind is treated as a write. Each case with a write member must list values,
        // otherwise the write path would go untested.
        ASSERT_FALSE(prop.Writes.empty()) << "a read-write property without writes";
        // Arrange runs before each of the two writes, so the slot write and the by-name write both
        // start from the same engine state and are judged against the same Engine text.
        for (auto& [value, engine] : prop.Writes) {
            prop.Arrange();
            EXPECT_EQ(wtest::WriteBySlot(face, *member, value.Get()), S_OK) << wtest::TakeErrorText();
            EXPECT_EQ(prop.Engine(), engine) << "through the slot, " << wtest::VariantText(value.Get());
            prop.Arrange();
            wtest::Outcome byName = Put(Object, member->Name, value);
            EXPECT_EQ(byName.Hr, S_OK) << byName.Error;
            EXPECT_EQ(prop.Engine(), engine) << "by name, " << wtest::VariantText(value.Get());
        }
    }
    // A case whose name matches no getter leaves seen below Props.size(). A typo in a case name
    // therefore fails here instead of passing silently.
    EXPECT_EQ(seen, Props.size()) << "cases for properties the table does not have";
}

// Booleans: 1 and -1 store true, 0 false, whichever way they come.
std::vector<std::pair<kt::OleVariant, std::string>> BoolWrites() {
    // Sends the booleans as I4 integers rather than VT_BOOL, so the wrapper's conversion of 1, 0
    // and -1 is what gets tested.
    return {{kt::OleVariant::I4(1), "true"}, {kt::OleVariant::I4(0), "false"}, {kt::OleVariant::I4(-1), "true"}};
}
// Untagged, unlike B, because it is compared with the plain texts in Writes.
std::string Flag(bool Value) {
    return Value ? "true" : "false";
}

// Each test gets a fresh rig with the master script loaded and a target that holds one table, T1.
class WrapperMembers : public ::testing::Test {
protected:
    void SetUp() override {
        // On failure, only the first reader error is shown.
        ASSERT_TRUE(rig.ReadMaster(wtest::MasterScript())) << (rig.Errors.empty() ? "" : rig.Errors.front());
        ASSERT_TRUE(rig.ReadTarget("CREATE TABLE T1 (ID INTEGER);\n"));
    }
    wtest::Rig rig;
};

TEST_F(WrapperMembers, CollectionPropertiesReadTheEngine) {
    varenta::TObjs& m = rig.M();
    auto objs = vx::WrapObjs(&m);
    // Builds an Arrange that assigns Value to the member pointed to by Field. It captures m by
    // reference and the rest by value. The std::string casts keep Value from being deduced as a
    // char pointer.
    auto set = [&](auto Field, auto Value) { return [&m, Field, Value] { m.*Field = Value; }; };
    // The readers leave the four key lists by kind empty (the keys are in Ctr): a name of a list's own then.
    auto list = [&](plat::TStringList varenta::TCustomObjs::*Field) {
        // Adds the key only when the list is empty, so calling Arrange more than once leaves a
        // single entry. This keeps the expected text from being just "strings:".
        return Prop{[&m, Field] {
                        if ((m.*Field).Count() == 0) (m.*Field).Add("KEY_OF_ITS_OWN");
                    },
                    [&m, Field] { return Joined(m.*Field); }};
    };
    using C = varenta::TCustomObjs;
    // Each string value is read back tagged "s:", each integer "i:". CompareRole and DatabaseType
    // are read as the integers of their enum values.
    std::map<std::string, Prop> props = {
        {"DatabaseName", {set(&C::DatabaseName, std::string("/db/it's \"here\".fdb")), Is(S("/db/it's \"here\".fdb"))}},
        {"DbCharSet", {set(&C::DbCharSet, std::string("WIN1251")), Is(S("WIN1251"))}},
        {"PageSize", {set(&C::PageSize, 16384), Is(I(16384))}},
        {"UserName", {set(&C::UserName, std::string("KEY")), Is(S("KEY"))}},
        {"Password", {set(&C::Password, std::string("pa'ss")), Is(S("pa'ss"))}},
        {"RoleName", {set(&C::RoleName, std::string("R1")), Is(S("R1"))}},
        {"DBUserName", {set(&C::DBUserName, std::string("TYPE")), Is(S("TYPE"))}},
        {"DBPassword", {set(&C::DBPassword, std::string("secret")), Is(S("secret"))}},
        {"DBRoleName", {set(&C::DBRoleName, std::string("R2")), Is(S("R2"))}},
        {"SqlDialect", {set(&C::SqlDialect, 1), Is(I(1))}},
        {"ServerVersion", {set(&C::ServerVersion, std::string("LI-V3.0.10")), Is(S("LI-V3.0.10"))}},
        {"ODSMajorVersion", {set(&C::ODSMajorVersion, 12), Is(I(12))}},
        {"ODSMinorVersion", {set(&C::ODSMinorVersion, 2), Is(I(2))}},
        {"ForcedWrites", {set(&C::ForcedWrites, 1), Is(I(1))}},
        {"CompareRole", {set(&C::CompareRole, varenta::crTargetRole), Is(I(2))}},
        {"Dmn", list(&C::Dmn)},
        {"Udf", list(&C::Udf)},
        {"Trg", list(&C::Trg)},
        {"Prc", list(&C::Prc)},
        {"Tbl", list(&C::Tbl)},
        {"Exc", list(&C::Exc)},
        {"Gnr", list(&C::Gnr)},
        {"Idx", list(&C::Idx)},
        {"Viw", list(&C::Viw)},
        {"Rol", list(&C::Rol)},
        {"Gnt", list(&C::Gnt)},
        {"Ctr", list(&C::Ctr)},
        {"Prk", list(&C::Prk)},
        {"Frk", list(&C::Frk)},
        {"Unq", list(&C::Unq)},
        {"Chk", list(&C::Chk)},
        {"MetaData", {[&m] { m.ExtractMetadata(); }, [&m] { return Joined(m.MetaData); }}},
        {"TermString", {set(&C::TermString, std::string("^")), Is(S("^"))}},
        {"DatabaseType", {[this] { rig.Tool.DatabaseType = varenta::dbMySQL; }, Is(I(3))}},
    };
    // The DatabaseType case sets the tool rather than m, so that property is read through the
    // rig's tool.
    CheckProperties(objs.Get(), "ICustomObjs", props);
}

TEST_F(WrapperMembers, SchemaObjectPropertiesReadTheEngine) {
    varenta::TObjs& m = rig.M();
    // T1 comes from the master script; FindTable gives null if the script has no T1.
    varenta::TDbObj* t1 = m.FindTable("T1");
    ASSERT_NE(t1, nullptr);
    // These give T1 one entry in each dependency list, which the UseIn and UseOf cases assert is
    // non-empty before reading.
    varenta::AddDependency(m.FindProcedure("P1"), t1);
    varenta::AddDependency(t1, m.FindGenerator("G1"));
    // Points T1 at the target's own T1, so RefObj reads back as the wrapped object "obj:T1".
    t1->RefObj = rig.T().FindTable("T1");
    auto objs = vx::WrapObjs(&m);
    // Set after the collection is wrapped, so the Objs property read of "objs:master.fdb" shows
    // the wrapper reads the engine at call time.
    m.DatabaseName = "master.fdb";
    auto obj = vx::WrapDbObj(t1, kt::ComPtr<ICustomObjs>(objs.Get()));
    std::map<std::string, Prop> props = {
        {"NeedCreate", {[t1] { t1->NeedCreate = true; }, Is(B(true))}},
        {"NeedDrop", {[t1] { t1->NeedDrop = false; }, Is(B(false))}},
        {"SysName", {[t1] { t1->SysName = "RDB$T1"; }, Is(S("RDB$T1"))}},
        {"ObjType", {[] {}, Is(I(varenta::otTable))}},
        {"ObjName", {[] {}, Is(S("T1"))}},
        {"RefObj", {[] {}, Is("obj:T1")}},
        {"ImageIndex", {[t1] { t1->ImageIndex = 42; }, Is(I(42))}},
        {"Line", {[t1] { t1->Line = 77; }, Is(I(77))}},
        {"SourceDefinition", {[t1] { t1->SourceDefinition = "CREATE TABLE T1"; }, Is(S("CREATE TABLE T1"))}},
        {"Objs", {[] {}, Is("objs:master.fdb")}},
        {"UseIn", {[t1] { ASSERT_GT(t1->UseIn.Count(), 0); }, [t1] { return Joined(*t1->UseIn); }}},
        {"UseOf", {[t1] { ASSERT_GT(t1->UseOf.Count(), 0); }, [t1] { return Joined(*t1->UseOf); }}},
        {"ObjCreated", {[t1] { t1->SetObjCreated(true); }, Is(B(true))}},
        {"ObjDropped", {[t1] { t1->SetObjDropped(true); }, Is(B(true))}},
        {"Description", {[t1] { t1->SetDescription("it''s \"T1\""); }, Is(S("it's \"T1\""))}},
        {"Caption", {[] {}, Is(S("T1"))}},
        {"CurrentDefinition", {[t1] { t1->CurrentDefinition = "current"; }, Is(S("current"))}},
        {"UpdateDescriptionMode",
         {[this] {
              // The object's UpdateDescriptionMode is arranged through the tool's InterBase server
              // options with the database type set to InterBase.
              rig.Tool.DatabaseType = varenta::dbInterBase;
              rig.Tool.IBServerOptions().UpdateDescriptionMode = varenta::udDescribe;
          },
          Is(I(1))}},
    };
    CheckProperties(obj.Get(), "IDbObj", props);
}

TEST_F(WrapperMembers, StatementPropertiesReadAndWriteTheEngine) {
    // The statement is declared before its wrapper, so it outlives the wrapper.
    varenta::TStatement st;
    auto wrapper = vx::WrapStatement(&st);
    // Reads a string-like field of st as a std::string, for the Engine callbacks of the text
    // properties.
    auto text = [&](auto Field) { return [&st, Field] { return std::string(st.*Field); }; };
    using St = varenta::TStatement;
    // The Text writes expect a line feed to split the value into lines: "A\nB" leaves two lines,
    // read back with "\r\n" after each. ErrMsg and Caption have no writes, so the table must give
    // them only getters.
    std::map<std::string, Prop> props = {
        {"Text",
         {[&st] { st.SetText("SELECT 1\r\nFROM T1"); },
          Is(S("SELECT 1\r\nFROM T1\r\n")),
          {{kt::OleVariant::Text("A\nB"), "A\r\nB\r\n/2"}, {kt::OleVariant::Text("one"), "one\r\n/1"}},
          [&st] { return st.Text() + "/" + std::to_string(st.Lines.Count()); }}},
        {"Typ",
         {[&st] { st.Typ = varenta::stSet; },
          Is(I(2)),
          {{kt::OleVariant::I4(8), "8"}, {kt::OleVariant::I4(0), "0"}},
          [&st] { return std::to_string(static_cast<int>(st.Typ)); }}},
        {"Line",
         {[&st] { st.Line = 12; },
          Is(I(12)),
          {{kt::OleVariant::I4(-3), "-3"}},
          [&st] { return std::to_string(st.Line); }}},
        {"Len",
         {[&st] { st.Len = 4; }, Is(I(4)), {{kt::OleVariant::I4(9), "9"}}, [&st] { return std::to_string(st.Len); }}},
        {"Disabled", {[&st] { st.Disabled = false; }, Is(B(false)), BoolWrites(), [&st] { return Flag(st.Disabled); }}},
        {"ObjType",
         {[&st] { st.ObjType = varenta::dboGrant; },
          Is(I(18)),
          {{kt::OleVariant::I4(10), "10"}},
          [&st] { return std::to_string(static_cast<int>(st.ObjType)); }}},
        {"Operation",
         {[&st] { st.Operation = varenta::odbDescription; },
          Is(I(12)),
          {{kt::OleVariant::I4(3), "3"}},
          [&st] { return std::to_string(static_cast<int>(st.Operation)); }}},
        {"ObjName",
         {[&st] { st.ObjName = "TYPE"; }, Is(S("TYPE")), {{kt::OleVariant::Text("it's"), "it's"}}, text(&St::ObjName)}},
        {"TblName",
         {[&st] { st.TblName = "KEY"; }, Is(S("KEY")), {{kt::OleVariant::Text("\"Q\""), "\"Q\""}}, text(&St::TblName)}},
        {"Description",
         {[&st] { st.Description = "d"; },
          Is(S("d")),
          {{kt::OleVariant::Text("caf\xC3\xA9"), "caf\xC3\xA9"}},
          [&st] { return st.Description.str(); }}},
        {"Select", {[&st] { st.Select = true; }, Is(B(true)), BoolWrites(), [&st] { return Flag(st.Select); }}},
        {"ErrMsg", {[&st] { st.ErrMsg = "lock conflict"; }, Is(S("lock conflict"))}},
        {"Term", {[&st] { st.Term = "^"; }, Is(S("^")), {{kt::OleVariant::Text(";"), ";"}}, text(&St::Term)}},
        {"Caption",
         {[&st] {
              // Clearing TblName and fixing type and operation gives the caption "T1: create"
              // regardless of what earlier cases left in st.
              st.ObjName = "T1";
              st.TblName.clear();
              st.ObjType = varenta::dboTable;
              st.Operation = varenta::odbCreate;
          },
          Is(S("T1: create"))}},
    };
    CheckProperties(wrapper.Get(), "IStatement", props);
}

TEST_F(WrapperMembers, ServerOptionsReadAndWriteTheEngine) {
    // The options are owned by the rig's tool; the wrapper is given their address and reads and
    // writes them in place.
    varenta::TIBServerOptions& o = rig.Tool.IBServerOptions();
    auto options = vx::WrapOptions(&o);
    std::map<std::string, Prop> props = {
        {"SQLServerVersion",
         {[&o] { o.SetSQLServerVersion(varenta::st_FireBird_2x); },
          Is(I(7)),
          {{kt::OleVariant::I4(9), "9"}, {kt::OleVariant::I4(0), "0"}},
          [&o] { return std::to_string(static_cast<int>(o.SQLServerVersion())); }}},
        {"SqlDialect",
         {[&o] { o.SQLDialect = 1; },
          Is(I(1)),
          {{kt::OleVariant::I4(3), "3"}, {kt::OleVariant::I4(0), "0"}},
          [&o] { return std::to_string(o.SQLDialect); }}},
        {"DbCharsetCompare",
         {[&o] { o.DbCharsetCompare = true; }, Is(B(true)), BoolWrites(), [&o] { return Flag(o.DbCharsetCompare); }}},
        {"FldCharsetCompare",
         {[&o] { o.FldCharsetCompare = false; }, Is(B(false)), BoolWrites(),
          [&o] { return Flag(o.FldCharsetCompare); }}},
        {"UpdateDescriptionMode",
         {[&o] { o.UpdateDescriptionMode = varenta::udDescribe; },
          Is(I(1)),
          {{kt::OleVariant::I4(0), "0"}, {kt::OleVariant::I4(1), "1"}},
          [&o] { return std::to_string(static_cast<int>(o.UpdateDescriptionMode)); }}},
        {"ModifySystemTables",
         {[&o] { o.ModifySystemTables = true; }, Is(B(true)), BoolWrites(),
          [&o] { return Flag(o.ModifySystemTables); }}},
    };
    CheckProperties(options.Get(), "IIBServerOptions", props);
}

TEST_F(WrapperMembers, MethodsActAsTheEngines) {
    varenta::TObjs& m = rig.M();
    m.DatabaseName = "/db/it's.fdb";
    m.UserName = "KEY";
    rig.Tool.DatabaseType = varenta::dbInterBase;
    auto objs = vx::WrapObjs(&m);

    // DbConnectStr is a method, so it is reached by Call rather than Get, and its result must
    // match the engine's own call.
    wtest::Outcome connect = wtest::Call(objs.Get(), "DbConnectStr");
    EXPECT_EQ(connect.Hr, S_OK);
    // A non-empty engine result keeps the two comparisons below from passing on two empty strings.
    ASSERT_FALSE(m.DbConnectStr().empty());
    EXPECT_EQ(wtest::VariantText(connect.Result.Get()), S(m.DbConnectStr()));
    BSTR bySlot = nullptr;
    EXPECT_EQ(objs->DbConnectStr(&bySlot), S_OK);
    EXPECT_EQ(kt::FromBstr(bySlot), m.DbConnectStr());
    // The slot call hands back a BSTR that this test must free.
    ktSysFreeString(bySlot);

    // Both tests of pending entries, each way round: an entry is active until its object is dropped (created).
    varenta::TDbObj* e1 = m.FindException("E1");
    varenta::TDbObj* p1 = m.FindProcedure("P1");
    // Both lists start empty, so the one dependency added next is the only entry that decides
    // activity.
    ASSERT_EQ(e1->UseIn.Count(), 0);
    ASSERT_EQ(p1->UseOf.Count(), 0);
    varenta::AddDependency(p1, e1);
    for (bool dropped : {false, true}) {
        // Dropping the user P1 makes E1's UseIn entry inactive; the engine is checked first, then
        // the wrapper by name and through the slot.
        p1->SetObjDropped(dropped);
        ASSERT_EQ(e1->UseInActive(), !dropped);
        auto obj = vx::WrapDbObj(e1, kt::ComPtr<ICustomObjs>(objs.Get()));
        EXPECT_EQ(wtest::VariantText(wtest::Call(obj.Get(), "UseInActive").Result.Get()), B(!dropped));
        // Starts at 5, which is neither VARIANT_TRUE nor VARIANT_FALSE, so a slot call that left
        // it unset would fail.
        VARIANT_BOOL active = 5;
        EXPECT_EQ(obj->UseInActive(&active), S_OK);
        EXPECT_EQ(active, dropped ? VARIANT_FALSE : VARIANT_TRUE);
    }
    for (bool created : {false, true}) {
        // Creating the used object E1 makes P1's UseOf entry inactive; the checks follow the same
        // pattern as the loop above.
        e1->SetObjCreated(created);
        ASSERT_EQ(p1->UseOfActive(), !created);
        auto proc = vx::WrapDbObj(p1, kt::ComPtr<ICustomObjs>(objs.Get()));
        EXPECT_EQ(wtest::VariantText(wtest::Call(proc.Get(), "UseOfActive").Result.Get()), B(!created));
        VARIANT_BOOL active = 5;
        EXPECT_EQ(proc->UseOfActive(&active), S_OK);
        EXPECT_EQ(active, created ? VARIANT_FALSE : VARIANT_TRUE);
    }

    // The creation script: what the engine writes, by name and through the slot.
    EXPECT_EQ(wtest::Call(objs.Get(), "ExtractMetadata").Hr, S_OK);
    // The by-name call's output is kept, then the list is cleared, so the slot call must
    // regenerate identical text.
    const std::string metadata = m.MetaData.Text();
    ASSERT_NE(metadata.find("CREATE TABLE"), std::string::npos);
    m.MetaData.Clear();
    EXPECT_EQ(objs->ExtractMetadata(), S_OK);
    EXPECT_EQ(m.MetaData.Text(), metadata);

    // Clear empties the collection as the engine's Clear does.
    EXPECT_EQ(objs->Clear(), S_OK);
    // The master's tables and procedures are gone after Clear through the slot.
    EXPECT_EQ(m.Tbl.Count(), 0);
    EXPECT_EQ(m.Prc.Count(), 0);
    // The master is reloaded so that Clear called by name empties a filled collection again.
    ASSERT_TRUE(rig.ReadMaster(wtest::MasterScript()));
    EXPECT_GT(m.Tbl.Count(), 0);
    EXPECT_EQ(wtest::Call(objs.Get(), "Clear").Hr, S_OK);
    EXPECT_EQ(m.Tbl.Count(), 0);
}

} // namespace
