// The round trip of every case: the update script the engine writes turns a copy of the target database into
// the master's schema and keeps the target's rows, with and without generated commits, keeping and trimming
// body lines.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/engine/roundtrip/Cases.h"
#include "tests/support/FirebirdSandbox.h"

namespace vtest {
namespace {

class RoundTripCaseUpdate : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTripCaseUpdate, TargetGetsTheMastersSchemaAndKeepsItsRowsInEveryVariant) {
    VTEST_REQUIRE_FIREBIRD();
    RoundTrip rt(CaseNamed(GetParam()));
    rt.Run();
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripCaseUpdate, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace vtest
