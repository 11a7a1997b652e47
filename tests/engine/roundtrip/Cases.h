// The round-trip cases of the engine tests: each cases/<case>.cpp registers its case here at start-up.
#pragma once

#include <stdexcept>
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

// The names of the registered cases, for parameterised tests.
inline std::vector<std::string> CaseNames() {
    std::vector<std::string> names;
    for (const RoundTripCase& c : RoundTripCases()) names.push_back(c.name);
    return names;
}

inline const RoundTripCase& CaseNamed(const std::string& name) {
    for (const RoundTripCase& c : RoundTripCases())
        if (c.name == name) return c;
    throw std::runtime_error("no round-trip case " + name);
}

} // namespace vtest
