/*
 * Times rendering between a start and a stop and turns the durations into a load figure. A watch
 * placed in the processing order calls measure from processBlock on its partner. measure follows
 * the partner links to the last watch of the chain, so several module watches can act on one
 * target. Each stop moves through ring slots of 64 samples and keeps running sums of durations and
 * samples over the ring. Load and maximum load are derived from those sums.
 */
#include "GlimmersetFrame/GS_StopWatch.h"

#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_RenderSupport.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/machine/MonotonicClock.h"

namespace {

// Partner chains are a few watches long; a chain that loops is cut after this many steps.
constexpr int kMaxChainSteps = 64;

}  // namespace

GS_StopWatch::GS_StopWatch(GS_AudioMan* audioManager, const char* watchName, std::int32_t watchMode,
                           GS_StopWatch* partnerWatch)
    : GS_AudioObject(audioManager, watchName), mode(watchMode), partner(partnerWatch)
{
    channels = 2;
    typeMask |= kTypeMultichannel;
    startTime = gs::plat::monotonicNanoseconds();
}

// The highest load since construction is logged once, when the watch is destroyed.
GS_StopWatch::~GS_StopWatch() { GS_STD::printf("max CPU @ %s: %f", name, maxLoad); }

std::int32_t GS_StopWatch::getVoiceStateSize() { return 0; }

std::int32_t GS_StopWatch::getParameterBlockSize() { return 0; }

void GS_StopWatch::processBlock(std::int32_t*, std::int32_t* frameCount, GS_RenderContext*,
                                GS_HostSyncInfo* processRecord) noexcept
{
    // A null or non-positive frame count measures 0 samples; a null process record gives rate 0,
    // so the load becomes 0.
    const std::int32_t frames = frameCount != nullptr && *frameCount > 0 ? *frameCount : 0;
    const double sampleRate = processRecord != nullptr ? processRecord->sampleRateExact : 0.0;
    // Without a partner, the watch measures itself.
    measure(partner != nullptr ? partner : this, mode, static_cast<std::uint64_t>(frames) * gs::render::kSubBlock,
            sampleRate);
}

std::int32_t GS_StopWatch::setUpProcessing(GS_HostSyncInfo*) { return 0; }

GS_StopWatch* GS_StopWatch::lastInChain() noexcept
{
    GS_StopWatch* watch = this;
    // A chain that loops stops after 64 steps, on whichever watch it has reached.
    for (int step = 0; step < kMaxChainSteps && watch->partner != nullptr; ++step) watch = watch->partner;
    return watch;
}

std::uint64_t GS_StopWatch::elapsed(std::uint64_t now) const noexcept
{
    return running ? now - startTime : stopTime - startTime;
}

void GS_StopWatch::measure(GS_StopWatch* given, std::int32_t measureMode, std::uint64_t samples,
                           double sampleRate) noexcept
{
    if (given == nullptr) return;
    GS_StopWatch* watch = given->lastInChain();

    if (measureMode == kModeStart) {
        // A second start is ignored, so the first start time stands.
        if (watch->running) {
            GS_STD::printf("StopWatch %s started while running", watch->name);
            return;
        }
        watch->startTime.store(gs::plat::monotonicNanoseconds(), std::memory_order_relaxed);
        // running is stored last with release, so a reader that acquires running as true also sees
        // the new start time.
        watch->running.store(true, std::memory_order_release);
        return;
    }
    if (measureMode != kModeStop) return;
    if (!watch->running) {
        GS_STD::printf("StopWatch %s stopped while idle", watch->name);
        return;
    }
    const std::uint64_t stopped = gs::plat::monotonicNanoseconds();
    watch->stopTime.store(stopped, std::memory_order_relaxed);
    watch->running.store(false, std::memory_order_release);

    // One slot per started 64 samples. After a full turn every slot has been cleared, so a
    // longer block clears the ring once and only moves the index the rest of the way.
    const std::uint64_t steps = (samples + kSamplesPerSlot - 1) / kSamplesPerSlot;
    // For example, 128 samples give 2 steps: two slots are cleared and the entry lands in the
    // second. 0 samples overwrite the current slot. 20000 samples give 313 steps, which clear all
    // 200 slots and move the index 113 further.
    const std::uint64_t clearing = steps < static_cast<std::uint64_t>(kRingSlots) ? steps : kRingSlots;
    for (std::uint64_t k = 0; k < clearing; ++k) {
        watch->ringIndex = watch->ringIndex + 1 >= kRingSlots ? 0 : watch->ringIndex + 1;
        watch->durationSum -= watch->durations[watch->ringIndex];
        watch->sampleSum -= watch->sampleCounts[watch->ringIndex];
        watch->durations[watch->ringIndex] = 0;
        watch->sampleCounts[watch->ringIndex] = 0;
    }
    if (steps > clearing) {
        watch->ringIndex = static_cast<std::int32_t>((watch->ringIndex + (steps - clearing)) % kRingSlots);
    }

    const std::uint64_t duration = stopped - watch->startTime.load(std::memory_order_relaxed);
    // The sums change by the difference from the slot's old content, which is 0 after any
    // clearing.
    watch->durationSum += duration - watch->durations[watch->ringIndex];
    watch->sampleSum += samples - watch->sampleCounts[watch->ringIndex];
    watch->durations[watch->ringIndex] = duration;
    watch->sampleCounts[watch->ringIndex] = samples;

    // When the ring holds no samples, load is left unchanged instead of dividing by zero.
    if (watch->sampleSum != 0) {
        const double microsecondsPerSample =
            static_cast<double>(watch->durationSum) * 0.001 / static_cast<double>(watch->sampleSum);
        // Nanoseconds × 0.001 give microseconds per sample, and × sampleRate/10000 turns that into
        // percent. For example, 5 ms for 48000 samples at 48000 Hz gives 0.104 µs × 4.8 = 0.5.
        watch->load = microsecondsPerSample * (sampleRate / 10000.0);
        if (watch->load > watch->maxLoad) watch->maxLoad = watch->load;
    }
}
