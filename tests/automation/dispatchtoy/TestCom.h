// Small owners for the type-library and dispatch tests: an interface reference, a BSTR, a VARIANT; text between
// UTF-8 and BSTRs; this thread's error info read out.
#pragma once

#include <string>
#include <string_view>

#include "ktcom/ktcom.h"
#include "platform/text.h"

namespace dtoy::test {

// Owns one interface reference: the destructor, Reset and move assignment each Release the held
// pointer once, and copying is deleted so no two owners release the same reference.
template <class T> class TRef {
public:
    TRef() = default;
    explicit TRef(T* Held) : p_(Held) {}
    ~TRef() { Reset(); }
    TRef(const TRef&) = delete;
    TRef& operator=(const TRef&) = delete;
    TRef(TRef&& Other) noexcept : p_(Other.p_) { Other.p_ = nullptr; }
    TRef& operator=(TRef&& Other) noexcept {
        if (this != &Other) {
            Reset();
            p_ = Other.p_;
            Other.p_ = nullptr;
        }
        return *this;
    }

    // Releases any held reference before handing out the slot, so an out-parameter call cannot
    // overwrite a pointer that still owes a Release.
    T** Put() {
        Reset();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

// The decoded length is passed explicitly, so embedded NULs survive: "a\0b" becomes a BSTR of
// three code units.
inline BSTR MakeBstr(std::string_view Utf8) {
    const std::u16string wide = plat::UTF8Decode(Utf8);
    return ktSysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

inline std::string Utf8(BSTR Value) {
    // The length comes from ktSysStringLen rather than a terminator, so embedded NULs come back; a
    // null BSTR is read through an empty literal instead of a null pointer.
    return plat::UTF8Encode(std::u16string_view(Value ? Value : u"", ktSysStringLen(Value)));
}

class TBstr {
public:
    TBstr() = default;
    explicit TBstr(std::string_view Utf8Text) : b_(MakeBstr(Utf8Text)) {}
    ~TBstr() { ktSysFreeString(b_); }
    TBstr(const TBstr&) = delete;
    TBstr& operator=(const TBstr&) = delete;

    // Frees the held string first, so a TBstr reused as an out-parameter drops its previous value.
    BSTR* Put() {
        ktSysFreeString(b_);
        b_ = nullptr;
        return &b_;
    }
    BSTR Get() const { return b_; }
    std::string Text() const { return Utf8(b_); }

private:
    BSTR b_ = nullptr;
};

// Initialised on construction and cleared on destruction, so a BSTR or interface that an Invoke
// result puts in it is freed with the owner.
class TVariant {
public:
    TVariant() { ktVariantInit(&v_); }
    ~TVariant() { ktVariantClear(&v_); }
    TVariant(const TVariant&) = delete;
    TVariant& operator=(const TVariant&) = delete;

    VARIANT* Ptr() { return &v_; }
    VARIANT& operator*() { return v_; }
    VARIANT* operator->() { return &v_; }

private:
    VARIANT v_;
};

// This thread's pending error info, taken: its description and source, "" without one.
struct TErrorText {
    bool Present = false;
    std::string Description;
    std::string Source;
    GUID Guid = GUID_NULL;
};
inline TErrorText TakeErrorInfo() {
    TErrorText text;
    IErrorInfo* info = nullptr;
    if (ktGetErrorInfo(0, &info) != S_OK || !info) return text;
    TBstr description, source;
    info->GetDescription(description.Put());
    info->GetSource(source.Put());
    info->GetGUID(&text.Guid);
    info->Release();
    text.Present = true;
    text.Description = description.Text();
    text.Source = source.Text();
    return text;
}

} // namespace dtoy::test
