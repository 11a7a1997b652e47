// Names holding a double quote, and texts holding runs of apostrophes: each name is written with its quote doubled
// once, each description and message keeps its runs, and the rows stay.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace quotes_in_names {

using namespace build;

// A description as the server stores it: runs of apostrophes are the text's own.
template <class T> T* Stored(T* obj, const std::string& description) {
    obj->Description = description;
    return obj;
}

varenta::TTblData* BaseTable(varenta::TObjs& m) {
    varenta::TTblData* t = Table(m, "Q\"T");
    NotNull(Integer(t, "ID"));
    Key(m, varenta::ckPrimaryKey, "Q\"T", "PK\"Q", {"ID"});
    return t;
}

void Master(varenta::TObjs& m) {
    varenta::TTblData* t = Stored(BaseTable(m), "runs: '' and '");
    Stored(VarCharUtf8(t, "C\"1", 10), "col''s");
    Index(m, "IX\"C", "Q\"T", {"C\"1"});
    View(m, "V\"W", "SELECT ID, \"C\"\"1\" FROM \"Q\"\"T\"", {"ID", "C\"1"});
    Stored(Exception(m, "E\"X", "it''s \"quoted\""), "'''");
}

void Target(varenta::TObjs& m) {
    Integer(BaseTable(m), "OLD\"C");
    Exception(m, "E\"X", "old");
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "quotes_in_names";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"Q\"T", {{"ID", "1"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace quotes_in_names
} // namespace vtest
