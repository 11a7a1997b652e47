// Procedure parameters typed by domains: plain, TYPE OF and TYPE OF COLUMN, and a parameter's own NOT NULL, written
// where the target has plain types; a domain the master drops while a target procedure's parameter (and that
// procedure's caller) still uses it; a domain that a parameter uses widened.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace procedure_param_domains {

using namespace build;

const char* const TypedBody = "R = A + B + C + E;\n  S = 'x';\n  SUSPEND;";

void Common(varenta::TObjs& m, int lenLength) {
    Check(NotNull(Domain(m, "D_POS", kInteger, 4)->FieldData.get()), "(VALUE > 0)");
    VarCharDomainUtf8(m, "D_NAME", 20);
    VarCharDomainUtf8(m, "D_LEN", lenLength);
}

// P_CALLER, P_LEN and P_PLAIN, the last with its parameter X made by Param.
template <class Fn> void Procedures(varenta::TObjs& m, Fn&& Param) {
    Procedure(m, "P_CALLER", Block("EXECUTE PROCEDURE P_PLAIN 1;"));
    DomainParam(m, Procedure(m, "P_LEN", Block("UPDATE T SET A = CHAR_LENGTH(:X) WHERE ID = 0;")), "X", "D_LEN");
    Param(Procedure(m, "P_PLAIN", Block("UPDATE T SET A = :X WHERE ID = 0;")));
}

void Master(varenta::TObjs& m) {
    Common(m, 20);
    CodeTable(m);
    varenta::TPrcData* typed = Procedure(m, "P_TYPED", Block(TypedBody));
    DomainParam(m, typed, "A", "D_POS");
    DomainParam(m, typed, "B", "D_POS", false, true);
    TypeOfColumnParam(typed, "C", "T", "A");
    NotNull(IntegerParam(typed, "E"));
    DomainParam(m, typed, "R", "D_POS", true);
    DomainParam(m, typed, "S", "D_NAME", true, true);
    Procedures(m, [](varenta::TPrcData* p) { IntegerParam(p, "X"); });
}

void Target(varenta::TObjs& m) {
    Common(m, 10);
    NotNull(Domain(m, "D_OLD", kInteger, 4)->FieldData.get());
    CodeTable(m);
    varenta::TPrcData* typed = Procedure(m, "P_TYPED", Block(TypedBody));
    IntegerParam(typed, "A");
    DomainParam(m, typed, "B", "D_POS");
    IntegerParam(typed, "C");
    IntegerParam(typed, "E");
    IntegerParam(typed, "R", true);
    varenta::TFldData* s = typed->AddOutParam("S");
    s->ServerType = kVarChar;
    s->FieldType = varenta::ftcVarChar;
    s->FieldSize = 80;
    s->Length = 20;
    s->SetCharsetCollate(4, "UTF8", 0, "UTF8");
    Procedures(m, [&m](varenta::TPrcData* p) { DomainParam(m, p, "X", "D_OLD"); });
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "procedure_param_domains";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace procedure_param_domains
} // namespace vtest
