// Column privileges granted (a column added to a list, a new list with grant option), revoked (a column
// removed, a whole list) and kept (to a role named with TO ROLE, beside a table privilege); a table privilege
// revoked over a column privilege the master keeps, whose revoke takes the column privilege too; two grants of
// different grant options that stay apart, that come apart and that come together; the same privileges
// written in another order (no statement).
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace grants_columns {

using namespace build;
using varenta::gpInsert;
using varenta::gpReferences;
using varenta::gpSelect;
using varenta::gpUpdate;
using varenta::gtRole;
using varenta::gtUser;

void Tables(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    Integer(t, "B");
    Integer(t, "C");
    Role(m, "R1");
}

void Master(varenta::TObjs& m) {
    Tables(m);
    ColumnGrant(m, gpUpdate, "T", "U1", {"A", "B"});
    ColumnGrant(m, gpUpdate, "T", "U2", {"A"});
    Grant(m, gpSelect, "T", "U4", gtUser, 1);
    Grant(m, gpUpdate, "T", "U4");
    Grant(m, gpInsert | gpSelect, "T", "U5");
    ColumnGrant(m, gpUpdate, "T", "U6", {"B"});
    Grant(m, gpSelect, "T", "R1", gtRole);
    ColumnGrant(m, gpUpdate, "T", "R1", {"B"}, gtRole);
    ColumnGrant(m, gpUpdate, "T", "U7", {"C"}, gtUser, 1);
    ColumnGrant(m, gpReferences, "T", "U7", {"C"}, gtUser, 1);
    Grant(m, gpSelect, "T", "U8", gtUser, 1);
    Grant(m, gpUpdate, "T", "U8");
    Grant(m, gpInsert | gpSelect, "T", "U9");
}

void Target(varenta::TObjs& m) {
    Tables(m);
    ColumnGrant(m, gpUpdate, "T", "U1", {"A"});
    ColumnGrant(m, gpUpdate, "T", "U2", {"A", "C"});
    ColumnGrant(m, gpReferences, "T", "U3", {"A"});
    Grant(m, gpSelect, "T", "U4", gtUser, 1);
    Grant(m, gpUpdate, "T", "U4");
    Grant(m, gpInsert | gpSelect, "T", "U5");
    Grant(m, gpUpdate, "T", "U6");
    ColumnGrant(m, gpUpdate, "T", "U6", {"B"});
    Grant(m, gpSelect, "T", "R1", gtRole);
    ColumnGrant(m, gpUpdate, "T", "R1", {"B"}, gtRole);
    Grant(m, gpSelect | gpUpdate, "T", "U8");
    Grant(m, gpSelect, "T", "U9", gtUser, 1);
    Grant(m, gpInsert, "T", "U9");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "grants_columns";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "2"}, {"B", "3"}, {"C", "4"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace grants_columns
} // namespace vtest
