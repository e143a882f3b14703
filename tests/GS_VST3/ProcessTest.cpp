// One host block through the component: parameter changes, events, transport, audio, the
// changed-parameter queue and the restarts after the block.

#include "GS_VST3/GS_VST3_Processor.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_VST3/VST3TestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_HostileInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <thread>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace gs::vst3;
using gs::test::captureLog;
using gs::test::Vst3Rig;

constexpr std::int32_t kNoOutput = 0;

struct ChangeCase {
    const char* name;
    std::u16string host;
    std::function<void(Vst3Rig&)> send;
    std::function<void(Vst3Rig&, const std::vector<GS_MidiEvent>&, const std::string& log)> check;
};

// Guards the id ranges of input parameter changes: engine parameters by published index and
// by full-list id, controller proxies, pitch bend and pressure, program, bypass and ids that
// name nothing. Blocks render nothing here, so the queued MIDI events stay readable.
TEST(Vst3Process, InputParameterChangesByIdRange)
{
    const std::vector<ChangeCase> cases = {
        {"only the last point of a queue counts", u"Host",
         [](Vst3Rig& rig) {
             const auto id = static_cast<ParamID>(rig.publishedIndexOf("Feedback"));
             rig.changes->add(id, 0, 0.1);
             rig.changes->add(id, 100, 0.25);
         },
         [](Vst3Rig& rig, auto&, auto&) { EXPECT_FLOAT_EQ(rig.value("FDN", "FB"), 25.0f); }},
        {"a hidden parameter by its full-list id", u"Host",
         [](Vst3Rig& rig) {
             rig.changes->add(100000 + static_cast<ParamID>(rig.internalIndexOf("FDN", "Freq")), 0, 0.5);
         },
         [](Vst3Rig& rig, auto&, auto&) {
             const GS_parameter* record = rig.engine().getParamInfo(rig.internalIndexOf("FDN", "Freq"), false);
             EXPECT_FLOAT_EQ(rig.value("FDN", "Freq"), (record->minValue + record->maxValue) / 2.0f);
         }},
        {"a full-list id beyond the list is skipped", u"Host",
         [](Vst3Rig& rig) { rig.changes->add(199999, 0, 0.5); },
         [](Vst3Rig&, auto& events, const std::string& log) {
             EXPECT_TRUE(events.empty());
             EXPECT_EQ(log.find("bad parameter"), std::string::npos) << log;
         }},
        {"controller 1 on channel 4", u"Host",
         [](Vst3Rig& rig) { rig.changes->add(200000 + 16 * 1 + 4, 7, 1.0); },
         [](Vst3Rig& rig, auto& events, auto&) {
             // The engine's controller handling: the mod wheel event among what it queues.
             ASSERT_FALSE(events.empty());
             EXPECT_EQ(events[0].type, kMidiKindModWheel);
             EXPECT_EQ(events[0].id, 4);
             EXPECT_FLOAT_EQ(events[0].field2, 1.0f);
             EXPECT_EQ(events[0].timestamp, 7);
             EXPECT_EQ(rig.controller()->getParamNormalized(200000 + 16 * 1 + 4), 1.0);
         }},
        {"pitch bend on channel 1 (id 202064)", u"Host",
         [](Vst3Rig& rig) { rig.changes->add(202064, 3, 0.5); },
         [](Vst3Rig&, auto& events, auto&) {
             ASSERT_EQ(events.size(), 1u);
             EXPECT_EQ(events[0].type, kMidiKindPitchBend);
             EXPECT_EQ(events[0].id, 0);
             EXPECT_EQ(events[0].field1, 0.0f);
             EXPECT_EQ(events[0].field2, 0.0f);
             EXPECT_EQ(events[0].timestamp, 3);
         }},
        {"channel pressure on channel 16 (id 202063)", u"Host",
         [](Vst3Rig& rig) { rig.changes->add(202063, 0, 0.5); },
         [](Vst3Rig&, auto& events, auto&) {
             ASSERT_EQ(events.size(), 1u);
             EXPECT_EQ(events[0].type, kMidiKindPressure);
             EXPECT_EQ(events[0].id, 15);
             EXPECT_EQ(events[0].field1, -1.0f);
             EXPECT_FLOAT_EQ(events[0].field2, 0.5f);
         }},
        {"an id past the proxies", u"Host",
         [](Vst3Rig& rig) { rig.changes->add(202080, 0, 0.5); },
         [](Vst3Rig&, auto& events, const std::string& log) {
             EXPECT_TRUE(events.empty());
             EXPECT_NE(log.find("VST3 got bad parameter 202080"), std::string::npos) << log;
         }},
        {"bank select asks for new titles", u"Host",
         [](Vst3Rig& rig) { rig.changes->add(200000 + 5, 0, 3.0 / 127.0); },
         [](Vst3Rig& rig, auto&, auto&) {
             EXPECT_EQ(rig.handler->restarts, std::vector<int32>{16});
             EXPECT_EQ(rig.engine().getMidiBank(), 3);
             EXPECT_EQ(rig.processor().pendingRestartFlags, 0);
         }},
        {"a program change", u"Host",
         [](Vst3Rig& rig) { rig.changes->add(400001, 0, 5.0 / 127.0); },
         [](Vst3Rig& rig, auto&, const std::string& log) {
             EXPECT_NE(log.find("Program 0 -> 5"), std::string::npos) << log;
             EXPECT_NE(log.find("GS_AudioMan::setMidiProgram"), std::string::npos) << log;
             EXPECT_EQ(rig.processor().currentProgram, 5);
             EXPECT_EQ(rig.handler->restarts, std::vector<int32>{20});
         }},
        {"bank select and a program change in one block", u"Host",
         [](Vst3Rig& rig) {
             rig.changes->add(200000, 0, 1.0 / 127.0);
             rig.changes->add(400001, 0, 9.0 / 127.0);
         },
         [](Vst3Rig& rig, auto&, auto&) { EXPECT_EQ(rig.handler->restarts, std::vector<int32>{20}); }},
        {"the program id for the host family cubase", u"Cubase 13",
         [](Vst3Rig& rig) { rig.changes->add(400001, 0, 5.0 / 127.0); },
         [](Vst3Rig& rig, auto&, const std::string& log) {
             EXPECT_NE(log.find("VST3 got bad parameter 400001"), std::string::npos) << log;
             EXPECT_EQ(rig.processor().currentProgram, 0);
             EXPECT_TRUE(rig.handler->restarts.empty());
         }},
        {"bypass on", u"Host",
         [](Vst3Rig& rig) { rig.changes->add(400000, 0, 1.0); },
         [](Vst3Rig& rig, auto&, auto&) { EXPECT_TRUE(rig.engine().isHostBypassed()); }},
        {"points that are not numbers name no value", u"Host",
         [](Vst3Rig& rig) {
             rig.changes->add(400001, 0, std::nan(""));
             rig.changes->add(200000 + 16 * 1 + 4, 0, std::nan(""));
             rig.changes->add(static_cast<ParamID>(rig.publishedIndexOf("Feedback")), 0, std::nan(""));
         },
         [](Vst3Rig& rig, auto& events, auto&) {
             EXPECT_TRUE(events.empty());
             EXPECT_EQ(rig.processor().currentProgram, 0);
             EXPECT_EQ(rig.controller()->getParamNormalized(400001), 0.0);
             EXPECT_EQ(rig.controller()->getParamNormalized(200000 + 16 * 1 + 4), 0.0);
             EXPECT_FLOAT_EQ(rig.value("FDN", "FB"), 50.0f);
             const std::string idle = captureLog([&] { rig.engine().idle(); });
             EXPECT_NE(idle.find("ALERT! The host sent parameter values that are not numbers"), std::string::npos)
                 << idle;
         }},
        {"points beyond 0..1 and before the block are clamped", u"Host",
         [](Vst3Rig& rig) {
             rig.changes->add(400001, 0, 1e10);
             rig.changes->add(200000 + 16 * 1 + 4, -40, -3.0);
         },
         [](Vst3Rig& rig, auto& events, auto&) {
             EXPECT_EQ(rig.processor().currentProgram, 127);
             EXPECT_EQ(rig.controller()->getParamNormalized(400001), 1.0);
             ASSERT_FALSE(events.empty());
             EXPECT_EQ(events[0].timestamp, 0);
             EXPECT_EQ(rig.controller()->getParamNormalized(200000 + 16 * 1 + 4), 0.0);
         }},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Vst3Rig rig(c.host);
        c.send(rig);
        const std::string log = captureLog([&] { EXPECT_EQ(rig.block(64, nullptr, kNoOutput), kResultOk); });
        c.check(rig, rig.takeMidiEvents(), log);
    }
}

TEST(Vst3Process, BypassFollowsTheHostBothWays)
{
    Vst3Rig rig;
    for (double value : {1.0, 0.6, 0.0, 0.5}) {
        rig.changes->add(400000, 0, value);
        rig.block(64, nullptr, kNoOutput);
        EXPECT_EQ(rig.engine().isHostBypassed(), value > 0.5) << value;
    }
}

// Guards how note and pressure events reach the engine: tuning in cents, velocity to 0..127,
// and channels outside 0..15 brought back to 0 for every kind.
TEST(Vst3Process, EventsBecomeEngineMidi)
{
    struct Case {
        const char* name;
        Event event;
        GS_MidiEvent expected;
    };
    Event data{};
    data.type = Event::kDataEvent;
    const Case cases[] = {
        {"note on", gs::vst3host::EventList::noteOn(12, 20, 60, 1.0f, 50.0f), {0, 0, 60.5f, 127.0f, 12}},
        {"note on, channel 3", gs::vst3host::EventList::noteOn(0, 3, 64, 0.5f), {0, 3, 64.0f, 63.5f, 0}},
        {"note off", gs::vst3host::EventList::noteOff(5, 2, 61), {0, 2, 61.0f, 0.0f, 5}},
        {"note off, negative channel", gs::vst3host::EventList::noteOff(0, -1, 61), {0, 0, 61.0f, 0.0f, 0}},
        {"poly pressure", gs::vst3host::EventList::polyPressure(1, 3, 62, 0.25f), {4, 3, 62.0f, 0.25f, 1}},
        {"poly pressure, channel 40", gs::vst3host::EventList::polyPressure(1, 40, 62, 0.25f), {4, 0, 62.0f, 0.25f, 1}},
    };
    Vst3Rig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Event event = c.event;
        rig.events->addEvent(event);
        rig.events->addEvent(data);
        rig.block(64, nullptr, kNoOutput);
        const std::vector<GS_MidiEvent> events = rig.takeMidiEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, c.expected.type);
        EXPECT_EQ(events[0].id, c.expected.id);
        EXPECT_FLOAT_EQ(events[0].field1, c.expected.field1);
        EXPECT_FLOAT_EQ(events[0].field2, c.expected.field2);
        EXPECT_EQ(events[0].timestamp, c.expected.timestamp);
    }
}

TEST(Vst3Process, TransportFromTheProcessContext)
{
    Vst3Rig rig;
    const GS_HostSyncInfo& record = *rig.engine().getHostSyncInfo();

    // Without a context: 120 beats per minute in 4/4 at the start, not playing.
    rig.block(64, nullptr, kNoOutput);
    EXPECT_EQ(record.tempo, 120.0);
    EXPECT_EQ(record.quartersPerBar, 4.0f);
    EXPECT_EQ(record.quarterPosition, 0.0);
    EXPECT_EQ(record.barStart, 0.0);
    EXPECT_EQ(record.isPlaying, 0);
    EXPECT_EQ(record.frames, 64);

    ProcessContext context{};
    context.state = ProcessContext::kPlaying;
    context.tempo = 0.0;
    context.timeSigNumerator = 6;
    context.timeSigDenominator = 8;
    context.projectTimeMusic = 8.5;
    context.barPositionMusic = 6.0;
    rig.engine().takeTransportChange();
    std::string log = captureLog([&] { rig.block(64, &context, kNoOutput); });
    EXPECT_TRUE(rig.engine().takeTransportChange());
    EXPECT_NE(log.find("GS_AudioMan::reset()"), std::string::npos) << log;
    EXPECT_TRUE(rig.processor().transportPlaying);
    EXPECT_EQ(record.tempo, 120.0);
    EXPECT_EQ(record.quartersPerBar, 3.0f);
    EXPECT_EQ(record.quarterPosition, 8.5);
    EXPECT_EQ(record.hostQuarter, 8.5);
    EXPECT_EQ(record.barStart, 6.0);
    EXPECT_EQ(record.isPlaying, 1);

    // Still playing: no new transport change; a time signature of 0/0 plays in 4/4.
    rig.engine().takeTransportChange();
    context.tempo = 90.0;
    context.timeSigNumerator = 0;
    context.timeSigDenominator = 0;
    log = captureLog([&] { rig.block(64, &context, kNoOutput); });
    EXPECT_FALSE(rig.engine().takeTransportChange());
    EXPECT_EQ(log.find("reset"), std::string::npos);
    EXPECT_EQ(record.tempo, 90.0);
    EXPECT_EQ(record.quartersPerBar, 4.0f);

    // Stopping raises the flag again without a reset.
    context.state = 0;
    log = captureLog([&] { rig.block(64, &context, kNoOutput); });
    EXPECT_TRUE(rig.engine().takeTransportChange());
    EXPECT_EQ(log.find("reset"), std::string::npos);
    EXPECT_EQ(record.isPlaying, 0);
}

TEST(Vst3Process, ChannelPointersForTheEngine)
{
    Vst3Rig rig;
    const GS_HostSyncInfo& record = *rig.engine().getHostSyncInfo();
    rig.block(64);
    EXPECT_EQ(record.inputs[0], rig.inputLeft.data());
    EXPECT_EQ(record.inputs[1], rig.inputRight.data());
    EXPECT_EQ(record.outputs[0], rig.outputLeft.data());
    EXPECT_EQ(record.outputs[1], rig.outputRight.data());
    EXPECT_EQ(record.outputs[2], nullptr);

    // One output channel: no right output, unless the arrangement says mono.
    rig.block(64, nullptr, 1);
    EXPECT_EQ(record.outputs[0], rig.outputLeft.data());
    EXPECT_EQ(record.outputs[1], nullptr);
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    SpeakerArrangement mono = SpeakerArr::kMono;
    captureLog([&] { rig.audio()->setBusArrangements(&mono, 1, &mono, 1); });
    rig.block(64);
    EXPECT_EQ(record.outputs[1], record.outputs[0]);
    EXPECT_EQ(record.inputs[1], record.inputs[0]);
    captureLog([&] { rig.audio()->setBusArrangements(&stereo, 1, &stereo, 1); });

    // Four or more input channels: every channel pointer is copied.
    float buffers[6][64] = {};
    float* inputs[6] = {buffers[0], buffers[1], buffers[2], buffers[3], buffers[4], buffers[5]};
    float* outputs[1] = {rig.outputLeft.data()};
    AudioBusBuffers input{};
    input.numChannels = 6;
    input.channelBuffers32 = inputs;
    AudioBusBuffers output{};
    output.numChannels = 1;
    output.channelBuffers32 = outputs;
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = 64;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    EXPECT_EQ(rig.audio()->process(data), kResultOk);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(record.inputs[c], inputs[c]) << c;
    EXPECT_EQ(record.inputs[6], nullptr);
    EXPECT_EQ(record.outputs[0], outputs[0]);
    EXPECT_EQ(record.outputs[1], outputs[0]);
    EXPECT_EQ(record.outputs[2], nullptr);
}

TEST(Vst3Process, TheReverbAnswersAnImpulse)
{
    Vst3Rig rig;
    std::vector<float> left;
    for (int b = 0; b < 40; ++b) {
        std::fill(rig.inputLeft.begin(), rig.inputLeft.end(), 0.0f);
        std::fill(rig.inputRight.begin(), rig.inputRight.end(), 0.0f);
        if (b == 0) rig.inputLeft[0] = rig.inputRight[0] = 1.0f;
        rig.block(Vst3Rig::kBlock);
        left.insert(left.end(), rig.outputLeft.begin(), rig.outputLeft.end());
    }
    // The dry impulse after the engine's latency, then the first reflections of the network.
    const std::uint32_t latency = rig.audio()->getLatencySamples();
    EXPECT_GT(std::fabs(left[latency]), 0.5f);
    std::size_t first = 0;
    for (std::size_t i = latency + 1; i < left.size() && first == 0; ++i) {
        if (std::fabs(left[i]) > 1e-4f) first = i;
    }
    EXPECT_GT(first, 48000u * 10 / 100);
    EXPECT_LT(first, 48000u * 25 / 100);
}

// The queue of engine-side changes: at most 1024 between blocks, sent after a rendered block
// as one point per published parameter, kept while blocks render nothing.
TEST(Vst3Process, ChangedParametersGoToTheHostAfterARenderedBlock)
{
    Vst3Rig rig;
    const std::int32_t feedback = rig.internalIndexOf("FDN", "FB");
    const std::int32_t hidden = rig.internalIndexOf("FDN", "Freq");
    rig.processor().parameterChanged(hidden, 10.0f);
    for (int i = 0; i < 1024; ++i) rig.processor().parameterChanged(feedback, 75.0f);
    EXPECT_EQ(rig.processor().changeCount, 1024);
    EXPECT_EQ(rig.processor().changeQueue[1023].index, feedback);
    EXPECT_EQ(rig.processor().changeQueue[0].index, hidden);

    rig.block(64, nullptr, kNoOutput);
    EXPECT_EQ(rig.processor().changeCount, 1024);
    EXPECT_EQ(rig.outChanges->getParameterCount(), 0);

    // numSamples 0 still renders, so the queue goes.
    rig.block(0);
    EXPECT_EQ(rig.processor().changeCount, 0);
    ASSERT_EQ(rig.outChanges->getParameterCount(), 1);
    IParamValueQueue* queue = rig.outChanges->getParameterData(0);
    EXPECT_EQ(queue->getParameterId(), static_cast<ParamID>(rig.publishedIndexOf("Feedback")));
    int32 offset = -1;
    ParamValue value = 0.0;
    ASSERT_EQ(queue->getPoint(queue->getPointCount() - 1, offset, value), kResultOk);
    EXPECT_EQ(offset, 0);
    EXPECT_DOUBLE_EQ(value, 0.75);
}

TEST(Vst3Process, RestartsWaitForAHandler)
{
    Vst3Rig rig;
    rig.controller()->setComponentHandler(nullptr);
    rig.changes->add(200000, 0, 0.0);
    rig.block(64, nullptr, kNoOutput);
    EXPECT_EQ(rig.processor().pendingRestartFlags, 16);
    rig.controller()->setComponentHandler(rig.handler.get());
    rig.block(64, nullptr, kNoOutput);
    EXPECT_EQ(rig.handler->restarts, std::vector<int32>{16});
    EXPECT_EQ(rig.processor().pendingRestartFlags, 0);
}

// A block without an engine (before initialize, after terminate) renders nothing, and the
// host's buffers it was handed are silence, not what the host left in them.
TEST(Vst3Process, BlocksWithoutAnEngineAreSilence)
{
    Vst3Rig before(u"Host", false);
    Vst3Rig after;
    captureLog([&] { after.component()->terminate(); });
    for (Vst3Rig* rig : {&before, &after}) {
        std::fill(rig->outputLeft.begin(), rig->outputLeft.end(), 7.0f);
        std::fill(rig->outputRight.begin(), rig->outputRight.end(), 7.0f);
        EXPECT_EQ(rig->block(64), kNotInitialized);
        EXPECT_EQ(std::count(rig->outputLeft.begin(), rig->outputLeft.begin() + 64, 0.0f), 64);
        EXPECT_EQ(std::count(rig->outputRight.begin(), rig->outputRight.begin() + 64, 0.0f), 64);
        // Beyond the block the buffers are the host's own business.
        EXPECT_EQ(rig->outputLeft[64], 7.0f);
    }
}

// Guards that every output channel a host hands over is written, whatever the host left in
// it: the engine renders its two, and the rest of a surround bus, a further bus and a bus the
// block cannot render into are silence.
TEST(Vst3Process, EveryOutputChannelIsWritten)
{
    constexpr SpeakerArrangement k51 = 0x3F;  // L R C Lfe Ls Rs
    constexpr std::int32_t kFrames = 64;
    struct Case {
        const char* name;
        SpeakerArrangement input;           // of input bus 0
        SpeakerArrangement output;          // of output bus 0
        std::vector<int32> outputChannels;  // per bus handed over
    };
    const Case cases[] = {
        {"stereo in, 5.1 out", SpeakerArr::kStereo, k51, {6}},
        {"stereo in, 7.1 out", SpeakerArr::kStereo, SpeakerArr::kEightSpeakers, {8}},
        {"5.1 in and out", k51, k51, {6}},
        {"stereo and a further bus", SpeakerArr::kStereo, SpeakerArr::kStereo, {2, 2}},
        {"a main bus without channels and a further bus", SpeakerArr::kStereo, SpeakerArr::kStereo, {0, 2}},
    };
    Vst3Rig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeakerArrangement arrangements[2] = {c.input, c.output};
        captureLog([&] {
            ASSERT_EQ(rig.audio()->setBusArrangements(&arrangements[0], 1, &arrangements[1], 1), kResultTrue);
        });
        const auto inputCount = static_cast<std::size_t>(speakerCount(c.input));
        std::vector<std::vector<float>> inputs(inputCount, std::vector<float>(kFrames, 0.25f));
        std::vector<float*> inputPointers;
        for (auto& channel : inputs) inputPointers.push_back(channel.data());
        AudioBusBuffers input{};
        input.numChannels = static_cast<int32>(inputCount);
        input.channelBuffers32 = inputPointers.data();

        std::vector<std::vector<std::vector<float>>> outputs;
        std::vector<std::vector<float*>> outputPointers;
        std::vector<AudioBusBuffers> busses;
        for (const int32 channels : c.outputChannels) {
            outputs.emplace_back(static_cast<std::size_t>(channels), std::vector<float>(kFrames, 7.0f));
            outputPointers.emplace_back();
            for (auto& channel : outputs.back()) outputPointers.back().push_back(channel.data());
        }
        for (std::size_t b = 0; b < outputs.size(); ++b) {
            AudioBusBuffers bus{};
            bus.numChannels = c.outputChannels[b];
            bus.channelBuffers32 = outputPointers[b].data();
            busses.push_back(bus);
        }
        ProcessData data{};
        data.symbolicSampleSize = kSample32;
        data.numSamples = kFrames;
        data.numInputs = 1;
        data.numOutputs = static_cast<int32>(busses.size());
        data.inputs = &input;
        data.outputs = busses.data();
        EXPECT_EQ(rig.audio()->process(data), kResultOk);

        for (std::size_t b = 0; b < outputs.size(); ++b) {
            for (std::size_t channel = 0; channel < outputs[b].size(); ++channel) {
                SCOPED_TRACE("bus " + std::to_string(b) + " channel " + std::to_string(channel));
                const std::vector<float>& samples = outputs[b][channel];
                EXPECT_EQ(std::count(samples.begin(), samples.end(), 7.0f), 0);
                if (b > 0 || channel >= 2) {
                    EXPECT_EQ(std::count(samples.begin(), samples.end(), 0.0f), kFrames);
                }
            }
        }
    }
}

// The audio thread never waits on a stream: while another thread holds the locks of both
// standard streams, blocks that log (a program change logs a dozen lines, a bad id one) still
// return, and their lines reach the log once the main thread drains it.
TEST(Vst3Process, LoggingBlocksNeverWaitOnAStream)
{
    Vst3Rig rig;
    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&] {
        flockfile(stderr);
        flockfile(stdout);
        locked.set_value();
        release.get_future().wait();
        funlockfile(stdout);
        funlockfile(stderr);
    });
    locked.get_future().wait();
    std::future<void> rendered = std::async(std::launch::async, [&] {
        for (int i = 0; i < 20; ++i) {
            rig.changes->add(202080, 0, 0.5);
            rig.changes->add(400001, 0, (i % 8) / 127.0);
            rig.block();
        }
    });
    // A block that waited for the lock would wait for good: the bound only tells that apart.
    const bool returned = rendered.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    release.set_value();
    holder.join();
    rendered.wait();
    EXPECT_TRUE(returned) << "a block waited for a stream lock";
    const std::string log = captureLog([] {});
    EXPECT_NE(log.find("VST3 got bad parameter 202080"), std::string::npos) << log;
    EXPECT_NE(log.find("GS_AudioMan::setMidiProgram"), std::string::npos) << log;
}

}  // namespace

namespace {

// A fresh instance renders `input` on both inputs (or on the left of a mono arrangement, the
// right buffer holding a decoy) in host blocks; the left output is answered.
std::vector<float> renderThroughVst3(const std::vector<float>& input, bool monoInput = false,
                                     std::vector<float>* right = nullptr)
{
    Vst3Rig rig;
    if (monoInput) {
        SpeakerArrangement mono = SpeakerArr::kMono;
        SpeakerArrangement stereo = SpeakerArr::kStereo;
        captureLog([&] { EXPECT_EQ(rig.audio()->setBusArrangements(&mono, 1, &stereo, 1), kResultTrue); });
    }
    std::vector<float> left, rightOut;
    for (std::size_t at = 0; at < input.size(); at += Vst3Rig::kBlock) {
        for (std::size_t k = 0; k < static_cast<std::size_t>(Vst3Rig::kBlock); ++k) {
            const float sample = at + k < input.size() ? input[at + k] : 0.0f;
            rig.inputLeft[k] = sample;
            rig.inputRight[k] = monoInput ? 0.0f : sample;
        }
        rig.block(Vst3Rig::kBlock);
        left.insert(left.end(), rig.outputLeft.begin(), rig.outputLeft.end());
        rightOut.insert(rightOut.end(), rig.outputRight.begin(), rig.outputRight.end());
    }
    left.resize(input.size());
    rightOut.resize(input.size());
    if (right != nullptr) *right = rightOut;
    return left;
}

}  // namespace

// Guards the network against a glitching upstream plug-in: NaN, infinities, huge and
// subnormal bursts count as silence, and a later impulse sounds as if nothing had happened.
TEST(Vst3Process, HostileInputCountsAsSilence)
{
    gs::test::expectHostileInputIgnored("VST 3", [](const std::vector<float>& input) {
        return renderThroughVst3(input);
    });
}

// A mono input bus feeds both inputs of the network: the impulse comes out of both outputs,
// dry at once and as reverb after.
TEST(Vst3Process, AMonoImpulseFeedsBothSides)
{
    std::vector<float> impulse(24576, 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> right;
    const std::vector<float> left = renderThroughVst3(impulse, true, &right);
    gs::test::expectImpulseDryAndWet("left", left);
    gs::test::expectImpulseDryAndWet("right", right);
}
