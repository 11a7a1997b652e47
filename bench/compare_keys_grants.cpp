// Speed of the comparison run over constraints, grants and indices: equal structures whose constraints and grants
// pair by their long definition texts, primary keys that change under many foreign keys, and indices of which
// half changed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/Comparison.h"
#include "engine/compare/Varenta.h"
#include "engine/model/CtrData.h"
#include "engine/model/GntData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"

using namespace varenta;
using vbench::CompareFresh;
using vbench::Comparison;
using vbench::Numbered;

namespace {

// Added as a reader adds it: under its dialect-1 text.
TCtrData* AddConstraint(TObjs& Objs, plat::Byte Kind, const std::string& Table, const std::string& Name, int Fields,
                        const std::string& RefTable = {}) {
    auto ctr = std::make_unique<TCtrData>(&Objs);
    ctr->Kind = Kind;
    ctr->TableName = Table;
    ctr->ObjName = ctr->ConstraintName = Name;
    for (int f = 0; f < Fields; ++f) ctr->KeyFields.Add(Numbered("CUSTOMER_ACCOUNT_REFERENCE_", f));
    if (Kind == ckCheck)
        ctr->CheckText = "(CUSTOMER_ACCOUNT_REFERENCE_00000 > 0 AND CUSTOMER_ACCOUNT_REFERENCE_00001 "
                         "< CUSTOMER_ACCOUNT_REFERENCE_00002)";
    ctr->RefTableName = RefTable;
    if (!RefTable.empty())
        for (int f = 0; f < Fields; ++f) ctr->RefFields.Add(Numbered("CUSTOMER_ACCOUNT_REFERENCE_", f));
    TCtrData* raw = ctr.get();
    Objs.Ctr.AddObject(raw->GetDefinitionDialect1(), ctr.release());
    return raw;
}

// Tables with a primary key, a unique key, a foreign key and a check each: 5,000 give 20,000 constraints.
void FillConstraints(TObjs& Objs, int Tables) {
    for (int t = 0; t < Tables; ++t) {
        const std::string table = Numbered("CUSTOMER_ORDER_LINE_TABLE_", t);
        AddConstraint(Objs, ckPrimaryKey, table, Numbered("PK_CUSTOMER_ORDER_LINE_", t), 3);
        AddConstraint(Objs, ckUnique, table, Numbered("UQ_CUSTOMER_ORDER_LINE_", t), 2);
        AddConstraint(Objs, ckForeignKey, table, Numbered("FK_CUSTOMER_ORDER_LINE_", t), 3,
                      Numbered("CUSTOMER_ORDER_LINE_TABLE_", (t + 1) % Tables));
        AddConstraint(Objs, ckCheck, table, Numbered("CK_CUSTOMER_ORDER_LINE_", t), 0);
    }
}

// Tables with privileges to ten users each: 5,000 give 50,000 grants.
void FillGrants(TObjs& Objs, int Tables) {
    for (int t = 0; t < Tables; ++t)
        for (int u = 0; u < 10; ++u) {
            auto gnt = std::make_unique<TGntData>(&Objs);
            gnt->ObjectName = Numbered("CUSTOMER_ORDER_LINE_TABLE_", t);
            gnt->ObjectType = 0;
            gnt->Privileges = u % 2 ? (gpSelect | gpUpdate) : (gpDelete | gpInsert | gpSelect | gpReferences);
            gnt->Grantee = Numbered("APPLICATION_USER_", u);
            gnt->GranteeType = gtUser;
            gnt->GrantOption = u % 3 == 0;
            const std::string key = gnt->GetDefinitionDialect1();
            Objs.Gnt.AddObject(key, gnt.release());
        }
}

// Target: under 1 s at 5,000 tables; the smaller size shows that the cost grows about linearly.
void BM_CompareEqualConstraintsAndGrants(benchmark::State& state) {
    const int tables = static_cast<int>(state.range(0));
    Comparison cmp;
    FillConstraints(cmp.M(), tables);
    FillConstraints(cmp.T(), tables);
    FillGrants(cmp.M(), tables);
    FillGrants(cmp.T(), tables);
    for (auto _ : state) {
        cmp.tool.CompareDatabases();
        benchmark::ClobberMemory();
    }
    if (cmp.tool.SQLExec()->IsUpdateScript) state.SkipWithError("equal structures wrote an update");
    state.counters["statements"] = cmp.tool.SQLExec()->StatementsCount();
}
BENCHMARK(BM_CompareEqualConstraintsAndGrants)->Arg(2'500)->Arg(5'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Primary keys renamed in the master, each referenced by ten unchanged foreign keys that must be dropped and
// created again. Target: under 1 s for 2,000 keys; a run marks what it dropped, so every iteration starts afresh.
void FillReferencedKeys(TObjs& Objs, int Keys, const char* KeyPrefix, bool Dependencies) {
    for (int p = 0; p < Keys; ++p) {
        const std::string parent = Numbered("CUSTOMER_ORDER_PARENT_", p);
        TCtrData* pk = AddConstraint(Objs, ckPrimaryKey, parent, Numbered(KeyPrefix, p), 2);
        for (int c = 0; c < 10; ++c) {
            const std::string child = Numbered("CUSTOMER_ORDER_CHILD_", p * 10 + c);
            TCtrData* fk =
                AddConstraint(Objs, ckForeignKey, child, Numbered("FK_CUSTOMER_ORDER_", p * 10 + c), 2, parent);
            if (Dependencies) AddDependencyOnce(fk, pk);
        }
    }
}

void BM_CompareChangedPrimaryKeys(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    const plat::Integer statements = CompareFresh(state, [&](Comparison& cmp) {
        FillReferencedKeys(cmp.M(), keys, "PK_NEW_PARENT_", false);
        FillReferencedKeys(cmp.T(), keys, "PK_OLD_PARENT_", true);
    });
    // Per key: a CONNECT, ten foreign-key drops, its drop, its create, and ten foreign-key creates.
    if (statements < keys * 24) state.SkipWithError("keys were not dropped and created");
    state.counters["statements"] = statements;
}
BENCHMARK(BM_CompareChangedPrimaryKeys)->Arg(1'000)->Arg(2'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Tables with ten indices each; every second index has another segment list in the master.
void FillIndices(TObjs& Objs, int Tables, bool Changed) {
    for (int t = 0; t < Tables; ++t)
        for (int i = 0; i < 10; ++i) {
            auto idx = std::make_unique<TIdxData>(&Objs);
            idx->ObjName = Numbered("IX_CUSTOMER_ORDER_", t * 10 + i);
            idx->TableName = Numbered("CUSTOMER_ORDER_LINE_TABLE_", t);
            idx->AddSegment(Numbered("CUSTOMER_ACCOUNT_REFERENCE_", i));
            if (Changed && i % 2) idx->AddSegment("LAST_CHANGED_AT");
            Objs.Idx.AddObject(idx->ObjName, idx.get());
            idx.release();
        }
}

// Target: under 0.5 s for 1,000 tables.
void BM_CompareHalfChangedIndices(benchmark::State& state) {
    const int tables = static_cast<int>(state.range(0));
    const plat::Integer statements = CompareFresh(state, [&](Comparison& cmp) {
        FillIndices(cmp.M(), tables, true);
        FillIndices(cmp.T(), tables, false);
    });
    // Per changed index: a CONNECT, the drop and the create.
    if (statements < tables * 5 * 3) state.SkipWithError("indices were not re-created");
    state.counters["statements"] = statements;
}
BENCHMARK(BM_CompareHalfChangedIndices)->Arg(500)->Arg(1'000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
