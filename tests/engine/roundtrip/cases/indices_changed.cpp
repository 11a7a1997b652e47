// Indices only in the master (unique, descending, expression, inactive, described), only in the target, with
// changed segments, differing only in activity, and one on a column the master drops.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace indices_changed {

using namespace build;

// Only the master has the IX_NEW_ indices: unique with a description holding an apostrophe,
// descending, on the expression UPPER(A), and inactive with a description. All of them must be
// created.
void Master(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    VarCharUtf8(t, "A", 20);
    Integer(t, "B");
    Integer(t, "C");
    Index(m, "IX_NEW_UQ", "T", {"A", "B"}, true)->SetDescription("new, it's unique");
    Index(m, "IX_NEW_DESC", "T", {"B"}, false, true);
    ExpressionIndex(m, "IX_NEW_EXPR", "T", "(UPPER(A))");
    varenta::TIdxData* off = Index(m, "IX_NEW_OFF", "T", {"C"});
    off->Active = false;
    off->SetDescription("switched off");
    // IX_SEGS gains segment C over the target's A alone. IX_ACT is active here and inactive in the
    // target, IX_DEACT the other way round. IX_XA loses X, its first segment.
    Index(m, "IX_SEGS", "T", {"A", "C"});
    Index(m, "IX_ACT", "T", {"B"});
    Index(m, "IX_DEACT", "T", {"C"})->Active = false;
    Index(m, "IX_XA", "T", {"A"});
}

// Column X exists only here, so IX_X and IX_XA both rest on a column the master drops. IX_OLD
// exists only here and must go.
void Target(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    VarCharUtf8(t, "A", 20);
    Integer(t, "B");
    Integer(t, "C");
    Integer(t, "X");
    Index(m, "IX_OLD", "T", {"B"})->SetDescription("goes");
    Index(m, "IX_SEGS", "T", {"A"});
    Index(m, "IX_ACT", "T", {"B"})->Active = false;
    Index(m, "IX_DEACT", "T", {"C"});
    Index(m, "IX_X", "T", {"X"});
    Index(m, "IX_XA", "T", {"X", "A"});
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "indices_changed";
    c.buildMaster = Master;
    c.buildTarget = Target;
    // B repeats in rows 1 and 2, but the (A, B) pairs stay distinct, so the unique IX_NEW_UQ can
    // be built. Row 3 leaves A and B null.
    c.rows = {
        {"T", {{"ID", "1"}, {"A", "'one'"}, {"B", "1"}, {"C", "10"}, {"X", "5"}}},
        {"T", {{"ID", "2"}, {"A", "'two'"}, {"B", "1"}, {"C", "NULL"}, {"X", "NULL"}}},
        {"T", {{"ID", "3"}, {"A", "NULL"}, {"B", "NULL"}, {"C", "30"}, {"X", "7"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace indices_changed
} // namespace vtest
