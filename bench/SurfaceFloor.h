#pragma once
// The floor that editor drawing costs are measured against: one full-surface source-over
// pass of a 1200 × 600 RGBA buffer (integer blending, no coverage). A benchmark reports
// "floors", its time per call divided by the floor measured in the same run.

#include "platform/graphics/PixelKernels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace gs::bench {

inline constexpr int kSurfaceWidth = 1200;
inline constexpr int kSurfaceHeight = 600;

inline void sourceOverPass(std::uint8_t* pixels)
{
    for (int i = 0; i < kSurfaceWidth * kSurfaceHeight; ++i) gs::plat::graphics::sourceOver(pixels + i * 4, 40, 60, 80, 128);
}

// Seconds per floor pass, measured once per process.
inline double floorSeconds()
{
    static const double seconds = [] {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kSurfaceWidth) * kSurfaceHeight * 4, 200);
        sourceOverPass(buffer.data());
        double best = 1e9;
        for (int run = 0; run < 20; ++run) {
            const auto start = std::chrono::steady_clock::now();
            sourceOverPass(buffer.data());
            benchmark::DoNotOptimize(buffer.data());
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    }();
    return seconds;
}

// Runs `work` once per iteration and reports its cost in floors beside the floor itself.
template <typename Work>
void runAgainstFloor(benchmark::State& state, Work&& work)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (state.iterations() > 0) state.counters["floors"] = total / static_cast<double>(state.iterations()) / floorSeconds();
    state.counters["floor_ms"] = floorSeconds() * 1000;
}

}  // namespace gs::bench
