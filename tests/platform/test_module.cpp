// Modules on their own copy of the platform, loaded and freed: clean unload (no thread-exit handler keeps them,
// nothing of theirs is left behind, also of the engine and the data-access core), threads that outlive them, two
// handles, two modules side by side, their file names; FinalizeModule itself and the freers other libraries join
// it with.
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/hostui.h"
#include "platform/module.h"
#include "platform/system.h"
#include "tests/support/TempDir.h"

using namespace plat;

namespace {

const std::string kServer = VARENTA_TEST_SERVER;
const std::string kServer2 = VARENTA_TEST_SERVER2;
const std::string kEngineServer = VARENTA_ENGINE_SERVER;
// What the data-access core loads when a database names no other library.
const std::string kClient = "libfbclient.so.2";

// The entry points of a loaded test server.
struct Server {
    explicit Server(void* handle) : Handle(handle) {
        Use = reinterpret_cast<int (*)()>(GetProcAddress(handle, "TmUse"));
        Messages = reinterpret_cast<int (*)()>(GetProcAddress(handle, "TmMessages"));
        TimerCount = reinterpret_cast<int (*)()>(GetProcAddress(handle, "TmTimerCount"));
        PumpTimer = reinterpret_cast<int (*)()>(GetProcAddress(handle, "TmPumpTimer"));
        FileNameOf = reinterpret_cast<int (*)(char*, int)>(GetProcAddress(handle, "TmFileName"));
    }
    bool Complete() const { return Handle && Use && Messages && TimerCount && PumpTimer && FileNameOf; }
    std::string FileName() const {
        std::vector<char> buf(8192);
        int n = FileNameOf(buf.data(), static_cast<int>(buf.size()));
        return n < 0 ? std::string() : std::string(buf.data(), static_cast<std::size_t>(n));
    }

    void* Handle;
    int (*Use)() = nullptr;
    int (*Messages)() = nullptr;
    int (*TimerCount)() = nullptr;
    int (*PumpTimer)() = nullptr;
    int (*FileNameOf)(char*, int) = nullptr;
};

// A thread of the host that calls into a module and then waits, still running, until Release.
class WaitingThread {
public:
    explicit WaitingThread(std::function<void()> work) {
        thread_ = std::thread([this, work = std::move(work)] {
            work();
            std::unique_lock<std::mutex> lock(m_);
            worked_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return released_; });
        });
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return worked_; });
    }
    ~WaitingThread() { Release(); }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_);
            released_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool worked_ = false;
    bool released_ = false;
    std::thread thread_;
};

TEST(ModuleTest, LoadUseFreeCyclesUnloadEveryTimeAlsoWithAThreadStillRunning) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        void* h = LoadLibrary(kServer);
        ASSERT_NE(h, nullptr) << LastLoaderError();
        Server s(h);
        ASSERT_TRUE(s.Complete());
        EXPECT_EQ(s.Use(), 0);
        EXPECT_EQ(s.TimerCount(), 1);
        int onThread = -1;
        int timersOnThread = -1;
        // The module's timer and loader error on a thread that ends only after the module is gone.
        WaitingThread other([&] {
            onThread = s.Use();
            timersOnThread = s.TimerCount();
        });
        EXPECT_EQ(onThread, 0);
        EXPECT_EQ(timersOnThread, 1);
        // Each module starts afresh: one unit start, its own hook counting messages.
        EXPECT_EQ(s.Messages(), 2);
        EXPECT_TRUE(FreeLibrary(h));
        EXPECT_EQ(LoadLibraryNoLoad(kServer), nullptr) << "the module stayed loaded";
        other.Release();
    }
}

TEST(ModuleTest, SecondHandleKeepsTheModuleUntilItIsFreedToo) {
    void* first = LoadLibrary(kServer);
    ASSERT_NE(first, nullptr) << LastLoaderError();
    void* second = LoadLibrary(kServer);
    ASSERT_EQ(second, first);
    Server s(first);
    ASSERT_TRUE(s.Complete());
    EXPECT_EQ(s.Use(), 0);
    EXPECT_TRUE(FreeLibrary(first));

    void* probe = LoadLibraryNoLoad(kServer);
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(FreeLibrary(probe));
    // Still the same module, with its state.
    EXPECT_EQ(s.Messages(), 1);
    EXPECT_EQ(s.TimerCount(), 1);
    EXPECT_EQ(s.PumpTimer(), 1);

    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(LoadLibraryNoLoad(kServer), nullptr);
}

TEST(ModuleTest, TwoModulesKeepTheirHooksUnitsAndTimersApart) {
    void* ha = LoadLibrary(kServer);
    void* hb = LoadLibrary(kServer2);
    ASSERT_NE(ha, nullptr) << LastLoaderError();
    ASSERT_NE(hb, nullptr) << LastLoaderError();
    ASSERT_NE(ha, hb);
    Server a(ha), b(hb);
    ASSERT_TRUE(a.Complete() && b.Complete());
    EXPECT_EQ(a.Use(), 0); // registers a unit and sets hooks in a's copy only
    EXPECT_EQ(a.Use(), 0);
    EXPECT_EQ(b.Use(), 0);
    EXPECT_EQ(a.Messages(), 2);
    EXPECT_EQ(b.Messages(), 1);
    EXPECT_EQ(a.TimerCount(), 2);
    EXPECT_EQ(b.TimerCount(), 1);
    // The program's own platform saw none of it.
    EXPECT_FALSE(GetHostHooks().MessageBox);
    EXPECT_EQ(TimerCount(), 0);

    EXPECT_TRUE(FreeLibrary(ha));
    EXPECT_EQ(LoadLibraryNoLoad(kServer), nullptr);
    EXPECT_EQ(b.Use(), 0);
    EXPECT_EQ(b.Messages(), 2);
    EXPECT_EQ(b.PumpTimer(), 1);
    EXPECT_TRUE(FreeLibrary(hb));
    EXPECT_EQ(LoadLibraryNoLoad(kServer2), nullptr);
}

bool FirebirdRequired() {
    const char* required = std::getenv("VARENTA_REQUIRE_FIREBIRD");
    return (required && std::string(required) == "1") || std::getenv("CI");
}

// Bytes the C heap has handed out and not taken back (nothing under the sanitizers, whose heap is their own).
std::size_t HeapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The engine's and the data-access core's process-wide objects go with the module (the sanitizer build's leak
// check at exit sees any left behind), and the client library it loaded stays loaded.
TEST(ModuleTest, EngineAndDataAccessModuleUnloadsEveryTimeAndKeepsTheClientLibraryLoaded) {
    void* before = LoadLibraryNoLoad(kClient);
    ASSERT_EQ(before, nullptr) << "nothing else in this program loads the client library";
    std::size_t afterFirst = 0;
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        void* h = LoadLibrary(kEngineServer);
        ASSERT_NE(h, nullptr) << LastLoaderError();
        auto use = reinterpret_cast<int (*)(const char*)>(GetProcAddress(h, "EsUse"));
        ASSERT_NE(use, nullptr);
        const int rc = use(kClient.c_str());
        if (rc == -1) {
            if (FirebirdRequired()) ADD_FAILURE() << kClient << " could not be loaded";
        } else {
            EXPECT_EQ(rc, 0) << "the step that failed";
        }
        EXPECT_TRUE(FreeLibrary(h));
        EXPECT_EQ(LoadLibraryNoLoad(kEngineServer), nullptr) << "the module stayed loaded";
        if (rc == 0) {
            void* client = LoadLibraryNoLoad(kClient);
            EXPECT_NE(client, nullptr) << "the client library went with the module";
            if (client) FreeLibrary(client);
        }
        if (cycle == 0) afterFirst = HeapInUse();
    }
    // Outside the sanitizer build the dependency entries come from 2 MB blocks of the pool: they went too.
    EXPECT_LT(HeapInUse(), afterFirst + (std::size_t{1} << 20));
}

std::string CurrentFolder() {
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

TEST(ModuleTest, ModuleFileNameIsAnAbsolutePathThatOpensTheModule) {
    vtest::TempDir dir("varenta-module-");
    const std::string start = CurrentFolder();
    std::string deep = dir.path() + "/deep";
    while (deep.size() <= 300) deep += "/a-folder-with-a-rather-long-name";
    std::filesystem::create_directories(deep);
    std::filesystem::create_directories(dir.path() + "/plain");
    std::filesystem::create_directories(dir.path() + "/linked");
    // A copy per case: the loader would hand out the already loaded module for the same file.
    for (const auto& folder : {dir.path() + "/plain", dir.path() + "/linked", deep})
        std::filesystem::copy_file(kServer, folder + "/libx.so");
    std::filesystem::create_symlink(dir.path() + "/linked/libx.so", dir.path() + "/plain/liblink.so");

    struct Case {
        const char* what;
        std::string folder; // the working folder while loading
        std::string name;   // as given to LoadLibrary
        std::string file;   // the file it is
        bool chdirRoot;     // the working folder changes after loading
    };
    const std::vector<Case> cases = {
        {"relative name", dir.path() + "/plain", "./libx.so", dir.path() + "/plain/libx.so", false},
        {"relative name, then chdir /", dir.path() + "/plain", "./libx.so", dir.path() + "/plain/libx.so", true},
        {"through a symbolic link", dir.path() + "/plain", "./liblink.so", dir.path() + "/linked/libx.so", true},
        {"folder path over 300 bytes", deep, "./libx.so", deep + "/libx.so", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chdir(c.folder.c_str()), 0);
        void* h = LoadLibrary(c.name);
        ASSERT_NE(h, nullptr) << LastLoaderError();
        if (c.chdirRoot) {
            ASSERT_EQ(chdir("/"), 0);
        }
        Server s(h);
        ASSERT_TRUE(s.Complete());
        const std::string name = s.FileName();
        ASSERT_EQ(chdir("/"), 0);
        EXPECT_EQ(name.substr(0, 1), "/") << name;
        EXPECT_TRUE(SameFile(name, c.file)) << name;
        EXPECT_TRUE(FreeLibrary(h));
    }
    ASSERT_EQ(chdir(start.c_str()), 0);

    EXPECT_EQ(ModuleFileName(reinterpret_cast<const void*>(&CurrentFolder)), ApplicationExeName());
    EXPECT_EQ(ModuleFileName(nullptr), "");
}

// FinalizeModule in a program of its own (a forked child): everything is let go, twice is harmless, and what
// runs afterwards finds nothing and keeps nothing.
TEST(ModuleTest, FinalizeModuleFreesTheStateAndASecondCallDoesNothing) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int rc = 0;
        auto check = [&rc](bool ok, int code) {
            if (!ok && rc == 0) rc = code;
        };
        int fini = 0;
        RegisterUnit(90, "child", {}, [&fini] { ++fini; });
        InitializeUnits();
        THostHooks hooks;
        hooks.MessageBox = [](const std::string&) {};
        SetHostHooks(hooks);
        TTimerId id = SetTimer(1000, [] {});
        check(id != 0, 1);
        check(LoadLibrary("/nonexistent-folder/libnothing-here.so") == nullptr, 2);
        std::thread([] { SetTimer(1000, [] {}); }).join();
        check(!ModuleFinalized(), 3);
        FinalizeModule();
        FinalizeModule();
        check(ModuleFinalized(), 4);
        check(fini == 1, 5);
        check(!GetHostHooks().MessageBox, 6);
        check(TimerCount() == 0 && !KillTimer(id), 7);
        check(SetTimer(10, [] {}) == 0, 8);
        check(LastLoaderError().empty(), 9);
        ProcessMessages();
        check(CallTerminateProcs(), 10);
        // The clock and the random numbers still answer.
        GetTickCount();
        check(Random(5) < 5, 11);
        _exit(rc);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Freers of libraries above the platform, as they declare them; they run only in the forked child below.
std::string g_freed;
int g_unitFinis = 0;
void NoteFreed(const char* name) {
    g_freed += name;
    // What each saw: the units finalised (u), the host hooks still set (h).
    if (g_unitFinis == 1) g_freed += 'u';
    if (GetHostHooks().MessageBox) g_freed += 'h';
    g_freed += ' ';
}
const detail::TModuleFinalizer FirstOfLow{10, [] { NoteFreed("low1"); }};
const detail::TModuleFinalizer High{20, [] { NoteFreed("high"); }};
const detail::TModuleFinalizer SecondOfLow{10, [] { NoteFreed("low2"); }};
const detail::TModuleFinalizer Throwing{15, [] {
                                            NoteFreed("throw");
                                            throw std::runtime_error("a freer that fails");
                                        }};

TEST(ModuleTest, FinalizersRunOnceAfterTheUnitsHighRankFirstWhileThePlatformStillAnswers) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        RegisterUnit(90, "child", {}, [] { ++g_unitFinis; });
        InitializeUnits();
        THostHooks hooks;
        hooks.MessageBox = [](const std::string&) {};
        // The failure goes where every handled failure goes.
        hooks.HandleException = [](const std::exception&) { g_freed += "reported "; };
        SetHostHooks(hooks);
        // Nothing runs before FinalizeModule.
        int rc = g_freed.empty() ? 0 : 1;
        FinalizeModule();
        FinalizeModule();
        // A later freer of a rank runs first; one that throws stops none of the rest.
        if (rc == 0 && g_freed != "highuh throwuh reported low2uh low1uh ") rc = 2;
        if (rc != 0) std::fprintf(stderr, "freed: %s\n", g_freed.c_str());
        _exit(rc);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
