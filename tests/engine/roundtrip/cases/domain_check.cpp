// Domain checks replaced, added and dropped while columns of the domains hold rows.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace domain_check {

using namespace build;

// Three check changes on one side: D_CHG's check goes from (VALUE > 0) to (VALUE >= 0), D_ADD
// gains (VALUE < 100), and D_DROP loses (VALUE <> 13).
void Master(varenta::TObjs& m) {
    Check(Domain(m, "D_CHG", kInteger, 4)->FieldData.get(), "(VALUE >= 0)");
    Check(Domain(m, "D_ADD", kInteger, 4)->FieldData.get(), "(VALUE < 100)");
    Domain(m, "D_DROP", kInteger, 4);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    DomainColumn(m, t, "A", "D_CHG");
    DomainColumn(m, t, "B", "D_ADD");
    DomainColumn(m, t, "C", "D_DROP");
}

// The columns A, B and C have no checks of their own, so every check change reaches the stored
// rows only through the domains.
void Target(varenta::TObjs& m) {
    Check(Domain(m, "D_CHG", kInteger, 4)->FieldData.get(), "(VALUE > 0)");
    Domain(m, "D_ADD", kInteger, 4);
    Check(Domain(m, "D_DROP", kInteger, 4)->FieldData.get(), "(VALUE <> 13)");
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    DomainColumn(m, t, "A", "D_CHG");
    DomainColumn(m, t, "B", "D_ADD");
    DomainColumn(m, t, "C", "D_DROP");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "domain_check";
    c.buildMaster = Master;
    c.buildTarget = Target;
    // The value 5 passes every check on both sides (5 > 0, 5 >= 0, 5 < 100, 5 <> 13), so the rows
    // hold under either set. For NULL a comparison is unknown rather than false, so row 2 passes
    // as well.
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}, {"B", "5"}, {"C", "5"}}},
              {"T", {{"ID", "2"}, {"A", "NULL"}, {"B", "NULL"}, {"C", "NULL"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace domain_check
} // namespace vtest
