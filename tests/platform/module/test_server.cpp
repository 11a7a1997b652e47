// A module that a host loads and unloads, on its own copy of the platform: its entry points use the process-wide
// and per-thread state of the platform (units, hooks, message boxes, the pump, timers, the loader's last error,
// the clock, random numbers, termination procedures), and its destructor function lets all of it go.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base.h"
#include "platform/hostui.h"
#include "platform/module.h"
#include "platform/system.h"

#define TM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<int> g_messages{0};
std::atomic<int> g_timerRuns{0};
std::atomic<int> g_unitInits{0};
std::atomic<plat::TTimerId> g_lastTimer{0};

// Destroyed by the C++ runtime after the destructor function has finalised the module: what it calls must find
// nothing and keep nothing.
struct LateUser {
    ~LateUser() {
        plat::KillTimer(g_lastTimer.load());
        // Hooks that outlived FinalizeModule would be a leak; the test sees the abort.
        if (plat::GetHostHooks().MessageBox) std::abort();
    }
} g_lateUser;

__attribute__((destructor)) void Unload() {
    plat::FinalizeModule();
    plat::FinalizeModule();
}

} // namespace

// Everything once on the calling thread; a timer stays alive. 0 when each step behaved, else the number of the
// first that did not.
TM_EXPORT int TmUse() {
    plat::InitializeUnits();
    static std::once_flag once;
    std::call_once(once, [] {
        plat::RegisterUnit(
            90, "test server", [] { g_unitInits.fetch_add(1); }, [] {});
        plat::THostHooks hooks;
        // Owns heap memory (the capture), so that a hook store left behind shows as a leak.
        std::string prefix(64, 'm');
        hooks.MessageBox = [prefix](const std::string&) { g_messages.fetch_add(1); };
        hooks.ProcessMessages = [prefix] {};
        plat::SetHostHooks(hooks);
        plat::AddTerminateProc([prefix] { return !prefix.empty(); });
    });
    if (g_unitInits.load() != 1) return 1;
    int before = g_messages.load();
    plat::ShowMessageBox("to the hook");
    if (g_messages.load() != before + 1) return 2;
    std::string payload(100, 't');
    plat::TTimerId id = plat::SetTimer(3600 * 1000, [payload] { g_timerRuns.fetch_add(1); });
    if (id == 0) return 3;
    g_lastTimer.store(id);
    plat::ProcessMessages();
    if (plat::LoadLibrary("/nonexistent-folder/libnothing-here.so") != nullptr) return 4;
    if (plat::LastLoaderError().empty()) return 5;
    plat::GetTickCount();
    int r = plat::Random(10);
    if (r < 0 || r >= 10) return 6;
    if (!plat::CallTerminateProcs()) return 7;
    return 0;
}

TM_EXPORT int TmMessages() {
    return g_messages.load();
}

TM_EXPORT int TmTimerCount() {
    return plat::TimerCount();
}

// A timer due at once, and the pump: the number of timer runs so far.
TM_EXPORT int TmPumpTimer() {
    plat::SetTimer(0, [] { g_timerRuns.fetch_add(1); });
    plat::ProcessMessages();
    return g_timerRuns.load();
}

// The module's own file name, copied into Buffer; its length, or -1 when it does not fit.
TM_EXPORT int TmFileName(char* Buffer, int Size) {
    std::string name = plat::ModuleFileName(reinterpret_cast<const void*>(&TmFileName));
    if (static_cast<int>(name.size()) >= Size) return -1;
    std::memcpy(Buffer, name.c_str(), name.size() + 1);
    return static_cast<int>(name.size());
}
