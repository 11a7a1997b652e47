// Host hooks, the message pump and the per-thread timer service.
#include "platform/hostui.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/module.h"
#include "platform/system.h"

namespace plat {

namespace {

struct HookStore {
    std::mutex m;
    THostHooks hooks;
};

// Never destroyed in a program: hooks may be used while the process exits.
detail::TModuleObject<HookStore> g_hooks;

// Copies one hook out so that it runs without the lock (hooks re-enter the library and may set hooks).
template <class F> F HookOf(F THostHooks::*member) {
    HookStore* s = g_hooks.Find();
    if (!s) return {};
    std::lock_guard<std::mutex> lock(s->m);
    return s->hooks.*member;
}

std::atomic<SmallInt> g_screenCursor{crDefault};

struct TerminateProcs {
    std::mutex m;
    std::vector<TTerminateProc> procs;
};

detail::TModuleObject<TerminateProcs> g_terminators;

// ---------------------------------------------------------------------------------------------------------
// Timers

struct Timer {
    Cardinal interval = 0;
    UInt64 due = 0;
    // Shared so that a callback killing its own timer keeps running on a live function object.
    std::shared_ptr<const std::function<void()>> callback;
    bool running = false;
};

struct ThreadTimers {
    // Ordered by id, and ids grow, so iteration is creation order.
    std::map<TTimerId, Timer> timers;
    // No timer is due before this (a lower bound: kills do not raise it), so an idle pump costs nothing.
    // 0 while a pump runs through the timers.
    UInt64 nextDue = std::numeric_limits<UInt64>::max();

    ~ThreadTimers() {
        // A callback's captures may call KillTimer while they are destroyed; let them find an empty map.
        auto doomed = std::move(timers);
        timers.clear();
    }
};

detail::TThreadSlot<ThreadTimers> g_timers;

std::atomic<TTimerId> g_nextTimerId{1};

UInt64 DueAfter(UInt64 now, Cardinal interval) {
    UInt64 max = std::numeric_limits<UInt64>::max();
    return now > max - interval ? max : now + interval;
}

// A timer has no caller to report to, so its errors go where the host shows errors.
void RunTimerCallback(const std::function<void()>& fn) {
    RunHandled(fn);
}

void RunDueTimers() {
    ThreadTimers* found = g_timers.Find();
    if (!found) return;
    auto& mine = *found;
    auto& timers = mine.timers;
    if (timers.empty()) return;
    const UInt64 now = CurrentClock().MonotonicMs();
    if (now < mine.nextDue) return;
    // Unknown until this pass ends: a callback pumping in a loop must see the timers not yet visited here.
    mine.nextDue = 0;
    // Timers set by callbacks during this pump wait for the next one.
    const TTimerId last = timers.rbegin()->first;
    TTimerId cursor = 0;
    for (;;) {
        // Callbacks may add and remove timers, so find the next one afresh each time.
        auto it = timers.upper_bound(cursor);
        if (it == timers.end() || it->first > last) break;
        cursor = it->first;
        Timer& t = it->second;
        if (t.running || t.due > now) continue;
        // Re-armed from the present: periods missed while nobody pumped are not replayed.
        t.due = DueAfter(CurrentClock().MonotonicMs(), t.interval);
        t.running = true;
        // Cleared also when an exception handler lets an error through, or the timer would never fire again.
        struct Running {
            std::map<TTimerId, Timer>& timers;
            TTimerId id;
            ~Running() {
                auto again = timers.find(id);
                if (again != timers.end()) again->second.running = false;
            }
        } running{timers, cursor};
        auto callback = t.callback;
        RunTimerCallback(*callback);
    }
    UInt64 earliest = std::numeric_limits<UInt64>::max();
    for (const auto& [id, t] : timers) earliest = std::min(earliest, t.due);
    mine.nextDue = earliest;
}

} // namespace

namespace detail {
void FreeHostUiState() {
    g_timers.FreeAll();
    g_terminators.Free();
    g_hooks.Free();
}
} // namespace detail

void SetHostHooks(const THostHooks& hooks) {
    auto& s = g_hooks.Get();
    THostHooks old;
    {
        std::lock_guard<std::mutex> lock(s.m);
        old = std::exchange(s.hooks, hooks);
    }
    // old's captures are released here, outside the lock.
}

THostHooks GetHostHooks() {
    HookStore* s = g_hooks.Find();
    if (!s) return {};
    std::lock_guard<std::mutex> lock(s->m);
    return s->hooks;
}

void ShowMessageBox(const std::string& Text) {
    if (auto hook = HookOf(&THostHooks::MessageBox)) {
        hook(Text);
        return;
    }
    // One write, so lines of several threads do not interleave.
    std::string line = Text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void ProcessMessages() {
    RunDueTimers();
    if (auto hook = HookOf(&THostHooks::ProcessMessages)) hook();
}

bool ShowLoginDialog(const std::string& DbNameShown, std::string& User, std::string& Password, std::string& Role) {
    if (auto hook = HookOf(&THostHooks::LoginDialog)) return hook(DbNameShown, User, Password, Role);
    return false;
}

void HandleException(const std::exception& e) {
    if (dynamic_cast<const EAbort*>(&e)) return;
    if (auto hook = HookOf(&THostHooks::HandleException)) {
        hook(e);
        return;
    }
    ShowMessageBox(ExceptionMessage(e));
}

SmallInt ScreenCursor() {
    return g_screenCursor.load();
}

void SetScreenCursor(SmallInt Cursor) {
    g_screenCursor.store(Cursor);
    if (auto hook = HookOf(&THostHooks::CursorChanged)) hook(Cursor);
}

void AddTerminateProc(TTerminateProc Proc) {
    if (!Proc) return;
    auto& t = g_terminators.Get();
    std::lock_guard<std::mutex> lock(t.m);
    t.procs.push_back(std::move(Proc));
}

bool CallTerminateProcs() {
    std::vector<TTerminateProc> procs;
    if (TerminateProcs* t = g_terminators.Find()) {
        std::lock_guard<std::mutex> lock(t->m);
        procs = t->procs;
    }
    for (auto& p : procs)
        if (!p()) return false;
    return true;
}

void PostQuitMessage() {
    if (auto hook = HookOf(&THostHooks::Quit)) hook();
}

TTimerId SetTimer(Cardinal IntervalMs, std::function<void()> Callback) {
    if (!Callback) return 0;
    ThreadTimers* found = g_timers.Get();
    if (!found) return 0; // the module is being unloaded
    auto& mine = *found;
    auto& timers = mine.timers;
    if (timers.size() >= static_cast<std::size_t>(MaxTimersPerThread)) return 0;
    TTimerId id = g_nextTimerId.fetch_add(1);
    Timer t;
    t.interval = IntervalMs;
    t.due = DueAfter(CurrentClock().MonotonicMs(), IntervalMs);
    mine.nextDue = std::min(mine.nextDue, t.due);
    t.callback = std::make_shared<const std::function<void()>>(std::move(Callback));
    timers.emplace_hint(timers.end(), id, std::move(t));
    return id;
}

bool KillTimer(TTimerId Id) {
    ThreadTimers* found = g_timers.Find();
    if (!found) return false;
    auto& timers = found->timers;
    auto it = timers.find(Id);
    if (it == timers.end()) return false;
    // Released outside the map: the callback's captures may set or kill timers while they are destroyed.
    auto callback = std::move(it->second.callback);
    timers.erase(it);
    callback.reset();
    return true;
}

Integer TimerCount() {
    ThreadTimers* found = g_timers.Find();
    return found ? static_cast<Integer>(found->timers.size()) : 0;
}

} // namespace plat
