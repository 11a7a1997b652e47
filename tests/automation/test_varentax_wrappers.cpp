// The wrappers over engine objects: what each answers, snapshots, lookups and the collection wrapper an object
// keeps, wrappers over objects that are gone, the kinds mask, texts as bytes, refused values and the busy refusal.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Busy.h"
#include "ObjectInstance.h"
#include "Wrappers.h"
#include "engine/model/DbObj.h"
#include "engine/model/FldData.h"
#include "engine/model/TblData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"
#include "kt/Events.h"
#include "tests/automation/WrapperKit.h"

namespace {

using namespace varentax;
using wtest::Call;
using wtest::Get;
using wtest::Put;

// Converts and frees in one step, so an out BSTR can be passed straight in.
std::string BstrText(BSTR Value) {
    std::string text = kt::FromBstr(Value);
    ktSysFreeString(Value);
    return text;
}

// Declared ahead because tests above its definition call it.
void ExpectDisconnected(IUnknown* Object, const char* Type);

// ---- what each wrapper answers

TEST(Wrappers, EachAnswersItsInterfacesAndItsEngineObject) {
    wtest::Rig rig;
    ASSERT_TRUE(rig.ReadMaster(wtest::MasterScript()));
    varenta::TObjs& m = rig.M();
    varenta::TStatement st;
    plat::TStringList lines;
    lines.Add("a");

    // Wrappers over objects that the rig or this test owns. The table wrapper is handed the
    // collection wrapper it is reached from.
    auto objs = vx::WrapObjs(&m);
    auto obj = vx::WrapDbObj(m.FindTable("T1"), kt::ComPtr<ICustomObjs>(objs.Get()));
    auto statement = vx::WrapStatement(&st);
    auto options = vx::WrapOptions(&rig.Tool.IBServerOptions());
    auto strings = vx::MakeReadonlyStrings(lines);

    struct Case {
        IUnknown* Object;
        std::vector<IID> Answers;
        plat::TObject* Engine; // null: a snapshot, over a list of its own
    };
    const std::vector<Case> cases = {
        {objs.Get(), {IID_IObjs, IID_ICustomObjs}, &m},
        {obj.Get(), {IID_IDbObj}, m.FindTable("T1")},
        {statement.Get(), {IID_IStatement}, &st},
        {options.Get(), {IID_IIBServerOptions}, &rig.Tool.IBServerOptions()},
        {strings.Get(), {IID_IktReadonlyStrings}, nullptr},
    };
    // Every wrapper must answer its own interfaces plus IDispatch, ISupportErrorInfo and
    // IktObjectInstance, and must refuse IConnectionPointContainer.
    for (const Case& c : cases) {
        for (const IID& iid : c.Answers) {
            kt::ComPtr<IUnknown> face;
            EXPECT_EQ(c.Object->QueryInterface(iid, face.ReceiveVoid()), S_OK);
        }
        for (const IID& iid : {IID_IDispatch, IID_ISupportErrorInfo, vx::IID_IktObjectInstance})
            EXPECT_EQ(c.Object->QueryInterface(iid, kt::ComPtr<IUnknown>().ReceiveVoid()), S_OK);
        EXPECT_EQ(c.Object->QueryInterface(IID_IConnectionPointContainer, kt::ComPtr<IUnknown>().ReceiveVoid()),
                  E_NOINTERFACE);
        // GetObjectInstance must give back the exact engine object. A snapshot instead yields a
        // string list of its own, so only that list's type is checked.
        plat::TObject* engine = vx::GetObjectInstance(c.Object);
        if (c.Engine) {
            EXPECT_EQ(engine, c.Engine);
        } else {
            EXPECT_NE(dynamic_cast<plat::TStringList*>(engine), nullptr);
        }
        kt::ComPtr<vx::IktObjectInstance> face;
        ASSERT_EQ(c.Object->QueryInterface(vx::IID_IktObjectInstance, face.ReceiveVoid()), S_OK);
        // A null out pointer is refused with E_POINTER.
        EXPECT_EQ(face->GetObjectInstance(nullptr), E_POINTER);
    }
    EXPECT_EQ(vx::GetObjectInstanceAs<varenta::TStatement>(statement.Get()), &st);
    EXPECT_EQ(vx::GetObjectInstance(nullptr), nullptr);
    EXPECT_EQ(vx::GetObjectInstanceAs<varenta::TStatement>(nullptr), nullptr);
    // Null for null from every maker.
    EXPECT_FALSE(vx::WrapObjs(nullptr));
    EXPECT_FALSE(vx::WrapDbObj(nullptr, kt::ComPtr<ICustomObjs>(objs.Get())));
    EXPECT_FALSE(vx::WrapStatement(nullptr));
    EXPECT_FALSE(vx::WrapOptions(nullptr));
}

TEST(Wrappers, ForeignObjectsAndWrongKindsAreRefused) {
    wtest::Rig rig;
    varenta::TStatement st;
    auto statement = vx::WrapStatement(&st);
    // An object of another library: a host's own sink answers no IktObjectInstance.
    kt::TEventSink foreign(IID_IVarentaEvents);
    try {
        vx::GetObjectInstance(&foreign);
        ADD_FAILURE() << "no exception";
    } catch (const kt::EOleError& e) {
        EXPECT_EQ(e.ErrorCode, E_NOINTERFACE);
        EXPECT_STREQ(e.what(), "Cannot query the IktObjectInstance interface");
    }
    // A wrapper of the wrong kind: a statement where a collection is wanted.
    try {
        // The statement wrapper does answer IktObjectInstance, but its engine object is no
        // TCustomObjs, so the typed lookup throws E_INVALIDARG.
        vx::GetObjectInstanceAs<varenta::TCustomObjs>(statement.Get());
        ADD_FAILURE() << "no exception";
    } catch (const kt::EOleError& e) {
        EXPECT_EQ(e.ErrorCode, E_INVALIDARG);
        EXPECT_STREQ(e.what(), "Invalid class typecast");
    }
}

// Every member of the wrappers' interfaces answers (none is left to the generated "not implemented").
TEST(Wrappers, NoMemberIsLeftUnimplemented) {
    wtest::Rig rig;
    ASSERT_TRUE(rig.ReadMaster(wtest::MasterScript()));
    varenta::TStatement st;
    plat::TStringList lines;
    lines.Add("a");
    auto objs = vx::WrapObjs(&rig.M());
    auto obj = vx::WrapDbObj(rig.M().FindTable("T1"), kt::ComPtr<ICustomObjs>(objs.Get()));
    auto statement = vx::WrapStatement(&st);
    auto options = vx::WrapOptions(&rig.Tool.IBServerOptions());
    auto strings = vx::MakeReadonlyStrings(lines);
    struct Case {
        const char* Type;
        IUnknown* Object;
    };
    // The collection last: its Clear frees the object the schema-object wrapper stands for.
    for (const Case& c :
         {Case{"IktReadonlyStrings", strings.Get()}, Case{"IDbObj", obj.Get()}, Case{"IStatement", statement.Get()},
          Case{"IIBServerOptions", options.Get()}, Case{"IObjs", objs.Get()}}) {
        // Members are read from the type description by name, so a member added to any of these
        // interfaces is covered without changing the test.
        const std::vector<const ktMemberDesc*> members = wtest::MembersOf(wtest::TypeNamed(c.Type));
        // Clear last: it frees what the lookups find.
        std::vector<const ktMemberDesc*> ordered;
        for (const ktMemberDesc* m : members)
            if (std::string(m->Name) != "Clear") ordered.push_back(m);
        for (const ktMemberDesc* m : members)
            if (std::string(m->Name) == "Clear") ordered.push_back(m);
        for (const ktMemberDesc* m : ordered) {
            SCOPED_TRACE(std::string(c.Type) + "." + m->Name);
            // A BSTR is a name the fixture has, or the file SaveToFile writes.
            const std::string text = std::string(m->Name) == "SaveToFile" ? rig.Dir.path() + "/saved.txt" : "T1";
            wtest::Outcome out = wtest::InvokePlain(c.Object, *m, text);
            // E_NOTIMPL gets its own message first, and the S_OK check then catches every other
            // failure with its error text.
            EXPECT_NE(out.Hr, E_NOTIMPL) << out.Error;
            EXPECT_EQ(out.Hr, S_OK) << out.Error;
        }
    }
}

// ---- the kinds mask

TEST(Wrappers, KindsTravelAsBits) {
    using varenta::TCmpObjSetType;
    // 4097 is 0x1001, so bits 0 and 12 are set, giving kinds 0 and 12, which are coDomain and
    // coForeignKey. Converting back gives 4097 again.
    const TCmpObjSetType two = vx::IntToCmpObjSet(4097);
    EXPECT_TRUE(two == (TCmpObjSetType{varenta::coDomain, varenta::coForeignKey}));
    EXPECT_EQ(vx::CmpObjSetToInt(two), 4097);
    // 65535 sets all sixteen bits, which is every kind. -1 has every bit set, and once the extra
    // bits are dropped it is All as well.
    EXPECT_TRUE(vx::IntToCmpObjSet(65535) == TCmpObjSetType::All());
    EXPECT_EQ(vx::CmpObjSetToInt(TCmpObjSetType::All()), 65535);
    // Bits above the sixteen kinds are dropped.
    EXPECT_EQ(vx::CmpObjSetToInt(vx::IntToCmpObjSet(0x18000)), 0x8000);
    EXPECT_TRUE(vx::IntToCmpObjSet(-1) == TCmpObjSetType::All());
    EXPECT_EQ(vx::CmpObjSetToInt(TCmpObjSetType{}), 0);
    // Bit n is kind n, each alone.
    for (int n = 0; n < 16; ++n) {
        const TCmpObjSetType one{static_cast<varenta::TCmpObjType>(n)};
        EXPECT_EQ(vx::CmpObjSetToInt(one), 1 << n);
        EXPECT_TRUE(vx::IntToCmpObjSet(1 << n) == one);
    }
}

// ---- snapshots

kt::ComPtr<IktReadonlyStrings> Snapshot(std::vector<std::string> Lines) {
    // The list is a local that dies on return while the snapshot is used afterwards, so the
    // snapshot must hold lines of its own.
    plat::TStringList list;
    for (const std::string& line : Lines) list.Add(line);
    return vx::MakeReadonlyStrings(list);
}

TEST(Wrappers, SnapshotTextCountAndItems) {
    struct Case {
        std::vector<std::string> Lines;
        std::string Text;
    };
    // Text joins the lines with "\r\n" and adds none after the last. Two empty lines give just
    // "\r\n", and no lines give "".
    for (const Case& c : std::vector<Case>{{{}, ""}, {{"a"}, "a"}, {{"a", "b"}, "a\r\nb"}, {{"", ""}, "\r\n"}}) {
        auto strings = Snapshot(c.Lines);
        BSTR text = nullptr;
        EXPECT_EQ(strings->get_Text(&text), S_OK);
        EXPECT_EQ(BstrText(text), c.Text);
        std::int32_t count = -1;
        EXPECT_EQ(strings->get_Count(&count), S_OK);
        EXPECT_EQ(count, static_cast<std::int32_t>(c.Lines.size()));
    }

    auto strings = Snapshot({"T1", "it's \"b\""});
    struct ItemCase {
        kt::OleVariant Index;
        HRESULT Hr;
        std::string Result;
    };
    VARIANT null;
    ktVariantInit(&null);
    null.vt = VT_NULL;
    // The index may be a number or a numeric text: "1" picks the second line, and a missing
    // argument picks the first. VT_NULL gives an empty result. Out-of-range numbers fail with
    // E_UNEXPECTED and a text naming the index. A non-numeric text is a type mismatch.
    const std::vector<ItemCase> items = {
        {kt::OleVariant(null), S_OK, "empty"},
        {kt::OleVariant::Text("1"), S_OK, "s:it's \"b\""},
        {kt::OleVariant::I4(0), S_OK, "s:T1"},
        {kt::OleVariant(), S_OK, "s:T1"},
        {kt::OleVariant::I4(5), E_UNEXPECTED, "List index out of bounds (5)"},
        {kt::OleVariant::I4(-1), E_UNEXPECTED, "List index out of bounds (-1)"},
        {kt::OleVariant::Text("x"), DISP_E_TYPEMISMATCH, ""},
    };
    for (const ItemCase& c : items) {
        SCOPED_TRACE(wtest::VariantText(c.Index.Get()));
        VARIANT result;
        ktVariantInit(&result);
        const HRESULT hr = strings->Item(c.Index.Get(), &result);
        EXPECT_EQ(hr, c.Hr);
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(wtest::VariantText(result), c.Result);
        } else {
            // A failed Item leaves the result VT_EMPTY.
            EXPECT_EQ(result.vt, VT_EMPTY);
            if (!c.Result.empty()) {
                EXPECT_EQ(wtest::TakeErrorText(), c.Result);
            }
        }
        ktVariantClear(&result);
        // Drops any error text left behind, so the next case starts without one.
        wtest::TakeErrorText();
    }
    // By name: the same answer, the error text in the exception information.
    wtest::Outcome byName = Call(strings.Get(), "Item", {kt::OleVariant::I4(5)});
    EXPECT_EQ(byName.Hr, E_UNEXPECTED);
    EXPECT_EQ(byName.Error, "List index out of bounds (5)");

    std::int32_t at = 7;
    // IndexOf ignores case: "t1" finds T1 at 0, and the quoted line is found from its upper-case
    // form. A miss gives -1. at starts at 7, so the write of 0 is visible.
    EXPECT_EQ(strings->IndexOf(wtest::Bs("t1"), &at), S_OK);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(wtest::VariantText(Call(strings.Get(), "IndexOf", {kt::OleVariant::Text("IT'S \"B\"")}).Result.Get()),
              "i:1");
    EXPECT_EQ(wtest::VariantText(Call(strings.Get(), "IndexOf", {kt::OleVariant::Text("none")}).Result.Get()), "i:-1");

    // Null out pointers.
    EXPECT_EQ(strings->get_Text(nullptr), E_POINTER);
    EXPECT_EQ(strings->get_Count(nullptr), E_POINTER);
    EXPECT_EQ(strings->Item(null, nullptr), E_POINTER);
    EXPECT_EQ(strings->IndexOf(nullptr, nullptr), E_POINTER);
}

TEST(Wrappers, SnapshotSavesEveryLineWithCrLf) {
    vtest::TempDir dir("varenta-wrappers-");
    // Every line, empty ones and the last included, is written followed by CR LF, with its UTF-8
    // bytes unchanged.
    auto strings = Snapshot({"a", "", "caf\xC3\xA9"});
    const std::string path = dir.path() + "/it's \"saved\".txt";
    wtest::Outcome out = Call(strings.Get(), "SaveToFile", {kt::OleVariant::Text(path)});
    ASSERT_EQ(out.Hr, S_OK) << out.Error;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "a\r\n\r\ncaf\xC3\xA9\r\n");
}

TEST(Wrappers, SnapshotsKeepWhatTheyTook) {
    wtest::Rig rig;
    const std::string master = "CREATE TABLE T1 (ID INTEGER, A INTEGER);\nCREATE TABLE T2 (ID INTEGER);\n";
    ASSERT_TRUE(rig.ReadMaster(master));
    ASSERT_TRUE(rig.ReadTarget("CREATE TABLE T1 (ID VARCHAR(5));\nCREATE TABLE T3 (ID INTEGER);\n"));
    rig.Tool.CompareDatabases();
    // The first comparison must produce warnings; otherwise the snapshot check below would prove
    // nothing.
    ASSERT_GT(rig.Tool.WrnScript().Count(), 0);
    const std::string first = rig.Tool.WrnScript().Text();
    // The warnings and the master's table names are snapshotted now, before the second comparison
    // replaces both.
    auto warnings = vx::MakeReadonlyStrings(rig.Tool.WrnScript());
    auto tables = vx::WrapObjs(&rig.M());
    kt::ComPtr<IktReadonlyStrings> tbl;
    ASSERT_EQ(tables->get_Tbl(tbl.Receive()), S_OK);

    // A second comparison over other scripts: the snapshots stay as they were taken.
    ASSERT_TRUE(rig.ReadMaster("CREATE TABLE X1 (ID INTEGER);\n"));
    ASSERT_TRUE(rig.ReadTarget("CREATE TABLE X1 (ID INTEGER);\nCREATE TABLE X2 (ID INTEGER);\n"));
    rig.Tool.CompareDatabases();
    ASSERT_NE(rig.Tool.WrnScript().Text(), first);
    BSTR text = nullptr;
    ASSERT_EQ(warnings->get_Text(&text), S_OK);
    // The snapshot's Text has no break after its last line, while the engine's text ends with one,
    // so "\r\n" is added before comparing.
    EXPECT_EQ(BstrText(text) + "\r\n", first);
    ASSERT_EQ(tbl->get_Text(&text), S_OK);
    // The table list still holds T1 and T2 from the first master, not X1.
    EXPECT_EQ(BstrText(text), "T1\r\nT2");
}

// ---- statements' text

TEST(Wrappers, StatementTextIsTheLinesWithTheirBreaks) {
    varenta::TSQLExec exec(nullptr);
    varenta::TStatement* st = exec.Add("SELECT 1 FROM RDB$DATABASE", varenta::stStatement);
    ASSERT_NE(st, nullptr);
    auto wrapper = vx::WrapStatement(st);
    BSTR text = nullptr;
    ASSERT_EQ(wrapper->get_Text(&text), S_OK);
    // Text gives each line followed by CR LF, the last one included.
    EXPECT_EQ(BstrText(text), "SELECT 1 FROM RDB$DATABASE\r\n");

    // A written text is split at "\n": "A\nB" becomes two engine lines and reads back as
    // "A\r\nB\r\n".
    ASSERT_EQ(wrapper->put_Text(wtest::Bs("A\nB")), S_OK);
    EXPECT_EQ(st->Lines.Count(), 2);
    ASSERT_EQ(wrapper->get_Text(&text), S_OK);
    EXPECT_EQ(BstrText(text), "A\r\nB\r\n");

    // A break inside a literal is data: the server gets it as written, the script shows the lines.
    const std::string literal = "INSERT INTO T1 VALUES ('it''s\nhere')";
    EXPECT_EQ(Put(wrapper.Get(), "Text", kt::OleVariant::Text(literal)).Hr, S_OK);
    // SQLText keeps the literal's break byte for byte, and the wrapper's Text reads back whatever
    // the engine's Text shows.
    EXPECT_EQ(st->SQLText(), literal);
    EXPECT_EQ(wtest::VariantText(Get(wrapper.Get(), "Text").Result.Get()), "s:" + st->Text());

    // A null BSTR is the empty text.
    EXPECT_EQ(wrapper->put_ObjName(nullptr), S_OK);
    EXPECT_EQ(st->ObjName, "");
    EXPECT_EQ(wrapper->get_ObjName(nullptr), E_POINTER);
}

// ---- lookups and the collection wrapper an object keeps

TEST(Wrappers, LookupsFindTheirKindInAnyCase) {
    wtest::Rig rig;
    ASSERT_TRUE(rig.ReadMaster(wtest::MasterScript()));
    auto objs = vx::WrapObjs(&rig.M());
    struct Case {
        const char* Member;
        std::vector<std::string> Args;
        std::string Found; // the engine object's name; "" for none
    };
    // Names match regardless of case ("t1" finds T1, "key" finds KEY), and only within the
    // member's own kind.
    const std::vector<Case> cases = {
        {"Domains", {"d1"}, "D1"},
        {"Tables", {"t1"}, "T1"},
        {"Views", {"v1"}, "V1"},
        {"Procedures", {"p1"}, "P1"},
        {"Triggers", {"tr1"}, "TR1"},
        {"TableFields", {"t1", "id"}, "ID"},
        {"TableFields", {"t1", "type"}, "TYPE"},
        {"Generators", {"g1"}, "G1"},
        {"Indices", {"i1"}, "I1"},
        {"Exceptions", {"e1"}, "E1"},
        {"Functions", {"f1"}, "F1"},
        // Another kind's name, a missing table or field: S_OK and no object.
        {"Tables", {"v1"}, ""},
        {"Domains", {"t1"}, ""},
        {"TableFields", {"t1", "none"}, ""},
        {"TableFields", {"none", "id"}, ""},
        {"Functions", {""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Member) + "(" + c.Args.front() + ")");
        std::vector<kt::OleVariant> args;
        for (const std::string& a : c.Args) args.push_back(kt::OleVariant::Text(a));
        wtest::Outcome out = Call(objs.Get(), c.Member, args);
        ASSERT_EQ(out.Hr, S_OK) << out.Error;
        if (c.Found.empty()) {
            // A miss is S_OK with a VT_DISPATCH result holding a null pointer, not an error and
            // not VT_EMPTY.
            EXPECT_TRUE(out.Result.Type() == VT_DISPATCH && !out.Result.Get().pdispVal)
                << wtest::VariantText(out.Result.Get());
            continue;
        }
        ASSERT_EQ(out.Result.Type(), VT_DISPATCH);
        auto* engine = dynamic_cast<varenta::TDbObj*>(vx::GetObjectInstance(out.Result.Get().pdispVal));
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->ObjName, c.Found);
        // The found object must belong to the master collection the lookup ran on.
        EXPECT_EQ(engine->Objs, &rig.M());
    }
    // Through the slots too.
    kt::ComPtr<IDbObj> field;
    // The same lookup called through the interface's slot instead of by name.
    ASSERT_EQ(objs->TableFields(wtest::Bs("T1"), wtest::Bs("key"), field.Receive()), S_OK);
    ASSERT_TRUE(field);
    EXPECT_EQ(vx::GetObjectInstance(field.Get()), rig.M().FindTableField("T1", "KEY"));
    EXPECT_EQ(objs->Tables(wtest::Bs("t1"), nullptr), E_POINTER);
}

TEST(Wrappers, ObjectsKeepTheCollectionWrapperTheyCameFrom) {
    wtest::Rig rig;
    ASSERT_TRUE(rig.ReadMaster(wtest::MasterScript()));
    ASSERT_TRUE(rig.ReadTarget("CREATE TABLE T1 (ID INTEGER);\n"));
    rig.Tool.CompareDatabases();
    varenta::TDbObj* master = rig.M().FindTable("T1");
    // After the comparison, the master's T1 has a counterpart in the target, which get_RefObj
    // reaches below.
    ASSERT_NE(master->RefObj, nullptr);

    kt::ComPtr<IObjs> objs = vx::WrapObjs(&rig.M());
    kt::ComPtr<IDbObj> first, second;
    ASSERT_EQ(objs->Tables(wtest::Bs("T1"), first.Receive()), S_OK);
    ASSERT_EQ(objs->Tables(wtest::Bs("T1"), second.Receive()), S_OK);
    // Two wrappers over one engine object.
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(vx::GetObjectInstance(first.Get()), vx::GetObjectInstance(second.Get()));

    // Objs: the very wrapper it was reached from, on every call, also on the counterpart's wrapper.
    kt::ComPtr<ICustomObjs> from1, from2, fromRef;
    ASSERT_EQ(first->get_Objs(from1.Receive()), S_OK);
    ASSERT_EQ(first->get_Objs(from2.Receive()), S_OK);
    EXPECT_EQ(from1.Get(), static_cast<ICustomObjs*>(objs.Get()));
    EXPECT_EQ(from2.Get(), from1.Get());
    kt::ComPtr<IDbObj> ref;
    ASSERT_EQ(first->get_RefObj(ref.Receive()), S_OK);
    ASSERT_TRUE(ref);
    EXPECT_EQ(vx::GetObjectInstance(ref.Get()), master->RefObj);
    ASSERT_EQ(ref->get_Objs(fromRef.Receive()), S_OK);
    EXPECT_EQ(fromRef.Get(), from1.Get());

    // The host lets go of the collection wrapper: the object's wrapper still hands out a working one.
    from1 = {};
    from2 = {};
    fromRef = {};
    objs = {};
    kt::ComPtr<ICustomObjs> kept;
    ASSERT_EQ(first->get_Objs(kept.Receive()), S_OK);
    kt::ComPtr<IktReadonlyStrings> tbl;
    ASSERT_EQ(kept->get_Tbl(tbl.Receive()), S_OK);
    std::int32_t count = 0;
    EXPECT_EQ(tbl->get_Count(&count), S_OK);
    EXPECT_EQ(count, rig.M().Tbl.Count());

    // The other side read again: its objects are gone, and the engine's pointer to the old counterpart with them.
    ASSERT_TRUE(rig.ReadTarget("CREATE TABLE T9 (ID INTEGER);\n"));
    kt::ComPtr<IDbObj> stale;
    EXPECT_EQ(first->get_RefObj(stale.Receive()), S_OK);
    EXPECT_FALSE(stale);
    ExpectDisconnected(ref.Get(), "IDbObj");
    ASSERT_TRUE(rig.ReadTarget("CREATE TABLE T1 (ID INTEGER);\n"));
    // A new comparison links the counterpart again, this time to the newly read T1.
    rig.Tool.CompareDatabases();
    EXPECT_EQ(first->get_RefObj(stale.Receive()), S_OK);
    ASSERT_TRUE(stale);
    EXPECT_EQ(vx::GetObjectInstance(stale.Get()), rig.T().FindTable("T1"));

    // No counterpart: S_OK and no object.
    kt::ComPtr<IDbObj> view, noRef;
    // V1 exists only in the master, because the target script defines only T1, so the view has no
    // counterpart.
    ASSERT_EQ(kept.As<IObjs>(IID_IObjs)->Views(wtest::Bs("V1"), view.Receive()), S_OK);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->get_RefObj(noRef.Receive()), S_OK);
    EXPECT_FALSE(noRef);
    EXPECT_EQ(view->get_Objs(nullptr), E_POINTER);
}

// ---- wrappers over objects that are gone

// Every member of Type on Object answers RPC_E_DISCONNECTED with "The object no longer exists".
void ExpectDisconnected(IUnknown* Object, const char* Type) {
    // Each member is invoked with "T1" for any text argument, and all must fail the same way.
    // GetObjectInstance must then throw that same code and text instead of handing out the freed
    // pointer.
    for (const ktMemberDesc* m : wtest::MembersOf(wtest::TypeNamed(Type))) {
        SCOPED_TRACE(std::string(Type) + "." + m->Name);
        wtest::Outcome out = wtest::InvokePlain(Object, *m, "T1");
        EXPECT_EQ(out.Hr, RPC_E_DISCONNECTED);
        EXPECT_EQ(out.Error, "The object no longer exists");
    }
    try {
        vx::GetObjectInstance(Object);
        ADD_FAILURE() << "no exception";
    } catch (const kt::EOleError& e) {
        EXPECT_EQ(e.ErrorCode, RPC_E_DISCONNECTED);
        EXPECT_STREQ(e.what(), "The object no longer exists");
    }
}

TEST(Wrappers, WrappersOverFreedObjectsAnswerDisconnected) {
    // Held in a unique_ptr so the rig can be destroyed partway through while its wrappers live on.
    auto rig = std::make_unique<wtest::Rig>();
    ASSERT_TRUE(rig->ReadMaster(wtest::MasterScript()));
    auto objs = vx::WrapObjs(&rig->M());
    auto options = vx::WrapOptions(&rig->Tool.IBServerOptions());
    kt::ComPtr<IDbObj> table, field;
    ASSERT_EQ(objs->Tables(wtest::Bs("T1"), table.Receive()), S_OK);
    ASSERT_EQ(objs->TableFields(wtest::Bs("T1"), wtest::Bs("ID"), field.Receive()), S_OK);
    kt::ComPtr<IktReadonlyStrings> tbl;
    ASSERT_EQ(objs->get_Tbl(tbl.Receive()), S_OK);

    // The collection's Clear frees its objects: their wrappers go dead, the collection's stays.
    ASSERT_EQ(objs->Clear(), S_OK);
    ExpectDisconnected(table.Get(), "IDbObj");
    ExpectDisconnected(field.Get(), "IDbObj");
    std::int32_t count = -1;
    // Read through a fresh snapshot, the collection's table list is empty after Clear.
    EXPECT_EQ(objs->get_Tbl(tbl.Receive()), S_OK);
    EXPECT_EQ(tbl->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);

    // A new read frees what the last one made.
    ASSERT_TRUE(rig->ReadMaster(wtest::MasterScript()));
    ASSERT_EQ(objs->Tables(wtest::Bs("T1"), table.Receive()), S_OK);
    // The snapshot is taken between the two reads and must stay readable even after the rig is
    // gone.
    kt::ComPtr<IktReadonlyStrings> before;
    ASSERT_EQ(objs->get_Tbl(before.Receive()), S_OK);
    ASSERT_TRUE(rig->ReadMaster(wtest::MasterScript()));
    ExpectDisconnected(table.Get(), "IDbObj");

    // The structure and the tool go: the collection and the options with them. Snapshots stay readable.
    rig.reset();
    ExpectDisconnected(objs.Get(), "IObjs");
    ExpectDisconnected(options.Get(), "IIBServerOptions");
    BSTR text = nullptr;
    ASSERT_EQ(before->get_Text(&text), S_OK);
    EXPECT_NE(BstrText(text).find("T1"), std::string::npos);
    // Releasing dead wrappers works.
    EXPECT_EQ(table.Get()->Release(), 0u);
    table.Detach();
}

TEST(Wrappers, StatementWrappersGoDeadWithTheirStatements) {
    varenta::TSQLExec exec(nullptr);
    for (int i = 0; i < 3; ++i) exec.Add("SELECT " + std::to_string(i) + " FROM RDB$DATABASE", varenta::stStatement);
    auto first = vx::WrapStatement(exec.Statements(0));
    auto second = vx::WrapStatement(exec.Statements(1));
    auto third = vx::WrapStatement(exec.Statements(2));
    // Deleting the middle statement kills only its own wrapper. The third statement, now at a new
    // index, still reads its own text.
    exec.Delete(1);
    ExpectDisconnected(second.Get(), "IStatement");
    BSTR text = nullptr;
    ASSERT_EQ(third->get_Text(&text), S_OK);
    EXPECT_EQ(BstrText(text), "SELECT 2 FROM RDB$DATABASE\r\n");
    exec.Clear();
    ExpectDisconnected(first.Get(), "IStatement");
    ExpectDisconnected(third.Get(), "IStatement");
    // The list made again may reuse the memory: the old wrapper does not see the new statement.
    exec.Add("SELECT 9 FROM RDB$DATABASE", varenta::stStatement);
    ExpectDisconnected(first.Get(), "IStatement");
}

// Assign copies values, not the life: each object's wrappers go with that object alone.
TEST(Wrappers, AssignedOptionsKeepTheirOwnLife) {
    auto original = std::make_unique<varenta::TIBServerOptions>();
    auto other = std::make_unique<varenta::TIBServerOptions>();
    other->SQLDialect = 1;
    auto wrapper = vx::WrapOptions(original.get());
    auto otherWrapper = vx::WrapOptions(other.get());
    // Assign copies other's dialect 1 into original. Freeing other then kills only other's
    // wrapper.
    original->Assign(other.get());
    other.reset();
    ExpectDisconnected(otherWrapper.Get(), "IIBServerOptions");
    std::int32_t dialect = 0;
    EXPECT_EQ(wrapper->get_SqlDialect(&dialect), S_OK);
    EXPECT_EQ(dialect, 1);
    original.reset();
    ExpectDisconnected(wrapper.Get(), "IIBServerOptions");
}

// A statement kept by a sink after the list refused it.
TEST(Wrappers, StatementRefusedWhileAHostKeepsItsWrapper) {
    varenta::TSQLExec exec(nullptr);
    kt::ComPtr<IStatement> kept;
    // The add hook wraps the statement and reads it while it is alive, then rejects it. Add
    // returns null, and the wrapper the hook kept must then be dead.
    exec.OnStatementAdd = varenta::TStatementAddEvent::Function([&](varenta::TStatement* St, bool& Accept) {
        kept = vx::WrapStatement(St);
        BSTR caption = nullptr;
        EXPECT_EQ(kept->get_Caption(&caption), S_OK);
        ktSysFreeString(caption);
        Accept = false;
    });
    EXPECT_EQ(exec.Add("SELECT 1 FROM RDB$DATABASE", varenta::stStatement), nullptr);
    ASSERT_TRUE(kept);
    ExpectDisconnected(kept.Get(), "IStatement");
}

// ---- texts as bytes

TEST(Wrappers, DescriptionsReadAsTheirBytes) {
    struct Case {
        std::string Script;
        std::u16string Description;
    };
    // Each case is a script and the description expected as UTF-16. An escaped byte becomes 0xDC00
    // plus its value, so 0xE9 becomes 0xDCE9.
    const std::vector<Case> cases = {
        // No character set declared, a byte that is no UTF-8: escaped, so that it converts back.
        {"CREATE TABLE T1 (ID INTEGER);\nCOMMENT ON TABLE T1 IS 'caf\xE9';\n", u"caf\xDCE9"},
        {"SET NAMES UTF8;\nCREATE TABLE T1 (ID INTEGER);\nCOMMENT ON TABLE T1 IS 'caf\xC3\xA9';\n", u"caf\u00E9"},
        // A declared set: the reader holds the text as UTF-8.
        {"SET NAMES WIN1251;\nCREATE TABLE T1 (ID INTEGER);\nCOMMENT ON TABLE T1 IS 'it''s \xEF\xF0';\n",
         u"it's \u043F\u0440"},
    };
    for (const Case& c : cases) {
        wtest::Rig rig;
        ASSERT_TRUE(rig.ReadMaster(c.Script)) << (rig.Errors.empty() ? "" : rig.Errors.front());
        auto objs = vx::WrapObjs(&rig.M());
        kt::ComPtr<IDbObj> t1;
        ASSERT_EQ(objs->Tables(wtest::Bs("T1"), t1.Receive()), S_OK);
        ASSERT_TRUE(t1);
        BSTR text = nullptr;
        ASSERT_EQ(t1->get_Description(&text), S_OK);
        EXPECT_EQ(std::u16string(text, ktSysStringLen(text)), c.Description);
        // Converting the BSTR back must give exactly the bytes the engine holds.
        EXPECT_EQ(kt::FromBstr(text), rig.M().FindTable("T1")->Description.str());
        ktSysFreeString(text);
    }
}

TEST(Wrappers, TextsKeepTheirNulBytes) {
    varenta::TStatement st;
    auto wrapper = vx::WrapStatement(&st);
    // Both texts are built with explicit lengths so their NUL survives. Three bytes read as a
    // three-character BSTR, and a three-character BSTR writes three bytes.
    const std::string withNul("a\0b", 3);
    st.ObjName = withNul;
    BSTR text = nullptr;
    ASSERT_EQ(wrapper->get_ObjName(&text), S_OK);
    EXPECT_EQ(ktSysStringLen(text), 3u);
    EXPECT_EQ(BstrText(text), withNul);
    BSTR written = ktSysAllocStringLen(u"x\0y", 3);
    ASSERT_EQ(wrapper->put_TblName(written), S_OK);
    ktSysFreeString(written);
    EXPECT_EQ(st.TblName, std::string("x\0y", 3));
}

// ---- refused values

TEST(Wrappers, EnumerationsOutsideTheirTypeAreRefused) {
    varenta::TStatement st;
    varenta::TIBServerOptions options;
    auto statement = vx::WrapStatement(&st);
    auto opts = vx::WrapOptions(&options);
    struct Case {
        IUnknown* Object;
        const char* Property;
        std::int32_t Value;
    };
    // Each enumerated property is set to a value outside its type. The error must name the
    // property, and the engine fields must stay as they were.
    const std::vector<Case> cases = {
        {statement.Get(), "Typ", 9},
        {statement.Get(), "Typ", -1},
        {statement.Get(), "ObjType", 19},
        {statement.Get(), "Operation", 13},
        {opts.Get(), "SQLServerVersion", 10},
        {opts.Get(), "SQLServerVersion", -1},
        {opts.Get(), "UpdateDescriptionMode", 2},
        {opts.Get(), "SqlDialect", -1},
        {opts.Get(), "SqlDialect", 4},
    };
    // Renders every engine field the cases touch into one string, so a single comparison shows
    // that no refused write changed anything.
    auto engine = [&] {
        return std::to_string(static_cast<int>(st.Typ)) + "/" + std::to_string(static_cast<int>(st.ObjType)) + "/" +
               std::to_string(static_cast<int>(st.Operation)) + "/" +
               std::to_string(static_cast<int>(options.SQLServerVersion())) + "/" +
               std::to_string(static_cast<int>(options.UpdateDescriptionMode)) + "/" +
               std::to_string(options.SQLDialect);
    };
    const std::string before = engine();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Property) + " " + std::to_string(c.Value));
        wtest::Outcome out = Put(c.Object, c.Property, kt::OleVariant::I4(c.Value));
        EXPECT_EQ(out.Hr, E_INVALIDARG);
        EXPECT_NE(out.Error.find(c.Property), std::string::npos) << out.Error;
        // Through the slot alike.
        const ktTypeDesc& type = wtest::TypeNamed(c.Object == statement.Get() ? "IStatement" : "IIBServerOptions");
        const ktMemberDesc* put = wtest::MemberOf(type, c.Property, INVOKE_PROPERTYPUT);
        ASSERT_NE(put, nullptr);
        EXPECT_EQ(wtest::WriteBySlot(wtest::Face(c.Object, type.Guid), *put, kt::OleVariant::I4(c.Value).Get()),
                  E_INVALIDARG);
        EXPECT_NE(wtest::TakeErrorText().find(c.Property), std::string::npos);
        EXPECT_EQ(engine(), before);
    }
    // Dialect 0 is the one of sources that quote no name.
    EXPECT_EQ(Put(opts.Get(), "SqlDialect", kt::OleVariant::I4(0)).Hr, S_OK);
    EXPECT_EQ(options.SQLDialect, 0);
}

TEST(Wrappers, NullOutPointersAreRefused) {
    wtest::Rig rig;
    ASSERT_TRUE(rig.ReadMaster(wtest::MasterScript()));
    auto objs = vx::WrapObjs(&rig.M());
    auto options = vx::WrapOptions(&rig.Tool.IBServerOptions());
    kt::ComPtr<IDbObj> t1;
    ASSERT_EQ(objs->Tables(wtest::Bs("T1"), t1.Receive()), S_OK);
    // Out pointers of texts, numbers, collections, objects, method results and enumerations are
    // all refused with E_POINTER.
    EXPECT_EQ(objs->get_DatabaseName(nullptr), E_POINTER);
    EXPECT_EQ(objs->get_PageSize(nullptr), E_POINTER);
    EXPECT_EQ(objs->get_Dmn(nullptr), E_POINTER);
    EXPECT_EQ(objs->DbConnectStr(nullptr), E_POINTER);
    EXPECT_EQ(t1->get_NeedCreate(nullptr), E_POINTER);
    EXPECT_EQ(t1->get_RefObj(nullptr), E_POINTER);
    EXPECT_EQ(t1->UseInActive(nullptr), E_POINTER);
    EXPECT_EQ(options->get_SQLServerVersion(nullptr), E_POINTER);
    EXPECT_EQ(options->get_SqlDialect(nullptr), E_POINTER);
    // Clears error information these refusals may have left.
    wtest::TakeErrorText();
}

// ---- the busy refusal

TEST(Wrappers, WhileTheLibraryIsBusyFreeingMembersAreRefused) {
    wtest::Rig rig;
    ASSERT_TRUE(rig.ReadMaster(wtest::MasterScript()));
    varenta::TSQLExec exec(nullptr);
    varenta::TStatement* st = exec.Add("SELECT 1 FROM RDB$DATABASE", varenta::stStatement);
    auto statement = vx::WrapStatement(st);
    auto objs = vx::WrapObjs(&rig.M());
    {
        // While busy lives, members that free engine objects must fail with the busy text and
        // leave the engine untouched. These are the collection's Clear, ExtractMetadata and
        // writing a statement's Text.
        const vx::TBusy busy;
        EXPECT_TRUE(vx::LibraryBusy());
        // Each pair takes the call's outcome and then the engine state, in braced order, so the
        // state check sees what the refused call left.
        for (auto [out, engine] : {std::pair{Call(objs.Get(), "Clear"), rig.M().Tbl.Count() > 0},
                                   std::pair{Call(objs.Get(), "ExtractMetadata"), rig.M().MetaData.Count() == 0},
                                   std::pair{Put(statement.Get(), "Text", kt::OleVariant::Text("X")),
                                             st->Text() == "SELECT 1 FROM RDB$DATABASE\r\n"}}) {
            EXPECT_TRUE(FAILED(out.Hr));
            EXPECT_EQ(out.Error, "Operation not allowed while the library is busy");
            EXPECT_TRUE(engine);
        }
        EXPECT_GT(rig.M().Tbl.Count(), 0);
        EXPECT_EQ(st->Text(), "SELECT 1 FROM RDB$DATABASE\r\n");
        // Reads and other writes stay allowed.
        EXPECT_EQ(Get(objs.Get(), "Tbl").Hr, S_OK);
        EXPECT_EQ(Put(statement.Get(), "ObjName", kt::OleVariant::Text("KEY")).Hr, S_OK);
        EXPECT_EQ(st->ObjName, "KEY");
        EXPECT_EQ(Call(objs.Get(), "Tables", {kt::OleVariant::Text("T1")}).Hr, S_OK);
    }
    // Leaving the scope ends the busy state, after which Clear works and empties the table list.
    EXPECT_FALSE(vx::LibraryBusy());
    EXPECT_EQ(Call(objs.Get(), "Clear").Hr, S_OK);
    EXPECT_EQ(rig.M().Tbl.Count(), 0);
}

} // namespace
