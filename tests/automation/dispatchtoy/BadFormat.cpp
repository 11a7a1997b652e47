// A module whose tables have a record version the runtime does not read: ktLoadTypeLib must refuse it.
#include "ktcom/typeinfo.h"

extern "C" {
__attribute__((visibility("default"))) extern const ktTypeLibDesc ktTypeLibrary;
}

const ktTypeLibDesc ktTypeLibrary = {KT_TYPELIB_FORMAT + 98,
                                     {0x5B1C1E3E, 0x1D4F, 0x4C61, {0x9A, 0x57, 0x3E, 0x0F, 0x7A, 0x21, 0x64, 0x90}},
                                     "LaterFormat",
                                     1,
                                     0,
                                     0x409,
                                     0,
                                     nullptr};
