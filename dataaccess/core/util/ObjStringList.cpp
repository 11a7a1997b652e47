// The object string list and its text hash.
#include "dataaccess/core/util/ObjStringList.h"

#include <algorithm>

#include "dataaccess/core/util/ListIndex.h"
#include "platform/text.h"

using namespace plat;

namespace varenta {

TObjStringList::TObjStringList(void* AOwner, bool AHashed)
    : FOwner(AOwner), FHashed(AHashed), FStrings(std::make_unique<TStringList>()) {
    if (!FHashed) {
        FStrings->SetSorted(true);
        FStrings->SetDuplicates(dupIgnore);
    }
}

TObjStringList::~TObjStringList() {
    for (Integer i = 0; i < FStrings->Count(); ++i) delete FStrings->Objects(i);
}

std::int32_t TObjStringList::HashOf(std::string_view Text) {
    // Bytes unsigned and arithmetic in uint32_t: the result wraps and never depends on the sign of char.
    std::uint32_t h = 0;
    const std::size_t n = Text.size();
    if (n < 16) {
        for (char c : Text) h = h * 37u + static_cast<unsigned char>(c) - 32u;
    } else {
        const std::size_t step = n / 8;
        for (std::size_t i = 0; i < n; i += step) h = h * 39u + static_cast<unsigned char>(Text[i]) - 32u;
    }
    return static_cast<std::int32_t>(h);
}

bool TObjStringList::Find(std::string_view Text, Integer& Index) const {
    if (!FHashed) return FStrings->Find(Text, Index);
    // Entries of one hash are ordered by their bytes, so that texts the sampling cannot tell apart (SQL texts
    // differing in a table number) are still found in logarithmic time.
    const std::int32_t h = HashOf(Text);
    Integer low = 0, high = Count();
    while (low < high) {
        const Integer mid = low + (high - low) / 2;
        const std::int32_t hm = FHashes[static_cast<std::size_t>(mid)];
        if (hm < h || (hm == h && CompareStr((*FStrings)[mid], Text) < 0))
            low = mid + 1;
        else
            high = mid;
    }
    Index = low;
    return low < Count() && FHashes[static_cast<std::size_t>(low)] == h && (*FStrings)[low] == Text;
}

Integer TObjStringList::Add(const std::string& Text, TObject* AObject) {
    if (!FHashed) return FStrings->AddObject(Text, AObject);
    Integer i = 0;
    if (Find(Text, i)) return i;
    FStrings->InsertObject(i, Text, AObject);
    FHashes.insert(FHashes.begin() + i, HashOf(Text));
    return i;
}

void TObjStringList::Delete(std::string_view Text) {
    Integer i = 0;
    if (Find(Text, i)) DeleteAt(i);
}

void TObjStringList::DeleteAt(Integer Index) {
    CheckListIndex(Index, Count());
    FStrings->Delete(Index);
    if (FHashed) FHashes.erase(FHashes.begin() + Index);
}

TObject* TObjStringList::Objects(Integer Index) const {
    CheckListIndex(Index, Count());
    return FStrings->Objects(Index);
}

} // namespace varenta
