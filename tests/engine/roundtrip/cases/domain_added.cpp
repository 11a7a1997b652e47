// Domains only the master has: one with a default, NOT NULL and a check, one that a new column uses.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace domain_added {

using namespace build;

void Master(varenta::TObjs& m) {
    varenta::TDmnData* d = VarCharDomainUtf8(m, "D_NEW", 10);
    Check(Default(NotNull(d->FieldData.get()), "'a'"), "(VALUE > '')");
    Default(Domain(m, "D_USED", kInteger, 4)->FieldData.get(), "7");
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    DomainColumn(m, t, "N", "D_USED");
}

void Target(varenta::TObjs& m) {
    NotNull(Integer(Table(m, "T"), "ID"));
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "domain_added";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}}}, {"T", {{"ID", "2"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace domain_added
} // namespace vtest
