// Activation and registration on a registry file of 10,000 keys (CLSID\{...}\InprocServer32, as servers write
// them), in a folder in memory (/dev/shm) or in VARENTA_BENCH_REGISTRY_DIR. Targets: ktCoCreateInstance + Release
// with the server loaded < 20 us; ktComInitialize on that file < 50 ms (measured in a fresh child process, where
// the file is read whole); ktRegisterServerFile + ktUnregisterServerFile < 100 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "RegistryFile.h"
#include "ktcom/ktcom.h"
#include "platform/text.h"
#include "tests/automation/testserver/TestServer.h"

namespace {

constexpr int kKeys = 10000;

// The registry file, made once.
const std::string& RegistryFile() {
    static const std::string file = bench::MakeRegistryFile("varenta-bench-activation", kKeys);
    return file;
}

std::u16string FileName() {
    return plat::UTF8Decode(RegistryFile());
}

void BM_CreateInstanceRelease(benchmark::State& state) {
    if (ktComInitialize(FileName().c_str()) != S_OK || ktRegisterServerFile(KT_TEST_SERVER) != S_OK) {
        state.SkipWithError("cannot register the test server");
        return;
    }
    for (auto _ : state) {
        void* object = nullptr;
        if (ktCoCreateInstance(kttest::CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, kttest::IID_ICounter, &object) !=
            S_OK) {
            state.SkipWithError("creation failed");
            break;
        }
        static_cast<IUnknown*>(object)->Release();
    }
    ktUnregisterServerFile(KT_TEST_SERVER);
    ktComUninitialize();
}
BENCHMARK(BM_CreateInstanceRelease);

// Each initialisation in a child of its own: the file is read whole there, as a host's first call reads it.
void BM_ComInitialize(benchmark::State& state) {
    const std::u16string file = FileName();
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            const auto start = std::chrono::steady_clock::now();
            const HRESULT hr = ktComInitialize(file.c_str());
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double answer = hr == S_OK ? seconds : -1;
            _exit(write(fds[1], &answer, sizeof answer) == sizeof answer ? 0 : 1);
        }
        double seconds = -1;
        const bool read_ok = read(fds[0], &seconds, sizeof seconds) == sizeof seconds;
        close(fds[0]);
        close(fds[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!read_ok || seconds < 0) {
            state.SkipWithError("ktComInitialize failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_ComInitialize)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RegisterUnregisterServer(benchmark::State& state) {
    if (ktComInitialize(FileName().c_str()) != S_OK) {
        state.SkipWithError("cannot initialise");
        return;
    }
    for (auto _ : state) {
        if (ktRegisterServerFile(KT_TEST_SERVER) != S_OK || ktUnregisterServerFile(KT_TEST_SERVER) != S_OK) {
            state.SkipWithError("registration failed");
            break;
        }
    }
    ktComUninitialize();
}
BENCHMARK(BM_RegisterUnregisterServer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
