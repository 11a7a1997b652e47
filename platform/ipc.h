// Named inter-process objects: shared memory, a recursive robust mutex and events, all POSIX shared memory.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base.h"

namespace plat {

// Wait without a time limit.
inline constexpr Cardinal INFINITE = 0xFFFFFFFFu;

enum class TWaitResult : std::uint8_t { wrSignaled, wrTimeout, wrAbandoned, wrError };

// Owner-only unless a caller passes another mode (0666 for a channel other users' programs must open).
inline constexpr mode_t DefaultIpcMode = 0600;

// Which existing object an open takes. Own: only a regular object of this user (the effective uid) of the size
// asked for, or still empty (its creator is sizing it); anything else raises EIpcRefused at once, before it is
// mapped, grown or waited on, so another local user cannot plant an object that reads our data or stalls us.
// Any: whatever the system lets this process open.
enum class TIpcTrust : std::uint8_t { Any, Own };

// An existing object refused by a TIpcTrust::Own open: ErrorCode is EPERM for another owner, EINVAL for another
// size or kind. The message names the object's file.
class EIpcRefused : public EOSError {
public:
    using EOSError::EOSError;
};

// All named objects share one name space: the POSIX shared-memory object "/" + Name, with "/" inside the name
// turned into "_". Objects outlive their last user; the next CreateOrOpen opens them again. OS failures raise
// EOSError, opening an object of another kind too.

class TSharedMemory {
public:
    ~TSharedMemory();
    TSharedMemory(const TSharedMemory&) = delete;
    TSharedMemory& operator=(const TSharedMemory&) = delete;

    // Created is true only for the process whose exclusive create succeeded; only that one should initialise the
    // contents (a new object is zero-filled). An existing smaller object is grown, never shrunk.
    static std::unique_ptr<TSharedMemory> CreateOrOpen(std::string_view Name, std::size_t Size, bool& Created,
                                                       mode_t Mode = DefaultIpcMode, TIpcTrust Trust = TIpcTrust::Any);
    // Removes the name of any named object (shared memory, mutex or event); users that have it open keep it.
    // False when there was no such object.
    static bool Unlink(std::string_view Name);

    void* Data() const { return data_; }
    std::size_t Size() const { return size_; }

    // Holds: a lock on one byte (by index, not bound to the object's size) owned by this open of the object. The
    // system drops it when the object is closed or its process ends, however it ends, so another process tells a
    // holder that died from a live one without trusting pids (reused, or of another pid namespace).
    // False when another open holds it; OS failures raise EOSError.
    bool TryHold(std::size_t Index);
    void Unhold(std::size_t Index);
    // Whether another open of the object holds it (in any process, this one included). True when the system
    // cannot tell: a holder is never taken for dead by mistake.
    bool HeldElsewhere(std::size_t Index) const;

private:
    friend class TNamedMutex;
    friend class TNamedEvent;
    TSharedMemory() = default;
    // FixedSize: the object of a mutex or event; a larger existing object is of another kind.
    static std::unique_ptr<TSharedMemory> Open(std::string_view Name, std::size_t Size, bool FixedSize, bool& Created,
                                               mode_t Mode, TIpcTrust Trust);

    void* data_ = nullptr;
    std::size_t size_ = 0;
    int fd_ = -1; // kept open for the holds
};

namespace detail {
struct IpcMutexBlock;
struct IpcEventBlock;
} // namespace detail

// Recursive for its owning thread; robust: when the owner dies holding it, the next Acquire gets it with
// wrAbandoned instead of blocking.
class TNamedMutex {
public:
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    static std::unique_ptr<TNamedMutex> CreateOrOpen(std::string_view Name, mode_t Mode = DefaultIpcMode);
    static std::unique_ptr<TNamedMutex> CreateOrOpen(std::string_view Name, bool& Created, mode_t Mode = DefaultIpcMode,
                                                     TIpcTrust Trust = TIpcTrust::Any);

    // wrSignaled or wrAbandoned: the caller owns it and must Release it once per successful Acquire.
    TWaitResult Acquire(Cardinal TimeoutMs = INFINITE);
    // False when the calling thread does not own the mutex.
    bool Release();

private:
    TNamedMutex() = default;

    std::unique_ptr<TSharedMemory> mem_;
    detail::IpcMutexBlock* block_ = nullptr;
    // Holds taken through this object; the destructor gives back those of the destroying thread so the mutex
    // never stays locked by a mapping that is gone.
    std::atomic<int> holds_{0};
    std::atomic<pid_t> holder_{0};
};

// Manual-reset events stay set until ResetEvent and release every waiter; auto-reset events release one waiter
// and reset themselves. Waits time out on the monotonic clock.
class TNamedEvent {
public:
    ~TNamedEvent();
    TNamedEvent(const TNamedEvent&) = delete;
    TNamedEvent& operator=(const TNamedEvent&) = delete;

    // ManualReset and InitialState count only for the creator; an opener gets the object as it is.
    static std::unique_ptr<TNamedEvent> CreateOrOpen(std::string_view Name, bool ManualReset, bool InitialState,
                                                     bool& Created, mode_t Mode = DefaultIpcMode,
                                                     TIpcTrust Trust = TIpcTrust::Any);

    void SetEvent();
    void ResetEvent();
    TWaitResult WaitFor(Cardinal TimeoutMs);
    bool ManualReset() const;

private:
    TNamedEvent() = default;

    std::unique_ptr<TSharedMemory> mem_;
    detail::IpcEventBlock* block_ = nullptr;
};

} // namespace plat
