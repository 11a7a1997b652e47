// The comparison control: a TVarenta engine behind IVarentaControl.
#pragma once

#include "EngineControl.h"
#include "engine/compare/Varenta.h"
#include "varentax_server.h"

namespace vx {

class TVarentaX : public TEngineControl<varentax::IVarentaControlImpl, varenta::TVarenta> {
public:
    TVarentaX();
};

class TVarentaXControl : public TktCustomControl {
public:
    using TktCustomControl::TktCustomControl;
    int BitmapID() const override { return 1; }
};

} // namespace vx
