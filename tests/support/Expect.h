// Small assertion helpers shared by the test programs.
#pragma once

#include <string>

namespace vtest {

// The Message of the exception of type E that f throws, or "<no exception>".
template <class E, class F> std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message;
    }
    return "<no exception>";
}

} // namespace vtest
