// Longer character columns: VARCHAR 20 to 40 and CHAR 6 to 12, values kept.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace varchar_longer {

using namespace build;

// The master's columns are twice as wide as the target's (S is 40 against 20, K is 12 against 6),
// so the comparison has to widen both columns. ID stays an INTEGER NOT NULL on both sides.
void Master(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    VarCharUtf8(t, "S", 40);
    CharUtf8(t, "K", 12);
}

void Target(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    VarCharUtf8(t, "S", 20);
    CharUtf8(t, "K", 6);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "varchar_longer";
    c.buildMaster = Master;
    c.buildTarget = Target;
    // Row 1 fits even the target's narrower widths: "exactly twenty chars" is 20 characters for S
    // and "abcdef" is 6 for K. Row 2 puts NULL in both character columns.
    c.rows = {
        {"T", {{"ID", "1"}, {"S", "'exactly twenty chars'"}, {"K", "'abcdef'"}}},
        {"T", {{"ID", "2"}, {"S", "NULL"}, {"K", "NULL"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace varchar_longer
} // namespace vtest
