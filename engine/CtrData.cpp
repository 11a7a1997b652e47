// Table constraints: the data model.
#include "engine/CtrData.h"

#include "engine/Objs.h"
#include "engine/SQLExec.h"
#include "engine/SqlText.h"
#include "engine/Varenta.h"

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

namespace {

const char* ActionWord(plat::Byte Action) {
    switch (Action) {
    case faCascade:
        return "CASCADE";
    case faSetDefault:
        return "SET DEFAULT";
    case faSetNull:
        return "SET NULL";
    default:
        return "";
    }
}

} // namespace

std::string TCtrData::FieldList(const plat::TStringList& Fields) const {
    std::string text;
    for (plat::Integer i = 0; i < Fields.Count(); ++i) {
        if (i > 0) text += ",";
        text += FormatName(Fields.Strings(i));
    }
    return text;
}

std::string TCtrData::GetDefinition() const {
    std::string text = "ALTER TABLE " + FormatName(TableName) + " ADD ";
    if (!ConstraintName.empty()) text += "CONSTRAINT " + FormatName(ConstraintName) + " ";
    const std::string index = IndexClause.empty() ? std::string() : " " + IndexClause;
    switch (Kind) {
    case ckPrimaryKey:
        return text + "PRIMARY KEY (" + FieldList(KeyFields) + ")" + index;
    case ckUnique:
        return text + "UNIQUE (" + FieldList(KeyFields) + ")" + index;
    case ckCheck:
        return text + "CHECK" + CheckText;
    default:
        break;
    }
    text += "FOREIGN KEY (" + FieldList(KeyFields) + ") REFERENCES " + FormatName(RefTableName);
    if (RefFields.Count() > 0) text += "(" + FieldList(RefFields) + ")";
    // Servers of on-disk structure 8 know no referential actions.
    const plat::Integer ods = Objs ? Objs->TargetODSVersion() : 0;
    if (ods <= 0 || ods >= 9) {
        if (OnUpdate != faNone) text += std::string(" ON UPDATE ") + ActionWord(OnUpdate);
        if (OnDelete != faNone) text += std::string(" ON DELETE ") + ActionWord(OnDelete);
    }
    text += index;
    if (CheckOnCommit) text += " CHECK ON COMMIT";
    return text;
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
    // Whatever made the run drop this constraint, the master's constraint of the same definition (its partner
    // by key) is marked dropped, so that "Create constraints..." writes it again; a constraint the master lacks
    // has no partner and stays dropped.
    if (RefObj) {
        RefObj->SetObjDropped(true);
        return;
    }
    // Not paired by a comparison run (a step run on its own): found by this constraint's key, which is its
    // dialect-1 text unless the text changed since it was added.
    TObjs* master = Objs ? Objs->MasterObjs() : nullptr;
    if (!master || master == Objs) return;
    const std::string text = GetDefinitionDialect1();
    plat::Integer own = -1;
    const bool keyed = Objs->Ctr.Find(text, own) && Objs->Ctr.Objects(own) == this;
    if (!keyed) own = Objs->Ctr.IndexOfObject(this);
    plat::Integer i = -1;
    if (own < 0 || !master->Ctr.Find(Objs->Ctr.Strings(own), i)) return;
    if (auto* key = master->Ctr.ObjectAs<TCtrData>(i); key && key != this) key->SetObjDropped(true);
}

void TCtrData::DropDependDef() {
    if (!ObjDropped() && ConstraintName.empty() && GeneratedName.empty()) {
        // Without any name there is no DROP CONSTRAINT to write: say so instead of writing an empty statement.
        WarnNotDropped(AddDropComment());
        return;
    }
    TDbObj::DropDependDef();
}

TStatement* TCtrData::AddDropComment() const {
    TCustomSQLExec* exec = SQLExec();
    return exec ? exec->AddComment("/* Drop: " + CommentSafe(GetDefinition()) + "*/") : nullptr;
}

void TCtrData::WarnNotDropped(TStatement* Comment) const {
    if (TCustomVarenta* tool = Varenta())
        tool->WrnScript().AddObject("Unnamed constraint not dropped: " + GetDefinition(), Comment);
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
