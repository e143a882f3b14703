// The component's lifecycle, busses, arrangements and processing set-up.

#include "GS_VST3/GS_VST3_Processor.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "platform/machine/ProcessName.h"
#include "tests/GS_VST3/VST3TestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>

namespace {

using namespace gs::vst3;
using gs::test::captureLog;
using gs::vst3host::asciiText;
using gs::test::Vst3Rig;

// Guards which host names switch the program parameter off ("cubase" in any case, anywhere
// in the name) and that a context without IHostApplication counts as "Unknown".
TEST(Vst3Component, InitializeReadsTheHostsName)
{
    struct Case {
        std::u16string hostName;
        bool cubase;
    };
    const Case cases[] = {
        {u"Cubase Pro 12", true},
        {u"my CUBASE host", true},
        {u"Nuendo/cubaSE", true},
        {u"Cuba", false},
        {u"Bitwig Studio", false},
        {u"", false},  // no IHostApplication
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(asciiText(c.hostName.c_str()));
        Vst3Rig rig(c.hostName);
        EXPECT_EQ(rig.processor().hostIsCubase, c.cubase);
        const std::int32_t published = rig.published();
        // The controller lists the published parameters, 2080 more, and the program parameter only
        // when the host name does not match; with 7 published that is 2087 or 2088.
        EXPECT_EQ(rig.controller()->getParameterCount(), published + 2080 + (c.cubase ? 0 : 1));
        // The engine hears the interface's name, and the host's name as the process reports it.
        EXPECT_STREQ(rig.engine().getPluginAPI(), "VST3");
        // substr(0, 127) leaves shorter process names whole and cuts longer ones to the length the
        // engine keeps.
        EXPECT_EQ(std::string(rig.engine().getHostName()), gs::plat::processName().substr(0, 127));
    }
}

TEST(Vst3Component, SecondInitializeChangesNothing)
{
    Vst3Rig rig;
    // The engine pointer is kept to prove the second initialize does not replace it.
    GS_AudioMan* engine = rig.processor().getEngine();
    ASSERT_NE(engine, nullptr);
    gs::vst3host::Owned<gs::vst3host::HostApplication> other(new gs::vst3host::HostApplication(u"Cubase"));
    // The new context's name would match, yet the call is refused and the host flag stays false.
    EXPECT_EQ(rig.controller()->initialize(other->unknown()), kResultFalse);
    EXPECT_EQ(rig.processor().getEngine(), engine);
    EXPECT_FALSE(rig.processor().hostIsCubase);

    // Without a context the engine itself marks the object as set up.
    Vst3Rig bare(u"", false);
    // captureLog keeps the messages of an initialize without context out of the test output.
    captureLog([&] { EXPECT_EQ(bare.component()->initialize(nullptr), kResultOk); });
    engine = bare.processor().getEngine();
    // A second initialize is refused here too, and the engine stays the same.
    EXPECT_EQ(bare.component()->initialize(nullptr), kResultFalse);
    EXPECT_EQ(bare.processor().getEngine(), engine);
}

TEST(Vst3Component, FreshInstanceShowsInitializeAsItsPreset)
{
    Vst3Rig rig;
    char name[64] = {};
    rig.engine().getPresetName(name, sizeof name);
    EXPECT_STREQ(name, "initialize");
}

TEST(Vst3Component, DeclaresStereoBussesAndMidiInput)
{
    Vst3Rig rig;
    IComponent* component = rig.component();
    // One audio input, one audio output, one event input and no event output.
    EXPECT_EQ(component->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(component->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(component->getBusCount(kEvent, kOutput), 0);

    struct Case {
        MediaType type;
        BusDirection direction;
        const char* name;
        int32 channels;
    };
    // Each bus is main, active by default and reports its own media type and direction back.
    for (const Case& c : {Case{kAudio, kInput, "Audio Input", 2}, Case{kAudio, kOutput, "Audio Output", 2},
                          Case{kEvent, kInput, "Midi In", 16}}) {
        SCOPED_TRACE(c.name);
        BusInfo info{};
        ASSERT_EQ(component->getBusInfo(c.type, c.direction, 0, info), kResultTrue);
        EXPECT_EQ(asciiText(info.name), c.name);
        EXPECT_EQ(info.channelCount, c.channels);
        EXPECT_EQ(info.busType, kMain);
        EXPECT_EQ(info.flags, BusInfo::kDefaultActive);
        EXPECT_EQ(info.mediaType, c.type);
        EXPECT_EQ(info.direction, c.direction);
    }
    BusInfo info{};
    // Audio input index 1 and event output index 0 do not exist, so both are invalid arguments.
    EXPECT_EQ(component->getBusInfo(kAudio, kInput, 1, info), kInvalidArgument);
    EXPECT_EQ(component->getBusInfo(kEvent, kOutput, 0, info), kInvalidArgument);
    SpeakerArrangement arrangement = 0;
    EXPECT_EQ(rig.audio()->getBusArrangement(kOutput, 0, arrangement), kResultTrue);
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);
    EXPECT_EQ(component->activateBus(kAudio, kInput, 0, 0), kResultTrue);
    // Activating a bus index past the single audio input is refused.
    EXPECT_EQ(component->activateBus(kAudio, kInput, 3, 1), kInvalidArgument);
    EXPECT_EQ(component->setActive(1), kResultOk);
    TUID controllerClass{};
    // No separate controller class is named, so the answer is kResultFalse.
    EXPECT_EQ(component->getControllerClassId(controllerClass), kResultFalse);

    // terminate removes them.
    captureLog([&] { rig.component()->terminate(); });
    // After terminate the bus lists are empty, so the counts drop to 0.
    EXPECT_EQ(component->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(component->getBusCount(kEvent, kInput), 0);
}

// A connection proxy as hosts place between two components: its disconnect tells the side it
// was asked by to let go as well.
class ProxyPeer : public FObject, public IConnectionPoint {
public:
    tresult queryInterface(const TUID iid, void** object) override
    {
        if (object == nullptr) return kInvalidArgument;
        if (answerInterface<IConnectionPoint>(iid, object, this)) return kResultOk;
        return FObject::queryInterface(iid, object);
    }
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    tresult connect(IConnectionPoint*) override { return kResultOk; }
    tresult disconnect(IConnectionPoint* other) override
    {
        // Calling back into the other side makes the component's disconnect re-enter itself, the
        // case the test below guards.
        if (other != nullptr) other->disconnect(this);
        return kResultOk;
    }
    tresult notify(IMessage*) override { return kResultFalse; }
};

// A host that connects the component and terminates it without disconnecting first: each peer
// is let go of once, whatever its disconnect calls back, and the component can still go.
TEST(Vst3Component, TerminateWithoutDisconnectLetsGoOfThePeer)
{
    struct Case {
        const char* name;
        bool self;  // the component connected to itself
    };
    // In the second case the component is its own peer, so its disconnect and the peer's are the
    // same call.
    for (const Case c : {Case{"a proxy that disconnects back", false}, Case{"the component itself", true}}) {
        SCOPED_TRACE(c.name);
        Vst3Rig rig;
        gs::vst3host::Owned<ProxyPeer> proxy(new ProxyPeer());
        IConnectionPoint* peer = c.self ? static_cast<IConnectionPoint*>(&rig.processor()) : proxy.get();
        ASSERT_EQ(rig.processor().connect(peer), kResultOk);
        tresult answer = kInternalError;
        captureLog([&] { answer = rig.component()->terminate(); });
        EXPECT_EQ(answer, kResultOk);
        // Both reference counts back at 1 show the peer was released once, neither twice nor
        // never.
        EXPECT_EQ(rig.processor().getRefCount(), 1);
        EXPECT_EQ(proxy->getRefCount(), 1);
        // Nothing is left to let go of: a second disconnect finds no peer.
        EXPECT_EQ(rig.processor().disconnect(peer), kResultFalse);
    }
}

// Guards the bus-count rule of the arrangements: only the counts decide, a layout taken is the
// one the busses then report (a surround output too), and a refused call changes nothing.
TEST(Vst3Component, BusArrangementsByCount)
{
    Vst3Rig rig;
    constexpr SpeakerArrangement k51 = 0x3F;  // L R C Lfe Ls Rs
    struct Case {
        int32 inputs;
        int32 outputs;
        SpeakerArrangement output;
        tresult expected;
    };
    // Inputs from 0 to 2 and outputs of 1 or 2 are taken whatever the first output's layout; 3
    // inputs, 3 outputs or no output are refused.
    const Case cases[] = {
        {1, 1, SpeakerArr::kMono, kResultTrue}, {1, 2, SpeakerArr::kMono, kResultTrue},
        {2, 1, SpeakerArr::kMono, kResultTrue}, {0, 1, SpeakerArr::kMono, kResultTrue},
        {1, 1, k51, kResultTrue},               {1, 1, SpeakerArr::kEightSpeakers, kResultTrue},
        {1, 3, SpeakerArr::kMono, kResultFalse}, {3, 1, SpeakerArr::kMono, kResultFalse},
        {1, 0, SpeakerArr::kMono, kResultFalse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.inputs) + " in, " + std::to_string(c.outputs) + " out of " +
                     std::to_string(c.output));
        SpeakerArrangement stereo[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
        // Each case starts from stereo on every bus, so a refused call must leave stereo behind.
        captureLog([&] { ASSERT_EQ(rig.audio()->setBusArrangements(stereo, 2, stereo, 1), kResultTrue); });
        SpeakerArrangement inputs[3] = {SpeakerArr::kMono, SpeakerArr::kMono, SpeakerArr::kMono};
        SpeakerArrangement outputs[3] = {c.output, SpeakerArr::kStereo, SpeakerArr::kStereo};
        const std::string log = captureLog(
            [&] { EXPECT_EQ(rig.audio()->setBusArrangements(inputs, c.inputs, outputs, c.outputs), c.expected); });
        // The log line gives the requested counts followed by "vs 1 1".
        EXPECT_NE(log.find("GS_VST3_Processor::setBusArrangements " + std::to_string(c.inputs) + " " +
                           std::to_string(c.outputs) + " vs 1 1"),
                  std::string::npos)
            << log;
        const bool taken = c.expected == kResultTrue;
        // When refused or with no output bus given, the stereo from the reset is expected; {1, 3}
        // thus expects stereo.
        const SpeakerArrangement output = taken && c.outputs >= 1 ? c.output : SpeakerArr::kStereo;
        const SpeakerArrangement input = taken && c.inputs >= 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
        EXPECT_EQ(rig.processor().outputArrangement, output);
        EXPECT_EQ(rig.processor().inputArrangement, input);
        // Only a taken call with two inputs sets the sidechain to mono, as in the {2, 1} case.
        EXPECT_EQ(rig.processor().sidechainArrangement,
                  taken && c.inputs >= 2 ? SpeakerArr::kMono : SpeakerArr::kStereo);
        SpeakerArrangement reported = 0;
        EXPECT_EQ(rig.audio()->getBusArrangement(kOutput, 0, reported), kResultTrue);
        EXPECT_EQ(reported, output);
        EXPECT_EQ(rig.audio()->getBusArrangement(kInput, 0, reported), kResultTrue);
        EXPECT_EQ(reported, input);
        BusInfo info{};
        ASSERT_EQ(rig.component()->getBusInfo(kAudio, kOutput, 0, info), kResultTrue);
        // The bus channel count follows the arrangement taken, e.g. 6 for the 5.1 case.
        EXPECT_EQ(info.channelCount, speakerCount(output));
    }

    Vst3Rig bare(u"Host", false);
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    const std::string log =
        captureLog([&] { EXPECT_EQ(bare.audio()->setBusArrangements(&stereo, 1, &stereo, 1), kResultFalse); });
    // Without an engine the call is refused and logged before any arrangement is looked at.
    EXPECT_NE(log.find("AudioMan == NULL in GS_VST3_Processor::setBusArrangements"), std::string::npos);
}

TEST(Vst3Component, ProcessingSetUpWritesTheRatesAndResets)
{
    Vst3Rig rig;
    EXPECT_EQ(rig.audio()->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(rig.audio()->canProcessSampleSize(kSample64), kResultFalse);

    // The fields are mode, sample size, maximum block and rate.
    ProcessSetup setup{kOffline, kSample32, 256, 96000.0};
    std::string log = captureLog([&] { EXPECT_EQ(rig.audio()->setupProcessing(setup), kResultOk); });
    EXPECT_NE(log.find("GS_AudioMan::reset()"), std::string::npos) << log;
    const GS_HostSyncInfo& record = *rig.engine().getHostSyncInfo();
    EXPECT_EQ(record.sampleRate, 96000.0f);
    // The float period is compared exactly with the float reciprocal of the rate.
    EXPECT_EQ(record.samplePeriod, 1.0f / 96000.0f);
    EXPECT_EQ(record.sampleRateExact, 96000.0);
    EXPECT_EQ(record.samplePeriodExact, 1.0 / 96000.0);
    EXPECT_EQ(record.sampleRateInt, 96000);
    EXPECT_EQ(rig.processor().getProcessSetup().maxSamplesPerBlock, 256);
    EXPECT_EQ(rig.processor().getProcessSetup().processMode, kOffline);

    ProcessSetup wide{kRealtime, kSample64, 512, 44100.0};
    // A 64-bit setup is refused without touching the record or resetting the engine.
    log = captureLog([&] { EXPECT_EQ(rig.audio()->setupProcessing(wide), kResultFalse); });
    EXPECT_EQ(record.sampleRate, 96000.0f);
    EXPECT_EQ(log.find("reset"), std::string::npos);

    // Rates and block sizes the record cannot hold are refused before any conversion.
    struct Refused {
        double rate;
        std::int32_t block;
    };
    // Zero, negative, NaN, too large for the integer rate and infinite rates, then zero and
    // negative block sizes.
    const Refused refused[] = {{0.0, 512}, {-1.0, 512}, {std::nan(""), 512}, {1e10, 512},
                               {HUGE_VAL, 512}, {48000.0, 0}, {48000.0, -5}};
    for (const Refused& r : refused) {
        ProcessSetup bad{kRealtime, kSample32, r.block, r.rate};
        log = captureLog([&] { EXPECT_EQ(rig.audio()->setupProcessing(bad), kResultFalse) << r.rate << " " << r.block; });
        EXPECT_NE(log.find("ALERT! GS_VST3_Processor::setupProcessing refused"), std::string::npos) << log;
        // The record and the block size keep the values of the last accepted setup, 96000 and 256.
        EXPECT_EQ(record.sampleRateInt, 96000) << r.rate;
        EXPECT_EQ(rig.processor().getProcessSetup().maxSamplesPerBlock, 256) << r.block;
    }

    EXPECT_EQ(rig.audio()->getLatencySamples(), rig.engine().getProcessDescription()->latencySamples);
    // The all-ones value is what the VST 3 SDK uses for an infinite tail.
    EXPECT_EQ(rig.audio()->getTailSamples(), 0xFFFFFFFFu);
    EXPECT_EQ(rig.audio()->setProcessing(1), kNotImplemented);
    // The processor asks the host for no process context fields.
    EXPECT_EQ(rig.processor().getProcessContextRequirements(), 0u);
}

}  // namespace
