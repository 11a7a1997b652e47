// A domain widened from INTEGER to BIGINT while it types a primary-key column and the foreign-key column that
// references it: the keys go before the domain changes and come back after it, and every row stays.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace domain_key_widened {

using namespace build;
using varenta::ckPrimaryKey;

void Build(varenta::TObjs& m, int type, int size) {
    Domain(m, "D_ID", type, size);
    varenta::TTblData* p = Table(m, "P");
    NotNull(DomainColumn(m, p, "ID", "D_ID"));
    VarCharUtf8(p, "NAME", 20);
    varenta::TTblData* c = Table(m, "C");
    NotNull(Integer(c, "ID"));
    DomainColumn(m, c, "P_ID", "D_ID");
    Key(m, ckPrimaryKey, "P", "PK_P", {"ID"});
    Key(m, ckPrimaryKey, "C", "PK_C", {"ID"});
    ForeignKey(m, "C", "FK_C", {"P_ID"}, "P", {"ID"}, 0, varenta::faCascade);
}

void Master(varenta::TObjs& m) {
    Build(m, kBigInt, 8);
}

void Target(varenta::TObjs& m) {
    Build(m, kInteger, 4);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "domain_key_widened";
    c.scriptSourceGap = "its DDL declares ON DELETE inside CREATE TABLE, a form the script reader leaves out";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {
        {"P", {{"ID", "1"}, {"NAME", "'one'"}}}, {"P", {{"ID", "2147483647"}, {"NAME", "NULL"}}},
        {"C", {{"ID", "1"}, {"P_ID", "1"}}},     {"C", {{"ID", "2"}, {"P_ID", "2147483647"}}},
        {"C", {{"ID", "3"}, {"P_ID", "NULL"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace domain_key_widened
} // namespace vtest
