// EXECUTE on a procedure held by a trigger, by another procedure and by a user, while the granted procedure's
// body changes: the grants stay or come back, and the procedure may still insert into the table it was granted.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace execute_grants {

using namespace build;
using varenta::gpExecute;
using varenta::gpInsert;

void Build(varenta::TObjs& m, const std::string& logged) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "A");
    Integer(Table(m, "TLOG"), "A");
    IntegerParam(Procedure(m, "P_LOG", Block("INSERT INTO TLOG (A) VALUES (" + logged + ");")), "X");
    IntegerParam(Procedure(m, "P_CALLER", Block("EXECUTE PROCEDURE P_LOG :X;")), "X");
    Trigger(m, "TR", "T", 2, 0, "AS" + Block("EXECUTE PROCEDURE P_LOG NEW.ID;"));
    Grant(m, gpInsert, "TLOG", "P_LOG", varenta::gtProcedure);
    Grant(m, gpExecute, "P_LOG", "TR", varenta::gtTrigger, 0, varenta::gtProcedure);
    Grant(m, gpExecute, "P_LOG", "P_CALLER", varenta::gtProcedure, 0, varenta::gtProcedure);
    Grant(m, gpExecute, "P_LOG", "U1", varenta::gtUser, 0, varenta::gtProcedure);
}

void Master(varenta::TObjs& m) {
    Build(m, ":X + 1");
}

void Target(varenta::TObjs& m) {
    Build(m, ":X");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "execute_grants";
    c.buildMaster = Master;
    c.buildTarget = Target;
    // The insert trigger logs into TLOG: only T gets rows.
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}}}, {"T", {{"ID", "2"}, {"A", "NULL"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace execute_grants
} // namespace vtest
