// temporary: replaced by Variant.cpp at merge
// The VARIANT routines the dispatcher calls, simply enough for its tests: init, clear, copy and the conversions
// between integers, doubles, Booleans, strings and interfaces.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "Runtime.h"

namespace {

bool IsInterface(VARTYPE vt) {
    return vt == VT_DISPATCH || vt == VT_UNKNOWN;
}

// Returns v itself when it is by value; otherwise fills view from the pointer and returns view.
// The read is shallow: no string is copied and no reference is added. view must outlive the
// returned pointer.
const VARIANT* Deref(const VARIANT* v, VARIANT& view) {
    if (!(v->vt & VT_BYREF)) return v;
    if (!v->byref) return nullptr;
    ktVariantInit(&view);
    // VT_TYPEMASK strips VT_BYREF and any other flag bits, leaving the pointed-at type.
    view.vt = v->vt & VT_TYPEMASK;
    switch (view.vt) {
    case VT_I2:
        view.iVal = *v->piVal;
        break;
    case VT_I4:
        view.lVal = *v->plVal;
        break;
    case VT_I8:
        view.llVal = *v->pllVal;
        break;
    case VT_R8:
        view.dblVal = *v->pdblVal;
        break;
    case VT_BOOL:
        view.boolVal = *v->pboolVal;
        break;
    case VT_BSTR:
        view.bstrVal = *v->pbstrVal;
        break;
    case VT_DISPATCH:
    // Both interface types are read through ppunkVal, because the pointer slots share storage.
    case VT_UNKNOWN:
        view.punkVal = *v->ppunkVal;
        break;
    case VT_VARIANT:
        // Unwraps once and returns the inner VARIANT itself. If that inner VARIANT is by-reference
        // too, the conversion below sees its by-reference vt.
        return v->pvarVal;
    default:
        return nullptr;
    }
    return &view;
}

// A number in text: blanks around, '.' decimals.
bool ParseNumber(BSTR s, double& out) {
    // Trims every byte up to 32, control characters included. It then accepts only digits, '.',
    // '+' and '-', so "1e3" and "1,5" fail before strtod sees them.
    std::string text = kt::rt::BstrText(s);
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
    text = text.substr(b, e - b);
    if (text.empty()) return false;
    for (char c : text)
        if (!(c == '.' || c == '-' || c == '+' || (c >= '0' && c <= '9'))) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // strtod must consume the whole text. "1.2.3" stops at the second '.' and fails.
    return end && *end == 0;
}

HRESULT ToNumber(const VARIANT& v, double& out) {
    switch (v.vt) {
    case VT_EMPTY:
        out = 0;
        return S_OK;
    case VT_I2:
        out = v.iVal;
        return S_OK;
    case VT_I4:
        out = v.lVal;
        return S_OK;
    case VT_I8:
        out = static_cast<double>(v.llVal);
        return S_OK;
    case VT_R8:
        out = v.dblVal;
        return S_OK;
    case VT_BOOL:
        // VARIANT_TRUE is -1, so true counts as -1.
        out = v.boolVal ? -1 : 0;
        return S_OK;
    case VT_BSTR: {
        const std::string t = kt::rt::BstrText(v.bstrVal);
        // "true" and "false" match case-insensitively but are not trimmed. " true" has five
        // characters, fails the comparison, and then fails the number parser.
        if (t.size() == 4 || t.size() == 5) {
            std::string lower;
            for (char c : t) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (lower == "true" || lower == "false") {
                out = lower == "true" ? -1 : 0;
                return S_OK;
            }
        }
        return ParseNumber(v.bstrVal, out) ? S_OK : DISP_E_TYPEMISMATCH;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

} // namespace

KTCOM_API void ktVariantInit(VARIANT* pvarg) {
    if (!pvarg) return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
    pvarg->llVal = 0;
}

KTCOM_API HRESULT ktVariantClear(VARIANT* pvarg) {
    if (!pvarg) return E_POINTER;
    // By-reference contents are not freed; they belong to whatever the pointer refers to.
    if (!(pvarg->vt & VT_BYREF)) {
        if (pvarg->vt == VT_BSTR) ktSysFreeString(pvarg->bstrVal);
        if (IsInterface(pvarg->vt) && pvarg->punkVal) pvarg->punkVal->Release();
    }
    ktVariantInit(pvarg);
    return S_OK;
}

KTCOM_API HRESULT ktVariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_POINTER;
    // Self-copy returns early, because clearing the destination would free the source's string.
    if (pvargDest == pvargSrc) return S_OK;
    VARIANT copy = *pvargSrc;
    if (copy.vt == VT_BSTR) copy.bstrVal = ktSysAllocStringLen(copy.bstrVal, ktSysStringLen(copy.bstrVal));
    if (IsInterface(copy.vt) && copy.punkVal) copy.punkVal->AddRef();
    ktVariantClear(pvargDest);
    *pvargDest = copy;
    return S_OK;
}

KTCOM_API HRESULT ktVariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT, VARTYPE vt) {
    if (!pvargDest || !pvarSrc) return E_POINTER;
    VARIANT view;
    const VARIANT* src = Deref(pvarSrc, view);
    if (!src) return DISP_E_BADVARTYPE;
    VARIANT out;
    ktVariantInit(&out);
    // out.vt is set before any check, but out reaches the destination only on success.
    out.vt = vt;
    if (src->vt == VT_NULL) return DISP_E_TYPEMISMATCH;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        // A null interface source is reported as a type mismatch.
        if (!IsInterface(src->vt) || !src->punkVal) return DISP_E_TYPEMISMATCH;
        void* itf = nullptr;
        if (FAILED(src->punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &itf)))
            return E_NOINTERFACE;
        out.punkVal = static_cast<IUnknown*>(itf);
    } else if (vt == VT_BSTR) {
        std::string text;
        switch (src->vt) {
        case VT_EMPTY:
            // An empty source leaves text empty, so AllocBstr makes an empty string below.
            break;
        case VT_BSTR:
            out.bstrVal = ktSysAllocStringLen(src->bstrVal, ktSysStringLen(src->bstrVal));
            break;
        case VT_BOOL:
            text = src->boolVal ? "True" : "False";
            break;
        case VT_I2:
            text = std::to_string(src->iVal);
            break;
        case VT_I4:
            text = std::to_string(src->lVal);
            break;
        case VT_I8:
            text = std::to_string(src->llVal);
            break;
        case VT_R8:
            // std::to_string prints a double in fixed notation with six decimals: 1.5 becomes
            // "1.500000".
            text = std::to_string(src->dblVal);
            break;
        default:
            return DISP_E_TYPEMISMATCH;
        }
        if (src->vt != VT_BSTR) out.bstrVal = kt::rt::AllocBstr(text);
    } else {
        double number = 0;
        // Every numeric and Boolean target goes through a double, so text, Booleans and integers
        // are first turned into that value.
        const HRESULT hr = ToNumber(*src, number);
        if (FAILED(hr)) return hr;
        switch (vt) {
        case VT_R8:
            out.dblVal = number;
            break;
        case VT_BOOL:
            out.boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VT_I2:
        case VT_I4:
        case VT_I8: {
            // nearbyint uses the current rounding mode. Under the default round-to-nearest, 2.5
            // gives 2 and 3.5 gives 4.
            const double r = std::nearbyint(number);
            const double lo = vt == VT_I2 ? -32768.0 : vt == VT_I4 ? -2147483648.0 : -9223372036854775808.0;
            const double hi = vt == VT_I2 ? 32767.0 : vt == VT_I4 ? 2147483647.0 : 9223372036854775807.0;
            if (!(r >= lo && r <= hi)) return DISP_E_OVERFLOW;
            // VT_I8 to VT_I8 skips the double and copies the value directly, keeping values above
            // 2^53 exact.
            if (src->vt == VT_I8 && vt == VT_I8)
                out.llVal = src->llVal;
            else if (vt == VT_I2)
                out.iVal = static_cast<std::int16_t>(r);
            else if (vt == VT_I4)
                out.lVal = static_cast<std::int32_t>(r);
            else
                out.llVal = static_cast<std::int64_t>(r);
            break;
        }
        default:
            return DISP_E_BADVARTYPE;
        }
    }
    // The destination is cleared only after out is complete, so each earlier return leaves it
    // untouched.
    ktVariantClear(pvargDest);
    *pvargDest = out;
    return S_OK;
}
