// External functions only the target declares are dropped; one both declare alike stays.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace function_dropped {

using namespace build;

// ABS_F is declared the same way on both sides, so it must come through without a statement.
void Master(varenta::TObjs& m) {
    varenta::TUdfData* f = Function(m, "ABS_F", "IB_UDF_abs", "ib_udf");
    Argument(f, kDouble, 8);
    ReturnsByValue(f, kDouble, 8);
    NotNull(Integer(Table(m, "T"), "ID"));
}

void Target(varenta::TObjs& m) {
    varenta::TUdfData* f = Function(m, "ABS_F", "IB_UDF_abs", "ib_udf");
    Argument(f, kDouble, 8);
    ReturnsByValue(f, kDouble, 8);
    // MOD_F, taking two integers, and PI_F, taking none, exist only in the target and must be
    // dropped.
    varenta::TUdfData* mod = Function(m, "MOD_F", "IB_UDF_mod", "ib_udf");
    Argument(mod, kInteger, 4);
    Argument(mod, kInteger, 4);
    ReturnsByValue(mod, kDouble, 8);
    ReturnsByValue(Function(m, "PI_F", "IB_UDF_pi", "ib_udf"), kDouble, 8);
    NotNull(Integer(Table(m, "T"), "ID"));
}

// Table T and its one row are identical on both sides. The case leaves externalFunctions unset.
RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "function_dropped";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace function_dropped
} // namespace vtest
