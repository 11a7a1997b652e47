// Named shared memory, mutex and events between processes (fork) and threads.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc.h"

using namespace plat;

namespace {

// Children report through their exit code; they never run gtest assertions.
pid_t Spawn(const std::function<int()>& body) {
    // The forked child runs body and leaves by _exit, so the gtest runner copied into it never
    // reports. The parent gets the child's pid, or -1 when fork fails.
    pid_t pid = fork();
    if (pid == 0) {
        int rc = 99;
        try {
            rc = body();
        } catch (...) {
            // An exception escaping body becomes exit code 98, which a parent expecting 0 counts
            // as failure like any other code.
            rc = 98;
        }
        // _exit skips atexit handlers and static destructors, so the child cannot flush or tear
        // down state it shares with the parent.
        _exit(rc);
    }
    return pid;
}

int ExitCode(pid_t pid) {
    int status = 0;
    // waitpid blocks until the child ends and reaps it. A normal exit yields its code and a signal
    // death yields 128 plus the signal number, so a SIGKILL gives 137.
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Kill(pid_t pid) {
    // SIGKILL cannot be caught, so the child releases nothing itself. Waiting for it means its
    // exit has fully finished before the test looks at what it left.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// True once the process (or thread) sits in a futex wait; false when that cannot be seen within 5 s.
bool BlockedInFutex(const std::string& procTask) {
    // 500 tries 10 ms apart give the 5 s bound. The first field of /proc/<pid>/syscall is the
    // number of the call the task is blocked in. A failed read, or any other number, just tries
    // again.
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(procTask + "/syscall");
        long nr = -1;
        if (in >> nr && nr == SYS_futex) return true;
        usleep(10000);
    }
    return false;
}

// An object made as another process would leave it: Size bytes, owned by Owner, the header of a mutex or event
// claimed by this (live) process, so that one who waits for it to be ready waits in vain.
void Plant(const std::string& name, std::size_t size, uid_t owner = geteuid()) {
    // O_EXCL makes the planting fail, rather than reuse, when the name already exists. ASSERT_* in
    // a void helper returns only from the helper.
    int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    // Anything under 8 bytes cannot take the two 32-bit words, so a size of 0 leaves an empty
    // object with no header.
    if (size >= 8) {
        const std::uint32_t header[2] = {0, static_cast<std::uint32_t>(getpid())};
        ASSERT_EQ(pwrite(fd, header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
    }
    // fchown to another user needs privilege, which is why only the root-only test passes an
    // owner.
    if (owner != geteuid()) {
        ASSERT_EQ(fchown(fd, owner, owner), 0);
    }
    close(fd);
}

off_t SizeOf(const std::string& name) {
    struct stat st {};
    // Named objects from shm_open appear as files under /dev/shm. A missing name yields -1.
    return stat(("/dev/shm/" + name).c_str(), &st) == 0 ? st.st_size : -1;
}

// The refusal's error code and text; 0 and "" when the open succeeded.
template <class Open> std::pair<int, std::string> Refusal(Open open) {
    // Only EIpcRefused is caught here; any other exception passes through to the test.
    try {
        open();
    } catch (const EIpcRefused& e) {
        return {e.ErrorCode, e.Message};
    }
    return {0, ""};
}

mode_t ModeOf(const std::string& name) {
    std::string posix = "/" + name;
    // Masking with 07777 keeps the permission and special bits and drops the file type. A name
    // that cannot be opened yields 0.
    int fd = shm_open(posix.c_str(), O_RDONLY, 0);
    if (fd < 0) return 0;
    struct stat st {};
    fstat(fd, &st);
    close(fd);
    return st.st_mode & 07777;
}

class IpcTest : public ::testing::Test {
protected:
    // The test's own prefix, so that runs never meet each other's objects.
    std::string Name(const std::string& what) {
        // The pid and the test name keep names apart across concurrent runs and across tests.
        // Every name handed out is recorded, so TearDown removes it even if the test fails early.
        std::string name = "varenta-test-ipc-" + std::to_string(getpid()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + what;
        names_.push_back(name);
        return name;
    }
    void TearDown() override {
        // The test body's locals are already destroyed at this point. A name that was never
        // created just makes Unlink return false, which is ignored.
        for (const auto& n : names_) TSharedMemory::Unlink(n);
    }

private:
    std::vector<std::string> names_;
};

TEST_F(IpcTest, SharedMemoryIsCreatedOnceAndSeenByTheOtherProcess) {
    std::string name = Name("mem");
    bool created = false;
    // created reports whether this call made the object. A new object reads as zero at both ends.
    auto mem = TSharedMemory::CreateOrOpen(name, 2048, created);
    ASSERT_TRUE(created);
    ASSERT_EQ(mem->Size(), 2048u);
    auto* bytes = static_cast<unsigned char*>(mem->Data());
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[2047], 0);
    std::memcpy(bytes, "first", 5);
    bytes[2047] = 0xA5;

    // The child opens the object by name instead of using the mapping it inherited through fork.
    // It exits with 1 if that open created a new object and with 2 if the parent's bytes are not
    // there.
    pid_t child = Spawn([&] {
        bool childCreated = true;
        auto m = TSharedMemory::CreateOrOpen(name, 2048, childCreated);
        auto* b = static_cast<unsigned char*>(m->Data());
        if (childCreated) return 1;
        if (std::memcmp(b, "first", 5) != 0 || b[2047] != 0xA5) return 2;
        std::memcpy(b + 100, "second", 6);
        return 0;
    });
    // 0 means the child opened rather than created, saw the parent's bytes, and wrote its own.
    ASSERT_EQ(ExitCode(child), 0);
    EXPECT_EQ(std::memcmp(bytes + 100, "second", 6), 0);

    // A larger request grows the object for everyone; a smaller one never cuts it back.
    bool again = true;
    // Asking for 8192 bytes reopens the existing object, and byte 8000 exists only because of the
    // growth.
    auto bigger = TSharedMemory::CreateOrOpen(name, 8192, again);
    EXPECT_FALSE(again);
    static_cast<unsigned char*>(bigger->Data())[8000] = 7;
    // A 16-byte request leaves the object at 8192 bytes. Byte 8000 is still intact, and the new
    // mapping starts at the same data.
    auto smaller = TSharedMemory::CreateOrOpen(name, 16, again);
    EXPECT_EQ(static_cast<unsigned char*>(bigger->Data())[8000], 7);
    EXPECT_EQ(std::memcmp(smaller->Data(), "first", 5), 0);

    EXPECT_TRUE(TSharedMemory::Unlink(name));
    // The name is already gone, so a second unlink reports false.
    EXPECT_FALSE(TSharedMemory::Unlink(name));
    // Unlinked, the name is free again while the old mapping lives on.
    auto fresh = TSharedMemory::CreateOrOpen(name, 2048, again);
    // The same name now gives a new zeroed object, while bytes still maps the old one that holds
    // "first".
    EXPECT_TRUE(again);
    EXPECT_EQ(static_cast<unsigned char*>(fresh->Data())[0], 0);
    EXPECT_EQ(bytes[0], 'f');
}

TEST_F(IpcTest, ManualResetEventReleasesWaiterInOtherProcessAndStaysSet) {
    std::string name = Name("event");
    std::string readyName = Name("ready");
    bool created = false;
    // The arguments are manual reset true and initially unset. created reports that this call made
    // the event.
    auto ev = TNamedEvent::CreateOrOpen(name, true, false, created);
    ASSERT_TRUE(created);
    EXPECT_TRUE(ev->ManualReset());
    // An auto-reset handshake: the child sets it only after opening both events, so the parent
    // does not set the event before the child could see it.
    auto ready = TNamedEvent::CreateOrOpen(readyName, false, false, created);

    pid_t child = Spawn([&] {
        bool c = true;
        auto e = TNamedEvent::CreateOrOpen(name, false /* ignored for an opener */, false, c);
        auto r = TNamedEvent::CreateOrOpen(readyName, false, false, c);
        // Exit 1 means the child created instead of opened, or saw an auto-reset event.
        if (c || !e->ManualReset()) return 1;
        r->SetEvent();
        return e->WaitFor(20000) == TWaitResult::wrSignaled ? 0 : 2;
    });
    ASSERT_EQ(ready->WaitFor(20000), TWaitResult::wrSignaled);
    // A wait of 0 only polls. The event is still unset before the parent sets it.
    EXPECT_EQ(ev->WaitFor(0), TWaitResult::wrTimeout);
    ev->SetEvent();
    // A manual-reset event stays set, so the child passes whether it was already waiting or starts
    // waiting after the set.
    EXPECT_EQ(ExitCode(child), 0);

    // Still set: every wait passes, in this process and in a fresh one, until it is reset.
    EXPECT_EQ(ev->WaitFor(0), TWaitResult::wrSignaled);
    EXPECT_EQ(ev->WaitFor(200), TWaitResult::wrSignaled);
    pid_t other = Spawn([&] {
        bool c = true;
        auto e = TNamedEvent::CreateOrOpen(name, true, false, c);
        return e->WaitFor(0) == TWaitResult::wrSignaled ? 0 : 1;
    });
    EXPECT_EQ(ExitCode(other), 0);
    // After the reset, both a timed wait and a poll report wrTimeout.
    ev->ResetEvent();
    EXPECT_EQ(ev->WaitFor(200), TWaitResult::wrTimeout);
    EXPECT_EQ(ev->WaitFor(0), TWaitResult::wrTimeout);
}

TEST_F(IpcTest, InitialStateSetsTheEventForTheCreatorOnly) {
    std::string name = Name("event");
    bool created = false;
    auto ev = TNamedEvent::CreateOrOpen(name, true, true, created);
    ASSERT_TRUE(created);
    EXPECT_EQ(ev->WaitFor(0), TWaitResult::wrSignaled);
    ev->ResetEvent();
    // An opener asking for a set event gets the object as it is.
    auto opened = TNamedEvent::CreateOrOpen(name, true, true, created);
    // The opener's request for a set event is ignored, so the event reset above stays unset.
    EXPECT_FALSE(created);
    EXPECT_EQ(opened->WaitFor(0), TWaitResult::wrTimeout);
}

TEST_F(IpcTest, AutoResetEventReleasesOneWaiterPerSet) {
    std::string name = Name("event");
    bool created = false;
    auto ev = TNamedEvent::CreateOrOpen(name, false, false, created);
    EXPECT_FALSE(ev->ManualReset());
    ev->SetEvent();
    // Two sets leave one pending signal, which the first poll consumes.
    ev->SetEvent(); // a set on a set event does not count twice
    EXPECT_EQ(ev->WaitFor(0), TWaitResult::wrSignaled);
    EXPECT_EQ(ev->WaitFor(0), TWaitResult::wrTimeout);

    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        // Each child waits 1.5 s and exits 0 only if it was released.
        children.push_back(Spawn([&] {
            bool c = true;
            auto e = TNamedEvent::CreateOrOpen(name, false, false, c);
            return e->WaitFor(1500) == TWaitResult::wrSignaled ? 0 : 1;
        }));
    }
    // Both children must be inside the wait before the single set. Then exactly one wakes and the
    // other times out.
    for (pid_t c : children) ASSERT_TRUE(BlockedInFutex("/proc/" + std::to_string(c)));
    ev->SetEvent();
    int released = 0;
    // Each comparison adds 0 or 1, so released counts the children that exited 0.
    for (pid_t c : children) released += ExitCode(c) == 0;
    EXPECT_EQ(released, 1);
    EXPECT_EQ(ev->WaitFor(0), TWaitResult::wrTimeout); // the one set was used up by the waiter
}

TEST_F(IpcTest, SetFollowedAtOnceByResetStillReleasesAWaiter) {
    std::string name = Name("event");
    bool created = false;
    auto ev = TNamedEvent::CreateOrOpen(name, true, false, created);
    pid_t child = Spawn([&] {
        bool c = true;
        auto e = TNamedEvent::CreateOrOpen(name, true, false, c);
        return e->WaitFor(20000) == TWaitResult::wrSignaled ? 0 : 1;
    });
    // The child is blocked in the wait before the set. The immediate reset must not take the wake
    // back from it.
    ASSERT_TRUE(BlockedInFutex("/proc/" + std::to_string(child)));
    ev->SetEvent();
    ev->ResetEvent();
    EXPECT_EQ(ExitCode(child), 0);
    EXPECT_EQ(ev->WaitFor(0), TWaitResult::wrTimeout);
}

TEST_F(IpcTest, MutexIsRecursiveForItsOwningThreadOnly) {
    std::string name = Name("mutex");
    bool created = false;
    auto mutex = TNamedMutex::CreateOrOpen(name, created);
    ASSERT_TRUE(created);
    // Three nested acquires by one thread: it takes three releases to free the mutex.
    ASSERT_EQ(mutex->Acquire(5000), TWaitResult::wrSignaled);
    ASSERT_EQ(mutex->Acquire(1000), TWaitResult::wrSignaled);
    ASSERT_EQ(mutex->Acquire(0), TWaitResult::wrSignaled);

    TWaitResult otherThread = TWaitResult::wrError;
    bool releasedByOther = true;
    // Ownership is per thread: another thread of the same process can neither acquire within 100
    // ms nor release.
    std::thread([&] {
        otherThread = mutex->Acquire(100);
        releasedByOther = mutex->Release();
    }).join();
    EXPECT_EQ(otherThread, TWaitResult::wrTimeout);
    EXPECT_FALSE(releasedByOther);

    // The probe child returns the TWaitResult as its exit code, so the parent can compare it with
    // the enumerators.
    auto probe = [&] {
        return Spawn([&] {
            auto m = TNamedMutex::CreateOrOpen(name);
            TWaitResult r = m->Acquire(100);
            if (r == TWaitResult::wrSignaled) m->Release();
            return static_cast<int>(r);
        });
    };
    // Held three times, so other processes time out. After two releases it is still held once, and
    // only the third release frees it.
    EXPECT_EQ(ExitCode(probe()), static_cast<int>(TWaitResult::wrTimeout));
    EXPECT_TRUE(mutex->Release());
    EXPECT_TRUE(mutex->Release());
    EXPECT_EQ(ExitCode(probe()), static_cast<int>(TWaitResult::wrTimeout)); // still held once
    EXPECT_TRUE(mutex->Release());
    EXPECT_EQ(ExitCode(probe()), static_cast<int>(TWaitResult::wrSignaled));
    // Releasing a mutex this thread no longer owns returns false.
    EXPECT_FALSE(mutex->Release()); // not owned any more
}

TEST_F(IpcTest, OwnerDyingWithTheMutexLeavesItAbandonedNotHung) {
    std::string name = Name("mutex");
    std::string holdingName = Name("holding");
    bool created = false;
    auto mutex = TNamedMutex::CreateOrOpen(name, created);
    auto holding = TNamedEvent::CreateOrOpen(holdingName, true, false, created);

    pid_t child = Spawn([&] {
        bool c = true;
        auto m = TNamedMutex::CreateOrOpen(name, c);
        auto h = TNamedEvent::CreateOrOpen(holdingName, true, false, c);
        // The child holds the mutex twice, so its death leaves it abandoned with a nonzero count.
        if (m->Acquire(5000) != TWaitResult::wrSignaled || m->Acquire(0) != TWaitResult::wrSignaled) return 1;
        h->SetEvent();
        // pause keeps the child holding until it is killed.
        pause();
        return 0;
    });
    ASSERT_EQ(holding->WaitFor(20000), TWaitResult::wrSignaled);
    EXPECT_EQ(mutex->Acquire(0), TWaitResult::wrTimeout);
    Kill(child);

    // The acquire succeeds but reports wrAbandoned, since the last owner died holding the mutex.
    // This thread now owns it once.
    EXPECT_EQ(mutex->Acquire(20000), TWaitResult::wrAbandoned);
    EXPECT_TRUE(mutex->Release());
    // Made consistent: from now on it is an ordinary mutex again.
    EXPECT_EQ(mutex->Acquire(0), TWaitResult::wrSignaled);
    EXPECT_TRUE(mutex->Release());

    // A thread that ends holding it abandons it too.
    std::thread([&] { EXPECT_EQ(mutex->Acquire(0), TWaitResult::wrSignaled); }).join();
    // The thread ended holding the mutex, so the next acquire reports wrAbandoned here as well.
    EXPECT_EQ(mutex->Acquire(1000), TWaitResult::wrAbandoned);
    EXPECT_TRUE(mutex->Release());
}

TEST_F(IpcTest, DestroyingTheMutexObjectGivesBackItsHolds) {
    std::string name = Name("mutex");
    auto first = TNamedMutex::CreateOrOpen(name);
    ASSERT_EQ(first->Acquire(5000), TWaitResult::wrSignaled);
    ASSERT_EQ(first->Acquire(5000), TWaitResult::wrSignaled);
    // Destroying the object gives back both holds, so the child acquires normally, not abandoned,
    // within 1 s.
    first.reset();
    pid_t child = Spawn([&] {
        auto m = TNamedMutex::CreateOrOpen(name);
        return static_cast<int>(m->Acquire(1000));
    });
    EXPECT_EQ(ExitCode(child), static_cast<int>(TWaitResult::wrSignaled));
}

TEST_F(IpcTest, ObjectsAreOwnerOnlyUnlessTheCallerAsksForMore) {
    // Under umask 077 a plain create would strip group and other bits. The 0666 results therefore
    // show the requested mode is applied in spite of the mask. The old mask is restored right
    // after.
    mode_t oldMask = umask(077);
    bool created = false;
    std::string mem600 = Name("mem600"), mem666 = Name("mem666");
    std::string mutex600 = Name("mutex600"), mutex666 = Name("mutex666");
    std::string event600 = Name("event600"), event666 = Name("event666");
    auto m1 = TSharedMemory::CreateOrOpen(mem600, 64, created);
    auto m2 = TSharedMemory::CreateOrOpen(mem666, 64, created, 0666);
    auto x1 = TNamedMutex::CreateOrOpen(mutex600);
    auto x2 = TNamedMutex::CreateOrOpen(mutex666, 0666);
    auto e1 = TNamedEvent::CreateOrOpen(event600, true, false, created);
    auto e2 = TNamedEvent::CreateOrOpen(event666, true, false, created, 0666);
    umask(oldMask);

    struct Case {
        std::string name;
        mode_t mode;
    };
    // Each object's actual permission bits are compared with 0600 for the default and 0666 for the
    // ones created with 0666.
    for (const Case& c : {Case{mem600, 0600}, Case{mem666, 0666}, Case{mutex600, 0600}, Case{mutex666, 0666},
                          Case{event600, 0600}, Case{event666, 0666}}) {
        EXPECT_EQ(ModeOf(c.name), c.mode) << c.name;
    }
}

TEST_F(IpcTest, StaleObjectsOfAKilledProcessAreOpenedNotRecreatedAndWork) {
    std::string memName = Name("mem"), mutexName = Name("mutex"), eventName = Name("event");
    std::string readyName = Name("ready");
    // The child creates everything, fills the memory, holds the mutex and blocks on the event.
    // Exit codes 1 and 2 mark a failed create or acquire.
    pid_t child = Spawn([&] {
        bool c = false;
        auto mem = TSharedMemory::CreateOrOpen(memName, 2048, c);
        if (!c) return 1;
        std::memcpy(mem->Data(), "left behind", 11);
        auto mutex = TNamedMutex::CreateOrOpen(mutexName, c);
        auto ev = TNamedEvent::CreateOrOpen(eventName, true, false, c);
        auto ready = TNamedEvent::CreateOrOpen(readyName, true, false, c);
        if (mutex->Acquire() != TWaitResult::wrSignaled) return 2;
        ready->SetEvent();
        // Killed while holding the mutex and waiting on the event.
        ev->WaitFor(INFINITE);
        return 3;
    });
    {
        // Only a waiter is allowed to keep the child's objects open from here on.
        bool c = true;
        // The handle closes at the end of this block, before the kill.
        auto ready = TNamedEvent::CreateOrOpen(readyName, true, false, c);
        ASSERT_EQ(ready->WaitFor(20000), TWaitResult::wrSignaled);
    }
    // The child must be inside its event wait when killed, so a dead waiter is really left behind.
    ASSERT_TRUE(BlockedInFutex("/proc/" + std::to_string(child)));
    Kill(child);

    bool created = true;
    auto mem = TSharedMemory::CreateOrOpen(memName, 2048, created);
    EXPECT_FALSE(created);
    EXPECT_EQ(std::memcmp(mem->Data(), "left behind", 11), 0);

    auto mutex = TNamedMutex::CreateOrOpen(mutexName, created);
    EXPECT_FALSE(created);
    // The child died holding the mutex, so the first acquire reports wrAbandoned.
    EXPECT_EQ(mutex->Acquire(20000), TWaitResult::wrAbandoned);
    EXPECT_TRUE(mutex->Release());

    // The child created this event as manual reset and unset. Here the opener's auto-reset and set
    // request are both ignored.
    auto ev = TNamedEvent::CreateOrOpen(eventName, false /* the stored kind wins */, true, created);
    EXPECT_FALSE(created);
    EXPECT_TRUE(ev->ManualReset());
    EXPECT_EQ(ev->WaitFor(0), TWaitResult::wrTimeout);

    // The dead waiter must not swallow or block the next set: a live waiter in another process is released.
    pid_t waiter = Spawn([&] {
        // The waiter also takes the mutex, showing it is usable after the abandoned hold was
        // released.
        bool c = true;
        auto e = TNamedEvent::CreateOrOpen(eventName, true, false, c);
        auto m = TNamedMutex::CreateOrOpen(mutexName, c);
        if (e->WaitFor(20000) != TWaitResult::wrSignaled) return 1;
        if (m->Acquire(5000) != TWaitResult::wrSignaled) return 2;
        m->Release();
        return 0;
    });
    ASSERT_TRUE(BlockedInFutex("/proc/" + std::to_string(waiter)));
    ev->SetEvent();
    EXPECT_EQ(ExitCode(waiter), 0);
    // Manual reset: the event stays set after waking the waiter.
    EXPECT_EQ(ev->WaitFor(0), TWaitResult::wrSignaled);
}

TEST_F(IpcTest, AnObjectWhoseCreatorDiedBeforePublishingIsTakenOver) {
    // What a creator killed right after its exclusive create leaves behind: an empty object.
    std::string name = Name("mutex");
    std::string posix = "/" + name;
    // The object is exclusively created at size 0 with no header, then closed.
    int fd = shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    close(fd);

    bool created = true;
    // The name is opened, not created, yet the mutex works and nests twice.
    auto mutex = TNamedMutex::CreateOrOpen(name, created);
    EXPECT_FALSE(created);
    EXPECT_EQ(mutex->Acquire(0), TWaitResult::wrSignaled);
    EXPECT_EQ(mutex->Acquire(0), TWaitResult::wrSignaled);
    EXPECT_TRUE(mutex->Release());
    EXPECT_TRUE(mutex->Release());
}

TEST_F(IpcTest, BadNamesAndObjectsOfAnotherKindRaiseEOSError) {
    bool created = false;
    // An empty name, a zero size and a 300-character name are each refused with EOSError.
    EXPECT_THROW(TSharedMemory::CreateOrOpen("", 64, created), EOSError);
    EXPECT_THROW(TNamedMutex::CreateOrOpen(""), EOSError);
    EXPECT_THROW(TSharedMemory::CreateOrOpen(Name("zero"), 0, created), EOSError);
    EXPECT_THROW(TNamedEvent::CreateOrOpen(std::string(300, 'n'), true, false, created), EOSError);

    std::string mutexName = Name("mutex");
    auto mutex = TNamedMutex::CreateOrOpen(mutexName);
    // Opening an object as the wrong kind is refused for every pairing tried here: mutex as event,
    // event as mutex, memory as mutex.
    EXPECT_THROW(TNamedEvent::CreateOrOpen(mutexName, true, false, created), EOSError);
    std::string eventName = Name("event");
    auto ev = TNamedEvent::CreateOrOpen(eventName, true, false, created);
    EXPECT_THROW(TNamedMutex::CreateOrOpen(eventName), EOSError);
    std::string memName = Name("mem");
    auto mem = TSharedMemory::CreateOrOpen(memName, 4096, created);
    // The memory is filled with 0x5A, and its first byte is checked after the refused mutex open
    // to show that open did not write.
    std::memset(mem->Data(), 0x5A, 4096);
    EXPECT_THROW(TNamedMutex::CreateOrOpen(memName), EOSError);
    EXPECT_EQ(static_cast<unsigned char*>(mem->Data())[0], 0x5A);

    // Both objects still work after the refused opens.
    EXPECT_EQ(mutex->Acquire(0), TWaitResult::wrSignaled);
    // The earlier refusals left the existing mutex and event fully usable.
    EXPECT_TRUE(mutex->Release());
    ev->SetEvent();
    EXPECT_EQ(ev->WaitFor(0), TWaitResult::wrSignaled);

    // "/" inside a name is allowed and maps to "_".
    std::string slashed = Name("a/b");
    auto s = TSharedMemory::CreateOrOpen(slashed, 64, created);
    EXPECT_TRUE(created);
    // Name("a/b") ends in "-a/b", so the slash is the second-to-last character. Putting '_' there
    // gives the name under which the object exists with the default 0600.
    std::string mapped = slashed;
    mapped[mapped.size() - 2] = '_';
    EXPECT_EQ(ModeOf(mapped), 0600u);
}

TEST_F(IpcTest, OwnTrustTakesOnlyAnObjectOfTheSizeAskedFor) {
    // Each case gives the planted size, the expected errno (0 when opened), and the size found
    // afterwards. Example: a 16-byte object is refused with EINVAL and stays 16, while an empty
    // one is opened and grows to 64.
    const struct {
        std::size_t existing;
        int code; // of the refusal; 0: opened
        off_t sizeAfter;
    } cases[] = {
        {0, 0, 64}, // its creator is still sizing it
        {64, 0, 64},
        {16, EINVAL, 16},
        {128, EINVAL, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.existing);
        const std::string name = Name("mem" + std::to_string(c.existing));
        // With an existing size of 0, Plant writes no header.
        Plant(name, c.existing);
        bool created = true;
        // created starts true to show the call left it untouched or set it. The pair returned by
        // Refusal is unpacked into code and text.
        auto [code, text] = Refusal([&] { TSharedMemory::CreateOrOpen(name, 64, created, 0600, TIpcTrust::Own); });
        EXPECT_EQ(code, c.code);
        if (code) {
            EXPECT_EQ(text, "/dev/shm/" + name + " has " + std::to_string(c.existing) + " bytes, not 64");
        }
        EXPECT_EQ(SizeOf(name), c.sizeAfter);
    }
    // Any takes what it finds, growing a smaller object.
    bool created = true;
    // This Name yields the same name as the loop's 16-byte case. That planted object is opened
    // with the default trust and grown to 64.
    auto mem = TSharedMemory::CreateOrOpen(Name("mem16"), 64, created);
    EXPECT_FALSE(created);
    EXPECT_EQ(SizeOf(Name("mem16")), 64);

    // A mutex or event of the wrong size is refused before anything waits for its ready word.
    const std::string mutexName = Name("mutex"), eventName = Name("event");
    Plant(mutexName, 4096);
    Plant(eventName, 56);
    // Both planted headers claim a live process and are never made ready. An open that waited
    // instead of refusing would hang until it timed out.
    EXPECT_EQ(Refusal([&] { TNamedMutex::CreateOrOpen(mutexName, created, 0600, TIpcTrust::Own); }).first, EINVAL);
    EXPECT_EQ(Refusal([&] { TNamedEvent::CreateOrOpen(eventName, true, false, created, 0600, TIpcTrust::Own); }).first,
              EINVAL);
}

TEST_F(IpcTest, OwnTrustRefusesAnotherUsersObjectAtOnce) {
    // Only root can give the planted objects to uid 65534, so the expected text names that uid and
    // this user as 0.
    if (geteuid() != 0) GTEST_SKIP() << "giving an object to another user needs root";
    const std::string memName = Name("mem"), mutexName = Name("mutex"), eventName = Name("event");
    Plant(memName, 64, 65534);
    Plant(mutexName, 56, 65534);
    Plant(eventName, 24, 65534);
    bool created = true;
    const std::string why = " belongs to user 65534, not to this user (0)";
    EXPECT_EQ(Refusal([&] { TSharedMemory::CreateOrOpen(memName, 64, created, 0600, TIpcTrust::Own); }),
              std::make_pair(EPERM, "/dev/shm/" + memName + why));
    // Both are claimed by a live process and never made ready: an open that waited would end in a time-out.
    EXPECT_EQ(Refusal([&] { TNamedMutex::CreateOrOpen(mutexName, created, 0600, TIpcTrust::Own); }),
              std::make_pair(EPERM, "/dev/shm/" + mutexName + why));
    EXPECT_EQ(Refusal([&] { TNamedEvent::CreateOrOpen(eventName, true, false, created, 0600, TIpcTrust::Own); }),
              std::make_pair(EPERM, "/dev/shm/" + eventName + why));
}

TEST_F(IpcTest, HoldsBelongToTheOpenAndEndWithTheHolder) {
    const std::string name = Name("mem");
    const std::string readyName = Name("ready");
    bool created = false;
    auto a = TSharedMemory::CreateOrOpen(name, 64, created);
    auto b = TSharedMemory::CreateOrOpen(name, 64, created);
    // Two opens in one process exclude each other; an open does not see its own hold.
    ASSERT_TRUE(a->TryHold(3));
    // Holding again through the same open succeeds. A second open in the same process is still
    // refused.
    EXPECT_TRUE(a->TryHold(3));
    EXPECT_FALSE(b->TryHold(3));
    EXPECT_TRUE(b->HeldElsewhere(3));
    EXPECT_FALSE(a->HeldElsewhere(3));
    EXPECT_FALSE(b->HeldElsewhere(4)); // one byte each, beyond the object's size too
    // Offset 200 lies beyond the 64-byte object, yet it can still be held and seen by the other
    // open.
    EXPECT_TRUE(b->TryHold(200));
    EXPECT_TRUE(a->HeldElsewhere(200));
    // After the unhold, offset 3 is free for the other open.
    a->Unhold(3);
    EXPECT_FALSE(b->HeldElsewhere(3));
    // Destroying b closes its open, which drops its hold at offset 200.
    b.reset(); // closing the open drops its holds
    EXPECT_FALSE(a->HeldElsewhere(200));

    // A holder killed outright: its hold goes with it.
    auto ready = TNamedEvent::CreateOrOpen(readyName, true, false, created);
    pid_t child = Spawn([&] {
        bool c = false;
        auto m = TSharedMemory::CreateOrOpen(name, 64, c);
        auto r = TNamedEvent::CreateOrOpen(readyName, true, false, c);
        // The child holds offset 7 through its own open, then signals and pauses.
        if (!m->TryHold(7)) return 1;
        r->SetEvent();
        pause();
        return 0;
    });
    ASSERT_EQ(ready->WaitFor(20000), TWaitResult::wrSignaled);
    EXPECT_TRUE(a->HeldElsewhere(7));
    EXPECT_FALSE(a->TryHold(7));
    // Killing the child drops its hold without any Unhold, so offset 7 can be taken here.
    Kill(child);
    EXPECT_FALSE(a->HeldElsewhere(7));
    EXPECT_TRUE(a->TryHold(7));
}

} // namespace
