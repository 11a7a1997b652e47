// Running the built varenta tool from the host tests.
#include "tests/host/HostRun.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/convert.h"

namespace vtest {

ProcessResult RunVarenta(const std::vector<std::string>& Args) {
    std::vector<std::string> command{VARENTA_BINARY};
    command.insert(command.end(), Args.begin(), Args.end());
    return RunProcess(command, "", std::chrono::minutes(1));
}

std::string SourcePath(const std::string& RelativePath) {
    return std::string(VARENTA_SOURCE_DIR) + "/" + RelativePath;
}

std::vector<std::string> StatementLines(const std::string& Script) {
    std::vector<std::string> lines;
    std::string current;
    bool inComment = false;
    // Trims spaces, tabs and CR at both ends, so CRLF scripts give the same lines, and drops lines
    // left empty.
    auto flush = [&]() {
        std::size_t first = current.find_first_not_of(" \t\r");
        std::size_t last = current.find_last_not_of(" \t\r");
        if (first != std::string::npos) lines.push_back(current.substr(first, last - first + 1));
        current.clear();
    };
    for (std::size_t i = 0; i < Script.size(); ++i) {
        if (inComment) {
            // At the last index compare sees a one-character tail, so a lone final * or / never
            // matches.
            if (Script.compare(i, 2, "*/") == 0) {
                inComment = false;
                ++i;
            }
            continue;
        }
        if (Script.compare(i, 2, "/*") == 0) {
            inComment = true;
            ++i;
        } else if (Script[i] == '\n') {
            flush();
        } else {
            current += Script[i];
        }
    }
    flush();
    return lines;
}

std::vector<std::string> DdlLines(const std::string& Script) {
    std::vector<std::string> ddl;
    for (const std::string& line : StatementLines(Script)) {
        bool header = false;
        // A line is header when it starts with one of these prefixes.
        for (const char* start : {"SET SQL DIALECT ", "SET NAMES ", "SET AUTODDL ", "COMMIT", "CONNECT "})
            if (line.rfind(start, 0) == 0) header = true;
        // The terminator after a commented-out CONNECT is an empty statement.
        if (!header && line.find_first_not_of(";") != std::string::npos) ddl.push_back(line);
    }
    return ddl;
}

std::string Hex(const std::string& Bytes) {
    std::string hex;
    // The cast to unsigned char keeps bytes above 0x7F from going negative, so "A\xFF" gives
    // "41FF".
    for (const char c : Bytes) hex += plat::IntToHex(static_cast<unsigned char>(c), 2);
    return hex;
}

// A final LF adds no empty line. "a\n\nb" gives "a", "" and "b", and empty text gives none.
std::vector<std::string> TextLines(const std::string& Text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < Text.size()) {
        std::size_t end = Text.find('\n', start);
        if (end == std::string::npos) end = Text.size();
        lines.push_back(Text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string ErrorLines(const std::string& Text) {
    std::string lines;
    for (const std::string& line : TextLines(Text)) lines += "error: " + line + "\n";
    return lines;
}

std::vector<std::string> Warnings(const std::string& Err) {
    std::vector<std::string> warnings;
    for (const std::string& line : TextLines(Err))
        if (line.rfind("warning: ", 0) == 0) warnings.push_back(line.substr(9));
    return warnings;
}

// The pointers are into Args' own buffers, so Args must not change or go away before execv.
std::vector<char*> Argv(std::vector<std::string>& Args) {
    std::vector<char*> argv;
    for (std::string& a : Args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Stop is checked before every read, even on empty text. Polling every 200 ms lets the deadline be
// checked while nothing arrives; a read of 0 or an error other than EINTR ends the loop.
std::string ReadUntil(int Fd, const std::function<bool(const std::string&)>& Stop) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Stop(text) && std::chrono::steady_clock::now() < deadline) {
        pollfd p{Fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(Fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

std::string ReadFifo(const std::string& Fifo, pid_t Writer) {
    std::string text;
    // O_NONBLOCK lets the open return before any writer has opened the FIFO.
    const int fd = ::open(Fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return text;
    char buffer[4096];
    auto drain = [&] {
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // Until a writer has come, the FIFO is neither readable nor hung up.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                text.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            // A read of 0 with POLLHUP means the writer has closed its end.
            if (n == 0 && (p.revents & POLLHUP)) break;
        }
        siginfo_t info{};
        // WNOWAIT leaves the exited child waitable, so WaitExit can still collect its status. What
        // the writer left in the FIFO is drained before returning.
        if (::waitid(P_PID, static_cast<id_t>(Writer), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == Writer) {
            drain();
            break;
        }
    }
    ::close(fd);
    return text;
}

pid_t StartWithStderrPipe(std::vector<std::string> Args, int& ErrFd) {
    int errPipe[2];
    if (::pipe(errPipe) != 0) return -1;
    std::vector<char*> argv = Argv(Args);
    const pid_t pid = ::fork();
    // In the child, stderr becomes the pipe's write end and both original ends are closed. Exit
    // code 127 marks a failed execv.
    if (pid == 0) {
        ::dup2(errPipe[1], STDERR_FILENO);
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(errPipe[1]);
    // The parent closes its write end first, so reading ErrFd reaches end of stream once the
    // child's copies are gone.
    if (pid < 0) {
        ::close(errPipe[0]);
        return -1;
    }
    ErrFd = errPipe[0];
    return pid;
}

pid_t StartOnTerminal(std::vector<std::string> Args, int& TerminalFd) {
    std::vector<char*> argv = Argv(Args);
    const pid_t pid = ::forkpty(&TerminalFd, nullptr, nullptr, nullptr);
    // The child of forkpty already has the terminal as its standard streams. 127 again marks a
    // failed execv.
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int WaitExit(pid_t Pid) {
    int status = 0;
    // waitpid is retried only on EINTR. A child killed by signal 9 gives 137.
    while (::waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace vtest
