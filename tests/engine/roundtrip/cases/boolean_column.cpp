// BOOLEAN columns: one kept with its values, one added NOT NULL with a default to a table with rows.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace boolean_column {

using namespace build;

void Master(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Column(t, "FLAG", kBoolean, 1);
    NotNull(Default(Column(t, "DONE", kBoolean, 1), "FALSE"));
}

void Target(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Column(t, "FLAG", kBoolean, 1);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "boolean_column";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {
        {"T", {{"ID", "1"}, {"FLAG", "TRUE"}}},
        {"T", {{"ID", "2"}, {"FLAG", "FALSE"}}},
        {"T", {{"ID", "3"}, {"FLAG", "NULL"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace boolean_column
} // namespace vtest
