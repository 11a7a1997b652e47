// Generators: the data model.
#include "engine/GnrData.h"

namespace varenta {

// Only the kind tag and the image differ here; the definition and drop texts come from TDbObj
// unchanged.
TGnrData::TGnrData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otGenerator;
    ImageIndex = 3;
}

TGnrData::~TGnrData() = default;

std::string TGnrData::GetDefinition() const {
    return TDbObj::GetDefinition();
}
std::string TGnrData::GetDropSQL() const {
    return TDbObj::GetDropSQL();
}

} // namespace varenta
