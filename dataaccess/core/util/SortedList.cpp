// The sorted integer list.
#include "dataaccess/core/util/SortedList.h"

#include <algorithm>

#include "dataaccess/core/util/ListIndex.h"

using namespace plat;

namespace varenta {

bool TSortedList::Find(Integer V, Integer& Index) const {
    // lower_bound finds the first value not below V. For example, with {2,5,9}, V = 5 gives Index
    // 1 and is found, while V = 6 gives 2, the insertion point that keeps the order.
    auto at = std::lower_bound(FItems.begin(), FItems.end(), V);
    Index = static_cast<Integer>(at - FItems.begin());
    return at != FItems.end() && *at == V;
}

Integer TSortedList::Add(Integer V) {
    Integer i = 0;
    // A duplicate leaves the list unchanged, which keeps the values distinct.
    if (!Find(V, i)) FItems.insert(FItems.begin() + i, V);
    return i;
}

void TSortedList::Remove(Integer V) {
    Integer i = 0;
    if (Find(V, i)) FItems.erase(FItems.begin() + i);
}

Integer TSortedList::GetValue(Integer Index) const {
    CheckListIndex(Index, Count());
    return FItems[static_cast<std::size_t>(Index)];
}

void TSortedList::IncValues(Integer From, Integer Delta) {
    Integer i = 0;
    // From need not be listed. For example, with {2,5,9} and From = 4, the shift starts at index 1
    // and changes 5 and 9.
    Find(From, i);
    // Wraps rather than overflows; callers shift positions well inside the range.
    for (auto it = FItems.begin() + i; it != FItems.end(); ++it)
        *it = static_cast<Integer>(static_cast<std::uint32_t>(*it) + static_cast<std::uint32_t>(Delta));
}

} // namespace varenta
