// Table constraints: the data model.
#include "engine/CtrData.h"

#include "engine/Objs.h"
#include "engine/SQLExec.h"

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
void TCtrData::DropDependants() {
    // Only keys have users: the foreign keys that reference them go first. The base steps do not apply.
    if (Kind != ckPrimaryKey && Kind != ckUnique) return;
    if (DatabaseType() == dbInterBase) {
        TCustomSQLExec* exec = SQLExec();
        TObjs* target = Objs ? Objs->TargetObjs() : nullptr;
        if (exec && target) exec->AddConnect(target->DbConnectStr());
    }
    for (plat::Integer i = 0; i < UseIn.Count(); ++i) {
        auto* e = UseIn.ObjectAs<TDependObj>(i);
        auto* user = e ? dynamic_cast<TCtrData*>(e->DependObj) : nullptr;
        if (user && user != this && user->Kind == ckForeignKey) user->DropDependDef();
    }
}

void TCtrData::AfterDrop() {
    TDbObj::AfterDrop();
    if (Kind != ckForeignKey || !Objs) return;
    // A foreign key dropped on the way of another change is written again by the constraint phase: the master's
    // key of the same definition is marked dropped. Both lists are keyed by that definition.
    TObjs* master = Objs->MasterObjs();
    const plat::Integer own = Objs->Ctr.IndexOfObject(this);
    if (!master || own < 0) return;
    plat::Integer i = -1;
    if (!master->Ctr.Find(Objs->Ctr.Strings(own), i)) return;
    if (auto* key = master->Ctr.ObjectAs<TCtrData>(i); key && key != this) key->SetObjDropped(true);
}

void TCtrData::CreateDependencies() {
    // The constrained table and fields exist first; nothing else a constraint names is created for it.
    for (plat::Integer i = 0; i < UseOf.Count(); ++i) {
        auto* e = UseOf.ObjectAs<TDependObj>(i);
        TDbObj* used = e ? e->DependObj : nullptr;
        if (used && (used->ObjType == otTable || used->ObjType == otField)) used->CreateDependDef();
    }
}

std::string TCtrData::GetDropSQL() const {
    const std::string& name = ConstraintName.empty() ? GeneratedName : ConstraintName;
    if (name.empty()) return {};
    return "ALTER TABLE " + FormatName(TableName) + " DROP CONSTRAINT " + FormatName(name);
}

EDBObject TCtrData::DBObjectType() const {
    return DBObjectOfObjType(ObjType, Kind);
}

} // namespace varenta
