// Speed of the schema model at the sizes of large schemas: writing the script text of a long statement list,
// filling and searching a collection (also as the reader fills it: target time(40,000)/time(20,000) <= 2.3),
// storing a long description, and recording dependencies.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DbObj.h"
#include "engine/model/ExcData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"
#include "platform/stringlist.h"

using namespace varenta;

namespace {

// Distinct table names such as a schema holds, in random order.
std::vector<std::string> TableNames(std::size_t n) {
    std::vector<std::string> names;
    names.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::string digits = std::to_string(i);
        names.push_back("TABLE_" + std::string(8 - digits.size(), '0') + digits);
    }
    std::shuffle(names.begin(), names.end(), std::mt19937(20261212));
    return names;
}

// A statement list of an InterBase update script: in every ten statements seven one-line DDL statements, two
// four-line procedures (each run of them wrapped in SET TERM) and a comment; about three script lines a
// statement.
void FillStatements(TCustomSQLExec& list, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 10) {
        case 3:
        case 4:
            list.Add("CREATE PROCEDURE P" + n + "\r\nAS\r\nBEGIN\r\n  EXIT; END", stProcedure, "P" + n, dboProcedure,
                     odbCreate);
            break;
        case 9:
            list.Add("/* Create Table... */", stComment);
            break;
        default:
            list.Add("CREATE TABLE T" + n + " (ID INTEGER NOT NULL)", stStatement, "T" + n, dboTable, odbCreate);
            break;
        }
    }
}

void BM_GetScript(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    TVarenta tool(nullptr);
    tool.DatabaseType = dbInterBase;
    TCustomSQLExec* list = tool.EnsureSQLExec();
    FillStatements(*list, count);
    plat::TStringList probe;
    list->GetScript(probe, true);
    if (probe.Count() < count) state.SkipWithError("the script lost statements");
    for (auto _ : state) {
        plat::TStringList out;
        list->GetScript(out, true);
        benchmark::ClobberMemory();
    }
    state.counters["lines"] = probe.Count();
    state.SetComplexityN(count);
}
BENCHMARK(BM_GetScript)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Tables created and added in random name order by Add, then each found by its name in lower case; the
// collection frees them at the end of the iteration.
template <class AddTable> void CollectionAddThenFind(benchmark::State& state, AddTable&& Add) {
    const auto names = TableNames(static_cast<std::size_t>(state.range(0)));
    std::vector<std::string> lower = names;
    for (std::string& s : lower)
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    for (auto _ : state) {
        // Only the adds and finds are timed: making and freeing the tables is not the step measured.
        state.PauseTiming();
        auto objs = std::make_unique<TObjs>();
        std::vector<std::unique_ptr<TTblData>> tables;
        tables.reserve(names.size());
        for (const std::string& name : names) {
            tables.push_back(std::make_unique<TTblData>(objs.get()));
            tables.back()->ObjName = name;
        }
        state.ResumeTiming();
        for (std::unique_ptr<TTblData>& tbl : tables) Add(*objs, std::move(tbl));
        std::size_t found = 0;
        for (const std::string& name : lower) found += objs->FindTable(name) != nullptr;
        state.PauseTiming();
        objs.reset();
        state.ResumeTiming();
        if (found != names.size()) {
            state.SkipWithError("a table was not found");
            break;
        }
    }
    state.SetComplexityN(state.range(0));
}

// Straight into the sorted list; the caller keeps a refused table.
void BM_CollectionAddThenFind(benchmark::State& state) {
    CollectionAddThenFind(state, [](TObjs& objs, std::unique_ptr<TTblData> tbl) {
        const plat::Integer before = objs.Tbl.Count();
        objs.Tbl.AddObject(tbl->ObjName, tbl.get());
        if (objs.Tbl.Count() > before) tbl.release();
    });
}
BENCHMARK(BM_CollectionAddThenFind)->Arg(12'500)->Arg(25'000)->Arg(50'000)->Complexity()->Unit(benchmark::kMillisecond);

// As the script reader adds what it reads: through AddObj, which keeps a refused table. The sorted list grows
// quadratically with random name order; target: time(40,000)/time(20,000) <= 2.3.
void BM_CollectionAddObjThenFind(benchmark::State& state) {
    CollectionAddThenFind(state, [](TObjs& objs, std::unique_ptr<TTblData> tbl) {
        const std::string name = tbl->ObjName;
        objs.AddObj(objs.Tbl, name, tbl.release());
    });
}
BENCHMARK(BM_CollectionAddObjThenFind)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

// A 1 MB description with 100,000 pairs of single quotes, as a reader hands it over before unquoting.
void BM_SetDescription(benchmark::State& state) {
    std::string text;
    text.reserve(1'000'000);
    while (text.size() < 1'000'000) text += "it''s ok, ";
    text.resize(1'000'000);
    TExcData obj(nullptr);
    obj.SetDescription(text);
    if (obj.Description.size() != 900'000) state.SkipWithError("quote pairs not shrunk");
    for (auto _ : state) {
        obj.SetDescription(text);
        benchmark::DoNotOptimize(obj.Description.str().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SetDescription)->Unit(benchmark::kMillisecond);

// 200,000 dependency records over 10,000 procedures, random pairs with repeats (which AddDependencyOnce
// must recognise), as a reader records what every body uses.
void BM_AddDependencyOnce(benchmark::State& state) {
    constexpr int objects = 10'000;
    const int calls = static_cast<int>(state.range(0));
    std::mt19937 rng(4711);
    std::vector<std::pair<int, int>> pairs;
    pairs.reserve(static_cast<std::size_t>(calls));
    // A narrow spread of used objects per user makes repeats frequent.
    for (int i = 0; i < calls; ++i) {
        const int user = static_cast<int>(rng() % objects);
        pairs.emplace_back(user, static_cast<int>((user + 1 + rng() % 40) % objects));
    }
    std::size_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TObjs objs;
        std::vector<std::unique_ptr<TPrcData>> prcs;
        prcs.reserve(objects);
        for (int i = 0; i < objects; ++i) {
            prcs.push_back(std::make_unique<TPrcData>(&objs));
            prcs.back()->ObjName = "P" + std::to_string(i);
        }
        state.ResumeTiming();
        for (const auto& [user, used] : pairs) AddDependencyOnce(prcs[user].get(), prcs[used].get());
        state.PauseTiming();
        entries = 0;
        for (const auto& p : prcs) entries += static_cast<std::size_t>(p->UseOf.Count());
        prcs.clear();
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.SetComplexityN(calls);
}
BENCHMARK(BM_AddDependencyOnce)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
