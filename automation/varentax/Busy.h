// The library's busy state: raised while a member runs engine code that fires events or pumps messages, so that a
// host calling back from a sink or its pump hook cannot free the objects that code is working on.
#pragma once

namespace vx {

// Raises the busy depth for its scope.
class TBusy {
public:
    TBusy();
    ~TBusy();
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;
};

bool LibraryBusy();
// Throws "Operation not allowed while the library is busy" while some member runs engine code.
void RefuseWhenBusy();

} // namespace vx
