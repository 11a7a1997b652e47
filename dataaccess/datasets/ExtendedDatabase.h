// TpDACDatabase: a connection with aliases kept in the per-user registry, events around connecting, the schema
// cache files at connect and close, a lost connection's handling with a restore timer, and transaction events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/DBParams.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/datasets/ExtendedTransaction.h"

namespace varenta {

class TpDACDatabase;
class TDACTimer;

// The database, its parameter lines, and whether to connect (False cancels without an error).
using TDACLoginEvent = plat::TMethod<void(TpDACDatabase* Database, plat::TStrings& LoginParams, bool& DoConnect)>;
// A lost connection (Actions from 0) or a failed restore (Actions from 2); see OnLostConnect.
using TDACLostConnectEvent = plat::TMethod<void(TpDACDatabase* Database, const EDACError& E, plat::Integer& Actions)>;
using TDACRestoreConnectEvent = plat::TMethod<void(TpDACDatabase* Database)>;
using TpDACAcceptCacheSchema = plat::TMethod<void(const std::string& ObjName, bool& Accept)>;

// The registry key of the aliases below HKEY_CURRENT_USER, and the five values of an alias.
std::vector<std::string> AliasKeyPath(const std::string& AliasName);
inline constexpr const char* AliasValueNames[5] = {"Database Name", "user_name", "lc_ctype", "sql_role_name",
                                                   "SQL_DIALECT"};
// The restore timer's interval when it is made for a lost connection.
inline constexpr plat::Integer DefaultRestoreInterval = 30000;

class TpDACDatabase : public TDACDatabase {
public:
    explicit TpDACDatabase(plat::TComponent* AOwner);
    ~TpDACDatabase() override;

    const plat::TPropList& PublishedProperties() const override;
    // Reads the legacy "SaveDBParams" into SaveAliasParamsAfterConnect; nothing is written under that name.
    void DefineProperties(plat::TFiler& Filer) override;

    // BeforeConnect (may cancel), the connect, the cache files when AutoLoadFromFile finds them, the alias saved
    // with SaveAliasParamsAfterConnect, AfterConnect.
    void DoConnect() override;
    // A forced disconnect is the inherited one. Otherwise the cache files with AutoSaveToFile, then the check
    // request: a live connection closes as inherited; a lost one runs the lost-connection handling with Actions
    // from 1 instead, and is closed as lost whatever the handler chose. Errors other than EDACError propagate.
    void DoDisconnect(bool Force) override;

    const std::string& AliasName() const { return FAliasName; }
    // Stores the name and, outside stream reading, loads the alias.
    void SetAliasName(const std::string& Value);
    // Sets DBName, user_name, lc_ctype, sql_role_name and SQLDialect from the alias's values that exist.
    void LoadAlias();
    // Writes DBName, the three parameter lines and SQLDialect (as decimal text) under the alias's key.
    void SaveAlias();
    bool SaveAliasParamsAfterConnect() const { return FSaveAliasParamsAfterConnect; }
    void SetSaveAliasParamsAfterConnect(bool Value) { FSaveAliasParamsAfterConnect = Value; }

    TCacheSchemaOptions& CacheSchemaOptions() { return *FCacheSchemaOptions; }
    // The restore timer's interval; 0 when there is no timer.
    plat::Integer WaitForRestoreConnect() const;
    // Non-zero makes the timer (disabled) when missing and sets its interval; 0 frees it. Negative raises client
    // error 17.
    void SetWaitForRestoreConnect(plat::Integer Value);
    // The restore timer, nullptr when none exists.
    TDACTimer* RestoreTimer() const { return FRestoreTimer.get(); }
    std::string About() const;

    TDACLoginEvent BeforeConnect;
    plat::TNotifyEvent AfterConnect;
    // Actions on return: 0 closes the connection as lost and, when every termination procedure agrees, asks the
    // host to quit; 1 closes it as lost; 2 does nothing more; 3 closes it as lost and enables the restore timer.
    TDACLostConnectEvent OnLostConnect;
    // A restore attempt failed: Actions 0 shows the message and asks to quit (the timer stops); others keep the
    // timer trying.
    TDACLostConnectEvent OnErrorRestoreConnect;
    TDACRestoreConnectEvent AfterRestoreConnect;
    // Sender: the starting transaction.
    plat::TNotifyEvent BeforeStartTransaction;
    plat::TNotifyEvent AfterStartTransaction;
    TEndTrEvent BeforeEndTransaction;
    TEndTrEvent AfterEndTransaction;
    // Published for the components that will ask; nothing fires it yet.
    TpDACAcceptCacheSchema OnAcceptCacheSchema;

protected:
    // OnLostConnect; for Actions 0, 1 and 3 the connection is closed as lost here already, so that the quit (0)
    // and the restore timer (3) follow the closing (the core's closing then finds nothing left to do).
    void DoLostConnect(const EDACError& E, plat::Integer& Actions) override;
    // OnErrorRestoreConnect; Actions 0 stops the timer, shows the message and asks to quit.
    void DoErrorRestoreConnect(const EDACError& E, plat::Integer& Actions) override;
    // AfterRestoreConnect.
    void DoRestoreConnect() override;

private:
    void RestoreTimerTick(plat::TObject* Sender);
    void AskToQuit();
    void MakeRestoreTimer(plat::Integer Interval);
    bool OutsideDesign() const { return !ComponentState().Contains(plat::csDesigning); }

    std::string FAliasName;
    bool FSaveAliasParamsAfterConnect = true;
    std::unique_ptr<TCacheSchemaOptions> FCacheSchemaOptions;
    std::unique_ptr<TDACTimer> FRestoreTimer;
};

} // namespace varenta
