// The phases of views, stored procedures and triggers: what the master lacks is dropped (triggers and
// procedures emptied first), what the target lacks is created (procedures and view triggers with an empty body
// first), changed views are dropped and created again, and bodies are written once everything they use exists.
#include <optional>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/compare/internal/PhaseRun.h"
#include "engine/compare/internal/Phases.h"
#include "engine/model/DbObj.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TrgData.h"
#include "engine/model/ViwData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "engine/script/Statement.h"
#include "platform/text.h"

namespace varenta {

namespace {

// What every phase here works on, with the writers of procedures, triggers and SQL Anywhere comments.
struct TCodeRun : TPhaseRun {
    // A statement of the kind; none when the kind has no text for the database type.
    void Add(const std::string& Text, EStatType Typ, const TDbObj& Obj, EDBObject ObjType, EDbOperation Op) const {
        if (!Text.empty()) Exec.Add(Text, Typ, Obj.ObjName, ObjType, Op);
    }
    void AddProcedure(const std::string& Text, const TPrcData& P, EDbOperation Op) const {
        Add(Text, stProcedure, P, dboProcedure, Op);
    }
    void AddTrigger(const std::string& Text, const TTrgData& Tr, EDbOperation Op) const {
        Add(Text, stTrigger, Tr, dboTrigger, Op);
    }
    // SQL Anywhere comments in its own statement, with the quotes inside the text doubled.
    void SQLAnywhereComment(const char* Kind, const TDbObj& Obj, EDBObject ObjType) const {
        Exec.Add("COMMENT ON " + std::string(Kind) + " " + Obj.ObjName + " IS " + QuoteStr(Obj.Description),
                 stStatement, Obj.ObjName, ObjType, odbDescription);
    }
};

std::optional<TCodeRun> OpenRun(TVarenta& Tool) {
    return OpenRunAs<TCodeRun>(Tool);
}

bool IsEmptyBody(const std::string& Body, const std::string& Empty) {
    return plat::Trim(Body) == plat::Trim(Empty);
}

// A master view whose target namesake the run dropped and has not written again.
bool DroppedByRun(const TViwData& M) {
    return M.RefObj && (M.ObjDropped() || !M.ObjCreated());
}

} // namespace

bool ViewsToRestore(TVarenta& Tool) {
    return AnyInMaster<TViwData>(Tool, &TCustomObjs::Viw, DroppedByRun);
}

bool ProceduresToRestore(TVarenta& Tool) {
    return AnyInMaster<TPrcData>(Tool, &TCustomObjs::Prc, [](const TPrcData& P) { return P.NeedRestore; });
}

bool TriggersToRestore(TVarenta& Tool) {
    return AnyInMaster<TTrgData>(Tool, &TCustomObjs::Trg, [](const TTrgData& Tr) { return Tr.NeedRestore; });
}

// ---------------------------------------------------------------------------------------------------------
// Views

void PrepareViews(TVarenta& Tool) {
    auto run = OpenRun(Tool);
    if (!run) return;
    for (TViwData* view : CopyOf<TViwData>(run->M.Viw)) {
        if (view->RefObj) {
            view->SetObjCreated(true);
        } else {
            view->NeedCreate = true;
            view->SetObjCreated(false);
        }
    }
    for (TViwData* view : CopyOf<TViwData>(run->T.Viw))
        if (!view->RefObj) {
            view->NeedDrop = true;
            view->SetObjDropped(false);
        }
}

void DropViews(TVarenta& Tool) {
    auto run = OpenRun(Tool);
    if (!run) return;
    TSection section(*run, "Drop View...");
    for (TViwData* view : CopyOf<TViwData>(run->T.Viw)) {
        if (run->M.FindView(view->ObjName) || view->ObjDropped()) continue;
        section.Open(*view);
        view->DropDependDef();
        view->CurrentDefinition.clear();
    }
    section.Close();
}

void CreateViews(TVarenta& Tool) {
    auto run = OpenRun(Tool);
    if (!run) return;
    const bool restoreOnly = run->OnlyRestores(coView);
    TSection section(*run, "Create Views...");
    for (TViwData* view : CopyOf<TViwData>(run->M.Viw)) {
        if (view->RefObj && view->ObjCreated() && !view->ObjDropped()) {
            view->SetObjCreated(true);
            continue;
        }
        if (restoreOnly && !DroppedByRun(*view)) continue;
        section.Open(*view);
        // The view writes its description itself: a view made again over its dropped namesake needs it whatever
        // the kinds, and a view made earlier in the run has it already.
        view->CreateDependDef();
        view->SetRecreate(false);
        if (view->RefObj) view->RefObj->CurrentDefinition = view->CurrentDefinition;
    }
    section.Close();
}

void AlterViews(TVarenta& Tool) {
    auto run = OpenRun(Tool);
    if (!run) return;
    TSection section(*run, "Alter View (Drop, Create)...");
    for (TViwData* M : CopyOf<TViwData>(run->M.Viw)) {
        TViwData* T = run->T.FindView(M->ObjName);
        if (!T) continue;
        bool recreated = false;
        if (M->CurrentDefinition != T->CurrentDefinition || M->Recreate()) {
            section.Open(*M);
            const std::string why = M->Recreate() ? " (recreate)" : "";
            run->Comment(*M, "Drop altered view: " + T->ObjName + why);
            T->DropDependDef();
            T->CurrentDefinition.clear();
            for (TViwData* side : {T, M}) {
                side->SetObjDropped(true);
                side->SetObjCreated(false);
            }
            run->Comment(*M, "Create altered view: " + T->ObjName + why);
            M->CreateDependDef();
            T->CurrentDefinition = M->CurrentDefinition;
            M->SetRecreate(false);
            recreated = true;
        }
        // A view written again got its description with its CREATE.
        if (run->Describe() && M->Description != T->Description && !recreated) {
            run->Exec.AddDescription(M->Description, dboView, M->ObjName, {});
            run->EmptyLine();
        }
    }
    section.Close();
}

// ---------------------------------------------------------------------------------------------------------
// Procedures

void DropProcedures(TVarenta& Tool) {
    auto run = OpenRun(Tool);
    if (!run) return;
    std::vector<TPrcData*> dropped;
    for (TPrcData* p : CopyOf<TPrcData>(run->T.Prc))
        if (!run->M.FindProcedure(p->ObjName)) dropped.push_back(p);

    // Emptied first: a procedure that still calls another one would keep the server from dropping that one.
    TSection emptied(*run, "Alter Procedure (Before Drop)...");
    for (TPrcData* p : dropped) {
        if (!AnyEntry(p->UseOf, [](const TDependObj& e) { return e.Pending; })) continue;
        emptied.Open(*p);
        if (!p->HasStubBody()) p->AssignEmptyBody(true);
        for (TDependObj* e : Entries(p->UseOf)) e->Pending = false;
    }
    emptied.Close();

    TSection drops(*run, "Drop Procedure...");
    for (TPrcData* p : dropped) {
        drops.Open(*p);
        p->DropDependDef();
    }
    drops.Close();
}

void CreateProcedures(TVarenta& Tool) {
    auto run = OpenRun(Tool);
    if (!run) return;
    TSection section(*run, "Create Procedure...");
    for (TPrcData* p : CopyOf<TPrcData>(run->M.Prc)) {
        if (run->T.FindProcedure(p->ObjName) || p->ObjCreated()) continue;
        section.Open(*p);
        // Empty for now: procedures may call each other and use views made later; the bodies follow.
        run->AddProcedure(p->CreateText(), *p, odbEmptyCreate);
        p->NeedRestore = true;
        p->SetObjCreated(true);
        if (!run->Describe()) continue;
        if (!p->Description.empty()) run->Exec.AddDescription(p->Description, dboProcedure, p->ObjName, {});
        p->DescribeParams(run->Exec, nullptr, true);
    }
    section.Close();
}

namespace {

// A procedure of the target emptied for a change elsewhere; what it reads as now is its empty form.
void EmptyForNow(TPrcData& P) {
    P.AssignEmptyBody(true);
    P.CurrentDefinition = P.GetDefinition();
}

// The steps of "Alter procedures..." and "Restore procedures...". Descriptions do not change in between: only
// the first run writes them, or each would be written twice.
class TProcedureAlteration {
public:
    TProcedureAlteration(const TCodeRun& Run, bool Describe)
        : run_(Run), restoreOnly_(Run.OnlyRestores(coProcedure)), describe_(Describe && !restoreOnly_),
          masters_(CopyOf<TPrcData>(Run.M.Prc)) {}

    void Run() {
        // Without procedures selected only the bodies the run emptied come back: no parameter list changes.
        if (!restoreOnly_) {
            EmptyCallersOfNewParams();
            WriteNewParamsEmpty();
        }
        TSection section(run_, "Alter Procedure...");
        for (TPrcData* M : masters_) {
            auto* T = dynamic_cast<TPrcData*>(M->RefObj);
            if (BodyDue(*M, T)) {
                section.Open(*M);
                WriteBody(*M, T);
            }
            if (T && describe_ && run_.Describe()) WriteDescriptions(*M, *T);
        }
        section.Close();
        RestoreEmptiedBodies();
    }

private:
    // Both runs of these steps come here: a body already written stands unless a phase emptied the target's
    // procedure since (which marks the master's for restore), or the restore would write it a second time.
    bool BodyDue(const TPrcData& M, const TPrcData* T) const {
        if (M.NeedRestore) return true;
        return !restoreOnly_ && T && M.GetDefinition() != T->CurrentDefinition;
    }

    // Callers of a procedure whose parameters change are emptied before the change.
    void EmptyCallersOfNewParams() const {
        for (TPrcData* M : masters_) {
            auto* T = dynamic_cast<TPrcData*>(M->RefObj);
            if (!T || M->ParamsText() == T->ParamsText()) continue;
            for (TDependObj* e : Entries(T->UseIn)) {
                if (!e->Pending || !e->DependObj) continue;
                if (e->DependObj->ObjType == otProcedure) {
                    TPrcData* caller = run_.T.FindProcedure(e->DependObj->ObjName);
                    if (caller && !caller->HasStubBody()) {
                        run_.Comment(*M, " Empty " + caller->ObjName + " for " + T->ObjName + "(param list change) ");
                        EmptyForNow(*caller);
                        e->Pending = false;
                    }
                }
                if (e->Pending)
                    if (auto* trigger = dynamic_cast<TTrgData*>(e->DependObj)) {
                        trigger->AssignEmptyBody();
                        e->Pending = false;
                    }
            }
        }
    }

    // A called procedure takes its new parameters with an empty body, so that its callers can be written.
    void WriteNewParamsEmpty() const {
        for (TPrcData* T : CopyOf<TPrcData>(run_.T.Prc)) {
            auto* M = dynamic_cast<TPrcData*>(T->RefObj);
            if (!M || M->ParamsText() == T->ParamsText()) continue;
            const bool called = AnyEntry(
                M->UseIn, [](const TDependObj& e) { return e.DependObj && e.DependObj->ObjType == otProcedure; });
            if (!called) continue;
            run_.Comment(*M, "Alter empty procedure " + M->ObjName + " with new param-list");
            run_.AddProcedure(M->EmptyAlterText(), *M, odbEmpty);
            T->AssignEmptyBody(false);
            T->CurrentDefinition = T->GetDefinition();
        }
    }

    // While M's body is written, the target's T must neither call a procedure whose parameters change nor be
    // called by a procedure of the target: those bodies are emptied.
    void EmptyAroundTarget(const TPrcData& M, TPrcData& T) const {
        for (TDependObj* e : Entries(T.UseOf)) {
            if (!e->DependObj || e->DependObj->ObjType != otProcedure) continue;
            TPrcData* calledMaster = run_.M.FindProcedure(e->DependObj->ObjName);
            TPrcData* calledTarget = run_.T.FindProcedure(e->DependObj->ObjName);
            if (!calledMaster || !calledTarget || calledMaster->ParamsText() == calledTarget->ParamsText() ||
                T.HasStubBody())
                continue;
            run_.Comment(M, "Params list changed into " + run_.Q(calledMaster->ObjName) + "... ");
            run_.Comment(M, "Empty: " + T.ObjName);
            EmptyForNow(T);
        }
        for (TDependObj* e : Entries(T.UseIn)) {
            if (!e->DependObj || e->DependObj->ObjType != otProcedure) continue;
            TPrcData* caller = run_.T.FindProcedure(e->DependObj->ObjName);
            if (!caller || !run_.M.FindProcedure(caller->ObjName) || caller->HasStubBody()) continue;
            run_.Comment(M, "empty dependent procedure body");
            run_.Comment(M, "Clear: " + caller->ObjName + " for: " + M.ObjName);
            EmptyForNow(*caller);
        }
    }

    // What M's body uses and the run has not written yet: views, tables, and called procedures whose new
    // parameters the target does not have yet.
    void WriteUsed(const TPrcData& M) const {
        for (TDependObj* e : Entries(M.UseOf)) {
            TDbObj* used = e->Pending ? e->DependObj : nullptr;
            if (!used) continue;
            if (used->ObjType == otView && (!used->ObjCreated() || used->ObjDropped())) {
                used->CreateDependDef();
            } else if (used->ObjType == otTable && !used->ObjCreated()) {
                used->CreateDependDef();
            } else if (auto* called = dynamic_cast<TPrcData*>(used)) {
                TPrcData* own = run_.T.FindProcedure(called->ObjName);
                if (own && own->ParamsText() != called->ParamsText() &&
                    own->CurrentDefinition != called->CurrentDefinition) {
                    run_.AddProcedure(called->GetAlterSQL(), *called, odbAlter);
                    own->CurrentDefinition = called->CurrentDefinition;
                }
            }
        }
    }

    // The master's body of a new or changed procedure.
    void WriteBody(TPrcData& M, TPrcData* T) const {
        // A body that comes back with the parameters it had leaves its callers alone.
        if (T && (!restoreOnly_ || M.ParamsText() != T->ParamsText())) EmptyAroundTarget(M, *T);
        WriteUsed(M);
        M.CreateDependencies();
        run_.Comment(M, "Alter (" + M.ObjName + ")");
        run_.AddProcedure(M.GetAlterSQL(), M, odbAlter);
        M.NeedRestore = false;
        M.SetObjCreated(true);
        if (T) T->CurrentDefinition = M.GetDefinition();
    }

    void WriteDescriptions(TPrcData& M, TPrcData& T) const {
        if (M.Description != T.Description) {
            if (run_.SQLAnywhere())
                run_.SQLAnywhereComment("PROCEDURE", M, dboProcedure);
            else if (run_.InterBase())
                run_.Exec.AddDescription(M.Description, dboProcedure, M.ObjName, {});
        }
        // A new parameter list may come without the old descriptions: then every one is written again.
        if (run_.InterBase()) M.DescribeParams(run_.Exec, &T, M.ParamsText() != T.ParamsText());
    }

    // Bodies that other phases had to empty.
    void RestoreEmptiedBodies() const {
        for (TPrcData* M : masters_) {
            if (!M->RefObj || !M->NeedRestore) continue;
            run_.Comment(*M, "Restore procedure body: " + M->ObjName);
            run_.AddProcedure(M->GetAlterSQL(), *M, odbRestore);
            M->NeedRestore = false;
            M->RefObj->CurrentDefinition = M->GetDefinition();
        }
    }

    const TCodeRun& run_;
    const bool restoreOnly_;
    const bool describe_;
    const std::vector<TPrcData*> masters_;
};

} // namespace

void AlterProcedures(TVarenta& Tool) {
    if (const std::optional<TCodeRun> run = OpenRun(Tool)) TProcedureAlteration(*run, true).Run();
}

void RestoreProcedures(TVarenta& Tool) {
    if (const std::optional<TCodeRun> run = OpenRun(Tool)) TProcedureAlteration(*run, false).Run();
}

// ---------------------------------------------------------------------------------------------------------
// Triggers

void EmptyDroppedTriggers(TVarenta& Tool) {
    auto run = OpenRun(Tool);
    if (!run) return;
    bool wrote = false;
    for (TTrgData* trigger : CopyOf<TTrgData>(run->T.Trg)) {
        if (run->M.FindTrigger(trigger->ObjName) || IsEmptyBody(trigger->Body, TTrgData::EmptyBody())) continue;
        // Emptied before anything is dropped: its body may use the procedures, views and tables that go.
        trigger->Body = TTrgData::EmptyBody();
        run->Comment(*trigger, "Empty trigger body before drop...");
        run->AddTrigger(trigger->GetAlterSQL(), *trigger, odbEmptyDrop);
        wrote = true;
    }
    if (wrote) run->EmptyLine();
}

void DropTriggers(TVarenta& Tool) {
    auto run = OpenRun(Tool);
    if (!run) return;
    TSection section(*run, "Drop Trigger...");
    for (TTrgData* trigger : CopyOf<TTrgData>(run->T.Trg)) {
        if (run->M.FindTrigger(trigger->ObjName) || trigger->ObjDropped()) continue;
        section.Open(*trigger);
        trigger->DropDependDef();
    }
    section.Close();
}

void CreateTriggers(TVarenta& Tool) {
    auto run = OpenRun(Tool);
    if (!run) return;
    TSection section(*run, "Create Trigger...");
    for (TTrgData* trigger : CopyOf<TTrgData>(run->M.Trg)) {
        if (run->T.FindTrigger(trigger->ObjName) || trigger->ObjCreated()) continue;
        if (trigger->RelationName.empty()) {
            // A database trigger has no table to be written FOR.
            Tool.WrnScript().Add("Trigger without table not written: " + trigger->ObjName);
            continue;
        }
        section.Open(*trigger);
        trigger->CreateDependDef();
        if (!run->Describe() || trigger->Description.empty()) continue;
        if (run->SQLAnywhere())
            run->SQLAnywhereComment("TRIGGER", *trigger, dboTrigger);
        else if (run->InterBase())
            run->Exec.AddDescription(trigger->Description, dboTrigger, trigger->ObjName, {});
    }
    section.Close();
}

void AlterTriggers(TVarenta& Tool) {
    auto run = OpenRun(Tool);
    if (!run) return;
    const bool byDdl = Tool.IBServerOptions().SQLServerVersion() >= st_InterBase_6x;
    // Without triggers selected only the triggers the run emptied or wrote empty get their bodies back.
    const bool restoreOnly = run->OnlyRestores(coTrigger);
    for (TTrgData* M : CopyOf<TTrgData>(run->M.Trg)) {
        if (restoreOnly && !M->NeedRestore) continue;
        TTrgData* T = run->T.FindTrigger(M->ObjName);
        bool changed = false;
        if (T && T->GetDefinition() != M->GetDefinition()) {
            run->Comment(*M, "Alter exist trigger...");
            changed = true;
        } else if (T && M->NeedRestore) {
            changed = true;
        } else if (!T && M->ObjCreated() && M->CreatedBody != M->Body) {
            run->Comment(*M, "Alter created trigger...");
            changed = true;
        }
        const bool describe = run->Describe() && run->InterBase();
        if (!changed) {
            // The description is no part of the definition: a trigger whose description alone changed gets it.
            if (describe && T && M->Description != T->Description)
                run->Exec.AddDescription(M->Description, dboTrigger, M->ObjName, {});
            continue;
        }

        const bool moved = run->InterBase() && T && !plat::SameText(T->RelationName, M->RelationName);
        const bool retyped = run->InterBase() && T && (T->TriggerType != M->TriggerType || T->Position != M->Position);
        bool recreated = false;
        if (byDdl && !moved && retyped) {
            // One statement: the old body may not compile against the new type, and an ALTER keeps the
            // trigger's privileges.
            M->CreateDependencies();
            run->AddTrigger(M->AlterHeaderSQL(), *M, odbAlter);
            M->AfterCreate();
        } else if (byDdl && !moved) {
            // A trigger written with an empty body gets its own back whatever the target's body was.
            if (!T || T->Body != M->Body || M->NeedRestore) {
                M->CreateDependencies();
                run->AddTrigger(M->GetAlterSQL(), *M, odbAlter);
                M->AfterCreate();
            }
            if (T && T->Active != M->Active) run->AddTrigger(M->ActivitySQL(), *M, odbAlter);
        } else {
            recreated = T != nullptr;
            if (T) T->DropDependDef();
            M->CreateDependencies();
            if (!M->ObjCreated()) {
                run->AddTrigger(M->GetDefinition(), *M, odbCreate);
                M->AfterCreate();
            } else {
                run->AddTrigger(M->GetAlterSQL(), *M, odbCreate);
            }
            M->SetObjCreated(true);
        }
        M->NeedRestore = false;
        // ALTER TRIGGER keeps the description, a trigger dropped and made again loses it, whatever the kinds; a
        // trigger made in this run got its description with its CREATE.
        const bool lost = recreated && !M->Description.empty();
        if (run->InterBase() && T && (lost || (describe && !restoreOnly && M->Description != T->Description)))
            run->Exec.AddDescription(M->Description, dboTrigger, M->ObjName, {});
    }
}

} // namespace varenta
