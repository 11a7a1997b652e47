// Table constraints: the data model.
#include "engine/CtrData.h"

namespace varenta {

TCtrData::TCtrData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otConstraint;
    ImageIndex = -1;
}

TCtrData::~TCtrData() = default;

std::string TCtrData::Caption() const {
    if (!ConstraintName.empty()) return ConstraintName;
    if (!GeneratedName.empty()) return GeneratedName;
    return GetDefinition();
}

std::string TCtrData::GetDefinition() const {
    return TDbObj::GetDefinition();
}
// A constraint's own steps replace the generic ones of the base entirely.
void TCtrData::DropDependants() {}
void TCtrData::AfterDrop() {
    TDbObj::AfterDrop();
}
void TCtrData::CreateDependencies() {}
std::string TCtrData::GetDropSQL() const {
    return TDbObj::GetDropSQL();
}
EDBObject TCtrData::DBObjectType() const {
    return DBObjectOfObjType(ObjType, Kind);
}

} // namespace varenta
