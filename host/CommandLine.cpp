// The command line of the varenta tool.
#include "host/CommandLine.h"

#include <array>
#include <utility>

#include "platform/text.h"

using namespace plat;

namespace varenta {

namespace {

// In the order of TCmpObjType.
constexpr std::array<std::string_view, 16> KindNames = {
    "domain", "function", "generator", "exception",  "table",      "view",   "procedure", "trigger",
    "index",  "role",     "grant",     "primarykey", "foreignkey", "unique", "check",     "description"};

// In the order of TIBSQLServerVersionType.
constexpr std::array<std::string_view, 10> ServerVersionNames = {"ib4",  "ib5", "ib6", "fb1", "yaffil",
                                                                 "fb15", "ib7", "fb2", "ib8", "fb3"};

std::string ServerVersionList() {
    std::string list;
    for (std::string_view name : ServerVersionNames) {
        if (!list.empty()) list += ' ';
        list += name;
    }
    return list;
}

// Options of compare only; create-script takes --out alone.
bool CompareOnly(std::string_view Option) {
    for (std::string_view name :
         {"--kinds", "--server-version", "--dialect", "--full-log", "--generate-commit", "--run", "--break-on-error"})
        if (Option == name) return true;
    return false;
}

plat::Integer ParseDialect(std::string_view Text) {
    if (Text == "1" || Text == "2" || Text == "3") return Text[0] - '0';
    throw EHostUsageError("--dialect must be 1, 2 or 3: " + std::string(Text));
}

} // namespace

const std::string& UsageText() {
    static const std::string text =
        "usage: varenta compare MASTER TARGET [--out FILE] [--kinds LIST] [--server-version V] [--dialect N]\n"
        "                       [--full-log] [--generate-commit] [--run [--break-on-error]]\n"
        "       varenta create-script SOURCE [--out FILE]\n";
    return text;
}

TCmpObjSetType ParseKinds(std::string_view List) {
    TCmpObjSetType kinds;
    std::size_t start = 0;
    while (start <= List.size()) {
        std::size_t comma = List.find(',', start);
        if (comma == std::string_view::npos) comma = List.size();
        std::string name = Trim(List.substr(start, comma - start));
        start = comma + 1;
        if (SameText(name, "all")) {
            kinds = TCmpObjSetType::All();
            continue;
        }
        bool known = false;
        for (std::size_t i = 0; i < KindNames.size() && !known; ++i) {
            if (!SameText(name, KindNames[i])) continue;
            kinds.Include(static_cast<TCmpObjType>(i));
            known = true;
        }
        if (!known) throw EHostUsageError("unknown kind in --kinds: \"" + name + "\"");
    }
    return kinds;
}

TIBSQLServerVersionType ParseServerVersion(std::string_view Name) {
    for (std::size_t i = 0; i < ServerVersionNames.size(); ++i)
        if (SameText(Name, ServerVersionNames[i])) return static_cast<TIBSQLServerVersionType>(i);
    throw EHostUsageError("unknown server version: \"" + std::string(Name) + "\" (one of " + ServerVersionList() + ")");
}

THostOptions ParseCommandLine(const std::vector<std::string>& Args) {
    THostOptions options;
    if (Args.empty()) return options;
    for (const std::string& arg : Args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            options.Command = hcHelp;
            return options;
        }
    }

    const std::string& command = Args[0];
    if (command == "compare")
        options.Command = hcCompare;
    else if (command == "create-script")
        options.Command = hcCreateScript;
    else
        throw EHostUsageError("unknown command: \"" + command + "\"");

    bool optionsEnded = false;
    for (std::size_t i = 1; i < Args.size(); ++i) {
        const std::string& arg = Args[i];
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
        if (std::size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        auto takeValue = [&]() {
            if (inlineValue) return;
            if (i + 1 >= Args.size()) throw EHostUsageError(name + " needs a value");
            value = Args[++i];
        };
        auto noValue = [&]() {
            if (inlineValue) throw EHostUsageError(name + " takes no value");
        };

        if (options.Command == hcCreateScript && CompareOnly(name))
            throw EHostUsageError("create-script takes no " + name);
        if (name == "--out") {
            takeValue();
            if (value.empty()) throw EHostUsageError("--out needs a file name");
            options.OutFile = value;
        } else if (name == "--kinds") {
            takeValue();
            options.Kinds = ParseKinds(value);
        } else if (name == "--server-version") {
            takeValue();
            options.ServerVersion = ParseServerVersion(value);
        } else if (name == "--dialect") {
            takeValue();
            options.Dialect = ParseDialect(value);
            options.DialectGiven = true;
        } else if (name == "--full-log") {
            noValue();
            options.FullLog = true;
        } else if (name == "--generate-commit") {
            noValue();
            options.GenerateCommit = true;
        } else if (name == "--run") {
            noValue();
            options.Run = true;
        } else if (name == "--break-on-error") {
            noValue();
            options.BreakOnError = true;
        } else {
            throw EHostUsageError("unknown option: \"" + name + "\"");
        }
    }

    const std::size_t wanted = options.Command == hcCompare ? 2 : 1;
    if (options.Sources.size() < wanted)
        throw EHostUsageError(options.Command == hcCompare ? "compare needs MASTER and TARGET"
                                                           : "create-script needs a SOURCE");
    if (options.Sources.size() > wanted)
        throw EHostUsageError("unexpected argument: \"" + options.Sources[wanted] + "\"");
    return options;
}

} // namespace varenta
