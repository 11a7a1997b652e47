// The library's exports: the four entry points serve the seven factories and the type library; the two settings
// outside the type library follow.
#include "Options.h"
#include "kt/ComServer.h"

KT_SERVER_EXPORTS()

// Calls nothing but the store: a host calls it from a signal handler, before or without the units' start.
extern "C" __attribute__((visibility("default"))) int VxSetStopProcessing(int on) {
    return vx::SetStopProcessing(on);
}

extern "C" __attribute__((visibility("default"))) int VxSetDefaultScriptDialect(int n) {
    return vx::SetDefaultScriptDialect(n);
}
