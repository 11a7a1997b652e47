// The automation runtime (libktcom.so): its value routines, which every call through automation crosses, and
// calls on the real toy server (libkttoy.so) made through it.
// Targets: ktSysAllocStringLen + ktSysFreeString of 100 characters under 100 ns; the conversion of a numeric BSTR
// to VT_I4 and the copy of a BSTR VARIANT are reported for comparison. On the toy: Invoke of Count's get by
// DISPID under 1 us; GetIDsOfNames of one name under 1 us; QueryInterface + Release under 100 ns;
// ktCoCreateInstance + Release of Toy, the server loaded, on a registry file of 10,000 keys under 20 us.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ktcom/ktcom.h"
#include "platform/text.h"
#include "toy.h"

namespace {

void BM_BstrAllocFree100(benchmark::State& state) {
    const std::u16string text(100, u'x');
    for (auto _ : state) {
        BSTR s = ktSysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        benchmark::DoNotOptimize(s);
        ktSysFreeString(s);
    }
}
BENCHMARK(BM_BstrAllocFree100);

void BM_VariantChangeTypeBstrToI4(benchmark::State& state) {
    VARIANT src, dest;
    ktVariantInit(&src);
    ktVariantInit(&dest);
    src.vt = VT_BSTR;
    src.bstrVal = ktSysAllocString(u" 123456 ");
    for (auto _ : state) {
        if (ktVariantChangeType(&dest, &src, 0, VT_I4) != S_OK) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(dest.lVal);
    }
    ktVariantClear(&src);
}
BENCHMARK(BM_VariantChangeTypeBstrToI4);

void BM_VariantCopyBstr(benchmark::State& state) {
    const std::u16string text(40, u'\u0416');
    VARIANT src, dest;
    ktVariantInit(&src);
    ktVariantInit(&dest);
    src.vt = VT_BSTR;
    src.bstrVal = ktSysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    for (auto _ : state) {
        ktVariantCopy(&dest, &src); // frees the previous copy
        benchmark::DoNotOptimize(dest.bstrVal);
    }
    ktVariantClear(&dest);
    ktVariantClear(&src);
}
BENCHMARK(BM_VariantCopyBstr);

// ---------------------------------------------------------------------------------------------------------------
// The toy server

// The apartment, once for the program, on a registry file of 10,000 class keys (in memory, /dev/shm, or in
// VARENTA_BENCH_REGISTRY_DIR) with the toy registered; false when that failed.
bool ToyApartment() {
    static const bool ready = [] {
        const char* base = std::getenv("VARENTA_BENCH_REGISTRY_DIR");
        const std::string dir = std::string(base && *base ? base : "/dev/shm") + "/varenta-bench-runtime";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::string text = "; Varenta registry store\r\n\r\n[HKEY_CLASSES_ROOT\\CLSID]\r\n\r\n";
        for (int i = 0; i < 5000; ++i) {
            char guid[64];
            std::snprintf(guid, sizeof guid, "{%08X-1234-5678-9ABC-%012X}", static_cast<unsigned>(i),
                          static_cast<unsigned>(i) * 7u);
            const std::string key = "[HKEY_CLASSES_ROOT\\CLSID\\" + std::string(guid);
            text += key + "]\r\n@=\"Coclass " + std::to_string(i) + "\"\r\n\r\n";
            text += key + "\\InprocServer32]\r\n@=\"/usr/local/lib/varenta/servers/libserver-" + std::to_string(i) +
                    ".so\"\r\n\"ThreadingModel\"=\"Apartment\"\r\n\r\n";
        }
        const std::string file = dir + "/HKEY_CLASSES_ROOT.reg";
        std::ofstream(file, std::ios::binary) << text;
        return ktComInitialize(plat::UTF8Decode(file).c_str()) == S_OK && ktRegisterServerFile(KT_TOY) == S_OK;
    }();
    return ready;
}

// A new toy's IDispatch; null when it cannot be made.
IDispatch* NewToy() {
    void* toy = nullptr;
    if (!ToyApartment() ||
        ktCoCreateInstance(toy::CLSID_Toy, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &toy) != S_OK)
        return nullptr;
    return static_cast<IDispatch*>(toy);
}

void BM_ToyInvokeCountGet(benchmark::State& state) {
    IDispatch* toy = NewToy();
    if (!toy) {
        state.SkipWithError("cannot make a toy");
        return;
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    ktVariantInit(&result);
    for (auto _ : state) {
        if (toy->Invoke(1, IID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr) != S_OK) {
            state.SkipWithError("Invoke failed");
            break;
        }
        benchmark::DoNotOptimize(result.lVal);
    }
    toy->Release();
}
BENCHMARK(BM_ToyInvokeCountGet);

void BM_ToyGetIDsOfNames(benchmark::State& state) {
    IDispatch* toy = NewToy();
    if (!toy) {
        state.SkipWithError("cannot make a toy");
        return;
    }
    std::u16string name = u"askLOGIN";
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    for (auto _ : state) {
        if (toy->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id) != S_OK) {
            state.SkipWithError("GetIDsOfNames failed");
            break;
        }
        benchmark::DoNotOptimize(id);
    }
    toy->Release();
}
BENCHMARK(BM_ToyGetIDsOfNames);

void BM_ToyQueryInterfaceRelease(benchmark::State& state) {
    IDispatch* toy = NewToy();
    if (!toy) {
        state.SkipWithError("cannot make a toy");
        return;
    }
    for (auto _ : state) {
        void* persist = nullptr;
        if (toy->QueryInterface(IID_IPersistStreamInit, &persist) != S_OK) {
            state.SkipWithError("QueryInterface failed");
            break;
        }
        static_cast<IUnknown*>(persist)->Release();
    }
    toy->Release();
}
BENCHMARK(BM_ToyQueryInterfaceRelease);

// The server stays loaded: one toy lives throughout.
void BM_ToyCreateInstanceRelease(benchmark::State& state) {
    IDispatch* keeper = NewToy();
    if (!keeper) {
        state.SkipWithError("cannot make a toy");
        return;
    }
    for (auto _ : state) {
        void* toy = nullptr;
        if (ktCoCreateInstance(toy::CLSID_Toy, nullptr, CLSCTX_INPROC_SERVER, toy::IID_IToy, &toy) != S_OK) {
            state.SkipWithError("creation failed");
            break;
        }
        static_cast<IUnknown*>(toy)->Release();
    }
    keeper->Release();
}
BENCHMARK(BM_ToyCreateInstanceRelease);

} // namespace

BENCHMARK_MAIN();
