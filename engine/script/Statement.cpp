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

namespace {

// Whether Text has a line break other than CR LF, which the lines would give back as CR LF.
bool HasOtherBreak(const std::string& Text) {
    for (std::size_t at = Text.find_first_of("\r\n"); at != std::string::npos;
         at = Text.find_first_of("\r\n", at + 1)) {
        if (Text[at] == '\n') return true;
        if (at + 1 == Text.size() || Text[at + 1] != '\n') return true;
        ++at; // past the LF of this CR LF
    }
    return false;
}

} // namespace

void TStatement::SetText(const std::string& Text) {
    Lines.SetText(Text);
    // Kept only when needed: most texts break their lines with CR LF alone, and cost nothing more.
    if (!HasOtherBreak(Text)) {
        FSource.clear();
        return;
    }
    FSource = Text;
    if (!Lines.OnChange) Lines.OnChange = plat::TNotifyEvent(this, &TStatement::LinesChanged);
}

void TStatement::LinesChanged(plat::TObject*) {
    // Lines changed by hand are the statement from now on.
    FSource.clear();
}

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
