// Server options, the comparison-kind set and the server-version order.
#include <gtest/gtest.h>

#include "engine/base/Types.h"
#include "engine/compare/Varenta.h"
#include "engine/model/DbObj.h"
#include "platform/stringlist.h"

using namespace varenta;

// A fresh TIBServerOptions starts at Firebird 1.5 and dialect 3, with both charset comparisons
// off, descriptions through system tables and system-table changes off. The failed-Assign test
// below relies on these defaults for the fields it never sets.
TEST(ServerOptions, NewOptionsHoldTheDefaults) {
    TIBServerOptions o;
    EXPECT_EQ(o.SQLServerVersion(), st_FireBird_15);
    EXPECT_EQ(o.SQLDialect, 3);
    EXPECT_FALSE(o.DbCharsetCompare);
    EXPECT_FALSE(o.FldCharsetCompare);
    EXPECT_EQ(o.UpdateDescriptionMode, udSysTables);
    EXPECT_FALSE(o.ModifySystemTables);
}

// Every field of the source differs from the defaults, so each equal field on the destination
// shows a copy. ModifySystemTables stays false, so Assign leaves it alone.
TEST(ServerOptions, AssignCopiesFiveFieldsAndKeepsModifySystemTables) {
    TIBServerOptions src;
    src.SetSQLServerVersion(st_FireBird_3x);
    src.SQLDialect = 1;
    src.DbCharsetCompare = true;
    src.FldCharsetCompare = true;
    src.UpdateDescriptionMode = udDescribe;
    src.ModifySystemTables = true;

    TIBServerOptions dst;
    EXPECT_NO_THROW(dst.Assign(&src));
    EXPECT_EQ(dst.SQLServerVersion(), st_FireBird_3x);
    EXPECT_EQ(dst.SQLDialect, 1);
    EXPECT_TRUE(dst.DbCharsetCompare);
    EXPECT_TRUE(dst.FldCharsetCompare);
    EXPECT_EQ(dst.UpdateDescriptionMode, udDescribe);
    EXPECT_FALSE(dst.ModifySystemTables);
}

// The throw comes before any field changes, so the destination keeps the values it set and the
// defaults for the rest.
TEST(ServerOptions, AssignFromAnotherClassRaisesAndChangesNothing) {
    TIBServerOptions dst;
    dst.SetSQLServerVersion(st_InterBase_6x);
    dst.SQLDialect = 1;
    dst.ModifySystemTables = true;
    plat::TStringList foreign;

    EXPECT_THROW(dst.Assign(&foreign), plat::EConvertError);
    EXPECT_EQ(dst.SQLServerVersion(), st_InterBase_6x);
    EXPECT_EQ(dst.SQLDialect, 1);
    EXPECT_FALSE(dst.DbCharsetCompare);
    EXPECT_FALSE(dst.FldCharsetCompare);
    EXPECT_EQ(dst.UpdateDescriptionMode, udSysTables);
    EXPECT_TRUE(dst.ModifySystemTables);

    // Nor may the options be assigned to a foreign class.
    EXPECT_THROW(foreign.Assign(&dst), plat::EConvertError);
    EXPECT_EQ(foreign.Count(), 0);
}

// Each TCmpObjType ordinal i is bit 1 << i. coDomain, ordinal 0, is 0x0001, and coDescription, the
// sixteenth, is 0x8000. coTable and coView give 0x0030, so they hold ordinals 4 and 5. All() is
// the same as including 0 to 15.
TEST(CompareKinds, SetBitsFollowTheOrdinals) {
    TCmpObjSetType all;
    for (int i = 0; i < 16; ++i) all.Include(static_cast<TCmpObjType>(i));
    EXPECT_EQ(all.ToBits(), 0xFFFFu);
    EXPECT_EQ(TCmpObjSetType::All().ToBits(), 0xFFFFu);
    EXPECT_EQ(TCmpObjSetType{coDescription}.ToBits(), 0x8000u);
    EXPECT_EQ(TCmpObjSetType{coDomain}.ToBits(), 0x0001u);
    EXPECT_EQ(TCmpObjSetType({coTable, coView}).ToBits(), 0x0030u);
}

TEST(ServerVersions, OrdinalsAreFixed) {
    const std::pair<TIBSQLServerVersionType, int> cases[] = {
        {st_InterBase_4x, 0}, {st_InterBase_5x, 1}, {st_InterBase_6x, 2}, {st_FireBird_1x, 3},  {st_Yaffil_1x, 4},
        {st_FireBird_15, 5},  {st_InterBase_7x, 6}, {st_FireBird_2x, 7},  {st_InterBase_8x, 8}, {st_FireBird_3x, 9},
    };
    // Casting to int checks the stored enum value itself, which the ordinal comparisons below
    // depend on.
    for (auto [v, ord] : cases) EXPECT_EQ(static_cast<int>(v), ord);
    // Rules "from InterBase 6 on" compare ordinals, so the newest version must pass them.
    EXPECT_GT(st_FireBird_3x, st_InterBase_8x);
    EXPECT_GE(st_FireBird_3x, st_InterBase_6x);
}

// The Fb3Forms test walks database types from 0 up to dbMSSQL's ordinal, 5.
TEST(Enumerations, OrdinalsOfTheSmallTypes) {
    EXPECT_EQ(static_cast<int>(dbMSSQL), 5);
    EXPECT_EQ(static_cast<int>(dbSQLAnywhere), 2);
    EXPECT_EQ(static_cast<int>(udDescribe), 1);
    EXPECT_EQ(static_cast<int>(crTargetRole), 2);
    EXPECT_EQ(static_cast<int>(coCheck), 14);
}

// Covers all 60 pairs of database type 0–5 and version 0–9. Only dbInterBase with st_FireBird_3x
// expects true, so dbMSSQL with Firebird 3, or dbInterBase with Firebird 2.x, expects false.
TEST(Fb3Forms, OnlyForInterBaseTypeWithTheFirebird3Version) {
    TVarenta tool(nullptr);
    for (int db = 0; db <= static_cast<int>(dbMSSQL); ++db) {
        for (int v = 0; v <= static_cast<int>(st_FireBird_3x); ++v) {
            tool.DatabaseType = static_cast<TDatabaseType>(db);
            tool.IBServerOptions().SetSQLServerVersion(static_cast<TIBSQLServerVersionType>(v));
            const bool expected = tool.DatabaseType == dbInterBase && v == static_cast<int>(st_FireBird_3x);
            // The streamed text names the failing pair, since one EXPECT line covers all 60 cases.
            EXPECT_EQ(tool.Fb3Forms(), expected) << "database type " << db << ", version " << v;
        }
    }
    // Schema objects ask their tool; without one the answer is false.
    TDbObj loose(nullptr);
    EXPECT_FALSE(loose.Fb3Forms());
}
