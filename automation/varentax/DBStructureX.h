// The structure holder: a TDBStructure engine behind IDBStructureControl; it has no events.
#pragma once

#include "ControlBases.h"

namespace vx {

class TDBStructureX : public TCustomDBStructureX<varentax::IDBStructureControlImpl, varenta::TDBStructure> {
public:
    TDBStructureX();

protected:
    varentax::ECompareRoleType GetCompareRole() override {
        return static_cast<varentax::ECompareRoleType>(Engine()->CompareRole());
    }
};

class TDBStructureXControl : public TktCustomControl {
public:
    using TktCustomControl::TktCustomControl;
    int BitmapID() const override { return 2; }
};

} // namespace vx
