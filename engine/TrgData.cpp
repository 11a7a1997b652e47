// Triggers: the data model.
#include "engine/TrgData.h"

namespace varenta {

// Only the kind tag and the image differ here; the definition, drop, alter and source texts each
// pass straight to TDbObj.
TTrgData::TTrgData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otTrigger;
    ImageIndex = 5;
}

TTrgData::~TTrgData() = default;

std::string TTrgData::GetDefinition() const {
    return TDbObj::GetDefinition();
}
void TTrgData::DropDependDef() {
    TDbObj::DropDependDef();
}
void TTrgData::DropDependants() {
    TDbObj::DropDependants();
}
std::string TTrgData::GetDropSQL() const {
    return TDbObj::GetDropSQL();
}
std::string TTrgData::GetAlterSQL() const {
    return TDbObj::GetAlterSQL();
}
std::string TTrgData::GetSourceDefinition() const {
    return TDbObj::GetSourceDefinition();
}

} // namespace varenta
