// TDataSet: states, the record-buffer ring, navigation, editing and the virtual operations of a storage class;
// TTempState, the guard of the temporary states.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/db_types.h"
#include "platform/db/field_defs.h"
#include "platform/db/fields.h"
#include "platform/streams.h"
#include "platform/variant.h"

namespace plat {

// Declares the abstract base of a dataset together with a scope guard for temporary states.
// TDataSet holds the current state, a ring of record buffers with an active slot, navigation and
// editing entry points, the before and after events, and the field definitions and fields. The
// storage class below it supplies the records through six pure virtual methods (buffer allocation
// and release, GetRecord, InternalOpen, InternalClose, IsCursorOpen) plus overridable Internal*
// hooks that do nothing by default. TTempState pairs SetTempState with RestoreState so that a
// temporary state cannot outlive its scope.
class TDataSource;

// Cannot be instantiated directly, because the storage methods below are pure virtual.
class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* AOwner);
    ~TDataSet() override;

    // State.
    TDataSetState State() const { return state_; }
    // The state before the outermost temporary state (State() when none).
    TDataSetState SavedState() const { return tempDepth_ > 0 ? savedState_ : state_; }
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool Modified() const { return modified_; }
    void SetModified(bool Value) { modified_ = Value; }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    // Reads as empty when inactive or when the active slot is not below the buffered count; for
    // example, an open dataset with recordCount_ 0 and activeRecord_ 0 is empty.
    bool IsEmpty() const { return !Active() || activeRecord_ >= recordCount_; }
    bool CanModify() const { return GetCanModify(); }
    bool DefaultFields() const { return defaultFields_; }
    bool AutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool Value) { autoCalcFields_ = Value; }

    // The ring.
    Integer BufferCount() const { return bufferCount_; }
    // Uses at(), so an index outside the ring throws std::out_of_range, whereas ActiveBuffer
    // indexes without a check.
    TRecordBuffer Buffers(Integer Index) const { return buffers_.at(static_cast<std::size_t>(Index)); }
    Integer BufferedRecordCount() const { return recordCount_; }
    Integer ActiveRecord() const { return activeRecord_; }
    // Gives nullptr when no record is buffered; otherwise it depends on activeRecord_ being a
    // valid slot in buffers_.
    TRecordBuffer ActiveBuffer() const { return recordCount_ > 0 ? buffers_[activeRecord_] : nullptr; }
    TRecordBuffer CalcBuffer() const { return calcBuffer_; }

    // Navigation.
    void First();
    void Last();
    Integer MoveBy(Integer Distance);
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // RecNo and RecordCount forward to GetRecNo and GetRecordCount, which return -1 unless a
    // storage class overrides them, so -1 means the value is not reported.
    Integer RecNo() const { return GetRecNo(); }
    // Does nothing in the base; a storage class that can position by number overrides it.
    virtual void SetRecNo(Integer) {}
    Integer RecordCount() const { return GetRecordCount(); }
    virtual void Resync(TResyncMode Mode);

    // Editing.
    void Edit();
    void Insert();
    void Append();
    virtual void Post();
    void Cancel();
    void Delete();
    void Refresh();
    void CheckBrowseMode();
    void CheckActive() const;
    virtual void CheckInactive() const;
    void CheckCanModify() const;
    void CheckRequiredFields();
    virtual void InternalAddRecord(const void* Buffer, bool Append);
    virtual TUpdateStatus UpdateStatus() const { return usUnmodified; }

    // Bookmarks.
    Integer BookmarkSize() const { return bookmarkSize_; }
    TBookmark Bookmark() const;
    void SetBookmark(const TBookmark& Value) { GotoBookmark(Value); }
    void GotoBookmark(const TBookmark& Value);
    // The base treats every bookmark as invalid and every pair as equal (0); both need overriding
    // before bookmarks mean anything.
    virtual bool BookmarkValid(const TBookmark&) const { return false; }
    virtual Integer CompareBookmarks(const TBookmark&, const TBookmark&) const { return 0; }

    // Fields.
    TFieldDefs& FieldDefs() { return fieldDefs_; }
    const TFields& Fields() const { return fields_; }
    Integer FieldCount() const { return fields_.Count(); }
    virtual TField* FindField(std::string_view Name) const;
    TField* FieldByName(std::string_view Name) const;
    // The named fields in the order of the names; an unknown name raises.
    void GetFieldList(std::vector<TField*>& List, std::string_view FieldNames) const;
    // One name: the value; several: a 0-based variant array.
    Variant FieldValues(std::string_view FieldNames) const;
    void SetFieldValues(std::string_view FieldNames, const Variant& Value);
    Integer CalcFieldsSize() const { return calcFieldsSize_; }
    void CreateFields();
    void BindFields(bool Binding);
    void DestroyFields();

    // Controls and data sources.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }
    virtual TDataSource* GetDataSource() const { return nullptr; }
    virtual void DataEvent(TDataEvent Event, std::intptr_t Info);

    // Locating.
    virtual bool Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options);
    virtual Variant Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields);
    // Reports true unless a storage class overrides it.
    virtual bool IsSequenced() const { return true; }

    // Filtering (stored; the descendant decides what it means).
    const std::string& Filter() const { return filterText_; }
    TFilterOptions FilterOptions() const { return filterOptions_; }
    bool Filtered() const { return filtered_; }
    virtual void SetFilterText(const std::string& Value);
    virtual void SetFilterOptions(TFilterOptions Value);
    virtual void SetFiltered(bool Value);

    // Storage operations that callers use directly.
    virtual Integer GetRecordSize() const { return 0; }
    virtual bool GetCurrentRecord(TRecordBuffer) { return false; }
    virtual bool GetFieldData(TField* Field, void* Buffer);
    virtual void SetFieldData(TField* Field, const void* Buffer);
    virtual void DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative);
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode);
    virtual Variant GetStateFieldValue(TDataSetState State, TField* Field);
    virtual Integer Translate(const char* Source, char* Dest, bool ToOem);

    // Temporary states; they nest and send no data event.
    TDataSetState SetTempState(TDataSetState Value);
    void RestoreState(TDataSetState Value);

    void Loaded() override;
    // Closes through the live virtual chain; every dataset class calls it first in its destructor.
    void CloseOnDestroy();

    // Each handler is called only through fire, with this dataset as its argument, and only when
    // it has been assigned.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit,
        AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll,
        AfterScroll, BeforeRefresh, AfterRefresh, OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnPostError, OnDeleteError;

protected:
    void SetState(TDataSetState Value);
    void SetBookmarkSize(Integer Value) { bookmarkSize_ = Value; }
    Integer CurrentRecord() const { return currentRecord_; }
    void UpdateCursorPos();
    // Resets currentRecord_ to -1, the value it starts with before any record is read.
    void CursorPosChanged() { currentRecord_ = -1; }
    bool GetNextRecord();
    bool GetPriorRecord();
    Integer GetNextRecords();
    Integer GetPriorRecords();
    virtual void GetCalcFields(TRecordBuffer Buffer);
    virtual void CalculateFields(TRecordBuffer Buffer);
    virtual void ClearCalcFields(TRecordBuffer) {}
    void InitRecord(TRecordBuffer Buffer);
    virtual void CloseCursor();
    // The largest BufferCount of the links; the ring follows it.
    void UpdateBufferCount();
    // Gives TDataLink access to the protected members, including UpdateBufferCount.
    friend class TDataLink;

    // A storage class must override these six pure virtual methods; the remaining protected
    // virtuals have do-nothing or fixed defaults.
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& Buffer) = 0;
    virtual void InternalInitRecord(TRecordBuffer) {}
    virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer) const { return bfCurrent; }
    virtual void SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) {}
    virtual void GetBookmarkData(TRecordBuffer, void*) const {}
    virtual void SetBookmarkData(TRecordBuffer, const void*) {}
    virtual void InternalSetToRecord(TRecordBuffer) {}
    virtual void InternalGotoBookmark(const void*) {}
    virtual void InternalFirst() {}
    virtual void InternalLast() {}
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalInitFieldDefs() {}
    virtual void InternalHandleException() {}
    virtual const TFieldClass* GetFieldClass(TFieldType FieldType) const;
    // These defaults report an unknown count (-1), an unknown position (-1) and a modifiable
    // dataset.
    virtual Integer GetRecordCount() const { return -1; }
    virtual Integer GetRecNo() const { return -1; }
    virtual bool GetCanModify() const { return true; }
    virtual void CheckFieldCompatibility(TField* Field, const TFieldDef& Def);
    virtual void InternalEdit() {}
    // The default only checks required fields, so an override that does not call it skips that
    // check.
    virtual void InternalPost() { CheckRequiredFields(); }
    virtual void InternalDelete() {}
    virtual void InternalCancel() {}
    virtual void InternalRefresh() {}

    // Each Do* method only fires its matching event; an override that leaves out the base call
    // silences that handler.
    virtual void DoBeforeOpen() { fire(BeforeOpen); }
    virtual void DoAfterOpen() { fire(AfterOpen); }
    virtual void DoBeforeClose() { fire(BeforeClose); }
    virtual void DoAfterClose() { fire(AfterClose); }
    virtual void DoBeforeInsert() { fire(BeforeInsert); }
    virtual void DoAfterInsert() { fire(AfterInsert); }
    virtual void DoBeforeEdit() { fire(BeforeEdit); }
    virtual void DoAfterEdit() { fire(AfterEdit); }
    virtual void DoBeforePost() { fire(BeforePost); }
    virtual void DoAfterPost() { fire(AfterPost); }
    virtual void DoBeforeCancel() { fire(BeforeCancel); }
    virtual void DoAfterCancel() { fire(AfterCancel); }
    virtual void DoBeforeDelete() { fire(BeforeDelete); }
    virtual void DoAfterDelete() { fire(AfterDelete); }
    virtual void DoBeforeScroll() { fire(BeforeScroll); }
    virtual void DoAfterScroll() { fire(AfterScroll); }
    virtual void DoBeforeRefresh() { fire(BeforeRefresh); }
    virtual void DoAfterRefresh() { fire(AfterRefresh); }
    virtual void DoOnNewRecord() { fire(OnNewRecord); }
    virtual void DoOnCalcFields() { fire(OnCalcFields); }

private:
    friend class TField;
    friend class TDataSource;
    friend class TTempState;
    friend class TFieldDefs;

    // An unassigned handler is skipped silently, so events can be left unset.
    void fire(const TDataSetNotifyEvent& Event) {
        if (Event) Event(this);
    }
    // Puts the cursor on the record at Position and reads the one beside it (Mode) into the spare buffer.
    bool readIntoSpare(Integer Position, TGetMode Mode);
    void openCursor();
    void closeRing();
    void allocRing(Integer Count);
    void freeRing();
    void clearRing();
    void setBufferCount(Integer Value);
    void resizeRing(Integer Value);
    void freeFieldBuffers();
    void commonInsertEnd();
    // Receives the operation as a pointer to a member function, so the same loop can serve more
    // than one operation, each paired with its own error handler (OnPostError, OnDeleteError).
    void runErrorLoop(void (TDataSet::*Operation)(), const TDataSetErrorEvent& Handler);
    void addField(TField* Field);
    void removeField(TField* Field);
    void addDataSource(TDataSource* Source);
    void removeDataSource(TDataSource* Source);

    // Constructed with this so the definitions know their owning dataset; this runs in the member
    // initialiser, before the dataset's constructor body.
    TFieldDefs fieldDefs_{this};
    TFields fields_;
    std::vector<TDataSource*> dataSources_;
    std::vector<TRecordBuffer> buffers_;
    // A separate buffer kept outside the ring; it starts as nullptr.
    TRecordBuffer calcBuffer_ = nullptr;
    std::string filterText_;
    // The ring starts at one slot until the links ask for more through UpdateBufferCount.
    Integer bufferCount_ = 1;
    Integer pendingBufferCount_ = 0; // a resize asked for while editing
    // Counts the records currently held in the ring, which is at most bufferCount_; IsEmpty and
    // ActiveBuffer test against it.
    Integer recordCount_ = 0;
    Integer activeRecord_ = 0;
    // -1 until a record has been read; CursorPosChanged returns it to this value.
    Integer currentRecord_ = -1;
    Integer bookmarkSize_ = 0;
    Integer calcFieldsSize_ = 0;
    // Counts DisableControls calls; ControlsDisabled is true while it is above zero.
    Integer disableCount_ = 0;
    // Nesting depth of SetTempState; SavedState returns savedState_ only while it is above zero.
    Integer tempDepth_ = 0;
    TDataSetState state_ = dsInactive;
    // Holds the state from before the outermost temporary state, and is read only while tempDepth_
    // is above zero.
    TDataSetState savedState_ = dsInactive;
    TDataSetState disableState_ = dsInactive;
    TDataEvent pendingEvent_ = deDataSetChange;
    TFilterOptions filterOptions_;
    bool modified_ = false;
    bool bof_ = false;
    bool eof_ = false;
    bool defaultFields_ = false;
    bool autoCalcFields_ = true;
    bool filtered_ = false;
    bool streamedActive_ = false;
    bool closedOnDestroy_ = false;
};

// Puts a temporary state in force and restores the previous one on every path.
class TTempState {
public:
    // Calls SetTempState inside the initialiser and keeps the returned state, so the state is
    // switched before the body runs and the value needed to undo it is already stored.
    TTempState(TDataSet& DataSet, TDataSetState State) : dataSet_(DataSet), saved_(DataSet.SetTempState(State)) {}
    // Nested guards are destroyed in reverse order, so each one restores the state that was in
    // force when it was created.
    ~TTempState() { dataSet_.RestoreState(saved_); }
    // Copying is deleted so that only one object runs the restore for each SetTempState call.
    TTempState(const TTempState&) = delete;
    TTempState& operator=(const TTempState&) = delete;

private:
    TDataSet& dataSet_;
    TDataSetState saved_;
};

} // namespace plat
