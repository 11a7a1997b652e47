// The comparison control: a TVarenta engine behind IVarentaControl.
#pragma once

#include "ControlBases.h"

namespace vx {

class TVarentaX : public TCustomVarentaX<varentax::IVarentaControlImpl> {
public:
    TVarentaX();
};

class TVarentaXControl : public TktCustomControl {
public:
    using TktCustomControl::TktCustomControl;
    int BitmapID() const override { return 1; }
};

} // namespace vx
