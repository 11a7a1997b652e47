// TDACBlobStream: one blob's whole body in memory, read from the server on first use, edited in place with the
// previous body kept for undo, and written back as a new blob; and the four client routines over blob handles.
#pragma once

#include <ibase.h>

#include <string>
#include <vector>

#include "dataaccess/core/client/ClientLibrary.h"
#include "platform/streams.h"
#include "platform/variant.h"

namespace varenta {

class TDACDatabase;
class TDACTransaction;

enum class TBlobStreamMode : plat::Byte { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };
using enum TBlobStreamMode;

class TDACBlobStream;
using TBlobStreamList = std::vector<TDACBlobStream*>;

class TDACBlobStream : public plat::TStream {
public:
    // Not registered anywhere, field number -1, read mode.
    TDACBlobStream();
    // Registers in OwnerList (when given) at its end.
    TDACBlobStream(plat::Integer FieldNo, const std::vector<plat::Variant>& KeyValues, const std::string& TableName,
                   const std::string& FieldName, TBlobStreamList* OwnerList);
    ~TDACBlobStream() override;
    TDACBlobStream(const TDACBlobStream&) = delete;
    TDACBlobStream& operator=(const TDACBlobStream&) = delete;

    plat::Int64 Read(void* Buffer, plat::Int64 Count) override;
    plat::Int64 Write(const void* Buffer, plat::Int64 Count) override;
    plat::Int64 Seek(plat::Int64 Offset, plat::TSeekOrigin Origin) override;
    plat::Int64 Size() override;
    void SetSize(plat::Int64 NewSize) override;

    // Empties the body (keeping the previous one for RestoreOldValue).
    void Truncate();
    // Writes a modified body as a new blob; BlobID then holds its id. WriteLater only marks a changed body for the
    // next Finalize and clears Modified; Force writes an unchanged body too (loading it first).
    void Finalize(bool WriteLater = false, bool Force = false);
    // Whether a body marked by WriteLater waits to be written.
    bool WriteLaterPending() const { return FWriteLater; }
    // The table, column and key values that name the swap file (as the full constructor takes them).
    void SetSwapKey(const std::string& TableName, const std::string& FieldName,
                    const std::vector<plat::Variant>& KeyValues);
    void RestoreOldValue();
    void DropOldValue();
    // Reads the body as it was before the first write; the current body when there is no older one.
    plat::Int64 ReadOldValue(void* Buffer, plat::Int64 Count);
    plat::Int64 SeekOldValue(plat::Int64 Offset, plat::TSeekOrigin Origin);
    // A new id for the body already held (after the caller stored it elsewhere); the body stays loaded and is
    // saved to a swap file when swapping applies.
    void UpdateBlobID(const ISC_QUAD& Value);
    // The body from this blob's swap file when one validates (an invalid one is deleted); true when it did.
    // ServerSize is the length the server reports for the blob.
    bool LoadFromSwapFile(plat::Integer ServerSize);
    // Writes the body to its swap file when swapping applies; a file that cannot be written is left out.
    void SaveToSwapFile();
    // "" when swapping does not apply to this stream: no swap folder, no table name, no keys or a zero id.
    std::string SwapFileName() const;
    bool LoadedFromSwap() const { return FLoadedFromSwap; }
    std::string AsString();

    const ISC_QUAD& BlobID() const { return FBlobID; }
    void SetBlobID(const ISC_QUAD& Value);
    TDACDatabase* Database() const { return FDatabase; }
    void SetDatabase(TDACDatabase* Value);
    TDACTransaction* Transaction() const { return FTransaction; }
    void SetTransaction(TDACTransaction* Value);
    TDACTransaction* UpdateTransaction() const { return FUpdateTransaction; }
    void SetUpdateTransaction(TDACTransaction* Value) { FUpdateTransaction = Value; }
    TDACTransaction* EffectiveTransaction() const { return FUpdateTransaction ? FUpdateTransaction : FTransaction; }
    TBlobStreamMode Mode() const { return FMode; }
    void SetMode(TBlobStreamMode Value);
    plat::Integer BlobSubType() const { return FBlobSubType; }
    void SetBlobSubType(plat::Integer Value) { FBlobSubType = Value; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    bool Loaded() const { return FLoaded; }

    plat::Integer BlobMaxSegmentSize() const { return FBlobMaxSegmentSize; }
    plat::Integer BlobNumSegments() const { return FBlobNumSegments; }
    short BlobType() const { return FBlobType; }
    plat::Integer FieldNo() const { return FFieldNo; }
    plat::Integer OwnerIndex() const { return FOwnerIndex; }
    const std::string& TableName() const { return FTableName; }
    const std::string& FieldName() const { return FFieldName; }
    const std::vector<plat::Variant>& KeyValues() const { return FKeyValues; }

private:
    void EnsureLoaded();
    void LoadFromServer();
    // Both raise the client error for "BlobStream" when the side is missing or not usable.
    void CheckDatabase();
    void CheckTransaction(TDACTransaction* Value);
    // Before a change: keeps the body as the old value on the first change after loading.
    void BeginChange();
    void CloseHandle();
    void FreeBuffers();

    TDACDatabase* FDatabase = nullptr;
    TDACTransaction* FTransaction = nullptr;
    TDACTransaction* FUpdateTransaction = nullptr;
    ISC_QUAD FBlobID{};
    plat::Integer FBlobMaxSegmentSize = 0;
    plat::Integer FBlobNumSegments = 0;
    plat::Integer FBlobSize = 0;
    plat::Integer FOldSize = 0;
    short FBlobType = 0;
    plat::Integer FBlobSubType = 0;
    void* FBuffer = nullptr;
    void* FOldBuffer = nullptr;
    bool FLoaded = false;
    isc_blob_handle FHandle = 0;
    TBlobStreamMode FMode = bmRead;
    bool FModified = false;
    plat::Integer FPosition = 0;
    plat::Integer FOldPosition = 0;
    TBlobStreamList* FOwnerList = nullptr;
    plat::Integer FOwnerIndex = -1;
    plat::Integer FFieldNo = -1;
    bool FFirstWrite = true;
    std::string FTableName;
    std::string FFieldName;
    std::vector<plat::Variant> FKeyValues;
    bool FLoadedFromSwap = false;
    bool FWriteLater = false;
    std::string FSwapFileUsed;
};

// The blob's segment count, largest segment, total length and type (0 segmented, 1 stream).
void GetBlobInfo(IIBClientLibrary* Library, isc_blob_handle* Handle, plat::Integer& NumSegments,
                 plat::Integer& MaxSegmentSize, plat::Integer& TotalSize, short& Type);
// Reads Size bytes of an open blob into Buffer.
void ReadBlob(IIBClientLibrary* Library, isc_blob_handle* Handle, char* Buffer, plat::Integer Size);
void WriteBlob(IIBClientLibrary* Library, isc_blob_handle* Handle, const char* Buffer, plat::Integer Size);
// Whether a blob of that id can be opened in the transaction.
bool BlobExist(IIBClientLibrary* Library, isc_db_handle* DBHandle, isc_tr_handle* TRHandle, const ISC_QUAD& BlobID);

} // namespace varenta
