// Cost of the reverb: its block function at 48 kHz in 64-sample blocks with the default
// parameters (FB 50, Dry 100, Wet 30, Frequency 20 kHz, the fresh HW8 network) on noise,
// beside the plain element-by-element process of the same network, and the cost of turning
// a model code into a model (off the audio thread, but a button press must stay quick).
//
// BM_DelayNetWorks_ShippedVsReference times both block functions in alternation within one
// run and reports microseconds per host sample of each and their ratio; the shipped one is
// meant to cost at most 0.43 of the plain one.
//
// BM_DelayNet_FastVsRingwise does the same for the shipped process against the ringwise one
// it replaced, per model code (the set-up HW8 network, HH8, HHD, the three bridge kinds and
// the other routings), with the fastest kernel and once with the baseline kernel: the
// shipped one is meant to cost at most 0.5 of the ringwise one on HW8, 0.6 on HH8 and HHD
// and 0.7 elsewhere. BM_DelayNetWorks_RealTime reports the module's real-time factor and
// the kernel that ran; BM_DelayNetWorks_FirstBlockAfterReset the cost of the first block
// after a reset against an ordinary one, both in the thread's processor time.

#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "ObjectLibrary/GS_DelayNetCore.h"
#include "ObjectLibrary/GS_DelayNetHandover.h"
#include "ObjectLibrary/GS_DelayNetWorks.h"
#include "bench/ReverbUnderTest.h"
#include "bench/support/SurfaceFloor.h"
#include "bench/ThreadTiming.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBlock = gs::bench::ReverbUnderTest::kBlock;
using gs::bench::ReverbUnderTest;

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

// The shipped block function's real-time factor (seconds of 48 kHz audio per second of the
// thread's processor time) and the kernel that ran.
void BM_DelayNetWorks_RealTime(benchmark::State& state)
{
    ReverbUnderTest reverb;
    constexpr int kBlocksPerSecond = 750;
    reverb.blocks<&GS_DelayNetWorks::process>(kBlocksPerSecond);
    double seconds = 0.0;
    for (auto _ : state) {
        const double t0 = gs::bench::threadSeconds();
        reverb.blocks<&GS_DelayNetWorks::process>(kBlocksPerSecond);
        const double elapsed = gs::bench::threadSeconds() - t0;
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["real_time_factor"] = static_cast<double>(state.iterations()) / seconds;
    state.counters["us_per_sample"] = seconds / (static_cast<double>(state.iterations()) * 48000.0) * 1e6;
    state.SetLabel(std::string("kernel ") + reverb.reverb().network().kernel->name);
}
BENCHMARK(BM_DelayNetWorks_RealTime)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The first block after a reset against an ordinary block: after a plain reset (0) and after
// a new host rate (1), both asked for on the audio thread, as a host's transport start does.
// Each block is timed in the thread's processor time, the first one with everything the reset
// left for it; the clock's own cost is taken off; the figures are medians over the rounds. Between rounds the worker finishes what the
// reset handed it (the spare rings zeroed, the new rate's kernel), as it has long done by the
// next reset in a host. first_over_ordinary is meant to stay at most 3.
void BM_DelayNetWorks_FirstBlockAfterReset(benchmark::State& state)
{
    ReverbUnderTest reverb;
    reverb.blocks<&GS_DelayNetWorks::process>(100);
    const bool newRate = state.range(0) == 1;
    double clockCost = 1.0;
    for (int i = 0; i < 20; ++i) {
        const double t0 = gs::bench::threadSeconds();
        clockCost = std::min(clockCost, gs::bench::threadSeconds() - t0);
    }
    constexpr int kOrdinaryBlocks = 16;
    std::vector<double> ordinary;
    std::vector<double> first;
    int round = 0;
    for (auto _ : state) {
        while (!reverb.reverb().modelBuilder().workerIdle()) std::this_thread::yield();
        double t0 = gs::bench::threadSeconds();
        reverb.blocks<&GS_DelayNetWorks::process>(kOrdinaryBlocks);
        ordinary.push_back(std::max(0.0, gs::bench::threadSeconds() - t0 - clockCost) / kOrdinaryBlocks);

        if (newRate) reverb.setRate(++round % 2 == 0 ? 48000.0f : 44100.0f);
        reverb.reverb().sampleRateChanged();
        t0 = gs::bench::threadSeconds();
        reverb.blocks<&GS_DelayNetWorks::process>(1);
        first.push_back(std::max(0.0, gs::bench::threadSeconds() - t0 - clockCost));
        state.SetIterationTime(1e-3);
    }
    const double ordinaryMedian = gs::bench::median(ordinary);
    const double firstMedian = gs::bench::median(first);
    state.counters["ordinary_block_us"] = ordinaryMedian * 1e6;
    state.counters["first_block_us"] = firstMedian * 1e6;
    state.counters["first_over_ordinary"] = firstMedian / ordinaryMedian;
}
BENCHMARK(BM_DelayNetWorks_FirstBlockAfterReset)->Arg(0)->Arg(1)->UseManualTime()->Iterations(200);

// One network outside the engine with the set-up or a model code's structure, fed noise.
class NetworkUnderTest {
public:
    NetworkUnderTest(const char* code, const DelayNetKernel& kernel) : noise(2 * 48000 * 2)
    {
        DelayNet::prepare(data);
        data.kernel = &kernel;
        if (code[0] != 0) {
            DelayNetModelBuilder builder;
            builder.apply(code, std::strlen(code) + 1);
            DelayNet::adoptModel(data, *builder.takeNewModel());
        }
        std::mt19937 generator(1);
        std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
        for (float& x : noise) x = uniform(generator);
    }
    ~NetworkUnderTest() { DelayNet::release(data); }
    NetworkUnderTest(const NetworkUnderTest&) = delete;
    NetworkUnderTest& operator=(const NetworkUnderTest&) = delete;

    template <void (*Process)(DelayNetData&, const DelayNetControls&, const DelayNetBuffers&) noexcept>
    void blocks(int count)
    {
        for (int b = 0; b < count; ++b) {
            const float* in = &noise[at];
            at = (at + 2 * kBlock) % noise.size();
            Process(data, controls, DelayNetBuffers{in, in + kBlock, out, out + kBlock, kBlock});
            benchmark::DoNotOptimize(out[kBlock - 1]);
        }
    }

private:
    DelayNetData data{};
    DelayNetControls controls;
    std::vector<float> noise;
    std::size_t at = 0;
    float out[2 * kBlock] = {};
};

struct FastCase {
    const char* name;
    const char* code;
    bool baselineKernel;
};

const FastCase kFastCases[] = {
    {"HW8 set-up", "", false},          {"HW8 set-up, baseline kernel", "", true},
    {"HH8 Wide", "EGUZ-x", false},       {"HHD Wide", "AGUZ-x", false},
    {"HWD Wide", "BGUZ-x", false},       {"GZD Wide", "CGUZ-x", false},
    {"HH6 Wide", "DGUZ-x", false},       {"HW8 bridges 1", "FGLZ-x", false},
    {"HW8 bridges 2", "FGMZ-x", false},  {"HW8 bridges 3", "FGNZ-x", false},
    {"HHD bridges 3", "AGNZ-x", false},  {"HW8 Distributed", "FHUZ-x", false},
    {"HW8 TwoInMany", "FIUZ-x", false},  {"HW8 Pairs", "FTUZ-x", false},
    {"HHD Pairs bridges 2", "ATMZ-x", false},
};

// The shipped and the ringwise process in alternation, one second of audio each per
// iteration.
void BM_DelayNet_FastVsRingwise(benchmark::State& state)
{
    const FastCase& c = kFastCases[state.range(0)];
    const DelayNetKernel& kernel = c.baselineKernel ? *DelayNet::findKernel("baseline") : DelayNet::bestKernel();
    NetworkUnderTest fast(c.code, kernel);
    NetworkUnderTest ringwise(c.code, kernel);
    constexpr int kBlocksPerSecond = 750;
    fast.blocks<&DelayNet::process>(kBlocksPerSecond);
    ringwise.blocks<&DelayNet::processRingwise>(kBlocksPerSecond);
    const auto [fastSeconds, ringwiseSeconds] = gs::bench::timeInAlternation(
        state, [&] { fast.blocks<&DelayNet::process>(kBlocksPerSecond); },
        [&] { ringwise.blocks<&DelayNet::processRingwise>(kBlocksPerSecond); });
    const double samples = static_cast<double>(state.iterations()) * kBlocksPerSecond * kBlock;
    state.counters["fast_us_per_sample"] = fastSeconds / samples * 1e6;
    state.counters["ringwise_us_per_sample"] = ringwiseSeconds / samples * 1e6;
    state.counters["fast_over_ringwise"] = fastSeconds / ringwiseSeconds;
    state.SetLabel(std::string(c.name) + ", kernel " + kernel.name);
}
BENCHMARK(BM_DelayNet_FastVsRingwise)
    ->DenseRange(0, static_cast<int>(std::size(kFastCases)) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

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
