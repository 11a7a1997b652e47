// External functions: the data model, its arguments and its result.
#include "engine/UdfData.h"

namespace varenta {

// The function owns its result description, built in the same collection and freed together with
// the function; the arguments are kept in the Arguments list instead.
TUdfData::TUdfData(TCustomObjs* AObjs) : TDbObj(AObjs), Result(std::make_unique<TFldData>(AObjs)) {
    ObjType = otFunction;
    ImageIndex = 6;
}

TUdfData::~TUdfData() = default;

// Arguments get only a name, with no owner name set, and keep the order of the AddArgument calls.
TFldData* TUdfData::AddArgument(const std::string& Name) {
    auto fld = std::make_unique<TFldData>(Objs);
    fld->ObjName = Name;
    Arguments.AddObject(Name, fld.get());
    return fld.release();
}

std::string TUdfData::GetDefinition() const {
    return TDbObj::GetDefinition();
}
void TUdfData::DropDependants() {
    TDbObj::DropDependants();
}
void TUdfData::AfterDrop() {
    TDbObj::AfterDrop();
}

} // namespace varenta
