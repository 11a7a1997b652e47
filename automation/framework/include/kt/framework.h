// What a server (and generated server bases) use of the framework.
#pragma once

#include "kt/ComObject.h"
#include "kt/ComPtr.h"
#include "kt/ComServer.h"
#include "kt/OleError.h"
#include "kt/OleText.h"
#include "kt/OleVariant.h"
#include "kt/SafeCall.h"
