// The runtime's memory property bag: values by name (ASCII case ignored) in the order first written, reads as
// stored or converted to the type asked for, and the list of names ktPropertyBagNames gives.
#include <gtest/gtest.h>

#include <string>

#include "ktcom/ktcom.h"
#include "test_values_counted.h"

namespace {

std::u16string Text(BSTR s) {
    return s ? std::u16string(s, ktSysStringLen(s)) : std::u16string();
}

// The bag a test works on, released at the end.
class PropertyBag : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ktCreateMemoryPropertyBag(&bag_), S_OK); }
    void TearDown() override {
        if (bag_) bag_->Release();
    }

    HRESULT WriteI4(const char16_t* name, std::int32_t value) {
        VARIANT v;
        ktVariantInit(&v);
        v.vt = VT_I4;
        v.lVal = value;
        return bag_->Write(name, &v);
    }
    HRESULT WriteText(const char16_t* name, std::u16string value) {
        VARIANT v;
        ktVariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = ktSysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
        const HRESULT hr = bag_->Write(name, &v);
        ktVariantClear(&v); // the bag keeps a copy
        return hr;
    }
    std::u16string Names() {
        BSTR names = nullptr;
        EXPECT_EQ(ktPropertyBagNames(bag_, &names), S_OK);
        const std::u16string text = Text(names);
        ktSysFreeString(names);
        return text;
    }

    IPropertyBag* bag_ = nullptr;
};

TEST_F(PropertyBag, KeepsValuesInTheOrderFirstWritten) {
    EXPECT_EQ(Names(), u"");
    ASSERT_EQ(WriteI4(u"Count", 12), S_OK);
    ASSERT_EQ(WriteText(u"Name", u"O'Brien \"\u0422\u0435\u0441\u0442\""), S_OK);
    VARIANT flag;
    ktVariantInit(&flag);
    flag.vt = VT_BOOL;
    flag.boolVal = VARIANT_TRUE;
    ASSERT_EQ(bag_->Write(u"Flag", &flag), S_OK);
    // Writing a name again in another case replaces the value, keeps the place and the first spelling.
    ASSERT_EQ(WriteText(u"NAME", std::u16string(u"a\0b", 3)), S_OK);
    ASSERT_EQ(WriteI4(u"count", 13), S_OK);
    EXPECT_EQ(Names(), u"Count\r\nName\r\nFlag\r\n");

    VARIANT v;
    ktVariantInit(&v);
    ASSERT_EQ(bag_->Read(u"COUNT", &v, nullptr), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 13);
    ktVariantInit(&v);
    ASSERT_EQ(bag_->Read(u"name", &v, nullptr), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(Text(v.bstrVal), std::u16string(u"a\0b", 3));
    ktVariantClear(&v);
    // Only ASCII letters fold: a Cyrillic name in another case is another name.
    ASSERT_EQ(WriteI4(u"\u0418\u043C\u044F", 1), S_OK);
    ASSERT_EQ(WriteI4(u"\u0438\u043C\u044F", 2), S_OK);
    EXPECT_EQ(Names(), u"Count\r\nName\r\nFlag\r\n\u0418\u043C\u044F\r\n\u0438\u043C\u044F\r\n");
}

TEST_F(PropertyBag, ReadsConvertToTheTypeAsked) {
    ASSERT_EQ(WriteI4(u"Count", 12), S_OK);
    ASSERT_EQ(WriteText(u"Mode", u" 3 "), S_OK);
    ASSERT_EQ(WriteText(u"Bad", u"x"), S_OK);

    struct {
        const char16_t* Name;
        VARTYPE Asked;
        HRESULT Result;
        VARTYPE Got;
    } const cases[] = {
        {u"Count", VT_EMPTY, S_OK, VT_I4},
        {u"Count", VT_BSTR, S_OK, VT_BSTR},
        {u"Mode", VT_EMPTY, S_OK, VT_BSTR},
        {u"Mode", VT_I4, S_OK, VT_I4},
        {u"Bad", VT_I4, DISP_E_TYPEMISMATCH, VT_I4},
        {u"Bad", VT_BOOL, DISP_E_TYPEMISMATCH, VT_BOOL},
        {u"Missing", VT_EMPTY, E_INVALIDARG, VT_EMPTY},
        {u"Count", 7, DISP_E_BADVARTYPE, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.Name)) + " as " + std::to_string(c.Asked));
        // The caller sets only the type; the value bits are not the bag's to read or free.
        VARIANT v;
        ktVariantInit(&v);
        v.vt = c.Asked;
        v.llVal = 0x5A5A5A5A5A5A5A5A;
        EXPECT_EQ(bag_->Read(c.Name, &v, nullptr), c.Result);
        EXPECT_EQ(v.vt, c.Got);
        if (FAILED(c.Result)) {
            EXPECT_EQ(v.llVal, 0x5A5A5A5A5A5A5A5A);
            continue;
        }
        const bool count = c.Name == std::u16string(u"Count");
        if (v.vt == VT_I4) {
            EXPECT_EQ(v.lVal, count ? 12 : 3);
        }
        if (v.vt == VT_BSTR) {
            EXPECT_EQ(Text(v.bstrVal), count ? u"12" : u" 3 ");
        }
        ktVariantClear(&v);
    }
}

TEST_F(PropertyBag, HoldsItsOwnCopies) {
    vtest::TCounted object;
    VARIANT v;
    ktVariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = &object;
    ASSERT_EQ(bag_->Write(u"Link", &v), S_OK);
    EXPECT_EQ(object.Count(), 2u);

    // A reference is stored as the value it points at, so the bag does not see later changes.
    std::int32_t number = 5;
    v.vt = VT_BYREF | VT_I4;
    v.plVal = &number;
    ASSERT_EQ(bag_->Write(u"Number", &v), S_OK);
    number = 6;
    VARIANT read;
    ktVariantInit(&read);
    ASSERT_EQ(bag_->Read(u"Number", &read, nullptr), S_OK);
    EXPECT_EQ(read.vt, VT_I4);
    EXPECT_EQ(read.lVal, 5);

    ktVariantInit(&read); // VT_EMPTY: the value as stored
    ASSERT_EQ(bag_->Read(u"Link", &read, nullptr), S_OK);
    EXPECT_EQ(read.pdispVal, &object);
    EXPECT_EQ(object.Count(), 3u);
    ktVariantClear(&read);
    bag_->Release();
    bag_ = nullptr;
    EXPECT_EQ(object.Count(), 1u);
}

// A bag of the host's own: ktPropertyBagNames cannot list it.
class TForeignBag final : public IPropertyBag {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IPropertyBag) {
            *ppv = this;
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Read(LPCOLESTR, VARIANT*, IErrorLog*) override { return E_INVALIDARG; }
    HRESULT Write(LPCOLESTR, VARIANT*) override { return S_OK; }
};

TEST_F(PropertyBag, BadInput) {
    VARIANT v;
    ktVariantInit(&v);
    EXPECT_EQ(bag_->Read(nullptr, &v, nullptr), E_POINTER);
    EXPECT_EQ(bag_->Read(u"Count", nullptr, nullptr), E_POINTER);
    EXPECT_EQ(bag_->Write(nullptr, &v), E_POINTER);
    EXPECT_EQ(bag_->Write(u"Count", nullptr), E_POINTER);
    v.vt = 7; // a date: outside the subset
    EXPECT_EQ(bag_->Write(u"When", &v), DISP_E_BADVARTYPE);
    EXPECT_EQ(Names(), u"");

    TForeignBag foreign;
    BSTR names = ktSysAllocString(u"stale");
    BSTR stale = names;
    EXPECT_EQ(ktPropertyBagNames(&foreign, &names), E_INVALIDARG);
    EXPECT_EQ(names, nullptr);
    ktSysFreeString(stale);
    EXPECT_EQ(ktPropertyBagNames(nullptr, &names), E_POINTER);
    EXPECT_EQ(ktPropertyBagNames(bag_, nullptr), E_POINTER);
    EXPECT_EQ(ktCreateMemoryPropertyBag(nullptr), E_POINTER);

    void* unknown = nullptr;
    ASSERT_EQ(bag_->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, static_cast<void*>(bag_));
    bag_->Release();
    EXPECT_EQ(bag_->QueryInterface(IID_IDispatch, &unknown), E_NOINTERFACE);
    EXPECT_EQ(unknown, nullptr);
}

} // namespace
