// External functions: the data model, the DECLARE text and what goes with a function that is dropped.
#include "engine/model/UdfData.h"

#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "engine/model/ViwData.h"
#include "engine/model/Walk.h"
#include "engine/script/SqlText.h"

namespace varenta {

namespace {

// The computed field an entry of a function's UseIn stands for, when it stands for a field.
TFldData* FieldUser(const TDependObj& Entry) {
    return dynamic_cast<TFldData*>(Entry.DependObj);
}

} // namespace

TUdfData::TUdfData(TCustomObjs* AObjs) : TDbObj(AObjs), Result(std::make_unique<TFldData>(AObjs)) {
    ObjType = otFunction;
    ImageIndex = 6;
}

TUdfData::~TUdfData() = default;

TFldData* TUdfData::AddArgument(const std::string& Name) {
    auto fld = std::make_unique<TFldData>(Objs);
    fld->ObjName = Name;
    Arguments.AddObject(Name, fld.get());
    return fld.release();
}

std::string TUdfData::GetDefinition() const {
    // Arguments carry no names in the declaration: each is its type and passing mode.
    std::string arguments;
    for (plat::Integer i = 0; i < Arguments.Count(); ++i) {
        if (i > 0) arguments += ",";
        if (const TFldData* arg = Argument(i)) arguments += arg->FieldDefinition();
    }
    std::string text = "DECLARE EXTERNAL FUNCTION " + FormatName(ObjName) + "\r\n" + arguments + "\r\n" + "RETURNS " +
                       Result->FieldDefinition();
    if (FreeIt) text += " FREE_IT";
    return text + "\r\n" + "ENTRY_POINT " + QuoteStr(EntryPoint) + " MODULE_NAME " + QuoteStr(ModuleName);
}

void TUdfData::DropDependants() {
    TDbObj::DropDependants();
    TObjs* target = Objs ? Objs->TargetObjs() : nullptr;
    TObjs* master = Objs ? Objs->MasterObjs() : nullptr;

    // A computed field cannot outlive the function it calls; the master's field of its name comes back later.
    auto dropComputed = [&](TFldData& F, TDependObj& Entry) {
        if (!F.IsComputed() || F.ObjDropped()) return;
        const bool wasToDrop = F.NeedDrop;
        F.DropDependDef();
        F.SetObjCreated(false);
        F.SetObjDropped(true);
        Entry.Pending = false;
        if (TFldData* own = master ? master->FindTableField(F.TblName, F.ObjName) : nullptr) {
            if (wasToDrop) own->NeedCreate = true;
            own->SetObjCreated(false);
            own->SetObjDropped(true);
        }
    };

    for (TDependObj* e : Entries(UseIn)) {
        if (!e->Pending || !e->DependObj) continue;
        if (TFldData* F = FieldUser(*e)) {
            if (TViwData* view = target ? target->FindView(F->TblName) : nullptr) {
                view->DropDependDef();
                e->Pending = false;
            }
            if (e->Pending) dropComputed(*F, *e);
            continue;
        }
        if (e->DependObj->ObjType == otTable && !e->FieldName.empty() && target)
            if (TFldData* F = target->FindTableField(e->DependObj->ObjName, e->FieldName)) dropComputed(*F, *e);
    }
}

void TUdfData::AfterDrop() {
    TDbObj::AfterDrop();
    TObjs* master = Objs ? Objs->MasterObjs() : nullptr;
    if (!master) return;
    for (TDependObj* e : Entries(UseIn)) {
        TFldData* F = FieldUser(*e);
        if (!F) continue;
        if (TViwData* view = master->FindView(F->TblName); view && view->NeedCreate) {
            view->CreateDependDef();
            view->NeedCreate = false;
        }
        if (!F->IsComputed()) continue;
        if (TFldData* own = master->FindTableField(F->TblName, F->ObjName);
            own && own->NeedCreate && !own->ObjCreated()) {
            own->CreateDependDef();
            own->NeedCreate = false;
            own->SetObjCreated(true);
        }
    }
}

} // namespace varenta
