// Speed of the engine over code objects: the creation script of a structure of 10,000 objects (domains, external
// functions, tables, views each using the one before, procedures and triggers).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/Comparison.h"
#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DbObj.h"
#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"

using namespace varenta;
using vbench::Numbered;

namespace {

// Creates a K for Objs and names it. The list then takes ownership through release(), and the raw
// pointer is returned so the caller can keep setting up the object.
template <class K> K* Add(plat::TStringList& List, TObjs& Objs, const std::string& Name) {
    auto obj = std::make_unique<K>(&Objs);
    obj->ObjName = Name;
    K* raw = obj.get();
    List.AddObject(Name, obj.release());
    return raw;
}

// 10,000 objects: 2,000 domains, 1,000 external functions, 2,000 tables of ten columns (half typed by a domain),
// 2,000 views each using the previous one and its table, 2,000 procedures and 1,000 triggers, a fifth described.
void FillCodeObjects(TObjs& Objs) {
    for (int i = 0; i < 2'000; ++i) {
        TDmnData* d = Add<TDmnData>(Objs.Dmn, Objs, Numbered("DOMAIN_", i));
        d->FieldData->FieldType = ftcVarChar;
        // Length and FieldSize get the same value, from 20 to 69 as i % 50 cycles.
        d->FieldData->Length = d->FieldData->FieldSize = 20 + i % 50;
        d->FieldData->DefaultValue = "'x'";
        d->FieldData->Check = "(VALUE > '')";
        // Only every fifth object (i = 0, 5, 10, ...) gets a description.
        if (i % 5 == 0) d->SetDescription("domain " + std::to_string(i));
    }
    for (int i = 0; i < 1'000; ++i) {
        TUdfData* f = Add<TUdfData>(Objs.Udf, Objs, Numbered("FUNC_", i));
        f->AddArgument({})->FieldType = ftcDoublePrecision;
        f->Result->FieldType = ftcDoublePrecision;
        f->Result->ByValue = true;
        f->EntryPoint = "IB_UDF_abs";
        f->ModuleName = "ib_udf";
    }
    // Holds the view made in the previous pass, so the first view depends only on its table.
    TViwData* previous = nullptr;
    for (int i = 0; i < 2'000; ++i) {
        TTblData* t = Add<TTblData>(Objs.Tbl, Objs, Numbered("TABLE_", i));
        if (i % 5 == 0) t->SetDescription("table " + std::to_string(i));
        for (int c = 0; c < 10; ++c) {
            TFldData* f = t->AddField(Numbered("COLUMN_", c));
            f->Position = c;
            if (c % 2 == 0) {
                f->FieldType = ftcInteger;
            } else {
                f->FieldType = ftcDomain;
                // The modulo keeps every reference within the 2,000 domains; for example, table
                // 1,999 column 3 uses domain 2. All domains already exist, so IndexOf finds each
                // one.
                f->DomainName = Numbered("DOMAIN_", (i + c) % 2'000);
                f->DomainIndex = Objs.Dmn.IndexOf(f->DomainName);
            }
        }
        // Views are numbered in reverse: table 1 makes view 1,998, which depends on view 1,999,
        // made for table 0.
        TViwData* v = Add<TViwData>(Objs.Viw, Objs, Numbered("VIEW_", 1'999 - i));
        v->SelectText = "SELECT COLUMN_00000 FROM " + t->ObjName;
        AddDependencyOnce(v, t, "COLUMN_00000");
        if (previous) AddDependencyOnce(v, previous);
        previous = v;

        TPrcData* p = Add<TPrcData>(Objs.Prc, Objs, Numbered("PROC_", i));
        p->Body = "\r\nBEGIN\r\n  SUSPEND;\r\nEND";
        p->AddInParam("A")->FieldType = ftcInteger;
        // Triggers exist only for even tables, giving 1,000 in all.
        if (i % 2 == 0) {
            TTrgData* trg = Add<TTrgData>(Objs.Trg, Objs, Numbered("TRIGGER_", i));
            trg->RelationName = t->ObjName;
            trg->TriggerType = 1;
            trg->Body = "\r\nAS\r\nBEGIN\r\n  NEW.COLUMN_00000 = 1;\r\nEND";
        }
    }
}

// All set-up happens before the loop, so each iteration times only a fresh ExtractMetadata over
// the same 10,000 objects.
void BM_CreationScript(benchmark::State& State) {
    TDBStructure structure(nullptr);
    TVarenta tool(nullptr);
    // The tool is attached to the structure here and detached again before the two locals are
    // destroyed.
    tool.SetDBStructureMaster(&structure);
    tool.DatabaseType = dbInterBase;
    tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
    auto& objs = dynamic_cast<TObjs&>(*structure.Obj());
    objs.SqlDialect = 3;
    objs.DbCharSet = "UTF8";
    FillCodeObjects(objs);
    for (auto _ : State) {
        objs.ExtractMetadata();
        benchmark::DoNotOptimize(objs.MetaData.Count());
    }
    // Records how many entries the last extraction produced.
    State.counters["entries"] = static_cast<double>(objs.MetaData.Count());
    tool.SetDBStructureMaster(nullptr);
}
BENCHMARK(BM_CreationScript)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
