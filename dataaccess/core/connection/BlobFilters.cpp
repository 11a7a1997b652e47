// The blob-filter registry.
#include "dataaccess/core/connection/BlobFilters.h"

#include <algorithm>

using namespace plat;

namespace varenta {

// A function-local static, built on the first call.
TIBBlobFilters& TIBBlobFilters::Instance() {
    static TIBBlobFilters filters;
    return filters;
}

void TIBBlobFilters::Add(Integer SubType, TBlobFilterProc ReadFilter, TBlobFilterProc WriteFilter) {
    // upper_bound puts a new record after the existing records of the same subtype, keeping the
    // order. Example: with subtypes [-3, -1], adding -2 inserts it at index 1.
    auto at = std::upper_bound(FItems.begin(), FItems.end(), SubType,
                               [](Integer s, const TBlobFilterRecord& r) { return s < r.SubType; });
    FItems.insert(at, TBlobFilterRecord{SubType, ReadFilter, WriteFilter});
}

bool TIBBlobFilters::Find(Integer SubType, Integer& Index) const {
    // lower_bound finds the first record whose subtype is not below SubType. That is the first
    // match, or else the place where SubType would be inserted.
    auto at = std::lower_bound(FItems.begin(), FItems.end(), SubType,
                               [](const TBlobFilterRecord& r, Integer s) { return r.SubType < s; });
    Index = static_cast<Integer>(at - FItems.begin());
    return at != FItems.end() && at->SubType == SubType;
}

TBlobFilterProc TIBBlobFilters::GetFilter(Integer SubType, bool Read) const {
    Integer i = 0;
    if (!Find(SubType, i)) return nullptr;
    // When a subtype has several records, the one added first is used.
    const TBlobFilterRecord& r = FItems[static_cast<std::size_t>(i)];
    return Read ? r.ReadFilter : r.WriteFilter;
}

void ApplyBlobFilter(Integer SubType, bool Read, void*& Buffer, Integer& Size) {
    // Only negative subtypes, a non-null buffer and a positive size go on to a filter.
    if (SubType >= 0 || !Buffer || Size <= 0) return;
    if (TBlobFilterProc filter = TIBBlobFilters::Instance().GetFilter(SubType, Read)) filter(Buffer, Size);
}

} // namespace varenta
