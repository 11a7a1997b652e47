// A column dropped while a view selects it and a procedure reads it: the view goes first and comes back without
// it, the procedure is emptied and gets its new body.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace column_dropped_used_by_code {

using namespace build;

void Master(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    View(m, "V", "SELECT ID, A FROM T", {"ID", "A"});
    IntegerParam(Procedure(m, "P", "\nBEGIN\n  SELECT SUM(A) FROM T INTO :S;\n  SUSPEND;\nEND"), "S", true);
}

void Target(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    Integer(t, "B");
    View(m, "V", "SELECT ID, A, B FROM T", {"ID", "A", "B"});
    IntegerParam(Procedure(m, "P", "\nBEGIN\n  SELECT SUM(B) FROM T INTO :S;\n  SUSPEND;\nEND"), "S", true);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "column_dropped_used_by_code";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}, {"B", "6"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace column_dropped_used_by_code
} // namespace vtest
