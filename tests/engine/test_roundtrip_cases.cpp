// The round-trip cases without a database: each builder compared with a second build of itself writes nothing
// but the script header and the closing comment.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/engine/roundtrip/Cases.h"
#include "tests/support/roundtrip/Fingerprint.h"

namespace vtest {
namespace {

class RoundTripCaseTest : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTripCaseTest, ModelAgainstItselfWritesNoUpdate) {
    RoundTrip::CheckIdempotence(CaseNamed(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripCaseTest, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(RoundTripCases, EveryCaseHasItsDdl) {
    ASSERT_FALSE(RoundTripCases().empty());
    for (const RoundTripCase& c : RoundTripCases()) {
        EXPECT_NO_THROW(ReadTextFile(RoundTripCaseDir(c.name) + "/master.sql")) << c.name;
        EXPECT_NO_THROW(ReadTextFile(RoundTripCaseDir(c.name) + "/target.sql")) << c.name;
        EXPECT_TRUE(c.buildMaster && c.buildTarget) << c.name;
    }
}

} // namespace
} // namespace vtest
