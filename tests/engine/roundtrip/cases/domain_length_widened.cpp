// A VARCHAR domain that two tables use becomes longer; another one in WIN1252 keeps its set.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace domain_length_widened {

using namespace build;

// Both sides alike but for the two domains' lengths.
void Build(varenta::TObjs& m, int utf8Length, int winLength) {
    VarCharDomainUtf8(m, "D_LEN", utf8Length);
    Domain(m, "D_WIN", kVarChar, winLength, winLength, "WIN1252", 53);
    varenta::TTblData* t1 = Table(m, "T1");
    NotNull(Integer(t1, "ID"));
    DomainColumn(m, t1, "A", "D_LEN");
    DomainColumn(m, t1, "W", "D_WIN");
    varenta::TTblData* t2 = Table(m, "T2");
    NotNull(Integer(t2, "ID"));
    DomainColumn(m, t2, "B", "D_LEN");
}

void Master(varenta::TObjs& m) {
    Build(m, 20, 12);
}

void Target(varenta::TObjs& m) {
    Build(m, 10, 6);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "domain_length_widened";
    c.buildMaster = Master;
    c.buildTarget = Target;
    // The WIN1252 domain is created with its set only when sets are compared.
    c.fldCharsetCompare = true;
    c.rows = {{"T1", {{"ID", "1"}, {"A", "'abcdefghij'"}, {"W", "'abc'"}}},
              {"T2", {{"ID", "1"}, {"B", "'0123456789'"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace domain_length_widened
} // namespace vtest
