// TGnrData, one generator (sequence).
#pragma once

#include <string>

#include "engine/model/DbObj.h"
#include "platform/base.h"

namespace varenta {

class TGnrData : public TDbObj {
public:
    explicit TGnrData(TCustomObjs* AObjs);
    ~TGnrData() override;

    // The current value as read. Information only: the comparison neither compares nor writes it.
    plat::Int64 Value = 0;

    std::string GetDefinition() const override;
    std::string GetDropSQL() const override;
    bool KeptByMaster() const override;
    void DropDependants() override;
};

} // namespace varenta
