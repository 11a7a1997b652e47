// The SQL monitor's channel (named shared memory, a mutex and four events) and the thread that writes queued
// traces into it, chunk by chunk, handing each chunk to every attached monitor program.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base.h"
#include "platform/ipc.h"
#include "platform/system.h"

namespace varenta {

// Channel layout: offsets into the 2048-byte view, little-endian.
namespace monitor_layout {
inline constexpr std::size_t Size = 2048;
inline constexpr std::size_t DataSize = 2002;
inline constexpr std::size_t TimeStamp = 2004;
// The enable flag of kind k (0 prepare .. 4 transaction) is at FirstFlag - 4 * k.
inline constexpr std::size_t FirstFlag = 2028;
inline constexpr std::size_t Length = 2032;
inline constexpr std::size_t Kind = 2036;
inline constexpr std::size_t Finished = 2040;
inline constexpr std::size_t Monitors = 2044;
} // namespace monitor_layout

// The readers' table, a seventh object beside the six: a reader that registers holds a lock on byte i of it
// (TSharedMemory::TryHold) while it is attached and keeps a token in slot i, so that a writer finds a reader
// that died attached, however it died, and takes back its counts at once. Offsets into the 264-byte object,
// native 32-bit words.
namespace monitor_readers {
inline constexpr std::size_t Slots = 64;
// The last token given out; readers take the next even one (fetch_add 2), 0 being a free slot.
inline constexpr std::size_t NextToken = 0;
// Slot i at FirstSlot + 4 * i: the holder's token, bit 0 set while the holder counts in the ready word (2040).
inline constexpr std::size_t FirstSlot = 8;
inline constexpr std::size_t Size = FirstSlot + 4 * Slots;
inline constexpr std::uint32_t ReadyBit = 1;
} // namespace monitor_readers

// One trace: its kind, text and the time it was made (days since 30 Dec 1899).
class TDACTraceObject : public plat::TObject {
public:
    TDACTraceObject(plat::Byte AKind, std::string AText);
    plat::Byte Kind = 0;
    std::string Text;
    double TimeStamp = 0;
};

// The named objects of the channel, opened or created; closing never unlinks them, since a monitor program may
// still hold them. Each user has a channel of their own: the names end in "." and the effective user id, and an
// existing object is taken only when it is that user's and of its size.
class TMonitorChannel {
public:
    // Raises plat::EIpcRefused for an object of another user, size or kind (nothing waited for), plat::EOSError
    // when an object cannot be created or opened. Readers found dead are dropped.
    static std::unique_ptr<TMonitorChannel> Open(const std::string& Prefix, mode_t Mode);
    static std::string ObjectName(const std::string& Prefix, const char* Suffix);
    // The names of the seven objects for Prefix: the shared memory first, the readers' table last.
    static std::vector<std::string> ObjectNames(const std::string& Prefix);

    char* Data() const { return static_cast<char*>(FMemory->Data()); }
    // Words changed by several processes: atomic on the shared page.
    std::atomic_ref<std::int32_t> Word(std::size_t Offset) const;
    std::int32_t Monitors() const { return Word(monitor_layout::Monitors).load(std::memory_order_acquire); }
    // Whether a monitor asked for traces of Kind; kinds beyond 4 have no flag.
    bool KindWanted(plat::Integer Kind) const;
    // Registered readers that died attached: their slots are freed and their counts (monitors, and ready when
    // they were) taken back. Answers how many; safe against other writers doing the same.
    int DropDeadReaders();

    std::unique_ptr<plat::TSharedMemory> FMemory;
    std::unique_ptr<plat::TSharedMemory> FReaders;
    std::unique_ptr<plat::TNamedMutex> FMutex;
    std::unique_ptr<plat::TNamedEvent> FWriteEvent;
    std::unique_ptr<plat::TNamedEvent> FWriteFinishedEvent;
    std::unique_ptr<plat::TNamedEvent> FReadEvent;
    std::unique_ptr<plat::TNamedEvent> FReadFinishedEvent;
};

// The writer: posting threads only queue (under a lock); this thread alone touches the channel.
class TMonitorWriterThread : public plat::TThread {
public:
    // Beyond this many waiting traces the oldest are dropped.
    static constexpr std::size_t MaxQueue = 10000;

    explicit TMonitorWriterThread(TMonitorChannel& Channel);
    ~TMonitorWriterThread() override;

    void Post(std::unique_ptr<TDACTraceObject> Trace);
    // The current message is finished (a monitor that stops answering is dropped); the rest is dropped.
    void RequestStop();
    // Also true once the thread is terminated, as deleting it does.
    bool StopRequested() const { return FStopRequested.load(std::memory_order_acquire) || Terminated(); }
    // Traces queued or being written.
    std::size_t Pending() const;

protected:
    void Execute() override;

private:
    void WriteMessage(const TDACTraceObject& Trace, bool Blank);
    // Takes the channel mutex in short attempts, so that a stop is seen; false when stopped first.
    bool AcquireChannel();
    // One wait step on Event: true when it was set, or when Done holds after a dead reader was dropped (they are
    // looked for between the step's slices); a stop request cuts it short. EventIsHint: the event only wakes the
    // wait and Done alone answers (a set it does not confirm is reset).
    bool WaitStep(plat::TNamedEvent& Event, const std::function<bool()>& Done, bool EventIsHint);
    // Steps 1 to 4 of one chunk's hand-over; the chunk is in place.
    void HandOver();

    TMonitorChannel& FChannel;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::unique_ptr<TDACTraceObject>> FQueue;
    bool FWriting = false;
    std::atomic<bool> FStopRequested{false};
};

// Bytes below 32 other than tab, line feed and carriage return become "#$" and two hex digits.
std::string EscapeMonitorText(const std::string& Text);

// The process-wide switch read by every trace: while off, the writer drops each message with an empty hand-over.
bool TraceEnabled();
void SetTraceEnabled(bool Value);

// The process's channel settings: the handshake's wait step (1000 ms) and the objects' mode.
plat::Cardinal SqlMonitorWaitStep();
void SetSqlMonitorWaitStep(plat::Cardinal Ms);
// True: the channel is created readable and writable by every local user (0666), for a monitor run by another
// user; else owner-only. Takes effect when the channel is opened (the first trace).
void SetMonitorChannelShared(bool Value);
mode_t MonitorChannelMode();

} // namespace varenta
