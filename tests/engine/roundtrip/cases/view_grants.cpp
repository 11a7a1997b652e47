// Grants on views and to views: one view equal on both sides, one whose query changes, so the script drops and
// creates it again; its grants, the ones on it and the one it holds on the table, must be there afterwards.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace view_grants {

using namespace build;
using varenta::gpSelect;
using varenta::gpUpdate;

void Build(varenta::TObjs& m, const std::string& changedSelect) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    View(m, "V_SAME", "SELECT ID, A FROM T", {"ID", "A"});
    View(m, "V_CHG", changedSelect, {"ID", "A"});
    Grant(m, gpSelect, "T", "V_SAME", varenta::gtView);
    Grant(m, gpSelect, "V_SAME", "U1");
    Grant(m, gpSelect, "T", "V_CHG", varenta::gtView);
    Grant(m, gpSelect | gpUpdate, "V_CHG", "U2");
    Grant(m, gpSelect, "V_CHG", "U3", varenta::gtUser, 1);
}

void Master(varenta::TObjs& m) {
    Build(m, "SELECT ID, A FROM T WHERE A > 0");
}

void Target(varenta::TObjs& m) {
    Build(m, "SELECT ID, A FROM T");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "view_grants";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}}}, {"T", {{"ID", "2"}, {"A", "NULL"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace view_grants
} // namespace vtest
