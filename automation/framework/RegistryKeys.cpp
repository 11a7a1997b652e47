/*
 * Converts UTF-8 strings to UTF-16 for the runtime's GUID and registry calls, and converts results
 * back.
 */
#include "RegistryKeys.h"

#include "kt/OleText.h"
#include "platform/system.h"
#include "platform/text.h"

namespace kt::detail {

std::string GuidText(REFGUID Guid) {
    BSTR text = nullptr;
    // The runtime allocates the BSTR, which is freed after conversion.
    ktStringFromGUID(Guid, &text);
    std::string out = FromBstr(text);
    ktSysFreeString(text);
    return out;
}

HRESULT SetRegValue(const std::string& Key, const std::string& Name, const std::string& Data) {
    const std::u16string key = plat::UTF8Decode(Key), name = plat::UTF8Decode(Name), data = plat::UTF8Decode(Data);
    return ktRegSetValue(key.c_str(), name.c_str(), data.c_str());
}

HRESULT CreateRegKey(const std::string& Key) {
    const std::u16string key = plat::UTF8Decode(Key);
    return ktRegCreateKey(key.c_str());
}

HRESULT DeleteRegTree(const std::string& Key) {
    const std::u16string key = plat::UTF8Decode(Key);
    return ktRegDeleteTree(key.c_str());
}

std::string ModulePath() {
    // Any address inside this module identifies it, so this function's own address serves.
    return plat::ModuleFileName(reinterpret_cast<const void*>(&ModulePath));
}

} // namespace kt::detail
