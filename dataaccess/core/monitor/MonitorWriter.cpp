#include "dataaccess/core/monitor/MonitorWriter.h"

#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/convert.h"

using namespace plat;

namespace varenta {

namespace {

namespace L = monitor_layout;
namespace R = monitor_readers;

std::atomic<Cardinal> g_waitStep{1000};
std::atomic<bool> g_shared{false};
std::atomic<bool> g_traceEnabled{true};

// How long one attempt on the channel mutex may block before a stop request is looked at again.
constexpr Cardinal kMutexAttemptMs = 50;
// The idle sleep of the writer when it has nothing to do.
constexpr auto kIdle = std::chrono::milliseconds(50);

static_assert(std::atomic_ref<std::int32_t>::is_always_lock_free, "channel words must be lock-free");

// Counts written by other processes may be anything: negative ones count as none.
void ClampToZero(std::atomic_ref<std::int32_t> word) {
    std::int32_t v = word.load();
    while (v < 0 && !word.compare_exchange_weak(v, 0)) {
    }
}

// Decrements when above 0; the result, never below 0.
std::int32_t DecrementAboveZero(std::atomic_ref<std::int32_t> word) {
    std::int32_t v = word.load();
    while (v > 0) {
        if (word.compare_exchange_weak(v, v - 1)) return v - 1;
    }
    return 0;
}

} // namespace

bool TraceEnabled() {
    return g_traceEnabled.load(std::memory_order_relaxed);
}

void SetTraceEnabled(bool Value) {
    g_traceEnabled.store(Value);
}

Cardinal SqlMonitorWaitStep() {
    return g_waitStep.load();
}

void SetSqlMonitorWaitStep(Cardinal Ms) {
    g_waitStep.store(Ms == 0 ? 1 : Ms);
}

void SetMonitorChannelShared(bool Value) {
    g_shared.store(Value);
}

mode_t MonitorChannelMode() {
    return g_shared.load() ? 0666 : 0600;
}

std::string EscapeMonitorText(const std::string& Text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(Text.size());
    for (char c : Text) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 32 || b == '\t' || b == '\n' || b == '\r') {
            out += c;
        } else {
            out += "#$";
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    return out;
}

TDACTraceObject::TDACTraceObject(Byte AKind, std::string AText)
    : Kind(AKind), Text(std::move(AText)), TimeStamp(Now()) {}

// --- the channel ---------------------------------------------------------------------------------------------

std::string TMonitorChannel::ObjectName(const std::string& Prefix, const char* Suffix) {
    return Prefix + "DAC.SQL.MONITOR." + Suffix + "." + std::to_string(geteuid());
}

std::vector<std::string> TMonitorChannel::ObjectNames(const std::string& Prefix) {
    std::vector<std::string> names;
    for (const char* s :
         {"SharedMem", "Mutex", "WriteEvent", "WriteFinishedEvent", "ReadEvent", "ReadFinishedEvent", "Readers"})
        names.push_back(ObjectName(Prefix, s));
    return names;
}

std::unique_ptr<TMonitorChannel> TMonitorChannel::Open(const std::string& Prefix, mode_t Mode) {
    constexpr TIpcTrust own = TIpcTrust::Own;
    auto c = std::make_unique<TMonitorChannel>();
    bool created = false;
    c->FMemory = TSharedMemory::CreateOrOpen(ObjectName(Prefix, "SharedMem"), L::Size, created, Mode, own);
    if (created) {
        for (std::size_t at = L::FirstFlag - 16; at <= L::Length; at += 4) c->Word(at).store(0);
        c->Word(L::Finished).store(0);
        c->Word(L::Monitors).store(0);
    }
    bool made = false;
    c->FMutex = TNamedMutex::CreateOrOpen(ObjectName(Prefix, "Mutex"), made, Mode, own);
    c->FWriteEvent = TNamedEvent::CreateOrOpen(ObjectName(Prefix, "WriteEvent"), true, false, made, Mode, own);
    c->FWriteFinishedEvent =
        TNamedEvent::CreateOrOpen(ObjectName(Prefix, "WriteFinishedEvent"), true, true, made, Mode, own);
    c->FReadEvent = TNamedEvent::CreateOrOpen(ObjectName(Prefix, "ReadEvent"), true, false, made, Mode, own);
    c->FReadFinishedEvent =
        TNamedEvent::CreateOrOpen(ObjectName(Prefix, "ReadFinishedEvent"), true, false, made, Mode, own);
    // Zero-filled when new: no token given out, every slot free.
    c->FReaders = TSharedMemory::CreateOrOpen(ObjectName(Prefix, "Readers"), R::Size, made, Mode, own);
    ClampToZero(c->Word(L::Finished));
    ClampToZero(c->Word(L::Monitors));
    c->DropDeadReaders();
    return c;
}

std::atomic_ref<std::int32_t> TMonitorChannel::Word(std::size_t Offset) const {
    return std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(Data() + Offset));
}

int TMonitorChannel::DropDeadReaders() {
    char* table = static_cast<char*>(FReaders->Data());
    int dropped = 0;
    for (std::size_t i = 0; i < R::Slots; ++i) {
        std::atomic_ref<std::uint32_t> slot(*reinterpret_cast<std::uint32_t*>(table + R::FirstSlot + 4 * i));
        std::uint32_t token = slot.load(std::memory_order_acquire);
        if (token == 0 || FReaders->HeldElsewhere(i)) continue;
        // Whoever clears the token takes the counts back: another writer, or a reader taking the slot over.
        if (!slot.compare_exchange_strong(token, 0)) continue;
        if (token & R::ReadyBit) DecrementAboveZero(Word(L::Finished));
        DecrementAboveZero(Word(L::Monitors));
        ++dropped;
    }
    return dropped;
}

bool TMonitorChannel::KindWanted(Integer Kind) const {
    if (Kind < 0 || Kind > 4) return true;
    return Word(L::FirstFlag - 4 * static_cast<std::size_t>(Kind)).load(std::memory_order_relaxed) >= 1;
}

// --- the writer ----------------------------------------------------------------------------------------------

TMonitorWriterThread::TMonitorWriterThread(TMonitorChannel& Channel) : TThread(true), FChannel(Channel) {}

TMonitorWriterThread::~TMonitorWriterThread() {
    RequestStop();
    if (Started()) WaitFor();
}

void TMonitorWriterThread::Post(std::unique_ptr<TDACTraceObject> Trace) {
    {
        std::lock_guard guard(FLock);
        if (FQueue.size() >= MaxQueue) FQueue.pop_front();
        FQueue.push_back(std::move(Trace));
    }
    FWake.notify_one();
}

void TMonitorWriterThread::RequestStop() {
    {
        std::lock_guard guard(FLock);
        FStopRequested.store(true, std::memory_order_release);
        Terminate();
    }
    FWake.notify_all();
}

std::size_t TMonitorWriterThread::Pending() const {
    std::lock_guard guard(FLock);
    return FQueue.size() + (FWriting ? 1 : 0);
}

void TMonitorWriterThread::Execute() {
    for (;;) {
        std::unique_ptr<TDACTraceObject> trace;
        {
            std::unique_lock guard(FLock);
            if (StopRequested()) break;
            if (FChannel.Monitors() <= 0) {
                // Nobody reads: what waits would only be stale when someone attaches.
                FQueue.clear();
                FWake.wait_for(guard, kIdle);
                continue;
            }
            if (FQueue.empty()) {
                // So that tracing stops soon after the last reader died.
                FChannel.DropDeadReaders();
                FWake.wait_for(guard, kIdle);
                continue;
            }
            trace = std::move(FQueue.front());
            FQueue.pop_front();
            FWriting = true;
        }
        WriteMessage(*trace, !TraceEnabled());
        std::lock_guard guard(FLock);
        FWriting = false;
    }
}

bool TMonitorWriterThread::AcquireChannel() {
    for (;;) {
        switch (FChannel.FMutex->Acquire(kMutexAttemptMs)) {
        case TWaitResult::wrSignaled:
            return true;
        case TWaitResult::wrAbandoned:
            // A writer died inside a hand-over: finish its chunk so that monitors wait for the next one.
            FChannel.FWriteEvent->ResetEvent();
            FChannel.FWriteFinishedEvent->SetEvent();
            return true;
        case TWaitResult::wrTimeout:
            if (StopRequested()) return false;
            break;
        case TWaitResult::wrError:
            return false;
        }
    }
}

void TMonitorWriterThread::WriteMessage(const TDACTraceObject& Trace, bool Blank) {
    const std::string text = Blank ? std::string() : EscapeMonitorText(Trace.Text);
    // Held for the whole message, so chunks of two writers' messages never interleave.
    if (!AcquireChannel()) return;
    std::size_t pos = 0;
    do {
        if (!AcquireChannel()) break;
        const std::size_t length = std::min(L::DataSize, text.size() - pos);
        char* data = FChannel.Data();
        FChannel.Word(L::Kind).store(Trace.Kind);
        std::memcpy(data + L::TimeStamp, &Trace.TimeStamp, sizeof Trace.TimeStamp);
        FChannel.Word(L::Length).store(static_cast<std::int32_t>(length));
        if (length) std::memcpy(data, text.data() + pos, length);
        HandOver();
        FChannel.FMutex->Release();
        pos += length;
    } while (pos < text.size());
    FChannel.FMutex->Release();
}

bool TMonitorWriterThread::WaitStep(TNamedEvent& Event, const std::function<bool()>& Done, bool EventIsHint) {
    const Cardinal step = SqlMonitorWaitStep();
    for (Cardinal waited = 0;;) {
        const bool dropped = FChannel.DropDeadReaders() > 0;
        if ((dropped || EventIsHint) && Done()) return true;
        if (waited >= step) return false;
        const Cardinal slice = std::min(step - waited, kMutexAttemptMs);
        if (Event.WaitFor(slice) == TWaitResult::wrSignaled) {
            if (!EventIsHint) return true;
            // Set by a reader that is gone: Done, looked at again first thing, decides.
            if (!Done()) Event.ResetEvent();
            continue;
        }
        waited += slice;
        if (StopRequested()) return false;
    }
}

void TMonitorWriterThread::HandOver() {
    TMonitorChannel& c = FChannel;
    auto finished = c.Word(L::Finished);
    auto monitors = c.Word(L::Monitors);
    const auto allReady = [&] {
        const std::int32_t left = monitors.load();
        return left <= 0 || finished.load() >= left;
    };
    // 1: every attached monitor is ready. A registered one that died is dropped as soon as it is found; one that
    // does not answer within a step is dropped; the others count as ready once the ready count reaches the
    // monitors left, so one silent monitor never takes live ones with it.
    for (;;) {
        // The counts decide, ReadEvent only wakes: a reader that set it and died must not answer for the others.
        if (WaitStep(*c.FReadEvent, allReady, true)) break;
        const std::int32_t left = StopRequested() ? monitors.load() : DecrementAboveZero(monitors);
        if (finished.load() >= left || left <= 0 || StopRequested()) break;
    }
    c.FReadEvent->SetEvent();
    // 2: the chunk is there to be copied.
    c.FWriteFinishedEvent->ResetEvent();
    c.FReadFinishedEvent->ResetEvent();
    c.FWriteEvent->SetEvent();
    // 3: every ready monitor has copied it; one that does not within a step no longer counts, a dead one at once.
    const auto allCopied = [&] { return finished.load() <= 0; };
    for (;;) {
        if (WaitStep(*c.FReadFinishedEvent, allCopied, false)) break;
        if (DecrementAboveZero(finished) == 0 || StopRequested()) break;
    }
    ClampToZero(finished);
    c.FReadFinishedEvent->SetEvent();
    // 4: no monitor can be ready for the next chunk before WriteFinishedEvent, so a ReadEvent set after a
    // time-out must not carry over to it.
    c.FWriteEvent->ResetEvent();
    c.FReadEvent->ResetEvent();
    c.FWriteFinishedEvent->SetEvent();
}

} // namespace varenta
