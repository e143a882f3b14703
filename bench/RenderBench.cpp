// The framework's own cost per host block: a real engaged engine whose only product module
// passes audio through, rendering 64-frame stereo blocks at 48 kHz through the latency path
// (the default) and the direct path, and 37-frame blocks that the latency buffer must cut.
// Everything measured is engine overhead (MIDI hand-over, chunking, the main loop, cleaning,
// gain, meters, stop watch, fades); compare it with BM_DelayNetWorks_Process: the target is
// under a tenth of the reverb's cost.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A module that leaves its circuit buffers as they are.
class PassThrough : public GS_AudioObject {
public:
    explicit PassThrough(GS_AudioMan* engine) : GS_AudioObject(engine, "Pass: Pass Through") {}
    std::int32_t getVoiceStateSize() override { return 16; }
    std::int32_t getParameterBlockSize() override { return 16; }
};

class PassThroughEngine : public GS_AudioMan {
public:
    PassThroughEngine() : GS_AudioMan(nullptr, 10) {}
    void createModules() override { addModule(new PassThrough(this)); }
};

void renderBlocks(benchmark::State& state, bool latencyBuffer, std::int32_t frames)
{
    PassThroughEngine engine;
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
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * frames);  // host samples
}

void BM_Render_LatencyPath64(benchmark::State& state)
{
    renderBlocks(state, true, 64);
}
BENCHMARK(BM_Render_LatencyPath64);

void BM_Render_DirectPath64(benchmark::State& state)
{
    renderBlocks(state, false, 64);
}
BENCHMARK(BM_Render_DirectPath64);

void BM_Render_LatencyPath37(benchmark::State& state)
{
    renderBlocks(state, true, 37);
}
BENCHMARK(BM_Render_LatencyPath37);

}  // namespace
