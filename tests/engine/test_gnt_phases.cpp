// Roles and grants: their texts, and "Drop grants...", "Create roles...", "Drop roles..." and "Create grants...".
#include <algorithm>
#include <gtest/gtest.h>

#include <string>

#include "engine/compare/Varenta.h"
#include "engine/model/CtrData.h"
#include "engine/model/ExcData.h"
#include "engine/model/GnrData.h"
#include "engine/model/GntData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/RolData.h"
#include "engine/model/ViwData.h"
#include "engine/script/SQLExec.h"
#include "tests/engine/KeyRig.h"

namespace vtest {
namespace {

using namespace varenta;

TEST(RolText, CreateTextWithTheOwnerWhenKnown) {
    KeyRig rig({coRole});
    TRolData* role = AddNamed<TRolData>(rig.M(), rig.M().Rol, "R");
    EXPECT_EQ(role->GetCreateSQL(), "CREATE ROLE R");
    role->OwnerName = "SYSDBA";
    EXPECT_EQ(role->GetCreateSQL(), "/* Role: R, Owner: SYSDBA */\r\nCREATE ROLE R");
    EXPECT_EQ(AddNamed<TRolData>(rig.M(), rig.M().Rol, "user")->GetDefinition(), "CREATE ROLE \"user\"");
}

TEST(RolPhases, CreatedAndDropped) {
    KeyRig rig({coRole});
    AddNamed<TRolData>(rig.M(), rig.M().Rol, "R_NEW")->OwnerName = "SYSDBA";
    AddNamed<TRolData>(rig.M(), rig.M().Rol, "R_SAME");
    AddNamed<TRolData>(rig.T(), rig.T().Rol, "r_same");
    AddNamed<TRolData>(rig.T(), rig.T().Rol, "R_OLD");
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(), (Texts{"/* Create Role */", "/* Role: R_NEW, Owner: SYSDBA */\r\nCREATE ROLE R_NEW", "",
                                   "/* Drop Role */", "DROP ROLE R_OLD", ""}));
}

TEST(GntText, GrantAndRevokeTexts) {
    struct Case {
        const char* What;
        plat::Byte Privileges;
        const char* Object;
        plat::Integer ObjectType;
        const char* Grantee;
        plat::Integer GranteeType;
        plat::Integer Option;
        const char* Grant;
        const char* Revoke;
    };
    const plat::Byte all = gpDelete | gpInsert | gpSelect | gpUpdate | gpReferences;
    const Case cases[] = {
        {"grant option revoked with the privileges", gpSelect | gpUpdate, "T", 0, "U", gtUser, 1,
         "GRANT SELECT, UPDATE ON T TO U WITH GRANT OPTION", "REVOKE SELECT, UPDATE ON T FROM U"},
        {"execute to a trigger", gpExecute, "P", gtProcedure, "TR", gtTrigger, 0,
         "GRANT EXECUTE ON PROCEDURE P TO TRIGGER TR", "REVOKE EXECUTE ON PROCEDURE P FROM TRIGGER TR"},
        {"role membership", 0, "R", gtRole, "U", gtUser, 1, "GRANT R TO U WITH ADMIN OPTION", "REVOKE R FROM U"},
        {"to a view", gpSelect, "T", 0, "V", gtView, 0, "GRANT SELECT ON T TO VIEW V",
         "REVOKE SELECT ON T FROM VIEW V"},
        {"to a procedure", gpInsert, "T", 0, "P", gtProcedure, 0, "GRANT INSERT ON T TO PROCEDURE P",
         "REVOKE INSERT ON T FROM PROCEDURE P"},
        {"to a role", gpDelete, "T", 0, "R", gtRole, 0, "GRANT DELETE ON T TO R", "REVOKE DELETE ON T FROM R"},
        {"every table privilege to PUBLIC", all, "T", 0, "PUBLIC", gtUser, 0,
         "GRANT DELETE, INSERT, SELECT, UPDATE, REFERENCES ON T TO PUBLIC",
         "REVOKE DELETE, INSERT, SELECT, UPDATE, REFERENCES ON T FROM PUBLIC"},
        {"another grantee type named as written", gpSelect, "T", 0, "X", 3, 0, "GRANT SELECT ON T TO X",
         "REVOKE SELECT ON T FROM X"},
        {"names quoted", gpSelect, "order", 0, "user", gtView, 0, "GRANT SELECT ON \"order\" TO VIEW \"user\"",
         "REVOKE SELECT ON \"order\" FROM VIEW \"user\""},
        {"membership of a lower-case role", 0, "r", gtRole, "u", gtUser, 0, "GRANT \"r\" TO \"u\"",
         "REVOKE \"r\" FROM \"u\""},
        // A user's name is a name like any other: bare, it would end the statement early.
        {"a user's name quoted", gpSelect, "T", 0, "a;b", gtUser, 0, "GRANT SELECT ON T TO \"a;b\"",
         "REVOKE SELECT ON T FROM \"a;b\""},
        // PUBLIC is every user; a user named "public" is one user, whom the bare word would widen to everyone.
        {"a user named public", gpSelect, "T", 0, "public", gtUser, 0, "GRANT SELECT ON T TO \"public\"",
         "REVOKE SELECT ON T FROM \"public\""},
        {"no privilege outside a membership", 0, "T", 0, "U", gtUser, 0, "", ""},
    };
    for (const Case& c : cases) {
        KeyRig rig({coGrant});
        TGntData* g = AddGrant(rig.M(), c.Privileges, c.Object, c.Grantee, c.GranteeType, c.ObjectType, c.Option);
        EXPECT_EQ(g->GetDefinition(), c.Grant) << c.What;
        EXPECT_EQ(g->GetDropSQL(), c.Revoke) << c.What;
    }
}

TEST(GntText, AGrantKnownOnlyByItsText) {
    KeyRig rig({coGrant});
    TGntData g(&rig.M());
    EXPECT_EQ(g.GetDefinition(), "");
    g.GrantText = "GRANT SELECT ON T TO U";
    EXPECT_EQ(g.GetDefinition(), "GRANT SELECT ON T TO U");
    EXPECT_EQ(g.GetDropSQL(), "");
}

// Grants pair by their dialect-1 text: a changed grant is revoked in "Drop grants..." and granted in "Create
// grants...", and what stays equal is not touched.
TEST(GntPhases, ChangedGrantsAreRevokedThenGranted) {
    KeyRig rig({coGrant});
    AddGrant(rig.M(), gpSelect | gpUpdate, "T", "U");
    AddGrant(rig.T(), gpSelect | gpUpdate, "T", "U", gtUser, 0, 1);
    AddGrant(rig.M(), gpSelect, "T", "V", gtView);
    AddGrant(rig.T(), gpSelect, "T", "V", gtView);
    AddGrant(rig.M(), 0, "R", "U", gtUser, gtRole, 1);
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(), (Texts{"/* DROP: -- GRANT SELECT, UPDATE ON T TO U WITH GRANT OPTION */",
                                   "REVOKE SELECT, UPDATE ON T FROM U", "/* Create(Add) Crant */",
                                   "GRANT R TO U WITH ADMIN OPTION", "GRANT SELECT, UPDATE ON T TO U", ""}));
    const plat::Integer revoke = rig.List().StatementsCount() - 6;
    EXPECT_EQ(rig.List().Statements(revoke)->ObjType, dboGrant);
    EXPECT_EQ(rig.List().Statements(revoke)->ObjName, "GRANT SELECT, UPDATE ON T TO U WITH GRANT OPTION");
}

TEST(GntPhases, AMasterGrantMarkedDroppedIsGrantedAgain) {
    KeyRig rig({coGrant});
    TGntData* m = AddGrant(rig.M(), gpSelect, "V", "U");
    AddGrant(rig.T(), gpSelect, "V", "U");
    // As the view phases mark it when they write the view again.
    m->SetObjDropped(true);
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(), (Texts{"/* Create(Add) Crant */", "GRANT SELECT ON V TO U", ""}));
}

// Keys equal but texts not (a quoted name differing in letter case): the revoked grant is granted again.
TEST(GntPhases, APairWithEqualKeysButOtherTextsIsRevokedAndGranted) {
    KeyRig rig({coGrant});
    AddGrant(rig.M(), gpSelect, "T", "v", gtView);
    AddGrant(rig.T(), gpSelect, "T", "V", gtView);
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(), (Texts{"/* DROP: -- GRANT SELECT ON T TO VIEW V */", "REVOKE SELECT ON T FROM VIEW V",
                                   "/* Create(Add) Crant */", "GRANT SELECT ON T TO VIEW \"v\"", ""}));
}

TEST(GntPhases, GrantsWithoutATextAreWarnedAboutAndNotWritten) {
    KeyRig rig({coGrant});
    auto add = [](TObjs& Objs, const std::string& Text) {
        auto g = std::make_unique<TGntData>(&Objs);
        g->GrantText = Text;
        g->ObjectName = "T";
        g->Grantee = "U";
        TGntData* raw = g.get();
        Objs.Gnt.AddObject(raw->GetDefinitionDialect1(), g.release());
        return raw;
    };
    add(rig.T(), "GRANT SELECT ON T TO U");
    AddGrant(rig.M(), 0, "T", "W");
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(), Texts{});
    EXPECT_EQ(rig.Warned(), (Warnings{{"Grant not written: GRANT SELECT ON T TO U", "<none>"},
                                      {"Grant not written: ON T TO W", "<none>"}}));
}

// A column privilege names its columns in both texts; it is never written as the privilege on the table.
TEST(GntText, AColumnPrivilegeNamesItsColumns) {
    KeyRig rig({coGrant});
    TGntData* g = build::ColumnGrant(rig.M(), gpUpdate, "T", "U", {"b", "A"}, gtUser, 1);
    EXPECT_EQ(g->GetDefinition(), "GRANT UPDATE (A, \"b\") ON T TO U WITH GRANT OPTION");
    EXPECT_EQ(g->GetDropSQL(), "REVOKE UPDATE (A, \"b\") ON T FROM U");
    g = build::ColumnGrant(rig.M(), gpReferences, "T", "R", {"C"}, gtRole);
    EXPECT_EQ(g->GetDefinition(), "GRANT REFERENCES (C) ON T TO R");
    EXPECT_EQ(g->GetDropSQL(), "REVOKE REFERENCES (C) ON T FROM R");
}

// The server keeps one row per privilege and column, and a REVOKE takes every row of its privileges, whatever
// their grant option, a revoke on the table also the rows on its columns: a grant the master keeps that such a
// revoke takes is granted again, and one it leaves alone is not touched.
TEST(GntPhases, ARevokeThatTakesAnotherGrantHasItGrantedAgain) {
    KeyRig rig({coGrant});
    // The table privilege goes; the column privilege under it comes back.
    build::Grant(rig.T(), gpUpdate, "T", "U1");
    build::ColumnGrant(rig.T(), gpUpdate, "T", "U1", {"B"});
    build::ColumnGrant(rig.M(), gpUpdate, "T", "U1", {"B"});
    // A column privilege that goes takes nothing of another privilege on the same column.
    build::ColumnGrant(rig.T(), gpUpdate, "T", "U2", {"A"}, gtUser, 1);
    build::ColumnGrant(rig.T(), gpReferences, "T", "U2", {"A"});
    build::ColumnGrant(rig.M(), gpReferences, "T", "U2", {"A"});
    // A privilege of one option goes; the other option's privileges stay.
    build::Grant(rig.T(), gpSelect, "T", "U3", gtUser, 1);
    build::Grant(rig.T(), gpInsert, "T", "U3");
    build::Grant(rig.M(), gpInsert, "T", "U3");
    rig.tool.CompareDatabases();
    // No REVOKE UPDATE (B) (taken with the table privilege), nothing of REFERENCES or INSERT.
    EXPECT_EQ(rig.Script(),
              (Texts{"/* DROP: -- GRANT SELECT ON T TO U3 WITH GRANT OPTION */", "REVOKE SELECT ON T FROM U3",
                     "/* DROP: -- GRANT UPDATE (A) ON T TO U2 WITH GRANT OPTION */", "REVOKE UPDATE (A) ON T FROM U2",
                     "/* DROP: -- GRANT UPDATE ON T TO U1 */", "REVOKE UPDATE ON T FROM U1", "/* Create(Add) Crant */",
                     "GRANT UPDATE (B) ON T TO U1", ""}));
}

// A grant on an object the run dropped went with it: no revoke, which the server would refuse.
TEST(GntPhases, GrantsOnADroppedObjectAreNotRevoked) {
    KeyRig rig({coView, coGrant});
    AddNamed<TViwData>(rig.T(), rig.T().Viw, "V");
    AddGrant(rig.T(), gpSelect, "V", "U");
    rig.tool.CompareDatabases();
    const Texts script = rig.Script();
    EXPECT_NE(std::find(script.begin(), script.end(), "DROP VIEW V"), script.end());
    for (const std::string& text : script) EXPECT_EQ(text.find("REVOKE"), std::string::npos) << text;
}

} // namespace
} // namespace vtest

namespace vtest {
namespace {

using namespace varenta;

// Every name in the texts of these kinds goes through the tool's quoting: lower case, a reserved word, a blank
// and a double quote inside; the generator's DELETE literal holds the name as stored.
TEST(KeyKindsQuoting, EveryNameOfEveryTextIsQuotedForTheDialect) {
    const std::string Q = "\"user\"";
    for (const std::string& name :
         {std::string("user"), std::string("USER"), std::string("A B"), std::string("A\"B")}) {
        KeyRig rig(TCmpObjSetType::All(), st_FireBird_3x);
        const std::string q = rig.tool.QuoteName(name);
        ASSERT_NE(q, name) << name;
        TCtrData* fk = AddKey(rig.M(), ckForeignKey, name, {name}, name, name, {name});
        EXPECT_EQ(fk->GetDefinition(), "ALTER TABLE " + q + " ADD CONSTRAINT " + q + " FOREIGN KEY (" + q +
                                           ") REFERENCES " + q + "(" + q + ")");
        EXPECT_EQ(fk->GetDropSQL(), "ALTER TABLE " + q + " DROP CONSTRAINT " + q);
        EXPECT_EQ(AddIndex(rig.M(), name, name, {name})->GetDefinition(),
                  "CREATE INDEX " + q + " ON " + q + "(" + q + ")");
        TExcData* exc = AddNamed<TExcData>(rig.M(), rig.M().Exc, name);
        EXPECT_EQ(exc->GetAlterSQL(), "ALTER EXCEPTION " + q + " ''");
        EXPECT_EQ(exc->GetDropSQL(), "DROP EXCEPTION " + q);
        EXPECT_EQ(AddNamed<TGnrData>(rig.M(), rig.M().Gnr, name)->GetDropSQL(), "DROP GENERATOR " + q);
        EXPECT_EQ(AddNamed<TRolData>(rig.M(), rig.M().Rol, name)->GetDefinition(), "CREATE ROLE " + q);
        TGntData* g = AddGrant(rig.M(), gpSelect, name, name, gtProcedure);
        EXPECT_EQ(g->GetDefinition(), "GRANT SELECT ON " + q + " TO PROCEDURE " + q);
        EXPECT_EQ(g->GetDropSQL(), "REVOKE SELECT ON " + q + " FROM PROCEDURE " + q);
        TGntData* member = AddGrant(rig.M(), 0, name, name, gtUser, gtRole);
        EXPECT_EQ(member->GetDefinition(), "GRANT " + q + " TO " + q);
    }
    KeyRig old({coGenerator});
    EXPECT_EQ(AddNamed<TGnrData>(old.M(), old.M().Gnr, "user")->GetDropSQL(),
              "/* Drop generator: " + Q + " */\r\nDELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME='user'");
}

} // namespace
} // namespace vtest
