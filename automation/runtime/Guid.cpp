// GUID texts: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", written upper case, read in either case, braces required.
#include "Runtime.h"

namespace {

// 32 hex digits, 4 hyphens and 2 braces.
constexpr std::size_t TextLength = 38;

int HexValue(OLECHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// Reads Digits hex digits at Text[At]; false at the first that is not one.
bool ReadHex(LPCOLESTR Text, std::size_t At, int Digits, std::uint64_t& Out) {
    Out = 0;
    for (int i = 0; i < Digits; ++i) {
        const int v = HexValue(Text[At + static_cast<std::size_t>(i)]);
        if (v < 0) return false;
        // Digits accumulate most significant first: "1A" gives 1, then 1 << 4 | 10 = 26.
        Out = Out << 4 | static_cast<std::uint64_t>(v);
    }
    return true;
}

// Out is written only after every field has parsed, so a failure leaves the caller's GUID as it
// was.
bool Parse(LPCOLESTR Text, GUID& Out) {
    // Every position is checked before the next is read, so a short text stops at its NUL.
    std::size_t n = 0;
    while (n <= TextLength && Text[n]) ++n;
    // The count stops at 39, so a text longer than 38 fails without being scanned to its end.
    if (n != TextLength || Text[0] != u'{' || Text[37] != u'}') return false;
    if (Text[9] != u'-' || Text[14] != u'-' || Text[19] != u'-' || Text[24] != u'-') return false;
    std::uint64_t v = 0;
    GUID g{};
    if (!ReadHex(Text, 1, 8, v)) return false;
    g.Data1 = static_cast<std::uint32_t>(v);
    if (!ReadHex(Text, 10, 4, v)) return false;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!ReadHex(Text, 15, 4, v)) return false;
    g.Data3 = static_cast<std::uint16_t>(v);
    // Data4's bytes: two pairs after the third hyphen at 20 and 22, then six pairs from 25 to 35
    // after the hyphen at 24.
    static constexpr std::size_t ByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(Text, ByteAt[i], 2, v)) return false;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    Out = g;
    return true;
}

} // namespace

KTCOM_API HRESULT ktStringFromGUID(REFGUID rguid, BSTR* pbstr) {
    if (!pbstr) return E_POINTER;
    static constexpr char Digits[] = "0123456789ABCDEF";
    OLECHAR text[TextLength];
    std::size_t at = 0;
    // Emits digits from the highest nibble down, so Data2 = 0xAB with 4 digits gives "00AB".
    auto put = [&](std::uint64_t value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            text[at++] = static_cast<OLECHAR>(Digits[(value >> shift) & 0xF]);
    };
    text[at++] = u'{';
    put(rguid.Data1, 8);
    text[at++] = u'-';
    put(rguid.Data2, 4);
    text[at++] = u'-';
    put(rguid.Data3, 4);
    text[at++] = u'-';
    put(rguid.Data4[0], 2);
    put(rguid.Data4[1], 2);
    text[at++] = u'-';
    for (int i = 2; i < 8; ++i) put(rguid.Data4[i], 2);
    text[at++] = u'}';
    *pbstr = ktSysAllocStringLen(text, static_cast<UINT>(at));
    return *pbstr ? S_OK : E_OUTOFMEMORY;
}

KTCOM_API HRESULT ktCLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
    if (!lpsz || !pclsid) return E_POINTER;
    // On a bad text, Fail sets this thread's error info and the result is CO_E_CLASSSTRING.
    // *pclsid is left untouched.
    if (!Parse(lpsz, *pclsid))
        return kt::rt::Fail(CO_E_CLASSSTRING, "'" + kt::rt::OleText(lpsz) + "' is not a valid class identifier");
    return S_OK;
}
