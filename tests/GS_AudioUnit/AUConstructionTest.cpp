// The effect's life: creation through both entries, the engaged engine and its mirrored
// parameters, the small fixed answers, channel configurations, Initialize and Reset, stream
// format changes, the Component Manager entry's routing, and destruction.

#include "tests/GS_AudioUnit/AUTestRig.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/GlimmersetFrame/LearnedAssignment.h"

#include <filesystem>

namespace gs::test {
namespace {

using Path = HostUnit::Path;

// Adds nothing to AUTest; it only gives these tests their own suite name while reusing the rig's
// open, prepare and unit lookups.
class AUConstructionTest : public AUTest {};

TEST_F(AUConstructionTest, BothEntriesMakeAnEngagedEffectWithItsIdentity)
{
    // The same checks run once through the factory and once through the Component Manager entry,
    // so both construction paths have to produce an equal, fully set-up effect.
    for (const Path path : {Path::Factory, Path::Entry}) {
        std::string log;
        std::unique_ptr<HostUnit> host;
        // The log is captured around open alone, because the host name line is written while the
        // unit is being constructed.
        log = captureLog([&] { host = open(path, true); });
        ASSERT_NE(host, nullptr);
        GlimmersetAU& unit = unitOf(*host);
        EXPECT_NE(log.find("Hostname: 'TestHost'"), std::string::npos) << log;
        EXPECT_STREQ(unit.engine->getPluginAPI(), "AU MIDIEffect");
        EXPECT_EQ(unit.engine->getPluginID(), kQuorivanePluginID);
        // The creation stamp comes from the rig's fake absolute time, which is why an exact
        // comparison works.
        EXPECT_EQ(unit.creationTime, fakeAbsoluteTime);

        AUPreset preset{};
        ASSERT_EQ(host->read(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, preset), noErr);
        EXPECT_EQ(preset.presetNumber, 0);
        EXPECT_EQ(textOf(preset.presetName), "initialize");
        // The preset name read through the property is released here, so each pass of the loop
        // leaves no reference behind.
        gs::plat::CFRelease(preset.presetName);

        // Every published parameter is in the kit's global store before the host sees the unit.
        const std::int32_t published = unit.engine->getNumParametersOfKind(1);
        // A count of zero would let the loop below pass without checking anything, so it is ruled
        // out first.
        ASSERT_GT(published, 0);
        for (std::int32_t id = 0; id < published; ++id) {
            AudioUnitParameterValue stored = -1.0f;
            // The qualified AUBase::GetParameter call bypasses virtual dispatch, so it reads the
            // kit's global store even if GlimmersetAU overrides GetParameter.
            ASSERT_EQ(unit.AUBase::GetParameter(id, kAudioUnitScope_Global, 0, stored), noErr) << id;
            EXPECT_EQ(stored, unit.engine->getParameterValue(id, true)) << id;
        }
    }
}

TEST_F(AUConstructionTest, SmallFixedAnswers)
{
    auto host = open();
    GlimmersetAU& unit = unitOf(*host);
    EXPECT_EQ(unit.Version(), 65537);
    // Without instance storage the version selector is refused; with an instance it answers the
    // same value as Version().
    EXPECT_EQ(host->entryCall(kComponentVersionSelect, {}, nullptr), kAudio_ParamError);

    Float64 tail = 0.0;
    EXPECT_EQ(host->read(kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, tail), noErr);
    // The tail time is a fixed 4 seconds, whatever the unit's state.
    EXPECT_EQ(tail, 4.0);
    UInt32 size = 0;
    // No factory preset list is offered, and selecting a factory preset is refused with that same
    // status.
    EXPECT_EQ(host->getPropertyInfo(kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &size),
              kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(unit.NewFactoryPresetSet(AUPreset{3, nullptr}), kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(unit.PrepareInstrument(0), noErr);
    EXPECT_EQ(unit.ReleaseInstrument(0), noErr);
    // The input stream format stays writable, which the stream format cases below depend on.
    EXPECT_TRUE(unit.StreamFormatWritable(kAudioUnitScope_Input, 0));
}

TEST_F(AUConstructionTest, ChannelConfigurationsFollowTheBusLayout)
{
    // Each row: input busses and channels per bus -> the configurations offered.
    struct Case {
        std::uint32_t inputBusses;
        std::uint32_t channels;
        std::vector<std::pair<SInt16, SInt16>> offered;
    };
    // With two input busses, the table also offers layouts with no output, (1,0) and (2,0). With
    // zero channels per bus it offers nothing at all, so the expected count is 0.
    const Case cases[] = {
        {1, 2, {{1, 1}, {1, 2}, {2, 2}}},
        {1, 1, {{1, 1}, {1, 2}}},
        {2, 2, {{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 2}}},
        {2, 0, {}},
    };
    for (const Case& c : cases) {
        // The options are set before open because they shape the busses of the unit being created.
        rigOptions().inputBusses = c.inputBusses;
        rigOptions().channelsPerBus = c.channels;
        auto host = open();
        const AUChannelInfo* table = nullptr;
        // The returned count is the length of the table that the out pointer is left pointing at.
        const UInt32 count = unitOf(*host).SupportedNumChannels(&table);
        ASSERT_EQ(count, c.offered.size()) << c.inputBusses << " busses, " << c.channels << " channels";
        for (UInt32 i = 0; i < count; ++i) {
            EXPECT_EQ(table[i].inChannels, c.offered[i].first);
            EXPECT_EQ(table[i].outChannels, c.offered[i].second);
        }
    }
    // Restores the default rig layout. Read through the host property, that layout yields three
    // entries, which exactly fill the three-entry buffer.
    rigOptions() = RigOptions{};
    auto host = open(Path::Factory, true);
    AUChannelInfo offered[3] = {};
    // size goes in as the buffer's byte capacity and comes back as the number of bytes filled.
    UInt32 size = sizeof offered;
    ASSERT_EQ(host->getProperty(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, offered, &size), noErr);
    EXPECT_EQ(size, 3 * sizeof(AUChannelInfo));
}

TEST_F(AUConstructionTest, InitializeChecksChannelsAndSetsTheSampleRate)
{
    // Each row: input and output channels -> Initialize's answer.
    struct Case {
        UInt32 inputs;
        UInt32 outputs;
        OSStatus result;
    };
    // The only refused row has more inputs than outputs: 2 in, 1 out.
    const Case cases[] = {{2, 2, noErr}, {1, 2, noErr}, {1, 1, noErr}, {2, 1, kAudioUnitErr_FailedInitialization}};
    for (const Case& c : cases) {
        auto host = open();
        EXPECT_EQ(prepare(*host, c.inputs, c.outputs), c.result) << c.inputs << " in, " << c.outputs << " out";
    }

    auto host = open();
    SpyEngine& engine = spyOf(*host);
    // Resets are counted from the baseline after construction, so only those done by Initialize
    // and Reset are checked.
    const std::int32_t resetsBefore = engine.resets;
    ASSERT_EQ(prepare(*host, 2, 2, 48000.0), noErr);
    const GS_HostSyncInfo& sync = *engine.getHostSyncInfo();
    // The float and double forms of the rate and the period are each checked with exact equality,
    // and the integer rate as well.
    EXPECT_EQ(sync.sampleRate, 48000.0f);
    EXPECT_EQ(sync.samplePeriod, 1.0f / 48000.0f);
    EXPECT_EQ(sync.sampleRateExact, 48000.0);
    EXPECT_EQ(sync.samplePeriodExact, 1.0 / 48000.0);
    EXPECT_EQ(sync.sampleRateInt, 48000);
    // Initialize resets the engine exactly once.
    EXPECT_EQ(engine.resets, resetsBefore + 1);

    // Reset refreshes the rate from output element 0 and resets the engine again.
    EXPECT_EQ(host->reset(), noErr);
    EXPECT_EQ(engine.resets, resetsBefore + 2);
}

TEST_F(AUConstructionTest, StreamFormatChanges)
{
    // Each row: scope, element, channels, initialised first -> the answer.
    struct Case {
        AudioUnitScope scope;
        AudioUnitElement element;
        UInt32 channels;
        bool initialised;
        OSStatus result;
    };
    // A changed output or input channel count is judged by the channel count alone. Once the unit
    // is initialised, any change is refused with kAudioUnitErr_Initialized, even a channel count
    // that was accepted before.
    const Case cases[] = {
        {kAudioUnitScope_Output, 0, 3, false, kAudioUnitErr_InvalidParameter},
        {kAudioUnitScope_Output, 0, 1, false, noErr},
        {kAudioUnitScope_Input, 0, 3, false, kAudioUnitErr_InvalidParameter},
        {kAudioUnitScope_Input, 0, 0, false, kAudioUnitErr_InvalidParameter},
        {kAudioUnitScope_Input, 0, 2, true, kAudioUnitErr_Initialized},
        {kAudioUnitScope_Output, 0, 1, true, kAudioUnitErr_Initialized},
    };
    for (const Case& c : cases) {
        auto host = open();
        if (c.initialised) {
            // Initialising first is what turns an otherwise valid format change into a refusal.
            ASSERT_EQ(prepare(*host), noErr);
        }
        EXPECT_EQ(host->setStreamFormat(c.scope, c.element, 48000.0, c.channels), c.result)
            << "scope " << c.scope << ", " << c.channels << " channels";
    }
    // The sample rate alone is a format change too, refused while initialised.
    auto host = open();
    ASSERT_EQ(prepare(*host), noErr);
    EXPECT_EQ(host->write(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, Float64{44100.0}),
              kAudioUnitErr_Initialized);
    // After uninitialising, the very same sample rate write is accepted.
    EXPECT_EQ(host->uninitialize(), noErr);
    EXPECT_EQ(host->write(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, Float64{44100.0}), noErr);
}

TEST_F(AUConstructionTest, SideChainBusIsDeclaredAndNamed)
{
    // A second input bus is the one that is declared and named as the sidechain.
    rigOptions().inputBusses = 2;
    std::string log;
    std::unique_ptr<HostUnit> host;
    log = captureLog([&] { host = open(); });
    EXPECT_NE(log.find("SetBusCount - 0"), std::string::npos);
    UInt32 inputs = 0;
    ASSERT_EQ(host->read(kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, inputs), noErr);
    EXPECT_EQ(inputs, 2u);
    // The element name is read after prepare, that is, from an initialised unit.
    ASSERT_EQ(prepare(*host), noErr);
    gs::plat::CFStringRef name = nullptr;
    ASSERT_EQ(host->read(kAudioUnitProperty_ElementName, kAudioUnitScope_Input, 1, name), noErr);
    EXPECT_EQ(textOf(name), "External Sidechain");
    gs::plat::CFRelease(name);
}

TEST_F(AUConstructionTest, ComponentEntryRoutesAndRefuses)
{
    // Opened through the entry, unitStorage is the instance pointer that the later entry calls
    // pass.
    auto host = open(Path::Entry);
    ASSERT_NE(host->unitStorage(), nullptr);
    // A call without an instance.
    EXPECT_EQ(host->entryCall(kAudioUnitInitializeSelect, {}, nullptr), kAudio_ParamError);
    EXPECT_EQ(host->entryCall(kMusicDeviceMIDIEventSelect, {0x90, 60, 100, 0}, nullptr), kAudio_ParamError);
    // 257 goes straight to the MIDI base.
    SpyEngine& engine = spyOf(*host);
    // 0x92 is a note-on whose low nibble is 2, and the single event the engine records carries id
    // 2.
    EXPECT_EQ(host->entryCall(kMusicDeviceMIDIEventSelect, {0x92, 60, 100, 10}, host->unitStorage()), noErr);
    ASSERT_EQ(engine.events.size(), 1u);
    EXPECT_EQ(engine.events[0].id, 2);
    // 258 before Initialize.
    const UInt8 sysEx[] = {0xF0, 0x7E, 0xF7};
    // SysEx is refused until the unit has been initialised.
    EXPECT_EQ(host->sysEx(sysEx, sizeof sysEx), kAudioUnitErr_Uninitialized);
    // The music device's note selectors are not the effect's.
    EXPECT_EQ(host->entryCall(kMusicDeviceStartNoteSelect, {0, 0, 0, 0, 0}, host->unitStorage()),
              badComponentSelector);
    // CanDo needs no instance: it answers 1 for the MIDI event selector and 0 for the music
    // device's note selector.
    EXPECT_EQ(host->entryCall(kComponentCanDoSelect, {kMusicDeviceMIDIEventSelect}, nullptr), 1);
    EXPECT_EQ(host->entryCall(kComponentCanDoSelect, {kMusicDeviceStartNoteSelect}, nullptr), 0);
    EXPECT_EQ(host->entryCall(kComponentVersionSelect, {}, host->unitStorage()), 65537);
}

TEST_F(AUConstructionTest, AFailedConstructionAnswersItsStatus)
{
    // Each row: what making the engine throws -> the status Open answers, through either entry.
    const std::pair<int, OSStatus> cases[] = {
        {1, kAudioUnitErr_InvalidElement}, {2, kAudio_MemFullError}, {3, 42}, {4, 7}, {5, -1}};
    // Every throw kind is tried through both entries, and each must report the same status.
    for (const auto& [kind, status] : cases) {
        for (const Path path : {Path::Factory, Path::Entry}) {
            // The option is set before each open because the throw happens while the engine is
            // being made. No host comes back, only the status.
            rigOptions().throwOnCreate = kind;
            OSStatus result = noErr;
            auto host = HostUnit::open(rigEntries(), path, gs::auhost::effectDescription(), &result);
            EXPECT_EQ(host, nullptr);
            EXPECT_EQ(result, status) << "kind " << kind;
        }
    }
    // An open without an instance.
    ComponentParameters params{};
    // An open selector with one parameter but a null instance is refused before anything is
    // constructed.
    params.what = kComponentOpenSelect;
    params.paramCount = 1;
    EXPECT_EQ(GlimmersetAUEntry(&params, nullptr), kAudio_ParamError);
}

TEST_F(AUConstructionTest, DestructionLogsAndTheLastInstanceStoresMidiSettings)
{
    // The MIDI settings file must appear only once the last instance is gone.
    const auto path = MidiAssignMap::getFilePath("nolt", "Quorivane", "Quorivane");
    ASSERT_TRUE(path.has_value());
    const std::filesystem::path file = path->string();
    auto first = open();
    auto second = open();
    // The file is removed beforehand, so its existence at the end proves the store happened.
    std::filesystem::remove(file);
    gs::test::learnAssignment(*unitOf(*first).engine, 7);  // something to store

    // Destroying the second instance while the first is alive logs the deletion but does not write
    // the file.
    std::string log = captureLog([&] { second.reset(); });
    EXPECT_NE(log.find("deleting AU MIDIEffect"), std::string::npos);
    EXPECT_NE(log.find("deleted AU MIDIEffect"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file));

    // Destroying the last instance is what writes the settings learned on the first engine.
    first.reset();
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    // rfind with position 0 is a prefix test: the file has to lie under the sandbox root.
    EXPECT_EQ(file.string().rfind(sandboxRoot().string(), 0), 0u) << file;
}

}  // namespace
}  // namespace gs::test
