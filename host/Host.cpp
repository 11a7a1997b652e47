// The varenta tool: compare and create-script over scripts and live databases, and the run of an update script,
// driving the control library through its automation interfaces.
#include "host/Host.h"

#include <unistd.h>

#include "host/CommandLine.h"
#include "host/Console.h"
#include "host/Interrupt.h"
#include "host/Library.h"
#include "host/Login.h"
#include "host/ScriptOutput.h"
#include "host/Session.h"
#include "host/Settings.h"
#include "host/Sources.h"
#include "kt/OleText.h"
#include "platform/text.h"

namespace varenta {

namespace {

// The command line's sources, checked before anything is made. Raises EHostUsageError.
void CheckSources(const THostOptions& Options) {
    if (Options.Run && Options.Classified.back().Kind != skDatabase) throw EHostUsageError("--run needs a db: target");
    if (Options.BreakOnError && !Options.Run) throw EHostUsageError("--break-on-error needs --run");
    // The script dialects other than InterBase's name and quote in their own way: they compare only with their own.
    auto family = [](TSourceKind Kind) {
        return Kind == skSqlAnywhereScript || Kind == skMySqlScript ? Kind : skIbScript;
    };
    bool ibSource = false;
    for (const THostSource& source : Options.Classified) ibSource |= source.Kind == skIbScript;
    if (Options.Classified.size() == 2 && family(Options.Classified[0].Kind) != family(Options.Classified[1].Kind))
        throw EHostUsageError("sources of different dialects: " + Options.Sources[0] + " " + Options.Sources[1]);
    if (Options.DialectGiven && !ibSource) throw EHostUsageError("--dialect applies to ib: sources only");
    for (std::size_t i = 0; i < Options.Classified.size(); ++i)
        if (Options.Classified[i].Path.empty()) throw EHostUsageError("source without a name: " + Options.Sources[i]);
}

// The file paths of the sources, without their kind prefixes.
std::vector<std::string> SourcePaths(const THostOptions& Options) {
    std::vector<std::string> paths;
    for (const THostSource& source : Options.Classified) paths.push_back(source.Path);
    return paths;
}

// The local database files the sources name, as the data-access layer is given them.
std::vector<std::string> LocalDatabases(const THostOptions& Options) {
    std::vector<std::string> names;
    for (const THostSource& source : Options.Classified) {
        if (source.Kind == skDatabase && THostLogin::IsLocalDatabase(source.Path))
            names.push_back(DatabaseConnectionName(source.Path));
    }
    return names;
}

// The steps of compare and create-script on a made session; the exit code.
int RunSteps(THostConsole& Console, const THostOptions& Options, THostSession& Session) {
    std::string script;
    bool done = Session.ReadSources();
    if (done && !Interrupted())
        done = Options.Command == hcCompare ? Session.Compare(script) : Session.CreationScript(script);
    if (done && !Interrupted()) {
        std::string error;
        done = WriteScriptText(script, Options.OutFile, Interrupted, error);
        if (!error.empty()) Console.Error(error);
    }
    // The script is written before it runs, so that what ran can be read afterwards.
    if (done && Options.Run && !Interrupted()) done = Session.Run();
    if (Interrupted()) return ExitInterrupted;
    return done ? ExitSuccess : ExitFailure;
}

int RunOptions(THostConsole& Console, const THostOptions& Options, const std::string& LibraryPath) {
    CheckSources(Options);
    // The script would replace what it was made from.
    if (const std::string source = SourceNamedByOutFile(Options.OutFile, SourcePaths(Options)); !source.empty()) {
        Console.Error("--out " + Options.OutFile + " is the source " + source);
        return ExitFailure;
    }
    // A malformed settings file is a usage error: nothing is loaded or run.
    THostSettings settings = Options.SettingsFile.empty() ? THostSettings() : THostSettings::Load(Options.SettingsFile);
    TControlLibrary library(LibraryPath, Options.Registry);
    Console.CatchMessageBoxes();
    THostLogin login(Console, LocalDatabases(Options));
    THostSession session(library, Console, login, Options);
    if (!Options.SettingsFile.empty()) session.ApplySettings(settings);
    CatchInterrupt();
    const int rc = RunSteps(Console, Options, session);
    if (rc != ExitSuccess || Options.SettingsFile.empty()) return rc;
    // Only a run that did what it was asked keeps its settings.
    session.CaptureSettings(settings);
    std::string error;
    if (settings.Save(Options.SettingsFile, error)) return ExitSuccess;
    Console.Error(error);
    return ExitFailure;
}

// register and unregister: the library beside the tool in the registry file.
int RunRegistration(THostConsole& Console, const THostOptions& Options, const std::string& LibraryPath) {
    const std::u16string file = plat::UTF8Decode(Options.Registry);
    CheckSetup(ktComInitialize(Options.Registry.empty() ? nullptr : file.c_str()), "ktComInitialize");
    const HRESULT hr = Options.Command == hcRegister ? ktRegisterServerFile(LibraryPath.c_str())
                                                     : ktUnregisterServerFile(LibraryPath.c_str());
    std::string text = kt::TakeErrorInfoText();
    ktComUninitialize();
    if (SUCCEEDED(hr)) return ExitSuccess;
    if (text.empty())
        text = std::string(Options.Command == hcRegister ? "registering " : "unregistering ") + LibraryPath + " failed";
    Console.Error(WithCode(text, hr));
    return ExitHostFailure;
}

} // namespace

int RunCommandLine(const std::vector<std::string>& Args, const std::string& LibraryPath) {
    THostConsole console(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1);
    try {
        THostOptions options = ParseCommandLine(Args);
        if (options.Command == hcHelp || options.Command == hcVersion) {
            std::string error;
            const std::string text = options.Command == hcHelp ? HelpText() : VersionText();
            return WriteScriptText(text, {}, {}, error) ? ExitSuccess : ExitFailure;
        }
        if (options.Command == hcUsage) {
            console.Write(UsageText());
            return ExitUsage;
        }
        const std::string library = LibraryPath.empty() ? DefaultLibraryPath() : LibraryPath;
        if (options.Command == hcRegister || options.Command == hcUnregister)
            return RunRegistration(console, options, library);
        return RunOptions(console, options, library);
    } catch (const EHostUsageError& e) {
        console.Error(e.Message);
        console.Write(UsageText());
        return ExitUsage;
    } catch (const EHostSetupError& e) {
        console.Error(e.Message);
        return ExitHostFailure;
    } catch (const std::exception& e) {
        console.Error(plat::ExceptionMessage(e));
        return ExitFailure;
    }
}

} // namespace varenta
