// Domains: the data model, the CREATE DOMAIN text and what goes before a domain is dropped or changed.
#include "engine/model/DmnData.h"

#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/ViwData.h"
#include "engine/model/Walk.h"

namespace varenta {

TDmnData::TDmnData(TCustomObjs* AObjs) : TDbObj(AObjs), FieldData(std::make_unique<TFldData>(AObjs)) {
    ObjType = otDomain;
    ImageIndex = 0;
}

TDmnData::~TDmnData() = default;

std::string TDmnData::Caption() const {
    return ObjName;
}

std::string TDmnData::GetDefinition() const {
    // The type with its attributes, without the descriptor's name: a reader may have given it the domain's.
    return "CREATE DOMAIN " + FormatName(ObjName) + " AS " + FieldData->FieldDefinition();
}

void TDmnData::DropDependants() {
    // A domain that goes for good takes the parameters typed by it along: their procedures take the master's
    // parameters first. A domain that only changes its type keeps them.
    TObjs* master = Objs ? Objs->MasterObjs() : nullptr;
    if (master && !master->FindDomain(ObjName))
        for (TDependObj* e : Entries(UseIn)) {
            auto* procedure = e->Pending ? dynamic_cast<TPrcData*>(e->DependObj) : nullptr;
            if (!procedure || procedure->ObjDropped() || !procedure->ParamsUseDomain(ObjName)) continue;
            procedure->TakeMasterParams();
            e->Pending = false;
        }
    TDbObj::DropDependants();
    TObjs* target = Objs ? Objs->TargetObjs() : nullptr;
    for (TDependObj* e : Entries(UseIn)) {
        if (!e->Pending || !e->DependObj) continue;
        if (e->DependObj->ObjType == otView) {
            e->DependObj->DropDependDef();
            e->Pending = false;
            continue;
        }
        // A table column typed by the domain: what stands on the column (indices, keys, computed fields, views)
        // must go before the domain changes under it.
        if (e->DependObj->ObjType == otTable && !e->FieldName.empty() && target)
            if (TFldData* field = target->FindTableField(e->DependObj->ObjName, e->FieldName)) field->DropDependants();
    }
}

void TDmnData::AfterDrop() {
    TDbObj::AfterDrop();
}

} // namespace varenta
