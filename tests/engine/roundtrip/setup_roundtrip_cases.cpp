// Prepares every round-trip case once per ctest run: its master and target databases, built from its DDL, and
// what the checks read of them, in the folder the case programs copy from (PrepareCase).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/engine/roundtrip/Cases.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/roundtrip/RoundTrip.h"

namespace vtest {
namespace {

class RoundTripCasePrepared : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTripCasePrepared, DatabasesBuiltFromTheCaseDdl) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string folder = std::string(VARENTA_ROUNDTRIP_PREPARED_DIR) + "/" + GetParam();
    // What an earlier run left is never read: the key goes first and comes back last.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    PrepareCase(CaseNamed(GetParam()), folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripCasePrepared, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace vtest
