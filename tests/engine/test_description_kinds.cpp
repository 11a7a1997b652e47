// Descriptions of generators, roles and the database: compared when descriptions are, and written in the target
// server's form (COMMENT ON on Firebird 3, the system tables before it), an empty one taking the target's away.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/compare/Varenta.h"
#include "engine/model/GnrData.h"
#include "engine/model/Objs.h"
#include "engine/model/RolData.h"
#include "tests/engine/KeyRig.h"

namespace vtest {
namespace {

using namespace varenta;

// Master and target with a generator and a role each described anew, differently, no longer, alike, and a new
// one described; the database described differently.
void Describe(KeyRig& Rig) {
    Rig.M().DbDescription = "База 'магазина'";
    Rig.T().DbDescription = "old";
    struct Pair {
        const char* Name;
        const char* Master;
        const char* Target;
    };
    const Pair pairs[] = {
        {"A_ADDED", "it's new", ""}, {"B_CHANGED", "Счётчик", "old"}, {"C_REMOVED", "", "gone"}, {"D_SAME", "s", "s"}};
    for (const Pair& p : pairs) {
        AddNamed<TGnrData>(Rig.M(), Rig.M().Gnr, std::string("G_") + p.Name)->Description = p.Master;
        AddNamed<TGnrData>(Rig.T(), Rig.T().Gnr, std::string("G_") + p.Name)->Description = p.Target;
        AddNamed<TRolData>(Rig.M(), Rig.M().Rol, std::string("R_") + p.Name)->Description = p.Master;
        AddNamed<TRolData>(Rig.T(), Rig.T().Rol, std::string("R_") + p.Name)->Description = p.Target;
    }
    AddNamed<TGnrData>(Rig.M(), Rig.M().Gnr, "G_NEW")->Description = "new's";
    AddNamed<TGnrData>(Rig.M(), Rig.M().Gnr, "G_NEW_BARE");
    AddNamed<TRolData>(Rig.M(), Rig.M().Rol, "my role")->Description = "Роль";
}

TEST(DescriptionKinds, ChangedAddedAndRemovedOnFirebird3) {
    KeyRig rig({coGenerator, coRole, coDescription}, st_FireBird_3x);
    Describe(rig);
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(),
              (Texts{"COMMENT ON DATABASE IS 'База ''магазина'''", "/* Create Generator... */",
                     "CREATE GENERATOR G_NEW", "COMMENT ON SEQUENCE G_NEW IS 'new''s'", "CREATE GENERATOR G_NEW_BARE",
                     "", "COMMENT ON SEQUENCE G_A_ADDED IS 'it''s new'", "COMMENT ON SEQUENCE G_B_CHANGED IS 'Счётчик'",
                     "COMMENT ON SEQUENCE G_C_REMOVED IS NULL", "/* Create Role */", "CREATE ROLE \"my role\"",
                     "COMMENT ON ROLE \"my role\" IS 'Роль'", "", "COMMENT ON ROLE R_A_ADDED IS 'it''s new'",
                     "COMMENT ON ROLE R_B_CHANGED IS 'Счётчик'", "COMMENT ON ROLE R_C_REMOVED IS NULL"}));
}

// Before Firebird 3 the server takes writes to its system tables, as for the other kinds.
TEST(DescriptionKinds, OlderServersUpdateTheSystemTables) {
    KeyRig rig({coGenerator, coRole, coDescription}, st_FireBird_2x);
    Describe(rig);
    rig.tool.CompareDatabases();
    const Texts script = rig.Script();
    const std::string L = "\r\n";
    for (const std::string& expected :
         {"Update Rdb$DataBase set Rdb$Description =" + L + "'База ''магазина'''",
          "Update Rdb$Generators set Rdb$Description =" + L + "'new''s'" + L + "where Rdb$Generator_Name='G_NEW'",
          "Update Rdb$Generators set Rdb$Description =" + L + "''" + L + "where Rdb$Generator_Name='G_C_REMOVED'",
          "Update Rdb$Roles set Rdb$Description =" + L + "'Счётчик'" + L + "where Rdb$Role_Name='R_B_CHANGED'"})
        EXPECT_NE(std::find(script.begin(), script.end(), expected), script.end()) << expected;
}

// Descriptions go with their kind: without descriptions nothing is described, without generators no generator
// is; the database's follows descriptions alone.
TEST(DescriptionKinds, WrittenOnlyWithTheirKindAndDescriptionsSelected) {
    struct Case {
        TCmpObjSetType Kinds;
        bool Database, Generators, Roles;
    };
    const Case cases[] = {
        {{coGenerator, coRole}, false, false, false},
        {{coRole, coDescription}, true, false, true},
        {{coTable, coDescription}, true, false, false},
    };
    for (const Case& c : cases) {
        KeyRig rig(c.Kinds, st_FireBird_3x);
        Describe(rig);
        rig.tool.CompareDatabases();
        const Texts script = rig.Script();
        auto any = [&](const std::string& Start) {
            for (const std::string& text : script)
                if (text.rfind(Start, 0) == 0) return true;
            return false;
        };
        EXPECT_EQ(any("COMMENT ON DATABASE"), c.Database);
        EXPECT_EQ(any("COMMENT ON SEQUENCE"), c.Generators);
        EXPECT_EQ(any("COMMENT ON ROLE"), c.Roles);
    }
}

TEST(DescriptionKinds, AlikeDescriptionsWriteNothing) {
    KeyRig rig({coGenerator, coRole, coDescription}, st_FireBird_3x);
    for (TObjs* side : {&rig.M(), &rig.T()}) {
        side->DbDescription = "same";
        AddNamed<TGnrData>(*side, side->Gnr, "G")->Description = "g";
        AddNamed<TRolData>(*side, side->Rol, "R");
    }
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(), Texts{});
}

} // namespace
} // namespace vtest
