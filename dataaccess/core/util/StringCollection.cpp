// The column-wise string table.
#include "dataaccess/core/util/StringCollection.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "dataaccess/core/util/ListIndex.h"

using namespace plat;

namespace varenta {

namespace {

// Open chunks grow by doubling up to kMaxChunk; a text above kLargeText that does not fit the open chunk gets a
// chunk of its own, so a full-size chunk is left with at most an eighth of it unused.
constexpr std::size_t kMaxChunk = 64 * 1024;
constexpr std::size_t kLargeText = kMaxChunk / 8;
// Below this much garbage a column is not repacked: a repack walks every row, which a few bytes do not pay for.
constexpr std::size_t kRepackFloor = 4096;

// A text's length ahead of its bytes: one byte below 255, else 255 and eight bytes.
constexpr unsigned char kLongLength = 255;

std::size_t LengthSize(std::size_t Length) {
    return Length < kLongLength ? 1 : 1 + sizeof(std::uint64_t);
}

std::size_t StoredSizeOf(std::string_view Text) {
    return Text.empty() ? 0 : LengthSize(Text.size()) + Text.size();
}

void Put(char* At, std::string_view Text) {
    if (Text.size() < kLongLength) {
        *At++ = static_cast<char>(Text.size());
    } else {
        *At++ = static_cast<char>(kLongLength);
        const auto length = static_cast<std::uint64_t>(Text.size());
        std::memcpy(At, &length, sizeof length);
        At += sizeof length;
    }
    std::memcpy(At, Text.data(), Text.size());
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Arena

char* TStringCollection::Arena::Room(std::size_t Size) {
    if (FOpen != 0 && FOpenSize - FOpenUsed >= Size) return FChunks[FOpen - 1].get() + FOpenUsed;
    const bool large = Size > kLargeText;
    // A spare larger than an open chunk may hold only a large text: offsets in open chunks stay small.
    if (FSpare && FSpareSize >= Size && (large || FSpareSize <= kMaxChunk)) return FSpare.get();
    // Chunk numbers are 32-bit in an entry.
    if (FChunks.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    // Commit's push_back must not fail.
    if (FChunks.size() == FChunks.capacity()) FChunks.reserve(std::max<std::size_t>(8, FChunks.capacity() * 2));
    const std::size_t size = large ? Size : std::max(Size, FNextSize);
    FSpare.reset(); // before the new one: the old spare's memory may serve it
    FSpareSize = 0;
    FSpare.reset(new char[size]);
    FSpareSize = size;
    return FSpare.get();
}

TStringCollection::Entry TStringCollection::Arena::Commit(std::size_t Size) {
    if (FOpen != 0 && FOpenSize - FOpenUsed >= Size) {
        const Entry at{static_cast<std::uint32_t>(FOpen), static_cast<std::uint32_t>(FOpenUsed)};
        FOpenUsed += Size;
        return at;
    }
    FChunks.push_back(std::move(FSpare));
    FAllocated += FSpareSize;
    const std::size_t number = FChunks.size();
    if (Size <= kLargeText) {
        FOpen = number;
        FOpenSize = FSpareSize;
        FOpenUsed = Size;
        FNextSize = std::min(FNextSize * 2, kMaxChunk);
    }
    FSpareSize = 0;
    return {static_cast<std::uint32_t>(number), 0};
}

// ---------------------------------------------------------------------------------------------------------
// TStringCollection

TStringCollection::TStringCollection(Integer AColumnCount)
    : FColumns(static_cast<std::size_t>(std::max<Integer>(AColumnCount, 0))) {}

TStringCollection::~TStringCollection() = default;

Integer TStringCollection::AddRow() {
    if (FCount == FCapacity) {
        constexpr Integer most = std::numeric_limits<Integer>::max();
        if (FCapacity == most) throw std::bad_alloc();
        const Integer capacity = FCapacity == 0 ? 128 : FCapacity > most / 3 * 2 ? most : FCapacity + FCapacity / 2;
        // Every column gets its room before any grows, so a failure leaves the capacity as it was.
        for (auto& column : FColumns) column.Entries.reserve(static_cast<std::size_t>(capacity));
        for (auto& column : FColumns) column.Entries.resize(static_cast<std::size_t>(capacity));
        FCapacity = capacity;
    }
    for (auto& column : FColumns) column.Entries[static_cast<std::size_t>(FCount)] = Entry{};
    return ++FCount;
}

void TStringCollection::DeleteRow(Integer Row) {
    CheckListIndex(Row, FCount);
    for (auto& column : FColumns) {
        const std::size_t stored = StoredSize(column, column.Entries[static_cast<std::size_t>(Row)]);
        column.Live -= stored;
        column.Garbage += stored;
        auto first = column.Entries.begin() + Row;
        std::move(first + 1, column.Entries.begin() + FCount, first);
        column.Entries[static_cast<std::size_t>(FCount - 1)] = Entry{};
    }
    --FCount;
}

TStringCollection::ColumnStore& TStringCollection::ColumnAt(Integer Column, Integer Row) {
    CheckListIndex(Column, ColumnCount());
    CheckListIndex(Row, FCount);
    return FColumns[static_cast<std::size_t>(Column)];
}

std::size_t TStringCollection::StoredSize(const ColumnStore& C, Entry E) {
    if (E.Chunk == 0) return 0;
    // A cut text may keep the long form of its length.
    const std::string_view text = TextOf(C, E);
    return static_cast<std::size_t>(text.data() - C.Bytes.At(E)) + text.size();
}

std::string_view TStringCollection::TextOf(const ColumnStore& C, Entry E) {
    if (E.Chunk == 0) return {};
    const char* at = C.Bytes.At(E);
    const auto first = static_cast<unsigned char>(*at);
    if (first != kLongLength) return {at + 1, first};
    std::uint64_t length;
    std::memcpy(&length, at + 1, sizeof length);
    return {at + 1 + sizeof length, static_cast<std::size_t>(length)};
}

std::string_view TStringCollection::GetString(Integer Column, Integer Row) const {
    auto& column = const_cast<TStringCollection*>(this)->ColumnAt(Column, Row);
    return TextOf(column, column.Entries[static_cast<std::size_t>(Row)]);
}

void TStringCollection::Store(ColumnStore& C, Integer Row, std::string_view Value) {
    const auto row = static_cast<std::size_t>(Row);
    const std::size_t old = StoredSize(C, C.Entries[row]);
    const std::size_t size = StoredSizeOf(Value);
    const std::size_t garbage = C.Garbage + old;
    const std::size_t live = C.Live - old + size;
    if (garbage > live && garbage >= static_cast<std::size_t>(FCount) + kRepackFloor) {
        try {
            Repack(C, Row, Value);
            return;
        } catch (const std::bad_alloc&) {
            // The repack saves memory, it is not needed: the text still goes where it fits.
        }
    }
    if (size == 0) {
        C.Entries[row] = Entry{};
    } else {
        // Value may lie in this column's chunks: they stay until a repack, which is not this write.
        Put(C.Bytes.Room(size), Value);
        C.Entries[row] = C.Bytes.Commit(size);
    }
    C.Live = live;
    C.Garbage = garbage;
}

void TStringCollection::Repack(ColumnStore& C, Integer Row, std::string_view Value) {
    // Cut texts get their short lengths back: the live bytes are counted anew.
    std::size_t live = C.Live - StoredSize(C, C.Entries[static_cast<std::size_t>(Row)]) + StoredSizeOf(Value);
    Arena fresh(std::clamp<std::size_t>(live, 256, kMaxChunk));
    std::vector<Entry> entries(C.Entries.size());
    live = 0;
    for (Integer r = 0; r < FCount; ++r) {
        const auto row = static_cast<std::size_t>(r);
        const std::string_view text = r == Row ? Value : TextOf(C, C.Entries[row]);
        if (text.empty()) continue;
        const std::size_t size = StoredSizeOf(text);
        Put(fresh.Room(size), text);
        entries[row] = fresh.Commit(size);
        live += size;
    }
    C.Entries.swap(entries);
    C.Bytes = std::move(fresh);
    C.Live = live;
    C.Garbage = 0;
}

void TStringCollection::SetString(Integer Column, Integer Row, std::string_view Value) {
    Store(ColumnAt(Column, Row), Row, Value);
}

void TStringCollection::SetStringBuf(Integer Column, Integer Row, const char* Buffer, Integer Length) {
    auto& column = ColumnAt(Column, Row);
    if (!Buffer) {
        Store(column, Row, {});
        return;
    }
    const std::size_t n = Length < 0 ? std::strlen(Buffer) : static_cast<std::size_t>(Length);
    Store(column, Row, {Buffer, n});
}

void TStringCollection::CutString(Integer Column, Integer Row, std::size_t Length) {
    auto& column = ColumnAt(Column, Row);
    Entry& entry = column.Entries[static_cast<std::size_t>(Row)];
    const std::string_view text = TextOf(column, entry);
    if (text.size() <= Length) return;
    const std::size_t old = StoredSize(column, entry);
    if (Length == 0) {
        entry = Entry{};
    } else {
        // The length keeps its width: a long form may hold a short length.
        char* at = column.Bytes.At(entry);
        if (static_cast<unsigned char>(*at) != kLongLength) {
            *at = static_cast<char>(Length);
        } else {
            const auto length = static_cast<std::uint64_t>(Length);
            std::memcpy(at + 1, &length, sizeof length);
        }
    }
    const std::size_t freed = old - StoredSize(column, entry);
    column.Live -= freed;
    column.Garbage += freed;
}

void TStringCollection::ReserveText(Integer Column, std::size_t Length) {
    CheckListIndex(Column, ColumnCount());
    if (Length == 0) return;
    FColumns[static_cast<std::size_t>(Column)].Bytes.Room(LengthSize(Length) + Length);
}

void TStringCollection::Clear() {
    for (auto& column : FColumns) column = ColumnStore();
    FCount = 0;
    FCapacity = 0;
}

std::size_t TStringCollection::AllocatedBytes() const {
    std::size_t bytes = 0;
    for (const auto& column : FColumns)
        bytes += column.Entries.capacity() * sizeof(Entry) + column.Bytes.AllocatedBytes();
    return bytes;
}

std::size_t TStringCollection::LiveBytes() const {
    std::size_t bytes = 0;
    for (const auto& column : FColumns) bytes += column.Live;
    return bytes;
}

} // namespace varenta
