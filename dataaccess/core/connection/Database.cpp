/*
 * Holds the TDACDatabase component and the process-wide list of all databases, which also stores
 * the default database and the login hook and is guarded by a recursive mutex. DoConnect rebuilds
 * the DPB from the parameter lines when they are marked dirty, attaches, fires the links' events,
 * caches the charset flags, lowers the dialect to the server's, and may start the blob cache.
 * Disconnecting runs the BeforeDisconnect handlers, then Detach, which ends the transactions by
 * force and detaches, then AfterDisconnect. A status error that shows a lost connection goes once
 * through HandleLostConnection, which may close without reaching dead server handles. Gen_Id and
 * QueryValue run through the pooled statement hooks, and QueryValue always uses an internal
 * transaction created on first use.
 */
#include "dataaccess/core/connection/Database.h"

#include <mutex>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/client/ParamBlocks.h"
#include "dataaccess/core/connection/Base.h"
#include "dataaccess/core/connection/BlobFilters.h"
#include "dataaccess/core/connection/Hooks.h"
#include "dataaccess/core/connection/LoginDialog.h"
#include "dataaccess/core/connection/Timer.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/util/Numbers.h"
#include "dataaccess/core/util/Strings.h"
#include "platform/convert.h"
#include "platform/module.h"
#include "platform/system.h"
#include "platform/text.h"

using namespace plat;

namespace varenta {

namespace {

struct TDatabaseList {
    // The mutex is recursive, so code already holding it can call the locking functions again. For
    // example, handlers run by the Close calls in FinalizeCore may do so.
    std::recursive_mutex Lock;
    std::vector<TDACDatabase*> Items;
    TDACDatabase* Default = nullptr;
    TDBLoginDialogProc LoginHook = nullptr;
};
// Lives through a program's exit (units finalise during it); a module frees it at unload, after the statement
// pools and before the client libraries.
plat::detail::TModuleObject<TDatabaseList> g_databases;
const plat::detail::TModuleFinalizer DatabasesFinalizer{32, [] { g_databases.Free(); }};
TDatabaseList& Databases() {
    return g_databases.Get();
}

// Installs the built-in login dialog as the hook.
void InitializeCore() {
    SetDBLoginDialogHook(&ShowLoginDialog);
}

// The order matters. The blob cache stops first, then every database closes, and the client
// libraries are freed last because Close still calls them.
void FinalizeCore() {
    // A validation thread uses the client libraries freed below.
    if (BlobCacheHooks().Stop) BlobCacheHooks().Stop();
    TDatabaseList& list = Databases();
    {
        std::lock_guard guard(list.Lock);
        // Databases close from the last to the first. The index is checked again because a Close
        // handler may destroy databases and shrink the list.
        for (std::size_t i = list.Items.size(); i-- > 0;)
            if (i < list.Items.size()) {
                TDACDatabase* db = list.Items[i];
                CallHandled([db] { db->Close(); });
            }
    }
    SetDBLoginDialogHook(nullptr);
    FreeClientLibraries();
}

// Registered during static initialisation, through the comma expression.
const bool CoreUnitRegistered = (RegisterUnit(30, "dataaccess-core", InitializeCore, FinalizeCore), true);

// True while the component is being read from a stream or HasLoadingOwner reports a loading owner.
bool BeingRead(const TComponent* C) {
    return HasLoadingOwner(C) || C->ComponentState().Contains(csReading);
}

TEnumInfo& DesignDBOptionInfo() {
    static TEnumInfo info{"TDesignDBOption", {"ddoIsDefaultDatabase", "ddoStoreConnected", "ddoNotSavePassword"}};
    return info;
}

TEnumInfo& UseRepositoryInfo() {
    static TEnumInfo info{"TDACUseRepository", {"urFieldsInfo", "urDataSetInfo", "urErrorMessagesInfo"}};
    return info;
}

} // namespace

TDBLoginDialogProc GetDBLoginDialogHook() {
    (void)CoreUnitRegistered;
    TDatabaseList& list = Databases();
    std::lock_guard guard(list.Lock);
    return list.LoginHook;
}

void SetDBLoginDialogHook(TDBLoginDialogProc Hook) {
    TDatabaseList& list = Databases();
    std::lock_guard guard(list.Lock);
    list.LoginHook = Hook;
}

// ---------------------------------------------------------------------------------------------------------
// Life

TDACDatabase::TDACDatabase(TComponent* AOwner)
    : TComponent(AOwner), FBlobSwapSupport(std::make_unique<TBlobSwapSupport>()),
      FDBParams(std::make_unique<TDBParams>(this)), FConnectParams(std::make_unique<TConnectParams>(this)),
      FAfterConnect(std::make_unique<TNotifyEventList>()), FBeforeDisconnect(std::make_unique<TNotifyEventList>()),
      FDestroyListeners(std::make_unique<TNotifyEventList>()) {
    // Every database adds itself to the process list as it is built.
    TDatabaseList& list = Databases();
    std::lock_guard guard(list.Lock);
    list.Items.push_back(this);
}

TDACDatabase::~TDACDatabase() {
    Destroying();
    // The internal transaction commits its work when active and is then released. Each step is
    // handled on its own.
    if (FInternalTransaction) {
        CallHandled([this] {
            if (FInternalTransaction->Active()) FInternalTransaction->Commit();
        });
        CallHandled([this] { FInternalTransaction.reset(); });
    }
    // A database outliving its module's finalisation makes no new list.
    if (TDatabaseList* list = g_databases.Find()) {
        std::lock_guard guard(list->Lock);
        std::erase(list->Items, this);
        if (list->Default == this) list->Default = nullptr;
    }
    FTimer.reset();
    if (Connected()) {
        // Each step on its own: a throwing handler must neither end the process nor keep the file attached.
        CallHandled([this] { RunBeforeDisconnect(); });
        CallHandled([this] { Detach(); });
        CallHandled([this] { FireHandler(AfterDisconnect, "AfterDisconnect"); });
    }
    // A handler that throws must not end the process from a destructor.
    CallHandled([this] { CallBackwards(*FDestroyListeners, this); });
    // Each link gets OnDatabaseFree, then leaves this database and drops its transaction.
    FreeLinks(FSQLObjects, &TDACBase::OnDatabaseFree, TLinkSide::Database);
    // Transactions are removed from the last to the first. The index is checked again because a
    // removal can cause others.
    for (Integer i = TransactionCount(); i-- > 0;)
        if (i < TransactionCount()) RemoveTransaction(i);
}

const TPropList& TDACDatabase::PublishedProperties() const {
    using D = TDACDatabase;
    static const TPropList props =
        TPropList::Inherit(TComponent::PublishedProperties())
            .Bool<D>("Connected", &D::Connected, &D::SetConnected, false)
            .StoredWhen<D>([](const D& d) { return d.Connected() && d.FDesignDBOptions.Contains(ddoStoreConnected); })
            .Str<D>("DBName", &D::FDBName, &D::SetDBName)
            .Object<D>("DBParams", [](const D& d) { return d.FDBParams.get(); })
            .Component<D>("DefaultTransaction", &D::FDefaultTransaction, &D::SetDefaultTransaction)
            .Component<D>("DefaultUpdateTransaction", &D::FDefaultUpdateTransaction, &D::SetDefaultUpdateTransaction)
            .Int<D>("SQLDialect", &D::FSQLDialect, &D::SetSQLDialect, 1)
            .Int<D>("Timeout", &D::Timeout, &D::SetTimeout, 0)
            .Bool<D>("UseLoginPrompt", &D::FUseLoginPrompt, &D::FUseLoginPrompt, false)
            .Bool<D>("UpperOldNames", &D::FUpperOldNames, &D::FUpperOldNames, false)
            .Object<D>("ConnectParams", [](const D& d) { return d.FConnectParams.get(); })
            .Bool<D>("SynchronizeTime", &D::FSynchronizeTime, &D::FSynchronizeTime, true)
            .Set<D>("DesignDBOptions", DesignDBOptionInfo(), &D::FDesignDBOptions, &D::SetDesignDBOptions,
                    TDesignDBOptions{ddoStoreConnected}.ToBits())
            .Set<D>("UseRepositories", UseRepositoryInfo(), &D::FUseRepositories, &D::FUseRepositories,
                    TDACUseRepositories{urFieldsInfo, urDataSetInfo, urErrorMessagesInfo}.ToBits())
            .Str<D>("LibraryName", &D::FLibraryName, &D::SetLibraryName)
            .StoredWhen<D>([](const D& d) { return d.FLibraryName != DefaultClientLibraryName; })
            .Object<D>("BlobSwapSupport", [](const D& d) { return d.FBlobSwapSupport.get(); });
    return props;
}

void TDACDatabase::Loaded() {
    TComponent::Loaded();
    // During loading, SetDesignDBOptions does not claim the default-database slot, so the option
    // is applied again here.
    if (FDesignDBOptions.Contains(ddoIsDefaultDatabase)) SetDesignDBOptions(FDesignDBOptions);
    if (FStreamedConnected && !Connected()) {
        // The flag is cleared before DoConnect, so a CheckActive inside the connect does not call
        // Loaded and connect again.
        FStreamedConnected = false;
        DoConnect();
        TDACTransaction* t = FDefaultTransaction;
        // The default transaction is started only if it was streamed as active and the connect
        // worked.
        if (Connected() && t && !t->Active() && t->HasStreamedActive()) t->StartTransaction();
    }
    FStreamedConnected = false;
}

void TDACDatabase::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Only removals matter here.
    if (Operation != opRemove) return;
    // A listed transaction that goes leaves a free slot.
    for (TDACTransaction*& t : FTransactions)
        if (t == AComponent) t = nullptr;
    if (AComponent == FDefaultTransaction) FDefaultTransaction = nullptr;
    if (AComponent == FDefaultUpdateTransaction) FDefaultUpdateTransaction = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Properties

void TDACDatabase::SetConnected(bool Value) {
    // While the component is being read, the value is kept and Loaded carries it out.
    if (BeingRead(this)) {
        FStreamedConnected = Value;
        return;
    }
    if (Value)
        DoConnect();
    else
        Close();
}

void TDACDatabase::SetDBName(const std::string& Value) {
    // The inactive check runs only when the name really changes.
    if (Value != FDBName) {
        CheckInactive();
        FDBName = Value;
    }
    // FCachedText is cleared even when the name stays the same.
    FCachedText.clear();
}

void TDACDatabase::SetLibraryName(const std::string& Value) {
    // The check comes before the comparison, so setting the same library name while connected
    // still raises error 13.
    CheckInactive();
    if (Value == FLibraryName) return;
    FLibraryName = Value;
    // Dropping the library makes the next ClientLibrary() call load it again by the new name.
    FClientLibrary.reset();
}

void TDACDatabase::SetDBParams(const TStrings& Value) {
    FDBParams->Assign(&Value);
}

void TDACDatabase::ParamsChanging() {
    FBlockDirty = true;
}

void TDACDatabase::ParamsChanged() {
    // FParamsCheckOff stops the check only while TDBParams hides the password during streaming.
    if (!FParamsCheckOff) CheckInactive();
}

void TDACDatabase::SetSQLDialect(Integer Value) {
    // Dialects below 1 raise error 61.
    if (Value < 1) DACClientError(61);
    // While connected, the dialect may not be set above the server's. Example: on a database of
    // dialect 1, setting 3 raises error 61.
    if (Connected() && Value > DBSQLDialect()) DACClientError(61);
    FSQLDialect = Value;
}

Integer TDACDatabase::Timeout() const {
    return TimeoutOf(FTimer);
}

void TDACDatabase::SetTimeout(Integer Value) {
    SetTimeoutTimer(FTimer, Value, TNotifyEvent(this, &TDACDatabase::TimeoutTick));
}

// The first tick marks the connection idle, and any CallCheck clears the mark. The connection
// closes only on a tick that finds the mark still set, so it closes after two ticks with no client
// call through CallCheck in between.
void TDACDatabase::TimeoutTick(TObject*) {
    if (!Connected()) return;
    if (!FIdle) {
        FIdle = true;
        return;
    }
    ForceClose();
    // OnTimeout fires after the forced close.
    if (OnTimeout) OnTimeout(this);
}

void TDACDatabase::SetDesignDBOptions(TDesignDBOptions Value) {
    TDatabaseList& list = Databases();
    std::lock_guard guard(list.Lock);
    // Only one database holds the default at a time: the previous one loses ddoIsDefaultDatabase.
    if (Value.Contains(ddoIsDefaultDatabase)) {
        if (list.Default && list.Default != this) list.Default->FDesignDBOptions.Exclude(ddoIsDefaultDatabase);
        // While loading, the slot is not claimed; Loaded applies the options again afterwards.
        if (!ComponentState().Contains(csLoading)) list.Default = this;
    } else if (list.Default == this) {
        list.Default = nullptr;
    }
    FDesignDBOptions = Value;
}

TDACDatabase* TDACDatabase::DefaultDatabase() {
    TDatabaseList& list = Databases();
    std::lock_guard guard(list.Lock);
    return list.Default;
}

std::vector<TDACDatabase*> TDACDatabase::AllDatabases() {
    TDatabaseList& list = Databases();
    std::lock_guard guard(list.Lock);
    // Returns a copy taken under the lock, so callers can walk it without holding the lock.
    return list.Items;
}

void TDACDatabase::SetTransactionLink(TDACTransaction*& Field, TDACTransaction* Value) {
    // For a new, non-null transaction, the link is registered both ways. This database becomes the
    // transaction's default database if it has none, and FreeNotification lets Notification clear
    // the field when the transaction goes.
    if (Value && Value != Field) {
        Value->AddDatabase(this);
        AddTransaction(Value);
        if (!Value->DefaultDatabase()) Value->SetDefaultDatabase(this);
        Value->FreeNotification(this);
    }
    // Null, or the same transaction, is simply stored.
    Field = Value;
}

void TDACDatabase::SetDefaultTransaction(TDACTransaction* Value) {
    SetTransactionLink(FDefaultTransaction, Value);
}

void TDACDatabase::SetDefaultUpdateTransaction(TDACTransaction* Value) {
    SetTransactionLink(FDefaultUpdateTransaction, Value);
}

IIBClientLibrary& TDACDatabase::ClientLibrary() {
    // The library is loaded on first use, by FLibraryName.
    if (!FClientLibrary) FClientLibrary = ClientLibraryFor(FLibraryName);
    return *FClientLibrary;
}

void TDACDatabase::SetClientLibrary(IIBClientLibraryPtr Library) {
    CheckInactive();
    FClientLibrary = std::move(Library);
}

ISC_STATUS TDACDatabase::CallCheck(ISC_STATUS Status, bool RaiseError) {
    // Every client call checked here counts as activity for the timeout.
    FIdle = false;
    // With RaiseError set, a positive status throws through RaiseStatusError and never reaches the
    // line below.
    if (RaiseError && Status > 0) RaiseStatusError(this);
    return CheckClientStatus(Status, false, ClientLibrary(), this);
}

// ---------------------------------------------------------------------------------------------------------
// Lost connection

void TDACDatabase::RaiseStatusError(TObject* Sender) {
    IIBClientLibrary& lib = ClientLibrary();
    ResetFPUControlWord();
    // A lost connection is recognised only once per attachment; FLostHandled is reset by the next
    // DoConnect.
    bool lost = Connected() && !FLostHandled && ConnectionLostIn(StatusVector());
    // Built first: the handling's client calls overwrite the vector, whose strings the error reads.
    EDACInterBaseError error = MakeDACInterBaseError(lib, Sender);
    // The lost-connection handling runs before the error is thrown, so the caller sees the error
    // after any close.
    if (lost) HandleLostConnection(error, 0);
    throw error;
}

void TDACDatabase::CheckConnection() {
    CheckActive();
    IIBClientLibrary& lib = ClientLibrary();
    // A small info query for the page size, used only as a probe of the attachment; its reply is
    // not used.
    char item = isc_info_page_size;
    char reply[16] = {};
    FIdle = false;
    CheckClientStatus(lib.isc_database_info(StatusVector(), &FHandle, 1, &item, sizeof reply, reply), true, lib, this);
}

void TDACDatabase::CheckLostConnection() {
    if (!Connected() || FLostHandled) return;
    try {
        CheckConnection();
    } catch (const EDACError& e) {
        HandleLostConnection(e, 0);
    }
}

// DoLostConnect gets Actions by reference and may change it. The connection closes for 0, 1 or 3,
// so with the default hook, which changes nothing, a call with 0 always closes.
void TDACDatabase::HandleLostConnection(const EDACError& E, Integer Actions) {
    FLostHandled = true;
    DoLostConnect(E, Actions);
    if (Actions == 0 || Actions == 1 || Actions == 3) CloseAsLost();
}

void TDACDatabase::CloseAsLost() {
    // Does nothing when not connected.
    if (!Connected()) return;
    // The server's statement handles died with the attachment: no call may reach them, not even the close that
    // a transaction's end or the disconnect would make.
    FireLinks(FSQLObjects, &TDACBase::OnConnectionLost);
    // Every active transaction is ended with TACommit, passing true as the second argument.
    for (std::size_t i = 0; i < FTransactions.size(); ++i)
        if (TDACTransaction* t = FTransactions[i]; t && t->Active()) t->EndTransaction(TACommit, true);
    // The detach is made all the same: the client then frees its handle of the shut-down attachment.
    ForceClose();
}

// These hooks do nothing here.
void TDACDatabase::DoLostConnect(const EDACError&, Integer&) {}

void TDACDatabase::DoErrorRestoreConnect(const EDACError&, Integer&) {}

void TDACDatabase::DoRestoreConnect() {}

// ---------------------------------------------------------------------------------------------------------
// Checks

void TDACDatabase::CheckActive() {
    // A connect still pending from streaming is carried out first, through Loaded.
    if (FStreamedConnected && !Connected()) Loaded();
    if (!Connected()) DACClientError(12, ComponentPath(this));
}

void TDACDatabase::CheckInactive() {
    if (Connected()) DACClientError(13);
}

void TDACDatabase::CheckDatabaseName() {
    if (FDBName.empty()) DACClientError(14);
}

// ---------------------------------------------------------------------------------------------------------
// Connect and disconnect

void TDACDatabase::DoConnect() {
    // Checks run first: not connected (error 13) and a database name set (error 14).
    CheckInactive();
    CheckDatabaseName();
    IIBClientLibrary& lib = ClientLibrary();
    FireLinks(FSQLObjects, &TDACBase::BeforeDatabaseConnect);
    // The login prompt comes before the block is built. Lines it edits mark the block dirty and so
    // go into this attach; a cancelled prompt raises error 7.
    if (FUseLoginPrompt && !Login()) DACClientError(7);
    if (FBlockDirty) {
        // The mark stays until a block was built: a bad line must not leave the previous block in use.
        std::string block;
        // The block is built into a local, so a bad line that throws leaves FBlock and the dirty
        // mark as they were.
        GenerateDPB(*FDBParams, block);
        FBlock = std::move(block);
        FBlockDirty = false;
    }
    ISC_STATUS status = lib.isc_attach_database(StatusVector(), static_cast<short>(FDBName.size()), FDBName.c_str(),
                                                &FHandle, static_cast<short>(FBlock.size()), FBlock.data());
    if (status > 0) {
        // On failure the handle is reset before CallCheck throws.
        FHandle = 0;
        CallCheck(status);
    }
    CallCheck(status, false);
    // A new attachment can again report a lost connection.
    FLostHandled = false;
    std::string charset = FConnectParams->CharSet();
    // The flags are kept for IsUnicodeConnect and IsUnicodeCharSetOrNone while connected. The
    // comparison is exact, so "unicode_fss" in lower case does not count.
    FUnicode = charset == "UNICODE_FSS";
    FUnicodeOrNone = FUnicode || charset == "NONE" || charset.empty();
    FireLinks(FSQLObjects, &TDACBase::AfterDatabaseConnect);
    if (ISqlTrace* hook = ExistingSqlTrace()) hook->Connect(this);
    FServerTimeDifference = 0;
    Integer dialect = DBSQLDialect();
    // The dialect is only ever lowered here. Example: dialect 3 on a database of dialect 1 becomes
    // 1.
    if (dialect < FSQLDialect) FSQLDialect = dialect;
    // At design time the server time is not queried, and the difference stays 0.
    if (FSynchronizeTime && !ComponentState().Contains(csDesigning)) FServerTimeDifference = plat::Now() - ServerTime();
    // Makes IsRemoteConnect query again for this attachment.
    FRemoteCache = 0;
    // The blob cache starts only when swapping is Active, a swap folder resolves and a start hook
    // is set.
    if (FBlobSwapSupport->Active && !FBlobSwapSupport->SwapDirectory().empty() && BlobCacheHooks().Start)
        BlobCacheHooks().Start(*this);
    if (OnConnect) OnConnect(this);
    // The listeners run after OnConnect.
    FAfterConnect->Call(static_cast<TObject*>(this));
}

bool TDACDatabase::Login() {
    // Without a hook, the prompt raises an Exception instead of connecting.
    TDBLoginDialogProc hook = GetDBLoginDialogHook();
    if (!hook)
        throw Exception("Unable to find Database login dialog. Please, add DACDBLoginDlg into USES statement of your "
                        "project.");
    static const char* const names[] = {"user_name", "password", "sql_role_name"};
    std::string values[3];
    for (int i = 0; i < 3; ++i) {
        // Current values come from the lines, prefixed or not. A missing line or a line without
        // '=' gives "".
        Integer at = IndexOfDBParam(names[i]);
        if (at < 0) continue;
        const std::string& line = (*FDBParams)[at];
        auto eq = line.find('=');
        if (eq != std::string::npos) values[i] = line.substr(eq + 1);
    }
    // The hook may edit the three values; a false result means the user cancelled.
    if (!hook(FDBName, values[0], values[1], values[2])) return false;
    for (int i = 0; i < 3; ++i) {
        std::string line = std::string(names[i]) + "=" + values[i];
        Integer at = IndexOfDBParam(names[i]);
        // The line is written back, even with an empty value. A line found with the isc_dpb_
        // prefix is replaced by the plain name, and a missing line is added at the end.
        if (at >= 0)
            FDBParams->SetStrings(at, line);
        else
            FDBParams->Add(line);
    }
    return true;
}

void TDACDatabase::FireHandler(const TNotifyEvent& Handler, const char* Name) {
    if (!Handler) return;
    try {
        Handler(this);
    } catch (const std::exception& e) {
        // The message names the component and the handler. While the component is being destroyed,
        // the message also mentions destroyed components.
        const char* text = ComponentState().Contains(csDestroying)
                               ? "Error of %s.%s. Probably you are trying to get access to destroyed components. %s"
                               : "Error of %s.%s. %s";
        throw Exception(Format(text, ComponentPath(this), Name, ExceptionMessage(e)));
    }
}

void TDACDatabase::DoDisconnect(bool) {
    // Order: BeforeDisconnect handlers, then Detach, then AfterDisconnect. A throw in the first
    // step leaves the database attached.
    CheckActive();
    RunBeforeDisconnect();
    Detach();
    FireHandler(AfterDisconnect, "AfterDisconnect");
}

void TDACDatabase::RunBeforeDisconnect() {
    FireHandler(BeforeDisconnect, "BeforeDisconnect");
    CallBackwards(*FBeforeDisconnect, this);
}

void TDACDatabase::Detach() {
    // The handle goes whatever a listener does below.
    struct TClear {
        TDACDatabase* db;
        ~TClear() {
            db->FHandle = 0;
            db->FConnectionLost = false;
        }
    } clear{this};
    for (std::size_t i = 0; i < FTransactions.size(); ++i)
        if (FTransactions[i]) FTransactions[i]->EndByForce();
    FireLinks(FSQLObjects, &TDACBase::BeforeDatabaseDisconnect);
    // No detach call is made when the connection is known to be lost or there is no handle.
    if (!FConnectionLost && FHandle) {
        // A failed detach is not reported: the connection counts as closed either way.
        ISC_STATUS status = ClientLibrary().isc_detach_database(StatusVector(), &FHandle);
        CallCheck(status, false);
    }
    FHandle = 0;
    FConnectionLost = false;
    if (ISqlTrace* hook = ExistingSqlTrace()) hook->Disconnect(this);
    FireLinks(FSQLObjects, &TDACBase::AfterDatabaseDisconnect);
}

void TDACDatabase::Close() {
    // Does nothing when not connected, but FCachedInteger is reset either way.
    if (Connected()) DoDisconnect(false);
    FCachedInteger = -1;
}

// ---------------------------------------------------------------------------------------------------------
// Links and transactions

Integer TDACDatabase::AddSQLObject(TDACBase* Link) {
    // The returned index is what TDACBase stores to remove itself later.
    FSQLObjects.push_back(Link);
    return SQLObjectCount() - 1;
}

void TDACDatabase::RemoveSQLObject(Integer Index) {
    RemoveLinkAt(FSQLObjects, Index, TLinkSide::Database);
}

TDACBase* TDACDatabase::SQLObjects(Integer Index) const {
    return Index >= 0 && Index < SQLObjectCount() ? FSQLObjects[static_cast<std::size_t>(Index)] : nullptr;
}

// The first null slot is reused, and an already listed transaction keeps its slot. Example: with
// [T1, null, T2], adding T3 stores it at 1 and returns 1, and adding T2 again returns 2.
Integer TDACDatabase::AddTransaction(TDACTransaction* Transaction) {
    if (Transaction) Transaction->FreeNotification(this);
    for (std::size_t i = 0; i < FTransactions.size(); ++i)
        if (!FTransactions[i] || FTransactions[i] == Transaction) {
            FTransactions[i] = Transaction;
            return static_cast<Integer>(i);
        }
    FTransactions.push_back(Transaction);
    return TransactionCount() - 1;
}

void TDACDatabase::RemoveTransaction(Integer Index) {
    if (Index < 0 || Index >= TransactionCount()) return;
    TDACTransaction* t = FTransactions[static_cast<std::size_t>(Index)];
    // Unlike the link list, erasing here shifts every later transaction down one index.
    FTransactions.erase(FTransactions.begin() + Index);
    if (!t) return;
    // The transaction forgets this database, and both default fields that point at it are cleared.
    Integer at = t->FindDatabase(this);
    if (at >= 0) t->RemoveDatabase(at);
    if (t->FDefaultDatabase == this) t->FDefaultDatabase = nullptr;
    if (FDefaultTransaction == t) FDefaultTransaction = nullptr;
    if (FDefaultUpdateTransaction == t) FDefaultUpdateTransaction = nullptr;
}

TDACTransaction* TDACDatabase::Transactions(Integer Index) const {
    return Index >= 0 && Index < TransactionCount() ? FTransactions[static_cast<std::size_t>(Index)] : nullptr;
}

Integer TDACDatabase::FindTransaction(const TDACTransaction* Transaction) const {
    for (std::size_t i = 0; i < FTransactions.size(); ++i)
        if (Transaction && FTransactions[i] == Transaction) return static_cast<Integer>(i);
    return -1;
}

TDACTransaction* TDACDatabase::FirstActiveTransaction() const {
    for (TDACTransaction* t : FTransactions)
        if (t && t->Active()) return t;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Parameter lines

Integer TDACDatabase::IndexOfDBParam(std::string_view Name) const {
    // The whole name must match: "password" is not "password_enc".
    auto matchesAt = [Name](const std::string& line, std::size_t at) {
        // Names compare without regard to case. The name must be followed by '=' or by the end of
        // the line.
        if (line.size() < at + Name.size() || !SameText(std::string_view(line).substr(at, Name.size()), Name))
            return false;
        std::size_t end = at + Name.size();
        return end == line.size() || line[end] == '=';
    };
    for (Integer i = 0; i < FDBParams->Count(); ++i) {
        const std::string& line = (*FDBParams)[i];
        if (matchesAt(line, 0)) return i;
        // A line may carry the isc_dpb_ prefix. Example: "ISC_DPB_USER_NAME=x" matches
        // "user_name". The first matching line wins.
        if (line.size() >= 8 && SameText(std::string_view(line).substr(0, 8), "isc_dpb_") && matchesAt(line, 8))
            return i;
    }
    return -1;
}

// Gives "" for an unknown code, a missing line, or a line without '='.
std::string TDACDatabase::DBParamValue(Integer Code) const {
    const std::string& name = DPBName(Code);
    if (name.empty()) return {};
    Integer at = IndexOfDBParam(name);
    if (at < 0) return {};
    const std::string& line = (*FDBParams)[at];
    auto eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

void TDACDatabase::SetDBParamValue(Integer Code, const std::string& Value) {
    const std::string& name = DPBName(Code);
    if (!name.empty()) SetDBParamByName(name, Value);
}

void TDACDatabase::SetDBParamByName(const std::string& Name, const std::string& Value) {
    Integer at = IndexOfDBParam(Name);
    // An empty value deletes the line instead of writing "name=".
    if (Value.empty()) {
        if (at >= 0) FDBParams->Delete(at);
        return;
    }
    if (at >= 0)
        FDBParams->SetStrings(at, Name + "=" + Value);
    else
        FDBParams->Add(Name + "=" + Value);
}

// ---------------------------------------------------------------------------------------------------------
// Database information

std::string TDACDatabase::DBInfo(Byte Item, std::size_t BufferSize) {
    CheckActive();
    // The reply buffer is zero-filled and returned whole, at its full size.
    std::string reply(BufferSize, '\0');
    char item = static_cast<char>(Item);
    CallCheck(ClientLibrary().isc_database_info(StatusVector(), &FHandle, 1, &item, static_cast<short>(BufferSize),
                                                reply.data()));
    return reply;
}

Integer TDACDatabase::GetDBInfoInt(Byte Item, bool& Found) {
    std::string reply = DBInfo(Item, 512);
    // The first reply byte must echo the item; otherwise Found is false and 0 is returned.
    Found = static_cast<Byte>(reply[0]) == Item;
    if (!Found) return 0;
    IIBClientLibrary& lib = ClientLibrary();
    // Bytes 1 and 2 hold the value's length, and the value follows from byte 3. A length outside
    // 0..4 is read as 4.
    auto length = static_cast<short>(lib.isc_vax_integer(reply.data() + 1, 2));
    if (length < 0 || length > 4) length = 4;
    return static_cast<Integer>(lib.isc_vax_integer(reply.data() + 3, length));
}

Integer TDACDatabase::ODSMinorVersion() {
    bool found;
    return GetDBInfoInt(isc_info_ods_minor_version, found);
}

Integer TDACDatabase::ODSMajorVersion() {
    bool found;
    return GetDBInfoInt(isc_info_ods_version, found);
}

Integer TDACDatabase::PageSize() {
    bool found;
    return GetDBInfoInt(isc_info_page_size, found);
}

Integer TDACDatabase::ForcedWrites() {
    bool found;
    return GetDBInfoInt(isc_info_forced_writes, found);
}

Integer TDACDatabase::DBSQLDialect() {
    bool found;
    Integer v = GetDBInfoInt(isc_info_db_sql_dialect, found);
    // Falls back to 1 when the server does not report a dialect.
    return found ? v : 1;
}

Integer TDACDatabase::BaseLevel() {
    bool found;
    return GetDBInfoInt(isc_info_base_level, found);
}

std::string TDACDatabase::Version() {
    std::string reply = DBInfo(isc_info_version, 1024);
    if (static_cast<Byte>(reply[0]) != isc_info_version) return {};
    // Item, 2-byte length, a count byte, then counted strings: the first is the server's version.
    std::size_t length = static_cast<Byte>(reply[4]);
    // The bound check returns "" when the counted length runs past the reply.
    return length + 5 <= reply.size() ? reply.substr(5, length) : std::string();
}

bool TDACDatabase::IsRemoteConnect() {
    // 0 means not yet queried; DoConnect resets it on each connect. A reply that does not echo the
    // item stores 1, so the answer is false and the query is not repeated.
    if (FRemoteCache == 0) {
        std::string reply = DBInfo(isc_info_db_id, 512);
        FRemoteCache = static_cast<Byte>(reply[0]) == isc_info_db_id ? static_cast<Byte>(reply[3]) : 1;
    }
    return FRemoteCache == 4;
}

bool TDACDatabase::IsUnicodeConnect() const {
    // While disconnected, the answer comes from the CharSet line, with the same exact comparison
    // used at connect.
    if (Connected()) return FUnicode;
    return FConnectParams->CharSet() == "UNICODE_FSS";
}

bool TDACDatabase::IsUnicodeCharSetOrNone() const {
    if (Connected()) return FUnicodeOrNone;
    std::string c = FConnectParams->CharSet();
    return c == "UNICODE_FSS" || c == "NONE" || c.empty();
}

bool TDACDatabase::HasBlobFilter(Integer SubType) const {
    // A filter in either direction counts.
    return TIBBlobFilters::Instance().GetFilter(SubType, true) || TIBBlobFilters::Instance().GetFilter(SubType, false);
}

void TDACDatabase::DoBlobFilter(Integer SubType, void*& Buffer, Integer& Size, bool Reading) const {
    ApplyBlobFilter(SubType, Reading, Buffer, Size);
}

} // namespace varenta

namespace varenta {

TDACTransaction& TDACDatabase::InternalTransaction() {
    // Built on first use, with no owner, bound to this database, and given four TPB lines. The
    // destructor commits it if it is active and then releases it.
    if (!FInternalTransaction) {
        auto tr = std::make_unique<TDACTransaction>(nullptr);
        tr->AddDatabase(this);
        tr->SetDefaultDatabase(this);
        for (const char* line : {"write", "isc_tpb_nowait", "rec_version", "read_committed"}) tr->TRParams().Add(line);
        FInternalTransaction = std::move(tr);
    }
    return *FInternalTransaction;
}

namespace {

const TPooledStatementHooks& PooledStatements() {
    const TPooledStatementHooks& hooks = PooledStatementHooks();
    // Raises EDACError when the statement hooks are not installed.
    if (!hooks.GenId || !hooks.QueryValue) throw EDACError(0, nullptr, "The statement room is not linked");
    return hooks;
}

} // namespace

Int64 TDACDatabase::Gen_Id(const std::string& GeneratorName, TDACTransaction* Transaction, Int64 Step) {
    // The transaction used is chosen in order: the first active transaction of this database, then
    // the one passed in, then the internal one. Example: with none active, a null argument and
    // Step 10, the internal transaction runs "select gen_id(<name>, 10) from RDB$DATABASE".
    TDACTransaction* tr = FirstActiveTransaction();
    if (!tr) tr = Transaction;
    if (!tr) tr = &InternalTransaction();
    std::string sql = "select gen_id(" + QuoteIdentifierIfNeeded(FSQLDialect, GeneratorName) + ", " +
                      std::to_string(Step) + ") from RDB$DATABASE";
    // The pooled statement is tied to the chosen transaction only when it has a default database;
    // otherwise the internal transaction is used for it.
    TDACTransaction* poolTr = tr->DefaultDatabase() ? tr : &InternalTransaction();
    return PooledStatements().GenId(*poolTr, *tr, sql);
}

Variant TDACDatabase::QueryValue(const std::string& SQL, Integer Column, const std::vector<Variant>& ParamValues) {
    // Always runs on the internal transaction, whatever transactions are active.
    return PooledStatements().QueryValue(InternalTransaction(), SQL, Column, ParamValues);
}

plat::TDateTime TDACDatabase::ServerTime() {
    // Dialect 2 and above cast to TIMESTAMP, and dialect 1 casts to DATE.
    const char* sql = FSQLDialect >= 2 ? "SELECT CAST('NOW' AS TIMESTAMP) from RDB$DATABASE"
                                       : "SELECT CAST('NOW' AS DATE) from RDB$DATABASE";
    return QueryValue(sql, 0).AsDateTime();
}

} // namespace varenta
