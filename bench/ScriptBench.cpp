// One script block compiled and run: the longest a block can take is bounded by the machine's
// chain guard, so a loop that hits it is the worst case a preset's script can cost the
// host's main thread while a state loads (target: 20 ms).

#include "GlimmersetFrame/GS_PScript.h"
#include "GlimmersetFrame/GS_ScriptMachine.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

static void BM_ScriptBlockUpToTheChainGuard(benchmark::State& state)
{
    static const char kScript[] = "int n = 0; for (int i = 0; i < 1000000; i++) n++; ?>";
    ParamKeyWords keyWords(nullptr);
    for (auto _ : state) {
        char text[sizeof kScript];
        std::memcpy(text, kScript, sizeof kScript);
        auto machine = std::make_unique<GS_MachineCompiler>(&keyWords);
        benchmark::DoNotOptimize(machine->compileAndRun(text, 1, 0));
        keyWords.clear();
    }
}
BENCHMARK(BM_ScriptBlockUpToTheChainGuard)->Unit(benchmark::kMillisecond);
