// Views: the data model, its columns and the recreate flag shared by both sides.
#include "engine/ViwData.h"

#include <memory>

namespace varenta {

TViwData::TViwData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otView;
    ImageIndex = 2;
}

TViwData::~TViwData() = default;

void TViwData::SetRecreate(bool Value) {
    FRecreate = Value;
    // Only the raw flag of the partner: setting it through SetRecreate would bounce back here.
    if (auto* other = dynamic_cast<TViwData*>(RefObj); other != nullptr && other != this && other->FRecreate != Value)
        other->FRecreate = Value;
}

TFldData* TViwData::FindColumn(const std::string& Name) const {
    const plat::Integer i = Columns.IndexOf(Name);
    return i < 0 ? nullptr : Column(i);
}

TFldData* TViwData::AddColumn(const std::string& Name) {
    auto fld = std::make_unique<TFldData>(Objs);
    fld->ObjName = Name;
    fld->TblName = ObjName;
    Columns.AddObject(Name, fld.get());
    return fld.release();
}

std::string TViwData::GetDefinition() const {
    return TDbObj::GetDefinition();
}
void TViwData::CreateDependDef() {
    TDbObj::CreateDependDef();
}
void TViwData::DropDependants() {
    TDbObj::DropDependants();
}
void TViwData::AfterDrop() {
    TDbObj::AfterDrop();
}
void TViwData::CreateDependencies() {
    TDbObj::CreateDependencies();
}
void TViwData::AfterCreate() {
    TDbObj::AfterCreate();
}
std::string TViwData::GetDropSQL() const {
    return TDbObj::GetDropSQL();
}

} // namespace varenta
