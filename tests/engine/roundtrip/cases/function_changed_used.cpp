// An external function declared anew (another entry point) while a view and a procedure call it: both stop using
// it for the new declaration and come back after it, with their texts unchanged.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace function_changed_used {

using namespace build;

varenta::TFldData* DoubleParam(varenta::TPrcData* procedure, const std::string& name, bool output = false) {
    return FunctionType(output ? procedure->AddOutParam(name) : procedure->AddInParam(name), kDouble, 8);
}

void Build(varenta::TObjs& m, const std::string& entryPoint) {
    varenta::TUdfData* f = Function(m, "F_MATH", entryPoint, "ib_udf");
    Argument(f, kDouble, 8);
    ReturnsByValue(f, kDouble, 8);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Column(t, "X", kDouble, 8);
    View(m, "V", "SELECT ID, F_MATH(X) AS R FROM T", {"ID", "R"});
    varenta::TPrcData* p = Procedure(m, "P_MATH", "\nBEGIN\n  R = F_MATH(:X);\n  SUSPEND;\nEND");
    DoubleParam(p, "X");
    DoubleParam(p, "R", true);
}

void Master(varenta::TObjs& m) {
    Build(m, "IB_UDF_sqrt");
}

void Target(varenta::TObjs& m) {
    Build(m, "IB_UDF_abs");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "function_changed_used";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.externalFunctions = true;
    c.rows = {{"T", {{"ID", "1"}, {"X", "-4"}}}, {"T", {{"ID", "2"}, {"X", "NULL"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace function_changed_used
} // namespace vtest
