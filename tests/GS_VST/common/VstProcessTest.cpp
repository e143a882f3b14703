// The VST 2 effect's audio path: render mode, channel pointers, transport, the state calls,
// MIDI events, pin connections and the processor's floating-point mode.

#include "tests/GS_VST/common/VstTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_HostileInput.h"
#include "tests/support/GS_TestSupport.h"

#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "platform/machine/FloatingPointMode.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace gs::vst2;
using namespace gs::test;

namespace {

constexpr VstInt32 kFrames = 64;

// Host buffers of four inputs and four outputs.
struct Buffers {
    std::vector<std::vector<float>> in = std::vector<std::vector<float>>(4, std::vector<float>(kFrames, 0.0f));
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(4, std::vector<float>(kFrames, 0.0f));
    float* inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    float* outputs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
};

class VstProcess : public ::testing::Test {
protected:
    void SetUp() override { rigOptions() = RigOptions{}; }

    // A rig effect, opened, at 48 kHz and resumed.
    void make(HostSettings settings = {})
    {
        host = std::make_unique<TestHost>(std::move(settings));
        ASSERT_TRUE(host->create(&rigEntry));
        host->dispatch(kEffSetSampleRate, 0, 0, nullptr, 48000.0f);
        host->dispatch(kEffMainsChanged, 0, 1);
        effect = rigEffectOf(*host);
        engine = effect->rigEngine();
        record = engine->getHostSyncInfo();
    }

    void render(VstInt32 frames = kFrames) { host->processReplacing(buffers.inputs, buffers.outputs, frames); }

    std::unique_ptr<TestHost> host;
    RigEffect* effect = nullptr;
    RigEngine* engine = nullptr;
    GS_HostSyncInfo* record = nullptr;
    Buffers buffers;
};

VstTimeInfo timeInfo(double ppq, double tempo, double barStart, VstInt32 numerator, VstInt32 denominator,
                     VstInt32 flags)
{
    VstTimeInfo time{};
    time.ppqPos = ppq;
    time.tempo = tempo;
    time.barStartPos = barStart;
    time.cycleStartPos = 2.0;
    time.cycleEndPos = 10.0;
    time.timeSigNumerator = numerator;
    time.timeSigDenominator = denominator;
    time.flags = flags;
    return time;
}

// ---------------------------------------------------------------------------------------------
// State calls

TEST_F(VstProcess, SampleRateFillsTheRecordAndResets)
{
    make();
    std::string log = captureLog([&] { host->dispatch(kEffSetSampleRate, 0, 0, nullptr, 96000.0f); });
    EXPECT_EQ(record->sampleRate, 96000.0f);
    EXPECT_EQ(record->samplePeriod, 1.0f / 96000.0f);
    EXPECT_EQ(record->sampleRateExact, 96000.0);
    EXPECT_EQ(record->samplePeriodExact, 1.0 / 96000.0);
    EXPECT_EQ(record->sampleRateInt, 96000);
    EXPECT_EQ(effect->getSampleRate(), 96000.0f);
    EXPECT_NE(log.find("GS_AudioMan::reset()"), std::string::npos);

    host->dispatch(kEffSetSampleRate, 0, 0, nullptr, 44100.5f);
    EXPECT_EQ(record->sampleRateInt, 44100) << "truncated";
}

// A rate that is not a positive number would put 1/0 into the record, one beyond the int range
// an undefined whole-number rate: refused and logged.
TEST_F(VstProcess, UnusableSampleRatesAreRefused)
{
    make();
    for (float rate : {0.0f, -48000.0f, 0.5f, 3e9f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
        const std::string log = captureLog([&] { host->dispatch(kEffSetSampleRate, 0, 0, nullptr, rate); });
        EXPECT_EQ(record->sampleRate, 48000.0f) << rate;
        EXPECT_EQ(record->samplePeriodExact, 1.0 / 48000.0) << rate;
        EXPECT_EQ(effect->getSampleRate(), 48000.0f) << rate;
        EXPECT_NE(log.find("ALERT! GS_VST_base::setSampleRate refused"), std::string::npos) << rate;
        EXPECT_EQ(log.find("GS_AudioMan::reset()"), std::string::npos) << rate;
    }
}

TEST_F(VstProcess, ResumeAsksForMidiAndResets)
{
    make();
    host->clearCalls();
    const std::string log = captureLog([&] { host->dispatch(kEffMainsChanged, 0, 1); });
    const auto asks = host->callsOf(kHostWantMidi);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].value, 1);
    EXPECT_NE(log.find("GS_AudioMan::reset()"), std::string::npos);
    EXPECT_EQ(effect->renderModeDirty, 1);

    effect->renderModeDirty = 0;
    const std::string suspendLog = captureLog([&] { host->dispatch(kEffMainsChanged, 0, 0); });
    EXPECT_EQ(effect->renderModeDirty, 1);
    EXPECT_EQ(suspendLog.find("GS_AudioMan::reset()"), std::string::npos);
}

// Every state call makes the next block ask for the process level again.
TEST_F(VstProcess, StateCallsMarkTheRenderModeDirty)
{
    make();
    for (VstInt32 opcode : {kEffStartProcess, kEffStopProcess}) {
        render();
        EXPECT_EQ(effect->renderModeDirty, 0);
        EXPECT_EQ(host->dispatch(opcode), 1);
        EXPECT_EQ(effect->renderModeDirty, 1) << opcode;
    }
}

// Guards "reset means clean" through a VST 2 host: suspend and resume, a new sample rate and a
// program chunk each clear the reverb's loud tail; without them it rings on.
TEST(VstProduct, HostResetsClearTheReverbTail)
{
    struct Case {
        const char* what;
        std::function<void(TestHost&)> action;
        bool clears;
    };
    const Case cases[] = {
        {"nothing", [](TestHost&) {}, false},
        {"suspend and resume",
         [](TestHost& host) {
             host.dispatch(kEffMainsChanged, 0, 0);
             host.dispatch(kEffMainsChanged, 0, 1);
         },
         true},
        {"sample rate", [](TestHost& host) { host.dispatch(kEffSetSampleRate, 0, 0, nullptr, 44100.0f); }, true},
        {"program chunk", [](TestHost& host) { host.setChunk(host.getChunk(true), true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        captureLog([&] {
            ASSERT_TRUE(host.create(&VSTPluginMain));
            host.dispatch(kEffSetSampleRate, 0, 0, nullptr, 48000.0f);
            host.dispatch(kEffMainsChanged, 0, 1);
        });
        std::vector<std::vector<float>> in(2, std::vector<float>(kFrames, 1e6f));
        std::vector<std::vector<float>> out(2, std::vector<float>(kFrames));
        float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {out[0].data(), out[1].data()};
        const auto blocks = [&](int count) {
            double energy = 0.0;
            for (int b = 0; b < count; ++b) {
                host.processReplacing(inputs, outputs, kFrames);
                for (VstInt32 i = 0; i < kFrames; ++i) energy += double(out[0][i]) * out[0][i] + double(out[1][i]) * out[1][i];
            }
            return energy;
        };
        double tail = 0.0;
        captureLog([&] {
            blocks(8);
            std::fill(in[0].begin(), in[0].end(), 0.0f);
            std::fill(in[1].begin(), in[1].end(), 0.0f);
            blocks(300);
            c.action(host);
            blocks(200);  // the engine's de-click after a state load
            tail = blocks(100);
            host.close();
        });
        if (c.clears) {
            EXPECT_EQ(tail, 0.0);
        } else {
            EXPECT_GT(tail, 1.0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Render mode

// The process level decides the render mode; while offline, every block asks again.
TEST_F(VstProcess, RenderModeFollowsTheProcessLevel)
{
    struct Case {
        VstInt32 level;
        std::int32_t mode;
    };
    const Case cases[] = {{0, -1}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, -1}};
    for (const Case& c : cases) {
        HostSettings settings;
        settings.processLevel = c.level;
        make(settings);
        render();
        EXPECT_EQ(engine->getRenderMode(), c.mode) << c.level;
        const std::int32_t asked = host->count(kHostGetCurrentProcessLevel);
        render();
        EXPECT_EQ(host->count(kHostGetCurrentProcessLevel) - asked, c.mode == 1 ? 1 : 0) << c.level;
    }
}

TEST_F(VstProcess, LeavingOfflineSwitchesBackOnTheNextBlock)
{
    HostSettings settings;
    settings.processLevel = kProcessLevelOffline;
    make(settings);
    render();
    render();
    EXPECT_EQ(engine->getRenderMode(), 1);
    host->settings.processLevel = kProcessLevelRealtime;
    render();
    EXPECT_EQ(engine->getRenderMode(), 0);
    const std::int32_t asked = host->count(kHostGetCurrentProcessLevel);
    render();
    EXPECT_EQ(host->count(kHostGetCurrentProcessLevel), asked);
}

TEST_F(VstProcess, NothingHappensWithoutFrames)
{
    make();
    host->clearCalls();
    buffers.out[0][0] = 7.0f;
    for (VstInt32 frames : {0, -5}) render(frames);
    EXPECT_EQ(host->count(kHostGetTime), 0);
    EXPECT_EQ(host->count(kHostGetCurrentProcessLevel), 0);
    EXPECT_EQ(buffers.out[0][0], 7.0f);
}

// ---------------------------------------------------------------------------------------------
// Transport

// What the host's transport becomes in the process record.
TEST_F(VstProcess, TransportFromTheHost)
{
    const VstInt32 all = kVstTransportChanged | kVstTransportPlaying | kVstTransportCycleActive;
    struct Case {
        const char* what;
        VstTimeInfo time;
        double tempo;
        float quartersPerBar;
        std::int32_t cycling;
        std::int32_t playing;
        std::uint8_t changed;
    };
    const Case cases[] = {
        {"6/8, tempo 0, all flags", timeInfo(8, 0, 6, 6, 8, all), 120, 3, 1, 1, 1},
        {"7/4 at 98", timeInfo(8, 98, 6, 7, 4, kVstTransportPlaying), 98, 7, 0, 1, 0},
        {"a denominator of 0", timeInfo(8, 140, 6, 3, 0, 0), 140, 4, 0, 0, 0},
        {"a numerator of 0", timeInfo(8, 140, 6, 0, 4, 0), 140, 4, 0, 0, 0},
        {"a negative tempo", timeInfo(8, -10, 6, 4, 4, 0), 120, 4, 0, 0, 0},
        {"a tempo that is not a number", timeInfo(8, std::nan(""), 6, 4, 4, 0), 120, 4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        HostSettings settings;
        settings.time = c.time;
        make(settings);
        engine->takeTransportChange();
        render();
        EXPECT_EQ(host->lastTimeRequest(), 0xAE06) << c.what;
        EXPECT_EQ(record->tempo, c.tempo) << c.what;
        EXPECT_EQ(record->quartersPerBar, c.quartersPerBar) << c.what;
        EXPECT_EQ(record->isCycling, c.cycling) << c.what;
        EXPECT_EQ(record->cycleStart, 2.0) << c.what;
        EXPECT_EQ(record->cycleEnd, 10.0) << c.what;
        EXPECT_EQ(record->isPlaying, c.playing) << c.what;
        EXPECT_EQ(record->hostQuarter, 8.0) << c.what;
        EXPECT_EQ(record->barStart, 6.0) << c.what;
        EXPECT_EQ(record->frames, kFrames) << c.what;
        EXPECT_EQ(engine->takeTransportChange(), c.changed != 0) << c.what;
    }
}

// Without transport: 120 bpm, 4/4, position 0, stopped; the cycle is left as it was.
TEST_F(VstProcess, NoTransportFromTheHost)
{
    make();
    record->cycleStart = 5.0;
    record->cycleEnd = 9.0;
    record->isCycling = 1;
    record->isPlaying = 1;
    engine->takeTransportChange();
    render();
    EXPECT_EQ(record->tempo, 120.0);
    EXPECT_EQ(record->quartersPerBar, 4.0f);
    EXPECT_EQ(record->hostQuarter, 0.0);
    EXPECT_EQ(record->isPlaying, 0);
    EXPECT_EQ(record->barStart, 0.0);
    EXPECT_EQ(record->cycleStart, 5.0);
    EXPECT_EQ(record->cycleEnd, 9.0);
    EXPECT_EQ(record->isCycling, 1);
    EXPECT_FALSE(engine->takeTransportChange());
}

// An unchanged position leaves the engine's own position alone; play start takes the host's.
TEST_F(VstProcess, SongPositionThroughSetCurrentQuarter)
{
    HostSettings settings;
    settings.time = timeInfo(4, 120, 4, 4, 4, 0);
    make(settings);
    render();
    record->quarterPosition = 4.5;  // as if the engine had advanced
    render();
    // The same host position again: the engine's own position (4.5, advanced by the block) stays.
    EXPECT_GE(record->quarterPosition, 4.5);
    EXPECT_LT(record->quarterPosition, 4.6);
    host->settings.time->flags = kVstTransportPlaying;
    render();
    EXPECT_EQ(record->hostQuarter, 4.0);
    EXPECT_EQ(record->isPlaying, 1);
}

// ---------------------------------------------------------------------------------------------
// Channel pointers

TEST_F(VstProcess, StereoChannelsWithoutArrangements)
{
    make();
    render();
    EXPECT_EQ(record->inputs[0], buffers.inputs[0]);
    EXPECT_EQ(record->inputs[1], buffers.inputs[1]);
    EXPECT_EQ(record->outputs[0], buffers.outputs[0]);
    EXPECT_EQ(record->outputs[1], buffers.outputs[1]);
    EXPECT_EQ(record->sideChains[0], nullptr);
    EXPECT_EQ(record->sideChains[1], nullptr);
}

// Once the host has arranged the channels, they are mapped by the arrangements.
TEST_F(VstProcess, ChannelsByArrangement)
{
    struct Case {
        const char* what;
        std::uint32_t inputBusses;
        std::uint32_t channelsPerBus;
        VstInt32 inputChannels;
        VstInt32 outputChannels;
        std::vector<int> inputs;      // host input behind record inputs 0..1, -1 none
        std::vector<int> sideChains;  // host input behind record side chains 0..1
        std::vector<int> outputs;     // host output behind record outputs 0..2
    };
    const Case cases[] = {
        {"stereo in, mono out", 1, 2, 2, 1, {0, 1}, {-1, -1}, {0, 0, -1}},
        {"stereo in, stereo out", 1, 2, 2, 2, {0, 1}, {-1, -1}, {0, 1, -1}},
        {"stereo in and stereo side chain", 2, 2, 4, 2, {0, 1}, {2, 3}, {0, 1, -1}},
        {"mono in and mono side chain", 2, 1, 2, 1, {0, 0}, {1, 1}, {0, 0, -1}},
        {"one mono channel of a stereo bus", 1, 2, 1, 2, {0, -1}, {-1, -1}, {0, 1, -1}},
        {"mono in, mono out", 1, 2, 1, 1, {0, -1}, {-1, -1}, {0, 0, -1}},
        {"stereo in and a mono side chain", 2, 2, 3, 2, {0, 1}, {2, -1}, {0, 1, -1}},
    };
    for (const Case& c : cases) {
        rigOptions().inputBusses = c.inputBusses;
        rigOptions().channelsPerBus = c.channelsPerBus;
        make();
        VstSpeakerArrangement input{};
        input.numChannels = c.inputChannels;
        VstSpeakerArrangement output{};
        output.numChannels = c.outputChannels;
        ASSERT_EQ(host->dispatch(kEffSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&input), &output), 1)
            << c.what;
        // Pointers of an earlier call, which the host may have freed since.
        std::vector<float> earlier(kFrames);
        for (std::size_t i = 0; i < 16; ++i) record->sideChains[i] = earlier.data();
        render();
        const auto pointer = [](float** host, int i) { return i < 0 ? nullptr : host[i]; };
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(record->inputs[i], pointer(buffers.inputs, c.inputs[i])) << c.what << " input " << i;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(record->sideChains[i], pointer(buffers.inputs, c.sideChains[i])) << c.what << " side " << i;
        }
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(record->outputs[i], pointer(buffers.outputs, c.outputs[i])) << c.what << " output " << i;
        }
    }
}

// The old accumulating call replaces the outputs and says once per process that it is old.
GS_CHILD_SCENARIO(vst_process_call)
{
    rigOptions() = RigOptions{};
    TestHost host;
    if (!host.create(&VSTPluginMain)) return 10;
    host.dispatch(kEffSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch(kEffMainsChanged, 0, 1);
    Buffers buffers;
    std::string log = captureLog([&] {
        for (int block = 0; block < 3; ++block) {
            for (auto& channel : buffers.out) std::fill(channel.begin(), channel.end(), 1000.0f);
            host.process(buffers.inputs, buffers.outputs, kFrames);
        }
    });
    std::size_t lines = 0;
    for (std::size_t at = log.find("VST2.4 doesn't support process() anymore!"); at != std::string::npos;
         at = log.find("VST2.4 doesn't support process() anymore!", at + 1)) {
        ++lines;
    }
    if (lines != 1) return 11;
    for (int channel = 0; channel < 2; ++channel) {
        for (float sample : buffers.out[static_cast<std::size_t>(channel)]) {
            if (!(std::fabs(sample) < 1.0f)) return 12;
        }
    }
    return 0;
}

TEST(VstProcessCall, ReplacesTheOutputsAndLogsOnce)
{
    const ChildResult result = runChild("vst_process_call");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// The surround branch's first block logs what it found, once per process.
GS_CHILD_SCENARIO(vst_surround_log)
{
    rigOptions() = RigOptions{};
    rigOptions().inputBusses = 2;
    std::string log;
    for (int instance = 0; instance < 2; ++instance) {
        TestHost host;
        if (!host.create(&rigEntry)) return 10;
        VstSpeakerArrangement input{};
        input.numChannels = 4;
        VstSpeakerArrangement output{};
        output.numChannels = 2;
        host.dispatch(kEffSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&input), &output);
        Buffers buffers;
        log += captureLog([&] {
            host.processReplacing(buffers.inputs, buffers.outputs, kFrames);
            host.processReplacing(buffers.inputs, buffers.outputs, kFrames);
        });
    }
    const char* expected[] = {"SurroundAware! numInputBusses = 2", "plugOutput->numChannels = 2",
                              "VST2ProcessReplacing(): numInputBusses = 2, numChannels = 4",
                              "yo, stereo input + stereo sidechain"};
    for (const char* line : expected) {
        const std::size_t at = log.find(line);
        if (at == std::string::npos || log.find(line, at + 1) != std::string::npos) return 11;
    }
    return 0;
}

TEST(VstSurround, LogsOncePerProcess)
{
    const ChildResult result = runChild("vst_surround_log");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// ---------------------------------------------------------------------------------------------
// Floating-point mode

// The caller's mode comes back after every block, whatever it was.
TEST_F(VstProcess, FloatingPointModeIsRestored)
{
    make();
    const std::uint32_t saved = gs::plat::floatingPointControl();
    for (std::uint32_t mode : {0x1F80u, 0x1F80u | gs::plat::kFlushToZero | gs::plat::kDenormalsAreZero, 0x9F80u}) {
        gs::plat::setFloatingPointControl(mode);
        render();
        const std::uint32_t after = gs::plat::floatingPointControl();
        gs::plat::setFloatingPointControl(saved);
        EXPECT_EQ(after & ~0x3Fu, mode & ~0x3Fu) << std::hex << mode;  // the exception flags may differ
    }
}

// ---------------------------------------------------------------------------------------------
// Events

// Each MIDI status becomes its engine event.
TEST_F(VstProcess, MidiEventsBecomeEngineEvents)
{
    struct Case {
        const char* what;
        std::array<std::int32_t, 4> midi;  // status, d1, d2, offset
        std::vector<QueuedEvent> events;
        std::vector<std::array<std::int32_t, 4>> controllers;
    };
    const Case cases[] = {
        {"note on", {0x90, 60, 100, 5}, {{0, 0, 60, 100, 5}}, {}},
        {"note on with velocity 0", {0x92, 60, 0, 3}, {{0, 2, 60, 0, 3}}, {}},
        {"note off", {0x80, 60, 64, 7}, {{0, 0, 60, 0, 7}}, {}},
        {"poly pressure", {0xA3, 61, 127, 0}, {{4, 3, 61, 1.0f, 0}}, {}},
        {"channel pressure", {0xD1, 127, 0, 2}, {{4, 1, -1, 1.0f, 2}}, {}},
        {"pitch bend centre", {0xE0, 0, 64, 0}, {{2, 0, 0, 0.0f, 0}}, {}},
        {"pitch bend top", {0xE0, 127, 127, 0}, {{2, 0, 0, 8191.0f / 8192.0f, 0}}, {}},
        {"pitch bend bottom", {0xE0, 0, 0, 0}, {{2, 0, 0, -1.0f, 0}}, {}},
        {"control change", {0xB5, 7, 100, 9}, {}, {{5, 7, 100, 9}}},
        {"system message", {0xF0, 1, 2, 0}, {}, {}},
        {"a data byte where the status belongs", {0x45, 60, 100, 0}, {}, {}},
        {"data bytes above 127 keep their 7 bits", {0x90, 0xBC, 0xE4, 0}, {{0, 0, 60, 100, 0}}, {}},
    };
    make();
    for (const Case& c : cases) {
        engine->events.clear();
        engine->controllers.clear();
        EXPECT_EQ(host->sendMidi({c.midi}), 1) << c.what;
        ASSERT_EQ(engine->events.size(), c.events.size()) << c.what;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const QueuedEvent& got = engine->events[i];
            const QueuedEvent& want = c.events[i];
            EXPECT_EQ(got.type, want.type) << c.what;
            EXPECT_EQ(got.id, want.id) << c.what;
            EXPECT_FLOAT_EQ(got.field1, want.field1) << c.what;
            EXPECT_FLOAT_EQ(got.field2, want.field2) << c.what;
            EXPECT_EQ(got.timestamp, want.timestamp) << c.what;
        }
        EXPECT_EQ(engine->controllers, c.controllers) << c.what;
    }
}

// A host's list runs past the two slots the record declares: every event of it arrives.
TEST_F(VstProcess, EventListsLongerThanTheDeclaredArray)
{
    make();
    std::vector<std::array<std::int32_t, 4>> notes;
    for (std::int32_t k = 0; k < 7; ++k) notes.push_back({0x90, 60 + k, 100, k});
    EXPECT_EQ(host->sendMidi(notes), 1);
    ASSERT_EQ(engine->events.size(), notes.size());
    for (std::size_t k = 0; k < notes.size(); ++k) EXPECT_EQ(engine->events[k].field1, 60.0f + static_cast<float>(k));
}

// Other event kinds, holes in the list and a missing list are passed over.
TEST_F(VstProcess, EventListsThatHoldNoMidi)
{
    make();
    VstEvent sysex{};
    sysex.type = kVstSysExType;
    sysex.data[0] = static_cast<char>(0x90);
    std::vector<std::uint8_t> storage(sizeof(VstEvents) + 2 * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = 3;
    VstEvent** slots = list->events;  // the list runs past the two declared slots
    slots[0] = &sysex;
    slots[1] = nullptr;
    slots[2] = nullptr;
    EXPECT_EQ(host->dispatch(kEffProcessEvents, 0, 0, list), 1);
    EXPECT_EQ(host->dispatch(kEffProcessEvents, 0, 0, nullptr), 1);
    EXPECT_TRUE(engine->events.empty());
}

// A program change that finds a program names it and tells the host and an open editor.
TEST_F(VstProcess, ProgramChangeNamesTheProgram)
{
    make();
    RecordingView* view = attachTestEditor(effect, true);
    host->clearCalls();
    host->sendMidi({{0xC0, 5, 0, 0}});
    EXPECT_EQ(effect->getCurrentProgramName(), "initialize") << "no program found";
    EXPECT_EQ(view->presetChanges, 0);

    engine->answerProgram = [](std::int32_t program, char* name) {
        GS_STD::sprintf(name, 64, "Bank:%d Hall", program);
        return true;
    };
    host->sendMidi({{0xC0, 5, 0, 0}});
    EXPECT_EQ(effect->getCurrentProgramName(), "Bank:5 Hall");
    EXPECT_EQ(host->count(kHostUpdateDisplay), 1);
    EXPECT_EQ(view->presetChanges, 1);

    static_cast<TestEditor*>(effect->getEditor())->open = false;
    host->sendMidi({{0xC0, 6, 0, 0}});
    EXPECT_EQ(effect->getCurrentProgramName(), "Bank:6 Hall");
    EXPECT_EQ(view->presetChanges, 1) << "a closed editor hears nothing";
}

// ---------------------------------------------------------------------------------------------
// Pin connections

TEST_F(VstProcess, PinConnectionsAreRecorded)
{
    make();
    std::string log = captureLog([&] {
        host->dispatch(kEffConnectInput, 1, 1);
        host->dispatch(kEffConnectInput, 15, 1);
    });
    host->dispatch(kEffConnectOutput, 3, 0x101);
    for (VstInt32 index : {0, 16, -1, 1000}) {
        host->dispatch(kEffConnectInput, index, 1);
        host->dispatch(kEffConnectOutput, index, 1);
    }
    EXPECT_NE(log.find("inputConnected 1 1"), std::string::npos);
    EXPECT_EQ(effect->pinConnected[1], 1);
    EXPECT_EQ(effect->pinConnected[15], 1);
    EXPECT_EQ(effect->pinConnected[19], 1) << "the low byte of the state";
    EXPECT_EQ(effect->pinConnected[0], 0);
    EXPECT_EQ(effect->pinConnected[16], 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Hostile input and mono input

namespace {

// The product at 48 kHz, resumed, with `inputChannels` host inputs (by arrangement when not 2)
// and two outputs; `input` is fed to every input in blocks of 512, the left output answered.
std::vector<float> renderProduct(const std::vector<float>& input, VstInt32 inputChannels = 2,
                                 std::vector<float>* right = nullptr)
{
    TestHost host;
    EXPECT_TRUE(host.create(&VSTPluginMain));
    host.dispatch(kEffSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch(kEffMainsChanged, 0, 1);
    if (inputChannels != 2) {
        VstSpeakerArrangement in{};
        in.numChannels = inputChannels;
        VstSpeakerArrangement out{};
        out.numChannels = 2;
        EXPECT_EQ(host.dispatch(kEffSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
    }
    constexpr VstInt32 kBlock = 512;
    std::vector<float> left(input.size()), rightOut(input.size());
    std::vector<std::vector<float>> in(2, std::vector<float>(kBlock));
    for (std::size_t at = 0; at < input.size(); at += kBlock) {
        const auto frames = static_cast<VstInt32>(std::min<std::size_t>(kBlock, input.size() - at));
        for (auto& channel : in) std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), frames, channel.begin());
        float* inputs[2] = {in[0].data(), inputChannels >= 2 ? in[1].data() : nullptr};
        float* outputs[2] = {left.data() + at, rightOut.data() + at};
        host.processReplacing(inputs, outputs, frames);
    }
    if (right != nullptr) *right = rightOut;
    return left;
}

// Guards the network against a glitching upstream plug-in: NaN, infinities, huge and
// subnormal bursts count as silence, and a later impulse sounds as if nothing had happened.
TEST(VstHostileInput, BurstsCountAsSilence)
{
    expectHostileInputIgnored("VST 2", [](const std::vector<float>& input) { return renderProduct(input); });
}

// The event is logged once per instance, by the main thread's idle step, never by the render.
TEST_F(VstProcess, HostileInputIsLoggedOnceFromTheIdleStep)
{
    make();
    const char* line = "ALERT! The host sent samples that are not numbers";
    for (int round = 0; round < 2; ++round) {
        buffers.in[0][5] = std::numeric_limits<float>::quiet_NaN();
        const std::string during = captureLog([&] { render(); });
        EXPECT_EQ(during.find(line), std::string::npos) << during;
        const std::string idle = captureLog([&] {
            engine->idle();
            engine->idle();
        });
        EXPECT_EQ(idle.find(line) != std::string::npos, round == 0) << idle;
    }
}

// An accepted mono input arrangement feeds both inputs of the network: the impulse comes out
// of both outputs, dry at once and as reverb after.
TEST(VstMonoInput, AMonoImpulseFeedsBothSides)
{
    std::vector<float> impulse(24576, 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> right;
    const std::vector<float> left = renderProduct(impulse, 1, &right);
    expectImpulseDryAndWet("left", left);
    expectImpulseDryAndWet("right", right);
}

}  // namespace
