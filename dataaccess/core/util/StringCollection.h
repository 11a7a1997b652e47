// TStringCollection: a table of strings kept column by column, each column's texts packed in chunks of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/base.h"

namespace varenta {

// Index errors (row or column) raise EListError "List index out of bounds (%d)". A slot costs an 8-byte entry, and
// its text a one-byte length (nine bytes from 255 on) ahead of the bytes, packed with the column's other texts: no
// allocation per string. A rewrite leaves the old bytes behind as garbage; a column repacks itself on a write once
// its garbage outweighs its live texts. A write that cannot get memory raises std::bad_alloc and changes nothing.
class TStringCollection : public plat::TObject {
public:
    explicit TStringCollection(plat::Integer AColumnCount);
    ~TStringCollection() override;

    plat::Integer ColumnCount() const { return static_cast<plat::Integer>(FColumns.size()); }
    plat::Integer Count() const { return FCount; }
    plat::Integer Capacity() const { return FCapacity; }

    // Appends a row of empty strings; the first growth makes room for 128 rows, later ones for half as many
    // again. Answers the new count.
    plat::Integer AddRow();
    // Later rows move up in every column; the row's bytes become garbage. Allocates nothing.
    void DeleteRow(plat::Integer Row);
    // Valid until the column's next write, cut, row deletion or clear.
    std::string_view GetString(plat::Integer Column, plat::Integer Row) const;
    void SetString(plat::Integer Column, plat::Integer Row, std::string_view Value);
    // Length bytes from Buffer; a negative Length reads up to the zero byte.
    void SetStringBuf(plat::Integer Column, plat::Integer Row, const char* Buffer, plat::Integer Length);
    // Shortens the text in place to Length bytes when it is longer; allocates nothing.
    void CutString(plat::Integer Column, plat::Integer Row, std::size_t Length);
    // Makes room for a text of Length bytes in the column, so that the next write of one there cannot fail.
    void ReserveText(plat::Integer Column, std::size_t Length);
    // Frees every string; count and capacity 0.
    void Clear();

    // Bytes held for the slots and their texts (garbage and spare room included).
    std::size_t AllocatedBytes() const;
    // Bytes of the texts alive, their lengths included.
    std::size_t LiveBytes() const;

private:
    // Where a text lies: chunk number (0 = an empty text) and offset in that chunk.
    struct Entry {
        std::uint32_t Chunk = 0;
        std::uint32_t Offset = 0;
    };
    // Append-only byte chunks. Texts go to the open chunk while they fit; a large text that does not gets a
    // chunk of its own and the open chunk stays open.
    class Arena {
    public:
        Arena() = default;
        explicit Arena(std::size_t FirstChunk) : FNextSize(FirstChunk) {}
        // Room for Size bytes, allocated when needed; asking again before Commit answers the same room.
        char* Room(std::size_t Size);
        // Takes the room Room last gave for Size bytes; cannot fail.
        Entry Commit(std::size_t Size);
        char* At(Entry E) const { return FChunks[E.Chunk - 1].get() + E.Offset; }
        std::size_t AllocatedBytes() const { return FAllocated + FSpareSize + FChunks.capacity() * sizeof(Chunk); }

    private:
        using Chunk = std::unique_ptr<char[]>;
        std::vector<Chunk> FChunks;
        std::size_t FOpen = 0; // chunk number of the open chunk, 0 = none
        std::size_t FOpenUsed = 0;
        std::size_t FOpenSize = 0;
        std::size_t FNextSize = 256; // of the next open chunk
        Chunk FSpare;                // allocated by Room, not yet committed
        std::size_t FSpareSize = 0;
        std::size_t FAllocated = 0; // bytes of the committed chunks
    };
    struct ColumnStore {
        std::vector<Entry> Entries; // sized to the capacity
        Arena Bytes;
        std::size_t Live = 0;    // bytes of the texts in use, lengths included
        std::size_t Garbage = 0; // bytes of texts replaced, cut or deleted
    };

    ColumnStore& ColumnAt(plat::Integer Column, plat::Integer Row);
    // Stored bytes of a slot's text, its length included (0 for an empty text).
    static std::size_t StoredSize(const ColumnStore& C, Entry E);
    static std::string_view TextOf(const ColumnStore& C, Entry E);
    void Store(ColumnStore& C, plat::Integer Row, std::string_view Value);
    // Packs the column anew with Value in Row, aside; swaps it in only when every allocation succeeded.
    void Repack(ColumnStore& C, plat::Integer Row, std::string_view Value);

    std::vector<ColumnStore> FColumns;
    plat::Integer FCount = 0;
    plat::Integer FCapacity = 0;
};

} // namespace varenta
