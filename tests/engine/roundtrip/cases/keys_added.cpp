// Keys only in the master: named and server-named primary, unique, foreign (update and delete actions, an index of
// its own name, self-referencing) and check constraints, and a primary key on a descending index.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace keys_added {

using namespace build;
using varenta::ckPrimaryKey;
using varenta::ckUnique;

// The tables are the same on both sides. Since MakeCase passes Tables itself as the target
// builder, the target has no keys at all.
void Tables(varenta::TObjs& m) {
    varenta::TTblData* p = Table(m, "P");
    NotNull(Integer(p, "ID"));
    NotNull(VarCharUtf8(p, "CODE", 10));
    varenta::TTblData* c = Table(m, "C");
    NotNull(Integer(c, "ID"));
    Integer(c, "P_ID");
    Integer(c, "PARENT_ID");
    VarCharUtf8(c, "P_CODE", 10);
    Integer(c, "QTY");
    varenta::TTblData* d = Table(m, "D");
    NotNull(Integer(d, "ID"));
    NotNull(Integer(d, "N"));
}

// INTEG_4, INTEG_5, INTEG_6 and INTEG_9 take the INTEG_n form of server-given names; the other
// keys are named.
void Master(varenta::TObjs& m) {
    Tables(m);
    Key(m, ckPrimaryKey, "P", "PK_P", {"ID"});
    Key(m, ckUnique, "P", "UQ_P_CODE", {"CODE"});
    Key(m, ckPrimaryKey, "C", "INTEG_4", {"ID"});
    // The seventh argument is the update action and the eighth the delete action. FK_C_P cascades
    // updates, sets null on delete and gets its own index, IX_FK_C_P.
    ForeignKey(m, "C", "FK_C_P", {"P_ID"}, "P", {"ID"}, varenta::faCascade, varenta::faSetNull,
               UsingIndex("IX_FK_C_P"));
    // FK_C_PARENT references C itself and cascades only on delete. INTEG_5 below only sets default
    // on update.
    ForeignKey(m, "C", "FK_C_PARENT", {"PARENT_ID"}, "C", {"ID"}, 0, varenta::faCascade);
    ForeignKey(m, "C", "INTEG_5", {"P_CODE"}, "P", {"CODE"}, varenta::faSetDefault, 0);
    Check(m, "C", "INTEG_6", "(QTY >= 0)");
    Check(m, "C", "CK_C_IDS", "(PARENT_ID <> ID)");
    // UsingIndex with true puts the primary key PK_D on the descending index IX_PK_D.
    Key(m, ckPrimaryKey, "D", "PK_D", {"ID"}, UsingIndex("IX_PK_D", true));
    Key(m, ckUnique, "D", "INTEG_9", {"N"});
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "keys_added";
    c.scriptSourceGap =
        "its DDL declares CHECK, ON UPDATE/ON DELETE and unnamed FOREIGN KEY inside CREATE TABLE, forms "
        "the script reader leaves out";
    c.buildMaster = Master;
    c.buildTarget = Tables;
    // C row 1 has a null PARENT_ID, which passes (PARENT_ID <> ID) because a null comparison does
    // not fail a check. QTY 0 meets (QTY >= 0). Row 2 points to C 1 and to P 2.
    c.rows = {
        {"P", {{"ID", "1"}, {"CODE", "'A'"}}},
        {"P", {{"ID", "2"}, {"CODE", "'B'"}}},
        {"C", {{"ID", "1"}, {"P_ID", "1"}, {"PARENT_ID", "NULL"}, {"P_CODE", "'A'"}, {"QTY", "0"}}},
        {"C", {{"ID", "2"}, {"P_ID", "2"}, {"PARENT_ID", "1"}, {"P_CODE", "NULL"}, {"QTY", "5"}}},
        {"D", {{"ID", "1"}, {"N", "10"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace keys_added
} // namespace vtest
