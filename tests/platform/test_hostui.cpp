// Host hooks, the exception path, the message pump, per-thread timers and the unit registry.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/hostui.h"
#include "platform/system.h"
#include "tests/support/FakeClockTest.h"

using namespace plat;

namespace {

// Installs a fake clock and empty hooks; puts back what was there and kills the timers a test left behind.
class HostUi : public vtest::FakeClockTest {
protected:
    void TearDown() override {
        for (TTimerId id : ids) KillTimer(id);
        FakeClockTest::TearDown();
    }
    TTimerId Set(Cardinal interval, std::function<void()> fn) {
        TTimerId id = SetTimer(interval, std::move(fn));
        ids.push_back(id);
        return id;
    }

    std::vector<TTimerId> ids;
};

// Raises from its destructor's cleanup step the way a connection does when a handler fails.
struct ThrowsOnCleanup {
    ~ThrowsOnCleanup() {
        CallHandled([] { throw EDatabaseError("connection lost"); });
        CallHandled([] { throw 42; });
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Exceptions and hooks

TEST_F(HostUi, ExceptionMessageOfForeignAndOwnExceptions) {
    EXPECT_EQ(ExceptionMessage(std::runtime_error("disk full")), "disk full");
    EConvertError e("first");
    e.Message = "changed";
    EXPECT_EQ(ExceptionMessage(e), "changed");
}

TEST_F(HostUi, CallHandledInDestructorReachesTheHookAndTheProgramGoesOn) {
    std::vector<std::string> seen;
    THostHooks h;
    h.HandleException = [&](const std::exception& e) { seen.push_back(ExceptionMessage(e)); };
    SetHostHooks(h);
    { ThrowsOnCleanup victim; }
    EXPECT_EQ(seen, (std::vector<std::string>{"connection lost", "Unknown exception"}));

    // A handler that fails itself is swallowed too: a destructor must not throw.
    h.HandleException = [](const std::exception&) { throw std::logic_error("handler broke"); };
    SetHostHooks(h);
    EXPECT_NO_THROW({ ThrowsOnCleanup again; });
}

TEST_F(HostUi, AbortShowsNothingOtherErrorsGoToTheMessageBox) {
    std::vector<std::string> boxes;
    THostHooks h;
    h.MessageBox = [&](const std::string& text) { boxes.push_back(text); };
    SetHostHooks(h);

    HandleException(EAbort());
    CallHandled([] { Abort(); });
    EXPECT_TRUE(boxes.empty());

    HandleException(EConvertError("'x' is not a valid integer value"));
    HandleException(std::out_of_range("vector"));
    EXPECT_EQ(boxes, (std::vector<std::string>{"'x' is not a valid integer value", "vector"}));

    // With an exception hook the box is not used, and the hook does not see an abort either.
    int hooked = 0;
    h.HandleException = [&](const std::exception&) { ++hooked; };
    SetHostHooks(h);
    HandleException(EAbort());
    HandleException(EOSError("System Error.  Code: 2.\r\nNo such file or directory", 2));
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(HostUi, MessageBoxWithoutHookWritesOneLineToStderr) {
    ::testing::internal::CaptureStderr();
    ShowMessageBox("Statement failed");
    HandleException(Exception("second"));
    HandleException(EAbort());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Statement failed\nsecond\n");

    std::string got;
    THostHooks h;
    h.MessageBox = [&](const std::string& text) { got = text; };
    SetHostHooks(h);
    ::testing::internal::CaptureStderr();
    ShowMessageBox("to the host");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(got, "to the host");
}

TEST_F(HostUi, LoginDialogCancelsWithoutHookAndPassesValuesThroughOne) {
    std::string user = "SYSDBA", password = "masterkey", role;
    EXPECT_FALSE(ShowLoginDialog("employee.fdb", user, password, role));
    EXPECT_EQ(user, "SYSDBA");
    EXPECT_EQ(password, "masterkey");

    std::string shown;
    THostHooks h;
    h.LoginDialog = [&](const std::string& db, std::string& u, std::string& p, std::string& r) {
        shown = db;
        u = "ALICE";
        p = "secret";
        r = "RDB$ADMIN";
        return true;
    };
    SetHostHooks(h);
    EXPECT_TRUE(ShowLoginDialog("employee.fdb", user, password, role));
    EXPECT_EQ(shown, "employee.fdb");
    EXPECT_EQ(user + "/" + password + "/" + role, "ALICE/secret/RDB$ADMIN");
}

TEST_F(HostUi, ScreenCursorTerminateProcsAndQuit) {
    std::vector<SmallInt> cursors;
    int quits = 0;
    THostHooks h;
    h.CursorChanged = [&](SmallInt c) { cursors.push_back(c); };
    h.Quit = [&] { ++quits; };
    SetHostHooks(h);

    SmallInt before = ScreenCursor();
    SetScreenCursor(crSQLWait);
    EXPECT_EQ(ScreenCursor(), crSQLWait);
    SetScreenCursor(before);
    EXPECT_EQ(cursors, (std::vector<SmallInt>{crSQLWait, before}));

    PostQuitMessage();
    EXPECT_EQ(quits, 1);
    SetHostHooks({});
    PostQuitMessage(); // no host loop to end: nothing happens
    EXPECT_EQ(quits, 1);

    // Procedures are process-wide and cannot be removed: added once, deciding by a flag this test owns.
    static bool agree = true;
    static std::vector<int> asked;
    static bool added = false;
    if (!added) {
        added = true;
        AddTerminateProc([] {
            asked.push_back(1);
            return true;
        });
        AddTerminateProc([] {
            asked.push_back(2);
            return agree;
        });
        AddTerminateProc([] {
            asked.push_back(3);
            return true;
        });
        AddTerminateProc({});
    }
    asked.clear();
    EXPECT_TRUE(CallTerminateProcs());
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
    asked.clear();
    agree = false;
    EXPECT_FALSE(CallTerminateProcs());
    EXPECT_EQ(asked, (std::vector<int>{1, 2}));
    agree = true;
}

TEST_F(HostUi, PumpRunsDueTimersThenTheHookWhichMayPumpAgain) {
    std::vector<std::string> log;
    int depth = 0;
    THostHooks h;
    h.ProcessMessages = [&] {
        log.push_back("hook" + std::to_string(depth));
        if (depth < 2) {
            ++depth;
            ProcessMessages();
            --depth;
        }
    };
    SetHostHooks(h);
    Set(10, [&] { log.push_back("timer"); });
    clock.Advance(10);
    ProcessMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"timer", "hook0", "hook1", "hook2"}));
}

// ---------------------------------------------------------------------------------------------------------
// Timers

TEST_F(HostUi, TimerFiresOncePerPumpWhenDueAndDoesNotReplayMissedPeriods) {
    int fired = 0;
    Set(100, [&] { ++fired; });
    struct Step {
        UInt64 advance;
        int pumps;
        int expected;
    };
    const Step steps[] = {
        {0, 1, 0},    // not due yet
        {99, 1, 0},   // one ms short
        {1, 3, 1},    // due: once, however often the pump runs
        {100, 1, 2},  // next period
        {1000, 0, 2}, // no pump, no timer
        {0, 2, 3},    // 1000 ms late: one call, not ten
        {99, 1, 3},   // re-armed from the late pump
        {1, 1, 4},    {350, 1, 5},
    };
    for (const Step& s : steps) {
        clock.Advance(s.advance);
        for (int i = 0; i < s.pumps; ++i) ProcessMessages();
        EXPECT_EQ(fired, s.expected) << "after advancing " << s.advance;
    }
}

TEST_F(HostUi, ShortTimerSetLaterIsNotHiddenBehindLongerOnes) {
    std::string log;
    Set(1000, [&] { log += 'L'; });
    TTimerId mid = Set(100, [&] { log += 'M'; });
    clock.Advance(100);
    ProcessMessages(); // M fires; the next is due at 200
    KillTimer(mid);
    Set(30, [&] { log += 'S'; });
    clock.Advance(30);
    ProcessMessages();
    clock.Advance(870);
    ProcessMessages();
    EXPECT_EQ(log, "MSLS");
}

TEST_F(HostUi, TimerFiresOnlyInTheThreadThatSetIt) {
    int fired = 0;
    TTimerId id = Set(100, [&] { ++fired; });
    clock.Advance(500);
    bool killedThere = true;
    Integer countThere = -1;
    std::thread other([&] {
        ProcessMessages();
        countThere = TimerCount();
        killedThere = KillTimer(id);
    });
    other.join();
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(countThere, 0);
    EXPECT_FALSE(killedThere);
    ProcessMessages();
    EXPECT_EQ(fired, 1);
}

TEST_F(HostUi, DueTimersRunInCreationOrderAndKilledOnesDoNot) {
    std::vector<int> order;
    TTimerId third = 0;
    // The first has the longest interval but was made first; it kills the third before its turn.
    Set(300, [&] {
        order.push_back(1);
        KillTimer(third);
    });
    Set(100, [&] { order.push_back(2); });
    third = Set(50, [&] { order.push_back(3); });
    Set(200, [&] { order.push_back(4); });
    clock.Advance(300);
    ProcessMessages();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(TimerCount(), 3);
}

TEST_F(HostUi, CallbackKillingItsOwnTimerEndsIt) {
    int fired = 0;
    TTimerId self = 0;
    self = Set(10, [&] {
        ++fired;
        EXPECT_TRUE(KillTimer(self));
        EXPECT_FALSE(KillTimer(self));
    });
    for (int i = 0; i < 5; ++i) {
        clock.Advance(10);
        ProcessMessages();
    }
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(TimerCount(), 0);
}

TEST_F(HostUi, CallbackSettingANewTimerSeesItRunFromTheNextPump) {
    std::vector<std::string> log;
    bool made = false;
    Set(100, [&] {
        log.push_back("parent");
        if (made) return;
        made = true;
        // Interval 0 is due at once, yet a timer made during a pump waits for the next one.
        Set(0, [&] { log.push_back("child"); });
    });
    clock.Advance(100);
    ProcessMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"parent"}));
    ProcessMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"parent", "child"}));
    clock.Advance(100);
    ProcessMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"parent", "child", "parent", "child"}));
}

TEST_F(HostUi, CallbackReenteringThePumpNeverRunsItselfInside) {
    int outer = 0, other = 0, nested = 0;
    bool inside = false;
    // Interval 0: due again at once, so only the running-flag keeps it out of its own nested pump.
    Set(0, [&] {
        ++outer;
        if (inside) ++nested;
        inside = true;
        ProcessMessages();
        inside = false;
    });
    Set(100, [&] { ++other; });
    clock.Advance(100);
    ProcessMessages();
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(nested, 0);
    // The other timer ran in the nested pump and was re-armed there, so the outer pass skips it.
    EXPECT_EQ(other, 1);
}

TEST_F(HostUi, CallbackWaitingInNestedPumpsSeesLaterTimersFire) {
    // A modal wait: the first timer pumps until the second, made after it and due as well, has run.
    bool done = false;
    int pumps = 0;
    Set(100, [&] {
        while (!done && pumps < 100) {
            ++pumps;
            ProcessMessages();
        }
    });
    Set(100, [&] { done = true; });
    clock.Advance(100);
    ProcessMessages();
    EXPECT_TRUE(done);
    EXPECT_EQ(pumps, 1);
}

TEST_F(HostUi, FailingCallbackGoesToHandleExceptionAndThePumpGoesOn) {
    std::vector<std::string> seen;
    THostHooks h;
    h.HandleException = [&](const std::exception& e) { seen.push_back(ExceptionMessage(e)); };
    SetHostHooks(h);
    int after = 0;
    Set(10, [] { throw EDatabaseError("lost connection"); });
    Set(10, [] { Abort(); });
    Set(10, [&] { ++after; });
    clock.Advance(10);
    ProcessMessages();
    EXPECT_EQ(seen, (std::vector<std::string>{"lost connection"}));
    EXPECT_EQ(after, 1);
    EXPECT_EQ(TimerCount(), 3);

    // A handler that lets the error out ends this pump, but the timers keep working.
    h.HandleException = [](const std::exception&) { throw std::runtime_error("host gave up"); };
    SetHostHooks(h);
    clock.Advance(10);
    EXPECT_THROW(ProcessMessages(), std::runtime_error);
    EXPECT_EQ(after, 1);
    SetHostHooks({});
    ::testing::internal::CaptureStderr();
    clock.Advance(10);
    ProcessMessages();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "lost connection\n");
    EXPECT_EQ(after, 2);
}

TEST_F(HostUi, TimerLimitAndRefusals) {
    EXPECT_EQ(SetTimer(10, {}), 0u);
    EXPECT_FALSE(KillTimer(0));
    EXPECT_FALSE(KillTimer(~TTimerId{0}));

    int fired = 0;
    for (Integer i = 0; i < MaxTimersPerThread; ++i) ASSERT_NE(Set(10, [&] { ++fired; }), 0u) << i;
    EXPECT_EQ(TimerCount(), MaxTimersPerThread);
    EXPECT_EQ(SetTimer(10, [] {}), 0u);

    // The limit is per thread: another thread still gets its own.
    TTimerId there = 0;
    std::thread other([&] {
        there = SetTimer(10, [] {});
        KillTimer(there);
    });
    other.join();
    EXPECT_NE(there, 0u);

    clock.Advance(10);
    ProcessMessages();
    EXPECT_EQ(fired, MaxTimersPerThread);

    ASSERT_TRUE(KillTimer(ids[5]));
    EXPECT_NE(Set(10, [] {}), 0u);
    EXPECT_EQ(SetTimer(10, [] {}), 0u);
}

// ---------------------------------------------------------------------------------------------------------
// Unit registry

// Runs in a child process: the test main has initialised the units of this one already.
TEST(UnitRegistry, InitializesByRankAscendingAndFinalizesDescendingOnce) {
    auto scenario = [] {
        FinalizeUnits();
        static std::string log;
        auto unit = [](const char* name) {
            return std::make_pair([name] { log += std::string("+") + name; },
                                  [name] { log += std::string("-") + name; });
        };
        auto [i60, f60] = unit("datasets");
        auto [i0, f0] = unit("platform");
        auto [i30, f30] = unit("core");
        RegisterUnit(60, "datasets", i60, f60);
        RegisterUnit(0, "platform", i0, f0);
        RegisterUnit(30, "core", i30, f30);
        RegisterUnit(40, "failing", {}, [] { throw Exception("fini failed"); });
        SetHostHooks({});
        InitializeUnits();
        InitializeUnits();
        FinalizeUnits();
        FinalizeUnits();
        std::fprintf(stderr, "[%s]", log.c_str());
        std::exit(log == "+platform+core+datasets-datasets-core-platform" ? 0 : 1);
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0),
                "fini failed\n\\[\\+platform\\+core\\+datasets-datasets-core-platform\\]");
}
