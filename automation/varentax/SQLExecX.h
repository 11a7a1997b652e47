// The script runner: a TIBSQLExec engine behind IIBSQLExecControl.
#pragma once

#include "EngineControl.h"
#include "live/IBSQLExec.h"
#include "varentax_server.h"

namespace vx {

class TIBSQLExecX : public TEngineControl<varentax::IIBSQLExecControlImpl, varenta::TIBSQLExec> {
public:
    TIBSQLExecX();
};

class TIBSQLExecXControl : public TktCustomControl {
public:
    using TktCustomControl::TktCustomControl;
    int BitmapID() const override { return 7; }
};

} // namespace vx
