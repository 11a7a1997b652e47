// THostSession: the controls of one run, made, advised and linked as a host links them, and the steps of a run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "host/Console.h"
#include "host/Library.h"
#include "host/Login.h"
#include "host/Settings.h"
#include "host/Skip.h"
#include "kt/ComPtr.h"
#include "kt/Events.h"
#include "varentax.h"

namespace varenta {

class THostSession {
public:
    // Creates the comparison control, a structure and a reader per source and, for compare, the runner; advises
    // their events to Console and links them. Raises EHostSetupError.
    THostSession(TControlLibrary& Library, THostConsole& Console, THostLogin& Login, const THostOptions& Options);
    // Unadvises and releases every control.
    ~THostSession();
    THostSession(const THostSession&) = delete;
    THostSession& operator=(const THostSession&) = delete;

    // Reads every source; false after an error or SIGINT. All sources are read, so that one run shows the
    // errors of both.
    bool ReadSources();
    // The update script; false after an error or SIGINT.
    bool Compare(std::string& Script);
    // The creation script of the first source; false after an error or SIGINT.
    bool CreationScript(std::string& Script);
    // Runs the compared list against the target; false when a statement failed or SIGINT stopped the run.
    bool Run();
    // Closes the connections of live readers still open.
    void Disconnect();

    // Loads the settings file's sections into the controls; the options given on the command line, and the
    // sources, override what it holds.
    void ApplySettings(const THostSettings& Settings);
    // Replaces the sections of the controls this run used by what they hold now.
    void CaptureSettings(THostSettings& Settings);

private:
    struct TSide {
        kt::ComPtr<varentax::IDBStructureControl> Structure;
        kt::ComPtr<varentax::ICustomExtract> Reader;
        kt::ComPtr<varentax::IIBDBCustomExtract> Live; // db: sources only
        std::unique_ptr<kt::TEventSink> Sink;
        bool Connected = false;
    };

    void MakeReader(TSide& Side, const THostSource& Source);
    void SetDefaults();
    // The options given, over the defaults or a settings file.
    void SetGivenOptions();
    // The settings file's section of each control this run made.
    std::vector<std::pair<std::string, IUnknown*>> SettingsSections() const;
    void Link();
    bool ReadSide(std::size_t Index);
    bool ConnectSide(std::size_t Index);
    // A failed call of a step: its error text as an error line; true when Hr succeeded.
    bool Succeeded(HRESULT Hr, const std::string& Call);
    kt::ComPtr<varentax::ICustomObjs> Objs(std::size_t Index) const;
    std::int32_t ObjectCount(std::size_t Index) const;
    // The warnings from line From on; the number of lines there are.
    std::int32_t ShowWarnings(std::int32_t From);
    bool OnStatementAdd(varentax::IStatement* Statement);
    static std::string LinesText(varentax::IktReadonlyStrings* Lines);

    TControlLibrary& FLibrary;
    THostConsole& FConsole;
    THostLogin& FLogin;
    const THostOptions& FOptions;
    TSkipPatterns FSkip;
    kt::ComPtr<varentax::IVarentaControl> FTool;
    kt::ComPtr<varentax::IIBSQLExecControl> FRunner; // compare only
    std::unique_ptr<kt::TEventSink> FToolSink, FRunnerSink;
    std::vector<TSide> FSides;
    std::int32_t FWarningsShown = 0;
};

} // namespace varenta
