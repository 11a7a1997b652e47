// Descriptions of every kind holding apostrophes and exception messages holding them single and in runs, made,
// changed and left alone: each reaches the server as written.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace apostrophes_in_texts {

using namespace build;

std::string TriggerBlock(const std::string& statement) {
    return "AS" + Block(statement);
}

// What both sides hold, the descriptions given per side.
void Objects(varenta::TObjs& m, const std::string& Mark) {
    Domain(m, "D_CODE", kInteger, 4)->SetDescription("domain's " + Mark);
    varenta::TTblData* t = Table(m, "T", "table's " + Mark);
    NotNull(Integer(t, "ID"));
    Described(Integer(t, "A"), "column's " + Mark);
    Index(m, "IX_A", "T", {"A"})->SetDescription("index's " + Mark);
    View(m, "V", "SELECT ID, A FROM T", {"ID", "A"})->SetDescription("view's " + Mark);
    varenta::TPrcData* p = Procedure(m, "P", Block("B = A;\n  SUSPEND;"));
    p->SetDescription("procedure's " + Mark);
    Described(IntegerParam(p, "A"), "input's " + Mark);
    Described(IntegerParam(p, "B", true), "output's " + Mark);
    Trigger(m, "TR", "T", 1, 0, TriggerBlock("NEW.A = COALESCE(NEW.A, 0);"))->SetDescription("trigger's " + Mark);
    Exception(m, "E_SAME", "it's ''the same''", "exception's 'same'");
}

void Master(varenta::TObjs& m) {
    Objects(m, "'new'");
    Exception(m, "E_MSG", "can't, won't ''ever''", "new's");
    Exception(m, "E_ADDED", "'quoted'", "'");
}

void Target(varenta::TObjs& m) {
    Objects(m, "old");
    Exception(m, "E_MSG", "old message", "old");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "apostrophes_in_texts";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "2"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace apostrophes_in_texts
} // namespace vtest
