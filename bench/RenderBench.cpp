// The framework's own cost per host block: a real engaged engine whose only product module
// passes audio through, rendering 64-frame stereo blocks at 48 kHz through the latency path
// (the default) and the direct path, and 37-frame blocks that the latency buffer must cut.
// Everything measured is engine overhead (MIDI hand-over, chunking, the main loop, cleaning,
// gain, meters, stop watch, fades); compare it with BM_DelayNetWorks_Process: the target is
// under a tenth of the reverb's cost. BM_Render_FrameworkShare64 measures both in alternation
// in the thread's processor time and reports the share (BM_Vst2Render_FrameworkShare64 adds the
// VST 2 wrapper).

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "bench/RenderLoop.h"
#include "bench/ReverbUnderTest.h"
#include "bench/ThreadTiming.h"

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
    ::renderBlocks(state, engine, latencyBuffer, frames);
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

// The pass-through engine and the reverb module, one second of 64-frame blocks each in
// alternation.
void BM_Render_FrameworkShare64(benchmark::State& state)
{
    constexpr int kBlocksPerSecond = 750;
    PassThroughEngine engine;
    EngineBlocks framework(engine, true, gs::bench::ReverbUnderTest::kBlock);
    gs::bench::ReverbUnderTest module;
    framework.blocks(kBlocksPerSecond);
    module.blocks<&GS_DelayNetWorks::process>(kBlocksPerSecond);
    const auto [frameworkSeconds, reverbSeconds] = gs::bench::timeInAlternation(
        state, [&] { framework.blocks(kBlocksPerSecond); },
        [&] { module.blocks<&GS_DelayNetWorks::process>(kBlocksPerSecond); });
    const double blocks = static_cast<double>(state.iterations()) * kBlocksPerSecond;
    state.counters["framework_ns_per_block"] = frameworkSeconds / blocks * 1e9;
    state.counters["reverb_ns_per_block"] = reverbSeconds / blocks * 1e9;
    state.counters["framework_share"] = frameworkSeconds / reverbSeconds;
}
BENCHMARK(BM_Render_FrameworkShare64)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
