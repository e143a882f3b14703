// The render paths besides the latency paths: the direct path (no latency, for blocks that
// are whole multiples of 16 frames while the latency buffer is off) and the path of plug-ins
// with two or more output busses, which keeps latency counters of its own, gives the circuit
// no audio input and writes its outputs bus by bus.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_SharedValue.h"

#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_MainLoopCircuit.h"
#include "GlimmersetFrame/GS_RenderSupport.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// The multi-bus path reports its progress for its first calls in the process.
std::atomic<std::int32_t> renderDebugCount{20};

// Takes the debug count and lowers it (never below 0); answers the value taken.
std::int32_t takeDebugCount() noexcept
{
    // compare_exchange_weak reloads `taken` when it fails, so the loop retries until it lowers the
    // current value by one or finds it at 0. With a count of 1 the call answers 1 and leaves 0;
    // every later call answers 0.
    std::int32_t taken = renderDebugCount.load(std::memory_order_relaxed);
    while (taken > 0 && !renderDebugCount.compare_exchange_weak(taken, taken - 1, std::memory_order_relaxed)) {
    }
    return taken;
}

// Host output channels of the multi-bus path, numbered across the busses (at most 16): each
// with its bus and the circuit buffer it receives, the one of its own number (-1 when the
// engine block has none such).
template <typename Visit>
void forEachBusChannel(const GS_AudioMan& engine, Visit visit) noexcept
{
    // Channels numbered at or above this limit get -1, because no circuit buffer of that number
    // exists.
    const std::int32_t limit = gs::render::circuitBufferLimit(engine);
    std::int32_t channel = 0;
    // The channel number keeps counting across busses. With busChannels {2, 2, 0, ...}, bus 0 gets
    // channels 0 and 1 and bus 1 gets channels 2 and 3. Both loops stop once 16 channels are
    // numbered.
    for (std::int32_t bus = 0; bus < gs::render::kHostChannels && channel < gs::render::kHostChannels; ++bus) {
        for (std::int32_t i = 0;
             i < GS_EngineParts::render(engine).busChannels[bus] && channel < gs::render::kHostChannels;
             ++i, ++channel) {
            visit(channel, bus, channel < limit ? channel : -1);
        }
    }
}

// The bytes of `n` samples.
std::size_t sampleBytes(std::int32_t n) noexcept { return static_cast<std::size_t>(n) * sizeof(float); }

// The multi-bus path's input the block's chunks did not take waits in the input latency
// buffer: the `waiting` frames left there, then the block's host frames from `hostTaken` on.
void keepWaitingInput(GS_AudioMan& engine, const GS_HostSyncInfo& record, std::int32_t frames, std::int32_t waiting,
                      std::int32_t hostTaken, bool debug) noexcept
{
    GS_AudioMan::RenderState& state = GS_EngineParts::render(engine);
    // The waiting frames are the last `waiting` of the `inLatencyCounter` filled frames. With a
    // counter of 40 and 8 waiting, they start at 32.
    const std::int32_t waitingStart = state.inLatencyCounter - waiting;
    // The host frames no chunk took, capped so that waiting plus these frames never exceed the
    // latency buffer.
    const std::int32_t hostRest = std::min(frames - hostTaken, gs::render::kLatencyFrames - waiting);
    for (std::int32_t c = 0; c < gs::render::kHostChannels; ++c) {
        float* latency = state.multiBusInputLatency[c];
        // memmove, because the waiting frames move down inside the same buffer and the ranges can
        // overlap.
        std::memmove(latency, latency + waitingStart, sampleBytes(waiting));
        if (record.inputs[c] != nullptr) {
            std::memcpy(latency + waiting, record.inputs[c] + hostTaken, sampleBytes(hostRest));
        } else {
            // A host channel without input buffer waits as silence, so the latency buffer never
            // holds stale samples.
            std::memset(latency + waiting, 0, sampleBytes(hostRest));
        }
    }
    if (debug && hostRest > 0) {
        GS_STD::printf("copyBuffers %s + %d to %s + %d, numsamples %d", "input", hostTaken, "inlatency", waiting,
                       hostRest);
    }
    // The latency buffer now holds exactly the frames that wait, starting at index 0.
    state.inLatencyCounter = waiting + hostRest;
}

// The multi-bus path's output latency: the waiting output goes to the start of the block, the
// rest moves up, and the last chunk's frames that did not fit the block (`readyCount` from
// `readyStart` of the circuit buffers) join it.
void passOutputLatency(GS_AudioMan& engine, GS_HostSyncInfo& record, std::int32_t frames, std::int32_t readyStart,
                       std::int32_t readyCount, bool debug) noexcept
{
    GS_AudioMan::RenderState& state = GS_EngineParts::render(engine);
    // The waiting output fills the host block from frame 0, at most the block's frames; any more
    // of it stays for the next block.
    const std::int32_t written = std::min(frames, state.outLatencyCounter);
    const std::int32_t left = state.outLatencyCounter - written;
    // Capped so that the frames left plus the new ones never exceed the latency buffer.
    const std::int32_t ready = std::min(readyCount, gs::render::kLatencyFrames - left);
    forEachBusChannel(engine, [&](std::int32_t channel, std::int32_t, std::int32_t buffer) {
        float* latency = state.multiBusOutputLatency[channel];
        // The latency buffer still shifts when the host gives no output buffer, so every channel
        // keeps the same timing.
        if (record.outputs[channel] != nullptr) std::memcpy(record.outputs[channel], latency, sampleBytes(written));
        std::memmove(latency, latency + written, sampleBytes(left));
        if (buffer >= 0) {
            std::memcpy(latency + left, gs::render::circuitBuffer(record, buffer) + readyStart, sampleBytes(ready));
        } else {
            std::memset(latency + left, 0, sampleBytes(ready));
        }
    });
    if (debug) {
        GS_STD::printf("copyBuffers %s + %d to %s + %d, numsamples %d", "outLatency", 0, "output", 0, written);
        GS_STD::printf("copyBuffers %s + %d to %s + %d, numsamples %d", "AudioOutBuffers", readyStart, "outLatency",
                       left, ready);
    }
    // The counter holds the frames now waiting, for the next block to write first.
    state.outLatencyCounter = left + ready;
}

}  // namespace

// --- direct path -----------------------------------------------------------------------------

void GS_AudioMan::renderDirect() noexcept
{
    // Both the host's process record and the main loop circuit are needed. Without either the
    // block is left untouched.
    if (processRecord == nullptr || mainLoop == nullptr) return;
    GS_HostSyncInfo& record = *processRecord;
    std::int32_t frames = std::max(record.frames, 0);
    // A block that is not a whole multiple of 16 is cut down and the record is told so. 100 frames
    // lose 100 % 16 = 4 and become 96, and the 4 trailing frames of the host outputs are not
    // written.
    if (frames % gs::render::kSubBlock != 0) {
        GS_STD::printf("ALERT! BUFFERSIZE %d mod 16 = %d, but not zero", frames, frames % gs::render::kSubBlock);
        frames -= frames % gs::render::kSubBlock;
        GS_STD::printf("Turning it into %d frames", frames);
        record.frames = frames;
    }

    gs::render::startStopWatch(*this);
    const std::int32_t channels = gs::render::hostChannels(*this);
    updateMeters(true, channels, frames);
    gs::render::buildChannelMaps(*this, false);
    GS_RenderContext run;
    // Fills `run` for this block and answers the circuit's process function. It may be null, and
    // then the chunks are prepared and written out without processing.
    GS_ProcessFunction process = gs::render::prepareRunRecord(*this, run);

    // The output level scaled by 0.01 is the gain the block ramps to from the previous block's
    // gain.
    const float target = static_cast<GS_MainLoopCircuit*>(mainLoop)->getOutputLevel() * 0.01f;
    const float startGain = outputGain;
    // A linear step per frame. From 1.0 to 0.5 over 64 frames the step is -0.0078125.
    const float step = frames > 0 ? (target - startGain) / static_cast<float>(frames) : 0.0f;
    record.subBlocksLeft = frames / gs::render::kSubBlock;
    record.firstChunk = 1;
    gs::render::countDownUsage(*this, run, frames);

    gs::render::EventDelivery events(*this);
    const std::int32_t bufferLimit = gs::render::circuitBufferLimit(*this);
    bool hostile = false;
    for (std::int32_t done = 0; done < frames;) {
        // Chunks of at most kMaxChunk frames. Since `frames` is a multiple of 16, every chunk is
        // one too, unless kMaxChunk is not.
        const std::int32_t chunk = std::min(frames - done, gs::render::kMaxChunk);
        record.advance(chunk);

        std::int32_t copied = 0;
        for (std::int32_t j = 0; j < channels; ++j) {
            // The input map gives, for circuit channel j, its host channel. An unmapped channel or
            // a missing host buffer leaves the circuit buffer silent.
            const std::int32_t k = render_.inputChannelMap[j];
            if (k < 0 || record.inputs[k] == nullptr) {
                std::memset(gs::render::circuitBuffer(record, j), 0, sampleBytes(chunk));
                continue;
            }
            // guardInput copies the host samples and reports input it flags as hostile. The flag
            // is raised once for the whole block after the loop.
            if (gs::render::guardInput(gs::render::circuitBuffer(record, j), record.inputs[k] + done, chunk)) hostile = true;
            ++copied;
            // A side chain goes to buffer j + channels, and only when that buffer exists.
            if (record.sideChains[k] != nullptr && j + channels < bufferLimit) {
                if (gs::render::guardInput(gs::render::circuitBuffer(record, j + channels), record.sideChains[k] + done,
                                           chunk)) {
                    hostile = true;
                }
                ++copied;
            }
        }
        // The count of filled buffers, rounded up to an even number: 3 gives 4, 4 stays 4.
        run.inheritedValue = static_cast<std::uint8_t>((copied + 1) & ~1);
        if (chunk % gs::render::kSubBlock != 0) GS_STD::printf("ALERT! - Rendering incomplete chunk");

        events.deliver(static_cast<std::uint32_t>(done), static_cast<std::uint32_t>(chunk));
        std::int32_t first = 0;
        // Before the fade phase is running the circuit runs a single sub-block. After that it runs
        // every sub-block of the chunk.
        std::int32_t count =
            fades_.fadePhase.load() < gs::render::kFadePhaseRunning ? 1 : chunk / gs::render::kSubBlock;
        if (process != nullptr) process(&first, &count, &run, &record);

        for (std::int32_t j = 0; j < channels; ++j) {
            // The output map gives, for host output j, its circuit buffer. An out-of-range buffer
            // leaves that host output unwritten for this chunk.
            const std::int32_t b = render_.outputChannelMap[j];
            if (b < 0 || b >= bufferLimit) continue;
            float* buffer = gs::render::circuitBuffer(record, b);
            gs::render::cleanSamples(buffer, chunk);
            float* out = record.outputs[j];
            if (out == nullptr) continue;
            // Gain uses frame + 1, so even the first frame has moved one step. From 1.0 to 0.5
            // over 64 frames, frame 0 gets 0.9921875 and frame 63 gets exactly 0.5.
            for (std::int32_t k = 0; k < chunk; ++k) {
                const std::int32_t frame = done + k;
                // The ramp ends exactly on the target at the block's last frame.
                const float gain =
                    frame + 1 == frames ? target : startGain + static_cast<float>(frame + 1) * step;
                out[frame] = buffer[k] * gain;
            }
        }
        gs::render::endChunk(record);
        done += chunk;
    }

    if (hostile) audioThreadNotices.fetch_or(kNoticeHostileInput, std::memory_order_relaxed);
    // The next block's ramp starts from this block's target.
    outputGain = target;
    gs::render::finishBlock(*this, events, static_cast<std::uint32_t>(frames), 2, frames);
}

// --- multi-bus path --------------------------------------------------------------------------

void GS_AudioMan::renderMultiBus() noexcept
{
    if (processRecord == nullptr || mainLoop == nullptr) return;
    // The MIDI queue is taken and sorted even when bypassed, so the events of a bypassed block do
    // not pile up.
    midiQueue.takeEvents();
    midiQueue.sortReadRange();
    // Bypassed, the events are dropped and each output takes its input, delayed like the
    // rendered signal, so that switching bypass neither shifts the signal nor leaves stale
    // output in the host's buffers.
    const bool bypassed = isHostBypassed();

    GS_HostSyncInfo& record = *processRecord;
    const std::int32_t frames = std::max(record.frames, 0);
    gs::render::EventDelivery events(*this);
    GS_RenderContext& run = *renderContext;
    GS_ProcessFunction process = nullptr;
    if (!bypassed) {
        // Counters, automation, meters and usage are touched only while rendering. A bypassed
        // block leaves them as they are.
        resetCounter.store(0, std::memory_order_relaxed);
        render_.resetHoldCleared = false;
        if (automationMapRequested) rebuildAutomationMap();
        gs::render::startStopWatch(*this);
        updateMeters(true, 2, frames);
        process = gs::render::prepareRunRecord(*this, run);
        gs::render::countDownUsage(*this, run, frames);
    }

    // The two latency counters must add up to the latency buffer. If they are negative or out of
    // step, all latency becomes waiting output (silence or old samples) and no input waits.
    if (render_.inLatencyCounter < 0 || render_.outLatencyCounter < 0 ||
        render_.inLatencyCounter + render_.outLatencyCounter != gs::render::kLatencyFrames) {
        render_.inLatencyCounter = 0;
        render_.outLatencyCounter = gs::render::kLatencyFrames;
    }
    // Chunks take the waiting input first and then the host frames. Host output from frame
    // outLatencyCounter on is left to the chunks, because the frames before it receive the waiting
    // output afterwards.
    std::int32_t available = render_.inLatencyCounter + frames;
    std::int32_t outputOffset = render_.outLatencyCounter;

    const std::int32_t taken = takeDebugCount();
    // Debug output needs a taken count of at least 2. Starting from 20, the first 19 calls print.
    const bool debug = taken - 1 > 0;
    if (taken > 1) GS_STD::printf("GS_MultiChannelRenderer::render %d", available);
    if (debug) {
        GS_STD::printf("start inLatencyCounter %d outLatencyCounter %d", render_.inLatencyCounter, render_.outLatencyCounter);
    }

    const std::int32_t bufferLimit = gs::render::circuitBufferLimit(*this);
    const std::int32_t circuitChannels = std::min(record.circuitChannelCount, bufferLimit);
    std::int32_t waiting = render_.inLatencyCounter;  // input frames of the latency buffer not yet taken
    std::int32_t hostTaken = 0;
    std::int32_t produced = 0;
    std::int32_t readyStart = 0;              // the last chunk's frames for the output latency
    std::int32_t readyCount = 0;
    record.firstChunk = 1;
    // Whole sub-blocks only: the largest multiple of 16 the available frames allow, at most 64.
    while (available >= gs::render::kSubBlock) {
        // Example: 100 available frames give min(64, 96) = 64, then the 36 left give 32. The last
        // 4 frames stay in the input latency buffer.
        const std::int32_t chunk =
            std::min(gs::render::kMaxChunk, available / gs::render::kSubBlock * gs::render::kSubBlock);
        if (debug) {
            GS_STD::printf("numSamplesLeftToProcess %d", available);
            GS_STD::printf("chunkSize %d", chunk);
        }
        const std::int32_t fromWaiting = std::min(waiting, chunk);
        const std::int32_t waitingStart = render_.inLatencyCounter - waiting;
        // Every circuit buffer is cleared before each chunk. When not bypassed, the circuit
        // therefore gets no audio input.
        std::memset(record.circuitBuffers, 0, sampleBytes(circuitChannels * gs::render::kBufferFloats));
        if (bypassed) {
            // Bypassed, each channel's buffer takes the same input frames a rendered chunk would
            // consume, so the delay matches.
            forEachBusChannel(*this, [&](std::int32_t channel, std::int32_t, std::int32_t buffer) {
                if (buffer < 0) return;
                float* to = gs::render::circuitBuffer(record, buffer);
                std::memcpy(to, render_.multiBusInputLatency[channel] + waitingStart, sampleBytes(fromWaiting));
                if (record.inputs[channel] != nullptr) {
                    std::memcpy(to + fromWaiting, record.inputs[channel] + hostTaken, sampleBytes(chunk - fromWaiting));
                } else {
                    std::memset(to + fromWaiting, 0, sampleBytes(chunk - fromWaiting));
                }
            });
        } else {
            advanceTransport(chunk);
            events.deliver(static_cast<std::uint32_t>(produced), static_cast<std::uint32_t>(chunk));
            // The sub-blocks still to come in this block, counting the current chunk's.
            record.subBlocksLeft = available / gs::render::kSubBlock;
            std::int32_t first = 0;
            std::int32_t count =
                fades_.fadePhase.load() < gs::render::kFadePhaseRunning ? 1 : chunk / gs::render::kSubBlock;
            if (process != nullptr) process(&first, &count, &run, &record);
            // The running total of rendered sub-blocks, written through writeShared.
            gs::writeShared(record.subBlocksRendered,
                            record.subBlocksRendered + static_cast<std::uint64_t>(chunk / gs::render::kSubBlock));
            if (debug) GS_STD::printf("\nrendered\n");
        }
        waiting -= fromWaiting;
        hostTaken += chunk - fromWaiting;

        // The part of the chunk that fits the host block after the output already placed. With 64
        // frames, an offset of 40 and a 64-frame chunk, 24 frames go out now and 40 wait.
        const std::int32_t fresh = std::max(std::min(frames - outputOffset, chunk), 0);
        forEachBusChannel(*this, [&](std::int32_t channel, std::int32_t, std::int32_t buffer) {
            float* out = record.outputs[channel];
            // Every circuit buffer of a numbered channel is cleaned, whether or not the host takes
            // it.
            if (buffer >= 0) gs::render::cleanSamples(gs::render::circuitBuffer(record, buffer), chunk);
            if (out == nullptr || fresh == 0) return;
            if (buffer >= 0) {
                std::memcpy(out + outputOffset, gs::render::circuitBuffer(record, buffer), sampleBytes(fresh));
            } else {
                std::memset(out + outputOffset, 0, sampleBytes(fresh));
            }
        });
        if (debug && fresh > 0) {
            GS_STD::printf("copyBuffers %s + %d to %s + %d, numsamples %d", "AudioOutBuffers", 0, "output",
                           outputOffset, fresh);
        }
        outputOffset += fresh;
        // Overwritten by each chunk, so the output latency receives only the leftover frames of
        // the last chunk.
        readyStart = fresh;
        readyCount = chunk - fresh;
        if (debug) GS_STD::printf("numSamplesReadyForOutputLatency %d", readyCount);

        if (!bypassed) {
            // The transport positions move on to the chunk's end only while rendering.
            record.quarterPosition = record.endQuarter;
            record.swingPosition += record.swingAdvance;
            record.firstChunk = 0;
        }
        available -= chunk;
        produced += chunk;
    }
    if (debug) {
        GS_STD::printf("post loop inLatencyCounter %d outLatencyCounter %d", render_.inLatencyCounter, render_.outLatencyCounter);
    }

    // Input must be kept before the output latency moves. passOutputLatency then writes host
    // output frames from 0, ahead of the chunks' frames.
    keepWaitingInput(*this, record, frames, waiting, hostTaken, debug);
    passOutputLatency(*this, record, frames, readyStart, readyCount, debug);
    if (debug) {
        GS_STD::printf("post everything inLatencyCounter %d outLatencyCounter %d", render_.inLatencyCounter,
                       render_.outLatencyCounter);
    }
    // Bypassed, no gain is applied and the block is not finished.
    if (bypassed) return;

    // One gain for the whole block, on the channels of the first bus.
    const float target = static_cast<GS_MainLoopCircuit*>(mainLoop)->getOutputLevel() * 0.01f;
    // A negative previous target means none is known yet, and the gain then stays at the target.
    const float previous = render_.previousGainTarget < 0.0f ? target : render_.previousGainTarget;
    if (frames > 0) {
        // One step of the ramp is used for the whole block, on bus 0 only. From 1.0 to 0.5 over 64
        // frames, every frame is multiplied by 0.9921875.
        const float gain = previous + (target - previous) / static_cast<float>(frames);
        forEachBusChannel(*this, [&](std::int32_t channel, std::int32_t bus, std::int32_t) {
            float* out = record.outputs[channel];
            if (bus != 0 || out == nullptr) return;
            for (std::int32_t k = 0; k < frames; ++k) out[k] *= gain;
        });
    }
    render_.previousGainTarget = target;

    // The block is finished with the frames the chunks produced, which can differ from the host's
    // frame count.
    gs::render::finishBlock(*this, events, static_cast<std::uint32_t>(produced), 2, frames);
}
