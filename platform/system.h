// Operating-system services: the clock, threads, critical sections, random numbers, the FPU control word,
// library loading, and file and path routines.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

#include "platform/base.h"

namespace plat {

// ---------------------------------------------------------------------------------------------------------
// Clock

class TClock {
public:
    virtual ~TClock() = default;
    // Milliseconds from an arbitrary start; never goes back.
    virtual UInt64 MonotonicMs() = 0;
};

// The clock behind ticks, idle time-outs and timers; nullptr = the system's monotonic clock. The clock must
// outlive its installation.
void SetClock(TClock* clock);
TClock& CurrentClock();

// A clock that moves only when told to; for tests.
class TFakeClock : public TClock {
public:
    explicit TFakeClock(UInt64 startMs = 0) : ms_(startMs) {}
    UInt64 MonotonicMs() override { return ms_.load(std::memory_order_acquire); }
    void Set(UInt64 ms) { ms_.store(ms, std::memory_order_release); }
    void Advance(UInt64 ms) { ms_.fetch_add(ms, std::memory_order_acq_rel); }

private:
    std::atomic<UInt64> ms_;
};

// The clock in ms; GetTickCount is its low 32 bits and wraps, so take differences as Cardinal.
Cardinal GetTickCount();
UInt64 GetTickCount64();

// Real sleep, whatever clock is installed.
void Sleep(Cardinal ms);

// ---------------------------------------------------------------------------------------------------------
// Threads

// Execute cannot run before the descendant is fully built, so a thread starts with Start(); NewThread builds a
// descendant and starts it at once unless it was created suspended.
class TThread : public TObject {
public:
    explicit TThread(bool CreateSuspended) : createSuspended_(CreateSuspended) {}
    // `delete` of a thread first terminates it, starts it when suspended and waits for it, all while the
    // descendant is still whole (see operator delete). An object destroyed without `delete` (a member, on the
    // stack) can only be waited for here, after its descendant part is gone: such descendants stop the thread
    // (Terminate, WaitFor) in their own destructor.
    ~TThread() override;
    void operator delete(TThread* p, std::destroying_delete_t);

    // Starts a suspended thread; does nothing once started.
    void Start();
    void Terminate() { terminated_.store(true, std::memory_order_release); }
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }
    // Blocks until Execute has returned; gives ReturnValue. Raises when called from the thread itself.
    Integer WaitFor();
    bool Started() const;
    bool CreatedSuspended() const { return createSuspended_; }
    bool Finished() const;
    // Message of an exception that left Execute ("" when none); it is never rethrown. Read after WaitFor.
    std::string FatalException() const;

    // Deletes the object after Execute returns (the thread is detached then). Set it before Start; do not
    // WaitFor or delete such a thread.
    std::atomic<bool> FreeOnTerminate{false};
    std::atomic<Integer> ReturnValue{0};

protected:
    virtual void Execute() = 0;

private:
    void Run();
    void StopBeforeDestroy();

    mutable std::mutex m_;
    std::condition_variable done_;
    std::mutex joinMutex_;
    std::thread thread_;
    const bool createSuspended_;
    std::atomic<bool> terminated_{false};
    bool started_ = false;
    bool finished_ = false;
    std::string fatal_;
};

// new T(args...), started unless it was created suspended. The caller owns the result unless it sets
// FreeOnTerminate (then a thread started here may be gone already when this returns).
template <class T, class... A> T* NewThread(A&&... args) {
    static_assert(std::is_base_of_v<TThread, T>);
    T* t = new T(std::forward<A>(args)...);
    if (!t->CreatedSuspended()) t->Start();
    return t;
}

// Recursive: the owning thread may enter again.
class TCriticalSection {
public:
    void Enter() { m_.lock(); }
    void Leave() { m_.unlock(); }
    bool TryEnter() { return m_.try_lock(); }

private:
    std::recursive_mutex m_;
};

class TLock {
public:
    explicit TLock(TCriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    ~TLock() { cs_.Leave(); }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

private:
    TCriticalSection& cs_;
};

// ---------------------------------------------------------------------------------------------------------
// Random numbers: one generator per process, seeded once, thread-safe.

void Randomize();
// Uniform in [0, Range); 0 when Range <= 0.
Integer Random(Integer Range);

// ---------------------------------------------------------------------------------------------------------
// FPU control word (x87); ResetFPUControlWord also restores the SSE control bits. Elsewhere than x86-64 these
// do nothing and report 0x037F.

Word Get8087CW();
void Set8087CW(Word cw);
// The x87 control word found when the unit started.
Word Default8087CW();
// Back to the start-up x87 word and MXCSR control bits (masks, rounding, flush-to-zero); sticky flags stay.
void ResetFPUControlWord();
// Precision control to extended (64-bit mantissa).
void SetFPUExtendedPrecision();

// ---------------------------------------------------------------------------------------------------------
// Shared libraries

// nullptr on failure, LastLoaderError() says why. Loading a file twice gives one handle counted twice.
void* LoadLibrary(const std::string& FileName);
// As LoadLibrary, but nullptr (and LastLoaderError untouched) when the file is not loaded already; FreeLibrary
// releases the handle it gives.
void* LoadLibraryNoLoad(const std::string& FileName);
// nullptr when absent.
void* GetProcAddress(void* Handle, const std::string& Name);
bool FreeLibrary(void* Handle);
// The loader's text for the last failure on this thread.
std::string LastLoaderError();

// Full path of the running program.
std::string ApplicationExeName();
// Full path of the program or library containing the address, absolute also for a library loaded by a relative
// name; "" when none does.
std::string ModuleFileName(const void* AddressInModule);

// ---------------------------------------------------------------------------------------------------------
// Files and paths

// A regular file (links followed), not a directory.
bool FileExists(const std::string& FileName);
bool DirectoryExists(const std::string& Dir);
// Creates the directory and its missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& Dir);
// Removes a file (not a directory); false when that failed.
bool DeleteFile(const std::string& FileName);

// "a/b/c.txt": path "a/b/", name "c.txt", ext ".txt". The extension starts at the last '.' after the last
// PathDelim.
std::string ExtractFilePath(std::string_view FileName);
std::string ExtractFileName(std::string_view FileName);
std::string ExtractFileExt(std::string_view FileName);
// Replaces the extension, or appends Ext when there is none.
std::string ChangeFileExt(std::string_view FileName, std::string_view Ext);
// "" stays "" (the current directory), so a name appended to it does not land in the root.
std::string IncludeTrailingPathDelimiter(std::string_view Path);

} // namespace plat
