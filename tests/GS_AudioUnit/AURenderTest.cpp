// One host render as one engine render: input connection, the reverb of an impulse, the
// channel pointers the engine receives, the floating-point mode, block sizes, the host's
// transport through its callbacks, the side chain and bypass.

#include "tests/GS_AudioUnit/AUTestRig.h"
#include "tests/support/GS_HostileInput.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/machine/FloatingPointMode.h"

#include <cmath>
#include <string>

namespace gs::test {
namespace {

using gs::auhost::HostTransport;
using Block = std::vector<std::vector<float>>;

// Drives a prepared unit at 48 kHz through its host wrapper and checks what a spy engine receives
// on each render. The prepared helper opens and prepares a unit with chosen channel counts. listOf
// builds raw buffer lists over caller-owned rows for direct calls of ProcessBufferLists12001. Each
// test feeds input, optionally sets a transport or property, renders, then reads the spy's capture
// of the last call: channel pointers, frame count, floating-point control word, transport fields
// and side-chain pointers.
constexpr double kRate = 48000.0;

class AURenderTest : public AUTest {
protected:
    // A failed prepare is only recorded with EXPECT, so the caller still gets the unit and later
    // checks report the failure.
    std::unique_ptr<HostUnit> prepared(UInt32 inputs = 2, UInt32 outputs = 2)
    {
        auto host = open();
        EXPECT_EQ(prepare(*host, inputs, outputs, kRate), noErr);
        return host;
    }

    // A buffer list over the rows of `block`.
    static std::vector<std::max_align_t> listOf(Block& block)
    {
        const auto count = static_cast<UInt32>(block.size());
        std::vector<std::max_align_t> storage(audioBufferListSize(count) / sizeof(std::max_align_t) + 1);
        auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
        list->mNumberBuffers = count;
        for (UInt32 c = 0; c < count; ++c) {
            // One channel per buffer, with the row's size in bytes; the list points into the rows,
            // so `block` must stay alive and unresized while the list is used.
            list->mBuffers[c] = {1, static_cast<UInt32>(block[c].size() * sizeof(float)), block[c].data()};
        }
        return storage;
    }
};

TEST_F(AURenderTest, AnUnconnectedInputIsNoConnection)
{
    auto host = prepared();
    Block out;
    // No input was fed, so the render finds no connection and the engine is never called.
    EXPECT_EQ(host->renderBlock(64, out), kAudioUnitErr_NoConnection);
    EXPECT_EQ(spyOf(*host).capture.renders, 0);
    // Before Initialize the kit refuses any render.
    auto fresh = open();
    EXPECT_EQ(fresh->renderBlock(64, out), kAudioUnitErr_Uninitialized);
}

TEST_F(AURenderTest, AnImpulseComesBackAsReverb)
{
    auto host = prepared();
    SpyEngine& engine = spyOf(*host);
    engine.setParameterValue(indexOf(*host, "FDN", "Dry"), false, 0.0f);
    engine.setParameterValue(indexOf(*host, "FDN", "Wet"), false, 100.0f);
    // Two seconds for both channels with one unit sample at the start; Dry 0 and Wet 100 leave
    // only the reverb at the output.
    std::vector<float> impulse(2 * 48000, 0.0f);
    impulse[0] = 1.0f;
    ASSERT_EQ(host->feedInput(0, {impulse, impulse}), noErr);

    std::vector<float> left;
    Block out;
    // 94 blocks of 512 frames collect 48128 samples of the left channel, just over one second.
    for (int block = 0; block < 94; ++block) {
        AudioUnitRenderActionFlags flags = 0;
        ASSERT_EQ(host->renderBlock(512, out, false, &flags), noErr);
        // The silence flag must stay clear on every block, even those before the first reflection
        // arrives.
        EXPECT_EQ(flags & kAudioUnitRenderAction_OutputIsSilence, 0u);
        left.insert(left.end(), out[0].begin(), out[0].end());
    }
    double early = 0.0;
    double late = 0.0;
    for (std::size_t k = 0; k < left.size(); ++k) {
        const double energy = static_cast<double>(left[k]) * left[k];
        (k < static_cast<std::size_t>(0.05 * kRate) ? early : late) += energy;
    }
    EXPECT_LT(early, 1e-6);
    EXPECT_GT(late, 1e-4);
    std::size_t first = 0;
    while (first < left.size() && std::fabs(left[first]) < 1e-4f) ++first;
    // The network's shortest path is about 0.15 s.
    EXPECT_GT(first / kRate, 0.1);
    EXPECT_LT(first / kRate, 0.25);
}

// Guards the network against a glitching upstream plug-in: NaN, infinities, huge and
// subnormal bursts count as silence, and a later impulse sounds as if nothing had happened.
TEST_F(AURenderTest, HostileInputCountsAsSilence)
{
    // Each hostile input goes to both channels of a fresh unit and is rendered in 512-frame blocks
    // until at least its length has come back; the surplus of the last block is cut so the lengths
    // match.
    expectHostileInputIgnored("Audio Unit", [this](const std::vector<float>& input) {
        auto host = prepared();
        EXPECT_EQ(host->feedInput(0, {input, input}), noErr);
        std::vector<float> left;
        Block out;
        while (left.size() < input.size()) {
            EXPECT_EQ(host->renderBlock(512, out), noErr);
            left.insert(left.end(), out[0].begin(), out[0].end());
        }
        left.resize(input.size());
        return left;
    });
}

TEST_F(AURenderTest, ChannelPointersOfTheHostLists)
{
    // A mono output list feeds both sides; a mono input too.
    auto mono = prepared(1, 1);
    ASSERT_EQ(mono->feedInput(0, {{0.5f}}), noErr);
    Block out;
    ASSERT_EQ(mono->renderBlock(32, out), noErr);
    const RenderCapture& capture = spyOf(*mono).capture;
    // The host's one output buffer must be what the engine writes through both output slots, the
    // one input likewise, and slot 2 stays null.
    EXPECT_EQ(capture.outputs[0], out[0].data());
    EXPECT_EQ(capture.outputs[1], capture.outputs[0]);
    EXPECT_NE(capture.inputs[0], nullptr);
    EXPECT_EQ(capture.inputs[1], capture.inputs[0]);
    EXPECT_EQ(capture.outputs[2], nullptr);

    // An input list with more buffers than the element has channels: only the element's.
    GlimmersetAU& unit = unitOf(*mono);
    Block in(3, std::vector<float>(16, 0.0f));
    Block outs(2, std::vector<float>(16, 0.0f));
    auto inList = listOf(in);
    auto outList = listOf(outs);
    // The silence flag is set on entry so the check after the call shows it was cleared.
    AudioUnitRenderActionFlags flags = kAudioUnitRenderAction_OutputIsSilence;
    EXPECT_EQ(unit.ProcessBufferLists12001(flags, *reinterpret_cast<AudioBufferList*>(inList.data()),
                                           *reinterpret_cast<AudioBufferList*>(outList.data()), 16),
              noErr);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(capture.inputs[0], in[0].data());
    // The mono element takes only buffer 0 and gives it to both input slots, while both output
    // buffers are used as they are.
    EXPECT_EQ(capture.inputs[1], in[0].data());
    EXPECT_EQ(capture.inputs[2], nullptr);
    EXPECT_EQ(capture.outputs[0], outs[0].data());
    EXPECT_EQ(capture.outputs[1], outs[1].data());

    auto stereo = prepared(2, 2);
    GlimmersetAU& wide = unitOf(*stereo);
    // The same lists go to a stereo unit: buffer 1 now reaches slot 1, buffer 2 still does not,
    // and the 16 frames pass through.
    EXPECT_EQ(wide.ProcessBufferLists12001(flags, *reinterpret_cast<AudioBufferList*>(inList.data()),
                                           *reinterpret_cast<AudioBufferList*>(outList.data()), 16),
              noErr);
    const RenderCapture& both = spyOf(*stereo).capture;
    EXPECT_EQ(both.inputs[1], in[1].data());
    EXPECT_EQ(both.inputs[2], nullptr);
    EXPECT_EQ(both.frames, 16);
}

TEST_F(AURenderTest, TheEngineRendersFlushingDenormalsAndTheHostsModeReturns)
{
    auto host = prepared();
    ASSERT_EQ(host->feedInput(0, {{1.0f}}), noErr);
    const std::uint32_t saved = gs::plat::floatingPointControl();
    // hostMode is the current control word with flush-to-zero and denormals-are-zero cleared, so
    // the render has to set both itself.
    const std::uint32_t hostMode = saved & ~(gs::plat::kFlushToZero | gs::plat::kDenormalsAreZero);
    gs::plat::setFloatingPointControl(hostMode);
    Block out;
    const OSStatus result = host->renderBlock(64, out);
    const std::uint32_t after = gs::plat::floatingPointControl();
    // The saved word is restored before any expectation so a failing check cannot leave the
    // process in hostMode.
    gs::plat::setFloatingPointControl(saved);
    EXPECT_EQ(result, noErr);
    EXPECT_EQ(after, hostMode);
    // mxcsr is the word the spy read during its render: both bits must be set there, while `after`
    // shows the host's mode came back.
    const std::uint32_t during = spyOf(*host).capture.mxcsr;
    EXPECT_EQ(during & gs::plat::kFlushToZero, gs::plat::kFlushToZero);
    EXPECT_EQ(during & gs::plat::kDenormalsAreZero, gs::plat::kDenormalsAreZero);
}

TEST_F(AURenderTest, OddBlockSizesWithAndWithoutHostCallbacksAndBuffers)
{
    auto host = prepared();
    std::vector<float> noise(20000);
    for (std::size_t k = 0; k < noise.size(); ++k) noise[k] = std::sin(0.01f * static_cast<float>(k));
    ASSERT_EQ(host->feedInput(0, {noise, noise}), noErr);
    // Odd and prime sizes up to 1156 all render; 1157 is refused at the end.
    const UInt32 sizes[] = {1, 17, 511, 1156, 3, 1024, 15, 16};
    Block out;
    // The first pass renders with no transport set, the second after a playing transport is set on
    // the same unit.
    for (const bool callbacks : {false, true}) {
        if (callbacks) {
            HostTransport transport;
            transport.playing = true;
            ASSERT_EQ(host->setTransport(transport), noErr);
        }
        for (const UInt32 frames : sizes) {
            for (const bool own : {false, true}) {
                // `own` is passed as both false and true for every size; each call must reach the
                // engine with the requested frame count and give only finite samples.
                ASSERT_EQ(host->renderBlock(frames, out, own), noErr) << frames;
                EXPECT_EQ(spyOf(*host).capture.frames, static_cast<std::int32_t>(frames));
                for (const auto& channel : out) {
                    for (const float sample : channel) ASSERT_TRUE(std::isfinite(sample));
                }
            }
        }
    }
    EXPECT_EQ(host->renderBlock(1157, out), kAudioUnitErr_TooManyFramesToProcess);
}

TEST_F(AURenderTest, TransportFromTheHostCallbacks)
{
    // Each row: what the host reports -> what the engine finds in its process record.
    struct Case {
        const char* what;
        HostTransport host;
        double tempo;
        float quartersPerBar;
        double position;
        double barStart;
        std::int32_t playing;
        std::int32_t cycling;
    };
    HostTransport sixEight;
    sixEight.beat = 8.0;
    sixEight.tempo = 90.0;
    sixEight.numerator = 6.0f;
    sixEight.denominator = 8;
    sixEight.downBeat = 6.0;
    sixEight.playing = true;
    HostTransport sevenEight = sixEight;
    sevenEight.numerator = 7.0f;
    HostTransport noDenominator = sixEight;
    noDenominator.denominator = 0;
    HostTransport looping = sixEight;
    looping.cycling = true;
    looping.cycleStart = 4.0;
    looping.cycleEnd = 12.0;
    HostTransport tempoOnly = sixEight;
    tempoOnly.offerMusicalTime = false;
    tempoOnly.offerTransportState = false;
    HostTransport zeroTempo = sixEight;
    zeroTempo.tempo = 0.0;
    // quartersPerBar is numerator * 4 / denominator, so 6/8 gives 3 and 7/8 gives 3.5, while a
    // zero denominator gives 4. Without musical time and transport state only beat and tempo
    // arrive, so bars default to 4, bar start to 0 and play to stopped. A tempo of 0 is passed on
    // as 0.
    const Case cases[] = {
        {"6/8", sixEight, 90.0, 3.0f, 8.0, 6.0, 1, 0},
        {"7/8", sevenEight, 90.0, 3.5f, 8.0, 6.0, 1, 0},
        {"no denominator", noDenominator, 90.0, 4.0f, 8.0, 6.0, 1, 0},
        {"loop", looping, 90.0, 3.0f, 8.0, 6.0, 1, 1},
        {"beat and tempo only", tempoOnly, 90.0, 4.0f, 8.0, 0.0, 0, 0},
        {"tempo 0 stays 0", zeroTempo, 0.0, 3.0f, 8.0, 6.0, 1, 0},
    };
    for (const Case& c : cases) {
        auto host = prepared();
        ASSERT_EQ(host->feedInput(0, {{0.0f}}), noErr);
        ASSERT_EQ(host->setTransport(c.host), noErr);
        Block out;
        ASSERT_EQ(host->renderBlock(64, out), noErr);
        const RenderCapture& found = spyOf(*host).capture;
        EXPECT_EQ(found.tempo, c.tempo) << c.what;
        EXPECT_EQ(found.quartersPerBar, c.quartersPerBar) << c.what;
        EXPECT_EQ(found.quarterPosition, c.position) << c.what;
        // The beat of 8 reaches the engine both as its position and as the host's quarter.
        EXPECT_EQ(found.hostQuarter, c.position) << c.what;
        EXPECT_EQ(found.barStart, c.barStart) << c.what;
        EXPECT_EQ(found.isPlaying, c.playing) << c.what;
        EXPECT_EQ(found.isCycling, c.cycling) << c.what;
        // Cycle bounds arrive only while cycling; otherwise they stay 0.
        EXPECT_EQ(found.cycleStart, c.cycling ? 4.0 : 0.0) << c.what;
        EXPECT_EQ(found.cycleEnd, c.cycling ? 12.0 : 0.0) << c.what;
    }

    // Without any callback: a stopped 4/4 song at 120 at its start.
    auto host = prepared();
    ASSERT_EQ(host->feedInput(0, {{0.0f}}), noErr);
    Block out;
    ASSERT_EQ(host->renderBlock(64, out), noErr);
    const RenderCapture& defaults = spyOf(*host).capture;
    EXPECT_EQ(defaults.tempo, 120.0);
    EXPECT_EQ(defaults.quartersPerBar, 4.0f);
    EXPECT_EQ(defaults.quarterPosition, 0.0);
    EXPECT_EQ(defaults.isPlaying, 0);
    EXPECT_EQ(defaults.isCycling, 0);
    EXPECT_EQ(defaults.cycleStart, 0.0);
}

TEST_F(AURenderTest, AnUnchangedPositionIsLeftToTheEngineUntilPlayStarts)
{
    auto host = prepared();
    ASSERT_EQ(host->feedInput(0, {{0.0f}}), noErr);
    HostTransport transport;
    transport.beat = 4.0;
    ASSERT_EQ(host->setTransport(transport), noErr);
    Block out;
    // Two 480-frame blocks are 0.02 s at 48 kHz; stopped with the beat held at 4, the host's
    // quarter stays 4 while the engine's position has moved past it.
    ASSERT_EQ(host->renderBlock(480, out), noErr);
    ASSERT_EQ(host->renderBlock(480, out), noErr);
    // Stopped at an unchanged position: the engine's own advance stands.
    const RenderCapture& capture = spyOf(*host).capture;
    EXPECT_EQ(capture.hostQuarter, 4.0);
    EXPECT_GT(capture.quarterPosition, 4.0);

    // transport() is changed through its reference, so the following renders see play start
    // without a new setTransport call.
    host->transport().playing = true;
    for (int k = 0; k < 3; ++k) ASSERT_EQ(host->renderBlock(64, out), noErr);
    // Play starting takes the host's position even where it did not move.
    EXPECT_EQ(capture.isPlaying, 1);
}

TEST_F(AURenderTest, SideChainChannelsReachTheEngine)
{
    // Bus 1 becomes a one-channel side chain at 48 kHz before prepare, which then runs with the
    // rig's default arguments.
    rigOptions().inputBusses = 2;
    auto host = open();
    ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Input, 1, kRate, 1), noErr);
    ASSERT_EQ(prepare(*host), noErr);
    ASSERT_EQ(host->feedInput(0, {{0.25f}, {0.25f}}), noErr);
    Block out;
    ASSERT_EQ(host->renderBlock(32, out), noErr);
    // Nothing was fed to bus 1 yet, so no side-chain pointer reaches the engine.
    EXPECT_EQ(spyOf(*host).capture.sideChains[0], nullptr);

    ASSERT_EQ(host->feedInput(1, {{0.75f}}), noErr);
    ASSERT_EQ(host->renderBlock(32, out), noErr);
    const RenderCapture& capture = spyOf(*host).capture;
    ASSERT_NE(capture.sideChains[0], nullptr);
    // The one side-chain channel fills slots 0 and 1, slot 2 stays null, and the first sample read
    // through it is the 0.75 fed.
    EXPECT_EQ(capture.sideChains[1], capture.sideChains[0]);
    EXPECT_EQ(capture.sideChains[2], nullptr);
    EXPECT_EQ(capture.sideChains[0][0], 0.75f);

    // Once the side chain is gone, no pointer of the earlier call is left behind.
    ASSERT_EQ(host->feedInput(1, {}), noErr);
    ASSERT_EQ(host->renderBlock(32, out), noErr);
    EXPECT_EQ(spyOf(*host).capture.sideChains[0], nullptr);
}

TEST_F(AURenderTest, BypassPassesTheInputWithoutTheEngine)
{
    auto host = prepared();
    std::vector<float> ramp(64);
    for (std::size_t k = 0; k < ramp.size(); ++k) ramp[k] = static_cast<float>(k) / 64.0f;
    ASSERT_EQ(host->feedInput(0, {ramp, ramp}), noErr);
    // With bypass set on the global scope, the output equals the input sample for sample and the
    // engine's render count stays 0.
    ASSERT_EQ(host->write(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{1}), noErr);
    Block out;
    ASSERT_EQ(host->renderBlock(64, out), noErr);
    EXPECT_EQ(out[0], ramp);
    EXPECT_EQ(out[1], ramp);
    EXPECT_EQ(spyOf(*host).capture.renders, 0);

    // A mono input feeds both outputs of a mono-to-stereo unit: no output keeps what it held.
    auto mono = prepared(1, 2);
    ASSERT_EQ(mono->feedInput(0, {ramp}), noErr);
    ASSERT_EQ(mono->write(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{1}), noErr);
    ASSERT_EQ(mono->renderBlock(64, out), noErr);
    EXPECT_EQ(out[0], ramp);
    EXPECT_EQ(out[1], ramp);
}

}  // namespace
}  // namespace gs::test
