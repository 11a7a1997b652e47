// TDACCustomDataSet: editing, posting, deleting, refreshing and cached updates.
#include <cmath>
#include <cstring>
#include <limits>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/statement/Array.h"
#include "dataaccess/core/statement/Query.h"
#include "dataaccess/core/util/Numbers.h"
#include "dataaccess/core/util/Strings.h"
#include "dataaccess/datasets/DataSet.h"
#include "dataaccess/datasets/DataSetGuards.h"
#include "dataaccess/datasets/GuidField.h"
#include "dataaccess/datasets/RecordsCache.h"
#include "dataaccess/datasets/TableInfo.h"
#include "platform/text.h"

using namespace plat;

namespace varenta {

namespace {

constexpr Integer kDateDelta = 693594; // a stored day number of 1899-12-30, day 0 of TDateTime
constexpr double kMsPerDay = 86400000.0;

using record::Load;
using record::Store;

TCachedUpdateStatus StatusOf(const Byte* Buffer) {
    // The first byte of the record image holds the record's cached-update status.
    return static_cast<TCachedUpdateStatus>(Buffer[TDACCustomDataSet::RecordImageOffset]);
}
void SetStatus(Byte* Buffer, TCachedUpdateStatus Status) {
    Buffer[TDACCustomDataSet::RecordImageOffset] = static_cast<Byte>(Status);
}

bool IsBlankText(const std::string& Text) {
    // Text made only of bytes up to 32 (spaces and control characters) counts as blank, and so
    // does empty text.
    for (char c : Text)
        if (static_cast<unsigned char>(c) > 32) return false;
    return true;
}

bool HasPrefix(const std::string& Upper, const char* Prefix) {
    // Requires more than 4 characters, so a parameter named exactly "OLD_" has no field name and
    // is not taken as prefixed.
    return Upper.size() > 4 && Upper.compare(0, 4, Prefix) == 0;
}

// An integer with Scale decimal places as exact decimal text ("-0.05").
std::string ScaledText(Int64 Value, Integer Scale) {
    // A scale of 0 or more appends zeros: 12 with scale 2 gives "1200".
    if (Scale >= 0) {
        std::string s = std::to_string(Value);
        for (Integer i = 0; i < Scale; ++i) s += '0';
        return s;
    }
    const bool negative = Value < 0;
    std::string digits = std::to_string(Value);
    if (negative) digits.erase(0, 1);
    const auto places = static_cast<std::size_t>(-Scale);
    // Leading zeros are added so there is one digit before the point. For example, -5 with scale
    // -2 gives "5", then "005", then "0.05", and finally "-0.05".
    if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
    digits.insert(digits.size() - places, 1, '.');
    return negative ? "-" + digits : digits;
}

// Releases a controls bracket on every path.
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Checks and the old version

void TDACCustomDataSet::CheckEditState() {
    CheckActive();
    // Edit needs CanEdit (error 46) and insert needs CanInsert (error 44); any other state is
    // error 42.
    switch (State()) {
    case dsEdit:
        if (!CanEdit()) DACClientError(46, ComponentPath(this));
        return;
    case dsInsert:
        if (!CanInsert()) DACClientError(44, ComponentPath(this));
        return;
    default:
        DACClientError(42, ComponentPath(this));
    }
}

void TDACCustomDataSet::SaveOldVersion(TRecordBuffer Buffer) {
    if (!Buffer || !FRecordsCache) return;
    // The buffer's first Integer is its record number, which CacheRow maps to a row in the cache.
    const Integer row = CacheRow(Load<Integer>(Buffer));
    const char* stored = FRecordsCache->ExistingRecordAddress(row);
    if (!stored) return;
    // The cache row's current version is saved as its old buffer. The OLD_ parameters in
    // SetQueryParams and the old values read from it later depend on this.
    FRecordsCache->SaveOldBuffer(row);
    FRecordsCache->SetLogMode(FCachedUpdates);
    // The log keeps the database's version until apply or cancel: a record already changed is not logged again.
    if (FCachedUpdates && static_cast<TCachedUpdateStatus>(stored[0]) == cusUnmodified) FRecordsCache->SaveToLog(row);
}

void TDACCustomDataSet::WriteRecordFromBuffer(Integer RecordNumber, TRecordBuffer Buffer) {
    FRecordsCache->WriteRecord(CacheRow(RecordNumber), Buffer + RecordImageOffset, false);
}

void TDACCustomDataSet::SnapshotArrayFields() {
    for (Integer i = 0; i < FieldCount(); ++i)
        if (auto* f = dynamic_cast<TDACArrayField*>(Fields()[i])) f->Snapshot();
}

void TDACCustomDataSet::HandlePostError(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action) {
    (void)DataSet;
    (void)E;
    (void)Action;
    // After a failed post, every array field returns to the snapshot taken when editing or
    // inserting began; the arguments are not used.
    for (Integer i = 0; i < FieldCount(); ++i)
        if (auto* f = dynamic_cast<TDACArrayField*>(Fields()[i])) f->Restore();
}

// ---------------------------------------------------------------------------------------------------------
// The framework's hooks

void TDACCustomDataSet::DoBeforeEdit() {
    SettleMasterScroll();
    // Abort ends the edit when CanEdit refuses. The old version is saved before the BeforeEdit
    // handler runs, and the dataset must still be open after it.
    if (!CanEdit()) Abort();
    SaveOldVersion(ActiveBuffer());
    TDataSet::DoBeforeEdit();
    CheckDataSetOpen("continue after BeforeEdit");
    // The snapshot gives HandlePostError something to restore array fields to.
    SnapshotArrayFields();
}

void TDACCustomDataSet::DoBeforeInsert() {
    if (!CanInsert()) Abort();
    TDataSet::DoBeforeInsert();
}

void TDACCustomDataSet::DoAfterInsert() {
    SnapshotArrayFields();
    TDataSet::DoAfterInsert();
}

void TDACCustomDataSet::DoBeforeDelete() {
    SettleMasterScroll();
    if (!CanDelete()) Abort();
    SaveOldVersion(ActiveBuffer());
    TDataSet::DoBeforeDelete();
    CheckDataSetOpen("continue after BeforeDelete");
}

void TDACCustomDataSet::DoAfterDelete() {
    // Without cached updates the deletion has already reached the database, so the master can be
    // refreshed at once.
    if (!FCachedUpdates && FDetailConditions.Contains(dcForceMasterRefresh)) RefreshMaster();
    TDataSet::DoAfterDelete();
}

void TDACCustomDataSet::DoBeforeCancel() {
    TDataSet::DoBeforeCancel();
    CheckDataSetOpen("continue after BeforeCancel");
}

void TDACCustomDataSet::DoBeforePost() {
    // The base BeforePost runs only in edit or insert state; the open check runs in every case.
    if (State() == dsEdit || State() == dsInsert) TDataSet::DoBeforePost();
    CheckDataSetOpen("continue after BeforePost");
}

// ---------------------------------------------------------------------------------------------------------
// Field writes

void TDACCustomDataSet::WriteDataField(TField* Field, const void* Buffer, TRecordBuffer Record) {
    CheckEditState();
    // FieldNo is 1-based, so column 0 is field 1. A field outside the descriptor list, or a call
    // without a record, writes nothing but still sends the change event.
    const Integer col = Field->FieldNo() - 1;
    if (col >= 0 && col < FFieldDescrList->Count() && Record) {
        const TDACFieldDescr& d = FFieldDescrList->GetDescr(col);
        Byte* image = Record + RecordImageOffset;
        auto* text = dynamic_cast<TDACStringField*>(Field);
        bool null = Buffer == nullptr;
        // Empty text on a field with EmptyStrToNull set is stored as null.
        if (!null && text && static_cast<const char*>(Buffer)[0] == 0 && text->EmptyStrToNull()) {
            null = true;
            // A NOT NULL column whose default is the empty string keeps the empty text.
            if (!d.Nullable && Database()) {
                TDACXSQLVAR& column = FQSelect->Fields(col);
                const std::string table = column.RelName();
                if (!table.empty()) {
                    TpDACFieldInfo* info = TableInfoCache().GetFieldInfo(Database(), table, column.SqlName(), false);
                    if (info && info->DefaultValue.empty() && info->DefaultValueEmptyString) null = false;
                }
            }
        }
        if (null) {
            image[1 + col] = 1;
            // Clearing a field is a change: without the mark the next move would cancel it.
            SetModified(true);
        } else {
            Byte* dst = image + d.Offset;
            // A boolean arrives as a SmallInt and is stored at the column's width: as an Integer
            // for 4 or more bytes, as a SmallInt for 2, and otherwise as one byte holding 0 or 1.
            if (dynamic_cast<TDACBooleanField*>(Field)) {
                const auto v = Load<SmallInt>(Buffer);
                if (d.Size >= 4)
                    Store<Integer>(dst, v);
                else if (d.Size == 2)
                    Store<SmallInt>(dst, v);
                else
                    dst[0] = static_cast<Byte>(v != 0);
            } else if (text && (d.SQLType == SQL_VARYING || d.SQLType == SQL_TEXT)) {
                const auto* src = static_cast<const char*>(Buffer);
                // The text length is bounded by the larger of the field and column sizes, then cut
                // to the column size, and the rest is zero-filled. For example, "abc" in a 10-byte
                // column becomes 3 bytes followed by 7 zeros.
                const auto room = static_cast<std::size_t>(std::max<Integer>(Field->DataSize(), d.Size));
                auto length = static_cast<Integer>(::strnlen(src, room));
                length = std::min(length, d.Size);
                std::memcpy(dst, src, static_cast<std::size_t>(length));
                std::memset(dst + length, 0, static_cast<std::size_t>(d.Size - length));
            } else {
                switch (d.SQLType) {
                case SQL_FLOAT:
                    Store<float>(dst, static_cast<float>(Load<double>(Buffer)));
                    break;
                case SQL_LONG:
                case SQL_SHORT:
                    if (d.Scale != 0) {
                        // Halves to even; a value past the column's integer range is refused, never wrapped.
                        const double v = std::nearbyint(Load<double>(Buffer) * std::pow(10.0, -d.Scale));
                        const double low = d.SQLType == SQL_LONG ? std::numeric_limits<Integer>::min()
                                                                 : std::numeric_limits<SmallInt>::min();
                        const double high = d.SQLType == SQL_LONG ? std::numeric_limits<Integer>::max()
                                                                  : std::numeric_limits<SmallInt>::max();
                        // Example: 0.125 at scale -2 gives exactly 12.5, which rounds to 12. In a
                        // SQL_SHORT column, 400.00 at scale -2 gives 40000, which is above 32767
                        // and raises error 33.
                        if (!(v >= low && v <= high)) DACClientError(33);
                        if (d.SQLType == SQL_LONG)
                            Store<Integer>(dst, static_cast<Integer>(v));
                        else
                            Store<SmallInt>(dst, static_cast<SmallInt>(v));
                    } else if (d.SQLType == SQL_LONG && Field->DataSize() == 2) {
                        // A 2-byte field value is widened into a 4-byte column.
                        Store<Integer>(dst, Load<SmallInt>(Buffer));
                    } else if (d.SQLType == SQL_SHORT && Field->DataSize() >= 4) {
                        const Integer v = Load<Integer>(Buffer);
                        // A 4-byte value going into a 2-byte column must fit: 40000 raises error
                        // 33.
                        if (v < std::numeric_limits<SmallInt>::min() || v > std::numeric_limits<SmallInt>::max())
                            DACClientError(33);
                        Store<SmallInt>(dst, static_cast<SmallInt>(v));
                    } else {
                        std::memcpy(dst, Buffer, static_cast<std::size_t>(d.Size));
                    }
                    break;
                case SQL_INT64:
                    // At scale -4 or above, or with psSQLINT64ToBCD, a Float or Currency value
                    // arrives as a double and is scaled and rounded like the 32-bit case, bounded
                    // by the Int64 range as doubles. Any other case copies 8 raw bytes.
                    if ((d.Scale >= -4 || FPrepareOptions.Contains(psSQLINT64ToBCD)) &&
                        (Field->DataType() == ftFloat || Field->DataType() == ftCurrency)) {
                        const double v = std::nearbyint(Load<double>(Buffer) * std::pow(10.0, -d.Scale));
                        if (!(v >= -9.2233720368547758e18 && v < 9.2233720368547758e18)) DACClientError(33);
                        Store<Int64>(dst, static_cast<Int64>(v));
                    } else {
                        std::memcpy(dst, Buffer, 8);
                    }
                    break;
                default:
                    std::memcpy(dst, Buffer, static_cast<std::size_t>(d.Size));
                    break;
                }
            }
            image[1 + col] = 0;
            // Only the first write to an unmodified record marks it inserted or modified and adds
            // one pending update; later writes do not count again.
            if (static_cast<TCachedUpdateStatus>(image[0]) == cusUnmodified) {
                image[0] = static_cast<Byte>(State() == dsInsert ? cusInserted : cusModified);
                ++FUpdatesPending;
            }
            SetModified(true);
        }
    }
    // The field-change event also follows a null write, but is never sent in the calc-fields,
    // filter or new-value states.
    if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
}

void TDACCustomDataSet::SetArrayValues(TField* Field, const Variant& Values) {
    CheckEditState();
    const Integer col = ColumnOf(Field);
    if (col < 0) return;
    // A null or empty value clears the field without touching the database.
    if (Values.IsNull() || Values.IsEmpty()) {
        Field->SetData(nullptr);
        return;
    }
    StartUpdateTransaction();
    // The array is written through the update transaction, or through the read transaction when
    // there is none; the ID that comes back becomes the field's value.
    TDACTransaction* tr = UpdateTransaction() ? UpdateTransaction() : Transaction();
    if (!tr) DACClientError(22, ComponentPath(this));
    tr->CheckInTransaction();
    TDACXSQLVAR& column = FQSelect->Fields(col);
    TpDACArray array(Database()->ClientLibrary(), &Database()->Handle(), &tr->Handle(), column.RelName(),
                     column.SqlName());
    const ISC_QUAD id = array.SetArrayValues(Values);
    Field->SetData(&id);
}

// ---------------------------------------------------------------------------------------------------------
// Posting

void TDACCustomDataSet::InternalAddRecord(const void* Buffer, bool Append) {
    if (!CanInsert()) DACClientError(44, ComponentPath(this));
    // Append first moves to the last record, then marks the buffer bfEOF so InternalPost places it
    // after all fetched records.
    if (Append && !FUniDirectional) InternalLast();
    TRecordBuffer buf = ActiveBuffer();
    // The caller's buffer is copied over the active one unless it is the active one.
    if (Buffer && buf && Buffer != buf) std::memcpy(buf, Buffer, static_cast<std::size_t>(FRecordBufferSize));
    if (Append) SetBookmarkFlag(buf, bfEOF);
    SetStatus(buf, cusInserted);
    InternalPost();
}

void TDACCustomDataSet::InternalPost() {
    CheckEditState();
    TDataSet::InternalPost();
    TCursorGuard cursor(*this);
    TRecordBuffer buf = ActiveBuffer();
    // Before the record is written or posted, each stream's ID and null flag are copied into the
    // image (action 0).
    if (FBlobFieldCount > 0) SaveBlobStreams(buf, 0);
    const bool ordered = FOrderFields.IsArray();
    Integer record = Load<Integer>(buf);
    if (State() == dsEdit) {
        FResortAfterPost = ordered && FOptions.Contains(poKeepSorting) && NeedResort();
        const TCachedUpdateStatus stored =
            static_cast<TCachedUpdateStatus>(FRecordsCache->ExistingRecordAddress(CacheRow(record))[0]);
        if (FCachedUpdates) {
            if (StatusOf(buf) == cusUnmodified) SetStatus(buf, cusModified);
            // An uninserted record that is edited again becomes inserted once more and leaves the
            // deleted count.
            if (StatusOf(buf) == cusUninserted) {
                SetStatus(buf, cusInserted);
                --FDeletedRecords;
            }
            WriteRecordFromBuffer(record, buf);
            FHasPendingUpdates = true;
        } else {
            PostRecord(record, buf);
            // Posted: nothing of it is pending any more.
            if (stored == cusUnmodified && StatusOf(buf) != cusUnmodified && FUpdatesPending > 0) --FUpdatesPending;
            WriteRecordFromBuffer(record, buf);
        }
    } else {
        FResortAfterPost = ordered && FOptions.Contains(poKeepSorting);
        const TBookmarkFlag flag = GetBookmarkFlag(buf);
        const Byte oldStatus = buf[RecordImageOffset];
        const Integer oldCurrent = FCurrentRecord;
        SetStatus(buf, cusInserted);
        // A record flagged bfEOF or bfBOF, or any record in a unidirectional dataset, gets number
        // FRecordCount, which places it at the end.
        if (flag == bfEOF || flag == bfBOF || FUniDirectional) {
            if (flag == bfEOF && !FUniDirectional) InternalLast();
            record = FRecordCount;
        }
        // The clamp keeps the number within 0..FRecordCount. That number is stored in the buffer
        // and becomes the current record.
        record = std::clamp<Integer>(record, 0, FRecordCount);
        Store<Integer>(buf, record);
        FCurrentRecord = record;
        const Integer row = CacheRow(record);
        // A unidirectional dataset writes the row in place. Otherwise a row is inserted into the
        // cache at that position before the record is written into it.
        if (FUniDirectional)
            FRecordsCache->WriteRecord(row, buf + RecordImageOffset, true);
        else {
            FRecordsCache->InsertRecord(row);
            WriteRecordFromBuffer(record, buf);
        }
        if (FCachedUpdates) {
            FHasPendingUpdates = true;
        } else {
            try {
                PostRecord(record, buf);
            } catch (...) {
                // The row opened for the record goes behind the fetched ones, where the next fetch overwrites it.
                if (!FUniDirectional && FRecordsCache->HighestId() > row)
                    FRecordsCache->MoveRecord(row, FRecordsCache->HighestId());
                // When the post fails, the buffer's status and the current record go back to their
                // earlier values and the exception propagates.
                buf[RecordImageOffset] = oldStatus;
                FCurrentRecord = oldCurrent;
                throw;
            }
            if (FUpdatesPending > 0) --FUpdatesPending;
        }
        ++FRecordCount;
    }
    // With cached updates the streams rewrite the image again. With poRefreshAfterPost they are
    // finalized with WriteLater set. In either case the cache row is rewritten with the final blob
    // IDs.
    if (FBlobFieldCount > 0) {
        if (FCachedUpdates)
            SaveBlobStreams(buf, 0);
        else if (FOptions.Contains(poRefreshAfterPost))
            SaveBlobStreams(buf, 1, true);
        WriteRecordFromBuffer(record, buf);
    }
    // Without a kept order the records are no longer known to be in order.
    if (ordered && !FOptions.Contains(poKeepSorting)) FOrderFields = Variant::Null();
}

void TDACCustomDataSet::Post() {
    FResortAfterPost = false;
    // The buffer row is taken before the base Post, because ResortRecord may move the record
    // afterwards.
    const Integer row = ActiveRecord();
    TDataSet::Post();
    FSkipResync = false;
    if (FResortAfterPost) {
        FResortAfterPost = false;
        ResortRecord();
        // The record stays on the buffer row it was edited on.
        RestoreActiveRow(row);
    }
}

void TDACCustomDataSet::InternalCancel() {
    const bool inserting = State() == dsInsert;
    TRecordBuffer buf = ActiveBuffer();
    // The buffer is read before the base cancel, and its status and record number are used after
    // it.
    TDataSet::InternalCancel();
    if (!buf) return;
    // Writes counted a change the cancel drops.
    const char* stored = inserting ? nullptr : FRecordsCache->ExistingRecordAddress(CacheRow(Load<Integer>(buf)));
    // A pending count was added when an insert became cusInserted, or when an edit changed a
    // record the cache still holds as unmodified; the cancel takes that one count back.
    const bool counted = inserting ? StatusOf(buf) == cusInserted
                                   : stored && static_cast<TCachedUpdateStatus>(stored[0]) == cusUnmodified &&
                                         StatusOf(buf) != cusUnmodified;
    if (counted && FUpdatesPending > 0) --FUpdatesPending;
    if (inserting) {
        const TBookmarkFlag flag = GetBookmarkFlag(buf);
        // Canceling an appended insert, or an insert into an empty dataset, moves FCurrentRecord
        // back by one, never below -1.
        if (flag == bfEOF || (flag == bfBOF && FRecordCount == 0)) --FCurrentRecord;
        if (FCurrentRecord < -1) FCurrentRecord = -1;
    }
    if (FBlobFieldCount > 0) {
        // The streams restore their previous bodies. An insert's streams are then freed, since the
        // record they belong to was never kept.
        SaveBlobStreams(buf, 2);
        if (inserting) FreeBlobStreams(buf);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Deleting

void TDACCustomDataSet::InternalDelete() {
    TCursorGuard cursor(*this);
    if (!CanDelete()) DACClientError(47, ComponentPath(this));
    TRecordBuffer buf = ActiveBuffer();
    const Integer record = Load<Integer>(buf);
    if (FCachedUpdates) {
        switch (StatusOf(buf)) {
        // A cached insert that is deleted becomes uninserted and takes back its pending count. An
        // unmodified record that is deleted adds one count.
        case cusInserted:
            SetStatus(buf, cusUninserted);
            if (FUpdatesPending > 0) --FUpdatesPending;
            break;
        case cusModified:
            // Already counted as a change.
            SetStatus(buf, cusDeleted);
            break;
        default:
            SetStatus(buf, cusDeleted);
            ++FUpdatesPending;
            break;
        }
        WriteRecordFromBuffer(record, buf);
    } else {
        DeleteRecordByQuery(FQDelete, buf);
    }
    // The deleted count grows in both modes, and FHasPendingUpdates follows the pending count.
    ++FDeletedRecords;
    FHasPendingUpdates = FUpdatesPending > 0;
}

void TDACCustomDataSet::DeleteRecordByQuery(TDACQuery* Query, TRecordBuffer Buffer) {
    StartUpdateTransaction();
    // Only the dataset's own delete statement is prepared here; any other statement is run as
    // given.
    if (Query == FQDelete) PrepareModifyQuery(2);
    SetQueryParams(Query, Buffer);
    Query->ExecQuery();
    // After the statement runs, the record is marked cusDeletedApplied and rewritten into the
    // cache. Without cached updates the update transaction may then auto-commit.
    SetStatus(Buffer, cusDeletedApplied);
    WriteRecordFromBuffer(Load<Integer>(Buffer), Buffer);
    if (!FCachedUpdates) AutoCommitUpdate();
}

void TDACCustomDataSet::DeleteFromCache() {
    CheckDataSetOpen(" do delete from cache ");
    TControlsGuard controls(*this);
    TRecordBuffer buf = ActiveBuffer();
    // Only a current record (not a BOF or EOF buffer) is removed, and only from the local data: no
    // statement is run.
    if (!buf || GetBookmarkFlag(buf) != bfCurrent) return;
    SetStatus(buf, cusDeletedApplied);
    ++FDeletedRecords;
    WriteRecordFromBuffer(Load<Integer>(buf), buf);
    InternalSetToRecord(buf);
    Resync({});
}

// ---------------------------------------------------------------------------------------------------------
// Transactions

void TDACCustomDataSet::StartUpdateTransaction() {
    // The update transaction is started only when poStartTransaction is set and the transaction is
    // inactive.
    if (!FOptions.Contains(poStartTransaction)) return;
    TDACTransaction* tr = UpdateTransaction();
    if (tr && !tr->Active()) tr->StartTransaction();
}

void TDACCustomDataSet::AutoCommitUpdate() {
    TDACTransaction* tr = UpdateTransaction();
    if (!FAutoCommit || !tr || !tr->Active()) return;
    // A separate update transaction whose timeout action is TACommit is committed outright.
    // Otherwise CommitRetaining keeps the transaction open.
    if (tr != Transaction() && tr->TimeoutAction() == TACommit)
        tr->Commit();
    else
        tr->CommitRetaining();
}

void TDACCustomDataSet::CheckUpdateTransaction() {
    if (!UpdateTransaction()) DACClientError(22, ComponentPath(this));
    UpdateTransaction()->CheckInTransaction();
}

// ---------------------------------------------------------------------------------------------------------
// Statement parameters

void TDACCustomDataSet::SetQueryParams(TDACQuery* Query, TRecordBuffer Buffer) {
    if (!Buffer) DACClientError(49);
    if (!Query) return;
    TDataSet* master = DataSource() ? DataSource()->DataSet() : nullptr;
    const bool own = Query == FQSelect;
    std::vector<Byte> old;
    TDACXSQLDA& params = Query->Params();
    for (Integer i = 0; i < params.Count(); ++i) {
        TDACXSQLVAR& p = params.Vars(i);
        const std::string name = p.Name();
        const std::string upper = AnsiUpperCase(name);
        TRecordBuffer source = Buffer;
        std::string fieldName = name;
        // OLD_X reads field X from a copy of the buffer whose image is replaced by the cache's old
        // buffer; the copy is made at most once per call. NEW_X reads X from the buffer. MAS_X
        // only takes the master field X and skips the rest.
        if (HasPrefix(upper, "OLD_")) {
            fieldName = name.substr(4);
            if (old.empty()) {
                old.assign(static_cast<std::size_t>(FRecordBufferSize), 0);
                std::memcpy(old.data(), Buffer, static_cast<std::size_t>(FRecordBufferSize));
                const Integer row = CacheRow(Load<Integer>(Buffer));
                // The cache's old image is used only when the cache holds the row and the record
                // is within the fetched range; otherwise OLD_ values equal the current ones.
                if (FRecordsCache->ExistingRecordAddress(row) && Load<Integer>(Buffer) < FRecordCount)
                    std::memcpy(old.data() + RecordImageOffset, FRecordsCache->OldBuffer(row),
                                static_cast<std::size_t>(FRecordsCache->BufferSize()));
            }
            source = old.data();
        } else if (HasPrefix(upper, "NEW_")) {
            fieldName = name.substr(4);
        } else if (HasPrefix(upper, "MAS_")) {
            if (master)
                if (TField* f = master->FindField(name.substr(4))) p.SetAsVariant(f->Value());
            continue;
        }
        Integer col = -1;
        // The column comes from a data field with a valid FieldNo, or else from a select column
        // whose name matches case-insensitively.
        TField* field = FindField(fieldName);
        if (field && field->FieldKind() == fkData && field->FieldNo() >= 1 &&
            field->FieldNo() <= FFieldDescrList->Count())
            col = field->FieldNo() - 1;
        else
            for (Integer c = 0; c < FFieldDescrList->Count() && col < 0; ++c)
                if (SameText(FQSelect->Fields(c).Name(), fieldName)) col = c;
        // For any other statement, a name with no column falls back to the select's parameter of
        // the same name. The refresh statement with a master always prefers the select's
        // parameter.
        if (!own && (col < 0 || (Query == FQRefresh && master))) {
            if (TDACXSQLVAR* sp = FQSelect->FindParam(name)) {
                if (sp->IsNull())
                    p.SetIsNull(true);
                else
                    p.SetAsVariant(sp->AsVariant());
                continue;
            }
        }
        if (col < 0) continue;
        const TDACFieldDescr& d = FFieldDescrList->GetDescr(col);
        // A blob taken from the current buffer has its field's stream finalized first (action 1),
        // so the image holds the ID of the blob just written.
        if (d.SQLType == SQL_BLOB && source == Buffer && FBlobFieldCount > 0 && field)
            SaveBlobStreams(Buffer, 1, false, false, field);
        const Byte* image = source + RecordImageOffset;
        if (image[1 + col]) {
            p.SetIsNull(true);
            continue;
        }
        const Byte* v = image + d.Offset;
        switch (d.SQLType) {
        case SQL_VARYING:
        case SQL_TEXT:
            // A GUID field passes the full column width, while other text stops at the first zero
            // byte.
            if (field && dynamic_cast<TDACGuidField*>(field))
                p.SetAsString(std::string(reinterpret_cast<const char*>(v), static_cast<std::size_t>(d.Size)));
            else
                p.SetAsString(
                    std::string(reinterpret_cast<const char*>(v), ::strnlen(reinterpret_cast<const char*>(v), d.Size)));
            break;
        case SQL_SHORT:
        case SQL_LONG: {
            // A scaled integer goes as exact decimal text: 1234 at scale -2 is sent as "12.34".
            const Int64 n = d.SQLType == SQL_LONG ? Load<Integer>(v) : Load<SmallInt>(v);
            if (d.Scale == 0)
                p.SetAsInt64(n);
            else
                p.SetAsString(ScaledText(n, d.Scale));
            break;
        }
        case SQL_INT64:
            // Below scale -4 without psSQLINT64ToBCD, the 8 stored bytes are read as a double.
            if (d.Scale < -4 && !FPrepareOptions.Contains(psSQLINT64ToBCD))
                p.SetAsDouble(Load<double>(v));
            else if (d.Scale == 0)
                p.SetAsInt64(Load<Int64>(v));
            else
                p.SetAsString(ScaledText(Load<Int64>(v), d.Scale));
            break;
        case SQL_FLOAT:
            p.SetAsDouble(Load<float>(v));
            break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            p.SetAsDouble(Load<double>(v));
            break;
        case SQL_TYPE_DATE:
            // Subtracting kDateDelta gives the TDateTime day: a stored 693595 becomes 1.0.
            p.SetAsDate(static_cast<double>(Load<Integer>(v) - kDateDelta));
            break;
        case SQL_TYPE_TIME:
            // The stored value divided by kMsPerDay gives a fraction of a day: 43200000 becomes
            // 0.5.
            p.SetAsTime(Load<Integer>(v) / kMsPerDay);
            break;
        case SQL_TIMESTAMP: {
            const double ms = Load<double>(v);
            TTimeStamp ts;
            // The stored milliseconds split into whole days and the remainder: 2 × 86400000 +
            // 3600000 gives Date 2 and Time 3600000.
            ts.Date = static_cast<Integer>(std::floor(ms / kMsPerDay));
            ts.Time = static_cast<Integer>(ms - ts.Date * kMsPerDay);
            p.SetAsTimeStamp(ts);
            break;
        }
        case SQL_BLOB:
        case SQL_ARRAY:
        case SQL_QUAD:
            p.SetAsQuad(Load<ISC_QUAD>(v));
            break;
        case 32764: // BOOLEAN
            p.SetAsBoolean(v[0] != 0);
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Refreshing

bool TDACCustomDataSet::ExecRefreshQuery(TDACQuery* Query, TRecordBuffer Buffer) {
    TCursorGuard cursor(*this);
    // A missing, blank or inactive statement refreshes nothing; this raises error 48 only when the
    // open dataset has records.
    if (!Query || IsBlankText(Query->SQL().Text()) || !Active()) {
        if (Active() && GetRecordCount() > 0) DACClientError(48, ComponentPath(this));
        return false;
    }
    if (Query == FQRefresh) PrepareModifyQuery(3);
    if (FOptions.Contains(poStartTransaction) && Query->Transaction() && !Query->Transaction()->Active())
        Query->Transaction()->StartTransaction();
    if (!FCachedUpdates) SaveOldVersion(Buffer);
    // A statement that is not already open gets its parameters from the buffer and runs. TCloser
    // closes the statement on every way out of the method.
    if (!Query->Open()) {
        SetQueryParams(Query, Buffer);
        Query->ExecQuery();
    }
    struct TCloser {
        TDACQuery* q;
        ~TCloser() {
            if (q->Open()) q->Close();
        }
    } closer{Query};
    const Integer record = Load<Integer>(Buffer);
    const bool procedure = Query->SQLType() == isc_info_sql_stmt_exec_procedure;
    bool row = procedure;
    // A procedure call always counts as returning a row. A select has a row when its first record
    // is available.
    if (!procedure && Query->Open()) row = Query->GoToFirstRecordOnExecute() ? !Query->Eof() : Query->Next() != nullptr;
    if (!row) {
        // With no row and poRefreshDeletedRecord set, the record is treated as deleted elsewhere:
        // it is marked cusDeletedApplied and counted as deleted.
        if (FOptions.Contains(poRefreshDeletedRecord)) {
            SetStatus(Buffer, cusDeletedApplied);
            ++FDeletedRecords;
            WriteRecordFromBuffer(record, Buffer);
            DoAfterRefresh();
        }
        return false;
    }
    const Byte status = Buffer[RecordImageOffset];
    // The fetched values replace the buffer's contents.
    FetchNext(*Query, record, Buffer);
    // The record keeps its place in the cached changes.
    if (Buffer[RecordImageOffset] != status) {
        Buffer[RecordImageOffset] = status;
        WriteRecordFromBuffer(record, Buffer);
    }
    return true;
}

void TDACCustomDataSet::RefreshRecord(TDACQuery* Query, TRecordBuffer Buffer) {
    const bool got = ExecRefreshQuery(Query, Buffer);
    // The record is resorted only for the active buffer, in browse state, under a kept order; the
    // current record then follows the moved buffer.
    if (got && Buffer == ActiveBuffer() && FOrderFields.IsArray() && FOptions.Contains(poKeepSorting) &&
        State() == dsBrowse) {
        ResortRecord();
        if (ActiveBuffer()) FCurrentRecord = Load<Integer>(ActiveBuffer());
    }
    if (State() != dsEdit && State() != dsInsert && FDetailConditions.Contains(dcForceMasterRefresh)) RefreshMaster();
}

void TDACCustomDataSet::InternalRefresh() {
    TDataSet::InternalRefresh();
    // With no records there is nothing to refresh.
    if (GetRecordCount() == 0) return;
    RefreshRecord(FQRefresh, ActiveBuffer());
}

// ---------------------------------------------------------------------------------------------------------
// Cached updates

void TDACCustomDataSet::CancelUpdates() {
    TControlsGuard controls(*this);
    if (State() == dsEdit || State() == dsInsert) Cancel();
    // Edits in progress are canceled first. The loop then covers only the fetched records.
    if (FCachedUpdates && (FUpdatesPending > 0 || FHasPendingUpdates) && FRecordsCache) {
        std::vector<Byte> logged(static_cast<std::size_t>(FRecordsCache->BufferSize()), 0);
        for (Integer r = 0; r < FRecordCount; ++r) {
            const Integer row = CacheRow(r);
            char* stored = FRecordsCache->ExistingRecordAddress(row);
            if (!stored) continue;
            switch (static_cast<TCachedUpdateStatus>(stored[0])) {
            case cusModified:
            case cusDeleted: {
                const bool deleted = static_cast<TCachedUpdateStatus>(stored[0]) == cusDeleted;
                // The logged version is the database's; without one only the status goes back.
                FRecordsCache->ReadRecordEx(row, logged.data(), true);
                logged[0] = static_cast<Byte>(cusUnmodified);
                FRecordsCache->WriteRecord(row, logged.data(), false);
                // A restored deletion leaves the deleted count.
                if (deleted) --FDeletedRecords;
                break;
            }
            case cusInserted:
                // Inserts become uninserted in place and are counted as deleted, so they leave the
                // view while keeping their cache rows.
                stored[0] = static_cast<char>(cusUninserted);
                ++FDeletedRecords;
                break;
            default:
                break;
            }
        }
        // All pending counts and the change log are cleared, and an open dataset goes back to its
        // first record.
        FUpdatesPending = 0;
        FHasPendingUpdates = false;
        FRecordsCache->ClearLog();
        if (Active()) First();
    }
}

TUpdateStatus TDACCustomDataSet::UpdateStatus() const {
    TRecordBuffer buf = ActiveBuffer();
    // An inactive or empty dataset, or one with no active buffer, reports unmodified.
    if (!Active() || !buf || IsEmpty()) return usUnmodified;
    switch (StatusOf(buf)) {
    case cusModified:
        return usModified;
    case cusInserted:
        return usInserted;
    case cusDeleted:
    // All three deleted statuses report usDeleted.
    case cusUninserted:
    case cusDeletedApplied:
        return usDeleted;
    default:
        return usUnmodified;
    }
}

} // namespace varenta
