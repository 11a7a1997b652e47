// Scope guards the dataset's operations share.
#pragma once

#include "platform/base.h"
#include "platform/db/dataset.h"

namespace varenta {

// Disables a dataset's controls for a scope and enables them again on every path. Enabling fires data events:
// a handler's exception there goes to the host, since a destructor must not throw.
class TControlsGuard {
public:
    explicit TControlsGuard(plat::TDataSet& DataSet) : FDataSet(DataSet) { FDataSet.DisableControls(); }
    ~TControlsGuard() {
        plat::CallHandled([this] { FDataSet.EnableControls(); });
    }
    TControlsGuard(const TControlsGuard&) = delete;
    TControlsGuard& operator=(const TControlsGuard&) = delete;

private:
    plat::TDataSet& FDataSet;
};

} // namespace varenta
