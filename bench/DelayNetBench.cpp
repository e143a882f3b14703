// Cost of the reverb: its block function at 48 kHz in 64-sample blocks with the default
// parameters (FB 50, Dry 100, Wet 30, Frequency 20 kHz, the fresh HW8 network) on noise,
// beside the plain element-by-element process of the same network, and the cost of turning
// a model code into a model (off the audio thread, but a button press must stay quick).
//
// BM_DelayNetWorks_ShippedVsReference times both block functions in alternation within one
// run and reports microseconds per host sample of each and their ratio; the shipped one is
// meant to cost at most 0.43 of the plain one.

#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "ObjectLibrary/GS_DelayNetCore.h"
#include "ObjectLibrary/GS_DelayNetHandover.h"
#include "ObjectLibrary/GS_DelayNetWorks.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 64;
constexpr float kHostRate = 48000.0f;

// One prepared reverb module with default parameters, fed noise in place on its circuit
// buffers as the engine runs it.
class ReverbUnderTest {
public:
    ReverbUnderTest() : module(nullptr, "FDN: FDN"), channels(10 * kBlock, 0.0f), noise(2 * 48000 * 2)
    {
        parameters.FB = 50.0f;
        parameters.Dry = 100.0f;
        parameters.Wet = 30.0f;
        parameters.Freq = 20.0f;
        module.parameterBlock = &parameters;
        module.prepare();
        record.circuitBuffers = channels.data();
        record.sampleRate = kHostRate;
        context.module = &module;
        context.parameters = &parameters;
        std::mt19937 generator(1);
        std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
        for (float& x : noise) x = uniform(generator);
    }
    ~ReverbUnderTest() { module.parameterBlock = nullptr; }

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

void BM_DelayNetWorks_Process(benchmark::State& state)
{
    ReverbUnderTest reverb;
    reverb.blocks<&GS_DelayNetWorks::process>(750);  // past the first block's reset
    for (auto _ : state) reverb.blocks<&GS_DelayNetWorks::process>(1);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);  // host samples
}
BENCHMARK(BM_DelayNetWorks_Process);

void BM_DelayNetWorks_ProcessReference(benchmark::State& state)
{
    ReverbUnderTest reverb;
    reverb.blocks<&GS_DelayNetWorks::processReference>(750);
    for (auto _ : state) reverb.blocks<&GS_DelayNetWorks::processReference>(1);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);  // host samples
}
BENCHMARK(BM_DelayNetWorks_ProcessReference);

// Both paths in alternation, one second of audio each per iteration.
void BM_DelayNetWorks_ShippedVsReference(benchmark::State& state)
{
    ReverbUnderTest shipped;
    ReverbUnderTest reference;
    constexpr int kBlocksPerSecond = 750;
    shipped.blocks<&GS_DelayNetWorks::process>(kBlocksPerSecond);
    reference.blocks<&GS_DelayNetWorks::processReference>(kBlocksPerSecond);
    double shippedSeconds = 0.0;
    double referenceSeconds = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        shipped.blocks<&GS_DelayNetWorks::process>(kBlocksPerSecond);
        const auto t1 = Clock::now();
        reference.blocks<&GS_DelayNetWorks::processReference>(kBlocksPerSecond);
        const auto t2 = Clock::now();
        shippedSeconds += std::chrono::duration<double>(t1 - t0).count();
        referenceSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    const double samples = static_cast<double>(state.iterations()) * kBlocksPerSecond * kBlock;
    state.counters["shipped_us_per_sample"] = shippedSeconds / samples * 1e6;
    state.counters["reference_us_per_sample"] = referenceSeconds / samples * 1e6;
    state.counters["shipped_over_reference"] = shippedSeconds / referenceSeconds;
}
BENCHMARK(BM_DelayNetWorks_ShippedVsReference)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A model code per delay-length law, a new seed text each time (law '8' is the costly one).
void BM_DelayNetWorks_ModelCode(benchmark::State& state)
{
    static const char kLaws[] = "678PQ";
    DelayNetModelBuilder builder;
    int seed = 0;
    for (auto _ : state) {
        const std::string code = std::string("FGU2Y") + kLaws[state.range(0)] + "-" + std::to_string(seed++);
        builder.apply(code.c_str(), code.size() + 1);
        benchmark::DoNotOptimize(builder.takeNewModel());
    }
}
BENCHMARK(BM_DelayNetWorks_ModelCode)->DenseRange(0, 4)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
