// Every round-trip case's builders agree with the databases their DDL makes: field by field as the live reader
// would read them, and through the engine, which must create each model on an empty database with the schema of
// the database its DDL made.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/roundtrip/Cases.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/roundtrip/RoundTrip.h"

namespace vtest {
namespace {

class RoundTripCaseBuilders : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTripCaseBuilders, AgreeWithTheirDdl) {
    VTEST_REQUIRE_FIREBIRD();
    RoundTrip rt(CaseNamed(GetParam()));
    rt.CheckBuilderTables();
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripCaseBuilders, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

class RoundTripCaseCreate : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTripCaseCreate, EachModelCreatedOnAnEmptyDatabaseGivesItsDdlsSchema) {
    VTEST_REQUIRE_FIREBIRD();
    RoundTrip rt(CaseNamed(GetParam()));
    rt.CheckBuilders();
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripCaseCreate, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace vtest
