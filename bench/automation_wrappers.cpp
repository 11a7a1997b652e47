// The control library's wrappers in process, over a structure of 10,000 tables. Targets: one Tbl snapshot < 5 ms;
// Tables(name) through the function table, the wrapper released, < 2 us; a property read through the function
// table < 0.2 us, through Invoke by DISPID < 2 us.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Wrappers.h"
#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "ktcom/ktcom.h"
#include "platform/text.h"

namespace {

constexpr int TableCount = 10000;

std::string TableName(int i) {
    return "TABLE_" + std::to_string(i);
}

// A collection of TableCount tables and its wrapper.
struct Structure {
    varenta::TObjs Objs;
    kt::ComPtr<varentax::IObjs> Wrapper;
    Structure() {
        for (int i = 0; i < TableCount; ++i) {
            auto tbl = std::make_unique<varenta::TTblData>(&Objs);
            const std::string name = TableName(i);
            tbl->ObjName = name;
            Objs.AddObj(Objs.Tbl, name, tbl.release());
        }
        Objs.PageSize = 8192;
        Wrapper = vx::WrapObjs(&Objs);
    }
};

void BM_TblSnapshot(benchmark::State& state) {
    Structure s;
    for (auto _ : state) {
        varentax::IktReadonlyStrings* tbl = nullptr;
        s.Wrapper->get_Tbl(&tbl);
        benchmark::DoNotOptimize(tbl);
        tbl->Release();
    }
}
BENCHMARK(BM_TblSnapshot)->Unit(benchmark::kMillisecond);

void BM_TablesLookup(benchmark::State& state) {
    Structure s;
    BSTR name = ktSysAllocString(plat::UTF8Decode(TableName(TableCount / 2)).c_str());
    for (auto _ : state) {
        varentax::IDbObj* obj = nullptr;
        s.Wrapper->Tables(name, &obj);
        benchmark::DoNotOptimize(obj);
        if (obj) obj->Release();
    }
    ktSysFreeString(name);
}
BENCHMARK(BM_TablesLookup)->Unit(benchmark::kMicrosecond);

void BM_PropertyBySlot(benchmark::State& state) {
    Structure s;
    for (auto _ : state) {
        std::int32_t size = 0;
        s.Wrapper->get_PageSize(&size);
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_PropertyBySlot)->Unit(benchmark::kNanosecond);

void BM_PropertyByInvoke(benchmark::State& state) {
    Structure s;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    for (auto _ : state) {
        VARIANT result;
        ktVariantInit(&result);
        // PageSize is DISPID 3.
        s.Wrapper->Invoke(3, IID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result.lVal);
    }
}
BENCHMARK(BM_PropertyByInvoke)->Unit(benchmark::kNanosecond);

} // namespace
