// TDACDatabase: one connection to a Firebird database, its parameter lines, its transactions and statement
// links, database information, and the process's list of connections.
#pragma once

#include <ibase.h>

#include <memory>
#include <string>
#include <vector>

#include "dataaccess/core/client/ClientLibrary.h"
#include "dataaccess/core/connection/DBParams.h"
#include "dataaccess/core/util/CallBackList.h"
#include "platform/component.h"
#include "platform/variant.h"

namespace varenta {

class TDACTransaction;
class TDACBase;
class TDACTimer;
class EDACError;

enum class TDesignDBOption : std::uint8_t { ddoIsDefaultDatabase, ddoStoreConnected, ddoNotSavePassword };
using enum TDesignDBOption;
using TDesignDBOptions = plat::TSet<TDesignDBOption, 3>;

enum class TDACUseRepository : std::uint8_t { urFieldsInfo, urDataSetInfo, urErrorMessagesInfo };
using enum TDACUseRepository;
using TDACUseRepositories = plat::TSet<TDACUseRepository, 3>;

inline constexpr const char* DefaultClientLibraryName = "libfbclient.so.2";

// The login hook: the database's name as shown, then user, password and role, changed when confirmed.
using TDBLoginDialogProc = bool (*)(const std::string& DBName, std::string& UserName, std::string& Password,
                                    std::string& Role);
// Installed by the core's unit; nullptr means no login dialog.
TDBLoginDialogProc GetDBLoginDialogHook();
void SetDBLoginDialogHook(TDBLoginDialogProc Hook);

class TDACDatabase : public plat::TComponent {
public:
    explicit TDACDatabase(plat::TComponent* AOwner);
    ~TDACDatabase() override;

    const plat::TPropList& PublishedProperties() const override;
    void Loaded() override;

    virtual void DoDisconnect(bool Force);
    virtual void DoConnect();

    bool Connected() const { return FHandle != 0; }
    void SetConnected(bool Value);
    void Open() { SetConnected(true); }
    // Disconnects when connected; resets the cached connection integer in any case.
    void Close();
    void ForceClose() { DoDisconnect(true); }

    const std::string& DBName() const { return FDBName; }
    void SetDBName(const std::string& Value);
    const std::string& LibraryName() const { return FLibraryName; }
    void SetLibraryName(const std::string& Value);
    TDBParams& DBParams() { return *FDBParams; }
    const TDBParams& DBParams() const { return *FDBParams; }
    void SetDBParams(const plat::TStrings& Value);
    TConnectParams& ConnectParams() { return *FConnectParams; }
    TBlobSwapSupport& BlobSwapSupport() { return *FBlobSwapSupport; }

    plat::Integer SQLDialect() const { return FSQLDialect; }
    void SetSQLDialect(plat::Integer Value);
    plat::Integer Timeout() const;
    void SetTimeout(plat::Integer Value);
    bool UseLoginPrompt() const { return FUseLoginPrompt; }
    void SetUseLoginPrompt(bool Value) { FUseLoginPrompt = Value; }
    bool UpperOldNames() const { return FUpperOldNames; }
    void SetUpperOldNames(bool Value) { FUpperOldNames = Value; }
    bool SynchronizeTime() const { return FSynchronizeTime; }
    void SetSynchronizeTime(bool Value) { FSynchronizeTime = Value; }
    TDesignDBOptions DesignDBOptions() const { return FDesignDBOptions; }
    void SetDesignDBOptions(TDesignDBOptions Value);
    TDACUseRepositories UseRepositories() const { return FUseRepositories; }
    void SetUseRepositories(TDACUseRepositories Value) { FUseRepositories = Value; }

    TDACTransaction* DefaultTransaction() const { return FDefaultTransaction; }
    void SetDefaultTransaction(TDACTransaction* Value);
    TDACTransaction* DefaultUpdateTransaction() const { return FDefaultUpdateTransaction; }
    void SetDefaultUpdateTransaction(TDACTransaction* Value);

    plat::TNotifyEvent OnConnect;
    plat::TNotifyEvent OnTimeout;
    plat::TNotifyEvent BeforeDisconnect;
    plat::TNotifyEvent AfterDisconnect;
    TBeforeSaveBlobToSwapEvent BeforeSaveBlobToSwap;
    TAfterBlobSwapEvent AfterSaveBlobToSwap;
    TAfterBlobSwapEvent AfterLoadBlobFromSwap;
    TBeforeLoadBlobFromSwapEvent BeforeLoadBlobFromSwap;

    // Listeners called with this database: after connect, before disconnect, when it is destroyed.
    TNotifyEventList& AfterConnectListeners() { return *FAfterConnect; }
    TNotifyEventList& BeforeDisconnectListeners() { return *FBeforeDisconnect; }
    TNotifyEventList& DestroyListeners() { return *FDestroyListeners; }

    // The shared library for LibraryName, loaded on first use.
    IIBClientLibrary& ClientLibrary();
    // Library instead of the shared one until LibraryName changes (a wrapped binding); refused while connected.
    void SetClientLibrary(IIBClientLibraryPtr Library);
    isc_db_handle& Handle() { return FHandle; }
    // Clears the idle mark; with RaiseError, a failed Status raises the vector's error with this as sender.
    ISC_STATUS CallCheck(ISC_STATUS Status, bool RaiseError = true);
    // Raises this thread's status-vector error with Sender, for a failed call of this database or of a statement
    // on it. When the vector says the connection is gone, the lost connection is handled first, once per connect.
    [[noreturn]] void RaiseStatusError(plat::TObject* Sender);
    // Set when the connection is known to be gone: disconnecting then skips the detach.
    void SetConnectionLost(bool Value) { FConnectionLost = Value; }

    // Asks the server for one information item; raises the status-vector error when the connection is gone.
    // Reports nothing to the lost-connection hooks.
    void CheckConnection();
    // For a failed call of a transaction over this database: when connected, not handled since the connect and
    // CheckConnection fails, handles the lost connection.
    void CheckLostConnection();
    // DoLostConnect with Actions, then closing as for a lost connection for Actions 0, 1 and 3. Later failures
    // report nothing until the next connect.
    void HandleLostConnection(const EDACError& E, plat::Integer Actions);
    // Closing as for a lost connection: the statements forget their handles without a client call, the active
    // transactions end with a forced commit, then ForceClose (its detach may fail unreported). Nothing when not
    // connected.
    void CloseAsLost();
    // Client time minus server time, in days; 0 until the server time is read.
    double ServerTimeDifference() const { return FServerTimeDifference; }

    // The next value of a generator (Step added); the transaction is the first active one, else Transaction,
    // else the internal one.
    plat::Int64 Gen_Id(const std::string& GeneratorName, TDACTransaction* Transaction, plat::Int64 Step);
    // One column of the first row of SQL on the internal transaction; a blob column as its text. Empty
    // parameter values leave their parameter as it is.
    plat::Variant QueryValue(const std::string& SQL, plat::Integer Column,
                             const std::vector<plat::Variant>& ParamValues = {});
    plat::TDateTime ServerTime();
    TDACTransaction& InternalTransaction();
    // The cached per-connection integer (-1 = unknown), kept for the extended connection.
    plat::Integer CachedConnectionValue() const { return FCachedInteger; }
    void SetCachedConnectionValue(plat::Integer Value) { FCachedInteger = Value; }

    void CheckActive();
    void CheckInactive();
    void CheckDatabaseName();

    plat::Integer AddSQLObject(TDACBase* Link);
    void RemoveSQLObject(plat::Integer Index);
    TDACBase* SQLObjects(plat::Integer Index) const;
    plat::Integer SQLObjectCount() const { return static_cast<plat::Integer>(FSQLObjects.size()); }

    plat::Integer AddTransaction(TDACTransaction* Transaction);
    void RemoveTransaction(plat::Integer Index);
    TDACTransaction* Transactions(plat::Integer Index) const;
    plat::Integer TransactionCount() const { return static_cast<plat::Integer>(FTransactions.size()); }
    plat::Integer FindTransaction(const TDACTransaction* Transaction) const;
    TDACTransaction* FirstActiveTransaction() const;

    // The first line naming Name (case ignored) at its start or behind "isc_dpb_"; -1 when none.
    plat::Integer IndexOfDBParam(std::string_view Name) const;
    std::string DBParamValue(plat::Integer Code) const;
    void SetDBParamValue(plat::Integer Code, const std::string& Value);
    // An empty Value deletes the line.
    void SetDBParamByName(const std::string& Name, const std::string& Value);

    plat::Integer GetDBInfoInt(plat::Byte Item, bool& Found);
    plat::Integer ODSMinorVersion();
    plat::Integer ODSMajorVersion();
    plat::Integer PageSize();
    plat::Integer ForcedWrites();
    plat::Integer DBSQLDialect();
    plat::Integer BaseLevel();
    std::string Version();
    bool IsRemoteConnect();
    bool IsUnicodeConnect() const;
    bool IsUnicodeCharSetOrNone() const;
    bool IgnoreNameCase() const { return FSQLDialect < 3 || FUpperOldNames; }

    bool HasBlobFilter(plat::Integer SubType) const;
    void DoBlobFilter(plat::Integer SubType, void*& Buffer, plat::Integer& Size, bool Reading) const;

    // For the parameter lines: a change marks the block for rebuilding, and is refused while connected.
    void ParamsChanging();
    void ParamsChanged();

    // Every database of the process (under its lock), and the default one.
    static std::vector<TDACDatabase*> AllDatabases();
    static TDACDatabase* DefaultDatabase();

protected:
    void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override;
    // Asks the login hook for user, password and role; false when cancelled.
    bool Login();

    // The lost-connection hooks, empty here. A lost connection (Actions from 0: 0, 1 and 3 then close as for a
    // lost connection, 2 leaves everything as it is); a failed attempt to connect again (the extended connection
    // passes Actions from 2); a connection made again.
    virtual void DoLostConnect(const EDACError& E, plat::Integer& Actions);
    virtual void DoErrorRestoreConnect(const EDACError& E, plat::Integer& Actions);
    virtual void DoRestoreConnect();

private:
    friend class TDBParams;

    void TimeoutTick(plat::TObject* Sender);
    // Disconnect steps: the handlers and listeners before, then the transactions, links and the detach.
    void RunBeforeDisconnect();
    void Detach();
    void FireHandler(const plat::TNotifyEvent& Handler, const char* Name);
    void SetTransactionLink(TDACTransaction*& Field, TDACTransaction* Value);
    std::string DBInfo(plat::Byte Item, std::size_t BufferSize);

    TDACUseRepositories FUseRepositories = TDACUseRepositories{urFieldsInfo, urDataSetInfo, urErrorMessagesInfo};
    IIBClientLibraryPtr FClientLibrary;
    std::string FLibraryName = DefaultClientLibraryName;
    std::unique_ptr<TBlobSwapSupport> FBlobSwapSupport;
    bool FIdle = false;
    std::vector<TDACBase*> FSQLObjects;
    std::vector<TDACTransaction*> FTransactions;
    std::string FDBName;
    std::unique_ptr<TDBParams> FDBParams;
    bool FBlockDirty = true;
    std::string FBlock;
    isc_db_handle FHandle = 0;
    bool FConnectionLost = false;
    // The lost connection was handled since the last connect.
    bool FLostHandled = false;
    bool FUseLoginPrompt = false;
    TDACTransaction* FDefaultTransaction = nullptr;
    TDACTransaction* FDefaultUpdateTransaction = nullptr;
    bool FStreamedConnected = false;
    std::unique_ptr<TDACTimer> FTimer;
    plat::Integer FSQLDialect = 1;
    bool FUpperOldNames = false;
    std::unique_ptr<TConnectParams> FConnectParams;
    TDesignDBOptions FDesignDBOptions = TDesignDBOptions{ddoStoreConnected};
    double FServerTimeDifference = 0;
    std::unique_ptr<TDACTransaction> FInternalTransaction;
    bool FSynchronizeTime = true;
    std::unique_ptr<TNotifyEventList> FAfterConnect;
    std::unique_ptr<TNotifyEventList> FBeforeDisconnect;
    std::unique_ptr<TNotifyEventList> FDestroyListeners;
    plat::Integer FCachedInteger = -1;
    std::string FCachedText;
    plat::Byte FRemoteCache = 0;
    bool FUnicodeOrNone = false;
    bool FUnicode = false;
    bool FParamsCheckOff = false;
};

} // namespace varenta
