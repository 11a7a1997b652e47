// Roles added (with a member and a privilege) and dropped; grants whose privileges changed, whose grant option the
// master drops, one with grant option that the master lacks, a membership that gains the admin option, privileges
// to PUBLIC, and a grant equal on both sides. The grantees need no user accounts.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace roles_grants {

using namespace build;
using varenta::gpDelete;
using varenta::gpInsert;
using varenta::gpReferences;
using varenta::gpSelect;
using varenta::gpUpdate;

void Tables(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    Integer(Table(m, "T2"), "ID");
}

void Master(varenta::TObjs& m) {
    Tables(m);
    Role(m, "R_NEW");
    Membership(m, "R_NEW", "U1");
    Grant(m, gpSelect, "T", "R_NEW", varenta::gtRole);
    Role(m, "R_ADM");
    Membership(m, "R_ADM", "U2", 1);
    Grant(m, gpSelect | gpUpdate, "T", "U3");
    Grant(m, gpInsert | gpSelect, "T", "U4");
    Grant(m, gpDelete | gpInsert | gpSelect | gpUpdate | gpReferences, "T2", "PUBLIC");
    Grant(m, gpSelect, "T2", "U5");
}

void Target(varenta::TObjs& m) {
    Tables(m);
    Role(m, "R_OLD");
    Membership(m, "R_OLD", "U1");
    Grant(m, gpSelect, "T", "R_OLD", varenta::gtRole);
    Role(m, "R_ADM");
    Membership(m, "R_ADM", "U2");
    Grant(m, gpSelect | gpUpdate, "T", "U3", varenta::gtUser, 1);
    Grant(m, gpSelect, "T", "U4");
    Grant(m, gpSelect, "T2", "U5");
    Grant(m, gpSelect, "T", "U6", varenta::gtUser, 1);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "roles_grants";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "2"}}}, {"T2", {{"ID", "3"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace roles_grants
} // namespace vtest
