// Grants: the data model.
#include "engine/GntData.h"

namespace varenta {

TGntData::TGntData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otGrant;
    ImageIndex = 15;
}

TGntData::~TGntData() = default;

std::string TGntData::GetDefinition() const {
    return TDbObj::GetDefinition();
}
std::string TGntData::GetDropSQL() const {
    return TDbObj::GetDropSQL();
}

} // namespace varenta
