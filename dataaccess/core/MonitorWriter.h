// The SQL monitor's channel (named shared memory, a mutex and four events) and the thread that writes queued
// traces into it, chunk by chunk, handing each chunk to every attached monitor program.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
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

// One trace: its kind, text and the time it was made (days since 30 Dec 1899).
class TDACTraceObject : public plat::TObject {
public:
    TDACTraceObject(plat::Byte AKind, std::string AText);
    plat::Byte Kind = 0;
    std::string Text;
    double TimeStamp = 0;
};

// The six named objects of the channel, opened or created; closing never unlinks them, since a monitor program
// may still hold them.
class TMonitorChannel {
public:
    // Raises plat::EOSError when an object cannot be created or opened.
    static std::unique_ptr<TMonitorChannel> Open(const std::string& Prefix, mode_t Mode);
    static std::string ObjectName(const std::string& Prefix, const char* Suffix);
    // The names of the six objects for Prefix, the shared memory first.
    static std::vector<std::string> ObjectNames(const std::string& Prefix);

    char* Data() const { return static_cast<char*>(FMemory->Data()); }
    // Words changed by several processes: atomic on the shared page.
    std::atomic_ref<std::int32_t> Word(std::size_t Offset) const;
    std::int32_t Monitors() const { return Word(monitor_layout::Monitors).load(std::memory_order_acquire); }
    // Whether a monitor asked for traces of Kind; kinds beyond 4 have no flag.
    bool KindWanted(plat::Integer Kind) const;

    std::unique_ptr<plat::TSharedMemory> FMemory;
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
    // One wait step on Event (true when it was set); a stop request cuts it short.
    bool WaitStep(plat::TNamedEvent& Event);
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
