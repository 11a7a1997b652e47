// The column-descriptor list.
#include "dataaccess/core/util/FieldDescrList.h"

#include "dataaccess/core/util/ListIndex.h"

using namespace plat;

namespace varenta {

// Kind and StringSlot keep their defaults of 0 and -1. Only the seven given fields are set before
// the descriptor goes to the overload below.
Integer TDACFieldDescrList::Add(SmallInt SQLType, SmallInt Scale, Integer Size, Integer Offset, bool InStringSlot,
                                bool IsDbKey, bool Nullable) {
    TDACFieldDescr d;
    d.SQLType = SQLType;
    d.Scale = Scale;
    d.Size = Size;
    d.Offset = Offset;
    d.InStringSlot = InStringSlot;
    d.IsDbKey = IsDbKey;
    d.Nullable = Nullable;
    return Add(d);
}

Integer TDACFieldDescrList::Add(const TDACFieldDescr& Descr) {
    FItems.push_back(Descr);
    // The new descriptor is always last, so its index is Count() - 1; the first Add on an empty
    // list answers 0.
    return Count() - 1;
}

const TDACFieldDescr& TDACFieldDescrList::GetDescr(Integer Index) const {
    CheckListIndex(Index, Count());
    return FItems[static_cast<std::size_t>(Index)];
}

void TDACFieldDescrList::SetCapacity(Integer Capacity) {
    // A zero or negative Capacity is ignored, and the vector is never shrunk here.
    if (Capacity > 0) FItems.reserve(static_cast<std::size_t>(Capacity));
}

} // namespace varenta
