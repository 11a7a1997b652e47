// FinalizeModule: what a module's destructor function calls before the host unloads it.
#include "platform/module.h"

#include <type_traits>

#include "platform/base.h"

namespace plat {

namespace {
std::atomic<bool> g_finalized{false};
// Constant-initialised, so finalizers constructed during load, in any order of the files, find them ready.
std::mutex g_finalizerLock;
detail::TModuleFinalizer* g_finalizers = nullptr;
} // namespace

namespace detail {

static_assert(std::is_trivially_destructible_v<TModuleFinalizer>, "a finalizer must add nothing to run at exit");

TModuleFinalizer::TModuleFinalizer(int Rank, void (*Free)()) noexcept : rank_(Rank), free_(Free) {
    std::lock_guard<std::mutex> lock(g_finalizerLock);
    // Kept in running order: by rank, highest first, the latest of a rank before the earlier ones.
    TModuleFinalizer** at = &g_finalizers;
    while (*at && (*at)->rank_ > Rank) at = &(*at)->next_;
    next_ = *at;
    *at = this;
}

void RunModuleFinalizers() {
    TModuleFinalizer* list;
    {
        std::lock_guard<std::mutex> lock(g_finalizerLock);
        list = std::exchange(g_finalizers, nullptr);
    }
    for (TModuleFinalizer* f = list; f; f = f->next_)
        if (f->free_) CallHandled(f->free_);
}

} // namespace detail

void FinalizeModule() {
    if (g_finalized.exchange(true)) return;
    FinalizeUnits();
    // What the libraries above the platform keep process-wide: their units have ended, the platform still answers.
    detail::RunModuleFinalizers();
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
