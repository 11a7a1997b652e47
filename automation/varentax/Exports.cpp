// The library's exports: the four entry points serve the seven factories and the type library.
#include "kt/ComServer.h"

KT_SERVER_EXPORTS()
