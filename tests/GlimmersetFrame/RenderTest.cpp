// The render loop through a real engine: the latency path's hold arithmetic and timing, MIDI
// delivery inside the block, the output cleaning, the meters and the state-load fade.

#include "tests/support/LogCapture.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "tests/GlimmersetFrame/RenderTestRig.h"

#include "GlimmersetFrame/GS_InterCom.h"
#include "GlimmersetFrame/GS_MainLoopCircuit.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_Parameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <string>

namespace gs::test {
namespace {

std::vector<std::int32_t> randomBlockSizes(std::uint32_t seed, std::size_t count)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> size(1, 1024);
    std::vector<std::int32_t> sizes(count);
    for (std::int32_t& s : sizes) s = size(random);
    return sizes;
}

// --- timing of the latency path ----------------------------------------------------------------

// Guards the central promise: whatever the host's block sizes, every sample leaves exactly 16
// frames late, unchanged, and the hold counts always add up to 16.
TEST(RenderLoop, LatencyPathDelaysEverySampleBySixteenBitForBit)
{
    const struct {
        const char* what;
        std::vector<std::int32_t> sizes;
    } cases[] = {
        {"1000 blocks of 37", {37}},
        {"random sizes 1 to 1024", randomBlockSizes(11, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RenderEngine engine;
        engageForRender(engine, 48000.0, true, true);
        const Stereo input = testSignal(37000, 7);
        Stereo output{std::vector<float>(input.left.size()), std::vector<float>(input.left.size())};
        std::size_t next = 0;
        for (std::int32_t done = 0; done < 37000;) {
            const std::int32_t frames = std::min(c.sizes[next++ % c.sizes.size()], 37000 - done);
            renderBlock(engine, frames, {input.left.data() + done, input.right.data() + done},
                        {output.left.data() + done, output.right.data() + done});
            ASSERT_EQ(GS_EngineParts::render(engine).heldOutput + GS_EngineParts::render(engine).heldInput, 16) << "after the block ending at " << done + frames;
            done += frames;
        }
        EXPECT_EQ(firstMismatch(output.left.data(), input.left.data(), 37000, 16), -1);
        EXPECT_EQ(firstMismatch(output.right.data(), input.right.data(), 37000, 16), -1);
        EXPECT_EQ(engine.getProcessDescription()->latencySamples, 16u);
    }
}

// Guards the match between reported and real latency, and that block size never changes the
// signal, for every block size a host may choose, with the latency buffer on and off (off,
// a block that is not a multiple of 16 switches it on for good).
TEST(RenderLoop, ReportedLatencyIsTheMeasuredLatencyForEveryBlockSize)
{
    constexpr std::int32_t kFrames = 8192;
    Stereo input = testSignal(kFrames, 3);
    for (std::int32_t k = 0; k < 200; ++k) input.left[static_cast<std::size_t>(k)] = input.right[static_cast<std::size_t>(k)] = 0.0f;
    input.left[0] = 1.0f;  // the impulse that measures the latency
    input.right[0] = 1.0f;

    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        for (const bool latencyBuffer : {true, false}) {
            // The same signal in one block, for reference.
            RenderEngine reference;
            engageForRender(reference, rate, latencyBuffer, true);
            const Stereo whole = streamStereo(reference, input, {kFrames});
            const auto wholeLatency = static_cast<std::int32_t>(reference.getProcessDescription()->latencySamples);

            for (const std::int32_t block : {1, 15, 16, 17, 63, 64, 65, 511, 4096}) {
                SCOPED_TRACE(::testing::Message() << rate << " Hz, buffer " << latencyBuffer << ", blocks of " << block);
                RenderEngine engine;
                engageForRender(engine, rate, latencyBuffer, true);
                const Stereo output = streamStereo(engine, input, {block});
                const auto reported = static_cast<std::int32_t>(engine.getProcessDescription()->latencySamples);
                const auto impulse = std::find_if(output.left.begin(), output.left.end(), [](float s) { return s != 0.0f; });
                EXPECT_EQ(impulse - output.left.begin(), reported);
                EXPECT_EQ(reported, latencyBuffer || block % 16 != 0 ? 16 : 0);
                EXPECT_EQ(firstMismatch(output.left.data(), input.left.data(), kFrames, reported), -1);
                EXPECT_EQ(firstMismatch(output.right.data(), input.right.data(), kFrames, reported), -1);
                for (std::int32_t k = 0; k + std::max(reported, wholeLatency) < kFrames; ++k) {
                    ASSERT_EQ(output.left[static_cast<std::size_t>(k + reported)],
                              whole.left[static_cast<std::size_t>(k + wholeLatency)])
                        << "frame " << k;
                }
            }
        }
    }
}

// Guards the output ramp of a fresh engine: it starts at 0 and settles on the target.
TEST(RenderLoop, WithoutResetTheFirstBlockRampsUpFromSilence)
{
    RenderEngine engine;
    engageForRender(engine, 48000.0, true, false);
    Stereo input{std::vector<float>(37 * 200, 0.5f), std::vector<float>(37 * 200, 0.5f)};
    const Stereo output = streamStereo(engine, input, {37});

    // The first block's gain steps from 0 by 1/37 per rendered sample; the first 16 rendered
    // samples are the silence the hold area starts with.
    for (std::size_t k = 0; k < 37; ++k) {
        EXPECT_NEAR(output.left[k], k < 16 ? 0.0f : 0.5f * static_cast<float>(k) / 37.0f, 1e-6f) << "frame " << k;
    }
    for (std::size_t k = 37 * 100; k < output.left.size(); ++k) {
        ASSERT_NEAR(output.left[k], 0.5f, 1e-6f) << "frame " << k;
        ASSERT_NEAR(output.right[k], 0.5f, 1e-6f) << "frame " << k;
    }
}

// Guards the chunking of the latency path: chunks are whole sub-blocks of at most 64
// frames, and a block that the hold area can serve makes no circuit call at all.
TEST(RenderLoop, LatencyPathChunksAndHoldCounts)
{
    const struct {
        const char* what;
        std::vector<std::int32_t> blocks;  // after a reset; the last one is checked
        std::vector<std::int32_t> subBlocks;  // of the process calls of the last block
        std::int32_t heldOutput;
    } cases[] = {
        {"one frame renders one sub-block and holds 15", {1}, {1}, 15},
        {"16 frames: one sub-block, nothing held", {16}, {1}, 0},
        {"17 frames: two sub-blocks", {17}, {2}, 15},
        {"64 frames: one full chunk", {64}, {4}, 0},
        {"first of repeated 100-frame blocks: 64 + 48", {100}, {4, 3}, 12},
        {"second of repeated 100-frame blocks: 64 + 32", {100, 100}, {4, 2}, 8},
        {"a block within the held output: no call", {1, 10}, {}, 5},
        {"a block exactly the held output: no call", {1, 15}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RenderEngine engine;
        engageForRender(engine, 48000.0, true, true);
        std::vector<float> in(128, 0.25f), left(128), right(128);
        for (std::size_t b = 0; b < c.blocks.size(); ++b) {
            if (b + 1 == c.blocks.size()) engine.probe->clearRecords();
            renderBlock(engine, c.blocks[b], {in.data(), in.data()}, {left.data(), right.data()});
        }
        EXPECT_EQ(engine.probe->subBlockCounts(), c.subBlocks);
        EXPECT_EQ(GS_EngineParts::render(engine).heldOutput, c.heldOutput);
        EXPECT_EQ(GS_EngineParts::render(engine).heldInput, 16 - c.heldOutput);
    }
}

// Guards the mono output of the stereo path: the one buffer receives left + right at half
// the gain.
TEST(RenderLoop, MonoOutputReceivesBothChannelsAtHalfGain)
{
    RenderEngine engine;
    engageForRender(engine, 48000.0, true, true);
    std::vector<float> left(64, 0.25f), right(64, 0.5f), mono(64);
    for (int block = 0; block < 50; ++block) {
        renderBlock(engine, 64, {left.data(), right.data()}, {mono.data(), mono.data()});
    }
    for (float s : mono) EXPECT_NEAR(s, 0.375f, 1e-6f);
}

// Guards the host against whatever a module leaves in its output: NaN, infinities and
// denormals become 0, ordinary samples pass unchanged.
TEST(RenderLoop, HostileSamplesReachTheHostAsZero)
{
    RenderEngine engine;
    engageForRender(engine, 48000.0, true, true);
    engine.probe->output = ProbeModule::Output::Hostile;
    std::vector<float> in(50, 0.5f), left(50 * 10), right(50 * 10);
    for (int block = 0; block < 10; ++block) {
        renderBlock(engine, 50, {in.data(), in.data()}, {left.data() + 50 * block, right.data() + 50 * block});
    }
    // Output frame t is the t-th sample the circuit produced: NaN, inf, -inf, denormal, 0.25.
    for (std::size_t t = 0; t < left.size(); ++t) {
        const float expected = t % 5 == 4 ? 0.25f : 0.0f;
        ASSERT_EQ(left[t], expected) << "frame " << t;
        ASSERT_EQ(right[t], expected) << "frame " << t;
    }
}

// --- MIDI inside the block ---------------------------------------------------------------------

// Guards sample-accurate MIDI: each event reaches the circuit in the chunk it falls into at
// its offset there (equal offsets in queue order); an event past what the circuit produced
// comes back in the next block.
TEST(RenderLoop, MidiEventsReachTheirChunkOrTheNextBlock)
{
    RenderEngine engine;
    engageForRender(engine, 48000.0, true, true);
    std::vector<float> in(100, 0.1f), out(100);
    const auto block = [&] { renderBlock(engine, 100, {in.data(), in.data()}, {out.data(), out.data()}); };
    block();  // the next block renders as 64 + 32 and produces 96 frames

    const struct {
        std::int32_t timestamp;
        float marker;
        std::int32_t chunk;    // process calls before delivery: 0 first chunk, 1 second, 0 next block
        std::int32_t offset;
        bool nextBlock;
    } cases[] = {
        {10, 1.0f, 0, 10, false},
        {10, 2.0f, 0, 10, false},  // same offset: queue order kept
        {63, 3.0f, 0, 63, false},
        {64, 4.0f, 1, 0, false},   // exactly at the chunk boundary
        {70, 5.0f, 1, 6, false},
        {95, 6.0f, 1, 31, false},
        {96, 7.0f, 0, 0, true},    // the first frame not produced
        {97, 8.0f, 0, 1, true},
    };
    // Queued out of order; the render orders them.
    for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) {
        if (it->marker != 2.0f) engine.addMidiEvent(1, 0, it->marker, 0.5f, it->timestamp);
    }
    engine.addMidiEvent(1, 0, 2.0f, 0.5f, 10);
    engine.addMidiEvent(1, 0, 9.0f, 0.5f, -1);  // compared unsigned: far beyond every block
    engine.probe->clearRecords();
    block();
    std::vector<ProbeModule::Event> thisBlock(engine.probe->events, engine.probe->events + engine.probe->eventCount);
    engine.probe->clearRecords();
    block();
    std::vector<ProbeModule::Event> nextBlock(engine.probe->events, engine.probe->events + engine.probe->eventCount);

    std::size_t inThis = 0;
    std::size_t inNext = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "event at " << c.timestamp << " marker " << c.marker);
        const auto& received = c.nextBlock ? nextBlock : thisBlock;
        std::size_t& index = c.nextBlock ? inNext : inThis;
        ASSERT_LT(index, received.size());
        EXPECT_EQ(received[index].field1, c.marker);
        EXPECT_EQ(received[index].timestamp, c.offset);
        EXPECT_EQ(received[index].callsBefore, c.chunk);
        ++index;
    }
    EXPECT_EQ(inThis, thisBlock.size());
    EXPECT_EQ(inNext, nextBlock.size());
    EXPECT_EQ(GS_EngineParts::record(engine).midiQueue.pendingCount(), 1);  // the event at -1 waits on
}

// Guards a block that the hold area serves alone: none of its events is lost.
TEST(RenderLoop, BlockWithoutCircuitCallKeepsItsEvents)
{
    RenderEngine engine;
    engageForRender(engine, 48000.0, true, true);
    std::vector<float> in(64, 0.1f), out(64);
    renderBlock(engine, 1, {in.data(), in.data()}, {out.data(), out.data()});  // holds 15
    engine.addMidiEvent(1, 0, 1.0f, 0.5f, 3);
    engine.addMidiEvent(1, 0, 2.0f, 0.5f, 9);
    engine.probe->clearRecords();
    renderBlock(engine, 10, {in.data(), in.data()}, {out.data(), out.data()});
    EXPECT_EQ(engine.probe->calls, 0);
    EXPECT_EQ(engine.probe->eventCount, 0);
    EXPECT_EQ(GS_EngineParts::record(engine).midiQueue.pendingCount(), 2);

    renderBlock(engine, 64, {in.data(), in.data()}, {out.data(), out.data()});
    ASSERT_EQ(engine.probe->eventCount, 2);
    EXPECT_EQ(engine.probe->events[0].timestamp, 3);
    EXPECT_EQ(engine.probe->events[1].timestamp, 9);
}

// Guards the clean-up of doubled notes: within 128 frames, on-off-on-off of one note keeps
// the first note-on and the last note-off; other notes are left alone.
TEST(RenderLoop, DuplicateNotesAreNeutralised)
{
    RenderEngine engine;
    engageForRender(engine, 48000.0, true, true);
    std::vector<float> in(64, 0.1f), out(64);
    renderBlock(engine, 64, {in.data(), in.data()}, {out.data(), out.data()});
    engine.addMidiEvent(0, 0, 60.0f, 100.0f, 0);
    engine.addMidiEvent(0, 0, 60.0f, 0.0f, 10);
    engine.addMidiEvent(0, 0, 62.0f, 90.0f, 12);  // another note
    engine.addMidiEvent(0, 0, 60.0f, 100.0f, 20);
    engine.addMidiEvent(0, 0, 60.0f, 0.0f, 30);
    engine.probe->clearRecords();
    const std::string log = captureLog([&] { renderBlock(engine, 64, {in.data(), in.data()}, {out.data(), out.data()}); });

    EXPECT_NE(log.find("Removing 1 duplicate NoteOn/Offs"), std::string::npos) << log;
    ASSERT_EQ(engine.probe->eventCount, 5);
    const std::int32_t expectedTypes[5] = {0, 18, 0, 18, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(engine.probe->events[i].type, expectedTypes[i]) << "event " << i;
    EXPECT_EQ(engine.probe->events[2].field1, 62.0f);
}

TEST(RenderLoop, ManyRemainingNoteOnsAreLogged)
{
    RenderEngine engine;
    engageForRender(engine, 48000.0, true, true);
    std::vector<float> in(64, 0.1f), out(64);
    for (int note = 0; note < 17; ++note) engine.addMidiEvent(0, 0, static_cast<float>(40 + note), 100.0f, note);
    engine.addMidiEvent(0, 0, 40.0f, 0.0f, 30);
    const std::string log = captureLog([&] { renderBlock(engine, 64, {in.data(), in.data()}, {out.data(), out.data()}); });
    EXPECT_NE(log.find("totalNoteOns 17 - totalNoteOffs 1"), std::string::npos) << log;
}

// Guards the re-queue when the queue has filled meanwhile: the events that no longer fit
// are dropped with the two lines, the room left counting below zero.
TEST(RenderLoop, RequeueIntoAFullQueueDropsWithTheTwoLines)
{
    RenderEngine engine;
    engageForRender(engine, 48000.0, true, true);
    std::vector<float> in(64, 0.1f), out(64);
    for (int i = 0; i < GS_MidiQueue::kEventsPerHalf; ++i) engine.addMidiEvent(1, 0, 1.0f, 0.5f, 5000);
    engine.probe->eventsToQueue = 2;  // arrive while the block renders
    const std::string log = captureLog([&] { renderBlock(engine, 64, {in.data(), in.data()}, {out.data(), out.data()}); });

    EXPECT_NE(log.find("BAD! difference between write and after-write pointer 0"), std::string::npos) << log;
    EXPECT_NE(log.find("BAD! difference between write and after-write pointer -1"), std::string::npos) << log;
    EXPECT_NE(log.find("GS_MidiEvent( type 1, id 0, field1 1.00, field2 0.50, timestamp 4936 ) "), std::string::npos)
        << log;
    EXPECT_EQ(GS_EngineParts::record(engine).midiQueue.pendingCount(), GS_MidiQueue::kEventsPerHalf);
}

// --- entry, latency emergency, fades -----------------------------------------------------------

// Guards the audio thread of an offline host: the idle step (files, host notices, the log)
// never runs from the render, the first block included.
TEST(RenderLoop, OfflineRenderNeverRunsTheIdleStep)
{
    RenderEngine engine;
    engine.setRenderMode(1);
    engageForRender(engine, 48000.0, true, true);
    std::vector<float> in(64, 0.1f), out(64);
    for (int block = 0; block < 2; ++block) {
        renderBlock(engine, 64, {in.data(), in.data()}, {out.data(), out.data()});
        EXPECT_TRUE(engine.ticks.empty()) << block;
    }
}

// Guards the emergency of a block that is not a multiple of 16 while the buffer is off: the
// preference is set, the editor told without waiting, and the block goes through the buffer.
TEST(RenderLoop, OddBlockWithTheBufferOffTurnsItBackOn)
{
    RenderEngine engine;
    engageForRender(engine, 48000.0, false, true);
    std::vector<float> in(37), out(37), right(37);
    for (int k = 0; k < 37; ++k) in[static_cast<std::size_t>(k)] = 0.01f * static_cast<float>(k + 1);
    const std::string log = captureLog([&] { renderBlock(engine, 37, {in.data(), in.data()}, {out.data(), right.data()}); });

    EXPECT_NE(log.find("resetting base latency pref because num samples = 37"), std::string::npos) << log;
    EXPECT_EQ(engine.preferenceCalls, 1);
    EXPECT_EQ(engine.getEngineOption(1), 1);
    EXPECT_EQ(GS_EngineParts::render(engine).heldOutput + GS_EngineParts::render(engine).heldInput, 16);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(out[static_cast<std::size_t>(k)], 0.0f);
    for (int k = 16; k < 37; ++k) EXPECT_EQ(out[static_cast<std::size_t>(k)], in[static_cast<std::size_t>(k - 16)]);

    std::lock_guard<std::mutex> lock(GS_InterComObject::mutex());
    auto* queue = static_cast<GS_InterComObject*>(GS_EngineParts::record(engine).interCom);
    const auto* message = static_cast<const char*>(queue->getParameterData(GS_InterComObject::kParamTransmit));
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, "\\@ViewMan\\#COM_LATENCY_EMERGENCY\\+reset");
}

// Guards the click-free state load: three silent blocks (the first ending with the engine
// reset) carrying only the decaying tail of the last sample, then a fade-in of at most
// 0.0005 per sample; the circuit runs one sub-block per chunk while muted.
TEST(RenderLoop, StateLoadMutesThreeBlocksThenFadesIn)
{
    RenderEngine engine;
    engageForRender(engine, 48000.0, true, true);
    std::vector<float> in(512, 0.5f), left(512), right(512);
    const auto block = [&] { renderBlock(engine, 512, {in.data(), in.data()}, {left.data(), right.data()}); };
    block();
    ASSERT_EQ(left[511], 0.5f);

    const std::string log = captureLog([&] {
        GS_EngineParts::fades(engine).stateLoading = true;  // a render that meets a state load
        block();
        GS_EngineParts::fades(engine).stateLoading = false;
    });
    EXPECT_NE(log.find("ALERT RENDER INTERRUPTS PRESET"), std::string::npos) << log;

    engine.setStateInfo("", 0, false);
    EXPECT_EQ(GS_EngineParts::fades(engine).fadePhase.load(), 1);
    float tail = 0.5f;
    const std::int32_t resetsBefore = engine.plainResets;
    for (int muted = 1; muted <= 3; ++muted) {
        SCOPED_TRACE(::testing::Message() << "muted block " << muted);
        engine.probe->clearRecords();
        block();
        for (std::size_t k = 0; k < 512; ++k) {
            tail *= 0.99f;
            ASSERT_NEAR(left[k], tail, 1e-7f) << "frame " << k;
        }
        for (std::int32_t count : engine.probe->subBlockCounts()) EXPECT_EQ(count, 1);
        EXPECT_EQ(engine.fadeResets, 1);  // at the end of the first muted block only
        EXPECT_FALSE(engine.isFadeReset());
    }
    EXPECT_EQ(engine.plainResets, resetsBefore);

    // The fade-in: at most 0.0005 per sample, full after 2000 samples.
    float previous = 0.0f;
    for (int block4 = 0; block4 < 4; ++block4) {
        block();
        for (std::size_t k = 0; k < 512; ++k) {
            tail *= 0.99f;
            const float gain = (left[k] - tail) / 0.5f;
            ASSERT_LE(gain - previous, 0.0005f + 1e-5f) << "block " << block4 << " frame " << k;
            previous = gain;
        }
    }
    EXPECT_EQ(GS_EngineParts::fades(engine).fadeGain.load(), 1.0f);
    block();
    for (float s : left) EXPECT_EQ(s, 0.5f);
}

// Guards the end of a fade-in: a gain that comes within 0.00001 of full becomes exactly 1.
TEST(RenderLoop, FadeGainSnapsToFull)
{
    RenderEngine engine;
    engageForRender(engine, 48000.0, true, true);
    std::vector<float> in(512, 0.5f), left(512), right(512);
    renderBlock(engine, 512, {in.data(), in.data()}, {left.data(), right.data()});
    GS_EngineParts::fades(engine).fadeGain = 0.99995f;
    renderBlock(engine, 512, {in.data(), in.data()}, {left.data(), right.data()});
    EXPECT_EQ(GS_EngineParts::fades(engine).fadeGain.load(), 1.0f);
}

// --- meters ------------------------------------------------------------------------------------

// Guards the channel levels that "Levels" packs: absent channels, silence, and loud ones.
TEST(RenderLoop, LevelsShowAbsentSilentAndLoudChannels)
{
    RenderEngine engine;
    engageForRender(engine, 48000.0, true, true);
    std::vector<float> loud(64, 1.0f), quiet(64, 0.0f), outL(64), outR(64);
    renderBlock(engine, 64, {loud.data(), quiet.data()}, {outL.data(), outR.data()});

    // Input: channel 0 at sqrt(0.03 * 1) = 0.173 (code 2 + 2), channel 1 silent (code 1),
    // the others absent (0). Output: 16 held zeros, then 48 loud frames: sqrt(0.03 * 48 / 64)
    // = 0.15 (code 2 + 1) on channel 0, silence on channel 1.
    const std::int32_t levels = engine.getParameterIndex("PCore", "Levels");
    ASSERT_GE(levels, 0);
    GS_parameter* record = engine.getParamInfo(levels, false);
    const auto* bytes = static_cast<const std::uint8_t*>(engine.getParaMan()->getParameterData(record->number));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], 0x43);
    EXPECT_EQ(bytes[1], 0x11);
    for (int c = 2; c < 16; ++c) EXPECT_EQ(bytes[c], 0x00) << "channel " << c;
}

TEST(RenderLoop, MetersSkipTheLastSamplesBelowAMultipleOfFour)
{
    RenderEngine engine;
    engageForRender(engine, 48000.0, true, true);
    std::vector<float> signal = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    GS_HostSyncInfo& record = *engine.getHostSyncInfo();
    record.inputs[0] = signal.data();
    record.inputs[1] = nullptr;
    GS_EngineParts::meters(engine).inputChannelLevels[0] = 0.0f;
    engine.updateMeters(true, 2, 7);  // measures the first 4 samples only
    EXPECT_EQ(GS_EngineParts::meters(engine).inputChannelLevels[0], 0.0f);
    EXPECT_EQ(GS_EngineParts::meters(engine).inputChannelLevels[1], -1.0f);
    engine.updateMeters(true, 2, 8);
    EXPECT_NEAR(GS_EngineParts::meters(engine).inputChannelLevels[0], std::sqrt(3 * 0.03f / 8), 1e-6f);

    engine.getProcessDescription()->inputBusses = 0;
    engine.updateMeters(true, 2, 8);
    for (float level : GS_EngineParts::meters(engine).inputChannelLevels) EXPECT_EQ(level, 0.0f);
}

// Guards the meter's sum: every sample of the block counts, whichever lane of the sum it
// falls in (the pairs of four, the last four), and one sample too large for a float square or
// not a number at any of those places sends the block to the double sum, which leaves the
// hostile one out, rather than making the level infinite or not a number.
TEST(RenderLoop, MeterSumsEverySampleAndSumsTooLargeSamplesInDouble)
{
    constexpr std::int32_t kFrames = 12;  // one group of eight and one of four
    constexpr float kOther = 0.5f;
    const double otherSquares = (kFrames - 1) * static_cast<double>(kOther) * kOther;
    const auto level = [](double squares) { return static_cast<float>(std::sqrt(squares * 0.03 / kFrames)); };
    const struct {
        const char* what;
        float sample;
        float expected;
    } cases[] = {
        {"an ordinary sample", 0.25f, level(otherSquares + 0.0625)},
        {"a square beyond the float range", 1e20f, level(otherSquares + 1e40)},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), level(otherSquares)},
        {"an infinity", -std::numeric_limits<float>::infinity(), level(otherSquares)},
    };
    for (const auto& c : cases) {
        for (const std::int32_t at : {0, 3, 4, 7, 8, 11}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(at));
            RenderEngine engine;
            engageForRender(engine, 48000.0, true, true);
            std::vector<float> signal(kFrames, kOther);
            signal[static_cast<std::size_t>(at)] = c.sample;
            GS_HostSyncInfo& record = *engine.getHostSyncInfo();
            record.inputs[0] = signal.data();
            record.inputs[1] = nullptr;
            GS_EngineParts::meters(engine).inputChannelLevels[0] = 0.0f;
            engine.updateMeters(true, 2, kFrames);
            EXPECT_FLOAT_EQ(GS_EngineParts::meters(engine).inputChannelLevels[0], c.expected);
        }
    }
}

}  // namespace
}  // namespace gs::test
