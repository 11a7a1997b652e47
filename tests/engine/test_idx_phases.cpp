// Indices: their CREATE text, and "Drop indices...", "Create indices..." and "Alter indices...".
#include <gtest/gtest.h>

#include <string>

#include "engine/compare/Varenta.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/script/SQLExec.h"
#include "tests/engine/KeyRig.h"

namespace vtest {
namespace {

using namespace varenta;

TEST(IdxText, CreateTexts) {
    KeyRig rig({coIndex});
    TIdxData* unique = AddIndex(rig.M(), "I", "T", {"A", "B"}, true);
    TIdxData* expression = AddIndex(rig.M(), "IE", "T", {});
    expression->Descending = true;
    expression->ComputedBy = "(UPPER(A))";
    TIdxData* ordered = AddIndex(rig.M(), "IO", "T", {});
    ordered->AddSegment("A", soAsc);
    ordered->AddSegment("B", soDesc);
    ordered->AddSegment("C");
    TIdxData* quoted = AddIndex(rig.M(), "ix user", "order", {"user"});
    TIdxData* empty = AddIndex(rig.M(), "IX_N", "NOWHERE", {});
    EXPECT_EQ(unique->GetDefinition(), "CREATE UNIQUE INDEX I ON T(A,B)");
    EXPECT_EQ(expression->GetDefinition(), "CREATE DESC INDEX IE ON T COMPUTED BY(UPPER(A))");
    EXPECT_EQ(ordered->GetDefinition(), "CREATE INDEX IO ON T(A ASC,B DESC,C)");
    EXPECT_EQ(quoted->GetDefinition(), "CREATE INDEX \"ix user\" ON \"order\"(\"user\")");
    EXPECT_EQ(empty->GetDefinition(), "CREATE INDEX IX_N ON NOWHERE()");
}

TEST(IdxPhases, AMasterOnlyIndexIsCreatedWithItsStateAndDescription) {
    KeyRig rig({coIndex, coDescription}, st_FireBird_3x);
    TIdxData* idx = AddIndex(rig.M(), "I", "T", {"A"});
    idx->Active = false;
    idx->SetDescription("it's");
    AddIndex(rig.M(), "J", "T", {"B"});
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(), (Texts{"/* Create Index... */", "CREATE INDEX I ON T(A)", "ALTER INDEX I INACTIVE",
                                   "COMMENT ON INDEX I IS 'it''s'", "CREATE INDEX J ON T(B)", ""}));
    EXPECT_EQ(rig.List().Statements(rig.List().StatementsCount() - 5)->Operation, odbAlter);
}

// Its users first (a procedure whose plan names it is emptied), then a fresh connection, then the drop.
TEST(IdxPhases, ATargetOnlyIndexIsDroppedOnAFreshConnection) {
    KeyRig rig({coIndex});
    TIdxData* idx = AddIndex(rig.T(), "I", "T", {"A"});
    TPrcData* prc = AddNamed<TPrcData>(rig.T(), rig.T().Prc, "P");
    prc->Body = "AS BEGIN EXIT; END";
    AddDependency(prc, idx);
    rig.tool.CompareDatabases();
    const Texts script = rig.Script();
    ASSERT_EQ(script.size(), 6u);
    EXPECT_EQ(script[0], "/* Drop Index... */");
    const TStatement* emptied = rig.List().Statements(rig.List().StatementsCount() - 5);
    EXPECT_EQ(emptied->ObjName, "P");
    EXPECT_EQ(emptied->Operation, odbEmpty);
    EXPECT_EQ(Texts(script.begin() + 3, script.end()), (Texts{Connect, "DROP INDEX I", ""}));
    EXPECT_EQ(rig.List().Statements(rig.List().StatementsCount() - 3)->ObjType, dboIndex);
}

TEST(IdxPhases, ActivityAloneIsSwitchedInPlace) {
    for (bool masterActive : {true, false}) {
        KeyRig rig({coIndex});
        AddIndex(rig.M(), "I", "T", {"A"})->Active = masterActive;
        AddIndex(rig.T(), "I", "T", {"A"})->Active = !masterActive;
        rig.tool.CompareDatabases();
        EXPECT_EQ(rig.Script(), (Texts{"/* Alter Index (Drop, Create)... */",
                                       masterActive ? "ALTER INDEX I ACTIVE" : "ALTER INDEX I INACTIVE", ""}));
    }
}

// A changed index comes back as the master has it: inactive and described, the drop having taken both.
TEST(IdxPhases, AChangedIndexIsRecreatedInactiveAndDescribed) {
    KeyRig rig({coIndex, coDescription}, st_FireBird_3x);
    TIdxData* M = AddIndex(rig.M(), "I", "T", {"A", "B"});
    M->Active = false;
    M->SetDescription("same");
    TIdxData* T = AddIndex(rig.T(), "I", "T", {"A"});
    T->Active = false;
    T->SetDescription("same");
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(),
              (Texts{"/* Alter Index (Drop, Create)... */", Connect, "DROP INDEX I", "CREATE INDEX I ON T(A,B)",
                     "ALTER INDEX I INACTIVE", "COMMENT ON INDEX I IS 'same'", ""}));
}

TEST(IdxPhases, OnlyADescriptionChanged) {
    KeyRig rig({coIndex, coDescription}, st_FireBird_3x);
    AddIndex(rig.M(), "I", "T", {"A"})->SetDescription("new");
    AddIndex(rig.T(), "I", "T", {"A"})->SetDescription("old");
    AddIndex(rig.M(), "J", "T", {"A"});
    AddIndex(rig.T(), "J", "T", {"A"})->SetDescription("gone");
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(), (Texts{"COMMENT ON INDEX I IS 'new'", "COMMENT ON INDEX J IS NULL"}));
}

// Names differing only in letter case pair up; a quoted lower-case name is another name to the server, so the
// pair is dropped and created, never created beside the old one.
TEST(IdxPhases, NamesDifferingOnlyInLetterCasePairUp) {
    KeyRig rig({coIndex});
    AddIndex(rig.M(), "IX_A", "T", {"A"});
    AddIndex(rig.T(), "ix_a", "T", {"A"});
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(), (Texts{"/* Alter Index (Drop, Create)... */", Connect, "DROP INDEX \"ix_a\"",
                                   "CREATE INDEX IX_A ON T(A)", ""}));
}

// An index the run dropped from the target on the way of another change is written again as the master has it.
TEST(IdxPhases, AnIndexDroppedOnTheWayComesBack) {
    KeyRig rig({coIndex, coDescription}, st_FireBird_3x);
    TIdxData* M = AddIndex(rig.M(), "I", "T", {"A"});
    M->Active = false;
    M->SetDescription("kept");
    TIdxData* T = AddIndex(rig.T(), "I", "T", {"A"});
    T->Active = false;
    T->SetDescription("kept");
    // As a column's drop does it, before the index phases.
    rig.tool.EnsureSQLExec();
    T->DropDependDef();
    EXPECT_EQ(rig.List().StatementsCount(), 2);
    // The run clears the list; the target's flags stay as the drop left them.
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(), (Texts{"/* Create Index... */", "CREATE INDEX I ON T(A)", "ALTER INDEX I INACTIVE",
                                   "COMMENT ON INDEX I IS 'kept'", ""}));
}

} // namespace
} // namespace vtest
