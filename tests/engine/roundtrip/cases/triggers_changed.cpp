// Triggers of a table added, dropped, and changed in body, activity, position and type; the BEFORE INSERT
// trigger that assigns NEW fields becomes an AFTER INSERT OR UPDATE trigger with another body in one statement.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace triggers_changed {

using namespace build;

std::string TriggerBlock(const std::string& statement) {
    return "AS" + Block(statement);
}

void Tables(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    Integer(t, "B");
    Integer(Table(m, "TLOG"), "A");
}

void Master(varenta::TObjs& m) {
    Tables(m);
    Trigger(m, "TR_BODY", "T", 1, 0, TriggerBlock("NEW.B = 10;"));
    Trigger(m, "TR_ACT", "T", 3, 0, TriggerBlock("NEW.B = 2;"), false);
    Trigger(m, "TR_POS", "T", 3, 5, TriggerBlock("NEW.A = COALESCE(NEW.A, 0);"));
    Trigger(m, "TR_TYPE", "T", 18, 2, TriggerBlock("INSERT INTO TLOG (A) VALUES (NEW.A);"));
    Trigger(m, "TR_ADD", "T", 2, 3, TriggerBlock("INSERT INTO TLOG (A) VALUES (NEW.ID);"));
}

void Target(varenta::TObjs& m) {
    Tables(m);
    Trigger(m, "TR_BODY", "T", 1, 0, TriggerBlock("NEW.B = 1;"));
    Trigger(m, "TR_ACT", "T", 3, 0, TriggerBlock("NEW.B = 2;"));
    Trigger(m, "TR_POS", "T", 3, 1, TriggerBlock("NEW.A = COALESCE(NEW.A, 0);"));
    Trigger(m, "TR_TYPE", "T", 1, 2, TriggerBlock("NEW.A = 7;"));
    Trigger(m, "TR_DROP", "T", 6, 0, TriggerBlock("INSERT INTO TLOG (A) VALUES (OLD.A);"));
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "triggers_changed";
    c.buildMaster = Master;
    c.buildTarget = Target;
    // The target's insert triggers set A and B: only the key is checked.
    c.rows = {{"T", {{"ID", "1"}}}, {"T", {{"ID", "2"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace triggers_changed
} // namespace vtest
