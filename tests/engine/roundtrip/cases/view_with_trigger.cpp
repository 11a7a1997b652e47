// Triggers on views: a changed view whose trigger does not use it (the server keeps no dependency between the
// two, and drops the trigger with the view) gets the trigger back with its body; a trigger on an unchanged view
// gets its new body.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace view_with_trigger {

using namespace build;

void Common(varenta::TObjs& m, const std::string& select, const std::string& insert) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    View(m, "V", select, {"ID", "A"});
    View(m, "W", "SELECT ID FROM T", {"ID"});
    Trigger(m, "TR", "V", 1, 0, "AS\nBEGIN\n  INSERT INTO T (ID, A) VALUES (99, 0);\nEND");
    Trigger(m, "TRW", "W", 1, 0, "AS\nBEGIN\n  " + insert + "\nEND");
}

void Master(varenta::TObjs& m) {
    Common(m, "SELECT ID, A FROM T WHERE A > 0", "INSERT INTO T (ID, A) VALUES (NEW.ID, 1);");
}

void Target(varenta::TObjs& m) {
    Common(m, "SELECT ID, A FROM T", "INSERT INTO T (ID) VALUES (NEW.ID);");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "view_with_trigger";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace view_with_trigger
} // namespace vtest
