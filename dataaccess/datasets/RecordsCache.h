// TRecordsCache: a dataset's fetched records in fixed-size blocks, string columns in string slots, an optional
// logical order over the stored records and a log of old versions; EMemManagerError, its failure.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dataaccess/core/util/StringCollection.h"
#include "platform/base.h"

namespace varenta {

// Bad sizes ("Incompatible Sizes") and bad record numbers ("Can't read Buffer.Incorrect RecordNo", "Can't write
// to Buffer.Incorrect RecordNo", "Can't read LogBuffer.Incorrect RecordNo"). The cache reads as before after it.
class EMemManagerError : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// Record numbers are logical and 1-based; ids are physical and 1-based. Without an index map both are equal. A
// record buffer is BufferSize bytes with the string fields inline; the cache keeps RecordSize bytes of it (the head
// before the first string field and the tail after the last one) and the texts in one slot per string field.
class TRecordsCache : public plat::TObject {
public:
    // Sizes below 1, or a record larger than its block, raise "Incompatible Sizes".
    TRecordsCache(plat::Integer BlockRecords, plat::Integer StringFieldCount, plat::Integer RecordSize,
                  plat::Integer BufferSize);
    ~TRecordsCache() override;

    // Index from 1 to StringFieldCount; others are ignored. A field reaching outside the buffer, or one that leaves
    // no room for the tail, raises "Incompatible Sizes" and changes nothing.
    void SetStringFieldInfo(plat::Integer Index, plat::Integer Offset, plat::Integer Size);

    // The fixed part of logical record N; grows the storage (and the index map) up to N.
    char* RecordAddress(plat::Integer N);
    // nullptr when N lies beyond the blocks.
    char* ExistingRecordAddress(plat::Integer N) const;

    // Not const: a text stored longer than its field is cut when read, and stored back cut.
    void ReadRecord(plat::Integer N, void* Buffer) { ReadRecordEx(N, Buffer, false); }
    void ReadRecordEx(plat::Integer N, void* Buffer, bool FromLog);
    // Buffer nullptr zero-fills the fixed part. With Extend the storage grows first as by RecordAddress.
    void WriteRecord(plat::Integer N, const void* Buffer, bool Extend);
    // Index from 1 to StringFieldCount.
    void WriteString(plat::Integer Index, plat::Integer N, const std::string& Value);
    // With Trim a zero is written into Text after a text shorter than its field.
    void WriteStringBuf(plat::Integer Index, plat::Integer N, bool Trim, plat::Integer Length, char* Text);
    // The stored text of string field Index of physical record Id (empty when none was stored).
    std::string StoredString(plat::Integer Index, plat::Integer Id) const;
    // Bytes the string slots hold, the log's included: an 8-byte entry per slot, the texts with their lengths,
    // garbage and spare room.
    std::size_t StringBytes() const;

    void SaveOldBuffer(plat::Integer N);
    // In log mode the logged version of N (or its current one); else the saved one, re-read for another record.
    const char* OldBuffer(plat::Integer N);
    void RestoreOld(plat::Integer N);
    void SaveToLog(plat::Integer N);
    void ClearLog();

    void InsertRecord(plat::Integer Position);
    void SwapRecords(plat::Integer A, plat::Integer B);
    void MoveRecord(plat::Integer From, plat::Integer To);

    // -1 when N is outside the index map.
    plat::Integer PhysicalRecNo(plat::Integer N) const;
    // The 0-based position of physical record Id in the order; -1 for an id outside 1 to HighestId.
    plat::Integer LogicalPosition(plat::Integer Id) const;
    bool RecordExists(plat::Integer Id) const;

    plat::Integer BlockCount() const { return static_cast<plat::Integer>(FBlocks.size()); }
    plat::Integer LogBlockCount() const { return static_cast<plat::Integer>(FLogBlocks.size()); }
    plat::Integer LogCount() const { return FLogCount; }
    std::size_t BlockSize() const { return FBlockSize; }
    plat::Integer RecordsPerBlock() const { return FRecordsPerBlock; }
    plat::Integer RecordSize() const { return FRecordSize; }
    plat::Integer BufferSize() const { return FBufferSize; }
    plat::Integer StringFieldCount() const { return FStringFieldCount; }
    plat::Integer HighestId() const { return FHighestId; }
    bool HasIndexMap() const { return FHasIndexMap; }
    bool LogMode() const { return FLogMode; }
    void SetLogMode(bool Value) { FLogMode = Value; }

private:
    struct FreeBlock {
        void operator()(char* p) const noexcept { std::free(p); }
    };
    using Block = std::unique_ptr<char[], FreeBlock>;
    struct StringField {
        std::size_t Offset = 0;
        std::size_t Size = 0; // 0 = not set yet
    };

    Block NewBlock() const;
    // Blocks, string rows and the index map up to logical record N; nothing changes when an allocation fails.
    void Grow(plat::Integer N);
    void GrowStringRows(plat::Integer Id);
    char* AddressOf(const std::vector<Block>& Blocks, plat::Integer Slot) const;
    void MakeIndexMap();
    plat::Integer CheckedLogical(plat::Integer N) const; // raises the write message outside 1 to HighestId
    void ReadFrom(const char* Fixed, TStringCollection* Strings, plat::Integer Row, char* Buffer);
    void StoreString(plat::Integer Column, plat::Integer Id, std::string_view Value);
    plat::Integer WritableId(plat::Integer N) const;
    const StringField& FieldAt(plat::Integer Index) const;

    std::vector<plat::Integer> FIndexMap; // entry i = physical id of logical record i + 1
    bool FHasIndexMap = false;
    std::unique_ptr<TStringCollection> FStrings;    // row id - 1
    std::unique_ptr<TStringCollection> FLogStrings; // row slot - 1
    std::vector<Block> FBlocks;
    std::vector<Block> FLogBlocks;
    // Physical id -> log slot. Hashed: a sorted array takes one shift per new entry, quadratic over a long edit.
    std::unordered_map<plat::Integer, plat::Integer> FLogDirectory;
    plat::Integer FOldBufferId = -1; // physical id of the record in the old buffer
    std::vector<char> FOldBuffer;
    std::size_t FBlockSize = 0;
    plat::Integer FRecordSize = 0;
    plat::Integer FBufferSize = 0;
    plat::Integer FHighestId = 0;
    plat::Integer FLogCount = 0;
    std::vector<StringField> FStringFields;
    std::size_t FFirstString = 0; // the head ends here, in the buffer and in the cache
    std::size_t FLastStringEnd = 0;
    plat::Integer FRecordsPerBlock = 0;
    plat::Integer FStringFieldCount = 0;
    bool FLogMode = false;
};

} // namespace varenta
