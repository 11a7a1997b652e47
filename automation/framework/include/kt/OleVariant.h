// kt::OleVariant: a VARIANT that owns its value and clears it on destruction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ktcom/ktcom.h"

namespace kt {

class OleVariant {
public:
    OleVariant() { ktVariantInit(&v_); }
    // A copy of the value (BSTRs copied, interfaces AddRef'd).
    OleVariant(const VARIANT& From);
    OleVariant(const OleVariant& From) : OleVariant(From.v_) {}
    OleVariant(OleVariant&& From) noexcept;
    OleVariant& operator=(const OleVariant& From);
    OleVariant& operator=(OleVariant&& From) noexcept;
    ~OleVariant() { ktVariantClear(&v_); }

    static OleVariant I4(std::int32_t Value);
    static OleVariant Bool(bool Value);
    static OleVariant Text(std::string_view Utf8);
    // Holds a reference of its own.
    static OleVariant Dispatch(IDispatch* Value);
    static OleVariant Unknown(IUnknown* Value);

    VARIANT& Get() { return v_; }
    const VARIANT& Get() const { return v_; }
    VARTYPE Type() const { return v_.vt; }
    // Hands the value over (to an out parameter); this one is VT_EMPTY afterwards.
    VARIANT Detach();
    void Clear() { ktVariantClear(&v_); }

private:
    VARIANT v_;
};

} // namespace kt
