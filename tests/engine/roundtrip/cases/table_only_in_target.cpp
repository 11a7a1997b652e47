// A table the master lacks is dropped; the common table keeps its rows.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace table_only_in_target {

using namespace build;

void Master(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "KEEP_ME");
    Integer(t, "ID");
    VarCharUtf8(t, "LABEL", 10);
}

void Target(varenta::TObjs& m) {
    Master(m);
    varenta::TTblData* old = Table(m, "OLD_STUFF", "goes away");
    NotNull(Integer(old, "ID"));
    Default(VarCharUtf8(old, "LABEL", 10), "'x'");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "table_only_in_target";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"KEEP_ME", {{"ID", "1"}, {"LABEL", "'one'"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace table_only_in_target
} // namespace vtest
