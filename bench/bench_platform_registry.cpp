// The settings store on a file of N CLSID\{...}\InprocServer32 keys (about 200 bytes a key: 2 MB at 10,000), in a
// folder in memory (/dev/shm), or in VARENTA_BENCH_REGISTRY_DIR (the build folder's disk, where a write adds an
// fsync). Targets at 10,000 keys: a read of an unchanged file < 1 ms, the first read (a full parse) < 10 ms, a write
// to an existing key and a key made and written under a parent of 10,000 keys < 1 ms each (the mean of 1,000,
// rewrites included), a batch of 300 changes < 20 ms; at 100,000 keys a read and a write < 2 x their time at 10,000.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry.h"

using namespace plat;

namespace {

std::string Guid(int i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "{%08X-1234-5678-9ABC-%012X}", static_cast<unsigned>(i),
                  static_cast<unsigned>(i) * 7u);
    return buf;
}

// A fresh store folder holding HKEY_CLASSES_ROOT.reg with Keys registered classes, as a rewrite writes it.
std::string MakeStore(int Keys) {
    const char* base = std::getenv("VARENTA_BENCH_REGISTRY_DIR");
    std::string dir = std::string(base && *base ? base : "/dev/shm") + "/varenta-bench-registry";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string text = "; Varenta registry store\r\n\r\n[HKEY_CLASSES_ROOT\\CLSID]\r\n\r\n";
    for (int i = 0; i < Keys; ++i) {
        std::string key = "[HKEY_CLASSES_ROOT\\CLSID\\" + Guid(i);
        text += key + "]\r\n@=\"Coclass " + std::to_string(i) + "\"\r\n\r\n";
        text += key + "\\InprocServer32]\r\n@=\"/usr/local/lib/varenta/servers/libvarentax-" + std::to_string(i) +
                ".so\"\r\n\"ThreadingModel\"=\"Apartment\"\r\n\r\n";
    }
    std::ofstream(dir + "/HKEY_CLASSES_ROOT.reg", std::ios::binary) << text;
    SetRegistryStoreDirectory(dir);
    return dir;
}

// The store goes with the benchmark: at 100,000 keys it holds 20 MB of memory in /dev/shm.
void DropStore(const std::string& Dir) {
    SetRegistryStoreDirectory("");
    std::filesystem::remove_all(Dir);
}

std::string ServerKey(int i) {
    return "\\CLSID\\" + Guid(i) + "\\InprocServer32";
}

// A read of a file unchanged since the last call.
void BM_ReadStringUnchanged(benchmark::State& state) {
    std::string dir = MakeStore(static_cast<int>(state.range(0)));
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    reg.OpenKey(ServerKey(5), false);
    for (auto _ : state) benchmark::DoNotOptimize(reg.ReadString("ThreadingModel"));
    DropStore(dir);
}
BENCHMARK(BM_ReadStringUnchanged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The first read of the file: open, read and parse it whole.
void BM_FirstRead(benchmark::State& state) {
    std::string dir = MakeStore(static_cast<int>(state.range(0)));
    std::vector<std::string> path = {"CLSID", Guid(5), "InprocServer32"};
    std::uint32_t type = 0;
    std::string data;
    for (auto _ : state) {
        TRegistryFile file(dir + "/HKEY_CLASSES_ROOT.reg", "HKEY_CLASSES_ROOT");
        benchmark::DoNotOptimize(file.ReadValue(path, "ThreadingModel", type, data));
    }
    DropStore(dir);
}
BENCHMARK(BM_FirstRead)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 1,000 writes to an existing key, alternating values; the mean includes the rewrites they cause.
void BM_WriteStringExisting(benchmark::State& state) {
    std::string dir = MakeStore(static_cast<int>(state.range(0)));
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    reg.OpenKey(ServerKey(5), false);
    int i = 0;
    for (auto _ : state) reg.WriteString("ThreadingModel", ++i % 2 ? "Both" : "Apartment");
    DropStore(dir);
}
BENCHMARK(BM_WriteStringExisting)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// 1,000 new keys under a parent of N keys, each made with OpenKey(..., true) and written.
void BM_CreateKeyAndWrite(benchmark::State& state) {
    std::string dir = MakeStore(static_cast<int>(state.range(0)));
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    int i = 0;
    for (auto _ : state) {
        reg.OpenKey(ServerKey(1000000 + ++i), true);
        reg.WriteString("", "/usr/local/lib/varenta/servers/libnew.so");
    }
    DropStore(dir);
}
BENCHMARK(BM_CreateKeyAndWrite)->Arg(10)->Arg(10000)->Arg(100000)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// A registration's worth of changes in one batch: 100 classes of three values each.
void BM_Batch300(benchmark::State& state) {
    std::string dir = MakeStore(static_cast<int>(state.range(0)));
    TRegistryFile file(dir + "/HKEY_CLASSES_ROOT.reg", "HKEY_CLASSES_ROOT");
    int round = 0;
    for (auto _ : state) {
        std::vector<TRegChange> batch;
        for (int i = 0; i < 100; ++i) {
            std::vector<std::string> key = {"CLSID", Guid(2000000 + round * 100 + i)};
            batch.push_back(TRegChange::SetValue(key, "", RegTypeString, "Coclass"));
            key.push_back("InprocServer32");
            batch.push_back(TRegChange::SetValue(key, "", RegTypeString, "/usr/local/lib/libx.so"));
            batch.push_back(TRegChange::SetValue(key, "ThreadingModel", RegTypeString, "Apartment"));
        }
        ++round;
        file.Apply(batch);
    }
    DropStore(dir);
}
BENCHMARK(BM_Batch300)->Arg(10000)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
