// Procedures added, dropped (one calling another, both dropped), with a changed body, and with changed parameters
// while another procedure calls them.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace procedures_changed {

using namespace build;

// Master side: P_BODY differs from the target only in its body, CALLEE gains parameter Y while
// CALLER passes both arguments, and P_ADD exists only here.
void Master(varenta::TObjs& m) {
    CodeTable(m);
    IntegerParam(Procedure(m, "P_BODY", Block("SELECT MAX(ID) FROM T INTO :N;\n  SUSPEND;")), "N", true);
    varenta::TPrcData* callee = Procedure(m, "CALLEE", Block("UPDATE T SET A = :X + :Y WHERE ID = 0;"));
    IntegerParam(callee, "X");
    IntegerParam(callee, "Y");
    Procedure(m, "CALLER", Block("EXECUTE PROCEDURE CALLEE 1, 2;"));
    varenta::TPrcData* added = Procedure(m, "P_ADD", Block("Y = X + 1;\n  SUSPEND;"));
    IntegerParam(added, "X");
    IntegerParam(added, "Y", true);
}

// P_DROP calls P_DROP2 and the master has neither, so both are dropped; P_DROP2 is built first
// here so that P_DROP's call names an existing procedure.
void Target(varenta::TObjs& m) {
    CodeTable(m);
    Procedure(m, "P_DROP2", Block("DELETE FROM T WHERE ID < 0;"));
    Procedure(m, "P_DROP", Block("EXECUTE PROCEDURE P_DROP2;"));
    IntegerParam(Procedure(m, "P_BODY", Block("SELECT COUNT(*) FROM T INTO :N;\n  SUSPEND;")), "N", true);
    IntegerParam(Procedure(m, "CALLEE", Block("UPDATE T SET A = :X WHERE ID = 0;")), "X");
    // The target's CALLER passes one argument, so CALLEE's parameter list changes while another
    // procedure calls it.
    Procedure(m, "CALLER", Block("EXECUTE PROCEDURE CALLEE 1;"));
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "procedures_changed";
    c.buildMaster = Master;
    c.buildTarget = Target;
    // Procedures write only rows with ID 0 or below, so this row's values come through unchanged.
    c.rows = {{"T", {{"ID", "1"}, {"A", "5"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace procedures_changed
} // namespace vtest
