// Numbers and dates that become text in a UTF8 database: the columns take the master's set and collation (the
// default one, UNICODE_CI, WIN1251 with PXW_CYRL, and a domain's), also a key column, one a view selects and one a
// procedure reads, and every row keeps its value.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace text_from_number {

using namespace build;
using varenta::ckPrimaryKey;
using varenta::ckUnique;

varenta::TFldData* Collated(varenta::TFldData* field, int collationId, const std::string& collation) {
    field->SetCharsetCollate(field->CharSetId, field->CharSet, collationId, collation);
    return field;
}

void Cyrillic(varenta::TObjs& m) {
    Collated(Domain(m, "D_CYR", kVarChar, 12, 12, "WIN1251", 52)->FieldData.get(), 1, "PXW_CYRL");
}

// What both sides hold beside the table.
void Shared(varenta::TObjs& m) {
    Key(m, ckPrimaryKey, "T", "PK_T", {"ID"});
    Key(m, ckUnique, "T", "UQ_T_K", {"K"});
    View(m, "V", "SELECT ID, ZIP, CYR FROM T", {"ID", "ZIP", "CYR"});
    IntegerParam(Procedure(m, "P", Block("SELECT COUNT(ZIP) FROM T INTO :S;\n  SUSPEND;")), "S", true);
}

void Master(varenta::TObjs& m) {
    Cyrillic(m);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    VarCharUtf8(t, "ZIP", 12);
    Collated(VarCharUtf8(t, "CI", 12), 3, "UNICODE_CI");
    Collated(Column(t, "CYR", kVarChar, 12, 12, "WIN1251", 52), 1, "PXW_CYRL");
    DomainColumn(m, t, "DZ", "D_CYR");
    NotNull(CharUtf8(t, "K", 11));
    VarCharUtf8(t, "DT", 10);
    Shared(m);
}

void Target(varenta::TObjs& m) {
    Cyrillic(m);
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    for (const char* name : {"ZIP", "CI", "CYR", "DZ"}) Integer(t, name);
    NotNull(Integer(t, "K"));
    Column(t, "DT", kDate, 4);
    Shared(m);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "text_from_number";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.fldCharsetCompare = true;
    c.rows = {
        {"T",
         {{"ID", "1"}, {"ZIP", "12345"}, {"CI", "-7"}, {"CYR", "3"}, {"DZ", "4"}, {"K", "5"}, {"DT", "'2020-01-02'"}}},
        {"T",
         {{"ID", "2"},
          {"ZIP", "NULL"},
          {"CI", "NULL"},
          {"CYR", "NULL"},
          {"DZ", "NULL"},
          {"K", "-2147483648"},
          {"DT", "NULL"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace text_from_number
} // namespace vtest
