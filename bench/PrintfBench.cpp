// Formatting speed of the framework's printf: it runs for every parameter text the editor
// and the hosts ask for, so it must stay cheap and allocation-free.

#include "GlimmersetFrame/GS_STD.h"

#include <benchmark/benchmark.h>

static void BM_FormatParameterText(benchmark::State& state)
{
    char text[64];
    double value = 0.123456;
    for (auto _ : state) {
        int n = GS_STD::sprintf(text, "%s %.4f %d", "Feedback", value, 42);
        benchmark::DoNotOptimize(n);
        value += 0.001;
    }
}
BENCHMARK(BM_FormatParameterText);

static void BM_ScanPresetLine(benchmark::State& state)
{
    char name[24];
    int page = 0;
    for (auto _ : state) {
        int n = GS_STD::SScanf("Page12:Reverb Tails, 1, 2", "Page%d:%s,", &page, name);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ScanPresetLine);
