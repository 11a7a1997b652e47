// Descriptions of generators, roles and the database: given, changed, taken away and left alone, on objects both
// sides hold and on new ones, with apostrophes, double quotes and Cyrillic text.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace descriptions_generators_roles_database {

using namespace build;

// Descriptions as the server stores them: quotes single.
template <class T> T* Describe(T* obj, const std::string& text) {
    obj->Description = text;
    return obj;
}

void Master(varenta::TObjs& m) {
    m.DbDescription = "База 'данных' магазина";
    Describe(Generator(m, "G_CHANGED"), "it's the new one");
    Describe(Generator(m, "G_DESCRIBED"), "Счётчик заказов, \"№ 1\"");
    Generator(m, "G_UNDESCRIBED");
    Describe(Generator(m, "G_SAME"), "same");
    Describe(Generator(m, "G_NEW"), "new's");
    Describe(Role(m, "R_CHANGED"), "role's new text");
    Describe(Role(m, "R_DESCRIBED"), "Роль читателей");
    Role(m, "R_UNDESCRIBED");
    Describe(Role(m, "KEY"), "a new role named KEY");
    NotNull(Integer(Table(m, "T"), "ID"));
}

void Target(varenta::TObjs& m) {
    Describe(Generator(m, "G_CHANGED"), "old");
    Generator(m, "G_DESCRIBED");
    Describe(Generator(m, "G_UNDESCRIBED"), "taken away");
    Describe(Generator(m, "G_SAME"), "same");
    Describe(Role(m, "R_CHANGED"), "old");
    Role(m, "R_DESCRIBED");
    Describe(Role(m, "R_UNDESCRIBED"), "taken away");
    Describe(Role(m, "R_GONE"), "goes with its role");
    NotNull(Integer(Table(m, "T"), "ID"));
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "descriptions_generators_roles_database";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {{"T", {{"ID", "1"}}}};
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace descriptions_generators_roles_database
} // namespace vtest
