// Tables: the data model, its field list and the CREATE text.
#include "engine/model/TblData.h"

#include <memory>

#include "engine/base/ToolSettings.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TrgData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "engine/script/Statement.h"
#include "platform/text.h"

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

std::string TTblData::KindText() const {
    if (!GlobalTemporary) return "TABLE";
    return OnCommit == ocPreserveRows ? "GLOBAL TEMPORARY TABLE ON COMMIT PRESERVE ROWS"
                                      : "GLOBAL TEMPORARY TABLE ON COMMIT DELETE ROWS";
}

bool TTblData::ObjCreated() const {
    return TDbObj::ObjCreated();
}
std::string TTblData::GetDefinition() const {
    std::string text;
    if (DatabaseType() == dbSQLAnywhere) {
        text = std::string("CREATE") + (GlobalTemporary ? " GLOBAL TEMPORARY" : "") + " TABLE " + ObjName;
    } else {
        const bool temporary = GlobalTemporary && DatabaseType() == dbInterBase;
        text = std::string(temporary ? "CREATE GLOBAL TEMPORARY TABLE " : "CREATE TABLE ") + FormatName(ObjName);
        if (!ExternalFile.empty()) text += "\r\nEXTERNAL FILE " + QuoteStr(ExternalFile) + "\r\n";
    }

    text += "(";
    bool written = false;
    for (plat::Integer i = 0; i < FieldCount(); ++i) {
        const TFldData* fld = Field(i);
        // Deferred computed fields are added after the table, once what they use exists.
        if (!fld || (DeferComputed && fld->IsComputed())) continue;
        if (written) text += ",\r\n";
        text += fld->GetDefinition();
        written = true;
    }
    text += ")";

    if (DatabaseType() == dbSQLAnywhere) {
        if (OnCommit == ocDeleteRows) text += " ON COMMIT DELETE ROWS";
        if (OnCommit == ocPreserveRows) text += " ON COMMIT PRESERVE ROWS";
    } else if (GlobalTemporary && DatabaseType() == dbInterBase) {
        // Written even where it is the default, so that the kind reads off the statement.
        text += OnCommit == ocPreserveRows ? " ON COMMIT PRESERVE ROWS" : " ON COMMIT DELETE ROWS";
    }
    return text;
}
void TTblData::CreateDependDef() {
    TObjs* target = Objs ? Objs->TargetObjs() : nullptr;
    if (target && target->FindTable(ObjName)) SetObjCreated(true);

    TCustomSQLExec* exec = SQLExec();
    if (ObjCreated()) {
        // The table stands: what is left are computed fields, each once everything it uses exists.
        if (DeferComputed) return;
        for (plat::Integer i = 0; i < FieldCount(); ++i) {
            TFldData* fld = Field(i);
            if (fld && fld->IsComputed() && !fld->ObjCreated() && !fld->UseOfActive()) fld->CreateDependDef();
        }
        return;
    }

    CreateDependencies();
    // What the table's computed fields use could have led back to the table itself.
    if (ObjCreated()) return;
    if (exec) {
        exec->Add(GetCreateSQL(), stStatement, ObjName, dboTable, odbCreate);
        exec->AddComment(plat::sLineBreak);
    }
    SetObjCreated(true);
    AfterCreate();
}

void TTblData::CreateDependencies() {
    // The CREATE text holds the fields; deferred computed fields are added later.
    for (plat::Integer i = 0; i < FieldCount(); ++i) {
        TFldData* fld = Field(i);
        if (!fld) continue;
        if (!fld->IsComputed() || !DeferComputed) fld->SetObjCreated(true);
        if (fld->IsComputed()) fld->CreateDependencies();
    }
}
void TTblData::AfterCreate() {
    TDbObj::AfterCreate();
}
std::string TTblData::GetCreateSQL() const {
    return GetDefinition();
}

void TTblData::MarkPartsDropped() {
    for (plat::Integer i = 0; i < FieldCount(); ++i)
        if (TFldData* fld = Field(i)) fld->SetObjDropped(true);
}

bool TTblData::KeptByMaster() const {
    TObjs* master = Objs ? Objs->MasterObjs() : nullptr;
    return master && master->FindTable(ObjName);
}

std::optional<TDataAtStake> TTblData::DataAtStake(const TObjs& /*Target*/, TDataCounter* Counter) const {
    TDataAtStake stake{"table " + ObjName, "row", std::nullopt, false};
    if (Counter) stake.Count = Counter->RowCount(ObjName);
    return stake;
}

bool TTblData::OwnsColumn(const TDbObj& Field) const {
    return plat::SameText(Field.OwnTable(), ObjName);
}

bool TTblData::TypesParametersOf(const TPrcData& Procedure) const {
    return Procedure.ParamsUseColumn(ObjName, {});
}

void TTblData::DropDependants() {
    if (TObjs* target = Objs ? Objs->TargetObjs() : nullptr) {
        // Copies: a drop may run other steps, and the relation's lists must not change under the walk.
        for (TDbObj* trigger : target->TriggersOn(ObjName))
            if (!trigger->ObjDropped()) trigger->DropDependDef();
        for (TDbObj* index : target->IndicesOn(ObjName)) index->DropDependDef();
    }
    TDbObj::DropDependants();
}

} // namespace varenta
