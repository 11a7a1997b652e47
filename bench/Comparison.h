// The comparison rig of the engine benchmarks: a tool over two InterBase dialect 3 structures, and numbered names.
#pragma once

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"

namespace vbench {

// Prefix and N written with five digits, so that names sort in number order.
inline std::string Numbered(const char* Prefix, int N) {
    std::string digits = std::to_string(N);
    return Prefix + std::string(5 - digits.size(), '0') + digits;
}

// A comparison tool over two structures of an InterBase dialect 3 database pair, comparing every kind for
// Firebird 3.
struct Comparison {
    varenta::TDBStructure master{nullptr};
    varenta::TDBStructure target{nullptr};
    varenta::TVarenta tool{nullptr};

    Comparison() {
        tool.SetDBStructureMaster(&master);
        tool.SetDBStructureTarget(&target);
        tool.DatabaseType = varenta::dbInterBase;
        tool.IBServerOptions().SetSQLServerVersion(varenta::st_FireBird_3x);
        for (varenta::TObjs* objs : {&M(), &T()}) objs->SqlDialect = 3;
        T().DatabaseName = "/d/t.fdb";
    }
    ~Comparison() {
        tool.SetDBStructureMaster(nullptr);
        tool.SetDBStructureTarget(nullptr);
    }
    Comparison(const Comparison&) = delete;
    Comparison& operator=(const Comparison&) = delete;
    varenta::TObjs& M() { return *dynamic_cast<varenta::TObjs*>(master.Obj()); }
    varenta::TObjs& T() { return *dynamic_cast<varenta::TObjs*>(target.Obj()); }
};

// Compares structures that Fill makes afresh for every iteration, as a run marks what it handled; answers the
// statement count of the last run. Only the comparison is timed.
template <class Fill> plat::Integer CompareFresh(benchmark::State& state, Fill&& fill) {
    plat::Integer statements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto cmp = std::make_unique<Comparison>();
        fill(*cmp);
        state.ResumeTiming();
        cmp->tool.CompareDatabases();
        state.PauseTiming();
        statements = cmp->tool.SQLExec()->StatementsCount();
        cmp.reset();
        state.ResumeTiming();
    }
    return statements;
}

} // namespace vbench
