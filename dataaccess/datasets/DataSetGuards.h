// What the dataset's source files share: scope guards and reading and writing values in a record image.
#pragma once

#include <cstring>

#include "platform/base.h"
#include "platform/db/dataset.h"

namespace varenta {

// A value at any byte of a record image, which keeps no alignment.
namespace record {
template <class T> T Load(const void* P) {
    T v;
    std::memcpy(&v, P, sizeof v);
    return v;
}
template <class T> void Store(void* P, T V) {
    std::memcpy(P, &V, sizeof V);
}
} // namespace record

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
