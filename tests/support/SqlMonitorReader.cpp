/*
 * Plays the reader's side of the SQL trace channel against a writer in another process. The
 * constructor creates or opens the 2048-byte data block, a named mutex, four events and the
 * readers' table. Attach counts the monitor in the monitors word and, when a slot is free, records
 * a token for it. ReadChunk runs one hand-over: it waits for WriteFinishedEvent, counts in the
 * ready word, waits for WriteEvent and copies the chunk; it then counts out, and the last reader
 * out signals ReadFinishedEvent. Start runs ReadChunk in a thread feeding Append, which merges
 * chunks into messages under lock_, where Messages and WaitFor read them.
 */
#include "tests/support/SqlMonitorReader.h"

#include <unistd.h>

#include <cstring>

namespace vtest {

namespace {

// Byte offsets in the data block: the chunk's bytes start at 0 and fill at most kData bytes, the
// double timestamp is copied from kStamp, and the remaining offsets are read as 32-bit atomic
// words.
constexpr std::size_t kData = 2002;
constexpr std::size_t kStamp = 2004;
// Flag of kind 0; kind k's flag lies 4 * k bytes lower, so kinds 0 to 4 use 2028, 2024, 2020, 2016
// and 2012.
constexpr std::size_t kFlagOfKind0 = 2028;
constexpr std::size_t kLength = 2032;
constexpr std::size_t kKind = 2036;
constexpr std::size_t kReady = 2040;
constexpr std::size_t kMonitors = 2044;
// The readers' table: the last token given out, then 64 slots of a token each (bit 0: counted as ready).
constexpr std::size_t kSlots = 64;
constexpr std::size_t kNextToken = 0;
constexpr std::size_t kFirstSlot = 8;
// Slots are 32-bit words from byte 8, so the table takes 8 + 4 * 64 = 264 bytes.
constexpr std::size_t kReadersSize = kFirstSlot + 4 * kSlots;
// Waits are cut into slices so that Stop is seen soon.
constexpr std::chrono::milliseconds kSlice{20};

std::string Name(const std::string& prefix, const char* suffix) {
    return prefix + "DAC.SQL.MONITOR." + suffix + "." + std::to_string(geteuid());
}

// An atomic view of a 32-bit word at a byte offset; atomic_ref needs the word 4-byte aligned,
// which each named word offset is.
std::atomic_ref<std::int32_t> WordAt(plat::TSharedMemory& memory, std::size_t offset) {
    return std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(static_cast<char*>(memory.Data()) + offset));
}

std::atomic_ref<std::uint32_t> UWordAt(plat::TSharedMemory& memory, std::size_t offset) {
    return std::atomic_ref<std::uint32_t>(
        *reinterpret_cast<std::uint32_t*>(static_cast<char*>(memory.Data()) + offset));
}

// Takes one off without going below 0, so a 0 stays 0; when another process changes the word
// between load and exchange, compare_exchange_weak reloads v and the test runs again on the new
// value.
void DecrementAboveZero(std::atomic_ref<std::int32_t> word) {
    std::int32_t v = word.load();
    while (v > 0 && !word.compare_exchange_weak(v, v - 1)) {
    }
}

// Waits for an event in slices until `deadline`, or until `stop` is set.
bool Await(plat::TNamedEvent& event, std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& stop) {
    // The event is tested before stop and deadline, so a signal is taken even once stop is set,
    // and a wait may overrun the deadline by up to one 20 ms slice.
    for (;;) {
        if (event.WaitFor(static_cast<plat::Cardinal>(kSlice.count())) == plat::TWaitResult::wrSignaled) return true;
        if (stop.load() || std::chrono::steady_clock::now() >= deadline) return false;
    }
}

} // namespace

std::vector<std::string> SqlMonitorObjectNames(const std::string& prefix) {
    std::vector<std::string> names;
    for (const char* s :
         {"SharedMem", "Mutex", "WriteEvent", "WriteFinishedEvent", "ReadEvent", "ReadFinishedEvent", "Readers"})
        names.push_back(Name(prefix, s));
    return names;
}

void UnlinkSqlMonitorChannel(const std::string& prefix) {
    for (const std::string& n : SqlMonitorObjectNames(prefix)) plat::TSharedMemory::Unlink(n);
}

SqlMonitorReader::SqlMonitorReader(const std::string& prefix) {
    constexpr auto own = plat::TIpcTrust::Own;
    constexpr mode_t mode = plat::DefaultIpcMode;
    bool created = false;
    memory_ = plat::TSharedMemory::CreateOrOpen(Name(prefix, "SharedMem"), 2048, created, mode, own);
    mutex_ = plat::TNamedMutex::CreateOrOpen(Name(prefix, "Mutex"), created, mode, own);
    write_ = plat::TNamedEvent::CreateOrOpen(Name(prefix, "WriteEvent"), true, false, created, mode, own);
    writeFinished_ =
        plat::TNamedEvent::CreateOrOpen(Name(prefix, "WriteFinishedEvent"), true, true, created, mode, own);
    read_ = plat::TNamedEvent::CreateOrOpen(Name(prefix, "ReadEvent"), true, false, created, mode, own);
    readFinished_ = plat::TNamedEvent::CreateOrOpen(Name(prefix, "ReadFinishedEvent"), true, false, created, mode, own);
    readers_ = plat::TSharedMemory::CreateOrOpen(Name(prefix, "Readers"), kReadersSize, created, mode, own);
}

SqlMonitorReader::~SqlMonitorReader() {
    // The reading thread is joined first so that it no longer marks the slot or counts in the
    // ready word while Detach clears them.
    Stop();
    Detach();
}

std::int32_t SqlMonitorReader::Word(std::size_t offset) const {
    return WordAt(*memory_, offset).load();
}

void SqlMonitorReader::SetWord(std::size_t offset, std::int32_t value) {
    WordAt(*memory_, offset).store(value);
}

void SqlMonitorReader::SetKinds(unsigned kinds) {
    for (std::size_t k = 0; k < 5; ++k) SetWord(kFlagOfKind0 - 4 * k, (kinds >> k) & 1 ? 1 : 0);
}

void SqlMonitorReader::Attach(unsigned kinds) {
    SetKinds(kinds);
    auto monitors = WordAt(*memory_, kMonitors);
    for (std::size_t i = 0; i < kSlots && slot_ < 0; ++i)
        if (readers_->TryHold(i)) slot_ = static_cast<int>(i);
    if (slot_ >= 0) {
        std::uint32_t token = 0;
        while (token == 0) token = UWordAt(*readers_, kNextToken).fetch_add(2) + 2;
        const std::uint32_t left = UWordAt(*readers_, kFirstSlot + 4 * static_cast<std::size_t>(slot_)).exchange(token);
        // A reader that died in this slot and was not dropped yet: its counts go first.
        if (left != 0) {
            if (left & 1) DecrementAboveZero(WordAt(*memory_, kReady));
            DecrementAboveZero(monitors);
        }
    }
    monitors.fetch_add(1);
    attached_ = true;
}

void SqlMonitorReader::Detach() {
    if (!attached_) return;
    attached_ = false;
    bool counted = true;
    if (slot_ >= 0) {
        const std::uint32_t left = UWordAt(*readers_, kFirstSlot + 4 * static_cast<std::size_t>(slot_)).exchange(0);
        if (left & 1) DecrementAboveZero(WordAt(*memory_, kReady));
        // A zero token means the slot no longer records this monitor, so its monitors count is
        // taken as already gone; without a slot the monitor is always counted out.
        counted = left != 0;
        readers_->Unhold(static_cast<std::size_t>(slot_));
        slot_ = -1;
    }
    if (counted) DecrementAboveZero(WordAt(*memory_, kMonitors));
}

void SqlMonitorReader::MarkReady(bool ready) {
    if (slot_ < 0) return;
    auto slot = UWordAt(*readers_, kFirstSlot + 4 * static_cast<std::size_t>(slot_));
    if (ready)
        slot.fetch_or(1);
    else
        slot.fetch_and(~1u);
}

std::optional<SqlMonitorChunk> SqlMonitorReader::ReadChunk(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto* base = static_cast<char*>(memory_->Data());
    auto ready = WordAt(*memory_, kReady);
    if (!Await(*writeFinished_, deadline, stop_)) return std::nullopt;
    MarkReady(true);
    // The reader whose count makes ready equal to monitors opens the write: with 2 monitors, the
    // second to arrive turns ready from 1 to 2 and sets ReadEvent.
    if (ready.fetch_add(1) + 1 == Word(kMonitors)) read_->SetEvent();
    // The writer shows the chunk within its steps; a reader that was dropped meanwhile may wait in vain.
    if (!Await(*write_, std::chrono::steady_clock::now() + std::chrono::seconds(10), stop_)) {
        DecrementAboveZero(ready);
        MarkReady(false);
        return std::nullopt;
    }
    SqlMonitorChunk chunk;
    chunk.kind = Word(kKind);
    std::memcpy(&chunk.timestamp, base + kStamp, sizeof chunk.timestamp);
    // A length outside 1..2002 leaves bytes empty, so Append counts the chunk as empty rather than
    // storing it.
    const std::int32_t length = Word(kLength);
    // A length another process wrote may be anything: only a sound one is used.
    if (length > 0 && static_cast<std::size_t>(length) <= kData)
        chunk.bytes.assign(base, static_cast<std::size_t>(length));
    // fetch_sub returns the previous value, so last holds for the reader that takes ready from 1
    // to 0; only it resets ReadEvent and signals ReadFinishedEvent.
    const bool last = ready.fetch_sub(1) - 1 == 0;
    MarkReady(false);
    if (last) {
        read_->ResetEvent();
        readFinished_->SetEvent();
    }
    return chunk;
}

void SqlMonitorReader::Append(SqlMonitorChunk chunk) {
    std::lock_guard guard(lock_);
    if (chunk.bytes.empty()) {
        ++emptyChunks_;
        return;
    }
    if (!messages_.empty()) {
        SqlMonitorMessage& last = messages_.back();
        // A chunk continues the last message only when that message's last chunk was full: 2002
        // then 500 bytes of one kind and stamp make one message of 2502 bytes with sizes {2002,
        // 500}, and a further chunk after the 500 starts a new message.
        if (last.kind == chunk.kind && last.timestamp == chunk.timestamp && last.chunkSizes.back() == kData) {
            last.text += chunk.bytes;
            last.chunkSizes.push_back(chunk.bytes.size());
            return;
        }
    }
    messages_.push_back({chunk.kind, chunk.timestamp, chunk.bytes, {chunk.bytes.size()}});
}

void SqlMonitorReader::Start() {
    stop_ = false;
    // Each ReadChunk waits at most 100 ms for a chunk to begin and Await checks stop_ every slice,
    // so Stop is seen soon.
    thread_ = std::thread([this] {
        while (!stop_.load())
            if (auto chunk = ReadChunk(std::chrono::milliseconds(100))) Append(std::move(*chunk));
    });
}

void SqlMonitorReader::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::vector<SqlMonitorMessage> SqlMonitorReader::Messages() const {
    std::lock_guard guard(lock_);
    return messages_;
}

int SqlMonitorReader::EmptyChunks() const {
    std::lock_guard guard(lock_);
    return emptyChunks_;
}

bool SqlMonitorReader::WaitFor(const std::function<bool(const std::vector<SqlMonitorMessage>&)>& done,
                               std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done(Messages())) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool SqlMonitorReader::WaitForCount(std::size_t count, std::chrono::milliseconds timeout) const {
    return WaitFor([count](const std::vector<SqlMonitorMessage>& m) { return m.size() >= count; }, timeout);
}

} // namespace vtest
