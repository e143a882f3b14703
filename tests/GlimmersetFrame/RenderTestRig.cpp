/*
 * Provides a test harness that drives the engine's render loop one host block at a time.
 * ProbeModule sits in the circuit: it records the frame count of each processBlock call and each
 * MIDI event it receives, and it can replace the audio it is given. RenderEngine adds the probe
 * and counts preference writes and resets. The free functions prepare the engine in a fixed order,
 * fill the host record for a block, split a signal into blocks, and compare the output with the
 * input bit for bit at a given delay.
 */
#include "tests/GlimmersetFrame/RenderTestRig.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

namespace gs::test {

ProbeModule::ProbeModule(GS_AudioMan* engine) : GS_AudioObject(engine, "Probe: Probe")
{
    typeMask |= kTypeMidi;
}

void ProbeModule::processBlock(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext*,
                               GS_HostSyncInfo* processRecord) noexcept
{
    // Calls beyond kRecords still increase the count, so an overflow shows up as a count larger
    // than the recorded list.
    if (calls < kRecords) counts[calls] = *frameCount;
    ++calls;
    float* buffers = processRecord->circuitBuffers;
    // Frame arguments count sub-blocks of 16 samples; channel c's samples start at c * 64 in the
    // shared buffer.
    const std::int32_t start = 16 * *firstFrame;
    for (int c = 0; c < 8; ++c) firstSamples[c] = buffers[c * 64 + start];

    const std::int32_t samples = 16 * *frameCount;
    for (std::int32_t k = 0; k < samples; ++k) {
        float values[2] = {buffers[start + k], buffers[64 + start + k]};
        if (output == Output::Constant) {
            values[0] = constant[0];
            values[1] = constant[1];
        } else if (output == Output::Hostile) {
            static const float cycle[5] = {std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity(), 1e-40f, 0.25f};
            // Indexing by producedSamples + k keeps the five-value cycle running across calls and
            // blocks, so output frame t always holds cycle[t % 5].
            values[0] = values[1] = cycle[(producedSamples + k) % 5];
        }
        buffers[start + k] = values[0];
        buffers[64 + start + k] = values[1];
    }
    producedSamples += samples;

    // Queuing from inside processBlock adds events while the render is still running.
    for (; eventsToQueue > 0; --eventsToQueue) audioManager->addMidiEvent(1, 0, 7.0f, 0.5f, 0);
}

void ProbeModule::receiveMidiEvent(std::int32_t type, std::int32_t id, float field1, float field2,
                                   std::int32_t timestamp) noexcept
{
    // callsBefore stores calls at delivery, which tells which chunk an event arrived in: 0 means
    // before the first call.
    if (eventCount < kRecords) events[eventCount] = {type, id, field1, field2, timestamp, calls};
    ++eventCount;
}

std::vector<std::int32_t> ProbeModule::subBlockCounts() const
{
    return {counts, counts + std::min(calls, kRecords)};
}

void ProbeModule::clearRecords()
{
    // producedSamples is left as it is, so the hostile cycle carries on after a clear.
    calls = 0;
    eventCount = 0;
}

void RenderEngine::createModules()
{
    TestEngine::createModules();
    if (!withProbe) return;
    probe = new ProbeModule(this);
    addModule(probe);
}

void RenderEngine::setPreference(const char* key, const char* value)
{
    ++preferenceCalls;
    if (std::strcmp(key, "BaseLatencyBuffer16") == 0) setEngineOption(1, std::strcmp(value, "YES") == 0 ? 1 : 0);
}

void RenderEngine::reset()
{
    // The reset is classified before delegating, so the check sees the fade state as it was on
    // entry.
    if (isFadeReset()) {
        ++fadeResets;
    } else {
        ++plainResets;
    }
    TestEngine::reset();
}

void setSampleRate(GS_AudioMan& engine, double rate)
{
    GS_HostSyncInfo& record = *engine.getHostSyncInfo();
    record.sampleRate = static_cast<float>(rate);
    record.samplePeriod = static_cast<float>(1.0 / rate);
    record.sampleRateExact = rate;
    record.samplePeriodExact = 1.0 / rate;
    record.sampleRateInt = static_cast<std::int32_t>(rate);
}

void engageForRender(GS_AudioMan& engine, double rate, bool latencyBuffer, bool withReset)
{
    engine.engage();
    setSampleRate(engine, rate);
    engine.setEngineOption(1, latencyBuffer ? 1 : 0);
    if (withReset) engine.reset();
}

void renderBlock(GS_AudioMan& engine, std::int32_t frames, std::vector<const float*> inputs,
                 std::vector<float*> outputs, std::vector<const float*> sideChains)
{
    GS_HostSyncInfo& record = *engine.getHostSyncInfo();
    record.frames = frames;
    for (int c = 0; c < 16; ++c) {
        // The record holds non-const pointers, hence the const_cast; slots past the given vectors
        // become nullptr, which marks a channel as absent.
        record.inputs[c] = c < static_cast<int>(inputs.size()) ? const_cast<float*>(inputs[c]) : nullptr;
        record.outputs[c] = c < static_cast<int>(outputs.size()) ? outputs[c] : nullptr;
        record.sideChains[c] = c < static_cast<int>(sideChains.size()) ? const_cast<float*>(sideChains[c]) : nullptr;
    }
    engine.render();
}

Stereo streamStereo(GS_AudioMan& engine, const Stereo& input, const std::vector<std::int32_t>& blockSizes)
{
    const auto total = static_cast<std::int32_t>(input.left.size());
    Stereo output{std::vector<float>(input.left.size()), std::vector<float>(input.left.size())};
    std::size_t next = 0;
    for (std::int32_t done = 0; done < total;) {
        // Block sizes repeat and the last block is cut to fit; for example, 100 frames in blocks
        // of {37} render as 37, 37 and 26.
        const std::int32_t frames = std::min(blockSizes[next++ % blockSizes.size()], total - done);
        renderBlock(engine, frames, {input.left.data() + done, input.right.data() + done},
                    {output.left.data() + done, output.right.data() + done});
        done += frames;
    }
    return output;
}

Stereo testSignal(std::int32_t frames, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(0.01f, 0.9f);
    Stereo signal{std::vector<float>(static_cast<std::size_t>(frames)),
                  std::vector<float>(static_cast<std::size_t>(frames))};
    for (std::int32_t k = 0; k < frames; ++k) {
        signal.left[static_cast<std::size_t>(k)] = sample(random);
        // The right channel is negative and both lie away from zero, so held zeros and swapped
        // channels both show up.
        signal.right[static_cast<std::size_t>(k)] = -sample(random);
    }
    return signal;
}

std::int64_t firstMismatch(const float* output, const float* input, std::int32_t frames, std::int32_t latency)
{
    for (std::int32_t k = 0; k < frames; ++k) {
        const float expected = k < latency ? 0.0f : input[k - latency];
        // memcmp compares the bit patterns, so -0.0, NaNs and tiny differences all count as
        // mismatches; with latency 16, frames 0 to 15 must be exact zeros and frame 16 must equal
        // input[0].
        if (std::memcmp(&output[k], &expected, sizeof expected) != 0) return k;
    }
    return -1;
}

}  // namespace gs::test
