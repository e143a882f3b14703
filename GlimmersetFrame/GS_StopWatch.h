#pragma once
// GS_StopWatch: measures how much of the real time the rendering takes.
//
// Every engine keeps one watch, "watch: watch", outside its module tree: the render loop
// starts it at the beginning of each host block and stops it at the end, handing the sample
// count of the block; the load (percent of real time, averaged over the last 200 slots of 64
// samples, that is 12800 samples) goes to the parameter manager's CPU display, and the idle
// step's render watchdog reads the watch. A watch can also sit in a circuit as a module that
// starts or stops a watch (its partner) at its place in the processing order.
//
// THREADS: the engine's watch is started and stopped on the audio thread only; measure
// allocates nothing and takes at most one ring step per 64 samples. The idle step reads
// `running`, `startTime` and `stopTime` from the engaging thread: they are atomic, stored
// without a fence (a fence costs a block more than the watch's own arithmetic), and a
// reading between two of them only moves the watchdog by one tick.

#include "GlimmersetFrame/GS_AudioObject.h"

#include <atomic>
#include <cstdint>

class GS_StopWatch : public GS_AudioObject {
public:
    static constexpr std::int32_t kModeStart = 0;
    static constexpr std::int32_t kModeStop = 1;
    static constexpr std::int32_t kRingSlots = 200;
    static constexpr std::uint64_t kSamplesPerSlot = 64;

    // A watch named `name` that, as a module, starts (kModeStart) or stops (kModeStop)
    // `partner`, or itself without one: idle, start time now, its ring cleared; two channel
    // buffers, multichannel. [engaging thread]
    GS_StopWatch(GS_AudioMan* audioManager, const char* name, std::int32_t mode = kModeStart,
                 GS_StopWatch* partner = nullptr);
    // Logs "max CPU @ <name>: <maximum load>". [engaging thread]
    ~GS_StopWatch() override;

    // 0: a watch keeps neither state nor parameters in the engine's block. [engaging thread]
    std::int32_t getVoiceStateSize() override;
    std::int32_t getParameterBlockSize() override;
    // As a module: measure on the partner (or itself) with its own mode, 16 samples per
    // sub-block of the run, at the process record's exact sample rate. [audio thread]
    void processBlock(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* context,
                      GS_HostSyncInfo* processRecord) noexcept override;
    // Nothing to set up. [engaging thread]
    std::int32_t setUpProcessing(GS_HostSyncInfo* processRecord) override;

    // Works on the last watch of `watch`'s partner chain. Mode 0 starts it ("StopWatch <name>
    // started while running" when it runs); mode 1 stops it ("StopWatch <name> stopped while
    // idle" when it is idle), records the duration and `samples` in the ring and updates the
    // load at `sampleRate`; other modes and a null watch do nothing. [audio thread]
    static void measure(GS_StopWatch* watch, std::int32_t mode, std::uint64_t samples, double sampleRate) noexcept;

    // The last watch of the partner chain that starts here (this watch when it has no
    // partner). [any thread]
    GS_StopWatch* lastInChain() noexcept;
    // The clock units of the current measurement until `now` while running, else of the last
    // one. [any thread]
    std::uint64_t elapsed(std::uint64_t now) const noexcept;

    // --- fields --------------------------------------------------------------------------
    std::int32_t mode = kModeStart;
    GS_StopWatch* partner = nullptr;   // not owned; null: the watch works on itself
    std::atomic<bool> running{false};
    std::atomic<std::uint64_t> startTime{0};  // monotonic nanoseconds at the last start
    std::atomic<std::uint64_t> stopTime{0};   // monotonic nanoseconds at the last stop
    std::int32_t ringIndex = 0;        // current slot
    std::uint64_t durationSum = 0;     // total of durations
    std::uint64_t durations[kRingSlots] = {};
    std::uint64_t sampleSum = 0;       // total of sampleCounts
    std::uint64_t sampleCounts[kRingSlots] = {};
    double load = 0.0;                 // latest load, percent of real time
    double maxLoad = 0.0;              // highest load since creation
};
