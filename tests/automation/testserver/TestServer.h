// What the hand-written test server serves: one counter class behind a tiny interface of its own.
#pragma once

#include "ktcom/ktcom.h"

namespace kttest {

// {6F1C2A10-3B4D-4E5F-8A9B-0C1D2E3F4A5B}
inline constexpr CLSID CLSID_Counter{0x6F1C2A10, 0x3B4D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B}};
// A class the server does not serve.
inline constexpr CLSID CLSID_Unserved{0x6F1C2A11, 0x3B4D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B}};
inline constexpr IID IID_ICounter{0x6F1C2A12, 0x3B4D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B}};
inline constexpr GUID LIBID_KtTest{0x6F1C2A13, 0x3B4D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B}};

inline constexpr char16_t CounterClsidText[] = u"{6F1C2A10-3B4D-4E5F-8A9B-0C1D2E3F4A5B}";
inline constexpr char16_t CounterProgId[] = u"kttest.Counter";
// The class's description: a quote, an apostrophe and non-ASCII text, as users write them.
inline constexpr char16_t CounterName[] = u"Kt's \"test\" counter \u0441\u0447\u0451\u0442\u0447\u0438\u043A";

struct ICounter : IUnknown {
    // 1, 2, 3, … per object.
    virtual HRESULT Next(LONG* value) = 0;
};

} // namespace kttest
