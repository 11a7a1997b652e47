// An external function only the master declares, with a description.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace function_added {

using namespace build;

// ABS_F exists only in the master, so the round trip must create it with its description, its one
// double argument and the double it returns by value.
void Master(varenta::TObjs& m) {
    varenta::TUdfData* f = Function(m, "ABS_F", "IB_UDF_abs", "ib_udf");
    f->SetDescription("absolute value");
    Argument(f, kDouble, 8);
    ReturnsByValue(f, kDouble, 8);
    NotNull(Integer(Table(m, "T"), "ID"));
}

// Apart from that function the target matches the master: table T alone.
void Target(varenta::TObjs& m) {
    NotNull(Integer(Table(m, "T"), "ID"));
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "function_added";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace function_added
} // namespace vtest
