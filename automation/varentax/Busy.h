// The library's busy state: engine code that fires events or pumps messages runs inside a TBusy, and members that
// free or replace engine objects refuse while one is open, so that a sink or the pump hook calling back cannot
// free what the running engine still uses.
#pragma once

#include "ktcom/ktcom.h"

namespace vx {

// Raises the library's busy depth for a scope. When the outermost one ends, the controls held meanwhile
// (HoldUntilIdle) are released.
class TBusy {
public:
    TBusy();
    ~TBusy();
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;
};

bool LibraryBusy();
// Counts the busy periods (an outermost TBusy each); 0 while idle. Something held in the current period need not
// be held again.
unsigned BusyPeriod();
// Throws "Operation not allowed while the library is busy" while a TBusy is open.
void RefuseWhenBusy();
// Keeps Object alive until the library is idle again (AddRef now, Release then; once however often asked); a
// no-op when idle. An event fired to one control while another's engine runs must not let the host free the first
// under it.
void HoldUntilIdle(IUnknown* Object);

} // namespace vx
