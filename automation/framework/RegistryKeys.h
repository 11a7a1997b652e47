// The framework's registry writes, in UTF-8 (internal to the framework): what a server's registration writes
// through the runtime's registry calls.
#pragma once

#include <string>

#include "ktcom/ktcom.h"

namespace kt::detail {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string GuidText(REFGUID Guid);
HRESULT SetRegValue(const std::string& Key, const std::string& Name, const std::string& Data);
HRESULT CreateRegKey(const std::string& Key);
HRESULT DeleteRegTree(const std::string& Key);
// The file of the module the framework is linked into (the server).
std::string ModulePath();

} // namespace kt::detail
