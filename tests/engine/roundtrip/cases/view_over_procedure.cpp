// Views over selectable procedures: an existing view over a procedure whose body changes, and a new view over a
// new procedure that itself selects from a view (procedure, view and procedure again).
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace view_over_procedure {

using namespace build;

void Common(varenta::TObjs& m, const std::string& column) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    varenta::TPrcData* p = Procedure(m, "P", "\nBEGIN\n  FOR SELECT " + column + " FROM T INTO :X DO SUSPEND;\nEND");
    IntegerParam(p, "X", true);
    View(m, "V", "SELECT X FROM P", {"X"});
}

void Master(varenta::TObjs& m) {
    Common(m, "A");
    varenta::TPrcData* p2 = Procedure(m, "P2", "\nBEGIN\n  FOR SELECT X FROM V INTO :Y DO SUSPEND;\nEND");
    IntegerParam(p2, "Y", true);
    View(m, "V2", "SELECT Y FROM P2", {"Y"});
}

void Target(varenta::TObjs& m) {
    Common(m, "ID");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "view_over_procedure";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace view_over_procedure
} // namespace vtest
