// FinalizeModule: what a module's destructor function calls before the host unloads it.
#include "platform/module.h"

#include "platform/base.h"

namespace plat {

namespace {
std::atomic<bool> g_finalized{false};
} // namespace

void FinalizeModule() {
    if (g_finalized.exchange(true)) return;
    FinalizeUnits();
    // Timers and hooks first: their callbacks' captures may still read the clock or the units while they go.
    detail::FreeHostUiState();
    detail::FreeRegistryState();
    detail::FreeSystemState();
    detail::FreeUnitRegistry();
}

bool ModuleFinalized() {
    return g_finalized.load();
}

} // namespace plat
