/*
 * Runs a dataset's cursor over a descendant's record store through a ring of record buffers.
 * buffers_ holds bufferCount_ + 1 buffers: indexes 0..recordCount_-1 hold the rows shown,
 * activeRecord_ marks the current one, and the buffer at index recordCount_ is a spare that each
 * fetch reads into before it is rotated into place. currentRecord_ names the buffer the store's
 * cursor sits on (-1 when unknown), so the store is repositioned only when needed. Post, Cancel,
 * Delete and Refresh end in Resync, which rebuilds the ring around the store's current record;
 * every change reaches the data sources through DataEvent.
 */
#include "platform/db/dataset.h"

#include <algorithm>

#include "platform/convert.h"
#include "platform/db/data_source.h"
#include "platform/text.h"

namespace plat {

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

TDataSet::~TDataSet() {
    Destroying();
    CloseOnDestroy();
}

// Runs only once. It closes without Before/AfterClose events and detaches the sources through a
// copy of the list, because SetDataSet(nullptr) erases from dataSources_. It then deletes every
// field, whoever owns it, after the list has been emptied.
void TDataSet::CloseOnDestroy() {
    if (closedOnDestroy_) return;
    closedOnDestroy_ = true;
    CallHandled([this] {
        if (Active()) {
            SetState(dsInactive);
            CloseCursor();
        }
    });
    // The sources stay as components of their own; only their dataset goes.
    std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* src : sources) CallHandled([src] { src->SetDataSet(nullptr); });
    dataSources_.clear();
    std::vector<TField*> fields;
    fields.swap(fields_.list_);
    for (TField* f : fields) {
        f->dataSet_ = nullptr;
        delete f;
    }
    freeRing();
}

// ---- State ----

void TDataSet::SetState(TDataSetState Value) {
    if (Value == state_) return;
    state_ = Value;
    modified_ = false;
    DataEvent(deUpdateState, 0);
}

// Temporary states nest: only the outermost call saves the real state, and neither this nor
// RestoreState sends an event. Pass the returned state back to RestoreState.
TDataSetState TDataSet::SetTempState(TDataSetState Value) {
    TDataSetState prev = state_;
    if (tempDepth_++ == 0) savedState_ = state_;
    state_ = Value;
    return prev;
}

void TDataSet::RestoreState(TDataSetState Value) {
    state_ = Value;
    if (tempDepth_ > 0) --tempDepth_;
}

// While the component is loading, the request is only stored, and Loaded applies it. An open whose
// cursor did not open returns without AfterOpen. A close during destruction skips both close
// events.
void TDataSet::SetActive(bool Value) {
    if (ComponentState().Contains(csLoading)) {
        streamedActive_ = Value;
        return;
    }
    if (Value == Active()) return;
    if (Value) {
        DoBeforeOpen();
        openCursor();
        if (!Active()) return;
        DoAfterOpen();
    } else {
        bool destroying = ComponentState().Contains(csDestroying);
        if (!destroying) DoBeforeClose();
        SetState(dsInactive);
        CloseCursor();
        if (!destroying) DoAfterClose();
    }
}

// Fields created by InternalOpen when none existed before are marked default, so CloseCursor
// destroys them. A ring size left pending by setBufferCount takes effect here. An EAbort from the
// first fetch keeps the rows read so far; any other failure closes the cursor and rethrows.
void TDataSet::openCursor() {
    defaultFields_ = FieldCount() == 0;
    try {
        InternalOpen();
    } catch (...) {
        CallHandled([this] { CloseCursor(); });
        throw;
    }
    if (!IsCursorOpen()) {
        CloseCursor();
        return;
    }
    if (pendingBufferCount_ > 0) {
        bufferCount_ = pendingBufferCount_;
        pendingBufferCount_ = 0;
    }
    allocRing(bufferCount_);
    currentRecord_ = -1;
    try {
        GetNextRecords();
    } catch (const EAbort&) {
        // The descendant's "stop fetching": open with what was read.
    } catch (...) {
        CallHandled([this] { CloseCursor(); });
        throw;
    }
    bof_ = true;
    eof_ = recordCount_ == 0;
    SetState(dsBrowse);
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (streamedActive_) {
        streamedActive_ = false;
        SetActive(true);
    }
}

void TDataSet::CloseCursor() {
    freeRing();
    InternalClose();
    if (defaultFields_) DestroyFields();
    defaultFields_ = false;
}

// ---- The ring ----

void TDataSet::allocRing(Integer Count) {
    freeRing();
    buffers_.reserve(static_cast<std::size_t>(Count) + 1);
    for (Integer i = 0; i <= Count; ++i) buffers_.push_back(AllocRecordBuffer());
    bufferCount_ = Count;
    clearRing();
}

void TDataSet::freeRing() {
    for (TRecordBuffer& b : buffers_)
        if (b) FreeRecordBuffer(b);
    buffers_.clear();
    clearRing();
}

void TDataSet::clearRing() {
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
}

void TDataSet::UpdateCursorPos() {
    if (recordCount_ > 0 && currentRecord_ != activeRecord_) {
        InternalSetToRecord(ActiveBuffer());
        currentRecord_ = activeRecord_;
    }
}

// Puts the store's cursor on buffer Position, then reads the next or prior record into the spare.
// With an empty ring there is no positioning, so the read starts wherever InternalFirst or
// InternalLast left the store. A failed or throwing read calls CursorPosChanged, because the
// store's cursor may have moved.
bool TDataSet::readIntoSpare(Integer Position, TGetMode Mode) {
    if (recordCount_ > 0 && currentRecord_ != Position) {
        InternalSetToRecord(buffers_[Position]);
        currentRecord_ = Position;
    }
    TGetResult r;
    try {
        r = GetRecord(buffers_[recordCount_], Mode, true);
    } catch (...) {
        CursorPosChanged();
        throw;
    }
    if (r != grOK) CursorPosChanged();
    return r == grOK;
}

// A full ring rotates left by one. With bufferCount_ 3, [A,B,C,S] and S just read, it becomes
// [B,C,S,A]: A is now the spare, and activeRecord_ drops by one to stay on its row. Otherwise the
// spare simply becomes the last row.
bool TDataSet::GetNextRecord() {
    if (!readIntoSpare(recordCount_ - 1, gmNext)) return false;
    if (recordCount_ == bufferCount_) {
        std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.end());
        if (activeRecord_ > 0) --activeRecord_;
    } else {
        ++recordCount_;
    }
    currentRecord_ = recordCount_ - 1;
    GetCalcFields(buffers_[currentRecord_]);
    return true;
}

// [A,B,C,S] becomes [S,A,B,C]. In a full ring C lands in the spare place and is dropped.
// activeRecord_ moves up one but is clamped to the last index, so an active C becomes B.
bool TDataSet::GetPriorRecord() {
    if (!readIntoSpare(0, gmPrior)) return false;
    bool had = recordCount_ > 0;
    // The spare goes to the front; a full ring drops its last record into the spare place.
    std::rotate(buffers_.begin(), buffers_.begin() + recordCount_, buffers_.begin() + recordCount_ + 1);
    if (recordCount_ < bufferCount_) ++recordCount_;
    if (had) activeRecord_ = std::min(activeRecord_ + 1, recordCount_ - 1);
    currentRecord_ = 0;
    GetCalcFields(buffers_[0]);
    return true;
}

Integer TDataSet::GetNextRecords() {
    Integer n = 0;
    while (recordCount_ < bufferCount_ && GetNextRecord()) ++n;
    return n;
}

Integer TDataSet::GetPriorRecords() {
    Integer n = 0;
    while (recordCount_ < bufferCount_ && GetPriorRecord()) ++n;
    return n;
}

void TDataSet::UpdateBufferCount() {
    Integer n = 1;
    for (TDataSource* src : dataSources_)
        for (TDataLink* link : src->links_) n = std::max(n, link->BufferCount());
    setBufferCount(n);
}

// A closed dataset just records the size. In edit or insert the size is kept pending until Resync
// or the next open. In browse mode the ring is resized at once.
void TDataSet::setBufferCount(Integer Value) {
    if (Value == bufferCount_ && pendingBufferCount_ == 0) return;
    if (!Active()) {
        bufferCount_ = Value;
        pendingBufferCount_ = 0;
        return;
    }
    if (state_ != dsBrowse) {
        pendingBufferCount_ = Value;
        return;
    }
    pendingBufferCount_ = 0;
    if (Value != bufferCount_) resizeRing(Value);
}

// Example: Value 3, 6 rows, activeRecord_ 5: start is 3 and keep is 3, so rows 3..5 stay and the
// active row moves to index 2. Kept buffers go first, other buffers are reused up to Value + 1,
// and the rest are freed.
void TDataSet::resizeRing(Integer Value) {
    // Keep the active record: drop from the end, or from the front when the active record would go.
    Integer start = activeRecord_ < Value ? 0 : activeRecord_ - Value + 1;
    Integer keep = std::min(recordCount_ - start, Value);
    std::vector<TRecordBuffer> old;
    old.swap(buffers_);
    std::vector<TRecordBuffer> next;
    next.reserve(static_cast<std::size_t>(Value) + 1);
    for (Integer i = start; i < start + keep; ++i) next.push_back(old[i]);
    for (std::size_t i = 0; i < old.size(); ++i) {
        auto pos = static_cast<Integer>(i);
        if (pos >= start && pos < start + keep) continue;
        if (static_cast<Integer>(next.size()) < Value + 1)
            next.push_back(old[i]);
        else
            FreeRecordBuffer(old[i]);
    }
    // buffers_ was swapped out above, so on an allocation failure every remaining buffer is in
    // next and the ring ends empty.
    try {
        while (static_cast<Integer>(next.size()) < Value + 1) next.push_back(AllocRecordBuffer());
    } catch (...) {
        // Out of memory: drop what we hold so no buffer leaks, and close.
        for (TRecordBuffer& b : next) FreeRecordBuffer(b);
        clearRing();
        throw;
    }
    buffers_ = std::move(next);
    bufferCount_ = Value;
    recordCount_ = keep;
    activeRecord_ -= start;
    currentRecord_ = currentRecord_ >= start && currentRecord_ < start + keep ? currentRecord_ - start : -1;
    if (recordCount_ > 0) {
        GetNextRecords();
        GetPriorRecords();
    }
    DataEvent(deDataSetChange, 0);
}

// ---- Navigation ----

void TDataSet::CheckActive() const {
    if (!Active()) DatabaseError(dbmsg::DataSetClosed, this);
}

// At design time an open dataset is closed instead of raising DataSetOpen.
void TDataSet::CheckInactive() const {
    if (!Active()) return;
    if (ComponentState().Contains(csDesigning)) {
        const_cast<TDataSet*>(this)->Close();
        return;
    }
    DatabaseError(dbmsg::DataSetOpen, this);
}

void TDataSet::CheckCanModify() const {
    if (!GetCanModify()) DatabaseError(dbmsg::DataSetReadOnly, this);
}

// Links first get deCheckBrowseMode. If a record is being edited, they then get deUpdateRecord so
// controls write their values into fields, and the record is posted only when modified_ is set;
// otherwise it is cancelled.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    if (state_ == dsEdit || state_ == dsInsert) {
        DataEvent(deUpdateRecord, 0);
        if (modified_)
            Post();
        else
            Cancel();
    }
}

// The ring is emptied before InternalFirst so the fetch reads from the start. Even on failure,
// bof_ and eof_ are set and links are told, but AfterScroll runs only on success.
void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    clearRing();
    try {
        InternalFirst();
        GetNextRecords();
    } catch (...) {
        bof_ = true;
        eof_ = recordCount_ == 0;
        DataEvent(deDataSetChange, 0);
        throw;
    }
    bof_ = true;
    eof_ = recordCount_ == 0;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

// Reads backwards from the end, so the last row ends at the highest index and becomes active. bof_
// is set only when nothing was read.
void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    clearRing();
    auto finish = [this] {
        activeRecord_ = recordCount_ > 0 ? recordCount_ - 1 : 0;
        eof_ = true;
        bof_ = recordCount_ == 0;
        DataEvent(deDataSetChange, 0);
    };
    try {
        InternalLast();
        GetPriorRecords();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    DoAfterScroll();
}

// Moves inside the ring while it can and fetches only at its edges, counting each fetch in shift.
// Example: bufferCount_ 3, active at index 2, MoveBy(2): two fetches, so links get deDataSetScroll
// with 2. Three or more fetches replace the whole ring and send deDataSetChange instead. Returns
// the signed distance actually moved.
Integer TDataSet::MoveBy(Integer Distance) {
    CheckBrowseMode();
    if (Distance == 0 || (Distance > 0 && eof_) || (Distance < 0 && bof_)) return 0;
    DoBeforeScroll();
    bof_ = eof_ = false;
    Integer moved = 0;
    Integer shift = 0;
    auto notify = [&] {
        if (shift >= bufferCount_)
            DataEvent(deDataSetChange, 0);
        else
            DataEvent(deDataSetScroll, shift);
    };
    try {
        if (Distance > 0) {
            while (moved < Distance) {
                if (activeRecord_ < recordCount_ - 1) {
                    ++activeRecord_;
                } else if (recordCount_ > 0 && GetNextRecord()) {
                    ++shift;
                    activeRecord_ = recordCount_ - 1;
                } else {
                    eof_ = true;
                    break;
                }
                ++moved;
            }
        } else {
            while (moved > Distance) {
                if (activeRecord_ > 0) {
                    --activeRecord_;
                } else if (recordCount_ > 0 && GetPriorRecord()) {
                    ++shift;
                    activeRecord_ = 0;
                } else {
                    bof_ = true;
                    break;
                }
                --moved;
            }
        }
    } catch (...) {
        notify();
        throw;
    }
    notify();
    DoAfterScroll();
    return moved;
}

// Re-reads the store's current record into the spare. rmExact insists on that record; without it,
// the next or prior record is accepted, and finding none empties the ring. The found record is
// placed at index 0. Prior fetches then push it to index wanted, and fetches forward and backward
// fill the rest. Example: bufferCount_ 5 with rmCenter gives wanted 2, so two priors put it at
// index 2.
void TDataSet::Resync(TResyncMode Mode) {
    if (!Active()) return;
    TRecordBuffer spare = buffers_[recordCount_];
    CursorPosChanged();
    if (Mode.Contains(rmExact)) {
        if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(dbmsg::RecordChanged, this);
    } else {
        bool found = GetRecord(spare, gmCurrent, false) == grOK || GetRecord(spare, gmNext, false) == grOK ||
                     GetRecord(spare, gmPrior, false) == grOK;
        if (!found) {
            clearRing();
            bof_ = eof_ = true;
            DataEvent(deDataSetChange, 0);
            return;
        }
    }
    Integer wanted = Mode.Contains(rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
    std::swap(buffers_[0], buffers_[recordCount_]);
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    // The ring is rebuilt around a record: it is at neither end until a move finds one.
    bof_ = eof_ = false;
    if (pendingBufferCount_ > 0 && state_ == dsBrowse) {
        // A link asked for another ring size while the record was edited: the ring is rebuilt here anyway.
        Integer n = pendingBufferCount_;
        pendingBufferCount_ = 0;
        while (static_cast<Integer>(buffers_.size()) > n + 1) {
            FreeRecordBuffer(buffers_.back());
            buffers_.pop_back();
        }
        while (static_cast<Integer>(buffers_.size()) < n + 1) buffers_.push_back(AllocRecordBuffer());
        bufferCount_ = n;
    }
    // Capping wanted at bufferCount_ - 1 keeps the prior fetches from overfilling a full ring,
    // which would drop the resynced record off the end.
    wanted = std::min(wanted, bufferCount_ - 1);
    try {
        GetCalcFields(buffers_[0]);
        for (Integer i = 0; i < wanted && GetPriorRecord(); ++i) {
        }
        GetNextRecords();
        // Near the end the ring fills with the records before.
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange, 0);
        throw;
    }
    DataEvent(deDataSetChange, 0);
}

// ---- Editing ----

void TDataSet::InitRecord(TRecordBuffer Buffer) {
    InternalInitRecord(Buffer);
    ClearCalcFields(Buffer);
    SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::freeFieldBuffers() {
    for (TField* f : fields_) f->FreeBuffers();
}

// Edit on an empty dataset inserts instead. SetState(dsEdit) clears modified_, so only changes
// made after it count for Post.
void TDataSet::Edit() {
    if (state_ == dsEdit || state_ == dsInsert) return;
    CheckActive();
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    UpdateCursorPos();
    InternalEdit();
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    DoAfterEdit();
}

// The new record goes before the active one. Example: a full [A,B,C,S] with B active rotates to
// [A,S,B,C]; C drops into the spare place and S becomes the new active record. S takes B's
// bookmark, or the BOF flag when the dataset was empty.
void TDataSet::Insert() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
    UpdateCursorPos();
    bool empty = recordCount_ == 0;
    std::string data(static_cast<std::size_t>(bookmarkSize_), '\0');
    if (!empty && bookmarkSize_ > 0) GetBookmarkData(ActiveBuffer(), data.data());
    // The spare takes the active place and the records from there move one on; a full ring drops its last.
    std::rotate(buffers_.begin() + activeRecord_, buffers_.begin() + recordCount_, buffers_.begin() + recordCount_ + 1);
    if (recordCount_ < bufferCount_) ++recordCount_;
    // A cursor on a buffer that moved follows it one place on; a cursor on the dropped buffer
    // becomes unknown.
    if (currentRecord_ >= activeRecord_) currentRecord_ = currentRecord_ + 1 < recordCount_ ? currentRecord_ + 1 : -1;
    TRecordBuffer buf = buffers_[activeRecord_];
    try {
        InitRecord(buf);
        if (empty)
            SetBookmarkFlag(buf, bfBOF);
        else if (bookmarkSize_ > 0)
            SetBookmarkData(buf, data.data());
    } catch (...) {
        CursorPosChanged();
        Resync({});
        throw;
    }
    bof_ = eof_ = false;
    commonInsertEnd();
}

// The ring restarts with the new record alone at index 0, flagged EOF, and the rows before it are
// read in behind it.
void TDataSet::Append() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
    clearRing();
    TRecordBuffer buf = buffers_[0];
    recordCount_ = 1;
    try {
        InitRecord(buf);
        SetBookmarkFlag(buf, bfEOF);
        GetPriorRecords();
    } catch (...) {
        Resync({});
        throw;
    }
    // GetPriorRecords moved the new buffer to the end of what it read.
    activeRecord_ = recordCount_ - 1;
    bof_ = eof_ = false;
    commonInsertEnd();
}

// modified_ is cleared after OnNewRecord, so values set only there let CheckBrowseMode cancel the
// record rather than post it. A failing OnNewRecord undoes the insert and rebuilds the ring.
void TDataSet::commonInsertEnd() {
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        freeFieldBuffers();
        SetState(dsBrowse);
        Resync({});
        throw;
    }
    modified_ = false;
    DataEvent(deDataSetChange, 0);
    DoAfterInsert();
    DoAfterScroll();
}

// Only EDatabaseError goes to Handler, which starts at daFail. daFail rethrows, daAbort calls
// Abort, and any other action runs Operation again.
void TDataSet::runErrorLoop(void (TDataSet::*Operation)(), const TDataSetErrorEvent& Handler) {
    for (;;) {
        try {
            (this->*Operation)();
            return;
        } catch (EDatabaseError& e) {
            if (!Handler) throw;
            TDataAction action = daFail;
            Handler(this, e, action);
            if (action == daFail) throw;
            if (action == daAbort) Abort();
        }
    }
}

// deUpdateRecord goes out first so controls write their pending values before InternalPost.
void TDataSet::Post() {
    if (state_ != dsEdit && state_ != dsInsert) DatabaseError(dbmsg::NotEditing, this);
    DataEvent(deUpdateRecord, 0);
    DataEvent(deCheckBrowseMode, 0);
    DoBeforePost();
    runErrorLoop(&TDataSet::InternalPost, OnPostError);
    freeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterPost();
}

// Does nothing outside edit or insert. Scroll events fire only for a cancelled insert, whose row
// leaves the ring.
void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    bool inserting = state_ == dsInsert;
    DoBeforeCancel();
    if (inserting) DoBeforeScroll();
    UpdateCursorPos();
    InternalCancel();
    freeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterCancel();
    if (inserting) DoAfterScroll();
}

void TDataSet::Delete() {
    CheckActive();
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (recordCount_ == 0) DatabaseError(dbmsg::DataSetEmpty, this);
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeDelete();
    DoBeforeScroll();
    UpdateCursorPos();
    runErrorLoop(&TDataSet::InternalDelete, OnDeleteError);
    freeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    DoBeforeRefresh();
    UpdateCursorPos();
    InternalRefresh();
    Resync({});
    DoAfterRefresh();
}

// Only stored, writable fields are checked; the first null required field raises FieldRequired
// with its display name.
void TDataSet::CheckRequiredFields() {
    for (TField* f : fields_)
        if (f->FieldKind() == fkData && f->Required() && !f->ReadOnly() && f->IsNull())
            DatabaseError(Format(dbmsg::FieldRequired, f->DisplayName()), this);
}

void TDataSet::InternalAddRecord(const void*, bool) {}

// ---- Bookmarks ----

TBookmark TDataSet::Bookmark() const {
    // The bookmark is empty when the dataset is closed, empty or without bookmarks, or when the
    // active buffer's flag is not bfCurrent, as for an inserted record.
    if (!Active() || recordCount_ == 0 || bookmarkSize_ <= 0) return {};
    TRecordBuffer buf = ActiveBuffer();
    if (GetBookmarkFlag(buf) != bfCurrent) return {};
    TBookmark bm(static_cast<std::size_t>(bookmarkSize_), '\0');
    GetBookmarkData(buf, bm.data());
    return bm;
}

// An empty bookmark is ignored, and one of the wrong size raises InvalidBookmark. After the store
// moves, Resync centres the record or raises RecordChanged if it is gone.
void TDataSet::GotoBookmark(const TBookmark& Value) {
    if (Value.empty()) return;
    if (static_cast<Integer>(Value.size()) != bookmarkSize_) DatabaseError(dbmsg::InvalidBookmark, this);
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(Value.data());
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

// ---- Fields ----

TField* TDataSet::FindField(std::string_view Name) const {
    return fields_.FindField(Name);
}

TField* TDataSet::FieldByName(std::string_view Name) const {
    TField* f = FindField(Name);
    if (!f) DatabaseError(Format(dbmsg::FieldNotFound, Name), this);
    return f;
}

// pos is a 1-based index that ExtractFieldName moves past each name. FieldByName raises on any
// unknown name.
void TDataSet::GetFieldList(std::vector<TField*>& List, std::string_view FieldNames) const {
    Integer pos = 1;
    while (pos <= static_cast<Integer>(FieldNames.size()))
        List.push_back(FieldByName(ExtractFieldName(FieldNames, pos)));
}

Variant TDataSet::FieldValues(std::string_view FieldNames) const {
    std::vector<TField*> list;
    GetFieldList(list, FieldNames);
    if (list.size() == 1) return list[0]->Value();
    std::vector<Variant> values;
    values.reserve(list.size());
    for (TField* f : list) values.push_back(f->Value());
    return VarArrayOf(values);
}

// A single field with a non-array value is set directly. Otherwise Value must be an array with one
// element per field, read from its low bound.
void TDataSet::SetFieldValues(std::string_view FieldNames, const Variant& Value) {
    std::vector<TField*> list;
    GetFieldList(list, FieldNames);
    if (list.size() == 1 && !Value.IsArray()) {
        list[0]->SetValue(Value);
        return;
    }
    if (!Value.IsArray() ||
        VarArrayHighBound(Value, 1) - VarArrayLowBound(Value, 1) + 1 != static_cast<Integer>(list.size()))
        throw EVariantBadIndexError("Variant or safe array index out of bounds");
    Integer lo = VarArrayLowBound(Value, 1);
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->SetValue(Value.GetElement({lo + static_cast<Integer>(i)}));
}

// Blob-like types share TBlobField, and CreateFields sets the exact type on it. Types not listed
// give nullptr.
const TFieldClass* TDataSet::GetFieldClass(TFieldType FieldType) const {
    switch (FieldType) {
    case ftString:
        return FieldClassOf<TStringField>();
    case ftSmallint:
        return FieldClassOf<TSmallintField>();
    case ftInteger:
        return FieldClassOf<TIntegerField>();
    case ftWord:
        return FieldClassOf<TWordField>();
    case ftBoolean:
        return FieldClassOf<TBooleanField>();
    case ftFloat:
        return FieldClassOf<TFloatField>();
    case ftCurrency:
        return FieldClassOf<TCurrencyField>();
    case ftBCD:
        return FieldClassOf<TBCDField>();
    case ftDate:
        return FieldClassOf<TDateField>();
    case ftTime:
        return FieldClassOf<TTimeField>();
    case ftDateTime:
        return FieldClassOf<TDateTimeField>();
    case ftBytes:
        return FieldClassOf<TBytesField>();
    case ftVarBytes:
        return FieldClassOf<TVarBytesField>();
    case ftAutoInc:
        return FieldClassOf<TAutoIncField>();
    case ftBlob:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
        return FieldClassOf<TBlobField>();
    case ftMemo:
        return FieldClassOf<TMemoField>();
    case ftGraphic:
        return FieldClassOf<TGraphicField>();
    case ftWideString:
        return FieldClassOf<TWideStringField>();
    case ftLargeint:
        return FieldClassOf<TLargeintField>();
    case ftGuid:
        return FieldClassOf<TGuidField>();
    case ftUnknown:
        break;
    }
    return nullptr;
}

// The unique_ptr deletes the field if any setter throws; it lets go only after SetDataSet returns.
void TDataSet::CreateFields() {
    for (Integer i = 0; i < fieldDefs_.Count(); ++i) {
        const TFieldDef& def = fieldDefs_.Items(i);
        const TFieldClass* cls = GetFieldClass(def.DataType);
        if (!cls) DatabaseError(Format(dbmsg::UnknownFieldType, def.Name), this);
        std::unique_ptr<TField> f(cls->Create(this));
        if (auto* blob = dynamic_cast<TBlobField*>(f.get())) blob->SetBlobType(def.DataType);
        f->SetSize(def.Size);
        f->SetFieldName(def.Name);
        f->SetRequired(def.Required);
        f->SetFieldKind(def.InternalCalcField ? fkInternalCalc : fkData);
        f->SetDataSet(this);
        f.release();
    }
}

// Types in one group may bind to each other. Every other type gets a group of its own (100 + its
// value), so it must match exactly. Example: an ftInteger field on an ftLargeint def passes (1 and
// 1); on an ftFloat def it fails (1 against 2).
void TDataSet::CheckFieldCompatibility(TField* Field, const TFieldDef& Def) {
    auto group = [](TFieldType t) -> int {
        if (IsBlobType(t)) return 5;
        switch (t) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            return 1;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
            return 2;
        case ftDate:
        case ftTime:
        case ftDateTime:
            return 3;
        case ftString:
        case ftWideString:
        case ftGuid:
            return 4;
        case ftBytes:
        case ftVarBytes:
            return 6;
        default:
            return 100 + static_cast<int>(t);
        }
    };
    if (Field->DataType() != Def.DataType && group(Field->DataType()) != group(Def.DataType))
        DatabaseError(Format(dbmsg::FieldTypeMismatch, Field->DisplayName(), FieldTypeName(Field->DataType()),
                             FieldTypeName(Def.DataType)),
                      this);
}

// Calculated and lookup fields get field numbers -1, -2, ... and slots of DataSize + 1 bytes in
// the calc area: sizes 4 and 8 give offsets 0 and 5 and calcFieldsSize_ 14. Data fields take
// FieldNo from the def with the same name.
void TDataSet::BindFields(bool Binding) {
    calcFieldsSize_ = 0;
    Integer calcNo = 0;
    for (TField* f : fields_) {
        if (!Binding) {
            f->fieldNo_ = 0;
            f->offset_ = 0;
            continue;
        }
        if (f->Calculated() || f->Lookup()) {
            f->fieldNo_ = --calcNo;
            f->offset_ = calcFieldsSize_;
            calcFieldsSize_ += f->DataSize() + 1;
            continue;
        }
        TFieldDef* def = fieldDefs_.Find(f->FieldName());
        if (!def) DatabaseError(Format(dbmsg::FieldNotFound, f->DisplayName()), this);
        CheckFieldCompatibility(f, *def);
        f->fieldNo_ = def->FieldNo;
    }
}

// Only fields owned by the dataset are destroyed; the others stay in the list.
void TDataSet::DestroyFields() {
    std::vector<TField*> owned;
    for (TField* f : fields_)
        if (f->Owner() == this) owned.push_back(f);
    for (TField* f : owned) {
        removeField(f);
        f->dataSet_ = nullptr;
        delete f;
    }
}

// Fields are added only while closed, and names must be unique in fields_.
void TDataSet::addField(TField* Field) {
    CheckInactive();
    if (fields_.FindField(Field->FieldName()))
        DatabaseError(Format(dbmsg::DuplicateFieldName, Field->FieldName()), this);
    fields_.list_.push_back(Field);
}

void TDataSet::removeField(TField* Field) {
    std::erase(fields_.list_, Field);
}

void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
    if (calcFieldsSize_ > 0) CalculateFields(Buffer);
}

// calcBuffer_ points at Buffer under dsCalcFields, and both are restored on exit, even on an
// exception. Each lookup field is filled by key from its active lookup dataset and cleared when
// the result is null or empty. OnCalcFields then runs.
void TDataSet::CalculateFields(TRecordBuffer Buffer) {
    TTempState guard(*this, dsCalcFields);
    TRecordBuffer saved = calcBuffer_;
    calcBuffer_ = Buffer;
    struct Restore {
        TDataSet* ds;
        TRecordBuffer buf;
        ~Restore() { ds->calcBuffer_ = buf; }
    } restore{this, saved};
    ClearCalcFields(Buffer);
    for (TField* f : fields_) {
        if (!f->Lookup()) continue;
        TDataSet* lookup = f->LookupDataSet();
        Variant v;
        if (lookup && lookup->Active() && !f->KeyFields().empty()) {
            Variant keys = FieldValues(f->KeyFields());
            v = lookup->Lookup(f->LookupKeyFields(), keys, f->LookupResultField());
        }
        if (v.IsNull() || v.IsEmpty())
            f->Clear();
        else
            f->SetValue(v);
    }
    DoOnCalcFields();
}

// ---- Storage defaults ----

bool TDataSet::GetFieldData(TField*, void*) {
    return false;
}

void TDataSet::SetFieldData(TField*, const void*) {}

// ftDate and ftTime are stored as one Integer of the time stamp. When read back, a time gets date
// DateDelta so it lands on day 0: 3600000 gives 1/24. ftDateTime is stored as milliseconds in a
// double, and ftBCD with precision 32 and 4 decimals.
void TDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
    switch (Field->DataType()) {
    case ftDate:
    case ftTime: {
        if (ToNative) {
            TTimeStamp ts = DateTimeToTimeStamp(*static_cast<const TDateTime*>(Source));
            Integer v = Field->DataType() == ftDate ? ts.Date : ts.Time;
            std::memcpy(Dest, &v, sizeof v);
        } else {
            Integer v;
            std::memcpy(&v, Source, sizeof v);
            TTimeStamp ts = Field->DataType() == ftDate ? TTimeStamp{0, v} : TTimeStamp{v, DateDelta};
            TDateTime dt = TimeStampToDateTime(ts);
            std::memcpy(Dest, &dt, sizeof dt);
        }
        break;
    }
    case ftDateTime: {
        if (ToNative) {
            auto ms =
                static_cast<double>(TimeStampToMSecs(DateTimeToTimeStamp(*static_cast<const TDateTime*>(Source))));
            std::memcpy(Dest, &ms, sizeof ms);
        } else {
            double ms;
            std::memcpy(&ms, Source, sizeof ms);
            TDateTime dt = TimeStampToDateTime(MSecsToTimeStamp(static_cast<Comp>(ms)));
            std::memcpy(Dest, &dt, sizeof dt);
        }
        break;
    }
    case ftBCD: {
        if (ToNative) {
            TBcd bcd;
            CurrToBCD(*static_cast<const Currency*>(Source), bcd, 32, 4);
            std::memcpy(Dest, &bcd, sizeof bcd);
        } else {
            TBcd bcd;
            std::memcpy(&bcd, Source, sizeof bcd);
            Currency c = BCDToCurr(bcd);
            std::memcpy(Dest, &c, sizeof c);
        }
        break;
    }
    // Native text is UTF-8 in DataSize bytes with a terminating zero. Example: DataSize 4 and
    // "abé" (4 bytes): len starts at 3, byte 3 continues é, so only "ab" is stored. Reading back
    // keeps at most Size() UTF-16 units plus a zero.
    case ftWideString: {
        auto size = static_cast<std::size_t>(Field->DataSize());
        if (ToNative) {
            const auto* src = static_cast<const char16_t*>(Source);
            std::size_t n = 0;
            while (src[n] != 0) ++n;
            std::string utf8 = UTF8Encode(std::u16string_view(src, n));
            // Keep a terminating zero and never cut a character in two.
            std::size_t len = std::min(utf8.size(), size > 0 ? size - 1 : 0);
            if (len < utf8.size())
                while (len > 0 && (static_cast<unsigned char>(utf8[len]) & 0xC0) == 0x80) --len;
            auto* dst = static_cast<char*>(Dest);
            std::memset(dst, 0, size);
            std::memcpy(dst, utf8.data(), len);
        } else {
            const auto* src = static_cast<const char*>(Source);
            std::size_t n = 0;
            while (n < size && src[n] != 0) ++n;
            WideString w = UTF8Decode(std::string_view(src, n));
            std::size_t units = std::min<std::size_t>(w.size(), static_cast<std::size_t>(Field->Size()));
            auto* dst = static_cast<char16_t*>(Dest);
            std::memcpy(dst, w.data(), units * sizeof(char16_t));
            dst[units] = 0;
        }
        break;
    }
    default:
        std::memcpy(Dest, Source, static_cast<std::size_t>(Field->DataSize()));
        break;
    }
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) {
    return nullptr;
}

Variant TDataSet::GetStateFieldValue(TDataSetState State, TField* Field) {
    TTempState guard(*this, State);
    return Field->Value();
}

// Copies Source with its terminator, in place when Dest is Source, and returns the length without
// the terminator.
Integer TDataSet::Translate(const char* Source, char* Dest, bool) {
    std::size_t n = std::strlen(Source);
    if (Dest != Source) std::memmove(Dest, Source, n + 1);
    return static_cast<Integer>(n);
}

bool TDataSet::Locate(const std::string&, const Variant&, TLocateOptions) {
    return false;
}

Variant TDataSet::Lookup(const std::string&, const Variant&, const std::string&) {
    return Variant::Null();
}

// A new filter text or new options re-read from the first row only while filtered; switching
// Filtered does so whenever the dataset is open.
void TDataSet::SetFilterText(const std::string& Value) {
    filterText_ = Value;
    if (Active() && filtered_) First();
}

void TDataSet::SetFilterOptions(TFilterOptions Value) {
    filterOptions_ = Value;
    if (Active() && filtered_) First();
}

void TDataSet::SetFiltered(bool Value) {
    if (Value == filtered_) return;
    filtered_ = Value;
    if (Active()) First();
}

// ---- Data events ----

void TDataSet::DataEvent(TDataEvent Event, std::intptr_t Info) {
    // OnChange and the recalculation of calculated fields after a data field change run even while
    // controls are disabled. While disabled, a layout change or a close is remembered as
    // deLayoutChange and everything else is held back. Temporary states send nothing at all.
    if (Event == deFieldChange) {
        auto* f = reinterpret_cast<TField*>(Info);
        if (f && f->OnChange) f->OnChange(f);
        if (f && f->FieldKind() == fkData && autoCalcFields_ && ActiveBuffer()) GetCalcFields(ActiveBuffer());
    }
    if (disableCount_ > 0) {
        if (Event == deLayoutChange || (Event == deUpdateState && state_ == dsInactive)) pendingEvent_ = deLayoutChange;
        return;
    }
    if (tempDepth_ > 0) return;
    std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* src : sources)
        if (std::find(dataSources_.begin(), dataSources_.end(), src) != dataSources_.end()) src->DataEvent(Event, Info);
}

// Calls nest. The outermost call records the state and sets deDataSetChange as the event to send
// on enable.
void TDataSet::DisableControls() {
    if (disableCount_++ == 0) {
        disableState_ = state_;
        pendingEvent_ = deDataSetChange;
    }
}

// The last EnableControls sends deUpdateState if the state changed meanwhile, then the held event,
// unless the dataset is closed now or was closed at DisableControls.
void TDataSet::EnableControls() {
    if (disableCount_ == 0) return;
    if (--disableCount_ > 0) return;
    if (state_ != disableState_) DataEvent(deUpdateState, 0);
    if (state_ != dsInactive && disableState_ != dsInactive) DataEvent(pendingEvent_, 0);
}

void TDataSet::addDataSource(TDataSource* Source) {
    dataSources_.push_back(Source);
    UpdateBufferCount();
}

// A source leaving changes the largest link buffer count; during destruction the recount is
// skipped.
void TDataSet::removeDataSource(TDataSource* Source) {
    std::erase(dataSources_, Source);
    if (!ComponentState().Contains(csDestroying)) UpdateBufferCount();
}

} // namespace plat
