// The generator phases of the comparison run: new generators created, changed descriptions written, those the
// master lacks dropped once no code uses them.
#include <string>

#include "engine/compare/Varenta.h"
#include "engine/compare/internal/PhaseRun.h"
#include "engine/compare/internal/Phases.h"
#include "engine/model/GnrData.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"

namespace varenta {

void CreateGenerators(TVarenta& Tool) {
    WithRun(Tool, [](const TPhaseRun& run) {
        CreateMasterOnly<TGnrData>(run, run.M.Gnr, run.T.Gnr, "/* Create Generator... */", [&](TGnrData& gen) {
            run.Exec.Add(gen.GetCreateSQL(), stStatement, gen.ObjName, dboGenerator, odbCreate);
            if (run.Describe() && !gen.Description.empty())
                run.Exec.AddDescription(gen.Description, dboGenerator, gen.ObjName, {});
        });
        DescribeChanged(run, run.M.Gnr, run.T.Gnr, dboGenerator);
    });
}

void DropGenerators(TVarenta& Tool) {
    WithRun(Tool, [](const TPhaseRun& run) { DropTargetOnly(run, run.T.Gnr, run.M.Gnr, "/* Drop Generators... */"); });
}

} // namespace varenta
