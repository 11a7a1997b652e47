// Triggers whose description alone changed, was added or was removed get the master's; a trigger whose body
// changed keeps its unchanged description, and one made again (moved to another table) gets it back.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace trigger_description_changed {

using namespace build;

std::string TriggerBlock(const std::string& statement) {
    return "AS" + Block(statement);
}

void Tables(varenta::TObjs& m) {
    for (const char* name : {"T", "U"}) {
        varenta::TTblData* t = Table(m, name);
        NotNull(Integer(t, "ID"));
        Integer(t, "A");
    }
}

void Master(varenta::TObjs& m) {
    Tables(m);
    Trigger(m, "TR_CHANGED", "T", 1, 0, TriggerBlock("NEW.A = 1;"))->SetDescription("it's \"new\"");
    Trigger(m, "TR_ADDED", "T", 1, 1, TriggerBlock("NEW.A = 2;"))->SetDescription("added");
    Trigger(m, "TR_REMOVED", "T", 1, 2, TriggerBlock("NEW.A = 3;"));
    Trigger(m, "TR_BODY", "T", 3, 0, TriggerBlock("NEW.A = 40;"))->SetDescription("kept");
    Trigger(m, "TR_MOVED", "U", 1, 0, TriggerBlock("NEW.A = 5;"))->SetDescription("moved");
}

void Target(varenta::TObjs& m) {
    Tables(m);
    Trigger(m, "TR_CHANGED", "T", 1, 0, TriggerBlock("NEW.A = 1;"))->SetDescription("old");
    Trigger(m, "TR_ADDED", "T", 1, 1, TriggerBlock("NEW.A = 2;"));
    Trigger(m, "TR_REMOVED", "T", 1, 2, TriggerBlock("NEW.A = 3;"))->SetDescription("to go");
    Trigger(m, "TR_BODY", "T", 3, 0, TriggerBlock("NEW.A = 4;"))->SetDescription("kept");
    Trigger(m, "TR_MOVED", "T", 1, 3, TriggerBlock("NEW.A = 5;"))->SetDescription("moved");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "trigger_description_changed";
    c.buildMaster = Master;
    c.buildTarget = Target;
    // The target's insert triggers set A: only the key is checked.
    c.rows = {{"T", {{"ID", "1"}}}, {"U", {{"ID", "2"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace trigger_description_changed
} // namespace vtest
