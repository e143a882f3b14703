// The engine's parameters as Audio Unit parameters: the list, descriptions, values in both
// numberings, value names, latency, and the engine's notifications reaching the host.

#include "tests/GS_AudioUnit/AUTestRig.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "platform/au/AUHosting.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "tests/support/LogCapture.h"

#include <cstring>

namespace gs::test {
namespace {

// Host ids from 10000 upward name a parameter by its engine index; ids below it are the published
// numbering 0..n-1.
constexpr AudioUnitParameterID kInternal = 10000;

// Every test gets a freshly opened host with the test module in the engine, so its Steps and Long
// parameters exist.
class AUParametersTest : public AUTest {
protected:
    void SetUp() override
    {
        AUTest::SetUp();
        // Must be set before open, which builds the engine from the rig options.
        rigOptions().withModule = true;
        host = open();
        ASSERT_NE(host, nullptr);
        engine = &spyOf(*host);
    }

    // Property 4 for `id`: the answer and the description (its name string released later).
    OSStatus describe(AudioUnitParameterID id, AudioUnitParameterInfo& info,
                      AudioUnitScope scope = kAudioUnitScope_Global)
    {
        // Cleared so a field left by an earlier describe cannot pass a check on a call that wrote
        // nothing.
        info = AudioUnitParameterInfo{};
        const OSStatus result = host->read(kAudioUnitProperty_ParameterInfo, scope, id, info);
        // Kept even when null; TearDown releases each one after the test.
        names.push_back(info.cfNameString);
        return result;
    }

    void TearDown() override
    {
        // Names go first, then the host, then the base teardown.
        for (const auto name : names) gs::plat::CFRelease(name);
        host.reset();
        AUTest::TearDown();
    }

    AudioUnitParameterID internal(const char* module, const char* parameter)
    {
        // For example, engine index 3 becomes host id 10003.
        return kInternal + static_cast<AudioUnitParameterID>(indexOf(*host, module, parameter));
    }

    std::unique_ptr<HostUnit> host;
    SpyEngine* engine = nullptr;
    std::vector<gs::plat::CFStringRef> names;
};

TEST_F(AUParametersTest, TheListHoldsThePublishedIds)
{
    // Kind 1 counts the published parameters, the ones the host sees in the list.
    const auto published = static_cast<UInt32>(engine->getNumParametersOfKind(1));
    ASSERT_GE(published, 5u);  // Feedback, Dry, Wet and the test module's two
    UInt32 size = 0;
    ASSERT_EQ(host->getPropertyInfo(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size), noErr);
    // Four bytes per id: five published parameters give 20.
    ASSERT_EQ(size, published * sizeof(AudioUnitParameterID));
    // Prefilled with 12345 so a slot the call left unwritten fails the order check.
    std::vector<AudioUnitParameterID> ids(published, 12345);
    ASSERT_EQ(host->getProperty(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size), noErr);
    // Published ids are dense and in order, 0 to published-1.
    for (UInt32 k = 0; k < published; ++k) EXPECT_EQ(ids[k], k);
    // Other scopes: the kit's stores, which hold nothing.
    ASSERT_EQ(host->getPropertyInfo(kAudioUnitProperty_ParameterList, kAudioUnitScope_Input, 0, &size), noErr);
    // Input scope is answered from the kit's own store, which has no parameters.
    EXPECT_EQ(size, 0u);
}

TEST_F(AUParametersTest, DescriptionsByKindAndNumbering)
{
    const GS_parameter& feedback = *engine->findParameter("FDN", "FB");
    AudioUnitParameterInfo info{};
    ASSERT_EQ(describe(static_cast<AudioUnitParameterID>(publishedOf(*host, "FDN", "FB")), info), noErr);
    EXPECT_STREQ(info.name, "Feedback");
    EXPECT_EQ(textOf(info.cfNameString), "Feedback");
    // The published parameter carries the internal float bits plus 0x08000010, the bits that come
    // with its name string.
    EXPECT_EQ(info.flags, 0xC0900000u | 0x08000010u);
    EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Generic);
    EXPECT_EQ(info.clumpID, static_cast<UInt32>(feedback.moduleID + 1));
    EXPECT_STREQ(engine->getModuleInfo(static_cast<std::int32_t>(info.clumpID) - 1)->shortID, "FDN");
    EXPECT_EQ(info.minValue, 0.0f);
    EXPECT_EQ(info.maxValue, 100.0f);
    EXPECT_EQ(info.defaultValue, 50.0f);
    EXPECT_EQ(info.unitName, nullptr);

    // Each row: a host id -> unit, flags and whether a name string comes along.
    struct Case {
        const char* what;
        AudioUnitParameterID id;
        AudioUnitParameterUnit unit;
        AudioUnitParameterOptions flags;
        bool named;
    };
    const Case cases[] = {
        {"internal float", internal("FDN", "FB"), kAudioUnitParameterUnit_Generic, 0xC0900000u, false},
        {"internal integer", internal("PCore", "PForm"), kAudioUnitParameterUnit_Indexed, 0xC0100000u, false},
        {"internal meter", internal("PCore", "MidiLed"), kAudioUnitParameterUnit_Generic, 0x40900000u, false},
        {"published integer", static_cast<AudioUnitParameterID>(publishedOf(*host, "Test", "Steps")),
         kAudioUnitParameterUnit_Indexed, 0xC0100000u | 0x08000010u, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(describe(c.id, info), noErr) << c.what;
        EXPECT_EQ(info.unit, c.unit) << c.what;
        EXPECT_EQ(info.flags, c.flags) << c.what;
        EXPECT_EQ(info.cfNameString != nullptr, c.named) << c.what;
    }

    // A long name is cut in the name field and whole in the string.
    ASSERT_EQ(std::strlen(kLongName), 59u);
    ASSERT_EQ(describe(static_cast<AudioUnitParameterID>(publishedOf(*host, "Test", "Long")), info), noErr);
    // The fixed name field keeps the first 51 of the 59 characters; the string holds all of them.
    EXPECT_EQ(std::string(info.name), std::string(kLongName, 51));
    EXPECT_EQ(textOf(info.cfNameString), kLongName);

    // Another scope, or an id that names no parameter.
    EXPECT_EQ(describe(0, info, kAudioUnitScope_Input), kAudioUnitErr_InvalidParameter);
    // 9999 lies below the internal range but past the published list.
    EXPECT_EQ(describe(9999, info), kAudioUnitErr_InvalidParameter);
    // Internal index 99999 names no engine parameter.
    EXPECT_EQ(describe(kInternal + 99999, info), kAudioUnitErr_InvalidParameter);
}

TEST_F(AUParametersTest, ValuesInBothNumberings)
{
    GlimmersetAU& unit = unitOf(*host);
    const auto longId = static_cast<AudioUnitParameterID>(publishedOf(*host, "Test", "Long"));
    const auto feedbackId = static_cast<AudioUnitParameterID>(publishedOf(*host, "FDN", "FB"));
    const std::int32_t feedback = indexOf(*host, "FDN", "FB");

    // Published: clamped, set in the engine and mirrored in the kit's store.
    ASSERT_EQ(host->setParameter(longId, kAudioUnitScope_Global, 0, 1.5f), noErr);
    EXPECT_EQ(engine->getParameterValue(engine->indexOf(kLong), false), 1.0f);
    AudioUnitParameterValue stored = 0.0f;
    // The qualified call reads the kit's store directly, past the unit's own GetParameter.
    ASSERT_EQ(unit.AUBase::GetParameter(longId, kAudioUnitScope_Global, 0, stored), noErr);
    EXPECT_EQ(stored, 1.0f);
    AudioUnitParameterValue value = 0.0f;
    ASSERT_EQ(host->getParameter(longId, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, 1.0f);

    // Internal: the engine only.
    ASSERT_EQ(
        host->setParameter(kInternal + static_cast<AudioUnitParameterID>(feedback), kAudioUnitScope_Global, 0, 70.0f),
        noErr);
    EXPECT_EQ(engine->getParameterValue(feedback, false), 70.0f);
    ASSERT_EQ(unit.AUBase::GetParameter(feedbackId, kAudioUnitScope_Global, 0, stored), noErr);
    // An internal-id set leaves the published store at its default 50.
    EXPECT_EQ(stored, 50.0f);
    ASSERT_EQ(host->getParameter(feedbackId, kAudioUnitScope_Global, 0, &value), noErr);
    // A get by published id reads the engine, so it shows 70 even though the store holds 50.
    EXPECT_EQ(value, 70.0f);

    // Other scopes and elements: the kit's stores.
    ASSERT_EQ(host->setParameter(3, kAudioUnitScope_Output, 0, 0.5f), noErr);
    ASSERT_EQ(host->getParameter(3, kAudioUnitScope_Output, 0, &value), noErr);
    EXPECT_EQ(value, 0.5f);
    // Element 1 of global scope also answers noErr.
    EXPECT_EQ(host->getParameter(3, kAudioUnitScope_Global, 1, &value), noErr);

    // Ids without a record are logged and end in the kit's store.
    std::string log = captureLog([&] {
        EXPECT_EQ(host->setParameter(9999, kAudioUnitScope_Global, 0, 2.0f), noErr);
        EXPECT_EQ(host->setParameter(kInternal + 99999, kAudioUnitScope_Global, 0, 2.0f), noErr);
        EXPECT_EQ(host->getParameter(9999, kAudioUnitScope_Global, 0, &value), noErr);
        EXPECT_EQ(host->getParameter(kInternal + 99999, kAudioUnitScope_Global, 0, &value), noErr);
    });
    // The two unknown ids log different lines for set and for get.
    EXPECT_NE(log.find("Ouch! GlimmersetMD::SetParameter 2 (automatable)"), std::string::npos);
    EXPECT_NE(log.find("Ouch! GlimmersetMD::SetParameter 1"), std::string::npos);
    EXPECT_NE(log.find("Ouch! GlimmersetMD::GetParameter 2 (automatable)"), std::string::npos);
    EXPECT_NE(log.find("Ouch! GlimmersetMD::GetParameter 1"), std::string::npos);
    ASSERT_EQ(unit.AUBase::GetParameter(9999, kAudioUnitScope_Global, 0, stored), noErr);
    // The value set for 9999 stayed in the kit's store.
    EXPECT_EQ(stored, 2.0f);

    // While the unit is being destroyed the engine is gone.
    std::unique_ptr<GS_AudioMan> taken = std::move(unit.engine);
    log = captureLog([&] { EXPECT_EQ(host->setParameter(longId, kAudioUnitScope_Global, 0, 0.5f), noErr); });
    unit.engine = std::move(taken);
    EXPECT_NE(log.find("ALERT: AU MF revceives parameter change after AU is destroyed"), std::string::npos);
    ASSERT_EQ(unit.AUBase::GetParameter(longId, kAudioUnitScope_Global, 0, stored), noErr);
    // The set still landed in the kit's store even with no engine.
    EXPECT_EQ(stored, 0.5f);
}

TEST_F(AUParametersTest, ValueNamesAsStrings)
{
    gs::plat::CFArrayRef strings = nullptr;
    // The indexed PForm parameter answers with its three value names, in index order.
    ASSERT_EQ(host->read(kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, internal("PCore", "PForm"),
                         strings),
              noErr);
    ASSERT_EQ(gs::plat::CFArrayGetCount(strings), 3);
    EXPECT_EQ(textOf(gs::plat::CFArrayGetValueAtIndex(strings, 0)), "native");
    EXPECT_EQ(textOf(gs::plat::CFArrayGetValueAtIndex(strings, 1)), "qvp");
    EXPECT_EQ(textOf(gs::plat::CFArrayGetValueAtIndex(strings, 2)), "qvp extended");
    // The array is the caller's to release.
    gs::plat::CFRelease(strings);

    // Each row: scope and id -> -10879.
    const std::pair<AudioUnitScope, AudioUnitParameterID> refused[] = {
        {kAudioUnitScope_Global, internal("FDN", "FB")},
        {kAudioUnitScope_Global, static_cast<AudioUnitParameterID>(publishedOf(*host, "Test", "Steps"))},
        {kAudioUnitScope_Global, kInternal + 99999},
        {kAudioUnitScope_Input, internal("PCore", "PForm")},
    };
    GlimmersetAU& unit = unitOf(*host);
    for (const auto& [scope, id] : refused) {
        // Refused: a float parameter, a published integer with no name list, an unknown index, and
        // a scope other than global.
        EXPECT_EQ(unit.GetParameterValueStrings(scope, id, &strings), kAudioUnitErr_InvalidProperty) << id;
    }
    // With no out pointer the call answers noErr even for a parameter that has no strings.
    EXPECT_EQ(unit.GetParameterValueStrings(kAudioUnitScope_Global, internal("FDN", "FB"), nullptr), noErr);
}

TEST_F(AUParametersTest, LatencyInSeconds)
{
    // Two inputs and two outputs at 32000 Hz; the latency in seconds divides by this rate.
    ASSERT_EQ(prepare(*host, 2, 2, 32000.0), noErr);
    const std::uint32_t samples = engine->getProcessDescription()->latencySamples;
    ASSERT_GT(samples, 0u);
    Float64 seconds = 0.0;
    std::string log = captureLog(
        [&] { ASSERT_EQ(host->read(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, seconds), noErr); });
    // For example, 64 samples give 0.002 s.
    EXPECT_DOUBLE_EQ(seconds, samples / 32000.0);
    const std::string line = "Quorivane AU telling TestHost about " + std::to_string(samples) + " samples latency";
    EXPECT_NE(log.find(line), std::string::npos) << log;
}

TEST_F(AUParametersTest, EngineNotificationsReachTheHost)
{
    const std::int32_t feedback = indexOf(*host, "FDN", "FB");
    const std::int32_t params = indexOf(*host, "FDN", "Params");
    // The last id is the private property 200000 + index of the unpublished "Params" parameter.
    for (const AudioUnitPropertyID id : {kAudioUnitProperty_Latency, kAudioUnitProperty_PresentPreset,
                                         kAudioUnitProperty_CurrentPreset,
                                         static_cast<AudioUnitPropertyID>(200000 + params)}) {
        ASSERT_EQ(host->addPropertyListener(id), noErr);
    }

    // A published parameter: set through the hosting side, so its listeners hear of it.
    engine->setParameterValue(feedback, false, 64.0f);
    // Kind 1 for a published parameter yields one parameter notice carrying its published id and
    // the engine's value 64.
    engine->notifyHost(1, feedback);
    ASSERT_EQ(host->parameterNotices.size(), 1u);
    EXPECT_EQ(host->parameterNotices[0].id, static_cast<AudioUnitParameterID>(publishedOf(*host, "FDN", "FB")));
    EXPECT_EQ(host->parameterNotices[0].scope, kAudioUnitScope_Global);
    EXPECT_EQ(host->parameterNotices[0].value, 64.0f);
    AudioUnitParameterValue stored = 0.0f;
    ASSERT_EQ(unitOf(*host).AUBase::GetParameter(host->parameterNotices[0].id, kAudioUnitScope_Global, 0, stored),
              noErr);
    // The notice also wrote 64 into the kit's store.
    EXPECT_EQ(stored, 64.0f);

    // An unpublished one (the model code "Params"): its private property changed.
    GlimmersetAU::hostNotificationCallback(1, params, &unitOf(*host));
    ASSERT_EQ(host->propertyNotices.size(), 1u);
    EXPECT_EQ(host->propertyNotices[0].id, static_cast<AudioUnitPropertyID>(200000 + params));

    // The preset name, then the latency; other kinds and no unit change nothing.
    engine->setPresetName("Big Hall.qvp");
    host->propertyNotices.clear();
    // Kind 2 yields two notices, PresentPreset then CurrentPreset.
    GlimmersetAU::hostNotificationCallback(2, 0, &unitOf(*host));
    ASSERT_EQ(host->propertyNotices.size(), 2u);
    EXPECT_EQ(host->propertyNotices[0].id, kAudioUnitProperty_PresentPreset);
    EXPECT_EQ(host->propertyNotices[1].id, kAudioUnitProperty_CurrentPreset);
    AUPreset preset{};
    ASSERT_EQ(host->read(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, preset), noErr);
    // The ".qvp" extension is cut from the engine's name, and the preset number is -1.
    EXPECT_EQ(textOf(preset.presetName), "Big Hall");
    EXPECT_EQ(preset.presetNumber, -1);
    gs::plat::CFRelease(preset.presetName);

    host->propertyNotices.clear();
    // Kind 3 with a unit yields the single Latency notice; kind 9 and a null unit yield none.
    GlimmersetAU::hostNotificationCallback(3, 128, &unitOf(*host));
    GlimmersetAU::hostNotificationCallback(9, 0, &unitOf(*host));
    GlimmersetAU::hostNotificationCallback(3, 0, nullptr);
    ASSERT_EQ(host->propertyNotices.size(), 1u);
    EXPECT_EQ(host->propertyNotices[0].id, kAudioUnitProperty_Latency);
}

// The road of a value between the unit, the host and an editor that listens like the host:
// the host's listener hears the engine and the editor, the editor hears only the others.
TEST_F(AUParametersTest, ListenersHearTheUnitAndEachOtherButNotThemselves)
{
    // With the clock installed, the run loop below moves only when advance is called.
    gs::plat::ManualClock::install();
    struct Ear {
        std::vector<float> values;
        static void hear(void* refCon, void*, const AudioUnitParameter*, AudioUnitParameterValue value)
        {
            // Each delivery appends its value to the Ear passed as refCon.
            static_cast<Ear*>(refCon)->values.push_back(value);
        }
    } hostEar, editorEar;
    const auto loop = gs::plat::RunLoop::current();
    const AudioUnitParameter feedback{host->instance(), static_cast<AudioUnitParameterID>(publishedOf(*host, "FDN", "FB")),
                                      kAudioUnitScope_Global, 0};
    AUParameterListenerRef hostListener = nullptr, editorListener = nullptr;
    // Both listeners coalesce deliveries over 0.1 s, so values arrive only once advance runs the
    // loop.
    ASSERT_EQ(AUListenerCreate(&Ear::hear, &hostEar, loop.get(), nullptr, 0.1f, &hostListener), noErr);
    ASSERT_EQ(AUListenerCreate(&Ear::hear, &editorEar, loop.get(), nullptr, 0.1f, &editorListener), noErr);
    int record = 0;
    ASSERT_EQ(AUListenerAddParameter(hostListener, nullptr, &feedback), noErr);
    // The editor's listener registers with &record as its object; the host's uses null.
    ASSERT_EQ(AUListenerAddParameter(editorListener, &record, &feedback), noErr);
    // Runs the loop until the manual clock is 100'000'000 ahead, enough for the pending deliveries
    // to arrive, as the checks show.
    const auto advance = [&loop] { loop->runUntil(gs::plat::ManualClock::now() + 100'000'000u); };

    // The editor sets 60, naming itself: the engine takes it and the host hears it.
    ASSERT_EQ(AUParameterSet(editorListener, &editorEar, &feedback, 60.0f, 0), noErr);
    // The engine holds the value at once; only the listeners wait.
    EXPECT_EQ(engine->getParameterValue(indexOf(*host, "FDN", "FB"), false), 60.0f);
    advance();
    EXPECT_EQ(hostEar.values, std::vector<float>{60.0f});
    EXPECT_TRUE(editorEar.values.empty());

    // The engine reports 20: both hear it, after the interval.
    engine->setParameterValue(indexOf(*host, "FDN", "FB"), false, 20.0f);
    engine->notifyHost(1, indexOf(*host, "FDN", "FB"));
    // Nothing arrives before the loop runs.
    EXPECT_EQ(editorEar.values.size(), 0u);
    advance();
    EXPECT_EQ(hostEar.values, (std::vector<float>{60.0f, 20.0f}));
    EXPECT_EQ(editorEar.values, std::vector<float>{20.0f});

    // A closed unit is forgotten: nothing queued for it is delivered.
    engine->notifyHost(1, indexOf(*host, "FDN", "FB"));
    // The notice is queued, then the unit is closed before the loop runs.
    host.reset();
    advance();
    // Still only the two earlier values: nothing was delivered for the closed unit.
    EXPECT_EQ(hostEar.values.size(), 2u);
    EXPECT_EQ(AUListenerDispose(hostListener), noErr);
    EXPECT_EQ(AUListenerDispose(editorListener), noErr);
    gs::plat::ManualClock::uninstall();
}

}  // namespace
}  // namespace gs::test
