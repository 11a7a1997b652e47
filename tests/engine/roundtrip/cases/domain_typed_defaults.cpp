// Columns typed by a domain with a default get a default of their own, another one, or lose theirs.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace domain_typed_defaults {

using namespace build;

void Master(varenta::TObjs& m) {
    Default(Domain(m, "D_DEF", kInteger, 4)->FieldData.get(), "1");
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    DomainColumn(m, t, "A", "D_DEF", "5");
    DomainColumn(m, t, "B", "D_DEF", "7");
    DomainColumn(m, t, "C", "D_DEF");
}

void Target(varenta::TObjs& m) {
    Default(Domain(m, "D_DEF", kInteger, 4)->FieldData.get(), "1");
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    DomainColumn(m, t, "A", "D_DEF");
    DomainColumn(m, t, "B", "D_DEF", "6");
    DomainColumn(m, t, "C", "D_DEF", "8");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "domain_typed_defaults";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "10"}, {"B", "11"}, {"C", "12"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace domain_typed_defaults
} // namespace vtest
