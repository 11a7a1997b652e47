/*
 * Holds the property objects of a database connection. TDBParams tells its owning database about
 * every change: the DPB is marked dirty before the change, and the connected check runs after it.
 * When writing, and when the database asks for it, TDBParams also hides the password while its
 * lines are streamed. TConnectParams reads and writes four parameter lines through the owning
 * TDACDatabase by DPB item code. TBlobSwapSupport turns its SwapDir setting into a usable folder.
 * Each class builds its published property list once, as a function-local static.
 */
#include "dataaccess/core/connection/DBParams.h"

#include "dataaccess/core/connection/Database.h"
#include "platform/streaming.h"
#include "platform/system.h"
#include "platform/text.h"

using namespace plat;

namespace varenta {

// ---------------------------------------------------------------------------------------------------------
// TDBParams

void TDBParams::Changing() {
    // The database hears about the change before the list changes, so the DPB block is already
    // marked for rebuilding.
    if (FDatabase) FDatabase->ParamsChanging();
    TStringList::Changing();
}

void TDBParams::Changed() {
    // The database is told after the base class, so error 13 for a connected database is raised
    // only once the change is in the lines.
    TStringList::Changed();
    if (FDatabase) FDatabase->ParamsChanged();
}

void TDBParams::DefineProperties(TFiler& Filer) {
    // The password is dropped only when writing (the filer is a TWriter) and only when the
    // database has ddoNotSavePassword.
    bool dropPassword =
        FDatabase && dynamic_cast<TWriter*>(&Filer) && FDatabase->DesignDBOptions().Contains(ddoNotSavePassword);
    std::string password = dropPassword ? FDatabase->ConnectParams().Password() : std::string();
    // With no password there is nothing to hide, so the lines stream as they are.
    if (password.empty()) {
        TStringList::DefineProperties(Filer);
        return;
    }
    // Leaving the password out is not a change of the connection's settings: no "DB is open" check.
    struct TRestore {
        // The destructor puts the password back even when streaming throws. The password is
        // restored with SetPassword, which adds its line again after the others.
        TDACDatabase* db;
        // This reference is to the local password declared before the guard, so it stays valid
        // until the guard is destroyed.
        const std::string& password;
        ~TRestore() {
            CallHandled([this] { db->ConnectParams().SetPassword(password); });
            db->FParamsCheckOff = false;
        }
    };
    // The flag is raised before the password is cleared and lowered only after it is restored, so
    // neither change runs the connected check in ParamsChanged.
    FDatabase->FParamsCheckOff = true;
    TRestore restore{FDatabase, password};
    // An empty value makes SetDBParamByName delete the password line, so the streamed lines do not
    // contain it.
    FDatabase->ConnectParams().SetPassword({});
    TStringList::DefineProperties(Filer);
}

// ---------------------------------------------------------------------------------------------------------
// TConnectParams

const TPropList& TConnectParams::PublishedProperties() const {
    using C = TConnectParams;
    // The four properties are never written, because their values already live in the streamed
    // lines.
    auto never = [](const C&) { return false; };
    static const TPropList props = TPropList::Inherit(TPersistent::PublishedProperties())
                                       .Str<C>("UserName", &C::UserName, &C::SetUserName)
                                       .StoredWhen<C>(never)
                                       .Str<C>("RoleName", &C::RoleName, &C::SetRoleName)
                                       .StoredWhen<C>(never)
                                       .Str<C>("Password", &C::Password, &C::SetPassword)
                                       .StoredWhen<C>(never)
                                       .Str<C>("CharSet", &C::CharSet, &C::SetCharSet)
                                       .StoredWhen<C>(never);
    return props;
}

// Gives "" when the owner is not a TDACDatabase.
std::string TConnectParams::Get(Integer Code) const {
    auto* db = dynamic_cast<TDACDatabase*>(FOwner);
    return db ? db->DBParamValue(Code) : std::string();
}

void TConnectParams::Set(Integer Code, const std::string& Value) {
    // Does nothing when the owner is not a TDACDatabase.
    if (auto* db = dynamic_cast<TDACDatabase*>(FOwner)) db->SetDBParamValue(Code, Value);
}

// ---------------------------------------------------------------------------------------------------------
// TBlobSwapSupport

const TPropList& TBlobSwapSupport::PublishedProperties() const {
    using B = TBlobSwapSupport;
    static const TPropList props = TPropList::Inherit(TPersistent::PublishedProperties())
                                       .Bool<B>("Active", &B::Active, &B::Active, false)
                                       .Str<B>("SwapDir", &B::SwapDir, &B::SwapDir)
                                       .StoredWhen<B>([](const B& b) { return b.SwapDir != "{APP_PATH}"; })
                                       .Int<B>("MinBlobSizeToSwap", &B::MinBlobSizeToSwap, &B::MinBlobSizeToSwap, 0);
    return props;
}

// Example: for a program at /opt/app/bin/prog and SwapDir "{APP_PATH}/swap", the folder
// "/opt/app/bin/" loses its last delimiter. The result is then "/opt/app/bin/swap", which gets a
// delimiter added at the end.
std::string TBlobSwapSupport::SwapDirectory() const {
    if (!Active) return {};
    static constexpr std::string_view marker = "{APP_PATH}";
    std::string dir = SwapDir;
    // The marker is compared without regard to case.
    if (SameText(std::string_view(dir).substr(0, marker.size()), marker)) {
        std::string folder = ExtractFilePath(ApplicationExeName());
        // A folder of a single character, such as a root "/", keeps its delimiter.
        if (folder.size() > 1 && folder.back() == PathDelim) folder.pop_back();
        dir = folder + dir.substr(marker.size());
    }
    // An empty SwapDir stays "", and any other result gets a delimiter at the end.
    if (!dir.empty() && dir.back() != PathDelim) dir += PathDelim;
    return dir;
}

// ---------------------------------------------------------------------------------------------------------
// TCacheSchemaOptions

const TPropList& TCacheSchemaOptions::PublishedProperties() const {
    using O = TCacheSchemaOptions;
    static const TPropList props =
        TPropList::Inherit(TPersistent::PublishedProperties())
            .Str<O>("LocalCacheFile", &O::LocalCacheFile, &O::LocalCacheFile)
            .Bool<O>("AutoSaveToFile", &O::AutoSaveToFile, &O::AutoSaveToFile, false)
            .Bool<O>("AutoLoadFromFile", &O::AutoLoadFromFile, &O::AutoLoadFromFile, false)
            .Bool<O>("ValidateAfterLoad", &O::ValidateAfterLoad, &O::ValidateAfterLoad, true);
    return props;
}

} // namespace varenta
