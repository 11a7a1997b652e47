// Clock, threads, locks, random numbers, the FPU control word, library loading, files and paths.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "platform/system.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

using namespace plat;

namespace {

// ---------------------------------------------------------------------------------------------------------
// Clock

class FakeClockInstalled : public ::testing::Test {
protected:
    // SetUp installs the fixture's fake clock, so GetTickCount and GetTickCount64 read it for the
    // whole test. TearDown passes nullptr, which the Clock test below shows brings back the system
    // clock, so later tests don't see the fake.
    void SetUp() override { SetClock(&clock); }
    void TearDown() override { SetClock(nullptr); }
    TFakeClock clock;
};

TEST_F(FakeClockInstalled, TickDifferencesAreRightAcrossThe32BitWrap) {
    // Starting 10 ticks below 2^32 and then advancing 25 puts the 64-bit count at 2^32 + 15. The
    // 32-bit Cardinal value therefore drops from 2^32 - 10 to 15.
    clock.Set((UInt64{1} << 32) - 10);
    Cardinal t0 = GetTickCount();
    UInt64 t0_64 = GetTickCount64();
    clock.Advance(25);
    Cardinal t1 = GetTickCount();
    EXPECT_LT(t1, t0); // wrapped
    // Unsigned subtraction wraps modulo 2^32: 15 - (2^32 - 10) gives 25. Differences of 32-bit
    // ticks stay right as long as the interval is shorter than 2^32 ticks.
    EXPECT_EQ(static_cast<Cardinal>(t1 - t0), 25u);
    EXPECT_EQ(GetTickCount64() - t0_64, 25u);
    EXPECT_EQ(GetTickCount64(), (UInt64{1} << 32) + 15);
}

// Four threads each advance the clock 10000 times. The total of 40000 holds only if Advance loses
// no concurrent increment.
TEST_F(FakeClockInstalled, AdvancesFromSeveralThreadsAddUp) {
    clock.Set(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 10000; ++i) clock.Advance(1);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(GetTickCount64(), 40000u);
}

TEST_F(FakeClockInstalled, SleepIsRealAndLeavesTheFakeClockAlone) {
    clock.Set(500);
    // The elapsed time is measured with std::chrono::steady_clock because the installed fake clock
    // does not move while the test sleeps.
    auto start = std::chrono::steady_clock::now();
    Sleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    // Sleep waits in real time and leaves the fake clock untouched, so it still reads 500.
    EXPECT_EQ(GetTickCount64(), 500u);
}

TEST(Clock, SystemClockIsBackAfterUninstallingAndNeverGoesBack) {
    // The constructor argument is the fake clock's starting tick count.
    TFakeClock fake(7);
    SetClock(&fake);
    EXPECT_EQ(GetTickCount64(), 7u);
    SetClock(nullptr);
    UInt64 a = GetTickCount64();
    Sleep(2);
    UInt64 b = GetTickCount64();
    // Only monotonicity is checked, b >= a, because the real clock's absolute value is unknown.
    EXPECT_GE(b, a);
    // After uninstalling, CurrentClock must not refer to the fake clock, which goes out of scope
    // when the test ends.
    EXPECT_NE(&CurrentClock(), &fake);
}

// ---------------------------------------------------------------------------------------------------------
// Threads

// Runs until terminated; reports through objects that outlive it.
class LoopThread : public TThread {
public:
    // The flag tells TThread whether to create the thread suspended. state_ is a reference so the
    // test can read progress even after the thread object is deleted.
    LoopThread(bool suspended, std::atomic<int>& state) : TThread(suspended), state_(state) {}

protected:
    // state_ goes from 0 to 1 when Execute begins and from 1 to 2 just before it returns, which
    // tells "never ran", "running" and "finished" apart. ReturnValue 7 is what WaitFor reports.
    void Execute() override {
        state_ = 1;
        while (!Terminated()) Sleep(1);
        state_ = 2;
        ReturnValue = 7;
    }

private:
    std::atomic<int>& state_;
};

class FailingThread : public TThread {
public:
    // The thread is always created suspended, so the body runs only after Start.
    explicit FailingThread(std::function<void()> body) : TThread(true), body_(std::move(body)) {}
    // Terminating and waiting here matters because derived members are destroyed before the
    // TThread base destructor runs. Without it, body_ could be destroyed while Execute is still
    // using it.
    ~FailingThread() override {
        Terminate();
        WaitFor();
    }

protected:
    // Whatever body_ throws leaves Execute. The exception test shows it is recorded in
    // FatalException and not rethrown by WaitFor.
    void Execute() override { body_(); }

private:
    std::function<void()> body_;
};

class SelfFreeingThread : public TThread {
public:
    SelfFreeingThread(std::promise<void>& destroyed, std::atomic<bool>& ran)
        : TThread(true), destroyed_(destroyed), ran_(ran) {
        // With FreeOnTerminate the thread deletes itself after Execute returns. The test never
        // deletes it and learns of the destruction only through the promise.
        FreeOnTerminate = true;
    }
    // Fulfilling the promise in the destructor signals that self-deletion happened. The promise
    // must outlive the thread, which the test ensures by waiting on its future.
    ~SelfFreeingThread() override { destroyed_.set_value(); }

protected:
    void Execute() override { ran_ = true; }

private:
    std::promise<void>& destroyed_;
    std::atomic<bool>& ran_;
};

// Polls with Sleep(1) up to 10000 times, then checks with ASSERT_EQ. Because this is a void
// helper, a failed ASSERT returns only from the helper, and the calling test carries on.
void WaitForState(const std::atomic<int>& state, int wanted) {
    for (int i = 0; i < 10000 && state != wanted; ++i) Sleep(1);
    ASSERT_EQ(state, wanted);
}

TEST(Thread, CreatedSuspendedWaitsForStartThenRunsUntilTerminated) {
    std::atomic<int> state{0};
    // std::ref passes state as a reference through NewThread's forwarding to the LoopThread
    // constructor.
    std::unique_ptr<LoopThread> t(NewThread<LoopThread>(true, std::ref(state)));
    // The pause gives a thread that was started by mistake time to set state to 1 before the
    // check.
    Sleep(5);
    EXPECT_EQ(state, 0);
    EXPECT_FALSE(t->Started());
    t->Start();
    t->Start(); // a second start changes nothing
    WaitForState(state, 1);
    EXPECT_FALSE(t->Finished());
    t->Terminate();
    // Terminate only sets the flag that Execute polls. WaitFor blocks until Execute returns and
    // then yields its ReturnValue.
    EXPECT_EQ(t->WaitFor(), 7);
    EXPECT_EQ(state, 2);
    EXPECT_TRUE(t->Finished());
    // An empty FatalException means Execute returned normally.
    EXPECT_EQ(t->FatalException(), "");
    EXPECT_EQ(t->WaitFor(), 7); // waiting again returns at once
}

TEST(Thread, DestroyingARunningThreadTerminatesAndWaitsForIt) {
    std::atomic<int> state{0};
    auto* t = NewThread<LoopThread>(false, std::ref(state));
    WaitForState(state, 1);
    // Deleting the thread must terminate it and join it. Otherwise Execute would never leave its
    // loop, and state would stay 1.
    delete t;
    EXPECT_EQ(state, 2);
}

TEST(Thread, DeletingASuspendedThreadRunsItOnceTerminated) {
    std::atomic<int> state{0};
    // Deleting a thread that was created suspended still runs it: state reaches 2, so Execute ran
    // and left its loop at once.
    delete NewThread<LoopThread>(true, std::ref(state));
    EXPECT_EQ(state, 2);
    state = 0;
    std::unique_ptr<LoopThread> owned(NewThread<LoopThread>(true, std::ref(state)));
    // reset deletes the thread in the same way as delete, with the same result.
    owned.reset();
    EXPECT_EQ(state, 2);
}

TEST(Thread, ThreadNeverStartedAndNotDeletedRunsNothing) {
    std::atomic<int> state{0};
    { LoopThread onStack(true, state); }
    EXPECT_EQ(state, 0);
}

TEST(Thread, ExceptionLeavingExecuteEndsInFatalException) {
    struct Case {
        std::function<void()> body;
        const char* message;
    };
    // The cases cover a library error type, a std::exception, a thrown int and a normal return,
    // each with the message it must leave in FatalException.
    const Case cases[] = {
        {[] { throw EDatabaseError("connection lost"); }, "connection lost"},
        {[] { throw std::runtime_error("bad_alloc-ish"); }, "bad_alloc-ish"},
        {[] { throw 3; }, "Unknown exception"},
        {[] {}, ""},
    };
    for (const Case& c : cases) {
        // A fresh thread is made for each case, and its destructor terminates and joins it before
        // the next iteration.
        FailingThread t(c.body);
        t.Start();
        // WaitFor must not rethrow the captured exception.
        EXPECT_NO_THROW(t.WaitFor());
        EXPECT_EQ(t.FatalException(), c.message);
        EXPECT_TRUE(t.Finished());
    }
}

TEST(Thread, WaitingForItselfRaisesInsteadOfHanging) {
    TThread* self = nullptr;
    // self is captured by reference and set before Start, so the body calls WaitFor on its own
    // thread from inside Execute.
    FailingThread t([&] { self->WaitFor(); });
    self = &t;
    t.Start();
    t.WaitFor();
    // The self-wait is raised as an exception and recorded like any other that leaves Execute, so
    // the outer WaitFor returns instead of deadlocking.
    EXPECT_EQ(t.FatalException(), "A thread cannot wait for itself");
}

TEST(Thread, FreeOnTerminateThreadDeletesItself) {
    std::promise<void> destroyed;
    std::atomic<bool> ran{false};
    auto done = destroyed.get_future();
    // The pointer is not kept because the thread deletes itself.
    NewThread<SelfFreeingThread>(std::ref(destroyed), std::ref(ran))->Start();
    // The 30-second limit turns a self-deletion that never happens into a failure instead of a
    // hang.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(ran);
}

TEST(CriticalSection, IsRecursiveForItsOwnerAndExcludesOthers) {
    TCriticalSection cs;
    cs.Enter();
    // A TryEnter by the owner succeeds and raises the hold count to two, so two Leave calls are
    // needed.
    ASSERT_TRUE(cs.TryEnter()); // same thread again
    // The probe runs on a new std::thread because the owner's own TryEnter always succeeds. A
    // successful probe leaves at once, so it never keeps the section held.
    auto tryOther = [&] {
        bool got = false;
        std::thread([&] {
            got = cs.TryEnter();
            if (got) cs.Leave();
        }).join();
        return got;
    };
    EXPECT_FALSE(tryOther());
    cs.Leave();
    EXPECT_FALSE(tryOther()); // still held once
    cs.Leave();
    EXPECT_TRUE(tryOther());

    // TLock releases on scope exit, also when the scope is left by an exception.
    try {
        // Two nested TLocks on one section rely on recursion. Unwinding the exception releases
        // both, so the probe afterwards succeeds.
        TLock outer(cs);
        TLock inner(cs);
        throw Exception("leave");
    } catch (const Exception&) {
    }
    EXPECT_TRUE(tryOther());
}

TEST(CriticalSection, SerialisesIncrements) {
    TCriticalSection cs;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                TLock lock(cs);
                // counter is a plain long, so it reaches 80000 only if TLock excludes every other
                // thread for each increment.
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
}

TEST(RandomNumbers, StayInRangeAndCoverIt) {
    // Calling Randomize twice must be harmless.
    Randomize();
    Randomize();
    // A range of 0, a negative range and a range of 1 all give 0. Otherwise Random(n) returns a
    // value in [0, n).
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);
    EXPECT_EQ(Random(1), 0);
    std::set<Integer> seen;
    std::vector<std::thread> threads;
    std::mutex m;
    bool inRange = true;
    // The mutex guards only the shared set and flag, so Random itself is called from four threads
    // at once, 4000 times in all.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                Integer r = Random(10);
                std::lock_guard<std::mutex> lock(m);
                inRange = inRange && r >= 0 && r < 10;
                seen.insert(r);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(inRange);
    // Missing any of the 10 values in 4000 uniform draws is vanishingly unlikely, so a gap points
    // to a skewed generator.
    EXPECT_EQ(seen.size(), 10u);
    // A range of 0x7FFFFFFF must still give a non-negative result.
    Integer big = Random(0x7FFFFFFF);
    EXPECT_GE(big, 0);
}

// ---------------------------------------------------------------------------------------------------------
// FPU control word

// Restores the start-up state even when an expectation fails half-way.
class Fpu : public ::testing::Test {
protected:
    // Without this reset, later tests in the process would run with whatever precision or rounding
    // a failed test left behind.
    void TearDown() override { ResetFPUControlWord(); }
};

TEST_F(Fpu, ResetRestoresTheStartUpControlWord) {
#if defined(__x86_64__)
    // Default8087CW is the start-up value that ResetFPUControlWord restores.
    EXPECT_EQ(Default8087CW(), 0x037F);
    EXPECT_EQ(Get8087CW(), Default8087CW());

    // Double precision is real: 1 + 2^-63 rounds to 1 in x87 arithmetic.
    Set8087CW(0x027F);
    EXPECT_EQ(Get8087CW(), 0x027F);
    // volatile forces each addition to happen at run time, under the current control word, instead
    // of being folded by the compiler.
    volatile long double one = 1.0L, tiny = LDBL_EPSILON;
    volatile long double sum = one + tiny;
    EXPECT_EQ(sum, one);

    ResetFPUControlWord();
    EXPECT_EQ(Get8087CW(), 0x037F);
    sum = one + tiny;
    // At extended precision the sum keeps LDBL_EPSILON, so it exceeds one.
    EXPECT_GT(sum, one);

    // 0x007F also clears bit 9. SetFPUExtendedPrecision sets both bits again and keeps the low
    // byte 0x7F, giving 0x037F.
    Set8087CW(0x007F);
    SetFPUExtendedPrecision();
    EXPECT_EQ(Get8087CW(), 0x037F);
#else
    // On other architectures Get8087CW still reports 0x037F.
    EXPECT_EQ(Get8087CW(), 0x037F);
#endif
}

#if defined(__x86_64__)
TEST_F(Fpu, ResetRestoresSseControlBitsAndKeepsStickyFlags) {
    // start is written back at the end, so MXCSR leaves the test as it came in.
    const unsigned start = _mm_getcsr();
    // A library that unmasks divide-by-zero, rounds toward zero and flushes denormals.
    _mm_setcsr((start & ~(_MM_MASK_DIV_ZERO | _MM_ROUND_MASK)) | _MM_ROUND_TOWARD_ZERO | _MM_FLUSH_ZERO_ON);
    // Setting the inexact flag by hand marks an exception as already raised.
    _mm_setcsr(_mm_getcsr() | _MM_EXCEPT_INEXACT);
    ResetFPUControlWord();
    const unsigned now = _mm_getcsr();
    // Bits 6 and up (mask 0xFFC0) are the MXCSR control bits, and they must match start. Bits 0 to
    // 5 are the sticky exception flags, which the reset keeps.
    EXPECT_EQ(now & 0xFFC0u, start & 0xFFC0u);
    EXPECT_TRUE(now & _MM_EXCEPT_INEXACT);
    _mm_setcsr(start);
}
#endif

// ---------------------------------------------------------------------------------------------------------
// Libraries

TEST(Library, LoadsTheClientLibraryAndFindsItsEntries) {
    void* h = LoadLibrary("libfbclient.so.2");
    // LastLoaderError explains the failure when the client library cannot be loaded.
    ASSERT_NE(h, nullptr) << LastLoaderError();
    EXPECT_NE(GetProcAddress(h, "isc_attach_database"), nullptr);
    EXPECT_EQ(GetProcAddress(h, "no_such_entry"), nullptr);
    // A missing symbol gives nullptr and leaves a loader error that names it.
    EXPECT_NE(LastLoaderError().find("no_such_entry"), std::string::npos) << LastLoaderError();

    // The pointer is callable: the client reports its own major version.
    using VersionFn = int (*)();
    // GetProcAddress returns a void pointer, which must be cast to the function's type before the
    // entry can be called.
    auto major = reinterpret_cast<VersionFn>(GetProcAddress(h, "isc_get_client_major_version"));
    ASSERT_NE(major, nullptr);
    EXPECT_GE(major(), 3);

    // ModuleFileName maps an address inside a loaded module back to that module's file path.
    std::string module = ModuleFileName(GetProcAddress(h, "isc_attach_database"));
    EXPECT_EQ(ExtractFileName(module), "libfbclient.so.2") << module;
    EXPECT_TRUE(FileExists(module)) << module;

    // Loaded twice: one handle counted twice, still usable after the first release.
    void* again = LoadLibrary("libfbclient.so.2");
    // Loading the same library again returns the same handle. Each load needs its own FreeLibrary,
    // and the symbols stay usable until the last one.
    EXPECT_EQ(again, h);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_NE(GetProcAddress(h, "isc_attach_database"), nullptr);
    EXPECT_TRUE(FreeLibrary(h));
}

TEST(Library, MissingLibraryIsNullAndTheErrorNamesIt) {
    EXPECT_EQ(LoadLibrary("libnosuch.so.9"), nullptr);
    EXPECT_NE(LastLoaderError().find("libnosuch.so.9"), std::string::npos) << LastLoaderError();
    EXPECT_EQ(GetProcAddress(nullptr, "isc_attach_database"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

// The address of this function lies inside the executable, so ModuleFileName must map it to the
// program itself.
int FunctionInThisProgram() {
    return 1;
}

TEST(Library, ExeNameIsThisTestProgram) {
    std::string exe = ApplicationExeName();
    // canonical resolves relative parts and symlinks in argv[0], so ApplicationExeName must return
    // the absolute real path.
    EXPECT_EQ(exe, std::filesystem::canonical(program_invocation_name).string());
    EXPECT_EQ(ExtractFileName(exe), "platform_system");
    EXPECT_EQ(ModuleFileName(reinterpret_cast<const void*>(&FunctionInThisProgram)), exe);
    // A null address belongs to no module and gives an empty string.
    EXPECT_EQ(ModuleFileName(nullptr), "");
}

// ---------------------------------------------------------------------------------------------------------
// Files and paths

TEST(Paths, SplitAndChangeExtension) {
    struct Case {
        const char* name;
        const char* path;
        const char* file;
        const char* ext;
        const char* changed; // ChangeFileExt(name, ".sql")
    };
    // The extension starts at the last dot of the file-name part, so "arch.tar.gz" gives ".gz". A
    // leading dot counts, a trailing dot alone is ".", and a name with no file part gets ".sql"
    // added after the slash. Non-ASCII bytes are plain bytes.
    const Case cases[] = {
        {"a/b/c.txt", "a/b/", "c.txt", ".txt", "a/b/c.sql"},
        {"/x/arch.tar.gz", "/x/", "arch.tar.gz", ".gz", "/x/arch.tar.sql"},
        {"a.b/c", "a.b/", "c", "", "a.b/c.sql"}, // a dot in a folder name is no extension
        {"noext", "", "noext", "", "noext.sql"},
        {"dir/", "dir/", "", "", "dir/.sql"},
        {".hidden", "", ".hidden", ".hidden", ".sql"},
        {"name.", "", "name.", ".", "name.sql"},
        {"/", "/", "", "", "/.sql"},
        {"", "", "", "", ".sql"},
        {"d\xC3\xA9j\xC3\xA0/f\xC3\xAF.fdb", "d\xC3\xA9j\xC3\xA0/", "f\xC3\xAF.fdb", ".fdb",
         "d\xC3\xA9j\xC3\xA0/f\xC3\xAF.sql"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractFilePath(c.name), c.path);
        EXPECT_EQ(ExtractFileName(c.name), c.file);
        EXPECT_EQ(ExtractFileExt(c.name), c.ext);
        EXPECT_EQ(ChangeFileExt(c.name, ".sql"), c.changed);
    }
    // An empty new extension removes the old one together with its dot.
    EXPECT_EQ(ChangeFileExt("db/emp.fdb", ""), "db/emp");
}

TEST(Paths, IncludeTrailingPathDelimiter) {
    // An empty path stays empty instead of becoming "/", and a trailing slash that is already
    // there is not doubled.
    const std::pair<const char*, const char*> cases[] = {
        {"a", "a/"}, {"a/", "a/"}, {"/", "/"}, {"/tmp/x", "/tmp/x/"}, {"", ""}};
    for (auto [in, out] : cases) EXPECT_EQ(IncludeTrailingPathDelimiter(in), out) << in;
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array. dir then
        // always ends in '/'.
        char tmpl[] = "/tmp/varenta-system-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = IncludeTrailingPathDelimiter(tmpl);
        // The temporary ofstream closes at the end of the statement, so file.txt holds one byte
        // before any test body runs.
        std::ofstream(dir + "file.txt") << "x";
    }
    // remove_all removes the symlinks the tests create without following them.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(Files, ExistsTellsFilesFromDirectories) {
    EXPECT_TRUE(FileExists(dir + "file.txt"));
    EXPECT_FALSE(FileExists(dir));
    EXPECT_FALSE(FileExists(dir + "missing"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(DirectoryExists(dir));
    EXPECT_FALSE(DirectoryExists(dir + "file.txt"));
    EXPECT_FALSE(DirectoryExists(""));

    // FileExists follows links: a link to an existing file counts, and a dangling link does not.
    std::filesystem::create_symlink(dir + "file.txt", dir + "link");
    std::filesystem::create_symlink(dir + "gone", dir + "dangling");
    EXPECT_TRUE(FileExists(dir + "link"));
    EXPECT_FALSE(FileExists(dir + "dangling"));
}

TEST_F(Files, ForceDirectoriesMakesMissingParents) {
    EXPECT_TRUE(ForceDirectories(dir + "a/b/c"));
    EXPECT_TRUE(DirectoryExists(dir + "a/b/c"));
    EXPECT_TRUE(ForceDirectories(dir + "a/b/c/")); // exists already
    // The call fails when a path component is a regular file, and that file is left intact.
    EXPECT_FALSE(ForceDirectories(dir + "file.txt/sub"));
    EXPECT_FALSE(ForceDirectories(""));
    EXPECT_TRUE(FileExists(dir + "file.txt"));
}

TEST_F(Files, DeleteFileRemovesFilesOnly) {
    ASSERT_TRUE(ForceDirectories(dir + "sub"));
    // DeleteFile refuses directories and returns false.
    EXPECT_FALSE(DeleteFile(dir + "sub"));
    EXPECT_TRUE(DirectoryExists(dir + "sub"));
    EXPECT_FALSE(DeleteFile(dir + "missing"));
    EXPECT_FALSE(DeleteFile(""));

    // A link goes, its target stays.
    std::filesystem::create_symlink(dir + "file.txt", dir + "link");
    // Deleting a link removes only the link.
    EXPECT_TRUE(DeleteFile(dir + "link"));
    EXPECT_TRUE(FileExists(dir + "file.txt"));
    EXPECT_TRUE(DeleteFile(dir + "file.txt"));
    EXPECT_FALSE(FileExists(dir + "file.txt"));
}

} // namespace
