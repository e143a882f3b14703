// The render loop: the one render entry of the engine, the ordering and clean-up of the
// block's MIDI events, the latency paths (the default stereo path and its multi-channel
// form) that carry every block through a 16-frame hold area so that the circuit only ever
// sees whole sub-blocks, the meters and the state-load mute and fade-in.
//
// Hold arithmetic of the latency paths: render_.heldOutput frames of rendered output wait for the
// host and render_.heldInput frames of host input wait for the circuit, always 16 together, so every
// sample leaves exactly 16 frames after it entered whatever the host's block sizes.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"

#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_InterCom.h"
#include "GlimmersetFrame/GS_MainLoopCircuit.h"
#include "GlimmersetFrame/GS_RenderSupport.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr std::int32_t kHoldRow = 64;             // floats of one hold row
constexpr std::int32_t kDuplicateWindow = 128;    // frames in which repeated notes are removed
constexpr std::int32_t kNoteOnsWorthLogging = 16;
// Below this magnitude the squares of a block's samples, and their sum for blocks of up to
// 10^8 frames, stay within floats. Compared as signed bits: a magnitude's bits are never
// negative.
constexpr std::int32_t kFloatSquareLimitBits = std::bit_cast<std::int32_t>(1e15f);
constexpr std::int32_t kSampleMagnitudeBits = 0x7FFFFFFF;

// Four samples, or their bit patterns, side by side: the meters sum a channel four lanes at a
// time.
using FloatLanes = float __attribute__((vector_size(16)));
using BitLanes = std::int32_t __attribute__((vector_size(16)));

// One host channel that feeds a circuit buffer through its hold area.
struct InputLane {
    const float* host = nullptr;  // null: the lane feeds silence
    float* hold = nullptr;        // held samples, from index 0
    float* buffer = nullptr;      // the circuit buffer it fills
};

// One host output that takes a circuit buffer through its hold area.
struct OutputLane {
    float* host = nullptr;        // null: the counts run, nothing is written
    float* hold = nullptr;        // held output, already scaled by the gain
    float* buffer = nullptr;      // the circuit buffer it takes
};

struct LatencyRouting {
    InputLane inputs[2 * gs::render::kHostChannels];  // main inputs, then side-chains
    std::int32_t inputCount = 0;
    OutputLane outputs[gs::render::kHostChannels];
    std::int32_t outputCount = 0;
    bool monoSum = false;                             // outputs 0 and 1 share one host buffer: their sum
    std::int32_t firstUnfilled = 0;                   // circuit buffers from here on are cleared per chunk
    std::uint8_t inheritedValue = 2;
};

void noteHostileInput(GS_AudioMan& engine) noexcept
{
    GS_EngineParts::record(engine).audioThreadNotices.fetch_or(GS_AudioMan::kNoticeHostileInput, std::memory_order_relaxed);
}

std::int32_t roundUpEven(std::int32_t n) noexcept
{
    return (n + 1) & ~1;
}

void copyOrSilence(float* to, const float* from, std::int32_t n) noexcept
{
    if (n <= 0) return;
    if (from != nullptr) {
        std::memcpy(to, from, static_cast<std::size_t>(n) * sizeof(float));
    } else {
        std::memset(to, 0, static_cast<std::size_t>(n) * sizeof(float));
    }
}

// The sum of squares of a meter's `measured` samples (a multiple of four), without hostile
// samples, so that a level is never infinite or not a number and decays again. The samples
// are summed in lanes (sample k into lane k mod 4, or mod 8) added together at the end, so
// that the additions do not each wait for the one before. Where no square can leave the
// float range, in float: the level is a float, and the sum keeps float precision. A display
// value: the order and the precision move it by rounding alone.
double meterSquareSum(const float* samples, std::int32_t measured) noexcept
{
    // One pass sums in float and notes any sample beyond the limit; only then the block is
    // summed again in double. Lanes 0 to 3 and 4 to 7 are two vectors, so that the pass needs
    // no shuffles.
    FloatLanes low = {};
    FloatLanes high = {};
    BitLanes beyond = {};
    const auto add = [&beyond](FloatLanes& lanes, const float* four) {
        FloatLanes x;
        std::memcpy(&x, four, sizeof x);
        BitLanes bits;
        std::memcpy(&bits, four, sizeof bits);
        beyond |= (bits & kSampleMagnitudeBits) > kFloatSquareLimitBits;
        lanes += x * x;
    };
    std::int32_t k = 0;
    for (; k + 8 <= measured; k += 8) {
        add(low, samples + k);
        add(high, samples + k + 4);
    }
    if (k < measured) add(low, samples + k);
    if ((beyond[0] | beyond[1] | beyond[2] | beyond[3]) == 0) {
        const FloatLanes pairs = low + high;
        return static_cast<double>((pairs[0] + pairs[1]) + (pairs[2] + pairs[3]));
    }
    double wide[4] = {};
    for (k = 0; k < measured; k += 4) {
        for (std::int32_t j = 0; j < 4; ++j) wide[j] += gs::render::squareUnlessHostile(samples[k + j]);
    }
    return (wide[0] + wide[1]) + (wide[2] + wide[3]);
}

// Marks repeated note-ons and note-offs of one note within a short window as removed, so
// that a host that doubles its notes does not retrigger voices.
void removeDuplicateNotes(GS_MidiEvent* events, std::int32_t count) noexcept
{
    const auto isNote = [](const GS_MidiEvent& e) { return e.type == kMidiKindNote; };
    std::int32_t totalOn = 0;
    std::int32_t totalOff = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!isNote(events[i])) continue;
        if (events[i].field2 > 0.0f) {
            ++totalOn;
        } else {
            ++totalOff;
        }
    }

    for (std::int32_t i = 0; i < count; ++i) {
        const GS_MidiEvent& on = events[i];
        if (!isNote(on) || !(on.field2 > 0.0f)) continue;
        const auto sameNote = [&on](const GS_MidiEvent& e) { return e.id == on.id && e.field1 == on.field1; };
        const std::uint32_t windowEnd = static_cast<std::uint32_t>(on.timestamp) + kDuplicateWindow;
        std::int32_t ons = 0;
        std::int32_t offs = 0;
        for (std::int32_t j = i + 1; j < count; ++j) {
            const GS_MidiEvent& e = events[j];
            if (isNote(e) && sameNote(e)) {
                if (e.field2 > 0.0f) {
                    ++ons;
                } else {
                    ++offs;
                }
            }
            if (static_cast<std::uint32_t>(e.timestamp) > windowEnd) break;
        }
        if (ons < 1 || offs < 2) continue;

        const std::int32_t duplicates = std::min(ons, offs);
        GS_STD::printf("Removing %d duplicate NoteOn/Offs", duplicates);
        std::int32_t onsLeft = duplicates;
        std::int32_t offsLeft = duplicates;
        for (std::int32_t j = i + 1; j < count && (onsLeft > 0 || offsLeft > 0); ++j) {
            GS_MidiEvent& e = events[j];
            if (!isNote(e) || !sameNote(e)) continue;
            if (e.field2 > 0.0f && onsLeft > 0) {
                e.type = kMidiKindRemoved;
                --onsLeft;
                --totalOn;
            } else if (e.field2 == 0.0f && offsLeft > 0) {
                e.type = kMidiKindRemoved;
                --offsLeft;
                --totalOff;
            }
        }
    }
    if (totalOn > kNoteOnsWorthLogging) GS_STD::printf("totalNoteOns %d - totalNoteOffs %d", totalOn, totalOff);
}

// The default path's routing: two lanes each way (a missing right channel takes the left
// one), the side-chain into buffers 2 and 3, and a mono output (both pointers the same)
// that receives left + right.
LatencyRouting stereoRouting(GS_AudioMan& engine) noexcept
{
    GS_HostSyncInfo& record = *GS_EngineParts::record(engine).processRecord;
    std::int32_t floats = 0;
    float* hold = gs::render::holdArea(engine, &floats);
    const auto rightOf = [](auto* const* channels) { return channels[1] != nullptr ? channels[1] : channels[0]; };

    LatencyRouting routing;
    routing.inputs[0] = {record.inputs[0], hold + 2 * kHoldRow, gs::render::circuitBuffer(record, 0)};
    routing.inputs[1] = {rightOf(record.inputs), hold + 3 * kHoldRow, gs::render::circuitBuffer(record, 1)};
    routing.inputCount = 2;
    routing.firstUnfilled = 2;
    // A side-chain is taken whether or not a main input exists, so that the circuit never
    // processes the previous block's side-chain again.
    if ((record.sideChains[0] != nullptr || record.sideChains[1] != nullptr) &&
        gs::render::circuitBufferLimit(engine) >= 4) {
        routing.inputs[2] = {record.sideChains[0], hold + 4 * kHoldRow, gs::render::circuitBuffer(record, 2)};
        routing.inputs[3] = {rightOf(record.sideChains), hold + 5 * kHoldRow, gs::render::circuitBuffer(record, 3)};
        routing.inputCount = 4;
        routing.firstUnfilled = 4;
    }
    routing.outputs[0] = {record.outputs[0], hold, gs::render::circuitBuffer(record, 0)};
    routing.outputs[1] = {rightOf(record.outputs), hold + kHoldRow, gs::render::circuitBuffer(record, 1)};
    routing.outputCount = 2;
    routing.monoSum = routing.outputs[0].host != nullptr && routing.outputs[0].host == routing.outputs[1].host;
    return routing;
}

// The multi-channel routing: circuit channel j reads its host input and its side-chain (into
// buffer j + channels per bus) through its own hold areas; host output j takes the buffer
// its map names through its hold area.
LatencyRouting multiChannelRouting(GS_AudioMan& engine) noexcept
{
    auto& core = GS_EngineParts::record(engine);
    GS_HostSyncInfo& record = *core.processRecord;
    gs::render::buildChannelMaps(engine, true);
    const auto channels = gs::render::hostChannels(engine);
    const std::int32_t bufferLimit = gs::render::circuitBufferLimit(engine);
    float* hold = core.latencyBuffer;

    LatencyRouting routing;
    std::int32_t copied = 0;
    for (std::int32_t j = 0; j < channels; ++j) {
        const std::int32_t k = GS_EngineParts::render(engine).inputChannelMap[j];
        const float* host = k >= 0 ? record.inputs[k] : nullptr;
        routing.inputs[routing.inputCount++] = {host, hold + j * gs::render::kChannelHold + kHoldRow,
                                                gs::render::circuitBuffer(record, j)};
        if (host != nullptr) ++copied;
    }
    routing.firstUnfilled = channels;
    bool anySideChain = false;
    for (std::int32_t j = 0; j < channels; ++j) anySideChain = anySideChain || GS_EngineParts::render(engine).sideChainChannelMap[j] >= 0;
    if (anySideChain) {
        for (std::int32_t j = 0; j < channels && j + channels < bufferLimit; ++j) {
            const std::int32_t k = GS_EngineParts::render(engine).sideChainChannelMap[j];
            const float* host = k >= 0 ? record.sideChains[k] : nullptr;
            routing.inputs[routing.inputCount++] = {host, hold + j * gs::render::kChannelHold + 2 * kHoldRow,
                                                    gs::render::circuitBuffer(record, j + channels)};
            if (host != nullptr) ++copied;
            routing.firstUnfilled = j + channels + 1;
        }
    }
    routing.firstUnfilled = roundUpEven(routing.firstUnfilled);
    routing.inheritedValue = static_cast<std::uint8_t>(roundUpEven(copied));
    for (std::int32_t j = 0; j < channels; ++j) {
        const std::int32_t b = GS_EngineParts::render(engine).outputChannelMap[j];
        if (b < 0 || b >= bufferLimit) continue;
        routing.outputs[routing.outputCount++] = {record.outputs[j], hold + j * gs::render::kChannelHold,
                                                  gs::render::circuitBuffer(record, b)};
    }
    return routing;
}

// A latency path chunk's input: the `heldIn` frames of the hold areas, then the host's from
// `taken` on; the next host frames wait in the hold areas. Counts what it took in `taken` and
// leaves in `heldIn` what now waits.
void takeChunkInput(GS_AudioMan& engine, LatencyRouting& routing, std::int32_t chunk, std::int32_t frames,
                    std::int32_t& heldIn, std::int32_t& taken) noexcept
{
    for (std::int32_t i = 0; i < routing.inputCount; ++i) {
        InputLane& lane = routing.inputs[i];
        if (lane.host != nullptr) {
            // The hold area keeps the host's samples as they came: both parts are guarded.
            const bool held = gs::render::guardInput(lane.buffer, lane.hold, heldIn);
            if (gs::render::guardInput(lane.buffer + heldIn, lane.host + taken, chunk - heldIn) || held) {
                noteHostileInput(engine);
            }
        } else {
            std::memset(lane.buffer, 0, static_cast<std::size_t>(chunk) * sizeof(float));
        }
    }
    taken += chunk - heldIn;
    const std::int32_t rest = frames - taken;
    const std::int32_t move = rest <= gs::render::kLatencyFrames ? rest : heldIn;
    for (std::int32_t i = 0; i < routing.inputCount; ++i) {
        InputLane& lane = routing.inputs[i];
        copyOrSilence(lane.hold, lane.host != nullptr ? lane.host + taken : nullptr, move);
    }
    taken += move;
    heldIn = move;
}

// Clears the chunk's frames of the circuit buffers from `firstUnfilled` up to `clearLimit`,
// which no input fills.
void clearUnfilledBuffers(GS_HostSyncInfo& record, std::int32_t firstUnfilled, std::int32_t clearLimit,
                          std::int32_t chunk) noexcept
{
    if (chunk == gs::render::kBufferFloats) {
        // Whole buffers lie side by side: one clear for all of them.
        if (firstUnfilled < clearLimit) {
            std::memset(gs::render::circuitBuffer(record, firstUnfilled), 0,
                        static_cast<std::size_t>(clearLimit - firstUnfilled) * gs::render::kBufferFloats * sizeof(float));
        }
        return;
    }
    for (std::int32_t b = firstUnfilled; b < clearLimit; ++b) {
        std::memset(gs::render::circuitBuffer(record, b), 0, static_cast<std::size_t>(chunk) * sizeof(float));
    }
}

// A latency path chunk's output from host frame `position` on: the `held` frames of the hold
// areas first, then `fresh` new ones scaled by `gains`; the rest of the chunk waits, scaled,
// in the hold areas.
void writeChunkOutput(LatencyRouting& routing, const float* gains, std::int32_t chunk, std::int32_t position,
                      std::int32_t held, std::int32_t fresh) noexcept
{
    if (routing.monoSum) {
        const OutputLane& left = routing.outputs[0];
        const OutputLane& right = routing.outputs[1];
        float* out = left.host + position;
        for (std::int32_t k = 0; k < held; ++k) out[k] = left.hold[k] + right.hold[k];
        for (std::int32_t k = 0; k < fresh; ++k) out[held + k] = (left.buffer[k] + right.buffer[k]) * gains[k];
    }
    for (std::int32_t i = 0; i < routing.outputCount; ++i) {
        OutputLane& lane = routing.outputs[i];
        if (lane.host != nullptr && !routing.monoSum) {
            float* out = lane.host + position;
            std::memcpy(out, lane.hold, static_cast<std::size_t>(held) * sizeof(float));
            for (std::int32_t k = 0; k < fresh; ++k) out[held + k] = lane.buffer[k] * gains[k];
        }
        for (std::int32_t k = fresh; k < chunk; ++k) lane.hold[k - fresh] = lane.buffer[k] * gains[k];
    }
}

// One latency path block. The circuit renders whole chunks of 16 to 64 frames; the hold
// areas carry what does not fit the host block into the next one. Bypassed, the circuit is
// left out and each output takes its input at `target` through the same hold areas, so
// that switching bypass neither shifts the signal nor leaves stale output.
void runLatencyPath(GS_AudioMan& engine, LatencyRouting& routing, float target, std::int32_t meterChannels,
                    bool bypassed) noexcept
{
    auto& core = GS_EngineParts::record(engine);
    GS_HostSyncInfo& record = *core.processRecord;
    const std::int32_t frames = std::max(record.frames, 0);
    GS_RenderContext run;
    GS_ProcessFunction process = nullptr;
    if (!bypassed) {
        process = gs::render::prepareRunRecord(engine, run);
        run.inheritedValue = routing.inheritedValue;
    }
    gs::render::EventDelivery events(engine);

    const std::int32_t heldOutputBefore =
        std::clamp(GS_EngineParts::render(engine).heldOutput, 0, gs::render::kLatencyFrames);
    std::int32_t heldIn = GS_EngineParts::render(engine).heldInput;
    if (heldOutputBefore + heldIn != gs::render::kLatencyFrames) heldIn = gs::render::kLatencyFrames - heldOutputBefore;
    std::int32_t remaining = frames - heldOutputBefore;  // frames the circuit still has to render
    record.subBlocksLeft = std::max(remaining / gs::render::kSubBlock, 0);
    record.firstChunk = 1;
    if (!bypassed) gs::render::countDownUsage(engine, run, remaining);

    const float startGain = bypassed ? target : core.outputGain;
    const float step = !bypassed && remaining >= 1 ? (target - startGain) / static_cast<float>(frames) : 0.0f;
    float gain = startGain;
    float gains[gs::render::kMaxChunk];
    const std::int32_t bufferLimit = gs::render::circuitBufferLimit(engine);
    const std::int32_t clearLimit = std::min(record.circuitChannelCount, bufferLimit);

    std::int32_t produced = 0;            // frames the circuit rendered in this block
    std::int32_t held = heldOutputBefore; // output frames waiting in the hold areas
    std::int32_t owed = frames;           // output frames still to write
    std::int32_t taken = 0;               // host input frames taken
    while (remaining > 0) {
        const std::int32_t chunk =
            remaining < gs::render::kMaxChunk
                ? (remaining + gs::render::kSubBlock - 1) / gs::render::kSubBlock * gs::render::kSubBlock
                : gs::render::kMaxChunk;
        if (!bypassed) record.advance(chunk);

        takeChunkInput(engine, routing, chunk, frames, heldIn, taken);
        if (!bypassed) {
            clearUnfilledBuffers(record, routing.firstUnfilled, clearLimit, chunk);
            events.deliver(static_cast<std::uint32_t>(produced), static_cast<std::uint32_t>(chunk));
            std::int32_t first = 0;
            std::int32_t count = GS_EngineParts::fades(engine).fadePhase.load() < gs::render::kFadePhaseRunning
                                     ? 1
                                     : chunk / gs::render::kSubBlock;
            if (process != nullptr) process(&first, &count, &run, &record);
        }

        // Output: the held frames first, then the new ones; what the host block cannot take
        // yet waits, scaled, in the hold area.
        for (std::int32_t i = 0; i < routing.outputCount; ++i) {
            gs::render::cleanSamples(routing.outputs[i].buffer, chunk);
        }
        if (step == 0.0f && gain != 0.0f) {
            // No ramp (the usual block): every sample takes the same gain, and adding the step
            // would leave it as it is.
            std::fill(gains, gains + chunk, gain);
        } else {
            for (std::int32_t k = 0; k < chunk; ++k) {
                gains[k] = gain;
                gain += step;
            }
        }
        const std::int32_t position = frames - owed;
        const std::int32_t owedAfterHeld = owed - held;
        const std::int32_t fresh = owedAfterHeld < chunk - held ? owedAfterHeld : chunk - held;
        writeChunkOutput(routing, gains, chunk, position, held, fresh);
        held = chunk - fresh;
        owed = owedAfterHeld - fresh;

        if (!bypassed) gs::render::endChunk(record);
        produced += chunk;
        remaining -= chunk;
    }

    // Host input the circuit did not take (all of it when nothing was rendered) waits.
    const std::int32_t rest = std::min(frames - taken, kHoldRow - heldIn);
    for (std::int32_t i = 0; i < routing.inputCount; ++i) {
        InputLane& lane = routing.inputs[i];
        copyOrSilence(lane.hold + heldIn, lane.host != nullptr ? lane.host + taken : nullptr, rest);
    }
    heldIn += rest;

    // Output still owed comes from the hold area, which moves up.
    const std::int32_t fromHold = std::min(owed, held);
    if (fromHold > 0) {
        const std::int32_t position = frames - owed;
        if (routing.monoSum) {
            float* out = routing.outputs[0].host + position;
            for (std::int32_t k = 0; k < fromHold; ++k) out[k] = routing.outputs[0].hold[k] + routing.outputs[1].hold[k];
        }
        for (std::int32_t i = 0; i < routing.outputCount; ++i) {
            OutputLane& lane = routing.outputs[i];
            if (lane.host != nullptr && !routing.monoSum) {
                std::memcpy(lane.host + position, lane.hold, static_cast<std::size_t>(fromHold) * sizeof(float));
            }
            std::memmove(lane.hold, lane.hold + fromHold, static_cast<std::size_t>(held - fromHold) * sizeof(float));
        }
    }

    GS_EngineParts::render(engine).heldInput = heldIn;
    GS_EngineParts::render(engine).heldOutput = gs::render::kLatencyFrames - heldIn;
    if (bypassed) return;
    core.outputGain = gain;
    gs::render::finishBlock(engine, events, static_cast<std::uint32_t>(produced), meterChannels, frames);
}

// The bypass of the host without a bypass parameter: the block's events are dropped and each
// output takes its input, delayed exactly as the rendered signal would be.
void renderBypassedBlock(GS_AudioMan& engine) noexcept
{
    auto& core = GS_EngineParts::record(engine);
    GS_HostSyncInfo& record = *core.processRecord;
    const auto channels = gs::render::hostChannels(engine);
    if (core.engineOptions[1] == 0) {
        // No latency to keep: each output takes the input its channel maps route to it.
        gs::render::buildChannelMaps(engine, false);
        const std::int32_t frames = std::max(record.frames, 0);
        for (std::int32_t j = 0; j < channels; ++j) {
            float* out = record.outputs[j];
            if (out == nullptr) continue;
            const std::int32_t b = GS_EngineParts::render(engine).outputChannelMap[j];
            const std::int32_t k =
                b >= 0 && b < gs::render::kHostChannels ? GS_EngineParts::render(engine).inputChannelMap[b] : -1;
            const float* in = k >= 0 ? record.inputs[k] : nullptr;
            if (in == nullptr) {
                std::memset(out, 0, static_cast<std::size_t>(frames) * sizeof(float));
            } else {
                if (in != out) std::memmove(out, in, static_cast<std::size_t>(frames) * sizeof(float));
                if (gs::render::guardInput(out, frames)) noteHostileInput(engine);
            }
        }
        return;
    }
    gs::render::clearHoldAreaAfterReset(engine);
    if (channels >= 3) {
        LatencyRouting routing = multiChannelRouting(engine);
        runLatencyPath(engine, routing, 1.0f, channels, true);
    } else {
        LatencyRouting routing = stereoRouting(engine);
        runLatencyPath(engine, routing, routing.monoSum ? 0.5f : 1.0f, 2, true);
    }
}

}  // namespace

// --- the render entry ------------------------------------------------------------------------

void GS_AudioMan::render() noexcept
{
    fades_.inRender.store(true, std::memory_order_relaxed);
    if (fades_.stateLoading) GS_STD::printf("ALERT RENDER INTERRUPTS PRESET");
    if (processRecord == nullptr || mainLoop == nullptr) {
        // A render before engage has no process record to describe the block.
        fades_.inRender.store(false, std::memory_order_release);
        return;
    }

    if (render_.firstRenderPending) {
        fades_.fadeGain = 1.0f;
        fades_.fadePhase = gs::render::kFadePhaseRunning;
        render_.tailCaptured = false;
        std::fill(std::begin(render_.fadeTail), std::end(render_.fadeTail), 0.0f);
        std::fill(std::begin(render_.lastOutputSample), std::end(render_.lastOutputSample), 0.0f);
    }

    if (description.outputBusses >= 2) {
        renderMultiBus();
    } else {
        midiQueue.takeEvents();
        midiQueue.sortReadRange();
        removeDuplicateNotes(midiQueue.readBegin(), midiQueue.readSize());

        if (isHostBypassed()) {
            renderBypassedBlock(*this);
            fades_.inRender.store(false, std::memory_order_release);
            return;
        }

        gs::render::clearHoldAreaAfterReset(*this);
        resetCounter.store(0, std::memory_order_relaxed);
        render_.resetHoldCleared = false;
        if (automationMapRequested) rebuildAutomationMap();

        const bool latencyBuffer16 = engineOptions[1] != 0;
        const std::int32_t frames = processRecord->frames;
        if (!latencyBuffer16 && frames % gs::render::kSubBlock == 0) {
            renderDirect();
        } else {
            if (!latencyBuffer16) {
                setPreference("BaseLatencyBuffer16", "YES");
                GS_STD::printf("resetting base latency pref because num samples = %d", frames);
                // The audio thread never waits for the InterCom mutex.
                if (interCom != nullptr) {
                    static_cast<GS_InterComObject*>(interCom)->postMessageNoWait("ViewMan", "COM_LATENCY_EMERGENCY",
                                                                                "reset");
                }
            }
            if (description.channelsPerBus >= 3) {
                renderMultiChannel();
            } else {
                gs::render::startStopWatch(*this);
                updateMeters(true, 2, std::max(frames, 0));
                LatencyRouting routing = stereoRouting(*this);
                float target = static_cast<GS_MainLoopCircuit*>(mainLoop)->getOutputLevel() * 0.01f;
                // A mono output receives left + right.
                if (routing.outputs[0].host == routing.outputs[1].host) target *= 0.5f;
                runLatencyPath(*this, routing, target, 2, false);
            }
        }
    }

    applyFades();
    fades_.inRender.store(false, std::memory_order_release);
}

void GS_AudioMan::renderMultiChannel() noexcept
{
    if (processRecord == nullptr || mainLoop == nullptr || latencyBuffer == nullptr) return;
    gs::render::clearHoldAreaAfterReset(*this);
    resetCounter.store(0, std::memory_order_relaxed);
    render_.resetHoldCleared = false;
    if (automationMapRequested) rebuildAutomationMap();
    gs::render::startStopWatch(*this);

    const auto channels = gs::render::hostChannels(*this);
    const std::int32_t frames = std::max(processRecord->frames, 0);
    updateMeters(true, channels, frames);
    LatencyRouting routing = multiChannelRouting(*this);
    const float target = static_cast<GS_MainLoopCircuit*>(mainLoop)->getOutputLevel() * 0.01f;
    runLatencyPath(*this, routing, target, channels, false);
}

// --- meters and fades ------------------------------------------------------------------------

void GS_AudioMan::updateMeters(bool inputs, std::int32_t channels, std::int32_t n) noexcept
{
    float* levels = inputs ? meters_.inputChannelLevels : meters_.outputChannelLevels;
    if (inputs && description.inputBusses == 0) {
        std::fill(levels, levels + gs::render::kHostChannels, 0.0f);
        return;
    }
    float* const* host = inputs ? processRecord->inputs : processRecord->outputs;
    const std::int32_t count = std::clamp(channels, 0, gs::render::kHostChannels);
    const std::int32_t measured = std::max(n, 0) - std::max(n, 0) % 4;
    for (std::int32_t c = 0; c < count; ++c) {
        if (host[c] == nullptr) {
            levels[c] = -1.0f;
            continue;
        }
        const double mean = measured > 0 ? meterSquareSum(host[c], measured) * 0.03 / static_cast<double>(n) : 0.0;
        levels[c] = static_cast<float>(std::min(std::sqrt(mean), static_cast<double>(gs::render::kLargestInput))) +
                    0.93f * levels[c];
    }
    for (std::int32_t c = count; c < gs::render::kHostChannels; ++c) levels[c] = -1.0f;
}

void GS_AudioMan::applyFades() noexcept
{
    float* const* outputs = processRecord->outputs;
    const std::int32_t frames = std::max(processRecord->frames, 0);
    const auto channels = gs::render::hostChannels(*this);
    std::int32_t active = 0;
    while (active < channels && outputs[active] != nullptr) ++active;
    // A channel that shares its buffer with an earlier one (a mono bus) is faded once.
    const auto shared = [outputs](std::int32_t c) {
        for (std::int32_t e = 0; e < c; ++e) {
            if (outputs[e] == outputs[c]) return true;
        }
        return false;
    };

    float gain = fades_.fadeGain.load();
    if (gain == 0.0f && !render_.tailCaptured) {
        std::copy(std::begin(render_.lastOutputSample), std::end(render_.lastOutputSample), std::begin(render_.fadeTail));
        render_.tailCaptured = true;
    }
    if (gain != 1.0f) {
        const std::int32_t phase = fades_.fadePhase.load();
        float step = 0.0f;
        if (phase == gs::render::kFadePhaseRunning) {
            step = frames > 0 ? std::min(0.0005f, (1.0f - gain) / static_cast<float>(frames)) : 0.0f;
            render_.tailCaptured = false;
        }
        float finalGain = gain;
        for (std::int32_t k = 0; k < frames; ++k) finalGain += step;
        for (std::int32_t c = 0; c < active; ++c) {
            if (shared(c)) continue;
            float* samples = outputs[c];
            float g = gain;
            float& tail = render_.fadeTail[c];
            for (std::int32_t k = 0; k < frames; ++k) {
                g += step;
                samples[k] *= g;
                tail *= 0.99f;
                samples[k] += tail;
            }
        }
        fades_.fadeGain = finalGain > 0.99999f ? 1.0f : finalGain;
        if (phase >= 1 && phase <= 3) {
            fades_.fadePhase = phase + 1;
            if (phase + 1 == 2) {
                fadeResetRunning = true;
                reset();
                fadeResetRunning = false;
            }
        }
    }
    if (frames >= 1) {
        for (std::int32_t c = 0; c < active; ++c) render_.lastOutputSample[c] = outputs[c][frames - 1];
    }
    render_.firstRenderPending = false;
}
