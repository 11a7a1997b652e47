// The cached dataset: construction, statements and their links, options, preparation, field definitions,
// opening and closing, the database and transaction reactions, the filter and the column operations.
#include "dataaccess/datasets/DataSet.h"

#include <cstring>
#include <exception>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Timer.h"
#include "dataaccess/core/statement/Array.h"
#include "dataaccess/core/statement/Conditions.h"
#include "dataaccess/core/statement/Query.h"
#include "dataaccess/core/util/Numbers.h"
#include "dataaccess/core/util/Strings.h"
#include "dataaccess/datasets/ExpressionParser.h"
#include "dataaccess/datasets/GuidField.h"
#include "dataaccess/datasets/RecordsCache.h"
#include "dataaccess/datasets/TableInfo.h"
#include "platform/hostui.h"
#include "platform/streaming.h"
#include "platform/text.h"

using namespace plat;

namespace varenta {

namespace {

// Descriptor names carry an explicit byte length instead of a terminator; a negative length gives
// "".
std::string VarText(const char* Text, short Length) {
    return std::string(Text, static_cast<std::size_t>(std::max<short>(Length, 0)));
}

// Uses the same blank rule as the string routines (a byte <= 32), so "" and text of spaces and
// line breaks both count as blank.
bool IsBlankText(const std::string& Text) {
    for (char c : Text)
        if (static_cast<unsigned char>(c) > 32) return false;
    return true;
}

bool IsLoading(const TComponent* C) {
    return C && C->ComponentState().Contains(csLoading);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The screen cursor while a statement runs

void TDACCustomDataSet::SetCursor() {
    // FCursorDepth counts nested calls and rises even on the early returns, so every SetCursor
    // needs a matching RestoreCursor. Only the outermost call changes the cursor, and only when
    // SQLScreenCursor is nonzero and differs from the one showing.
    if (FCursorDepth++ > 0 || FSQLScreenCursor == 0) return;
    SmallInt current = ScreenCursor();
    if (current == FSQLScreenCursor) return;
    FSavedCursor = current;
    FCursorChanged = true;
    SetScreenCursor(FSQLScreenCursor);
}

void TDACCustomDataSet::RestoreCursor() {
    // The depth never goes below zero. The saved cursor comes back only when the outermost call
    // ends and SetCursor actually changed it.
    if (FCursorDepth > 0) --FCursorDepth;
    if (FCursorDepth > 0 || !FCursorChanged) return;
    FCursorChanged = false;
    SetScreenCursor(FSavedCursor);
}

// ---------------------------------------------------------------------------------------------------------
// TCacheModelOptions

void TCacheModelOptions::SetBufferChunks(Integer Value) {
    if (FOwner) FOwner->CheckInactive();
    // Zero or a negative value selects the default of 32. The owner must be inactive for any
    // change.
    FBufferChunks = Value > 0 ? Value : 32;
}

void TCacheModelOptions::SetCacheModelKind(TCacheModelKind Value) {
    if (Value == FCacheModelKind) return;
    if (FOwner) {
        FOwner->CheckInactive();
        // While streaming, the limited model is taken as stored. Otherwise the owner must pass
        // CanUseLimitedCache (error 75), and the chunk count is raised to at least 100.
        if (Value == cmkLimitedBufferSize && !IsLoading(FOwner)) {
            if (!FOwner->CanUseLimitedCache()) DACClientError(75, ComponentPath(FOwner));
            if (FBufferChunks < 100) FBufferChunks = 100;
        }
    }
    FCacheModelKind = Value;
}

void TCacheModelOptions::Assign(const TPersistent* Source) {
    if (auto* s = dynamic_cast<const TCacheModelOptions*>(Source)) {
        // Copying goes through the setters so the owner checks apply. Chunks are set before the
        // kind so that SetCacheModelKind's minimum of 100 still holds: a source with 40 chunks and
        // the limited model gives 100 here.
        SetBufferChunks(s->FBufferChunks);
        SetCacheModelKind(s->FCacheModelKind);
        FPlanForDescSQLs = s->FPlanForDescSQLs;
        return;
    }
    TPersistent::Assign(Source);
}

const TPropList& TCacheModelOptions::PublishedProperties() const {
    using O = TCacheModelOptions;
    static const TEnumInfo kinds{"TCacheModelKind", {"cmkStandard", "cmkLimitedBufferSize"}};
    // Built once on first use. The stored defaults (0, meaning cmkStandard, and 32) match what the
    // setters produce.
    static const TPropList props = TPropList::Inherit(TPersistent::PublishedProperties())
                                       .Enum<O>("CacheModelKind", kinds, &O::CacheModelKind, &O::SetCacheModelKind, 0)
                                       .Int<O>("BufferChunks", &O::BufferChunks, &O::SetBufferChunks, 32)
                                       .Str<O>("PlanForDescSQLs", &O::PlanForDescSQLs, &O::SetPlanForDescSQLs);
    return props;
}

// ---------------------------------------------------------------------------------------------------------
// TSQLs

TStrings& TSQLs::SelectSQL() const {
    // TSQLs holds no text of its own; each accessor reads the owner's query, so a TSQLs and its
    // dataset never disagree.
    return FOwner->SelectSQL();
}
TStrings& TSQLs::InsertSQL() const {
    return FOwner->InsertSQL();
}
TStrings& TSQLs::UpdateSQL() const {
    return FOwner->UpdateSQL();
}
TStrings& TSQLs::DeleteSQL() const {
    return FOwner->DeleteSQL();
}
TStrings& TSQLs::RefreshSQL() const {
    return FOwner->RefreshSQL();
}
void TSQLs::SetSelectSQL(const TStrings& Value) {
    FOwner->SetSelectSQL(Value);
}
void TSQLs::SetInsertSQL(const TStrings& Value) {
    FOwner->SetInsertSQL(Value);
}
void TSQLs::SetUpdateSQL(const TStrings& Value) {
    FOwner->SetUpdateSQL(Value);
}
void TSQLs::SetDeleteSQL(const TStrings& Value) {
    FOwner->SetDeleteSQL(Value);
}
void TSQLs::SetRefreshSQL(const TStrings& Value) {
    FOwner->SetRefreshSQL(Value);
}

void TSQLs::Assign(const TPersistent* Source) {
    if (auto* s = dynamic_cast<const TSQLs*>(Source)) {
        // Through the owner's setters, so a change to the select text still requires the dataset
        // to be closed.
        SetSelectSQL(s->SelectSQL());
        SetInsertSQL(s->InsertSQL());
        SetUpdateSQL(s->UpdateSQL());
        SetDeleteSQL(s->DeleteSQL());
        SetRefreshSQL(s->RefreshSQL());
        return;
    }
    TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------------------------------------
// Construction and destruction

TDACCustomDataSet::TDACCustomDataSet(TComponent* AOwner) : TDataSet(AOwner) {
    // FBase is created first because the database and transaction handlers that follow are set on
    // it.
    FBase = std::make_unique<TDACBase>(this);
    FBase->BeforeDatabaseDisconnect = TNotifyEvent(this, &TDACCustomDataSet::DoDatabaseDisconnecting);
    FBase->AfterDatabaseDisconnect = TNotifyEvent(this, &TDACCustomDataSet::DoDatabaseDisconnected);
    FBase->OnDatabaseFree = TNotifyEvent(this, &TDACCustomDataSet::DoDatabaseFree);
    FBase->BeforeTransactionEnd = TNotifyEvent(this, &TDACCustomDataSet::DoTransactionEnding);
    FBase->AfterTransactionEnd = TNotifyEvent(this, &TDACCustomDataSet::DoTransactionEnded);
    FBase->OnTransactionFree = TNotifyEvent(this, &TDACCustomDataSet::DoTransactionFree);
    FAutoUpdateOptions = std::make_unique<TAutoUpdateOptions>(this, FBase.get());
    FDataLink = std::make_unique<TDACDataLink>(this);
    FQSelect = CreateInternalQuery("SelectQuery");
    FQUpdate = CreateInternalQuery("UpdateQuery");
    FQInsert = CreateInternalQuery("InsertQuery");
    FQDelete = CreateInternalQuery("DeleteQuery");
    FQRefresh = CreateInternalQuery("RefreshQuery");
    // FQCurrentSelect starts as the select query, and InternalOpen sets it back to that query on
    // every open.
    FQCurrentSelect = FQSelect;
    // The dataset fetches each row itself, the first one included.
    FQSelect->SetGoToFirstRecordOnExecute(false);
    FQSelect->BeforeFetch = TBeforeFetchHook(this, &TDACCustomDataSet::BeforeFetch);
    // The statement closes its cursor at a transaction end, whichever of the two hears of it first.
    FQSelect->BeforeTransactionEndClose = TNotifyEvent(this, &TDACCustomDataSet::SelectTransactionEnding);
    FFieldDescrList = std::make_unique<TDACFieldDescrList>();
    FSQLs = std::make_unique<TSQLs>(this);
    FCacheModelOptions = std::make_unique<TCacheModelOptions>(this);
    // Bookmarks are 8 bytes; InternalOpen sets the same size again after each open.
    SetBookmarkSize(8);
    // Pushes the initial FOptions into the four statement queries, so their start-transaction and
    // null-handling options agree with the dataset from the start.
    SetOptions(FOptions);
    // A dataset created with a database or transaction as its owner is linked to it at once.
    if (auto* db = dynamic_cast<TDACDatabase*>(AOwner)) SetDatabase(db);
    if (auto* tr = dynamic_cast<TDACTransaction*>(AOwner)) SetTransaction(tr);
}

TDACCustomDataSet::~TDACCustomDataSet() {
    // Destroying comes first so that handlers testing csDestroying see it while the dataset
    // closes.
    Destroying();
    CloseOnDestroy();
    // Handlers are removed from both the read and the update transaction; CallHandled keeps an
    // error there from escaping the destructor.
    CallHandled([this] {
        MoveTransactionEvents(FQSelect->Transaction(), nullptr, false);
        MoveTransactionEvents(FQDelete->Transaction(), nullptr, true);
    });
    FDataLink.reset();
    FAutoUpdateOptions.reset();
    FBase.reset();
    FFilterParser.reset();
    FRecordsCache.reset();
}

// Repeated in the derived destructor so closing runs while the derived overrides are still in
// force; from the base destructor only the base versions would be called.
TDACDataSet::~TDACDataSet() {
    Destroying();
    CloseOnDestroy();
}

TDACQuery* TDACCustomDataSet::CreateInternalQuery(const std::string& Name) {
    // Every internal query created here reports SQL changes to SQLChanging, which is what keeps
    // the field definitions in step with the select text.
    auto* q = new TDACQuery(this);
    q->OnSQLChanging = TNotifyEvent(this, &TDACCustomDataSet::SQLChanging);
    q->SetName(Name);
    return q;
}

void TDACCustomDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    TDataSet::Notification(AComponent, Operation);
    // Only removals matter, and none while this dataset is itself being destroyed.
    if (Operation != opRemove || ComponentState().Contains(csDestroying)) return;
    // A field being destroyed may only be compared.
    for (auto it = FFieldsByName.begin(); it != FFieldsByName.end();)
        it = it->second == AComponent ? FFieldsByName.erase(it) : std::next(it);
    // The filter holds the fields it found (any of them may be the one going); it is parsed again when next needed.
    FFilterParser.reset();
}

// ---------------------------------------------------------------------------------------------------------
// Statement texts

TStringList& TDACCustomDataSet::SelectSQL() const {
    return FQSelect->SQL();
}
TStringList& TDACCustomDataSet::InsertSQL() const {
    return FQInsert->SQL();
}
TStringList& TDACCustomDataSet::UpdateSQL() const {
    return FQUpdate->SQL();
}
TStringList& TDACCustomDataSet::DeleteSQL() const {
    return FQDelete->SQL();
}
TStringList& TDACCustomDataSet::RefreshSQL() const {
    return FQRefresh->SQL();
}

void TDACCustomDataSet::SetSelectSQL(const TStrings& Value) {
    CheckDataSetClosed(" change SelectSQL ");
    // Only the select text requires a closed dataset; the four modify texts may change while it is
    // open.
    FQSelect->SQL().Assign(&Value);
}
void TDACCustomDataSet::SetInsertSQL(const TStrings& Value) {
    FQInsert->SQL().Assign(&Value);
}
void TDACCustomDataSet::SetUpdateSQL(const TStrings& Value) {
    FQUpdate->SQL().Assign(&Value);
}
void TDACCustomDataSet::SetDeleteSQL(const TStrings& Value) {
    FQDelete->SQL().Assign(&Value);
}
void TDACCustomDataSet::SetRefreshSQL(const TStrings& Value) {
    FQRefresh->SQL().Assign(&Value);
}

// A change to any of the five texts clears the resolved auto-update names. Only a change to the
// select text also requires a closed dataset, drops the field definitions and forces a new
// Prepare.
void TDACCustomDataSet::SQLChanging(TObject* Sender) {
    if (FAutoUpdateOptions) FAutoUpdateOptions->ClearResolvedNames();
    if (Sender != FQSelect) return;
    CheckDataSetClosed(" change SelectSQL ");
    FSQLChanged = true;
    ClearFieldDefs();
    FPrepared = false;
}

void TDACCustomDataSet::ClearFieldDefs() {
    FieldDefs().Clear();
}

TConditions& TDACCustomDataSet::Conditions() const {
    return FQSelect->Conditions();
}

void TDACCustomDataSet::SetAutoUpdateOptions(const TAutoUpdateOptions& Value) {
    FAutoUpdateOptions->Assign(&Value);
}

void TDACCustomDataSet::SetConditions(const TConditions& Value) {
    FQSelect->Conditions().Assign(&Value);
}

// ---------------------------------------------------------------------------------------------------------
// Links

TDACDatabase* TDACCustomDataSet::Database() const {
    return FBase->Database();
}

TDACTransaction* TDACCustomDataSet::Transaction() const {
    return FBase->Transaction();
}

TDACTransaction* TDACCustomDataSet::UpdateTransaction() const {
    return FQDelete->Transaction();
}

void TDACCustomDataSet::SetDatabase(TDACDatabase* Value) {
    CheckDataSetClosed(" change database ");
    // Every query gets the database even when it is unchanged; FBase and the update transaction
    // are touched only when it differs.
    for (TDACQuery* q : {FQSelect, FQUpdate, FQInsert, FQDelete, FQRefresh}) q->SetDatabase(Value);
    if (Value == FBase->Database()) return;
    FBase->SetDatabase(Value);
    TDACTransaction* upd = Value ? Value->DefaultUpdateTransaction() : nullptr;
    // The database's default update transaction is taken only when no update transaction is set or
    // it is the same as the read one, and neither component is being streamed in.
    if (upd && (!UpdateTransaction() || UpdateTransaction() == Transaction()) && !IsLoading(this) && !IsLoading(Value))
        SetUpdateTransaction(upd);
}

void TDACCustomDataSet::SetTransaction(TDACTransaction* Value) {
    CheckDataSetClosed(" change transaction ");
    TDACTransaction* old = FQSelect->Transaction();
    // Decided before anything changes: the update queries follow the read transaction only when
    // they already shared it.
    const bool updateFollows = FQDelete->Transaction() == old;
    FBase->SetTransaction(Value);
    MoveTransactionEvents(old, Value, false);
    FQSelect->SetTransaction(Value);
    if (updateFollows) {
        MoveTransactionEvents(old, Value, true);
        for (TDACQuery* q : {FQRefresh, FQDelete, FQInsert, FQUpdate}) q->SetTransaction(Value);
    } else if (FRefreshTransactionKind == tkReadTransaction) {
        FQRefresh->SetTransaction(Value);
    }
}

void TDACCustomDataSet::SetUpdateTransaction(TDACTransaction* Value) {
    // FQDelete's transaction identifies the old update transaction, so the handlers must be moved
    // before the queries are switched.
    if (FRefreshTransactionKind == tkUpdateTransaction) FQRefresh->SetTransaction(Value);
    MoveTransactionEvents(FQDelete->Transaction(), Value, true);
    for (TDACQuery* q : {FQDelete, FQInsert, FQUpdate}) q->SetTransaction(Value);
}

void TDACCustomDataSet::SetRefreshTransactionKind(TTransactionKind Value) {
    FRefreshTransactionKind = Value;
    // A change of kind retargets the refresh query at once, to whichever transaction the new kind
    // names.
    FQRefresh->SetTransaction(Value == tkReadTransaction ? Transaction() : UpdateTransaction());
}

void TDACCustomDataSet::MoveTransactionEvents(TDACTransaction* Old, TDACTransaction* New, bool Update) {
    if (Old == New) return;
    // The handler objects are built from this object and the method, so RemoveEvent can match
    // those added earlier by the same call with Update equal. Update picks the handler set: read
    // and update transactions get separate user events.
    const TNotifyEvent start(this, Update ? &TDACCustomDataSet::UpdateStartEvent : &TDACCustomDataSet::ReadStartEvent);
    const TNotifyEvent afterStart(this, Update ? &TDACCustomDataSet::UpdateAfterStartEvent
                                               : &TDACCustomDataSet::ReadAfterStartEvent);
    const TTransactionEndCallback end(this,
                                      Update ? &TDACCustomDataSet::UpdateEndEvent : &TDACCustomDataSet::ReadEndEvent);
    const TTransactionEndCallback afterEnd(this, Update ? &TDACCustomDataSet::UpdateAfterEndEvent
                                                        : &TDACCustomDataSet::ReadAfterEndEvent);
    if (Old) {
        Old->RemoveEvent(TDACTransaction::evBeforeStart, start);
        Old->RemoveEvent(TDACTransaction::evAfterStart, afterStart);
        Old->RemoveCallback(TDACTransaction::evBeforeEnd, end);
        Old->RemoveCallback(TDACTransaction::evAfterEnd, afterEnd);
    }
    if (New) {
        New->AddEvent(TDACTransaction::evBeforeStart, start);
        New->AddEvent(TDACTransaction::evAfterStart, afterStart);
        New->AddCallback(TDACTransaction::evBeforeEnd, end);
        New->AddCallback(TDACTransaction::evAfterEnd, afterEnd);
    }
}

// The eight handlers below only forward the transaction notice to the matching user event, when
// one is assigned.
void TDACCustomDataSet::ReadStartEvent(TObject*) {
    if (BeforeStartTransaction) BeforeStartTransaction(this);
}
void TDACCustomDataSet::ReadAfterStartEvent(TObject*) {
    if (AfterStartTransaction) AfterStartTransaction(this);
}
void TDACCustomDataSet::ReadEndEvent(TDACTransaction*, TTransactionAction, bool) {
    if (BeforeEndTransaction) BeforeEndTransaction(this);
}
void TDACCustomDataSet::ReadAfterEndEvent(TDACTransaction*, TTransactionAction, bool) {
    if (AfterEndTransaction) AfterEndTransaction(this);
}
void TDACCustomDataSet::UpdateStartEvent(TObject*) {
    if (BeforeStartUpdateTransaction) BeforeStartUpdateTransaction(this);
}
void TDACCustomDataSet::UpdateAfterStartEvent(TObject*) {
    if (AfterStartUpdateTransaction) AfterStartUpdateTransaction(this);
}
void TDACCustomDataSet::UpdateEndEvent(TDACTransaction*, TTransactionAction, bool) {
    if (BeforeEndUpdateTransaction) BeforeEndUpdateTransaction(this);
}
void TDACCustomDataSet::UpdateAfterEndEvent(TDACTransaction*, TTransactionAction, bool) {
    if (AfterEndUpdateTransaction) AfterEndUpdateTransaction(this);
}

TDataSource* TDACCustomDataSet::DataSource() const {
    return FDataLink ? FDataLink->DataSource() : nullptr;
}

TDataSource* TDACCustomDataSet::GetDataSource() const {
    return DataSource();
}

void TDACCustomDataSet::SetDataSource(TDataSource* Value) {
    // A source for which IsLinkedTo(this) holds is refused with error 50.
    if (Value && Value->IsLinkedTo(this)) DACClientError(50, ComponentPath(this));
    // The link detaches itself when the source goes.
    FDataLink->SetDataSource(Value);
}

// ---------------------------------------------------------------------------------------------------------
// Options

void TDACCustomDataSet::SetOptions(TpDACDsOptions Value) {
    FOptions = Value;
    // Only the four statement queries carry these options; the refresh query keeps its own. Each
    // of the two dataset options sets or clears its query counterpart.
    for (TDACQuery* q : {FQSelect, FQUpdate, FQDelete, FQInsert}) {
        TpDACQueryOptions o = q->Options();
        if (Value.Contains(poStartTransaction))
            o.Include(TpDACQueryOption::qoStartTransaction);
        else
            o.Exclude(TpDACQueryOption::qoStartTransaction);
        if (Value.Contains(poNoForceIsNull))
            o.Include(TpDACQueryOption::qoNoForceIsNull);
        else
            o.Exclude(TpDACQueryOption::qoNoForceIsNull);
        q->SetOptions(o);
    }
}

void TDACCustomDataSet::SetPrepareOptions(TpPrepareOptions Value) {
    const TpPrepareOptions rebuilding{psUseBooleanField, psSQLINT64ToBCD};
    // Only these two options change the field types ColumnFieldDef picks, so only a change to them
    // needs a closed dataset and, when prepared, rebuilt definitions. Other options may change at
    // any time, and streaming bypasses the check.
    const bool rebuild = !IsLoading(this) && (Value * rebuilding) != (FPrepareOptions * rebuilding);
    if (rebuild) CheckDataSetClosed(std::string("change psUseBooleanField or psSQLINT64ToBCD") + sLineBreak);
    FPrepareOptions = Value;
    if (rebuild && FPrepared) {
        ClearFieldDefs();
        FieldDefs().Update();
    }
}

void TDACCustomDataSet::SetUpdateRecordTypes(TDACUpdateRecordTypes Value) {
    FUpdateRecordTypes = Value;
    // While open, the cursor goes back to the first record so the new set of visible records
    // applies.
    if (Active()) First();
}

void TDACCustomDataSet::SetCachedUpdates(bool Value) {
    if (Value == FCachedUpdates) return;
    // Leaving cached updates drops what was not applied.
    if (!Value && Active()) {
        CancelUpdates();
        FUpdatesPending = 0;
    }
    // Entering cached updates needs a closed dataset and the standard cache model (error 75),
    // except while streaming.
    if (Value && !IsLoading(this)) {
        CheckDataSetClosed(" change CachedUpdates mode ");
        if (FCacheModelOptions->CacheModelKind() == cmkLimitedBufferSize) DACClientError(75, ComponentPath(this));
    }
    FCachedUpdates = Value;
    TpDACQueryOptions o = FQSelect->Options();
    if (Value) {
        // Cached updates need the statement handle kept after execution. Whether
        // qoFreeHandleAfterExecute was set is remembered so leaving the mode restores it.
        FFreeHandleWasSet = o.Contains(TpDACQueryOption::qoFreeHandleAfterExecute);
        o.Exclude(TpDACQueryOption::qoFreeHandleAfterExecute);
    } else if (FFreeHandleWasSet) {
        o.Include(TpDACQueryOption::qoFreeHandleAfterExecute);
    }
    FQSelect->SetOptions(o);
}

void TDACCustomDataSet::SetUniDirectional(bool Value) {
    if (Value == FUniDirectional) return;
    CheckDataSetClosed(" change Unidirectional property ");
    FUniDirectional = Value;
}

bool TDACCustomDataSet::CanUseLimitedCache() const {
    // The limited model needs no cached updates, an ORDER BY, either auto-commit or a shared read
    // and update transaction, and no select parameter beginning with "NEW_" in any case (a
    // parameter named new_id blocks it).
    if (FCachedUpdates) return false;
    if (Trim(FQSelect->OrderByClause()).empty()) return false;
    if (!FAutoCommit && UpdateTransaction() != Transaction()) return false;
    try {
        TDACXSQLDA& params = FQSelect->Params();
        // Reading the parameters may raise a database error; that also counts as "cannot".
        for (Integer i = 0; i < params.Count(); ++i)
            if (UpperCase(params.Vars(i).Name()).rfind("NEW_", 0) == 0) return false;
    } catch (const EDatabaseError&) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Refusals

void TDACCustomDataSet::CheckDataSetClosed(const std::string& Operation) const {
    // Tests FOpen, which InternalOpen sets, while CheckDataSetOpen below tests the base State; the
    // two can differ during opening and closing.
    if (FOpen) DACClientError(28, Operation, ComponentPath(this));
}

void TDACCustomDataSet::CheckDataSetOpen(const std::string& Operation) const {
    if (State() == dsInactive) DACClientError(29, Operation, ComponentPath(this));
}

void TDACCustomDataSet::CheckNotUniDirectional() const {
    if (FUniDirectional) DACClientError(53, ComponentPath(this));
}

// ---------------------------------------------------------------------------------------------------------
// Preparing

void TDACCustomDataSet::CheckLinks() {
    TDACTransaction* tr = Transaction();
    // CheckLinks fills a missing database from the transaction's default, then a missing
    // transaction from the database's default.
    if (!Database() && tr && tr->DefaultDatabase()) SetDatabase(tr->DefaultDatabase());
    TDACDatabase* db = Database();
    if (!tr && db && db->DefaultTransaction()) {
        SetTransaction(db->DefaultTransaction());
        tr = Transaction();
    }
    // An inactive transaction with no databases gets this dataset's database as its default.
    if (tr && db && !tr->Active() && tr->DatabaseCount() == 0) tr->SetDefaultDatabase(db);
    // The transaction is started here only with poStartTransaction and a connected database.
    if (tr && db && !tr->Active() && FOptions.Contains(poStartTransaction) && db->Connected()) tr->StartTransaction();
}

void TDACCustomDataSet::Prepare() {
    TCursorGuard cursor(*this);
    CheckLinks();
    FBase->CheckDatabase();
    FBase->CheckTransaction();
    // A blank select text is refused with error 37 before anything is prepared.
    if (IsBlankText(SelectSQL().Text())) DACClientError(37, std::string("Prepare "));
    if (!FQSelect->Prepared()) FQSelect->Prepare();
    FPrepared = true;
    FSQLChanged = false;
    // Marking the definitions not updated makes Update rebuild them, and InternalInitFieldDefs now
    // finds FPrepared set and reads the prepared columns.
    FieldDefs().SetUpdated(false);
    FieldDefs().Update();
}

void TDACCustomDataSet::PrepareModifyQuery(Integer Kind) {
    TDACQuery* q = nullptr;
    // Kinds 0 to 3 name update, insert, delete and refresh; any other value does nothing.
    switch (Kind) {
    case 0:
        q = FQUpdate;
        break;
    case 1:
        q = FQInsert;
        break;
    case 2:
        q = FQDelete;
        break;
    case 3:
        q = FQRefresh;
        break;
    default:
        return;
    }
    if (IsBlankText(q->SQL().Text()) || q->Prepared()) return;
    // A text whose first line is exactly "No Action" is never prepared.
    if (q->SQL().Count() > 0 && q->SQL()[0] == "No Action") return;
    if (!q->Transaction()) DACClientError(22, ComponentPath(q));
    if (!Transaction()) DACClientError(22, ComponentPath(this));
    TDACTransaction* own = q->Transaction();
    // A query whose transaction belongs to another database is prepared inside that transaction.
    // The transaction is started for this only when it was inactive, and committed afterwards.
    if (own->DefaultDatabase() && own->DefaultDatabase() != Database()) {
        const bool start = !own->Active();
        if (start) own->StartTransaction();
        q->Prepare();
        if (start) own->Commit();
        return;
    }
    // Otherwise the query is prepared on the read transaction and its own is restored on both
    // paths, so a failed Prepare leaves the links unchanged.
    q->SetTransaction(Transaction());
    try {
        CheckLinks();
        q->Prepare();
    } catch (...) {
        q->SetTransaction(own);
        throw;
    }
    q->SetTransaction(own);
}

void TDACCustomDataSet::FreeHandles() {
    // The refresh query keeps its handle; the dataset must be prepared again before use.
    for (TDACQuery* q : {FQSelect, FQDelete, FQInsert, FQUpdate}) q->FreeHandle();
    FPrepared = false;
}

// ---------------------------------------------------------------------------------------------------------
// Field definitions

bool TDACCustomDataSet::ColumnMarked(const std::string& Table, const std::string& Column, bool Guid) {
    // False without a table, a column or a database, or when the table information has no entry
    // for the column.
    if (Table.empty() || Column.empty() || !Database()) return false;
    TpDACFieldInfo* info = TableInfoCache().GetFieldInfo(Database(), Table, Column, false);
    if (!info) return false;
    return Guid ? info->IsGuid() : info->IsBoolean();
}

bool TDACCustomDataSet::ColumnFieldDef(const XSQLVAR& Column, TFieldType& Type, Integer& Size) {
    // The low bit of sqltype flags a nullable column, so it is masked off before the type is
    // compared.
    const Integer sqlType = Column.sqltype & ~1;
    const Integer scale = Column.sqlscale;
    const Integer length = Column.sqllen;
    const std::string name = VarText(Column.aliasname, Column.aliasname_length);
    const std::string table = VarText(Column.relname, Column.relname_length);
    const std::string column = VarText(Column.sqlname, Column.sqlname_length);
    TField* persistent = FindField(name);
    Size = 0;
    switch (sqlType) {
    case SQL_VARYING:
    case SQL_TEXT:
        Type = ftString;
        Size = length;
        // Character columns get their length as size; a subtype whose low byte is 3 makes them
        // wide strings.
        if ((Column.sqlsubtype & 0xFF) == 3) {
            Type = ftWideString;
        } else if (FPrepareOptions.Contains(psUseGuidField) && length == 16 && ColumnMarked(table, column, true)) {
            Type = ftGuid;
        }
        // A persistent field takes the column's current length, except for GUID fields.
        if (persistent && Type != ftGuid && persistent->Size() != Size) persistent->SetSize(Size);
        return true;
    case SQL_DOUBLE:
    case SQL_FLOAT:
        Type = ftFloat;
        return true;
    case SQL_LONG:
    case SQL_SHORT:
        // A negative scale means a scaled number and gives a float: a NUMERIC(9,2) column is
        // stored as SQL_LONG with scale -2.
        if (scale < 0) {
            Type = ftFloat;
        } else if ((FPrepareOptions.Contains(psUseBooleanField) && !SameText(table, "DAC$FIELDS_INFO") &&
                    ColumnMarked(table, column, false)) ||
                   dynamic_cast<TBooleanField*>(persistent)) {
            Type = ftBoolean;
        } else if (length != 4 && (!persistent || dynamic_cast<TSmallintField*>(persistent))) {
            Type = ftSmallint;
        } else {
            Type = ftInteger;
        }
        return true;
    case SQL_TIMESTAMP:
        Type = ftDateTime;
        return true;
    case SQL_BLOB:
        Type = Column.sqlsubtype == 1 ? ftMemo : ftBlob;
        Size = 8;
        return true;
    case SQL_ARRAY:
        Type = ftBytes;
        Size = 8;
        return true;
    case SQL_TYPE_TIME:
        Type = ftTime;
        return true;
    case SQL_TYPE_DATE:
        Type = ftDate;
        return true;
    case SQL_INT64:
        // Scale -2 gives BCD with size 2; scale -6 gives a float unless psSQLINT64ToBCD asks for
        // BCD anyway.
        if (scale < -4 && !FPrepareOptions.Contains(psSQLINT64ToBCD)) {
            Type = ftFloat;
            return true;
        }
        Type = ftBCD;
        Size = -scale;
        if (persistent && persistent->DataType() == ftBCD && persistent->Size() != Size) persistent->SetSize(Size);
        return true;
    case 590:
    case SQL_BOOLEAN:
        Type = ftBoolean;
        return true;
    default:
        // False makes InternalInitFieldDefs skip the column.
        return false;
    }
}

void TDACCustomDataSet::InternalInitFieldDefs() {
    // Locked definitions stay as they are. Unprepared, Prepare does the work, since it calls
    // FieldDefs().Update(), which comes back here prepared.
    if (FFieldDefsLocked) return;
    if (!FPrepared) {
        Prepare();
        return;
    }
    TFieldDefs& defs = FieldDefs();
    defs.BeginUpdate();
    try {
        defs.Clear();
        for (Integer i = 0; i < FQSelect->FieldCount(); ++i) {
            TDACXSQLVAR& var = FQSelect->Fields(i);
            TFieldType type = ftUnknown;
            Integer size = 0;
            if (!ColumnFieldDef(*var.SqlVar(), type, size)) continue;
            TFieldDef& def = defs.Add(var.Name(), type, size, false);
            // FieldNo is the 1-based column position; ColumnOf subtracts 1 to find the column
            // again.
            def.FieldNo = i + 1;
            def.InternalCalcField = false;
        }
    } catch (...) {
        // EndUpdate runs on the failing path as well, so the definitions are never left inside an
        // update.
        defs.EndUpdate();
        throw;
    }
    defs.EndUpdate();
}

const TFieldClass* TDACCustomDataSet::GetFieldClass(TFieldType FieldType) const {
    switch (FieldType) {
    case ftString:
        return FieldClassOf<TDACStringField>();
    case ftSmallint:
        return FieldClassOf<TDACSmallIntField>();
    case ftInteger:
        return FieldClassOf<TDACIntegerField>();
    case ftBoolean:
        return FieldClassOf<TDACBooleanField>();
    case ftFloat:
        return FieldClassOf<TDACFloatField>();
    case ftBCD:
        return FieldClassOf<TDACBCDField>();
    case ftDate:
        return FieldClassOf<TDACDateField>();
    case ftTime:
        return FieldClassOf<TDACTimeField>();
    case ftDateTime:
        return FieldClassOf<TDACDateTimeField>();
    case ftBytes:
        return FieldClassOf<TDACArrayField>();
    case ftBlob:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
        return FieldClassOf<TDACBlobField>();
    case ftMemo:
        return FieldClassOf<TDACMemoField>();
    case ftWideString:
        return FieldClassOf<TDACWideStringField>();
    case ftGuid:
        return FieldClassOf<TDACGuidField>();
    case ftWord:
    case ftCurrency:
    case ftVarBytes:
    case ftAutoInc:
    case ftGraphic:
        // These types use the base class's field classes; any type not listed gets no class.
        return TDataSet::GetFieldClass(FieldType);
    default:
        return nullptr;
    }
}

void TDACCustomDataSet::CheckFieldCompatibility(TField* Field, const TFieldDef& Def) {
    const TFieldType t = Field->DataType();
    // Date, time and date-time fields must match the definition exactly; the base class's own
    // check follows.
    if ((t == ftDate || t == ftTime || t == ftDateTime) && Def.DataType != t)
        DatabaseError(
            Format(dbmsg::FieldTypeMismatch, Field->DisplayName(), FieldTypeName(t), FieldTypeName(Def.DataType)),
            this);
    TDataSet::CheckFieldCompatibility(Field, Def);
}

// ---------------------------------------------------------------------------------------------------------
// Opening and closing

void TDACCustomDataSet::DoBeforeOpen() {
    if (FDisableEventsCount < 1) TDataSet::DoBeforeOpen();
}

void TDACCustomDataSet::InternalOpen() {
    // With locked definitions the dataset only marks itself open, without preparing or executing.
    if (FFieldDefsLocked) {
        FOpen = true;
        return;
    }
    TCursorGuard cursor(*this);
    // The limited cache model is refused at open.
    if (FCacheModelOptions->CacheModelKind() == cmkLimitedBufferSize)
        DACClientErrorFmt("%s: the limited cache model is not built yet; use cmkStandard.", ComponentPath(this));
    if (FSQLChanged) {
        ClearFieldDefs();
        FPrepared = false;
    }
    // Prepares again unless the dataset, the statement and the definitions are all up to date.
    if (!(FPrepared && FQSelect->Prepared() && FieldDefs().Updated())) Prepare();
    SetParamsFromMaster();
    const Byte type = FQSelect->SQLType();
    // Any statement other than a select is just executed; the dataset stays not open.
    if (type != SQLSelect && type != SQLSelectForUpdate) {
        FQSelect->ExecQuery();
        return;
    }
    if (DefaultFields()) CreateFields();
    BindFields(true);
    for (Integer i = 0; i < FieldCount(); ++i) {
        auto* blob = dynamic_cast<TDACBlobField*>(Fields()[i]);
        const Integer col = ColumnOf(blob);
        // Each blob field takes the subtype of its column.
        if (blob && col >= 0) blob->SetBlobSubType(static_cast<SmallInt>(FQSelect->Fields(col).SQLSubtype()));
    }
    FQCurrentSelect = FQSelect;
    FCurrentRecord = -1;
    // With FNoOpenQuery the dataset counts as open without running the select; InternalClose
    // clears the flag.
    if (FNoOpenQuery) {
        FOpen = true;
    } else {
        FQSelect->ExecQuery();
        FOpen = FQSelect->Open();
    }
    BuildRecordLayout();
    FRecordCount = 0;
    FDeletedRecords = 0;
    FUpdatesPending = 0;
    // The filter is built only after the fields exist, since the parser holds the fields it finds.
    if (!Filter().empty() && !FFilterParser) BuildFilter(Filter(), FilterOptions());
    if (FPrepareOptions.Contains(psGetOrderInfo)) BuildOrderInfo();
    SetBookmarkSize(8);
}

void TDACCustomDataSet::DoAfterOpen() {
    for (Integer i = 0; i < FieldCount(); ++i) {
        TField* f = Fields()[i];
        // Each field tied to a column gets TABLE.COLUMN as its origin.
        if (ColumnOf(f) >= 0) f->SetOrigin(FieldOrigin(f));
    }
    ReapplyLocalOrder();
    TDataSet::DoAfterOpen();
    if (FOptions.Contains(poFetchAll)) FetchAll();
    // A filter whose parser was built from other text is parsed again now.
    if (Filtered() && FFilterParser && FFilterParser->Text() != Filter()) SetFilterText(Filter());
    FSQLChanged = false;
    if (FMasterScrollTimer) FMasterScrollTimer->SetEnabled(false);
    FDetailReopenFailed = false;
    ApplyPersistentOrder();
}

void TDACCustomDataSet::InternalClose() {
    FBlobStreams.clear();
    FCurrentRecord = -1;
    FOpen = false;
    FRecordCount = 0;
    FDeletedRecords = 0;
    FUpdatesPending = 0;
    // The records cache is released with the rows; the next open starts empty.
    FRecordsCache.reset();
    BindFields(false);
    // The name cache and the filter parser hold pointers into the default fields, so they are
    // cleared before DestroyFields.
    if (DefaultFields()) {
        FFieldsByName.clear();
        FFilterParser.reset();
        DestroyFields();
    }
    FFieldDescrList->Clear();
    FNoOpenQuery = false;
}

void TDACCustomDataSet::CloseCursor() {
    TDataSet::CloseCursor();
    // After the base class, the statement's cursor is closed too if still open.
    if (FQSelect->Open()) FQSelect->Close();
}

void TDACCustomDataSet::DoBeforeClose() {
    if (FDisableEventsCount < 1) TDataSet::DoBeforeClose();
    if (DefaultFields()) {
        FFieldsByName.clear();
        FFilterParser.reset();
    }
}

void TDACCustomDataSet::DoAfterClose() {
    if (FDisableEventsCount >= 1) return;
    TDataSet::DoAfterClose();
    // Handles are freed after the user's AfterClose, and only with poFreeHandlesAfterClose.
    if (FOptions.Contains(poFreeHandlesAfterClose)) FreeHandles();
}

bool TDACCustomDataSet::StoredActive() const {
    // Active is stored only while the database is connected.
    return Active() && Database() && Database()->Connected();
}

bool TDACCustomDataSet::StoredDefaultFields() const {
    // Open datasets store their own DefaultFields; closed ones store true only when they have no
    // fields.
    return Active() ? DefaultFields() : FieldCount() == 0;
}

// ---------------------------------------------------------------------------------------------------------
// Database and transaction reactions

void TDACCustomDataSet::KeepRowsAndCloseCursor() {
    try {
        // Every row left is fetched into the cache so the rows stay readable after the cursor
        // closes.
        while (FetchOneToCache()) {
        }
    } catch (const EAbort&) {
        // A fetch handler's stop ends the fetching here too; it must not silently cancel the commit or the
        // disconnect that asked for the rows.
    }
    if (FQSelect->Open()) FQSelect->Close();
}

void TDACCustomDataSet::DoDatabaseDisconnecting(TObject*) {
    if (Active()) {
        // With cached updates the rows and pending changes are kept and only the cursor closes;
        // otherwise the dataset closes.
        if (FCachedUpdates)
            KeepRowsAndCloseCursor();
        else
            Close();
    }
    // A disconnect invalidates the prepared statements, so the next open prepares again.
    FPrepared = false;
    if (DatabaseDisconnecting) DatabaseDisconnecting(this);
}

void TDACCustomDataSet::DoDatabaseDisconnected(TObject*) {
    if (DatabaseDisconnected) DatabaseDisconnected(this);
}

void TDACCustomDataSet::DoDatabaseFree(TObject*) {
    if (DatabaseFree) DatabaseFree(this);
}

void TDACCustomDataSet::DoTransactionEnding(TObject*) {
    if (TransactionEnding) TransactionEnding(this);
    TDACTransaction* tr = Transaction();
    if (!tr || !Active()) return;
    const Byte state = tr->State();
    // Only a commit or a rollback in progress affects the dataset; any other state leaves it as it
    // is.
    if (state != TDACTransaction::tsCommitting && state != TDACTransaction::tsRollingBack) return;
    // During destruction the dataset closes even with cached updates, as the rows are no longer
    // needed.
    if (FCachedUpdates && !ComponentState().Contains(csDestroying))
        KeepRowsAndCloseCursor();
    else
        Close();
}

void TDACCustomDataSet::SelectTransactionEnding(TObject*) {
    TDACTransaction* tr = Transaction();
    // Acts only on an active cached-updates dataset that is not being destroyed; a dataset without
    // cached updates is handled by DoTransactionEnding.
    if (!tr || !Active() || !FCachedUpdates || ComponentState().Contains(csDestroying)) return;
    const Byte state = tr->State();
    if (state == TDACTransaction::tsCommitting || state == TDACTransaction::tsRollingBack) KeepRowsAndCloseCursor();
}

void TDACCustomDataSet::DoTransactionEnded(TObject*) {
    if (TransactionEnded) TransactionEnded(this);
}

void TDACCustomDataSet::DoTransactionFree(TObject*) {
    if (TransactionFree) TransactionFree(this);
}

void TDACCustomDataSet::InternalHandleException() {
    // Without an exception being handled there is nothing to do. An exception not derived from
    // std::exception is not caught here and leaves this method again.
    std::exception_ptr current = std::current_exception();
    if (!current) return;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        HandleException(e);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The filter

bool TDACCustomDataSet::LikeMatcher(const std::string& Value, const std::string& Pattern) {
    return LikeMatch(Value, Pattern);
}

TDateTime TDACCustomDataSet::DateConverter(const std::string& Text, const std::string& Format) {
    return TextToDateWithFormat(Text, Format);
}

void TDACCustomDataSet::BuildFilter(const std::string& Text, TFilterOptions Options) {
    // A blank text, spaces only included, removes the parser, so there is no filter.
    if (Trim(Text).empty()) {
        FFilterParser.reset();
        return;
    }
    FFilterParser = std::make_unique<TExpressionParser>(this, Text, Options, TParserOptions{}, std::string(), nullptr,
                                                        TDateConverter(this, &TDACCustomDataSet::DateConverter),
                                                        TLikeMatcher(this, &TDACCustomDataSet::LikeMatcher));
    // Each field reports its removal, and Notification then drops the parser that points at it.
    for (Integer i = 0; i < FieldCount(); ++i) FreeNotification(Fields()[i]);
}

void TDACCustomDataSet::SetFilterText(const std::string& Value) {
    if (Active()) {
        CheckBrowseMode();
        UpdateCursorPos();
        // The parser is rebuilt only when open and the text changes. A closed dataset just drops
        // it, and InternalOpen builds it from Filter().
        if (Value != Filter()) BuildFilter(Value, FilterOptions());
    } else {
        FFilterParser.reset();
    }
    TDataSet::SetFilterText(Value);
}

void TDACCustomDataSet::SetFilterOptions(TFilterOptions Value) {
    if (Active()) {
        CheckBrowseMode();
        UpdateCursorPos();
        // Same rule as the text: rebuilt only when open and the options differ.
        if (Value != FilterOptions()) BuildFilter(Filter(), Value);
    } else {
        FFilterParser.reset();
    }
    TDataSet::SetFilterOptions(Value);
}

// ---------------------------------------------------------------------------------------------------------
// Fields and columns

TField* TDACCustomDataSet::FindFieldCached(const std::string& Name) {
    auto it = FFieldsByName.find(Name);
    if (it != FFieldsByName.end()) return it->second;
    std::string key = Name;
    // A name in double quotes is looked up without them but cached under the quoted form:
    // "\"Name\"" finds field Name.
    if (key.size() >= 2 && key.front() == '"' && key.back() == '"') key = key.substr(1, key.size() - 2);
    TField* f = FindField(key);
    if (f) {
        FFieldsByName.emplace(Name, f);
        FreeNotification(f);
    }
    return f;
}

TField* TDACCustomDataSet::FieldByNameCached(const std::string& Name) {
    TField* f = FindFieldCached(Name);
    if (!f) DatabaseError(Format(dbmsg::FieldNotFound, Name), this);
    return f;
}

Integer TDACCustomDataSet::ColumnOf(const TField* Field) const {
    // -1 for a null field, one from another dataset, or a calculated or lookup field. A field
    // without a FieldNo falls back on its definition's number.
    if (!Field || Field->DataSet() != this || Field->FieldKind() != fkData) return -1;
    Integer no = Field->FieldNo();
    if (no <= 0) {
        TFieldDef* def = const_cast<TDACCustomDataSet*>(this)->FieldDefs().Find(Field->FieldName());
        no = def ? def->FieldNo : 0;
    }
    // Also -1 when the select is not prepared or the number is beyond its columns; otherwise
    // FieldNo 3 gives column 2.
    if (no <= 0 || !FQSelect->Prepared() || no > FQSelect->FieldCount()) return -1;
    return no - 1;
}

void TDACCustomDataSet::GetColumnInfo(const TField* Field, XSQLVAR& Info) {
    std::memset(&Info, 0, sizeof Info);
    // Until a column is found the descriptor says "unknown type": 65535 fits the short field only
    // as -1.
    Info.sqltype = 65535 - 65536; // 65535 in the descriptor's 16 bits
    if (!Field || Field->FieldKind() != fkData) return;
    // Definitions are brought up to date first, so ColumnOf can find the field's column.
    if (!FQSelect->Prepared() || !FieldDefs().Updated()) FieldDefs().Update();
    const Integer col = ColumnOf(Field);
    if (col >= 0) Info = *FQSelect->Fields(col).SqlVar();
}

std::string TDACCustomDataSet::FieldOrigin(const TField* Field) {
    const Integer col = ColumnOf(Field);
    if (col < 0) return {};
    TDACXSQLVAR& var = FQSelect->Fields(col);
    const std::string table = var.RelName();
    const std::string column = var.SqlName();
    // Table EMPLOYEE and column ID give "EMPLOYEE.ID"; a column with no table gives just its name.
    return table.empty() ? column : table + "." + column;
}

TField* TDACCustomDataSet::FindFieldByOrigin(const std::string& Origin) {
    const std::size_t dot = Origin.find('.');
    // Splits at the first dot; without one the whole text is the column name and any table
    // matches.
    const std::string table = dot == std::string::npos ? std::string() : Origin.substr(0, dot);
    const std::string column = dot == std::string::npos ? Origin : Origin.substr(dot + 1);
    // Below dialect 3 names compare upper-cased; in dialect 3 they must match exactly.
    const bool upper = Database() && Database()->SQLDialect() < 3;
    auto same = [upper](const std::string& A, const std::string& B) {
        return upper ? UpperCase(A) == UpperCase(B) : A == B;
    };
    for (Integer i = 0; i < FieldCount(); ++i) {
        TField* f = Fields()[i];
        const Integer col = ColumnOf(f);
        if (col < 0) continue;
        TDACXSQLVAR& var = FQSelect->Fields(col);
        if (same(var.SqlName(), column) && (table.empty() || same(var.RelName(), table))) return f;
    }
    return nullptr;
}

TField* TDACCustomDataSet::FindFieldByColumn(const std::string& Column) {
    for (Integer i = 0; i < FieldCount(); ++i) {
        TField* f = Fields()[i];
        const Integer col = ColumnOf(f);
        // Matches the column's own name exactly, ignoring its alias and table.
        if (col >= 0 && FQSelect->Fields(col).SqlName() == Column) return f;
    }
    return nullptr;
}

bool TDACCustomDataSet::IsUnicodeConnect() const {
    return Database() && Database()->IsUnicodeConnect();
}

SmallInt TDACCustomDataSet::ColumnSQLType(const TField* Field) const {
    const Integer col = ColumnOf(Field);
    return col < 0 ? SmallInt(0) : static_cast<SmallInt>(FQSelect->Fields(col).SQLType());
}

Integer TDACCustomDataSet::ColumnScale(const TField* Field) const {
    const Integer col = ColumnOf(Field);
    // 100 stands for "no column", as no real scale has that value.
    return col < 0 ? 100 : FQSelect->Fields(col).SQLScale();
}

Integer TDACCustomDataSet::ColumnDataSize(const TField* Field) const {
    const Integer col = ColumnOf(Field);
    return col < 0 ? 0 : ValueSize(*FQSelect->Fields(col).SqlVar());
}

bool TDACCustomDataSet::IsDBKeyField(const TField* Field) const {
    const Integer col = ColumnOf(Field);
    if (col < 0) return false;
    const std::string name = FQSelect->Fields(col).SqlName();
    // Both spellings of the database key column are recognised.
    return name == "DB_KEY" || name == "RDB$DB_KEY";
}

Variant TDACCustomDataSet::GetArrayValues(TField* Field) {
    const Integer col = ColumnOf(Field);
    if (col < 0 || Field->IsNull()) return Variant::Null();
    TpDACArray* array = FQSelect->Fields(col).ArrayAccessorFor();
    if (!array) return Variant::Null();
    ISC_QUAD id{};
    // The field's data is the array's id, which the accessor uses to fetch the values.
    if (!GetFieldData(Field, &id)) return Variant::Null();
    return array->GetArrayValues(id);
}

Integer TDACCustomDataSet::ArrayDataSize(const TField* Field) const {
    const Integer col = ColumnOf(Field);
    return col < 0 ? 0 : FQSelect->Fields(col).ArraySize();
}

// ---------------------------------------------------------------------------------------------------------
// ISQLObject

Integer TDACCustomDataSet::ParamCount() {
    return FQSelect->ParamCount();
}

std::string TDACCustomDataSet::ParamName(Integer Index) {
    return FQSelect->ParamName(Index);
}

bool TDACCustomDataSet::FieldExist(const std::string& Name, Integer& Index) {
    TField* f = FindField(Name);
    if (!f) return false;
    Index = f->Index();
    return true;
}

bool TDACCustomDataSet::ParamExist(const std::string& Name, Integer& Index) {
    return FQSelect->ParamExist(Name, Index);
}

Variant TDACCustomDataSet::FieldValue(const std::string& Name, bool Old) {
    TField* f = FieldByName(Name);
    // Old values are read only outside insert state; a record being inserted answers with its
    // current value.
    return Old && State() != dsInsert ? f->OldValue() : f->Value();
}

Variant TDACCustomDataSet::FieldValueByIndex(Integer Index, bool Old) {
    TField* f = Fields()[Index];
    return Old && State() != dsInsert ? f->OldValue() : f->Value();
}

Variant TDACCustomDataSet::ParamValue(const std::string& Name) {
    return FQSelect->ParamValue(Name);
}

Variant TDACCustomDataSet::ParamValueByIndex(Integer Index) {
    return FQSelect->ParamValueByIndex(Index);
}

void TDACCustomDataSet::SetParamValue(Integer Index, const Variant& Value) {
    FQSelect->SetParamValue(Index, Value);
}

// ---------------------------------------------------------------------------------------------------------
// Modification rights

bool TDACCustomDataSet::CanEdit() {
    // Update SQL allows any edit. Without it, only cached updates allow editing, and only of a row
    // inserted in the cache, as the status byte at RecordImageOffset records.
    if (!IsBlankText(UpdateSQL().Text())) return true;
    if (!FCachedUpdates) return false;
    TRecordBuffer buf = ActiveBuffer();
    return buf && buf[RecordImageOffset] == static_cast<Byte>(cusInserted);
}

bool TDACCustomDataSet::CanInsert() {
    return !IsBlankText(InsertSQL().Text());
}

bool TDACCustomDataSet::CanDelete() {
    return !IsBlankText(DeleteSQL().Text());
}

bool TDACCustomDataSet::GetCanModify() const {
    auto* self = const_cast<TDACCustomDataSet*>(this);
    return self->CanEdit() || self->CanInsert() || self->CanDelete();
}

// ---------------------------------------------------------------------------------------------------------
// Events and brackets

void TDACCustomDataSet::DataEvent(TDataEvent Event, std::intptr_t Info) {
    // The field-change event fires before the base class hands the event on.
    if (Event == deFieldChange && OnFieldChange) OnFieldChange(this, reinterpret_cast<TField*>(Info));
    TDataSet::DataEvent(Event, Info);
    // Tracks the change of ControlsDisabled, so each user event fires once per transition rather
    // than once per data event.
    if (ControlsDisabled()) {
        if (FControlsEnabledState) {
            FControlsEnabledState = false;
            if (OnDisableControls) OnDisableControls(this);
        }
    } else if (!FControlsEnabledState) {
        FControlsEnabledState = true;
        if (OnEnableControls) OnEnableControls(this);
    }
}

void TDACCustomDataSet::DoBeforeScroll() {
    if (FDisableScrollCount == 0) TDataSet::DoBeforeScroll();
}

void TDACCustomDataSet::DoAfterScroll() {
    if (FDisableScrollCount > 0) return;
    TDataSet::DoAfterScroll();
    if (FEndScrollTimer) {
        // Restarted at every scroll: it fires once scrolling has paused.
        FEndScrollTimer->SetEnabled(false);
        FEndScrollTimer->SetEnabled(true);
    }
}

Integer TDACCustomDataSet::Translate(const char* Source, char* Dest, bool) {
    if (!Source) return 0;
    const std::size_t n = std::strlen(Source);
    // Copies the text unchanged with its terminator; memmove allows Dest and Source to overlap.
    if (Dest && Dest != Source) std::memmove(Dest, Source, n + 1);
    return static_cast<Integer>(n);
}

Variant TDACCustomDataSet::GetStateFieldValue(TDataSetState State, TField* Field) {
    if (State == dsOldValue && this->State() == dsInsert) return Variant::Null();
    // Builds a temporary record: the active buffer with the cached old image copied over the part
    // at RecordImageOffset. FReadingOldValue marks the read while the base class runs, and TBack
    // clears it on return and on an exception.
    if (State == dsOldValue && this->State() == dsEdit && FRecordsCache && ActiveBuffer() &&
        Field->FieldKind() == fkData) {
        // The version saved before the edit (in cached mode the logged one).
        const Integer record = *reinterpret_cast<const Integer*>(ActiveBuffer());
        FOldValueRecord.assign(static_cast<std::size_t>(FRecordBufferSize), 0);
        std::memcpy(FOldValueRecord.data(), ActiveBuffer(), static_cast<std::size_t>(FRecordBufferSize));
        std::memcpy(FOldValueRecord.data() + RecordImageOffset, FRecordsCache->OldBuffer(CacheRow(record)),
                    static_cast<std::size_t>(FRecordsCache->BufferSize()));
        FReadingOldValue = true;
        struct TBack {
            bool& b;
            ~TBack() { b = false; }
        } back{FReadingOldValue};
        return TDataSet::GetStateFieldValue(State, Field);
    }
    // Calculated and lookup fields have no stored old image: new and current values are the
    // field's value, other states give null.
    if (Field->FieldKind() == fkCalculated || Field->FieldKind() == fkLookup) {
        if (State == dsNewValue || State == dsCurValue) return Field->Value();
        if (State == dsOldValue) return TDataSet::GetStateFieldValue(State, Field);
        return Variant::Null();
    }
    return TDataSet::GetStateFieldValue(State, Field);
}

// ---------------------------------------------------------------------------------------------------------
// Streaming

namespace {
const TEnumInfo& DsOptionInfo() {
    static const TEnumInfo info{"TpDACDsOption",
                                {"poTrimCharFields", "poRefreshAfterPost", "poRefreshDeletedRecord",
                                 "poStartTransaction", "poAutoFormatFields", "poProtectedEdit", "poKeepSorting",
                                 "poPersistentSorting", "poVisibleRecno", "poNoForceIsNull", "poFetchAll",
                                 "poFreeHandlesAfterClose"}};
    return info;
}
const TEnumInfo& PrepareOptionInfo() {
    static const TEnumInfo info{"TpPrepareOption",
                                {"pfSetRequiredFields", "pfSetReadOnlyFields", "pfImportDefaultValues",
                                 "psUseBooleanField", "psUseGuidField", "psSQLINT64ToBCD", "psApplyRepositary",
                                 "psGetOrderInfo", "psAskRecordCount", "psCanEditComputedFields", "psSetEmptyStrToNull",
                                 "psSupportUnicodeBlobs"}};
    return info;
}
const TEnumInfo& DetailConditionInfo() {
    static const TEnumInfo info{
        "TDetailCondition", {"dcForceOpen", "dcIgnoreMasterClose", "dcForceMasterRefresh", "dcWaitEndMasterScroll"}};
    return info;
}
const TEnumInfo& UpdateStatusInfo() {
    static const TEnumInfo info{
        "TCachedUpdateStatus",
        {"cusUnmodified", "cusModified", "cusInserted", "cusDeleted", "cusUninserted", "cusDeletedApplied"}};
    return info;
}
const TEnumInfo& UpdateKindInfo() {
    static const TEnumInfo info{"TUpdateKind", {"ukModify", "ukInsert", "ukDelete"}};
    return info;
}
const TEnumInfo& TransactionKindInfo() {
    static const TEnumInfo info{"TTransactionKind", {"tkReadTransaction", "tkUpdateTransaction"}};
    return info;
}
} // namespace

const TPropList& TDACCustomDataSet::PublishedProperties() const {
    using D = TDACCustomDataSet;
    static const TPropList props =
        TPropList::Inherit(TDataSet::PublishedProperties())
            .Component<D>("Database", &D::Database, &D::SetDatabase)
            .Component<D>("Transaction", &D::Transaction, &D::SetTransaction)
            .Component<D>("UpdateTransaction", &D::UpdateTransaction, &D::SetUpdateTransaction)
            .StoredWhen<D>([](const D& d) { return d.UpdateTransaction() != d.Transaction(); })
            .Object<D>("SelectSQL", [](const D& d) { return &d.SelectSQL(); })
            .Object<D>("InsertSQL", [](const D& d) { return &d.InsertSQL(); })
            .Object<D>("UpdateSQL", [](const D& d) { return &d.UpdateSQL(); })
            .Object<D>("DeleteSQL", [](const D& d) { return &d.DeleteSQL(); })
            .Object<D>("RefreshSQL", [](const D& d) { return &d.RefreshSQL(); })
            .Set<D>(
                "Options", DsOptionInfo(), &D::Options, &D::SetOptions,
                TpDACDsOptions{poTrimCharFields, poRefreshAfterPost, poStartTransaction, poAutoFormatFields}.ToBits())
            .Set<D>("PrepareOptions", PrepareOptionInfo(), &D::PrepareOptions, &D::SetPrepareOptions,
                    TpPrepareOptions{pfImportDefaultValues, psUseBooleanField, psGetOrderInfo, psSetEmptyStrToNull}
                        .ToBits())
            .Set<D>("DetailConditions", DetailConditionInfo(), &D::DetailConditions, &D::SetDetailConditions, 0)
            .Set<D>("UpdateRecordTypes", UpdateStatusInfo(), &D::UpdateRecordTypes, &D::SetUpdateRecordTypes,
                    TDACUpdateRecordTypes{cusUnmodified, cusModified, cusInserted}.ToBits())
            .Set<D>("AllowedUpdateKinds", UpdateKindInfo(), &D::AllowedUpdateKinds, &D::SetAllowedUpdateKinds,
                    TUpdateKinds{ukModify, ukInsert, ukDelete}.ToBits())
            .Bool<D>("CachedUpdates", &D::CachedUpdates, &D::SetCachedUpdates, false)
            .Bool<D>("UniDirectional", &D::UniDirectional, &D::SetUniDirectional, false)
            .Bool<D>("AutoCommit", &D::AutoCommit, &D::SetAutoCommit, false)
            .Enum<D>("RefreshTransactionKind", TransactionKindInfo(), &D::RefreshTransactionKind,
                     &D::SetRefreshTransactionKind, 0)
            .Object<D>("CacheModelOptions", [](const D& d) { return d.FCacheModelOptions.get(); })
            .Object<D>("AutoUpdateOptions", [](const D& d) { return d.FAutoUpdateOptions.get(); })
            .Int<D>("SQLScreenCursor", &D::SQLScreenCursor, &D::SetSQLScreenCursor, 0)
            .Object<D>("Conditions", [](const D& d) { return &d.Conditions(); })
            .Bool<D>(
                "Active", [](const D& d) { return d.Active(); }, [](D& d, bool v) { d.SetActive(v); }, false)
            .StoredWhen<D>(&D::StoredActive);
    return props;
}

void TDACCustomDataSet::DefineProperties(TFiler& Filer) {
    TDataSet::DefineProperties(Filer);
    // Alternative property names that are read from a stream but never written; each one reads a
    // boolean and sets or clears one option bit.
    auto define = [&Filer](const char* Name, std::function<void(bool)> Set) {
        Filer.DefineProperty(
            Name, [Set](TReader& r) { Set(r.ReadBoolean()); }, [](TWriter&) {}, false);
    };
    static const std::pair<const char*, TpDACDsOption> kOptions[] = {{"oTrimCharFields", poTrimCharFields},
                                                                     {"oRefreshAfterPost", poRefreshAfterPost},
                                                                     {"oRefreshDeletedRecord", poRefreshDeletedRecord},
                                                                     {"oStartTransaction", poStartTransaction},
                                                                     {"oAutoFormatFields", poAutoFormatFields},
                                                                     {"oProtectedEdit", poProtectedEdit},
                                                                     {"oKeepSorting", poKeepSorting},
                                                                     {"oPersistentSorting", poPersistentSorting},
                                                                     {"oVisibleRecno", poVisibleRecno},
                                                                     {"oNoForceIsNull", poNoForceIsNull},
                                                                     {"oFetchAll", poFetchAll}};
    // Each name sets its bit through SetOptions, so the statement queries follow;
    // poFreeHandlesAfterClose has no name here.
    for (const auto& [name, bit] : kOptions) {
        TpDACDsOption b = bit;
        define(name, [this, b](bool v) {
            TpDACDsOptions o = FOptions;
            v ? o.Include(b) : o.Exclude(b);
            SetOptions(o);
        });
    }
    static const std::pair<const char*, TpPrepareOption> kPrepare[] = {
        {"poSetRequiredFields", pfSetRequiredFields},
        {"poSetReadOnlyFields", pfSetReadOnlyFields},
        {"poImportDefaultValues", pfImportDefaultValues},
        {"poUseBooleanField", psUseBooleanField},
        {"poUseGuidField", psUseGuidField},
        {"poSQLINT64ToBCD", psSQLINT64ToBCD},
        {"poApplyRepositary", psApplyRepositary},
        {"poGetOrderInfo", psGetOrderInfo},
        {"poAskRecordCount", psAskRecordCount},
        {"poCanEditComputedFields", psCanEditComputedFields},
        {"poEmptyStrToNull", psSetEmptyStrToNull},
        {"poSupportUnicodeBlobs", psSupportUnicodeBlobs}};
    for (const auto& [name, bit] : kPrepare) {
        TpPrepareOption b = bit;
        // Prepare bits go straight into FPrepareOptions, bypassing SetPrepareOptions's closed
        // check and rebuild.
        define(name, [this, b](bool v) { v ? FPrepareOptions.Include(b) : FPrepareOptions.Exclude(b); });
    }
    static const std::pair<const char*, TDetailCondition> kDetail[] = {{"dcForceOpen", dcForceOpen},
                                                                       {"dcIgnoreMasterClose", dcIgnoreMasterClose},
                                                                       {"dcForceMasterRefresh", dcForceMasterRefresh},
                                                                       {"WaitEndMasterScroll", dcWaitEndMasterScroll}};
    for (const auto& [name, bit] : kDetail) {
        TDetailCondition b = bit;
        define(name, [this, b](bool v) { v ? FDetailConditions.Include(b) : FDetailConditions.Exclude(b); });
    }
    // A stored top-level BufferChunks goes to the cache model options through their setter.
    Filer.DefineProperty(
        "BufferChunks", [this](TReader& r) { FCacheModelOptions->SetBufferChunks(r.ReadInteger()); }, [](TWriter&) {},
        false);
    // ObjectView is accepted and its value skipped.
    Filer.DefineProperty(
        "ObjectView", [](TReader& r) { r.SkipValue(); }, [](TWriter&) {}, false);
}

void TDACCustomDataSet::Loaded() {
    TDataSet::Loaded();
}

} // namespace varenta
