// The comparison tool: TCustomVarenta (links, options, events, quoting) and TVarenta.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/Types.h"
#include "platform/component.h"
#include "platform/stringlist.h"

namespace varenta {

class TCustomDBStructure;
class TCustomObjs;
class TCustomSQLExec;
class TSQLExec;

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

// The comparison tool with its master and target structures, its statement list and its options. Every link is
// kept on both sides and dropped on both sides when a partner goes away or is replaced.
class TCustomVarenta : public plat::TComponent {
public:
    explicit TCustomVarenta(plat::TComponent* AOwner);
    ~TCustomVarenta() override;

    virtual void WriteScriptHeader() {}

    TCustomDBStructure* DBStructureMaster() const { return FMaster; }
    void SetDBStructureMaster(TCustomDBStructure* Value);
    TCustomDBStructure* DBStructureTarget() const { return FTarget; }
    void SetDBStructureTarget(TCustomDBStructure* Value);
    // The master's and the target's collection; nil without the structure.
    TCustomObjs* MObj() const;
    TCustomObjs* TObj() const;

    // The assigned list, else the tool's own (nil before the first comparison).
    TCustomSQLExec* SQLExec() const;
    // Assigning a list frees the tool's own list; nil keeps no list until the next comparison.
    void SetSQLExec(TCustomSQLExec* Value);
    // SQLExec, after making the tool's own TSQLExec when there is none (the comparison run starts with it).
    TCustomSQLExec* EnsureSQLExec();

    bool ShowFullLog() const { return FShowFullLog; }
    // Copied into the readers of both structures.
    void SetShowFullLog(bool Value);

    TIBServerOptions& IBServerOptions() { return *FServerOptions; }
    const TIBServerOptions& IBServerOptions() const { return *FServerOptions; }
    plat::TStringList& WrnScript() { return *FWrnScript; }
    const plat::TStringList& WrnScript() const { return *FWrnScript; }

    // DatabaseType, CompareObjects, ShowFullLog, KeepLines, GenerateCOMMIT and IBServerOptions; the links to other
    // components are set by the host and never saved.
    const plat::TPropList& PublishedProperties() const override;

    // Firebird 3 refuses system-table writes and DESCRIBE: the DDL forms are written instead.
    bool Fb3Forms() const;
    // The target server has COMMENT ON (Firebird 2 and later): the kinds without a DESCRIBE form (generators,
    // roles, the database) are described with it where DESCRIBE is asked for.
    bool CommentOnForms() const;

    // Identifier and literal quoting for the target dialect and server. While a script is written
    // (TScriptNames), QuoteName also keeps the names the dialect cannot write: in a dialect without quoted names,
    // a name that is not plain is refused (and comes back quoted, never bare), and under the Firebird 3 forms a
    // word that Firebird 3 reserves is written bare and noted.
    bool NeedQuote(std::string_view Name) const;
    std::string QuoteName(const std::string& Name) const;
    std::string QuoteStr(std::string_view Text) const;
    std::string TermString() const;

    // The names QuoteName kept since the outermost TScriptNames began, sorted by their bytes, each once.
    const std::vector<std::string>& RefusedNames() const { return FRefusedNames; }
    const std::vector<std::string>& BareReservedNames() const { return FBareReservedNames; }
    // The error text of a refused name and the warning text of a reserved word written bare.
    std::string RefusedNameMessage(const std::string& Name) const;
    std::string BareReservedNameMessage(const std::string& Name) const;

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
    void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override;

private:
    void setStructure(TCustomDBStructure*& Link, TCustomDBStructure* Value, ECompareRoleType Role);
    // Drops the tool link and the pairing of a structure that leaves the tool.
    void releaseStructure(TCustomDBStructure* Old);
    void pairStructures();
    void unwatch(plat::TComponent* Old);
    // The warnings keep their texts, but the statements they point at belong to a list that is going away.
    void forgetWarningStatements();

    friend class TScriptNames;
    friend class TKeyText;

    std::unique_ptr<TIBServerOptions> FServerOptions;
    std::unique_ptr<plat::TStringList> FWrnScript;
    TSQLExec* FOwnSQLExec = nullptr; // owned as a component
    TCustomSQLExec* FSQLExec = nullptr;
    TCustomDBStructure* FMaster = nullptr;
    TCustomDBStructure* FTarget = nullptr;
    bool FShowFullLog = true;
    plat::Integer FScriptNames = 0; // depth of TScriptNames
    bool FKeyText = false;          // a key is built: no SQL is written
    mutable std::vector<std::string> FRefusedNames;
    mutable std::vector<std::string> FBareReservedNames;
};

// While it lives, the tool's QuoteName keeps the names its dialect cannot write (RefusedNames,
// BareReservedNames); the outermost one starts both lists empty. Without a tool it does nothing.
class TScriptNames {
public:
    explicit TScriptNames(TCustomVarenta* Tool);
    ~TScriptNames();
    TScriptNames(const TScriptNames&) = delete;
    TScriptNames& operator=(const TScriptNames&) = delete;

private:
    TCustomVarenta* FTool;
};

// While it lives, the tool's QuoteName works as outside a script: a constraint's key is a dialect-1 text that no
// script carries, so nothing it names is refused or noted.
class TKeyText {
public:
    explicit TKeyText(TCustomVarenta* Tool);
    ~TKeyText();
    TKeyText(const TKeyText&) = delete;
    TKeyText& operator=(const TKeyText&) = delete;

private:
    TCustomVarenta* FTool;
    bool FWas = false;
};

// The comparison tool's change of the database default character set, when its options ask for it and the
// master's and the target's sets differ: the header's statement that sets it.
void CompareDbCharset(TCustomVarenta& Tool);
// The target's default character set once the statement of CompareDbCharset has run: the set a new column
// takes when its definition names none (NONE when the target names no default).
std::string TargetDbCharsetAfterCompare(const TCustomVarenta& Tool);

class TVarenta : public TCustomVarenta {
public:
    explicit TVarenta(plat::TComponent* AOwner) : TCustomVarenta(AOwner) {}

    // Writes the update script that turns the target into the master: header, name matching, preparation and
    // the 37 phases. Does nothing without both structures. Only view creation is guarded (its failure is
    // reported and the run goes on); any other exception ends the run, keeping the statements added so far.
    virtual void CompareDatabases();
    // The header statements, from the target collection: server version comment, SET NAMES, SET SQL DIALECT,
    // CONNECT and, without GenerateCOMMIT, SET AUTODDL ON.
    void WriteScriptHeader() override;

    // Points the object of each entry of Source at the same-named object of Other (case ignored); an object
    // without a partner gets none, so that no pointer into a structure read again survives.
    static void MatchObjects(const plat::TStringList& Source, const plat::TStringList& Other);
    // MatchObjects over every kind's list of A against B's.
    static void MatchAllObjects(TCustomObjs& A, TCustomObjs& B);
    // Text without blanks at line ends and without empty lines, so that layout alone never counts as a change
    // of a procedure or trigger body.
    static std::string NormalizeBody(const std::string& Text);
};

} // namespace varenta
