// The structure components: TCustomDBStructure and TDBStructure, which owns one collection.
#pragma once

#include <memory>

#include "engine/base/Types.h"
#include "platform/component.h"

namespace varenta {

class TCustomExtract;
class TCustomObjs;
class TToolSettings;

// One database structure in a comparison: its collection, the reader that fills it, the comparison tool and the
// other structure.
class TCustomDBStructure : public plat::TComponent {
public:
    explicit TCustomDBStructure(plat::TComponent* AOwner);
    ~TCustomDBStructure() override;

    virtual void Clear();

    TCustomObjs* Obj() const { return FObj; }
    TCustomExtract* Extract() const { return FExtract; }
    // Links the reader both ways; the tool takes the reader's database type.
    void SetExtract(TCustomExtract* Value);
    TToolSettings* Varenta() const { return FVarenta; }
    // Set by the comparison tool.
    void SetVarenta(TToolSettings* Value);
    TCustomDBStructure* LinkedDB() const { return FLinkedDB; }
    // Set by the comparison tool when it pairs its structures.
    void SetLinkedDB(TCustomDBStructure* Value);
    // The collection's role; crUnknownRole without one.
    ECompareRoleType CompareRole() const;

protected:
    void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override;
    // The collection, set by the descendant that owns it.
    void SetObj(TCustomObjs* Value) { FObj = Value; }

private:
    void relink(plat::TComponent* Old, plat::TComponent* New);

    TCustomObjs* FObj = nullptr;
    TCustomExtract* FExtract = nullptr;
    TToolSettings* FVarenta = nullptr;
    TCustomDBStructure* FLinkedDB = nullptr;
};

class TDBStructure : public TCustomDBStructure {
public:
    explicit TDBStructure(plat::TComponent* AOwner);
    ~TDBStructure() override;

private:
    std::unique_ptr<TCustomObjs> FOwnedObj;
};

} // namespace varenta
