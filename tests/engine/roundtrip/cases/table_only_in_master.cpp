// A table the target lacks is created with its table and column descriptions; the common table keeps its rows.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace table_only_in_master {

using namespace build;

void KeepMe(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "KEEP_ME");
    Integer(t, "ID");
    VarCharUtf8(t, "LABEL", 10);
}

void Master(varenta::TObjs& m) {
    varenta::TTblData* c = Table(m, "CUSTOMER", "Customers of the shop");
    NotNull(Integer(c, "ID"));
    Described(VarCharUtf8(c, "NAME", 40), "Full name, as it's written");
    Default(VarCharUtf8(c, "NOTE", 100), "'none'");
    KeepMe(m);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "table_only_in_master";
    c.buildMaster = Master;
    c.buildTarget = KeepMe;
    c.rows = {{"KEEP_ME", {{"ID", "1"}, {"LABEL", "'one'"}}}, {"KEEP_ME", {{"ID", "2"}, {"LABEL", "NULL"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace table_only_in_master
} // namespace vtest
