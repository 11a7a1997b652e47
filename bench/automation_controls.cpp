// The control library through the real libvarentax.so, as a host uses it. Targets: create and Release a Varenta
// control through its factory, engine included, < 20 us; IPersistStreamInit Save + Load of it through a memory
// stream < 50 us; ktRegisterServerFile + ktUnregisterServerFile (one batch each) into an empty registry and into
// one of 10,000 other keys < 300 ms; the entry points called directly (each change its own write) into that file
// < 3 s. Registry files lie in /dev/shm (or VARENTA_BENCH_REGISTRY_DIR).
#include <benchmark/benchmark.h>

#include <string>

#include "RegistryFile.h"
#include "ktcom/ktcom.h"
#include "platform/system.h"
#include "platform/text.h"
#include "varentax.h"

namespace {

IClassFactory* VarentaFactory() {
    IClassFactory* factory = nullptr;
    if (ktGetClassObjectFromFile(KT_VARENTAX, varentax::CLSID_Varenta, IID_IClassFactory,
                                 reinterpret_cast<void**>(&factory)) != S_OK)
        return nullptr;
    return factory;
}

void BM_CreateReleaseVarenta(benchmark::State& state) {
    ktComInitializeNoRegistry();
    IClassFactory* factory = VarentaFactory();
    if (!factory) {
        state.SkipWithError("cannot load libvarentax.so");
        ktComUninitialize();
        return;
    }
    for (auto _ : state) {
        IUnknown* control = nullptr;
        if (factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&control)) != S_OK) {
            state.SkipWithError("creation failed");
            break;
        }
        control->Release();
    }
    factory->Release();
    ktCoFreeUnusedLibraries();
    ktComUninitialize();
}
BENCHMARK(BM_CreateReleaseVarenta)->Unit(benchmark::kMicrosecond);

void BM_StreamSaveLoadVarenta(benchmark::State& state) {
    ktComInitializeNoRegistry();
    IClassFactory* factory = VarentaFactory();
    IPersistStreamInit* persist = nullptr;
    IStream* stream = nullptr;
    if (!factory ||
        factory->CreateInstance(nullptr, IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)) != S_OK ||
        ktCreateMemoryStream(&stream) != S_OK) {
        state.SkipWithError("cannot make a control and a stream");
    } else {
        // Something to write: a non-default option through the automation interface is not there yet, so the
        // control saves its header; the stream round trip is what is measured.
        for (auto _ : state) {
            LARGE_INTEGER zero{};
            stream->Seek(zero, STREAM_SEEK_SET, nullptr);
            if (persist->Save(stream, TRUE) != S_OK) {
                state.SkipWithError("save failed");
                break;
            }
            stream->Seek(zero, STREAM_SEEK_SET, nullptr);
            if (persist->Load(stream) != S_OK) {
                state.SkipWithError("load failed");
                break;
            }
        }
    }
    if (stream) stream->Release();
    if (persist) persist->Release();
    if (factory) factory->Release();
    ktCoFreeUnusedLibraries();
    ktComUninitialize();
}
BENCHMARK(BM_StreamSaveLoadVarenta)->Unit(benchmark::kMicrosecond);

// Arg: the other keys in the registry (0: an empty registry).
void BM_RegisterUnregister(benchmark::State& state) {
    const std::string file = bench::MakeRegistryFile("varenta-bench-controls-" + std::to_string(state.range(0)),
                                                     static_cast<int>(state.range(0)));
    if (ktComInitialize(plat::UTF8Decode(file).c_str()) != S_OK) {
        state.SkipWithError("cannot initialise");
        return;
    }
    for (auto _ : state) {
        if (ktRegisterServerFile(KT_VARENTAX) != S_OK || ktUnregisterServerFile(KT_VARENTAX) != S_OK) {
            state.SkipWithError("registration failed");
            break;
        }
    }
    ktCoFreeUnusedLibraries();
    ktComUninitialize();
}
BENCHMARK(BM_RegisterUnregister)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

// The library's own entry points, each change written to the file on its own.
void BM_EntryPointsDirect(benchmark::State& state) {
    const std::string file = bench::MakeRegistryFile("varenta-bench-controls-direct", 10000);
    void* module = plat::LoadLibrary(KT_VARENTAX);
    auto reg = module ? reinterpret_cast<HRESULT (*)()>(plat::GetProcAddress(module, "DllRegisterServer")) : nullptr;
    auto unreg =
        module ? reinterpret_cast<HRESULT (*)()>(plat::GetProcAddress(module, "DllUnregisterServer")) : nullptr;
    if (!reg || !unreg || ktComInitialize(plat::UTF8Decode(file).c_str()) != S_OK) {
        state.SkipWithError("cannot load the entry points");
    } else {
        for (auto _ : state) {
            if (reg() != S_OK || unreg() != S_OK) {
                state.SkipWithError("registration failed");
                break;
            }
        }
        ktComUninitialize();
    }
    if (module) plat::FreeLibrary(module);
}
BENCHMARK(BM_EntryPointsDirect)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
