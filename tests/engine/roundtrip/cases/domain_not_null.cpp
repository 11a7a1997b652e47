// A domain becomes NOT NULL and another one nullable while their columns hold rows.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace domain_not_null {

using namespace build;

// On the master side D_NN is NOT NULL and D_NULL is nullable, the reverse of the target.
void Master(varenta::TObjs& m) {
    NotNull(Domain(m, "D_NN", kInteger, 4)->FieldData.get());
    VarCharDomainUtf8(m, "D_NULL", 5);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    DomainColumn(m, t, "A", "D_NN");
    DomainColumn(m, t, "B", "D_NULL");
}

// Apart from the NOT NULL flags, the domains and columns match the master's, so the flags are the
// only differences.
void Target(varenta::TObjs& m) {
    Domain(m, "D_NN", kInteger, 4);
    NotNull(VarCharDomainUtf8(m, "D_NULL", 5)->FieldData.get());
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    DomainColumn(m, t, "A", "D_NN");
    DomainColumn(m, t, "B", "D_NULL");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "domain_not_null";
    c.buildMaster = Master;
    c.buildTarget = Target;
    // Both rows give A and B a value, so no stored NULL stands in the way of D_NN becoming NOT
    // NULL.
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}, {"B", "'a'"}}}, {"T", {{"ID", "2"}, {"A", "6"}, {"B", "'b'"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace domain_not_null
} // namespace vtest
