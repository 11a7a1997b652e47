// The runtime's values: BSTR blocks and layouts, GUID texts, VARIANT init/clear/copy and ktVariantChangeType,
// and this thread's error info, all through the real libktcom.so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "ktcom/ktcom.h"
#include "test_values_counted.h"

namespace {

// A BSTR as readable text: ASCII as it is, anything else (NUL included) as \uXXXX.
std::string Shown(BSTR s) {
    std::string out;
    for (UINT i = 0; i < ktSysStringLen(s); ++i) {
        const char16_t c = s[i];
        // Only printable ASCII, 0x20 to 0x7E, is copied as it is. Control characters, DEL and
        // every non-ASCII unit take the escaped form.
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

// Shared by the conversion and copy tests. Those tests compare its Count() against 1 or against a
// value read beforehand, so each test must release every reference it adds, or later checks drift.
vtest::TCounted Dispatchable;
// The table expects QueryInterface for IDispatch on this object to fail with E_NOINTERFACE. It
// also expects Count() to stay at 1 after every case.
vtest::TCounted PlainUnknown(false);

// A VARIANT as "TYPE value", so a table can say what it expects in one string.
std::string Shown(const VARIANT& v) {
    // 64 bytes cover the longest text built here: "R8 " plus up to about 24 characters from %.17g,
    // or "vt " plus a 16-bit number.
    char buf[64];
    switch (v.vt) {
    case VT_EMPTY:
        return "EMPTY";
    case VT_NULL:
        return "NULL";
    case VT_I2:
        return "I2 " + std::to_string(v.iVal);
    case VT_I4:
        return "I4 " + std::to_string(v.lVal);
    case VT_I8:
        return "I8 " + std::to_string(v.llVal);
    case VT_R8:
        // %.17g prints enough digits to round-trip a double. So 2^40 reads "R8 1099511627776" and
        // a value off by one unit in the last place would show as a different string.
        std::snprintf(buf, sizeof buf, "R8 %.17g", v.dblVal);
        return buf;
    case VT_BOOL:
        // boolVal is printed as a number, so VARIANT_TRUE appears as "BOOL -1" in the table.
        return "BOOL " + std::to_string(v.boolVal);
    case VT_ERROR:
        return "ERROR " + std::to_string(v.scode);
    case VT_BSTR:
        return "BSTR '" + Shown(v.bstrVal) + "'";
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        std::string name = v.vt == VT_DISPATCH ? "DISPATCH " : "UNKNOWN ";
        // The null test reads punkVal and the next two read pdispVal; both name the same union
        // storage. Objects are told apart only by address, and any object other than the two
        // shared ones is "other".
        if (!v.punkVal) return name + "null";
        if (v.pdispVal == &Dispatchable) return name + "dispatchable";
        if (v.pdispVal == &PlainUnknown) return name + "plain";
        return name + "other";
    }
    default:
        // Unlisted types print their number, e.g. vt 7 gives "vt 7".
        std::snprintf(buf, sizeof buf, "vt %u", static_cast<unsigned>(v.vt));
        return buf;
    }
}

// A source of a conversion: a value, or (ByRef) a reference to one; VT_BYREF|VT_VARIANT refers to a VARIANT.
struct TSource {
    // Only the field that matches vt is read by THeld. Integer carries I2, I4, I8, BOOL and ERROR
    // payloads, Real carries R8, Text carries BSTR and Object carries DISPATCH or UNKNOWN.
    VARTYPE vt = VT_EMPTY;
    std::int64_t Integer = 0;
    double Real = 0;
    std::u16string Text;
    IDispatch* Object = nullptr;
    VARTYPE ByRef = 0; // 0, VT_BYREF (to the value) or VT_BYREF | VT_VARIANT
};

// The common builder behind the short helpers below; each helper fills just the field its type
// needs.
TSource Make(VARTYPE vt, std::int64_t Integer = 0, double Real = 0, std::u16string Text = {},
             IDispatch* Object = nullptr) {
    TSource s;
    s.vt = vt;
    s.Integer = Integer;
    s.Real = Real;
    s.Text = std::move(Text);
    s.Object = Object;
    return s;
}
TSource I2(std::int16_t v) {
    return Make(VT_I2, v);
}
TSource I4(std::int32_t v) {
    return Make(VT_I4, v);
}
TSource I8(std::int64_t v) {
    return Make(VT_I8, v);
}
TSource R8(double v) {
    return Make(VT_R8, 0, v);
}
// VARIANT_TRUE (-1) is widened into Integer and narrowed back to VARIANT_BOOL by THeld, so it
// arrives unchanged.
TSource Bool(VARIANT_BOOL v) {
    return Make(VT_BOOL, v);
}
TSource Str(std::u16string s) {
    return Make(VT_BSTR, 0, 0, std::move(s));
}
// Used for payload-free types (EMPTY, NULL, unlisted numbers such as 7) and for interfaces, where
// object may stay null.
TSource Of(VARTYPE vt, IDispatch* object = nullptr) {
    return Make(vt, 0, 0, {}, object);
}
// Takes the source by value, so the caller's TSource is never changed. The default VT_BYREF points
// at the value's own payload, while VT_BYREF | VT_VARIANT points at the whole VARIANT.
TSource Ref(TSource s, VARTYPE how = VT_BYREF) {
    s.ByRef = how;
    return s;
}

// Holds a source's value (and the reference to it) for one conversion.
struct THeld {
    VARIANT Value;
    VARIANT Reference;

    explicit THeld(const TSource& s) {
        // Initialising first keeps the union bits that the switch does not write in the state
        // ktVariantInit leaves.
        ktVariantInit(&Value);
        Value.vt = s.vt;
        switch (s.vt) {
        case VT_I2:
            Value.iVal = static_cast<std::int16_t>(s.Integer);
            break;
        case VT_I4:
            Value.lVal = static_cast<std::int32_t>(s.Integer);
            break;
        case VT_I8:
            Value.llVal = s.Integer;
            break;
        case VT_BOOL:
            Value.boolVal = static_cast<VARIANT_BOOL>(s.Integer);
            break;
        case VT_ERROR:
            Value.scode = static_cast<SCODE>(s.Integer);
            break;
        case VT_R8:
            Value.dblVal = s.Real;
            break;
        case VT_BSTR:
            // The explicit length keeps embedded NULs, so "1\0 2" reaches the conversion as three
            // units.
            Value.bstrVal = ktSysAllocStringLen(s.Text.data(), static_cast<UINT>(s.Text.size()));
            break;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            Value.pdispVal = s.Object;
            // Value takes its own reference, which ktVariantClear in the destructor gives back.
            // This is what lets the count check after each case compare equal.
            if (s.Object) s.Object->AddRef();
            break;
        // EMPTY, NULL and unlisted types carry no payload, so only vt is set.
        default:
            break;
        }
        ktVariantInit(&Reference);
        if (s.ByRef == (VT_BYREF | VT_VARIANT)) {
            Reference.vt = VT_BYREF | VT_VARIANT;
            Reference.pvarVal = &Value;
        } else if (s.ByRef) {
            // byref points at llVal. Every member of the union starts at that same address (offset
            // 8, as the layout test checks), so the one pointer serves iVal, lVal, boolVal,
            // bstrVal or pdispVal alike.
            Reference.vt = VT_BYREF | s.vt;
            Reference.byref = &Value.llVal;
        }
    }
    // Only Value is cleared; Reference borrows Value's storage and must not free it a second time.
    ~THeld() { ktVariantClear(&Value); }
    // The caller must pass the same TSource the object was built from, because ByRef decides which
    // VARIANT is handed out.
    const VARIANT& Source(const TSource& s) const { return s.ByRef ? Reference : Value; }
};

// One row of the table. Result is compared exactly, so a different failure code fails the case
// even when the call did fail.
struct TConversion {
    const char* Label;
    TSource From;
    VARTYPE To;
    HRESULT Result;
    const char* Expected; // Shown() of the result; ignored on failure
};

TEST(VariantChangeType, TableOfConversions) {
    // Worked edges for the float rows: 2147483647.5 rounds to even 2147483648, one past the I4
    // top, so it overflows. -2147483648.5 rounds to even -2147483648, which is the I4 bottom, so
    // it fits.
    const TConversion cases[] = {
        // Floating values round half to even.
        {"2.5 to I4", R8(2.5), VT_I4, S_OK, "I4 2"},
        {"3.5 to I4", R8(3.5), VT_I4, S_OK, "I4 4"},
        {"-2.5 to I4", R8(-2.5), VT_I4, S_OK, "I4 -2"},
        {"-3.5 to I4", R8(-3.5), VT_I4, S_OK, "I4 -4"},
        {"2.4999 to I4", R8(2.4999), VT_I4, S_OK, "I4 2"},
        {"0.5 to I2", R8(0.5), VT_I2, S_OK, "I2 0"},
        {"1e15 + 0.5 to I8", R8(1e15 + 0.5), VT_I8, S_OK, "I8 1000000000000000"},
        {"rounding past the I4 top", R8(2147483647.5), VT_I4, DISP_E_OVERFLOW, ""},
        {"rounding back into I4", R8(-2147483648.5), VT_I4, S_OK, "I4 -2147483648"},
        {"1e19 to I8", R8(1e19), VT_I8, DISP_E_OVERFLOW, ""},
        {"NaN to I4", R8(std::nan("")), VT_I4, DISP_E_OVERFLOW, ""},
        {"R8 to BOOL", R8(0.25), VT_BOOL, S_OK, "BOOL -1"},
        {"R8 to BSTR", R8(2.5), VT_BSTR, S_OK, "BSTR '2.5'"},
        {"R8 to BSTR, large", R8(1e20), VT_BSTR, S_OK, "BSTR '1E20'"},
        {"R8 to BSTR, small", R8(-1.5e-7), VT_BSTR, S_OK, "BSTR '-1.5E-7'"},
        // Integers: range-checked into smaller types, exact into R8.
        {"2^40 to I4", I8(std::int64_t{1} << 40), VT_I4, DISP_E_OVERFLOW, ""},
        {"2^40 to R8", I8(std::int64_t{1} << 40), VT_R8, S_OK, "R8 1099511627776"},
        {"-32769 to I2", I4(-32769), VT_I2, DISP_E_OVERFLOW, ""},
        {"32767 to I2", I4(32767), VT_I2, S_OK, "I2 32767"},
        {"I2 to I8", I2(-7), VT_I8, S_OK, "I8 -7"},
        {"5 to BOOL", I4(5), VT_BOOL, S_OK, "BOOL -1"},
        {"0 to BOOL", I4(0), VT_BOOL, S_OK, "BOOL 0"},
        {"I4 to BSTR", I4(-42), VT_BSTR, S_OK, "BSTR '-42'"},
        {"I8 to BSTR", I8(std::numeric_limits<std::int64_t>::min()), VT_BSTR, S_OK, "BSTR '-9223372036854775808'"},
        // Booleans.
        {"True to BSTR", Bool(VARIANT_TRUE), VT_BSTR, S_OK, "BSTR 'True'"},
        {"False to BSTR", Bool(VARIANT_FALSE), VT_BSTR, S_OK, "BSTR 'False'"},
        {"True to I4", Bool(VARIANT_TRUE), VT_I4, S_OK, "I4 -1"},
        {"True to R8", Bool(VARIANT_TRUE), VT_R8, S_OK, "R8 -1"},
        // Texts: numbers with blanks around and '.' decimals; Booleans by name in any case.
        {"' 12 ' to I4", Str(u" 12 "), VT_I4, S_OK, "I4 12"},
        {"'\\t-7\\t' to I4", Str(u"\t-7\t"), VT_I4, S_OK, "I4 -7"},
        {"'2.5' to I4", Str(u"2.5"), VT_I4, S_OK, "I4 2"},
        {"'1.5e3' to R8", Str(u"1.5e3"), VT_R8, S_OK, "R8 1500"},
        {"'12' to R8", Str(u"12"), VT_R8, S_OK, "R8 12"},
        {"I8 top as text", Str(u"9223372036854775807"), VT_I8, S_OK, "I8 9223372036854775807"},
        {"one beyond the I8 top", Str(u"9223372036854775808"), VT_I8, DISP_E_OVERFLOW, ""},
        {"'3000000000' to I4", Str(u"3000000000"), VT_I4, DISP_E_OVERFLOW, ""},
        {"'x' to I4", Str(u"x"), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"'' to I4", Str(u""), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"decimal comma", Str(u"1,5"), VT_R8, DISP_E_TYPEMISMATCH, ""},
        {"quoted number", Str(u"\"5\""), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"apostrophes around", Str(u"'5'"), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"embedded NUL",
         Str(std::u16string(u"1\0"
                            u"2",
                            3)),
         VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"Cyrillic word", Str(u"\u0434\u0432\u0430"), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"'false' to BOOL", Str(u"false"), VT_BOOL, S_OK, "BOOL 0"},
        {"' TRUE ' to BOOL", Str(u" TRUE "), VT_BOOL, S_OK, "BOOL -1"},
        {"'0' to BOOL", Str(u"0"), VT_BOOL, S_OK, "BOOL 0"},
        {"'2.5' to BOOL", Str(u"2.5"), VT_BOOL, S_OK, "BOOL -1"},
        {"'yes' to BOOL", Str(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, ""},
        {"BSTR to BSTR keeps every unit", Str(std::u16string(u"a\0'\"\u0416", 5)), VT_BSTR, S_OK,
         "BSTR 'a\\u0000'\"\\u0416'"},
        // Empty and null.
        {"EMPTY to I4", Of(VT_EMPTY), VT_I4, S_OK, "I4 0"},
        {"EMPTY to BOOL", Of(VT_EMPTY), VT_BOOL, S_OK, "BOOL 0"},
        {"EMPTY to BSTR", Of(VT_EMPTY), VT_BSTR, S_OK, "BSTR ''"},
        {"EMPTY to R8", Of(VT_EMPTY), VT_R8, S_OK, "R8 0"},
        {"NULL to I4", Of(VT_NULL), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"NULL to BSTR", Of(VT_NULL), VT_BSTR, DISP_E_TYPEMISMATCH, ""},
        {"NULL to BOOL", Of(VT_NULL), VT_BOOL, DISP_E_TYPEMISMATCH, ""},
        {"I4 to EMPTY", I4(1), VT_EMPTY, DISP_E_TYPEMISMATCH, ""},
        {"ERROR to I4", Make(VT_ERROR, 5), VT_I4, DISP_E_TYPEMISMATCH, ""},
        // References are read through.
        {"BYREF I4", Ref(I4(41)), VT_I4, S_OK, "I4 41"},
        {"BYREF I4 to BSTR", Ref(I4(41)), VT_BSTR, S_OK, "BSTR '41'"},
        {"BYREF BSTR", Ref(Str(u" 8 ")), VT_I4, S_OK, "I4 8"},
        {"BYREF BOOL", Ref(Bool(VARIANT_TRUE)), VT_BSTR, S_OK, "BSTR 'True'"},
        {"BYREF VARIANT", Ref(Str(u"7"), VT_BYREF | VT_VARIANT), VT_I4, S_OK, "I4 7"},
        {"BYREF VARIANT of x", Ref(Str(u"x"), VT_BYREF | VT_VARIANT), VT_I4, DISP_E_TYPEMISMATCH, ""},
        // Interfaces: only from interfaces, by QueryInterface.
        {"UNKNOWN to DISPATCH", Of(VT_UNKNOWN, &Dispatchable), VT_DISPATCH, S_OK, "DISPATCH dispatchable"},
        {"DISPATCH to UNKNOWN", Of(VT_DISPATCH, &Dispatchable), VT_UNKNOWN, S_OK, "UNKNOWN dispatchable"},
        {"UNKNOWN without IDispatch", Of(VT_UNKNOWN, &PlainUnknown), VT_DISPATCH, E_NOINTERFACE, ""},
        {"null UNKNOWN to DISPATCH", Of(VT_UNKNOWN), VT_DISPATCH, S_OK, "DISPATCH null"},
        {"BYREF UNKNOWN", Ref(Of(VT_UNKNOWN, &Dispatchable)), VT_DISPATCH, S_OK, "DISPATCH dispatchable"},
        {"UNKNOWN to I4", Of(VT_UNKNOWN, &Dispatchable), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"DISPATCH to BSTR", Of(VT_DISPATCH, &Dispatchable), VT_BSTR, DISP_E_TYPEMISMATCH, ""},
        {"I4 to DISPATCH", I4(1), VT_DISPATCH, DISP_E_TYPEMISMATCH, ""},
        {"EMPTY to UNKNOWN", Of(VT_EMPTY), VT_UNKNOWN, DISP_E_TYPEMISMATCH, ""},
        // Types outside the subset.
        {"to a date", I4(1), 7, DISP_E_BADVARTYPE, ""},
        {"from a date", Of(7), VT_I4, DISP_E_BADVARTYPE, ""},
        {"to a reference", I4(1), VT_BYREF | VT_I4, DISP_E_BADVARTYPE, ""},
    };
    for (const auto& c : cases) {
        // Failures report the case label, since every case runs in this one test.
        SCOPED_TRACE(c.Label);
        // Read before the inner scope, so any reference leaked or over-released by the conversion,
        // by THeld, or by clearing the result shows up at the check after the scope.
        const ULONG countBefore = Dispatchable.Count();
        {
            // Scoped so the destructor releases the source before the counts are compared.
            THeld held(c.From);
            // The destination holds a string of its own: a failure must leave it, a success must free it.
            VARIANT dest;
            ktVariantInit(&dest);
            dest.vt = VT_BSTR;
            // A destination that already owns data: a success must free it, found by the sanitizer
            // build, and a failure must leave it intact.
            dest.bstrVal = ktSysAllocString(u"old");
            EXPECT_EQ(ktVariantChangeType(&dest, &held.Source(c.From), 0, c.To), c.Result);
            // Expected is ignored on failure; the untouched "old" string is checked instead.
            if (SUCCEEDED(c.Result))
                EXPECT_EQ(Shown(dest), c.Expected);
            else
                EXPECT_EQ(Shown(dest), "BSTR 'old'");
            // Frees either the conversion result or the "old" string, whichever dest holds now.
            EXPECT_EQ(ktVariantClear(&dest), S_OK);
            // The source is untouched by a conversion into another VARIANT.
            THeld again(c.From);
            // A fresh THeld from the same source gives the reference picture; any write into
            // held.Value, including one made through a BYREF source, makes the two texts differ.
            EXPECT_EQ(Shown(held.Value), Shown(again.Value));
        }
        EXPECT_EQ(Dispatchable.Count(), countBefore);
        // PlainUnknown is never put in a case that should AddRef it for good, so every path must
        // leave it at 1.
        EXPECT_EQ(PlainUnknown.Count(), 1u);
    }
}

TEST(VariantChangeType, ConvertsInPlace) {
    VARIANT v;
    ktVariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = ktSysAllocString(u" 12 ");
    ASSERT_EQ(ktVariantChangeType(&v, &v, 0, VT_I4), S_OK); // the old string is freed (the sanitizer build sees it)
    EXPECT_EQ(Shown(v), "I4 12");

    // After the success v holds a plain I4 with nothing to free, so overwriting vt and bstrVal
    // leaks nothing.
    v.vt = VT_BSTR;
    v.bstrVal = ktSysAllocString(u"x");
    // A failed in-place conversion must leave the source string in place; the clear below frees
    // it.
    EXPECT_EQ(ktVariantChangeType(&v, &v, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Shown(v), "BSTR 'x'");
    ktVariantClear(&v);

    // An interface converted in place keeps exactly one reference: the new one.
    v.vt = VT_UNKNOWN;
    v.punkVal = &Dispatchable;
    // v now owns one reference, bringing the shared count from 1 to 2.
    Dispatchable.AddRef();
    // In place, the conversion takes the new interface reference before releasing the old one, so
    // the net count stays 2 rather than falling to 1 or rising to 3.
    ASSERT_EQ(ktVariantChangeType(&v, &v, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(Dispatchable.Count(), 2u);
    ktVariantClear(&v);
    EXPECT_EQ(Dispatchable.Count(), 1u);
}

TEST(VariantChangeType, NullPointersAndReferences) {
    VARIANT v;
    ktVariantInit(&v);
    EXPECT_EQ(ktVariantChangeType(nullptr, &v, 0, VT_I4), E_POINTER);
    EXPECT_EQ(ktVariantChangeType(&v, nullptr, 0, VT_I4), E_POINTER);
    VARIANT dangling;
    ktVariantInit(&dangling);
    dangling.vt = VT_BYREF | VT_I4;
    // A by-reference source whose pointer was never set is expected to be refused with E_POINTER.
    EXPECT_EQ(ktVariantChangeType(&v, &dangling, 0, VT_I4), E_POINTER);
    // None of the three refused calls may touch the destination.
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(VariantCopyClear, StringsAreCopiedAndInterfacesCounted) {
    const char16_t units[] = u"It's \"\u0442\u0435\u043A\u0441\u0442\"\0tail";
    // std::size counts the array's own terminator, and minus one drops only that. The embedded NUL
    // and "tail" stay in text.
    const std::u16string text(units, std::size(units) - 1);
    VARIANT src, dest;
    ktVariantInit(&src);
    ktVariantInit(&dest);
    src.vt = VT_BSTR;
    // The explicit length lets the BSTR keep the embedded NUL and the units after it.
    src.bstrVal = ktSysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    ASSERT_EQ(ktVariantCopy(&dest, &src), S_OK);
    ASSERT_EQ(dest.vt, VT_BSTR);
    // A copy must be a new allocation, so each VARIANT can be cleared on its own.
    EXPECT_NE(dest.bstrVal, src.bstrVal);
    EXPECT_EQ(std::u16string(dest.bstrVal, ktSysStringLen(dest.bstrVal)), text);

    // Copying an interface over the string frees the string and adds one reference; clearing takes it back.
    VARIANT object;
    // object borrows Dispatchable without AddRef and is never cleared; only dest's copies hold
    // references.
    ktVariantInit(&object);
    object.vt = VT_DISPATCH;
    object.pdispVal = &Dispatchable;
    // dest still held the copied string, which the copy must free before taking one reference
    // (count 1 to 2).
    ASSERT_EQ(ktVariantCopy(&dest, &object), S_OK);
    EXPECT_EQ(Dispatchable.Count(), 2u);
    // Copying the same object over itself must not drop it in between.
    ASSERT_EQ(ktVariantCopy(&dest, &object), S_OK);
    EXPECT_EQ(Dispatchable.Count(), 2u);
    // Copying a VARIANT onto itself must neither free the pointer it is about to copy nor add a
    // second reference.
    EXPECT_EQ(ktVariantCopy(&dest, &dest), S_OK);
    EXPECT_EQ(Dispatchable.Count(), 2u);
    EXPECT_EQ(ktVariantClear(&dest), S_OK);
    EXPECT_EQ(dest.vt, VT_EMPTY);
    EXPECT_EQ(Dispatchable.Count(), 1u);
    // src kept its own string throughout and frees it here.
    ktVariantClear(&src);
}

TEST(VariantCopyClear, ReferencesOwnNothing) {
    // The test owns this string; neither VARIANT below may free it.
    BSTR text = ktSysAllocString(u"kept");
    std::int32_t number = 5;
    VARIANT ref, copy;
    ktVariantInit(&ref);
    ktVariantInit(&copy);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &text;
    // A by-reference copy copies the pointer, not the string it points at.
    ASSERT_EQ(ktVariantCopy(&copy, &ref), S_OK);
    EXPECT_EQ(copy.vt, VT_BYREF | VT_BSTR);
    EXPECT_EQ(copy.pbstrVal, &text);
    // Clearing either by-reference VARIANT resets it to EMPTY without freeing the target.
    EXPECT_EQ(ktVariantClear(&copy), S_OK);
    EXPECT_EQ(ktVariantClear(&ref), S_OK);
    EXPECT_EQ(ref.vt, VT_EMPTY);
    EXPECT_EQ(std::u16string(text), u"kept"); // still ours to free
    ktSysFreeString(text);

    // ref was reset to EMPTY by the clear above, so it can be reused here.
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &number;
    ASSERT_EQ(ktVariantCopy(&copy, &ref), S_OK);
    *copy.plVal = 6;
    EXPECT_EQ(number, 6);
}

TEST(VariantCopyClear, ErrorsAndBadTypes) {
    VARIANT error, copy;
    ktVariantInit(&error);
    ktVariantInit(&copy);
    error.vt = VT_ERROR;
    error.scode = DISP_E_PARAMNOTFOUND;
    ASSERT_EQ(ktVariantCopy(&copy, &error), S_OK);
    // An ERROR value copies as its code and needs nothing freed.
    EXPECT_EQ(Shown(copy), "ERROR " + std::to_string(DISP_E_PARAMNOTFOUND));
    EXPECT_EQ(ktVariantClear(&copy), S_OK);

    // A type outside the subset is neither cleared nor copied, and a copy from one leaves the target alone.
    VARIANT date;
    ktVariantInit(&date);
    date.vt = 7;
    date.dblVal = 1.0;
    // Type 7 is outside the supported subset; the clear refuses it and leaves vt as it was.
    EXPECT_EQ(ktVariantClear(&date), DISP_E_BADVARTYPE);
    EXPECT_EQ(date.vt, 7);
    copy.vt = VT_I4;
    copy.lVal = 3;
    // A refused copy must leave the destination's I4 as it was.
    EXPECT_EQ(ktVariantCopy(&copy, &date), DISP_E_BADVARTYPE);
    EXPECT_EQ(Shown(copy), "I4 3");
    VARIANT bare;
    ktVariantInit(&bare);
    bare.vt = VT_VARIANT; // only meaningful by reference
    EXPECT_EQ(ktVariantClear(&bare), DISP_E_BADVARTYPE);
    // Each null argument is refused with E_POINTER before anything else is read.
    EXPECT_EQ(ktVariantClear(nullptr), E_POINTER);
    EXPECT_EQ(ktVariantCopy(nullptr, &copy), E_POINTER);
    EXPECT_EQ(ktVariantCopy(&copy, nullptr), E_POINTER);
}

TEST(Layout, SizesAndBstrBlocks) {
    // The tests below depend on these sizes: the header read needs the 4-byte count, and THeld's
    // byref pointer into llVal needs the union at offset 8.
    EXPECT_EQ(sizeof(VARIANT), 16u);
    EXPECT_EQ(sizeof(GUID), 16u);
    EXPECT_EQ(offsetof(VARIANT, llVal), 8u);

    BSTR s = ktSysAllocStringLen(u"a\0b", 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ktSysStringLen(s), 3u);
    std::uint32_t bytes = 0;
    // The four bytes before the first unit hold the length in bytes, without the terminator: 3
    // units times 2 gives 6.
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(s) - 4, 4);
    EXPECT_EQ(bytes, 6u);
    EXPECT_EQ(s[1], u'\0');
    EXPECT_EQ(s[2], u'b');
    // A terminating NUL follows the counted units even when the text itself holds NULs.
    EXPECT_EQ(s[3], u'\0');
    ktSysFreeString(s);

    // Null is accepted throughout: its length is 0, allocating from it gives null, and freeing it
    // does nothing.
    EXPECT_EQ(ktSysStringLen(nullptr), 0u);
    EXPECT_EQ(ktSysAllocString(nullptr), nullptr);
    ktSysFreeString(nullptr);
    // A length whose byte count does not fit the 4-byte header is refused, not wrapped round.
    EXPECT_EQ(ktSysAllocStringLen(nullptr, 0x80000000u), nullptr);
    // Worked case: 0x80000000 units need 0x100000000 bytes, one past what 32 bits hold; the UINT
    // maximum is refused the same way.
    EXPECT_EQ(ktSysAllocStringLen(nullptr, std::numeric_limits<UINT>::max()), nullptr);
    // A null source makes a zeroed string of that length.
    BSTR zeros = ktSysAllocStringLen(nullptr, 2);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(ktSysStringLen(zeros), 2u);
    // With no source text, the units are all zero.
    EXPECT_EQ(zeros[0], u'\0');
    ktSysFreeString(zeros);
}

TEST(Layout, ReallocatedStringsKeepTheirBlockWhileItFits) {
    std::uint32_t bytes = 0;
    // Reads the 4-byte byte count that sits before the first unit of s.
    const auto header = [&bytes](BSTR s) {
        std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(s) - 4, 4);
        return bytes;
    };
    BSTR s = nullptr;
    // From null: a new string.
    ASSERT_TRUE(ktSysReAllocStringLen(&s, u"hello world", 11));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::u16string(s, ktSysStringLen(s)), u"hello world");
    // 11 units give 22 bytes in the header.
    EXPECT_EQ(header(s), 22u);
    EXPECT_EQ(s[11], u'\0');
    // Shorter: the same block, the length and the NUL moved.
    const BSTR first = s;
    ASSERT_TRUE(ktSysReAllocStringLen(&s, u"a\0b", 3));
    // The shorter text fits the existing block, so the pointer does not change.
    EXPECT_EQ(s, first);
    EXPECT_EQ(std::u16string(s, ktSysStringLen(s)), std::u16string(u"a\0b", 3));
    EXPECT_EQ(s[3], u'\0');
    // A source inside the string itself.
    ASSERT_TRUE(ktSysReAllocStringLen(&s, u"hello world", 11));
    // The source points inside the very block being rewritten: s + 6 of "hello world" is "world".
    // The call must cope with this overlap.
    ASSERT_TRUE(ktSysReAllocStringLen(&s, s + 6, 5));
    EXPECT_EQ(std::u16string(s, ktSysStringLen(s)), u"world");
    // Longer than the block: moved, the text kept when given.
    const std::u16string longer(500, u'x');
    ASSERT_TRUE(ktSysReAllocStringLen(&s, longer.data(), 500));
    EXPECT_EQ(std::u16string(s, ktSysStringLen(s)), longer);
    // The block moved for the longer text, and it is still terminated after its 500 units.
    EXPECT_EQ(s[500], u'\0');
    // Null text: the length is set, the units are the caller's to write.
    ASSERT_TRUE(ktSysReAllocStringLen(&s, nullptr, 2));
    EXPECT_EQ(ktSysStringLen(s), 2u);
    EXPECT_EQ(s[2], u'\0');
    // A length that does not fit the header, or no string to change: refused, nothing changed.
    const BSTR before = s;
    // Refused before anything is freed or moved: s keeps its pointer and its length of 2.
    EXPECT_FALSE(ktSysReAllocStringLen(&s, nullptr, 0x80000000u));
    EXPECT_EQ(s, before);
    EXPECT_EQ(ktSysStringLen(s), 2u);
    // A null pointer to the BSTR is refused.
    EXPECT_FALSE(ktSysReAllocStringLen(nullptr, u"x", 1));
    ktSysFreeString(s);
}

// ---------------------------------------------------------------------------------------------------------------
// GUID texts

constexpr GUID Mixed{0x6CCA8B20, 0x8B60, 0x4BE2, {0xB4, 0x13, 0x58, 0x70, 0x07, 0xE1, 0x98, 0x8D}};

TEST(GuidText, WrittenUpperCaseInBracesAndReadInEitherCase) {
    // Each row pairs a GUID with its expected text, so both directions are checked against one
    // table.
    struct {
        GUID Guid;
        const char16_t* Text;
    } const cases[] = {
        {Mixed, u"{6CCA8B20-8B60-4BE2-B413-587007E1988D}"},
        {IID_IConnectionPointContainer, u"{B196B284-BAB4-101A-B69C-00AA00341D07}"},
        {GUID_NULL, u"{00000000-0000-0000-0000-000000000000}"},
        {GUID{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
         u"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
    };
    for (const auto& c : cases) {
        BSTR text = nullptr;
        // ktStringFromGUID allocates a new BSTR, which the caller frees.
        ASSERT_EQ(ktStringFromGUID(c.Guid, &text), S_OK);
        EXPECT_EQ(std::u16string(text, ktSysStringLen(text)), c.Text);
        ktSysFreeString(text);
        CLSID back{};
        // Reading the same text back must give the GUID exactly, covering the all-zero and
        // all-ones extremes.
        EXPECT_EQ(ktCLSIDFromString(c.Text, &back), S_OK);
        EXPECT_EQ(back, c.Guid);
    }
    CLSID lower{};
    // Hex digits are read in either case: all lower case and a jumble both give Mixed.
    EXPECT_EQ(ktCLSIDFromString(u"{6cca8b20-8b60-4be2-b413-587007e1988d}", &lower), S_OK);
    EXPECT_EQ(lower, Mixed);
    EXPECT_EQ(ktCLSIDFromString(u"{6cCa8B20-8b60-4BE2-b413-587007E1988d}", &lower), S_OK);
    EXPECT_EQ(lower, Mixed);
}

TEST(GuidText, MalformedTextLeavesTheTarget) {
    // The unlabelled rows are: too few digits, spaces in place of dashes, a leading sign, an
    // apostrophe with a seven-digit first group, and empty text.
    const char16_t* bad[] = {
        u"{1234}",
        u"6CCA8B20-8B60-4BE2-B413-587007E1988D}",       // opening brace missing
        u"{6CCA8B20-8B60-4BE2-B413-587007E1988D",       // closing brace missing
        u"6CCA8B20-8B60-4BE2-B413-587007E1988D",        // no braces
        u"{6CCA8B2G-8B60-4BE2-B413-587007E1988D}",      // a non-hex digit
        u"{6CCA8B20-8B60-4BE2-B413-587007E1988\u0414}", // a Cyrillic letter in place of a digit
        u"{6CCA8B20-8B60-4BE2-B413-587007E1988D}x",     // text after the brace
        u"{6CCA8B20-8B604-BE2-B413-587007E1988D}",      // a dash out of place
        u"{6CCA8B20 8B60 4BE2 B413 587007E1988D}",
        u"{+CCA8B20-8B60-4BE2-B413-587007E1988D}",
        u"{'6CCA8B2-8B60-4BE2-B413-587007E1988D}",
        u"",
    };
    for (const char16_t* text : bad) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(text)));
        // The target starts as Mixed, so any partial write before the refusal would show.
        CLSID target = Mixed;
        EXPECT_EQ(ktCLSIDFromString(text, &target), CO_E_CLASSSTRING);
        EXPECT_EQ(target, Mixed);
    }
    // The failure says which text it refused.
    IErrorInfo* info = nullptr;
    // The last text refused in the loop was the empty one, so the pending error info names ''.
    ASSERT_EQ(ktGetErrorInfo(0, &info), S_OK);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_EQ(std::u16string(description), u"'' is not a valid class identifier");
    ktSysFreeString(description);
    // The info obtained from ktGetErrorInfo came with a reference that is released here.
    info->Release();

    CLSID target{};
    BSTR text = nullptr;
    EXPECT_EQ(ktCLSIDFromString(nullptr, &target), E_POINTER);
    EXPECT_EQ(ktCLSIDFromString(u"{6CCA8B20-8B60-4BE2-B413-587007E1988D}", nullptr), E_POINTER);
    EXPECT_EQ(ktStringFromGUID(Mixed, nullptr), E_POINTER);
    EXPECT_EQ(text, nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Error info

std::u16string Text(BSTR s) {
    // A null BSTR becomes an empty string, so a field with no text compares equal to u"".
    return s ? std::u16string(s, ktSysStringLen(s)) : std::u16string();
}

TEST(ErrorInfo, HandedOverOnceWithItsFields) {
    // The description mixes double quotes, an apostrophe and Cyrillic letters to show that the
    // text comes back unit for unit.
    const char16_t* description = u"Table \"O'Brien\" \u043D\u0435 \u043D\u0430\u0439\u0434\u0435\u043D\u0430";
    IErrorInfo* made = nullptr;
    ASSERT_EQ(ktCreateErrorInfo(Mixed, u"toy.Toy", description, &made), S_OK);
    // The pending slot takes its own reference here, which is why made can be released right
    // after.
    ASSERT_EQ(ktSetErrorInfo(0, made), S_OK);
    made->Release(); // the pending slot keeps its own reference

    IErrorInfo* info = nullptr;
    // Gets hand over the pending object itself, as the next line checks, and empty the slot.
    ASSERT_EQ(ktGetErrorInfo(0, &info), S_OK);
    ASSERT_EQ(info, made);
    GUID guid{};
    BSTR source = nullptr, text = nullptr, help = nullptr;
    // Preset to 7, so reading 0 proves GetHelpContext wrote a value.
    DWORD context = 7;
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(info->GetSource(&source), S_OK);
    EXPECT_EQ(info->GetDescription(&text), S_OK);
    EXPECT_EQ(info->GetHelpFile(&help), S_OK);
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_EQ(guid, Mixed);
    EXPECT_EQ(Text(source), u"toy.Toy");
    EXPECT_EQ(Text(text), description);
    EXPECT_EQ(Text(help), u"");
    EXPECT_EQ(context, 0u);
    ktSysFreeString(source);
    ktSysFreeString(text);
    ktSysFreeString(help);
    void* unknown = nullptr;
    // QueryInterface for IUnknown returns the same pointer and adds a reference. That makes two
    // Releases below: one for this reference and one for the Get.
    EXPECT_EQ(info->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, static_cast<void*>(info));
    info->Release();
    info->Release();

    // info is preset to a non-null pointer, so the null after S_FALSE shows the Get wrote it. The
    // slot is empty because the first Get handed the object over.
    info = made;
    EXPECT_EQ(ktGetErrorInfo(0, &info), S_FALSE);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(ktGetErrorInfo(0, nullptr), E_POINTER);

    // Setting null drops what is pending.
    ASSERT_EQ(ktCreateErrorInfo(GUID_NULL, nullptr, u"dropped", &made), S_OK);
    ktSetErrorInfo(0, made);
    made->Release();
    // Setting null releases the pending object, which after the Release above was its last holder.
    ktSetErrorInfo(0, nullptr);
    EXPECT_EQ(ktGetErrorInfo(0, &info), S_FALSE);
}

} // namespace
