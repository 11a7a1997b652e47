// What the event, persistence and apartment tests of the toy server share: the apartment, a Toy made through the
// real libkttoy.so, its properties as C++ values, whether its module still holds objects, and user texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kt/ComPtr.h"
#include "kt/OleText.h"
#include "ktcom/ktcom.h"
#include "platform/system.h"
#include "toy.h"

namespace toytest {

// Texts users store: quotes and apostrophes, WIN1251 bytes, UTF-8 Cyrillic.
inline const std::string UserTexts[] = {
    "O'Brien's \"quoted\" name",
    "\xD2\xE5\xF1\xF2 \xE7\xE0\xEF\xE8\xF1\xFC",
    "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82 'q' \"w\"",
};

// The apartment of one test, without a registry file.
class TApartment {
public:
    TApartment() { EXPECT_EQ(ktComInitializeNoRegistry(), S_OK); }
    ~TApartment() { ktComUninitialize(); }
    TApartment(const TApartment&) = delete;
    TApartment& operator=(const TApartment&) = delete;
};

// A new Toy from the toy server's file, by its IToy.
inline kt::ComPtr<toy::IToy> CreateToy() {
    kt::ComPtr<IClassFactory> factory;
    EXPECT_EQ(ktGetClassObjectFromFile(KT_TOY, toy::CLSID_Toy, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
    kt::ComPtr<toy::IToy> made;
    if (factory) {
        EXPECT_EQ(factory->CreateInstance(nullptr, toy::IID_IToy, made.ReceiveVoid()), S_OK);
    }
    return made;
}

// A BSTR taken over: its text, the string freed.
inline std::string Take(BSTR Text) {
    std::string s = kt::FromBstr(Text);
    ktSysFreeString(Text);
    return s;
}

inline std::string Version(toy::IToy* Toy) {
    BSTR v = nullptr;
    EXPECT_EQ(Toy->get_Version(&v), S_OK);
    return Take(v);
}

inline std::int32_t Count(toy::IToy* Toy) {
    std::int32_t v = -1;
    EXPECT_EQ(Toy->get_Count(&v), S_OK);
    return v;
}

inline std::string Name(toy::IToy* Toy) {
    BSTR v = nullptr;
    EXPECT_EQ(Toy->get_Name(&v), S_OK);
    return Take(v);
}

inline bool Flag(toy::IToy* Toy) {
    VARIANT_BOOL v = 7;
    EXPECT_EQ(Toy->get_Flag(&v), S_OK);
    EXPECT_TRUE(v == VARIANT_TRUE || v == VARIANT_FALSE) << v;
    return v != VARIANT_FALSE;
}

inline toy::EToyMode Mode(toy::IToy* Toy) {
    toy::EToyMode v = static_cast<toy::EToyMode>(-1);
    EXPECT_EQ(Toy->get_Mode(&v), S_OK);
    return v;
}

inline HRESULT SetName(toy::IToy* Toy, const std::string& Value) {
    BSTR b = kt::ToBstr(Value);
    const HRESULT hr = Toy->put_Name(b);
    ktSysFreeString(b);
    return hr;
}

// What the toy module's DllCanUnloadNow answers: S_FALSE while a Toy or ToyItem lives. E_FAIL when the module is
// not loaded.
inline HRESULT ToyCanUnloadNow() {
    void* module = plat::LoadLibraryNoLoad(KT_TOY);
    if (!module) return E_FAIL;
    auto canUnload = reinterpret_cast<HRESULT (*)()>(plat::GetProcAddress(module, "DllCanUnloadNow"));
    const HRESULT hr = canUnload ? canUnload() : E_FAIL;
    plat::FreeLibrary(module);
    return hr;
}

inline bool ToyLoaded() {
    void* module = plat::LoadLibraryNoLoad(KT_TOY);
    if (module) plat::FreeLibrary(module);
    return module != nullptr;
}

// The pending error info, taken.
struct TErrorInfo {
    HRESULT Got = E_FAIL;
    std::string Description, Source;
    GUID Guid{};
};

inline TErrorInfo TakeErrorInfo() {
    TErrorInfo r;
    IErrorInfo* info = nullptr;
    r.Got = ktGetErrorInfo(0, &info);
    if (r.Got != S_OK || !info) return r;
    BSTR text = nullptr;
    EXPECT_EQ(info->GetDescription(&text), S_OK);
    r.Description = Take(text);
    text = nullptr;
    EXPECT_EQ(info->GetSource(&text), S_OK);
    r.Source = Take(text);
    EXPECT_EQ(info->GetGUID(&r.Guid), S_OK);
    info->Release();
    return r;
}

} // namespace toytest
