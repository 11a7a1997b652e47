// Filling parameters from other statements or datasets.
#include "dataaccess/core/statement/SQLObject.h"

#include "dataaccess/core/util/Strings.h"

namespace varenta {

// Each parameter of Target is looked up in every source by its name, with a four-character prefix
// removed when the name carries one.
void AssignSQLObjectParams(ISQLObject& Target, const std::vector<ISQLObject*>& Sources) {
    for (plat::Integer i = 0; i < Target.ParamCount(); ++i) {
        std::string name = Target.ParamName(i);
        bool old = false;
        // The prefix's four characters are dropped, so the bare name is what the sources' columns
        // and parameters are matched against.
        if (IsNewParamName(name)) {
            name.erase(0, 4);
        } else if (IsOldParamName(name)) {
            name.erase(0, 4);
            old = true;
        }
        // The loop never stops at a match, so each later source overwrites an earlier one. Null
        // entries are passed over.
        for (ISQLObject* source : Sources) {
            if (!source) continue;
            plat::Integer at = -1;
            // Within one source, a column wins over a parameter of the same name. Only a column
            // read takes the old flag.
            if (source->FieldExist(name, at)) {
                Target.SetParamValue(i, source->FieldValueByIndex(at, old));
            } else if (source->ParamExist(name, at)) {
                Target.SetParamValue(i, source->ParamValueByIndex(at));
            }
        }
    }
}

} // namespace varenta
