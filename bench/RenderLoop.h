#pragma once
// Host blocks through an engine as a host plays it: engaged at 48 kHz, stereo input at a fixed
// level, `frames` per block through the latency path (the default) or the direct path. Items
// are host samples.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

// The engine engaged and reset at 48 kHz, its process record pointing at stereo buffers of
// `frames` each.
class EngineBlocks {
public:
    EngineBlocks(GS_AudioMan& engine, bool latencyBuffer, std::int32_t frames)
        : engine(engine), left(static_cast<std::size_t>(frames), 0.25f), right(static_cast<std::size_t>(frames), -0.25f),
          outLeft(static_cast<std::size_t>(frames)), outRight(static_cast<std::size_t>(frames))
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
        record.inputs[0] = left.data();
        record.inputs[1] = right.data();
        record.outputs[0] = outLeft.data();
        record.outputs[1] = outRight.data();
        record.frames = frames;
    }

    void blocks(int count)
    {
        for (int b = 0; b < count; ++b) {
            engine.render();
            benchmark::DoNotOptimize(outLeft[0]);
        }
    }

private:
    GS_AudioMan& engine;
    std::vector<float> left, right, outLeft, outRight;
};

inline void renderBlocks(benchmark::State& state, GS_AudioMan& engine, bool latencyBuffer, std::int32_t frames)
{
    EngineBlocks blocks(engine, latencyBuffer, frames);
    for (auto _ : state) blocks.blocks(1);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * frames);
}
