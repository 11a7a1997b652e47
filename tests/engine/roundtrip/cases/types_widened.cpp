// Type changes the server makes in place without losing values: INTEGER to BIGINT, SMALLINT to INTEGER, INTEGER to
// NUMERIC(18,2), NUMERIC(9,2) to NUMERIC(18,2), FLOAT to DOUBLE PRECISION, DATE to TIMESTAMP, CHAR to a longer
// VARCHAR.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace types_widened {

using namespace build;

void Master(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Column(t, "I2B", kBigInt, 8);
    Integer(t, "S2I");
    Numeric(t, "I2N", 18, 2);
    Numeric(t, "N2N", 18, 2);
    Column(t, "F2D", kDouble, 8);
    Column(t, "D2TS", kTimeStamp, 8);
    VarCharUtf8(t, "C2V", 20);
}

void Target(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "I2B");
    Column(t, "S2I", kSmallInt, 2);
    Integer(t, "I2N");
    Numeric(t, "N2N", 9, 2);
    Column(t, "F2D", kFloat, 4);
    Column(t, "D2TS", kDate, 4);
    CharUtf8(t, "C2V", 10);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "types_widened";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {
        {"T",
         {{"ID", "1"},
          {"I2B", "2147483647"},
          {"S2I", "-32768"},
          {"I2N", "5"},
          {"N2N", "-21474836.48"},
          {"F2D", "1.5"},
          {"D2TS", "'2020-01-02'"},
          {"C2V", "'abc'"}}},
        {"T",
         {{"ID", "2"},
          {"I2B", "NULL"},
          {"S2I", "NULL"},
          {"I2N", "NULL"},
          {"N2N", "NULL"},
          {"F2D", "NULL"},
          {"D2TS", "NULL"},
          {"C2V", "NULL"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace types_widened
} // namespace vtest
