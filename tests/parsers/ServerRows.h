// The server's body dependencies against a parsed structure: each row of RDB$DEPENDENCIES whose dependent is a
// view, a user trigger or a procedure must be an entry of that dependent's UseOf.
#pragma once

#include <string>
#include <vector>

#include "engine/model/DbObj.h"
#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TrgData.h"
#include "engine/model/ViwData.h"
#include "tests/support/roundtrip/Dependencies.h"

namespace vtest {

// The rows whose dependent is a view, a user trigger or a procedure and whose depended-on object is a table, view,
// procedure, exception, index or generator, each matched with an entry of the parsed dependent's UseOf; the rows
// that match none, as "dependent -> depended-on[.field]".
inline std::vector<std::string> UnmatchedServerRows(varenta::TObjs& Objs, const std::vector<DependencyRow>& Rows) {
    using namespace varenta;
    std::vector<std::string> unmatched;
    for (const DependencyRow& row : Rows) {
        if (row.dependentType != 1 && row.dependentType != 2 && row.dependentType != 5) continue;
        if (!row.foreignKey.empty() || row.dependent.rfind("CHECK_", 0) == 0) continue;
        if (row.dependedOn.rfind("RDB$", 0) == 0 || row.dependent.rfind("RDB$", 0) == 0) continue;
        switch (row.dependedOnType) {
        case 0:
        case 1:
        case 5:
        case 7:
        case 10:
        case 14:
            break;
        default:
            continue;
        }
        TDbObj* dependent = row.dependentType == 1   ? static_cast<TDbObj*>(Objs.FindView(row.dependent))
                            : row.dependentType == 2 ? static_cast<TDbObj*>(Objs.FindTrigger(row.dependent))
                                                     : static_cast<TDbObj*>(Objs.FindProcedure(row.dependent));
        bool found = false;
        for (plat::Integer i = 0; dependent && i < dependent->UseOf.Count() && !found; ++i) {
            auto* entry = dynamic_cast<const TDependObj*>(dependent->UseOf.Objects(i));
            const TDbObj* used = entry ? entry->DependObj : nullptr;
            if (!used) continue;
            if (row.field.empty()) {
                found = used->ObjName == row.dependedOn;
            } else if (auto* field = dynamic_cast<const TFldData*>(used); field && field->PrcName.empty()) {
                found = field->ObjName == row.field && field->TblName == row.dependedOn;
            } else {
                found = used->ObjName == row.dependedOn && entry->FieldName == row.field;
            }
        }
        if (!found)
            unmatched.push_back(row.dependent + " -> " + row.dependedOn + (row.field.empty() ? "" : "." + row.field));
    }
    return unmatched;
}

} // namespace vtest
