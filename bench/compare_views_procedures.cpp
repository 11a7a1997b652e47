// Speed of the comparison run over views, stored procedures and triggers: a large schema whose every body
// changed, and a long chain of views whose first view changed. Part of the compare_code_objects program.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/Comparison.h"
#include "engine/compare/Varenta.h"
#include "engine/model/DbObj.h"
#include "engine/model/FldData.h"
#include "engine/model/GntData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/ViwData.h"
#include "engine/script/SQLExec.h"

using namespace varenta;
using vbench::Comparison;
using vbench::Numbered;

namespace {

constexpr int Tables = 1'000;
constexpr int Procedures = 5'000;
constexpr int Triggers = 5'000;
constexpr int Views = 2'000;
constexpr int ChainLength = 2'000;

template <class T> T* Put(plat::TStringList& List, std::unique_ptr<T> Obj) {
    T* raw = Obj.get();
    List.AddObject(raw->ObjName, raw);
    Obj.release();
    return raw;
}

// Tables with triggers, views over the tables with a grant on each, and procedures that read the views. Version
// tells the two sides' bodies apart, so that every body differs.
void FillSchema(TObjs& Objs, const std::string& Version) {
    for (int t = 0; t < Tables; ++t) {
        auto tbl = std::make_unique<TTblData>(&Objs);
        tbl->ObjName = Numbered("TABLE_", t);
        for (const char* name : {"ID", "A"}) {
            TFldData* fld = tbl->AddField(name);
            fld->FieldType = ftcInteger;
            fld->FieldSize = 4;
        }
        Put(Objs.Tbl, std::move(tbl));
    }
    for (int r = 0; r < Triggers; ++r) {
        auto trg = std::make_unique<TTrgData>(&Objs);
        trg->ObjName = Numbered("TRG_", r);
        trg->RelationName = Numbered("TABLE_", r % Tables);
        trg->TriggerType = 1;
        trg->Body = "AS\r\nBEGIN\r\n  NEW.A = " + Version + ";\r\nEND";
        AddDependencyOnce(Put(Objs.Trg, std::move(trg)), Objs.FindTable(Numbered("TABLE_", r % Tables)));
    }
    for (int v = 0; v < Views; ++v) {
        auto viw = std::make_unique<TViwData>(&Objs);
        viw->ObjName = Numbered("VIEW_", v);
        viw->SelectText = "SELECT ID, A FROM " + Numbered("TABLE_", v % Tables) + " WHERE A > " + Version;
        TViwData* view = Put(Objs.Viw, std::move(viw));
        AddDependencyOnce(view, Objs.FindTable(Numbered("TABLE_", v % Tables)));
        auto gnt = std::make_unique<TGntData>(&Objs);
        gnt->ObjName = "GRANT SELECT ON " + view->ObjName + " TO PUBLIC";
        gnt->ObjectName = view->ObjName;
        gnt->ObjectType = 0;
        gnt->Grantee = "PUBLIC";
        gnt->GranteeType = gtUser;
        gnt->Privileges = gpSelect;
        Put(Objs.Gnt, std::move(gnt));
    }
    for (int p = 0; p < Procedures; ++p) {
        auto prc = std::make_unique<TPrcData>(&Objs);
        prc->ObjName = Numbered("PROC_", p);
        const std::string view = Numbered("VIEW_", p % Views);
        prc->Body = "\r\nBEGIN\r\n  SELECT COUNT(*) FROM " + view + " WHERE A > " + Version + " INTO :N;\r\nEND";
        TFldData* out = prc->AddOutParam("N");
        out->FieldType = ftcInteger;
        out->FieldSize = 4;
        AddDependencyOnce(Put(Objs.Prc, std::move(prc)), Objs.FindView(view));
    }
}

// Views V1 .. Vn, each selecting from the previous; the names sort out of chain order (V10 before V2).
void FillChain(TObjs& Objs, const std::string& First) {
    TViwData* previous = nullptr;
    for (int i = 1; i <= ChainLength; ++i) {
        auto viw = std::make_unique<TViwData>(&Objs);
        viw->ObjName = "V" + std::to_string(i);
        viw->SelectText = previous ? "SELECT A FROM " + previous->ObjName : First;
        TViwData* view = Put(Objs.Viw, std::move(viw));
        if (previous) AddDependencyOnce(view, previous);
        previous = view;
    }
}

// Runs the comparison on fresh structures each iteration and checks it wrote at least AtLeast statements.
template <class Fill> void CompareAtLeast(benchmark::State& state, Fill&& fill, plat::Integer AtLeast) {
    const plat::Integer statements = vbench::CompareFresh(state, fill);
    if (statements < AtLeast) state.SkipWithError("the run wrote too little");
    state.counters["statements"] = statements;
}

// Target: under 2 s. Each view dropped asks for its triggers and grants: that must not walk the lists.
void BM_CompareEveryBodyChanged(benchmark::State& state) {
    CompareAtLeast(
        state,
        [](Comparison& cmp) {
            FillSchema(cmp.M(), "1");
            FillSchema(cmp.T(), "2");
        },
        Procedures + Triggers + 2 * Views);
}
BENCHMARK(BM_CompareEveryBodyChanged)->Unit(benchmark::kMillisecond)->Iterations(3);

// Target: under 1 s, and no call depth of the chain's length.
void BM_CompareViewChainFirstChanged(benchmark::State& state) {
    CompareAtLeast(
        state,
        [](Comparison& cmp) {
            FillChain(cmp.M(), "SELECT 1 AS A FROM RDB$DATABASE");
            FillChain(cmp.T(), "SELECT 2 AS A FROM RDB$DATABASE");
        },
        2 * ChainLength);
}
BENCHMARK(BM_CompareViewChainFirstChanged)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
