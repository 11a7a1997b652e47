// The command line of the varenta tool: its commands, options, usage text and the names of kinds and versions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/Sources.h"
#include "platform/base.h"
#include "varentax.h"

namespace varenta {

// The tool's version, the one place it is given.
inline constexpr std::string_view ToolVersion = "1.0.0";

// A command line that does not make sense; the tool prints the message, the usage text and exits with 2.
class EHostUsageError : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// Every kind of object, the mask CompareObjects takes.
inline constexpr varentax::ECmpObjSetType AllKinds = static_cast<varentax::ECmpObjSetType>(0xFFFF);

enum class THostCommand : std::uint8_t {
    hcUsage,
    hcHelp,
    hcVersion,
    hcCompare,
    hcCreateScript,
    hcRegister,
    hcUnregister
};
using enum THostCommand;

struct THostOptions {
    THostCommand Command = hcUsage;
    std::vector<std::string> Sources; // MASTER and TARGET, or SOURCE, as given
    // The same sources, each classified once: what it names and its path without the prefix.
    std::vector<THostSource> Classified;
    std::string OutFile; // empty (also for "--out -"): the standard output
    // A mask of ECmpObjSetType bits, kind n bit n.
    varentax::ECmpObjSetType Kinds = AllKinds;
    varentax::EIBSQLServerVersionType ServerVersion = varentax::st_FireBird_3x;
    // --kinds and --server-version were given: they override a settings file.
    bool KindsGiven = false;
    bool ServerVersionGiven = false;
    // For a source whose script sets no dialect: 0 would quote no name and print TIME as DATE.
    plat::Integer Dialect = 3;
    // --dialect was given: it applies to ib: sources only.
    bool DialectGiven = false;
    bool FullLog = false;
    bool GenerateCommit = false;
    bool Run = false;
    bool BreakOnError = false;
    // --registry FILE: the classes as FILE registers them; empty: the library beside the tool, no registry.
    std::string Registry;
    // --settings FILE: the controls' settings, loaded first and saved after a run that exits 0.
    std::string SettingsFile;
    // --skip REGEX, each checked when given (ECMAScript, case-insensitive).
    std::vector<std::string> Skip;
};

// The options of Args (the arguments after the program name). No arguments give hcUsage, --help or -h anywhere
// hcHelp, --version anywhere hcVersion. Raises EHostUsageError for anything else it cannot take; the sources are
// not looked at here.
THostOptions ParseCommandLine(const std::vector<std::string>& Args);

// The usage text, four lines, each ending with LF.
const std::string& UsageText();
// The text of --help: the usage, then every option with what it does, the kind names and the server versions.
const std::string& HelpText();
// The text of --version: the tool's name and version, one line.
std::string VersionText();

// A comma list of kind names ("table,view"), or "all". Raises EHostUsageError naming the first unknown name.
varentax::ECmpObjSetType ParseKinds(std::string_view List);
// One of ib4 ib5 ib6 fb1 yaffil fb15 ib7 fb2 ib8 fb3, the server versions in their order. Raises
// EHostUsageError for any other text.
varentax::EIBSQLServerVersionType ParseServerVersion(std::string_view Name);

} // namespace varenta
