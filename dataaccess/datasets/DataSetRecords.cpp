// The cached dataset's records: the layout, fetching rows into the cache, the record buffers, reading field values,
// bookmarks and the navigation the framework calls back.
#include <climits>
#include <cmath>
#include <cstring>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/statement/Query.h"
#include "dataaccess/core/util/Numbers.h"
#include "dataaccess/datasets/DataSet.h"
#include "dataaccess/datasets/DataSetGuards.h"
#include "dataaccess/datasets/ExpressionParser.h"
#include "dataaccess/datasets/GuidField.h"
#include "dataaccess/datasets/RecordsCache.h"
#include "platform/text.h"

using namespace plat;

namespace varenta {

namespace {

// Server dates count days from 17 Nov 1858; the record holds days from 1 Jan of year 1, plus 1.
constexpr Integer kDateOffset = 678576;

using record::Load;
using record::Store;

// Multiplies in long double before narrowing to double; Scale is the column's negative decimal
// count, so Value 12345 with Scale -2 gives 123.45.
double Scaled(Int64 Value, Integer Scale) {
    return static_cast<double>(static_cast<Extended>(Value) * std::pow(10.0L, Scale));
}

// A BCD field of the platform's own class takes a BCD whatever form the record keeps; the dataset's own BCD field
// reads the kept form itself.
bool WantsPlatformBcd(const TField* Field) {
    return Field->DataType() == ftBCD && !dynamic_cast<const TDACBCDField*>(Field);
}

// Value rounded to Places decimals as a BCD; a value past the 64-bit range is client error 33.
void StoreBcd(void* Dest, double Value, Integer Places) {
    // Scales first and then rounds to a whole number with llround: Value 3.14159 with Places 2
    // gives 314.159, rounded to 314, which Int64ToBCD turns into 3.14.
    const Extended scaled = static_cast<Extended>(Value) * std::pow(10.0L, Places);
    // The range and finiteness test comes before llround, so NaN, infinity and oversized values
    // never reach the conversion.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18L) DACClientError(33);
    TBcd bcd;
    // A refusal from Int64ToBCD raises the same client error as an out-of-range value.
    if (!Int64ToBCD(Places, bcd, static_cast<Int64>(std::llround(scaled)))) DACClientError(33);
    std::memcpy(Dest, &bcd, sizeof bcd);
}

} // namespace

// The low bit of sqltype is the nullable flag, so it is masked off before the type is chosen.
// Fixed-width types return their storage size, for example 4 for SQL_TYPE_DATE. Text, varying,
// blob and other types take the column's sqllen.
Integer TDACCustomDataSet::ValueSize(const XSQLVAR& Column) {
    switch (Column.sqltype & ~1) {
    case SQL_SHORT:
        return 2;
    case SQL_LONG:
    case SQL_FLOAT:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
        return 4;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
    case SQL_TIMESTAMP:
    case SQL_INT64:
        return 8;
    default:
        return Column.sqllen;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Layout

void TDACCustomDataSet::BuildRecordLayout() {
    // Lays out the record image. Byte 0 holds the update status, bytes 1 to count hold one null
    // flag per column, and the fixed columns follow. Long text columns come after all fixed ones.
    // Example: INTEGER, VARCHAR(20), SMALLINT. The INTEGER sits at 4, the VARCHAR goes to slot 0,
    // and the SMALLINT sits at 8, so the fixed part ends at 10. The slot column then sits at 10,
    // which makes the image 30 bytes.
    const Integer count = FQSelect->FieldCount();
    FFieldDescrList->Clear();
    FFieldDescrList->SetCapacity(count);
    std::vector<Integer> slotColumns;
    Integer offset = count + 1;
    for (Integer i = 0; i < count; ++i) {
        const XSQLVAR& v = *FQSelect->Fields(i).SqlVar();
        const Integer sqlType = v.sqltype & ~1;
        TFieldType defType = ftUnknown;
        // FieldNo is 1-based. When several field defs share a number, the last one found decides
        // the type.
        for (Integer d = 0; d < FieldDefs().Count(); ++d)
            if (FieldDefs().Items(d).FieldNo == i + 1) defType = FieldDefs().Items(d).DataType;
        const std::string name = FQSelect->Fields(i).SqlName();
        TDACFieldDescr descr;
        descr.SQLType = static_cast<SmallInt>(sqlType);
        descr.Scale = v.sqlscale;
        descr.Kind = defType == ftWideString ? 2 : defType == ftDateTime ? 1 : 0;
        // Text longer than 8 bytes goes to a string slot. A GUID-typed column stays in the fixed
        // part, where GetFieldData copies its bytes unchanged.
        descr.InStringSlot = (sqlType == SQL_VARYING || sqlType == SQL_TEXT) && v.sqllen > 8 && defType != ftGuid;
        descr.IsDbKey = name == "DB_KEY" || name == "RDB$DB_KEY";
        descr.Nullable = (v.sqltype & 1) != 0;
        descr.Size = ValueSize(v);
        if (descr.InStringSlot) {
            descr.StringSlot = static_cast<Integer>(slotColumns.size());
            slotColumns.push_back(i);
        } else {
            descr.Offset = offset;
            offset += descr.Size;
        }
        FFieldDescrList->Add(descr);
    }
    // Marks the end of the fixed part; the cache record size is built from it, while slot texts
    // are described to the cache separately.
    const Integer fixed = offset;
    FStringSlotCount = static_cast<Integer>(slotColumns.size());
    std::vector<std::pair<Integer, Integer>> slots; // offset, size
    for (Integer col : slotColumns) {
        // Slot columns get their offsets only now, after every fixed column, so they follow the
        // fixed part in the order they were met.
        auto& d = const_cast<TDACFieldDescr&>(FFieldDescrList->GetDescr(col));
        d.Offset = offset;
        slots.emplace_back(offset, d.Size);
        offset += d.Size;
    }
    FImageSize = offset;
    FBlobFieldCount = 0;
    for (Integer i = 0; i < FieldCount(); ++i)
        if (Fields()[i]->FieldKind() == fkData && Fields()[i]->IsBlob()) ++FBlobFieldCount;
    // Each record buffer holds a header at its start, with the record number at byte 0 and the
    // bookmark flag at byte 4. The image follows at RecordImageOffset, then 4 bytes per blob data
    // field, then the calculated fields. With a 30-byte image and 2 blob fields, the calc fields
    // start 38 bytes past RecordImageOffset.
    FBlobSlotsOffset = RecordImageOffset + FImageSize;
    FCalcFieldsOffset = FBlobSlotsOffset + 4 * FBlobFieldCount;
    FRecordBufferSize = FCalcFieldsOffset + CalcFieldsSize();
    FCacheRecordSize = fixed + 4 * FBlobFieldCount;
    // The cache needs the layout, so it is rebuilt on every layout build, and anything cached
    // under an earlier layout is dropped.
    FRecordsCache = std::make_unique<TRecordsCache>(FCacheModelOptions->BufferChunks(), FStringSlotCount,
                                                    FCacheRecordSize, FImageSize + 4 * FBlobFieldCount);
    // String slots are numbered from 1 for the cache, while descriptors count them from 0.
    for (std::size_t s = 0; s < slots.size(); ++s)
        FRecordsCache->SetStringFieldInfo(static_cast<Integer>(s) + 1, slots[s].first, slots[s].second);
    // The fetch image is the full image plus the blob slots, which is the size WriteRecord
    // receives.
    FFetchImage.assign(static_cast<std::size_t>(FImageSize + 4 * FBlobFieldCount), 0);
}

// Cache rows are 1-based. A uni-directional dataset reuses a ring of BufferChunks rows: with 100
// chunks, record 250 maps to row 51. Otherwise record 0 maps to row 1.
Integer TDACCustomDataSet::CacheRow(Integer RecordNumber) const {
    if (FUniDirectional) return RecordNumber % FCacheModelOptions->BufferChunks() + 1;
    return RecordNumber + 1;
}

// ---------------------------------------------------------------------------------------------------------
// Fetching

void TDACCustomDataSet::BeforeFetch(Integer FetchedCount, bool& Stop) {
    (void)FetchedCount;
    // The handler gets the statement's own record count rather than FetchedCount.
    if (BeforeFetchRecord) BeforeFetchRecord(FQSelect, FQSelect->RecordCount(), Stop);
}

// Decodes the current row of Query into FFetchImage and writes it to the cache row of
// RecordNumber. Query is either the dataset's select or another statement, such as a refresh,
// whose columns are matched to the select's by name.
void TDACCustomDataSet::FetchRecordToCache(TDACQuery& Query, Integer RecordNumber) {
    const Integer row = CacheRow(RecordNumber);
    char* image = FFetchImage.data();
    const bool ownRows = &Query == FQSelect;
    std::memset(image, 0, FFetchImage.size());
    // A refresh statement may return some of the columns: the others keep what the record holds.
    if (!ownRows && FRecordsCache->ExistingRecordAddress(row) && RecordNumber < FRecordCount)
        FRecordsCache->ReadRecord(row, image);
    // Every row written here starts out unmodified, even when earlier bytes were read back for a
    // refresh.
    image[0] = static_cast<char>(cusUnmodified);
    ReleaseRowBlobStreams(row, !ownRows);
    const bool trimChars = FOptions.Contains(poTrimCharFields);
    for (Integer i = 0; i < Query.FieldCount(); ++i) {
        Integer col = i;
        TDACXSQLVAR& var = Query.Fields(i);
        if (!ownRows) {
            // Columns the select lacks are skipped. If several select columns share the name, the
            // last one is used.
            col = -1;
            for (Integer c = 0; c < FFieldDescrList->Count(); ++c)
                if (FQSelect->Fields(c).Name() == var.Name()) col = c;
            if (col < 0) continue;
        }
        const TDACFieldDescr& d = FFieldDescrList->GetDescr(col);
        const XSQLVAR& v = *var.SqlVar();
        // A column counts as null only when it is nullable and its indicator is -1. A null
        // non-blob column keeps zeros, or on a refresh the bytes the record held before.
        const bool null = d.Nullable && v.sqlind && *v.sqlind == -1;
        image[1 + col] = null ? 1 : 0;
        // Null blob and array columns still copy their identifier bytes.
        if (null && d.SQLType != SQL_BLOB && d.SQLType != SQL_ARRAY) continue;
        char* dst = image + d.Offset;
        const char* src = v.sqldata;
        if (!src) continue;
        switch (d.SQLType) {
        case SQL_TYPE_DATE:
            // Example: server day 0 is stored as 678576.
            Store<Integer>(dst, Load<ISC_DATE>(src) + kDateOffset);
            break;
        case SQL_TYPE_TIME:
            // Division by 10 yields milliseconds, the same unit that the timestamp case adds to
            // days times 86400000.
            Store<Integer>(dst, static_cast<Integer>(Load<ISC_TIME>(src) / 10));
            break;
        case SQL_TIMESTAMP: {
            const auto ts = Load<ISC_TIMESTAMP>(src);
            // Example: date 0 and time 10000 give 678576 * 86400000 + 1000.
            const double ms = (static_cast<double>(ts.timestamp_date) + kDateOffset) * 86400000.0 +
                              static_cast<double>(ts.timestamp_time / 10);
            Store<double>(dst, ms);
            break;
        }
        case SQL_INT64:
            // A scale below -4 is kept as a double unless psSQLINT64ToBCD is set; otherwise the
            // raw 8 bytes are kept. DeliverInt64 reads back according to the same test.
            if (d.Scale < -4 && !FPrepareOptions.Contains(psSQLINT64ToBCD))
                Store<double>(dst, Scaled(Load<Int64>(src), d.Scale));
            else
                std::memcpy(dst, src, 8);
            break;
        case SQL_VARYING: {
            const auto length = static_cast<Integer>(Load<std::uint16_t>(src));
            // Text longer than the slot is cut to the slot size.
            const Integer n = std::min(length, d.Size);
            std::memcpy(dst, src + 2, static_cast<std::size_t>(n));
            std::memset(dst + n, 0, static_cast<std::size_t>(d.Size - n)); // a refreshed record held a longer text
            break;
        }
        case SQL_TEXT:
            std::memcpy(dst, src, static_cast<std::size_t>(d.Size));
            // Example: a CHAR of 10 holding "AB" plus eight blanks. With trimming it ends at byte
            // 2; without trimming, only the last blank becomes the terminator, leaving 9
            // characters.
            if (d.InStringSlot && d.Size > 0 && dst[d.Size - 1] == ' ') {
                // The slot keeps the text up to its first zero. Trimmed reads never show the padding, so
                // then it is not kept either (a UTF8 CHAR(10) pads to 40 bytes).
                Integer end = d.Size - 1;
                if (trimChars)
                    while (end > 0 && dst[end - 1] == ' ') --end;
                dst[end] = 0;
            }
            break;
        default:
            std::memcpy(dst, src, static_cast<std::size_t>(d.Size));
            break;
        }
    }
    // On a refresh the blob streams are brought up to date before the image is written.
    if (!ownRows) RefreshBlobStreams(Query, row, image);
    FRecordsCache->WriteRecord(row, image, true);
    // While the handler runs, GetFieldData is pointed at this freshly fetched record. The saved
    // values are restored on both the normal and the exceptional path.
    if (AfterFetchRecord) {
        bool stop = false;
        const Integer saved = FGetRecordNumber;
        const bool inside = FInGetRecord;
        FGetRecordNumber = RecordNumber;
        FInGetRecord = true;
        try {
            AfterFetchRecord(&Query, RecordNumber, stop);
        } catch (...) {
            // The row has left the statement and sits in the cache: it stays counted, as after a stop.
            FGetRecordNumber = saved;
            FInGetRecord = inside;
            ++FRecordCount;
            throw;
        }
        FGetRecordNumber = saved;
        FInGetRecord = inside;
        // Abort throws past the increment in FetchOneToCache, so the row is counted here instead,
        // as in the catch branch above.
        if (stop) {
            ++FRecordCount;
            Abort();
        }
    }
}

void TDACCustomDataSet::ReadRecordToBuffer(Integer RecordNumber, TRecordBuffer Buffer, bool FromLog) {
    // The whole buffer, calc area included, is zeroed. The record number is written to byte 0, and
    // the image is copied from the cache at RecordImageOffset.
    std::memset(Buffer, 0, static_cast<std::size_t>(FRecordBufferSize));
    Store<Integer>(Buffer, RecordNumber);
    FRecordsCache->ReadRecordEx(CacheRow(RecordNumber), Buffer + RecordImageOffset, FromLog);
}

void TDACCustomDataSet::FetchNext(TDACQuery& Query, Integer RecordNumber, TRecordBuffer Buffer) {
    // A negative record number only asks for the layout to be rebuilt; nothing is fetched.
    if (RecordNumber < 0) {
        BuildRecordLayout();
        return;
    }
    FetchRecordToCache(Query, RecordNumber);
    ReadRecordToBuffer(RecordNumber, Buffer);
}

bool TDACCustomDataSet::FetchOneToCache() {
    TDACQuery* q = FQCurrentSelect;
    // Each successful call adds one record, numbered with the count before the increment. It
    // returns false when the current select is missing or closed, at its end, or when Next fails.
    if (!q || !q->Open() || q->Eof()) return false;
    if (!q->Next()) return false;
    FetchRecordToCache(*q, FRecordCount);
    ++FRecordCount;
    return true;
}

void TDACCustomDataSet::FetchRows(Integer Count) {
    if (!FRecordsCache || !FQCurrentSelect->Open() || FQCurrentSelect->Eof()) return;
    // Fetching stops early once the statement has no more rows.
    TCursorGuard cursor(*this);
    for (Integer i = 0; i < Count; ++i)
        if (!FetchOneToCache()) break;
}

void TDACCustomDataSet::FetchAll() {
    if (!Active() || !FQSelect->Open() || FQSelect->Eof()) return;
    TCursorGuard cursor(*this);
    // Controls and scroll events are switched off during the full fetch; TRestore turns them back
    // on even if Last throws.
    DisableControls();
    DisableScrollEvents();
    struct TRestore {
        TDACCustomDataSet* d;
        ~TRestore() {
            d->EnableScrollEvents();
            d->EnableControls();
        }
    } restore{this};
    const TBookmark mark = Bookmark();
    Last();
    // A uni-directional dataset stays at the end when the record it was on has left the ring.
    if (!mark.empty() && BookmarkValid(mark)) GotoBookmark(mark);
}

// ---------------------------------------------------------------------------------------------------------
// Record buffers

TRecordBuffer TDACCustomDataSet::AllocRecordBuffer() {
    // At least RecordImageOffset bytes are allocated, so the header fits even before a layout
    // exists. The bytes start zeroed, and FreeRecordBuffer is the matching release.
    auto* buf = new Byte[static_cast<std::size_t>(std::max<Integer>(FRecordBufferSize, RecordImageOffset))]();
    return buf;
}

void TDACCustomDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
    delete[] Buffer;
    Buffer = nullptr;
}

void TDACCustomDataSet::InternalInitRecord(TRecordBuffer Buffer) {
    std::memset(Buffer, 0, static_cast<std::size_t>(FRecordBufferSize));
    // A new record starts with every column flagged null and status byte 0.
    for (Integer i = 0; i < FFieldDescrList->Count(); ++i) Buffer[RecordImageOffset + 1 + i] = 1;
}

TBookmarkFlag TDACCustomDataSet::GetBookmarkFlag(TRecordBuffer Buffer) const {
    return static_cast<TBookmarkFlag>(Buffer[4]);
}

void TDACCustomDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
    // When an inserted buffer is flagged EOF, it takes FRecordCount as its record number, placing
    // it after the last fetched record.
    if (Value == bfEOF && static_cast<TBookmarkFlag>(Buffer[4]) == bfInserted) Store<Integer>(Buffer, FRecordCount);
    Buffer[4] = static_cast<Byte>(Value);
}

Integer TDACCustomDataSet::BookmarkRecord(Integer Id) const {
    // Turns a bookmark id back into a record number. Uni-directional ids are the record number
    // plus 1; otherwise the cache maps its physical record number to a logical position.
    return FUniDirectional ? Id - 1 : FRecordsCache->LogicalPosition(Id);
}

void TDACCustomDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) const {
    if (!FRecordsCache) return;
    const Integer record = Load<Integer>(Buffer);
    // Writes 8 bytes: the id, then ActiveRecord. For example, uni-directional record 250 gives id
    // 251.
    Store<Integer>(Data, FUniDirectional ? record + 1 : FRecordsCache->PhysicalRecNo(CacheRow(record)));
    Store<Integer>(static_cast<char*>(Data) + 4, ActiveRecord());
}

void TDACCustomDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
    if (!FRecordsCache) return;
    // Only the first 4 bytes of the bookmark, the id, are read.
    Store<Integer>(Buffer, BookmarkRecord(Load<Integer>(Data)));
}

void TDACCustomDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
    FCurrentRecord = Load<Integer>(Buffer);
}

void TDACCustomDataSet::InternalGotoBookmark(const void* Bookmark) {
    if (FRecordsCache) FCurrentRecord = BookmarkRecord(Load<Integer>(Bookmark));
}

bool TDACCustomDataSet::BookmarkValid(const TBookmark& Bookmark) const {
    if (Bookmark.size() < 4 || !FRecordsCache) return false;
    const Integer id = Load<Integer>(Bookmark.data());
    // Example: with 100 chunks and 250 records fetched, id 150 (record 149) has left the ring,
    // while id 151 (record 150) is still valid.
    if (FUniDirectional) return id > 0 && id <= FRecordCount && !RecordLeftRing(id - 1);
    if (!FRecordsCache->RecordExists(id)) return false;
    return FRecordsCache->LogicalPosition(id) < FRecordCount;
}

Integer TDACCustomDataSet::CompareBookmarks(const TBookmark& A, const TBookmark& B) const {
    // Empty bookmarks sort after any non-empty one. Without a cache, the raw ids are compared.
    if (A.empty() && B.empty()) return 0;
    if (A.empty()) return 1;
    if (B.empty()) return -1;
    Integer a = Load<Integer>(A.data());
    Integer b = Load<Integer>(B.data());
    if (FRecordsCache) {
        a = BookmarkRecord(a);
        b = BookmarkRecord(b);
    }
    return a < b ? -1 : a > b ? 1 : 0;
}

Integer TDACCustomDataSet::GetRecordCount() const {
    // A uni-directional count never exceeds the ring size: 250 fetched with 100 chunks reports
    // 100. Otherwise deleted records are subtracted.
    if (FUniDirectional && FRecordCount >= FCacheModelOptions->BufferChunks())
        return FCacheModelOptions->BufferChunks();
    return FRecordCount - FDeletedRecords;
}

Integer TDACCustomDataSet::GetRecNo() const {
    // During filtering, RecNo is that of the record under test; otherwise it is the active
    // buffer's record number plus 1.
    if (State() == dsFilter) return FFilterRecord + 1;
    TRecordBuffer buf = ActiveBuffer();
    return buf ? Load<Integer>(buf) + 1 : 0;
}

void TDACCustomDataSet::ClearCalcFields(TRecordBuffer Buffer) {
    if (CalcFieldsSize() > 0) std::memset(Buffer + FCalcFieldsOffset, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

// ---------------------------------------------------------------------------------------------------------
// Navigation

void TDACCustomDataSet::InternalFirst() {
    // Position -1 lies before the first record, so the next gmNext reads record 0.
    FCurrentRecord = -1;
}

void TDACCustomDataSet::InternalLast() {
    // Fetches every remaining row and leaves the position one past the end, so gmPrior then reads
    // the last record.
    TCursorGuard cursor(*this);
    while (FetchOneToCache()) {
    }
    FCurrentRecord = FRecordCount;
}

bool TDACCustomDataSet::GetCurrentRecord(TRecordBuffer Buffer) {
    TRecordBuffer active = ActiveBuffer();
    // Only a buffer flagged bfCurrent has a record to copy, and FCurrentRecord is read only after
    // UpdateCursorPos.
    if (!active || GetBookmarkFlag(active) != bfCurrent) return false;
    UpdateCursorPos();
    ReadRecordToBuffer(FCurrentRecord, Buffer);
    return true;
}

bool TDACCustomDataSet::IsSequenced() const {
    // Sequenced only for a prepared, bidirectional select without a filter over fetched records.
    return FQSelect && FQSelect->Prepared() && !(Filtered() && FRecordCount > 0) && !FUniDirectional;
}

bool TDACCustomDataSet::RecordLeftRing(Integer RecordNumber) const {
    // True only in the ring, for records more than BufferChunks behind the count.
    return FUniDirectional && RecordNumber < FRecordCount - FCacheModelOptions->BufferChunks();
}

bool TDACCustomDataSet::RecordVisible(TRecordBuffer Buffer) {
    // The status byte at the start of the image must be one of the shown update types.
    if (!FUpdateRecordTypes.Contains(static_cast<TCachedUpdateStatus>(Buffer[RecordImageOffset]))) return false;
    if (!Filtered()) return true;
    if (!FFilterParser && !Filter().empty()) BuildFilter(Filter(), FilterOptions()); // dropped with a field it used
    if (!FFilterParser) return true;
    // Calc fields are filled first because the filter may use them. FFilterBuffer and
    // FFilterRecord point at the candidate so that field reads in dsFilter see it. TBack restores
    // both even when Evaluate throws.
    GetCalcFields(Buffer);
    TRecordBuffer saved = FFilterBuffer;
    const Integer savedRecord = FFilterRecord;
    FFilterBuffer = Buffer;
    FFilterRecord = Load<Integer>(Buffer);
    struct TBack {
        TDACCustomDataSet* d;
        TRecordBuffer b;
        Integer r;
        ~TBack() {
            d->FFilterBuffer = b;
            d->FFilterRecord = r;
        }
    } back{this, saved, savedRecord};
    TTempState state(*this, dsFilter);
    return FFilterParser->Evaluate();
}

TGetResult TDACCustomDataSet::GetRecordStandard(TRecordBuffer Buffer, TGetMode GetMode, TGetResult& Reached) {
    // Starts from the neighbour of the current record and keeps stepping in the same direction
    // past hidden records. It fetches more rows when it passes the count.
    Integer record = GetMode == gmNext ? FCurrentRecord + 1 : GetMode == gmPrior ? FCurrentRecord - 1 : FCurrentRecord;
    const Integer step = GetMode == gmPrior ? -1 : 1;
    struct TReading {
        Integer& r;
        ~TReading() { r = -1; }
    } reading{FGetRecordNumber};
    for (;;) {
        FGetRecordNumber = record;
        if (record < 0) {
            FCurrentRecord = -1;
            return GetMode == gmCurrent ? grError : grBOF;
        }
        if (RecordLeftRing(record)) {
            FCurrentRecord = -1;
            return grBOF;
        }
        if (record >= FRecordCount) {
            if (GetMode == gmCurrent) return grError;
            // No record to read before the row arrives; in the ring its cache row still holds an earlier one.
            FGetRecordNumber = -1;
            if (!FetchOneToCache()) {
                FCurrentRecord = FRecordCount;
                return grEOF;
            }
            // One row is fetched per pass until the wanted record exists or the statement ends.
            if (record >= FRecordCount) continue;
        }
        ReadRecordToBuffer(record, Buffer);
        FCurrentRecord = record;
        if (RecordVisible(Buffer)) return grOK;
        // gmCurrent never moves on to another record; a hidden current record is an error.
        if (GetMode == gmCurrent) return grError;
        Reached = GetMode == gmPrior ? grBOF : grEOF;
        record += step;
    }
}

TGetResult TDACCustomDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
    (void)DoCheck;
    // This is returned when OnGetRecordError leaves an action other than daFail or daAbort: grEOF
    // for next, grBOF for prior, grError for current.
    TGetResult reached = GetMode == gmNext ? grEOF : GetMode == gmPrior ? grBOF : grError;
    FInGetRecord = true;
    try {
        TGetResult r = GetRecordStandard(Buffer, GetMode, reached);
        FInGetRecord = false;
        return r;
    } catch (const EAbort&) {
        FInGetRecord = false;
        throw;
    } catch (const std::exception& e) {
        FInGetRecord = false;
        if (!OnGetRecordError) throw;
        TDataAction action = daFail;
        OnGetRecordError(this, e, action);
        if (action == daFail) throw;
        if (action == daAbort) Abort();
        return reached;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Field values

TRecordBuffer TDACCustomDataSet::FieldRecordBuffer() const {
    switch (State()) {
    case dsCalcFields:
        return CalcBuffer();
    case dsFilter:
        return FFilterBuffer;
    case dsOldValue:
        // The old-value record is used only while FReadingOldValue is set; otherwise the active
        // buffer serves.
        if (FReadingOldValue) return const_cast<Byte*>(FOldValueRecord.data());
        return ActiveBuffer();
    default:
        return ActiveBuffer();
    }
}

bool TDACCustomDataSet::GetFieldData(TField* Field, void* Buffer) {
    TRecordBuffer rec = FieldRecordBuffer();
    if (FInGetRecord && State() == dsBrowse && FRecordsCache) {
        // A handler inside GetRecord reads the record being read, not the active one.
        const Integer n = FGetRecordNumber;
        // A record not yet fetched, gone from the ring, or missing from the cache reads as null.
        // Otherwise it is copied to FTempRecord and read from there.
        if (n < 0 || RecordLeftRing(n) || !FRecordsCache->RecordExists(FRecordsCache->PhysicalRecNo(CacheRow(n))))
            return false;
        FTempRecord.assign(static_cast<std::size_t>(FRecordBufferSize), 0);
        ReadRecordToBuffer(n, FTempRecord.data());
        rec = FTempRecord.data();
    }
    if (!rec || !FRecordsCache || !Field) return false;
    if (Field->FieldKind() == fkCalculated || Field->FieldKind() == fkLookup) {
        // A calc slot is one assigned byte followed by the data; SetFieldData writes the same
        // form.
        const Byte* p = rec + FCalcFieldsOffset + Field->Offset();
        if (!p[0]) return false;
        if (Buffer) std::memcpy(Buffer, p + 1, static_cast<std::size_t>(Field->DataSize()));
        return true;
    }
    const Integer col = Field->FieldNo() - 1;
    if (col < 0 || col >= FFieldDescrList->Count()) return false;
    const Byte* image = rec + RecordImageOffset;
    // The status filter does not apply while old values are read.
    if (State() != dsOldValue && !FUpdateRecordTypes.Contains(static_cast<TCachedUpdateStatus>(image[0]))) return false;
    if (image[1 + col]) return false;
    // A null Buffer only asks whether the value is present.
    if (!Buffer) return true;
    const TDACFieldDescr& d = FFieldDescrList->GetDescr(col);
    const Byte* src = image + d.Offset;
    auto* dst = static_cast<char*>(Buffer);
    switch (d.SQLType) {
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        const double v = d.SQLType == SQL_FLOAT ? Load<float>(src) : Load<double>(src);
        if (WantsPlatformBcd(Field))
            StoreBcd(dst, v, std::max<Integer>(Field->Size(), 0));
        else
            Store<double>(dst, v);
        return true;
    }
    case SQL_LONG:
    case SQL_SHORT: {
        const Int64 v = d.SQLType == SQL_LONG ? Load<Integer>(src) : Load<SmallInt>(src);
        if (WantsPlatformBcd(Field)) {
            TBcd bcd;
            // Example: SQL_LONG 12345 with scale -2 becomes a BCD of 123.45, and a failed
            // conversion reads as null.
            if (!Int64ToBCD(-d.Scale, bcd, v)) return false;
            std::memcpy(dst, &bcd, sizeof bcd);
            return true;
        }
        if (d.Scale < 0 || Field->DataType() == ftFloat || Field->DataType() == ftBCD ||
            Field->DataType() == ftCurrency) {
            // Example: 12345 with scale -2 is delivered as the double 123.45.
            Store<double>(dst, Scaled(v, d.Scale));
            return true;
        }
        switch (Field->DataType()) {
        case ftSmallint:
        case ftWord:
            Store<SmallInt>(dst, static_cast<SmallInt>(v));
            return true;
        case ftLargeint:
            Store<Int64>(dst, v);
            return true;
        case ftBoolean:
            std::memcpy(dst, src, static_cast<std::size_t>(std::min(d.Size, Field->DataSize())));
            return true;
        default:
            Store<Integer>(dst, static_cast<Integer>(v));
            return true;
        }
    }
    case SQL_VARYING:
    case SQL_TEXT: {
        // A field narrower than the column raises client error 74 with the dataset and field
        // names.
        if (Field->Size() < d.Size) DACClientError(74, Name(), Field->FieldName());
        if (dynamic_cast<TDACGuidField*>(Field)) {
            std::memcpy(dst, src, static_cast<std::size_t>(std::min(d.Size, Field->DataSize())));
            return true;
        }
        // The text ends at its first zero or at the slot size. The destination receives d.Size + 1
        // bytes in all: with a size of 10, "AB" plus three blanks trimmed to 2 is followed by 9
        // zeros.
        auto length = static_cast<Integer>(::strnlen(reinterpret_cast<const char*>(src), d.Size));
        if (FOptions.Contains(poTrimCharFields))
            while (length > 0 && src[length - 1] == ' ') --length;
        std::memcpy(dst, src, static_cast<std::size_t>(length));
        std::memset(dst + length, 0, static_cast<std::size_t>(d.Size - length + 1));
        if (auto* s = dynamic_cast<TDACStringField*>(Field)) s->SetValueLength(length);
        return true;
    }
    case SQL_INT64:
        if (DeliverInt64(Field, d, src, dst)) return true;
        break;
    default:
        break;
    }
    // The stored bytes, never more than the field holds: a persistent field of the same group may be narrower
    // than the column (bytes over an array). Blob fields hold no data of their own and take the identifier.
    const Integer room = Field->IsBlob() || Field->DataSize() <= 0 ? d.Size : std::min(d.Size, Field->DataSize());
    std::memcpy(dst, src, static_cast<std::size_t>(room));
    return true;
}

bool TDACCustomDataSet::DeliverInt64(TField* Field, const TDACFieldDescr& Descr, const Byte* Source, char* Dest) {
    // A false result sends GetFieldData to its raw copy, which for a double-stored column copies
    // the double's 8 bytes.
    if (Descr.Scale < -4 && !FPrepareOptions.Contains(psSQLINT64ToBCD)) {
        // Stored as a double: the exact form is gone, so a BCD field takes the double it would take over DOUBLE.
        if (WantsPlatformBcd(Field)) {
            StoreBcd(Dest, Load<double>(Source), -Descr.Scale);
            return true;
        }
        return false;
    }
    const Int64 raw = Load<Int64>(Source);
    switch (Field->DataType()) {
    case ftFloat:
    case ftCurrency:
        // Example: 1234567 with scale -6 gives 1.234567.
        Store<double>(Dest, Scaled(raw, Descr.Scale));
        return true;
    case ftBCD:
        if (!WantsPlatformBcd(Field)) return false; // the dataset's own field keeps the raw 64-bit value
        {
            TBcd bcd;
            // A failed conversion falls back to the raw copy.
            if (!Int64ToBCD(-Descr.Scale, bcd, raw)) return false;
            std::memcpy(Dest, &bcd, sizeof bcd);
        }
        return true;
    default:
        return false;
    }
}

void TDACCustomDataSet::SetFieldData(TField* Field, const void* Buffer) {
    if (!Field) return;
    CheckActive();
    if (Field->FieldKind() == fkCalculated || Field->FieldKind() == fkLookup) {
        TRecordBuffer rec = FieldRecordBuffer();
        // Calc and lookup values can be written only while calculated fields are being computed.
        if (!rec || State() != dsCalcFields) DatabaseError(Format(dbmsg::FieldReadOnly, Field->DisplayName()), this);
        Byte* p = rec + FCalcFieldsOffset + Field->Offset();
        const auto size = static_cast<std::size_t>(Field->DataSize());
        // The assigned byte records whether a value was given, and the slot is zeroed before the
        // new data goes in.
        p[0] = Buffer ? 1 : 0;
        std::memset(p + 1, 0, size);
        if (Buffer && dynamic_cast<TDACStringField*>(Field)) {
            // The text and its terminator fit the slot.
            const auto length = ::strnlen(static_cast<const char*>(Buffer), size > 0 ? size - 1 : 0);
            std::memcpy(p + 1, Buffer, length);
        } else if (Buffer) {
            std::memcpy(p + 1, Buffer, size);
        }
        return;
    }
    // Data fields are written into the buffer that the current state selects.
    WriteDataField(Field, Buffer, FieldRecordBuffer());
}

void TDACCustomDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
    // Narrow text is UTF-8 on every connection; the platform's conversion keeps invalid bytes as escapes.
    TDataSet::DataConvert(Field, Source, Dest, ToNative);
}

} // namespace varenta
