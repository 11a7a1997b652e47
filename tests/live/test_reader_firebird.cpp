// The live reader's run on real databases: its links, its progress and log, and what a failed or stopped run
// leaves behind.
#include <gtest/gtest.h>

#include "tests/live/LiveFixture.h"
#include "tests/support/FirebirdSandbox.h"

using namespace varenta;

namespace {

TEST(LiveReader, FixtureReadSucceeds) {
    VTEST_REQUIRE_FIREBIRD();
    const vtest::LiveRead& read = vtest::Fb3CatalogueRead();
    EXPECT_TRUE(read.result);
    EXPECT_TRUE(read.errors.empty()) << read.errors.front();
}

} // namespace
