// The command line of the varenta tool.
#include "host/CommandLine.h"
#include "host/Skip.h"
#include "host/Sources.h"

#include <array>
#include <utility>

#include "platform/text.h"

using namespace plat;

namespace varenta {

namespace {

// Kind n is bit n of the mask.
constexpr std::array<std::string_view, 16> KindNames = {
    "domain", "function", "generator", "exception",  "table",      "view",   "procedure", "trigger",
    "index",  "role",     "grant",     "primarykey", "foreignkey", "unique", "check",     "description"};

// In the order of EIBSQLServerVersionType.
constexpr std::array<std::string_view, 10> ServerVersionNames = {"ib4",  "ib5", "ib6", "fb1", "yaffil",
                                                                 "fb15", "ib7", "fb2", "ib8", "fb3"};

// Joins the names with single blanks and no blank at either end; {"ib4", "ib5"} gives "ib4 ib5".
template <std::size_t N> std::string NameList(const std::array<std::string_view, N>& Names) {
    std::string list;
    for (std::string_view name : Names) {
        if (!list.empty()) list += ' ';
        list += name;
    }
    return list;
}

// The names --server-version accepts, used in the help text and in the error for an unknown name.
std::string ServerVersionList() {
    return NameList(ServerVersionNames);
}

// Words after an indent of Indent blanks, in lines of at most 100 characters, each ending with LF.
std::string IndentedWords(const std::string& Words, std::size_t Indent) {
    // Each line starts as Indent blanks; a line holding only these has no word yet.
    std::string text;
    std::string line(Indent, ' ');
    std::size_t start = 0;
    while (start < Words.size()) {
        std::size_t end = Words.find(' ', start);
        if (end == std::string::npos) end = Words.size();
        const std::string_view word(Words.data() + start, end - start);
        // A line breaks only when it already holds a word and a blank plus the next word would
        // pass 100. With indent 24, a line of 95 characters and the word "unique" give 95 + 1 + 6
        // = 102, so "unique" starts a new line. A single word longer than the room stays on its
        // line and goes past 100.
        if (line.size() > Indent && line.size() + 1 + word.size() > 100) {
            text += line + '\n';
            line.assign(Indent, ' ');
        }
        if (line.size() > Indent) line += ' ';
        line += word;
        // After the last word, end is Words.size(), so start passes the size and the loop ends.
        start = end + 1;
    }
    // The last line is always added, so empty Words still give Indent blanks and LF.
    return text + line + '\n';
}

// Options of compare only; create-script takes --out, --registry and --settings.
bool CompareOnly(std::string_view Option) {
    // The options create-script refuses; the parser checks them before the option itself is
    // handled.
    for (std::string_view name : {"--kinds", "--server-version", "--dialect", "--full-log", "--generate-commit",
                                  "--run", "--break-on-error", "--skip"})
        if (Option == name) return true;
    return false;
}

// register and unregister take --registry alone.
bool RegistryOnly(THostCommand Command, std::string_view Option) {
    // For register and unregister every name but --registry is refused, unknown names included, so
    // "register --bogus" reports "register takes no --bogus" rather than an unknown option.
    return (Command == hcRegister || Command == hcUnregister) && Option != "--registry";
}

// Builds and discards a TSkipPatterns from the one pattern, so whatever that constructor does with
// a bad pattern happens while the command line is read, before any source is.
void CheckSkipPattern(const std::string& Pattern) {
    const TSkipPatterns check({Pattern});
}

plat::Integer ParseDialect(std::string_view Text) {
    // Only the exact texts "1", "2" and "3" pass, turned into their number by subtracting '0';
    // "03" or " 3" are refused.
    if (Text == "1" || Text == "2" || Text == "3") return Text[0] - '0';
    throw EHostUsageError("--dialect must be 1, 2 or 3: " + std::string(Text));
}

// The command word must match exactly, case included; "Compare" is unknown.
THostCommand ParseCommand(const std::string& Command) {
    if (Command == "compare") return hcCompare;
    if (Command == "create-script") return hcCreateScript;
    if (Command == "register") return hcRegister;
    if (Command == "unregister") return hcUnregister;
    throw EHostUsageError("unknown command: \"" + Command + "\"");
}

// An option without a value, set; false for any other name.
bool TakeFlag(THostOptions& Options, const std::string& Name) {
    // Returns false for any name that is not one of the four flags, so the caller goes on to the
    // options that take a value.
    if (Name == "--full-log")
        Options.FullLog = true;
    else if (Name == "--generate-commit")
        Options.GenerateCommit = true;
    else if (Name == "--run")
        Options.Run = true;
    else if (Name == "--break-on-error")
        Options.BreakOnError = true;
    else
        return false;
    return true;
}

// The seven options that take a value; TakeValue handles exactly these.
bool TakesValue(const std::string& Name) {
    for (std::string_view name :
         {"--out", "--kinds", "--server-version", "--dialect", "--skip", "--registry", "--settings"})
        if (Name == name) return true;
    return false;
}

// An option with its value, checked and set.
void TakeValue(THostOptions& Options, const std::string& Name, const std::string& Value) {
    // Only the three file options refuse an empty value. An empty --kinds reaches ParseKinds,
    // which refuses the empty name, and an empty --skip reaches CheckSkipPattern.
    if (Value.empty() && (Name == "--out" || Name == "--registry" || Name == "--settings"))
        throw EHostUsageError(Name + " needs a file name");
    if (Name == "--out") {
        // "-" is the standard output, as for other tools; ./- names a file of that name.
        Options.OutFile = Value == "-" ? std::string() : Value;
    } else if (Name == "--kinds") {
        Options.Kinds = ParseKinds(Value);
        Options.KindsGiven = true;
    } else if (Name == "--server-version") {
        Options.ServerVersion = ParseServerVersion(Value);
        Options.ServerVersionGiven = true;
    } else if (Name == "--dialect") {
        Options.Dialect = ParseDialect(Value);
        Options.DialectGiven = true;
    } else if (Name == "--skip") {
        CheckSkipPattern(Value);
        // --skip may repeat; each pattern is added in the order given.
        Options.Skip.push_back(Value);
    } else if (Name == "--registry") {
        Options.Registry = Value;
    } else {
        // Only --settings gets here, because TakesValue has already filtered out every other name.
        Options.SettingsFile = Value;
    }
}

} // namespace

// Built once, on the first call, and returned by reference.
const std::string& UsageText() {
    static const std::string text =
        "usage: varenta compare MASTER TARGET [--out FILE] [--kinds LIST] [--server-version V] [--dialect N]\n"
        "                       [--full-log] [--generate-commit] [--run [--break-on-error]] [--skip REGEX]\n"
        "                       [--registry FILE] [--settings FILE]\n"
        "       varenta create-script SOURCE [--out FILE] [--registry FILE] [--settings FILE]\n"
        "       varenta register | unregister [--registry FILE]\n"
        "       varenta --help | --version\n";
    return text;
}

const std::string& HelpText() {
    // Built once from the usage text, with the kind and server-version lists generated from the
    // same tables the parser uses and indented 24 to line up with the option descriptions.
    static const std::string text =
        UsageText() +
        "\n"
        "compare writes the script that turns TARGET into MASTER; create-script writes the script that\n"
        "creates SOURCE. Log lines, warnings and errors go to the standard error.\n"
        "\n"
        "Sources:\n"
        "  ib:FILE, FILE.sql, FILE.ddl  an InterBase/Firebird DDL script\n"
        "  sa:FILE                      an SQL Anywhere reload script\n"
        "  mysql:FILE                   a MySQL script\n"
        "  db:DATABASE, any other path  a Firebird database, read live: a local file, host:path or\n"
        "                               host/port:path; user ISC_USER (SYSDBA when unset), password\n"
        "                               ISC_PASSWORD (asked on the terminal for a server when unset)\n"
        "\n"
        "Options:\n"
        "  --out FILE            write the script to FILE, replaced only once the script is complete;\n"
        "                        without it, or with \"--out -\", the script goes to the standard output\n"
        "  --kinds LIST          compare only these kinds of object (default all), a comma list of:\n" +
        IndentedWords(NameList(KindNames) + " all", 24) +
        "  --server-version V    write the script for this server version (default fb3), one of:\n" +
        IndentedWords(ServerVersionList(), 24) +
        "  --dialect N           the SQL dialect (1, 2 or 3) of ib: scripts that set none (default 3)\n"
        "  --full-log            log every object read\n"
        "  --generate-commit     write COMMIT WORK after each statement instead of SET AUTODDL ON\n"
        "  --run                 run the update script against TARGET (a database), each statement committed\n"
        "                        on its own, after writing it\n"
        "  --break-on-error      with --run: stop at the first statement the server refuses\n"
        "  --skip REGEX          leave out the statements whose caption (\"T2: create\") matches REGEX\n"
        "                        (ECMAScript, any case, found anywhere); repeatable; never CONNECT, SET,\n"
        "                        COMMIT or comments\n"
        "  --registry FILE       take the classes as the registry file FILE registers them (default: the\n"
        "                        library beside the tool, no registry); register and unregister write FILE,\n"
        "                        or the default registry file without it\n"
        "  --settings FILE       load the controls' settings from FILE before the options given, and write\n"
        "                        them back after a run that exits 0\n"
        "  -h, --help            print this text\n"
        "  --version             print the tool's name and version\n"
        "\n"
        "register writes the control library beside the tool into the registry; unregister takes it out.\n"
        "\n"
        "Exit status: 0 done, 1 an error (no script is written after a failed read), 2 a wrong command line,\n"
        "3 the control library could not be loaded or set up, 130 interrupted.\n";
    return text;
}

std::string VersionText() {
    return "varenta " + std::string(ToolVersion) + "\n";
}

// Each comma-separated name is trimmed and matched without regard to case, then its index sets
// that bit; "table, view" gives bits 4 and 5, 0x30.
varentax::ECmpObjSetType ParseKinds(std::string_view List) {
    std::uint32_t kinds = 0;
    std::size_t start = 0;
    // The test is <= so the text after the last comma is checked too. A trailing comma, as in
    // "table,", or an empty list yields an empty name, which is refused.
    while (start <= List.size()) {
        std::size_t comma = List.find(',', start);
        if (comma == std::string_view::npos) comma = List.size();
        std::string name = Trim(List.substr(start, comma - start));
        start = comma + 1;
        // "all" replaces the mask with AllKinds instead of adding to it.
        if (SameText(name, "all")) {
            kinds = AllKinds;
            continue;
        }
        bool known = false;
        for (std::size_t i = 0; i < KindNames.size() && !known; ++i) {
            if (!SameText(name, KindNames[i])) continue;
            kinds |= 1u << i;
            known = true;
        }
        if (!known) throw EHostUsageError("unknown kind in --kinds: \"" + name + "\"");
    }
    return static_cast<varentax::ECmpObjSetType>(kinds);
}

// The index in ServerVersionNames is the enum value, matched without regard to case; "FB3" gives
// 9.
varentax::EIBSQLServerVersionType ParseServerVersion(std::string_view Name) {
    for (std::size_t i = 0; i < ServerVersionNames.size(); ++i)
        if (SameText(Name, ServerVersionNames[i])) return static_cast<varentax::EIBSQLServerVersionType>(i);
    throw EHostUsageError("unknown server version: \"" + std::string(Name) + "\" (one of " + ServerVersionList() + ")");
}

THostOptions ParseCommandLine(const std::vector<std::string>& Args) {
    THostOptions options;
    // With no arguments, the options come back as default-constructed.
    if (Args.empty()) return options;
    // Help is looked for anywhere before "--", ahead of --version and before any other argument is
    // checked, so "compare --help --bogus" still prints help.
    for (const std::string& arg : Args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            options.Command = hcHelp;
            return options;
        }
    }
    for (const std::string& arg : Args) {
        if (arg == "--") break;
        if (arg == "--version") {
            options.Command = hcVersion;
            return options;
        }
    }

    // The first argument must be the command; "--out x compare" fails as the unknown command
    // "--out".
    options.Command = ParseCommand(Args[0]);

    bool optionsEnded = false;
    for (std::size_t i = 1; i < Args.size(); ++i) {
        const std::string& arg = Args[i];
        // Empty arguments, arguments not starting with '-', the lone "-", and everything after
        // "--" are all taken as sources.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options.Sources.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // --name VALUE and --name=VALUE
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        // Splits at the first '=', so "--out=a=b" gives the value "a=b".
        if (std::size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        // The next argument is taken as the value even when it starts with '-': "--out --run"
        // writes to a file named "--run".
        auto takeValue = [&]() {
            if (inlineValue) return;
            if (i + 1 >= Args.size()) throw EHostUsageError(name + " needs a value");
            value = Args[++i];
        };

        if (options.Command == hcCreateScript && CompareOnly(name))
            throw EHostUsageError("create-script takes no " + name);
        if (RegistryOnly(options.Command, name)) throw EHostUsageError(Args[0] + " takes no " + name);
        if (TakeFlag(options, name)) {
            // "--run=" counts as an inline value, empty or not, and is refused.
            if (inlineValue) throw EHostUsageError(name + " takes no value");
        } else {
            if (!TakesValue(name)) throw EHostUsageError("unknown option: \"" + name + "\"");
            takeValue();
            TakeValue(options, name, value);
        }
    }

    // register and unregister take no sources at all.
    if (options.Command == hcRegister || options.Command == hcUnregister) {
        if (!options.Sources.empty()) throw EHostUsageError("unexpected argument: \"" + options.Sources.front() + "\"");
        return options;
    }
    // compare needs exactly two sources and create-script exactly one; too few and too many are
    // refused separately.
    const std::size_t wanted = options.Command == hcCompare ? 2 : 1;
    if (options.Sources.size() < wanted)
        throw EHostUsageError(options.Command == hcCompare ? "compare needs MASTER and TARGET"
                                                           : "create-script needs a SOURCE");
    if (options.Sources.size() > wanted)
        throw EHostUsageError("unexpected argument: \"" + options.Sources[wanted] + "\"");
    // Sources are classified only after their number has been checked, in the order given.
    for (const std::string& source : options.Sources) options.Classified.push_back(ClassifySource(source));
    return options;
}

} // namespace varenta
