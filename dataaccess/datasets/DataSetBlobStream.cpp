// The dataset's blob streams: the wrapper it hands out, the streams it keeps per record and field under slot
// numbers, finishing and discarding them with the record, and what fetching a row again does to them.
#include "dataaccess/datasets/DataSetBlobStream.h"

#include <algorithm>
#include <cstring>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"
#include "dataaccess/datasets/DataSet.h"
#include "dataaccess/datasets/RecordsCache.h"
#include "dataaccess/datasets/TableInfo.h"
#include "platform/text.h"

using namespace plat;

namespace varenta {

namespace {

Integer LoadNumber(const Byte* Slot) {
    Integer n;
    std::memcpy(&n, Slot, sizeof n);
    return n;
}

void StoreNumber(Byte* Slot, Integer Number) {
    std::memcpy(Slot, &Number, sizeof Number);
}

bool SameID(const ISC_QUAD& A, const ISC_QUAD& B) {
    return A.gds_quad_high == B.gds_quad_high && A.gds_quad_low == B.gds_quad_low;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TDACDSBlobStream

TDACDSBlobStream::TDACDSBlobStream(TDACCustomDataSet* DataSet, TField* Field, Integer Number,
                                   plat::TBlobStreamMode Mode, const ISC_QUAD& RecordBlobID)
    : FDataSet(DataSet), FField(Field), FNumber(Number), FBlobID(RecordBlobID), FMode(Mode),
      FModified(Mode == plat::bmWrite) {
    // When the dataset still has a stream under Number, the wrapper takes that stream's own blob
    // ID over the record's ID and starts at position 0. A write-mode wrapper also truncates the
    // stream, so its writes replace the old body rather than add to it.
    if (TDACBlobStream* stream = BlobStream()) {
        FBlobID = stream->BlobID();
        stream->Seek(0, soBeginning);
        if (Mode == plat::bmWrite) stream->Truncate();
    }
    // Only once nothing can fail: a wrapper whose construction threw is never destroyed.
    FDataSet->FBlobWrappers.Items.push_back(this);
}

TDACDSBlobStream::~TDACDSBlobStream() {
    // Once TBlobWrapperList's destructor has cleared FDataSet, there is no list left to leave and
    // no event to send.
    if (!FDataSet) return;
    auto& wrappers = FDataSet->FBlobWrappers.Items;
    // The erase-remove idiom drops every entry for this wrapper from the dataset's list of live
    // wrappers.
    wrappers.erase(std::remove(wrappers.begin(), wrappers.end(), this), wrappers.end());
    // Only a wrapper that wrote, or one opened in bmWrite (the constructor sets FModified for it),
    // reaches the field-change notice below.
    if (!FModified) return;
    FModified = false;
    // Only while the stream lives: after a close the field may be gone with the dataset's default fields.
    if (!FDataSet->Active() || !BlobStream()) return;
    // CallHandled wraps marking the field and sending the event, so an exception from a
    // field-change handler cannot leave the destructor.
    CallHandled([this] {
        if (auto* blob = dynamic_cast<TBlobField*>(FField); blob && !blob->Modified()) blob->SetModified(true);
        FDataSet->DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(FField));
    });
}

// The stream is looked up by number on each call instead of being held as a pointer. After
// FreeBlobStream drops it, the wrapper gets nullptr rather than a dangling stream.
TDACBlobStream* TDACDSBlobStream::BlobStream() const {
    return FDataSet ? FDataSet->BlobStreamByNumber(FNumber) : nullptr;
}

bool TDACDSBlobStream::OldValueState() const {
    return FDataSet && FDataSet->State() == dsOldValue;
}

// Number 0 or a freed stream reads 0 bytes. In dsOldValue the stream's previous body is read
// instead of the current one.
Int64 TDACDSBlobStream::Read(void* Buffer, Int64 Count) {
    TDACBlobStream* stream = BlobStream();
    if (!stream) return 0;
    if (OldValueState()) return stream->ReadOldValue(Buffer, Count);
    return stream->Read(Buffer, Count);
}

// Outside edit and insert the write is refused even when there is no stream. Otherwise the
// wrapper, the dataset and a TBlobField are all marked modified before the bytes reach the stream;
// with no stream the result is 0.
Int64 TDACDSBlobStream::Write(const void* Buffer, Int64 Count) {
    if (!FDataSet || (FDataSet->State() != dsEdit && FDataSet->State() != dsInsert))
        throw EDACClientError(43, FDataSet, ClientErrorText(43));
    FModified = true;
    FDataSet->SetModified(true);
    if (auto* blob = dynamic_cast<TBlobField*>(FField)) blob->SetModified(true);
    TDACBlobStream* stream = BlobStream();
    return stream ? stream->Write(Buffer, Count) : 0;
}

// Same routing as Read: with no stream the position is 0, and in dsOldValue the seek moves within
// the previous body.
Int64 TDACDSBlobStream::Seek(Int64 Offset, TSeekOrigin Origin) {
    TDACBlobStream* stream = BlobStream();
    if (!stream) return 0;
    if (OldValueState()) return stream->SeekOldValue(Offset, Origin);
    return stream->Seek(Offset, Origin);
}

// With no stream underneath, SetSize does nothing.
void TDACDSBlobStream::SetSize(Int64 NewSize) {
    if (TDACBlobStream* stream = BlobStream()) stream->SetSize(NewSize);
}

// ---------------------------------------------------------------------------------------------------------
// The dataset's streams

TDACCustomDataSet::TBlobWrapperList::~TBlobWrapperList() {
    // Detaches each wrapper that is still alive, so a wrapper destroyed later neither touches this
    // list nor sends an event.
    for (TDACDSBlobStream* w : Items) w->FDataSet = nullptr;
}

TDACBlobStream* TDACCustomDataSet::BlobStreamByNumber(Integer Number) const {
    // A slot holding 0 means it has no stream. Numbers come from the pre-incremented
    // FLastBlobStreamNumber, so 0 is never used as a key.
    if (Number == 0) return nullptr;
    const auto found = FBlobStreams.find(Number);
    return found == FBlobStreams.end() ? nullptr : found->second.get();
}

void TDACCustomDataSet::FreeBlobStream(Integer Number) {
    // Erasing destroys the owned stream; any wrapper over that number then gets nullptr from
    // BlobStream.
    if (Number != 0) FBlobStreams.erase(Number);
}

// The slot index is the count of data blob fields before Field in field order. For example, with
// fields ID, MEMO, NAME, PHOTO, where MEMO and PHOTO are blobs, PHOTO gets index 1. A non-blob, a
// non-data field, or an index of FBlobFieldCount or more gives -1.
Integer TDACCustomDataSet::BlobSlotIndex(const TField* Field) const {
    if (!Field || Field->FieldKind() != fkData || !Field->IsBlob()) return -1;
    Integer index = 0;
    for (Integer i = 0; i < FieldCount(); ++i) {
        const TField* f = Fields()[i];
        if (f == Field) return index < FBlobFieldCount ? index : -1;
        if (f->FieldKind() == fkData && f->IsBlob()) ++index;
    }
    return -1;
}

Byte* TDACCustomDataSet::BlobSlot(TRecordBuffer Buffer, Integer Index) const {
    // Slots are 4-byte stream numbers placed one after another from FBlobSlotsOffset, so index 2
    // sits at FBlobSlotsOffset + 8.
    return Buffer + FBlobSlotsOffset + 4 * Index;
}

Byte* TDACCustomDataSet::CacheBlobSlot(Integer Row, Integer Index) const {
    // Cache rows start at 1. Without a cache, for a row below 1, or for a row the cache does not
    // hold, there is no slot.
    if (!FRecordsCache || Row < 1) return nullptr;
    char* record = FRecordsCache->ExistingRecordAddress(Row);
    if (!record) return nullptr;
    // The slots close the cache record.
    return reinterpret_cast<Byte*>(record) + FCacheRecordSize - 4 * (FBlobFieldCount - Index);
}

bool TDACCustomDataSet::BlobSwapKey(TField* Field, TRecordBuffer Buffer, std::string& Table, std::string& Column,
                                    std::vector<Variant>& Keys) {
    // Returns false, with Keys left empty or partly filled, when there is no swap directory, the
    // column has no table, the table has no usable primary key, or a key column is missing from
    // the select.
    Keys.clear();
    const Integer col = ColumnOf(Field);
    if (col < 0 || !Database() || Database()->BlobSwapSupport().SwapDirectory().empty()) return false;
    TDACXSQLVAR& var = FQSelect->Fields(col);
    Table = var.RelName();
    Column = var.SqlName();
    if (Table.empty()) return false;
    const std::string key = TableInfoCache().GetTableInfo(Database(), Table, false)->PrimaryKeyFields();
    if (key.empty() || key == DeferredPrimaryKey) return false;
    // pos starts at 1, and the loop ends once ExtractFieldName has moved it past the length of the
    // key list.
    Integer pos = 1;
    while (pos <= static_cast<Integer>(key.size())) {
        const std::string name = ExtractFieldName(key, pos);
        if (name.empty()) continue;
        TField* f = FindFieldByOrigin(Table + "." + name);
        if (!f) return false; // a key column the select leaves out: no name for the file
        // Each key value is read from this buffer; the buffer's first Integer is its record
        // number.
        Keys.push_back(RecordValue(Buffer, *reinterpret_cast<const Integer*>(Buffer), f));
    }
    return !Keys.empty();
}

std::unique_ptr<TStream> TDACCustomDataSet::CreateBlobStream(TField* Field, plat::TBlobStreamMode Mode) {
    // Opening a field that is not read-only in any mode other than bmRead requires edit or insert
    // state.
    if (Mode != plat::bmRead && Field && !Field->ReadOnly()) CheckEditState();
    TRecordBuffer rec = FieldRecordBuffer();
    if (FInGetRecord && State() == dsBrowse && FRecordsCache) {
        // A handler inside GetRecord reads the record being read.
        const Integer n = FGetRecordNumber;
        rec = nullptr;
        // A temporary copy of the record is made only when the record number is still in the ring
        // and its cache row exists. Otherwise rec stays null and an empty wrapper is returned.
        if (n >= 0 && !RecordLeftRing(n) && FRecordsCache->RecordExists(FRecordsCache->PhysicalRecNo(CacheRow(n)))) {
            FTempRecord.assign(static_cast<std::size_t>(FRecordBufferSize), 0);
            ReadRecordToBuffer(n, FTempRecord.data());
            rec = FTempRecord.data();
        }
    }
    const Integer index = BlobSlotIndex(Field);
    const Integer col = ColumnOf(Field);
    // The old value is the previous body of the record's own stream, when it has one.
    const bool oldValue = State() == dsOldValue;
    // In old-value state the active buffer is used only when its slot holds a live stream, because
    // only that stream keeps the previous body.
    if (oldValue && index >= 0 && ActiveBuffer() && BlobStreamByNumber(LoadNumber(BlobSlot(ActiveBuffer(), index))))
        rec = ActiveBuffer();
    // With no buffer, no blob slot or no select column, the wrapper is built over number 0 and
    // reads empty.
    if (!rec || index < 0 || col < 0) return std::make_unique<TDACDSBlobStream>(this, Field, 0, Mode, ISC_QUAD{});
    const TDACFieldDescr& d = FFieldDescrList->GetDescr(col);
    const Byte* image = rec + RecordImageOffset;
    ISC_QUAD id{};
    std::memcpy(&id, image + d.Offset, sizeof id);
    Byte* slot = BlobSlot(rec, index);
    Integer number = LoadNumber(slot);
    // A slot number whose stream has already been freed counts as no stream, so a fresh stream is
    // made.
    if (!BlobStreamByNumber(number)) number = 0;
    // image[1 + col] is the column's null flag; a nonzero value means null.
    const bool null = image[1 + col] != 0;
    // A stream is created for a non-null blob, or for any non-read mode even on a null blob.
    // Reading a null blob that has no stream gets the empty wrapper.
    if (number == 0 && (!null || Mode != plat::bmRead)) {
        if (null) id = ISC_QUAD{};
        std::string table, column;
        std::vector<Variant> keys;
        // Without a swap key, the stream gets empty table and column names.
        if (!BlobSwapKey(Field, rec, table, column, keys)) {
            table.clear();
            column.clear();
        }
        auto stream = std::make_unique<TDACBlobStream>(Field->FieldNo(), keys, table, column, nullptr);
        stream->SetMode(varenta::bmReadWrite);
        const auto* dacBlob = dynamic_cast<const TDACBlobField*>(Field);
        stream->SetBlobSubType(dacBlob ? dacBlob->BlobSubType() : FQSelect->Fields(col).SQLSubtype());
        stream->SetDatabase(Database());
        stream->SetTransaction(Transaction());
        stream->SetUpdateTransaction(UpdateTransaction());
        stream->SetBlobID(id);
        TDACBlobStream* made = stream.get();
        // Numbers only grow, so a number that was freed is never handed to a new stream.
        number = ++FLastBlobStreamNumber;
        FBlobStreams.emplace(number, std::move(stream));
        StoreNumber(slot, number);
        if (FCachedUpdates) {
            // Loaded now: the body must stay readable after the read transaction ends.
            TDACDatabase* db = Database();
            TDACTransaction* tr = Transaction();
            // The flags record whether this block opened the database and started the transaction.
            // Only those are committed and closed after the load.
            const bool connected = db && !db->Connected();
            if (connected) db->Open();
            const bool started = tr && !tr->Active();
            try {
                if (started) tr->StartTransaction();
                made->Seek(0, soBeginning);
            } catch (...) {
                // On failure, only what this block opened is rolled back and closed. Each step
                // runs in CallHandled so a second error cannot replace the first, which is then
                // rethrown.
                if (started && tr->Active()) CallHandled([tr] { tr->Rollback(); });
                if (connected) CallHandled([db] { db->Close(); });
                throw;
            }
            if (started) tr->Commit();
            if (connected) db->Close();
        }
        // The cache row keeps the number, so the record read again finds its stream.
        if (State() != dsInsert && !oldValue) {
            const Integer record = *reinterpret_cast<const Integer*>(rec);
            // Only a record inside the fetched range has a cache row to take the number.
            if (record >= 0 && record < FRecordCount)
                if (Byte* cached = CacheBlobSlot(CacheRow(record), index)) StoreNumber(cached, number);
        }
    }
    return std::make_unique<TDACDSBlobStream>(this, Field, number, Mode, id);
}

void TDACCustomDataSet::SaveBlobStreams(TRecordBuffer Buffer, Integer Action, bool WriteLater, bool Force,
                                        TField* Field) {
    // Action 0 only copies each stream's state into the image, 1 finalizes the stream (with a swap
    // key when one is found), 2 restores the previous body, and 3 drops it. A non-null Field
    // limits the work to that one field.
    if (!Buffer || FBlobFieldCount == 0) return;
    for (Integer i = 0; i < FieldCount(); ++i) {
        TField* f = Fields()[i];
        if (Field && f != Field) continue;
        const Integer index = BlobSlotIndex(f);
        const Integer col = ColumnOf(f);
        if (index < 0 || col < 0) continue;
        TDACBlobStream* stream = BlobStreamByNumber(LoadNumber(BlobSlot(Buffer, index)));
        if (!stream) continue;
        switch (Action) {
        case 1: {
            std::string table, column;
            std::vector<Variant> keys;
            if (BlobSwapKey(f, Buffer, table, column, keys)) stream->SetSwapKey(table, column, keys);
            stream->Finalize(WriteLater, Force);
            break;
        }
        case 2:
            stream->RestoreOldValue();
            break;
        case 3:
            stream->DropOldValue();
            break;
        default:
            break;
        }
        Byte* image = Buffer + RecordImageOffset;
        const TDACFieldDescr& d = FFieldDescrList->GetDescr(col);
        // The stream's size after the action decides the null flag: a stream of 0 bytes makes the
        // column null, and any content clears the flag.
        const bool null = stream->Size() == 0;
        image[1 + col] = null ? 1 : 0;
        if (null && stream->BlobID().gds_quad_high == 0) stream->SetBlobID(ISC_QUAD{});
        // The stream's ID is written into the image at the column's offset, so the row carries the
        // blob the stream now holds.
        const ISC_QUAD id = stream->BlobID();
        std::memcpy(image + d.Offset, &id, sizeof id);
    }
}

void TDACCustomDataSet::FreeBlobStreams(TRecordBuffer Buffer) {
    if (!Buffer) return;
    // Frees every stream the buffer's slots name and zeroes the slots, so the buffer keeps no
    // number of a freed stream.
    for (Integer index = 0; index < FBlobFieldCount; ++index) {
        Byte* slot = BlobSlot(Buffer, index);
        FreeBlobStream(LoadNumber(slot));
        StoreNumber(slot, 0);
    }
}

void TDACCustomDataSet::ReleaseRowBlobStreams(Integer Row, bool Refresh) {
    // On a refresh the streams are kept for RefreshBlobStreams to judge. Otherwise the cache row's
    // streams are freed and its slots zeroed.
    if (Refresh || FBlobFieldCount == 0) return;
    for (Integer index = 0; index < FBlobFieldCount; ++index)
        if (Byte* slot = CacheBlobSlot(Row, index)) {
            FreeBlobStream(LoadNumber(slot));
            StoreNumber(slot, 0);
        }
}

void TDACCustomDataSet::RefreshBlobStreams(TDACQuery& Query, Integer Row, char* Image) {
    if (FBlobFieldCount == 0) return;
    const bool editing = State() == dsEdit || State() == dsInsert;
    for (Integer i = 0; i < FieldCount(); ++i) {
        TField* f = Fields()[i];
        const Integer index = BlobSlotIndex(f);
        const Integer col = ColumnOf(f);
        if (index < 0 || col < 0) continue;
        // Decides, for each blob column, whether the row's stream survives the fetch. The
        // surviving number, or 0, goes into the slots placed after the fetched image at
        // FImageSize.
        Byte* cached = CacheBlobSlot(Row, index);
        Integer number = cached ? LoadNumber(cached) : 0;
        TDACBlobStream* stream = BlobStreamByNumber(number);
        if (!stream) number = 0;
        const std::string name = FQSelect->Fields(col).Name();
        bool inRow = false;
        // A column the refresh query does not return keeps its stream unchanged.
        for (Integer q = 0; q < Query.FieldCount() && !inRow; ++q) inRow = Query.Fields(q).Name() == name;
        if (stream && inRow) {
            ISC_QUAD id{};
            if (!Image[1 + col]) std::memcpy(&id, Image + FFieldDescrList->GetDescr(col).Offset, sizeof id);
            // While editing, a stream not yet written and on the query's transaction simply takes
            // the fetched ID. Otherwise a stream whose ID differs from the fetched one is freed,
            // so the next read builds a new stream over the new blob.
            if (editing && !stream->Modified() && stream->Transaction() == Query.Transaction()) {
                stream->SetBlobID(id);
            } else if (!SameID(id, stream->BlobID())) {
                FreeBlobStream(number);
                number = 0;
            }
        }
        StoreNumber(reinterpret_cast<Byte*>(Image) + FImageSize + 4 * index, number);
    }
}

} // namespace varenta
