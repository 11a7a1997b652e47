// Exceptions added (described), changed (an apostrophe in the new message) and dropped; generators added and
// dropped, and one whose value alone differs, which is left alone.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace exceptions_generators {

using namespace build;

void Master(varenta::TObjs& m) {
    Exception(m, "E_NEW", "new one", "described");
    Exception(m, "E_MSG", "it's new");
    Exception(m, "E_SAME", "same");
    Generator(m, "G_NEW");
    Generator(m, "G_SAME")->Value = 100;
    NotNull(Integer(Table(m, "T"), "ID"));
}

void Target(varenta::TObjs& m) {
    Exception(m, "E_MSG", "old");
    Exception(m, "E_SAME", "same");
    Exception(m, "E_GONE", "bye");
    Generator(m, "G_SAME")->Value = 5;
    Generator(m, "G_GONE");
    NotNull(Integer(Table(m, "T"), "ID"));
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "exceptions_generators";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace exceptions_generators
} // namespace vtest
