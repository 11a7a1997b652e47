// TUdfData, one external function declared from a library module.
#pragma once

#include <memory>
#include <string>

#include "engine/model/DbObj.h"
#include "engine/model/FldData.h"
#include "platform/stringlist.h"

namespace varenta {

class TUdfData : public TDbObj {
public:
    explicit TUdfData(TCustomObjs* AObjs);
    ~TUdfData() override;

    // Argument name and TFldData (owned: type and passing mode), in order.
    plat::TStringList Arguments{true};
    // The return type (owned, never nil).
    const std::unique_ptr<TFldData> Result;
    // The entry-point name in the module and the module's name.
    std::string EntryPoint;
    std::string ModuleName;
    // FREE_IT is written after the return type.
    bool FreeIt = false;

    TFldData* Argument(plat::Integer Index) const { return Arguments.ObjectAs<TFldData>(Index); }
    // Appends a new argument (owned by the function) named Name.
    TFldData* AddArgument(const std::string& Name);

    std::string GetDefinition() const override;
    void DropDependants() override;
    void AfterDrop() override;
};

} // namespace varenta
