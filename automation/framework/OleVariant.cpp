/*
 * Owns one VARIANT and frees it through the runtime's variant calls. Factory methods build typed
 * values, and Detach hands ownership out.
 */
#include "kt/OleVariant.h"

#include <utility>

#include "kt/OleText.h"

namespace kt {

OleVariant::OleVariant(const VARIANT& From) {
    ktVariantInit(&v_);
    ktVariantCopy(&v_, &From);
}

// The source is reset to empty so only one owner frees the value.
OleVariant::OleVariant(OleVariant&& From) noexcept : v_(From.v_) {
    ktVariantInit(&From.v_);
}

OleVariant& OleVariant::operator=(const OleVariant& From) {
    if (this != &From) ktVariantCopy(&v_, &From.v_);
    return *this;
}

OleVariant& OleVariant::operator=(OleVariant&& From) noexcept {
    if (this != &From) {
        ktVariantClear(&v_);
        v_ = From.v_;
        ktVariantInit(&From.v_);
    }
    return *this;
}

OleVariant OleVariant::I4(std::int32_t Value) {
    OleVariant r;
    r.v_.vt = VT_I4;
    r.v_.lVal = Value;
    return r;
}

OleVariant OleVariant::Bool(bool Value) {
    OleVariant r;
    r.v_.vt = VT_BOOL;
    r.v_.boolVal = Value ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
}

OleVariant OleVariant::Text(std::string_view Utf8) {
    OleVariant r;
    r.v_.vt = VT_BSTR;
    r.v_.bstrVal = ToBstr(Utf8);
    return r;
}

OleVariant OleVariant::Dispatch(IDispatch* Value) {
    OleVariant r;
    r.v_.vt = VT_DISPATCH;
    r.v_.pdispVal = Value;
    // The variant keeps its own reference to the interface.
    if (Value) Value->AddRef();
    return r;
}

OleVariant OleVariant::Unknown(IUnknown* Value) {
    OleVariant r;
    r.v_.vt = VT_UNKNOWN;
    r.v_.punkVal = Value;
    if (Value) Value->AddRef();
    return r;
}

// The caller becomes responsible for clearing the returned value, and this object is left empty.
VARIANT OleVariant::Detach() {
    VARIANT out = v_;
    ktVariantInit(&v_);
    return out;
}

} // namespace kt
