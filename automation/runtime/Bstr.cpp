// BSTR blocks: a 4-byte byte length, the code units and a 2-byte NUL, made and freed only here so that any module
// may free another's strings.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <malloc.h>

#include "Runtime.h"
#include "platform/text.h"

namespace {

constexpr std::size_t HeaderBytes = sizeof(std::uint32_t);

} // namespace

KTCOM_API BSTR ktSysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    // The byte length must fit the 4-byte header.
    if (ui > (std::numeric_limits<std::uint32_t>::max() - HeaderBytes - sizeof(OLECHAR)) / sizeof(OLECHAR))
        return nullptr;
    const std::uint32_t bytes = ui * static_cast<std::uint32_t>(sizeof(OLECHAR));
    auto* block = static_cast<unsigned char*>(std::malloc(HeaderBytes + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, HeaderBytes);
    auto* text = reinterpret_cast<OLECHAR*>(block + HeaderBytes);
    if (strIn)
        std::memcpy(text, strIn, bytes);
    else
        std::memset(text, 0, bytes);
    text[ui] = u'\0';
    return text;
}

KTCOM_API BOOL ktSysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
    if (!pbstr) return FALSE;
    if (len > (std::numeric_limits<std::uint32_t>::max() - HeaderBytes - sizeof(OLECHAR)) / sizeof(OLECHAR))
        return FALSE;
    const std::uint32_t bytes = len * static_cast<std::uint32_t>(sizeof(OLECHAR));
    const std::size_t need = HeaderBytes + bytes + sizeof(OLECHAR);
    unsigned char* old = *pbstr ? reinterpret_cast<unsigned char*>(*pbstr) - HeaderBytes : nullptr;
    unsigned char* block = old;
    // The block is reused while it is large enough: a string rewritten per event costs no allocation.
    if (!old || malloc_usable_size(old) < need) {
        // psz may lie inside the old string: copied before the old block goes.
        block = static_cast<unsigned char*>(std::malloc(need));
        if (!block) return FALSE;
        if (psz) std::memcpy(block + HeaderBytes, psz, bytes);
        std::free(old);
    } else if (psz) {
        std::memmove(block + HeaderBytes, psz, bytes);
    }
    std::memcpy(block, &bytes, HeaderBytes);
    auto* text = reinterpret_cast<OLECHAR*>(block + HeaderBytes);
    text[len] = u'\0';
    *pbstr = text;
    return TRUE;
}

KTCOM_API BSTR ktSysAllocString(LPCOLESTR psz) {
    if (!psz) return nullptr;
    UINT n = 0;
    while (psz[n]) ++n;
    return ktSysAllocStringLen(psz, n);
}

KTCOM_API void ktSysFreeString(BSTR bstrString) {
    if (bstrString) std::free(reinterpret_cast<unsigned char*>(bstrString) - HeaderBytes);
}

KTCOM_API UINT ktSysStringLen(BSTR pbstr) {
    if (!pbstr) return 0;
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(pbstr) - HeaderBytes, HeaderBytes);
    return bytes / sizeof(OLECHAR);
}

namespace kt::rt {

BSTR AllocBstr(std::string_view Utf8) {
    const std::u16string wide = plat::UTF8Decode(Utf8);
    return ktSysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string BstrText(BSTR Value) {
    return plat::UTF8Encode(std::u16string_view(Value ? Value : u"", ktSysStringLen(Value)));
}

std::string OleText(LPCOLESTR Value) {
    return plat::UTF8Encode(Value ? std::u16string_view(Value) : std::u16string_view());
}

} // namespace kt::rt
