// Stored procedures: the data model and its parameter lists.
#include "engine/PrcData.h"

#include <memory>

namespace varenta {

TPrcData::TPrcData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otProcedure;
    ImageIndex = 4;
}

TPrcData::~TPrcData() = default;

// Shared by both parameter lists: the new field takes the procedure's ObjName at this moment as
// PrcName, so the procedure should be named before parameters are added.
TFldData* TPrcData::addParam(plat::TStringList& List, const std::string& Name) {
    auto fld = std::make_unique<TFldData>(Objs);
    fld->ObjName = Name;
    fld->PrcName = ObjName;
    List.AddObject(Name, fld.get());
    // The pointer returned is the one the list holds, so the caller fills in the parameter in
    // place; release comes only after AddObject has succeeded.
    return fld.release();
}

TFldData* TPrcData::AddInParam(const std::string& Name) {
    return addParam(InParams, Name);
}
TFldData* TPrcData::AddOutParam(const std::string& Name) {
    return addParam(OutParams, Name);
}

// Both lists are emptied together, so the input and output parameters never come from different
// reads.
void TPrcData::ClearParams() {
    InParams.Clear();
    OutParams.Clear();
}

std::string TPrcData::GetDefinition() const {
    return TDbObj::GetDefinition();
}
void TPrcData::DropDependants() {
    TDbObj::DropDependants();
}
void TPrcData::CreateDependencies() {
    TDbObj::CreateDependencies();
}
// The create statement is the definition text itself, so any change to GetDefinition changes the
// create script as well.
std::string TPrcData::GetCreateSQL() const {
    return GetDefinition();
}
std::string TPrcData::GetDropSQL() const {
    return TDbObj::GetDropSQL();
}
std::string TPrcData::GetAlterSQL() const {
    return TDbObj::GetAlterSQL();
}

} // namespace varenta
