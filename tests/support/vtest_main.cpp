// Test main: the platform units start before the tests and stop after them.
#include <gtest/gtest.h>

#include "platform/base.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    plat::InitializeUnits();
    int rc = RUN_ALL_TESTS();
    plat::FinalizeUnits();
    return rc;
}
