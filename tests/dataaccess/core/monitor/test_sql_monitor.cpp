// The SQL monitor's channel and writer, seen from monitors that follow the reader's side of the hand-over: a
// thread of this process, or the peer program. No database: traces are posted through the hook directly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <thread>

#include "dataaccess/core/monitor/SQLMonitor.h"
#include "platform/convert.h"
#include "platform/system.h"
#include "tests/support/Process.h"
#include "tests/support/SqlMonitorReader.h"

using namespace varenta;
using namespace std::chrono_literals;
using vtest::SqlMonitorMessage;
using vtest::SqlMonitorReader;

namespace {

// Short hand-over steps: a silent monitor costs one of them.
constexpr plat::Cardinal kStep = 200;
constexpr auto kLong = 10s;

std::string Header(const std::string& exe = plat::ApplicationExeName()) {
    return "\r\n[Application: " + exe + "]\r\n";
}

int ThreadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// What the monitor says while the object lives, instead of the stderr line.
class NoticeCapture {
public:
    NoticeCapture() {
        SetSqlMonitorNotice([this](const std::string& text) { said.push_back(text); });
    }
    ~NoticeCapture() { SetSqlMonitorNotice({}); }
    NoticeCapture(const NoticeCapture&) = delete;
    NoticeCapture& operator=(const NoticeCapture&) = delete;
    std::vector<std::string> said;
};

// An object put under a channel name before the monitor comes, as another local user could: Size bytes, the
// header of a mutex or event claimed by a live process (so one who waits for it waits in vain), owned by Owner.
struct Planted {
    std::string name;
    std::size_t size;
    uid_t owner;
};

void Plant(const Planted& p) {
    const std::string posix = "/" + p.name;
    int fd = shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << p.name;
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(p.size)), 0);
    if (p.size >= 8) {
        const std::uint32_t header[2] = {0, static_cast<std::uint32_t>(getpid())};
        ASSERT_EQ(pwrite(fd, header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
    }
    if (p.owner != geteuid()) {
        ASSERT_EQ(fchown(fd, p.owner, p.owner), 0);
    }
    close(fd);
}

// The planted object as it is now: its size and owner.
std::pair<std::size_t, uid_t> SizeAndOwner(const std::string& name) {
    struct stat st {};
    if (stat(("/dev/shm/" + name).c_str(), &st) != 0) return {0, 0};
    return {static_cast<std::size_t>(st.st_size), st.st_uid};
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kLong) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class SqlMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int n = 0;
        prefix_ = "vtmon." + std::to_string(getpid()) + "." + std::to_string(++n) + ".";
        SetSqlMonitorWaitStep(kStep);
        SetTraceEnabled(true);
        SetSqlMonitorChannelPrefix(prefix_);
    }
    void TearDown() override {
        // Frees the hook and its writer before the names go.
        SetSqlMonitorChannelPrefix(prefix_ + "idle.");
        vtest::UnlinkSqlMonitorChannel(prefix_);
        SetTraceEnabled(true);
        SetSqlMonitorWaitStep(1000);
    }
    TDACSQLMonitorHook& Hook() {
        TDACSQLMonitorHook* hook = SqlTraceHook();
        EXPECT_NE(hook, nullptr);
        return *hook;
    }
    std::string prefix_;
};

TEST(SqlMonitorText, ControlBytesAreEscapedExceptTabAndLineBreaks) {
    const struct {
        std::string in, out;
    } cases[] = {
        {std::string("a\x01z", 3), "a#$01z"},
        {std::string(1, '\0'), "#$00"},
        {"\x1f\x1b", "#$1F#$1B"},
        {"\t\n\r", "\t\n\r"},
        {" \x7f", " \x7f"},
        {"O'Brien \xC3\xBC \xE0", "O'Brien \xC3\xBC \xE0"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeMonitorText(c.in), c.out) << c.out;
}

TEST_F(SqlMonitorTest, LongMessageArrivesInChunksWithOneKindAndTimeStamp) {
    SqlMonitorReader monitor(prefix_);
    monitor.Attach();
    monitor.Start();
    const std::size_t head = Header().size();
    // 2003 bytes with the header: a full chunk and one byte.
    std::string text(2003 - head, 'x');
    text.back() = 'E';
    const double before = plat::Now();
    Hook().PostTrace(text, tkExecute);
    const double after = plat::Now();
    Hook().PostTrace(std::string("tab\there\nline\rend ") + '\x01' + ".", tkFetch);
    ASSERT_TRUE(monitor.WaitForCount(2, kLong));

    std::vector<SqlMonitorMessage> got = monitor.Messages();
    EXPECT_EQ(got[0].chunkSizes, (std::vector<std::size_t>{2002, 1}));
    EXPECT_EQ(got[0].kind, tkExecute);
    EXPECT_EQ(got[0].text, Header() + text);
    EXPECT_GE(got[0].timestamp, before);
    EXPECT_LE(got[0].timestamp, after);
    EXPECT_EQ(got[1].kind, tkFetch);
    EXPECT_EQ(got[1].text, Header() + "tab\there\nline\rend #$01.");
    EXPECT_EQ(monitor.EmptyChunks(), 0);
}

TEST_F(SqlMonitorTest, SilentMonitorIsDroppedAndTheLiveOneGetsEveryMessageWhole) {
    SqlMonitorReader silent(prefix_);
    silent.Attach();
    SqlMonitorReader live(prefix_);
    live.Attach();
    live.Start();
    ASSERT_EQ(live.Monitors(), 2);

    // Three chunks each: the silent monitor is dropped during the first, the live one must not be.
    std::vector<std::string> texts;
    for (char c : {'a', 'b', 'c'}) texts.push_back(std::string(5000, c));
    for (const std::string& t : texts) Hook().PostTrace(t, tkExecute);
    ASSERT_TRUE(live.WaitFor(
        [&](const std::vector<SqlMonitorMessage>& m) {
            return m.size() >= 3 && m[2].text.size() >= Header().size() + texts[2].size();
        },
        kLong));
    EXPECT_EQ(live.Monitors(), 1);
    std::vector<SqlMonitorMessage> got = live.Messages();
    ASSERT_EQ(got.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].text, Header() + texts[i]);
        EXPECT_EQ(got[i].chunkSizes.size(), 3u);
    }
    live.Stop();
    live.Detach();
    EXPECT_EQ(live.Monitors(), 0);
}

TEST_F(SqlMonitorTest, SingleSilentMonitorIsDroppedAndTheQueueEmptied) {
    SqlMonitorReader silent(prefix_);
    silent.Attach();
    for (int i = 0; i < 5; ++i) Hook().PostTrace("message " + std::to_string(i), tkExecute);
    EXPECT_TRUE(WaitUntil([&] { return Hook().Pending() == 0; }));
    EXPECT_EQ(silent.Monitors(), 0);
    // Its own detach after being dropped leaves the count alone.
    silent.Detach();
    EXPECT_EQ(silent.Monitors(), 0);
}

TEST_F(SqlMonitorTest, StaleAndNegativeCountsLeftInTheChannel) {
    {
        // A killed monitor's leftovers: the objects stay, one count never taken back, and garbage in 2040.
        SqlMonitorReader dead(prefix_);
        dead.SetWord(2044, -7);
        dead.SetWord(2040, -3);
    }
    SqlMonitorReader live(prefix_);
    ASSERT_TRUE(Hook().ChannelReady());
    EXPECT_EQ(live.Word(2044), 0);
    EXPECT_EQ(live.Word(2040), 0);

    live.SetWord(2044, 1); // a dead monitor's count
    live.Attach();
    live.Start();
    Hook().PostTrace("after a dead monitor", tkConnect);
    ASSERT_TRUE(live.WaitForCount(1, kLong));
    EXPECT_EQ(live.Messages()[0].text, Header() + "after a dead monitor");
    EXPECT_EQ(live.Monitors(), 1);
}

TEST_F(SqlMonitorTest, MessagePostedWhileTracingIsOffGoesAsOneEmptyHandOver) {
    SqlMonitorReader monitor(prefix_);
    monitor.Attach();
    monitor.Start();
    SetTraceEnabled(false);
    Hook().PostTrace(std::string(3000, 'q'), tkExecute);
    ASSERT_TRUE(WaitUntil([&] { return monitor.EmptyChunks() == 1; }));
    SetTraceEnabled(true);
    Hook().PostTrace("next", tkExecute);
    ASSERT_TRUE(monitor.WaitForCount(1, kLong));
    std::vector<SqlMonitorMessage> got = monitor.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, Header() + "next");
    EXPECT_EQ(monitor.EmptyChunks(), 1);
}

TEST_F(SqlMonitorTest, MonitorAttachingInTheMiddleOfAMessageGetsTheRest) {
    SqlMonitorReader first(prefix_);
    first.Attach();
    Hook().PostTrace(std::string(5000, 'm'), tkExecute);
    auto chunk = first.ReadChunk(kLong / 2);
    ASSERT_TRUE(chunk.has_value());
    EXPECT_EQ(chunk->bytes.size(), 2002u);

    SqlMonitorReader late(prefix_);
    late.Attach();
    late.Start();
    for (std::size_t expected : {std::size_t{2002}, 5000 + Header().size() - 4004}) {
        chunk = first.ReadChunk(kLong / 2);
        ASSERT_TRUE(chunk.has_value());
        EXPECT_EQ(chunk->bytes.size(), expected);
    }
    first.Detach();
    Hook().PostTrace("whole", tkExecute);
    ASSERT_TRUE(late.WaitFor(
        [](const std::vector<SqlMonitorMessage>& m) { return !m.empty() && m.back().text.ends_with("whole"); }, kLong));
    EXPECT_EQ(late.Messages().back().text, Header() + "whole");
}

TEST_F(SqlMonitorTest, DisabledHookFreesItsWriterUntilEnabledAgain) {
    SqlMonitorReader monitor(prefix_);
    monitor.Attach();
    monitor.Start();
    TDACSQLMonitorHook& hook = Hook();
    hook.PostTrace("one", tkExecute);
    ASSERT_TRUE(monitor.WaitForCount(1, kLong));
    EXPECT_TRUE(hook.WriterRunning());

    hook.SetEnabled(false);
    EXPECT_FALSE(hook.WriterRunning());
    EXPECT_FALSE(hook.Tracing(tkExecute));
    hook.PostTrace("while off", tkExecute);
    EXPECT_FALSE(hook.WriterRunning());

    hook.SetEnabled(true);
    EXPECT_TRUE(hook.Tracing(tkExecute));
    hook.PostTrace("two", tkExecute);
    ASSERT_TRUE(monitor.WaitForCount(2, kLong));
    std::vector<SqlMonitorMessage> got = monitor.Messages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].text, Header() + "two");
}

TEST_F(SqlMonitorTest, NothingIsQueuedWithoutAMonitorAndTheQueueIsBounded) {
    TDACSQLMonitorHook& hook = Hook();
    hook.PostTrace("nobody reads", tkExecute);
    EXPECT_FALSE(hook.WriterRunning());
    EXPECT_EQ(hook.Pending(), 0u);

    // A monitor that attaches and never reads holds the writer in its first hand-over for a long step.
    SetSqlMonitorWaitStep(60000);
    SqlMonitorReader silent(prefix_);
    silent.Attach();
    for (std::size_t i = 0; i < TMonitorWriterThread::MaxQueue + 500; ++i) hook.PostTrace("x", tkFetch);
    EXPECT_LE(hook.Pending(), TMonitorWriterThread::MaxQueue + 1);
    EXPECT_GE(hook.Pending(), TMonitorWriterThread::MaxQueue);
    // Stopping cuts the long step short.
    hook.SetEnabled(false);
    EXPECT_FALSE(hook.WriterRunning());
}

TEST_F(SqlMonitorTest, ChannelIsOwnerOnlyUnlessSharedWasAsked) {
    const struct {
        bool shared;
        mode_t mode;
    } cases[] = {{false, 0600}, {true, 0666}};
    for (const auto& c : cases) {
        const std::string prefix = prefix_ + (c.shared ? "shared." : "own.");
        SetMonitorChannelShared(c.shared);
        SetSqlMonitorChannelPrefix(prefix);
        ASSERT_TRUE(Hook().ChannelReady());
        for (const std::string& name : vtest::SqlMonitorObjectNames(prefix)) {
            struct stat st {};
            ASSERT_EQ(stat(("/dev/shm/" + name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mode & 0777, c.mode) << name;
        }
        SetSqlMonitorChannelPrefix(prefix_);
        vtest::UnlinkSqlMonitorChannel(prefix);
    }
    SetMonitorChannelShared(false);
}

TEST_F(SqlMonitorTest, ChannelThatCannotBeOpenedSwitchesTracingOff) {
    NoticeCapture notice;
    const std::string prefix(300, 'p');
    SetSqlMonitorChannelPrefix(prefix);
    TDACSQLMonitorHook* hook = SqlTraceHook();
    ASSERT_NE(hook, nullptr);
    EXPECT_FALSE(hook->ChannelReady());
    EXPECT_FALSE(hook->Enabled());
    // The system's own answer to a name that long.
    const std::string name = "/" + vtest::SqlMonitorObjectNames(prefix)[0];
    ASSERT_EQ(shm_open(name.c_str(), O_RDWR | O_CREAT, 0600), -1);
    EXPECT_EQ(hook->ChannelError(), "Cannot create shared resource. (Windows error " + std::to_string(errno) + ")");
    // Only a refused object of someone else is said.
    EXPECT_TRUE(notice.said.empty());
    plat::TComponent service(nullptr);
    EXPECT_NO_THROW(hook->ServiceAttach(&service));
    EXPECT_NO_THROW(hook->PostTrace("lost", tkService));
    hook->SetEnabled(true);
    EXPECT_FALSE(hook->Tracing(tkService));
}

TEST_F(SqlMonitorTest, UnloadStopsAndAwaitsTheWriter) {
    const int threadsBefore = ThreadCount();
    {
        SqlMonitorReader monitor(prefix_);
        monitor.Attach();
        monitor.Start();
        Hook().PostTrace("before unload", tkExecute);
        ASSERT_TRUE(monitor.WaitForCount(1, kLong));
        ASSERT_TRUE(Hook().WriterRunning());
        // Queued behind a monitor that stops reading: unload must not wait for them to be written.
        monitor.Stop();
        for (int i = 0; i < 20; ++i) Hook().PostTrace(std::string(4000, 'u'), tkExecute);
        plat::FinalizeUnits();
        EXPECT_EQ(SqlTraceHook(), nullptr);
        EXPECT_EQ(ExistingSqlTraceHook(), nullptr);
    }
    EXPECT_EQ(ThreadCount(), threadsBefore);
    plat::InitializeUnits();
    EXPECT_NE(SqlTraceHook(), nullptr);
}

// Objects 0 (the shared memory), 1 (the mutex), 2 (an event) and 6 (the readers' table) of the channel.
void ExpectPlantedObjectIsRefused(const std::string& prefix, const Planted& planted, const std::string& why) {
    SCOPED_TRACE(planted.name);
    Plant(planted);
    NoticeCapture notice;
    SetSqlMonitorChannelPrefix(prefix);
    TDACSQLMonitorHook* hook = SqlTraceHook();
    ASSERT_NE(hook, nullptr);
    const std::string text = "SQL monitor: tracing is off: /dev/shm/" + planted.name + why;
    EXPECT_FALSE(hook->ChannelReady());
    EXPECT_FALSE(hook->Enabled());
    EXPECT_EQ(hook->ChannelError(), text);
    EXPECT_EQ(notice.said, std::vector<std::string>{text});
    EXPECT_NO_THROW(hook->PostTrace("lost", tkExecute));
    EXPECT_FALSE(hook->WriterRunning());
    // Neither grown, nor taken over, nor removed.
    EXPECT_EQ(SizeAndOwner(planted.name), std::make_pair(planted.size, planted.owner));
    // A later hook of the process finds it again and says nothing more.
    SetSqlMonitorChannelPrefix(prefix + "other.");
    SetSqlMonitorChannelPrefix(prefix);
    ASSERT_NE(SqlTraceHook(), nullptr);
    EXPECT_FALSE(SqlTraceHook()->ChannelReady());
    EXPECT_EQ(notice.said.size(), 1u);
    SetSqlMonitorChannelPrefix(prefix + "idle.");
    vtest::UnlinkSqlMonitorChannel(prefix);
}

TEST_F(SqlMonitorTest, ChannelObjectOfAnotherSizeIsRefusedAndSaidOnce) {
    const uid_t me = geteuid();
    const struct {
        std::size_t object, size;
        std::string why;
    } cases[] = {
        {0, 56, " has 56 bytes, not 2048"},
        {0, 4096, " has 4096 bytes, not 2048"},
        {2, 56, " has 56 bytes, not 24"},
        {6, 2048, " has 2048 bytes, not 264"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string prefix = prefix_ + "size" + std::to_string(++n) + ".";
        const std::string name = vtest::SqlMonitorObjectNames(prefix)[c.object];
        ExpectPlantedObjectIsRefused(prefix, {name, c.size, me}, c.why);
    }
}

TEST_F(SqlMonitorTest, ChannelObjectOfAnotherUserIsRefusedWithoutWaiting) {
    if (geteuid() != 0) GTEST_SKIP() << "giving an object to another user needs root";
    const uid_t other = 65534;
    const std::string why = " belongs to user 65534, not to this user (0)";
    // The mutex is of the right size and claimed by a live process: opening it would wait ten seconds and fail.
    ExpectPlantedObjectIsRefused(prefix_ + "a.", {vtest::SqlMonitorObjectNames(prefix_ + "a.")[1], 56, other}, why);
    ExpectPlantedObjectIsRefused(prefix_ + "b.", {vtest::SqlMonitorObjectNames(prefix_ + "b.")[0], 2048, other}, why);
}

TEST_F(SqlMonitorTest, ChannelIsNamedForItsUser) {
    // Another user's channel under the names without our user id is not ours and stays untouched.
    const std::string theirs = prefix_ + "DAC.SQL.MONITOR.SharedMem.65534";
    const std::string bare = prefix_ + "DAC.SQL.MONITOR.SharedMem";
    for (const std::string& name : {theirs, bare}) Plant({name, 56, geteuid()});
    NoticeCapture notice;
    SqlMonitorReader monitor(prefix_);
    monitor.Attach();
    monitor.Start();
    ASSERT_TRUE(Hook().ChannelReady());
    Hook().PostTrace("mine", tkExecute);
    ASSERT_TRUE(monitor.WaitForCount(1, kLong));
    EXPECT_EQ(monitor.Messages()[0].text, Header() + "mine");
    EXPECT_EQ(vtest::SqlMonitorObjectNames(prefix_)[0], bare + "." + std::to_string(geteuid()));
    EXPECT_TRUE(notice.said.empty());
    for (const std::string& name : {theirs, bare}) {
        EXPECT_EQ(SizeAndOwner(name).first, 56u);
        plat::TSharedMemory::Unlink(name);
    }
}

TEST_F(SqlMonitorTest, ReaderKilledAttachedIsDroppedAtOnceAndTheNextGetsEveryMessage) {
    // A step no test waits out: only finding the dead reader lets the messages through.
    SetSqlMonitorWaitStep(600000);
    auto texts = [](const std::string& tag) {
        std::vector<std::string> out;
        for (int i = 0; i < 40; ++i) out.push_back(tag + std::to_string(i) + std::string(i % 3 ? 10 : 4500, '.'));
        return out;
    };
    // The texts received from message `from` on, once the last of `expected` is whole.
    auto receivedAfter = [](const SqlMonitorReader& m, std::size_t from, const std::vector<std::string>& expected) {
        m.WaitFor(
            [&](const std::vector<SqlMonitorMessage>& got) {
                return got.size() >= from + expected.size() &&
                       got[from + expected.size() - 1].text.size() == Header().size() + expected.back().size();
            },
            kLong);
        std::vector<std::string> out;
        std::vector<SqlMonitorMessage> got = m.Messages();
        for (std::size_t i = from; i < got.size(); ++i) out.push_back(got[i].text.substr(Header().size()));
        return out;
    };

    // Killed before any writer ran, waiting for the first chunk (counted as attached and as ready).
    {
        vtest::ChildProcess dead({MONITOR_PEER, "monitor", prefix_, "never", "60000"});
        ASSERT_TRUE(dead.WaitForLine("ready", kLong));
        dead.Kill(SIGKILL);
        EXPECT_EQ(dead.Wait(kLong).exitCode, 128 + SIGKILL);
    }
    SqlMonitorReader live(prefix_);
    ASSERT_EQ(live.Monitors(), 1);
    ASSERT_NE(SqlTraceHook(), nullptr); // opening the channel finds the dead one
    EXPECT_EQ(live.Monitors(), 0);
    EXPECT_EQ(live.Word(2040), 0);
    live.Attach();
    live.Start();
    for (const std::string& t : texts("first/")) Hook().PostTrace(t, tkExecute);
    EXPECT_EQ(receivedAfter(live, 0, texts("first/")), texts("first/"));

    // Killed while the writer runs, after it had its messages, waiting for the next chunk.
    vtest::ChildProcess peer({MONITOR_PEER, "monitor", prefix_, "never", "60000"});
    ASSERT_TRUE(peer.WaitForLine("ready", kLong));
    ASSERT_TRUE(WaitUntil([&] { return live.Monitors() == 2; }));
    Hook().PostTrace("to both", tkExecute);
    ASSERT_EQ(receivedAfter(live, 40, {"to both"}), std::vector<std::string>{"to both"});
    peer.Kill(SIGKILL);
    EXPECT_EQ(peer.Wait(kLong).exitCode, 128 + SIGKILL);
    for (const std::string& t : texts("second/")) Hook().PostTrace(t, tkExecute);
    EXPECT_EQ(receivedAfter(live, 41, texts("second/")), texts("second/"));
    EXPECT_EQ(live.Monitors(), 1);
    EXPECT_EQ(live.EmptyChunks(), 0);
}

// --- other processes on the channel ----------------------------------------------------------------------------

TEST_F(SqlMonitorTest, TwoWriterProcessesNeverInterleaveTheirChunks) {
    SqlMonitorReader monitor(prefix_);
    monitor.Attach();
    monitor.Start();
    const int count = 15;
    const std::string step = std::to_string(kStep * 5);
    vtest::ChildProcess a({MONITOR_PEER, "post", prefix_, "A", std::to_string(count), "3000", step});
    vtest::ChildProcess b({MONITOR_PEER, "post", prefix_, "B", std::to_string(count), "3000", step});
    ASSERT_TRUE(a.started() && b.started());
    EXPECT_EQ(a.Wait(30s).out, "done\n");
    EXPECT_EQ(b.Wait(30s).out, "done\n");
    ASSERT_TRUE(monitor.WaitForCount(2 * count, kLong));

    std::map<std::string, int> expected;
    for (const char* tag : {"A", "B"})
        for (int i = 0; i < count; ++i) {
            std::string text = std::string(tag) + "/" + std::to_string(i) + " ";
            for (std::size_t k = 0; text.size() < 3000; ++k) text += static_cast<char>('a' + (k + i) % 26);
            ++expected[Header(MONITOR_PEER) + text];
        }
    std::map<std::string, int> received;
    for (const SqlMonitorMessage& m : monitor.Messages()) ++received[m.text];
    EXPECT_EQ(received, expected);
}

TEST_F(SqlMonitorTest, WriterWaitsOutAMutexHolderAndTakesItWhenTheHolderDies) {
    SqlMonitorReader monitor(prefix_);
    monitor.Attach();
    monitor.Start();
    TDACSQLMonitorHook& hook = Hook();
    vtest::ChildProcess holder({MONITOR_PEER, "hold", prefix_});
    ASSERT_TRUE(holder.WaitForLine("held", kLong));

    // The traced thread only queues; stopping the blocked writer still ends.
    hook.PostTrace("lost with the writer", tkExecute);
    hook.SetEnabled(false);
    EXPECT_FALSE(hook.WriterRunning());
    hook.SetEnabled(true);
    hook.PostTrace("after the holder", tkExecute);
    EXPECT_EQ(hook.Pending(), 1u);

    holder.Kill(SIGKILL);
    EXPECT_EQ(holder.Wait(kLong).exitCode, 128 + SIGKILL);
    ASSERT_TRUE(monitor.WaitForCount(1, kLong));
    std::vector<SqlMonitorMessage> got = monitor.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, Header() + "after the holder");
}

} // namespace
