// TDACFieldDescrList: the list of column descriptors a dataset builds at open.
#pragma once

#include <vector>

#include "platform/base.h"

namespace varenta {

struct TDACFieldDescr {
    plat::SmallInt SQLType = 0; // type code without the null bit
    plat::SmallInt Scale = 0;
    plat::Integer Size = 0;   // bytes the value takes
    plat::Integer Offset = 0; // position in the record image
    bool InStringSlot = false;
    bool IsDbKey = false;
    bool Nullable = false;
    plat::Byte Kind = 0;           // 2 wide text, 1 date-time, 0 any other
    plat::Integer StringSlot = -1; // number of the string slot from 0, -1 for an inline value
};

// Index errors raise EListError "List index out of bounds (%d)".
class TDACFieldDescrList : public plat::TObject {
public:
    // Appends a descriptor; answers its index.
    plat::Integer Add(plat::SmallInt SQLType, plat::SmallInt Scale, plat::Integer Size, plat::Integer Offset,
                      bool InStringSlot, bool IsDbKey, bool Nullable);
    plat::Integer Add(const TDACFieldDescr& Descr);
    const TDACFieldDescr& GetDescr(plat::Integer Index) const;
    plat::Integer Count() const { return static_cast<plat::Integer>(FItems.size()); }
    void Clear() { FItems.clear(); }
    void SetCapacity(plat::Integer Capacity);

private:
    std::vector<TDACFieldDescr> FItems;
};

} // namespace varenta
