// The reader base: its structure link and its events.
#include "engine/model/Extract.h"

#include "engine/base/ToolSettings.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DbObj.h"

namespace varenta {

using namespace plat;

TCustomExtract::TCustomExtract(TComponent* AOwner) : TComponent(AOwner) {}

const TPropList& TCustomExtract::PublishedProperties() const {
    using E = TCustomExtract;
    // Built once on first call and shared by every reader: the component's published list, plus
    // ScriptFileName read and written straight through the member.
    static const TPropList props = TPropList::Inherit(TComponent::PublishedProperties())
                                       .Str<E>("ScriptFileName", &E::ScriptFileName, &E::ScriptFileName);
    return props;
}

TCustomExtract::~TCustomExtract() {
    Destroying();
}

void TCustomExtract::SetDBStructure(TCustomDBStructure* Value) {
    TCustomDBStructure* old = FDBStructure;
    // Stored first: the old structure's detach and the new one's attach call back here and see it settled.
    FDBStructure = Value;
    if (old && old != Value) {
        if (old->Extract() == this) old->SetExtract(nullptr);
        // The free notification stays while the old structure still names this reader, so a later
        // free of it still clears the link.
        if (old->Extract() != this) RemoveFreeNotification(old);
    }
    if (Value) {
        FreeNotification(Value);
        // Only calls across when the structure does not already name this reader; with
        // FDBStructure already stored, the call back into this method finds old equal to Value and
        // skips the detach.
        if (Value->Extract() != this) Value->SetExtract(this);
    }
}

TToolSettings* TCustomExtract::Varenta() const {
    return FDBStructure ? FDBStructure->Varenta() : nullptr;
}

TCmpObjSetType TCustomExtract::CompareObjects() const {
    TToolSettings* tool = Varenta();
    // With no linked structure or tool, the result is the empty set, so no kinds are compared.
    return tool ? tool->CompareObjects : TCmpObjSetType{};
}

void TCustomExtract::ErrorMessage(const std::string& Text) {
    TToolSettings* tool = Varenta();
    if (OnErrorMessage)
        OnErrorMessage(this, Text);
    else if (tool && tool->OnErrorMessage)
        tool->OnErrorMessage(tool, Text);
    else
        ShowMsg(Text);
}

void TCustomExtract::ProgressUpdate(Integer Value, Integer MaxValue) {
    if (OnProgressUpdate) OnProgressUpdate(this, Value, MaxValue);
}

void TCustomExtract::LogNextLine(const std::string& Text) {
    if (OnLogNextLine) OnLogNextLine(this, Text);
}

void TCustomExtract::AddDependency(TDbObj* User, TDbObj* Used, const std::string& FieldName) {
    // Without a structure the link object passed on is null.
    varenta::AddDependency(User, Used, FieldName, FDBStructure ? FDBStructure->Obj() : nullptr);
}

void TCustomExtract::AddDependencyOnce(TDbObj* User, TDbObj* Used, const std::string& FieldName) {
    varenta::AddDependencyOnce(User, Used, FieldName, FDBStructure ? FDBStructure->Obj() : nullptr);
}

void TCustomExtract::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Clears the link when the linked structure is freed, so Varenta() and the dependency calls
    // then see no structure instead of a dangling one.
    if (Operation == opRemove && AComponent && AComponent == FDBStructure) FDBStructure = nullptr;
}

} // namespace varenta
