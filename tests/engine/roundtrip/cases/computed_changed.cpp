// A computed column whose expression changed in the middle of a table: dropped and added with the master's
// expression, then put back in its place; the stored columns keep their values.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace computed_changed {

using namespace build;

// The server keeps the expression's text with its parentheses and gives the column the result's type, here a
// BIGINT of precision 18.
void Build(varenta::TObjs& m, const std::string& expression) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    Integer(t, "B");
    varenta::TFldData* c = Column(t, "C", kBigInt, 8);
    c->Precision = 18;
    c->ComputedSource = expression;
    VarCharUtf8(t, "D", 10);
}

void Master(varenta::TObjs& m) {
    Build(m, "(A * B - 1)");
}

void Target(varenta::TObjs& m) {
    Build(m, "(A + B)");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "computed_changed";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {
        {"T", {{"ID", "1"}, {"A", "6"}, {"B", "7"}, {"D", "'six'"}}},
        {"T", {{"ID", "2"}, {"A", "NULL"}, {"B", "3"}, {"D", "NULL"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace computed_changed
} // namespace vtest
