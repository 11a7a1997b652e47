// Speed of the comparison run over large table structures: two equal structures, a master against an empty
// target with the script text written, and a target whose tables (with their triggers and indices) all go.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/Comparison.h"
#include "engine/compare/Varenta.h"
#include "engine/model/FldData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/script/SQLExec.h"
#include "platform/stringlist.h"

using namespace varenta;
using vbench::CompareFresh;
using vbench::Comparison;
using vbench::Numbered;

namespace {

constexpr int Tables = 5'000;
constexpr int Columns = 20;

// Tables of twenty columns of the common types, as a schema of that size holds them.
void FillTables(TObjs& Objs) {
    for (int t = 0; t < Tables; ++t) {
        auto tbl = std::make_unique<TTblData>(&Objs);
        tbl->ObjName = Numbered("TABLE_", t);
        for (int c = 0; c < Columns; ++c) {
            TFldData* fld = tbl->AddField(Numbered("COLUMN_", c));
            fld->Position = c;
            switch (c % 4) {
            case 0:
                fld->FieldType = ftcInteger;
                fld->FieldSize = 4;
                fld->Nullable = c != 0;
                break;
            case 1:
                fld->FieldType = ftcVarChar;
                fld->Length = fld->FieldSize = 40;
                break;
            case 2:
                fld->FieldType = ftcNumeric;
                fld->Precision = 15;
                fld->Scale = 2;
                fld->FieldSize = 8;
                fld->DefaultValue = "0";
                break;
            default:
                fld->FieldType = ftcTimeStamp;
                fld->FieldSize = 8;
                break;
            }
        }
        Objs.Tbl.AddObject(tbl->ObjName, tbl.get());
        tbl.release();
    }
}

// Two triggers and two indices on every table.
void FillTriggersAndIndices(TObjs& Objs) {
    for (int t = 0; t < Tables; ++t) {
        const std::string table = Numbered("TABLE_", t);
        for (int k = 0; k < 2; ++k) {
            auto trg = std::make_unique<TTrgData>(&Objs);
            trg->ObjName = Numbered(k ? "TRG_BU_" : "TRG_BI_", t);
            trg->RelationName = table;
            trg->Body = "AS BEGIN END";
            Objs.Trg.AddObject(trg->ObjName, trg.get());
            trg.release();

            auto idx = std::make_unique<TIdxData>(&Objs);
            idx->ObjName = Numbered(k ? "IDX_B_" : "IDX_A_", t);
            idx->TableName = table;
            idx->AddSegment(Numbered("COLUMN_", k + 1));
            Objs.Idx.AddObject(idx->ObjName, idx.get());
            idx.release();
        }
    }
}

// Target: under 1 s.
void BM_CompareEqualTables(benchmark::State& state) {
    Comparison cmp;
    FillTables(cmp.M());
    FillTables(cmp.T());
    for (auto _ : state) {
        cmp.tool.CompareDatabases();
        benchmark::ClobberMemory();
    }
    // Header, character-set nothing, final comment: an equal pair writes nothing of its own.
    state.counters["statements"] = cmp.tool.SQLExec()->StatementsCount();
}
BENCHMARK(BM_CompareEqualTables)->Unit(benchmark::kMillisecond)->Iterations(3);

// Target: under 2 s. A run marks what it created, so every iteration starts from fresh structures.
void BM_CompareAgainstEmptyTarget(benchmark::State& state) {
    const plat::Integer statements = CompareFresh(state, [](Comparison& cmp) { FillTables(cmp.M()); });
    if (statements < Tables) state.SkipWithError("tables were not created");
    state.counters["statements"] = statements;
}
BENCHMARK(BM_CompareAgainstEmptyTarget)->Unit(benchmark::kMillisecond)->Iterations(3);

// Target: under 0.5 s, the script text of the run above.
void BM_GetScriptOfCreatedTables(benchmark::State& state) {
    Comparison cmp;
    FillTables(cmp.M());
    cmp.tool.CompareDatabases();
    plat::Integer lines = 0;
    for (auto _ : state) {
        plat::TStringList out;
        cmp.tool.SQLExec()->GetScript(out, true);
        lines = out.Count();
        benchmark::ClobberMemory();
    }
    if (lines < Tables * Columns) state.SkipWithError("the script lost lines");
    state.counters["lines"] = lines;
}
BENCHMARK(BM_GetScriptOfCreatedTables)->Unit(benchmark::kMillisecond)->Iterations(3);

// Target: under 2 s. Each dropped table asks for its own triggers and indices: that must not walk the lists.
void BM_DropTargetOnlyTables(benchmark::State& state) {
    plat::Integer statements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto cmp = std::make_unique<Comparison>();
        FillTables(cmp->T());
        FillTriggersAndIndices(cmp->T());
        state.ResumeTiming();
        cmp->tool.CompareDatabases();
        state.PauseTiming();
        statements = cmp->tool.SQLExec()->StatementsCount();
        cmp.reset();
        state.ResumeTiming();
    }
    if (statements < Tables) state.SkipWithError("tables were not dropped");
    state.counters["statements"] = statements;
}
BENCHMARK(BM_DropTargetOnlyTables)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
