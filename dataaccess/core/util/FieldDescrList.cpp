// The column-descriptor list.
#include "dataaccess/core/util/FieldDescrList.h"

#include "dataaccess/core/util/ListIndex.h"

using namespace plat;

namespace varenta {

Integer TDACFieldDescrList::Add(SmallInt SQLType, SmallInt Scale, Word Size, Integer Offset, bool InStringSlot,
                                bool IsDbKey, bool Nullable) {
    FItems.push_back(TDACFieldDescr{SQLType, Scale, Size, Offset, InStringSlot, IsDbKey, Nullable});
    return Count() - 1;
}

const TDACFieldDescr& TDACFieldDescrList::GetDescr(Integer Index) const {
    CheckListIndex(Index, Count());
    return FItems[static_cast<std::size_t>(Index)];
}

void TDACFieldDescrList::SetCapacity(Integer Capacity) {
    if (Capacity > 0) FItems.reserve(static_cast<std::size_t>(Capacity));
}

} // namespace varenta
