// The index check the small containers share.
#pragma once

#include "platform/base.h"
#include "platform/convert.h"

namespace varenta {

// Raises EListError "List index out of bounds (%d)" unless 0 <= Index < Count.
inline void CheckListIndex(plat::Integer Index, plat::Integer Count) {
    if (Index < 0 || Index >= Count) throw plat::EListError(plat::Format("List index out of bounds (%d)", Index));
}

} // namespace varenta
