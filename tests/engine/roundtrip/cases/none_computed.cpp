// Computed text columns of a NONE database. Untyped, such a column would take the set of the literals in its
// expression, which the scripts' SET NAMES UTF8 makes UTF8: the columns are written with their type and set.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace none_computed {

using namespace build;

varenta::TFldData* Computed(varenta::TFldData* field, const std::string& expression) {
    field->ComputedSource = expression;
    return field;
}

varenta::TFldData* NoneText(varenta::TTblData* table, const std::string& name, int serverType, int length) {
    return Column(table, name, serverType, length, length, "NONE", 0);
}

void Master(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    NoneText(t, "A", kVarChar, 10);
    Computed(NoneText(t, "C", kVarChar, 11), "(A || 'x')");
    Computed(NoneText(t, "L", kChar, 3), "('lit')");
    Computed(NoneText(t, "U", kVarChar, 10), "(UPPER(A))");
    Computed(Column(t, "N", kBigInt, 8), "(ID + 1)")->Precision = 18;
}

void Target(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    NoneText(t, "A", kVarChar, 10);
    Computed(NoneText(t, "L", kChar, 3), "('old')");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "none_computed";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.masterCharset = "NONE";
    c.targetCharset = "NONE";
    c.fldCharsetCompare = true;
    c.rows = {{"T", {{"ID", "1"}, {"A", "'abc'"}}}, {"T", {{"ID", "2"}, {"A", "NULL"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace none_computed
} // namespace vtest
