// Columns the master lacks are dropped from a table with rows; the rest keep their values.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace column_dropped {

using namespace build;

void Master(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    VarCharUtf8(t, "NAME", 20);
}

void Target(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Described(VarCharUtf8(t, "OLD_NOTE", 30), "no longer kept");
    VarCharUtf8(t, "NAME", 20);
    NotNull(Default(Integer(t, "OLD_COUNT"), "0"));
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "column_dropped";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {
        {"T", {{"ID", "1"}, {"OLD_NOTE", "'gone'"}, {"NAME", "'kept'"}, {"OLD_COUNT", "3"}}},
        {"T", {{"ID", "2"}, {"OLD_NOTE", "NULL"}, {"NAME", "NULL"}, {"OLD_COUNT", "0"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace column_dropped
} // namespace vtest
