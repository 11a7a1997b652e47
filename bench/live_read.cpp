// The live reader's dependency passes in memory: foreign keys to keys, index segments to fields, domains to the
// tables and views that use them, over 5,000 tables of 10 fields, 10,000 constraints and 1,000 domains. Each
// pass looks up through an index, so the time grows with the schema, not with its square.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/model/CtrData.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "engine/model/ViwData.h"
#include "live/IBDBExtract.h"

using namespace varenta;

namespace {

class PassReader : public TIBDBExtract {
public:
    PassReader() : TIBDBExtract(nullptr) {}
    void Passes(int Which = -1) {
        if (Which < 0 || Which == 0) LinkForeignKeys();
        if (Which < 0 || Which == 1) LinkIndexFields();
        if (Which < 0 || Which == 2) LinkDomains();
    }
};

std::string Name(const char* Prefix, int N) {
    return Prefix + std::to_string(N);
}

// A schema as a live read leaves it before step 16's passes.
void Fill(TObjs& Objs, int Tables) {
    const int domains = Tables / 5;
    for (int d = 0; d < domains; ++d) {
        auto* domain = new TDmnData(&Objs);
        domain->ObjName = Name("D_", d);
        Objs.AddObj(Objs.Dmn, domain->ObjName, domain);
    }
    for (int t = 0; t < Tables; ++t) {
        auto* table = new TTblData(&Objs);
        table->ObjName = Name("T_", t);
        Objs.AddObj(Objs.Tbl, table->ObjName, table);
        for (int f = 0; f < 10; ++f) {
            TFldData* field = table->AddField(Name("F_", f));
            if (f >= 2) {
                field->FieldType = ftcDomain;
                field->DomainName = Name("D_", (t * 8 + f) % domains);
            }
        }
        auto* pk = new TCtrData(&Objs);
        pk->Kind = ckPrimaryKey;
        pk->TableName = table->ObjName;
        pk->ObjName = pk->ConstraintName = Name("PK_", t);
        pk->KeyFields.Add("F_0");
        Objs.AddObj(Objs.Ctr, pk->GetDefinitionDialect1(), pk);
        if (t > 0) {
            auto* fk = new TCtrData(&Objs);
            fk->Kind = ckForeignKey;
            fk->TableName = table->ObjName;
            fk->ObjName = fk->ConstraintName = Name("FK_", t);
            fk->KeyFields.Add("F_1");
            fk->RefTableName = Name("T_", t - 1);
            fk->RefFields.Add("F_0");
            Objs.AddObj(Objs.Ctr, fk->GetDefinitionDialect1(), fk);
        }
        auto* index = new TIdxData(&Objs);
        index->ObjName = Name("IX_", t);
        index->TableName = table->ObjName;
        index->AddSegment("F_3");
        Objs.AddObj(Objs.Idx, index->ObjName, index);
        if (t % 5 == 0) {
            auto* view = new TViwData(&Objs);
            view->ObjName = Name("V_", t);
            Objs.AddObj(Objs.Viw, view->ObjName, view);
            AddDependencyOnce(view, table, "F_2");
        }
    }
}

void BM_DependencyPasses(benchmark::State& State) {
    const int tables = static_cast<int>(State.range(0));
    for (auto _ : State) {
        State.PauseTiming();
        auto structure = std::make_unique<TDBStructure>(nullptr);
        auto reader = std::make_unique<PassReader>();
        reader->SetDBStructure(structure.get());
        TObjs& objs = *static_cast<TObjs*>(structure->Obj());
        Fill(objs, tables);
        State.ResumeTiming();
        reader->Passes(static_cast<int>(State.range(1)));
        State.PauseTiming();
        reader.reset();
        structure.reset();
        State.ResumeTiming();
    }
    State.SetComplexityN(tables);
}
BENCHMARK(BM_DependencyPasses)->Args({1000, -1})->Args({5000, -1})->Unit(benchmark::kMillisecond);

} // namespace
