#include "Busy.h"

#include <algorithm>
#include <vector>

#include "kt/OleError.h"

namespace vx {

namespace {
// The controls live on their apartment's one thread: a plain counter is enough.
int depth = 0;
unsigned period = 0;
std::vector<IUnknown*>& Held() {
    static std::vector<IUnknown*> held;
    return held;
}
} // namespace

TBusy::TBusy() {
    if (depth++ == 0 && ++period == 0) period = 1;
}

TBusy::~TBusy() {
    if (--depth > 0) return;
    // Released one by one: a release may free a control whose destructor opens a TBusy of its own.
    std::vector<IUnknown*> held;
    held.swap(Held());
    for (IUnknown* p : held) p->Release();
}

bool LibraryBusy() {
    return depth > 0;
}

unsigned BusyPeriod() {
    return depth > 0 ? period : 0;
}

void RefuseWhenBusy() {
    if (depth > 0) throw kt::EOleError(E_FAIL, "Operation not allowed while the library is busy");
}

void HoldUntilIdle(IUnknown* Object) {
    if (!Object || depth == 0) return;
    // Once per object: an extraction fires an event per line.
    std::vector<IUnknown*>& held = Held();
    if (std::find(held.begin(), held.end(), Object) != held.end()) return;
    Object->AddRef();
    held.push_back(Object);
}

} // namespace vx
