// The dispatch toy: hand-written interfaces whose tables and objects live in libktdispatchtoy.so, a module loaded
// as a server is, for the type-library and dispatch tests.
#pragma once

#include <cstdint>

#include "ktcom/typeinfo.h"

namespace dtoy {

inline constexpr GUID LIBID_DispatchToy{0x30815D0B, 0xB4E8, 0x453F, {0xA2, 0xFF, 0xEC, 0xA7, 0xF6, 0xD1, 0xCC, 0x99}};
inline constexpr IID IID_IToyBase{0x4C4F2CFD, 0xDAFE, 0x432D, {0x8A, 0xCC, 0x02, 0x1A, 0xA6, 0xD9, 0x3B, 0xE4}};
inline constexpr IID IID_IToy{0xF247264E, 0x7C92, 0x4D77, {0xA5, 0x70, 0xAB, 0xD7, 0xD9, 0xC9, 0xB3, 0xC2}};
inline constexpr IID IID_IToyItem{0x9CFD21B6, 0x88F5, 0x47A7, {0x98, 0x83, 0xD1, 0xB7, 0xC0, 0x14, 0x97, 0x77}};
inline constexpr IID IID_IToyEvents{0x11C72D0E, 0xBCB6, 0x471B, {0x90, 0x52, 0xCB, 0x07, 0x41, 0x06, 0x01, 0x72}};
inline constexpr CLSID CLSID_Toy{0xA333FD8E, 0x23DF, 0x4B0A, {0x91, 0x4A, 0x87, 0xAB, 0x17, 0x43, 0x04, 0xD2}};
inline constexpr CLSID CLSID_ToyItem{0xFBA3EFE8, 0x4299, 0x4567, {0x87, 0x63, 0x51, 0x7C, 0x97, 0x76, 0x61, 0xE4}};

enum EToyMode : std::int32_t { tmOff = 0, tmOn = 1, tmAuto = 2 };

struct IToyItem : IDispatch {
    virtual HRESULT get_Tag(std::int32_t* Value) = 0;
    virtual HRESULT put_Tag(std::int32_t Value) = 0;
};

struct IToyBase : IDispatch {
    virtual HRESULT get_Version(BSTR* Value) = 0;
    virtual HRESULT Reset() = 0;
};

struct IToy : IToyBase {
    virtual HRESULT get_Count(std::int32_t* Value) = 0;
    virtual HRESULT put_Count(std::int32_t Value) = 0;
    virtual HRESULT get_Name(BSTR* Value) = 0;
    virtual HRESULT put_Name(BSTR Value) = 0;
    virtual HRESULT get_Flag(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_Flag(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_Mode(std::int32_t* Value) = 0;
    virtual HRESULT put_Mode(std::int32_t Value) = 0;
    virtual HRESULT get_Link(IToyItem** Value) = 0;
    virtual HRESULT put_Link(IToyItem* Value) = 0;
    virtual HRESULT Concat(BSTR A, BSTR B, BSTR* Result) = 0;
    // Splits S at its first comma; without one it fails (E_INVALIDARG, error info) and leaves both null.
    virtual HRESULT Split(BSTR S, BSTR* Head, BSTR* Tail) = 0;
    // Fails with E_UNEXPECTED, error info {IID_IToy, "TToy", Message}.
    virtual HRESULT Fail(BSTR Message) = 0;
    // Returns Code, setting no error info.
    virtual HRESULT FailCode(std::int32_t Code) = 0;
};

// The module's exports besides ktTypeLibrary: a new object queried for the IID, and the objects alive.
using TCreate = HRESULT (*)(REFIID riid, void** ppv);
using TObjectCount = std::int32_t (*)();
inline constexpr const char* CreateToyExport = "DtCreateToy";
inline constexpr const char* CreateToyItemExport = "DtCreateToyItem";
inline constexpr const char* ObjectCountExport = "DtObjectCount";

} // namespace dtoy
