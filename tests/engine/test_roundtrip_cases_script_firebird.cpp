// The creation script of every round-trip case's master model, run by isql-fb on a fresh database that its own
// CREATE DATABASE names, gives the schema of the database the master's DDL made.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/roundtrip/Cases.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/roundtrip/RoundTrip.h"

namespace vtest {
namespace {

class RoundTripCaseScript : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTripCaseScript, MastersCreationScriptGivesTheMastersSchema) {
    VTEST_REQUIRE_FIREBIRD();
    RoundTrip rt(CaseNamed(GetParam()));
    rt.CheckCreationScript();
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripCaseScript, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace vtest
