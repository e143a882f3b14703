/*
 * Implements the render helpers that GS_AudioMan::render calls on the audio thread. Each function
 * reaches the engine's shared state through GS_EngineParts::record (process record, MIDI queue,
 * main loop) and GS_EngineParts::render (channel maps, narrow hold area). The sample loops pick
 * values by bit masks, not branches. An EventDelivery object lives for one block: deliver is
 * called chunk by chunk with rising starts, and finishBlock ends the block by re-queueing the
 * events past the produced frames. startStopWatch is called before a block's work and finishBlock
 * after it.
 */
#include "GlimmersetFrame/GS_RenderSupport.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_SharedValue.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_MainLoopCircuit.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_StopWatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace gs::render {

std::int32_t hostChannels(const GS_AudioMan& engine) noexcept
{
    const std::uint32_t channels = GS_EngineParts::record(engine).description.channelsPerBus;
    // A bus description of 32 channels gives 16, the number of channel pointers in the process
    // record.
    return static_cast<std::int32_t>(std::min<std::uint32_t>(channels, kHostChannels));
}

std::int32_t circuitBufferLimit(const GS_AudioMan& engine) noexcept
{
    // Example: a circuit with 4 channels on a host with 2 channels per bus gives buffers 0 to 5.
    return GS_EngineParts::record(engine).processRecord->circuitChannelCount + hostChannels(engine);
}

// The loops below test a sample through the bits of its magnitude (for magnitudes, the order
// of the bit patterns is the order of the values, and NaN lies above infinity) and choose its
// value by a mask rather than a branch, so that they run in vector lanes: every block passes
// through them.
namespace {

constexpr std::uint32_t kMagnitudeBits = 0x7FFFFFFFu;
constexpr std::uint32_t kInfinityBits = 0x7F800000u;
constexpr std::uint32_t kSmallestNormalBits = 0x00800000u;
constexpr std::uint32_t kLargestInputBits = std::bit_cast<std::uint32_t>(kLargestInput);

// All ones for a normal finite sample, 0 for zero, a subnormal, an infinity or NaN.
std::uint32_t normalMask(std::uint32_t magnitude) noexcept
{
    // One unsigned compare covers both ends of the range. Below the smallest normal, the
    // subtraction wraps to a huge value: 0 - 0x00800000 is 0xFF800000. At or above the infinity
    // bits, the difference reaches the bound. The pattern of 1.0f, 0x3F800000, gives 0x3F000000,
    // which lies inside the range, so the mask is all ones.
    return magnitude - kSmallestNormalBits < kInfinityBits - kSmallestNormalBits ? ~0u : 0u;
}

}  // namespace

void cleanSamples(float* samples, std::int32_t n) noexcept
{
    for (std::int32_t k = 0; k < n; ++k) {
        std::uint32_t bits;
        std::memcpy(&bits, &samples[k], sizeof bits);
        // The mask covers the whole pattern, so a negative normal sample keeps its sign and -0.0
        // becomes +0.0.
        bits &= normalMask(bits & kMagnitudeBits);
        std::memcpy(&samples[k], &bits, sizeof bits);
    }
}

bool guardInput(float* samples, std::int32_t n) noexcept
{
    // Works in place because each sample is read before its slot is written.
    return guardInput(samples, samples, n);
}

bool guardInput(float* to, const float* from, std::int32_t n) noexcept
{
    std::uint32_t hostile = 0;
    for (std::int32_t k = 0; k < n; ++k) {
        std::uint32_t bits;
        std::memcpy(&bits, &from[k], sizeof bits);
        const std::uint32_t magnitude = bits & kMagnitudeBits;
        // NaN and the infinities have magnitude patterns above kLargestInputBits, so this one
        // compare flags them. Subnormals are zeroed below but are not flagged.
        hostile |= magnitude > kLargestInputBits ? 1u : 0u;
        // A finite sample beyond kLargestInput stays; NaN, the infinities and subnormals go.
        bits &= normalMask(magnitude);
        std::memcpy(&to[k], &bits, sizeof bits);
    }
    return hostile != 0;
}

GS_ProcessFunction prepareRunRecord(GS_AudioMan& engine, GS_RenderContext& record) noexcept
{
    auto& core = GS_EngineParts::record(engine);
    GS_AudioObject* circuit = core.mainLoop;
    // Resetting first means every field not set below starts from GS_RenderContext's defaults
    // rather than from the previous block.
    record = GS_RenderContext{};
    record.state = circuit->getChannelBuffer(0);
    record.parameters = circuit->getParameterBlock();
    record.module = circuit;
    record.processFunction = circuit->getProcessFunction(core.processRecord);
    record.inheritedValue = 2;
    record.setUpMark = 1;
    record.flags = 3;
    record.crossfadeTime = GS_CircuitObject::kCrossfadeSeconds;
    return record.processFunction;
}

void countDownUsage(GS_AudioMan& engine, GS_RenderContext& record, std::int32_t frames) noexcept
{
    auto& core = GS_EngineParts::record(engine);
    // fetch_sub answers the old value, so this is the new count. Example: 20 with 16 frames leaves
    // 4 and returns. The next block takes it to -12, which triggers the rebuild. The restart
    // overwrites the count, so the overshoot is dropped: at 48000 Hz it restarts at 3000.
    if (core.usageCountdown.fetch_sub(frames) - frames > 0) return;
    static_cast<GS_MainLoopCircuit*>(core.mainLoop)->buildRunList(&record, core.processRecord);
    core.usageCountdown = core.processRecord->sampleRateInt / kSubBlock;
}

EventDelivery::EventDelivery(GS_AudioMan& engine) noexcept : engine(engine) {}

void EventDelivery::deliver(std::uint32_t start, std::uint32_t frames) noexcept
{
    auto& core = GS_EngineParts::record(engine);
    GS_MidiEvent* events = core.midiQueue.readBegin();
    const std::int32_t count = core.midiQueue.readSize();
    GS_MidiEventChain* head = engine.nextMidiLink;
    const std::uint32_t end = start + frames;
    // next survives between calls, so each chunk resumes where the last one stopped. An event
    // earlier than start is passed over for good. An event at or past end stays for a later call;
    // with start 64 and 64 frames, an event at 130 waits.
    for (; next < count; ++next) {
        const GS_MidiEvent& event = events[next];
        const auto timestamp = static_cast<std::uint32_t>(event.timestamp);
        if (timestamp >= end) break;
        // The engine's own receiveAndForward would queue the event again: start at the
        // first module of the chain.
        if (timestamp >= start && head != nullptr) {
            // With no chain head, events are still counted through, so they are dropped, not held.
            head->receiveAndForward(event.type, event.id, event.field1, event.field2,
                                    static_cast<std::int32_t>(timestamp - start));
        }
    }
}

void EventDelivery::requeueFrom(std::uint32_t produced) noexcept
{
    auto& core = GS_EngineParts::record(engine);
    GS_MidiEvent* events = core.midiQueue.readBegin();
    const std::int32_t count = core.midiQueue.readSize();
    for (std::int32_t i = 0; i < count; ++i) {
        const GS_MidiEvent& event = events[i];
        const auto timestamp = static_cast<std::uint32_t>(event.timestamp);
        // Example: with 256 frames produced, an event stamped 300 returns with timestamp 44.
        // Events below 256 were due in this block and are not queued again.
        if (timestamp < produced) continue;
        core.midiQueue.enqueue(event.type, event.id, event.field1, event.field2,
                                 static_cast<std::int32_t>(timestamp - produced));
    }
}

void endChunk(GS_HostSyncInfo& record) noexcept
{
    // The position jumps to the stored end instead of being summed, so no rounding builds up over
    // chunks.
    record.quarterPosition = record.endQuarter;
    record.swingPosition += record.swingAdvance;
    // Read by activity changes on other threads.
    gs::writeShared(record.subBlocksRendered, record.subBlocksRendered + static_cast<std::uint64_t>(record.chunkSubBlocks));
    record.firstChunk = 0;
}

float* holdArea(GS_AudioMan& engine, std::int32_t* floats) noexcept
{
    auto& core = GS_EngineParts::record(engine);
    const std::uint32_t channels = core.description.channelsPerBus;
    // Example: two channels per bus gives 2 x 192 = 384 floats.
    if (channels >= 2 && core.latencyBuffer != nullptr) {
        *floats = static_cast<std::int32_t>(channels) * kChannelHold;
        return core.latencyBuffer;
    }
    *floats = static_cast<std::int32_t>(sizeof GS_EngineParts::render(engine).narrowHoldArea / sizeof(float));
    return GS_EngineParts::render(engine).narrowHoldArea;
}

void clearHoldAreaAfterReset(GS_AudioMan& engine) noexcept
{
    // A reset counter of 0 means no reset has happened. The flag set below limits the clear to one
    // per reset run.
    if (GS_EngineParts::record(engine).resetCounter == 0 || GS_EngineParts::render(engine).resetHoldCleared) return;
    std::int32_t floats = 0;
    float* area = holdArea(engine, &floats);
    std::memset(area, 0, static_cast<std::size_t>(floats) * sizeof(float));
    GS_EngineParts::render(engine).resetHoldCleared = true;
}

std::int32_t buildChannelMaps(GS_AudioMan& engine, bool sideChains) noexcept
{
    const GS_HostSyncInfo& record = *GS_EngineParts::record(engine).processRecord;
    std::int32_t outputs = 0;
    for (std::int32_t i = 0; i < kHostChannels; ++i) {
        // First pass: every channel the host supplies maps to itself.
        GS_EngineParts::render(engine).inputChannelMap[i] = record.inputs[i] != nullptr ? i : -1;
        GS_EngineParts::render(engine).outputChannelMap[i] = record.outputs[i] != nullptr ? i : -1;
        GS_EngineParts::render(engine).sideChainChannelMap[i] = sideChains && record.sideChains[i] != nullptr ? i : -1;
        if (record.outputs[i] != nullptr) ++outputs;
    }
    // Example: one output at index 0 with inputs at 0 and 1 sends input 1 to circuit channel 0 as
    // well. The side-chain map is left as the first pass set it.
    if (outputs == 1) {
        for (std::int32_t i = 1; i < kHostChannels; ++i) {
            if (record.inputs[i] != nullptr) GS_EngineParts::render(engine).inputChannelMap[i] = 0;
            if (record.outputs[i] != nullptr) GS_EngineParts::render(engine).outputChannelMap[i] = 0;
        }
    } else if (outputs == 2) {
        // Channels from index 2 up are dropped even where the host supplies them.
        for (std::int32_t i = 2; i < kHostChannels; ++i) {
            GS_EngineParts::render(engine).inputChannelMap[i] = -1;
            GS_EngineParts::render(engine).outputChannelMap[i] = -1;
            GS_EngineParts::render(engine).sideChainChannelMap[i] = -1;
        }
    }
    return outputs;
}

void startStopWatch(GS_AudioMan& engine) noexcept
{
    GS_StopWatch::measure(static_cast<GS_StopWatch*>(GS_EngineParts::record(engine).stopWatch), GS_StopWatch::kModeStart, 0, 0.0);
}

void finishBlock(GS_AudioMan& engine, EventDelivery& events, std::uint32_t produced, std::int32_t meterChannels,
                 std::int32_t frames) noexcept
{
    auto& core = GS_EngineParts::record(engine);
    // The activity decays by 3% per block: 1.0 becomes 0.97, then 0.9409.
    gs::writeShared(GS_EngineParts::meters(engine).midiActivity, gs::readShared(GS_EngineParts::meters(engine).midiActivity) * 0.97f);
    events.requeueFrom(produced);
    engine.updateMeters(false, meterChannels, frames);
    if (core.paraMan != nullptr) core.paraMan->pollMeterParameters(static_cast<std::uint32_t>(frames));
    auto* watch = static_cast<GS_StopWatch*>(core.stopWatch);
    // The CPU load is reported only when both a stop watch and a parameter manager exist, and it
    // comes from the last watch in the chain.
    if (watch != nullptr) {
        GS_StopWatch::measure(watch, GS_StopWatch::kModeStop, static_cast<std::uint64_t>(frames),
                              core.processRecord->sampleRateExact);
        if (core.paraMan != nullptr) {
            core.paraMan->setCpuLoad(static_cast<float>(watch->lastInChain()->load));
        }
    }
}

}  // namespace gs::render
