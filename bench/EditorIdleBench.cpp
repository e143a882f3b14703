// An open editor with nothing changing, as a VST 2 host keeps it: the product's effect made
// through its entry point, its editor opened without a parent window (headless) and idled once
// per frame at the default 30 frames per second, on a clock that moves one frame per idle, so
// that the frame timer and the engine's timer run as often as they do in a host. Reported in
// floors per frame beside one full-surface source-over pass (bench/SurfaceFloor.h), and
// "cpu_ms_per_s", what the idle costs per second:
// - idle: nothing changes (budget: 0.02 floors per frame);
// - idle with cold caches: the same, each frame timed alone after a host's work between frames
//   has pushed the editor's data out of the caches, as it is in a host;
// - automated: a host automates one parameter at 60 Hz, two changes per frame, drawn by the
//   knob and the information display that show it.

#include "GS_VST/common/GS_VST_edit.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "bench/support/StartFolders.h"
#include "bench/support/SurfaceFloor.h"
#include "platform/machine/MonotonicClock.h"
#include "tools/vst2host/Vst2TestHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

constexpr double kFramesPerSecond = 30;
constexpr std::uint64_t kFrameNanoseconds = static_cast<std::uint64_t>(1e9 / kFramesPerSecond);
// Frames idled before measuring: the editor's first tick comes 0.3 s after opening, and it
// repaints a few ticks after that.
constexpr int kSettlingFrames = 40;
constexpr int kFrameBatch = 16;
// What a host's work between two frames walks: more than the caches hold.
constexpr std::size_t kHostWorkBytes = std::size_t{64} << 20;
constexpr std::size_t kCacheLine = 64;

std::atomic<std::uint64_t> benchNanoseconds{1'000'000'000};
std::uint64_t benchClock() noexcept { return benchNanoseconds.load(std::memory_order_relaxed); }

// The effect with its editor open headless, on the bench's clock, in a temporary home whose
// product folder holds the product's GUI Script.
class IdledEditor {
public:
    IdledEditor()
    {
        gs::plat::setClockSource(&benchClock);
        const SFolderNames names{"nolt", "Quorivane", ""};
        const auto product = SFindPluginDirectory(SDirectoryType::ProductSupport, 1, &names, SDirectoryMode::CreateMissing);
        if (!product) std::abort();
        const std::filesystem::path scripts = std::filesystem::path(product->string()) / "Scripts";
        std::filesystem::create_directories(scripts);
        std::filesystem::copy_file(folders.scripts / "Quorivane.txt", scripts / "Quorivane.txt",
                                   std::filesystem::copy_options::overwrite_existing);
        if (!host.create(&VSTPluginMain)) std::abort();
        host.dispatch(gs::vst2::kEffOpen);
        host.dispatch(gs::vst2::kEffSetSampleRate, 0, 0, nullptr, 48000.0f);
        host.dispatch(gs::vst2::kEffSetBlockSize, 0, 512);
        host.dispatch(gs::vst2::kEffMainsChanged, 0, 1);
        if (host.dispatch(gs::vst2::kEffEditOpen) != 1) std::abort();
        for (int i = 0; i < kSettlingFrames; ++i) frame();
    }
    ~IdledEditor()
    {
        host.dispatch(gs::vst2::kEffEditClose);
        host.close();
        gs::plat::setClockSource(nullptr);
    }
    IdledEditor(const IdledEditor&) = delete;
    IdledEditor& operator=(const IdledEditor&) = delete;

    // One frame of the host: the clock moves a frame on, and the editor idles.
    void frame()
    {
        benchNanoseconds.fetch_add(kFrameNanoseconds, std::memory_order_relaxed);
        host.dispatch(gs::vst2::kEffEditIdle);
    }

    gs::bench::StartFolders folders;
    gs::vst2host::TestHost host;
};

void reportPerSecond(benchmark::State& state, double perFrame)
{
    state.counters["cpu_ms_per_s"] = perFrame * kFramesPerSecond * 1000;
}

void BM_Vst2Editor_Idle(benchmark::State& state)
{
    IdledEditor editor;
    reportPerSecond(state, gs::bench::runAgainstFloor(state, [&] { editor.frame(); }, kFrameBatch));
}
BENCHMARK(BM_Vst2Editor_Idle)->Unit(benchmark::kMillisecond);

// Between two frames a host runs its own work and other plug-ins for 33 ms, so the editor's
// data is out of the caches when the next idle comes: each frame is timed alone after other
// memory has been walked, less what reading the clock costs. Reading it costs more after the
// walk too (its own code and the kernel's are out of the caches as well), so it is measured
// under the same conditions: every frame is paired with an empty interval timed after a walk
// of its own, and "clock_ms" reports it.
void BM_Vst2Editor_IdleColdCaches(benchmark::State& state)
{
    IdledEditor editor;
    std::vector<std::uint8_t> hostWork(kHostWorkBytes, 1);
    auto walk = [&hostWork] {
        for (std::size_t k = 0; k < hostWork.size(); k += kCacheLine) ++hostWork[k];
        benchmark::DoNotOptimize(hostWork.data());
    };
    double total = 0, clockTotal = 0;
    for (auto _ : state) {
        walk();
        const double emptyStart = gs::bench::threadSeconds();
        clockTotal += gs::bench::threadSeconds() - emptyStart;
        walk();
        const double start = gs::bench::threadSeconds();
        editor.frame();
        total += gs::bench::threadSeconds() - start;
    }
    state.counters["floor_ms"] = gs::bench::floorSeconds() * 1000;
    if (state.iterations() == 0) return;
    const auto frames = static_cast<double>(state.iterations());
    const double clockCost = clockTotal / frames;
    const double perFrame = std::max(0.0, total / frames - clockCost);
    state.counters["clock_ms"] = clockCost * 1000;
    state.counters["floors"] = perFrame / gs::bench::floorSeconds();
    state.counters["cpu_ms"] = perFrame * 1000;
    reportPerSecond(state, perFrame);
}
BENCHMARK(BM_Vst2Editor_IdleColdCaches)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_Vst2Editor_Automated60Hz(benchmark::State& state)
{
    IdledEditor editor;
    int i = 0;
    reportPerSecond(state, gs::bench::runAgainstFloor(
                               state,
                               [&] {
                                   for (int change = 0; change < 2; ++change)
                                       editor.host.setParameter(0, static_cast<float>(++i % 100) / 100.0f);
                                   editor.frame();
                               },
                               kFrameBatch));
}
BENCHMARK(BM_Vst2Editor_Automated60Hz)->Unit(benchmark::kMillisecond);

}  // namespace
