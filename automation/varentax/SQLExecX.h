// The script runner: a TIBSQLExec engine behind IIBSQLExecControl.
#pragma once

#include "ControlBases.h"

namespace vx {

class TIBSQLExecX : public TSQLExecX<varentax::IIBSQLExecControlImpl, varenta::TIBSQLExec> {
public:
    TIBSQLExecX();
};

class TIBSQLExecXControl : public TktCustomControl {
public:
    using TktCustomControl::TktCustomControl;
    int BitmapID() const override { return 7; }
};

} // namespace vx
