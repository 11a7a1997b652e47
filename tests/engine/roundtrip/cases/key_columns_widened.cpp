// A primary-key column INTEGER to BIGINT with two foreign keys on it (their columns widened too), a unique column
// INTEGER to BIGINT, and an inactive described index on the key column: Firebird 3 refuses the type change of a
// key column, so the keys go first and come back after it, and the index comes back as it was.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace key_columns_widened {

using namespace build;
using varenta::ckPrimaryKey;
using varenta::ckUnique;

void Build(varenta::TObjs& m, int type, int size) {
    varenta::TTblData* p = Table(m, "P");
    NotNull(Column(p, "ID", type, size));
    NotNull(Column(p, "CODE", type, size));
    VarCharUtf8(p, "NAME", 20);
    Key(m, ckPrimaryKey, "P", "PK_P", {"ID"});
    Key(m, ckUnique, "P", "UQ_P_CODE", {"CODE"});
    varenta::TIdxData* idx = Index(m, "IX_P_ID", "P", {"ID", "NAME"});
    idx->Active = false;
    idx->SetDescription("kept through the change");
    for (const char* name : {"C1", "C2"}) {
        varenta::TTblData* c = Table(m, name);
        NotNull(Integer(c, "ID"));
        Column(c, "P_ID", type, size);
    }
    ForeignKey(m, "C1", "FK_C1", {"P_ID"}, "P", {"ID"});
    ForeignKey(m, "C2", "FK_C2", {"P_ID"}, "P", {"ID"}, 0, varenta::faCascade);
}

void Master(varenta::TObjs& m) {
    Build(m, kBigInt, 8);
}

void Target(varenta::TObjs& m) {
    Build(m, kInteger, 4);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "key_columns_widened";
    c.scriptSourceGap = "its DDL declares ON DELETE inside CREATE TABLE, a form the script reader leaves out";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {
        {"P", {{"ID", "1"}, {"CODE", "10"}, {"NAME", "'one'"}}},
        {"P", {{"ID", "2147483647"}, {"CODE", "-2147483648"}, {"NAME", "NULL"}}},
        {"C1", {{"ID", "1"}, {"P_ID", "1"}}},
        {"C2", {{"ID", "1"}, {"P_ID", "2147483647"}}},
        {"C2", {{"ID", "2"}, {"P_ID", "NULL"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace key_columns_widened
} // namespace vtest
