// What the kinds and the statement list read from the comparison tool: its options, its quoting, its links to
// the two collections and the statement list, its events. The tool (compare/) fills it in; model/ and script/
// read it through this face alone, so that neither reaches up into the comparison.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Types.h"
#include "platform/component.h"
#include "platform/stringlist.h"

namespace varenta {

class TCustomDBStructure;
class TCustomObjs;
class TCustomSQLExec;

// What the target's tables hold, asked before a drop deletes it: a drop of data is never silent. A target that
// cannot say (a script) has no counter, and its drops are shown without a count.
class TDataCounter {
public:
    virtual ~TDataCounter() = default;
    // The rows of Table; nothing when they cannot be counted.
    virtual std::optional<plat::Int64> RowCount(const std::string& Table) = 0;
    // The values of Table.Field that are not null; nothing when they cannot be counted.
    virtual std::optional<plat::Int64> ValueCount(const std::string& Table, const std::string& Field) = 0;
    // The comparison is over: what the counts opened is closed, so that a run of the script finds no other
    // attachment using the tables it drops.
    virtual void Done() {}
};

class TToolSettings : public plat::TComponent {
public:
    explicit TToolSettings(plat::TComponent* AOwner);
    ~TToolSettings() override;

    // The tool's links: its master and target structures with their collections (nil without the structure),
    // and the statement list in use (nil before the first comparison).
    virtual TCustomDBStructure* DBStructureMaster() const = 0;
    virtual TCustomDBStructure* DBStructureTarget() const = 0;
    virtual TCustomObjs* MObj() const = 0;
    virtual TCustomObjs* TObj() const = 0;
    virtual TCustomSQLExec* SQLExec() const = 0;

    bool ShowFullLog() const { return FShowFullLog; }
    // The target's default character set once the script's header has run (the comparison decides it).
    virtual std::string TargetDbCharset() const = 0;

    TIBServerOptions& IBServerOptions() { return *FServerOptions; }
    const TIBServerOptions& IBServerOptions() const { return *FServerOptions; }
    plat::TStringList& WrnScript() { return *FWrnScript; }
    const plat::TStringList& WrnScript() const { return *FWrnScript; }

    // Firebird 3 refuses system-table writes and DESCRIBE: the DDL forms are written instead.
    bool Fb3Forms() const;
    // The target server has COMMENT ON (Firebird 2 and later): the kinds without a DESCRIBE form (generators,
    // roles, the database) are described with it where DESCRIBE is asked for.
    bool CommentOnForms() const;

    // Identifier and literal quoting for the target dialect and server. While a script is written
    // (TScriptNames), QuoteName also keeps the names the dialect cannot write: in a dialect without quoted names,
    // a name that is not plain is refused (and comes back quoted, never bare), and under the Firebird 3 forms a
    // word that Firebird 3 reserves is written bare and noted.
    virtual bool NeedQuote(std::string_view Name) const = 0;
    virtual std::string QuoteName(const std::string& Name) const = 0;
    virtual std::string QuoteStr(std::string_view Text) const = 0;
    virtual std::string TermString() const = 0;

    // The names QuoteName kept since the outermost TScriptNames began, sorted by their bytes, each once.
    const std::vector<std::string>& RefusedNames() const { return FRefusedNames; }
    const std::vector<std::string>& BareReservedNames() const { return FBareReservedNames; }
    // The error text of a refused name and the warning text of a reserved word written bare.
    std::string RefusedNameMessage(const std::string& Name) const;
    std::string BareReservedNameMessage(const std::string& Name) const;

    // Text without blanks at line ends and without empty lines, so that layout alone never counts as a change
    // of a procedure or trigger body.
    static std::string NormalizeBody(const std::string& Text);

    // Event firing; DoErrorMessage shows the text in the message box when no handler takes it.
    void DoProgressUpdate(plat::Integer Value, plat::Integer MaxValue);
    void DoLogNextLine(const std::string& Text);
    void DoErrorMessage(const std::string& Text);

    TLogNextLineEvent OnLogNextLine;
    TProgressUpdateEvent OnProgressUpdate;
    TErrorMessageEvent OnErrorMessage;
    TDatabaseType DatabaseType = dbAbstract; // taken from the master's reader
    TCmpObjSetType CompareObjects = TCmpObjSetType::All();
    // Keep blanks at line ends and empty lines in procedure and trigger bodies.
    bool KeepLines = true;
    // COMMIT WORK after each DDL statement, and no SET AUTODDL ON.
    bool GenerateCOMMIT = false;
    // The target's counter of rows and values; nil for a target that cannot count (a script). Not owned.
    TDataCounter* DataCounter = nullptr;

protected:
    // A script is being written (TScriptNames) outside a key's text (TKeyText): QuoteName keeps what it refuses.
    bool KeepsNames() const { return FScriptNames > 0 && !FKeyText; }

    bool FShowFullLog = true;
    mutable std::vector<std::string> FRefusedNames;
    mutable std::vector<std::string> FBareReservedNames;
    std::unique_ptr<plat::TStringList> FWrnScript;

private:
    friend class TScriptNames;
    friend class TKeyText;

    std::unique_ptr<TIBServerOptions> FServerOptions;
    plat::Integer FScriptNames = 0; // depth of TScriptNames
    bool FKeyText = false;          // a key is built: no SQL is written
};

// While it lives, the tool's QuoteName keeps the names its dialect cannot write (RefusedNames,
// BareReservedNames); the outermost one starts both lists empty. Without a tool it does nothing.
class TScriptNames {
public:
    explicit TScriptNames(TToolSettings* Tool);
    ~TScriptNames();
    TScriptNames(const TScriptNames&) = delete;
    TScriptNames& operator=(const TScriptNames&) = delete;

private:
    TToolSettings* FTool;
};

// While it lives, the tool's QuoteName works as outside a script: a constraint's key is a dialect-1 text that no
// script carries, so nothing it names is refused or noted.
class TKeyText {
public:
    explicit TKeyText(TToolSettings* Tool);
    ~TKeyText();
    TKeyText(const TKeyText&) = delete;
    TKeyText& operator=(const TKeyText&) = delete;

private:
    TToolSettings* FTool;
    bool FWas = false;
};

} // namespace varenta
