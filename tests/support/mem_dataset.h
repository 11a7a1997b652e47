// vtest::TMemDataSet, a complete dataset over rows in memory that logs how the framework drives it, and
// vtest::TRecordingLink, a data link that records what it is told. No test framework here: fuzz targets link it.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"

namespace vtest {

// What an injected fault throws.
enum class TFault { DatabaseError, Abort, RuntimeError };

class TMemDataSet : public plat::TDataSet {
public:
    explicit TMemDataSet(plat::TComponent* AOwner = nullptr);
    ~TMemDataSet() override;

    // Columns while closed; a string column of size 0 gets 20.
    void AddColumn(const std::string& Name, plat::TFieldType Type, plat::Integer Size = 0, bool Required = false);
    // Appends a row (one value per column, Null for none) and answers its id; ids never change.
    plat::Integer AppendRow(const std::vector<plat::Variant>& Values);
    // Count rows; integer columns hold the row's id, strings "R<id>", floats id + 0.5, the others null.
    void AppendRows(plat::Integer Count);
    // The ids of the rows, in order.
    std::vector<plat::Integer> Rows() const;
    plat::Variant RowValue(plat::Integer Id, std::string_view Column) const;
    // The row ids the ring shows, in order; 0 for a new record.
    std::vector<plat::Integer> RingIds() const;

    // The calls of the storage operations and hooks ("GetRecord(gmNext)=grOK", "DoAfterScroll").
    const std::vector<std::string>& Log() const { return *log_; }
    // The log, readable after the dataset is gone.
    std::shared_ptr<std::vector<std::string>> SharedLog() const { return log_; }
    // The data events ("deDataSetScroll(1)", "deFieldChange(A)").
    const std::vector<std::string>& Events() const { return events_; }
    void ClearLog();
    // Off: Log(), Events() and the read counts stay as they are (benchmarks measure the framework, not the recording).
    void SetRecording(bool Value) { recording_ = Value; }
    plat::Integer FieldDataReads(std::string_view FieldName) const;
    plat::Integer CalcCalls() const { return calcCalls_; }
    plat::Integer FindFieldCalls() const { return findFieldCalls_; }
    plat::Integer LiveBuffers() const { return liveBuffers_; }

    // Faults: the n-th GetRecord from now; the next Count posts; the next open; every read of a field.
    void FailGetRecord(plat::Integer N, TFault Kind);
    void FailInternalPost(plat::Integer Count, TFault Kind);
    void FailInternalOpen(TFault Kind);
    void FailFieldRead(const std::string& FieldName) { failFieldRead_ = FieldName; }
    // The open reports no cursor, as a statement that returns no rows.
    void OpenWithoutCursor(bool Value) { openWithoutCursor_ = Value; }
    void SetCanModify(bool Value) { canModify_ = Value; }
    // Another user's delete: the row goes without the dataset knowing.
    void RemoveRowBehind(plat::Integer Id);
    // With Filtered set, rows for which this is false are skipped; it reads the row in dsFilter.
    void SetRecordFilter(std::function<bool(plat::TDataSet&)> Filter) { filter_ = std::move(Filter); }

    bool Locate(const std::string& KeyFields, const plat::Variant& KeyValues, plat::TLocateOptions Options) override;
    plat::Variant Lookup(const std::string& KeyFields, const plat::Variant& KeyValues,
                         const std::string& ResultFields) override;
    plat::TField* FindField(std::string_view Name) const override;
    bool GetFieldData(plat::TField* Field, void* Buffer) override;
    void SetFieldData(plat::TField* Field, const void* Buffer) override;
    std::unique_ptr<plat::TStream> CreateBlobStream(plat::TField* Field, plat::TBlobStreamMode Mode) override;
    plat::Integer GetRecordSize() const override { return recordSize_; }
    void DataEvent(plat::TDataEvent Event, std::intptr_t Info) override;

protected:
    plat::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(plat::TRecordBuffer& Buffer) override;
    void InternalInitRecord(plat::TRecordBuffer Buffer) override;
    plat::TGetResult GetRecord(plat::TRecordBuffer Buffer, plat::TGetMode GetMode, bool DoCheck) override;
    plat::TBookmarkFlag GetBookmarkFlag(plat::TRecordBuffer Buffer) const override;
    void SetBookmarkFlag(plat::TRecordBuffer Buffer, plat::TBookmarkFlag Flag) override;
    void GetBookmarkData(plat::TRecordBuffer Buffer, void* Data) const override;
    void SetBookmarkData(plat::TRecordBuffer Buffer, const void* Data) override;
    void InternalSetToRecord(plat::TRecordBuffer Buffer) override;
    void InternalGotoBookmark(const void* Bookmark) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return cursorOpen_; }
    void InternalInitFieldDefs() override;
    plat::Integer GetRecordCount() const override;
    plat::Integer GetRecNo() const override;
    bool GetCanModify() const override { return canModify_; }
    void InternalEdit() override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalCancel() override;
    void InternalRefresh() override;
    void GetCalcFields(plat::TRecordBuffer Buffer) override;

    void DoBeforeOpen() override;
    void DoAfterOpen() override;
    void DoBeforeClose() override;
    void DoAfterClose() override;
    void DoBeforeInsert() override;
    void DoAfterInsert() override;
    void DoBeforeEdit() override;
    void DoAfterEdit() override;
    void DoBeforePost() override;
    void DoAfterPost() override;
    void DoBeforeCancel() override;
    void DoAfterCancel() override;
    void DoBeforeDelete() override;
    void DoAfterDelete() override;
    void DoBeforeScroll() override;
    void DoAfterScroll() override;
    void DoBeforeRefresh() override;
    void DoAfterRefresh() override;
    void DoOnNewRecord() override;
    void DoOnCalcFields() override;

private:
    struct Column {
        std::string Name;
        plat::TFieldType Type;
        plat::Integer Size;
        bool Required;
        plat::Integer Offset; // of the has-value byte within the column area
        plat::Integer DataSize;
    };
    struct Row {
        plat::Integer Id = 0;
        bool Removed = false;           // deleted behind the dataset's back
        std::string Data;               // the column area
        std::vector<std::string> Blobs; // by column, grown on first use: most rows have none

        std::string& Blob(std::size_t Column) {
            if (Blobs.size() <= Column) Blobs.resize(Column + 1);
            return Blobs[Column];
        }
        std::string_view BlobOf(std::size_t Column) const {
            return Column < Blobs.size() ? std::string_view(Blobs[Column]) : std::string_view();
        }
    };
    class BlobStream;

    void log(std::string Entry) {
        if (recording_) log_->push_back(std::move(Entry));
    }
    void layout();
    bool visible(plat::Integer Index);
    plat::Integer indexOf(plat::Integer Id) const;
    plat::Integer bufferId(plat::TRecordBuffer Buffer) const;
    plat::TRecordBuffer stateBuffer();
    plat::Integer columnOf(const plat::TField* Field) const;
    void fillBuffer(plat::TRecordBuffer Buffer, const Row& R);
    std::string& blobSlot(plat::Integer Column);
    plat::Variant nativeToVariant(const Column& C, const char* Native, const Row& R) const;
    void variantToNative(const Column& C, const plat::Variant& V, Row& R) const;
    [[noreturn]] static void raise(TFault Kind);

    std::vector<Column> columns_;
    std::vector<Row> rows_;
    std::shared_ptr<std::vector<std::string>> log_;
    std::vector<std::string> events_;
    std::unordered_map<std::string, plat::Integer> reads_;
    std::unordered_map<plat::Integer, std::string> editBlobs_; // blob columns written during an edit
    std::function<bool(plat::TDataSet&)> filter_;
    std::string oldRecord_; // the record as it was when the edit began
    std::string filterRecord_;
    std::string failFieldRead_;
    plat::Integer columnSize_ = 0;
    plat::Integer recordSize_ = 0;
    plat::Integer nextId_ = 1;
    plat::Integer cursor_ = -1; // row index; -1 before the first, rows_.size() past the last
    plat::Integer getRecordCalls_ = 0;
    plat::Integer failGetRecordAt_ = 0;
    plat::Integer failPosts_ = 0;
    plat::Integer calcCalls_ = 0;
    mutable plat::Integer findFieldCalls_ = 0;
    plat::Integer liveBuffers_ = 0;
    TFault getRecordFault_ = TFault::DatabaseError;
    TFault postFault_ = TFault::DatabaseError;
    TFault openFault_ = TFault::DatabaseError;
    bool failOpen_ = false;
    bool openWithoutCursor_ = false;
    bool canModify_ = true;
    bool cursorOpen_ = false;
    bool recording_ = true;
};

// A persistent field of class T named Name, made before the dataset opens; the dataset frees it.
template <class T> T* AddField(plat::TDataSet& DataSet, const std::string& Name, plat::TFieldKind Kind = plat::fkData) {
    auto* f = new T(nullptr);
    f->SetFieldName(Name);
    f->SetFieldKind(Kind);
    f->SetDataSet(&DataSet);
    return f;
}

// Records, in order: ActiveChanged, RecordChanged(name|null), DataSetChanged, DataSetScrolled(n), LayoutChanged.
class TRecordingLink : public plat::TDataLink {
public:
    const std::vector<std::string>& Record() const { return record_; }
    void ClearRecord() { record_.clear(); }

protected:
    void ActiveChanged() override;
    void RecordChanged(plat::TField* Field) override;
    void DataSetChanged() override;
    void DataSetScrolled(plat::Integer Distance) override;
    void LayoutChanged() override;

private:
    std::vector<std::string> record_;
};

} // namespace vtest
