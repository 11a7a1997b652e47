// Key columns change type under the foreign keys that reference them, the keys declared without a name as isql
// extracts them: a primary key and a unique key referenced from another table (one foreign key without a name,
// one named) and from their own table, a composite primary key, and a composite unique key referenced by its
// own table.
#include "tests/engine/roundtrip/Cases.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace keys_referenced_type_change {

using namespace build;
using varenta::ckPrimaryKey;
using varenta::ckUnique;

varenta::TFldData* BigInt(varenta::TTblData* table, const std::string& name) {
    return Column(table, name, kBigInt, 8);
}
varenta::TFldData* SmallInt(varenta::TTblData* table, const std::string& name) {
    return Column(table, name, kSmallInt, 2);
}

// The master widens every key column and the foreign-key columns with it.
void Build(varenta::TObjs& m, bool master) {
    auto id = master ? BigInt : Integer;
    const int code = master ? 20 : 10;
    varenta::TTblData* p = Table(m, "P");
    NotNull(id(p, "ID"));
    NotNull(VarCharUtf8(p, "CODE", code));
    id(p, "PARENT_ID");
    varenta::TTblData* c = Table(m, "C");
    NotNull(Integer(c, "ID"));
    id(c, "P_ID");
    VarCharUtf8(c, "P_CODE", code);
    varenta::TTblData* k = Table(m, "K");
    NotNull(Integer(k, "A"));
    NotNull(master ? Integer(k, "B") : SmallInt(k, "B"));
    varenta::TTblData* kc = Table(m, "KC");
    Integer(kc, "ID");
    Integer(kc, "KA");
    master ? Integer(kc, "KB") : SmallInt(kc, "KB");
    varenta::TTblData* u = Table(m, "U");
    NotNull(Integer(u, "ID"));
    NotNull(Integer(u, "X"));
    NotNull(id(u, "Y"));
    Integer(u, "UX");
    id(u, "UY");

    Key(m, ckPrimaryKey, "P", "INTEG_3", {"ID"});
    Key(m, ckUnique, "P", "INTEG_4", {"CODE"});
    ForeignKey(m, "P", "FK_P_PARENT", {"PARENT_ID"}, "P", {"ID"});
    Key(m, ckPrimaryKey, "C", "PK_C", {"ID"});
    ForeignKey(m, "C", "INTEG_6", {"P_ID"}, "P", {"ID"});
    ForeignKey(m, "C", "FK_C_CODE", {"P_CODE"}, "P", {"CODE"});
    Key(m, ckPrimaryKey, "K", "PK_K", {"A", "B"});
    ForeignKey(m, "KC", "INTEG_9", {"KA", "KB"}, "K", {"A", "B"});
    Key(m, ckUnique, "U", "INTEG_13", {"X", "Y"});
    ForeignKey(m, "U", "INTEG_14", {"UX", "UY"}, "U", {"X", "Y"});
}

void Master(varenta::TObjs& m) {
    Build(m, true);
}

void Target(varenta::TObjs& m) {
    Build(m, false);
}

RoundTripCase MakeCase() {
    RoundTripCase c;
    c.name = "keys_referenced_type_change";
    c.buildMaster = Master;
    c.buildTarget = Target;
    c.rows = {
        {"P", {{"ID", "1"}, {"CODE", "'A'"}, {"PARENT_ID", "NULL"}}},
        {"P", {{"ID", "2"}, {"CODE", "'B'"}, {"PARENT_ID", "1"}}},
        {"C", {{"ID", "1"}, {"P_ID", "1"}, {"P_CODE", "'A'"}}},
        {"C", {{"ID", "2"}, {"P_ID", "2"}, {"P_CODE", "'B'"}}},
        {"K", {{"A", "1"}, {"B", "1"}}},
        {"K", {{"A", "1"}, {"B", "2"}}},
        {"KC", {{"ID", "1"}, {"KA", "1"}, {"KB", "2"}}},
        {"U", {{"ID", "1"}, {"X", "1"}, {"Y", "1"}, {"UX", "NULL"}, {"UY", "NULL"}}},
        {"U", {{"ID", "2"}, {"X", "2"}, {"Y", "2"}, {"UX", "1"}, {"UY", "1"}}},
    };
    return c;
}

const RoundTripCaseRegistration registration{MakeCase()};

} // namespace keys_referenced_type_change
} // namespace vtest
