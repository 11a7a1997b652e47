// TDACCustomDataSet and TDACDataSet: the cached dataset over one select statement with its four modification
// statements; TCacheModelOptions and TSQLs, the option objects it owns; the option sets it publishes.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "dataaccess/core/blob/BlobStream.h"
#include "dataaccess/core/connection/Base.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/SQLObject.h"
#include "dataaccess/core/util/FieldDescrList.h"
#include "dataaccess/datasets/DataSetFields.h"
#include "dataaccess/datasets/DataSetOptions.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/stringlist.h"

namespace varenta {

class TDACDatabase;
class TDACQuery;
class TConditions;
class TRecordsCache;
class TExpressionParser;
class TDACCustomDataSet;
class TDACTimer;
class TDACDSBlobStream;

enum class TpDACDsOption : std::uint8_t {
    poTrimCharFields,
    poRefreshAfterPost,
    poRefreshDeletedRecord,
    poStartTransaction,
    poAutoFormatFields,
    poProtectedEdit,
    poKeepSorting,
    poPersistentSorting,
    poVisibleRecno,
    poNoForceIsNull,
    poFetchAll,
    poFreeHandlesAfterClose
};
using enum TpDACDsOption;
using TpDACDsOptions = plat::TSet<TpDACDsOption, 12>;

enum class TpPrepareOption : std::uint8_t {
    pfSetRequiredFields,
    pfSetReadOnlyFields,
    pfImportDefaultValues,
    psUseBooleanField,
    psUseGuidField,
    psSQLINT64ToBCD,
    psApplyRepositary,
    psGetOrderInfo,
    psAskRecordCount,
    psCanEditComputedFields,
    psSetEmptyStrToNull,
    psSupportUnicodeBlobs
};
using enum TpPrepareOption;
using TpPrepareOptions = plat::TSet<TpPrepareOption, 12>;

enum class TDetailCondition : std::uint8_t {
    dcForceOpen,
    dcIgnoreMasterClose,
    dcForceMasterRefresh,
    dcWaitEndMasterScroll
};
using enum TDetailCondition;
using TDetailConditions = plat::TSet<TDetailCondition, 4>;

// The status byte at the head of every cached record.
enum class TCachedUpdateStatus : std::uint8_t {
    cusUnmodified,
    cusModified,
    cusInserted,
    cusDeleted,
    cusUninserted,
    cusDeletedApplied
};
using enum TCachedUpdateStatus;
using TDACUpdateRecordTypes = plat::TSet<TCachedUpdateStatus, 6>;

enum class TTransactionKind : std::uint8_t { tkReadTransaction, tkUpdateTransaction };
using enum TTransactionKind;

enum class TCacheModelKind : std::uint8_t { cmkStandard, cmkLimitedBufferSize };
using enum TCacheModelKind;

// Before a row is fetched (with the rows fetched so far) and after it reached the cache (with its record number);
// StopFetching ends the fetch.
using TOnFetchRecord = plat::TMethod<void(TDACQuery* FromQuery, plat::Integer RecordNumber, bool& StopFetching)>;
// An exception inside GetRecord; Action daFail re-raises it, daAbort ends with the silent EAbort, daRetry (or any
// other answer) swallows it.
using TOnGetRecordError =
    plat::TMethod<void(plat::TDataSet* DataSet, const std::exception& E, plat::TDataAction& Action)>;
using TOnFieldChangeEvent = plat::TMethod<void(plat::TObject* Sender, plat::TField* Field)>;

// Order information and local sorting
// Compares two values of Field for a local sort: below 0, 0 or above 0 as S1 orders before, with or after S2.
using TCompareFieldValues =
    plat::TMethod<plat::Integer(plat::TField* Field, const plat::Variant& S1, const plat::Variant& S2)>;

// What a local sort sorts by: an index into the dataset's fields, a field name, a field of the dataset, or a
// variant holding a 32-bit integer (an index) or a string (a name). A Boolean designator is a variant, and a bad
// one: taking a bool directly is refused so that `true` is never read as index 1.
class TSortDesignator {
public:
    TSortDesignator(plat::Integer Index) : FValue(Index) {}
    TSortDesignator(const char* Name) : FValue(std::string(Name)) {}
    TSortDesignator(std::string Name) : FValue(std::move(Name)) {}
    TSortDesignator(plat::TField* Field) : FValue(Field) {}
    TSortDesignator(plat::Variant Value) : FValue(std::move(Value)) {}
    TSortDesignator(bool) = delete;
    const std::variant<plat::Integer, std::string, plat::TField*, plat::Variant>& Value() const { return FValue; }

private:
    std::variant<plat::Integer, std::string, plat::TField*, plat::Variant> FValue;
};

// One order field: its name, its index in the fields and its column position (both -1 when it has none), its
// direction.
struct TOrderFieldInfo {
    std::string Name = "Unknown";
    plat::Integer FieldIndex = -1;
    plat::Integer Position = -1;
    bool Ascending = true;
};

// Navigation, locate and lookup
// How ExtLocate searches: upper-cased texts, a key that starts the value, a LIKE pattern, a binary search in the
// order of the order information, stopping where the key belongs, only the rows cached when the search began.
enum class TLocateFlag : std::uint8_t {
    lfCaseInsensitive,
    lfPartialKey,
    lfLikePattern,
    lfSortedSearch,
    lfNearest,
    lfLoadedOnly
};
using enum TLocateFlag;
using TLocateFlags = plat::TSet<TLocateFlag, 6>;
// The end-scroll timer waits as long as a detail waits for its master to stop scrolling.
inline constexpr plat::Integer MasterScrollInterval = 300;

// How the dataset keeps its rows: all of them (cmkStandard) or a window of BufferChunks rows.
class TCacheModelOptions : public plat::TPersistent {
public:
    explicit TCacheModelOptions(TDACCustomDataSet* Owner) : FOwner(Owner) {}

    TCacheModelKind CacheModelKind() const { return FCacheModelKind; }
    // A change needs the dataset inactive; the limited model needs CanUseLimitedCache (client error 75) and at
    // least 100 BufferChunks.
    void SetCacheModelKind(TCacheModelKind Value);
    plat::Integer BufferChunks() const { return FBufferChunks; }
    // Needs the dataset inactive; a value below 1 stores 32.
    void SetBufferChunks(plat::Integer Value);
    const std::string& PlanForDescSQLs() const { return FPlanForDescSQLs; }
    void SetPlanForDescSQLs(const std::string& Value) { FPlanForDescSQLs = Value; }

    void Assign(const plat::TPersistent* Source) override;
    const plat::TPropList& PublishedProperties() const override;
    TDACCustomDataSet* Owner() const { return FOwner; }

private:
    TDACCustomDataSet* FOwner = nullptr;
    TCacheModelKind FCacheModelKind = cmkStandard;
    plat::Integer FBufferChunks = 32;
    std::string FPlanForDescSQLs;
};

// The five statement texts of a dataset under one name.
class TSQLs : public plat::TPersistent {
public:
    explicit TSQLs(TDACCustomDataSet* Owner) : FOwner(Owner) {}
    plat::TStrings& SelectSQL() const;
    plat::TStrings& InsertSQL() const;
    plat::TStrings& UpdateSQL() const;
    plat::TStrings& DeleteSQL() const;
    plat::TStrings& RefreshSQL() const;
    void SetSelectSQL(const plat::TStrings& Value);
    void SetInsertSQL(const plat::TStrings& Value);
    void SetUpdateSQL(const plat::TStrings& Value);
    void SetDeleteSQL(const plat::TStrings& Value);
    void SetRefreshSQL(const plat::TStrings& Value);
    void Assign(const plat::TPersistent* Source) override;
    TDACCustomDataSet* Owner() const { return FOwner; }

private:
    TDACCustomDataSet* FOwner = nullptr;
};

// The cached dataset. Records of the select statement are fetched into a TRecordsCache as they are reached; the
// four modification statements serve editing. The record buffer is: int32 record number, one bookmark-flag
// byte, the record image (status byte, one null byte per column, the inline values, the string-slot values),
// one 4-byte blob-stream number per blob field, the calculated fields.
//
// Tests reach the inside through a struct of their own, TDACDataSetTestAccess, which may read: FPrepared,
// FFieldDescrList (the column descriptors), FRecordBufferSize (bytes of a record buffer), and the record image of
// the active buffer (ActiveBuffer() + RecordImageOffset).
class TDACCustomDataSet : public plat::TDataSet, public IDACFieldHost, public ISQLObject {
public:
    // The record image starts after the record number and the bookmark flag.
    static constexpr plat::Integer RecordImageOffset = 5;

    explicit TDACCustomDataSet(plat::TComponent* AOwner);
    ~TDACCustomDataSet() override;

    // Statement texts.
    plat::TStringList& SelectSQL() const;
    plat::TStringList& InsertSQL() const;
    plat::TStringList& UpdateSQL() const;
    plat::TStringList& DeleteSQL() const;
    plat::TStringList& RefreshSQL() const;
    // Refused while open (" change SelectSQL ").
    void SetSelectSQL(const plat::TStrings& Value);
    void SetInsertSQL(const plat::TStrings& Value);
    void SetUpdateSQL(const plat::TStrings& Value);
    void SetDeleteSQL(const plat::TStrings& Value);
    void SetRefreshSQL(const plat::TStrings& Value);

    // The five statements.
    TDACQuery* QSelect() const { return FQSelect; }
    TDACQuery* QUpdate() const { return FQUpdate; }
    TDACQuery* QInsert() const { return FQInsert; }
    TDACQuery* QDelete() const { return FQDelete; }
    TDACQuery* QRefresh() const { return FQRefresh; }
    // The statement whose rows are being read.
    TDACQuery* QCurrentSelect() const { return FQCurrentSelect; }

    // Links.
    TDACDatabase* Database() const;
    void SetDatabase(TDACDatabase* Value);
    TDACTransaction* Transaction() const;
    void SetTransaction(TDACTransaction* Value);
    TDACTransaction* UpdateTransaction() const;
    void SetUpdateTransaction(TDACTransaction* Value);
    TDACBase& Base() { return *FBase; }
    plat::TDataSource* DataSource() const;
    plat::TDataSource* GetDataSource() const override;
    // Client error 50 when the source is linked to this dataset.
    void SetDataSource(plat::TDataSource* Value);

    // Options.
    TpDACDsOptions Options() const { return FOptions; }
    void SetOptions(TpDACDsOptions Value);
    TpPrepareOptions PrepareOptions() const { return FPrepareOptions; }
    void SetPrepareOptions(TpPrepareOptions Value);
    // dcWaitEndMasterScroll is there exactly while the master-scroll timer runs at a positive interval.
    TDetailConditions DetailConditions() const;
    void SetDetailConditions(TDetailConditions Value);
    TDACUpdateRecordTypes UpdateRecordTypes() const { return FUpdateRecordTypes; }
    void SetUpdateRecordTypes(TDACUpdateRecordTypes Value);
    plat::TUpdateKinds AllowedUpdateKinds() const { return FAllowedUpdateKinds; }
    void SetAllowedUpdateKinds(plat::TUpdateKinds Value) { FAllowedUpdateKinds = Value; }
    bool CachedUpdates() const { return FCachedUpdates; }
    void SetCachedUpdates(bool Value);
    bool UniDirectional() const { return FUniDirectional; }
    void SetUniDirectional(bool Value);
    bool AutoCommit() const { return FAutoCommit; }
    void SetAutoCommit(bool Value) { FAutoCommit = Value; }
    TTransactionKind RefreshTransactionKind() const { return FRefreshTransactionKind; }
    void SetRefreshTransactionKind(TTransactionKind Value);
    TCacheModelOptions& CacheModelOptions() const { return *FCacheModelOptions; }
    void SetCacheModelOptions(const TCacheModelOptions& Value) { FCacheModelOptions->Assign(&Value); }
    TAutoUpdateOptions* AutoUpdateOptions() const { return FAutoUpdateOptions.get(); }
    void SetAutoUpdateOptions(const TAutoUpdateOptions& Value);
    TSQLs& SQLs() const { return *FSQLs; }
    plat::SmallInt SQLScreenCursor() const { return FSQLScreenCursor; }
    void SetSQLScreenCursor(plat::SmallInt Value) { FSQLScreenCursor = Value; }
    // The select statement's conditions.
    TConditions& Conditions() const;
    void SetConditions(const TConditions& Value);

    // Preparing and the handles.
    virtual void Prepare();
    // Kind 0 update, 1 insert, 2 delete, 3 refresh.
    void PrepareModifyQuery(plat::Integer Kind);
    bool Prepared() const { return FPrepared; }
    void FreeHandles();
    // All rows of the select statement into the cache, the position kept.
    void FetchAll();
    // Up to Count further rows into the cache.
    void FetchRows(plat::Integer Count);

    // Refusals.
    void CheckDataSetClosed(const std::string& Operation) const;
    void CheckDataSetOpen(const std::string& Operation) const;
    void CheckNotUniDirectional() const;
    bool CanUseLimitedCache() const;

    // Fields and columns.
    // A name in double quotes is looked up without them; found fields are remembered under the name asked for.
    plat::TField* FindFieldCached(const std::string& Name);
    plat::TField* FieldByNameCached(const std::string& Name);
    // "alias.column", names compared as the connection's dialect stores them.
    plat::TField* FindFieldByOrigin(const std::string& Origin);
    plat::TField* FindFieldByColumn(const std::string& Column);
    // The select column's descriptor; a field without a column gives a zeroed one of type 65535.
    void GetColumnInfo(const plat::TField* Field, XSQLVAR& Info);
    std::string FieldOrigin(const plat::TField* Field);

    // IDACFieldHost.
    bool IsUnicodeConnect() const override;
    plat::SmallInt ColumnSQLType(const plat::TField* Field) const override;
    plat::Integer ColumnScale(const plat::TField* Field) const override;
    plat::Integer ColumnDataSize(const plat::TField* Field) const override;
    bool IsDBKeyField(const plat::TField* Field) const override;
    plat::Variant GetArrayValues(plat::TField* Field) override;
    plat::Integer ArrayDataSize(const plat::TField* Field) const override;

    // ISQLObject: the fields, and the select statement's parameters.
    plat::Integer ParamCount() override;
    std::string ParamName(plat::Integer Index) override;
    plat::Integer FieldsCount() override { return FieldCount(); }
    bool FieldExist(const std::string& Name, plat::Integer& Index) override;
    bool ParamExist(const std::string& Name, plat::Integer& Index) override;
    plat::Variant FieldValue(const std::string& Name, bool Old) override;
    plat::Variant FieldValueByIndex(plat::Integer Index, bool Old) override;
    plat::Variant ParamValue(const std::string& Name) override;
    plat::Variant ParamValueByIndex(plat::Integer Index) override;
    void SetParamValue(plat::Integer Index, const plat::Variant& Value) override;

    virtual bool CanEdit();
    virtual bool CanInsert();
    virtual bool CanDelete();

    // The framework's operations.
    bool BookmarkValid(const plat::TBookmark& Bookmark) const override;
    plat::Integer CompareBookmarks(const plat::TBookmark& A, const plat::TBookmark& B) const override;
    bool GetFieldData(plat::TField* Field, void* Buffer) override;
    // Calculated and lookup fields while they are calculated; data fields wait for editing.
    void SetFieldData(plat::TField* Field, const void* Buffer) override;
    void DataConvert(plat::TField* Field, const void* Source, void* Dest, bool ToNative) override;
    plat::Integer GetRecordSize() const override { return FRecordBufferSize; }
    bool GetCurrentRecord(plat::TRecordBuffer Buffer) override;
    bool IsSequenced() const override;
    plat::Variant GetStateFieldValue(plat::TDataSetState State, plat::TField* Field) override;
    plat::Integer Translate(const char* Source, char* Dest, bool ToOem) override;
    void SetFilterText(const std::string& Value) override;
    void SetFilterOptions(plat::TFilterOptions Value) override;
    void DataEvent(plat::TDataEvent Event, std::intptr_t Info) override;
    // Active is stored only while the database's Connected is; DefaultFields while closed: no fields.
    bool StoredActive() const;
    bool StoredDefaultFields() const;

    const plat::TPropList& PublishedProperties() const override;
    // Reads the Boolean properties of earlier versions into the sets (never writes them).
    void DefineProperties(plat::TFiler& Filer) override;
    void Loaded() override;

    // Events.
    plat::TNotifyEvent DatabaseDisconnecting, DatabaseDisconnected, DatabaseFree;
    plat::TNotifyEvent TransactionEnding, TransactionEnded, TransactionFree;
    TOnFetchRecord BeforeFetchRecord, AfterFetchRecord;
    TOnGetRecordError OnGetRecordError;
    TOnFieldChangeEvent OnFieldChange;
    plat::TNotifyEvent OnEnableControls, OnDisableControls;
    plat::TNotifyEvent BeforeStartTransaction, AfterStartTransaction, BeforeEndTransaction, AfterEndTransaction;
    plat::TNotifyEvent BeforeStartUpdateTransaction, AfterStartUpdateTransaction, BeforeEndUpdateTransaction,
        AfterEndUpdateTransaction;

    // Navigation, locate and lookup
    // Below 1 counts as 1; beyond the fetched rows fetches all and stops at the last.
    void SetRecNo(plat::Integer Value) override;
    // Moves record FromRecNo to ToRecNo (both from 1); a target beyond the fetched rows fetches all first.
    virtual void MoveRecord(plat::Integer FromRecNo, plat::Integer ToRecNo);
    // Skipped once after FSkipResync was set.
    void Resync(plat::TResyncMode Mode) override;
    bool Locate(const std::string& KeyFields, const plat::Variant& KeyValues, plat::TLocateOptions Options) override;
    // Searches for the record whose KeyFields (names separated by ";") hold KeyValues and leaves the cursor on it;
    // Direction 2 searches backwards. Scroll events fire once, for the move to the record found.
    virtual bool ExtLocate(const std::string& KeyFields, const std::vector<plat::Variant>& KeyValues,
                           TLocateFlags Flags, bool FromBeginning, plat::Byte Direction);
    plat::Variant Lookup(const std::string& KeyFields, const plat::Variant& KeyValues,
                         const std::string& ResultFields) override;
    const plat::TNotifyEvent& OnEndScroll() const { return FOnEndScroll; }
    // Fires once scrolling has paused for MasterScrollInterval ms.
    void SetOnEndScroll(const plat::TNotifyEvent& Value);

    // Order information and local sorting
    // Sorts the fetched records in memory by Fields, each ascending unless its flag in Orders is false (a missing
    // flag is ascending); the current record stays current.
    virtual void DoSortEx(const std::vector<TSortDesignator>& Fields, const std::vector<bool>& Orders);
    // Whether the active record's order-field values changed since its old version was saved.
    bool NeedResort();
    // Re-places the active record among its neighbours after a change, on the same buffer row.
    void ResortRecord();
    // Rows [name, ascending]; Null without order information.
    const plat::Variant& OrderFields() const { return FOrderFields; }
    plat::Integer OrderFieldsCount() const;
    // I from 1; out of range: "Unknown", -1, -1, ascending.
    TOrderFieldInfo OrderFieldInfo(plat::Integer I);
    // The order-field names joined by ";".
    std::string OrderFieldNames() const;
    bool LocalSorted() const { return FLocalSorted; }
    TCompareFieldValues OnCompareFieldValues;

    // Editing, posting and cached updates
    // Edit state needs CanEdit (46), insert state CanInsert (44), any other state is 42.
    void CheckEditState();
    // Fills every parameter of Query from the record in Buffer: OLD_ from the record's old version, NEW_ and bare
    // names from Buffer, MAS_ from the master; a name without a column keeps its value or takes the select's
    // same-named parameter. A nil Buffer is client error 49.
    void SetQueryParams(TDACQuery* Query, plat::TRecordBuffer Buffer);
    // Re-reads the record in Buffer through Query; true when a row came.
    bool ExecRefreshQuery(TDACQuery* Query, plat::TRecordBuffer Buffer);
    virtual void RefreshRecord(TDACQuery* Query, plat::TRecordBuffer Buffer);
    virtual void DeleteRecordByQuery(TDACQuery* Query, plat::TRecordBuffer Buffer);
    // Drops every cached change: modified records get their logged version back, deleted ones return, inserted
    // ones become cusUninserted.
    virtual void CancelUpdates();
    // Removes the current record from the cache only.
    void DeleteFromCache();
    void StartUpdateTransaction();
    void AutoCommitUpdate();
    // 22 without an update transaction, 15 when it is not active.
    void CheckUpdateTransaction();
    plat::TUpdateStatus UpdateStatus() const override;
    plat::Integer UpdatesPendingCount() const { return FUpdatesPending; }
    bool UpdatesPending() const { return FHasPendingUpdates; }
    void Post() override;
    // Writes Values as a new array on the update transaction and stores its id in Field (Null clears it).
    void SetArrayValues(plat::TField* Field, const plat::Variant& Values);
    // Bound to the post-error event: array fields get back the ids they had when editing began.
    virtual void HandlePostError(plat::TDataSet* DataSet, plat::EDatabaseError& E, plat::TDataAction& Action);

protected:
    void SaveOldVersion(plat::TRecordBuffer Buffer);
    void WriteRecordFromBuffer(plat::Integer RecordNumber, plat::TRecordBuffer Buffer);
    // Sends the posted record to the database; a dataset of this class changes only its cache.
    virtual void PostRecord(plat::Integer RecordNumber, plat::TRecordBuffer Buffer) {
        (void)RecordNumber;
        (void)Buffer;
    }
    void DoBeforeEdit() override;
    void DoBeforeInsert() override;
    void DoAfterInsert() override;
    void DoBeforeDelete() override;
    void DoAfterDelete() override;
    void DoBeforeCancel() override;
    void DoBeforePost() override;
    void InternalAddRecord(const void* Buffer, bool Append) override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalCancel() override;
    void InternalRefresh() override;

private:
    bool FHasPendingUpdates = false;
    std::vector<plat::Byte> FOldValueRecord; // the old version OldValue reads in edit state
    bool FReadingOldValue = false;
    // The posted record moves to its place in the kept order.
    bool FResortAfterPost = false;
    // The data-field part of SetFieldData.
    void WriteDataField(plat::TField* Field, const void* Buffer, plat::TRecordBuffer Record);
    void SnapshotArrayFields();

public:
    // Master-detail link
    // Whether the master's current values differ from the select's parameters that follow them (or a macro
    // parameter's value changed, which re-expands the text).
    virtual bool MasterValuesChanged();
    // The master moved: re-open now, or once the master has been still for the master-scroll interval.
    void RefreshDetail();
    // Re-opens on the master's current values (a closed detail only with dcForceOpen).
    void RefreshDetailNow();
    // The master closed: closes unless dcIgnoreMasterClose.
    void CloseDetail();
    // Re-reads the master's current record.
    void RefreshMaster();

    // Dataset blob streams
    // A wrapper over the record's one stream for Field (made on first use, kept in the record's slot).
    std::unique_ptr<plat::TStream> CreateBlobStream(plat::TField* Field, plat::TBlobStreamMode Mode) override;
    // For each blob field of the record (only Field when given) whose slot holds a stream: Action 1 writes a
    // changed body as a new blob (WriteLater only marks it; Force writes an unchanged one too), 2 restores the
    // previous body, 3 drops it, 0 does nothing; then the column takes the stream's id and null flag.
    void SaveBlobStreams(plat::TRecordBuffer Buffer, plat::Integer Action, bool WriteLater = false, bool Force = false,
                         plat::TField* Field = nullptr);
    // Frees the record's streams and clears its slots.
    void FreeBlobStreams(plat::TRecordBuffer Buffer);
    // The stream a slot number names; nullptr for 0 and for a stream freed since.
    TDACBlobStream* BlobStreamByNumber(plat::Integer Number) const;
    // Streams the dataset holds.
    plat::Integer BlobStreamCount() const { return static_cast<plat::Integer>(FBlobStreams.size()); }

protected:
    void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override;

    // The framework's storage operations.
    plat::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(plat::TRecordBuffer& Buffer) override;
    void InternalInitRecord(plat::TRecordBuffer Buffer) override;
    plat::TGetResult GetRecord(plat::TRecordBuffer Buffer, plat::TGetMode GetMode, bool DoCheck) override;
    plat::TBookmarkFlag GetBookmarkFlag(plat::TRecordBuffer Buffer) const override;
    void SetBookmarkFlag(plat::TRecordBuffer Buffer, plat::TBookmarkFlag Value) override;
    void GetBookmarkData(plat::TRecordBuffer Buffer, void* Data) const override;
    void SetBookmarkData(plat::TRecordBuffer Buffer, const void* Data) override;
    void InternalSetToRecord(plat::TRecordBuffer Buffer) override;
    void InternalGotoBookmark(const void* Bookmark) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return FOpen; }
    void CloseCursor() override;
    void InternalInitFieldDefs() override;
    void InternalHandleException() override;
    const plat::TFieldClass* GetFieldClass(plat::TFieldType FieldType) const override;
    plat::Integer GetRecordCount() const override;
    plat::Integer GetRecNo() const override;
    bool GetCanModify() const override;
    void CheckFieldCompatibility(plat::TField* Field, const plat::TFieldDef& Def) override;
    void ClearCalcFields(plat::TRecordBuffer Buffer) override;
    void DoBeforeOpen() override;
    void DoAfterOpen() override;
    void DoBeforeClose() override;
    void DoAfterClose() override;
    void DoBeforeScroll() override;
    void DoAfterScroll() override;

    // Field definitions: the type and size of a select column; false for a column that gets none. Table and
    // column are asked of the metadata cache through ColumnMarked when psUseGuidField or psUseBooleanField asks.
    bool ColumnFieldDef(const XSQLVAR& Column, plat::TFieldType& Type, plat::Integer& Size);
    // Whether the metadata cache marks the column as a GUID (Guid) or a Boolean column.
    virtual bool ColumnMarked(const std::string& Table, const std::string& Column, bool Guid);
    // Fills the select's parameters from the master's current record: "MAS_" + name takes the master's field
    // name, any other parameter the master's field of its own name; the rest keep their values.
    virtual void SetParamsFromMaster();
    // Master-detail link
    // Carries out a pending master-scroll refresh now, the master's own first; before Edit and Delete.
    void SettleMasterScroll();

    // Records.
    void BuildRecordLayout();
    void FetchRecordToCache(TDACQuery& Query, plat::Integer RecordNumber);
    void FetchNext(TDACQuery& Query, plat::Integer RecordNumber, plat::TRecordBuffer Buffer);
    void ReadRecordToBuffer(plat::Integer RecordNumber, plat::TRecordBuffer Buffer, bool FromLog = false);

    // Database and transaction reactions.
    virtual void DoTransactionEnding(plat::TObject* Sender);
    virtual void DoTransactionEnded(plat::TObject* Sender);
    virtual void DoTransactionFree(plat::TObject* Sender);
    virtual void DoDatabaseDisconnecting(plat::TObject* Sender);
    virtual void DoDatabaseDisconnected(plat::TObject* Sender);
    virtual void DoDatabaseFree(plat::TObject* Sender);
    // The select statement's SQL-changing hook.
    void SQLChanging(plat::TObject* Sender);
    TDACQuery* CreateInternalQuery(const std::string& Name);

    // Suppression brackets of the scroll events and of the calculated fields.
    void DisableScrollEvents() { ++FDisableScrollCount; }
    void EnableScrollEvents() {
        if (FDisableScrollCount > 0) --FDisableScrollCount;
    }
    // Navigation, locate and lookup
    void GetCalcFields(plat::TRecordBuffer Buffer) override;
    void DisableCalcFields() { ++FDisableCalcCount; }
    // Leaving the last bracket calculates the buffered records again.
    void EnableCalcFields();

private:
    friend struct TDACDataSetTestAccess;
    friend class TCacheModelOptions;

    // The screen cursor of SQLScreenCursor while a statement runs.
    class TCursorGuard {
    public:
        explicit TCursorGuard(TDACCustomDataSet& DataSet) : dataSet_(DataSet) { dataSet_.SetCursor(); }
        ~TCursorGuard() { dataSet_.RestoreCursor(); }
        TCursorGuard(const TCursorGuard&) = delete;
        TCursorGuard& operator=(const TCursorGuard&) = delete;

    private:
        TDACCustomDataSet& dataSet_;
    };

    // Bytes a column's value takes in the record.
    static plat::Integer ValueSize(const XSQLVAR& Column);
    // An INT64 column's value in the form Field takes (double, Int64, the platform's TBcd); false: the stored
    // bytes as they are.
    bool DeliverInt64(plat::TField* Field, const TDACFieldDescr& Descr, const plat::Byte* Source, char* Dest);
    void CheckLinks();
    void ClearFieldDefs();
    void BuildFilter(const std::string& Text, plat::TFilterOptions Options);
    bool RecordVisible(plat::TRecordBuffer Buffer);
    plat::TGetResult GetRecordStandard(plat::TRecordBuffer Buffer, plat::TGetMode GetMode, plat::TGetResult& Reached);
    // One more row of the current select into the cache; false at its end.
    bool FetchOneToCache();
    // What a transaction end or a disconnect leaves of a dataset with cached updates: every row, no cursor.
    void KeepRowsAndCloseCursor();
    void SelectTransactionEnding(plat::TObject* Sender);
    // The cache's record number (from 1) of a record number (from 0).
    plat::Integer CacheRow(plat::Integer RecordNumber) const;
    // A uni-directional dataset keeps the last BufferChunks records only.
    bool RecordLeftRing(plat::Integer RecordNumber) const;
    // The record number (from 0) a bookmark's first word names: a cache row, or in a uni-directional dataset,
    // whose rows are reused, the record number + 1.
    plat::Integer BookmarkRecord(plat::Integer Id) const;
    plat::Integer ColumnOf(const plat::TField* Field) const; // 0-based column index, -1 when none
    plat::TRecordBuffer FieldRecordBuffer() const;
    void BeforeFetch(plat::Integer FetchedCount, bool& Stop);
    void MoveTransactionEvents(TDACTransaction* Old, TDACTransaction* New, bool Update);
    void ReadStartEvent(plat::TObject* Sender);
    void ReadAfterStartEvent(plat::TObject* Sender);
    void ReadEndEvent(TDACTransaction* Transaction, TTransactionAction Action, bool Force);
    void ReadAfterEndEvent(TDACTransaction* Transaction, TTransactionAction Action, bool Force);
    void UpdateStartEvent(plat::TObject* Sender);
    void UpdateAfterStartEvent(plat::TObject* Sender);
    void UpdateEndEvent(TDACTransaction* Transaction, TTransactionAction Action, bool Force);
    void UpdateAfterEndEvent(TDACTransaction* Transaction, TTransactionAction Action, bool Force);
    bool LikeMatcher(const std::string& Value, const std::string& Pattern);
    plat::TDateTime DateConverter(const std::string& Text, const std::string& Format);
    void SetCursor();
    void RestoreCursor();

    std::unique_ptr<TDACBase> FBase;
    TDACQuery* FQSelect = nullptr;
    TDACQuery* FQUpdate = nullptr;
    TDACQuery* FQInsert = nullptr;
    TDACQuery* FQDelete = nullptr;
    TDACQuery* FQRefresh = nullptr;
    TDACQuery* FQCurrentSelect = nullptr;
    std::unique_ptr<plat::TDataLink> FDataLink;
    std::unique_ptr<TRecordsCache> FRecordsCache;
    std::unique_ptr<TDACFieldDescrList> FFieldDescrList;
    std::unique_ptr<TCacheModelOptions> FCacheModelOptions;
    std::unique_ptr<TAutoUpdateOptions> FAutoUpdateOptions;
    std::unique_ptr<TSQLs> FSQLs;
    std::unique_ptr<TExpressionParser> FFilterParser;
    std::map<std::string, plat::TField*> FFieldsByName;
    std::vector<char> FFetchImage;               // the record image a fetched row is built in
    plat::TRecordBuffer FFilterBuffer = nullptr; // the record the filter is testing
    std::vector<plat::Byte> FTempRecord;         // a record read for a handler inside GetRecord
    plat::Integer FGetRecordNumber = -1;         // the record GetRecord is on

    // Record geometry, set at open.
    plat::Integer FRecordBufferSize = 0;
    plat::Integer FCacheRecordSize = 0;
    plat::Integer FImageSize = 0;        // status byte, null flags, values
    plat::Integer FBlobSlotsOffset = 0;  // in the record buffer
    plat::Integer FCalcFieldsOffset = 0; // in the record buffer
    plat::Integer FBlobFieldCount = 0;
    plat::Integer FStringSlotCount = 0;

    // Counters.
    plat::Integer FRecordCount = 0;
    plat::Integer FDeletedRecords = 0;
    plat::Integer FCurrentRecord = -1;
    plat::Integer FUpdatesPending = 0;
    plat::Integer FDisableScrollCount = 0;
    plat::Integer FDisableCalcCount = 0;
    plat::Integer FDisableEventsCount = 0;
    plat::Integer FFilterRecord = -1; // the record GetRecord is testing against the filter

    bool FPrepared = false;
    bool FOpen = false;
    bool FSQLChanged = false;
    bool FFieldDefsLocked = false;
    bool FNoOpenQuery = false;
    bool FInGetRecord = false;
    bool FControlsEnabledState = true;
    bool FCursorChanged = false;
    bool FFreeHandleWasSet = false;

    TpDACDsOptions FOptions{poTrimCharFields, poRefreshAfterPost, poStartTransaction, poAutoFormatFields};
    TpPrepareOptions FPrepareOptions{pfImportDefaultValues, psUseBooleanField, psGetOrderInfo, psSetEmptyStrToNull};
    TDetailConditions FDetailConditions;
    TDACUpdateRecordTypes FUpdateRecordTypes{cusUnmodified, cusModified, cusInserted};
    plat::TUpdateKinds FAllowedUpdateKinds{plat::ukModify, plat::ukInsert, plat::ukDelete};
    bool FCachedUpdates = false;
    bool FUniDirectional = false;
    bool FAutoCommit = false;
    TTransactionKind FRefreshTransactionKind = tkReadTransaction;
    plat::SmallInt FSQLScreenCursor = 0;
    plat::SmallInt FSavedCursor = 0;
    plat::Integer FCursorDepth = 0;

    // Navigation, locate and lookup
    bool FSkipResync = false;
    bool FDeferredResync = false;
    plat::TNotifyEvent FOnEndScroll;
    std::unique_ptr<TDACTimer> FEndScrollTimer;
    void EndScrollTimer(plat::TObject* Sender);

    // Master-detail link
    friend class TDACDataLink;
    std::unique_ptr<TDACTimer> FMasterScrollTimer; // only while dcWaitEndMasterScroll
    bool FInWaitMasterScroll = false;              // a refresh the master-scroll timer started is running
    bool FDetailReopenFailed = false;              // the last re-open failed: the next master move tries again
    void MasterScrollTimer(plat::TObject* Sender);
    plat::TDataSet* MasterDataSet() const;
    // 0 when the active record holds Values in Fields; else -1 when it orders before them, 1 after (with
    // lfSortedSearch; without it any mismatch is 1).
    plat::Integer MatchActive(const std::vector<plat::TField*>& Fields, const std::vector<plat::Variant>& Values,
                              TLocateFlags Flags);
    bool SortedSearch(const std::vector<plat::TField*>& Fields, const std::vector<plat::Variant>& Values,
                      TLocateFlags Flags, plat::Integer& Last);
    void FetchAllRows();
    bool AllRowsFetched() const;

    // Order information and local sorting
    plat::Variant FOrderFields;      // rows [name, ascending]; Null when there is none
    plat::Integer FResortRecNo = -1; // the record ResortRecord re-places (from 1), which a sorted search steps over
    bool FLocalSorted = false;
    bool FSorting = false;
    // The order information of the select's ORDER BY; Null when an item names no field.
    void BuildOrderInfo();
    std::string FSortedSelectText; // the select a local order was made over
    // After open: a local order made over another select is dropped unless it persists and still applies.
    void ReapplyLocalOrder();
    // After open: without poPersistentSorting only the ORDER BY's order stays (with psGetOrderInfo); with it a
    // local order is applied again, on the first record.
    void ApplyPersistentOrder();
    // Field's value in the active record's saved old version.
    plat::Variant OldSortValue(plat::TField* Field);
    void DoLocalSort(const std::vector<TSortDesignator>& Fields, const std::vector<bool>& Orders);
    plat::TField* SortField(const TSortDesignator& Designator) const;
    std::vector<plat::Byte> FSortRecord; // the record a sort reads
    // Record N's (from 0) value of Field, fetching up to it when needed.
    plat::Variant SortValue(plat::Integer N, plat::TField* Field);
    // Field's value in Record, a whole record buffer of record N.
    plat::Variant RecordValue(plat::TRecordBuffer Record, plat::Integer N, plat::TField* Field);
    plat::Integer CompareSortValue(const plat::Variant& Value, const plat::Variant& Pivot, plat::TField* Field,
                                   bool Ascending);
    // Brings the active record back to buffer row Row.
    void RestoreActiveRow(plat::Integer Row);

    // Dataset blob streams
    friend class TDACDSBlobStream;
    // The streams by slot number. A record names its stream by number, never by address: a number whose stream
    // went finds nothing, and numbers are not used again while the dataset lives.
    std::unordered_map<plat::Integer, std::unique_ptr<TDACBlobStream>> FBlobStreams;
    plat::Integer FLastBlobStreamNumber = 0;
    // Live wrappers; they lose the dataset when it goes.
    struct TBlobWrapperList {
        std::vector<TDACDSBlobStream*> Items;
        TBlobWrapperList() = default;
        TBlobWrapperList(const TBlobWrapperList&) = delete;
        TBlobWrapperList& operator=(const TBlobWrapperList&) = delete;
        ~TBlobWrapperList();
    } FBlobWrappers;
    // The slot index of a blob field (-1 when it has none), and the slot in a record buffer.
    plat::Integer BlobSlotIndex(const plat::TField* Field) const;
    plat::Byte* BlobSlot(plat::TRecordBuffer Buffer, plat::Integer Index) const;
    // The slot in cache row Row, nullptr when the row is not stored.
    plat::Byte* CacheBlobSlot(plat::Integer Row, plat::Integer Index) const;
    void FreeBlobStream(plat::Integer Number);
    // Table, column and key values naming a swap file of Field's record in Buffer; false when swapping does not
    // apply (no active swap support, no swap folder, a table without primary key in the metadata cache).
    bool BlobSwapKey(plat::TField* Field, plat::TRecordBuffer Buffer, std::string& Table, std::string& Column,
                     std::vector<plat::Variant>& Keys);
    // Fetching a row: the streams of a row fetched again go (a refresh keeps them); after a refresh row, streams
    // whose blob changed are re-pointed (an unchanged one being edited on the refresh's transaction) or freed.
    void ReleaseRowBlobStreams(plat::Integer Row, bool Refresh);
    void RefreshBlobStreams(TDACQuery& Query, plat::Integer Row, char* Image);
};

// Master-detail link
// The detail's link to its master's data source: the master opening re-opens the detail, closing closes it, a
// move re-opens it when the values it follows changed.
class TDACDataLink : public plat::TDataLink {
public:
    explicit TDACDataLink(TDACCustomDataSet* Detail) : FDetail(Detail) {}
    TDACCustomDataSet* DetailDataSet() const { return FDetail; }

protected:
    void ActiveChanged() override;
    void RecordChanged(plat::TField* Field) override;

private:
    TDACCustomDataSet* FDetail;
};

// The dataset with its properties published.
class TDACDataSet : public TDACCustomDataSet {
public:
    explicit TDACDataSet(plat::TComponent* AOwner) : TDACCustomDataSet(AOwner) {}
    ~TDACDataSet() override;
};

} // namespace varenta
