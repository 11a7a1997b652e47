// Definition texts of schema objects for the readers' keys and log lines.
#include "parsers/Definitions.h"

#include "engine/model/DbObj.h"

namespace varenta {

std::string DefinitionText(const TDbObj& Obj, bool Dialect1) {
    return Dialect1 ? Obj.GetDefinitionDialect1() : Obj.GetDefinition();
}

} // namespace varenta
