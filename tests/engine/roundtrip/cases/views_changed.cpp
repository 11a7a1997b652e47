// Views added, dropped, unchanged and changed, among them a chain V2 -> V1 whose first view changes: V2 goes
// before V1 is dropped and comes back after V1 is written again.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace views_changed {

using namespace build;

varenta::TTblData* BaseTable(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    return t;
}

void Master(varenta::TObjs& m) {
    BaseTable(m);
    View(m, "V1", "SELECT ID, A FROM T WHERE A > 0", {"ID", "A"});
    View(m, "V2", "SELECT ID FROM V1", {"ID"});
    View(m, "V_NEW", "SELECT A FROM V2 JOIN T ON T.ID = V2.ID", {"A"});
    View(m, "V_SAME", "SELECT A FROM T", {"A"});
}

void Target(varenta::TObjs& m) {
    BaseTable(m);
    View(m, "V1", "SELECT ID, A FROM T", {"ID", "A"});
    View(m, "V2", "SELECT ID FROM V1", {"ID"});
    View(m, "V_OLD", "SELECT ID FROM T", {"ID"});
    View(m, "V_SAME", "SELECT A FROM T", {"A"});
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "views_changed";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}}}, {"T", {{"ID", "2"}, {"A", "NULL"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace views_changed
} // namespace vtest
