// The plug-in's audio path as a VST 2 host plays it: the product's effect made through its
// entry point on a host main thread of its own, rendered on the benchmark's thread (the
// host's audio thread) at 48 kHz from stereo noise. Every figure is the audio thread's own
// processor time, compared within one run:
// - BM_Vst2Render_FirstBlock: the first block after the effect was created (0), after a suspend and
//   resume (1) and after a suspend, a new rate and a resume (2), against the blocks that follow
//   it, at 64 frames: first_over_steady is meant to stay at most 3;
// - BM_Vst2Render_FrameworkShare64: the effect's 64-frame block against the reverb module's own
//   block on the same signal and settings (bench/ReverbUnderTest.h): framework_share, what
//   the wrapper and the engine add, is meant to stay under 0.1;
// - BM_Vst2Render_VersusPeer: the effect against Debian's Dragonfly Hall Reverb in the same host,
//   one second of audio each in alternation, at 64 and 32 frames: peer_over_ours is meant
//   to be at least 2. The row is skipped when the peer is not installed
//   (apt-get install dragonfly-reverb-vst).

#include "GS_VST/common/GS_VST_edit.h"
#include "bench/ReverbUnderTest.h"
#include "bench/support/SurfaceFloor.h"
#include "bench/ThreadTiming.h"
#include "tools/vst2host/Vst2TestHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr const char* kPeerLibrary = "/usr/lib/lxvst/DragonflyHallReverb-vst.so";
constexpr float kRate = 48000.0f;

// The host's main thread: what a host does outside its audio thread (creating, resuming,
// closing an effect) runs here, one task at a time, while the caller waits.
class HostMainThread {
public:
    HostMainThread() : thread([this] { serve(); }) {}
    ~HostMainThread()
    {
        run({});
        thread.join();
    }
    HostMainThread(const HostMainThread&) = delete;
    HostMainThread& operator=(const HostMainThread&) = delete;

    // Runs `task` on the main thread and returns when it is done; an empty task ends the thread.
    void run(std::function<void()> task)
    {
        std::unique_lock<std::mutex> lock(mutex);
        pending = std::move(task);
        posted = true;
        changed.notify_all();
        changed.wait(lock, [this] { return !posted; });
    }

private:
    void serve()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return posted; });
            const bool stop = !pending;
            if (pending) pending();
            posted = false;
            changed.notify_all();
            if (stop) return;
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> pending;
    bool posted = false;
    std::thread thread;
};

// One effect in the host, engaged at 48 kHz for blocks of `frames`, fed one second of stereo
// noise round and round. Made, reset and closed on the host's main thread.
class HostedEffect {
public:
    HostedEffect(gs::vst2host::EntryFunction entry, int blockFrames)
        : frames(blockFrames), noise(2 * static_cast<std::size_t>(kRate)), out(2 * static_cast<std::size_t>(blockFrames))
    {
        std::mt19937 generator(7);
        std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
        for (float& x : noise) x = uniform(generator);
        made = host.create(entry);
        if (!made) return;
        host.dispatch(gs::vst2::kEffOpen);
        host.dispatch(gs::vst2::kEffSetSampleRate, 0, 0, nullptr, kRate);
        host.dispatch(gs::vst2::kEffSetBlockSize, 0, frames);
        host.dispatch(gs::vst2::kEffMainsChanged, 0, 1);
    }
    ~HostedEffect()
    {
        if (made) host.dispatch(gs::vst2::kEffMainsChanged, 0, 0);
        host.close();
    }
    HostedEffect(const HostedEffect&) = delete;
    HostedEffect& operator=(const HostedEffect&) = delete;

    bool ready() const { return made; }

    // Suspends and resumes the effect, at `rate` when it is not 0. [host main thread]
    void restart(float rate)
    {
        host.dispatch(gs::vst2::kEffMainsChanged, 0, 0);
        if (rate > 0.0f) host.dispatch(gs::vst2::kEffSetSampleRate, 0, 0, nullptr, rate);
        host.dispatch(gs::vst2::kEffMainsChanged, 0, 1);
    }

    // [audio thread]
    void blocks(int count)
    {
        const std::size_t half = noise.size() / 2;
        for (int b = 0; b < count; ++b) {
            if (at + static_cast<std::size_t>(frames) > half) at = 0;
            float* inputs[2] = {noise.data() + at, noise.data() + half + at};
            float* outputs[2] = {out.data(), out.data() + frames};
            host.processReplacing(inputs, outputs, frames);
            benchmark::DoNotOptimize(out[0]);
            at += static_cast<std::size_t>(frames);
        }
    }

private:
    int frames;
    std::vector<float> noise;  // left, then right
    std::vector<float> out;
    std::size_t at = 0;
    bool made = false;
    gs::vst2host::TestHost host;
};

// The smallest cost of reading the thread's clock, to take off short timings.
double clockCost()
{
    double cost = 1.0;
    for (int i = 0; i < 20; ++i) {
        const double start = gs::bench::threadSeconds();
        cost = std::min(cost, gs::bench::threadSeconds() - start);
    }
    return cost;
}

// The audio thread's processor seconds for `count` blocks of `effect`.
double timedBlocks(HostedEffect& effect, int count, double clock)
{
    const double start = gs::bench::threadSeconds();
    effect.blocks(count);
    return std::max(0.0, gs::bench::threadSeconds() - start - clock);
}

void BM_Vst2Render_FirstBlock(benchmark::State& state)
{
    const auto event = state.range(0);
    HostMainThread main;
    std::unique_ptr<HostedEffect> effect;
    const auto make = [&] { effect = std::make_unique<HostedEffect>(&VSTPluginMain, 64); };
    main.run(make);
    effect->blocks(100);
    const double clock = clockCost();
    std::vector<double> first;
    std::vector<double> steady;
    int round = 0;
    // A block as the audio thread meets it in a host: after a pause (the host's other work,
    // another block's worth of time and more) and a turn of the main thread.
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    for (auto _ : state) {
        pause();
        main.run([] {});
        steady.push_back(timedBlocks(*effect, 1, clock));
        pause();
        if (event == 0) {
            main.run([&] {
                effect.reset();
                make();
            });
        } else {
            const float rate = event == 2 ? (++round % 2 == 0 ? kRate : 44100.0f) : 0.0f;
            main.run([&] { effect->restart(rate); });
        }
        first.push_back(timedBlocks(*effect, 1, clock));
        state.SetIterationTime(1e-3);
    }
    main.run([&] { effect.reset(); });
    if (first.empty()) return;
    // Medians: a block now and then waits for a core that other processes hold.
    const double firstMedian = gs::bench::median(first);
    const double steadyMedian = gs::bench::median(steady);
    state.counters["first_block_us"] = firstMedian * 1e6;
    state.counters["steady_block_us"] = steadyMedian * 1e6;
    state.counters["first_over_steady"] = firstMedian / steadyMedian;
    static const char* const kEvents[] = {"after creation", "after a reset", "after a new rate"};
    state.SetLabel(kEvents[event]);
}
BENCHMARK(BM_Vst2Render_FirstBlock)->DenseRange(0, 2)->UseManualTime()->Iterations(150);

void BM_Vst2Render_FrameworkShare64(benchmark::State& state)
{
    constexpr int kBlocksPerSecond = 750;
    HostMainThread main;
    std::unique_ptr<HostedEffect> effect;
    main.run([&] { effect = std::make_unique<HostedEffect>(&VSTPluginMain, gs::bench::ReverbUnderTest::kBlock); });
    gs::bench::ReverbUnderTest module;
    effect->blocks(kBlocksPerSecond);
    module.blocks<&GS_DelayNetWorks::process>(kBlocksPerSecond);
    const auto [plugin, reverb] = gs::bench::timeInAlternation(
        state, [&] { effect->blocks(kBlocksPerSecond); },
        [&] { module.blocks<&GS_DelayNetWorks::process>(kBlocksPerSecond); });
    main.run([&] { effect.reset(); });
    const double blocks = static_cast<double>(state.iterations()) * kBlocksPerSecond;
    state.counters["plugin_ns_per_block"] = plugin / blocks * 1e9;
    state.counters["reverb_ns_per_block"] = reverb / blocks * 1e9;
    state.counters["framework_share"] = (plugin - reverb) / reverb;
}
BENCHMARK(BM_Vst2Render_FrameworkShare64)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Vst2Render_VersusPeer(benchmark::State& state)
{
    const auto frames = static_cast<int>(state.range(0));
    if (!std::filesystem::exists(kPeerLibrary)) {
        state.SkipWithError("Dragonfly Hall Reverb is not installed (apt-get install dragonfly-reverb-vst)");
        return;
    }
    // The peer's library names its entry "main", as VST 2 libraries of old did.
    gs::vst2host::PluginLibrary peerLibrary;
    peerLibrary.open(kPeerLibrary);
    const auto peerEntry = peerLibrary.entry() != nullptr
                               ? peerLibrary.entry()
                               : reinterpret_cast<gs::vst2host::EntryFunction>(peerLibrary.symbol("main"));
    if (peerEntry == nullptr) {
        state.SkipWithError(peerLibrary.error().c_str());
        return;
    }
    HostMainThread main;
    std::unique_ptr<HostedEffect> ours;
    std::unique_ptr<HostedEffect> peer;
    main.run([&] {
        ours = std::make_unique<HostedEffect>(&VSTPluginMain, frames);
        peer = std::make_unique<HostedEffect>(peerEntry, frames);
    });
    if (!peer->ready()) {
        main.run([&] { ours.reset(); peer.reset(); });
        state.SkipWithError("Dragonfly Hall Reverb made no effect");
        return;
    }
    const int blocksPerSecond = static_cast<int>(kRate) / frames;
    ours->blocks(blocksPerSecond);
    peer->blocks(blocksPerSecond);
    const auto [oursSeconds, peerSeconds] = gs::bench::timeInAlternation(
        state, [&] { ours->blocks(blocksPerSecond); }, [&] { peer->blocks(blocksPerSecond); });
    main.run([&] { ours.reset(); peer.reset(); });
    const auto seconds = static_cast<double>(state.iterations());
    state.counters["ours_cpu_ms_per_s"] = oursSeconds / seconds * 1e3;
    state.counters["peer_cpu_ms_per_s"] = peerSeconds / seconds * 1e3;
    state.counters["peer_over_ours"] = peerSeconds / oursSeconds;
}
BENCHMARK(BM_Vst2Render_VersusPeer)->Arg(64)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
