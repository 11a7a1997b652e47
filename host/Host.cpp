// The varenta tool: compare and create-script over scripts and live databases, and the run of an update script,
// driving the engine directly.
#include "host/Host.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unistd.h>

#include "dataaccess/core/monitor/SQLMonitor.h"
#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "host/CommandLine.h"
#include "host/Console.h"
#include "host/Interrupt.h"
#include "host/Login.h"
#include "host/ScriptOutput.h"
#include "host/Sources.h"
#include "live/IBDBCustomExtract.h"
#include "live/IBDataCounter.h"
#include "live/IBSQLExec.h"
#include "platform/stringlist.h"

namespace varenta {

namespace {

// The readers of the command line's sources, checked before anything is read. Raises EHostUsageError.
std::vector<std::unique_ptr<TCustomExtract>> MakeReaders(const THostOptions& Options) {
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
    std::vector<std::unique_ptr<TCustomExtract>> readers;
    for (std::size_t i = 0; i < Options.Classified.size(); ++i) {
        const THostSource& source = Options.Classified[i];
        if (source.Path.empty()) throw EHostUsageError("source without a name: " + Options.Sources[i]);
        readers.push_back(MakeReader(source));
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
        // The runner is the tool's list from the start, so the comparison fills the list that runs.
        if (Options.Run) {
            FRunner = std::make_unique<TIBSQLExec>(nullptr);
            FTool.SetSQLExec(FRunner.get());
        }
        FTool.IBServerOptions().SetSQLServerVersion(Options.ServerVersion);
        // Without it a column's character set and collation are neither compared nor written: a column of
        // WIN1251, OCTETS or NONE, or one with COLLATE UNICODE_CI, would come back in the database's default.
        FTool.IBServerOptions().FldCharsetCompare = true;
        FTool.CompareObjects = Options.Kinds;
        FTool.GenerateCOMMIT = Options.GenerateCommit;
        FTool.OnLogNextLine = Console.LogEvent();
        FTool.OnProgressUpdate = Console.ProgressEvent();
        FTool.OnErrorMessage = Console.ErrorEvent();
        // Structures to the tool first: a live reader takes the kinds to read from the tool of its structure.
        FTool.SetDBStructureMaster(&FStructures[0]);
        if (FReaders.size() > 1) FTool.SetDBStructureTarget(&FStructures[1]);
        for (std::size_t i = 0; i < FReaders.size(); ++i) {
            TCustomExtract& reader = *FReaders[i];
            reader.OnLogNextLine = Console.LogEvent();
            reader.OnProgressUpdate = Console.ProgressEvent();
            reader.SetDBStructure(&FStructures[i]);
        }
        FTool.SetShowFullLog(Options.FullLog);
        // A live target counts what its dropped tables and columns hold; a script target cannot.
        if (FReaders.size() > 1)
            if (auto* live = dynamic_cast<TIBDBCustomExtract*>(FReaders.back().get())) {
                FCounter = std::make_unique<TIBDataCounter>(live->Database());
                FTool.DataCounter = FCounter.get();
            }
    }

    ~THostSession() {
        FTool.DataCounter = nullptr;
        FTool.SetSQLExec(nullptr);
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
            // A database is read through a UTF8 connection: its texts are UTF-8 whatever its own default set.
            if (FOptions.Classified[i].Kind == skDatabase) objs.TextCharSet = "UTF8";
            // SQL Anywhere and MySQL names are stored as their scripts write them: dialect 0 quotes none again.
            if (objs.SqlDialect == 0 && FOptions.Classified[i].Kind == skIbScript) objs.SqlDialect = FOptions.Dialect;
        }
        return FConsole.ErrorCount() == 0;
    }

    // The update script; false after an error or SIGINT.
    bool Compare(std::string& Script) {
        // Nothing read from the master (an empty file, a comment left open at the top) turns the update into
        // dropping everything the target holds.
        if (ObjectCount(Objs(0)) == 0 && ObjectCount(Objs(1)) > 0)
            FConsole.Warning(FOptions.Sources[0] + " holds no object: the script drops everything " +
                             FOptions.Sources[1] + " holds");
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

    // Runs the compared list against the target: its log on stderr, its progress on the terminal line. False
    // when a statement failed or SIGINT stopped the run (which still disconnects and writes its last line).
    bool Run() {
        TIBSQLExec& runner = *FRunner;
        // The list carries the master's texts: the connection reads them in the set they are in (UTF8 for a
        // database, whatever the target's own).
        runner.DbCharSet = Objs(0).TextCharSet;
        runner.BreakOnError = FOptions.BreakOnError;
        runner.OnLogNextLine = FConsole.LogEvent();
        runner.OnProgressUpdate = FConsole.ProgressEvent();
        runner.OnErrorMessage = FConsole.ErrorEvent();
        FConsole.SetActivity("running on " + FOptions.Sources.back());
        bool done = false;
        try {
            done = runner.ExecuteScript();
        } catch (const std::exception& e) {
            FConsole.Error(plat::ExceptionMessage(e));
        }
        FConsole.EndProgress();
        return done && !Interrupted();
    }

    // The creation script of the first source; false after an error or SIGINT.
    bool CreationScript(std::string& Script) {
        try {
            TCustomObjs& objs = Objs(0);
            // The source's own dialect, as the comparison takes it from its target.
            FTool.IBServerOptions().SQLDialect = static_cast<TIBSQLDialectType>(std::clamp(objs.SqlDialect, 0, 255));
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

    static plat::Integer ObjectCount(const TCustomObjs& Objs) {
        plat::Integer count = 0;
        for (const plat::TStringList* list : {&Objs.Dmn, &Objs.Udf, &Objs.Trg, &Objs.Prc, &Objs.Tbl, &Objs.Exc,
                                              &Objs.Gnr, &Objs.Idx, &Objs.Viw, &Objs.Rol, &Objs.Gnt, &Objs.Ctr})
            count += list->Count();
        return count;
    }

    // A warning of a column's or a domain's type, length, set, collation or kind, which the script either
    // changes or only shows; not one of a default, a check or a nullability of a domain.
    static bool IsTypeChange(const std::string& Warning) {
        if (Warning.starts_with("DataType conversion:") || Warning.starts_with("Table kind conversion:") ||
            Warning.starts_with("SimpleType > Domain conversion"))
            return true;
        if (!Warning.starts_with("Domain ")) return false;
        const std::size_t colon = Warning.rfind(": ");
        const std::string what = colon == std::string::npos ? Warning : Warning.substr(colon + 2);
        for (const char* kind :
             {" -> ", "conversion", "length alter", "CharSet difference", "Collation difference", "Blob "})
            if (what.find(kind) != std::string::npos) return true;
        return false;
    }

    void WarnAndClear() {
        plat::TStringList& warnings = FTool.WrnScript();
        for (plat::Integer i = 0; i < warnings.Count(); ++i) {
            std::string text = warnings[i];
            // A type change is either in the script or only shown there: the warning says which.
            if (const TStatement* explained = warnings.ObjectAs<TStatement>(i); explained && IsTypeChange(text))
                text += explained->Typ == stComment ? " (left as a comment)" : " (written)";
            FConsole.Warning(text);
        }
        warnings.Clear();
    }

    THostConsole& FConsole;
    const THostOptions& FOptions;
    std::array<TDBStructure, 2> FStructures{TDBStructure(nullptr), TDBStructure(nullptr)};
    std::vector<std::unique_ptr<TCustomExtract>> FReaders;
    // Counts through the target reader's connection: goes before the readers.
    std::unique_ptr<TIBDataCounter> FCounter;
    std::unique_ptr<TIBSQLExec> FRunner; // --run only
    TVarenta FTool{nullptr};
};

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

int RunOptions(THostConsole& Console, const THostOptions& Options) {
    THostSession session(Console, Options, MakeReaders(Options));
    // The script would replace what it was made from.
    if (const std::string source = SourceNamedByOutFile(Options.OutFile, SourcePaths(Options)); !source.empty()) {
        Console.Error("--out " + Options.OutFile + " is the source " + source);
        return ExitFailure;
    }
    CatchInterrupt();
    Console.CatchMessageBoxes();
    // The SQL monitor's notices are warnings of the run: through the console, past its progress line.
    SetSqlMonitorNotice([&Console](const std::string& Text) { Console.Warning(Text); });
    struct TNoticeReset {
        ~TNoticeReset() { SetSqlMonitorNotice({}); }
    } noticeReset;
    THostLogin login(Console, LocalDatabases(Options));

    std::string script;
    bool done = session.ReadSources();
    if (done) done = Options.Command == hcCompare ? session.Compare(script) : session.CreationScript(script);
    if (done) {
        std::string error;
        done = WriteScriptText(script, Options.OutFile, Interrupted, error);
        if (!error.empty()) Console.Error(error);
    }
    // The script is written before it runs, so that what ran can be read afterwards.
    if (done && Options.Run) done = session.Run();
    if (Interrupted()) return ExitInterrupted;
    return done ? ExitSuccess : ExitFailure;
}

} // namespace

int RunCommandLine(const std::vector<std::string>& Args) {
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
