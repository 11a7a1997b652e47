#include "kt/OleText.h"

#include <algorithm>

#include "platform/text.h"

namespace kt {

BSTR ToBstr(std::string_view Text) {
    // Most texts (event log lines above all) are ASCII: widened straight into the string, one allocation.
    if (std::all_of(Text.begin(), Text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        BSTR out = ktSysAllocStringLen(nullptr, static_cast<UINT>(Text.size()));
        if (out) std::copy(Text.begin(), Text.end(), out);
        return out;
    }
    const std::u16string wide = plat::UTF8Decode(Text);
    return ktSysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string FromBstr(BSTR Value) {
    return plat::UTF8Encode(std::u16string_view(Value ? Value : u"", ktSysStringLen(Value)));
}

std::string FromOle(LPCOLESTR Value) {
    return plat::UTF8Encode(Value ? std::u16string_view(Value) : std::u16string_view());
}

} // namespace kt
