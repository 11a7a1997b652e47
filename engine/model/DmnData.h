// TDmnData, one domain: a named column type held as a field descriptor.
#pragma once

#include <memory>
#include <string>

#include "engine/model/DbObj.h"
#include "engine/model/FldData.h"

namespace varenta {

class TDmnData : public TDbObj {
public:
    explicit TDmnData(TCustomObjs* AObjs);
    ~TDmnData() override;

    // The domain's type and attributes (owned, never nil). Its ObjName stays empty, so that its definition is
    // the type and attributes alone.
    const std::unique_ptr<TFldData> FieldData;

    std::string Caption() const override;
    std::string GetDefinition() const override;
    void DropDependants() override;
    void AfterDrop() override;
};

} // namespace varenta
