// TObjStringList: texts with an object each, sorted, or in the order of a hash of the text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base.h"
#include "platform/stringlist.h"

namespace varenta {

// Not hashed: a sorted string list that ignores duplicates and searches with the collation. Hashed: the texts
// in ascending hash order (equal hashes by their bytes), found by a binary search, compared case-sensitively. The list
// frees every object it holds when it is destroyed; Delete and DeleteAt hand the object back to the caller. An
// Add refused as a duplicate neither takes nor frees the object.
class TObjStringList : public plat::TObject {
public:
    TObjStringList(void* AOwner, bool AHashed);
    ~TObjStringList() override;

    void* Owner() const { return FOwner; }
    bool Hashed() const { return FHashed; }
    const plat::TStringList& Strings() const { return *FStrings; }
    plat::Integer Count() const { return FStrings->Count(); }

    // The index of the new entry, or of the equal entry already held.
    plat::Integer Add(const std::string& Text, plat::TObject* AObject);
    // True with the index of the equal entry; else false with the insertion point.
    bool Find(std::string_view Text, plat::Integer& Index) const;
    // Removes the entry equal to Text; nothing when there is none.
    void Delete(std::string_view Text);
    // Index errors raise EListError "List index out of bounds (%d)".
    void DeleteAt(plat::Integer Index);
    plat::TObject* Objects(plat::Integer Index) const;

    // The hash of a text: every byte of a short text, a sample of eight or so of a long one.
    static std::int32_t HashOf(std::string_view Text);

private:
    void* FOwner = nullptr;
    bool FHashed = false;
    std::unique_ptr<plat::TStringList> FStrings;
    std::vector<std::int32_t> FHashes; // hashed mode: ascending, one per line
};

} // namespace varenta
