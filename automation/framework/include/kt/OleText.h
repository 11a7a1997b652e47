// Engine text <-> BSTR: UTF-8 with surrogate-escape, so every byte string survives the round trip.
#pragma once

#include <string>
#include <string_view>

#include "ktcom/ktcom.h"

namespace kt {

// A new BSTR the caller owns; "" gives an empty (not null) BSTR.
BSTR ToBstr(std::string_view Text);
// Rewrites Target (owned by the caller, null or a BSTR) as ToBstr would make it, in its own block while that is
// large enough; false when memory runs out (Target then still a string the caller frees, its text unspecified).
bool AssignBstr(BSTR& Target, std::string_view Text);
// A null BSTR is "".
std::string FromBstr(BSTR Value);
// A NUL-terminated UTF-16 text as UTF-8; null is "".
std::string FromOle(LPCOLESTR Value);
// The description of the thread's pending error info, which is taken; "" when there is none.
std::string TakeErrorInfoText();

} // namespace kt
