// VARIANT helpers the runtime's own units share; not part of its interface.
#pragma once

#include "ktcom/ktcom.h"

namespace kt::rt {

// Out becomes a copy of From that owns its own string or reference; a by-reference value stays a reference.
// DISP_E_BADVARTYPE for a type outside the subset; Out is untouched on failure.
HRESULT CopyValue(const VARIANT& From, VARIANT& Out);
// The same for the value a by-reference VARIANT points at (a by-value one is copied as it is).
HRESULT CopyDereferenced(const VARIANT& From, VARIANT& Out);

} // namespace kt::rt
