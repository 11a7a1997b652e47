// THostSession: the controls of one run.
#include "host/Session.h"

#include <algorithm>
#include <cstdlib>

#include "host/Interrupt.h"
#include "kt/OleText.h"
#include "kt/OleVariant.h"

namespace varenta {

using namespace varentax;

namespace {

// An unset variable gives an empty string, the same as one set to empty.
std::string EnvironmentValue(const char* Name) {
    const char* value = std::getenv(Name);
    return value ? value : "";
}

// A BSTR owned for one call.
class TBstr {
public:
    // Used as a temporary argument, it lives until the end of the full expression, so the BSTR
    // outlives the call that receives it.
    explicit TBstr(std::string_view Text) : FValue(kt::ToBstr(Text)) {}
    ~TBstr() { ktSysFreeString(FValue); }
    TBstr(const TBstr&) = delete;
    TBstr& operator=(const TBstr&) = delete;
    operator BSTR() const { return FValue; }

private:
    BSTR FValue;
};

// Takes ownership of a BSTR returned by a call: its text is copied out and the BSTR is freed.
std::string TakeBstr(BSTR Value) {
    std::string text = kt::FromBstr(Value);
    ktSysFreeString(Value);
    return text;
}

// A sink for the events every reader and the comparison fire.
std::unique_ptr<kt::TEventSink> CommonSink(REFIID Events, THostConsole& Console) {
    auto sink = std::make_unique<kt::TEventSink>(Events);
    // Event 1 carries an error text, event 2 a progress position and total, and event 3 a log
    // line. The console is captured by reference, so it must outlive the sink.
    sink->On(1, [&Console](const DISPPARAMS& P) { Console.Error(kt::ArgBstr(P, 0)); });
    sink->On(2, [&Console](const DISPPARAMS& P) { Console.Progress(kt::ArgI4(P, 0), kt::ArgI4(P, 1)); });
    sink->On(3, [&Console](const DISPPARAMS& P) { Console.Log(kt::ArgBstr(P, 0)); });
    return sink;
}

// Holds references to the class and interface constants; a reader of each kind is created and
// connected to its events through these.
struct TReaderClass {
    const CLSID& Clsid;
    const char* Name;
    const IID& Iid;
    const IID& Events;
};

TReaderClass ReaderClass(TSourceKind Kind) {
    switch (Kind) {
    case skSqlAnywhereScript:
        return {CLSID_SAWScriptExtract, "SAWScriptExtract", IID_ISAWScriptExtractControl, IID_ISAWScriptExtractEvents};
    case skMySqlScript:
        return {CLSID_MySQLScriptExtract, "MySQLScriptExtract", IID_IMySQLScriptExtractControl,
                IID_IMySQLScriptExtractEvents};
    case skDatabase:
        return {CLSID_IBDBExtract, "IBDBExtract", IID_IIBDBExtractControl, IID_IIBDBExtractEvents};
    case skIbScript:
        break;
    }
    // skIbScript, and any kind not listed above, uses the InterBase script reader.
    return {CLSID_IBScriptExtract, "IBScriptExtract", IID_IIBScriptExtractControl, IID_IIBScriptExtractEvents};
}

} // namespace

THostSession::THostSession(TControlLibrary& Library, THostConsole& Console, THostLogin& Login,
                           const THostOptions& Options)
    : FLibrary(Library), FConsole(Console), FLogin(Login), FOptions(Options), FSkip(Options.Skip) {
    // Construction order: the tool and its sink, then one reader per classified source, the runner
    // for a comparison, the defaults, and finally the links between the controls.
    FTool = Library.Create<IVarentaControl>(CLSID_Varenta, "Varenta", IID_IVarentaControl);
    FToolSink = CommonSink(IID_IVarentaEvents, Console);
    CheckSetup(FToolSink->Connect(FTool.Get()), "Advise");
    // One side per classified source. SettingsSections and Link handle one or two sides.
    FSides.resize(Options.Classified.size());
    for (std::size_t i = 0; i < FSides.size(); ++i) MakeReader(FSides[i], Options.Classified[i]);
    // The runner is the tool's list from the start, so the comparison fills the list that is written and run.
    if (Options.Command == hcCompare) {
        FRunner = Library.Create<IIBSQLExecControl>(CLSID_IBSQLExec, "IBSQLExec", IID_IIBSQLExecControl);
        FRunnerSink = std::make_unique<kt::TEventSink>(IID_IIBSQLExecEvents);
        THostConsole& console = Console;
        // The runner numbers its events differently from the readers: 3 is an error, 4 a log line,
        // and 5 progress.
        FRunnerSink->On(3, [&console](const DISPPARAMS& P) { console.Error(kt::ArgBstr(P, 0)); });
        FRunnerSink->On(4, [&console](const DISPPARAMS& P) { console.Log(kt::ArgBstr(P, 0)); });
        FRunnerSink->On(5, [&console](const DISPPARAMS& P) { console.Progress(kt::ArgI4(P, 0), kt::ArgI4(P, 1)); });
        // The statement-add hook is installed only when skip patterns exist. Argument 0 is the
        // statement, and setting argument 1 to false leaves it out of the list.
        if (!FSkip.Empty())
            FRunnerSink->On(7, [this](const DISPPARAMS& P) {
                kt::ComPtr<IStatement> statement;
                if (IUnknown* unknown = kt::ArgUnknown(P, 0))
                    unknown->QueryInterface(IID_IStatement, statement.ReceiveVoid());
                if (statement && !OnStatementAdd(statement.Get())) kt::SetArgBool(P, 1, false);
            });
        CheckSetup(FRunnerSink->Connect(FRunner.Get()), "Advise");
    }
    SetDefaults();
    Link();
}

void THostSession::MakeReader(TSide& Side, const THostSource& Source) {
    // Each side gets its own structure. A database side also keeps the reader in Live; a non-null
    // Live is what later calls test before connecting.
    Side.Structure = FLibrary.Create<IDBStructureControl>(CLSID_DBStructure, "DBStructure", IID_IDBStructureControl);
    const TReaderClass reader = ReaderClass(Source.Kind);
    if (Source.Kind == skDatabase) {
        Side.Live = FLibrary.Create<IIBDBCustomExtract>(reader.Clsid, reader.Name, reader.Iid);
        Side.Reader = Side.Live.Get();
    } else {
        Side.Reader = FLibrary.Create<ICustomExtract>(reader.Clsid, reader.Name, reader.Iid);
    }
    Side.Sink = CommonSink(reader.Events, FConsole);
    CheckSetup(Side.Sink->Connect(Side.Reader.Get()), "Advise");
}

// Unlike SetGivenOptions, writes the server version, the kinds and COMMIT generation
// unconditionally, so they hold before any settings are applied.
void THostSession::SetDefaults() {
    kt::ComPtr<IIBServerOptions> options;
    CheckSetup(FTool->get_IBServerOptions(options.Receive()), "get_IBServerOptions");
    CheckSetup(options->put_SQLServerVersion(FOptions.ServerVersion), "put_SQLServerVersion");
    // Without it a column's character set and collation are neither compared nor written: a column of
    // WIN1251, OCTETS or NONE, or one with COLLATE UNICODE_CI, would come back in the database's default.
    CheckSetup(options->put_FldCharsetCompare(VARIANT_TRUE), "put_FldCharsetCompare");
    CheckSetup(FTool->put_CompareObjects(FOptions.Kinds), "put_CompareObjects");
    CheckSetup(FTool->put_GenerateCOMMIT(FOptions.GenerateCommit ? VARIANT_TRUE : VARIANT_FALSE), "put_GenerateCOMMIT");
}

void THostSession::SetGivenOptions() {
    kt::ComPtr<IIBServerOptions> options;
    CheckSetup(FTool->get_IBServerOptions(options.Receive()), "get_IBServerOptions");
    // Only options given on the command line override what the settings applied. GenerateCommit
    // can only turn COMMIT generation on here, never off.
    if (FOptions.ServerVersionGiven)
        CheckSetup(options->put_SQLServerVersion(FOptions.ServerVersion), "put_SQLServerVersion");
    if (FOptions.KindsGiven) CheckSetup(FTool->put_CompareObjects(FOptions.Kinds), "put_CompareObjects");
    if (FOptions.GenerateCommit) CheckSetup(FTool->put_GenerateCOMMIT(VARIANT_TRUE), "put_GenerateCOMMIT");
    if (FOptions.FullLog) CheckSetup(FTool->put_ShowFullLog(VARIANT_TRUE), "put_ShowFullLog");
    // The sources decide what kind of database the comparison writes for, as linking them did.
    EDatabaseType type = dbAbstract;
    // The last side is the target in a comparison, or the only source otherwise.
    CheckSetup(FSides.back().Reader->get_DatabaseType(&type), "get_DatabaseType");
    CheckSetup(FTool->put_DatabaseType(type), "put_DatabaseType");
    for (std::size_t i = 0; i < FSides.size(); ++i) {
        if (FOptions.FullLog) CheckSetup(FSides[i].Reader->put_ShowFullLog(VARIANT_TRUE), "put_ShowFullLog");
        if (!FSides[i].Live)
            CheckSetup(FSides[i].Reader->put_ScriptFileName(TBstr(FOptions.Classified[i].Path)), "put_ScriptFileName");
    }
}

std::vector<std::pair<std::string, IUnknown*>> THostSession::SettingsSections() const {
    std::vector<std::pair<std::string, IUnknown*>> sections{{"Varenta", FTool.Get()}};
    if (FRunner) sections.emplace_back("IBSQLExec", FRunner.Get());
    // One side is stored under "Source", two under "Master" and "Target". The pointers are not
    // owned and stay valid only while the session lives.
    if (FSides.size() == 1) sections.emplace_back("Source", FSides[0].Reader.Get());
    if (FSides.size() == 2) {
        sections.emplace_back("Master", FSides[0].Reader.Get());
        sections.emplace_back("Target", FSides[1].Reader.Get());
    }
    return sections;
}

void THostSession::ApplySettings(const THostSettings& Settings) {
    const auto warn = [this](const std::string& Text) { FConsole.Warning(Text); };
    // Order: the controls' sections, then the server options, then the command-line options last,
    // so the command line wins.
    for (const auto& [section, control] : SettingsSections()) Settings.ApplyTo(section, control, warn);
    kt::ComPtr<IIBServerOptions> options;
    CheckSetup(FTool->get_IBServerOptions(options.Receive()), "get_IBServerOptions");
    Settings.ApplyServerOptions(options.Get(), warn);
    SetGivenOptions();
}

// Mirrors ApplySettings: it reads the current values back into Settings, using the same sections.
void THostSession::CaptureSettings(THostSettings& Settings) {
    const auto warn = [this](const std::string& Text) { FConsole.Warning(Text); };
    for (const auto& [section, control] : SettingsSections()) Settings.Capture(section, control, warn);
    kt::ComPtr<IIBServerOptions> options;
    CheckSetup(FTool->get_IBServerOptions(options.Receive()), "get_IBServerOptions");
    Settings.CaptureServerOptions(options.Get(), warn);
}

void THostSession::Link() {
    // The runner is linked first, so the comparison fills the runner's list.
    if (FRunner) CheckSetup(FTool->put_SQLExec(FRunner.Get()), "put_SQLExec");
    // Structures to the tool first: a live reader takes the kinds to read from the tool of its structure.
    CheckSetup(FTool->put_DBStructureMaster(FSides[0].Structure.Get()), "put_DBStructureMaster");
    if (FSides.size() > 1) CheckSetup(FTool->put_DBStructureTarget(FSides[1].Structure.Get()), "put_DBStructureTarget");
    for (TSide& side : FSides) CheckSetup(side.Reader->put_DBStructure(side.Structure.Get()), "put_DBStructure");
    CheckSetup(FTool->put_ShowFullLog(FOptions.FullLog ? VARIANT_TRUE : VARIANT_FALSE), "put_ShowFullLog");
    for (std::size_t i = 0; i < FSides.size(); ++i)
        if (!FSides[i].Live)
            CheckSetup(FSides[i].Reader->put_ScriptFileName(TBstr(FOptions.Classified[i].Path)), "put_ScriptFileName");
}

// Teardown order: close the database connections, stop event delivery so no callback reaches the
// console during teardown, then break the links between the controls.
THostSession::~THostSession() {
    Disconnect();
    if (FRunnerSink) FRunnerSink->Disconnect();
    if (FToolSink) FToolSink->Disconnect();
    for (TSide& side : FSides)
        if (side.Sink) side.Sink->Disconnect();
    if (FTool) {
        FTool->put_SQLExec(nullptr);
        FTool->put_DBStructureMaster(nullptr);
        FTool->put_DBStructureTarget(nullptr);
    }
    for (TSide& side : FSides)
        if (side.Reader) side.Reader->put_DBStructure(nullptr);
}

// Connected is set only on database sides, so Live is non-null for every side it calls.
void THostSession::Disconnect() {
    for (TSide& side : FSides)
        if (side.Connected) {
            side.Live->DisconnectFromDatabase();
            side.Connected = false;
        }
}

// The counterpart of CheckSetup for the run's own work: the failure is reported to the console and
// returns false instead of throwing.
bool THostSession::Succeeded(HRESULT Hr, const std::string& Call) {
    if (SUCCEEDED(Hr)) return true;
    const std::string text = kt::TakeErrorInfoText();
    FConsole.Error(text.empty() ? Call + " failed" : text);
    return false;
}

bool THostSession::ConnectSide(std::size_t Index) {
    TSide& side = FSides[Index];
    const std::string name = DatabaseConnectionName(FOptions.Classified[Index].Path);
    std::string user = EnvironmentValue("ISC_USER");
    // With ISC_USER unset or empty, the user is SYSDBA.
    if (user.empty()) user = "SYSDBA";
    std::string password = EnvironmentValue("ISC_PASSWORD");
    // The reader connects without a prompt: a server's password is asked here, a local file needs none.
    if (password.empty() && !THostLogin::IsLocalDatabase(name)) {
        FConsole.Progress(0, 1);
        if (!FLogin.Answer(THostLogin::ShownName(name), user, password)) {
            // The login answer reports its own error when there is no terminal, and SIGINT reports
            // nothing. This line covers only a prompt that ended without either.
            if (!Interrupted() && FConsole.ErrorCount() == 0) FConsole.Error("Operation cancelled at user's request");
            return false;
        }
    }
    // The fourth argument is passed empty, and the connection character set is UTF8. Connected is
    // set only after success, so Disconnect never calls on a failed connection.
    if (!Succeeded(side.Live->ConnectToDatabase(TBstr(name), TBstr(user), TBstr(password), TBstr(""), TBstr("UTF8")),
                   "ConnectToDatabase"))
        return false;
    side.Connected = true;
    return true;
}

bool THostSession::ReadSide(std::size_t Index) {
    TSide& side = FSides[Index];
    const TSourceKind kind = FOptions.Classified[Index].Kind;
    // A script that sets no dialect: --dialect for InterBase scripts; SQL Anywhere and MySQL names are stored as
    // their scripts write them, and dialect 0 quotes none again.
    FLibrary.SetDefaultScriptDialect(kind == skIbScript ? static_cast<int>(FOptions.Dialect) : 0);
    // A database side must connect before reading; a script side reads its file directly.
    if (side.Live && !ConnectSide(Index)) return false;
    if (Interrupted()) return false;
    const bool read = Succeeded(side.Reader->ExtractDatabase(), "ExtractDatabase");
    // A live target stays connected for the comparison, which counts what its drops delete through it.
    const bool keep = FOptions.Command == hcCompare && Index == 1;
    if (side.Connected && !keep) {
        side.Live->DisconnectFromDatabase();
        side.Connected = false;
    }
    return read;
}

bool THostSession::ReadSources() {
    for (std::size_t i = 0; i < FSides.size(); ++i) {
        FConsole.SetActivity("reading " + FOptions.Sources[i]);
        // The result is not checked here: failures reach the console's error count, which decides
        // the return. Every source is read unless SIGINT arrives.
        ReadSide(i);
        FConsole.EndProgress();
        if (Interrupted()) return false;
        // The comparison starts by clearing the warnings: the reader's own (duplicate keys) are shown now.
        FWarningsShown = ShowWarnings(FWarningsShown);
    }
    return FConsole.ErrorCount() == 0;
}

kt::ComPtr<ICustomObjs> THostSession::Objs(std::size_t Index) const {
    kt::ComPtr<ICustomObjs> objs;
    // The structure a side's reader filled holds the objects that were read.
    CheckSetup(FSides[Index].Structure->get_Obj(objs.Receive()), "get_Obj");
    return objs;
}

std::int32_t THostSession::ObjectCount(std::size_t Index) const {
    const kt::ComPtr<ICustomObjs> objs = Objs(Index);
    using TGetter = HRESULT (ICustomObjs::*)(IktReadonlyStrings**);
    std::int32_t total = 0;
    // The twelve object lists are summed; a failure to read any of them throws.
    for (TGetter list : {&ICustomObjs::get_Dmn, &ICustomObjs::get_Udf, &ICustomObjs::get_Trg, &ICustomObjs::get_Prc,
                         &ICustomObjs::get_Tbl, &ICustomObjs::get_Exc, &ICustomObjs::get_Gnr, &ICustomObjs::get_Idx,
                         &ICustomObjs::get_Viw, &ICustomObjs::get_Rol, &ICustomObjs::get_Gnt, &ICustomObjs::get_Ctr}) {
        kt::ComPtr<IktReadonlyStrings> lines;
        CheckSetup((objs.Get()->*list)(lines.Receive()), "list of objects");
        std::int32_t count = 0;
        CheckSetup(lines->get_Count(&count), "get_Count");
        total += count;
    }
    return total;
}

std::int32_t THostSession::ShowWarnings(std::int32_t From) {
    kt::ComPtr<IktReadonlyStrings> warnings;
    CheckSetup(FTool->get_WrnScript(warnings.Receive()), "get_WrnScript");
    std::int32_t count = 0;
    CheckSetup(warnings->get_Count(&count), "get_Count");
    // Shows only the entries from From onward, and returns the count so the next call resumes
    // where this one stopped.
    for (std::int32_t i = From; i < count; ++i) {
        kt::OleVariant item;
        CheckSetup(warnings->Item(kt::OleVariant::I4(i).Get(), &item.Get()), "Item");
        FConsole.Warning(item.Type() == VT_BSTR ? kt::FromBstr(item.Get().bstrVal) : std::string());
    }
    return count;
}

std::string THostSession::LinesText(IktReadonlyStrings* Lines) {
    std::int32_t count = 0;
    CheckSetup(Lines->get_Count(&count), "get_Count");
    // An empty list gives an empty script, without a lone line break.
    if (count == 0) return {};
    BSTR text = nullptr;
    CheckSetup(Lines->get_Text(&text), "get_Text");
    // The list's text drops the line break after its last line; files keep it.
    return TakeBstr(text) + "\r\n";
}

bool THostSession::Compare(std::string& Script) {
    // Nothing read from the master (an empty file, a comment left open at the top) turns the update into
    // dropping everything the target holds.
    if (ObjectCount(0) == 0 && ObjectCount(1) > 0)
        FConsole.Warning(FOptions.Sources[0] + " holds no object: the script drops everything " + FOptions.Sources[1] +
                         " holds");
    FConsole.SetActivity("comparing");
    const bool compared = Succeeded(FTool->CompareDatabases(), "CompareDatabases");
    FConsole.EndProgress();
    // The target's connection served the counts of the drops; the run makes its own.
    Disconnect();
    // The comparison cleared the list first: every line is new.
    FWarningsShown = ShowWarnings(0);
    if (compared && !Interrupted()) {
        kt::ComPtr<IktReadonlyStrings> lines;
        // On failure or SIGINT, Script is left as the caller passed it.
        if (Succeeded(FRunner->GetScript(VARIANT_TRUE, lines.Receive()), "GetScript")) Script = LinesText(lines.Get());
    }
    return !Interrupted() && FConsole.ErrorCount() == 0;
}

bool THostSession::CreationScript(std::string& Script) {
    const kt::ComPtr<ICustomObjs> objs = Objs(0);
    // The source's own dialect, as the comparison takes it from its target.
    std::int32_t dialect = 0;
    CheckSetup(objs->get_SqlDialect(&dialect), "get_SqlDialect");
    kt::ComPtr<IIBServerOptions> options;
    CheckSetup(FTool->get_IBServerOptions(options.Receive()), "get_IBServerOptions");
    // A dialect outside 0 to 3 is brought into range: 5 becomes 3, and -1 becomes 0.
    CheckSetup(options->put_SqlDialect(std::clamp(dialect, 0, 3)), "put_SqlDialect");
    if (Succeeded(objs->ExtractMetadata(), "ExtractMetadata")) {
        kt::ComPtr<IktReadonlyStrings> lines;
        CheckSetup(objs->get_MetaData(lines.Receive()), "get_MetaData");
        Script = LinesText(lines.Get());
    }
    FWarningsShown = ShowWarnings(FWarningsShown);
    return !Interrupted() && FConsole.ErrorCount() == 0;
}

bool THostSession::Run() {
    // Success needs the call to succeed, the runner to report the script as done, and no SIGINT.
    CheckSetup(FRunner->put_BreakOnError(FOptions.BreakOnError ? VARIANT_TRUE : VARIANT_FALSE), "put_BreakOnError");
    FConsole.SetActivity("running on " + FOptions.Sources.back());
    VARIANT_BOOL done = VARIANT_FALSE;
    const bool ran = Succeeded(FRunner->ExecuteScript(&done), "ExecuteScript");
    FConsole.EndProgress();
    return ran && done != VARIANT_FALSE && !Interrupted();
}

// Returns true to keep the statement and false to skip it. A statement whose type or caption
// cannot be read is kept.
bool THostSession::OnStatementAdd(IStatement* Statement) {
    EStatType type = stComment;
    if (Statement->get_Typ(&type) != S_OK) return true;
    // CONNECT, SET, SET NAMES, COMMIT and comments hold the script together: never skipped.
    if (type != stStatement && type != stProcedure && type != stTrigger && type != stDescription) return true;
    BSTR caption = nullptr;
    if (Statement->get_Caption(&caption) != S_OK) return true;
    const std::string text = TakeBstr(caption);
    // Only the caption is matched against the skip patterns. A skipped statement is noted on the
    // console with its caption.
    if (!FSkip.Matches(text)) return true;
    FConsole.Note("skipped: ", text);
    return false;
}

} // namespace varenta
