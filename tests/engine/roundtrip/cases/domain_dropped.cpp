// Domains only the target has: one unused, one typed a column the master no longer has.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace domain_dropped {

using namespace build;

void Master(varenta::TObjs& m) {
    NotNull(Integer(Table(m, "T"), "ID"));
}

void Target(varenta::TObjs& m) {
    VarCharDomainUtf8(m, "D_GONE", 5);
    Domain(m, "D_OLD", kInteger, 4);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    DomainColumn(m, t, "O", "D_OLD");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "domain_dropped";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}}}, {"T", {{"ID", "2"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace domain_dropped
} // namespace vtest
