// Named inter-process objects on POSIX shared memory.
//
// A mutex or event is a small shared-memory object holding a header and the primitive. The process whose
// exclusive create succeeded claims the header, initialises the primitive and then publishes the ready word;
// openers wait for that word (bounded). Should a creator die before publishing, an opener takes the claim over
// after a second and initialises the object itself, so a name is never poisoned for good.
//
// Events are built on a futex word, not on a process-shared condition variable: a waiter killed inside
// pthread_cond_wait leaves group references behind on which every later signal or broadcast blocks forever.
// A futex keeps no state per waiter, so a killed process cannot wedge the event.
#include "platform/ipc.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace plat {

namespace detail {

struct IpcHeader {
    std::uint32_t Ready = 0; // the kind's magic once usable
    std::uint32_t Claim = 0; // pid of the process initialising the object
    std::uint32_t Reserved[2] = {};
};

struct IpcMutexBlock {
    IpcHeader Header;
    pthread_mutex_t Mutex;
};

struct IpcEventBlock {
    IpcHeader Header;
    // Bit 0: signalled; bits 1..31 count SetEvent calls, so a waiter notices a set that a reset already undid.
    std::uint32_t State = 0;
    std::uint32_t ManualReset = 0;
};

} // namespace detail

namespace {

using detail::IpcEventBlock;
using detail::IpcHeader;
using detail::IpcMutexBlock;

constexpr std::uint32_t kMutexMagic = 0x31584D56; // "VMX1"
constexpr std::uint32_t kEventMagic = 0x31564556; // "VEV1"
constexpr std::uint32_t kSignaled = 1;

// A creator that has not published after this long is presumed dead if its pid is gone (or never written).
constexpr std::uint64_t kTakeOverAfterMs = 1000;
// A live initialiser that never finishes: give up rather than hang.
constexpr std::uint64_t kGiveUpAfterMs = 10000;

static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);

std::atomic_ref<std::uint32_t> Shared(std::uint32_t& w) {
    return std::atomic_ref<std::uint32_t>(w);
}

[[noreturn]] void RaiseIpcError(int code, const std::string& posixName) {
    char buf[256];
    std::string text = strerror_r(code, buf, sizeof buf);
    RaiseLastOSError(code, text + " (" + posixName + ")");
}

std::string PosixName(std::string_view name) {
    std::string out = "/";
    out.reserve(name.size() + 1);
    for (char c : name) out += c == '/' ? '_' : c;
    if (name.empty()) RaiseIpcError(EINVAL, out);
    return out;
}

std::uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

timespec ToTimespec(std::uint64_t ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000u);
    ts.tv_nsec = static_cast<long>(ns % 1000000000u);
    return ts;
}

// Shared (not process-private) futex calls: the word lives in a MAP_SHARED mapping.
int FutexWaitUntil(std::uint32_t* addr, std::uint32_t expected, const timespec* absMonotonic) {
    long rc = syscall(SYS_futex, addr, FUTEX_WAIT_BITSET, expected, absMonotonic, nullptr, FUTEX_BITSET_MATCH_ANY);
    return rc == 0 ? 0 : errno;
}

void FutexWakeAll(std::uint32_t* addr) {
    syscall(SYS_futex, addr, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

bool ProcessAlive(pid_t pid) {
    return kill(pid, 0) == 0 || errno == EPERM;
}

// Reserves the pages (so writes never fault with SIGBUS) and grows the object; never shrinks it, so processes
// asking for different sizes cannot cut each other's mapping short.
int GrowTo(int fd, std::size_t size) {
    if (fallocate(fd, 0, 0, static_cast<off_t>(size)) == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    struct stat st {};
    if (fstat(fd, &st) != 0) return errno;
    if (static_cast<std::uint64_t>(st.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0) return errno;
    return 0;
}

void InitMutex(IpcMutexBlock& b) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(&b.Mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) RaiseLastOSError(rc);
}

// Claims the header for this process when it still holds `expected`; the winner initialises and publishes.
template <class Init> bool ClaimAndInitialise(IpcHeader& h, std::uint32_t expected, std::uint32_t magic, Init init) {
    if (!Shared(h.Claim).compare_exchange_strong(expected, static_cast<std::uint32_t>(getpid()))) return false;
    try {
        init();
    } catch (...) {
        // Leave the claim open so that another process can try.
        Shared(h.Claim).store(0);
        throw;
    }
    Shared(h.Ready).store(magic, std::memory_order_release);
    FutexWakeAll(&h.Ready);
    return true;
}

// Waits until the object is usable; takes over the initialisation of an object whose creator died first.
template <class Init> void AwaitReady(IpcHeader& h, std::uint32_t magic, const std::string& posixName, Init init) {
    const std::uint64_t start = MonotonicNs();
    std::uint64_t nextCheck = start + kTakeOverAfterMs * 1000000u;
    for (;;) {
        std::uint32_t ready = Shared(h.Ready).load(std::memory_order_acquire);
        if (ready == magic) return;
        if (ready != 0) RaiseIpcError(EINVAL, posixName + " is a named object of another kind");
        std::uint64_t now = MonotonicNs();
        if (now >= nextCheck) {
            std::uint32_t claim = Shared(h.Claim).load(std::memory_order_acquire);
            if (claim == 0 || !ProcessAlive(static_cast<pid_t>(claim))) {
                if (ClaimAndInitialise(h, claim, magic, init)) return;
                continue; // someone else took it over; wait for that one
            }
            if (now - start >= kGiveUpAfterMs * 1000000u) RaiseIpcError(ETIMEDOUT, posixName);
            nextCheck = now + kTakeOverAfterMs * 1000000u;
        }
        timespec until = ToTimespec(nextCheck);
        int rc = FutexWaitUntil(&h.Ready, 0, &until);
        if (rc != 0 && rc != EAGAIN && rc != EINTR && rc != ETIMEDOUT) RaiseIpcError(rc, posixName);
    }
}

// Brings a freshly opened block to the ready state; Created only for the exclusive creator that initialised it.
template <class Block, class Init>
Block* ReadyBlock(TSharedMemory& mem, std::string_view name, std::uint32_t magic, bool exclusive, bool& created,
                  Init init) {
    auto* block = static_cast<Block*>(mem.Data());
    created = exclusive && ClaimAndInitialise(block->Header, 0, magic, [&] { init(*block); });
    if (!created) AwaitReady(block->Header, magic, PosixName(name), [&] { init(*block); });
    return block;
}

pid_t ThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TSharedMemory

TSharedMemory::~TSharedMemory() {
    if (data_) munmap(data_, size_);
    if (fd_ >= 0) close(fd_);
}

std::unique_ptr<TSharedMemory> TSharedMemory::CreateOrOpen(std::string_view Name, std::size_t Size, bool& Created,
                                                           mode_t Mode, TIpcTrust Trust) {
    return Open(Name, Size, false, Created, Mode, Trust);
}

std::unique_ptr<TSharedMemory> TSharedMemory::Open(std::string_view Name, std::size_t Size, bool FixedSize,
                                                   bool& Created, mode_t Mode, TIpcTrust Trust) {
    std::string posixName = PosixName(Name);
    if (Size == 0) RaiseIpcError(EINVAL, posixName);
    int fd = -1;
    bool created = false;
    // Between a failed exclusive create and the open the object may be unlinked; try again a few times.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        fd = shm_open(posixName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
        if (fd >= 0) {
            created = true;
            break;
        }
        if (errno != EEXIST) RaiseIpcError(errno, posixName);
        fd = shm_open(posixName.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0 && errno != ENOENT) RaiseIpcError(errno, posixName);
    }
    if (fd < 0) RaiseIpcError(ENOENT, posixName);

    auto fail = [&](int code, const std::string& what) {
        close(fd);
        // A half-made object would only confuse the next caller.
        if (created) shm_unlink(posixName.c_str());
        RaiseIpcError(code, what);
    };
    // The umask must not weaken or widen the mode the caller asked for.
    if (created && fchmod(fd, Mode) != 0) fail(errno, posixName);
    if (!created && (FixedSize || Trust == TIpcTrust::Own)) {
        struct stat st {};
        if (fstat(fd, &st) != 0) fail(errno, posixName);
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (Trust == TIpcTrust::Own) {
            const std::string file = "/dev/shm" + posixName;
            std::string refusal;
            int code = EINVAL;
            if (st.st_uid != geteuid()) {
                code = EPERM;
                refusal = file + " belongs to user " + std::to_string(st.st_uid) + ", not to this user (" +
                          std::to_string(geteuid()) + ")";
            } else if (!S_ISREG(st.st_mode)) {
                refusal = file + " is no shared-memory object";
            } else if (size != 0 && size != Size) {
                refusal = file + " has " + std::to_string(size) + " bytes, not " + std::to_string(Size);
            }
            if (!refusal.empty()) {
                close(fd);
                throw EIpcRefused(refusal, code);
            }
        }
        if (FixedSize && size > Size) fail(EINVAL, posixName + " is a named object of another kind");
    }
    if (int rc = GrowTo(fd, Size)) fail(rc, posixName);
    void* data = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) fail(errno, posixName);

    std::unique_ptr<TSharedMemory> mem(new TSharedMemory());
    mem->data_ = data;
    mem->size_ = Size;
    mem->fd_ = fd;
    Created = created;
    return mem;
}

bool TSharedMemory::Unlink(std::string_view Name) {
    if (Name.empty()) return false;
    return shm_unlink(PosixName(Name).c_str()) == 0;
}

namespace {

// Open-file-description locks: owned by the open, not by the process, so two opens in one process exclude each
// other too, and closing any other descriptor of the file never drops them.
struct flock ByteLock(short type, std::size_t index) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(index);
    fl.l_len = 1;
    return fl;
}

} // namespace

bool TSharedMemory::TryHold(std::size_t Index) {
    struct flock fl = ByteLock(F_WRLCK, Index);
    if (fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EAGAIN || errno == EACCES) return false;
    RaiseLastOSError(errno);
}

void TSharedMemory::Unhold(std::size_t Index) {
    struct flock fl = ByteLock(F_UNLCK, Index);
    fcntl(fd_, F_OFD_SETLK, &fl);
}

bool TSharedMemory::HeldElsewhere(std::size_t Index) const {
    struct flock fl = ByteLock(F_WRLCK, Index);
    if (fcntl(fd_, F_OFD_GETLK, &fl) != 0) return true;
    return fl.l_type != F_UNLCK;
}

// ---------------------------------------------------------------------------------------------------------
// TNamedMutex

TNamedMutex::~TNamedMutex() {
    if (!block_) return;
    if (holder_.load() == ThreadId()) {
        for (int n = holds_.exchange(0); n > 0; --n) pthread_mutex_unlock(&block_->Mutex);
    }
}

std::unique_ptr<TNamedMutex> TNamedMutex::CreateOrOpen(std::string_view Name, mode_t Mode) {
    bool created = false;
    return CreateOrOpen(Name, created, Mode);
}

std::unique_ptr<TNamedMutex> TNamedMutex::CreateOrOpen(std::string_view Name, bool& Created, mode_t Mode,
                                                       TIpcTrust Trust) {
    std::unique_ptr<TNamedMutex> m(new TNamedMutex());
    bool exclusive = false;
    m->mem_ = TSharedMemory::Open(Name, sizeof(IpcMutexBlock), true, exclusive, Mode, Trust);
    m->block_ = ReadyBlock<IpcMutexBlock>(*m->mem_, Name, kMutexMagic, exclusive, Created, InitMutex);
    return m;
}

TWaitResult TNamedMutex::Acquire(Cardinal TimeoutMs) {
    int rc;
    if (TimeoutMs == INFINITE) {
        rc = pthread_mutex_lock(&block_->Mutex);
    } else if (TimeoutMs == 0) {
        rc = pthread_mutex_trylock(&block_->Mutex);
    } else {
        timespec until = ToTimespec(MonotonicNs() + static_cast<std::uint64_t>(TimeoutMs) * 1000000u);
        rc = pthread_mutex_clocklock(&block_->Mutex, CLOCK_MONOTONIC, &until);
    }
    TWaitResult result;
    switch (rc) {
    case 0:
        result = TWaitResult::wrSignaled;
        break;
    case EOWNERDEAD:
        // The previous owner died holding it: we own it now; whatever it guarded may be half-changed.
        pthread_mutex_consistent(&block_->Mutex);
        result = TWaitResult::wrAbandoned;
        break;
    case EBUSY:
    case ETIMEDOUT:
        return TWaitResult::wrTimeout;
    default:
        return TWaitResult::wrError;
    }
    holds_.fetch_add(1);
    holder_.store(ThreadId());
    return result;
}

bool TNamedMutex::Release() {
    if (pthread_mutex_unlock(&block_->Mutex) != 0) return false;
    int n = holds_.load();
    while (n > 0 && !holds_.compare_exchange_weak(n, n - 1)) {
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// TNamedEvent

TNamedEvent::~TNamedEvent() = default;

std::unique_ptr<TNamedEvent> TNamedEvent::CreateOrOpen(std::string_view Name, bool ManualReset, bool InitialState,
                                                       bool& Created, mode_t Mode, TIpcTrust Trust) {
    std::unique_ptr<TNamedEvent> e(new TNamedEvent());
    bool exclusive = false;
    e->mem_ = TSharedMemory::Open(Name, sizeof(IpcEventBlock), true, exclusive, Mode, Trust);
    e->block_ = ReadyBlock<IpcEventBlock>(*e->mem_, Name, kEventMagic, exclusive, Created, [&](IpcEventBlock& b) {
        b.ManualReset = ManualReset ? 1 : 0;
        Shared(b.State).store(InitialState ? kSignaled : 0);
    });
    return e;
}

bool TNamedEvent::ManualReset() const {
    return block_->ManualReset != 0;
}

void TNamedEvent::SetEvent() {
    auto state = Shared(block_->State);
    std::uint32_t s = state.load();
    while (!state.compare_exchange_weak(s, (s + 2) | kSignaled, std::memory_order_release)) {
    }
    FutexWakeAll(&block_->State);
}

void TNamedEvent::ResetEvent() {
    Shared(block_->State).fetch_and(~kSignaled, std::memory_order_acq_rel);
}

TWaitResult TNamedEvent::WaitFor(Cardinal TimeoutMs) {
    auto state = Shared(block_->State);
    const bool manual = block_->ManualReset != 0;
    timespec until{};
    if (TimeoutMs != INFINITE) until = ToTimespec(MonotonicNs() + static_cast<std::uint64_t>(TimeoutMs) * 1000000u);
    const std::uint32_t first = state.load(std::memory_order_acquire);
    bool timedOut = false;
    for (;;) {
        std::uint32_t s = state.load(std::memory_order_acquire);
        if (manual) {
            // A set since the wait began releases us even when a reset followed at once.
            if ((s & kSignaled) || (s >> 1) != (first >> 1)) return TWaitResult::wrSignaled;
        } else if (s & kSignaled) {
            // Exactly one waiter wins the signal; the others go back to sleep.
            if (state.compare_exchange_strong(s, s & ~kSignaled, std::memory_order_acq_rel))
                return TWaitResult::wrSignaled;
            continue;
        }
        if (timedOut || TimeoutMs == 0) return TWaitResult::wrTimeout;
        int rc = FutexWaitUntil(&block_->State, s, TimeoutMs == INFINITE ? nullptr : &until);
        if (rc == ETIMEDOUT)
            timedOut = true; // one more look: a set may have come with the deadline
        else if (rc != 0 && rc != EAGAIN && rc != EINTR)
            return TWaitResult::wrError;
    }
}

} // namespace plat
