// The function-table slot of a virtual member function, for the tests of generated host headers. Itanium C++
// ABI: a pointer to a virtual member holds 1 + the byte offset of its slot, and no adjustment under single
// inheritance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kttest {

template <class F> int SlotOf(F member) {
    struct {
        std::uintptr_t Ptr;
        std::ptrdiff_t Adj;
    } rep;
    static_assert(sizeof(member) == sizeof(rep));
    std::memcpy(&rep, &member, sizeof rep);
    if ((rep.Ptr & 1) == 0 || rep.Adj != 0) return -1;
    return static_cast<int>((rep.Ptr - 1) / sizeof(void*));
}

} // namespace kttest
