// TSortedList: an ascending list of distinct 32-bit integers.
#pragma once

#include <vector>

#include "platform/base.h"

namespace varenta {

// Index errors raise EListError "List index out of bounds (%d)".
class TSortedList : public plat::TObject {
public:
    // Inserts V when absent; answers its position either way.
    plat::Integer Add(plat::Integer V);
    // True with the position of V; else false with the insertion point.
    bool Find(plat::Integer V, plat::Integer& Index) const;
    void Remove(plat::Integer V);
    plat::Integer GetValue(plat::Integer Index) const;
    plat::Integer Count() const { return static_cast<plat::Integer>(FItems.size()); }
    void Clear() { FItems.clear(); }
    // The largest value; -1 when the list is empty.
    plat::Integer LastValue() const { return FItems.empty() ? -1 : FItems.back(); }
    // Adds Delta to every value at or after the position of From.
    void IncValues(plat::Integer From, plat::Integer Delta);

private:
    std::vector<plat::Integer> FItems;
};

} // namespace varenta
