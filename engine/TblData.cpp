// Tables: the data model and its field list.
#include "engine/TblData.h"

#include <memory>

namespace varenta {

TTblData::TTblData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otTable;
    ImageIndex = 1;
}

TTblData::~TTblData() = default;

TFldData* TTblData::FindField(const std::string& Name) const {
    const plat::Integer i = Fields.IndexOf(Name);
    return i < 0 ? nullptr : Field(i);
}

TFldData* TTblData::AddField(const std::string& Name) {
    auto fld = std::make_unique<TFldData>(Objs);
    fld->ObjName = Name;
    fld->TblName = ObjName;
    Fields.AddObject(Name, fld.get());
    return fld.release();
}

bool TTblData::ObjCreated() const {
    return TDbObj::ObjCreated();
}
std::string TTblData::GetDefinition() const {
    return TDbObj::GetDefinition();
}
void TTblData::CreateDependDef() {
    TDbObj::CreateDependDef();
}
void TTblData::CreateDependencies() {
    TDbObj::CreateDependencies();
}
void TTblData::AfterCreate() {
    TDbObj::AfterCreate();
}
std::string TTblData::GetCreateSQL() const {
    return GetDefinition();
}

} // namespace varenta
