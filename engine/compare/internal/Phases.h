// The phase procedures of the comparison run, one family per file: the preparation of each kind and the
// operations that the slot table of CompareRun.cpp calls in its fixed order.
#pragma once

#include <string>

namespace varenta {

class TVarenta;

// Each procedure works on the tool's master and target collections and adds its statements to the tool's
// statement list. A procedure of a kind not built yet writes nothing. The preparations run on every comparison,
// whatever the selected kinds: they pair objects, mark what must be created, dropped or altered, and write
// nothing.
//
// A change of a selected kind may drop or empty objects of a kind that is not selected (a view over a dropped
// column, a procedure that reads it, the keys on a column whose type changes). Such an object comes back as the
// master has it, with its grants and descriptions: the phases that write it back run for a kind that is not
// selected too, while the kind's ...ToRestore says the run left such an object behind, and then write only
// those. An object the master no longer holds stays dropped.

// TablePhases.cpp
void PrepareTables(TVarenta& Tool);
void DropTables(TVarenta& Tool);
void AlterTables(TVarenta& Tool);
void AddTableFields(TVarenta& Tool);
void CreateTables(TVarenta& Tool);
void UpdateFieldPositions(TVarenta& Tool);
// Master fields whose target namesake the run dropped (a computed field over a dropped view); with them, tables
// whose field order the run changed.
bool FieldsToRestore(TVarenta& Tool);
bool PositionsToRestore(TVarenta& Tool);

// DomainPhases.cpp
void PrepareDomains(TVarenta& Tool);
void CreateDomains(TVarenta& Tool);
void AlterDomains(TVarenta& Tool);
void DropDomains(TVarenta& Tool);

// FunctionPhases.cpp (external functions)
void PrepareFunctions(TVarenta& Tool);
void CreateFunctions(TVarenta& Tool);
void AlterFunctions(TVarenta& Tool);
void DropFunctions(TVarenta& Tool);

// ConstraintPhases.cpp
void DropConstraints(TVarenta& Tool);
void CreateConstraints(TVarenta& Tool);
// Master constraints of a kind that is not selected whose target partner the run dropped.
bool ConstraintsToRestore(TVarenta& Tool);
// Drops, through their own drop steps, the target's keys that make the server refuse a type change of
// Table.Field: first the foreign keys on the column or referencing it, then the primary and unique keys on it.
// Names are compared ignoring case; constraints already dropped are left alone. The table and domain
// alterations share it: a type change of a column, or of the domain that types it, needs them out of the way.
void DropKeysOnColumn(TVarenta& Tool, const std::string& Table, const std::string& Field);

// IndexPhases.cpp
void DropIndices(TVarenta& Tool);
void CreateIndices(TVarenta& Tool);
void AlterIndices(TVarenta& Tool);
// Master indices whose target namesake the run dropped.
bool IndicesToRestore(TVarenta& Tool);

// CodePhases.cpp: views, procedures and triggers. RestoreProcedures runs the steps of AlterProcedures again for
// what the phases between the two left, without the descriptions, which the first run wrote.
void PrepareViews(TVarenta& Tool);
void DropViews(TVarenta& Tool);
void CreateViews(TVarenta& Tool);
void AlterViews(TVarenta& Tool);
void DropProcedures(TVarenta& Tool);
void CreateProcedures(TVarenta& Tool);
void AlterProcedures(TVarenta& Tool);
void RestoreProcedures(TVarenta& Tool);
void EmptyDroppedTriggers(TVarenta& Tool);
void DropTriggers(TVarenta& Tool);
void CreateTriggers(TVarenta& Tool);
void AlterTriggers(TVarenta& Tool);
// Master views whose target namesake the run dropped; procedures and triggers whose target bodies it emptied or
// that it wrote with an empty body.
bool ViewsToRestore(TVarenta& Tool);
bool ProceduresToRestore(TVarenta& Tool);
bool TriggersToRestore(TVarenta& Tool);

// ExceptionPhases.cpp
void DropExceptions(TVarenta& Tool);
void CreateExceptions(TVarenta& Tool);
void AlterExceptions(TVarenta& Tool);

// GeneratorPhases.cpp
void CreateGenerators(TVarenta& Tool);
void DropGenerators(TVarenta& Tool);

// RoleAndGrantPhases.cpp
void DropGrants(TVarenta& Tool);
void CreateRoles(TVarenta& Tool);
void DropRoles(TVarenta& Tool);
void CreateGrants(TVarenta& Tool);
// Master grants that went with an object the run dropped (a view, a trigger).
bool GrantsToRestore(TVarenta& Tool);

} // namespace varenta
