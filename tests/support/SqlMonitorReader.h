// vtest::SqlMonitorReader: an outside monitor of the SQL trace channel, written from the channel's layout and the
// reader's side of the hand-over alone, so that it checks the writer rather than sharing its code.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc.h"

namespace vtest {

struct SqlMonitorChunk {
    std::int32_t kind = 0;
    double timestamp = 0;
    std::string bytes;
};

// Consecutive chunks of equal kind and time stamp, a full chunk (2002 bytes) followed by the next.
struct SqlMonitorMessage {
    std::int32_t kind = 0;
    double timestamp = 0;
    std::string text;
    std::vector<std::size_t> chunkSizes;
};

// The channel's object names for a prefix (this user's: they end in "." and the effective uid), the readers'
// table last, and their removal (tests unlink what they made).
std::vector<std::string> SqlMonitorObjectNames(const std::string& prefix);
void UnlinkSqlMonitorChannel(const std::string& prefix);

class SqlMonitorReader {
public:
    // Opens the channel, creating what does not exist yet as the writer would.
    explicit SqlMonitorReader(const std::string& prefix);
    ~SqlMonitorReader();
    SqlMonitorReader(const SqlMonitorReader&) = delete;
    SqlMonitorReader& operator=(const SqlMonitorReader&) = delete;

    // Bit k of kinds asks for kind k (0 prepare, 1 execute, 2 fetch, 3 connect, 4 transaction).
    void SetKinds(unsigned kinds);
    // Sets the wanted kinds' flags and counts this monitor in, registered in a free slot of the readers' table
    // (holding its byte while attached) when there is one.
    void Attach(unsigned kinds = 0x1F);
    // Counts it out unless the writer dropped the count to 0 already, and frees its slot.
    void Detach();
    // The slot this monitor holds, -1 when none.
    int Slot() const { return slot_; }

    // One chunk by the hand-over; nothing when no chunk began within `timeout`, or when the writer never
    // showed it (the ready count is then taken back).
    std::optional<SqlMonitorChunk> ReadChunk(std::chrono::milliseconds timeout);

    // A thread reading chunks into messages until Stop.
    void Start();
    void Stop();
    std::vector<SqlMonitorMessage> Messages() const;
    // Chunks of length 0 seen (they carry nothing).
    int EmptyChunks() const;
    // Waits until `done` holds for the messages so far; false after `timeout`.
    bool WaitFor(const std::function<bool(const std::vector<SqlMonitorMessage>&)>& done,
                 std::chrono::milliseconds timeout) const;
    bool WaitForCount(std::size_t count, std::chrono::milliseconds timeout) const;

    // The channel's words, for tests that play a broken peer.
    std::int32_t Word(std::size_t offset) const;
    void SetWord(std::size_t offset, std::int32_t value);
    std::int32_t Monitors() const { return Word(2044); }

private:
    void Append(SqlMonitorChunk chunk);

    // Bit 0 of the slot's token while this monitor counts in the ready word.
    void MarkReady(bool ready);

    std::unique_ptr<plat::TSharedMemory> memory_;
    std::unique_ptr<plat::TSharedMemory> readers_;
    int slot_ = -1;
    std::unique_ptr<plat::TNamedMutex> mutex_;
    std::unique_ptr<plat::TNamedEvent> write_, writeFinished_, read_, readFinished_;
    bool attached_ = false;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<SqlMonitorMessage> messages_;
    int emptyChunks_ = 0;
};

} // namespace vtest
