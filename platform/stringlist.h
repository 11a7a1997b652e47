// TStringList: byte strings with an object and an integer each, optionally sorted by the one collation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base.h"
#include "platform/blockvector.h"
#include "platform/component.h"

namespace plat {

class TStream;

enum class TDuplicates : std::uint8_t { dupIgnore, dupAccept, dupError };
using enum TDuplicates;

// Index errors raise EStringListError "List index out of bounds (%d)". A sorted list that refuses an Add neither
// takes nor frees the object: the caller sees Count() unchanged and keeps it. With OwnsObjects, Delete, Clear
// and the destructor free the objects; SetObject never frees the one it replaces.
class TStringList : public TPersistent {
public:
    TStringList() = default;
    explicit TStringList(bool OwnsObjects) : ownsObjects_(OwnsObjects) {}
    ~TStringList() override;

    Integer Count() const { return static_cast<Integer>(items_.size()); }
    const std::string& Strings(Integer Index) const;
    const std::string& operator[](Integer Index) const { return Strings(Index); }
    // Not on a sorted list: "Operation not allowed on sorted string list".
    void SetStrings(Integer Index, std::string S);
    TObject* Objects(Integer Index) const;
    void SetObject(Integer Index, TObject* AObject);
    template <class T> T* ObjectAs(Integer Index) const { return dynamic_cast<T*>(Objects(Index)); }
    Int64 Data(Integer Index) const;
    void SetData(Integer Index, Int64 Value);

    // Unsorted: appends. Sorted: see TDuplicates; answers the index of the new or the existing entry.
    virtual Integer Add(std::string S);
    virtual Integer AddObject(std::string S, TObject* AObject);
    // Not on a sorted list.
    virtual void Insert(Integer Index, std::string S);
    virtual void InsertObject(Integer Index, std::string S, TObject* AObject);
    virtual void Delete(Integer Index);
    virtual void Clear();
    // Not on a sorted list.
    void Exchange(Integer Index1, Integer Index2);
    void Move(Integer CurIndex, Integer NewIndex);
    // Adds every line of Source with its object and integer in one update bracket (duplicates as for Assign).
    void AddStrings(const TStringList& Source);
    // From a TStringList: its strings, objects and integers in one update bracket; a sorted list that raises on
    // duplicates does so before anything changes. The objects are shared, not copied: with OwnsObjects only
    // one of the lists may own them.
    void Assign(const TPersistent* Source) override;

    bool Sorted() const { return sorted_; }
    // True sorts the list (stable).
    void SetSorted(bool Value);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates Value) { duplicates_ = Value; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool Value);
    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool Value) { ownsObjects_ = Value; }
    // The collation, or unsigned bytes when case-sensitive; it serves sorting, Find, IndexOf and IndexOfName.
    virtual int CompareStrings(std::string_view A, std::string_view B) const;
    // Sorts with CompareStrings (stable).
    void Sort();

    // Sorted lists: true with the index of an equal entry (the leftmost), else false with the insertion point.
    bool Find(std::string_view S, Integer& Index) const;
    Integer IndexOf(std::string_view S) const;
    Integer IndexOfObject(const TObject* AObject) const;

    // "name=value" lines, split at the first "=".
    std::string Names(Integer Index) const;
    std::string ValueFromIndex(Integer Index) const;
    Integer IndexOfName(std::string_view Name) const;
    std::string Values(std::string_view Name) const;
    // "" deletes the line; otherwise replaces it with Name=Value or appends that.
    void SetValue(std::string_view Name, std::string_view Value);

    // Every line followed by CR LF.
    std::string Text() const;
    // Clear, then the lines split at CR LF, LF or CR, in one update bracket; a final break adds no empty line.
    // A sorted list that raises on duplicates does so before anything changes.
    void SetText(std::string_view Value);

    // All bytes as they are, then SetText; a failed load leaves the list as it was. A missing file raises
    // EFOpenError naming it.
    void LoadFromFile(const std::string& FileName);
    void LoadFromStream(TStream& Stream);
    void SaveToFile(const std::string& FileName) const;
    void SaveToStream(TStream& Stream) const;

    void BeginUpdate();
    void EndUpdate();
    Integer UpdateCount() const { return updateCount_; }
    TSparseEvent<TNotifyEvent> OnChanging;
    TSparseEvent<TNotifyEvent> OnChange;

    // Stream property "Strings", written when the list is not empty.
    void DefineProperties(TFiler& Filer) override;

protected:
    // Fire OnChanging/OnChange while no update bracket is open.
    virtual void Changing();
    virtual void Changed();

private:
    struct Item {
        std::string Str;
        TObject* Obj = nullptr;
    };
    // The items of a list once SetData gave one of them an integer; most lists never carry integers, and an item
    // without one fits a smaller heap block.
    struct DataItem : Item {
        Int64 Data = 0;
    };
    // The first sixteen bytes of a text as the collation sees them, big-endian and zero-padded: two keys order as
    // those bytes do, a shorter text first.
    struct Key {
        std::uint64_t High = 0;
        std::uint64_t Low = 0;
        auto operator<=>(const Key&) const = default;
    };
    // An entry carries its text's key, so that a search in a long list decides most steps without reading the
    // item, which lies elsewhere in memory.
    struct Entry {
        Item* It = nullptr;
        Key K;
        std::string_view View() const { return It->Str; }
    };
    Entry entryOf(Item* It) const { return {It, keyOf(It->Str)}; }
    Key keyOf(std::string_view S) const;

    void checkIndex(Integer Index) const;
    void checkUnsorted() const;
    void insertItem(Integer Index, std::string S, TObject* AObject);
    void freeItem(Item* It);
    // The item alone, as the kind this list allocates; not its object.
    void deleteItem(Item* It) const;
    Int64 dataOf(const Item* It) const { return dataItems_ ? static_cast<const DataItem*>(It)->Data : 0; }
    // Makes every item a DataItem, once.
    void carryData();
    // For a sorted list that raises on duplicates: raises before anything changes when Fresh holds two equal
    // strings or, with AgainstItems, one equal to an entry.
    void checkDuplicates(std::vector<std::string_view> Fresh, bool AgainstItems) const;
    // Clear, then AddObject of every line in one update bracket (virtual calls, so descendants see each line).
    void replaceAll(std::vector<std::string> Lines, const TStringList* Source);
    void readStrings(TReader& Reader);
    void writeStrings(TWriter& Writer) const;

    // Items sit behind pointers so that a sorted insert moves small entries, not strings; the list owns them.
    // Blocks bound what one insert moves, so that a long sorted list fills in N log N.
    TBlockVector<Entry> items_;
    TDuplicates duplicates_ = dupIgnore;
    bool sorted_ : 1 = false;
    bool caseSensitive_ : 1 = false;
    bool ownsObjects_ : 1 = false;
    bool dataItems_ : 1 = false;
    Integer updateCount_ = 0;
};

using TStrings = TStringList;

} // namespace plat
