// The toy server's type library loaded from its file (counts, look-ups, names, DISPIDs, slots, and its dump equal
// to the generated one) and IDispatch on a real Toy: names to DISPIDs and Invoke's cases as tables, the same
// members through the function table, bad arguments, and texts with quotes, WIN1251 bytes, UTF-8 and NULs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/tlbgen/Tables.h"
#include "kt/ComPtr.h"
#include "kt/OleText.h"
#include "kt/OleVariant.h"
#include "platform/system.h"
#include "tests/automation/dispatchtoy/InvokeArgs.h"
#include "tests/automation/dispatchtoy/TestCom.h"
#include "tests/support/Golden.h"
#include "toy.h"

using namespace std::string_literals;
using dtoy::test::AK;
using dtoy::test::Arg;
using dtoy::test::Str;
using dtoy::test::TakeErrorInfo;
using dtoy::test::TArgs;

namespace {

// The s literal keeps the embedded NUL, so kWithNul is three characters long. A plain literal
// would stop at the NUL.
const std::string kToy = KT_TOY;
const std::string kQuoted = "d'Artagnan \"\xD1\x91\xD0\xB6\" \xE2\x82\xAC";
const std::string kWin1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
const std::string kWithNul = "a\0b"s;

std::string Text(BSTR Value) {
    return kt::FromBstr(Value);
}

// ---------------------------------------------------------------------------------------------------------------
// The type library

class ToyTypeLib : public ::testing::Test {
protected:
    // Each test loads the library fresh from the file. The ASSERT stops the test if the load
    // fails.
    void SetUp() override { ASSERT_EQ(ktLoadTypeLib(kToy.c_str(), lib.Receive()), S_OK); }
    kt::ComPtr<ITypeLib> lib;
};

TEST_F(ToyTypeLib, AnswersCountsLookUpsNamesDispidsAndSlots) {
    EXPECT_EQ(lib->GetTypeInfoCount(), 7u);
    kt::ComPtr<ITypeInfo> missing;
    // An unknown GUID fails, and the out pointer stays null.
    EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_IOleObject, missing.Receive()), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_FALSE(missing);

    kt::ComPtr<ITypeInfo> toyInfo;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(toy::IID_IToy, toyInfo.Receive()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(toyInfo->GetTypeAttr(&attr), S_OK);
    EXPECT_STREQ(attr->Name, "IToy");
    // IToy's own members start at slot 9. The base's members occupy slots 7 and 8, as the table
    // below shows.
    EXPECT_EQ(attr->FirstSlot, 9);
    toyInfo->ReleaseTypeAttr(attr);

    // The chain's members, the base's first: DISPID, kind, slot, names.
    struct Member {
        DISPID Id;
        INVOKEKIND Kind;
        std::int32_t Slot;
        std::vector<std::string> Names;
    };
    const Member members[] = {
        {30, INVOKE_PROPERTYGET, 7, {"Version"}},
        {31, INVOKE_FUNC, 8, {"Reset"}},
        {1, INVOKE_PROPERTYGET, 9, {"Count"}},
        {1, INVOKE_PROPERTYPUT, 10, {"Count", "Value"}},
        {2, INVOKE_PROPERTYGET, 11, {"Name"}},
        {2, INVOKE_PROPERTYPUT, 12, {"Name", "Value"}},
        {3, INVOKE_PROPERTYGET, 13, {"Flag"}},
        {3, INVOKE_PROPERTYPUT, 14, {"Flag", "Value"}},
        {4, INVOKE_PROPERTYGET, 15, {"Mode"}},
        {4, INVOKE_PROPERTYPUT, 16, {"Mode", "Value"}},
        {5, INVOKE_PROPERTYGET, 17, {"Link"}},
        {5, INVOKE_PROPERTYPUT, 18, {"Link", "Value"}},
        {6, INVOKE_FUNC, 19, {"Concat", "A", "B"}},
        {7, INVOKE_FUNC, 20, {"Split", "S", "Head", "Tail"}},
        {8, INVOKE_FUNC, 21, {"Fail", "Message"}},
        {9, INVOKE_FUNC, 22, {"FailCode", "Code"}},
        {10, INVOKE_FUNC, 23, {"Fire"}},
        {11, INVOKE_FUNC, 24, {"Pump"}},
        {12, INVOKE_FUNC, 25, {"AskLogin", "Database"}},
    };
    // i numbers the FUNCDESCs across the chain in the same order as members.
    UINT i = 0;
    for (const Member& m : members) {
        SCOPED_TRACE(m.Names[0]);
        FUNCDESC* f = nullptr;
        ASSERT_EQ(toyInfo->GetFuncDesc(i++, &f), S_OK);
        EXPECT_EQ(f->Id, m.Id);
        EXPECT_EQ(f->Kind, m.Kind);
        EXPECT_EQ(f->Slot, m.Slot);
        std::vector<std::string> params;
        for (std::int32_t p = 0; p < f->ParamCount; ++p) params.push_back(f->Params[p].Name);
        toyInfo->ReleaseFuncDesc(f);
        // A get shares its DISPID with the put that follows it, so names are fetched once per
        // DISPID, at the put or method row.
        if (m.Kind == INVOKE_PROPERTYGET) continue;
        BSTR names[8] = {};
        UINT got = 0;
        ASSERT_EQ(toyInfo->GetNames(m.Id, names, 8, &got), S_OK);
        std::vector<std::string> texts;
        // Each name is copied and then freed, because GetNames hands the caller one BSTR per name.
        for (UINT n = 0; n < got; ++n) texts.push_back(Text(names[n])), ktSysFreeString(names[n]);
        // A put's names are the property's own; a method's its parameters'.
        if (m.Kind == INVOKE_FUNC) {
            EXPECT_EQ(texts, m.Names);
        }
    }
    // Here i equals the table's size, 19, so asking for the next index must fail.
    FUNCDESC* past = nullptr;
    EXPECT_NE(toyInfo->GetFuncDesc(i, &past), S_OK);

    // The coclass names its default interface and event source.
    kt::ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(toy::CLSID_Toy, coclass.Receive()), S_OK);
    BSTR name = nullptr;
    // Index -1 asks for the coclass's own name instead of a member's.
    ASSERT_EQ(coclass->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Text(name), "Toy");
    ktSysFreeString(name);
}

TEST_F(ToyTypeLib, PrintsAsTheGeneratedDump) {
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    ASSERT_NE(attr, nullptr);
    // The dump of the loaded library is compared with the golden file, and the test expects an
    // empty difference text.
    EXPECT_EQ(vtest::CompareGolden(KT_TOY_DUMP, kt::idl::DumpTypeLib(*attr)), "");
    lib->ReleaseTLibAttr(attr);
}

// ---------------------------------------------------------------------------------------------------------------
// IDispatch on a Toy made from the file, with no registry

kt::ComPtr<IClassFactory> ToyFactory(REFCLSID Clsid) {
    // A failure is recorded as a non-fatal expectation, and the returned pointer is then empty.
    kt::ComPtr<IClassFactory> f;
    EXPECT_EQ(ktGetClassObjectFromFile(kToy.c_str(), Clsid, IID_IClassFactory, f.ReceiveVoid()), S_OK);
    return f;
}

// Every case starts from a toy with Count 7, Name "old", Link an item tagged 1.
class ToyDispatch : public ::testing::Test {
protected:
    // One apartment without a registry serves the whole suite.
    static void SetUpTestSuite() { ASSERT_EQ(ktComInitializeNoRegistry(), S_OK); }
    static void TearDownTestSuite() { ktComUninitialize(); }

    // This builds the state that every Case's defaults describe: Count 7, Name "old", and Link set
    // to the item tagged 1. Item 2 stays unlinked so that cases can put it.
    void SetUp() override {
        ASSERT_EQ(ToyFactory(toy::CLSID_Toy)->CreateInstance(nullptr, toy::IID_IToy, toy_.ReceiveVoid()), S_OK);
        disp_ = toy_.As<IDispatch>(IID_IDispatch);
        ASSERT_TRUE(disp_);
        for (int tag : {1, 2}) {
            ASSERT_EQ(ToyFactory(toy::CLSID_ToyItem)
                          ->CreateInstance(nullptr, toy::IID_IToyItem, items_[tag - 1].ReceiveVoid()),
                      S_OK);
            items_[tag - 1]->put_Tag(tag);
        }
        toy_->put_Count(7);
        BSTR old = kt::ToBstr("old");
        toy_->put_Name(old);
        ktSysFreeString(old);
        toy_->put_Link(items_[0].Get());
    }
    // The toy is released first so that it releases whatever it held. An AddRef that returns 2
    // means only the fixture's own reference remains on each item. The thread's error info is
    // cleared so that the next case starts without one.
    void TearDown() override {
        disp_ = {};
        toy_ = {};
        // Whatever a call kept went with the toy.
        for (auto& item : items_) {
            EXPECT_EQ(item->AddRef(), 2u);
            item->Release();
        }
        for (auto& item : items_) item = {};
        ktSetErrorInfo(0, nullptr);
    }

    // Returns -1 if get_Count fails to write.
    std::int32_t Count() {
        std::int32_t n = -1;
        toy_->get_Count(&n);
        return n;
    }

    kt::ComPtr<toy::IToy> toy_;
    kt::ComPtr<IDispatch> disp_;
    kt::ComPtr<toy::IToyItem> items_[2];
};

// Returns -1 for no object, -2 for an object without IToyItem, and otherwise its tag. This lets
// LinkTag tell an empty link apart from the wrong kind of object.
std::int32_t TagOf(IUnknown* Object) {
    if (!Object) return -1;
    kt::ComPtr<toy::IToyItem> item;
    if (FAILED(Object->QueryInterface(toy::IID_IToyItem, item.ReceiveVoid()))) return -2;
    std::int32_t tag = 0;
    item->get_Tag(&tag);
    return tag;
}

TEST_F(ToyDispatch, NamesToDispids) {
    struct Row {
        std::vector<std::u16string> Names;
        HRESULT Hr;
        std::vector<DISPID> Ids;
    };
    // Lookups ignore case. Names after the first are parameters of the first name, so "tail" is
    // index 2 of Split's S, Head, Tail. An unknown name gets -1 while the known names are still
    // filled in. Tag belongs to the item, not to the toy.
    const Row rows[] = {
        {{u"count"}, S_OK, {1}},
        {{u"VERSION"}, S_OK, {30}},
        {{u"Split", u"tail"}, S_OK, {7, 2}},
        {{u"nope"}, DISP_E_UNKNOWNNAME, {-1}},
        {{u"Concat", u"b", u"nope"}, DISP_E_UNKNOWNNAME, {6, 1, -1}},
        {{u"Tag"}, DISP_E_UNKNOWNNAME, {-1}},
    };
    for (const Row& row : rows) {
        std::vector<std::u16string> names = row.Names;
        std::vector<LPOLESTR> pointers;
        for (std::u16string& n : names) pointers.push_back(n.data());
        SCOPED_TRACE(plat::UTF8Encode(names[0]));
        // The IDs are prefilled with 12345 so that every slot is checked for what GetIDsOfNames
        // wrote.
        std::vector<DISPID> ids(names.size(), 12345);
        EXPECT_EQ(disp_->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(names.size()), 0x409, ids.data()),
                  row.Hr);
        EXPECT_EQ(ids, row.Ids);
    }
    std::u16string count = u"Count";
    LPOLESTR names[] = {count.data()};
    DISPID id = 0;
    // Only IID_NULL is accepted. A null output or a null names array gives E_POINTER.
    EXPECT_EQ(disp_->GetIDsOfNames(toy::IID_IToy, names, 1, 0x409, &id), DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(disp_->GetIDsOfNames(IID_NULL, names, 1, 0x409, nullptr), E_POINTER);
    EXPECT_EQ(disp_->GetIDsOfNames(IID_NULL, nullptr, 1, 0x409, &id), E_POINTER);

    UINT n = 0;
    EXPECT_EQ(disp_->GetTypeInfoCount(&n), S_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(disp_->GetTypeInfoCount(nullptr), E_POINTER);
    kt::ComPtr<ITypeInfo> info;
    // Only type info index 0 exists.
    EXPECT_EQ(disp_->GetTypeInfo(1, 0x409, info.Receive()), DISP_E_BADINDEX);
    EXPECT_EQ(disp_->GetTypeInfo(0, 0x409, nullptr), E_POINTER);
    ASSERT_EQ(disp_->GetTypeInfo(0, 0x409, info.Receive()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(attr->Guid == toy::IID_IToy);
    info->ReleaseTypeAttr(attr);
}

// This sentinel shows whether Invoke wrote an argument index.
constexpr UINT NoArgErr = 0xDEAD;
constexpr WORD Method = DISPATCH_METHOD;
constexpr WORD Get = DISPATCH_PROPERTYGET;
constexpr WORD Put = DISPATCH_PROPERTYPUT;
constexpr WORD PutRef = DISPATCH_PROPERTYPUTREF;

// Each Case describes one Invoke. Its defaults match the fixture's state, so a row lists only what
// it changes or expects.
struct Case {
    const char* What;
    DISPID Id;
    WORD Flags;
    std::vector<Arg> Args = {};
    std::vector<DISPID> Named = {};
    HRESULT Hr = S_OK;
    // The result: VT_EMPTY, VT_I4 Num, VT_BSTR Text, VT_BOOL Num.
    VARTYPE Vt = VT_EMPTY;
    std::int32_t Num = 0;
    std::string Text = {};
    UINT ArgErr = NoArgErr;
    HRESULT Scode = S_OK;
    std::string Description = {};
    // The by-reference strings afterwards, in rgvarg order.
    std::vector<std::string> Refs = {};
    std::int32_t Count = 7;
    std::string Name = "old";
    std::int32_t LinkTag = 1;
    const IID* Riid = &IID_NULL;
    // NullParams passes no DISPPARAMS at all. NullArgs keeps cArgs but nulls rgvarg.
    enum { Normal, NullParams, NullArgs } Shape = Normal;
};

// Arguments are listed in rgvarg order, last parameter first, so Concat {b, a} gives "ab". Text is
// coerced for Count: "12" works, while "x" mismatches at argument 0. Named -3 is accepted only by
// the put. A failing member's own code comes back as Scode under DISP_E_EXCEPTION.
const Case kCases[] = {
    {.What = "get Count", .Id = 1, .Flags = Get, .Vt = VT_I4, .Num = 7},
    {.What = "get Count, flags 3", .Id = 1, .Flags = Method | Get, .Vt = VT_I4, .Num = 7},
    {.What = "put Count from \"12\", named -3", .Id = 1, .Flags = Put, .Args = {Str("12")}, .Named = {-3}, .Count = 12},
    {.What = "put Count from \"12\"", .Id = 1, .Flags = Put, .Args = {Str("12")}, .Count = 12},
    {.What = "put Count from x", .Id = 1, .Flags = Put, .Args = {Str("x")}, .Hr = DISP_E_TYPEMISMATCH, .ArgErr = 0},
    {.What = "put Count, named 5", .Id = 1, .Flags = Put, .Args = {Str("12")}, .Named = {5}, .Hr = DISP_E_NONAMEDARGS},
    {.What = "Concat", .Id = 6, .Flags = Method, .Args = {Str("b"), Str("a")}, .Vt = VT_BSTR, .Text = "ab"},
    {.What = "Concat of quotes, WIN1251 and NULs",
     .Id = 6,
     .Flags = Method,
     .Args = {Str(kWithNul), Str(kQuoted + kWin1251)},
     .Vt = VT_BSTR,
     .Text = kQuoted + kWin1251 + kWithNul},
    {.What = "Concat with one argument", .Id = 6, .Flags = Method, .Args = {Str("a")}, .Hr = DISP_E_BADPARAMCOUNT},
    {.What = "Concat, named 0",
     .Id = 6,
     .Flags = Method,
     .Args = {Str("b"), Str("a")},
     .Named = {0},
     .Hr = DISP_E_NONAMEDARGS},
    {.What = "Concat, named -3",
     .Id = 6,
     .Flags = Method,
     .Args = {Str("b"), Str("a")},
     .Named = {-3},
     .Hr = DISP_E_NONAMEDARGS},
    {.What = "DISPID 99", .Id = 99, .Flags = Method | Get, .Hr = DISP_E_MEMBERNOTFOUND},
    {.What = "get Version", .Id = 30, .Flags = Get, .Vt = VT_BSTR, .Text = "1.0"},
    {.What = "put Version", .Id = 30, .Flags = Put, .Args = {Str("2")}, .Hr = DISP_E_MEMBERNOTFOUND},
    {.What = "Split into an old BSTR and a VARIANT",
     .Id = 7,
     .Flags = Method,
     .Args = {{AK::RefVar, 0, "old tail"}, {AK::RefStr, 0, "old head"}, Str("x,y")},
     .Refs = {"y", "x"}},
    {.What = "Split of NULs, WIN1251 and quotes",
     .Id = 7,
     .Flags = Method,
     .Args = {{AK::RefVar}, {AK::RefStr}, Str(kWithNul + "," + kWin1251 + kQuoted)},
     .Refs = {kWin1251 + kQuoted, kWithNul}},
    {.What = "putref Link, an item", .Id = 5, .Flags = PutRef, .Args = {{AK::Item2}}, .LinkTag = 2},
    {.What = "putref Link, Empty", .Id = 5, .Flags = PutRef, .Args = {{AK::Empty}}, .LinkTag = -1},
    {.What = "putref Link, a toy",
     .Id = 5,
     .Flags = PutRef,
     .Args = {{AK::Toy}},
     .Hr = DISP_E_TYPEMISMATCH,
     .ArgErr = 0},
    {.What = "put Name with a NUL", .Id = 2, .Flags = Put, .Args = {Str(kWithNul)}, .Name = kWithNul},
    {.What = "Fail",
     .Id = 8,
     .Flags = Method,
     .Args = {Str("boom")},
     .Hr = DISP_E_EXCEPTION,
     .Scode = E_UNEXPECTED,
     .Description = "boom"},
    {.What = "FailCode",
     .Id = 9,
     .Flags = Method,
     .Args = {{AK::I4, static_cast<std::int32_t>(0x80070057)}},
     .Hr = DISP_E_EXCEPTION,
     .Scode = E_INVALIDARG,
     .Description = "Failed with a chosen code"},
    {.What = "put Mode out of range",
     .Id = 4,
     .Flags = Put,
     .Args = {{AK::I4, 9}},
     .Hr = DISP_E_EXCEPTION,
     .Scode = E_INVALIDARG,
     .Description = "Mode out of range"},
    {.What = "another riid", .Id = 1, .Flags = Get, .Hr = DISP_E_UNKNOWNINTERFACE, .Riid = &toy::IID_IToy},
    {.What = "no DISPPARAMS", .Id = 1, .Flags = Get, .Hr = E_POINTER, .Shape = Case::NullParams},
    {.What = "cArgs without rgvarg",
     .Id = 1,
     .Flags = Put,
     .Args = {{AK::I4, 1}},
     .Hr = E_INVALIDARG,
     .Shape = Case::NullArgs},
};

TEST_F(ToyDispatch, InvokeCases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.What);
        // Each case resets to the fixture's state, and TearDown's reference checks then run after
        // every case.
        TearDown();
        SetUp();
        // TArgs builds the VARIANTs from c.Args and uses the toy and the second item where a row
        // asks for AK::Toy or AK::Item2.
        TArgs args(c.Args, toy_.Get(), items_[1].Get());
        std::vector<DISPID> named = c.Named;
        // Named DISPIDs are passed as null when there are none.
        DISPPARAMS params{args.Data(), named.empty() ? nullptr : named.data(), static_cast<UINT>(c.Args.size()),
                          static_cast<UINT>(named.size())};
        if (c.Shape == Case::NullArgs) params.rgvarg = nullptr;
        kt::OleVariant result;
        EXCEPINFO excep{};
        UINT argErr = NoArgErr;
        const HRESULT hr = disp_->Invoke(c.Id, *c.Riid, 0x409, c.Flags, c.Shape == Case::NullParams ? nullptr : &params,
                                         &result.Get(), &excep, &argErr);
        EXPECT_EQ(hr, c.Hr);
        // This is an ASSERT because the value checks below depend on the result's type.
        ASSERT_EQ(result.Type(), c.Vt);
        if (c.Vt == VT_I4) {
            EXPECT_EQ(result.Get().lVal, c.Num);
        }
        if (c.Vt == VT_BSTR) {
            EXPECT_EQ(Text(result.Get().bstrVal), c.Text);
        }
        EXPECT_EQ(argErr, c.ArgErr);
        EXPECT_EQ(excep.scode, c.Scode);
        EXPECT_EQ(Text(excep.bstrDescription), c.Description);
        // The source "TToy" is expected only for rows that set an Scode.
        EXPECT_EQ(Text(excep.bstrSource), c.Scode ? "TToy" : "");
        // The EXCEPINFO strings belong to the caller and are freed for every case.
        ktSysFreeString(excep.bstrSource);
        ktSysFreeString(excep.bstrDescription);
        ktSysFreeString(excep.bstrHelpFile);
        // The by-reference strings are read back in rgvarg order.
        EXPECT_EQ(args.RefTexts(), c.Refs);

        EXPECT_EQ(Count(), c.Count);
        BSTR name = nullptr;
        toy_->get_Name(&name);
        EXPECT_EQ(Text(name), c.Name);
        ktSysFreeString(name);
        kt::ComPtr<toy::IToyItem> link;
        toy_->get_Link(link.Receive());
        EXPECT_EQ(TagOf(link.Get()), c.LinkTag);
    }
}

// The function table and Invoke run the same bodies: what one stores the other reads, texts whole.
TEST_F(ToyDispatch, TheFunctionTableGivesWhatInvokeGives) {
    // The helper takes arguments in rgvarg order and passes no named arguments, no EXCEPINFO and
    // no argument-error slot.
    auto invoke = [&](DISPID Id, WORD Flags, std::vector<kt::OleVariant> Args, VARIANT* Result) {
        DISPPARAMS params{Args.empty() ? nullptr : &Args[0].Get(), nullptr, static_cast<UINT>(Args.size()), 0};
        return disp_->Invoke(Id, IID_NULL, 0x409, Flags, &params, Result, nullptr, nullptr);
    };

    ASSERT_EQ(toy_->put_Count(42), S_OK);
    kt::OleVariant count;
    ASSERT_EQ(invoke(1, Get, {}, &count.Get()), S_OK);
    EXPECT_EQ(count.Get().lVal, 42);
    // The spaces around "12" do not stop the coercion to 12.
    ASSERT_EQ(invoke(1, Put, {kt::OleVariant::Text(" 12 ")}, nullptr), S_OK);
    EXPECT_EQ(Count(), 12);

    const std::string text = kWithNul + kQuoted + kWin1251;
    ASSERT_EQ(invoke(2, Put, {kt::OleVariant::Text(text)}, nullptr), S_OK);
    BSTR got = nullptr;
    ASSERT_EQ(toy_->get_Name(&got), S_OK);
    EXPECT_EQ(Text(got), text);
    kt::OleVariant viaInvoke;
    ASSERT_EQ(invoke(2, Get, {}, &viaInvoke.Get()), S_OK);
    // The lengths are compared because both ways must keep the embedded NUL, which a length
    // includes.
    EXPECT_EQ(ktSysStringLen(viaInvoke.Get().bstrVal), ktSysStringLen(got));
    ktSysFreeString(got);

    BSTR a = kt::ToBstr(kWithNul), b = kt::ToBstr("'"), joined = nullptr;
    ASSERT_EQ(toy_->Concat(a, b, &joined), S_OK);
    kt::OleVariant byDispid;
    // The Invoke arguments are in reverse order to Concat(a, b): "'" is B, and kWithNul is A.
    ASSERT_EQ(invoke(6, Method, {kt::OleVariant::Text("'"), kt::OleVariant::Text(kWithNul)}, &byDispid.Get()), S_OK);
    EXPECT_EQ(Text(byDispid.Get().bstrVal), Text(joined));
    EXPECT_EQ(Text(joined), kWithNul + "'");
    ktSysFreeString(a);
    ktSysFreeString(b);
    ktSysFreeString(joined);

    BSTR pair = kt::ToBstr("x,y"), head = nullptr, tail = nullptr;
    ASSERT_EQ(toy_->Split(pair, &head, &tail), S_OK);
    EXPECT_EQ(Text(head), "x");
    EXPECT_EQ(Text(tail), "y");
    ktSysFreeString(pair);
    ktSysFreeString(head);
    ktSysFreeString(tail);

    ASSERT_EQ(toy_->put_Link(items_[1].Get()), S_OK);
    kt::OleVariant link;
    ASSERT_EQ(invoke(5, Get, {}, &link.Get()), S_OK);
    ASSERT_EQ(link.Type(), VT_DISPATCH);
    // The Link read through Invoke is the same pointer as item 2's IToyItem.
    EXPECT_EQ(static_cast<void*>(link.Get().pdispVal), static_cast<void*>(items_[1].Get()));
    ASSERT_EQ(toy_->put_Link(nullptr), S_OK);
    kt::ComPtr<toy::IToyItem> none;
    EXPECT_EQ(toy_->get_Link(none.Receive()), S_OK);
    EXPECT_FALSE(none);

    BSTR version = nullptr;
    ASSERT_EQ(toy_->get_Version(&version), S_OK);
    EXPECT_EQ(Text(version), "1.0");
    ktSysFreeString(version);

    BSTR boom = kt::ToBstr("boom");
    // Fail called through the function table returns its code directly and leaves error info
    // behind, which TakeErrorInfo reads.
    EXPECT_EQ(toy_->Fail(boom), E_UNEXPECTED);
    ktSysFreeString(boom);
    EXPECT_EQ(TakeErrorInfo().Description, "boom");
    // Without EXCEPINFO Invoke gives the member's own code.
    EXPECT_EQ(invoke(9, Method, {kt::OleVariant::I4(static_cast<std::int32_t>(0x80070057))}, nullptr), E_INVALIDARG);
}

} // namespace
