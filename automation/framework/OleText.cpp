#include "kt/OleText.h"

#include <algorithm>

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
        BSTR out = ktSysAllocStringLen(nullptr, static_cast<UINT>(Text.size()));
        if (out) std::copy(Text.begin(), Text.end(), out);
        return out;
    }
    const std::u16string wide = plat::UTF8Decode(Text);
    return ktSysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

bool AssignBstr(BSTR& Target, std::string_view Text) {
    if (Ascii(Text)) {
        if (!ktSysReAllocStringLen(&Target, nullptr, static_cast<UINT>(Text.size()))) return false;
        std::copy(Text.begin(), Text.end(), Target);
        return true;
    }
    const std::u16string wide = plat::UTF8Decode(Text);
    return ktSysReAllocStringLen(&Target, wide.data(), static_cast<UINT>(wide.size())) != FALSE;
}

std::string FromBstr(BSTR Value) {
    return plat::UTF8Encode(std::u16string_view(Value ? Value : u"", ktSysStringLen(Value)));
}

std::string FromOle(LPCOLESTR Value) {
    return plat::UTF8Encode(Value ? std::u16string_view(Value) : std::u16string_view());
}

} // namespace kt
