// The table dispatcher on the dispatch toy of the tests (libktdispatchtoy.so, loaded as a server is). Targets:
// Invoke of the Count get by DISPID under 1 µs; GetIDsOfNames of one name under 1 µs; QueryInterface + Release
// under 100 ns.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/system.h"
#include "tests/automation/dispatchtoy/DispatchToy.h"

namespace {

using namespace dtoy;

// One toy for the whole run; the module stays loaded until the program ends.
IToy* Toy() {
    static IToy* toy = [] {
        void* module = plat::LoadLibrary(KT_DISPATCH_TOY);
        auto create = module ? reinterpret_cast<TCreate>(plat::GetProcAddress(module, CreateToyExport)) : nullptr;
        IToy* made = nullptr;
        if (!create || FAILED(create(IID_IToy, reinterpret_cast<void**>(&made)))) std::abort();
        made->put_Count(7);
        return made;
    }();
    return toy;
}

void BM_InvokeCountGet(benchmark::State& state) {
    IDispatch* toy = Toy();
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    ktVariantInit(&result);
    for (auto _ : state) {
        const HRESULT hr = toy->Invoke(1, IID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(hr);
        benchmark::DoNotOptimize(result.lVal);
    }
    if (result.vt != VT_I4 || result.lVal != 7) state.SkipWithError("the get gave something else");
}
BENCHMARK(BM_InvokeCountGet);

void BM_GetIDsOfNamesOne(benchmark::State& state) {
    IDispatch* toy = Toy();
    std::u16string name = u"count";
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    for (auto _ : state) {
        const HRESULT hr = toy->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id);
        benchmark::DoNotOptimize(hr);
        benchmark::DoNotOptimize(id);
    }
    if (id != 1) state.SkipWithError("the name gave another DISPID");
}
BENCHMARK(BM_GetIDsOfNamesOne);

void BM_QueryInterfaceRelease(benchmark::State& state) {
    IToy* toy = Toy();
    for (auto _ : state) {
        void* dispatch = nullptr;
        toy->QueryInterface(IID_IDispatch, &dispatch);
        benchmark::DoNotOptimize(dispatch);
        static_cast<IDispatch*>(dispatch)->Release();
    }
}
BENCHMARK(BM_QueryInterfaceRelease);

} // namespace

BENCHMARK_MAIN();
