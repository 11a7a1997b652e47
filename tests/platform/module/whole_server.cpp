// A module carrying the platform, the engine and the parsers whole: every object of them must link into a
// shared object, and none of their symbols may leave it.
#include "platform/text.h"

extern "C" __attribute__((visibility("default"))) int WsProbe() {
    return plat::SameText("probe", "PROBE") ? 1 : 0;
}
