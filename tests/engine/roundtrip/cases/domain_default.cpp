// Domain defaults added, changed and dropped; the columns of the domains have none of their own.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace domain_default {

using namespace build;

// The master's domain defaults: D_SET gains 1, D_CHG's changes from 'x' to 'y', and D_DROP loses
// the target's 3.
void Master(varenta::TObjs& m) {
    Default(Domain(m, "D_SET", kInteger, 4)->FieldData.get(), "1");
    Default(VarCharDomainUtf8(m, "D_CHG", 5)->FieldData.get(), "'y'");
    Domain(m, "D_DROP", kInteger, 4);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    DomainColumn(m, t, "A", "D_SET");
    DomainColumn(m, t, "B", "D_CHG");
    DomainColumn(m, t, "C", "D_DROP");
}

// This builds the same domains and columns as the master. DomainColumn is called without a default
// of its own, so each column depends only on its domain's default.
void Target(varenta::TObjs& m) {
    Domain(m, "D_SET", kInteger, 4);
    Default(VarCharDomainUtf8(m, "D_CHG", 5)->FieldData.get(), "'x'");
    Default(Domain(m, "D_DROP", kInteger, 4)->FieldData.get(), "3");
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    DomainColumn(m, t, "A", "D_SET");
    DomainColumn(m, t, "B", "D_CHG");
    DomainColumn(m, t, "C", "D_DROP");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "domain_default";
    c.buildMaster = Master;
    c.buildTarget = Target;
    // These values were stored explicitly, so changing the domain defaults must leave 5, 'q' and
    // the NULLs as they are. A domain default only fills inserted rows that omit the column.
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}, {"B", "'q'"}, {"C", "5"}}},
              {"T", {{"ID", "2"}, {"A", "NULL"}, {"B", "NULL"}, {"C", "NULL"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace domain_default
} // namespace vtest
