// The phases of constraints, indices, exceptions, generators, roles and grants: what the target has and the master
// lacks is dropped, what the master has and the target lacks is created, and changed objects are altered or
// dropped and created again.
#include <optional>
#include <string>

#include "engine/compare/Varenta.h"
#include "engine/compare/internal/PhaseRun.h"
#include "engine/compare/internal/Phases.h"
#include "engine/model/CtrData.h"
#include "engine/model/DbObj.h"
#include "engine/model/ExcData.h"
#include "engine/model/GnrData.h"
#include "engine/model/GntData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/RolData.h"
#include "engine/model/TblData.h"
#include "engine/model/ViwData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "engine/script/Statement.h"
#include "platform/text.h"

namespace varenta {

using plat::Integer;

namespace {

const std::string CRLF = "\r\n";

// What every phase here works on; absent when the tool lacks a structure or a statement list.
struct TKeyRun : TPhaseRun {
    void Connect() const { Exec.AddConnect(T.DbConnectStr()); }
};

std::optional<TKeyRun> OpenRun(TVarenta& Tool) {
    return OpenRunAs<TKeyRun>(Tool);
}

// Runs a phase over the tool's structures; nothing without both of them and a statement list.
template <class Fn> void WithRun(TVarenta& Tool, Fn&& Body) {
    if (const std::optional<TKeyRun> run = OpenRun(Tool)) Body(*run);
}

template <class T> T* At(const plat::TStringList& List, Integer I) {
    return List.ObjectAs<T>(I);
}

// Drops, in the target's order, every object of a kind whose name the master's list lacks, under Heading.
void DropTargetOnly(const TKeyRun& Run, const plat::TStringList& Target, const plat::TStringList& Master,
                    const char* Heading) {
    TSection section(Run, Heading);
    for (Integer i = 0; i < Target.Count(); ++i) {
        auto* obj = At<TDbObj>(Target, i);
        if (!obj || obj->ObjDropped() || Master.IndexOf(obj->ObjName) >= 0) continue;
        section.Open();
        obj->DropDependDef();
    }
    section.Close();
}

// Writes, through Write, every object of a kind whose name the target's list lacks, under Heading, and counts
// it created.
template <class T, class Fn>
void CreateMasterOnly(const TKeyRun& Run, const plat::TStringList& Master, const plat::TStringList& Target,
                      const char* Heading, Fn&& Write) {
    TSection section(Run, Heading);
    for (Integer i = 0; i < Master.Count(); ++i) {
        auto* obj = At<T>(Master, i);
        if (!obj || Target.IndexOf(obj->ObjName) >= 0) continue;
        section.Open();
        Write(*obj);
        obj->SetObjCreated(true);
    }
    section.Close();
}

TCmpObjType SelectorOf(plat::Byte Kind) {
    switch (Kind) {
    case ckPrimaryKey:
        return coPrimaryKey;
    case ckUnique:
        return coUnique;
    case ckCheck:
        return coCheck;
    default:
        return coForeignKey;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Constraints

// Constraints pair by their dialect-1 text: one without a partner is absent from the other side.
bool Absent(const TCtrData& Ctr) {
    return Ctr.RefObj == nullptr;
}

// A primary key the server did not name and that has no name of its own: the foreign keys on its table go
// first, then the key by its generated name, by the name Firebird 3 gave it, or by a system-table delete on older
// servers.
void DropUnnamedPrimaryKey(const TKeyRun& Run, TCtrData& Key) {
    for (Integer i = Run.T.Ctr.Count() - 1; i >= 0; --i) {
        auto* fk = At<TCtrData>(Run.T.Ctr, i);
        if (!fk || fk->Kind != ckForeignKey || fk->ObjDropped() || !plat::SameText(fk->RefTableName, Key.TableName))
            continue;
        fk->AddDropComment();
        fk->DropDependDef();
        Run.Connect();
    }
    if (!Key.GeneratedName.empty()) {
        Key.WriteDrop(Key.GetDropSQL(), stStatement);
    } else if (Key.DropsByLookup()) {
        Key.WriteLookupDrop();
    } else if (Run.InterBase() && !Run.Tool.Fb3Forms()) {
        Key.WriteDrop("Delete from Rdb$Relation_Constraints" + CRLF + "where Rdb$Relation_Name=" +
                          QuoteStr(Key.TableName) + CRLF + "and Rdb$Constraint_Type='PRIMARY KEY'",
                      stStatement);
    }
    if (Run.InterBase()) Run.Connect();
}

} // namespace

void DropConstraints(TVarenta& Tool) {
    WithRun(Tool, [](const TKeyRun& run) {
        if (run.Selected(coForeignKey))
            for (Integer i = run.T.Ctr.Count() - 1; i >= 0; --i) {
                auto* fk = At<TCtrData>(run.T.Ctr, i);
                if (!fk || fk->Kind != ckForeignKey || !Absent(*fk) || fk->ObjDropped()) continue;
                fk->DropDependDef();
                run.Connect();
            }

        TSection section(run, "/* Drop Constraints... */");
        for (Integer i = 0; i < run.T.Ctr.Count(); ++i) {
            auto* ctr = At<TCtrData>(run.T.Ctr, i);
            if (!ctr || ctr->Kind == ckForeignKey || !Absent(*ctr) || !run.Selected(SelectorOf(ctr->Kind))) continue;
            // A key dropped on the way of an earlier drop needs nothing more.
            if (ctr->ObjDropped()) continue;
            section.Open();
            if (!ctr->ConstraintName.empty()) {
                // Keys go with the foreign keys that reference them; a check stands alone.
                ctr->DropDependDef();
            } else {
                TStatement* comment = ctr->AddDropComment();
                if (ctr->Kind == ckPrimaryKey) {
                    DropUnnamedPrimaryKey(run, *ctr);
                } else {
                    if (!ctr->GeneratedName.empty() || ctr->DropsByLookup())
                        ctr->DropDependDef();
                    else
                        ctr->WarnNotDropped(comment);
                    run.Connect();
                }
            }
            run.EmptyLine();
        }
        section.Close();
    });
}

void CreateConstraints(TVarenta& Tool) {
    WithRun(Tool, [](const TKeyRun& run) {
        struct TPass {
            plat::Byte Kind;
            const char* Heading;
        };
        static constexpr TPass Passes[] = {
            {ckPrimaryKey, "/* Create Primary Key... */"},
            {ckUnique, "/* Create Unique... */"},
            {ckForeignKey, "/* Create Foreign Key... */"},
            {ckCheck, "/* Create Check... */"},
        };
        bool checks = false;
        for (const TPass& pass : Passes) {
            if (!run.Selected(SelectorOf(pass.Kind))) continue;
            bool first = true;
            for (Integer i = 0; i < run.M.Ctr.Count(); ++i) {
                auto* ctr = At<TCtrData>(run.M.Ctr, i);
                // Absent from the target, or dropped there by this run on the way of another change.
                if (!ctr || ctr->Kind != pass.Kind || !(Absent(*ctr) || ctr->ObjDropped())) continue;
                if (first) {
                    run.Exec.AddComment(pass.Heading);
                    // A foreign key checks its referenced key: on a fresh attachment that sees the keys just made.
                    if (pass.Kind == ckForeignKey) run.Connect();
                    first = false;
                }
                ctr->CreateDependDef();
                if (pass.Kind == ckCheck) checks = true;
            }
        }
        if (checks) run.EmptyLine();
    });
}

// ---------------------------------------------------------------------------------------------------------
// Indices

void DropIndices(TVarenta& Tool) {
    WithRun(Tool, [](const TKeyRun& run) { DropTargetOnly(run, run.T.Idx, run.M.Idx, "/* Drop Index... */"); });
}

namespace {

// What a CREATE INDEX leaves out: the inactive state and the description.
void WriteIndexState(const TKeyRun& Run, const TIdxData& Index) {
    if (!Index.Active)
        Run.Exec.Add("ALTER INDEX " + Run.Q(Index.ObjName) + " INACTIVE", stStatement, Index.ObjName, dboIndex,
                     odbAlter);
    if (Run.Describe() && !Index.Description.empty())
        Run.Exec.AddDescription(Index.Description, dboIndex, Index.ObjName, {});
}

// The master's index written as new: CREATE, then INACTIVE when it is, then its description.
void WriteIndex(const TKeyRun& Run, TIdxData& Index) {
    Run.Exec.Add(Index.GetDefinition(), stStatement, Index.ObjName, dboIndex, odbCreate);
    WriteIndexState(Run, Index);
    Index.SetObjCreated(true);
    Index.NeedCreate = false;
}

} // namespace

void CreateIndices(TVarenta& Tool) {
    WithRun(Tool, [](const TKeyRun& run) {
        TSection section(run, "/* Create Index... */");
        for (Integer i = 0; i < run.M.Idx.Count(); ++i) {
            auto* index = At<TIdxData>(run.M.Idx, i);
            if (!index || index->ObjCreated()) continue;
            // Also an index the run dropped from the target on the way of another change: it comes back as it is
            // in the master.
            const TIdxData* own = run.T.FindIndex(index->ObjName);
            if (own && !own->ObjDropped()) continue;
            section.Open();
            WriteIndex(run, *index);
        }
        section.Close();
    });
}

void AlterIndices(TVarenta& Tool) {
    WithRun(Tool, [](const TKeyRun& run) {
        TSection section(run, "/* Alter Index (Drop, Create)... */");
        for (Integer i = 0; i < run.M.Idx.Count(); ++i) {
            auto* M = At<TIdxData>(run.M.Idx, i);
            TIdxData* T = M ? run.T.FindIndex(M->ObjName) : nullptr;
            // An index dropped earlier in the run was written again by "Create indices...".
            if (!T || T->ObjDropped() || M->ObjCreated()) continue;
            if (M->GetDefinition() != T->GetDefinition()) {
                section.Open();
                T->DropDependDef();
                M->CreateDependDef();
                // The drop took the description and the state with it.
                WriteIndexState(run, *M);
                continue;
            }
            if (M->Active != T->Active) {
                section.Open();
                run.Exec.Add("ALTER INDEX " + run.Q(M->ObjName) + (M->Active ? " ACTIVE" : " INACTIVE"), stStatement,
                             M->ObjName, dboIndex, odbAlter);
                T->Active = M->Active;
            }
            if (run.Describe() && M->Description != T->Description)
                run.Exec.AddDescription(M->Description, dboIndex, M->ObjName, {});
        }
        section.Close();
    });
}

// ---------------------------------------------------------------------------------------------------------
// Exceptions

void DropExceptions(TVarenta& Tool) {
    WithRun(Tool, [](const TKeyRun& run) { DropTargetOnly(run, run.T.Exc, run.M.Exc, "/* Drop Exception... */"); });
}

void CreateExceptions(TVarenta& Tool) {
    WithRun(Tool, [](const TKeyRun& run) {
        CreateMasterOnly<TExcData>(run, run.M.Exc, run.T.Exc, "/* Create Exception... */", [&](TExcData& exc) {
            run.Exec.Add(exc.GetDefinition(), stStatement, exc.ObjName, dboException, odbCreate);
            if (run.Describe() && !exc.Description.empty())
                run.Exec.AddDescription(exc.Description, dboException, exc.ObjName, {});
        });
    });
}

void AlterExceptions(TVarenta& Tool) {
    WithRun(Tool, [](const TKeyRun& run) {
        TSection section(run, "/* Alter Exception... */");
        for (Integer i = 0; i < run.M.Exc.Count(); ++i) {
            auto* M = At<TExcData>(run.M.Exc, i);
            TExcData* T = M ? run.T.FindException(M->ObjName) : nullptr;
            if (!T) continue;
            if (M->GetDefinition() != T->GetDefinition()) {
                section.Open();
                run.Exec.Add(M->GetAlterSQL(), stStatement, M->ObjName, dboException, odbAlter);
            }
            if (run.Describe() && M->Description != T->Description)
                run.Exec.AddDescription(M->Description, dboException, M->ObjName, {});
        }
        section.Close();
    });
}

// ---------------------------------------------------------------------------------------------------------
// Generators

void CreateGenerators(TVarenta& Tool) {
    WithRun(Tool, [](const TKeyRun& run) {
        CreateMasterOnly<TGnrData>(run, run.M.Gnr, run.T.Gnr, "/* Create Generator... */", [&](TGnrData& gen) {
            run.Exec.Add("CREATE GENERATOR " + run.Q(gen.ObjName), stStatement, gen.ObjName, dboGenerator, odbCreate);
        });
    });
}

void DropGenerators(TVarenta& Tool) {
    WithRun(Tool, [](const TKeyRun& run) { DropTargetOnly(run, run.T.Gnr, run.M.Gnr, "/* Drop Generators... */"); });
}

// ---------------------------------------------------------------------------------------------------------
// Roles and grants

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
void TakenWithRevoke(const TKeyRun& Run, const TGntData& Revoked) {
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
    WithRun(Tool, [](const TKeyRun& run) {
        for (Integer i = 0; i < run.T.Gnt.Count(); ++i) {
            auto* grant = At<TGntData>(run.T.Gnt, i);
            if (!grant) continue;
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
    WithRun(Tool, [](const TKeyRun& run) {
        CreateMasterOnly<TRolData>(run, run.M.Rol, run.T.Rol, "/* Create Role */", [&](TRolData& role) {
            run.Exec.Add(role.GetCreateSQL(), stStatement, role.ObjName, dboRole, odbCreate);
        });
    });
}

void DropRoles(TVarenta& Tool) {
    WithRun(Tool, [](const TKeyRun& run) {
        TSection section(run, "/* Drop Role */");
        for (Integer i = 0; i < run.T.Rol.Count(); ++i) {
            auto* role = At<TRolData>(run.T.Rol, i);
            if (!role || run.M.Rol.IndexOf(role->ObjName) >= 0) continue;
            section.Open();
            run.Exec.Add("DROP ROLE " + run.Q(role->ObjName), stStatement, role->ObjName, dboRole, odbDrop);
            role->SetObjDropped(true);
        }
        section.Close();
    });
}

void CreateGrants(TVarenta& Tool) {
    WithRun(Tool, [](const TKeyRun& run) {
        TSection section(run, "/* Create(Add) Crant */");
        for (Integer i = 0; i < run.M.Gnt.Count(); ++i) {
            auto* grant = At<TGntData>(run.M.Gnt, i);
            if (!grant || (grant->RefObj && !grant->ObjDropped())) continue;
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
