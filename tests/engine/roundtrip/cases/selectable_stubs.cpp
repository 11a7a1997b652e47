// Procedures that select from procedures, and a view over one: while a procedure stands in with an empty body
// (made before its body), whatever selects from it must still compile, so on Firebird 3 the stand-in of a
// procedure with outputs suspends. Modelled on SHOW_LANGS and ALL_LANGS, which the target lacks.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace selectable_stubs {

using namespace build;

void Master(varenta::TObjs& m) {
    CodeTable(m);
    varenta::TPrcData* show =
        Procedure(m, "SHOW_LANGS", Block("FOR SELECT A FROM T WHERE ID = :CODE INTO :LANG DO\n    SUSPEND;"));
    IntegerParam(show, "CODE");
    IntegerParam(show, "LANG", true);
    varenta::TPrcData* all = Procedure(m, "ALL_LANGS",
                                       Block("FOR SELECT ID FROM T INTO :CODE DO\n"
                                             "    FOR SELECT LANG FROM SHOW_LANGS(:CODE) INTO :LANG DO\n"
                                             "      SUSPEND;"));
    IntegerParam(all, "CODE", true);
    IntegerParam(all, "LANG", true);
    View(m, "V_LANGS", "SELECT CODE, LANG FROM ALL_LANGS", {"CODE", "LANG"});
}

void Target(varenta::TObjs& m) {
    CodeTable(m);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "selectable_stubs";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace selectable_stubs
} // namespace vtest
