/*
 * Backs a TDataSet with rows held in memory, so tests can drive the dataset machinery and watch
 * what it does. Each row keeps an id, a packed byte image of its column values and its blobs.
 * Record buffers copy that image behind a five-byte header holding the id and the bookmark flag,
 * with calculated fields placed after the columns. cursor_ runs from -1 (before the first row) to
 * the row count (after the last); navigation, posting and deletion move it, and the header id ties
 * each buffer back to its row. Tests can inject faults into reads, posts and opens, and while
 * recording is on the class logs calls, data events and field reads by name.
 */
#include "tests/support/mem_dataset.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/convert.h"
#include "platform/text.h"

using namespace plat;

namespace vtest {

namespace {

// Each record buffer begins with the row id in these four bytes, which also serve as its bookmark;
// the bookmark flag byte follows, and column data starts at HeaderSize.
constexpr Integer IdSize = 4;
constexpr Integer FlagOffset = 4;
constexpr Integer HeaderSize = 5;

// Bytes a column's value takes in a row, not counting the null-flag byte in front of it. Strings
// get one byte more than their size so that a full value still ends in a zero; a 20-character
// string takes 21. Types not listed get 0, so they hold only a null flag.
Integer NativeSize(TFieldType Type, Integer Size) {
    switch (Type) {
    case ftString:
    case ftGuid:
    case ftWideString:
        return Size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
        return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
        return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
        return 8;
    case ftBCD:
        return static_cast<Integer>(sizeof(TBcd));
    case ftBytes:
        return Size;
    case ftVarBytes:
        return Size + 2;
    default:
        return 0;
    }
}

// Names written into the log; a value outside the listed cases gives "?".
const char* ModeName(TGetMode Mode) {
    switch (Mode) {
    case gmCurrent:
        return "gmCurrent";
    case gmNext:
        return "gmNext";
    case gmPrior:
        return "gmPrior";
    }
    return "?";
}

const char* ResultName(TGetResult Result) {
    switch (Result) {
    case grOK:
        return "grOK";
    case grBOF:
        return "grBOF";
    case grEOF:
        return "grEOF";
    case grError:
        return "grError";
    }
    return "?";
}

const char* EventName(TDataEvent Event) {
    switch (Event) {
    case deFieldChange:
        return "deFieldChange";
    case deRecordChange:
        return "deRecordChange";
    case deDataSetChange:
        return "deDataSetChange";
    case deDataSetScroll:
        return "deDataSetScroll";
    case deLayoutChange:
        return "deLayoutChange";
    case deUpdateRecord:
        return "deUpdateRecord";
    case deUpdateState:
        return "deUpdateState";
    case deCheckBrowseMode:
        return "deCheckBrowseMode";
    }
    return "?";
}

// Column slots start at odd offsets because the header is five bytes, so values are copied byte by
// byte through memcpy instead of through typed pointers that would touch misaligned memory.
template <class T> void Put(char* Dst, T Value) {
    std::memcpy(Dst, &Value, sizeof Value);
}

// Reads a T from a place that may be misaligned, as Put writes it.
template <class T> T Get(const char* Src) {
    T v{};
    std::memcpy(&v, Src, sizeof v);
    return v;
}

} // namespace

// A memory stream over one blob value; written back when it goes, while the record is edited.
class TMemDataSet::BlobStream : public TMemoryStream {
public:
    BlobStream(TMemDataSet& DataSet, TField* Field, Integer Column, TBlobStreamMode Mode)
        : dataSet_(DataSet), field_(Field), column_(Column), write_(Mode != bmRead) {}
    // Only streams opened for writing write back, and only while the dataset is in edit or insert;
    // otherwise the bytes are dropped. The value lands in editBlobs_, which InternalPost later
    // moves into the row, and the field and the dataset are marked modified before a field-change
    // event is sent.
    ~BlobStream() override {
        if (!write_) return;
        CallHandled([this] {
            TDataSetState s = dataSet_.State();
            if (s != dsEdit && s != dsInsert) return;
            dataSet_.editBlobs_[column_] = std::string(Bytes());
            if (auto* blob = dynamic_cast<TBlobField*>(field_)) blob->SetModified(true);
            dataSet_.SetModified(true);
            dataSet_.DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field_));
        });
    }

private:
    TMemDataSet& dataSet_;
    TField* field_;
    Integer column_;
    bool write_;
};

TMemDataSet::TMemDataSet(TComponent* AOwner) : TDataSet(AOwner), log_(std::make_shared<std::vector<std::string>>()) {}

// The close runs here, in the derived destructor, so that any virtual calls it makes still reach
// this class's overrides and its live members.
TMemDataSet::~TMemDataSet() {
    Destroying();
    CloseOnDestroy();
}

// Only allowed while inactive. A zero size gets a default: 20 for strings, 38 for GUIDs, 16 for
// byte columns. All offsets are recomputed and existing rows are padded with zero bytes, so the
// new column reads as null in them. Example: an Integer column, then a 20-character string, gives
// offsets 0 and 5 and a columnSize_ of 5 + 22 = 27. FieldDefs are cleared so that they are rebuilt
// from the columns.
void TMemDataSet::AddColumn(const std::string& Name, TFieldType Type, Integer Size, bool Required) {
    CheckInactive();
    if (Size == 0) {
        if (Type == ftString || Type == ftWideString) Size = 20;
        if (Type == ftGuid) Size = 38;
        if (Type == ftBytes || Type == ftVarBytes) Size = 16;
    }
    columns_.push_back({Name, Type, Size, Required, 0, NativeSize(Type, Size)});
    Integer offset = 0;
    for (Column& c : columns_) {
        c.Offset = offset;
        offset += 1 + c.DataSize;
    }
    columnSize_ = offset;
    for (Row& r : rows_) {
        r.Data.resize(static_cast<std::size_t>(columnSize_), '\0');
    }
    FieldDefs().Clear();
}

// Values are matched to columns by position. Extra values are ignored, and missing, null or empty
// values leave their column null. Ids come from nextId_, which is only ever incremented, so an id
// is not reused.
Integer TMemDataSet::AppendRow(const std::vector<Variant>& Values) {
    Row r;
    r.Id = nextId_++;
    r.Data.assign(static_cast<std::size_t>(columnSize_), '\0');
    for (std::size_t i = 0; i < columns_.size() && i < Values.size(); ++i) {
        const Variant& v = Values[i];
        if (v.IsNull() || v.IsEmpty()) continue;
        variantToNative(columns_[i], v, r);
    }
    rows_.push_back(std::move(r));
    return rows_.back().Id;
}

void TMemDataSet::AppendRows(Integer Count) {
    // Written straight into the native form: tests append a million rows.
    rows_.reserve(rows_.size() + static_cast<std::size_t>(Count));
    // Each column gets a value derived from the row id. Row 7 gives 7 in integer columns, 7.5 in
    // float and currency columns and "R7" in string columns; any other type stays null. Strings
    // are cut to DataSize-1 bytes so that a zero still ends them.
    for (Integer n = 0; n < Count; ++n) {
        Row r;
        r.Id = nextId_++;
        r.Data.assign(static_cast<std::size_t>(columnSize_), '\0');
        for (const Column& c : columns_) {
            char* p = r.Data.data() + c.Offset;
            char* d = p + 1;
            *p = 1;
            switch (c.Type) {
            case ftSmallint:
                Put(d, static_cast<SmallInt>(r.Id));
                break;
            case ftWord:
                Put(d, static_cast<Word>(r.Id));
                break;
            case ftInteger:
            case ftAutoInc:
                Put(d, r.Id);
                break;
            case ftLargeint:
                Put(d, Int64{r.Id});
                break;
            case ftFloat:
            case ftCurrency:
                Put(d, r.Id + 0.5);
                break;
            case ftString:
            case ftWideString: {
                std::string s = "R" + IntToStr(r.Id);
                std::memcpy(d, s.data(), std::min<std::size_t>(s.size(), static_cast<std::size_t>(c.DataSize - 1)));
                break;
            }
            default:
                *p = 0;
                break;
            }
        }
        rows_.push_back(std::move(r));
    }
}

// Writes one value into its column slot. The null flag is set only after the switch, so a type
// that takes an early return stays null. Blob values go to the row's blob store and leave the flag
// byte untouched.
void TMemDataSet::variantToNative(const Column& C, const Variant& V, Row& R) const {
    char* p = R.Data.data() + C.Offset;
    char* d = p + 1;
    switch (C.Type) {
    case ftString:
    case ftGuid:
    case ftWideString: {
        std::string s = V.AsString();
        std::size_t len = std::min<std::size_t>(s.size(), static_cast<std::size_t>(C.DataSize - 1));
        // Wide strings are held as UTF-8. When one must be cut, the cut backs off over
        // continuation bytes (10xxxxxx) so that no character is split. Example: "aé" is the bytes
        // 61 C3 A9; with 2 bytes of room, len is 2 and points at A9, a continuation byte, so len
        // drops to 1 and only "a" is stored.
        if (C.Type == ftWideString && len < s.size())
            while (len > 0 && (static_cast<unsigned char>(s[len]) & 0xC0) == 0x80) --len;
        std::memcpy(d, s.data(), len);
        break;
    }
    case ftSmallint:
        Put(d, static_cast<SmallInt>(V.AsInteger()));
        break;
    case ftWord:
        Put(d, static_cast<Word>(V.AsInteger()));
        break;
    case ftBoolean:
        Put(d, static_cast<SmallInt>(V.AsBoolean() ? 1 : 0));
        break;
    case ftInteger:
    case ftAutoInc:
        Put(d, V.AsInteger());
        break;
    case ftLargeint:
        Put(d, V.AsInt64());
        break;
    case ftFloat:
    case ftCurrency:
        Put(d, V.AsDouble());
        break;
    case ftBCD: {
        TBcd bcd;
        CurrToBCD(V.AsCurrency(), bcd);
        Put(d, bcd);
        break;
    }
    case ftDate:
        // Date and time columns each keep only one half of the timestamp, as a 4-byte integer.
        Put(d, DateTimeToTimeStamp(V.AsDateTime()).Date);
        break;
    case ftTime:
        Put(d, DateTimeToTimeStamp(V.AsDateTime()).Time);
        break;
    case ftDateTime:
        // Date-times are stored as milliseconds held in a double.
        Put(d, static_cast<double>(TimeStampToMSecs(DateTimeToTimeStamp(V.AsDateTime()))));
        break;
    case ftBytes: {
        std::string s = V.AsString();
        std::memcpy(d, s.data(), std::min<std::size_t>(s.size(), static_cast<std::size_t>(C.DataSize)));
        break;
    }
    default:
        if (IsBlobType(C.Type)) {
            // The blob index is the column's position, taken from its address inside columns_, so
            // C must be an element of columns_.
            R.Blob(static_cast<std::size_t>(&C - columns_.data())) = V.AsString();
            return;
        }
        return;
    }
    *p = 1;
}

// Reverses variantToNative; Native points at the column's flag byte. Blobs are read from the row
// instead, and an empty blob reads as null.
Variant TMemDataSet::nativeToVariant(const Column& C, const char* Native, const Row& R) const {
    if (IsBlobType(C.Type)) {
        std::string_view b = R.BlobOf(static_cast<std::size_t>(&C - columns_.data()));
        return b.empty() ? Variant::Null() : Variant(b);
    }
    if (!Native[0]) return Variant::Null();
    const char* d = Native + 1;
    switch (C.Type) {
    case ftString:
    case ftGuid:
        // strnlen bounds the read at DataSize, so the zero written after the text ends the string.
        return Variant(std::string(d, strnlen(d, static_cast<std::size_t>(C.DataSize))));
    case ftWideString:
        return Variant(UTF8Decode(std::string(d, strnlen(d, static_cast<std::size_t>(C.DataSize)))));
    case ftSmallint:
        return Variant(Get<SmallInt>(d));
    case ftWord:
        return Variant(Get<Word>(d));
    case ftBoolean:
        return Variant(Get<SmallInt>(d) != 0);
    case ftInteger:
    case ftAutoInc:
        return Variant(Get<Integer>(d));
    case ftLargeint:
        return Variant(Get<Int64>(d));
    case ftFloat:
        return Variant(Get<double>(d));
    case ftCurrency:
        return Variant(Currency::FromDouble(Get<double>(d)));
    case ftBCD:
        return Variant(BCDToCurr(Get<TBcd>(d)));
    case ftDate:
        // The stored half is rebuilt into a full timestamp by pairing it with a fixed other half.
        return Variant::FromDate(TimeStampToDateTime({0, Get<Integer>(d)}));
    case ftTime:
        return Variant::FromDate(TimeStampToDateTime({Get<Integer>(d), DateDelta}));
    case ftDateTime:
        return Variant::FromDate(TimeStampToDateTime(MSecsToTimeStamp(static_cast<Comp>(Get<double>(d)))));
    default:
        // Any other type, ftBytes for one, comes back as the whole raw slot.
        return Variant(std::string(d, static_cast<std::size_t>(C.DataSize)));
    }
}

// Ids of the rows not marked removed, in storage order; the filter is not applied.
std::vector<Integer> TMemDataSet::Rows() const {
    std::vector<Integer> ids;
    for (const Row& r : rows_)
        if (!r.Removed) ids.push_back(r.Id);
    return ids;
}

// Returns null for an unknown id, an unknown column and a null value alike. Column names are
// matched without regard to case.
Variant TMemDataSet::RowValue(Integer Id, std::string_view ColumnName) const {
    Integer i = indexOf(Id);
    if (i < 0) return Variant::Null();
    for (const Column& c : columns_)
        if (SameText(c.Name, ColumnName)) return nativeToVariant(c, rows_[i].Data.data() + c.Offset, rows_[i]);
    return Variant::Null();
}

// One entry per buffered record: the row id for buffers flagged bfCurrent, and 0 for BOF, EOF or
// inserted buffers.
std::vector<Integer> TMemDataSet::RingIds() const {
    std::vector<Integer> ids;
    for (Integer i = 0; i < BufferedRecordCount(); ++i) {
        TRecordBuffer b = Buffers(i);
        ids.push_back(GetBookmarkFlag(b) == bfCurrent ? bufferId(b) : 0);
    }
    return ids;
}

// Resets everything that recording gathers, including both call counters.
void TMemDataSet::ClearLog() {
    log_->clear();
    events_.clear();
    reads_.clear();
    calcCalls_ = 0;
    findFieldCalls_ = 0;
}

// Adds up every name that matches without regard to case, because reads_ is keyed by the exact
// field name.
Integer TMemDataSet::FieldDataReads(std::string_view FieldName) const {
    Integer n = 0;
    for (const auto& [name, count] : reads_)
        if (SameText(name, FieldName)) n += count;
    return n;
}

// Throws the chosen fault; the final throw is reached only for a value outside the enum.
void TMemDataSet::raise(TFault Kind) {
    switch (Kind) {
    case TFault::DatabaseError:
        throw EDatabaseError("Injected fault");
    case TFault::Abort:
        throw EAbort();
    case TFault::RuntimeError:
        throw std::runtime_error("Injected fault");
    }
    throw std::logic_error("unknown fault");
}

// The Nth GetRecord call from now throws once. Setting N to 0 turns this off.
void TMemDataSet::FailGetRecord(Integer N, TFault Kind) {
    getRecordCalls_ = 0;
    failGetRecordAt_ = N;
    getRecordFault_ = Kind;
}

// The next Count posts throw before anything is stored.
void TMemDataSet::FailInternalPost(Integer Count, TFault Kind) {
    failPosts_ = Count;
    postFault_ = Kind;
}

// One-shot: only the next open throws.
void TMemDataSet::FailInternalOpen(TFault Kind) {
    failOpen_ = true;
    openFault_ = Kind;
}

// Marks a row as gone without erasing it, so visible skips it while indexOf still finds it by id.
void TMemDataSet::RemoveRowBehind(Integer Id) {
    Integer i = indexOf(Id);
    if (i >= 0) rows_[i].Removed = true;
}

// ---- Layout and lookup of rows ----

void TMemDataSet::layout() {
    // A record buffer holds the header, then the columns, then the area for calculated fields.
    recordSize_ = HeaderSize + columnSize_ + CalcFieldsSize();
}

// Returns -1 when the id is absent. Rows inserted by posts leave ids unsorted, so the search is
// linear. It first tries the rows beside the cursor; with cursor_ 5 it checks rows 4, 5 and 6
// before scanning the whole vector.
Integer TMemDataSet::indexOf(Integer Id) const {
    auto n = static_cast<Integer>(rows_.size());
    // The cursor usually stands on or next to the row asked for.
    for (Integer i = std::max(0, cursor_ - 1); i <= cursor_ + 1 && i < n; ++i)
        if (rows_[i].Id == Id) return i;
    for (Integer i = 0; i < n; ++i)
        if (rows_[i].Id == Id) return i;
    return -1;
}

Integer TMemDataSet::bufferId(TRecordBuffer Buffer) const {
    return Get<Integer>(reinterpret_cast<const char*>(Buffer));
}

// The filter callback sees the row through the dsFilter state. The row is copied into
// filterRecord_, which stateBuffer returns in that state, and the guard's lifetime bounds the
// state switch.
bool TMemDataSet::visible(Integer Index) {
    const Row& r = rows_[Index];
    if (r.Removed) return false;
    if (!Filtered() || !filter_) return true;
    filterRecord_.assign(static_cast<std::size_t>(recordSize_), '\0');
    fillBuffer(reinterpret_cast<TRecordBuffer>(filterRecord_.data()), r);
    TTempState guard(*this, dsFilter);
    return filter_(*this);
}

// Copies a row into a buffer and flags it bfCurrent; the calculated-field area is left as it was.
void TMemDataSet::fillBuffer(TRecordBuffer Buffer, const Row& R) {
    auto* b = reinterpret_cast<char*>(Buffer);
    Put(b, R.Id);
    b[FlagOffset] = static_cast<char>(bfCurrent);
    std::memcpy(b + HeaderSize, R.Data.data(), R.Data.size());
}

// Columns map to FieldNo 1..n. Calculated, lookup and unknown fields get -1.
Integer TMemDataSet::columnOf(const TField* Field) const {
    Integer no = Field->FieldNo();
    return no >= 1 && no <= static_cast<Integer>(columns_.size()) ? no - 1 : -1;
}

// Picks the buffer that GetFieldData reads in the current state. Old values during an edit come
// from the snapshot that InternalEdit took. During an insert there is none, so the null result
// makes the read report no data.
TRecordBuffer TMemDataSet::stateBuffer() {
    switch (State()) {
    case dsCalcFields:
        return CalcBuffer();
    case dsFilter:
        return reinterpret_cast<TRecordBuffer>(filterRecord_.data());
    case dsOldValue:
        if (SavedState() == dsEdit && !oldRecord_.empty()) return reinterpret_cast<TRecordBuffer>(oldRecord_.data());
        return SavedState() == dsInsert ? nullptr : ActiveBuffer();
    default:
        return ActiveBuffer();
    }
}

// Returns the pending blob edit if there is one, else the current row's stored blob. Without a
// current row it returns a shared static empty string, cleared on each use because callers get it
// by non-const reference.
std::string& TMemDataSet::blobSlot(Integer Column) {
    static std::string none;
    auto it = editBlobs_.find(Column);
    if (it != editBlobs_.end()) return it->second;
    TRecordBuffer b = ActiveBuffer();
    if (!b || GetBookmarkFlag(b) != bfCurrent) {
        none.clear();
        return none;
    }
    Integer i = indexOf(bufferId(b));
    if (i < 0) {
        none.clear();
        return none;
    }
    return rows_[i].Blob(static_cast<std::size_t>(Column));
}

// ---- Buffers ----

TRecordBuffer TMemDataSet::AllocRecordBuffer() {
    // The buffer comes zero-filled, and liveBuffers_ counts the buffers not yet freed.
    auto* b = new Byte[static_cast<std::size_t>(recordSize_)]();
    ++liveBuffers_;
    return b;
}

void TMemDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
    delete[] Buffer;
    Buffer = nullptr;
    --liveBuffers_;
}

// editBlobs_ is cleared so that blob edits made for an earlier record do not carry into the new
// one.
void TMemDataSet::InternalInitRecord(TRecordBuffer Buffer) {
    log("InternalInitRecord");
    std::memset(Buffer, 0, static_cast<std::size_t>(recordSize_));
    editBlobs_.clear();
}

TBookmarkFlag TMemDataSet::GetBookmarkFlag(TRecordBuffer Buffer) const {
    return static_cast<TBookmarkFlag>(Buffer[FlagOffset]);
}

void TMemDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Flag) {
    Buffer[FlagOffset] = static_cast<Byte>(Flag);
}

void TMemDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) const {
    std::memcpy(Data, Buffer, IdSize);
}

void TMemDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
    std::memcpy(Buffer, Data, IdSize);
}

// ---- Cursor ----

TGetResult TMemDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool) {
    // The call is counted, and a fault thrown, before any cursor work, so a failing call leaves
    // cursor_ unchanged.
    ++getRecordCalls_;
    if (failGetRecordAt_ > 0 && getRecordCalls_ == failGetRecordAt_) {
        failGetRecordAt_ = 0;
        log(std::string("GetRecord(") + ModeName(GetMode) + ")=throw");
        raise(getRecordFault_);
    }
    auto n = static_cast<Integer>(rows_.size());
    TGetResult result = grOK;
    switch (GetMode) {
    case gmCurrent:
        // A removed or filtered-out row under the cursor gives grError.
        if (cursor_ < 0)
            result = grBOF;
        else if (cursor_ >= n)
            result = grEOF;
        else if (!visible(cursor_))
            result = grError;
        break;
    case gmNext: {
        // Example with 3 rows: cursor -1 starts at row 0. Cursor 2 tries i=3, sets cursor_ to 3
        // and gives grEOF; cursor_ never goes past n.
        Integer i = std::max(cursor_ + 1, 0);
        while (i < n && !visible(i)) ++i;
        cursor_ = std::min(i, n);
        if (i >= n) result = grEOF;
        break;
    }
    case gmPrior: {
        // Clamping to n makes prior from EOF (cursor n) start at row n-1. When no visible row is
        // found, the cursor settles at -1 and the result is grBOF.
        Integer i = std::min(cursor_, n) - 1;
        while (i >= 0 && !visible(i)) --i;
        cursor_ = std::max(i, -1);
        if (i < 0) result = grBOF;
        break;
    }
    }
    // The buffer is filled only on grOK and is left as it was on BOF, EOF or an error.
    if (result == grOK) fillBuffer(Buffer, rows_[cursor_]);
    if (recording_) log(std::string("GetRecord(") + ModeName(GetMode) + ")=" + ResultName(result));
    return result;
}

void TMemDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
    auto n = static_cast<Integer>(rows_.size());
    // Moves the cursor to where the buffer's record stands.
    switch (GetBookmarkFlag(Buffer)) {
    case bfEOF:
        log("InternalSetToRecord(eof)");
        cursor_ = n;
        return;
    case bfBOF:
        log("InternalSetToRecord(bof)");
        cursor_ = -1;
        return;
    case bfInserted: {
        // A new record stands before the record whose bookmark it carries.
        Integer id = bufferId(Buffer);
        log("InternalSetToRecord(ins:" + IntToStr(id) + ")");
        Integer i = indexOf(id);
        cursor_ = i < 0 ? n : i;
        return;
    }
    case bfCurrent: {
        Integer id = bufferId(Buffer);
        if (recording_) log("InternalSetToRecord(" + IntToStr(id) + ")");
        Integer i = indexOf(id);
        // If the row is gone, the cursor stays where it was.
        if (i >= 0) cursor_ = i;
        return;
    }
    }
}

// An unknown id puts the cursor before the first row.
void TMemDataSet::InternalGotoBookmark(const void* Bookmark) {
    Integer id = Get<Integer>(static_cast<const char*>(Bookmark));
    log("InternalGotoBookmark(" + IntToStr(id) + ")");
    Integer i = indexOf(id);
    cursor_ = i < 0 ? -1 : i;
}

// The cursor stands just outside the rows, so the next gmNext fetches the first visible row;
// InternalLast likewise sets up gmPrior.
void TMemDataSet::InternalFirst() {
    log("InternalFirst");
    cursor_ = -1;
}

void TMemDataSet::InternalLast() {
    log("InternalLast");
    cursor_ = static_cast<Integer>(rows_.size());
}

// An injected fault fires once, before any setup. The layout is computed after the fields are
// bound, so the size of the calculated-field area is known. cursorOpen_ follows
// openWithoutCursor_.
void TMemDataSet::InternalOpen() {
    log("InternalOpen");
    if (failOpen_) {
        failOpen_ = false;
        raise(openFault_);
    }
    FieldDefs().Update();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    layout();
    SetBookmarkSize(IdSize);
    cursor_ = -1;
    cursorOpen_ = !openWithoutCursor_;
}

// Pending blob edits and the old-value snapshot are dropped along with the field bindings.
void TMemDataSet::InternalClose() {
    log("InternalClose");
    BindFields(false);
    editBlobs_.clear();
    oldRecord_.clear();
    cursorOpen_ = false;
}

// Field defs are added in column order; columnOf assumes that FieldNo n is column n-1.
void TMemDataSet::InternalInitFieldDefs() {
    log("InternalInitFieldDefs");
    FieldDefs().Clear();
    for (const Column& c : columns_) FieldDefs().Add(c.Name, c.Type, c.Size, c.Required);
}

// Counts the visible rows and runs the filter on each. const_cast is needed because visible writes
// filterRecord_ and switches the state.
Integer TMemDataSet::GetRecordCount() const {
    auto* self = const_cast<TMemDataSet*>(this);
    Integer n = 0;
    for (Integer i = 0; i < static_cast<Integer>(rows_.size()); ++i)
        if (self->visible(i)) ++n;
    return n;
}

// Gives the 1-based position among visible rows, or -1 when there is no current record or its row
// is no longer visible.
Integer TMemDataSet::GetRecNo() const {
    TRecordBuffer b = ActiveBuffer();
    if (!b || GetBookmarkFlag(b) != bfCurrent) return -1;
    auto* self = const_cast<TMemDataSet*>(this);
    Integer id = bufferId(b), n = 0;
    for (Integer i = 0; i < static_cast<Integer>(rows_.size()); ++i) {
        if (!self->visible(i)) continue;
        ++n;
        if (rows_[i].Id == id) return n;
    }
    return -1;
}

// ---- Editing ----

void TMemDataSet::InternalEdit() {
    log("InternalEdit");
    // Snapshots the whole active buffer so that dsOldValue reads see the values from before the
    // edit.
    oldRecord_.assign(reinterpret_cast<const char*>(ActiveBuffer()), static_cast<std::size_t>(recordSize_));
    editBlobs_.clear();
}

void TMemDataSet::InternalPost() {
    log("InternalPost");
    // A fault is thrown before the base post runs, so nothing is stored and the record stays in
    // edit.
    if (failPosts_ > 0) {
        --failPosts_;
        raise(postFault_);
    }
    TDataSet::InternalPost();
    TRecordBuffer b = ActiveBuffer();
    // Only the column image is kept; the header and the calculated-field area are dropped.
    std::string data(reinterpret_cast<const char*>(b) + HeaderSize, static_cast<std::size_t>(columnSize_));
    Integer index;
    // A new row gets a fresh id. It is appended after EOF, put first after BOF, or else placed
    // before the row whose id the buffer carries. Example: with ids 1, 2, 3 and a buffer carrying
    // 2, index is 1 and the new row lands between 1 and 2.
    if (State() == dsInsert) {
        Row r;
        r.Id = nextId_++;
        r.Data = std::move(data);
        TBookmarkFlag flag = GetBookmarkFlag(b);
        auto n = static_cast<Integer>(rows_.size());
        if (flag == bfEOF)
            index = n;
        else if (flag == bfBOF)
            index = 0;
        else {
            index = indexOf(bufferId(b));
            if (index < 0) index = n;
        }
        rows_.insert(rows_.begin() + index, std::move(r));
    } else {
        index = indexOf(bufferId(b));
        // If the edited row has vanished, a RecordChanged error is raised.
        if (index < 0) DatabaseError(dbmsg::RecordChanged, this);
        rows_[index].Data = std::move(data);
    }
    // Pending blob edits move into the stored row, and the cursor then stands on the posted row.
    for (auto& [col, value] : editBlobs_) rows_[index].Blob(static_cast<std::size_t>(col)) = std::move(value);
    editBlobs_.clear();
    oldRecord_.clear();
    cursor_ = index;
}

void TMemDataSet::InternalDelete() {
    log("InternalDelete");
    Integer i = indexOf(bufferId(ActiveBuffer()));
    if (i < 0) DatabaseError(dbmsg::RecordChanged, this);
    rows_.erase(rows_.begin() + i);
    // The cursor keeps its index, which now holds the next row. After deleting the last row it
    // steps back one, and an empty set gives -1.
    cursor_ = std::min(i, static_cast<Integer>(rows_.size()) - 1);
}

void TMemDataSet::InternalCancel() {
    log("InternalCancel");
    editBlobs_.clear();
    oldRecord_.clear();
    // Cancelling an insert at the end can leave the cursor past the last row, so it is pulled back
    // onto it.
    if (cursor_ >= static_cast<Integer>(rows_.size())) cursor_ = static_cast<Integer>(rows_.size()) - 1;
}

void TMemDataSet::InternalRefresh() {
    log("InternalRefresh");
}

// ---- Field values ----

TField* TMemDataSet::FindField(std::string_view Name) const {
    ++findFieldCalls_;
    return TDataSet::FindField(Name);
}

bool TMemDataSet::GetFieldData(TField* Field, void* Buffer) {
    // Counted by name: fields are freed by closes and by their owners while the counts are still asked for.
    if (recording_) ++reads_[Field->FieldName()];
    if (!failFieldRead_.empty() && SameText(Field->FieldName(), failFieldRead_))
        DatabaseError("Injected read fault on " + Field->FieldName(), this);
    Integer col = columnOf(Field);
    // Blob fields report only whether their value is non-empty; the bytes come through
    // CreateBlobStream.
    if (col >= 0 && IsBlobType(columns_[col].Type)) return !blobSlot(col).empty();
    TRecordBuffer b = stateBuffer();
    if (!b) return false;
    const char* p;
    // Calculated and lookup fields live after the columns, at the field's own offset.
    if (col >= 0)
        p = reinterpret_cast<const char*>(b) + HeaderSize + columns_[col].Offset;
    else if (Field->Calculated() || Field->Lookup())
        p = reinterpret_cast<const char*>(b) + HeaderSize + columnSize_ + Field->Offset();
    else
        return false;
    // A zero flag means null. Passing a null Buffer only asks whether the field has a value.
    if (!p[0]) return false;
    if (Buffer) std::memcpy(Buffer, p + 1, static_cast<std::size_t>(Field->DataSize()));
    return true;
}

void TMemDataSet::SetFieldData(TField* Field, const void* Buffer) {
    Integer col = columnOf(Field);
    // Calculated and lookup fields are writable only in dsCalcFields, and only into CalcBuffer. A
    // null Buffer stores null and zeroes the bytes.
    if (Field->Calculated() || Field->Lookup()) {
        TRecordBuffer b = CalcBuffer();
        if (State() != dsCalcFields || !b) DatabaseError(dbmsg::NotEditing, this);
        char* p = reinterpret_cast<char*>(b) + HeaderSize + columnSize_ + Field->Offset();
        p[0] = Buffer ? 1 : 0;
        if (Buffer)
            std::memcpy(p + 1, Buffer, static_cast<std::size_t>(Field->DataSize()));
        else
            std::memset(p + 1, 0, static_cast<std::size_t>(Field->DataSize()));
        return;
    }
    if (State() != dsEdit && State() != dsInsert) DatabaseError(dbmsg::NotEditing, this);
    if (col < 0) DatabaseError(Format(dbmsg::FieldNotFound, Field->FieldName()), this);
    Field->Validate(Buffer);
    // For a blob column this only clears the pending value; its contents arrive through a blob
    // stream.
    if (IsBlobType(columns_[col].Type)) {
        editBlobs_[col].clear();
    } else {
        char* p = reinterpret_cast<char*>(ActiveBuffer()) + HeaderSize + columns_[col].Offset;
        p[0] = Buffer ? 1 : 0;
        auto size = static_cast<std::size_t>(columns_[col].DataSize);
        if (Buffer)
            std::memcpy(p + 1, Buffer, std::min(size, static_cast<std::size_t>(Field->DataSize())));
        else
            std::memset(p + 1, 0, size);
    }
    SetModified(true);
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
}

// Returns null for non-blob fields. Read and read-write streams are preloaded with the current
// value and rewound; write-only streams start empty.
std::unique_ptr<TStream> TMemDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    Integer col = columnOf(Field);
    if (col < 0 || !IsBlobType(columns_[col].Type)) return nullptr;
    auto stream = std::make_unique<BlobStream>(*this, Field, col, Mode);
    if (Mode != bmWrite) {
        stream->WriteBuffer(blobSlot(col));
        stream->SetPosition(0);
    }
    return stream;
}

// ---- Locating ----

bool TMemDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    // Walks the visible rows in order, and the first match wins. A single key with a non-array
    // value compares that value; otherwise key k compares element k. Null matches only null. With
    // loPartialKey the row value is cut to the key's length, so "Smi" matches "Smith". On a match
    // the cursor moves between the scroll events and the buffers are resynced around it.
    CheckBrowseMode();
    std::vector<TField*> keys;
    GetFieldList(keys, KeyFields);
    for (Integer i = 0; i < static_cast<Integer>(rows_.size()); ++i) {
        if (!visible(i)) continue;
        bool match = true;
        for (std::size_t k = 0; k < keys.size() && match; ++k) {
            Variant want =
                keys.size() == 1 && !KeyValues.IsArray() ? KeyValues : KeyValues.GetElement({static_cast<Integer>(k)});
            Variant have = RowValue(rows_[i].Id, keys[k]->FieldName());
            if (have.IsNull() || want.IsNull()) {
                match = have.IsNull() && want.IsNull();
                continue;
            }
            std::string h = have.AsString(), w = want.AsString();
            if (Options.Contains(loPartialKey)) h = h.substr(0, w.size());
            match = Options.Contains(loCaseInsensitive) ? SameText(h, w) : h == w;
        }
        if (!match) continue;
        DoBeforeScroll();
        cursor_ = i;
        Resync({rmExact, rmCenter});
        DoAfterScroll();
        return true;
    }
    return false;
}

// Unlike Locate, this leaves the cursor alone, skips only removed rows while ignoring the filter,
// and compares the exact text. ExtractFieldName advances pos through each list. One result field
// returns its value, several return an array, and no match returns null.
Variant TMemDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields) {
    std::vector<std::string> keys, results;
    for (Integer pos = 1; pos <= static_cast<Integer>(KeyFields.size());)
        keys.push_back(ExtractFieldName(KeyFields, pos));
    for (Integer pos = 1; pos <= static_cast<Integer>(ResultFields.size());)
        results.push_back(ExtractFieldName(ResultFields, pos));
    for (const Row& r : rows_) {
        if (r.Removed) continue;
        bool match = true;
        for (std::size_t k = 0; k < keys.size() && match; ++k) {
            Variant want =
                keys.size() == 1 && !KeyValues.IsArray() ? KeyValues : KeyValues.GetElement({static_cast<Integer>(k)});
            Variant have = RowValue(r.Id, keys[k]);
            match = !have.IsNull() && !want.IsNull() && have.AsString() == want.AsString();
        }
        if (!match) continue;
        if (results.size() == 1) return RowValue(r.Id, results[0]);
        std::vector<Variant> values;
        for (const std::string& name : results) values.push_back(RowValue(r.Id, name));
        return VarArrayOf(values);
    }
    return Variant::Null();
}

// ---- Observation ----

void TMemDataSet::DataEvent(TDataEvent Event, std::intptr_t Info) {
    // While recording, the event name is logged with its scroll distance or field name before the
    // base class handles it.
    if (!recording_) {
        TDataSet::DataEvent(Event, Info);
        return;
    }
    std::string e = EventName(Event);
    if (Event == deDataSetScroll) e += "(" + IntToStr(static_cast<Int64>(Info)) + ")";
    if ((Event == deFieldChange || Event == deRecordChange) && Info)
        e += "(" + reinterpret_cast<TField*>(Info)->FieldName() + ")";
    events_.push_back(std::move(e));
    TDataSet::DataEvent(Event, Info);
}

void TMemDataSet::GetCalcFields(TRecordBuffer Buffer) {
    ++calcCalls_;
    TDataSet::GetCalcFields(Buffer);
}

// Each hook logs its own name and then calls the base implementation.
#define VTEST_LOGGED_HOOK(Name)                                                                                        \
    void TMemDataSet::Name() {                                                                                         \
        log(#Name);                                                                                                    \
        TDataSet::Name();                                                                                              \
    }
VTEST_LOGGED_HOOK(DoBeforeOpen)
VTEST_LOGGED_HOOK(DoAfterOpen)
VTEST_LOGGED_HOOK(DoBeforeClose)
VTEST_LOGGED_HOOK(DoAfterClose)
VTEST_LOGGED_HOOK(DoBeforeInsert)
VTEST_LOGGED_HOOK(DoAfterInsert)
VTEST_LOGGED_HOOK(DoBeforeEdit)
VTEST_LOGGED_HOOK(DoAfterEdit)
VTEST_LOGGED_HOOK(DoBeforePost)
VTEST_LOGGED_HOOK(DoAfterPost)
VTEST_LOGGED_HOOK(DoBeforeCancel)
VTEST_LOGGED_HOOK(DoAfterCancel)
VTEST_LOGGED_HOOK(DoBeforeDelete)
VTEST_LOGGED_HOOK(DoAfterDelete)
VTEST_LOGGED_HOOK(DoBeforeScroll)
VTEST_LOGGED_HOOK(DoAfterScroll)
VTEST_LOGGED_HOOK(DoBeforeRefresh)
VTEST_LOGGED_HOOK(DoAfterRefresh)
VTEST_LOGGED_HOOK(DoOnNewRecord)
VTEST_LOGGED_HOOK(DoOnCalcFields)
#undef VTEST_LOGGED_HOOK

// ---- TRecordingLink ----

void TRecordingLink::ActiveChanged() {
    // Each notification appends a line to record_. ActiveChanged and RecordChanged only record,
    // while the other three also pass on to TDataLink.
    record_.push_back("ActiveChanged");
}

void TRecordingLink::RecordChanged(TField* Field) {
    record_.push_back("RecordChanged(" + (Field ? Field->FieldName() : std::string("null")) + ")");
}

void TRecordingLink::DataSetChanged() {
    record_.push_back("DataSetChanged");
    TDataLink::DataSetChanged();
}

void TRecordingLink::DataSetScrolled(Integer Distance) {
    record_.push_back("DataSetScrolled(" + IntToStr(Distance) + ")");
    TDataLink::DataSetScrolled(Distance);
}

void TRecordingLink::LayoutChanged() {
    record_.push_back("LayoutChanged");
    TDataLink::LayoutChanged();
}

} // namespace vtest
