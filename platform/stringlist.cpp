// TStringList: lines with objects, sorting by the collation, name=value access, text and file I/O.
#include "platform/stringlist.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "platform/streaming.h"
#include "platform/streams.h"
#include "platform/text.h"

namespace plat {

namespace {

// Every index check raises through here, and the message names the offending index: index 5 on a
// three-line list gives "List index out of bounds (5)".
[[noreturn]] void IndexError(Integer index) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}
[[noreturn]] void SortedListError() {
    throw EStringListError("Operation not allowed on sorted string list");
}
[[noreturn]] void DuplicateError() {
    throw EStringListError("String list does not allow duplicates");
}

// Lines of a text: split at CR LF, LF or CR; a final break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text) {
    // Empty text gives no lines, and "\n\n" gives two empty lines. "a\r\nb\rc\n" splits into "a",
    // "b" and "c": the CR LF counts as one break, the lone CR as another, and the last LF ends "c"
    // without starting a fourth line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t n = text.size();
    while (start < n) {
        std::size_t i = start;
        while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
        lines.emplace_back(text.substr(start, i - start));
        // Only CR followed by LF is taken as one break; "\n\r" is two breaks, so it adds an empty
        // line between them.
        if (i < n && text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    return lines;
}

// Length of the common prefix, eight bytes at a time. Bytes equal as they are are equal after folding, so the
// comparisons may start behind it; on long shared prefixes ("RDB$...") that halves a binary search.
std::size_t CommonPrefix(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    // memcpy reads the eight-byte blocks at any alignment. Equal words mean equal bytes in either
    // byte order. After the first unequal word, the byte loop finds the exact byte:
    // "RDB$RELATIONS" against "RDB$RELATION_FIELDS" passes the first block and stops at 12.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) break;
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Opens and closes an update bracket; an exception inside still closes it.
template <class F> void InUpdate(TStringList& list, F&& body) {
    // BeginUpdate fires OnChanging only when the count goes from 0 to 1. The catch keeps
    // updateCount_ balanced, so that later changes still fire events after body throws.
    list.BeginUpdate();
    try {
        body();
    } catch (...) {
        list.EndUpdate();
        throw;
    }
    list.EndUpdate();
}

} // namespace

TStringList::~TStringList() {
    // Each item is freed, and with it its object when the list owns objects.
    items_.ForEach([this](const Entry& e) { freeItem(e.It); });
}

void TStringList::checkIndex(Integer Index) const {
    if (Index < 0 || Index >= Count()) IndexError(Index);
}

void TStringList::checkUnsorted() const {
    if (sorted_) SortedListError();
}

void TStringList::freeItem(Item* It) {
    if (ownsObjects_) delete It->Obj;
    deleteItem(It);
}

// Item has no virtual destructor, so each item is deleted as the type it was allocated as.
// dataItems_ holds for every item at once: insertItem allocates by it, and carryData converts them
// all.
void TStringList::deleteItem(Item* It) const {
    if (dataItems_)
        delete static_cast<DataItem*>(It);
    else
        delete It;
}

void TStringList::carryData() {
    if (dataItems_) return;
    items_.ForEach([](Entry& e) {
        // The new item exists before the old one is deleted, so a failed allocation leaves that
        // entry intact. The key stays valid because the text is moved unchanged.
        auto item = std::make_unique<DataItem>();
        item->Str = std::move(e.It->Str);
        item->Obj = e.It->Obj;
        delete e.It;
        e.It = item.release();
    });
    dataItems_ = true;
}

// ---------------------------------------------------------------------------------------------------------
// Items

const std::string& TStringList::Strings(Integer Index) const {
    checkIndex(Index);
    return items_[static_cast<std::size_t>(Index)].It->Str;
}

void TStringList::SetStrings(Integer Index, std::string S) {
    checkUnsorted();
    checkIndex(Index);
    Changing();
    Entry& e = items_[static_cast<std::size_t>(Index)];
    e.It->Str = std::move(S);
    // The key depends on the text, so the entry is rebuilt; a stale key would send Find the wrong
    // way.
    e = entryOf(e.It);
    Changed();
}

TObject* TStringList::Objects(Integer Index) const {
    checkIndex(Index);
    return items_[static_cast<std::size_t>(Index)].It->Obj;
}

void TStringList::SetObject(Integer Index, TObject* AObject) {
    checkIndex(Index);
    Changing();
    items_[static_cast<std::size_t>(Index)].It->Obj = AObject;
    Changed();
}

Int64 TStringList::Data(Integer Index) const {
    checkIndex(Index);
    return dataOf(items_[static_cast<std::size_t>(Index)].It);
}

void TStringList::SetData(Integer Index, Int64 Value) {
    checkIndex(Index);
    // 0 is what dataOf already answers for plain items, so storing it does not force every item
    // into the larger DataItem.
    if (Value == 0 && !dataItems_) return;
    carryData();
    static_cast<DataItem*>(items_[static_cast<std::size_t>(Index)].It)->Data = Value;
}

Integer TStringList::Add(std::string S) {
    return AddObject(std::move(S), nullptr);
}

Integer TStringList::AddObject(std::string S, TObject* AObject) {
    Integer index = Count();
    // Names that arrive in order (a sorted source) go to the end without a search.
    const bool pastEnd = !sorted_ || items_.empty() || CompareStrings(items_.back().View(), S) < 0;
    // With dupAccept, Find's leftmost index puts the new line before its equals.
    if (!pastEnd && Find(S, index)) {
        // The refused object stays with the caller: the list neither takes nor frees it.
        if (duplicates_ == dupIgnore) return index;
        if (duplicates_ == dupError) DuplicateError();
    }
    insertItem(index, std::move(S), AObject);
    return index;
}

void TStringList::Insert(Integer Index, std::string S) {
    InsertObject(Index, std::move(S), nullptr);
}

void TStringList::InsertObject(Integer Index, std::string S, TObject* AObject) {
    checkUnsorted();
    // Index equal to Count() is allowed and appends.
    if (Index < 0 || Index > Count()) IndexError(Index);
    insertItem(Index, std::move(S), AObject);
}

void TStringList::insertItem(Integer Index, std::string S, TObject* AObject) {
    Item* item = dataItems_ ? new DataItem : new Item;
    item->Str = std::move(S);
    item->Obj = AObject;
    // If an OnChanging handler or the insert throws, the new item is freed, but its object stays
    // with the caller.
    try {
        Changing();
        items_.insert(static_cast<std::size_t>(Index), entryOf(item));
    } catch (...) {
        deleteItem(item);
        throw;
    }
    Changed();
}

void TStringList::Delete(Integer Index) {
    checkIndex(Index);
    Changing();
    Item* it = items_[static_cast<std::size_t>(Index)].It;
    // The entry leaves the list before the item and any owned object are freed.
    items_.erase(static_cast<std::size_t>(Index));
    freeItem(it);
    Changed();
}

void TStringList::Clear() {
    if (items_.empty()) return;
    Changing();
    // The entries are swapped out first, so the list is already empty while items and owned
    // objects are freed. An empty list fires no events.
    TBlockVector<Entry> old;
    old.swap(items_);
    old.ForEach([this](const Entry& e) { freeItem(e.It); });
    Changed();
}

void TStringList::Exchange(Integer Index1, Integer Index2) {
    checkUnsorted();
    checkIndex(Index1);
    checkIndex(Index2);
    Changing();
    // Only pointer-and-key entries swap; the strings stay where they are.
    std::swap(items_[static_cast<std::size_t>(Index1)], items_[static_cast<std::size_t>(Index2)]);
    Changed();
}

void TStringList::Move(Integer CurIndex, Integer NewIndex) {
    checkUnsorted();
    checkIndex(CurIndex);
    checkIndex(NewIndex);
    if (CurIndex == NewIndex) return;
    Changing();
    // NewIndex counts in the list after the removal. For [a,b,c], Move(0,2) erases to [b,c] and
    // inserts at 2, giving [b,c,a].
    const Entry moved = items_[static_cast<std::size_t>(CurIndex)];
    items_.erase(static_cast<std::size_t>(CurIndex));
    items_.insert(static_cast<std::size_t>(NewIndex), moved);
    Changed();
}

void TStringList::checkDuplicates(std::vector<std::string_view> Fresh, bool AgainstItems) const {
    if (!sorted_ || duplicates_ != dupError) return;
    // Fresh is a copy, so the caller's lines keep their order. Sorting by the same collation puts
    // equal strings next to each other, so one pass finds any pair. The views must outlive the
    // call.
    std::sort(Fresh.begin(), Fresh.end(),
              [this](std::string_view a, std::string_view b) { return CompareStrings(a, b) < 0; });
    for (std::size_t i = 1; i < Fresh.size(); ++i)
        if (CompareStrings(Fresh[i - 1], Fresh[i]) == 0) DuplicateError();
    if (AgainstItems) {
        Integer index = 0;
        for (std::string_view s : Fresh)
            if (Find(s, index)) DuplicateError();
    }
}

void TStringList::AddStrings(const TStringList& Source) {
    // Copies first: Source may be this list.
    std::vector<std::string> lines;
    std::vector<TObject*> objects;
    std::vector<Int64> data;
    lines.reserve(Source.items_.size());
    objects.reserve(Source.items_.size());
    data.reserve(Source.items_.size());
    Source.items_.ForEach([&](const Entry& e) {
        const Item* it = e.It;
        lines.push_back(it->Str);
        objects.push_back(it->Obj);
        data.push_back(Source.dataOf(it));
    });
    checkDuplicates({lines.begin(), lines.end()}, true);
    InUpdate(*this, [&] {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Integer before = Count();
            Integer at = AddObject(std::move(lines[i]), objects[i]);
            // Count tells whether the line went in. A line refused under dupIgnore answers the
            // existing entry's index, whose integer must not be overwritten.
            if (Count() > before) SetData(at, data[i]);
        }
    });
}

void TStringList::replaceAll(std::vector<std::string> Lines, const TStringList* Source) {
    // The items are not checked because the list is cleared first.
    checkDuplicates({Lines.begin(), Lines.end()}, false);
    std::vector<TObject*> objects;
    std::vector<Int64> data;
    // The objects and integers are collected in Source order, so they pair with Lines by index;
    // Lines holds Source's strings in that same order.
    if (Source) {
        Source->items_.ForEach([&](const Entry& e) {
            objects.push_back(e.It->Obj);
            data.push_back(Source->dataOf(e.It));
        });
    }
    InUpdate(*this, [&] {
        // Inside the bracket, Clear and each AddObject fire no events; the bracket gives one
        // OnChanging and one OnChange pair.
        Clear();
        for (std::size_t i = 0; i < Lines.size(); ++i) {
            Integer before = Count();
            Integer at = AddObject(std::move(Lines[i]), Source ? objects[i] : nullptr);
            if (Source && Count() > before) SetData(at, data[i]);
        }
    });
}

void TStringList::Assign(const TPersistent* Source) {
    // Assigning a list to itself changes nothing. Without this return, Clear would run before the
    // lines are added again and, with OwnsObjects, would free the objects being re-added.
    if (Source == this) return;
    if (const auto* src = dynamic_cast<const TStringList*>(Source)) {
        std::vector<std::string> lines;
        lines.reserve(src->items_.size());
        src->items_.ForEach([&](const Entry& e) { lines.push_back(e.It->Str); });
        replaceAll(std::move(lines), src);
        return;
    }
    TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------------------------------------
// Order and search

int TStringList::CompareStrings(std::string_view A, std::string_view B) const {
    // Bytes that are equal as they are stay equal under either collation, so only the rest is
    // compared. "RDB$A" against "RDB$B" compares "A" with "B".
    std::size_t same = CommonPrefix(A, B);
    A.remove_prefix(same);
    B.remove_prefix(same);
    return caseSensitive_ ? CompareStr(A, B) : CompareText(A, B);
}

void TStringList::Sort() {
    if (items_.size() < 2) return;
    Changing();
    // The entries leave the block vector for one flat sort. Their keys travel with them unchanged,
    // and stable_sort keeps equal lines in their present order.
    std::vector<Entry> all = items_.TakeAll();
    std::stable_sort(all.begin(), all.end(),
                     [this](const Entry& a, const Entry& b) { return CompareStrings(a.View(), b.View()) < 0; });
    items_.Assign(std::move(all));
    Changed();
}

void TStringList::SetSorted(bool Value) {
    if (Value == sorted_) return;
    // The list is sorted before the flag is set. Turning the flag off keeps the present order.
    if (Value) Sort();
    sorted_ = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (Value == caseSensitive_) return;
    caseSensitive_ = Value;
    // Keys hold folded bytes only when case-insensitive, so every key is rebuilt. A sorted list is
    // then sorted again under the new collation.
    items_.ForEach([this](Entry& e) { e.K = keyOf(e.It->Str); });
    if (sorted_) Sort();
}

TStringList::Key TStringList::keyOf(std::string_view S) const {
    auto part = [&](std::size_t From) {
        std::uint64_t bytes = 0;
        for (std::size_t i = From; i < From + 8; ++i) {
            // Bytes go in big-endian, so comparing the numbers compares the bytes in order.
            // Case-insensitive "Ab" gives High 0x6162000000000000 and Low 0. Texts that share
            // their first sixteen bytes get equal keys and fall back to CompareStrings.
            const char c = i < S.size() ? (caseSensitive_ ? S[i] : LowCase(S[i])) : '\0';
            bytes = (bytes << 8) | static_cast<unsigned char>(c);
        }
        return bytes;
    };
    return {part(0), part(8)};
}

bool TStringList::Find(std::string_view S, Integer& Index) const {
    // Leftmost equal entry, else the insertion point. The entry keys decide where they differ, but only for the
    // collation they were made for: a descendant with its own CompareStrings compares every step.
    const bool keyed = typeid(*this) == typeid(TStringList);
    const Key key = keyOf(S);
    auto before = [&](const Entry& e) {
        if (keyed && e.K != key) return e.K < key;
        return CompareStrings(e.View(), S) < 0;
    };
    const std::size_t at = items_.PartitionPoint(before);
    Index = static_cast<Integer>(at);
    if (at == items_.size()) return false;
    const Entry& e = items_[at];
    // At the insertion point, a different key already proves the entry unequal, without reading
    // its text.
    if (keyed && e.K != key) return false;
    return CompareStrings(e.View(), S) == 0;
}

Integer TStringList::IndexOf(std::string_view S) const {
    if (sorted_) {
        Integer index = -1;
        return Find(S, index) ? index : -1;
    }
    // Unsorted lists scan linearly under the same collation and answer the first match.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (CompareStrings(items_[i].View(), S) == 0) return static_cast<Integer>(i);
    return -1;
}

Integer TStringList::IndexOfObject(const TObject* AObject) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].It->Obj == AObject) return static_cast<Integer>(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------------------
// Name=value lines

std::string TStringList::Names(Integer Index) const {
    const std::string& s = Strings(Index);
    std::size_t eq = s.find('=');
    // The split is at the first "=": "a=b=c" has name "a" and value "b=c". A line without "=" has
    // name "" and value "".
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStringList::ValueFromIndex(Integer Index) const {
    const std::string& s = Strings(Index);
    std::size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

Integer TStringList::IndexOfName(std::string_view Name) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        std::string_view s = items_[i].View();
        std::size_t eq = s.find('=');
        // Lines without "=" never match. The search is linear even on a sorted list.
        if (eq != std::string_view::npos && CompareStrings(s.substr(0, eq), Name) == 0) return static_cast<Integer>(i);
    }
    return -1;
}

std::string TStringList::Values(std::string_view Name) const {
    Integer i = IndexOfName(Name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view Name, std::string_view Value) {
    Integer i = IndexOfName(Name);
    // An empty value deletes the named line, or does nothing when there is none.
    if (Value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    std::string line;
    line.reserve(Name.size() + 1 + Value.size());
    line.append(Name).append("=").append(Value);
    if (i < 0) {
        Add(std::move(line));
    } else if (!sorted_) {
        SetStrings(i, std::move(line));
    } else {
        // A sorted list moves the line to where its new text belongs, keeping its object and integer.
        Item* it = items_[static_cast<std::size_t>(i)].It;
        Changing();
        items_.erase(static_cast<std::size_t>(i));
        it->Str = std::move(line);
        Integer at = 0;
        Find(it->Str, at);
        items_.insert(static_cast<std::size_t>(at), entryOf(it));
        Changed();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Text and files

std::string TStringList::Text() const {
    std::size_t total = 0;
    // Every line, the last included, gets CR LF: an empty list gives "", and ["a"] gives "a\r\n".
    // SetText reads that back as ["a"].
    items_.ForEach([&](const Entry& e) { total += e.It->Str.size() + 2; });
    std::string text;
    text.reserve(total);
    items_.ForEach([&](const Entry& e) {
        text.append(e.It->Str);
        text.append("\r\n", 2);
    });
    return text;
}

void TStringList::SetText(std::string_view Value) {
    replaceAll(SplitLines(Value), nullptr);
}

void TStringList::LoadFromStream(TStream& Stream) {
    // ReadBytes raises before SetText runs, so a failed read leaves the list unchanged.
    SetText(Stream.ReadBytes(Stream.Remaining()));
}

void TStringList::LoadFromFile(const std::string& FileName) {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TStringList::SaveToStream(TStream& Stream) const {
    Stream.WriteBuffer(Text());
}

void TStringList::SaveToFile(const std::string& FileName) const {
    // The text is built before fmCreate truncates the file, so a failure while building it leaves
    // the old file untouched.
    std::string text = Text();
    TFileStream file(FileName, fmCreate);
    file.WriteBuffer(text);
}

// ---------------------------------------------------------------------------------------------------------
// Updates and events

void TStringList::BeginUpdate() {
    // Only the outermost BeginUpdate fires OnChanging; nested calls only count.
    if (updateCount_ == 0) Changing();
    ++updateCount_;
}

void TStringList::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored. OnChange fires when the last open
    // bracket closes.
    if (updateCount_ <= 0) return;
    if (--updateCount_ == 0) Changed();
}

void TStringList::Changing() {
    if (updateCount_ == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
    if (updateCount_ == 0 && OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------------------------------------
// Component stream

void TStringList::DefineProperties(TFiler& Filer) {
    TPersistent::DefineProperties(Filer);
    Filer.DefineProperty(
        "Strings", [this](TReader& r) { readStrings(r); }, [this](TWriter& w) { writeStrings(w); }, Count() > 0);
}

void TStringList::readStrings(TReader& Reader) {
    Reader.ReadListBegin();
    InUpdate(*this, [&] {
        // Lines go through Add, so a sorted list orders them or refuses duplicates as Add does. If
        // reading fails partway, the bracket still closes and the lines read so far stay.
        Clear();
        while (!Reader.EndOfList()) Add(Reader.ReadString());
    });
    Reader.ReadListEnd();
}

void TStringList::writeStrings(TWriter& Writer) const {
    Writer.WriteListBegin();
    // Lines are written in list order, and readStrings adds them back one by one with Add, so an
    // unsorted list comes back in the same order.
    items_.ForEach([&](const Entry& e) { Writer.WriteString(e.View()); });
    Writer.WriteListEnd();
}

} // namespace plat
