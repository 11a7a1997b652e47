// Server options and the message services.
#include "engine/base/Types.h"

#include "platform/hostui.h"

namespace varenta {

// Starts cleared; being atomic, it can be set on one thread and read by a loop on another without
// a data race.
std::atomic<bool> StopProcessing{false};

namespace {
// The ten names follow the enumerators' order one for one, so a new server version needs its name
// added at the same place here.
const plat::TEnumInfo& ServerVersionInfo() {
    // A function-local static, built on the first call and shared after it.
    static const plat::TEnumInfo info{"TIBSQLServerVersionType",
                                      {"st_InterBase_4x", "st_InterBase_5x", "st_InterBase_6x", "st_FireBird_1x",
                                       "st_Yaffil_1x", "st_FireBird_15", "st_InterBase_7x", "st_FireBird_2x",
                                       "st_InterBase_8x", "st_FireBird_3x"}};
    return info;
}
const plat::TEnumInfo& DescriptionModeInfo() {
    static const plat::TEnumInfo info{"TUpdateDescriptionType", {"udSysTables", "udDescribe"}};
    return info;
}
} // namespace

void TIBServerOptions::Assign(const plat::TPersistent* Source) {
    // Options copy themselves through their own AssignTo; any other source goes to the base class.
    if (auto* src = dynamic_cast<const TIBServerOptions*>(Source)) {
        src->AssignTo(this);
        return;
    }
    plat::TPersistent::Assign(Source);
}

void TIBServerOptions::AssignTo(plat::TPersistent* Dest) const {
    auto* dst = dynamic_cast<TIBServerOptions*>(Dest);
    if (!dst) {
        plat::TPersistent::AssignTo(Dest);
        return;
    }
    // ModifySystemTables stays as it is.
    dst->FSQLServerVersion = FSQLServerVersion;
    // Liveness is not copied either, so each options object keeps its own.
    dst->SQLDialect = SQLDialect;
    dst->DbCharsetCompare = DbCharsetCompare;
    dst->FldCharsetCompare = FldCharsetCompare;
    dst->UpdateDescriptionMode = UpdateDescriptionMode;
}

const plat::TPropList& TIBServerOptions::PublishedProperties() const {
    using O = TIBServerOptions;
    // Built once for every instance; the defaults given here match the member initializers and
    // must change with them.
    static const plat::TPropList props =
        plat::TPropList::Inherit(plat::TPersistent::PublishedProperties())
            .Enum<O>("SQLServerVersion", ServerVersionInfo(), &O::SQLServerVersion, &O::SetSQLServerVersion,
                     static_cast<plat::Int64>(st_FireBird_15))
            .Int<O>(
                "SQLDialect", [](const O& o) { return static_cast<plat::Integer>(o.SQLDialect); },
                [](O& o, plat::Integer v) { o.SQLDialect = static_cast<TIBSQLDialectType>(v); }, 3)
            .Bool<O>("DbCharsetCompare", &O::DbCharsetCompare, &O::DbCharsetCompare, false)
            .Bool<O>("FldCharsetCompare", &O::FldCharsetCompare, &O::FldCharsetCompare, false)
            .Enum<O>("UpdateDescriptionMode", DescriptionModeInfo(), &O::UpdateDescriptionMode,
                     &O::UpdateDescriptionMode, static_cast<plat::Int64>(udSysTables))
            .Bool<O>("ModifySystemTables", &O::ModifySystemTables, &O::ModifySystemTables, false);
    return props;
}

// Only this file includes the host header; the engine reaches the host through these two
// functions.
void ShowMsg(const std::string& Text) {
    plat::ShowMessageBox(Text);
}

void ProcessAppMessages() {
    plat::ProcessMessages();
}

} // namespace varenta
