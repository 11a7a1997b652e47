// Domains: the data model.
#include "engine/DmnData.h"

namespace varenta {

// The domain owns its field description, built in the same collection; the unique_ptr frees it
// together with the domain.
TDmnData::TDmnData(TCustomObjs* AObjs) : TDbObj(AObjs), FieldData(std::make_unique<TFldData>(AObjs)) {
    ObjType = otDomain;
    ImageIndex = 0;
}

TDmnData::~TDmnData() = default;

// The caption is the plain ObjName, without the FormatName treatment that the definition texts
// use.
std::string TDmnData::Caption() const {
    return ObjName;
}
std::string TDmnData::GetDefinition() const {
    return TDbObj::GetDefinition();
}
void TDmnData::DropDependants() {
    TDbObj::DropDependants();
}
void TDmnData::AfterDrop() {
    TDbObj::AfterDrop();
}

} // namespace varenta
