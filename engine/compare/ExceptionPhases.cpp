// The exception phases of the comparison run: exceptions the master lacks are dropped, new ones created and
// changed messages altered.
#include <string>

#include "engine/compare/Varenta.h"
#include "engine/compare/internal/PhaseRun.h"
#include "engine/compare/internal/Phases.h"
#include "engine/model/ExcData.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"

namespace varenta {

// Each target exception whose name the master's exception list lacks is dropped, under the given
// heading.
void DropExceptions(TVarenta& Tool) {
    WithRun(Tool, [](const TPhaseRun& run) { DropTargetOnly(run, run.T.Exc, run.M.Exc, "/* Drop Exception... */"); });
}

void CreateExceptions(TVarenta& Tool) {
    WithRun(Tool, [](const TPhaseRun& run) {
        // Only exceptions the target lacks by name are written, with the master's definition; the
        // description follows only when descriptions are written and it is not empty.
        CreateMasterOnly<TExcData>(run, run.M.Exc, run.T.Exc, "/* Create Exception... */", [&](TExcData& exc) {
            run.Exec.Add(exc.GetDefinition(), stStatement, exc.ObjName, dboException, odbCreate);
            if (run.Describe() && !exc.Description.empty())
                run.Exec.AddDescription(exc.Description, dboException, exc.ObjName, {});
        });
    });
}

void AlterExceptions(TVarenta& Tool) {
    WithRun(Tool, [](const TPhaseRun& run) {
        TSection section(run, "/* Alter Exception... */");
        for (TExcData* M : Each<TExcData>(run.M.Exc)) {
            TExcData* T = run.T.FindException(M->ObjName);
            // An exception only in the master is left to CreateExceptions; here only pairs found
            // by name are compared.
            if (!T) continue;
            // A changed definition is written as the master's alter statement, not as a drop and
            // create.
            if (M->GetDefinition() != T->GetDefinition()) {
                section.Open();
                run.Exec.Add(M->GetAlterSQL(), stStatement, M->ObjName, dboException, odbAlter);
            }
            // Checked apart from the definition, so a changed description alone still gets
            // written, and so does an emptied one.
            if (run.Describe() && M->Description != T->Description)
                run.Exec.AddDescription(M->Description, dboException, M->ObjName, {});
        }
        section.Close();
    });
}

} // namespace varenta
