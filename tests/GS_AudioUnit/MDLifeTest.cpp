// The music device's life and configuration: creation through both entries, bus layouts of
// the plug-in description, channel configurations, Initialize and Reset, stream format
// changes, its own property answers and destruction.

#include "tests/GS_AudioUnit/MDTestRig.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TextContains.h"

#include <algorithm>

namespace gs::test {
namespace {

using Path = HostUnit::Path;

class MDLifeTest : public MDTest {};

TEST_F(MDLifeTest, BothEntriesMakeAnEngagedMusicDevice)
{
    // Each path opens a fresh unit, so every check below runs once per entry.
    for (const Path path : {Path::Factory, Path::Entry}) {
        std::unique_ptr<HostUnit> host;
        // The log is captured around the open so the API line printed at creation can be checked.
        const std::string log = captureLog([&] { host = openDevice(path, true); });
        ASSERT_NE(host, nullptr);
        GlimmersetMD& unit = deviceOf(*host);
        EXPECT_TRUE(contains(log, "Plugin API: 'AU MusicDevice'")) << log;
        EXPECT_STREQ(unit.engine->getPluginAPI(), "AU MusicDevice");
        EXPECT_EQ(unit.engine->getPluginID(), kQuorivanePluginID);
        EXPECT_EQ(unit.engine->getRenderMode(), 0);
        // The unit takes its creation time from the fake clock, so it equals the current
        // fakeAbsoluteTime.
        EXPECT_EQ(unit.creationTime, fakeAbsoluteTime);
        EXPECT_EQ(unit.Version(), 65537);

        // The product keeps no input bus and one stereo output bus.
        UInt32 inputs = 99;
        // inputs starts at 99 and outputs at 0, so a read that writes nothing fails both checks.
        UInt32 outputs = 0;
        ASSERT_EQ(host->read(kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, inputs), noErr);
        ASSERT_EQ(host->read(kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0, outputs), noErr);
        EXPECT_EQ(inputs, 0u);
        EXPECT_EQ(outputs, 1u);
        EXPECT_EQ(host->channelsOf(kAudioUnitScope_Output, 0), 2u);

        AUPreset preset{};
        ASSERT_EQ(host->read(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, preset), noErr);
        EXPECT_EQ(textOf(preset.presetName), "initialize");
        // The preset's name is a CF object the caller owns, so it is released once read.
        gs::plat::CFRelease(preset.presetName);
        // Before Initialize, every channel's note count is zero and no scratch buffer exists.
        EXPECT_TRUE(std::all_of(std::begin(unit.channelNoteCounts), std::end(unit.channelNoteCounts),
                                [](std::int32_t count) { return count == 0; }));
        EXPECT_TRUE(std::all_of(std::begin(unit.scratchBuffers), std::end(unit.scratchBuffers),
                                [](const float* buffer) { return buffer == nullptr; }));
    }
}

TEST_F(MDLifeTest, DestructionLogsAroundTheEngineAndTheScratchBuffers)
{
    auto host = openDevice(Path::Factory, true);
    ASSERT_EQ(prepareDevice(*host), noErr);
    const std::string log = captureLog([&] { host.reset(); });
    // Compares the positions of the two lines to show the "deleting" line comes before the
    // "deleted" line.
    const std::size_t deleting = log.find("deleting AU MusicDevice");
    const std::size_t deleted = log.find("deleted AU MusicDevice");
    ASSERT_NE(deleting, std::string::npos) << log;
    ASSERT_NE(deleted, std::string::npos) << log;
    EXPECT_LT(deleting, deleted);
}

// The description's bus layout decides the busses the unit keeps and, for a mono product,
// the one-channel format of each.
TEST_F(MDLifeTest, BusLayoutsOfTheDescription)
{
    struct Case {
        std::uint32_t inputBusses, outputBusses, channelsPerBus;
        UInt32 inputElements, outputElements, inputChannels, outputChannels;
        const char* logged;  // a line the construction logs, or ""
    };
    // For example, the row {2, 3, 2} keeps two input busses and three output busses, all stereo,
    // and logs the output bus count change.
    const Case cases[] = {
        {1, 1, 2, 0, 1, 0, 2, ""},
        {2, 3, 2, 2, 3, 2, 2, "SetBusCount out - err = 0"},
        {3, 1, 2, 3, 1, 2, 2, "SetBusCount in - err = 0"},
        // A mono product with one input bus keeps none, so only its output turns mono.
        {1, 1, 1, 0, 1, 0, 1, "Default Number of channels: 1"},
        // Its side-chain inputs take no mono format (they take only 0 channels).
        {2, 2, 1, 2, 2, 2, 1, "Default Number of channels: 1"},
    };
    for (const Case& c : cases) {
        // MDOptions takes input busses, channels per bus and output busses, in a different order
        // from Case.
        mdOptions() = MDOptions{c.inputBusses, c.channelsPerBus, c.outputBusses};
        std::unique_ptr<HostUnit> host;
        const std::string log = captureLog([&] { host = openDevice(); });
        ASSERT_NE(host, nullptr) << c.inputBusses << c.outputBusses << c.channelsPerBus;
        GlimmersetMD& unit = deviceOf(*host);
        EXPECT_EQ(unit.Inputs().GetNumberOfElements(), c.inputElements) << c.inputBusses;
        EXPECT_EQ(unit.Outputs().GetNumberOfElements(), c.outputElements) << c.outputBusses;
        for (UInt32 bus = 0; bus < c.outputElements; ++bus) {
            EXPECT_EQ(host->channelsOf(kAudioUnitScope_Output, bus), c.outputChannels);
        }
        for (UInt32 bus = 0; bus < c.inputElements; ++bus) {
            EXPECT_EQ(host->channelsOf(kAudioUnitScope_Input, bus), c.inputChannels);
        }
        EXPECT_TRUE(contains(log, c.logged)) << log;
        // The unit's mono format is checked only for mono products.
        if (c.channelsPerBus == 1) {
            EXPECT_EQ(unit.monoFormat.mChannelsPerFrame, 1u);
        }
    }
}

TEST_F(MDLifeTest, SupportedChannelConfigurations)
{
    struct Case {
        std::uint32_t channelsPerBus, inputBusses;
        std::vector<std::pair<SInt16, SInt16>> offered;
    };
    // A stereo product with exactly one input bus offers (2,2) and (0,2). With zero or two input
    // busses, it offers only (0,2). A mono product with one input bus offers (0,1) and (1,1). Four
    // channels per bus still gives only (0,2).
    const Case cases[] = {
        {2, 1, {{2, 2}, {0, 2}}},
        {2, 2, {{0, 2}}},
        {2, 0, {{0, 2}}},
        {1, 1, {{0, 1}, {1, 1}}},
        {1, 2, {{0, 1}}},
        {4, 1, {{0, 2}}},
    };
    for (const Case& c : cases) {
        mdOptions() = MDOptions{c.inputBusses, c.channelsPerBus, 1};
        auto host = openDevice();
        ASSERT_NE(host, nullptr);
        UInt32 size = 0;
        // The size query comes first, and the table is sized from it, one entry per AUChannelInfo.
        ASSERT_EQ(host->getPropertyInfo(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, &size), noErr);
        std::vector<AUChannelInfo> table(size / sizeof(AUChannelInfo));
        ASSERT_EQ(host->getProperty(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, table.data(), &size),
                  noErr);
        std::vector<std::pair<SInt16, SInt16>> offered;
        for (const AUChannelInfo& entry : table) offered.emplace_back(entry.inChannels, entry.outChannels);
        EXPECT_EQ(offered, c.offered) << c.channelsPerBus << " " << c.inputBusses;
    }
}

TEST_F(MDLifeTest, InitializeChecksTheOutputAndAllocatesScratchBuffers)
{
    // The product: stereo out is the one configuration.
    auto host = openDevice(Path::Factory, true);
    GlimmersetMD& unit = deviceOf(*host);
    // Two output channels at 44100 Hz.
    std::string log = captureLog([&] { EXPECT_EQ(prepareDevice(*host, 2, 44100.0), noErr); });
    EXPECT_TRUE(contains(log, "GlimmersetMD::Initialize 2 1 1")) << log;
    EXPECT_TRUE(contains(log, "Happy To Initialize! mMaxFramesPerSlice : 1156")) << log;
    for (float* buffer : unit.scratchBuffers) {
        ASSERT_NE(buffer, nullptr);
        // Writing the whole slice into each buffer shows every buffer holds GetMaxFramesPerSlice
        // floats.
        std::fill(buffer, buffer + unit.GetMaxFramesPerSlice(), 0.5f);  // the whole slice is ours
    }
    EXPECT_EQ(unit.engine->getHostSyncInfo()->sampleRateInt, 44100);

    // A new maximum slice is followed at the next Initialize.
    ASSERT_EQ(host->uninitialize(), noErr);
    // The unit is uninitialised first, and the new maximum of 4096 takes effect only at the next
    // Initialize.
    ASSERT_EQ(host->write(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, UInt32{4096}), noErr);
    log = captureLog([&] { EXPECT_EQ(host->initialize(), noErr); });
    EXPECT_TRUE(contains(log, "Happy To Initialize! mMaxFramesPerSlice : 4096")) << log;
    // Filling 4096 floats shows the buffers were sized again for the new maximum.
    for (float* buffer : unit.scratchBuffers) std::fill(buffer, buffer + 4096, 0.25f);

    // A mono output (the host's refusal bypassed) is refused.
    ASSERT_EQ(host->uninitialize(), noErr);
    // Setting the format on the unit's own output element skips the host-side refusal of mono
    // output on a stereo product seen in StreamFormatChanges. Initialize must then refuse it
    // itself.
    ASSERT_EQ(unit.GetOutput(0)->SetStreamFormat(canonicalStreamFormat(48000.0, 1)), noErr);
    EXPECT_EQ(host->initialize(), kAudioUnitErr_FormatNotSupported);
}

TEST_F(MDLifeTest, InitializeRefusalsByConfiguration)
{
    struct Case {
        std::uint32_t inputBusses, outputBusses, channelsPerBus;
        UInt32 outputs;
        OSStatus expected;
        const char* logged;
    };
    // One stereo output bus accepts exactly 2 channels, while two stereo output busses accept 1. A
    // mono product accepts 1 and logs its refusal of 2.
    const Case cases[] = {
        {1, 1, 2, 2, noErr, "GlimmersetMD::Initialize 2 1 1"},
        {1, 1, 2, 1, kAudioUnitErr_FormatNotSupported, "GlimmersetMD::Initialize 2 1 1"},
        {1, 1, 2, 3, kAudioUnitErr_FormatNotSupported, "GlimmersetMD::Initialize 2 1 1"},
        // Several stereo output busses take what they are given.
        {1, 2, 2, 1, noErr, "GlimmersetMD::Initialize 2 2 1"},
        {1, 1, 1, 1, noErr, "initializing mono plug config with 1 channels"},
        {1, 1, 1, 2, kAudioUnitErr_FormatNotSupported, "GlimmersetMD::Initialize outputChannels 2 outputBusses 1"},
    };
    for (const Case& c : cases) {
        mdOptions() = MDOptions{c.inputBusses, c.channelsPerBus, c.outputBusses};
        auto host = openDevice();
        ASSERT_NE(host, nullptr);
        ASSERT_EQ(deviceOf(*host).GetOutput(0)->SetStreamFormat(canonicalStreamFormat(48000.0, c.outputs)), noErr);
        const std::string log = captureLog([&] { EXPECT_EQ(host->initialize(), c.expected) << c.outputs; });
        EXPECT_TRUE(contains(log, c.logged)) << log;
        // "Happy To Initialize!" appears exactly when Initialize succeeds.
        EXPECT_EQ(static_cast<bool>(contains(log, "Happy To Initialize!")), c.expected == noErr) << log;
    }
}

TEST_F(MDLifeTest, InitializeWithAnActiveInputChecksThePairAgainstTheTable)
{
    // The stereo product offers (2,2) once a host gives it an input bus.
    auto host = openDevice();
    // The product keeps no input bus, so the host adds one, gives it a stereo format and feeds it
    // so the input is active.
    ASSERT_EQ(host->write(kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, UInt32{1}), noErr);
    ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Input, 0, 48000.0, 2), noErr);
    ASSERT_EQ(host->feedInput(0, {{1.0f}, {1.0f}}), noErr);
    std::string log = captureLog([&] { EXPECT_EQ(prepareDevice(*host), noErr); });
    EXPECT_TRUE(contains(log, "GlimmersetMD::canInitializeIO 2 2")) << log;
    EXPECT_TRUE(contains(log, "GlimmersetMD::canInitializeIO - yes")) << log;
    // With an active input, the check goes through canInitializeIO instead of Initialize's own
    // output check.
    EXPECT_FALSE(contains(log, "GlimmersetMD::Initialize 2")) << log;

    // With a side-chain layout only (0,2) is offered, so no active input passes.
    mdOptions() = MDOptions{2, 2, 1};
    // Assigning a new host destroys the previous unit before the next checks.
    host = openDevice();
    ASSERT_EQ(host->feedInput(0, {{1.0f}, {1.0f}}), noErr);
    log = captureLog([&] { EXPECT_EQ(prepareDevice(*host), kAudioUnitErr_FormatNotSupported); });
    EXPECT_TRUE(contains(log, "GlimmersetMD::canInitializeIO 2 2")) << log;
    EXPECT_FALSE(contains(log, "- yes")) << log;
}

TEST_F(MDLifeTest, ResetTakesTheOutputRateAndResetsTheEngine)
{
    auto host = openDevice();
    ASSERT_EQ(prepareDevice(*host), noErr);
    MDSpyEngine& spy = mdSpyOf(*host);
    // No refusal while initialised: the rate changes under a running unit.
    ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Output, 0, 96000.0, 2), noErr);
    // The count is taken first, so the check after Reset shows exactly one engine reset per call.
    const std::int32_t resets = spy.resets;
    EXPECT_EQ(host->reset(), noErr);
    EXPECT_EQ(spy.resets, resets + 1);
    // The new rate appears as a double, a float and an integer.
    const GS_HostSyncInfo& sync = *spy.getHostSyncInfo();
    EXPECT_EQ(sync.sampleRateExact, 96000.0);
    EXPECT_EQ(sync.sampleRate, 96000.0f);
    EXPECT_EQ(sync.sampleRateInt, 96000);

    // Without output element 0 there is nothing to reset at.
    ASSERT_EQ(host->uninitialize(), noErr);
    // Output elements can be removed only while the unit is uninitialised. After that, Reset has
    // no element 0.
    ASSERT_EQ(host->write(kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0, UInt32{0}), noErr);
    EXPECT_EQ(host->reset(), kAudioUnitErr_InvalidElement);
}

TEST_F(MDLifeTest, StreamFormatChanges)
{
    struct Case {
        std::uint32_t inputBusses, channelsPerBus;
        UInt32 addedInputs;  // input busses the host adds
        AudioUnitScope scope;
        UInt32 channels;
        OSStatus expected;
    };
    // For a stereo product, input element 0 exists only after the host adds a bus, and otherwise
    // the set fails with InvalidElement. Once added, it takes 2 or 0 channels.
    const Case cases[] = {
        // Stereo product: outputs stay stereo; an added input takes 2 (or nothing).
        {1, 2, 0, kAudioUnitScope_Output, 2, noErr},
        {1, 2, 0, kAudioUnitScope_Output, 1, kAudioUnitErr_InvalidParameter},
        {1, 2, 0, kAudioUnitScope_Output, 4, kAudioUnitErr_InvalidParameter},
        {1, 2, 0, kAudioUnitScope_Input, 2, kAudioUnitErr_InvalidElement},
        {1, 2, 1, kAudioUnitScope_Input, 2, noErr},
        {1, 2, 1, kAudioUnitScope_Input, 0, noErr},
        {1, 2, 1, kAudioUnitScope_Input, 1, kAudioUnitErr_InvalidParameter},
        // Side-chain layout: its inputs only take 0 channels.
        {2, 2, 0, kAudioUnitScope_Input, 2, kAudioUnitErr_InvalidParameter},
        {2, 2, 0, kAudioUnitScope_Input, 0, noErr},
        // Mono product: outputs at most 1; an input 0 or 1, stored by the unit itself.
        {1, 1, 0, kAudioUnitScope_Output, 2, kAudioUnitErr_InvalidParameter},
        {1, 1, 0, kAudioUnitScope_Output, 0, noErr},
        {1, 1, 0, kAudioUnitScope_Input, 1, kAudioUnitErr_InvalidElement},
        {1, 1, 1, kAudioUnitScope_Input, 0, noErr},
        {1, 1, 1, kAudioUnitScope_Input, 2, kAudioUnitErr_InvalidParameter},
    };
    for (const Case& c : cases) {
        mdOptions() = MDOptions{c.inputBusses, c.channelsPerBus, 1};
        auto host = openDevice();
        ASSERT_NE(host, nullptr);
        if (c.addedInputs > 0) {
            ASSERT_EQ(host->write(kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, c.addedInputs), noErr);
        }
        // The listener is added before the change so a successful set leaves a notice. A failed
        // set leaves the channel count at its earlier value.
        ASSERT_EQ(host->addPropertyListener(kAudioUnitProperty_StreamFormat), noErr);
        const UInt32 before = host->channelsOf(c.scope, 0);
        EXPECT_EQ(host->setStreamFormat(c.scope, 0, 48000.0, c.channels), c.expected)
            << c.inputBusses << c.channelsPerBus << " scope " << c.scope << " channels " << c.channels;
        const UInt32 after = host->channelsOf(c.scope, 0);
        EXPECT_EQ(after, c.expected == noErr ? c.channels : before) << c.scope << " " << c.channels;
        if (c.expected == noErr) {
            ASSERT_FALSE(host->propertyNotices.empty());
            // The last notice names the scope of the successful change.
            EXPECT_EQ(host->propertyNotices.back().scope, c.scope);
        }
    }
}

TEST_F(MDLifeTest, PropertiesTheMusicDeviceAnswersItself)
{
    auto host = openDevice();
    std::string log;
    UInt32 size = 0;
    UInt32 value = 1;

    // No bypass: every way to it is refused, get and set with a log line.
    EXPECT_EQ(host->getPropertyInfo(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &size),
              kAudioUnitErr_InvalidProperty);
    // A read through the host fails at the property-info step, before the unit's GetProperty is
    // reached.
    EXPECT_EQ(host->read(kAudioUnitProperty_BypassEffect, 0, 0, value), kAudioUnitErr_InvalidProperty);
    // A host's get stops at the info; the unit's own answer logs.
    log = captureLog([&] {
        // Calling the unit directly reaches its own GetProperty, which logs the refusal.
        EXPECT_EQ(deviceOf(*host).GetProperty(kAudioUnitProperty_BypassEffect, 0, 0, &value), kAudioUnitErr_InvalidProperty);
    });
    EXPECT_TRUE(contains(log, "GetProperty kAudioUnitProperty_BypassEffect -> -10879")) << log;
    log = captureLog([&] { EXPECT_EQ(host->write(kAudioUnitProperty_BypassEffect, 0, 0, value), kAudioUnitErr_InvalidProperty); });
    EXPECT_TRUE(contains(log, "SetProperty kAudioUnitProperty_BypassEffect -> -10879")) << log;
    EXPECT_EQ(host->write(kAudioUnitProperty_InPlaceProcessing, 0, 0, value), kAudioUnitErr_InvalidProperty);

    struct Case {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        OSStatus expected;
    };
    // Instrument count and MIDI name document by scope and element.
    const Case cases[] = {
        {kMusicDeviceProperty_InstrumentCount, kAudioUnitScope_Global, 0, noErr},
        {kMusicDeviceProperty_InstrumentCount, kAudioUnitScope_Global, 3, noErr},
        {kMusicDeviceProperty_InstrumentCount, kAudioUnitScope_Output, 0, kAudioUnitErr_InvalidScope},
        {kMusicDeviceProperty_MIDIXMLNames, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty},
        {kMusicDeviceProperty_MIDIXMLNames, kAudioUnitScope_Global, 1, kAudioUnitErr_InvalidElement},
        {kMusicDeviceProperty_MIDIXMLNames, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidScope},
    };
    // Both the info query and the get must return the expected status for every scope and element.
    for (const Case& c : cases) {
        value = 99;
        const OSStatus info = host->getPropertyInfo(c.id, c.scope, c.element, &size);
        EXPECT_EQ(info, c.expected) << c.id << " " << c.scope << " " << c.element;
        // The answer starts at 99, so a reading of 0 shows the unit wrote it.
        UInt32 answer = 99;
        size = sizeof answer;
        EXPECT_EQ(host->getProperty(c.id, c.scope, c.element, &answer, &size), c.expected) << c.id << " " << c.element;
        if (c.expected == noErr) {
            EXPECT_EQ(answer, 0u);
        }
    }

    // Offline render as the effect.
    log = captureLog([&] { EXPECT_EQ(host->write(kAudioUnitProperty_OfflineRender, 0, 0, UInt32{1}), noErr); });
    // Turning offline rendering on logs "AU OFFLINE" and sets the engine's render mode to 1.
    EXPECT_TRUE(contains(log, "AU OFFLINE")) << log;
    EXPECT_EQ(deviceOf(*host).engine->getRenderMode(), 1);

    // The kit offers the note functions for fast dispatch.
    for (const SInt16 selector : {kMusicDeviceMIDIEventSelect, kMusicDeviceStartNoteSelect, kMusicDeviceStopNoteSelect}) {
        AudioComponentMethod function = nullptr;
        EXPECT_EQ(host->read(kAudioUnitProperty_FastDispatch, kAudioUnitScope_Global, static_cast<UInt32>(selector), function),
                  noErr);
        EXPECT_NE(function, nullptr) << selector;
    }
}

TEST_F(MDLifeTest, LatencyWithoutTheEffectsLogLine)
{
    auto host = openDevice();
    ASSERT_EQ(prepareDevice(*host, 2, 48000.0), noErr);
    // The latency is set after prepareDevice so the 48000 Hz rate is in place. 480 samples divided
    // by 48000 Hz gives the 0.01 seconds checked below.
    deviceOf(*host).engine->getProcessDescription()->latencySamples = 480;
    Float64 latency = 0.0;
    const std::string log = captureLog([&] {
        EXPECT_EQ(host->read(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, latency), noErr);
    });
    EXPECT_DOUBLE_EQ(latency, 0.01);
    // The music device answers latency without logging the "samples latency" line.
    EXPECT_FALSE(contains(log, "samples latency")) << log;
}

}  // namespace
}  // namespace gs::test
