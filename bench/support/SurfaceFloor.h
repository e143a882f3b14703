#pragma once
// The floor that editor drawing costs are measured against: one full-surface source-over
// pass of a 1200 × 600 RGBA buffer (integer blending, no coverage). A benchmark reports
// "floors", its time per call divided by the floor measured in the same run, and "cpu_ms",
// its time per call. Both are the thread's own CPU time, so that a busy machine (other
// builds, other benchmarks) does not count against the work: the budgets are for one core.

#include "platform/graphics/PixelKernels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <vector>

namespace gs::bench {

inline constexpr int kSurfaceWidth = 1200;
inline constexpr int kSurfaceHeight = 600;

inline void sourceOverPass(std::uint8_t* pixels)
{
    for (int i = 0; i < kSurfaceWidth * kSurfaceHeight; ++i) gs::plat::graphics::sourceOver(pixels + i * 4, 40, 60, 80, 128);
}

// CPU seconds used by the calling thread so far.
inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds of the monotonic clock: for work whose cost is the file system's, not the thread's.
inline double wallSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds per floor pass, measured once per process.
inline double floorSeconds()
{
    static const double seconds = [] {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kSurfaceWidth) * kSurfaceHeight * 4, 200);
        sourceOverPass(buffer.data());
        double best = 1e9;
        for (int run = 0; run < 20; ++run) {
            const double start = threadSeconds();
            sourceOverPass(buffer.data());
            benchmark::DoNotOptimize(buffer.data());
            best = std::min(best, threadSeconds() - start);
        }
        return best;
    }();
    return seconds;
}

// Runs `work` `callsPerIteration` times per iteration and reports the cost of one call in
// floors beside the floor itself; answers the CPU seconds per call (0 without iterations).
// Reading the thread's CPU clock is a system call of a few microseconds on a virtual
// machine: work of a few tens of microseconds is timed in batches, so that the clock's own
// cost does not count as the work's.
template <typename Work>
double runAgainstFloor(benchmark::State& state, Work&& work, int callsPerIteration = 1)
{
    double total = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        for (int call = 0; call < callsPerIteration; ++call) work();
        total += threadSeconds() - start;
    }
    state.counters["floor_ms"] = floorSeconds() * 1000;
    if (state.iterations() == 0) return 0;
    const double perCall = total / (static_cast<double>(state.iterations()) * callsPerIteration);
    state.counters["floors"] = perCall / floorSeconds();
    state.counters["cpu_ms"] = perCall * 1000;
    return perCall;
}

// The CPU seconds of the quickest of `runs` calls of `work`: the base a row is compared with.
template <typename Work>
double bestOf(Work&& work, int runs = 5)
{
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const double start = threadSeconds();
        work();
        best = std::min(best, threadSeconds() - start);
    }
    return best;
}

// Reports a row's time per call as a multiple of a base measured in the same run ("per_base"),
// beside the multiple it must stay within ("budget").
inline void reportAgainstBase(benchmark::State& state, double perCall, double base, double budget)
{
    state.counters["per_base"] = base > 0 ? perCall / base : 0;
    state.counters["budget"] = budget;
}

}  // namespace gs::bench
