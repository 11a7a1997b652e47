// TTrgData, one trigger of a table or view.
#pragma once

#include <string>

#include "engine/model/DbObj.h"
#include "platform/base.h"

namespace varenta {

// SQL Anywhere trigger timing (Timing) and events (Events, a bit set).
inline constexpr plat::Byte ttBefore = 1;
inline constexpr plat::Byte ttAfter = 2;
inline constexpr plat::Byte teInsert = 2;
inline constexpr plat::Byte teUpdate = 4;
inline constexpr plat::Byte teDelete = 8;

class TTrgData : public TDbObj {
public:
    explicit TTrgData(TCustomObjs* AObjs);
    ~TTrgData() override;

    // The table or view the trigger belongs to.
    std::string RelationName;
    // Everything after the header: the AS part and the BEGIN ... END block, as written.
    std::string Body;
    // The body as first read.
    std::string SourceBody;
    // The body written when the trigger was created in this run.
    std::string CreatedBody;
    bool Active = true;
    // ALTER TRIGGER … ACTIVE or INACTIVE, as Active says.
    std::string ActivitySQL() const;
    plat::Byte Timing = 0;
    plat::Byte Events = 0;
    // POSITION (InterBase) or ORDER (SQL Anywhere).
    plat::Integer Position = 0;
    // Written with an empty body in this run; the real body is still to be written.
    bool NeedRestore = false;
    // The server's trigger-type code.
    plat::Integer TriggerType = 0;

    // The body that stands in while what the trigger uses is changed.
    static std::string EmptyBody() { return " AS Declare variable I integer;\r\nBEGIN I = 0; END"; }

    // The type text of a server trigger-type code, e.g. 17 "BEFORE INSERT OR UPDATE".
    static std::string TypeText(plat::Integer TriggerType);
    // The CREATE text of the tool's database type with body X; empty for other types and, as no table takes it,
    // for a trigger without a relation (a database trigger).
    std::string DefinitionWithBody(const std::string& X) const;
    // The CREATE text with the empty body in place of Body.
    std::string EmptyBodyDefinition() const;
    // The one ALTER that moves the trigger to the master's type and position with its body: the server compiles
    // the body against the new type.
    std::string AlterHeaderSQL() const;
    // Gives the trigger its empty body, unless it has it already: it no longer needs what it used, the master's
    // trigger of its name is marked to get its real body back, and an ALTER is written unless it was dropped.
    void AssignEmptyBody();

    std::string GetDefinition() const override;
    void AddCreateStatement(TCustomSQLExec& Exec, const std::string& Text) override;
    // The body now in the target: the trigger phase compares against it to see whether to alter.
    void NoteCreated() override;
    void DropDependDef() override;
    void DropDependants() override;
    bool RemakesUsedViews() const override { return true; }
    // The server deletes the privileges granted to a dropped trigger: the master's are granted again.
    void AfterDrop() override;
    std::string GetDropSQL() const override;
    std::string GetAlterSQL() const override;
    std::string GetSourceDefinition() const override;
};

} // namespace varenta
