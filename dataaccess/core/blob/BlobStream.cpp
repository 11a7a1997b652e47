// The blob stream and the client routines over blob handles.
#include "dataaccess/core/blob/BlobStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "dataaccess/core/blob/BlobSwapFile.h"
#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/client/ParamBlocks.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "platform/system.h"

using namespace plat;

namespace varenta {

namespace {

// A null library goes to DACClientErrorFmt with the operation's name; otherwise the reference is
// returned for the client calls.
IIBClientLibrary& LibraryFor(IIBClientLibrary* Library, const char* Operation) {
    if (!Library) DACClientErrorFmt("Can't perform operation %s. Unknown client library", Operation);
    return *Library;
}

ISC_STATUS Check(IIBClientLibrary& Library, ISC_STATUS Status) {
    return CheckClientStatus(Status, true, Library, nullptr);
}

// The largest piece one segment call moves.
constexpr Integer MaxSegment = 32767;

// Adds in 64 bits and raises EStreamError when the end would pass the largest Integer, since
// positions and sizes are kept as Integer; SeekIn also uses it with Count 0 as a plain range
// check.
Integer CheckedEnd(Int64 Position, Int64 Count) {
    Int64 end = Position + Count;
    if (end > std::numeric_limits<Integer>::max()) throw EStreamError("Blob body too large");
    return static_cast<Integer>(end);
}

} // namespace

// --- client routines ----------------------------------------------------------------------------------------

void GetBlobInfo(IIBClientLibrary* Library, isc_blob_handle* Handle, Integer& NumSegments, Integer& MaxSegmentSize,
                 Integer& TotalSize, short& Type) {
    IIBClientLibrary& lib = LibraryFor(Library, "GetBlobInfo");
    const char items[] = {isc_info_blob_num_segments, isc_info_blob_max_segment, isc_info_blob_total_length,
                          isc_info_blob_type};
    // The reply is a run of clusters: one item byte, a two-byte length read with isc_vax_integer,
    // then that many value bytes, so a 4-byte value moves pos by 7.
    char reply[100] = {};
    Check(lib, lib.isc_blob_info(StatusVector(), Handle, sizeof items, items, sizeof reply, reply));
    NumSegments = MaxSegmentSize = TotalSize = 0;
    Type = 0;
    std::size_t pos = 0;
    // Outputs were zeroed first, so an item the server leaves out reads as 0; parsing stops at
    // isc_info_end, when fewer than three bytes remain, or when a length is negative or runs past
    // the 100-byte reply.
    while (pos + 3 <= sizeof reply && reply[pos] != isc_info_end) {
        char item = reply[pos];
        auto len = static_cast<short>(lib.isc_vax_integer(reply + pos + 1, 2));
        if (len < 0 || pos + 3 + static_cast<std::size_t>(len) > sizeof reply) break;
        auto value = static_cast<Integer>(lib.isc_vax_integer(reply + pos + 3, len));
        switch (item) {
        case isc_info_blob_num_segments:
            NumSegments = value;
            break;
        case isc_info_blob_max_segment:
            MaxSegmentSize = value;
            break;
        case isc_info_blob_total_length:
            TotalSize = value;
            break;
        case isc_info_blob_type:
            Type = static_cast<short>(value);
            break;
        default:
            break;
        }
        pos += 3 + static_cast<std::size_t>(len);
    }
}

// Fills Buffer in requests of at most MaxSegment bytes: for Size 70000 they ask for 32767, 32767
// and 4466.
void ReadBlob(IIBClientLibrary* Library, isc_blob_handle* Handle, char* Buffer, Integer Size) {
    IIBClientLibrary& lib = LibraryFor(Library, "ReadBlob");
    Integer done = 0;
    while (done < Size) {
        auto want = static_cast<unsigned short>(std::min(Size - done, MaxSegment));
        unsigned short got = 0;
        ISC_STATUS s = lib.isc_get_segment(StatusVector(), Handle, &got, want, Buffer + done);
        // A segment longer than the room left arrives in parts; the end comes early only if the body shrank.
        if (s == isc_segstr_eof) break;
        // isc_segment means the request filled before the segment ended; it counts as success, and
        // got still holds the bytes moved.
        if (s != isc_segment) Check(lib, s);
        done += got;
    }
}

// Same chunking as ReadBlob, each piece its own segment; Size 0 puts nothing.
void WriteBlob(IIBClientLibrary* Library, isc_blob_handle* Handle, const char* Buffer, Integer Size) {
    IIBClientLibrary& lib = LibraryFor(Library, "WriteBlob");
    for (Integer done = 0; done < Size;) {
        auto len = static_cast<unsigned short>(std::min(Size - done, MaxSegment));
        Check(lib, lib.isc_put_segment(StatusVector(), Handle, len, Buffer + done));
        done += len;
    }
}

// Opens and closes the blob only to learn whether it exists; a failed open returns false, and
// BlobGone then reads the status with StatusCodeIn to tell a missing blob from other failures.
bool BlobExist(IIBClientLibrary* Library, isc_db_handle* DBHandle, isc_tr_handle* TRHandle, const ISC_QUAD& BlobID) {
    IIBClientLibrary& lib = LibraryFor(Library, "BlobExist");
    isc_blob_handle blob = 0;
    ISC_QUAD id = BlobID;
    ISC_STATUS s = lib.isc_open_blob2(StatusVector(), DBHandle, TRHandle, &blob, &id, 0, nullptr);
    CheckClientStatus(s, false, lib, nullptr);
    if (s) return false;
    CheckClientStatus(lib.isc_close_blob(StatusVector(), &blob), false, lib, nullptr);
    return true;
}

// --- TDACBlobStream -----------------------------------------------------------------------------------------

TDACBlobStream::TDACBlobStream() = default;

// With an owner list, the stream appends itself and remembers its slot, which the destructor needs
// for its removal.
TDACBlobStream::TDACBlobStream(Integer FieldNo, const std::vector<Variant>& KeyValues, const std::string& TableName,
                               const std::string& FieldName, TBlobStreamList* OwnerList)
    : FOwnerList(OwnerList), FFieldNo(FieldNo), FTableName(TableName), FFieldName(FieldName), FKeyValues(KeyValues) {
    if (FOwnerList) {
        FOwnerIndex = static_cast<Integer>(FOwnerList->size());
        FOwnerList->push_back(this);
    }
}

TDACBlobStream::~TDACBlobStream() {
    CloseHandle();
    FreeBuffers();
    // Removal swaps the last entry into this slot: with [A, B, C], destroying A leaves [C, B] and
    // C's index becomes 0; when this is the last entry it assigns itself and is popped.
    if (FOwnerList && FOwnerIndex >= 0 && FOwnerIndex < static_cast<Integer>(FOwnerList->size())) {
        TDACBlobStream* last = FOwnerList->back();
        (*FOwnerList)[static_cast<std::size_t>(FOwnerIndex)] = last;
        last->FOwnerIndex = FOwnerIndex;
        FOwnerList->pop_back();
    }
}

void TDACBlobStream::FreeBuffers() {
    std::free(FBuffer);
    std::free(FOldBuffer);
    FBuffer = FOldBuffer = nullptr;
    FBlobSize = FOldSize = 0;
}

void TDACBlobStream::CloseHandle() {
    if (!FHandle) return;
    // The handle may outlive the connection only when the library is still there to be told.
    if (FDatabase)
        CheckClientStatus(FDatabase->ClientLibrary().isc_close_blob(StatusVector(), &FHandle), false,
                          FDatabase->ClientLibrary(), nullptr);
    FHandle = 0;
}

// Each setter clears FLoaded, so the next access loads again for the new id, database, transaction
// or mode.
void TDACBlobStream::SetBlobID(const ISC_QUAD& Value) {
    FBlobID = Value;
    FLoaded = false;
}

void TDACBlobStream::SetDatabase(TDACDatabase* Value) {
    FDatabase = Value;
    FLoaded = false;
}

void TDACBlobStream::SetTransaction(TDACTransaction* Value) {
    FTransaction = Value;
    FLoaded = false;
}

void TDACBlobStream::SetMode(TBlobStreamMode Value) {
    FMode = Value;
    FLoaded = false;
}

// Error 21 when no database is set, 12 when it is not connected; CheckTransaction below uses 22
// and 15 the same way.
void TDACBlobStream::CheckDatabase() {
    if (!FDatabase) DACClientError(21, "BlobStream");
    if (!FDatabase->Connected()) DACClientError(12, "BlobStream");
}

void TDACBlobStream::CheckTransaction(TDACTransaction* Value) {
    if (!Value) DACClientError(22, "BlobStream");
    if (!Value->Active()) DACClientError(15, "BlobStream");
}

// A write-mode stream, or a read-write one with a zero blob id, starts from an empty body without
// touching the server; any other mode loads the stored body.
void TDACBlobStream::EnsureLoaded() {
    if (FLoaded) return;
    bool empty = FMode == bmWrite || (FMode == bmReadWrite && FBlobID.gds_quad_high == 0 && FBlobID.gds_quad_low == 0);
    if (!empty) {
        LoadFromServer();
        return;
    }
    FBlobID = ISC_QUAD{};
    FreeBuffers();
    FPosition = FOldPosition = 0;
    FFirstWrite = true;
    // FLoaded must be true before Truncate, whose BeginChange calls EnsureLoaded again and would
    // otherwise recurse; Truncate also sets FModified, so Finalize writes even an empty new blob.
    FLoaded = true;
    Truncate();
}

// Opens the blob in the stream's transaction, asks its length, and takes the body from a matching
// swap file if there is one, else reads it whole; a server read then refreshes the swap file.
void TDACBlobStream::LoadFromServer() {
    CheckDatabase();
    CheckTransaction(FTransaction);
    IIBClientLibrary& lib = FDatabase->ClientLibrary();
    FreeBuffers();
    FPosition = FOldPosition = 0;
    FModified = false;
    FFirstWrite = true;
    CloseHandle();
    ISC_QUAD id = FBlobID;
    FDatabase->CallCheck(
        lib.isc_open_blob2(StatusVector(), &FDatabase->Handle(), &FTransaction->Handle(), &FHandle, &id, 0, nullptr));
    FLoadedFromSwap = false;
    // Any failure after the open closes the handle and frees the half-loaded body before
    // rethrowing.
    try {
        Integer total = 0;
        GetBlobInfo(&lib, &FHandle, FBlobNumSegments, FBlobMaxSegmentSize, total, FBlobType);
        // A swap file is taken only when its header matches the server's length, and then the
        // server copy is not read.
        if (LoadFromSwapFile(total)) {
            FDatabase->CallCheck(lib.isc_close_blob(StatusVector(), &FHandle));
            FHandle = 0;
            FLoaded = true;
            if (FDatabase->AfterLoadBlobFromSwap)
                FDatabase->AfterLoadBlobFromSwap(FTableName, FFieldName, FSwapFileUsed, FKeyValues);
            return;
        }
        DACReallocMem(FBuffer, 0, static_cast<std::size_t>(total));
        FBlobSize = total;
        ReadBlob(&lib, &FHandle, static_cast<char*>(FBuffer), total);
        // DoBlobFilter runs with true on the stored bytes, the counterpart of the false used
        // before bytes go to the server or a swap file.
        FDatabase->DoBlobFilter(FBlobSubType, FBuffer, FBlobSize, true);
    } catch (...) {
        CloseHandle();
        FreeBuffers();
        throw;
    }
    FDatabase->CallCheck(lib.isc_close_blob(StatusVector(), &FHandle));
    FHandle = 0;
    FLoaded = true;
    SaveToSwapFile();
}

// An empty name turns swapping off: no database, design state, no table name or key values, a zero
// blob id, or no swap directory.
std::string TDACBlobStream::SwapFileName() const {
    if (!FDatabase || FDatabase->ComponentState().Contains(csDesigning)) return {};
    if (FTableName.empty() || FKeyValues.empty() || (FBlobID.gds_quad_high == 0 && FBlobID.gds_quad_low == 0))
        return {};
    std::string dir = FDatabase->BlobSwapSupport().SwapDirectory();
    if (dir.empty()) return {};
    return BlobSwapFileName(dir, FTableName, FFieldName, FKeyValues);
}

// The hook may veto; under the swap lock the file is read, and a file that is invalid or whose
// blob id, length, key count, table, field or key text differ from this stream is deleted rather
// than used.
bool TDACBlobStream::LoadFromSwapFile(Integer ServerSize) {
    std::string file = SwapFileName();
    if (file.empty() || !DirectoryExists(ExtractFilePath(file))) return false;
    bool allow = true;
    if (FDatabase->BeforeLoadBlobFromSwap)
        FDatabase->BeforeLoadBlobFromSwap(FTableName, FFieldName, file, allow, FKeyValues);
    if (!allow) return false;
    TCriticalSection* lock = BlobSwapLock();
    if (!lock) return false;
    void* body = nullptr;
    TBlobSwapHeader header;
    {
        TLock guard(*lock);
        TBlobSwapRead read = ReadBlobSwapFile(file, header, &body);
        if (read == bsrMissing) return false;
        bool valid = read == bsrRead && header.BlobID.gds_quad_high == FBlobID.gds_quad_high &&
                     header.BlobID.gds_quad_low == FBlobID.gds_quad_low && header.Length == ServerSize &&
                     header.KeyCount == static_cast<Integer>(FKeyValues.size()) && header.TableName == FTableName &&
                     header.FieldName == FFieldName && header.KeyText == BlobSwapKeyText(FKeyValues);
        if (!valid) {
            std::free(body);
            DeleteBlobSwapFile(file);
            return false;
        }
    }
    FreeBuffers();
    // The read body is handed over to FBuffer, which frees it later; it holds filtered bytes, so
    // the read filter runs next as for a server read.
    FBuffer = body;
    FBlobSize = header.Length;
    FDatabase->DoBlobFilter(FBlobSubType, FBuffer, FBlobSize, true);
    FLoadedFromSwap = true;
    FSwapFileUsed = file;
    return true;
}

// Writes only a loaded body with a name and at least MinBlobSizeToSwap bytes: with a minimum of
// 1024, an 800-byte body makes no file. The folder is created before the hook is asked, so a veto
// still leaves it.
void TDACBlobStream::SaveToSwapFile() {
    if (!FLoaded) return;
    std::string file = SwapFileName();
    if (file.empty() || FBlobSize < FDatabase->BlobSwapSupport().MinBlobSizeToSwap) return;
    ForceDirectories(ExtractFilePath(file));
    bool allow = true;
    if (FDatabase->BeforeSaveBlobToSwap)
        FDatabase->BeforeSaveBlobToSwap(FTableName, FFieldName, file, allow, this, FKeyValues);
    if (!allow) return;
    TCriticalSection* lock = BlobSwapLock();
    if (!lock) return;
    // The file holds the body as the server does: through the subtype's write filter.
    void* copy = nullptr;
    Integer size = FBlobSize;
    bool written = false;
    try {
        DACReallocMem(copy, 0, static_cast<std::size_t>(size));
        if (size > 0) std::memcpy(copy, FBuffer, static_cast<std::size_t>(size));
        FDatabase->DoBlobFilter(FBlobSubType, copy, size, false);
        TBlobSwapHeader header{FBlobID,    size,       static_cast<Integer>(FKeyValues.size()),
                               FTableName, FFieldName, BlobSwapKeyText(FKeyValues)};
        TLock guard(*lock);
        written = WriteBlobSwapFile(file, header, copy, size);
    } catch (...) {
        std::free(copy);
        throw;
    }
    std::free(copy);
    if (written && FDatabase->AfterSaveBlobToSwap)
        FDatabase->AfterSaveBlobToSwap(FTableName, FFieldName, file, FKeyValues);
}

// Saves under the new id; SaveToSwapFile does nothing while the body is not loaded.
void TDACBlobStream::UpdateBlobID(const ISC_QUAD& Value) {
    FBlobID = Value;
    SaveToSwapFile();
}

// The first change after a load or a Finalize moves the current body into the old-value slot and
// starts the new body empty: writing 3 bytes at position 0 over a loaded 10-byte body leaves a
// 3-byte body and a 10-byte old value.
void TDACBlobStream::BeginChange() {
    if (FMode == bmRead) DACClientError(36);
    EnsureLoaded();
    if (!FFirstWrite) return;
    std::free(FOldBuffer);
    FOldBuffer = FBuffer;
    FOldSize = FBlobSize;
    FOldPosition = 0;
    FBuffer = nullptr;
    FBlobSize = 0;
    FFirstWrite = false;
}

Int64 TDACBlobStream::Read(void* Buffer, Int64 Count) {
    if (FMode == bmWrite) DACClientError(35);
    EnsureLoaded();
    // Copies what lies between position and end, at most Count: with size 10 and position 8, a
    // Count of 5 gives 2 bytes; a negative Count or a position past the end gives 0.
    Int64 n = std::clamp<Int64>(FBlobSize - FPosition, 0, std::max<Int64>(Count, 0));
    if (n > 0) std::memcpy(Buffer, static_cast<char*>(FBuffer) + FPosition, static_cast<std::size_t>(n));
    FPosition += static_cast<Integer>(n);
    return n;
}

Int64 TDACBlobStream::Write(const void* Buffer, Int64 Count) {
    // BeginChange comes before the Count check, so even an empty write takes the old-value
    // snapshot.
    BeginChange();
    if (Count <= 0) return 0;
    Integer end = CheckedEnd(FPosition, Count);
    // The body grows to the end of the write: at position 4 a 6-byte write makes a body of at
    // least 10.
    if (end > FBlobSize) {
        DACReallocMem(FBuffer, static_cast<std::size_t>(FBlobSize), static_cast<std::size_t>(end));
        FBlobSize = end;
    }
    std::memcpy(static_cast<char*>(FBuffer) + FPosition, Buffer, static_cast<std::size_t>(Count));
    FPosition = end;
    FModified = true;
    return Count;
}

namespace {
// Positions the cursor from start, current or end; a negative target raises, while one past the
// size is allowed within the Integer range: with size 10, Offset -3 from the end gives 7.
Int64 SeekIn(Integer& Position, Integer Size, Int64 Offset, TSeekOrigin Origin) {
    Int64 base = Origin == soBeginning ? 0 : Origin == soCurrent ? Position : Size;
    Int64 target = base + Offset;
    if (target < 0) throw EStreamError("Invalid stream position");
    Position = CheckedEnd(target, 0);
    return Position;
}
} // namespace

Int64 TDACBlobStream::Seek(Int64 Offset, TSeekOrigin Origin) {
    EnsureLoaded();
    return SeekIn(FPosition, FBlobSize, Offset, Origin);
}

Int64 TDACBlobStream::Size() {
    EnsureLoaded();
    return FBlobSize;
}

void TDACBlobStream::SetSize(Int64 NewSize) {
    if (NewSize < 0) throw EStreamError("Invalid stream size");
    BeginChange();
    Integer size = CheckedEnd(NewSize, 0);
    DACReallocMem(FBuffer, static_cast<std::size_t>(FBlobSize), static_cast<std::size_t>(size));
    FBlobSize = size;
    FPosition = std::min(FPosition, size);
    FModified = true;
}

void TDACBlobStream::Truncate() {
    BeginChange();
    std::free(FBuffer);
    FBuffer = nullptr;
    FBlobSize = 0;
    FPosition = 0;
    FModified = true;
}

void TDACBlobStream::SetSwapKey(const std::string& TableName, const std::string& FieldName,
                                const std::vector<Variant>& KeyValues) {
    FTableName = TableName;
    FFieldName = FieldName;
    FKeyValues = KeyValues;
}

// Nothing happens in read mode, or for an unloaded stream unless Force loads it. WriteLater only
// marks the body as owed, so a later call without it writes even though FModified is false; a
// write creates a new blob in EffectiveTransaction.
void TDACBlobStream::Finalize(bool WriteLater, bool Force) {
    if (FMode == bmRead) return;
    if (!FLoaded) {
        if (!Force) return;
        EnsureLoaded();
    }
    if (!FModified && !FWriteLater && !Force) return;
    if (WriteLater) {
        FWriteLater = true;
        FModified = false;
        return;
    }
    CheckDatabase();
    TDACTransaction* tr = EffectiveTransaction();
    CheckTransaction(tr);
    IIBClientLibrary& lib = FDatabase->ClientLibrary();
    ISC_QUAD id{};
    CloseHandle();
    FDatabase->CallCheck(
        lib.isc_create_blob2(StatusVector(), &FDatabase->Handle(), &tr->Handle(), &FHandle, &id, 0, nullptr));
    // The filter works on a copy: the stream keeps the plain body.
    void* copy = nullptr;
    Integer size = FBlobSize;
    try {
        DACReallocMem(copy, 0, static_cast<std::size_t>(size));
        if (size > 0) std::memcpy(copy, FBuffer, static_cast<std::size_t>(size));
        FDatabase->DoBlobFilter(FBlobSubType, copy, size, false);
        WriteBlob(&lib, &FHandle, static_cast<char*>(copy), size);
    } catch (...) {
        std::free(copy);
        // A failed write cancels the new blob instead of closing it, so no partial blob is kept,
        // and the old id stays.
        CheckClientStatus(lib.isc_cancel_blob(StatusVector(), &FHandle), false, lib, nullptr);
        FHandle = 0;
        throw;
    }
    std::free(copy);
    FDatabase->CallCheck(lib.isc_close_blob(StatusVector(), &FHandle));
    FHandle = 0;
    // The stream now refers to the new blob; FFirstWrite makes the next change snapshot again, and
    // the old value stays until DropOldValue.
    FBlobID = id;
    FFirstWrite = true;
    FModified = false;
    FWriteLater = false;
}

// Only a loaded, modified body goes back to the old one; when no old body was kept the result is
// empty, and the cursor is clamped to the restored size.
void TDACBlobStream::RestoreOldValue() {
    if (!FLoaded || !FModified) return;
    std::free(FBuffer);
    FBuffer = FOldBuffer;
    FBlobSize = FOldSize;
    FOldBuffer = nullptr;
    FOldSize = 0;
    FPosition = std::min(FPosition, FBlobSize);
    FModified = false;
    FFirstWrite = true;
}

void TDACBlobStream::DropOldValue() {
    std::free(FOldBuffer);
    FOldBuffer = nullptr;
    FOldSize = 0;
    FOldPosition = 0;
}

Int64 TDACBlobStream::ReadOldValue(void* Buffer, Int64 Count) {
    if (!FOldBuffer) return Read(Buffer, Count);
    Int64 n = std::clamp<Int64>(FOldSize - FOldPosition, 0, std::max<Int64>(Count, 0));
    if (n > 0) std::memcpy(Buffer, static_cast<char*>(FOldBuffer) + FOldPosition, static_cast<std::size_t>(n));
    FOldPosition += static_cast<Integer>(n);
    return n;
}

Int64 TDACBlobStream::SeekOldValue(Int64 Offset, TSeekOrigin Origin) {
    if (!FOldBuffer) return Seek(Offset, Origin);
    return SeekIn(FOldPosition, FOldSize, Offset, Origin);
}

std::string TDACBlobStream::AsString() {
    EnsureLoaded();
    return FBlobSize > 0 ? std::string(static_cast<char*>(FBuffer), static_cast<std::size_t>(FBlobSize))
                         : std::string();
}

} // namespace varenta
