// A comparison tool linked to a master and a target structure, as the engine tests build it.
#pragma once

#include "engine/DBStructure.h"
#include "engine/Objs.h"
#include "engine/SQLExec.h"
#include "engine/Varenta.h"

namespace vtest {

// The structures are declared before the tool and unlinked first, so their notifications reach a whole tool.
struct ComparisonRig {
    varenta::TDBStructure master{nullptr};
    varenta::TDBStructure target{nullptr};
    varenta::TVarenta tool{nullptr};

    explicit ComparisonRig(varenta::TDatabaseType Type = varenta::dbInterBase) {
        tool.SetDBStructureMaster(&master);
        tool.SetDBStructureTarget(&target);
        tool.DatabaseType = Type;
        for (varenta::TObjs* objs : {&M(), &T()}) {
            objs->UserName = "SYSDBA";
            objs->Password.clear();
            objs->SqlDialect = 3;
        }
        M().DatabaseName = "/d/m.fdb";
        T().DatabaseName = "/d/t.fdb";
    }
    ~ComparisonRig() {
        tool.SetDBStructureMaster(nullptr);
        tool.SetDBStructureTarget(nullptr);
    }
    ComparisonRig(const ComparisonRig&) = delete;
    ComparisonRig& operator=(const ComparisonRig&) = delete;

    varenta::TObjs& M() { return *dynamic_cast<varenta::TObjs*>(master.Obj()); }
    varenta::TObjs& T() { return *dynamic_cast<varenta::TObjs*>(target.Obj()); }
    varenta::TCustomSQLExec& List() { return *tool.SQLExec(); }
};

} // namespace vtest
