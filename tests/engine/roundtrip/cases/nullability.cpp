// NOT NULL set on a column whose rows all hold values, and dropped from another.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace nullability {

using namespace build;

void Master(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    NotNull(VarCharUtf8(t, "NOW_REQUIRED", 10));
    Integer(t, "NOW_OPTIONAL");
}

void Target(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    VarCharUtf8(t, "NOW_REQUIRED", 10);
    NotNull(Integer(t, "NOW_OPTIONAL"));
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "nullability";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {
        {"T", {{"ID", "1"}, {"NOW_REQUIRED", "'x'"}, {"NOW_OPTIONAL", "1"}}},
        {"T", {{"ID", "2"}, {"NOW_REQUIRED", "'y'"}, {"NOW_OPTIONAL", "2"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace nullability
} // namespace vtest
