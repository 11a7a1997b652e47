// main of the benchmark programs that run the tool in process: the platform units start before the benchmarks and
// stop after them, as the tool's own main does.
#include <benchmark/benchmark.h>

#include "platform/base.h"

int main(int argc, char** argv) {
    plat::InitializeUnits();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    plat::FinalizeUnits();
    return 0;
}
