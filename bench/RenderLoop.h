#pragma once
// Host blocks through an engine as a host plays it: engaged at 48 kHz, stereo input at a fixed
// level, `frames` per block through the latency path (the default) or the direct path. Items
// are host samples.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

inline void renderBlocks(benchmark::State& state, GS_AudioMan& engine, bool latencyBuffer, std::int32_t frames)
{
    engine.engage();
    GS_HostSyncInfo& record = *engine.getHostSyncInfo();
    record.sampleRate = 48000.0f;
    record.samplePeriod = 1.0f / 48000.0f;
    record.sampleRateExact = 48000.0;
    record.samplePeriodExact = 1.0 / 48000.0;
    record.sampleRateInt = 48000;
    engine.setEngineOption(1, latencyBuffer ? 1 : 0);
    engine.reset();

    std::vector<float> left(static_cast<std::size_t>(frames), 0.25f), right(static_cast<std::size_t>(frames), -0.25f);
    std::vector<float> outLeft(static_cast<std::size_t>(frames)), outRight(static_cast<std::size_t>(frames));
    record.inputs[0] = left.data();
    record.inputs[1] = right.data();
    record.outputs[0] = outLeft.data();
    record.outputs[1] = outRight.data();
    record.frames = frames;
    for (auto _ : state) {
        engine.render();
        benchmark::DoNotOptimize(outLeft[0]);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * frames);
}
