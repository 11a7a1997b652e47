// The engine's shared vocabulary: enumerations, event types, server options, the message services and the stop
// flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/base/Liveness.h"
#include "platform/base.h"
#include "platform/component.h"

namespace varenta {

class TStatement;

enum class TDatabaseType : std::uint8_t { dbAbstract, dbInterBase, dbSQLAnywhere, dbMySQL, dbOracle, dbMSSQL };
using enum TDatabaseType;

// SQL dialect 1 to 3.
using TIBSQLDialectType = std::uint8_t;

// Ordered: decisions compare ordinals, so a rule from st_InterBase_6x on holds for every later value.
enum class TIBSQLServerVersionType : std::uint8_t {
    st_InterBase_4x,
    st_InterBase_5x,
    st_InterBase_6x,
    st_FireBird_1x,
    st_Yaffil_1x,
    st_FireBird_15,
    st_InterBase_7x,
    st_FireBird_2x,
    st_InterBase_8x,
    st_FireBird_3x,
};
using enum TIBSQLServerVersionType;

enum class TCmpObjType : std::uint8_t {
    coDomain,
    coFunction,
    coGenerator,
    coException,
    coTable,
    coView,
    coProcedure,
    coTrigger,
    coIndex,
    coRole,
    coGrant,
    coPrimaryKey,
    coForeignKey,
    coUnique,
    coCheck,
    coDescription,
};
using enum TCmpObjType;
using TCmpObjSetType = plat::TSet<TCmpObjType, 16>;

enum class TUpdateDescriptionType : std::uint8_t { udSysTables, udDescribe };
using enum TUpdateDescriptionType;

enum class ECompareRoleType : std::uint8_t { crUnknownRole, crMasterRole, crTargetRole };
using enum ECompareRoleType;

// Events shared by every tool.
using TProgressUpdateEvent = plat::TMethod<void(plat::TObject* Sender, plat::Integer Value, plat::Integer MaxValue)>;
using TLogNextLineEvent = plat::TMethod<void(plat::TObject* Sender, const std::string& LogLine)>;
using TErrorMessageEvent = plat::TMethod<void(plat::TObject* Sender, const std::string& ErrMsg)>;
using TStatementExecuteEvent = plat::TMethod<void(plat::TObject* Sender, plat::Integer index)>;
using TStatementCreateEvent = plat::TMethod<TStatement*(plat::TObject* Sender)>;
using TStatementAddEvent = plat::TMethod<void(TStatement* st, bool& Accept)>;

// Options of a comparison tool; saved with it.
class TIBServerOptions : public plat::TPersistent {
public:
    TIBServerOptions() = default;

    TIBSQLServerVersionType SQLServerVersion() const { return FSQLServerVersion; }
    void SetSQLServerVersion(TIBSQLServerVersionType v) { FSQLServerVersion = v; }

    // Cleared when the options go: the automation objects over them check it before every member.
    TLiveness Liveness;
    TIBSQLDialectType SQLDialect = 3;
    bool DbCharsetCompare = false;
    bool FldCharsetCompare = false;
    TUpdateDescriptionType UpdateDescriptionMode = udSysTables;
    // Stored and published; nothing in the engine reads it.
    bool ModifySystemTables = false;

    void Assign(const plat::TPersistent* Source) override;
    const plat::TPropList& PublishedProperties() const override;

protected:
    void AssignTo(plat::TPersistent* Dest) const override;

private:
    TIBSQLServerVersionType FSQLServerVersion = st_FireBird_15;
};

// Shows Text in the host's message box (a line on stderr without a host).
void ShowMsg(const std::string& Text);
// Lets the host process its pending messages.
void ProcessAppMessages();

// Long loops of the live reader, the script parser and the script runner end early when this is set.
extern std::atomic<bool> StopProcessing;

} // namespace varenta
