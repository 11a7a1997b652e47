// What every phase of the comparison run works on.
#include "engine/compare/internal/PhaseRun.h"

#include "engine/compare/Varenta.h"
#include "engine/model/DbObj.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "platform/base.h"

namespace varenta {

bool TPhaseRun::InterBase() const {
    return Tool.DatabaseType == dbInterBase;
}
bool TPhaseRun::SQLAnywhere() const {
    return Tool.DatabaseType == dbSQLAnywhere;
}
bool TPhaseRun::Fb3() const {
    return Tool.Fb3Forms();
}
bool TPhaseRun::AlterByDdl() const {
    // True from the InterBase 6.x server version up; the table phases then write ALTER COLUMN
    // statements instead of updating the system tables.
    return Tool.IBServerOptions().SQLServerVersion() >= st_InterBase_6x;
}
bool TPhaseRun::Selected(TCmpObjType Kind) const {
    return Tool.CompareObjects.Contains(Kind);
}
std::string TPhaseRun::Q(const std::string& Name) const {
    return Tool.QuoteName(Name);
}
void TPhaseRun::Connect() const {
    Exec.AddConnect(T.DbConnectStr());
}
TStatement* TPhaseRun::Comment(const TDbObj& Context, const std::string& Text) const {
    return Exec.AddComment(Context.CommentText(Text));
}
TStatement* TPhaseRun::EmptyLine() const {
    return Exec.AddComment(plat::sLineBreak);
}
// Callers pass a null Explained when no statement was written for the warning.
void TPhaseRun::Warn(const std::string& Text, TStatement* Explained) const {
    Tool.WrnScript().AddObject(Text, Explained);
}

// Empty when either structure is not a TObjs or there is no executor; the phases then return
// without writing anything.
std::optional<TPhaseRun> OpenPhaseRun(TVarenta& Tool) {
    auto* master = dynamic_cast<TObjs*>(Tool.MObj());
    auto* target = dynamic_cast<TObjs*>(Tool.TObj());
    TCustomSQLExec* exec = Tool.SQLExec();
    if (!master || !target || !exec) return std::nullopt;
    return TPhaseRun{Tool, *master, *target, *exec};
}

// Writes the heading at most once, just before the first entry, so a section with no entries
// leaves nothing in the script; Close adds its empty line only after an opened heading.
void TSection::Open() {
    if (open_) return;
    run_.Exec.AddComment(heading_);
    open_ = true;
}

void TSection::Open(const TDbObj& Context) {
    if (open_) return;
    run_.Comment(Context, heading_);
    open_ = true;
}

void TSection::Close() const {
    if (open_) run_.EmptyLine();
}

// Target objects whose names the master lacks are dropped, skipping any that an earlier step
// already dropped; the heading appears only if at least one is dropped.
void DropTargetOnly(const TPhaseRun& Run, const plat::TStringList& Target, const plat::TStringList& Master,
                    const char* Heading) {
    TSection section(Run, Heading);
    for (TDbObj* obj : Each<TDbObj>(Target)) {
        if (obj->ObjDropped() || Master.IndexOf(obj->ObjName) >= 0) continue;
        section.Open();
        obj->DropDependDef();
    }
    section.Close();
}

void DescribeChanged(const TPhaseRun& Run, const plat::TStringList& Master, const plat::TStringList& Target,
                     EDBObject Kind) {
    // Only objects in both structures whose descriptions differ get the master's text, and nothing
    // is written unless Describe holds; master-only objects get no description here.
    if (!Run.Describe()) return;
    for (TDbObj* M : Each<TDbObj>(Master)) {
        const plat::Integer i = Target.IndexOf(M->ObjName);
        const auto* T = i >= 0 ? Target.ObjectAs<TDbObj>(i) : nullptr;
        if (T && M->Description != T->Description) Run.Exec.AddDescription(M->Description, Kind, M->ObjName, {});
    }
}

} // namespace varenta
