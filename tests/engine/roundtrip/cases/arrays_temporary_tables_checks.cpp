// Objects that come back as they were declared. Array columns and domains of one and two dimensions, with lower
// bounds other than 1, added with their table or to one; global temporary tables of both kinds, one referencing
// the other; checks whose stored sources hold comments before the word CHECK, between it and the condition and
// after it (a line comment too): the condition is what follows the word. The server changes neither an array's
// dimensions, nor a column between array and scalar, nor a table's kind: each stays as it is, with its warning.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace arrays_temporary_tables_checks {

using namespace build;

using varenta::ocDeleteRows;
using varenta::ocPreserveRows;

// T with its columns; the checks follow.
void CheckedTable(varenta::TObjs& m, const std::string& domainCheck) {
    Check(Domain(m, "D_CHK", kInteger, 4)->FieldData.get(), domainCheck);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    DomainColumn(m, t, "B", "D_CHK");
}

void Master(varenta::TObjs& m) {
    Dimensions(Domain(m, "D_ARR", kInteger, 4)->FieldData.get(), "[3]");
    Dimensions(Domain(m, "D_ARR_CHG", kSmallInt, 2)->FieldData.get(), "[4]");
    CheckedTable(m, "/* positive */ (VALUE > 0) /* after */");
    varenta::TTblData* a = Table(m, "A");
    NotNull(Integer(a, "ID"));
    Dimensions(Integer(a, "ONE"), "[4]");
    Dimensions(CharUtf8(a, "TWO", 3), "[5, 0:2]");
    Dimensions(Numeric(a, "NEG", 9, 2), "[-1:1]");
    DomainColumn(m, a, "DA", "D_ARR");
    Dimensions(Integer(a, "CHG"), "[0:5]");
    Dimensions(Integer(a, "TOARR"), "[2]");
    Dimensions(VarCharUtf8(a, "TYPE", 10), "[2]");
    varenta::TTblData* kept = TemporaryTable(m, "G_PRES", ocPreserveRows);
    NotNull(Integer(kept, "ID"));
    VarCharUtf8(kept, "KEY", 5);
    varenta::TTblData* deleted = TemporaryTable(m, "G_DEL", ocDeleteRows);
    NotNull(Integer(deleted, "ID"));
    Dimensions(Integer(deleted, "V"), "[2]");
    Integer(TemporaryTable(m, "G_KIND", ocPreserveRows), "ID");
    Key(m, varenta::ckPrimaryKey, "G_PRES", "PK_G_PRES", {"ID"});
    ForeignKey(m, "G_DEL", "FK_G_DEL", {"ID"}, "G_PRES", {"ID"});
    Check(m, "T", "INTEG_5", "(A > 0)");
    Check(m, "T", "C_INSIDE", "/* inside */ (B > 1) /* after */");
    Check(m, "T", "INTEG_6", "(A < 1000)");
    Check(m, "T", "C_LINE", "-- a line of its own\n  (ID > 0) -- after");
}

void Target(varenta::TObjs& m) {
    Dimensions(Domain(m, "D_ARR", kInteger, 4)->FieldData.get(), "[3]");
    Dimensions(Domain(m, "D_ARR_CHG", kSmallInt, 2)->FieldData.get(), "[3]");
    CheckedTable(m, "(VALUE > 0)");
    varenta::TTblData* a = Table(m, "A");
    NotNull(Integer(a, "ID"));
    Dimensions(Integer(a, "CHG"), "[0:4]");
    Integer(a, "TOARR");
    varenta::TTblData* kept = TemporaryTable(m, "G_PRES", ocPreserveRows);
    NotNull(Integer(kept, "ID"));
    VarCharUtf8(kept, "KEY", 5);
    Integer(Table(m, "G_KIND"), "ID");
    Integer(TemporaryTable(m, "G_GONE", ocDeleteRows), "ID");
    Check(m, "T", "C_INSIDE", "(B > 1)");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "arrays_temporary_tables_checks";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {
        {"A", {{"ID", "1"}, {"TOARR", "5"}}}, {"G_KIND", {{"ID", "7"}}}, {"T", {{"ID", "1"}, {"A", "5"}, {"B", "5"}}}};
    c.expected = {
        {"DOMAIN D_ARR_CHG", "Domain D_ARR_CHG: DataType conversion SMALLINT[3] -> SMALLINT[4]"},
        {"COLUMN A.CHG", "DataType conversion: INTEGER[0:4] -> INTEGER[0:5] /A(CHG)/"},
        {"COLUMN A.TOARR", "DataType conversion: INTEGER -> INTEGER[2] /A(TOARR)/"},
        {"RELATION G_KIND", "Table kind conversion: TABLE -> GLOBAL TEMPORARY TABLE ON COMMIT PRESERVE ROWS /G_KIND/"},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace arrays_temporary_tables_checks
} // namespace vtest
