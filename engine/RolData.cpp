// Roles: the data model.
#include "engine/RolData.h"

namespace varenta {

TRolData::TRolData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otRole;
    ImageIndex = 9;
}

TRolData::~TRolData() = default;

std::string TRolData::GetDefinition() const {
    return TDbObj::GetDefinition();
}
// The create text is the definition from TDbObj; the role itself adds only its kind tag and image.
std::string TRolData::GetCreateSQL() const {
    return GetDefinition();
}

} // namespace varenta
