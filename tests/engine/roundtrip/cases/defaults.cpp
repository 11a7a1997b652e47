// Column defaults added, changed and dropped, a literal and a context variable; stored values stay.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace defaults {

using namespace build;

// The master's side of each default change: ADDED_DEF gets 7, CHANGED_DEF moves from 'old' to
// 'new', DROPPED_DEF loses the target's 1, and TS_DEF gains a context variable instead of a
// literal.
void Master(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Default(Integer(t, "ADDED_DEF"), "7");
    Default(VarCharUtf8(t, "CHANGED_DEF", 10), "'new'");
    Integer(t, "DROPPED_DEF");
    Default(Column(t, "TS_DEF", kTimeStamp, 8), "CURRENT_TIMESTAMP");
}

// Same columns, types and order as the master, so the defaults are the only differences the
// comparison can find.
void Target(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Integer(t, "ADDED_DEF");
    Default(VarCharUtf8(t, "CHANGED_DEF", 10), "'old'");
    Default(Integer(t, "DROPPED_DEF"), "1");
    Column(t, "TS_DEF", kTimeStamp, 8);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "defaults";
    c.buildMaster = Master;
    c.buildTarget = Target;
    // Row 1 stores the target's old default values ('old' and 1) and row 2 stores explicit values
    // and NULLs. Defaults apply only when a row is inserted, so all of these must come back
    // unchanged.
    c.rows = {
        {"T", {{"ID", "1"}, {"ADDED_DEF", "NULL"}, {"CHANGED_DEF", "'old'"}, {"DROPPED_DEF", "1"}, {"TS_DEF", "NULL"}}},
        {"T",
         {{"ID", "2"},
          {"ADDED_DEF", "3"},
          {"CHANGED_DEF", "NULL"},
          {"DROPPED_DEF", "NULL"},
          {"TS_DEF", "'2021-03-04 05:06:07'"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace defaults
} // namespace vtest
