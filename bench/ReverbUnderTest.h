#pragma once
// One prepared reverb module with default parameters (FB 50, Dry 100, Wet 30, Frequency
// 20 kHz, the set-up network) at 48 kHz, fed noise in place on its circuit buffers in 64-sample
// blocks as the engine runs it: the yardstick the framework's own cost per block is set against.

#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "ObjectLibrary/GS_DelayNetWorks.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace gs::bench {

class ReverbUnderTest {
public:
    static constexpr int kBlock = 64;

    ReverbUnderTest() : module(nullptr, "FDN: FDN"), channels(10 * kBlock, 0.0f), noise(2 * 48000 * 2)
    {
        parameters.FB = 50.0f;
        parameters.Dry = 100.0f;
        parameters.Wet = 30.0f;
        parameters.Freq = 20.0f;
        module.parameterBlock = &parameters;
        module.prepare();
        record.circuitBuffers = channels.data();
        record.sampleRate = 48000.0f;
        context.module = &module;
        context.parameters = &parameters;
        std::mt19937 generator(1);
        std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
        for (float& x : noise) x = uniform(generator);
    }
    ~ReverbUnderTest() { module.parameterBlock = nullptr; }
    ReverbUnderTest(const ReverbUnderTest&) = delete;
    ReverbUnderTest& operator=(const ReverbUnderTest&) = delete;

    GS_DelayNetWorks& reverb() { return module; }
    void setRate(float rate) { record.sampleRate = rate; }
    // The noise the blocks are fed, two channels of 64 after each other per block.
    const std::vector<float>& input() const { return noise; }

    template <GS_ProcessFunction Process>
    void blocks(int count)
    {
        for (int b = 0; b < count; ++b) {
            std::memcpy(channels.data(), &noise[at], 2 * kBlock * sizeof(float));
            at = (at + 2 * kBlock) % noise.size();
            std::int32_t first = 0;
            std::int32_t frames = kBlock / 16;
            Process(&first, &frames, &context, &record);
            benchmark::DoNotOptimize(channels[kBlock - 1]);
        }
    }

private:
    GS_DelayNetWorks module;
    GS_DelayNetWorksParameters parameters{};
    std::vector<float> channels;
    std::vector<float> noise;
    std::size_t at = 0;
    GS_HostSyncInfo record{};
    GS_RenderContext context{};
};

}  // namespace gs::bench
