// Columns added to a table with rows: a nullable one, and a NOT NULL one whose default fills the old rows.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace column_added {

using namespace build;

void Target(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    VarCharUtf8(t, "NAME", 20);
}

void Master(varenta::TObjs& m) {
    Target(m);
    varenta::TTblData* t = m.FindTable("T");
    VarCharUtf8(t, "ADDED", 10);
    NotNull(Default(Integer(t, "COUNTER"), "0"));
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "column_added";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"NAME", "'first'"}}}, {"T", {{"ID", "2"}, {"NAME", "NULL"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace column_added
} // namespace vtest
