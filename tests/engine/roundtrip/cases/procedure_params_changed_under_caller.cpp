// A procedure whose parameter list changes under a procedure that selects from it: the caller stands in with an
// empty body (one that suspends, on Firebird 3) while the called procedure changes.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace procedure_params_changed_under_caller {

using namespace build;

void Master(varenta::TObjs& m) {
    CodeTable(m);
    varenta::TPrcData* first =
        Procedure(m, "FIRST_LANG", Block("SELECT LANG FROM GET_LANG(1) INTO :LANG;\n  SUSPEND;"));
    IntegerParam(first, "LANG", true);
    varenta::TPrcData* get = Procedure(m, "GET_LANG", Block("LANG = CODE;\n  SUSPEND;"));
    IntegerParam(get, "CODE");
    IntegerParam(get, "LANG", true);
}

void Target(varenta::TObjs& m) {
    CodeTable(m);
    varenta::TPrcData* get = Procedure(m, "GET_LANG", Block("LANG = CODE + LOW;\n  SUSPEND;"));
    IntegerParam(get, "CODE");
    IntegerParam(get, "LOW");
    IntegerParam(get, "LANG", true);
    varenta::TPrcData* first =
        Procedure(m, "FIRST_LANG", Block("SELECT LANG FROM GET_LANG(1, 0) INTO :LANG;\n  SUSPEND;"));
    IntegerParam(first, "LANG", true);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "procedure_params_changed_under_caller";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace procedure_params_changed_under_caller
} // namespace vtest
