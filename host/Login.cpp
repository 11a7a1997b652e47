// The tool's answer to the login prompt.
#include "host/Login.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "host/Console.h"
#include "host/Interrupt.h"

namespace varenta {

namespace {

// Text to the terminal Fd, all of it.
void WriteAll(int Fd, const std::string& Text) {
    std::size_t done = 0;
    while (done < Text.size()) {
        const ssize_t n = ::write(Fd, Text.data() + done, Text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// The prompt, then one line typed on the terminal Fd without echo; false when the input ends or SIGINT arrives
// first. The echo goes off before the prompt shows, so that nothing typed after it is echoed, and without
// flushing, so that a password typed ahead is kept. It comes back in every case: a tool that left it off would
// leave the user's shell typing blind.
bool ReadHiddenLine(int Fd, const std::string& Prompt, std::string& Line) {
    termios saved{};
    const bool terminal = ::tcgetattr(Fd, &saved) == 0;
    if (terminal) {
        termios hidden = saved;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        hidden.c_lflag |= ECHONL;
        ::tcsetattr(Fd, TCSANOW, &hidden);
    }
    WriteAll(Fd, Prompt);
    bool answered = false;
    Line.clear();
    while (!Interrupted()) {
        // poll, unlike read, is never restarted after a signal, so SIGINT ends the wait.
        pollfd wait{Fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, 200);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char c = 0;
        const ssize_t n = ::read(Fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (c == '\n') {
            answered = true;
            break;
        }
        if (c != '\r') Line += c;
    }
    if (terminal) ::tcsetattr(Fd, TCSANOW, &saved);
    return answered;
}

} // namespace

THostLogin::THostLogin(THostConsole& Console, std::vector<std::string> LocalDatabases)
    : FConsole(Console), FSavedHooks(HostHookHandlers()) {
    for (const std::string& name : LocalDatabases) FLocalShown.push_back(ShownName(name));
    THostHookHandlers hooks = FSavedHooks;
    hooks.Login = [this](const std::string& Shown, std::string& User, std::string& Password) {
        return Answer(Shown, User, Password);
    };
    SetHostHookHandlers(hooks);
}

THostLogin::~THostLogin() {
    SetHostHookHandlers(FSavedHooks);
}

bool THostLogin::IsLocalDatabase(const std::string& Name) {
    return Name.find(':') == std::string::npos;
}

std::string THostLogin::ShownName(const std::string& Name) {
    if (Name.size() <= 45) return Name;
    return Name.substr(0, 10) + "..." + Name.substr(Name.size() - 33);
}

bool THostLogin::Answer(const std::string& ShownName, std::string& User, std::string& Password) {
    // The prompt shows a long name shortened; a name the run did not register as local counts as a server's.
    if (IsLocalDatabase(ShownName) && std::find(FLocalShown.begin(), FLocalShown.end(), ShownName) != FLocalShown.end())
        return true;
    if (const char* given = std::getenv("ISC_PASSWORD"); given && *given) {
        Password = given;
        return true;
    }
    // A password typed once (for the read) serves the run's CONNECT too.
    const std::string key = User + "\n" + ShownName;
    if (const auto known = FTyped.find(key); known != FTyped.end()) {
        Password = known->second;
        return true;
    }
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A cancelled prompt would fail the connection with "Operation cancelled at user's request", which tells
    // the user neither what was wanted nor how to give it.
    if (tty < 0) {
        FConsole.Error("A password is needed for " + User + " on " + ShownName +
                       " and there is no terminal to ask for it: set ISC_PASSWORD");
        return false;
    }
    // The progress line would run on into the prompt.
    FConsole.EndProgress();
    std::string typed;
    const bool answered = ReadHiddenLine(tty, "Password for " + User + " on " + ShownName + ": ", typed);
    ::close(tty);
    if (answered) {
        Password = typed;
        FTyped[key] = typed;
    }
    return answered;
}

} // namespace varenta
