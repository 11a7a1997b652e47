// Character sets compared column by column: a changed set stays with its warning, also when the length grows
// too; columns and tables the target lacks are made in their own sets, named or the database default.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace fld_charset_compare {

using namespace build;

void Master(varenta::TObjs& m) {
    varenta::TTblData* n = Table(m, "N");
    Integer(n, "ID");
    Win1252(n, "LATIN", kVarChar, 8);
    VarCharUtf8(n, "UNI", 8);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Win1252(t, "CHANGED", kVarChar, 10);
    VarCharUtf8(t, "SAME", 10);
    Win1252(t, "LONGER", kVarChar, 20);
    Win1252(t, "KEPT", kChar, 4);
    Win1252(t, "ADDED", kVarChar, 5);
    VarCharUtf8(t, "ADDED_DEFAULT", 5);
}

void Target(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    VarCharUtf8(t, "CHANGED", 10);
    VarCharUtf8(t, "SAME", 10);
    VarCharUtf8(t, "LONGER", 10);
    Win1252(t, "KEPT", kChar, 4);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "fld_charset_compare";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.fldCharsetCompare = true;
    c.rows = {
        {"T",
         {{"ID", "1"},
          {"CHANGED", "'\xE2\x82\xAC uro'"},
          {"SAME", "'same'"},
          {"LONGER", "'\xCE\xB1\xCE\xB2\xCE\xB3'"},
          {"KEPT", "'k'"}}},
        {"T", {{"ID", "2"}, {"CHANGED", "NULL"}, {"SAME", "NULL"}, {"LONGER", "'ten chars!'"}, {"KEPT", "NULL"}}},
    };
    // The length of LONGER grows; its set stays UTF8.
    c.expected = {
        {"COLUMN T.CHANGED", "DataType conversion: Charset difference /T(CHANGED)/"},
        {"COLUMN T.LONGER", "DataType conversion: Charset difference /T(LONGER)/"},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace fld_charset_compare
} // namespace vtest
