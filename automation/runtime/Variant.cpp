// VARIANT routines: init, clear, copy and the conversions automation members take their arguments through.
// Texts are read and written with the fixed default format settings, never the process's current ones, so a host
// that changes its settings does not change what a script passes.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Runtime.h"
#include "Variant.h"
#include "platform/convert.h"

namespace {

// VT_DISPATCH and VT_UNKNOWN share the punkVal slot, so every caller treats both alike for AddRef,
// Release and QueryInterface.
bool IsInterface(VARTYPE vt) {
    return vt == VT_DISPATCH || vt == VT_UNKNOWN;
}

// The value types a VARIANT may hold by value here.
bool IsValueType(VARTYPE vt) {
    // Any other type, such as VT_R4 or VT_DATE, makes the public routines return
    // DISP_E_BADVARTYPE.
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R8:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I8:
        return true;
    default:
        return false;
    }
}

// A by-reference type points at one of the value types, or at a VARIANT.
bool IsSupported(VARTYPE vt) {
    // VT_BYREF|VT_EMPTY and VT_BYREF|VT_NULL are rejected because they point at nothing.
    // VT_BYREF|VT_VARIANT is accepted even though VT_VARIANT alone is not a value type.
    if (vt & VT_BYREF) {
        const VARTYPE base = vt & static_cast<VARTYPE>(~VT_BYREF);
        return base == VT_VARIANT || (base != VT_EMPTY && base != VT_NULL && IsValueType(base));
    }
    return IsValueType(vt);
}

// Zeroes the reserved words and the whole 8-byte value, so a later read of any union member, such
// as punkVal in ktVariantClear, sees zero.
void SetEmpty(VARIANT& v) {
    v.vt = VT_EMPTY;
    v.wReserved1 = v.wReserved2 = v.wReserved3 = 0;
    v.llVal = 0;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only space and tab count as blanks. A newline or other control character stays in the text and
// makes it fail to parse.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Folds ASCII only, so the bytes of a multi-byte UTF-8 character must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A number as text: either an exact integer, or a floating value. Blanks around are allowed.
struct TNumber {
    bool IsInteger = false;
    std::int64_t Integer = 0;
    double Real = 0;
};

// Tries an exact integer first, then the float parser with the default settings. A non-finite
// result, such as "inf" or a value too large for a double, returns false, which callers turn into
// DISP_E_TYPEMISMATCH.
bool ParseNumber(BSTR Text, TNumber& Out) {
    const std::string utf8 = kt::rt::BstrText(Text);
    const std::string_view s = Trim(utf8);
    // Plain integers first: a double cannot hold every 64-bit value.
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i < s.size()) {
        std::uint64_t magnitude = 0;
        bool fits = true;
        std::size_t j = i;
        // The loop keeps scanning after an overflow, so j still reaches the end of an all-digit
        // string that is too long; fits then rejects it as an integer.
        for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j) {
            const unsigned digit = static_cast<unsigned>(s[j] - '0');
            // Tests magnitude*10+digit <= UINT64_MAX before computing it. With digit 6, the
            // largest magnitude allowed is (2^64-1-6)/10.
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) fits = false;
            if (fits) magnitude = magnitude * 10 + digit;
        }
        // A negative value may reach 2^63 because INT64_MIN has no positive counterpart. For
        // "-9223372036854775808" the magnitude is 2^63, and 0 - magnitude wraps in unsigned
        // arithmetic to the bit pattern of INT64_MIN.
        const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
        // Text with anything after the digits, such as "12.5" or "1e3", goes on to the float
        // parser, as does an integer beyond the 64-bit range. "12.5" becomes Real 12.5.
        if (j == s.size() && fits && magnitude <= limit) {
            Out.IsInteger = true;
            Out.Integer = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
            // Real is filled here too, so a VT_R8 target can read Real without checking IsInteger.
            Out.Real = static_cast<double>(Out.Integer);
            return true;
        }
    }
    double real = 0;
    if (!plat::TryStrToFloat(s, real, plat::DefaultFormatSettings()) || !std::isfinite(real)) return false;
    Out.IsInteger = false;
    Out.Real = real;
    return true;
}

// Rounds half to even; false when the value is not finite.
bool RoundHalfEven(double Value, double& Out) {
    // Examples: 2.5 gives 2 and 3.5 gives 4. For -2.5, floor is -3 and fraction is 0.5; fmod(-3,
    // 2) is -1, so the result is -2.
    if (!std::isfinite(Value)) return false;
    const double floor = std::floor(Value);
    const double fraction = Value - floor;
    if (fraction > 0.5)
        Out = floor + 1;
    else if (fraction < 0.5)
        Out = floor;
    else
        Out = std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
    return true;
}

// The bounds of an integer target type.
void Bounds(VARTYPE vt, std::int64_t& Low, std::int64_t& High) {
    // Every other type, VT_I8 included, gets the full 64-bit range.
    switch (vt) {
    case VT_I2:
        Low = std::numeric_limits<std::int16_t>::min();
        High = std::numeric_limits<std::int16_t>::max();
        break;
    case VT_I4:
        Low = std::numeric_limits<std::int32_t>::min();
        High = std::numeric_limits<std::int32_t>::max();
        break;
    default:
        Low = std::numeric_limits<std::int64_t>::min();
        High = std::numeric_limits<std::int64_t>::max();
        break;
    }
}

HRESULT StoreInteger(std::int64_t Value, VARTYPE vt, VARIANT& Out) {
    std::int64_t low = 0, high = 0;
    Bounds(vt, low, high);
    // For example, 40000 into VT_I2 fails because High is 32767. Out is not written, so it stays
    // as the caller left it, which is empty in Convert.
    if (Value < low || Value > high) return DISP_E_OVERFLOW;
    Out.vt = vt;
    // Writes only the member that matches vt. The rest of the 8-byte value keeps whatever SetEmpty
    // left there, which is zero.
    if (vt == VT_I2)
        Out.iVal = static_cast<std::int16_t>(Value);
    else if (vt == VT_I4)
        Out.lVal = static_cast<std::int32_t>(Value);
    else
        Out.llVal = Value;
    return S_OK;
}

HRESULT StoreReal(double Value, VARTYPE vt, VARIANT& Out) {
    double rounded = 0;
    if (!RoundHalfEven(Value, rounded)) return DISP_E_OVERFLOW;
    // 2^63 is the first double beyond the 64-bit range; smaller types are checked exactly as integers.
    constexpr double Limit = 9223372036854775808.0;
    // The 64-bit range is checked on the double before the cast, because casting an out-of-range
    // double to int64 is undefined. -2^63 itself passes and is exactly INT64_MIN.
    if (rounded >= Limit || rounded < -Limit) return DISP_E_OVERFLOW;
    // Example: 32767.5 rounds to 32768, and StoreInteger then rejects it for VT_I2.
    return StoreInteger(static_cast<std::int64_t>(rounded), vt, Out);
}

HRESULT StoreText(std::string_view Utf8, VARIANT& Out) {
    // A failed allocation returns before Out is touched, leaving no string to free.
    BSTR text = kt::rt::AllocBstr(Utf8);
    if (!text) return E_OUTOFMEMORY;
    Out.vt = VT_BSTR;
    Out.bstrVal = text;
    return S_OK;
}

void StoreBool(bool Value, VARIANT& Out) {
    Out.vt = VT_BOOL;
    // VARIANT_TRUE is -1, the same value the integer conversions give for true.
    Out.boolVal = Value ? VARIANT_TRUE : VARIANT_FALSE;
}

// Meaningful only for integer types; each caller checks IsIntegerType or the switch case first.
std::int64_t IntegerOf(const VARIANT& v) {
    switch (v.vt) {
    case VT_I2:
        return v.iVal;
    case VT_I4:
        return v.lVal;
    default:
        return v.llVal;
    }
}

bool IsIntegerType(VARTYPE vt) {
    return vt == VT_I2 || vt == VT_I4 || vt == VT_I8;
}

// The by-value VARIANT a source stands for: by-reference values read through their pointer.
HRESULT Dereference(const VARIANT& Source, VARIANT& Out) {
    // A by-value VARIANT comes back as a shallow copy, and ownership stays with Source.
    if (!(Source.vt & VT_BYREF)) {
        Out = Source;
        return S_OK;
    }
    // No reference is taken and no string is copied: Out borrows whatever the pointer refers to.
    if (!IsSupported(Source.vt)) return DISP_E_BADVARTYPE;
    if (!Source.byref) return E_POINTER;
    const VARTYPE base = Source.vt & static_cast<VARTYPE>(~VT_BYREF);
    if (base == VT_VARIANT) {
        // One level: a VARIANT that refers to another by-reference VARIANT is not something callers pass.
        const VARIANT& inner = *Source.pvarVal;
        // Unwraps one level. An inner by-value VARIANT is returned as it is, and an inner
        // by-reference non-VARIANT is read through its pointer.
        if (inner.vt == (VT_BYREF | VT_VARIANT)) return DISP_E_BADVARTYPE;
        return Dereference(inner, Out);
    }
    // Zeroes Out first so the unused bytes stay zero when only a smaller member is written.
    SetEmpty(Out);
    Out.vt = base;
    switch (base) {
    case VT_I2:
        Out.iVal = *Source.piVal;
        break;
    case VT_I4:
        Out.lVal = *Source.plVal;
        break;
    case VT_I8:
        Out.llVal = *Source.pllVal;
        break;
    case VT_R8:
        Out.dblVal = *Source.pdblVal;
        break;
    case VT_BOOL:
        Out.boolVal = *Source.pboolVal;
        break;
    case VT_ERROR:
        Out.scode = *Source.pscode;
        break;
    case VT_BSTR:
        Out.bstrVal = *Source.pbstrVal;
        break;
    case VT_DISPATCH:
        Out.pdispVal = *Source.ppdispVal;
        break;
    case VT_UNKNOWN:
        Out.punkVal = *Source.ppunkVal;
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

// Converts a by-value source (borrowed) into a new value that owns its string or reference.
HRESULT Convert(const VARIANT& From, VARTYPE To, VARIANT& Out) {
    // Out starts empty, so each failure path returns with nothing for the caller to release.
    SetEmpty(Out);
    const VARTYPE vt = From.vt;
    // The same type is a plain copy: a VT_BSTR source gets a fresh string and an interface gets an
    // AddRef.
    if (vt == To) return kt::rt::CopyValue(From, Out);

    if (IsInterface(To)) {
        if (!IsInterface(vt)) return DISP_E_TYPEMISMATCH;
        Out.vt = To;
        // A null interface converts to a null interface of the target type and succeeds.
        if (!From.punkVal) return S_OK;
        void* result = nullptr;
        // QueryInterface adds the reference that Out owns. Out.byref shares storage with punkVal
        // and pdispVal.
        const HRESULT hr = From.punkVal->QueryInterface(To == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &result);
        if (FAILED(hr) || !result) {
            SetEmpty(Out);
            // A success code with a null result is reported as E_NOINTERFACE, so Out never claims
            // an interface it does not hold.
            return FAILED(hr) ? hr : E_NOINTERFACE;
        }
        Out.byref = result;
        return S_OK;
    }
    // Null, error codes and interfaces convert only to their own type; interfaces can also convert
    // to each other, handled above.
    if (vt == VT_NULL || vt == VT_ERROR || IsInterface(vt)) return DISP_E_TYPEMISMATCH;
    // Only the table's targets; VT_EMPTY, VT_NULL and VT_ERROR are never made from another type.
    if (To == VT_EMPTY || To == VT_NULL || To == VT_ERROR) return DISP_E_TYPEMISMATCH;

    switch (To) {
    case VT_I2:
    case VT_I4:
    case VT_I8:
        if (vt == VT_EMPTY) return StoreInteger(0, To, Out);
        if (IsIntegerType(vt)) return StoreInteger(IntegerOf(From), To, Out);
        if (vt == VT_R8) return StoreReal(From.dblVal, To, Out);
        // True (-1) stays -1, which fits in VT_I2, VT_I4 and VT_I8 alike.
        if (vt == VT_BOOL) return StoreInteger(From.boolVal ? -1 : 0, To, Out);
        if (vt == VT_BSTR) {
            TNumber n;
            if (!ParseNumber(From.bstrVal, n)) return DISP_E_TYPEMISMATCH;
            // An exact integer goes straight to the range check. Other text is rounded half to
            // even, so "2.5" becomes 2 and "3.5" becomes 4.
            return n.IsInteger ? StoreInteger(n.Integer, To, Out) : StoreReal(n.Real, To, Out);
        }
        break;
    case VT_R8:
        // Out.vt is set early. Each failure path below resets Out, so a failure never leaves a
        // VT_R8 behind.
        Out.vt = VT_R8;
        if (vt == VT_EMPTY) {
            Out.dblVal = 0;
            return S_OK;
        }
        if (IsIntegerType(vt)) {
            // An integer above 2^53 may lose its lowest bits in the double.
            Out.dblVal = static_cast<double>(IntegerOf(From));
            return S_OK;
        }
        if (vt == VT_BOOL) {
            Out.dblVal = From.boolVal ? -1.0 : 0.0;
            return S_OK;
        }
        if (vt == VT_BSTR) {
            TNumber n;
            if (!ParseNumber(From.bstrVal, n)) {
                SetEmpty(Out);
                return DISP_E_TYPEMISMATCH;
            }
            // For integer text, ParseNumber has already put the converted value in Real.
            Out.dblVal = n.Real;
            return S_OK;
        }
        SetEmpty(Out);
        break;
    case VT_BOOL:
        if (vt == VT_EMPTY) {
            StoreBool(false, Out);
            return S_OK;
        }
        if (IsIntegerType(vt)) {
            StoreBool(IntegerOf(From) != 0, Out);
            return S_OK;
        }
        if (vt == VT_R8) {
            StoreBool(From.dblVal != 0, Out);
            return S_OK;
        }
        if (vt == VT_BSTR) {
            const std::string utf8 = kt::rt::BstrText(From.bstrVal);
            const std::string_view s = Trim(utf8);
            // "true" and "false" match case-insensitively after trimming. Any other text must be a
            // number, with nonzero meaning true, so " 0.0 " gives false.
            if (EqualsIgnoringCase(s, "true") || EqualsIgnoringCase(s, "false")) {
                StoreBool(EqualsIgnoringCase(s, "true"), Out);
                return S_OK;
            }
            TNumber n;
            if (!ParseNumber(From.bstrVal, n)) return DISP_E_TYPEMISMATCH;
            StoreBool(n.IsInteger ? n.Integer != 0 : n.Real != 0, Out);
            return S_OK;
        }
        break;
    case VT_BSTR:
        if (vt == VT_EMPTY) return StoreText("", Out);
        // Integers are written as plain digits with a '-' sign. Doubles use the default format
        // settings, so the decimal separator does not depend on the host.
        if (IsIntegerType(vt)) return StoreText(plat::IntToStr(IntegerOf(From)), Out);
        if (vt == VT_R8) return StoreText(plat::FloatToStr(From.dblVal, plat::DefaultFormatSettings()), Out);
        if (vt == VT_BOOL) return StoreText(From.boolVal ? "True" : "False", Out);
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    return DISP_E_TYPEMISMATCH;
}

} // namespace

namespace kt::rt {

// Copying From into a local first means Out is written only after the string allocation has
// succeeded.
HRESULT CopyValue(const VARIANT& From, VARIANT& Out) {
    if (!IsSupported(From.vt)) return DISP_E_BADVARTYPE;
    VARIANT copy = From;
    // A null BSTR is copied as null rather than allocated.
    if (From.vt == VT_BSTR && From.bstrVal) {
        copy.bstrVal = ktSysAllocStringLen(From.bstrVal, ktSysStringLen(From.bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if (IsInterface(From.vt) && From.punkVal) {
        From.punkVal->AddRef();
    }
    Out = copy;
    return S_OK;
}

// Gives a by-reference argument an owned value: Out gets its own string copy or reference to the
// pointed-at value.
HRESULT CopyDereferenced(const VARIANT& From, VARIANT& Out) {
    VARIANT value;
    const HRESULT hr = Dereference(From, value);
    if (FAILED(hr)) return hr;
    return CopyValue(value, Out);
}

} // namespace kt::rt

KTCOM_API void ktVariantInit(VARIANT* pvarg) {
    if (pvarg) SetEmpty(*pvarg);
}

KTCOM_API HRESULT ktVariantClear(VARIANT* pvarg) {
    if (!pvarg) return E_POINTER;
    // Clearing an unsupported type fails and leaves the VARIANT untouched, so nothing is freed
    // under a wrong type.
    if (!IsSupported(pvarg->vt)) return DISP_E_BADVARTYPE;
    // By-reference types fall through both branches, because the value referred to belongs to the
    // other side.
    if (pvarg->vt == VT_BSTR)
        ktSysFreeString(pvarg->bstrVal);
    else if (IsInterface(pvarg->vt) && pvarg->punkVal)
        pvarg->punkVal->Release();
    SetEmpty(*pvarg);
    return S_OK;
}

KTCOM_API HRESULT ktVariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_POINTER;
    // Self-copy returns early. Otherwise clearing the destination would free the source's string
    // after it was copied but alongside the copy's origin.
    if (pvargDest == pvargSrc) return S_OK;
    // Checked before copying, so a failure leaves both sides as they were.
    if (!IsSupported(pvargDest->vt)) return DISP_E_BADVARTYPE;
    VARIANT copy;
    const HRESULT hr = kt::rt::CopyValue(*pvargSrc, copy);
    if (FAILED(hr)) return hr;
    // The copy holds its own reference before the destination lets go of its old one (it may be the same object).
    ktVariantClear(pvargDest);
    *pvargDest = copy;
    return S_OK;
}

KTCOM_API HRESULT ktVariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT /*wFlags*/, VARTYPE vt) {
    if (!pvargDest || !pvarSrc) return E_POINTER;
    // Only by-value targets from the supported set are allowed. VT_VARIANT is rejected as a
    // target.
    if ((vt & VT_BYREF) || !IsValueType(vt)) return DISP_E_BADVARTYPE;
    // When converting in place, the destination is the source, and Dereference checks it below.
    if (pvargDest != pvarSrc && !IsSupported(pvargDest->vt)) return DISP_E_BADVARTYPE;
    VARIANT source;
    HRESULT hr = Dereference(*pvarSrc, source);
    if (FAILED(hr)) return hr;
    // A by-value source of an unsupported type, such as VT_R4, passes Dereference unchanged and is
    // caught here.
    if (!IsValueType(source.vt)) return DISP_E_BADVARTYPE;
    VARIANT result;
    hr = Convert(source, vt, result);
    // On failure the destination keeps its old value.
    if (FAILED(hr)) return hr;
    // The result owns its own string or reference, so clearing the destination is safe even in place.
    ktVariantClear(pvargDest);
    *pvargDest = result;
    return S_OK;
}
