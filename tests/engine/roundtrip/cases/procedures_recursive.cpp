// Procedures that call themselves and each other: a changed self-calling procedure, two changed procedures
// calling each other, and two new ones calling each other.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace procedures_recursive {

using namespace build;

void Calling(varenta::TObjs& m, const std::string& name, const std::string& callee, int step) {
    const std::string s = std::to_string(step);
    IntegerParam(Procedure(m, name,
                           "\nBEGIN\n  IF (N > " + std::to_string(step - 1) + ") THEN EXECUTE PROCEDURE " + callee +
                               " N - " + s + ";\nEND"),
                 "N");
}

void Master(varenta::TObjs& m) {
    Calling(m, "SELF_CALL", "SELF_CALL", 2);
    Calling(m, "PC", "PD", 2);
    Calling(m, "PD", "PC", 2);
    Calling(m, "PA", "PB", 1);
    Calling(m, "PB", "PA", 1);
}

void Target(varenta::TObjs& m) {
    Calling(m, "SELF_CALL", "SELF_CALL", 1);
    Calling(m, "PC", "PD", 1);
    Calling(m, "PD", "PC", 1);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "procedures_recursive";
    c.buildMaster = Master;
    c.buildTarget = Target;
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace procedures_recursive
} // namespace vtest
