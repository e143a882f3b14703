// The music device's render: the channel pointers it hands the engine for each output bus
// layout, its own input pull, the other busses a host fetches, and what it takes from the
// host's time line.

#include "tests/GS_AudioUnit/MDTestRig.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "platform/machine/FloatingPointMode.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <cmath>

namespace gs::test {
namespace {

using Path = HostUnit::Path;
using gs::auhost::renderBus;

class MDRenderTest : public MDTest {};

constexpr UInt32 kFrames = 64;

// An output list of `buffers` buffers over storage of its own.
struct OutputList {
    explicit OutputList(UInt32 buffers)
        : storage((audioBufferListSize(buffers) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)),
          data(std::max<UInt32>(buffers, 1), std::vector<float>(kFrames, 0.0f))
    {
        list().mNumberBuffers = buffers;
        for (UInt32 b = 0; b < buffers; ++b) list().mBuffers[b] = AudioBuffer{1, kFrames * sizeof(float), data[b].data()};
    }
    AudioBufferList& list() { return *reinterpret_cast<AudioBufferList*>(storage.data()); }
    float* buffer(UInt32 b) { return data[b].data(); }

    std::vector<std::max_align_t> storage;
    std::vector<std::vector<float>> data;
};

// The pointers Render12001 gives the engine for output bus 0, by channels per bus and the
// number of buffers the host's list has.
TEST_F(MDRenderTest, OutputPointersOfBusZero)
{
    struct Case {
        std::uint32_t channelsPerBus;
        UInt32 buffers;
        std::array<int, 3> outputs;  // the buffer behind outputs[0..2], -1 none
        bool alert;
    };
    const Case cases[] = {
        {2, 2, {0, 1, -1}, false},
        {2, 1, {0, 0, -1}, false},   // a mono list feeds both sides
        {2, 0, {-1, -1, -1}, false},
        {2, 3, {0, 1, -1}, false},
        {1, 1, {0, -1, -1}, false},
        {1, 2, {0, -1, -1}, true},
        {3, 3, {-1, -1, -1}, false},  // no layout for other channel counts
    };
    for (const Case& c : cases) {
        mdOptions() = MDOptions{1, c.channelsPerBus, 1};
        auto host = openDevice();
        GlimmersetMD& unit = deviceOf(*host);
        MDSpyEngine& spy = mdSpyOf(*host);
        AUOutputElement* output = unit.GetOutput(0);
        ASSERT_EQ(output->SetStreamFormat(canonicalStreamFormat(48000.0, c.buffers)), noErr);
        OutputList list(c.buffers);
        output->SetBufferList(list.list());
        AudioUnitRenderActionFlags flags = kAudioUnitRenderAction_OutputIsSilence;
        const AudioTimeStamp timeStamp{};
        const std::string log = captureLog([&] { EXPECT_EQ(unit.Render12001(flags, timeStamp, kFrames), noErr); });
        EXPECT_EQ(flags & kAudioUnitRenderAction_OutputIsSilence, 0u);
        for (std::size_t slot = 0; slot < c.outputs.size(); ++slot) {
            float* expected = c.outputs[slot] < 0 ? nullptr : list.buffer(static_cast<UInt32>(c.outputs[slot]));
            EXPECT_EQ(spy.capture.outputs[slot], expected) << c.channelsPerBus << "/" << c.buffers << " slot " << slot;
        }
        EXPECT_TRUE(std::all_of(spy.capture.outputs.begin() + 3, spy.capture.outputs.end(),
                                [](const float* p) { return p == nullptr; }));
        EXPECT_EQ(log.find("ALERT! GlimmersetMD::AUMDRender numOutChannels is 2") != std::string::npos, c.alert) << log;
    }
}

TEST_F(MDRenderTest, TheProductRendersThroughTheHost)
{
    for (const Path path : {Path::Factory, Path::Entry}) {
        auto host = openDevice(path, true);
        ASSERT_EQ(prepareDevice(*host), noErr);
        ASSERT_EQ(host->midiEvent(0x90, 60, 100, 0), noErr);
        std::vector<std::vector<float>> out;
        for (int block = 0; block < 8; ++block) {
            ASSERT_EQ(host->renderBlock(kFrames, out, block % 2 == 1), noErr);
            ASSERT_EQ(out.size(), 2u);
            for (const auto& channel : out) {
                EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](float v) { return std::isfinite(v); }));
            }
        }
        // The product has one output bus.
        EXPECT_EQ(renderBus(*host, 1, 0.0, kFrames, out), kAudioUnitErr_InvalidElement);
    }
}

TEST_F(MDRenderTest, FurtherBussesFillTheFollowingSlots)
{
    mdOptions() = MDOptions{1, 2, 3};
    auto host = openDevice();
    ASSERT_EQ(prepareDevice(*host), noErr);
    MDSpyEngine& spy = mdSpyOf(*host);
    GlimmersetMD& unit = deviceOf(*host);
    for (UInt32 bus = 1; bus < 3; ++bus) EXPECT_EQ(host->channelsOf(kAudioUnitScope_Output, bus), 2u);

    std::vector<std::vector<float>> main;
    ASSERT_EQ(renderBus(*host, 0, 0.0, kFrames, main), noErr);
    const RenderCapture first = spy.capture;
    EXPECT_EQ(first.outputs[0], main[0].data());
    EXPECT_EQ(first.outputs[1], main[1].data());
    // Busses 1 and 2 render into their own buffers, two slots each.
    for (UInt32 bus = 1; bus < 3; ++bus) {
        const AudioBufferList& own = unit.GetOutput(bus)->GetBufferList();
        ASSERT_EQ(own.mNumberBuffers, 2u);
        EXPECT_EQ(first.outputs[2 * bus], own.mBuffers[0].mData) << bus;
        EXPECT_EQ(first.outputs[2 * bus + 1], own.mBuffers[1].mData) << bus;
    }
    EXPECT_TRUE(std::all_of(first.outputs.begin() + 6, first.outputs.end(), [](const float* p) { return p == nullptr; }));

    // A host fetching bus 2 at the same time stamp gets what that render left there.
    auto* ownLeft = static_cast<float*>(first.outputs[4]);
    std::fill(ownLeft, ownLeft + kFrames, 0.75f);
    std::vector<std::vector<float>> side;
    ASSERT_EQ(renderBus(*host, 2, 0.0, kFrames, side), noErr);
    EXPECT_EQ(spy.capture.renders, first.renders);
    ASSERT_EQ(side.size(), 2u);
    EXPECT_EQ(side[0], std::vector<float>(kFrames, 0.75f));

    // At a time stamp bus 0 has not rendered, the bus renders all of them first.
    ASSERT_EQ(renderBus(*host, 1, kFrames, kFrames, side, true), noErr);
    EXPECT_EQ(spy.capture.renders, first.renders + 1);
    EXPECT_EQ(renderBus(*host, 3, kFrames, kFrames, side), kAudioUnitErr_InvalidElement);
}

// However many busses and channels, the engine's 16 output pointers are never written past:
// the input pointers behind them stay null when the unit has no input.
TEST_F(MDRenderTest, BusSlotsEndAtTheSixteenthChannel)
{
    struct Case {
        std::uint32_t channelsPerBus, outputBusses;
        std::size_t filled;  // slots with a pointer
    };
    const Case cases[] = {
        {2, 9, 16},  // bus 8 finds no slots left
        {1, 20, 16},
        {4, 5, 15},  // bus 0 sets nothing, busses 1 to 4 fill slots 1 to 15
    };
    for (const Case& c : cases) {
        mdOptions() = MDOptions{1, c.channelsPerBus, c.outputBusses};
        auto host = openDevice();
        GlimmersetMD& unit = deviceOf(*host);
        for (UInt32 bus = 0; bus < c.outputBusses; ++bus) {
            ASSERT_EQ(unit.GetOutput(bus)->SetStreamFormat(canonicalStreamFormat(48000.0, c.channelsPerBus)), noErr);
        }
        ASSERT_EQ(host->initialize(), noErr) << c.channelsPerBus << "x" << c.outputBusses;
        std::vector<std::vector<float>> out;
        ASSERT_EQ(renderBus(*host, 0, 0.0, kFrames, out), noErr);
        const RenderCapture& capture = mdSpyOf(*host).capture;
        const auto filled = static_cast<std::size_t>(
            std::count_if(capture.outputs.begin(), capture.outputs.end(), [](const float* p) { return p != nullptr; }));
        EXPECT_EQ(filled, c.filled) << c.channelsPerBus << "x" << c.outputBusses;
        EXPECT_TRUE(std::all_of(capture.inputs.begin(), capture.inputs.end(), [](const float* p) { return p == nullptr; }));
    }
}

// A render callback whose answer and silence flag the test sets.
struct InputSource {
    OSStatus answer = noErr;
    bool silent = false;
    std::int32_t calls = 0;

    static OSStatus callback(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                             AudioBufferList*)
    {
        auto* source = static_cast<InputSource*>(refCon);
        ++source->calls;
        if (source->silent) *flags |= kAudioUnitRenderAction_OutputIsSilence;
        return source->answer;
    }
};

TEST_F(MDRenderTest, ItsOwnInputIsPulled)
{
    struct Case {
        const char* what;
        UInt32 channels;
        OSStatus answer;
        bool silent;
        int inputs;  // 0 none, 1 buffer 0 on both sides, 2 buffers 0 and 1
    };
    const Case cases[] = {
        {"stereo input", 2, noErr, false, 2},
        {"mono input feeds both sides", 1, noErr, false, 1},
        {"a failed pull", 2, kAudio_ParamError, false, 0},
        {"a silent input", 2, noErr, true, 0},
        {"three channels", 3, noErr, false, 0},
    };
    for (const Case& c : cases) {
        auto host = openDevice();
        ASSERT_EQ(host->write(kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, UInt32{1}), noErr);
        GlimmersetMD& unit = deviceOf(*host);
        // The format directly: the stereo product's host would refuse a mono or three-channel input.
        ASSERT_EQ(unit.Inputs().GetIOElement(0)->SetStreamFormat(canonicalStreamFormat(48000.0, c.channels)), noErr);
        InputSource source{c.answer, c.silent};
        ASSERT_EQ(host->write(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                              AURenderCallbackStruct{&InputSource::callback, &source}),
                  noErr);
        // Initialising with an unusual input is refused, so the render is called directly.
        ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Output, 0, 48000.0, 2), noErr);
        unit.Inputs().GetIOElement(0)->AllocateBuffer(kFrames);
        OutputList output(2);
        unit.GetOutput(0)->SetBufferList(output.list());
        AudioUnitRenderActionFlags flags = 0;
        const AudioTimeStamp timeStamp{};
        ASSERT_EQ(unit.Render12001(flags, timeStamp, kFrames), noErr) << c.what;
        EXPECT_EQ(source.calls, 1) << c.what;
        const RenderCapture& capture = mdSpyOf(*host).capture;
        const AudioBufferList& pulled = unit.Inputs().GetIOElement(0)->GetBufferList();
        void* first = c.inputs > 0 ? pulled.mBuffers[0].mData : nullptr;
        void* second = c.inputs == 2 ? pulled.mBuffers[1].mData : first;
        EXPECT_EQ(capture.inputs[0], first) << c.what;
        EXPECT_EQ(capture.inputs[1], second) << c.what;
    }
}

TEST_F(MDRenderTest, RateTransportAndFloatingPointModeOfEachRender)
{
    auto host = openDevice();
    ASSERT_EQ(prepareDevice(*host), noErr);
    MDSpyEngine& spy = mdSpyOf(*host);
    GS_HostSyncInfo& sync = *spy.getHostSyncInfo();
    gs::auhost::HostTransport transport;
    transport.playing = true;
    transport.beat = 9.0;
    transport.tempo = 90.0;
    transport.numerator = 6.0f;
    transport.denominator = 8;
    transport.downBeat = 6.0;
    transport.cycling = true;
    transport.cycleStart = 4.0;
    transport.cycleEnd = 8.0;
    ASSERT_EQ(host->setTransport(transport), noErr);
    sync.cycleStart = 77.0;
    sync.isCycling = 0;
    // The rate follows output element 0 at every render, not only at Initialize and Reset.
    ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Output, 0, 44100.0, 2), noErr);

    const std::uint32_t before = gs::plat::floatingPointControl();
    std::vector<std::vector<float>> out;
    ASSERT_EQ(renderBus(*host, 0, 0.0, kFrames, out), noErr);
    EXPECT_EQ(gs::plat::floatingPointControl(), before);
    const std::uint32_t modes = gs::plat::kFlushToZero | gs::plat::kDenormalsAreZero;
    EXPECT_EQ(spy.capture.mxcsr & modes, modes);
    EXPECT_EQ(sync.sampleRateInt, 44100);
    EXPECT_EQ(sync.sampleRateExact, 44100.0);
    EXPECT_EQ(sync.tempo, 90.0);
    EXPECT_EQ(sync.quartersPerBar, 3.0f);
    EXPECT_EQ(sync.barStart, 6.0);
    EXPECT_EQ(sync.isPlaying, 1);
    EXPECT_EQ(sync.hostQuarter, 9.0);
    EXPECT_EQ(sync.frames, static_cast<std::int32_t>(kFrames));
    // The cycle is the effect's business; the music device leaves it as it was.
    EXPECT_EQ(sync.cycleStart, 77.0);
    EXPECT_EQ(sync.isCycling, 0);

    // Without host callbacks: 120 beats per minute in 4/4, stopped.
    gs::auhost::HostTransport none;
    none.offerTransportState = none.offerBeatAndTempo = none.offerMusicalTime = false;
    ASSERT_EQ(host->setTransport(none), noErr);
    ASSERT_EQ(renderBus(*host, 0, kFrames, kFrames, out), noErr);
    EXPECT_EQ(sync.tempo, 120.0);
    EXPECT_EQ(sync.quartersPerBar, 4.0f);
    EXPECT_EQ(sync.isPlaying, 0);
}

}  // namespace
}  // namespace gs::test
