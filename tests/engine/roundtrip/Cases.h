// The round-trip cases of the engine tests: each cases/<case>.cpp registers its case here at start-up.
#pragma once

#include <string>
#include <vector>

#include "tests/support/roundtrip/RoundTrip.h"

namespace vtest {

// Every registered case, in registration order.
inline std::vector<RoundTripCase>& RoundTripCases() {
    static std::vector<RoundTripCase> cases;
    return cases;
}

// A static of this type in a case file adds the case before main runs.
struct RoundTripCaseRegistration {
    explicit RoundTripCaseRegistration(RoundTripCase c) { RoundTripCases().push_back(std::move(c)); }
};

} // namespace vtest
