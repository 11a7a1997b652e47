// The external-function phases of the comparison run: functions declared, declared again when their declaration
// changed (what uses them taken out of the way first), and dropped.
#include <optional>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/compare/internal/PhaseRun.h"
#include "engine/compare/internal/Phases.h"
#include "engine/model/DbObj.h"
#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TrgData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"
#include "engine/model/Walk.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"

namespace varenta {

namespace {

// Takes what uses the target function T out of the way of its new declaration. Returns the target's computed
// fields that were dropped for it.
std::vector<TFldData*> ClearFunctionUsers(const TPhaseRun& Run, TUdfData& T) {
    // Collects the computed fields dropped here, so that AlterFunctions can write them again after
    // the new declaration.
    std::vector<TFldData*> dropped;
    auto dropComputed = [&](TFldData& Field, const std::string& Comment) {
        // A field already dropped is skipped, so two entries naming the same field neither drop it
        // twice nor list it twice.
        if (Field.ObjDropped()) return;
        Run.Comment(T, Comment);
        Field.DropDependDef();
        // NeedCreate marks the dropped field as one that must be created again.
        Field.NeedCreate = true;
        dropped.push_back(&Field);
    };
    // Procedures and triggers keep their place but lose their bodies; computed fields are dropped;
    // views, and the view behind a plain field, are dropped and marked to be recreated.
    for (TDependObj* e : Entries(T.UseIn)) {
        TDbObj* user = e->DependObj;
        if (!user) continue;
        if (user->ObjType == otProcedure) {
            TPrcData* procedure = Run.T.FindProcedure(user->ObjName);
            // A procedure that already has a stub body, or is dropped, is left as it is, so it is
            // not emptied twice.
            if (procedure && !procedure->ObjDropped() && !procedure->HasStubBody()) {
                Run.Comment(T, "Empty dependent procedure body before Function Alter (Drop/Create)");
                procedure->AssignEmptyBody(true);
            }
            // The dependency no longer waits once the body is emptied; it is cleared even when the
            // procedure was not found or needed nothing.
            e->Pending = false;
        } else if (user->ObjType == otTrigger) {
            TTrgData* trigger = Run.T.FindTrigger(user->ObjName);
            // A trigger whose body already equals EmptyBody is not emptied again.
            if (trigger && !trigger->ObjDropped() && trigger->Body != TTrgData::EmptyBody()) {
                Run.Comment(T, "Empty dependent trigger body before Function Alter (Drop/Create)");
                trigger->AssignEmptyBody();
            }
            e->Pending = false;
        } else if (user->ObjType == otTable && !e->FieldName.empty()) {
            TFldData* field = Run.T.FindTableField(user->ObjName, e->FieldName);
            if (field && field->IsComputed())
                dropComputed(*field, "Drop Computed field before Function Alter (Drop/Create)");
        } else if (auto* field = dynamic_cast<TFldData*>(user)) {
            if (field->IsComputed()) {
                dropComputed(*field, "drop calc-field for UDF alter");
            } else if (TViwData* view = Run.T.FindView(field->TblName)) {
                Run.Comment(T, "drop view (field) for UDF alter");
                view->DropDependDef();
                view->SetRecreate(true);
            }
        } else if (auto* view = dynamic_cast<TViwData*>(user)) {
            Run.Comment(T, "drop view for UDF alter");
            view->DropDependDef();
            view->SetRecreate(true);
        }
    }
    return dropped;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Preparation

void PrepareFunctions(TVarenta& Tool) {
    TCustomObjs* master = Tool.MObj();
    TCustomObjs* target = Tool.TObj();
    // Without both structures there is nothing to mark.
    if (!master || !target) return;
    for (TUdfData* M : Each<TUdfData>(master->Udf)) {
        // A master function with a target partner counts as already created; one without a partner
        // must be created.
        if (M->RefObj) {
            M->SetObjCreated(true);
            M->NeedCreate = false;
        } else {
            M->NeedCreate = true;
        }
    }
    // Every target function counts as existing; one the master lacks is marked for dropping.
    for (TUdfData* T : Each<TUdfData>(target->Udf)) {
        T->SetObjCreated(true);
        if (T->RefObj)
            T->NeedCreate = false;
        else
            T->NeedDrop = true;
    }
}

// ---------------------------------------------------------------------------------------------------------

void CreateFunctions(TVarenta& Tool) {
    const std::optional<TPhaseRun> opened = OpenPhaseRun(Tool);
    if (!opened) return;
    const TPhaseRun& run = *opened;
    // The created flag writes the heading once, before the first declaration, and the closing
    // empty line only when something was declared.
    bool created = false;
    for (TUdfData* M : Each<TUdfData>(run.M.Udf)) {
        // Functions with a target partner are left to AlterFunctions.
        if (M->RefObj) continue;
        if (!created) run.Exec.AddComment("/* Declare UDF */");
        created = true;
        M->CreateDependDef();
        if (run.Describe() && !M->Description.empty())
            run.Exec.AddDescription(M->Description, dboFunction, M->ObjName, {});
    }
    if (created) run.EmptyLine();
}

void AlterFunctions(TVarenta& Tool) {
    const std::optional<TPhaseRun> opened = OpenPhaseRun(Tool);
    if (!opened) return;
    const TPhaseRun& run = *opened;
    bool altered = false;
    for (TUdfData* M : Each<TUdfData>(run.M.Udf)) {
        TUdfData* T = run.T.FindFunction(M->ObjName);
        if (!T) continue;
        bool declaredAgain = false;
        // Any difference in definition text is written as a drop of the target's declaration, then
        // the master's declaration, with the users cleared beforehand.
        if (M->GetDefinition() != T->GetDefinition()) {
            if (!altered) run.Comment(*M, "Alter UDF(Drop/Declare)");
            altered = true;
            const std::vector<TFldData*> computed = ClearFunctionUsers(run, *T);
            run.Exec.Add(T->GetDropSQL(), stStatement, T->ObjName, dboFunction, odbDrop);
            run.Exec.Add(M->GetDefinition(), stStatement, M->ObjName, dboFunction, odbCreate);
            declaredAgain = true;
            // The computed fields dropped for the new declaration come back now; one whose expression changes
            // too is left to "Alter tables...", which writes it from the master anyway.
            for (TFldData* TF : computed) {
                TFldData* F = run.M.FindTableField(TF->TblName, TF->ObjName);
                // The master field must still be computed, have the same source, and not be
                // created yet, so no field is written twice.
                if (F && F->IsComputed() && F->ComputedSource == TF->ComputedSource && !F->ObjCreated())
                    F->CreateDependDef();
            }
        }
        // The drop took the description with it.
        if (run.Describe() && (declaredAgain ? !M->Description.empty() : M->Description != T->Description))
            run.Exec.AddDescription(M->Description, dboFunction, M->ObjName, {});
    }
    // One empty line closes the group only when some function was declared again.
    if (altered) run.EmptyLine();
}

void DropFunctions(TVarenta& Tool) {
    const std::optional<TPhaseRun> opened = OpenPhaseRun(Tool);
    if (!opened) return;
    const TPhaseRun& run = *opened;
    bool dropped = false;
    for (TUdfData* T : Each<TUdfData>(run.T.Udf)) {
        // Functions the master keeps, and those an earlier step already dropped, are skipped.
        if (T->RefObj || T->ObjDropped()) continue;
        if (!dropped) run.Exec.AddComment("/* Drop UDF */");
        dropped = true;
        T->DropDependDef();
    }
    if (dropped) run.EmptyLine();
}

} // namespace varenta
