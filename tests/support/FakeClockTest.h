// A test fixture for timers and the pump: a fake clock installed and the host hooks emptied for each test, both
// put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "platform/hostui.h"
#include "platform/system.h"

namespace vtest {

class FakeClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedHooks_ = plat::GetHostHooks();
        plat::SetHostHooks({});
        plat::SetClock(&clock);
    }
    void TearDown() override {
        plat::SetClock(nullptr);
        plat::SetHostHooks(savedHooks_);
    }

    plat::TFakeClock clock{1000};

private:
    plat::THostHooks savedHooks_;
};

} // namespace vtest
