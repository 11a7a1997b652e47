// What the runtime's own units share; not part of its interface.
#pragma once

#include <string>
#include <string_view>

#include "ktcom/ktcom.h"

namespace kt::rt {

// A BSTR of UTF-8 text (surrogate-escape: every byte string survives); the caller owns it.
BSTR AllocBstr(std::string_view Utf8);
// The text of a BSTR as UTF-8; a null BSTR is "".
std::string BstrText(BSTR Value);
// The text of a NUL-terminated UTF-16 string as UTF-8; null is "".
std::string OleText(LPCOLESTR Value);

// Sets this thread's error info to Description (UTF-8), with Guid and Source, and returns Code: the one line a
// failing runtime call ends with.
HRESULT Fail(HRESULT Code, std::string_view Description, REFGUID Guid = GUID_NULL, std::string_view Source = "ktcom");

// The apartment: initialised (on some thread) and whether this thread owns it.
bool ApartmentInitialized();
bool OnApartmentThread();

} // namespace kt::rt
