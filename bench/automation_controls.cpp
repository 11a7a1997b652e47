// The control library through the real libvarentax.so, as a host uses it. Targets: create and Release a Varenta
// control through its factory, engine included, < 20 us; IPersistStreamInit Save + Load of it through a memory
// stream < 50 us; ktRegisterServerFile + ktUnregisterServerFile (one batch each) into an empty registry and into
// one of 10,000 other keys < 300 ms; the entry points called directly (each change its own write) into that file
// < 3 s. Registry files lie in /dev/shm (or VARENTA_BENCH_REGISTRY_DIR). A 200,000-line script read by an
// IBScriptExtract control with a host sink on every event: < 10% slower than without one (the ratio benchmark
// reads both ways in turn). Two 1,000-table scripts
// read, compared and GetScript through the controls: at most 1.1 x the same through the engines directly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "RegistryFile.h"
#include "bench/GeneratedSchema.h"
#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "kt/ComPtr.h"
#include "kt/Events.h"
#include "kt/OleText.h"
#include "ktcom/ktcom.h"
#include "live/IBSQLExec.h"
#include "parsers/ScriptExtract.h"
#include "platform/system.h"
#include "platform/text.h"
#include "tests/automation/EngineScript.h"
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

// ---- the controls against their engines

// A script file written once per process in the temporary folder.
std::string ScriptFile(const std::string& Name, const std::string& Text) {
    const std::string path = "/tmp/varenta-bench-controls-" + Name + ".sql";
    std::ofstream(path, std::ios::binary) << Text;
    return path;
}

template <class I> kt::ComPtr<I> Control(const CLSID& Clsid, REFIID Iid) {
    kt::ComPtr<IClassFactory> factory;
    kt::ComPtr<I> control;
    if (ktGetClassObjectFromFile(KT_VARENTAX, Clsid, IID_IClassFactory, factory.ReceiveVoid()) == S_OK)
        factory->CreateInstance(nullptr, Iid, control.ReceiveVoid());
    return control;
}

const std::string& Script200k() {
    static const std::string file = [] {
        std::string s = "SET SQL DIALECT 3;\r\n";
        for (int n = 0; n < 199999; ++n) s += "CREATE GENERATOR G" + std::to_string(n) + ";\r\n";
        return ScriptFile("gen200k", s);
    }();
    return file;
}

// An IBScriptExtract control over a structure, reading the 200,000-line script, and a host sink counting every
// event it may take (progress per line, a log line per statement, errors).
struct TExtractRig {
    kt::ComPtr<varentax::IIBScriptExtractControl> extract = Control<varentax::IIBScriptExtractControl>(
        varentax::CLSID_IBScriptExtract, varentax::IID_IIBScriptExtractControl);
    kt::ComPtr<varentax::IDBStructureControl> structure =
        Control<varentax::IDBStructureControl>(varentax::CLSID_DBStructure, varentax::IID_IDBStructureControl);
    kt::TEventSink sink{varentax::IID_IIBScriptExtractEvents};
    std::int64_t events = 0;
    bool ready = false;

    TExtractRig() {
        for (DISPID id = 1; id <= 3; ++id) sink.On(id, [this](const DISPPARAMS&) { ++events; });
        BSTR name = kt::ToBstr(Script200k());
        ready = extract && structure && extract->put_DBStructure(structure.Get()) == S_OK &&
                extract->put_ScriptFileName(name) == S_OK;
        ktSysFreeString(name);
    }
    ~TExtractRig() { sink.Disconnect(); }
};

// Arg 1: a host sink takes every event; 0: no sink.
void BM_ExtractScriptControl(benchmark::State& state) {
    Script200k();
    ktComInitializeNoRegistry();
    std::int64_t events = 0;
    {
        TExtractRig rig;
        if (!rig.ready || (state.range(0) && rig.sink.Connect(rig.extract.Get()) != S_OK)) {
            state.SkipWithError("cannot make the controls");
        } else {
            for (auto _ : state) rig.extract->ExtractDatabase();
        }
        events = rig.events;
    }
    state.counters["events"] = static_cast<double>(events) / static_cast<double>(state.iterations());
    ktCoFreeUnusedLibraries();
    ktComUninitialize();
}
BENCHMARK(BM_ExtractScriptControl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The two arms above in turn on one pair of controls, so that the machine's drift falls on both alike: each
// iteration reads once without the sink and once with it, the order changing each time. Timed: the reads with the
// sink; "sink_ratio": the median of the pairs' ratios, with over without (the target: < 1.1), so that one pair
// disturbed by the machine does not move it.
void BM_ExtractScriptSinkRatio(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    Script200k();
    ktComInitializeNoRegistry();
    {
        TExtractRig rig;
        std::vector<double> ratios;
        if (!rig.ready) state.SkipWithError("cannot make the controls");
        bool sinkFirst = false;
        for (auto _ : state) {
            if (!rig.ready) break;
            clock::duration with{}, without{};
            // Each order in turn: the second read of a pair also frees what the first read.
            for (int arm = 0; arm < 2; ++arm) {
                const bool withSink = (arm == 0) == sinkFirst;
                if (withSink && rig.sink.Connect(rig.extract.Get()) != S_OK) {
                    state.SkipWithError("cannot advise");
                    break;
                }
                const auto start = clock::now();
                rig.extract->ExtractDatabase();
                const clock::duration took = clock::now() - start;
                if (withSink) {
                    rig.sink.Disconnect();
                    with = took;
                } else {
                    without = took;
                }
            }
            sinkFirst = !sinkFirst;
            state.SetIterationTime(std::chrono::duration<double>(with).count());
            if (without.count() > 0)
                ratios.push_back(std::chrono::duration<double>(with) / std::chrono::duration<double>(without));
        }
        if (!ratios.empty()) {
            std::sort(ratios.begin(), ratios.end());
            state.counters["sink_ratio"] = ratios[ratios.size() / 2];
        }
    }
    ktCoFreeUnusedLibraries();
    ktComUninitialize();
}
BENCHMARK(BM_ExtractScriptSinkRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

const std::string& MasterFile() {
    static const std::string file = ScriptFile("m1000", vbench::CompareScript(1000, false, 0));
    return file;
}
const std::string& TargetFile() {
    static const std::string file = ScriptFile("t1000", vbench::CompareScript(1000, true, 0));
    return file;
}

// Two 1,000-table scripts read, compared and the update written, by the engines directly.
void BM_CompareEngines(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) bytes = vxtest::EngineScript(MasterFile(), TargetFile()).size();
    state.counters["script_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CompareEngines)->Unit(benchmark::kMillisecond);

// The same through the controls of the loaded library, wired as a host wires them.
void BM_CompareControls(benchmark::State& state) {
    using namespace varentax;
    ktComInitializeNoRegistry();
    BSTR master = kt::ToBstr(MasterFile()), target = kt::ToBstr(TargetFile());
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto v = Control<IVarentaControl>(CLSID_Varenta, IID_IVarentaControl);
        auto m = Control<IDBStructureControl>(CLSID_DBStructure, IID_IDBStructureControl);
        auto t = Control<IDBStructureControl>(CLSID_DBStructure, IID_IDBStructureControl);
        auto em = Control<IIBScriptExtractControl>(CLSID_IBScriptExtract, IID_IIBScriptExtractControl);
        auto et = Control<IIBScriptExtractControl>(CLSID_IBScriptExtract, IID_IIBScriptExtractControl);
        auto x = Control<IIBSQLExecControl>(CLSID_IBSQLExec, IID_IIBSQLExecControl);
        if (!v || !m || !t || !em || !et || !x) {
            state.SkipWithError("cannot make the controls");
            break;
        }
        em->put_DBStructure(m.Get());
        et->put_DBStructure(t.Get());
        v->put_DBStructureMaster(m.Get());
        v->put_DBStructureTarget(t.Get());
        v->put_SQLExec(x.Get());
        em->put_ScriptFileName(master);
        et->put_ScriptFileName(target);
        em->ExtractDatabase();
        et->ExtractDatabase();
        v->CompareDatabases();
        kt::ComPtr<IktReadonlyStrings> script;
        BSTR text = nullptr;
        if (x->GetScript(VARIANT_TRUE, script.Receive()) != S_OK || script->get_Text(&text) != S_OK) {
            state.SkipWithError("no script");
            break;
        }
        bytes = ktSysStringLen(text);
        ktSysFreeString(text);
    }
    state.counters["script_chars"] = static_cast<double>(bytes);
    ktSysFreeString(master);
    ktSysFreeString(target);
    ktCoFreeUnusedLibraries();
    ktComUninitialize();
}
BENCHMARK(BM_CompareControls)->Unit(benchmark::kMillisecond);

} // namespace
