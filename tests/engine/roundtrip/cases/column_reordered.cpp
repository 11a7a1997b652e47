// The master's column order is written into a table whose columns stand in another order.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace column_reordered {

using namespace build;

void Master(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "C");
    VarCharUtf8(t, "B", 10);
    Integer(t, "A");
}

void Target(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    Integer(t, "A");
    VarCharUtf8(t, "B", 10);
    Integer(t, "C");
    NotNull(Integer(t, "ID"));
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "column_reordered";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {
        {"T", {{"ID", "1"}, {"A", "10"}, {"B", "'b'"}, {"C", "30"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace column_reordered
} // namespace vtest
