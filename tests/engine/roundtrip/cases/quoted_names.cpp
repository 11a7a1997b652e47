// Names the script must quote: lower case, a blank, mixed case, and the words USER, ROW and POSITION.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace quoted_names {

using namespace build;

void Master(varenta::TObjs& m) {
    varenta::TTblData* lower = Table(m, "lower t");
    Integer(lower, "a b");
    VarCharUtf8(lower, "USER", 10);
    Integer(lower, "ROW");
    VarCharUtf8(lower, "mixed Case", 5);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "new col");
    Integer(t, "POSITION");
}

void Target(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "old col");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "quoted_names";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {
        {"T", {{"ID", "1"}, {"old col", "5"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace quoted_names
} // namespace vtest
