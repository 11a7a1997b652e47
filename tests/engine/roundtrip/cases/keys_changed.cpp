// Keys removed and changed: a renamed primary key with an unchanged foreign key on it (written again), a
// server-named unique key that gets a name and a second field, a changed check, foreign-key actions added, a
// server-named check removed, a primary key removed with the server-named foreign key on it, and a renamed unique
// key that a foreign key references.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace keys_changed {

using namespace build;
using varenta::ckPrimaryKey;
using varenta::ckUnique;

void Tables(varenta::TObjs& m) {
    varenta::TTblData* p = Table(m, "P");
    NotNull(Integer(p, "ID"));
    NotNull(VarCharUtf8(p, "CODE", 10));
    Integer(p, "N");
    NotNull(Integer(Table(m, "A"), "ID"));
    varenta::TTblData* c = Table(m, "C");
    NotNull(Integer(c, "ID"));
    Integer(c, "P_ID");
    Integer(c, "A_ID");
    Integer(c, "Q");
    NotNull(Integer(Table(m, "R"), "ID"));
    Integer(Table(m, "S"), "R_ID");
    varenta::TTblData* u = Table(m, "U");
    NotNull(Integer(u, "ID"));
    NotNull(Integer(u, "CODE"));
    Integer(Table(m, "V"), "U_CODE");
}

void Master(varenta::TObjs& m) {
    Tables(m);
    Key(m, ckPrimaryKey, "P", "PK_P2", {"ID"});
    Key(m, ckUnique, "P", "UQ_P", {"CODE", "N"});
    Check(m, "P", "CK_P", "(N >= 0)");
    Key(m, ckPrimaryKey, "A", "INTEG_4", {"ID"});
    Key(m, ckPrimaryKey, "C", "INTEG_6", {"ID"});
    ForeignKey(m, "C", "FK_C", {"P_ID"}, "P", {"ID"});
    ForeignKey(m, "C", "FK_CA", {"A_ID"}, "A", {"ID"}, varenta::faCascade, varenta::faCascade);
    Key(m, ckUnique, "U", "UQ_U2", {"CODE"});
    ForeignKey(m, "V", "FK_V", {"U_CODE"}, "U", {"CODE"});
}

void Target(varenta::TObjs& m) {
    Tables(m);
    Key(m, ckPrimaryKey, "P", "PK_P", {"ID"});
    Key(m, ckUnique, "P", "INTEG_3", {"CODE"});
    Check(m, "P", "CK_P", "(N > 0)");
    Key(m, ckPrimaryKey, "A", "INTEG_5", {"ID"});
    Key(m, ckPrimaryKey, "C", "INTEG_7", {"ID"});
    ForeignKey(m, "C", "FK_C", {"P_ID"}, "P", {"ID"});
    ForeignKey(m, "C", "FK_CA", {"A_ID"}, "A", {"ID"});
    Check(m, "C", "INTEG_8", "(Q > 0)");
    Key(m, ckPrimaryKey, "R", "PK_R", {"ID"});
    ForeignKey(m, "S", "INTEG_10", {"R_ID"}, "R", {"ID"});
    Key(m, ckUnique, "U", "UQ_U", {"CODE"});
    ForeignKey(m, "V", "FK_V", {"U_CODE"}, "U", {"CODE"});
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "keys_changed";
    c.scriptSourceGap =
        "its DDL declares ON UPDATE and ON DELETE inside CREATE TABLE, a form the script reader leaves out";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {
        {"P", {{"ID", "1"}, {"CODE", "'A'"}, {"N", "1"}}},
        {"P", {{"ID", "2"}, {"CODE", "'B'"}, {"N", "2"}}},
        {"A", {{"ID", "1"}}},
        {"C", {{"ID", "1"}, {"P_ID", "1"}, {"A_ID", "1"}, {"Q", "3"}}},
        {"C", {{"ID", "2"}, {"P_ID", "NULL"}, {"A_ID", "NULL"}, {"Q", "4"}}},
        {"R", {{"ID", "1"}}},
        {"S", {{"R_ID", "1"}}},
        {"U", {{"ID", "1"}, {"CODE", "11"}}},
        {"V", {{"U_CODE", "11"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace keys_changed
} // namespace vtest
