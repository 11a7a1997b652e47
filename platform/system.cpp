// Operating-system services on Linux.
#include "platform/system.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "platform/module.h"

#if defined(__x86_64__)
#include <fpu_control.h>
#include <xmmintrin.h>
#define PLAT_HAVE_X87 1
#else
#define PLAT_HAVE_X87 0
#endif

namespace plat {

// ---------------------------------------------------------------------------------------------------------
// Clock

namespace {

class TSystemClock : public TClock {
public:
    UInt64 MonotonicMs() override {
        auto d = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<UInt64>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    }
};

// Never destroyed in a program: ticks are read while the process exits.
detail::TModuleObject<TSystemClock> g_systemClock;

std::atomic<TClock*> g_clock{nullptr};

} // namespace

void SetClock(TClock* clock) {
    g_clock.store(clock, std::memory_order_release);
}

TClock& CurrentClock() {
    TClock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : g_systemClock.Get();
}

UInt64 GetTickCount64() {
    return CurrentClock().MonotonicMs();
}
Cardinal GetTickCount() {
    return static_cast<Cardinal>(GetTickCount64());
}

void Sleep(Cardinal ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---------------------------------------------------------------------------------------------------------
// Threads

TThread::~TThread() {
    {
        std::lock_guard<std::mutex> lock(m_);
        // Never started: nothing runs. Deleted by its own thread (FreeOnTerminate): finished and detached.
        if (!started_ || !thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    }
    Terminate();
    WaitFor();
}

void TThread::StopBeforeDestroy() {
    {
        std::lock_guard<std::mutex> lock(m_);
        if (started_ && thread_.get_id() == std::this_thread::get_id()) return; // deletes itself from Execute
    }
    Terminate();
    Start(); // a suspended thread runs once, sees Terminated and ends
    WaitFor();
}

void TThread::operator delete(TThread* p, std::destroying_delete_t) {
    // Runs instead of the destructor chain, so Execute still sees the whole object while it winds down.
    p->StopBeforeDestroy();
    void* whole = dynamic_cast<void*>(p);
    p->~TThread();
    ::operator delete(whole);
}

void TThread::Start() {
    std::lock_guard<std::mutex> lock(m_);
    if (started_) return;
    started_ = true;
    // Under the lock: Run must not look at thread_ before it is assigned.
    thread_ = std::thread([this] { Run(); });
}

void TThread::Run() {
    try {
        Execute();
    } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(m_);
        fatal_ = ExceptionMessage(e);
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_);
        fatal_ = "Unknown exception";
    }
    bool freeSelf = false;
    {
        std::lock_guard<std::mutex> lock(m_);
        finished_ = true;
        freeSelf = FreeOnTerminate.load();
        if (freeSelf) thread_.detach();
        done_.notify_all();
    }
    if (freeSelf) delete this;
}

Integer TThread::WaitFor() {
    {
        std::unique_lock<std::mutex> lock(m_);
        if (started_ && thread_.get_id() == std::this_thread::get_id())
            throw Exception("A thread cannot wait for itself");
        // A thread never started would never finish: nothing to wait for.
        done_.wait(lock, [this] { return finished_ || !started_; });
    }
    std::lock_guard<std::mutex> join(joinMutex_);
    if (thread_.joinable()) thread_.join();
    return ReturnValue.load();
}

bool TThread::Started() const {
    std::lock_guard<std::mutex> lock(m_);
    return started_;
}

bool TThread::Finished() const {
    std::lock_guard<std::mutex> lock(m_);
    return finished_;
}

std::string TThread::FatalException() const {
    std::lock_guard<std::mutex> lock(m_);
    return fatal_;
}

// ---------------------------------------------------------------------------------------------------------
// Random numbers

namespace {

struct RandomState {
    std::mutex m;
    std::mt19937_64 engine;
    bool seeded = false;

    void SeedOnce() {
        if (seeded) return;
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd()};
        engine.seed(seq);
        seeded = true;
    }
};

detail::TModuleObject<RandomState> g_rng;

} // namespace

void Randomize() {
    auto& r = g_rng.Get();
    std::lock_guard<std::mutex> lock(r.m);
    r.SeedOnce();
}

Integer Random(Integer Range) {
    if (Range <= 0) return 0;
    auto& r = g_rng.Get();
    std::lock_guard<std::mutex> lock(r.m);
    r.SeedOnce();
    std::uniform_int_distribution<Integer> dist(0, Range - 1);
    return dist(r.engine);
}

// ---------------------------------------------------------------------------------------------------------
// FPU control word

namespace {

#if PLAT_HAVE_X87
// MXCSR: bits 0-5 are sticky exception flags, the rest control masks, rounding and denormal handling.
constexpr unsigned kMxcsrControlBits = 0xFFC0u;

Word ReadX87() {
    fpu_control_t cw = 0;
    _FPU_GETCW(cw);
    return static_cast<Word>(cw);
}

void WriteX87(Word w) {
    fpu_control_t cw = w;
    _FPU_SETCW(cw);
}

struct StartupFpu {
    Word x87 = ReadX87();
    unsigned mxcsr = _mm_getcsr() & kMxcsrControlBits;
};
#else
struct StartupFpu {
    Word x87 = 0x037F;
};
#endif

// Captured while the program loads, before any library it loads can change the word.
const StartupFpu g_startupFpu;

} // namespace

Word Default8087CW() {
    return g_startupFpu.x87;
}

#if PLAT_HAVE_X87
Word Get8087CW() {
    return ReadX87();
}
void Set8087CW(Word cw) {
    WriteX87(cw);
}

void ResetFPUControlWord() {
    WriteX87(g_startupFpu.x87);
    _mm_setcsr((_mm_getcsr() & ~kMxcsrControlBits) | g_startupFpu.mxcsr);
}
#else
Word Get8087CW() {
    return 0x037F;
}
void Set8087CW(Word) {}
void ResetFPUControlWord() {}
#endif

void SetFPUExtendedPrecision() {
    Set8087CW(static_cast<Word>(Get8087CW() | 0x300));
}

// ---------------------------------------------------------------------------------------------------------
// Shared libraries

namespace {
struct LoaderError {
    std::string Text;
};
detail::TThreadSlot<LoaderError> g_loaderError;

void SetLoaderError(std::string text) {
    if (LoaderError* e = g_loaderError.Get()) e->Text = std::move(text);
}

void NoteLoaderError(const char* fallback) {
    const char* e = dlerror();
    SetLoaderError(e ? e : fallback);
}

void* Load(const std::string& FileName, int Mode) {
    dlerror();
    void* h = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL | Mode);
    if (!h && !(Mode & RTLD_NOLOAD)) NoteLoaderError((FileName + ": cannot load library").c_str());
    return h;
}
} // namespace

namespace detail {
void FreeSystemState() {
    g_loaderError.FreeAll();
    g_rng.Free();
    g_systemClock.Free();
}
} // namespace detail

void* LoadLibrary(const std::string& FileName) {
    return Load(FileName, 0);
}

void* LoadLibraryNoLoad(const std::string& FileName) {
    return Load(FileName, RTLD_NOLOAD);
}

void* GetProcAddress(void* Handle, const std::string& Name) {
    if (!Handle) {
        SetLoaderError(Name + ": no library");
        return nullptr;
    }
    dlerror();
    void* p = dlsym(Handle, Name.c_str());
    if (!p) NoteLoaderError((Name + ": undefined symbol").c_str());
    return p;
}

bool FreeLibrary(void* Handle) {
    if (!Handle) return false;
    dlerror();
    if (dlclose(Handle) != 0) {
        NoteLoaderError("cannot unload library");
        return false;
    }
    return true;
}

std::string LastLoaderError() {
    LoaderError* e = g_loaderError.Find();
    return e ? e->Text : std::string();
}

std::string ApplicationExeName() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

namespace {
// The file mapped at Address, from /proc/self/maps; "" when none is.
std::string MappedFileName(std::uintptr_t Address) {
    std::FILE* f = std::fopen("/proc/self/maps", "re");
    if (!f) return {};
    std::string found;
    std::string line;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, f)) {
        line += buf;
        if (line.back() != '\n' && !std::feof(f)) continue; // a path longer than the buffer
        if (line.back() == '\n') line.pop_back();
        // "start-end perms offset dev inode    path"
        unsigned long long start = 0, end = 0;
        int pathAt = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx %*s %*s %*s %*s %n", &start, &end, &pathAt) >= 2 && pathAt > 0 &&
            Address >= start && Address < end && line[static_cast<std::size_t>(pathAt)] == '/') {
            found = line.substr(static_cast<std::size_t>(pathAt));
            break;
        }
        line.clear();
    }
    std::fclose(f);
    return found;
}
} // namespace

std::string ModuleFileName(const void* AddressInModule) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!AddressInModule || dladdr1(AddressInModule, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return {};
    // The program's own entry comes first in the chain and has no useful name.
    if (!map || !map->l_prev) return ApplicationExeName();
    if (map->l_name && map->l_name[0] == '/') return map->l_name;
    // The loader keeps the name as it was asked for ("./libx.so"), which means nothing once the working folder
    // changed or to another process; the kernel knows the mapped file by its absolute path.
    std::string mapped = MappedFileName(reinterpret_cast<std::uintptr_t>(info.dli_fbase));
    return mapped.empty() && map->l_name ? map->l_name : mapped;
}

// ---------------------------------------------------------------------------------------------------------
// Files and paths

bool FileExists(const std::string& FileName) {
    struct stat st {};
    return !FileName.empty() && ::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& Dir) {
    struct stat st {};
    return !Dir.empty() && ::stat(Dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& Dir) {
    if (Dir.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(Dir, ec);
    return DirectoryExists(Dir);
}

bool DeleteFile(const std::string& FileName) {
    struct stat st {};
    if (FileName.empty() || ::lstat(FileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(FileName.c_str()) == 0;
}

namespace {
// Index just after the last PathDelim, 0 when there is none.
std::size_t NameStart(std::string_view s) {
    auto p = s.rfind(PathDelim);
    return p == std::string_view::npos ? 0 : p + 1;
}

std::size_t ExtStart(std::string_view s) {
    auto p = s.rfind('.');
    return p == std::string_view::npos || p < NameStart(s) ? s.size() : p;
}
} // namespace

std::string ExtractFilePath(std::string_view FileName) {
    return std::string(FileName.substr(0, NameStart(FileName)));
}

std::string ExtractFileName(std::string_view FileName) {
    return std::string(FileName.substr(NameStart(FileName)));
}

std::string ExtractFileExt(std::string_view FileName) {
    return std::string(FileName.substr(ExtStart(FileName)));
}

std::string ChangeFileExt(std::string_view FileName, std::string_view Ext) {
    std::string out(FileName.substr(0, ExtStart(FileName)));
    out += Ext;
    return out;
}

std::string IncludeTrailingPathDelimiter(std::string_view Path) {
    std::string out(Path);
    if (!out.empty() && out.back() != PathDelim) out += PathDelim;
    return out;
}

} // namespace plat
