// A domain only the target has, typing a column that a view equal on both sides selects: the column leaves the
// domain, and the view goes before DROP DOMAIN and comes back after it.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace domain_dropped_under_view {

using namespace build;

void Master(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    View(m, "V", "SELECT ID, A FROM T", {"ID", "A"});
}

void Target(varenta::TObjs& m) {
    Domain(m, "D_OLD", kInteger, 4);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    DomainColumn(m, t, "A", "D_OLD");
    View(m, "V", "SELECT ID, A FROM T", {"ID", "A"});
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "domain_dropped_under_view";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "7"}}}, {"T", {{"ID", "2"}, {"A", "NULL"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace domain_dropped_under_view
} // namespace vtest
