// A dialect-1 database read live: its dialect, NUMERIC stored as DOUBLE PRECISION, and DATE as a time stamp.
#include <gtest/gtest.h>

#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "tests/live/LiveFixture.h"
#include "tests/support/FirebirdSandbox.h"

using namespace varenta;

namespace {

TEST(Dialect1Read, NumericOnDoubleAndTheDialectReachTheTool) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string db = vtest::FirebirdSandbox::Get().CreateDatabase(
        "dialect1.fdb", 1, "WIN1251", 8192,
        "CREATE DOMAIN D_AMOUNT AS NUMERIC(15,2) DEFAULT 0;\n"
        "CREATE TABLE T (N NUMERIC(15,2), M NUMERIC(4,1), D DATE, A D_AMOUNT, I INTEGER);\n");
    // The third argument links the read's structure as the tool's target rather than its master.
    auto read = vtest::ReadLive(db, {}, true);
    ASSERT_TRUE(read->result) << read->errors.front();
    const TObjs& objs = read->Objs();
    EXPECT_EQ(objs.SqlDialect, 1);
    EXPECT_EQ(objs.DbCharSet, "WIN1251");
    EXPECT_EQ(read->tool->IBServerOptions().SQLDialect, 1);
    struct Expected {
        const char* name;
        plat::Byte type;
        plat::Integer server, precision, scale;
    };
    // The server types are the stored field type codes that test_field_values also uses: 27 double
    // precision, 7 smallint, 8 integer, and 35 the time stamp a dialect-1 DATE is stored as, which
    // is still reported as ftcDate. The NUMERIC columns sit on double precision yet keep their
    // declared precision and scale.
    for (const Expected& e : {Expected{"N", ftcNumeric, 27, 15, 2}, Expected{"M", ftcNumeric, 7, 4, 1},
                              Expected{"D", ftcDate, 35, 0, 0}, Expected{"I", ftcInteger, 8, 0, 0}}) {
        const TFldData* f = objs.FindTableField("T", e.name);
        ASSERT_NE(f, nullptr) << e.name;
        EXPECT_EQ(f->FieldType, e.type) << e.name;
        EXPECT_EQ(f->ServerType, e.server) << e.name;
        EXPECT_EQ(f->Precision, e.precision) << e.name;
        EXPECT_EQ(f->Scale, e.scale) << e.name;
    }
    // The domain carries the refined numeric type, while column A, declared on it, is only marked
    // ftcDomain.
    const TFldData& amount = *objs.FindDomain("D_AMOUNT")->FieldData;
    EXPECT_EQ(amount.FieldType, ftcNumeric);
    EXPECT_EQ(amount.Precision, 15);
    EXPECT_EQ(amount.Scale, 2);
    EXPECT_EQ(objs.FindTableField("T", "A")->FieldType, ftcDomain);
}

} // namespace
