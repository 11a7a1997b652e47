// IDispatch by tables on the dispatch toy: names to DISPIDs, Invoke's cases as one table (flags, named
// arguments, counts, conversions, by-reference outs, interfaces, failures with their EXCEPINFO), the same members
// through the function table and through ITypeInfo::Invoke, and texts with quotes, UTF-8 and embedded NULs there
// and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system.h"
#include "tests/automation/dispatchtoy/DispatchToy.h"
#include "tests/automation/dispatchtoy/InvokeArgs.h"
#include "tests/automation/dispatchtoy/TestCom.h"

using namespace dtoy;
using namespace dtoy::test;
using namespace std::string_literals;

namespace {

const std::string kToy = KT_DISPATCH_TOY;

// What the test's copy of the module gives.
struct TModule {
    void* Handle = nullptr;
    TCreate CreateToy = nullptr;
    TCreate CreateToyItem = nullptr;
    TObjectCount ObjectCount = nullptr;
};
// One shared copy, filled by SetUpTestSuite and cleared after FreeLibrary so no function pointer
// outlives the module.
TModule Module;

// Every case starts from this toy: Count 7, Name "old", Flag false, Mode 0, Link the item tagged 1.
class Dispatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Module.Handle = plat::LoadLibrary(kToy);
        ASSERT_NE(Module.Handle, nullptr) << plat::LastLoaderError();
        // All three factories come from the same handle; if any export is missing the suite fails
        // before a test uses them.
        Module.CreateToy = reinterpret_cast<TCreate>(plat::GetProcAddress(Module.Handle, CreateToyExport));
        Module.CreateToyItem = reinterpret_cast<TCreate>(plat::GetProcAddress(Module.Handle, CreateToyItemExport));
        Module.ObjectCount = reinterpret_cast<TObjectCount>(plat::GetProcAddress(Module.Handle, ObjectCountExport));
        ASSERT_TRUE(Module.CreateToy && Module.CreateToyItem && Module.ObjectCount);
    }
    static void TearDownTestSuite() {
        if (Module.Handle) plat::FreeLibrary(Module.Handle);
        Module = {};
    }

    void SetUp() override {
        // The toy is created first, its IDispatch taken from it, then two items tagged 1 and 2;
        // only the first is linked at the start.
        ASSERT_EQ(Module.CreateToy(IID_IToy, toy_.PutVoid()), S_OK);
        ASSERT_EQ(toy_->QueryInterface(IID_IDispatch, disp_.PutVoid()), S_OK);
        for (int tag : {1, 2}) {
            ASSERT_EQ(Module.CreateToyItem(IID_IToyItem, items_[tag - 1].PutVoid()), S_OK);
            items_[tag - 1]->put_Tag(tag);
        }
        toy_->put_Count(7);
        TBstr old("old");
        toy_->put_Name(old.Get());
        toy_->put_Link(items_[0].Get());
    }
    void TearDown() override {
        disp_.Reset();
        toy_.Reset();
        // Whatever a call queried or stored went with the toy: the items have the test's reference alone.
        for (TRef<IToyItem>& item : items_) {
            // With toy and dispatch released, AddRef returning 2 means the test's own reference
            // plus this one, so nothing else still holds the item.
            EXPECT_EQ(item->AddRef(), 2u);
            item->Release();
        }
        for (TRef<IToyItem>& item : items_) item.Reset();
        // After the items go, the module must report no live objects, and the thread's error info
        // is cleared for the next test or case.
        EXPECT_EQ(Module.ObjectCount(), 0);
        ktSetErrorInfo(0, nullptr);
    }

    TRef<IToy> toy_;
    TRef<IDispatch> disp_;
    TRef<IToyItem> items_[2];
};

// ---------------------------------------------------------------------------------------------------------------
// Invoke: one table of cases

// An expected result: VT_DISPATCH's Num is the linked item's tag.
struct Value {
    VARTYPE Vt = VT_EMPTY;
    std::int64_t Num = 0;
    std::string Text = {};
};
// Num holds lVal, boolVal or a tag depending on Vt; these helpers build the I4 and BSTR
// expectations.
Value VI4(std::int64_t n) {
    return {VT_I4, n};
}
Value VStr(std::string s) {
    return {VT_BSTR, 0, std::move(s)};
}

// Preset into argErr before each call; a case that keeps this value expects Invoke not to write an
// argument index.
constexpr UINT NoArgErr = 0xDEAD;

struct Case {
    const char* What;
    DISPID Id;
    WORD Flags;
    // rgvarg as given: the last declared parameter first.
    std::vector<Arg> Args = {};
    // Named DISPIDs as passed in rgdispidNamed; in the table a put accepts only a single -3, while
    // 5 or -3 twice is refused.
    std::vector<DISPID> Named = {};
    HRESULT Hr = S_OK;
    Value Result = {};
    // Counts in rgvarg order: in "Split with Head by value" index 1 is the by-value "h" where a
    // by-reference string is needed.
    UINT ArgErr = NoArgErr;
    // DISP_E_EXCEPTION's EXCEPINFO.
    HRESULT Scode = S_OK;
    std::string Source = {};
    std::string Description = {};
    // The by-reference strings after the call, in rgvarg order.
    std::vector<std::string> Refs = {};
    // The toy afterwards.
    std::int32_t Count = 7;
    std::string Name = "old";
    VARIANT_BOOL Flag = VARIANT_FALSE;
    std::int32_t Mode = 0;
    std::int32_t LinkTag = 1;
    const IID* Riid = &IID_NULL;
    // NullParams passes no DISPPARAMS at all; NullArgs keeps cArgs at 1 but sets rgvarg to null.
    enum { Normal, NullParams, NullArgs } Shape = Normal;
};

constexpr WORD Method = DISPATCH_METHOD;
constexpr WORD Get = DISPATCH_PROPERTYGET;
constexpr WORD Put = DISPATCH_PROPERTYPUT;
constexpr WORD PutRef = DISPATCH_PROPERTYPUTREF;

const std::string kQuoted = "d'Artagnan \"\xD1\x91\xD0\xB6\" \xE2\x82\xAC";
// The s suffix keeps the embedded NUL: a plain literal would stop the string at "a".
const std::string kWithNul = "a\0b"s;

// Worked order: Concat's rgvarg {"b", "a"} means parameters a then b, giving "ab"; {ref "6", 5}
// gives 5 joined to "6", that is "56", with the reference left "6". Split's {tail, head, "x,y"}
// puts "x" in head and "y" in tail, listed in rgvarg order as {"y", "x"}. A failing Split leaves
// both references as they were, and FailCode, setting no error info, expects empty source and
// description.
const Case kCases[] = {
    {.What = "get Count", .Id = 1, .Flags = Get, .Result = VI4(7)},
    {.What = "get Count with both flags", .Id = 1, .Flags = Method | Get, .Result = VI4(7)},
    {.What = "Count as a method", .Id = 1, .Flags = Method, .Hr = DISP_E_MEMBERNOTFOUND},
    {.What = "put Count from a string, named", .Id = 1, .Flags = Put, .Args = {Str("12")}, .Named = {-3}, .Count = 12},
    {.What = "put Count from a string", .Id = 1, .Flags = Put, .Args = {Str("12")}, .Count = 12},
    {.What = "put Count by reference", .Id = 1, .Flags = Put, .Args = {RefI4(5)}, .Count = 5},
    {.What = "put Count from x", .Id = 1, .Flags = Put, .Args = {Str("x")}, .Hr = DISP_E_TYPEMISMATCH, .ArgErr = 0},
    {.What = "put Count out of range",
     .Id = 1,
     .Flags = Put,
     .Args = {{AK::I8, 1LL << 40}},
     .Hr = DISP_E_OVERFLOW,
     .ArgErr = 0},
    {.What = "put Count from Null",
     .Id = 1,
     .Flags = Put,
     .Args = {{AK::Null}},
     .Hr = DISP_E_TYPEMISMATCH,
     .ArgErr = 0},
    {.What = "put Count, named 5", .Id = 1, .Flags = Put, .Args = {Str("12")}, .Named = {5}, .Hr = DISP_E_NONAMEDARGS},
    {.What = "put Count, two named",
     .Id = 1,
     .Flags = Put,
     .Args = {I4(1), I4(2)},
     .Named = {-3, -3},
     .Hr = DISP_E_NONAMEDARGS},
    {.What = "put Count without a value", .Id = 1, .Flags = Put, .Hr = DISP_E_BADPARAMCOUNT},
    {.What = "put Count with two values", .Id = 1, .Flags = Put, .Args = {I4(1), I4(2)}, .Hr = DISP_E_BADPARAMCOUNT},
    {.What = "get Version of the base", .Id = 30, .Flags = Get, .Result = VStr("1.0")},
    {.What = "put Version, read-only", .Id = 30, .Flags = Put, .Args = {Str("2")}, .Hr = DISP_E_MEMBERNOTFOUND},
    {.What = "Reset of the base", .Id = 31, .Flags = Method, .Count = 0, .Name = "", .LinkTag = -1},
    {.What = "DISPID 99", .Id = 99, .Flags = Method | Get, .Hr = DISP_E_MEMBERNOTFOUND},
    {.What = "Concat", .Id = 6, .Flags = Method, .Args = {Str("b"), Str("a")}, .Result = VStr("ab")},
    {.What = "Concat with both flags",
     .Id = 6,
     .Flags = Method | Get,
     .Args = {Str("b"), Str("a")},
     .Result = VStr("ab")},
    {.What = "Concat as a property", .Id = 6, .Flags = Get, .Args = {Str("b"), Str("a")}, .Hr = DISP_E_MEMBERNOTFOUND},
    {.What = "Concat of quotes and UTF-8",
     .Id = 6,
     .Flags = Method,
     .Args = {Str(kQuoted), Str("'")},
     .Result = VStr("'" + kQuoted)},
    {.What = "Concat of embedded NULs",
     .Id = 6,
     .Flags = Method,
     .Args = {Str("\0"s), Str(kWithNul)},
     .Result = VStr(kWithNul + "\0"s)},
    {.What = "Concat of a number and a reference",
     .Id = 6,
     .Flags = Method,
     .Args = {RefStr("6"), I4(5)},
     .Result = VStr("56"),
     .Refs = {"6"}},
    {.What = "Concat with one argument", .Id = 6, .Flags = Method, .Args = {Str("a")}, .Hr = DISP_E_BADPARAMCOUNT},
    {.What = "Concat with a named argument",
     .Id = 6,
     .Flags = Method,
     .Args = {Str("b"), Str("a")},
     .Named = {0},
     .Hr = DISP_E_NONAMEDARGS},
    {.What = "Split into a BSTR and a VARIANT",
     .Id = 7,
     .Flags = Method,
     .Args = {RefVar("old tail"), RefStr("old head"), Str("x,y")},
     .Refs = {"y", "x"}},
    {.What = "Split of embedded NULs and UTF-8",
     .Id = 7,
     .Flags = Method,
     .Args = {RefVar(""), RefStr(""), Str(kWithNul + "," + kQuoted)},
     .Refs = {kQuoted, kWithNul}},
    {.What = "Split with Head by value",
     .Id = 7,
     .Flags = Method,
     .Args = {RefVar(""), Str("h"), Str("x,y")},
     .Hr = DISP_E_TYPEMISMATCH,
     .ArgErr = 1,
     .Refs = {""}},
    {.What = "Split that fails",
     .Id = 7,
     .Flags = Method,
     .Args = {RefVar("old tail"), RefStr("old head"), Str("xy")},
     .Hr = DISP_E_EXCEPTION,
     .Scode = E_INVALIDARG,
     .Source = "TToy",
     .Description = "no comma to split at",
     .Refs = {"old tail", "old head"}},
    {.What = "put Name of quotes, UTF-8 and a NUL",
     .Id = 2,
     .Flags = Put,
     .Args = {Str(kWithNul + kQuoted)},
     .Name = kWithNul + kQuoted},
    {.What = "get Name", .Id = 2, .Flags = Get, .Result = VStr("old")},
    {.What = "put Flag from 5", .Id = 3, .Flags = Put, .Args = {I4(5)}, .Flag = VARIANT_TRUE},
    {.What = "put Flag from TRUE", .Id = 3, .Flags = Put, .Args = {Str("TRUE")}, .Flag = VARIANT_TRUE},
    {.What = "get Flag", .Id = 3, .Flags = Get, .Result = {VT_BOOL, 0}},
    {.What = "put Mode out of its range", .Id = 4, .Flags = Put, .Args = {I4(7)}, .Mode = 7},
    {.What = "get Mode", .Id = 4, .Flags = Get, .Result = VI4(0)},
    {.What = "get Link", .Id = 5, .Flags = Get, .Result = {VT_DISPATCH, 1}},
    {.What = "putref Link, an item", .Id = 5, .Flags = PutRef, .Args = {{AK::Item2}}, .LinkTag = 2},
    {.What = "put Link, an item as IUnknown", .Id = 5, .Flags = Put, .Args = {{AK::Item2Unknown}}, .LinkTag = 2},
    {.What = "putref Link, Empty", .Id = 5, .Flags = PutRef, .Args = {{AK::Empty}}, .LinkTag = -1},
    {.What = "putref Link, a null dispatch", .Id = 5, .Flags = PutRef, .Args = {{AK::NullDispatch}}, .LinkTag = -1},
    {.What = "putref Link, a toy",
     .Id = 5,
     .Flags = PutRef,
     .Args = {{AK::Toy}},
     .Hr = DISP_E_TYPEMISMATCH,
     .ArgErr = 0},
    {.What = "putref Link, a number",
     .Id = 5,
     .Flags = PutRef,
     .Args = {I4(1)},
     .Hr = DISP_E_TYPEMISMATCH,
     .ArgErr = 0},
    {.What = "Fail",
     .Id = 8,
     .Flags = Method,
     .Args = {Str(kQuoted)},
     .Hr = DISP_E_EXCEPTION,
     .Scode = E_UNEXPECTED,
     .Source = "TToy",
     .Description = kQuoted},
    // It sets no error info: an older one pending must not be reported as its own.
    {.What = "FailCode",
     .Id = 9,
     .Flags = Method,
     .Args = {I4(E_INVALIDARG)},
     .Hr = DISP_E_EXCEPTION,
     .Scode = E_INVALIDARG},
    {.What = "another riid", .Id = 1, .Flags = Get, .Hr = DISP_E_UNKNOWNINTERFACE, .Riid = &IID_IToy},
    {.What = "no DISPPARAMS", .Id = 1, .Flags = Get, .Hr = E_POINTER, .Shape = Case::NullParams},
    {.What = "cArgs without rgvarg",
     .Id = 1,
     .Flags = Put,
     .Args = {I4(1)},
     .Hr = E_INVALIDARG,
     .Shape = Case::NullArgs},
};

// -1 marks a null pointer and -2 an object without IToyItem, so neither can be mistaken for a real
// tag 1 or 2.
std::int32_t TagOf(IUnknown* Object) {
    if (!Object) return -1;
    TRef<IToyItem> item;
    if (FAILED(Object->QueryInterface(IID_IToyItem, item.PutVoid()))) return -2;
    std::int32_t tag = 0;
    item->get_Tag(&tag);
    return tag;
}

void ExpectValue(VARIANT& Got, const Value& Want) {
    // ASSERT stops the helper on a type mismatch, so the value is not read through the wrong union
    // member.
    ASSERT_EQ(Got.vt, Want.Vt);
    switch (Want.Vt) {
    case VT_I4:
        EXPECT_EQ(Got.lVal, Want.Num);
        break;
    case VT_BOOL:
        EXPECT_EQ(Got.boolVal, Want.Num);
        break;
    case VT_BSTR:
        EXPECT_EQ(Utf8(Got.bstrVal), Want.Text);
        break;
    case VT_DISPATCH:
        EXPECT_EQ(TagOf(Got.pdispVal), Want.Num);
        break;
    // VT_EMPTY and other types carry no value to compare.
    default:
        break;
    }
}

// A stale error info left by an earlier call: no failure may report it as its own.
void LeaveStaleErrorInfo() {
    // The stale source and description differ from every expected text, so a case that reported
    // them would fail.
    IErrorInfo* stale = nullptr;
    ASSERT_EQ(ktCreateErrorInfo(GUID_NULL, u"stale", u"an earlier failure", &stale), S_OK);
    ktSetErrorInfo(0, stale);
    stale->Release();
}

TEST_F(Dispatch, InvokeCases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.What);
        // Each case gets a fresh toy and items: TearDown first checks the previous case's
        // references and object count, then SetUp rebuilds; the framework's own SetUp and TearDown
        // bracket the whole loop.
        TearDown();
        SetUp();
        // TArgs is given the toy and the second item for the argument kinds that stand for
        // objects.
        TArgs args(c.Args, toy_.Get(), items_[1].Get());
        // Copied because DISPPARAMS takes a non-const DISPID pointer.
        std::vector<DISPID> named = c.Named;
        DISPPARAMS params{args.Data(), named.data(), static_cast<UINT>(c.Args.size()), static_cast<UINT>(named.size())};
        if (c.Shape == Case::NullArgs) params.rgvarg = nullptr;
        TVariant result;
        EXCEPINFO excep{};
        UINT argErr = NoArgErr;
        // Set before every call so a DISP_E_EXCEPTION must fill EXCEPINFO from this call alone.
        LeaveStaleErrorInfo();
        const HRESULT hr = disp_->Invoke(c.Id, *c.Riid, 0x409, c.Flags, c.Shape == Case::NullParams ? nullptr : &params,
                                         result.Ptr(), &excep, &argErr);
        EXPECT_EQ(hr, c.Hr);
        ExpectValue(*result, c.Result);
        EXPECT_EQ(argErr, c.ArgErr);
        if (hr == DISP_E_EXCEPTION) {
            EXPECT_EQ(excep.scode, c.Scode);
            EXPECT_EQ(Utf8(excep.bstrSource), c.Source);
            EXPECT_EQ(Utf8(excep.bstrDescription), c.Description);
            // The caller owns EXCEPINFO's strings and frees them here.
            ktSysFreeString(excep.bstrSource);
            ktSysFreeString(excep.bstrDescription);
        }
        // By-reference arguments are read back after the call, including after a failure, where
        // they must be unchanged.
        EXPECT_EQ(args.RefTexts(), c.Refs);

        std::int32_t count = 0, mode = 0;
        // Starts at 1, which matches neither expected flag value, so an unwritten out would be
        // noticed.
        VARIANT_BOOL flag = 1;
        TBstr name;
        TRef<IToyItem> link;
        toy_->get_Count(&count);
        toy_->get_Name(name.Put());
        toy_->get_Flag(&flag);
        toy_->get_Mode(&mode);
        // Taken through TRef so the reference get_Link returns is released.
        toy_->get_Link(link.Put());
        EXPECT_EQ(count, c.Count);
        EXPECT_EQ(name.Text(), c.Name);
        EXPECT_EQ(flag, c.Flag);
        EXPECT_EQ(mode, c.Mode);
        // A cleared link reads as -1 through TagOf.
        EXPECT_EQ(TagOf(link.Get()), c.LinkTag);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Names

TEST_F(Dispatch, NamesToDispids) {
    struct Row {
        std::vector<std::u16string> Names;
        HRESULT Hr;
        std::vector<DISPID> Ids;
    };
    // Names match ignoring ASCII case only; parameter names take their index in declaration order,
    // so for Split s is 0, Head 1 and tail 2; an unknown name sets -1 in its slot while known ones
    // still get their ids.
    const Row rows[] = {
        {{u"count"}, S_OK, {1}},
        {{u"VERSION"}, S_OK, {30}},
        {{u"Split", u"tail"}, S_OK, {7, 2}},
        {{u"sPLIT", u"TAIL", u"s", u"Head"}, S_OK, {7, 2, 0, 1}},
        // A put's value has a name too.
        {{u"Count", u"value"}, S_OK, {1, 0}},
        {{u"nope"}, DISP_E_UNKNOWNNAME, {-1}},
        // Neither a prefix, nor a longer name, nor a non-ASCII letter folds into a member's name.
        {{u"Coun"}, DISP_E_UNKNOWNNAME, {-1}},
        {{u"Counts"}, DISP_E_UNKNOWNNAME, {-1}},
        {{u"C\u00d6unt"}, DISP_E_UNKNOWNNAME, {-1}},
        // Another interface's member; another member's parameter.
        {{u"Tag"}, DISP_E_UNKNOWNNAME, {-1}},
        {{u"Reset", u"S"}, DISP_E_UNKNOWNNAME, {31, -1}},
        {{u"Concat", u"A", u"zz", u"b"}, DISP_E_UNKNOWNNAME, {6, 0, -1, 1}},
        {{u"nope", u"A"}, DISP_E_UNKNOWNNAME, {-1, -1}},
    };
    for (const Row& row : rows) {
        std::vector<std::u16string> names = row.Names;
        std::vector<LPOLESTR> pointers;
        for (std::u16string& n : names) pointers.push_back(n.data());
        SCOPED_TRACE(plat::UTF8Encode(names[0]) + " and " + std::to_string(names.size() - 1) + " more");
        // Prefilled with 12345 so every slot must be written, including -1 for unknown names.
        std::vector<DISPID> ids(names.size(), 12345);
        EXPECT_EQ(disp_->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(names.size()), 0x409, ids.data()),
                  row.Hr);
        EXPECT_EQ(ids, row.Ids);
    }

    std::u16string count = u"Count";
    LPOLESTR names[] = {count.data()};
    DISPID id = 0;
    // A riid other than IID_NULL, or a null name or id array, is refused.
    EXPECT_EQ(disp_->GetIDsOfNames(IID_IToy, names, 1, 0x409, &id), DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(disp_->GetIDsOfNames(IID_NULL, names, 1, 0x409, nullptr), E_POINTER);
    EXPECT_EQ(disp_->GetIDsOfNames(IID_NULL, nullptr, 1, 0x409, &id), E_POINTER);
}

// ---------------------------------------------------------------------------------------------------------------
// The same members by other ways

// The function table and Invoke run the same bodies: what one stores the other reads.
TEST_F(Dispatch, FunctionTableAndInvokeMeet) {
    // Builds DISPPARAMS from by-value VARIANTs; a put passes the single named DISPID_PROPERTYPUT,
    // and no EXCEPINFO or argErr is asked for.
    auto invoke = [&](DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{args.data(), flags == Put ? &put : nullptr, static_cast<UINT>(args.size()),
                          flags == Put ? 1u : 0u};
        return disp_->Invoke(id, IID_NULL, 0x409, flags, &params, result, nullptr, nullptr);
    };
    // Wraps a BSTR without copying: the VARIANT borrows the TBstr's string and is never cleared,
    // so the TBstr alone frees it.
    auto bstr = [](BSTR b) {
        VARIANT v;
        ktVariantInit(&v);
        v.vt = VT_BSTR, v.bstrVal = b;
        return v;
    };

    // Set through the function table, read back through Invoke with DISPID 1.
    ASSERT_EQ(toy_->put_Count(42), S_OK);
    TVariant count;
    ASSERT_EQ(invoke(1, Get, {}, count.Ptr()), S_OK);
    EXPECT_EQ(count->lVal, 42);

    const std::string text = kWithNul + kQuoted;
    TBstr name(text);
    ASSERT_EQ(invoke(2, Put, {bstr(name.Get())}, nullptr), S_OK);
    TBstr got;
    ASSERT_EQ(toy_->get_Name(got.Put()), S_OK);
    EXPECT_EQ(got.Text(), text);
    // Equal lengths show the embedded NUL survives the put through Invoke and the direct get.
    EXPECT_EQ(ktSysStringLen(got.Get()), ktSysStringLen(name.Get()));

    TBstr a(kWithNul), b("'");
    TBstr direct;
    ASSERT_EQ(toy_->Concat(a.Get(), b.Get(), direct.Put()), S_OK);
    TVariant byDispid;
    // rgvarg is reversed: b then a here is the call Concat(a, b) made directly above.
    ASSERT_EQ(invoke(6, Method, {bstr(b.Get()), bstr(a.Get())}, byDispid.Ptr()), S_OK);
    EXPECT_EQ(Utf8(byDispid->bstrVal), direct.Text());

    TBstr pair(kWithNul + "," + kQuoted), head, tail;
    // Head gets the part before the comma, tail the rest.
    ASSERT_EQ(toy_->Split(pair.Get(), head.Put(), tail.Put()), S_OK);
    EXPECT_EQ(head.Text(), kWithNul);
    EXPECT_EQ(tail.Text(), kQuoted);
    // A failure leaves both outs null.
    TBstr noComma("xy");
    EXPECT_EQ(toy_->Split(noComma.Get(), head.Put(), tail.Put()), E_INVALIDARG);
    EXPECT_EQ(head.Get(), nullptr);
    EXPECT_EQ(tail.Get(), nullptr);
    EXPECT_EQ(TakeErrorInfo().Description, "no comma to split at");

    ASSERT_EQ(toy_->put_Link(items_[1].Get()), S_OK);
    TVariant link;
    ASSERT_EQ(invoke(5, Get, {}, link.Ptr()), S_OK);
    ASSERT_EQ(link->vt, VT_DISPATCH);
    // Invoke hands back the stored item's own pointer, seen as IDispatch.
    EXPECT_EQ(static_cast<void*>(link->pdispVal), static_cast<void*>(items_[1].Get()));

    // ITypeInfo::Invoke takes the instance instead of an object's IDispatch.
    TRef<ITypeInfo> info;
    // Invoke on the type info, with toy_ as the instance, must read the 42 stored above.
    ASSERT_EQ(disp_->GetTypeInfo(0, 0x409, info.Put()), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    TVariant viaInfo;
    ASSERT_EQ(info->Invoke(toy_.Get(), 1, Get, &none, viaInfo.Ptr(), nullptr, nullptr), S_OK);
    EXPECT_EQ(viaInfo->lVal, 42);
    // An event set's members have no thunk: a sink answers them, never the tables.
    TRef<ITypeLib> lib;
    ASSERT_EQ(info->GetContainingTypeLib(lib.Put(), nullptr), S_OK);
    TRef<ITypeInfo> events;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IToyEvents, events.Put()), S_OK);
    EXPECT_EQ(events->Invoke(toy_.Get(), 1, Method, &none, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

// An item whose put_Tag drops the host's last reference (as a host may inside an event or its pump) before it
// stores the value; its destructor tells what it held.
class TSelfReleasingItem final : public IToyItem {
public:
    // Keeps a reference to the caller's variable, into which the destructor writes the last stored
    // tag; that variable must outlive the object.
    explicit TSelfReleasingItem(std::int32_t& TagAtEnd) : tagAtEnd_(TagAtEnd) {}
    ~TSelfReleasingItem() { tagAtEnd_ = tag_; }

    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Starts at 0; the creator's AddRef makes it 1 and the Release that reaches 0 deletes.
    ULONG AddRef() override { return ++count_; }
    ULONG Release() override {
        const ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT get_Tag(std::int32_t* Value) override {
        *Value = tag_;
        return S_OK;
    }
    HRESULT put_Tag(std::int32_t Value) override {
        // Drops a reference before storing, so tag_ is written only while another reference keeps
        // the object alive.
        Release();
        tag_ = Value;
        return S_OK;
    }

private:
    ULONG count_ = 0;
    std::int32_t tag_ = 0;
    std::int32_t& tagAtEnd_;
};

// Invoke holds the object for the call: the host's last Release inside it ends the object afterwards.
TEST_F(Dispatch, TheCallHoldsTheObject) {
    TRef<ITypeInfo> toyInfo;
    TRef<ITypeLib> lib;
    TRef<ITypeInfo> itemInfo;
    ASSERT_EQ(disp_->GetTypeInfo(0, 0x409, toyInfo.Put()), S_OK);
    ASSERT_EQ(toyInfo->GetContainingTypeLib(lib.Put(), nullptr), S_OK);
    ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IToyItem, itemInfo.Put()), S_OK);

    // -1 shows the destructor never ran; 5 shows it ran after put_Tag stored the value.
    std::int32_t tagAtEnd = -1;
    auto* item = new TSelfReleasingItem(tagAtEnd);
    // Counts: this AddRef gives 1, a reference held by the call 2, put_Tag's Release 1, the call's
    // own release 0, deleting the item with tag 5.
    item->AddRef();
    VARIANT value;
    ktVariantInit(&value);
    value.vt = VT_I4, value.lVal = 5;
    DISPPARAMS params{&value, nullptr, 1, 0};
    // The item's own IDispatch methods return E_NOTIMPL, so success shows ktDispInvoke reached
    // put_Tag through the type info.
    EXPECT_EQ(ktDispInvoke(static_cast<IToyItem*>(item), itemInfo.Get(), 1, Put, &params, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(tagAtEnd, 5);
}

// A member's failure without an EXCEPINFO is its own HRESULT; its error info stays for the caller.
TEST_F(Dispatch, FailureWithoutExcepinfo) {
    TBstr boom("boom");
    ASSERT_EQ(toy_->Fail(boom.Get()), E_UNEXPECTED);
    TErrorText error = TakeErrorInfo();
    EXPECT_EQ(error.Description, "boom");
    EXPECT_EQ(error.Source, "TToy");
    // The error info carries IID_IToy as its GUID, and taking it leaves none pending.
    EXPECT_EQ(error.Guid, IID_IToy);
    EXPECT_FALSE(TakeErrorInfo().Present);

    VARIANT arg;
    ktVariantInit(&arg);
    // The VARIANT borrows boom's BSTR and is never cleared.
    arg.vt = VT_BSTR, arg.bstrVal = boom.Get();
    DISPPARAMS params{&arg, nullptr, 1, 0};
    // With no EXCEPINFO, Invoke returns the member's own E_UNEXPECTED instead of DISP_E_EXCEPTION,
    // and the member's error info stays pending.
    EXPECT_EQ(disp_->Invoke(8, IID_NULL, 0x409, Method, &params, nullptr, nullptr, nullptr), E_UNEXPECTED);
    EXPECT_EQ(TakeErrorInfo().Description, "boom");

    // The same DISPPARAMS now carries an I4 for FailCode, whose code comes back unchanged.
    arg.vt = VT_I4, arg.lVal = E_INVALIDARG;
    EXPECT_EQ(disp_->Invoke(9, IID_NULL, 0x409, Method, &params, nullptr, nullptr, nullptr), E_INVALIDARG);
}

// Results nobody asked for are freed (the sanitizer build sees a leak otherwise); a retval-less member leaves the
// result empty.
TEST_F(Dispatch, ResultsNotAskedForAreFreed) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // No result VARIANT: the I4, BSTR, dispatch and BSTR results of these gets must be freed
    // inside Invoke.
    for (DISPID id : {1, 2, 5, 30})
        EXPECT_EQ(disp_->Invoke(id, IID_NULL, 0x409, Get, &none, nullptr, nullptr, nullptr), S_OK) << id;
    TVariant result;
    EXPECT_EQ(disp_->Invoke(31, IID_NULL, 0x409, Method, &none, result.Ptr(), nullptr, nullptr), S_OK);
    // Reset returns nothing, so the VARIANT stays VT_EMPTY as ktVariantInit left it.
    EXPECT_EQ(result->vt, VT_EMPTY);
}

} // namespace
