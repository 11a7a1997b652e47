// TStatement and the caption suffixes of the operations.
#include "engine/script/Statement.h"

namespace varenta {

const char* OperationSuffix(EDbOperation Operation) {
    switch (Operation) {
    case odbCreate:
        return ": create";
    case odbAlter:
        return ": alter";
    case odbDrop:
        return ": drop";
    case odbEmpty:
        return ": empty body";
    case odbRestore:
        return ": restore body";
    case odbUpdate:
        return ": update";
    case odbEmptyCreate:
        return ": create empty";
    case odbEmptyDrop:
        return ": empty before drop";
    case odbDescription:
        return ": description";
    case odbUnknown:
    case odbSet:
    case odbCommit:
    case odbComment:
        break;
    }
    return "";
}

TStatement::TStatement(TCustomSQLExec* AOwner) : Owner(AOwner) {}

TStatement::~TStatement() = default;

std::string TStatement::Caption() const {
    std::string result;
    // A field statement names its table whatever it does to the field.
    if (ObjType == dboField)
        result = TblName + " (" + ObjName + "): alter";
    else
        result = ObjName + OperationSuffix(Operation);
    if (result.empty() && Lines.Count() > 0) result = Lines[0];
    return result;
}

} // namespace varenta
