// Checks whose stored sources hold comments before the word CHECK, between it and the condition and after it: the
// condition is what follows the word, and the constraints and the domain check come out as the master has them.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace check_comments {

using namespace build;

varenta::TTblData* Columns(varenta::TObjs& m, const std::string& domainCheck) {
    Check(Domain(m, "D_CHK", kInteger, 4)->FieldData.get(), domainCheck);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    DomainColumn(m, t, "B", "D_CHK");
    return t;
}

void Master(varenta::TObjs& m) {
    Columns(m, "/* positive */ (VALUE > 0) /* after */");
    Check(m, "T", "INTEG_2", "(A > 0)");
    Check(m, "T", "C_INSIDE", "/* inside */ (B > 1) /* after */");
    Check(m, "T", "INTEG_3", "(A < 1000)");
}

void Target(varenta::TObjs& m) {
    Columns(m, "(VALUE > 0)");
    Check(m, "T", "C_INSIDE", "(B > 1)");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "check_comments";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}, {"B", "5"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace check_comments
} // namespace vtest
