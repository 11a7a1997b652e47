// Procedure parameter defaults: gained, changed and dropped, in both forms, on plain, domain-typed, TYPE OF and
// TYPE OF COLUMN parameters; one the same as its domain's default (which makes no parameter optional), a text
// with apostrophes, NULL. The master's caller omits the arguments that gain defaults and passes the one that loses
// its default, which the target's caller omits: the callers stand in emptied while the parameters change.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace procedure_param_defaults {

using namespace build;

const char* const DefBody = "R = ID || A || KEY || C || D || E || COALESCE(G, 0);\n  SUSPEND;";
const char* const OptionalBody = "UPDATE T SET A = :X WHERE ID = 0;";

void Common(varenta::TObjs& m) {
    Default(Domain(m, "D_SEVEN", kInteger, 4)->FieldData.get(), "7");
    VarCharDomainUtf8(m, "D_NOTE", 20);
    CodeTable(m);
}

// P_DEF's parameters with their defaults as a live read strips them, one per parameter after ID.
void Def(varenta::TObjs& m, const std::vector<std::string>& Defaults) {
    varenta::TPrcData* p = Procedure(m, "P_DEF", Block(DefBody));
    IntegerParam(p, "ID");
    Default(IntegerParam(p, "A"), Defaults[0]);
    Default(VarCharParamUtf8(p, "KEY", 10), Defaults[1]);
    Default(DomainParam(m, p, "C", "D_SEVEN"), Defaults[2]);
    Default(DomainParam(m, p, "D", "D_NOTE", false, true), Defaults[3]);
    Default(TypeOfColumnParam(p, "E", "T", "A"), Defaults[4]);
    Default(IntegerParam(p, "G"), Defaults[5]);
    VarCharParamUtf8(p, "R", 100, true);
}

void Caller(varenta::TObjs& m, const std::string& Select, const std::string& Execute) {
    varenta::TPrcData* p = Procedure(m, "P_CALLER", Block(Select + "\n  " + Execute + "\n  SUSPEND;"));
    VarCharParamUtf8(p, "R", 100, true);
}

void Master(varenta::TObjs& m) {
    Common(m);
    Caller(m, "SELECT R FROM P_DEF(1) INTO :R;", "EXECUTE PROCEDURE P_OPTIONAL 1;");
    Def(m, {"5", "'it''s'", "7", "'x''y'", "-1", "NULL"});
    IntegerParam(Procedure(m, "P_OPTIONAL", Block(OptionalBody)), "X");
}

void Target(varenta::TObjs& m) {
    Common(m);
    Caller(m, "SELECT R FROM P_DEF(1, 2, 'k', 7) INTO :R;", "EXECUTE PROCEDURE P_OPTIONAL;");
    Def(m, {"", "", "", "'x'", "1", "3"});
    Default(IntegerParam(Procedure(m, "P_OPTIONAL", Block(OptionalBody)), "X"), "2");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "procedure_param_defaults";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "0"}, {"A", "5"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace procedure_param_defaults
} // namespace vtest
