// Keys declared without a name, whose server names (INTEG_n) a script does not know: a primary key that gains a
// field, one dropped, one that gets a name under an unchanged unnamed foreign key, an unnamed unique key that
// gets a name under an unchanged foreign key, and on a table whose name holds an apostrophe and a blank a primary
// key that gains a field named with a blank, its unique key and the foreign key on it dropped.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace keys_unnamed {

using namespace build;
using varenta::ckPrimaryKey;
using varenta::ckUnique;

const char* const R = "it's R";

void Tables(varenta::TObjs& m) {
    varenta::TTblData* a = Table(m, "A");
    NotNull(Integer(a, "ID"));
    NotNull(Integer(a, "N"));
    varenta::TTblData* b = Table(m, "B");
    NotNull(Integer(b, "ID"));
    Integer(b, "V");
    NotNull(Integer(Table(m, "P"), "ID"));
    varenta::TTblData* c = Table(m, "C");
    Integer(c, "ID");
    Integer(c, "P_ID");
    varenta::TTblData* q = Table(m, "Q");
    NotNull(Integer(q, "ID"));
    NotNull(Integer(q, "CODE"));
    varenta::TTblData* d = Table(m, "D");
    Integer(d, "ID");
    Integer(d, "Q_CODE");
    varenta::TTblData* r = Table(m, R);
    NotNull(Integer(r, "ID"));
    NotNull(Integer(r, "k ey"));
    varenta::TTblData* s = Table(m, "S");
    Integer(s, "ID");
    Integer(s, "R_ID");
}

void Master(varenta::TObjs& m) {
    Tables(m);
    Key(m, ckPrimaryKey, "A", "INTEG_3", {"ID", "N"});
    Key(m, ckPrimaryKey, "P", "PK_P", {"ID"});
    ForeignKey(m, "C", "INTEG_6", {"P_ID"}, "P", {"ID"});
    Key(m, ckPrimaryKey, "Q", "PK_Q", {"ID"});
    Key(m, ckUnique, "Q", "UQ_Q", {"CODE"});
    ForeignKey(m, "D", "FK_D", {"Q_CODE"}, "Q", {"CODE"});
    Key(m, ckPrimaryKey, R, "INTEG_11", {"ID", "k ey"});
}

void Target(varenta::TObjs& m) {
    Tables(m);
    Key(m, ckPrimaryKey, "A", "INTEG_3", {"ID"});
    Key(m, ckPrimaryKey, "B", "INTEG_5", {"ID"});
    Key(m, ckPrimaryKey, "P", "INTEG_7", {"ID"});
    ForeignKey(m, "C", "INTEG_8", {"P_ID"}, "P", {"ID"});
    Key(m, ckPrimaryKey, "Q", "PK_Q", {"ID"});
    Key(m, ckUnique, "Q", "INTEG_11", {"CODE"});
    ForeignKey(m, "D", "FK_D", {"Q_CODE"}, "Q", {"CODE"});
    Key(m, ckPrimaryKey, R, "INTEG_14", {"ID"});
    Key(m, ckUnique, R, "INTEG_15", {"k ey"});
    ForeignKey(m, "S", "INTEG_16", {"R_ID"}, R, {"ID"});
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "keys_unnamed";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {
        {"A", {{"ID", "1"}, {"N", "1"}}},
        {"A", {{"ID", "2"}, {"N", "1"}}},
        {"B", {{"ID", "1"}, {"V", "10"}}},
        {"P", {{"ID", "1"}}},
        {"P", {{"ID", "2"}}},
        {"C", {{"ID", "1"}, {"P_ID", "1"}}},
        {"C", {{"ID", "2"}, {"P_ID", "2"}}},
        {"Q", {{"ID", "1"}, {"CODE", "100"}}},
        {"Q", {{"ID", "2"}, {"CODE", "200"}}},
        {"D", {{"ID", "1"}, {"Q_CODE", "100"}}},
        {R, {{"ID", "1"}, {"k ey", "5"}}},
        {"S", {{"ID", "1"}, {"R_ID", "1"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace keys_unnamed
} // namespace vtest
