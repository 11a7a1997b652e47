// A module carrying whole every library an in-process server links (the platform, the engine, the parsers, the
// live reader, the data-access core, the automation framework where it is built): every object of them must link
// into a shared object, and none of their symbols may leave it.
#include "platform/text.h"

#ifdef VARENTA_WS_TYPELIB
#include "ktcom/typeinfo.h"

extern "C" __attribute__((visibility("default")))
const ktTypeLibDesc ktTypeLibrary{KT_TYPELIB_FORMAT, GUID_NULL, "ws", 1, 0, 0x409, 0, nullptr};
#endif

extern "C" __attribute__((visibility("default"))) int WsProbe() {
    return plat::SameText("probe", "PROBE") ? 1 : 0;
}
