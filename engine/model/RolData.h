// TRolData, one role.
#pragma once

#include <string>

#include "engine/model/DbObj.h"

namespace varenta {

class TRolData : public TDbObj {
public:
    explicit TRolData(TCustomObjs* AObjs);
    ~TRolData() override;

    // The role's owner as read; may be empty.
    std::string OwnerName;

    std::string GetDefinition() const override;
    std::string GetCreateSQL() const override;
    std::string GetDropSQL() const override;
};

} // namespace varenta
