// A changed view that a procedure selects from: the procedure is emptied before the view goes and gets its body
// back once the view is written again.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace view_used_by_procedure {

using namespace build;

void Common(varenta::TObjs& m, const std::string& select) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    View(m, "V", select, {"ID", "A"});
    varenta::TPrcData* p = Procedure(m, "P", "\nBEGIN\n  SELECT COUNT(*) FROM V INTO :N;\n  SUSPEND;\nEND");
    IntegerParam(p, "N", true);
}

void Master(varenta::TObjs& m) {
    Common(m, "SELECT ID, A FROM T WHERE A > 0");
}

void Target(varenta::TObjs& m) {
    Common(m, "SELECT ID, A FROM T");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "view_used_by_procedure";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace view_used_by_procedure
} // namespace vtest
