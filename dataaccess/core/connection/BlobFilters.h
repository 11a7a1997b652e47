// TIBBlobFilters: the process-wide registry of the read and write filters of user-defined blob subtypes.
#pragma once

#include <vector>

#include "platform/base.h"

namespace varenta {

// A filter may replace the buffer (and its size) when it reallocates.
using TBlobFilterProc = void (*)(void*& Buffer, plat::Integer& Size);

struct TBlobFilterRecord {
    plat::Integer SubType = 0;
    TBlobFilterProc ReadFilter = nullptr;
    TBlobFilterProc WriteFilter = nullptr;
};

// Filled before use and read afterwards; it does not lock. Records are kept in subtype order as they are added,
// so that a lookup never changes the registry while other threads read it.
class TIBBlobFilters : public plat::TObject {
public:
    // The one registry of the process.
    static TIBBlobFilters& Instance();

    // Adds after the records of the same subtype.
    void Add(plat::Integer SubType, TBlobFilterProc ReadFilter, TBlobFilterProc WriteFilter);
    void Clear() { FItems.clear(); }
    plat::Integer Count() const { return static_cast<plat::Integer>(FItems.size()); }
    bool Sorted() const { return true; }
    // True with the first record of SubType; else false with the insertion point.
    bool Find(plat::Integer SubType, plat::Integer& Index) const;
    // The read (Read true) or write filter of SubType; nullptr when none.
    TBlobFilterProc GetFilter(plat::Integer SubType, bool Read) const;

private:
    std::vector<TBlobFilterRecord> FItems;
};

// Runs the registered filter of a negative (user-defined) subtype over a non-empty buffer; other subtypes, and
// subtypes without a filter, are left as they are.
void ApplyBlobFilter(plat::Integer SubType, bool Read, void*& Buffer, plat::Integer& Size);

} // namespace varenta
