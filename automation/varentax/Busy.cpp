#include "Busy.h"

#include "kt/OleError.h"

namespace vx {

namespace {
// Every member runs on the apartment's one thread (the frame refuses others), so a plain count will do.
int BusyDepth = 0;
} // namespace

TBusy::TBusy() {
    ++BusyDepth;
}

TBusy::~TBusy() {
    --BusyDepth;
}

bool LibraryBusy() {
    return BusyDepth > 0;
}

void RefuseWhenBusy() {
    if (LibraryBusy()) throw kt::EOleError(E_FAIL, "Operation not allowed while the library is busy");
}

} // namespace vx
