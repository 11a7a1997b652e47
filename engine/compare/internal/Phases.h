// The phase procedures of the comparison run: the preparation of each kind and the operations of its 37 slots.
#pragma once

namespace varenta {

class TVarenta;

// Each procedure works on the tool's master and target collections and adds its statements to the tool's
// statement list. The run calls them in its fixed order; a procedure of a kind not built yet writes nothing.

// Preparation, run by every comparison whatever the selected kinds: pairs objects, marks what must be created,
// dropped or altered, and writes nothing.
void PrepareFunctions(TVarenta& Tool);
void PrepareDomains(TVarenta& Tool);
void PrepareTables(TVarenta& Tool);
void PrepareViews(TVarenta& Tool);

// Constraints (slots 1 and 26).
void DropConstraints(TVarenta& Tool);
void CreateConstraints(TVarenta& Tool);

// Domains (slots 2, 13, 18).
void CreateDomains(TVarenta& Tool);
void AlterDomains(TVarenta& Tool);
void DropDomains(TVarenta& Tool);

// External functions (slots 3, 9, 12).
void CreateFunctions(TVarenta& Tool);
void AlterFunctions(TVarenta& Tool);
void DropFunctions(TVarenta& Tool);

// Triggers (slots 4, 6, 28, 30).
void EmptyDroppedTriggers(TVarenta& Tool);
void DropTriggers(TVarenta& Tool);
void CreateTriggers(TVarenta& Tool);
void AlterTriggers(TVarenta& Tool);

// Procedures (slots 5, 17, 27 and 32). RestoreProcedures runs the steps of AlterProcedures again for what the
// phases between the two left, without the descriptions, which the first run wrote.
void DropProcedures(TVarenta& Tool);
void CreateProcedures(TVarenta& Tool);
void AlterProcedures(TVarenta& Tool);
void RestoreProcedures(TVarenta& Tool);

// Indices (slots 7, 21, 22).
void DropIndices(TVarenta& Tool);
void CreateIndices(TVarenta& Tool);
void AlterIndices(TVarenta& Tool);

// Views (slots 8, 19 and 29, 20).
void DropViews(TVarenta& Tool);
void CreateViews(TVarenta& Tool);
void AlterViews(TVarenta& Tool);

// Tables (slots 10, 14, 15, 16, 33).
void DropTables(TVarenta& Tool);
void AlterTables(TVarenta& Tool);
void AddTableFields(TVarenta& Tool);
void CreateTables(TVarenta& Tool);
void UpdateFieldPositions(TVarenta& Tool);

// Exceptions (slots 11, 24, 25).
void DropExceptions(TVarenta& Tool);
void CreateExceptions(TVarenta& Tool);
void AlterExceptions(TVarenta& Tool);

// Generators (slots 23, 31).
void CreateGenerators(TVarenta& Tool);
void DropGenerators(TVarenta& Tool);

// Roles and grants (slots 34 to 37).
void DropGrants(TVarenta& Tool);
void CreateRoles(TVarenta& Tool);
void DropRoles(TVarenta& Tool);
void CreateGrants(TVarenta& Tool);

} // namespace varenta
