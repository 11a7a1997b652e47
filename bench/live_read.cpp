// The live reader: full reads of generated databases (LiveSchema.h) of 1,000 and 5,000 tables, isql-fb -x on
// the 1,000-table file, and step 16's dependency passes in memory: foreign keys to keys, index segments to
// fields, domains to the tables and views that use them, over 5,000 tables of 10 fields, 10,000 constraints and
// 1,000 domains.
// Targets: a full read under 1 s at 1,000 tables and under 5 s at 5,000, time(5,000)/time(1,000) <= 6 (counter
// over_1000), at most 0.3 x isql-fb -x on the same file (counter read_over_isql); the passes under 0.2 s at
// 5,000. The databases are built once per run, before the first case that needs them (minutes at 5,000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/LiveSchema.h"
#include "dataaccess/core/connection/Database.h"
#include "engine/compare/Varenta.h"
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

std::string LiveDatabase(int Tables) {
    return vbench::LiveSchemaDatabase("live-" + std::to_string(Tables) + ".fdb", Tables);
}

// Mean seconds of a full read per table count, for the ratios of one run.
std::map<int, double>& ReadSeconds() {
    static std::map<int, double> seconds;
    return seconds;
}

// A full read as the host makes it: a structure of a tool with all sixteen kinds, a database not yet connected.
void BM_FullRead(benchmark::State& State) {
    const int tables = static_cast<int>(State.range(0));
    const std::string path = LiveDatabase(tables);
    // The first attach of a process loads the engine (dac_connect measures that): not part of a read.
    {
        TDACDatabase warm(nullptr);
        warm.SetDBName(path);
        warm.DBParams().Add("user_name=SYSDBA");
        warm.Open();
        warm.Close();
    }
    double total = 0;
    for (auto _ : State) {
        TVarenta tool(nullptr);
        TDBStructure structure(nullptr);
        tool.SetDBStructureMaster(&structure);
        TDACDatabase database(nullptr);
        database.SetDBName(path);
        database.DBParams().Add("user_name=SYSDBA");
        database.SetSQLDialect(3);
        TIBDBExtract reader(nullptr);
        std::string error;
        reader.OnErrorMessage =
            TErrorMessageEvent::Function([&error](plat::TObject*, const std::string& Text) { error = Text; });
        reader.SetDBStructure(&structure);
        reader.SetDatabase(&database);
        // VARENTA_BENCH_STEPS=1 prints each log line with the seconds since the read began: where a read goes.
        const auto begin = std::chrono::steady_clock::now();
        if (std::getenv("VARENTA_BENCH_STEPS"))
            reader.OnLogNextLine = TLogNextLineEvent::Function([begin](plat::TObject*, const std::string& Text) {
                const std::chrono::duration<double> since = std::chrono::steady_clock::now() - begin;
                std::fprintf(stderr, "%8.3f %s\n", since.count(), Text.c_str());
            });
        const auto start = std::chrono::steady_clock::now();
        const bool read = reader.ExtractDatabase();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        State.SetIterationTime(seconds);
        total += seconds;
        const auto& objs = *static_cast<TObjs*>(structure.Obj());
        if (!read || objs.Tbl.Count() != tables || objs.Ctr.Count() != 2 * tables - 1) {
            State.SkipWithError(("read failed: " + error).c_str());
            return;
        }
    }
    const double mean = total / static_cast<double>(State.iterations());
    ReadSeconds()[tables] = mean;
    const auto base = ReadSeconds().find(1000);
    if (tables != 1000 && base != ReadSeconds().end()) State.counters["over_1000"] = mean / base->second;
}
BENCHMARK(BM_FullRead)->Arg(1000)->Arg(5000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// isql-fb -x on the same file, a child process of its own.
void BM_IsqlExtract(benchmark::State& State) {
    const int tables = static_cast<int>(State.range(0));
    const std::string path = LiveDatabase(tables);
    double seconds = 0;
    for (auto _ : State) {
        const auto start = std::chrono::steady_clock::now();
        const vtest::ProcessResult r =
            vtest::RunProcess({"isql-fb", "-x", "-user", "SYSDBA", path}, "", std::chrono::minutes(30));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        State.SetIterationTime(seconds);
        if (r.exitCode != 0 || r.out.find("CREATE TABLE T_" + std::to_string(tables - 1) + " ") == std::string::npos) {
            State.SkipWithError(("isql-fb -x failed: " + r.err).c_str());
            return;
        }
    }
    const auto read = ReadSeconds().find(tables);
    if (read != ReadSeconds().end()) State.counters["read_over_isql"] = read->second / seconds;
}
BENCHMARK(BM_IsqlExtract)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
