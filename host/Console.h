// THostConsole: the tool's standard error stream: log lines, the progress line, warnings and errors.
#pragma once

#include <string>

#include "host/Hooks.h"
#include "platform/base.h"

namespace varenta {

// Everything but the script goes to standard error, so that the standard output carries the script alone. The
// progress line is written only to a terminal, where it is rewritten in place; a log line wipes it first.
class THostConsole : public plat::TObject {
public:
    // Fd is the stream written to; Terminal says whether it is a terminal (the progress line appears only then).
    THostConsole(int Fd, bool Terminal);
    ~THostConsole() override;
    THostConsole(const THostConsole&) = delete;
    THostConsole& operator=(const THostConsole&) = delete;

    void Log(const std::string& Text);
    void Warning(const std::string& Text);
    // Counted: any error means the tool writes no script.
    void Error(const std::string& Text);
    // Names what the progress line counts ("reading master.sql").
    void SetActivity(const std::string& Text);
    void Progress(plat::Integer Value, plat::Integer MaxValue);
    // Wipes the progress line.
    void EndProgress();
    // Prefix before every line of Text ("skipped: ").
    void Note(const std::string& Prefix, const std::string& Text);
    // Text as it stands, for the usage text.
    void Write(const std::string& Text);

    plat::Integer ErrorCount() const { return FErrorCount; }

    // Message boxes of the control library become error lines while the object lives.
    void CatchMessageBoxes();

private:
    // Prefix + Text with every line break as LF and one LF at the end.
    void WriteLines(const std::string& Prefix, const std::string& Text);

    int FFd;
    bool FTerminal;
    bool FProgressShown = false;
    bool FHooksSet = false;
    THostHookHandlers FSavedHooks;
    plat::Integer FShownPercent = -1;
    plat::Integer FErrorCount = 0;
    std::string FActivity;
};

} // namespace varenta
