// The tool's answer to SIGINT.
#include "host/Interrupt.h"

#include <atomic>
#include <csignal>

namespace varenta {

namespace {

std::atomic<bool> InterruptSeen{false};
std::atomic<TStopSetter> StopSetter{nullptr};

static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");
static_assert(std::atomic<TStopSetter>::is_always_lock_free, "the setter is read from a signal handler");

void OnInterrupt(int) {
    if (const TStopSetter stop = StopSetter.load()) stop(1);
    InterruptSeen.store(true);
}

} // namespace

void SetStopSetter(TStopSetter Setter) {
    StopSetter.store(Setter);
}

void CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // The first SIGINT asks the loops to stop; a second one, for a step that does not look at the flag, kills.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() {
    return InterruptSeen.load();
}

} // namespace varenta
