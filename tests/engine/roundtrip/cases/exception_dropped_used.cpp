// An exception the master lacks while the target's procedure raises it; the master's procedure no longer does:
// the procedure must stop using it before it is dropped, and the new body must be there afterwards.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace exception_dropped_used {

using namespace build;

void Common(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    Exception(m, "E_KEPT", "kept");
}

void Master(varenta::TObjs& m) {
    Common(m);
    IntegerParam(
        Procedure(m, "P_CHECK", Block("IF (:X IS NULL) THEN EXCEPTION E_KEPT;\n  UPDATE T SET A = :X WHERE ID = 0;")),
        "X");
}

void Target(varenta::TObjs& m) {
    Common(m);
    Exception(m, "E_OLD", "negative");
    IntegerParam(
        Procedure(m, "P_CHECK", Block("IF (:X IS NULL) THEN EXCEPTION E_KEPT;\n  IF (:X < 0) THEN EXCEPTION E_OLD;")),
        "X");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "exception_dropped_used";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace exception_dropped_used
} // namespace vtest
