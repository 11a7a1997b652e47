// The tool's answer to SIGINT.
#include "host/Interrupt.h"

#include <csignal>

#include "engine/base/Types.h"

namespace varenta {

namespace {

volatile std::sig_atomic_t InterruptSeen = 0;

static_assert(decltype(StopProcessing)::is_always_lock_free, "the stop flag is set from a signal handler");

void OnInterrupt(int) {
    InterruptSeen = 1;
    StopProcessing.store(true);
}

} // namespace

void CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // The first SIGINT asks the loops to stop; a second one, for a step that does not look at the flag, kills.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() {
    return InterruptSeen != 0;
}

} // namespace varenta
