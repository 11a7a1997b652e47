// The structure holder: a TDBStructure engine behind IDBStructureControl; it has no events.
#pragma once

#include "EngineControl.h"
#include "engine/model/DBStructure.h"
#include "varentax_server.h"

namespace vx {

class TDBStructureX : public TEngineControl<varentax::IDBStructureControlImpl, varenta::TDBStructure> {
public:
    TDBStructureX();
};

class TDBStructureXControl : public TktCustomControl {
public:
    using TktCustomControl::TktCustomControl;
    int BitmapID() const override { return 2; }
};

} // namespace vx
