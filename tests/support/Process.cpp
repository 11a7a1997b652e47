/*
 * Runs helper programs for tests through posix_spawnp. RunProcess connects three pipes to the
 * child, feeds stdin without blocking while polling stdout and stderr, then collects the exit
 * status; it kills the child once the single deadline passes. ChildProcess keeps only stdout:
 * WaitForLine reads lines into buffer_, and Wait drains the rest and reaps the child. FindOnPath
 * resolves a name against PATH.
 */
#include "tests/support/Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to the child so it inherits this process's current environment.
extern char** environ;

namespace vtest {

namespace {

using Clock = std::chrono::steady_clock;

// Resetting to -1 makes a second close harmless, so loops can treat fd >= 0 as "still open".
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Both ends are O_CLOEXEC, so the child keeps only the copies dup2 puts on 0, 1 and 2. A stray
// inherited write end would keep our read end from ever seeing end of file.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() {
        CloseFd(read);
        CloseFd(write);
    }
    // pipe2 fills both descriptors or neither, so testing the read end is enough.
    bool ok() const { return read >= 0; }
};

// 60000 ms gives "60 s"; 1500 ms gives "1500 ms".
std::string FormatSeconds(std::chrono::milliseconds timeout) {
    const long long ms = timeout.count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

} // namespace

std::string FindOnPath(const std::string& program) {
    // A name containing a slash is checked as given, not searched.
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // Using <= lets a trailing colon yield a final empty entry: "/usr/bin:" tries /usr/bin, then
    // ./program.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

ProcessResult RunProcess(const std::vector<std::string>& args, const std::string& input,
                         std::chrono::milliseconds timeout) {
    ProcessResult result;
    // Every failure to start reports 127 with a line in err, so callers need only one check.
    if (args.empty()) {
        result.exitCode = 127;
        result.err = "RunProcess: no program given\n";
        return result;
    }
    // A child that exits before reading all of its input must not kill us with SIGPIPE; the write then fails
    // with EPIPE and the rest of the input is dropped.
    static const bool sigpipeIgnored = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    (void)sigpipeIgnored;

    Pipe in, out, err;
    if (!in.ok() || !out.ok() || !err.ok()) {
        result.exitCode = 127;
        result.err = std::string("RunProcess: pipe: ") + std::strerror(errno) + "\n";
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // An ignored signal stays ignored across exec, so the child gets the default SIGPIPE back.
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp does the PATH search for args[0].
    const int spawnError = ::posix_spawnp(&pid, args[0].c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawnError != 0) {
        result.exitCode = 127;
        result.err = "cannot run " + args[0] + ": " + std::strerror(spawnError) + "\n";
        return result;
    }
    // The parent drops the child's ends, so our reads reach end of file once the child closes its
    // outputs.
    CloseFd(in.read);
    CloseFd(out.write);
    CloseFd(err.write);
    ::fcntl(in.write, F_SETFL, O_NONBLOCK);

    const Clock::time_point deadline = Clock::now() + timeout;
    std::size_t written = 0;
    // With no input the child sees end of file at once.
    if (input.empty()) CloseFd(in.write);
    char buffer[65536];
    // Only the two outputs keep the loop going; stdin is served while they are open.
    while (out.read >= 0 || err.read >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd fds[3];
        int count = 0;
        if (in.write >= 0) fds[count++] = {in.write, POLLOUT, 0};
        if (out.read >= 0) fds[count++] = {out.read, POLLIN, 0};
        if (err.read >= 0) fds[count++] = {err.read, POLLIN, 0};
        // Waits at most a second per round so the deadline is rechecked; an EINTR just starts
        // another round.
        if (::poll(fds, count, static_cast<int>(std::min<long long>(left, 1000))) < 0 && errno != EINTR) break;
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in.write) {
                const ssize_t n = ::write(in.write, input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                // Closes stdin when everything is written or on a real error such as EPIPE from a
                // child that stopped reading.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) CloseFd(in.write);
            } else {
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    (fds[i].fd == out.read ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    CloseFd(fds[i].fd == out.read ? out.read : err.read);
                }
            }
        }
    }
    // Reached with stdin still open only when the loop ended early.
    CloseFd(in.write);

    // Output closed is not the same as exited: wait for the status within the same limit.
    int status = 0;
    // Polls every 5 ms until the child exits or the same deadline passes.
    while (!result.timedOut && ::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            result.timedOut = true;
            break;
        }
        ::usleep(5000);
    }
    // Reaping after SIGKILL gives a signalled status, so exitCode becomes 137.
    if (result.timedOut) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        result.err += "killed " + args[0] + " after " + FormatSeconds(timeout) + "\n";
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // SIGKILL is signal 9, so it gives 128 + 9 = 137.
        result.exitCode = 128 + WTERMSIG(status);
    }
    return result;
}

// Only stdout is redirected; stdin and stderr stay the test's own. If the spawn fails, pid_ stays
// -1 and started() is false.
ChildProcess::ChildProcess(const std::vector<std::string>& args) {
    int fds[2];
    if (args.empty() || ::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    CloseFd(out_);
}

// Lines are compared exactly, so a line ending in "\r" never matches. Lines before the match are
// discarded, and a partial line stays in buffer_ for later calls.
bool ChildProcess::WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        std::size_t eol;
        while ((eol = buffer_.find('\n')) != std::string::npos) {
            std::string got = buffer_.substr(0, eol);
            buffer_.erase(0, eol + 1);
            if (got == line) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (out_ < 0 || left <= 0) return false;
        pollfd fd{out_, POLLIN, 0};
        // A poll timeout or interruption goes back to recompute the time left.
        if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        // At end of file any partial line is left in buffer_.
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

ProcessResult ChildProcess::Wait(std::chrono::milliseconds timeout) {
    ProcessResult result;
    const Clock::time_point deadline = Clock::now() + timeout;
    while (out_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd fd{out_, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        char chunk[65536];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) break;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    // A child that never started returns exitCode -1 with no output.
    if (pid_ <= 0) return result;
    if (result.timedOut) ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Cleared so the destructor neither kills nor reaps it again.
    pid_ = -1;
    // Holds everything still buffered, including complete lines WaitForLine has not consumed.
    result.out = std::move(buffer_);
    buffer_.clear();
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    return result;
}

// Only sends the signal; the status is collected later by Wait or the destructor.
void ChildProcess::Kill(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
}

} // namespace vtest
