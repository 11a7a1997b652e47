#include "kt/OleText.h"

#include "platform/text.h"

namespace kt {

BSTR ToBstr(std::string_view Text) {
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
