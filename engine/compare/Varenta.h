// The comparison tool: TCustomVarenta (links, quoting, on the settings of TToolSettings) and TVarenta.
#pragma once

#include <string>
#include <string_view>

#include "engine/base/ToolSettings.h"
#include "platform/component.h"
#include "platform/stringlist.h"

namespace varenta {

class TCustomDBStructure;
class TCustomObjs;
class TCustomSQLExec;
class TSQLExec;

// The comparison tool with its master and target structures, its statement list and its options. Every link is
// kept on both sides and dropped on both sides when a partner goes away or is replaced.
class TCustomVarenta : public TToolSettings {
public:
    explicit TCustomVarenta(plat::TComponent* AOwner);
    ~TCustomVarenta() override;

    virtual void WriteScriptHeader() {}

    TCustomDBStructure* DBStructureMaster() const override { return FMaster; }
    void SetDBStructureMaster(TCustomDBStructure* Value);
    TCustomDBStructure* DBStructureTarget() const override { return FTarget; }
    void SetDBStructureTarget(TCustomDBStructure* Value);
    // The master's and the target's collection; nil without the structure.
    TCustomObjs* MObj() const override;
    TCustomObjs* TObj() const override;

    // The assigned list, else the tool's own (nil before the first comparison).
    TCustomSQLExec* SQLExec() const override;
    // Assigning a list frees the tool's own list; nil keeps no list until the next comparison.
    void SetSQLExec(TCustomSQLExec* Value);
    // SQLExec, after making the tool's own TSQLExec when there is none (the comparison run starts with it).
    TCustomSQLExec* EnsureSQLExec();

    // TargetDbCharsetAfterCompare of this tool.
    std::string TargetDbCharset() const override;

    // ShowFullLog, copied into the readers of both structures.
    void SetShowFullLog(bool Value);

    // DatabaseType, CompareObjects, ShowFullLog, KeepLines, GenerateCOMMIT and IBServerOptions; the links to other
    // components are set by the host and never saved.
    const plat::TPropList& PublishedProperties() const override;

    // The quoting of TToolSettings, by the rules of script/SqlText.h.
    bool NeedQuote(std::string_view Name) const override;
    std::string QuoteName(const std::string& Name) const override;
    std::string QuoteStr(std::string_view Text) const override;
    std::string TermString() const override;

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

    TSQLExec* FOwnSQLExec = nullptr; // owned as a component
    TCustomSQLExec* FSQLExec = nullptr;
    TCustomDBStructure* FMaster = nullptr;
    TCustomDBStructure* FTarget = nullptr;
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
};

} // namespace varenta
