// The class library core: persistent objects and property tables, components, string lists, streams, handler lists.
#pragma once

#include "platform/component.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
