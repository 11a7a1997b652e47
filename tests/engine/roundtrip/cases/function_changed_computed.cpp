// An external function declared anew (another entry point) while a computed column calls it: the column is
// dropped for the new declaration and added again right after it, in its place.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace function_changed_computed {

using namespace build;

void Build(varenta::TObjs& m, const std::string& entryPoint) {
    varenta::TUdfData* f = Function(m, "F_MATH", entryPoint, "ib_udf");
    f->SetDescription("math");
    Argument(f, kDouble, 8);
    ReturnsByValue(f, kDouble, 8);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Column(t, "X", kDouble, 8);
    Column(t, "A", kDouble, 8)->ComputedSource = "(F_MATH(X))";
    Integer(t, "Z");
}

void Master(varenta::TObjs& m) {
    Build(m, "IB_UDF_sqrt");
}

void Target(varenta::TObjs& m) {
    Build(m, "IB_UDF_abs");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "function_changed_computed";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.externalFunctions = true;
    c.rows = {{"T", {{"ID", "1"}, {"X", "-4"}, {"Z", "7"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace function_changed_computed
} // namespace vtest
