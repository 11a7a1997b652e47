// Navigation over a cached dataset on a real database: record numbers, scroll and control events, the end-scroll
// timer, Locate, ExtLocate and Lookup, and the brackets they close on failure.
#include <gtest/gtest.h>

#include "tests/dataaccess/datasets/NavigationFixture.h"

using namespace varenta;
using vtest::NavigationTest;

namespace {

TEST_F(NavigationTest, FixtureHoldsTenThousandRows) {
    EXPECT_EQ(ServerInt("select count(*) from T10K"), 10000);
    EXPECT_EQ(ServerInt("select count(*) from T10K where NAME is null"), 10000 / 97);
    EXPECT_EQ(ServerInt("select count(*) from TEMPTY"), 0);
    DS1->Open();
    EXPECT_EQ(DS1->FieldByName("ID")->AsInteger(), 1);
}

} // namespace
