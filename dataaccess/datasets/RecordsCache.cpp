// The record cache: blocks, string slots, the index map and the log of old versions.
#include "dataaccess/datasets/RecordsCache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "dataaccess/core/util/ListIndex.h"

using namespace plat;

namespace varenta {

namespace {

const char* const kIncompatibleSizes = "Incompatible Sizes";
const char* const kCantRead = "Can't read Buffer.Incorrect RecordNo";
const char* const kCantWrite = "Can't write to Buffer.Incorrect RecordNo";
const char* const kCantReadLog = "Can't read LogBuffer.Incorrect RecordNo";

std::size_t BlockIndexOf(Integer Id, Integer RecordsPerBlock) {
    return static_cast<std::size_t>(Id - 1) / static_cast<std::size_t>(RecordsPerBlock);
}

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// Room for Size entries ahead of the push_backs that must not fail. Doubling: an exact reserve per growth would
// copy the whole vector on every new block or insert.
template <class T> void ReserveGeometric(std::vector<T>& v, std::size_t Size) {
    if (v.capacity() < Size) v.reserve(std::max(Size, v.capacity() * 2));
}

} // namespace

TRecordsCache::TRecordsCache(Integer BlockRecords, Integer StringFieldCount, Integer RecordSize, Integer BufferSize) {
    // A zero size would divide by zero below; a record wider than its buffer would be copied past the buffer.
    if (RecordSize < 1 || BufferSize < 1 || StringFieldCount < 0 || RecordSize > BufferSize)
        throw EMemManagerError(kIncompatibleSizes);
    // In 64 bits: wide records times many block records overflow 32.
    std::uint64_t blockSize =
        static_cast<std::uint64_t>(RecordSize) * static_cast<std::uint64_t>(std::max<Integer>(BlockRecords, 0));
    if (blockSize < 1024) {
        const auto buffer = static_cast<std::uint64_t>(BufferSize);
        blockSize = buffer + 1024 - 1024 % buffer;
    }
    if (blockSize < static_cast<std::uint64_t>(RecordSize) || blockSize > std::numeric_limits<std::size_t>::max())
        throw EMemManagerError(kIncompatibleSizes);
    const std::uint64_t perBlock = blockSize / static_cast<std::uint64_t>(RecordSize);
    if (perBlock > static_cast<std::uint64_t>(std::numeric_limits<Integer>::max()))
        throw EMemManagerError(kIncompatibleSizes);

    FBlockSize = static_cast<std::size_t>(blockSize);
    FRecordsPerBlock = static_cast<Integer>(perBlock);
    FRecordSize = RecordSize;
    FBufferSize = BufferSize;
    FStringFieldCount = StringFieldCount;
    // Until a string field is placed, the whole fixed part is head.
    FFirstString = static_cast<std::size_t>(RecordSize);
    FLastStringEnd = FFirstString;
    if (StringFieldCount > 0) {
        FStrings = std::make_unique<TStringCollection>(StringFieldCount);
        FStringFields.resize(static_cast<std::size_t>(StringFieldCount));
    }
    FOldBuffer.assign(static_cast<std::size_t>(BufferSize), 0);
}

TRecordsCache::~TRecordsCache() = default;

void TRecordsCache::SetStringFieldInfo(Integer Index, Integer Offset, Integer Size) {
    if (Index < 1 || Index > FStringFieldCount) return;
    const auto buffer = static_cast<std::int64_t>(FBufferSize);
    if (Offset < 0 || Size < 1 || static_cast<std::int64_t>(Offset) + Size > buffer)
        throw EMemManagerError(kIncompatibleSizes);
    // The head and the tail of the cached record must land inside the buffer with the fields placed so far.
    std::int64_t first = Offset;
    std::int64_t last = static_cast<std::int64_t>(Offset) + Size;
    for (std::size_t i = 0; i < FStringFields.size(); ++i) {
        const StringField& f = FStringFields[i];
        if (static_cast<Integer>(i) + 1 == Index || f.Size == 0) continue;
        first = std::min<std::int64_t>(first, static_cast<std::int64_t>(f.Offset));
        last = std::max<std::int64_t>(last, static_cast<std::int64_t>(f.Offset + f.Size));
    }
    if (first > FRecordSize || last + (FRecordSize - first) > buffer) throw EMemManagerError(kIncompatibleSizes);
    FStringFields[static_cast<std::size_t>(Index - 1)] = {static_cast<std::size_t>(Offset),
                                                          static_cast<std::size_t>(Size)};
    FFirstString = static_cast<std::size_t>(first);
    FLastStringEnd = static_cast<std::size_t>(last);
}

TRecordsCache::Block TRecordsCache::NewBlock() const {
    Block block(static_cast<char*>(std::calloc(FBlockSize, 1)));
    if (!block) throw std::bad_alloc();
    return block;
}

char* TRecordsCache::AddressOf(const std::vector<Block>& Blocks, Integer Slot) const {
    const auto index = static_cast<std::size_t>(Slot - 1);
    const auto perBlock = static_cast<std::size_t>(FRecordsPerBlock);
    return Blocks[index / perBlock].get() + (index % perBlock) * static_cast<std::size_t>(FRecordSize);
}

void TRecordsCache::GrowStringRows(Integer Id) {
    if (!FStrings) return;
    while (FStrings->Count() < Id) FStrings->AddRow();
}

void TRecordsCache::Grow(Integer N) {
    // Every id up to the highest has its block, mapped or not: only numbers past it need room.
    if (N <= FHighestId) return;
    const std::size_t needed = BlockIndexOf(N, FRecordsPerBlock) + 1;
    // Every block up to N's, not just the next one: a number further out would get an address past the last
    // block. All are allocated before anything changes.
    std::vector<Block> fresh;
    if (needed > FBlocks.size()) {
        fresh.reserve(needed - FBlocks.size());
        for (std::size_t i = FBlocks.size(); i < needed; ++i) fresh.push_back(NewBlock());
        ReserveGeometric(FBlocks, needed);
    }
    if (FHasIndexMap) ReserveGeometric(FIndexMap, static_cast<std::size_t>(N));
    GrowStringRows(N); // extra empty rows read like no rows
    for (auto& block : fresh) FBlocks.push_back(std::move(block));
    if (FHasIndexMap)
        for (Integer id = FHighestId; id < N;) FIndexMap.push_back(++id); // no step past N, even at the top
    FHighestId = N;
}

char* TRecordsCache::RecordAddress(Integer N) {
    if (N < 1) throw EMemManagerError(kCantWrite);
    Grow(N);
    return AddressOf(FBlocks, PhysicalRecNo(N));
}

char* TRecordsCache::ExistingRecordAddress(Integer N) const {
    const Integer id = PhysicalRecNo(N);
    if (id < 1 || BlockIndexOf(id, FRecordsPerBlock) >= FBlocks.size()) return nullptr;
    return AddressOf(FBlocks, id);
}

Integer TRecordsCache::WritableId(Integer N) const {
    const Integer id = PhysicalRecNo(N);
    if (id < 1 || BlockIndexOf(id, FRecordsPerBlock) >= FBlocks.size()) throw EMemManagerError(kCantWrite);
    return id;
}

void TRecordsCache::ReadFrom(const char* Fixed, TStringCollection* Strings, Integer Row, char* Buffer) {
    std::memcpy(Buffer, Fixed, FFirstString);
    for (std::size_t i = 0; i < FStringFields.size(); ++i) {
        const StringField& f = FStringFields[i];
        if (f.Size == 0) continue;
        const auto column = static_cast<Integer>(i);
        const bool stored = Strings && Row < Strings->Count();
        std::string_view cut = stored ? Strings->GetString(column, Row) : std::string_view();
        if (cut.size() > f.Size) {
            // A text stored whole by WriteString is cut on its first read, and kept cut.
            Strings->CutString(column, Row, f.Size);
            cut = cut.substr(0, f.Size);
        }
        if (!cut.empty()) std::memcpy(Buffer + f.Offset, cut.data(), cut.size()); // an empty view has no data
        std::memset(Buffer + f.Offset + cut.size(), 0, f.Size - cut.size());
    }
    std::memcpy(Buffer + FLastStringEnd, Fixed + FFirstString, static_cast<std::size_t>(FRecordSize) - FFirstString);
}

void TRecordsCache::ReadRecordEx(Integer N, void* Buffer, bool FromLog) {
    const Integer id = PhysicalRecNo(N);
    char* out = static_cast<char*>(Buffer);
    if (FromLog) {
        const auto entry = FLogDirectory.find(id);
        if (entry != FLogDirectory.end()) {
            const Integer slot = entry->second;
            if (BlockIndexOf(slot, FRecordsPerBlock) >= FLogBlocks.size()) throw EMemManagerError(kCantReadLog);
            ReadFrom(AddressOf(FLogBlocks, slot), FLogStrings.get(), slot - 1, out);
            return;
        }
    }
    if (id < 1 || BlockIndexOf(id, FRecordsPerBlock) >= FBlocks.size()) throw EMemManagerError(kCantRead);
    ReadFrom(AddressOf(FBlocks, id), FStrings.get(), id - 1, out);
}

void TRecordsCache::WriteRecord(Integer N, const void* Buffer, bool Extend) {
    if (Extend) {
        if (N < 1) throw EMemManagerError(kCantWrite);
        Grow(N);
    }
    // Checked before the highest id moves: a write that fails changes nothing.
    const Integer id = WritableId(N);
    char* fixed = AddressOf(FBlocks, id);
    const char* in = static_cast<const char*>(Buffer);
    if (!in) {
        std::memset(fixed, 0, static_cast<std::size_t>(FRecordSize));
    } else {
        GrowStringRows(id);
        // Room for every text first: the record is written whole or not at all.
        for (std::size_t i = 0; i < FStringFields.size(); ++i) {
            const StringField& f = FStringFields[i];
            if (f.Size != 0) FStrings->ReserveText(static_cast<Integer>(i), ::strnlen(in + f.Offset, f.Size));
        }
        std::memcpy(fixed, in, FFirstString);
        std::memcpy(fixed + FFirstString, in + FLastStringEnd, static_cast<std::size_t>(FRecordSize) - FFirstString);
        for (std::size_t i = 0; i < FStringFields.size(); ++i) {
            const StringField& f = FStringFields[i];
            if (f.Size == 0) continue;
            const char* text = in + f.Offset;
            const auto length = static_cast<Integer>(::strnlen(text, f.Size));
            FStrings->SetStringBuf(static_cast<Integer>(i), id - 1, text, length);
        }
    }
    if (FHighestId < id) FHighestId = id;
}

const TRecordsCache::StringField& TRecordsCache::FieldAt(Integer Index) const {
    CheckListIndex(Index - 1, FStringFieldCount);
    return FStringFields[static_cast<std::size_t>(Index - 1)];
}

void TRecordsCache::StoreString(Integer Column, Integer Id, std::string_view Value) {
    GrowStringRows(Id);
    FStrings->SetString(Column, Id - 1, Value);
}

void TRecordsCache::WriteString(Integer Index, Integer N, const std::string& Value) {
    const std::size_t size = FieldAt(Index).Size;
    const Integer id = WritableId(N);
    std::size_t length = Value.size();
    if (length > size) {
        // Cut only at a blank; a longer word is kept whole for the reader to cut.
        if (IsBlank(Value[size])) {
            length = size;
            while (length > 0 && IsBlank(Value[length - 1])) --length;
        }
    } else if (length > 0 && IsBlank(Value[length - 1])) {
        while (length > 0 && IsBlank(Value[length - 1])) --length;
    }
    StoreString(Index - 1, id, std::string_view(Value).substr(0, length));
}

void TRecordsCache::WriteStringBuf(Integer Index, Integer N, bool Trim, Integer Length, char* Text) {
    const std::size_t size = FieldAt(Index).Size;
    const Integer id = WritableId(N);
    if (!Text) {
        StoreString(Index - 1, id, {});
        return;
    }
    std::size_t length;
    if (Trim) {
        length = Length < 0 ? size : static_cast<std::size_t>(Length);
        while (length > 0 && IsBlank(Text[length - 1])) --length;
        if (length < size) Text[length] = 0;
    } else {
        length = Length < 0 ? ::strnlen(Text, size) : static_cast<std::size_t>(Length);
    }
    StoreString(Index - 1, id, {Text, length});
}

std::string TRecordsCache::StoredString(Integer Index, Integer Id) const {
    FieldAt(Index);
    if (!FStrings || Id < 1 || Id > FStrings->Count()) return {};
    return std::string(FStrings->GetString(Index - 1, Id - 1));
}

std::size_t TRecordsCache::StringBytes() const {
    return (FStrings ? FStrings->AllocatedBytes() : 0) + (FLogStrings ? FLogStrings->AllocatedBytes() : 0);
}

void TRecordsCache::SaveOldBuffer(Integer N) {
    ReadRecord(N, FOldBuffer.data());
    FOldBufferId = PhysicalRecNo(N);
}

const char* TRecordsCache::OldBuffer(Integer N) {
    if (FLogMode) {
        // The old buffer now holds a logged version, not a saved one.
        FOldBufferId = -1;
        ReadRecordEx(N, FOldBuffer.data(), true);
    } else {
        const Integer id = PhysicalRecNo(N);
        if (id < 1 || id != FOldBufferId) SaveOldBuffer(N);
    }
    return FOldBuffer.data();
}

void TRecordsCache::RestoreOld(Integer N) {
    WriteRecord(N, OldBuffer(N), false);
}

void TRecordsCache::SaveToLog(Integer N) {
    const Integer id = PhysicalRecNo(N);
    if (id < 1 || BlockIndexOf(id, FRecordsPerBlock) >= FBlocks.size()) throw EMemManagerError(kCantRead);
    const auto entry = FLogDirectory.find(id);
    const bool logged = entry != FLogDirectory.end();
    const Integer slot = logged ? entry->second : FLogCount + 1;
    Block block;
    if (!logged && BlockIndexOf(slot, FRecordsPerBlock) >= FLogBlocks.size()) {
        block = NewBlock();
        ReserveGeometric(FLogBlocks, FLogBlocks.size() + 1);
    }
    const bool stored = FStrings && id <= FStrings->Count();
    if (FStringFieldCount > 0) {
        if (!FLogStrings) FLogStrings = std::make_unique<TStringCollection>(FStringFieldCount);
        while (FLogStrings->Count() < slot) FLogStrings->AddRow();
        // Room for every text before the slot is taken: a failed copy leaves the log as it was.
        for (Integer column = 0; column < FStringFieldCount; ++column)
            FLogStrings->ReserveText(column, stored ? FStrings->GetString(column, id - 1).size() : 0);
    }
    if (!logged) {
        FLogDirectory.emplace(id, slot);
        if (block) FLogBlocks.push_back(std::move(block));
        ++FLogCount;
    }
    std::memcpy(AddressOf(FLogBlocks, slot), AddressOf(FBlocks, id), static_cast<std::size_t>(FRecordSize));
    for (Integer column = 0; column < FStringFieldCount; ++column)
        FLogStrings->SetString(column, slot - 1, stored ? FStrings->GetString(column, id - 1) : std::string_view());
}

void TRecordsCache::ClearLog() {
    std::vector<Block>().swap(FLogBlocks);
    std::unordered_map<Integer, Integer>().swap(FLogDirectory);
    FLogStrings.reset();
    FLogCount = 0;
}

void TRecordsCache::MakeIndexMap() {
    if (FHasIndexMap) return;
    FIndexMap.resize(static_cast<std::size_t>(FHighestId));
    for (Integer i = 0; i < FHighestId; ++i) FIndexMap[static_cast<std::size_t>(i)] = i + 1;
    FHasIndexMap = true;
}

Integer TRecordsCache::CheckedLogical(Integer N) const {
    if (N < 1 || N > FHighestId) throw EMemManagerError(kCantWrite);
    return N - 1;
}

void TRecordsCache::InsertRecord(Integer Position) {
    if (Position < 1 || Position - 1 > FHighestId || FHighestId == std::numeric_limits<Integer>::max())
        throw EMemManagerError(kCantWrite);
    MakeIndexMap();
    // The new id goes to the end of the order first, with its block and string row, then moves to its place.
    Grow(FHighestId + 1);
    std::rotate(FIndexMap.begin() + (Position - 1), FIndexMap.end() - 1, FIndexMap.end());
}

void TRecordsCache::SwapRecords(Integer A, Integer B) {
    const Integer a = CheckedLogical(A), b = CheckedLogical(B);
    if (a == b) return;
    MakeIndexMap();
    std::swap(FIndexMap[static_cast<std::size_t>(a)], FIndexMap[static_cast<std::size_t>(b)]);
}

void TRecordsCache::MoveRecord(Integer From, Integer To) {
    const Integer from = CheckedLogical(From), to = CheckedLogical(To);
    if (from == to) return;
    MakeIndexMap();
    const auto first = FIndexMap.begin();
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
}

Integer TRecordsCache::PhysicalRecNo(Integer N) const {
    if (!FHasIndexMap) return N;
    if (N < 1 || N > static_cast<Integer>(FIndexMap.size())) return -1;
    return FIndexMap[static_cast<std::size_t>(N - 1)];
}

Integer TRecordsCache::LogicalPosition(Integer Id) const {
    if (Id < 1 || Id > FHighestId) return -1;
    if (!FHasIndexMap || FIndexMap[static_cast<std::size_t>(Id - 1)] == Id) return Id - 1;
    const auto found = std::find(FIndexMap.begin(), FIndexMap.end(), Id);
    return found == FIndexMap.end() ? -1 : static_cast<Integer>(found - FIndexMap.begin());
}

bool TRecordsCache::RecordExists(Integer Id) const {
    // The index map holds every id from 1 to the highest once, so searching it would only say the same, in n
    // steps: a dataset asks on every field read inside GetRecord, which made reading after a sort quadratic.
    return Id >= 1 && Id <= FHighestId;
}

} // namespace varenta
