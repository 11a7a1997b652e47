// The varenta tool: compare and create-script over script sources, driving the engine directly.
#include "host/Host.h"

#include <array>
#include <memory>
#include <unistd.h>

#include "engine/DBStructure.h"
#include "engine/Objs.h"
#include "engine/SQLExec.h"
#include "engine/Varenta.h"
#include "host/CommandLine.h"
#include "host/Console.h"
#include "host/Interrupt.h"
#include "host/ScriptOutput.h"
#include "host/Sources.h"
#include "platform/stringlist.h"

namespace varenta {

namespace {

// The readers of the command line's sources, checked before anything is read. Raises EHostUsageError.
std::vector<std::unique_ptr<TCustomExtract>> MakeReaders(const THostOptions& Options) {
    if (Options.Run && ClassifySource(Options.Sources.back()).Kind != skDatabase)
        throw EHostUsageError("--run needs a db: target");
    if (Options.BreakOnError && !Options.Run) throw EHostUsageError("--break-on-error needs --run");
    std::vector<std::unique_ptr<TCustomExtract>> readers;
    for (const std::string& argument : Options.Sources) {
        THostSource source = ClassifySource(argument);
        if (source.Path.empty()) throw EHostUsageError("source without a name: " + argument);
        std::unique_ptr<TCustomExtract> reader = MakeReader(source);
        if (!reader) throw EHostUsageError("source kind not available yet: " + argument);
        readers.push_back(std::move(reader));
    }
    return readers;
}

// The components of one run, linked as a host links them: each structure with its reader, both structures to
// one tool before anything is read, because the script parser takes the server version from the tool.
class THostSession {
public:
    THostSession(THostConsole& Console, const THostOptions& Options,
                 std::vector<std::unique_ptr<TCustomExtract>> Readers)
        : FConsole(Console), FOptions(Options), FReaders(std::move(Readers)) {
        FTool.IBServerOptions().SetSQLServerVersion(Options.ServerVersion);
        FTool.CompareObjects = Options.Kinds;
        FTool.GenerateCOMMIT = Options.GenerateCommit;
        FTool.OnLogNextLine = Console.LogEvent();
        FTool.OnProgressUpdate = Console.ProgressEvent();
        FTool.OnErrorMessage = Console.ErrorEvent();
        for (std::size_t i = 0; i < FReaders.size(); ++i) {
            TCustomExtract& reader = *FReaders[i];
            reader.OnLogNextLine = Console.LogEvent();
            reader.OnProgressUpdate = Console.ProgressEvent();
            reader.SetDBStructure(&FStructures[i]);
        }
        FTool.SetDBStructureMaster(&FStructures[0]);
        if (FReaders.size() > 1) FTool.SetDBStructureTarget(&FStructures[1]);
        FTool.SetShowFullLog(Options.FullLog);
    }

    ~THostSession() {
        FTool.SetDBStructureMaster(nullptr);
        FTool.SetDBStructureTarget(nullptr);
        for (auto& reader : FReaders) reader->SetDBStructure(nullptr);
    }

    THostSession(const THostSession&) = delete;
    THostSession& operator=(const THostSession&) = delete;

    // Reads every source; false after an error or SIGINT. All sources are read, so that one run shows the
    // errors of both.
    bool ReadSources() {
        for (std::size_t i = 0; i < FReaders.size(); ++i) {
            const plat::Integer errorsBefore = FConsole.ErrorCount();
            FConsole.SetActivity("reading " + FOptions.Sources[i]);
            bool read = false;
            try {
                read = FReaders[i]->ExtractDatabase();
            } catch (const std::exception& e) {
                FConsole.Error(plat::ExceptionMessage(e));
            }
            FConsole.EndProgress();
            if (Interrupted()) return false;
            if (!read && FConsole.ErrorCount() == errorsBefore) FConsole.Error("cannot read " + FOptions.Sources[i]);
            // The comparison starts by clearing the warnings: the reader's own (duplicate keys) are shown now.
            WarnAndClear();
            TCustomObjs& objs = Objs(i);
            if (objs.SqlDialect == 0) objs.SqlDialect = FOptions.Dialect;
        }
        return FConsole.ErrorCount() == 0;
    }

    // The update script; false after an error or SIGINT.
    bool Compare(std::string& Script) {
        FConsole.SetActivity("comparing");
        try {
            FTool.CompareDatabases();
            WarnAndClear();
            plat::TStringList lines;
            FTool.SQLExec()->GetScript(lines, true);
            Script = lines.Text();
        } catch (const std::exception& e) {
            FConsole.Error(plat::ExceptionMessage(e));
        }
        FConsole.EndProgress();
        return !Interrupted() && FConsole.ErrorCount() == 0;
    }

    // The creation script of the first source; false after an error or SIGINT.
    bool CreationScript(std::string& Script) {
        try {
            TCustomObjs& objs = Objs(0);
            objs.ExtractMetadata();
            WarnAndClear();
            Script = objs.MetaData.Text();
        } catch (const std::exception& e) {
            FConsole.Error(plat::ExceptionMessage(e));
        }
        return !Interrupted() && FConsole.ErrorCount() == 0;
    }

private:
    TCustomObjs& Objs(std::size_t Index) { return *FStructures[Index].Obj(); }

    void WarnAndClear() {
        plat::TStringList& warnings = FTool.WrnScript();
        for (plat::Integer i = 0; i < warnings.Count(); ++i) FConsole.Warning(warnings[i]);
        warnings.Clear();
    }

    THostConsole& FConsole;
    const THostOptions& FOptions;
    std::array<TDBStructure, 2> FStructures{TDBStructure(nullptr), TDBStructure(nullptr)};
    std::vector<std::unique_ptr<TCustomExtract>> FReaders;
    TVarenta FTool{nullptr};
};

int RunOptions(THostConsole& Console, const THostOptions& Options) {
    THostSession session(Console, Options, MakeReaders(Options));
    CatchInterrupt();
    Console.CatchMessageBoxes();

    std::string script;
    bool done = session.ReadSources();
    if (done) done = Options.Command == hcCompare ? session.Compare(script) : session.CreationScript(script);
    if (done) {
        std::string error;
        done = WriteScriptText(script, Options.OutFile, Interrupted, error);
        if (!error.empty()) Console.Error(error);
    }
    if (Interrupted()) return ExitInterrupted;
    return done ? ExitSuccess : ExitFailure;
}

} // namespace

int RunCommandLine(const std::vector<std::string>& Args) {
    THostConsole console(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1);
    try {
        THostOptions options = ParseCommandLine(Args);
        if (options.Command == hcHelp) {
            std::string error;
            return WriteScriptText(UsageText(), {}, {}, error) ? ExitSuccess : ExitFailure;
        }
        if (options.Command == hcUsage) {
            console.Write(UsageText());
            return ExitUsage;
        }
        return RunOptions(console, options);
    } catch (const EHostUsageError& e) {
        console.Error(e.Message);
        console.Write(UsageText());
        return ExitUsage;
    } catch (const std::exception& e) {
        console.Error(plat::ExceptionMessage(e));
        return ExitFailure;
    }
}

} // namespace varenta
