// Exceptions: the data model.
#include "engine/ExcData.h"

namespace varenta {

// Only the kind tag and the image differ here; the definition and ALTER texts pass straight to
// TDbObj.
TExcData::TExcData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otException;
    ImageIndex = 7;
}

TExcData::~TExcData() = default;

std::string TExcData::GetDefinition() const {
    return TDbObj::GetDefinition();
}
std::string TExcData::GetAlterSQL() const {
    return TDbObj::GetAlterSQL();
}

} // namespace varenta
