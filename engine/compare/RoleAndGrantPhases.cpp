// The role and grant phases of the comparison run: privileges the master lacks revoked, new roles created (and
// changed descriptions written), roles the master lacks dropped, and the master's new privileges granted.
#include <string>

#include "engine/compare/Varenta.h"
#include "engine/compare/internal/PhaseRun.h"
#include "engine/compare/internal/Phases.h"
#include "engine/model/GntData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/RolData.h"
#include "engine/model/TblData.h"
#include "engine/model/ViwData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "engine/script/Statement.h"

namespace varenta {

namespace {

// The object a grant is on, when the run has dropped it: its privileges went with it.
bool GrantedObjectDropped(const TObjs& Target, const TGntData& Grant) {
    const TDbObj* object = nullptr;
    if (Grant.ObjectType == gtProcedure)
        object = Target.FindProcedure(Grant.ObjectName);
    else if (Grant.ObjectType != gtRole && Grant.ObjectType != gtNotSet) {
        object = Target.FindTable(Grant.ObjectName);
        if (!object) object = Target.FindView(Grant.ObjectName);
    }
    return object && object->ObjDropped();
}

// The revoke of Revoked also takes privileges of other grants to its grantee on its object (one of another grant
// option, or column privileges under a table privilege): a grant the master keeps is granted again, and one taken
// whole needs no revoke of its own.
void TakenWithRevoke(const TPhaseRun& Run, const TGntData& Revoked) {
    for (TGntData* other : Run.T.GrantsOn(Revoked.ObjectName)) {
        if (other->ObjDropped()) continue;
        const TGntData::TRevokeReach reach = Revoked.RevokeReach(*other);
        if (reach == TGntData::TRevokeReach::None) continue;
        if (other->RefObj) other->RefObj->SetObjDropped(true);
        if (reach == TGntData::TRevokeReach::Whole) other->SetObjDropped(true);
    }
}

} // namespace

void DropGrants(TVarenta& Tool) {
    WithRun(Tool, [](const TPhaseRun& run) {
        for (TGntData* grant : Each<TGntData>(run.T.Gnt)) {
            const std::string definition = grant->GetDefinition();
            TDbObj* partner = grant->RefObj;
            if (partner && partner->GetDefinition() == definition) continue;
            // Keys equal but texts not (letter case of a quoted name): the partner is granted again once this one
            // is revoked.
            if (partner) partner->SetObjDropped(true);
            // Taken whole by an earlier revoke, or with its object.
            if (grant->ObjDropped() || GrantedObjectDropped(run.T, *grant)) continue;
            const std::string revoke = grant->GetDropSQL();
            if (revoke.empty()) {
                run.Warn("Grant not written: " + grant->Caption(), nullptr);
                continue;
            }
            run.Exec.AddComment("/* DROP: -- " + CommentSafe(definition) + " */");
            run.Exec.Add(revoke, stStatement, definition, dboGrant, odbDrop);
            grant->SetObjDropped(true);
            TakenWithRevoke(run, *grant);
        }
    });
}

void CreateRoles(TVarenta& Tool) {
    WithRun(Tool, [](const TPhaseRun& run) {
        CreateMasterOnly<TRolData>(run, run.M.Rol, run.T.Rol, "/* Create Role */", [&](TRolData& role) {
            run.Exec.Add(role.GetCreateSQL(), stStatement, role.ObjName, dboRole, odbCreate);
            if (run.Describe() && !role.Description.empty())
                run.Exec.AddDescription(role.Description, dboRole, role.ObjName, {});
        });
        DescribeChanged(run, run.M.Rol, run.T.Rol, dboRole);
    });
}

void DropRoles(TVarenta& Tool) {
    WithRun(Tool, [](const TPhaseRun& run) {
        TSection section(run, "/* Drop Role */");
        for (TRolData* role : Each<TRolData>(run.T.Rol)) {
            if (run.M.Rol.IndexOf(role->ObjName) >= 0) continue;
            section.Open();
            run.Exec.Add(role->GetDropSQL(), stStatement, role->ObjName, dboRole, odbDrop);
            role->SetObjDropped(true);
        }
        section.Close();
    });
}

namespace {

// A master grant that went with an object the run dropped (the server deletes the privileges on a dropped view
// and those granted to a dropped view or trigger), not granted again yet.
bool DroppedByRun(const TGntData& M) {
    return M.ObjDropped() && !M.ObjCreated();
}

} // namespace

bool GrantsToRestore(TVarenta& Tool) {
    return AnyInMaster<TGntData>(Tool, &TCustomObjs::Gnt, DroppedByRun);
}

void CreateGrants(TVarenta& Tool) {
    WithRun(Tool, [](const TPhaseRun& run) {
        const bool restoreOnly = run.OnlyRestores(coGrant);
        TSection section(run, "/* Create(Add) Crant */");
        for (TGntData* grant : Each<TGntData>(run.M.Gnt)) {
            if ((grant->RefObj && !grant->ObjDropped())) continue;
            if (restoreOnly && !DroppedByRun(*grant)) continue;
            const std::string text = grant->GetCreateSQL();
            if (text.empty()) {
                run.Warn("Grant not written: " + grant->Caption(), nullptr);
                continue;
            }
            section.Open();
            run.Exec.Add(text, stStatement, text, dboGrant, odbCreate);
            grant->SetObjCreated(true);
        }
        section.Close();
    });
}

} // namespace varenta
