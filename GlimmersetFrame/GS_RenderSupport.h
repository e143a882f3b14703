#pragma once
// Steps that every render path of GS_AudioMan shares: the main loop's run record, the
// output cleaning rule, MIDI delivery chunk by chunk and the re-queueing of late events,
// the transport update after a chunk, and the bookkeeping at the end of a block.
//
// THREADS: everything here runs on the audio thread inside GS_AudioMan::render; nothing
// allocates, and the only lock taken is the MIDI queue's spin lock (re-queueing).

#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"

#include <bit>
#include <cstddef>
#include <cstdint>

class GS_AudioMan;
struct GS_RenderContext;

namespace gs::render {

inline constexpr std::int32_t kSubBlock = 16;      // frames of one sub-block
inline constexpr std::int32_t kMaxChunk = 64;      // frames of the largest chunk
inline constexpr std::int32_t kLatencyFrames = 16; // the engine's own latency with the buffer on
inline constexpr std::int32_t kHostChannels = 16;  // channel pointers of the process record
inline constexpr std::int32_t kBufferFloats = 64;  // floats of one circuit buffer
inline constexpr std::int32_t kChannelHold = 192;  // hold floats per host channel of the latency buffer
inline constexpr std::int32_t kFadePhaseRunning = 4; // the fade phase once the state-load mute is over

// Circuit buffer `index` of the process record: 64 floats. Inline: every block asks for a
// dozen. [audio thread]
inline float* circuitBuffer(GS_HostSyncInfo& record, std::int32_t index) noexcept
{
    return record.circuitBuffers + static_cast<std::ptrdiff_t>(index) * kBufferFloats;
}

// The host channels per bus the render paths serve: the description's, at most 16.
// [audio thread]
std::int32_t hostChannels(const GS_AudioMan& engine) noexcept;

// Circuit buffers the engine block holds: the circuit's own and one per host channel. No
// render path touches a buffer at or past this. [audio thread]
std::int32_t circuitBufferLimit(const GS_AudioMan& engine) noexcept;

// Every sample whose exponent field is all zeros (zero, denormal) or all ones (infinity,
// NaN) becomes 0. [audio thread]
void cleanSamples(float* samples, std::int32_t n) noexcept;

// The largest input magnitude the circuit takes: anything beyond (or not a number, or
// infinite) is a fault upstream, never a signal.
inline constexpr float kLargestInput = 1e30f;

// True for NaN, the infinities and magnitudes beyond kLargestInput. [any thread]
inline bool isHostileSample(float sample) noexcept
{
    return !(sample <= kLargestInput && sample >= -kLargestInput);
}

// sample x sample in double, or 0 for a hostile sample (which a sum then leaves unchanged),
// chosen by a mask so that a loop of sums does not branch per sample. [any thread]
inline double squareUnlessHostile(float sample) noexcept
{
    const bool hostile = (std::bit_cast<std::uint32_t>(sample) & 0x7FFFFFFFu) > std::bit_cast<std::uint32_t>(kLargestInput);
    const std::uint64_t keep = hostile ? 0 : ~std::uint64_t{0};
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(static_cast<double>(sample) * sample) & keep);
}

// What a module with state (a delay line, a filter) takes in for `sample`: a hostile sample
// counts as 0, so it can never fill the module's memory for good. [any thread]
inline float stateInput(float sample) noexcept
{
    return isHostileSample(sample) ? 0.0f : sample;
}

// Input samples no module may see become 0: NaN, the infinities and subnormals. A finite
// sample beyond kLargestInput stays, so the dry path passes what the host sent; modules with
// state take it through stateInput. Answers whether a hostile sample was among them; the
// engine then notes it for the idle step's log. [audio thread]
bool guardInput(float* samples, std::int32_t n) noexcept;
// The same while copying `n` samples from `from` to `to` (the same or apart), so that the
// input is read once. [audio thread]
bool guardInput(float* to, const float* from, std::int32_t n) noexcept;

// Fills `record` as the run record of the main-loop circuit (its channel buffer 0, its
// parameter block, inherited value 2, active, crossfade time 0.1854 s) and answers the
// circuit's process function for the engine's process record. [audio thread]
GS_ProcessFunction prepareRunRecord(GS_AudioMan& engine, GS_RenderContext& record) noexcept;

// The circuit's periodic usage update: the countdown drops by `frames`; at 0 or below the
// main loop rebuilds its run list and the countdown restarts at sample rate / 16.
// [audio thread]
void countDownUsage(GS_AudioMan& engine, GS_RenderContext& record, std::int32_t frames) noexcept;

// The block's sorted MIDI events, handed to the first module of the MIDI chain chunk by
// chunk. Timestamps compare as unsigned values.
class EventDelivery {
public:
    explicit EventDelivery(GS_AudioMan& engine) noexcept;
    // Events with start <= timestamp < start + frames, in order, with timestamp - start.
    // [audio thread]
    void deliver(std::uint32_t start, std::uint32_t frames) noexcept;
    // Every event with timestamp >= produced goes back into the queue for the next block
    // with timestamp - produced. [audio thread]
    void requeueFrom(std::uint32_t produced) noexcept;

private:
    GS_AudioMan& engine;
    std::int32_t next = 0;
};

// The transport after a chunk: the position moves to the chunk's end, the swing position
// advances, the rendered sub-blocks grow by the chunk's, and the first chunk is over.
// [audio thread]
void endChunk(GS_HostSyncInfo& record) noexcept;

// The hold area of the latency paths: the engine block's latency buffer (192 floats per
// channel of the bus), or the engine's narrow hold area below two channels per bus; its
// size in floats goes to `floats`. [audio thread]
float* holdArea(GS_AudioMan& engine, std::int32_t* floats) noexcept;

// Once per reset run (a reset since the last rendered block), the whole hold area is
// cleared: a reset empties the held output and input, side-chain and further channels
// included. [audio thread]
void clearHoldAreaAfterReset(GS_AudioMan& engine) noexcept;

// The channel maps of the direct and multi-channel paths from the host's channel pointers:
// circuit channel i reads host input i and host output i takes circuit buffer i (-1 where
// the host channel is absent); with one host output every channel reads input 0 and every
// output takes buffer 0; with two only channels 0 and 1 take part. With `sideChains` the
// side-chain map follows the input rule of two outputs. Answers the number of host
// outputs. [audio thread]
std::int32_t buildChannelMaps(GS_AudioMan& engine, bool sideChains) noexcept;

// Starts the engine's stop watch (logged when it already runs). [audio thread]
void startStopWatch(GS_AudioMan& engine) noexcept;

// The end of a rendered block: the MIDI activity decays, late events are re-queued, the
// output levels of `meterChannels` channels are measured over `frames`, the parameter
// manager polls its meters, and the stop watch stops and reports the CPU load.
// [audio thread]
void finishBlock(GS_AudioMan& engine, EventDelivery& events, std::uint32_t produced, std::int32_t meterChannels,
                 std::int32_t frames) noexcept;

}  // namespace gs::render
