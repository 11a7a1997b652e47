/*
 * Converts between UTF-8 text and the runtime's UTF-16 BSTR and OLE strings, with a path for pure
 * ASCII that widens bytes directly instead of decoding. Also reads the description of the thread's
 * pending error info.
 */
#include "kt/OleText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/text.h"

namespace kt {

namespace {
bool Ascii(std::string_view Text) {
    return std::all_of(Text.begin(), Text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
} // namespace

BSTR ToBstr(std::string_view Text) {
    // Most texts (event log lines above all) are ASCII: widened straight into the string, one allocation.
    if (Ascii(Text)) {
        // Allocated at the byte count, which for ASCII equals the UTF-16 length. A failed
        // allocation is returned as null.
        BSTR out = ktSysAllocStringLen(nullptr, static_cast<UINT>(Text.size()));
        if (out) std::copy(Text.begin(), Text.end(), out);
        return out;
    }
    const std::u16string wide = plat::UTF8Decode(Text);
    return ktSysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

bool AssignBstr(BSTR& Target, std::string_view Text) {
    // Sized for ASCII first. If a byte of 0x80 or more turns up, the whole text is decoded and the
    // string is sized again to the decoded length.
    if (!ktSysReAllocStringLen(&Target, nullptr, static_cast<UINT>(Text.size()))) return false;
    // ASCII (a log line, nearly always) widened in the one pass that checks it, eight bytes a step; else decoded
    // after all.
    const std::size_t n = Text.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, Text.data() + i, 8);
        // A set top bit in any of the eight bytes marks non-ASCII text, and the remaining tail is
        // checked byte by byte below.
        if (word & 0x8080808080808080u) break;
        for (std::size_t j = 0; j < 8; ++j) Target[i + j] = static_cast<unsigned char>(Text[i + j]);
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(Text[i]);
        if (c >= 0x80) break;
        Target[i] = c;
    }
    if (i == Text.size()) return true;
    const std::u16string wide = plat::UTF8Decode(Text);
    return ktSysReAllocStringLen(&Target, wide.data(), static_cast<UINT>(wide.size())) != FALSE;
}

std::string FromBstr(BSTR Value) {
    return plat::UTF8Encode(std::u16string_view(Value ? Value : u"", ktSysStringLen(Value)));
}

std::string TakeErrorInfoText() {
    IErrorInfo* info = nullptr;
    // No pending error info gives an empty string.
    if (ktGetErrorInfo(0, &info) != S_OK || !info) return {};
    BSTR description = nullptr;
    std::string text;
    if (SUCCEEDED(info->GetDescription(&description))) text = FromBstr(description);
    ktSysFreeString(description);
    info->Release();
    return text;
}

std::string FromOle(LPCOLESTR Value) {
    return plat::UTF8Encode(Value ? std::u16string_view(Value) : std::u16string_view());
}

} // namespace kt
