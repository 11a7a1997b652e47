// The index phases of the comparison run: indices the master lacks are dropped, new ones created with their state
// and description, and changed ones written again or switched active or inactive.
#include <string>

#include "engine/compare/Varenta.h"
#include "engine/compare/internal/PhaseRun.h"
#include "engine/compare/internal/Phases.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"

namespace varenta {

void DropIndices(TVarenta& Tool) {
    WithRun(Tool, [](const TPhaseRun& run) { DropTargetOnly(run, run.T.Idx, run.M.Idx, "/* Drop Index... */"); });
}

namespace {

// What a CREATE INDEX leaves out: the inactive state and the description. An index made again over its dropped
// namesake lost that one's description, which comes back whatever the kinds.
void WriteIndexState(const TPhaseRun& Run, const TIdxData& Index, bool Replaces) {
    if (!Index.Active) Run.Exec.Add(Index.ActivitySQL(), stStatement, Index.ObjName, dboIndex, odbAlter);
    if ((Replaces || Run.Describe()) && !Index.Description.empty())
        Run.Exec.AddDescription(Index.Description, dboIndex, Index.ObjName, {});
}

// The master's index written as new: CREATE, then INACTIVE when it is, then its description.
void WriteIndex(const TPhaseRun& Run, TIdxData& Index, bool Replaces) {
    Run.Exec.Add(Index.GetDefinition(), stStatement, Index.ObjName, dboIndex, odbCreate);
    WriteIndexState(Run, Index, Replaces);
    Index.SetObjCreated(true);
    Index.NeedCreate = false;
}

// A master index whose target namesake the run dropped on the way of another change and has not written again.
bool DroppedByRun(const TIdxData& M) {
    return !M.ObjCreated() && M.RefObj && M.RefObj->ObjDropped();
}

} // namespace

bool IndicesToRestore(TVarenta& Tool) {
    return AnyInMaster<TIdxData>(Tool, &TCustomObjs::Idx, DroppedByRun);
}

void CreateIndices(TVarenta& Tool) {
    WithRun(Tool, [](const TPhaseRun& run) {
        const bool restoreOnly = run.OnlyRestores(coIndex);
        TSection section(run, "/* Create Index... */");
        for (TIdxData* index : Each<TIdxData>(run.M.Idx)) {
            if (index->ObjCreated()) continue;
            // Also an index the run dropped from the target on the way of another change: it comes back as it is
            // in the master.
            const TIdxData* own = run.T.FindIndex(index->ObjName);
            if (own && !own->ObjDropped()) continue;
            if (restoreOnly && !own) continue;
            section.Open();
            WriteIndex(run, *index, own != nullptr);
        }
        section.Close();
    });
}

void AlterIndices(TVarenta& Tool) {
    WithRun(Tool, [](const TPhaseRun& run) {
        TSection section(run, "/* Alter Index (Drop, Create)... */");
        for (TIdxData* M : Each<TIdxData>(run.M.Idx)) {
            TIdxData* T = run.T.FindIndex(M->ObjName);
            // An index dropped earlier in the run was written again by "Create indices...".
            if (!T || T->ObjDropped() || M->ObjCreated()) continue;
            if (M->GetDefinition() != T->GetDefinition()) {
                section.Open();
                T->DropDependDef();
                M->CreateDependDef();
                // The drop took the description and the state with it.
                WriteIndexState(run, *M, true);
                continue;
            }
            if (M->Active != T->Active) {
                section.Open();
                run.Exec.Add(M->ActivitySQL(), stStatement, M->ObjName, dboIndex, odbAlter);
                T->Active = M->Active;
            }
            if (run.Describe() && M->Description != T->Description)
                run.Exec.AddDescription(M->Description, dboIndex, M->ObjName, {});
        }
        section.Close();
    });
}

} // namespace varenta
