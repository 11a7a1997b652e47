// A column changes from a plain type to a domain and another one back; the domain is equal on both sides.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace plain_domain_switch {

using namespace build;

void Master(varenta::TObjs& m) {
    Domain(m, "D_EQ", kInteger, 4);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    DomainColumn(m, t, "A", "D_EQ");
    Integer(t, "B");
}

void Target(varenta::TObjs& m) {
    Domain(m, "D_EQ", kInteger, 4);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    DomainColumn(m, t, "B", "D_EQ");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "plain_domain_switch";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}, {"B", "6"}}}, {"T", {{"ID", "2"}, {"A", "NULL"}, {"B", "NULL"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace plain_domain_switch
} // namespace vtest
