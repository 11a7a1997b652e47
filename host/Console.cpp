// THostConsole: the tool's standard error stream.
#include "host/Console.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "platform/convert.h"

namespace varenta {

namespace {

void WriteAll(int Fd, std::string_view Text) {
    while (!Text.empty()) {
        ssize_t n = ::write(Fd, Text.data(), Text.size());
        if (n < 0 && errno == EINTR) continue;
        // Nothing is left to report a broken error stream to.
        if (n <= 0) return;
        Text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Wipes the line the cursor is on.
constexpr std::string_view WipeLine = "\r\x1b[K";

} // namespace

THostConsole::THostConsole(int Fd, bool Terminal) : FFd(Fd), FTerminal(Terminal) {}

THostConsole::~THostConsole() {
    if (FHooksSet) SetHostHookHandlers(FSavedHooks);
    EndProgress();
}

void THostConsole::CatchMessageBoxes() {
    FSavedHooks = HostHookHandlers();
    THostHookHandlers hooks = FSavedHooks;
    hooks.MessageBox = [this](const std::string& Text) { Error(Text); };
    SetHostHookHandlers(hooks);
    FHooksSet = true;
}

void THostConsole::WriteLines(const std::string& Prefix, const std::string& Text) {
    std::string line = Prefix;
    line.reserve(Prefix.size() + Text.size() + 1);
    for (std::size_t i = 0; i < Text.size(); ++i) {
        char c = Text[i];
        if (c == '\r') {
            // A lone CR would let the next line overwrite this one on a terminal.
            if (i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
            c = '\n';
        }
        line += c;
        // Every line of a warning or an error carries its mark, so that none passes for a log line.
        if (c == '\n') line += Prefix;
    }
    // Line breaks at the end left marks with nothing after them.
    if (!Prefix.empty())
        while (line.size() > Prefix.size() && line.ends_with("\n" + Prefix))
            line.resize(line.size() - Prefix.size() - 1);
    while (line.size() > Prefix.size() && line.back() == '\n') line.pop_back();
    line += '\n';
    EndProgress();
    WriteAll(FFd, line);
}

void THostConsole::Log(const std::string& Text) {
    WriteLines({}, Text);
}

void THostConsole::Warning(const std::string& Text) {
    WriteLines("warning: ", Text);
}

void THostConsole::Error(const std::string& Text) {
    ++FErrorCount;
    WriteLines("error: ", Text);
}

void THostConsole::Note(const std::string& Prefix, const std::string& Text) {
    WriteLines(Prefix, Text);
}

void THostConsole::Write(const std::string& Text) {
    EndProgress();
    WriteAll(FFd, Text);
}

void THostConsole::SetActivity(const std::string& Text) {
    FActivity = Text;
    FShownPercent = -1;
}

void THostConsole::Progress(plat::Integer Value, plat::Integer MaxValue) {
    if (!FTerminal || MaxValue <= 0) return;
    const plat::Int64 clamped = std::max<plat::Int64>(0, std::min<plat::Int64>(Value, MaxValue));
    const auto percent = static_cast<plat::Integer>(clamped * 100 / MaxValue);
    // A terminal redrawn once per line of a long script slows the run down for nothing.
    if (percent == FShownPercent) return;
    FShownPercent = percent;
    std::string line(WipeLine);
    line += FActivity.empty() ? std::string("working") : FActivity;
    line += ": " + plat::IntToStr(percent) + "%";
    WriteAll(FFd, line);
    FProgressShown = true;
}

void THostConsole::EndProgress() {
    if (!FProgressShown) return;
    WriteAll(FFd, WipeLine);
    FProgressShown = false;
    FShownPercent = -1;
}

} // namespace varenta
