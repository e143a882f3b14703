#pragma once
// Rendering through a real engaged engine: the test engine with its pass-through module plus
// a probe module that records what the circuit sees (process calls, MIDI events, the circuit
// buffers) and can write into the circuit's output, and a small host that feeds blocks.

#include "tests/GlimmersetFrame/EngineTestRig.h"

#include "GlimmersetFrame/GS_HostSyncInfo.h"

#include <cstdint>
#include <vector>

namespace gs::test {

// A module that takes MIDI and records, in fixed arrays (it runs on the render path), what
// reaches it. It passes audio through unless told to write its own output.
class ProbeModule : public GS_AudioObject {
public:
    static constexpr std::int32_t kRecords = 4096;

    struct Event {
        std::int32_t type;
        std::int32_t id;
        float field1;
        float field2;
        std::int32_t timestamp;
        std::int32_t callsBefore;  // process calls made before the event arrived
    };

    explicit ProbeModule(GS_AudioMan* engine);

    std::int32_t getVoiceStateSize() override { return 16; }
    std::int32_t getParameterBlockSize() override { return 16; }
    void processBlock(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* context,
                      GS_HostSyncInfo* processRecord) noexcept override;
    void receiveMidiEvent(std::int32_t type, std::int32_t id, float field1, float field2,
                          std::int32_t timestamp) noexcept override;

    // Sub-block counts of the process calls since the last clear.
    std::vector<std::int32_t> subBlockCounts() const;
    void clearRecords();

    std::int32_t calls = 0;
    std::int32_t counts[kRecords] = {};
    std::int32_t eventCount = 0;
    Event events[kRecords] = {};
    // The first sample of circuit buffers 0 to 7 at the last call.
    float firstSamples[8] = {};

    // What the probe writes into buffers 0 and 1, by produced sample: nothing, a constant
    // per buffer, or a cycle of NaN, +inf, -inf, a denormal and 0.25.
    enum class Output { Through, Constant, Hostile } output = Output::Through;
    float constant[2] = {};
    std::int64_t producedSamples = 0;
    // Events the probe queues into its engine during its next call.
    std::int32_t eventsToQueue = 0;
};

// The test engine with the probe after the pass-through module. The latency buffer's
// preference switches engine option 1 as the audio preferences do; resets are counted.
class RenderEngine : public TestEngine {
public:
    RenderEngine() = default;

    void createModules() override;
    void setPreference(const char* key, const char* value) override;
    void reset() override;

    ProbeModule* probe = nullptr;
    bool withProbe = true;
    std::int32_t preferenceCalls = 0;
    std::int32_t plainResets = 0;
    std::int32_t fadeResets = 0;
};

// Writes the five sample-rate fields. [before reset]
void setSampleRate(GS_AudioMan& engine, double rate);

// Engages `engine` at `rate` with engine option 1 as given; resets it when asked.
void engageForRender(GS_AudioMan& engine, double rate, bool latencyBuffer, bool withReset);

// One host block of `frames` frames with the given channel pointers (null: absent); the
// other channels are absent.
void renderBlock(GS_AudioMan& engine, std::int32_t frames, std::vector<const float*> inputs,
                 std::vector<float*> outputs, std::vector<const float*> sideChains = {});

// A stereo signal streamed through the engine in blocks of the given sizes (cycled until
// the signal ends; the last block may be shorter); answers the two output channels.
struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};
Stereo streamStereo(GS_AudioMan& engine, const Stereo& input, const std::vector<std::int32_t>& blockSizes);

// A reproducible test signal of `frames` frames, different on each channel, every sample a
// normal float.
Stereo testSignal(std::int32_t frames, std::uint32_t seed);

// Index of the first of `frames` frames where `output` differs bit for bit from `input`
// delayed by `latency` frames (zeros before); -1 when none does.
std::int64_t firstMismatch(const float* output, const float* input, std::int32_t frames, std::int32_t latency);

}  // namespace gs::test
