// The structure components and their links.
#include "engine/model/DBStructure.h"

#include "engine/base/ToolSettings.h"
#include "engine/model/Extract.h"
#include "engine/model/Objs.h"

namespace varenta {

using namespace plat;

TCustomDBStructure::TCustomDBStructure(TComponent* AOwner) : TComponent(AOwner) {}

// Has no effect of its own; the owning descendant supplies the collection through SetObj.
TCustomDBStructure::~TCustomDBStructure() {
    // Both destructors here call Destroying(), so the component is marked as going away before any
    // link is undone.
    Destroying();
    if (FLinkedDB && FLinkedDB != this) {
        // The partner's back link is cleared only when it still points here, so that a partner
        // paired elsewhere keeps its own link.
        if (FLinkedDB->LinkedDB() == this) FLinkedDB->FLinkedDB = nullptr;
        // The partner's collection must not keep pointing at ours once it is gone.
        if (FObj && FLinkedDB->Obj() && FLinkedDB->Obj()->LinkedObjs == FObj) FLinkedDB->Obj()->LinkedObjs = nullptr;
    }
    // The reader and the tool drop their links through free notification.
}

void TCustomDBStructure::Clear() {
    if (FObj) FObj->Clear();
}

// The old reader's back link is cleared before relink runs. relink keeps a notification while the
// reader still points here, so the other order would leave the old reader registered.
void TCustomDBStructure::SetExtract(TCustomExtract* Value) {
    TCustomExtract* old = FExtract;
    FExtract = Value;
    if (old && old != Value && old->DBStructure() == this) old->SetDBStructure(nullptr);
    relink(old, Value);
    if (Value) {
        if (Value->DBStructure() != this) Value->SetDBStructure(this);
        if (FVarenta) FVarenta->DatabaseType = Value->DatabaseType;
    }
}

void TCustomDBStructure::SetVarenta(TToolSettings* Value) {
    TToolSettings* old = FVarenta;
    FVarenta = Value;
    relink(old, Value);
}

void TCustomDBStructure::SetLinkedDB(TCustomDBStructure* Value) {
    TCustomDBStructure* old = FLinkedDB;
    FLinkedDB = Value;
    relink(old, Value);
}

ECompareRoleType TCustomDBStructure::CompareRole() const {
    return FObj ? FObj->CompareRole : crUnknownRole;
}

// The new component is always registered. The old one is unregistered only when no field or back
// link here still needs it: a reader that is also the linked structure keeps its notification.
void TCustomDBStructure::relink(TComponent* Old, TComponent* New) {
    if (New && New != this) FreeNotification(New);
    if (!Old || Old == New || Old == this) return;
    if (Old == FExtract || Old == FVarenta || Old == FLinkedDB) return;
    // One notification serves both directions of a pair: keep it while the partner still points at us.
    if (auto* e = dynamic_cast<TCustomExtract*>(Old); e && e->DBStructure() == this) return;
    if (auto* v = dynamic_cast<TToolSettings*>(Old);
        v && (v->DBStructureMaster() == this || v->DBStructureTarget() == this))
        return;
    if (auto* s = dynamic_cast<TCustomDBStructure*>(Old); s && s->LinkedDB() == this) return;
    RemoveFreeNotification(Old);
}

// Each field is tested on its own, because one component may fill several of them.
void TCustomDBStructure::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove || !AComponent) return;
    if (AComponent == FExtract) FExtract = nullptr;
    if (AComponent == FVarenta) FVarenta = nullptr;
    if (AComponent == FLinkedDB) FLinkedDB = nullptr;
}

TDBStructure::TDBStructure(TComponent* AOwner) : TCustomDBStructure(AOwner), FOwnedObj(std::make_unique<TObjs>()) {
    FOwnedObj->Owner = this;
    SetObj(FOwnedObj.get());
}

TDBStructure::~TDBStructure() {
    Destroying();
    TCustomDBStructure* partner = LinkedDB();
    if (partner && partner != this && partner->Obj() && partner->Obj()->LinkedObjs == FOwnedObj.get())
        partner->Obj()->LinkedObjs = nullptr;
    // The collection pointer is cleared before the collection is freed, so the base destructor
    // that runs next skips the LinkedObjs step for the freed collection.
    SetObj(nullptr);
    FOwnedObj.reset();
}

} // namespace varenta
