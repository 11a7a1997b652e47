// TExcData, one user-defined exception: a name and a message.
#pragma once

#include <string>

#include "engine/model/DbObj.h"

namespace varenta {

class TExcData : public TDbObj {
public:
    explicit TExcData(TCustomObjs* AObjs);
    ~TExcData() override;

    // The message text as written, without quotes.
    std::string Message;

    std::string GetDefinition() const override;
    std::string GetAlterSQL() const override;
};

} // namespace varenta
