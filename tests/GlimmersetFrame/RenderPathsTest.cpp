// The render paths besides the stereo latency path: direct rendering without latency, the
// multi-channel latency path, the multi-bus path, and the host's bypass on each of them.

#include "tests/support/LogCapture.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "tests/GlimmersetFrame/RenderTestRig.h"

#include "GlimmersetFrame/GS_STD.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace gs::test {
namespace {

constexpr float kSentinel = 123.0f;

// A 4-channel signal, each channel different.
std::vector<std::vector<float>> channelSignals(std::int32_t channels, std::int32_t frames)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> sample(0.01f, 0.9f);
    std::vector<std::vector<float>> signals(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (auto& signal : signals) {
        for (float& s : signal) s = sample(random);
    }
    return signals;
}

// --- direct path -------------------------------------------------------------------------------

// Guards rendering without the latency buffer: whole chunks of 64, no delay, and an output
// ramp that ends exactly on the target at the block's last frame.
TEST(RenderDirect, BlocksOfSixteenRenderWithoutLatency)
{
    RenderEngine engine;
    engageForRender(engine, 48000.0, false, false);  // no reset: the gain ramps from 0
    const Stereo input = testSignal(256 * 3, 9);
    Stereo output{std::vector<float>(256 * 3), std::vector<float>(256 * 3)};
    renderBlock(engine, 256, {input.left.data(), input.right.data()}, {output.left.data(), output.right.data()});

    EXPECT_EQ(engine.probe->subBlockCounts(), (std::vector<std::int32_t>{4, 4, 4, 4}));
    EXPECT_EQ(output.left[255], input.left[255]);
    EXPECT_EQ(output.right[255], input.right[255]);
    EXPECT_NEAR(output.left[0], input.left[0] / 256.0f, 1e-7f);
    EXPECT_NEAR(output.left[127], input.left[127] * 128.0f / 256.0f, 1e-6f);
    EXPECT_EQ(engine.getProcessDescription()->latencySamples, 0u);

    for (int b = 1; b < 3; ++b) {
        renderBlock(engine, 256, {input.left.data() + 256 * b, input.right.data() + 256 * b},
                    {output.left.data() + 256 * b, output.right.data() + 256 * b});
    }
    for (std::size_t k = 256; k < output.left.size(); ++k) {
        ASSERT_EQ(output.left[k], input.left[k]) << "frame " << k;
        ASSERT_EQ(output.right[k], input.right[k]) << "frame " << k;
    }
}

// Guards a caller that hands the direct path a block it cannot render whole: it renders the
// largest multiple of 16 and leaves the rest of the host's buffers alone.
TEST(RenderDirect, OddBlockIsCutToWholeSubBlocks)
{
    RenderEngine engine;
    engageForRender(engine, 48000.0, false, true);
    std::vector<float> in(100, 0.5f), left(100, kSentinel), right(100, kSentinel);
    GS_HostSyncInfo& record = *engine.getHostSyncInfo();
    record.frames = 100;
    record.inputs[0] = record.inputs[1] = in.data();
    record.outputs[0] = left.data();
    record.outputs[1] = right.data();
    const std::string log = captureLog([&] { engine.renderDirect(); });

    EXPECT_NE(log.find("ALERT! BUFFERSIZE 100 mod 16 = 4, but not zero"), std::string::npos) << log;
    EXPECT_NE(log.find("Turning it into 96 frames"), std::string::npos) << log;
    EXPECT_EQ(record.frames, 96);
    EXPECT_EQ(left[95], 0.5f);
    for (std::size_t k = 96; k < 100; ++k) EXPECT_EQ(left[k], kSentinel);
}

// --- multi-channel latency path ------------------------------------------------------------------

// Guards the multi-channel form of the latency path: every channel 16 frames late, bit for
// bit, through any block sizes.
TEST(RenderMultiChannel, EveryChannelIsDelayedBySixteen)
{
    RenderEngine engine;
    engine.getProcessDescription()->channelsPerBus = 4;
    engageForRender(engine, 44100.0, true, true);
    constexpr std::int32_t kFrames = 5000;
    const auto in = channelSignals(4, kFrames);
    std::vector<std::vector<float>> out(4, std::vector<float>(kFrames));
    const std::int32_t sizes[] = {37, 1, 64, 100, 15, 513, 16};
    std::size_t next = 0;
    for (std::int32_t done = 0; done < kFrames;) {
        const std::int32_t frames = std::min(sizes[next++ % 7], kFrames - done);
        std::vector<const float*> inputs;
        std::vector<float*> outputs;
        for (int c = 0; c < 4; ++c) {
            inputs.push_back(in[c].data() + done);
            outputs.push_back(out[c].data() + done);
        }
        renderBlock(engine, frames, inputs, outputs);
        ASSERT_EQ(GS_EngineParts::render(engine).heldOutput + GS_EngineParts::render(engine).heldInput, 16);
        done += frames;
    }
    for (int c = 0; c < 4; ++c) EXPECT_EQ(firstMismatch(out[c].data(), in[c].data(), kFrames, 16), -1) << "channel " << c;
}

// Guards the channel maps of the multi-channel path: with one host output every circuit
// channel reads input 0, with two only channels 0 and 1 take part; side-chains land behind
// the channels.
TEST(RenderMultiChannel, ChannelMapsFollowTheHostOutputs)
{
    const struct {
        const char* what;
        std::int32_t outputs;
        float expected[4];  // first samples of circuit buffers 0 to 3
    } cases[] = {
        {"one output: every channel reads input 0", 1, {0.1f, 0.1f, 0.1f, 0.1f}},
        {"two outputs: only channels 0 and 1", 2, {0.1f, 0.2f, 0.0f, 0.0f}},
        {"four outputs: each its own", 4, {0.1f, 0.2f, 0.3f, 0.4f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RenderEngine engine;
        engine.getProcessDescription()->channelsPerBus = 4;
        engageForRender(engine, 48000.0, true, true);
        std::vector<std::vector<float>> in = {std::vector<float>(64, 0.1f), std::vector<float>(64, 0.2f),
                                              std::vector<float>(64, 0.3f), std::vector<float>(64, 0.4f)};
        std::vector<float> sideChain(64, 0.7f);
        std::vector<std::vector<float>> out(4, std::vector<float>(64));
        std::vector<float*> outputs;
        for (int o = 0; o < c.outputs; ++o) outputs.push_back(out[o].data());
        for (int block = 0; block < 2; ++block) {  // the second block's first chunk is all host input
            renderBlock(engine, 64, {in[0].data(), in[1].data(), in[2].data(), in[3].data()}, outputs,
                        {sideChain.data()});
        }
        for (int b = 0; b < 4; ++b) EXPECT_EQ(engine.probe->firstSamples[b], c.expected[b]) << "buffer " << b;
        EXPECT_EQ(engine.probe->firstSamples[4], 0.7f);  // side-chain 0 behind the four channels
        EXPECT_EQ(engine.probe->firstSamples[5], 0.0f);
        EXPECT_EQ(out[0][20], 0.1f);
    }
}

// --- multi-bus path ------------------------------------------------------------------------------

// Guards the multi-bus path: the circuit hears no host input, the host hears the circuit 16
// frames late, the latency counters always add up to 16 and no frame beyond the block is
// ever written.
TEST(RenderMultiBus, CircuitOutputOnlyWithinTheBlock)
{
    RenderEngine engine;
    engine.getProcessDescription()->outputBusses = 2;
    engageForRender(engine, 48000.0, true, true);
    engine.probe->output = ProbeModule::Output::Constant;
    engine.probe->constant[0] = 0.25f;
    engine.probe->constant[1] = 0.75f;

    std::mt19937 random(17);
    std::uniform_int_distribution<std::int32_t> size(1, 200);
    std::vector<float> in(1024, 0.9f);
    std::int64_t done = 0;
    for (int block = 0; block < 300; ++block) {
        const std::int32_t frames = block < 40 ? (block % 20) + 1 : size(random);
        std::vector<float> left(static_cast<std::size_t>(frames) + 8, kSentinel);
        std::vector<float> right(static_cast<std::size_t>(frames) + 8, kSentinel);
        renderBlock(engine, frames, {in.data(), in.data()}, {left.data(), right.data()});
        ASSERT_EQ(GS_EngineParts::render(engine).inLatencyCounter + GS_EngineParts::render(engine).outLatencyCounter, 16) << "block " << block;
        for (std::int32_t k = 0; k < frames; ++k) {
            const bool late = done + k >= 16;
            ASSERT_EQ(left[static_cast<std::size_t>(k)], late ? 0.25f : 0.0f) << "block " << block << " frame " << k;
            ASSERT_EQ(right[static_cast<std::size_t>(k)], late ? 0.75f : 0.0f) << "block " << block << " frame " << k;
        }
        for (std::size_t k = static_cast<std::size_t>(frames); k < left.size(); ++k) {
            ASSERT_EQ(left[k], kSentinel) << "written past the block";
            ASSERT_EQ(right[k], kSentinel) << "written past the block";
        }
        if (engine.probe->calls > 0) {
            EXPECT_EQ(engine.probe->firstSamples[0], 0.0f);  // no host input in the circuit
            EXPECT_EQ(engine.probe->firstSamples[1], 0.0f);
        }
        done += frames;
    }
}

GS_CHILD_SCENARIO(multi_bus_progress_lines)
{
    RenderEngine engine;
    engine.getProcessDescription()->outputBusses = 2;
    engageForRender(engine, 48000.0, true, true);
    std::vector<float> in(64, 0.5f), left(64), right(64);
    for (int call = 0; call < 25; ++call) {
        GS_STD::printf("-- call %d", call + 1);
        renderBlock(engine, 64, {in.data(), in.data()}, {left.data(), right.data()});
    }
    return 0;
}

// Guards the progress report of the multi-bus path: its first calls in a process log it,
// later calls stay quiet.
TEST(RenderMultiBus, FirstCallsInAProcessLogTheirProgress)
{
    const ChildResult child = runChild("multi_bus_progress_lines");
    ASSERT_EQ(child.exitCode, 0) << child.err;
    const std::string& log = child.err;
    const auto callLines = [&log](int call) {
        const std::string mark = "-- call " + std::to_string(call) + "\n";
        const auto start = log.find(mark);
        const auto end = log.find("-- call " + std::to_string(call + 1) + "\n");
        return start == std::string::npos ? std::string() : log.substr(start, end - start);
    };
    EXPECT_NE(callLines(1).find("GS_MultiChannelRenderer::render 64"), std::string::npos) << log;
    EXPECT_NE(callLines(1).find("start inLatencyCounter 0 outLatencyCounter 16"), std::string::npos) << log;
    EXPECT_NE(callLines(1).find("chunkSize 64"), std::string::npos) << log;
    EXPECT_NE(callLines(1).find("post everything inLatencyCounter 0 outLatencyCounter 16"), std::string::npos) << log;
    EXPECT_NE(callLines(19).find("post everything"), std::string::npos) << log;
    EXPECT_EQ(callLines(20).find("GS_MultiChannelRenderer"), std::string::npos) << log;
    EXPECT_EQ(callLines(24).find("chunkSize"), std::string::npos) << log;
}

// --- bypass --------------------------------------------------------------------------------------

// Guards the host's bypass on every path: the output is the input delayed by the reported
// latency, never what the host's buffers held, switching it does not move the signal, and
// the MIDI of bypassed blocks is dropped.
TEST(RenderBypass, OutputIsTheInputDelayedByTheReportedLatency)
{
    const struct {
        const char* what;
        bool latencyBuffer;
        std::uint32_t outputBusses;
        std::uint32_t channelsPerBus;
        std::int32_t block;
        bool toggle;  // switch the bypass every third block (only where the circuit passes input)
    } cases[] = {
        {"stereo latency path", true, 1, 2, 37, true},
        {"direct path", false, 1, 2, 64, true},
        {"multi-channel path", true, 1, 4, 50, true},
        {"multi-bus path", true, 2, 2, 29, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RenderEngine engine;
        engine.getProcessDescription()->outputBusses = c.outputBusses;
        engine.getProcessDescription()->channelsPerBus = c.channelsPerBus;
        engageForRender(engine, 48000.0, c.latencyBuffer, true);
        const auto latency = static_cast<std::int32_t>(engine.getProcessDescription()->latencySamples);
        constexpr std::int32_t kFrames = 64 * 47;  // whole blocks on the direct path
        const Stereo input = testSignal(kFrames, 21);
        Stereo output{std::vector<float>(kFrames), std::vector<float>(kFrames)};
        engine.setHostBypass(true);
        std::int32_t block = 0;
        for (std::int32_t done = 0; done < kFrames; ++block) {
            const std::int32_t frames = std::min(c.block, kFrames - done);
            if (c.toggle && block % 3 == 2) engine.setHostBypass(!engine.isHostBypassed());
            engine.addMidiEvent(1, 0, 3.0f, 0.5f, 0);
            const std::int32_t eventsBefore = engine.probe->eventCount;
            std::fill(output.left.begin() + done, output.left.begin() + done + frames, kSentinel);
            std::fill(output.right.begin() + done, output.right.begin() + done + frames, kSentinel);
            renderBlock(engine, frames, {input.left.data() + done, input.right.data() + done},
                        {output.left.data() + done, output.right.data() + done});
            if (engine.isHostBypassed()) {
                EXPECT_EQ(engine.probe->eventCount, eventsBefore);
                EXPECT_EQ(GS_EngineParts::record(engine).midiQueue.pendingCount(), 0);
            }
            done += frames;
        }
        EXPECT_EQ(firstMismatch(output.left.data(), input.left.data(), kFrames, latency), -1);
        EXPECT_EQ(firstMismatch(output.right.data(), input.right.data(), kFrames, latency), -1);
    }
}

}  // namespace
}  // namespace gs::test
