// A generator the master lacks, used by the target's trigger and procedure; the master's trigger and procedure
// stopped using it: it is dropped after both are written again, and their new bodies stay.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace generator_no_longer_used {

using namespace build;

void Build(varenta::TObjs& m, const std::string& triggerStatement, const std::string& procedureStatement) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    Generator(m, "G_KEPT");
    Trigger(m, "TR_ID", "T", 1, 0, "AS" + Block(triggerStatement));
    IntegerParam(Procedure(m, "P_NEXT", Block(procedureStatement + "\n  SUSPEND;")), "N", true);
}

void Master(varenta::TObjs& m) {
    Build(m, "NEW.A = COALESCE(NEW.A, 0);", "N = GEN_ID(G_KEPT, 1);");
}

void Target(varenta::TObjs& m) {
    Build(m, "NEW.A = GEN_ID(G_OLD, 1);", "N = NEXT VALUE FOR G_OLD;");
    Generator(m, "G_OLD");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "generator_no_longer_used";
    c.buildMaster = Master;
    c.buildTarget = Target;
    // The target's insert trigger sets A: only the key is checked.
    c.rows = {{"T", {{"ID", "1"}}}, {"T", {{"ID", "2"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace generator_no_longer_used
} // namespace vtest
