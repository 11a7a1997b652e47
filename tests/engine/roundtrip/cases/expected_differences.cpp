// Changes Firebird 3 would refuse or could only make by changing stored values: a shorter VARCHAR, another blob
// sub-type, INTEGER to SMALLINT, TIMESTAMP to DATE and another character set. Each stays as it is, with its
// warning, and the rows keep every value. INTEGER to VARCHAR is written, and the column gets the master's set.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace expected_differences {

using namespace build;

void Master(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    VarCharUtf8(t, "V", 20);
    TextBlobUtf8(t, "B");
    Column(t, "I2S", kSmallInt, 2);
    Column(t, "TS2D", kDate, 4);
    VarCharUtf8(t, "CS", 10);
    VarCharUtf8(t, "I2V", 20);
}

void Target(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    VarCharUtf8(t, "V", 40);
    Column(t, "B", kBlob, 8)->SegmentSize = 80;
    Integer(t, "I2S");
    Column(t, "TS2D", kTimeStamp, 8);
    Win1252(t, "CS", kVarChar, 10);
    Integer(t, "I2V");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "expected_differences";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.fldCharsetCompare = true;
    c.rows = {
        {"T",
         {{"ID", "1"},
          {"V", "'longer than twenty characters'"},
          {"B", "'bytes'"},
          {"I2S", "2147483647"},
          {"TS2D", "'2020-01-02 03:04:05'"},
          {"CS", "'caf\xC3\xA9'"},
          {"I2V", "-2147483648"}}},
        {"T",
         {{"ID", "2"},
          {"V", "NULL"},
          {"B", "NULL"},
          {"I2S", "NULL"},
          {"TS2D", "NULL"},
          {"CS", "NULL"},
          {"I2V", "NULL"}}},
    };
    c.expected = {
        {"COLUMN T.V", "DataType conversion: VARCHAR(40) -> VARCHAR(20) /T(V)/"},
        {"COLUMN T.B", "DataType conversion: Blob SUB_TYPE /T(B)/"},
        {"COLUMN T.I2S", "DataType conversion: INTEGER -> SMALLINT /T(I2S)/"},
        {"COLUMN T.TS2D", "DataType conversion: TIMESTAMP -> DATE /T(TS2D)/"},
        {"COLUMN T.CS", "DataType conversion: Charset difference /T(CS)/"},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace expected_differences
} // namespace vtest
