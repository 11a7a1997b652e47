/*
 * Implements TpDACDatabase's registry aliases, its connect and close sequence, and its
 * lost-connection recovery. LoadAlias and SaveAlias map the five AliasValueNames to DBName, three
 * parameter lines and SQLDialect. DoConnect and DoDisconnect wrap the inherited connect and close
 * with the login events and the schema cache files. A lost connection is closed as lost in
 * DoLostConnect and may enable FRestoreTimer. That timer is made lazily by MakeRestoreTimer and
 * also resized or freed through WaitForRestoreConnect; each tick tries to reconnect until it
 * succeeds or OnErrorRestoreConnect answers 0.
 */
#include "dataaccess/datasets/ExtendedDatabase.h"

#include "dataaccess/core/connection/Timer.h"
#include "dataaccess/core/util/Numbers.h"
#include "dataaccess/datasets/ExtendedQuery.h"
#include "dataaccess/datasets/RegistryValues.h"
#include "dataaccess/datasets/SchemaCache.h"
#include "platform/convert.h"
#include "platform/hostui.h"
#include "platform/streaming.h"
#include "platform/system.h"

using namespace plat;

namespace varenta {

namespace {

// The value after "=" of the parameter line Name; "" when there is none.
std::string ParamValue(const TDACDatabase& Db, const char* Name) {
    // Only the first "=" splits the line, so "user_name=reader" gives "reader" and "a=b=c" gives
    // "b=c"; a line with no "=" gives "".
    Integer at = Db.IndexOfDBParam(Name);
    if (at < 0) return {};
    const std::string& line = Db.DBParams().Strings(at);
    auto eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

} // namespace

std::vector<std::string> AliasKeyPath(const std::string& AliasName) {
    return {"Software", "DACC_Software", "Aliases", AliasName};
}

TpDACDatabase::TpDACDatabase(TComponent* AOwner)
    : TDACDatabase(AOwner), FCacheSchemaOptions(std::make_unique<TCacheSchemaOptions>()) {}

TpDACDatabase::~TpDACDatabase() {
    Destroying();
    // The timer is freed before the close, so no restore tick can call back into this object while
    // it is being destroyed.
    FRestoreTimer.reset();
    // Closed here, while this class's close can still save the cache files and run the check.
    if (Connected()) CallHandled([this] { Close(); });
}

const TPropList& TpDACDatabase::PublishedProperties() const {
    using D = TpDACDatabase;
    // Built once on the first call and shared by every instance. The last StoredWhen keeps the
    // read-only About out of streams.
    static const TPropList props =
        TPropList::Inherit(TDACDatabase::PublishedProperties())
            .Str<D>("AliasName", &D::FAliasName, &D::SetAliasName)
            .Bool<D>("SaveAliasParamsAfterConnect", &D::FSaveAliasParamsAfterConnect, &D::FSaveAliasParamsAfterConnect,
                     true)
            .Object<D>("CacheSchemaOptions", [](const D& d) { return d.FCacheSchemaOptions.get(); })
            .Int<D>("WaitForRestoreConnect", &D::WaitForRestoreConnect, &D::SetWaitForRestoreConnect, 0)
            .Str<D>("About", &D::About, [](D&, const std::string&) {})
            .StoredWhen<D>([](const D&) { return false; });
    return props;
}

void TpDACDatabase::DefineProperties(TFiler& Filer) {
    TDACDatabase::DefineProperties(Filer);
    Filer.DefineProperty(
        "SaveDBParams", [this](TReader& Reader) { FSaveAliasParamsAfterConnect = Reader.ReadBoolean(); }, {}, false);
}

std::string TpDACDatabase::About() const {
    return DACAboutText();
}

// ---------------------------------------------------------------------------------------------------------
// Aliases

void TpDACDatabase::SetAliasName(const std::string& Value) {
    FAliasName = Value;
    // While this component or its owner is being read from a stream, the name is only stored, so
    // streamed DBName and parameters are not replaced by registry values.
    if (!HasLoadingOwner(this) && !ComponentState().Contains(csReading)) LoadAlias();
}

void TpDACDatabase::LoadAlias() {
    if (FAliasName.empty()) return;
    // Index layout: 0 is DBName, 1 to 3 are the parameter lines, and 4 is the dialect.
    const std::vector<std::string> names(std::begin(AliasValueNames), std::end(AliasValueNames));
    Variant values = RegReadValues(AliasKeyPath(FAliasName), names);
    // Any result other than an array leaves every setting untouched.
    if (!values.IsArray()) return;
    auto value = [&values](Integer i) { return values.GetElement({i}); };
    // An empty element means the value is absent, so each setting changes only when its value
    // exists.
    if (Variant v = value(0); !v.IsEmpty()) SetDBName(v.AsString());
    for (Integer i = 1; i <= 3; ++i)
        if (Variant v = value(i); !v.IsEmpty()) SetDBParamByName(AliasValueNames[i], v.AsString());
    if (Variant v = value(4); !v.IsEmpty()) {
        Integer dialect = 0;
        // A string is parsed: "3" sets dialect 3, while "x" fails TryStrToInt and leaves the
        // dialect unchanged. Any other type converts through AsInteger. SaveAlias writes the
        // dialect as text, so a round trip takes the string branch.
        if (v.VarType() == varString ? TryStrToInt(v.AsString(), dialect) : (dialect = v.AsInteger(), true))
            SetSQLDialect(dialect);
    }
}

void TpDACDatabase::SaveAlias() {
    if (FAliasName.empty()) return;
    const std::vector<std::string> names(std::begin(AliasValueNames), std::end(AliasValueNames));
    // Values follow the order of names; a parameter line that is absent is written as "".
    RegWriteValues(AliasKeyPath(FAliasName), names,
                   {Variant(DBName()), Variant(ParamValue(*this, AliasValueNames[1])),
                    Variant(ParamValue(*this, AliasValueNames[2])), Variant(ParamValue(*this, AliasValueNames[3])),
                    Variant(IntToStr(SQLDialect()))});
}

// ---------------------------------------------------------------------------------------------------------
// Connect and close

void TpDACDatabase::DoConnect() {
    // BeforeConnect is consulted only when not yet connected. A handler that clears doConnect
    // returns here with no error, no cache load and no AfterConnect.
    if (!Connected()) {
        bool doConnect = true;
        if (BeforeConnect) BeforeConnect(this, DBParams(), doConnect);
        if (!doConnect) return;
    }
    TDACDatabase::DoConnect();
    const TCacheSchemaOptions& cache = *FCacheSchemaOptions;
    // Runs only after the inherited connect returns. If that connect raises, none of the cache
    // load, alias save or AfterConnect runs. The cache is loaded only outside design and only when
    // the file exists.
    if (cache.AutoLoadFromFile && OutsideDesign() && !cache.LocalCacheFile.empty() && FileExists(cache.LocalCacheFile))
        LoadSchemaCacheFiles(cache.LocalCacheFile, cache.ValidateAfterLoad);
    // The alias is saved only after a connect that succeeded.
    if (FSaveAliasParamsAfterConnect && !FAliasName.empty()) SaveAlias();
    if (AfterConnect) AfterConnect(this);
}

void TpDACDatabase::DoDisconnect(bool Force) {
    // A forced disconnect skips both the cache save and the connection check.
    if (Force) {
        TDACDatabase::DoDisconnect(true);
        return;
    }
    const TCacheSchemaOptions& cache = *FCacheSchemaOptions;
    // The files are saved before the check, so a connection found lost still has its cache
    // written.
    if (cache.AutoSaveToFile && OutsideDesign() && !cache.LocalCacheFile.empty())
        SaveSchemaCacheFiles(cache.LocalCacheFile);
    if (Connected()) {
        try {
            // A failed check means the connection is lost.
            CheckConnection();
        } catch (const EDACError& e) {
            // The handler starts with Actions 1, which closes the connection as lost. The return
            // then skips the inherited close.
            HandleLostConnection(e, 1);
            // A dead connection must not stay open over its handle, whatever the handler chose.
            CloseAsLost();
            return;
        }
    }
    TDACDatabase::DoDisconnect(false);
}

// ---------------------------------------------------------------------------------------------------------
// Lost connection

void TpDACDatabase::DoLostConnect(const EDACError& E, Integer& Actions) {
    if (OnLostConnect) OnLostConnect(this, E, Actions);
    // Actions 2, or any value other than 0, 1 and 3, leaves the connection open and does nothing
    // more.
    if (Actions != 0 && Actions != 1 && Actions != 3) return;
    CloseAsLost();
    if (Actions == 3) {
        // MakeRestoreTimer keeps an existing timer, so an interval set through
        // WaitForRestoreConnect wins over DefaultRestoreInterval.
        MakeRestoreTimer(DefaultRestoreInterval);
        FRestoreTimer->SetEnabled(true);
    } else if (Actions == 0) {
        AskToQuit();
    }
}

void TpDACDatabase::DoErrorRestoreConnect(const EDACError& E, Integer& Actions) {
    if (OnErrorRestoreConnect) OnErrorRestoreConnect(this, E, Actions);
    // Any non-zero answer leaves the timer enabled, so the next tick tries again.
    if (Actions != 0) return;
    if (FRestoreTimer) FRestoreTimer->SetEnabled(false);
    ShowMessageBox(E.Message);
    AskToQuit();
}

void TpDACDatabase::DoRestoreConnect() {
    if (AfterRestoreConnect) AfterRestoreConnect(this);
}

void TpDACDatabase::AskToQuit() {
    // The quit message is posted only when CallTerminateProcs returns true.
    if (CallTerminateProcs()) PostQuitMessage();
}

// ---------------------------------------------------------------------------------------------------------
// Restore timer

Integer TpDACDatabase::WaitForRestoreConnect() const {
    return FRestoreTimer ? FRestoreTimer->Interval() : 0;
}

void TpDACDatabase::SetWaitForRestoreConnect(Integer Value) {
    if (Value < 0) DACClientError(17);
    if (Value == 0) {
        FRestoreTimer.reset();
        return;
    }
    // MakeRestoreTimer sets the interval only on a new timer. This line covers an existing one: a
    // timer at 30000 set to 5000 becomes 5000.
    MakeRestoreTimer(Value);
    FRestoreTimer->SetInterval(Value);
}

void TpDACDatabase::MakeRestoreTimer(Integer Interval) {
    if (FRestoreTimer) return;
    // The timer is made disabled and with no owner; FRestoreTimer alone holds it.
    auto timer = std::make_unique<TDACTimer>(nullptr);
    timer->SetEnabled(false);
    timer->SetInterval(Interval);
    // Ticks call back into this object through the bound method.
    timer->SetOnTimer(TNotifyEvent(this, &TpDACDatabase::RestoreTimerTick));
    FRestoreTimer = std::move(timer);
}

void TpDACDatabase::RestoreTimerTick(TObject*) {
    // When already connected, the tick only stops the timer and fires AfterRestoreConnect.
    if (!Connected()) {
        try {
            SetConnected(true);
        } catch (const EDACError& e) {
            // Actions starts at 2, so with no handler the timer keeps retrying; only 0 stops it.
            Integer actions = 2;
            DoErrorRestoreConnect(e, actions);
            return;
        }
        // BeforeConnect cancelled: the next tick tries again.
        if (!Connected()) return;
    }
    // The timer stops before AfterRestoreConnect, so a handler that fails does not leave ticks
    // running.
    if (FRestoreTimer) FRestoreTimer->SetEnabled(false);
    DoRestoreConnect();
}

} // namespace varenta
