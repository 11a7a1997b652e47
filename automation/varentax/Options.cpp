/*
 * Keeps the default dialect in a file-local atomic and the stop flag in the engines'
 * StopProcessing; both setters reject bad values unchanged.
 */
#include "Options.h"

#include <atomic>

#include "engine/base/Types.h"

namespace vx {

namespace {
std::atomic<int> defaultDialect{0};
}

int SetStopProcessing(int On) {
    if (On != 0 && On != 1) return -1;
    varenta::StopProcessing.store(On == 1);
    return 0;
}

int SetDefaultScriptDialect(int N) {
    if (N < 0 || N > 3) return -1;
    defaultDialect.store(N);
    return 0;
}

int DefaultScriptDialect() {
    return defaultDialect.load();
}

} // namespace vx
