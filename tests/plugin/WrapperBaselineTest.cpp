// The built plug-in library through each of its faces (Audio Unit effect and music device,
// VST 2, VST 3), loaded with dlopen by the test hosts: a fixed signal with parameter changes,
// MIDI and a transport is rendered in blocks of uneven sizes, the state is saved, and both are
// compared byte for byte with the files under tests/data/baseline. Reshaping the wrappers or
// the engine must leave what a host hears and stores exactly as it was.
//
// Run with GS_CAPTURE_BASELINE=1 to write the files again, only after a change that is meant to
// change the sound or the state.

#include "tests/support/GS_TestSupport.h"
#include "tools/auhost/AUTestHost.h"
#include "tools/auhost/MusicDeviceHost.h"
#include "tools/vst2host/Vst2TestHost.h"
#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/PluginInstance.h"
#include "tools/vst3host/PluginModule.h"

#include "platform/cf/CoreFoundation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gs::test {
namespace {

const std::filesystem::path kBaselineFolder = GS_BASELINE_FOLDER;
constexpr double kRate = 48000.0;
// Uneven blocks, so that block boundaries fall at different places in the signal.
constexpr std::int32_t kBlocks[] = {512, 512, 300, 212, 512, 64, 448, 512};
constexpr std::int32_t kMaxBlock = 512;
constexpr int kMidiBlock = 3;

// The published parameters every face sets, with their normalised values.
struct Setting {
    const char* name;
    double normalised;
};
constexpr Setting kSettings[] = {{"Feedback", 0.83}, {"Dry", 0.4}, {"Wet", 0.65}};

// What a face rendered and saved.
struct Capture {
    std::vector<float> audio;  // every output channel of every block, block by block
    std::string state;
};

// An impulse, a sine and a little noise from a fixed generator, one row per channel.
std::vector<std::vector<float>> testSignal()
{
    std::int32_t total = 0;
    for (const std::int32_t frames : kBlocks) total += frames;
    std::vector<std::vector<float>> signal(2, std::vector<float>(static_cast<std::size_t>(total)));
    std::uint32_t seed = 12345;
    for (std::size_t channel = 0; channel < 2; ++channel) {
        for (std::size_t i = 0; i < signal[channel].size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            const float sine = static_cast<float>(i % 96) / 96.0f;  // a ramp: exact in float
            signal[channel][i] = 0.25f * sine + 0.05f * noise;
        }
        signal[channel][channel * 7] = 1.0f;
    }
    return signal;
}

// Frames [position, position + frames) of one channel, as a block the host hands over.
std::vector<float> slice(const std::vector<float>& channel, std::size_t position, std::int32_t frames)
{
    const auto first = channel.begin() + static_cast<std::ptrdiff_t>(position);
    return std::vector<float>(first, first + frames);
}

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compares `capture` with the files of `face`, or writes them when capturing.
void compareWithBaseline(const char* face, const Capture& capture)
{
    const std::filesystem::path audioFile = kBaselineFolder / (std::string(face) + ".audio");
    const std::filesystem::path stateFile = kBaselineFolder / (std::string(face) + ".state");
    const std::string audio(reinterpret_cast<const char*>(capture.audio.data()), capture.audio.size() * sizeof(float));
    if (const char* capturing = std::getenv("GS_CAPTURE_BASELINE"); capturing != nullptr && capturing[0] == '1') {
        std::filesystem::create_directories(kBaselineFolder);
        std::ofstream(audioFile, std::ios::binary) << audio;
        std::ofstream(stateFile, std::ios::binary) << capture.state;
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(audioFile)) << audioFile;
    const std::string expectedAudio = fileText(audioFile);
    ASSERT_EQ(audio.size(), expectedAudio.size()) << face;
    for (std::size_t i = 0; i < audio.size(); i += sizeof(float)) {
        ASSERT_EQ(std::memcmp(audio.data() + i, expectedAudio.data() + i, sizeof(float)), 0)
            << face << ": the audio differs first at sample " << i / sizeof(float);
    }
    const std::string expectedState = fileText(stateFile);
    EXPECT_EQ(capture.state.size(), expectedState.size()) << face;
    EXPECT_TRUE(capture.state == expectedState) << face << ": the saved state differs";
}

// --- Audio Unit --------------------------------------------------------------------------------

using namespace gs::auk;
constexpr AudioUnitScope kGlobal = kAudioUnitScope_Global;

void setAuParameters(gs::auhost::HostUnit& host)
{
    for (const Setting& setting : kSettings) {
        const long id = host.publishedId(setting.name);
        ASSERT_GE(id, 0) << setting.name;
        AudioUnitParameterInfo info{};
        ASSERT_EQ(host.read(kAudioUnitProperty_ParameterInfo, kGlobal, static_cast<AudioUnitElement>(id), info), noErr);
        gs::plat::CFRelease(info.cfNameString);
        const auto plain = static_cast<float>(info.minValue + setting.normalised * (info.maxValue - info.minValue));
        ASSERT_EQ(host.setParameter(static_cast<AudioUnitParameterID>(id), kGlobal, 0, plain), noErr);
    }
}

std::string auState(gs::auhost::HostUnit& host)
{
    gs::plat::CFPropertyListRef state = nullptr;
    EXPECT_EQ(host.read(kAudioUnitProperty_ClassInfo, kGlobal, 0, state), noErr);
    const auto* blob = gs::plat::asCFData(gs::plat::CFDictionaryGetValue(gs::plat::asCFDictionary(state), CFSTR("GS_STATE")));
    std::string bytes;
    if (blob != nullptr) {
        bytes.assign(reinterpret_cast<const char*>(gs::plat::CFDataGetBytePtr(blob)),
                     static_cast<std::size_t>(gs::plat::CFDataGetLength(blob)));
    }
    gs::plat::CFRelease(state);
    return bytes;
}

void append(Capture& capture, const std::vector<std::vector<float>>& out)
{
    for (const auto& row : out) capture.audio.insert(capture.audio.end(), row.begin(), row.end());
}

TEST(WrapperBaseline, AudioUnitEffect)
{
    gs::auhost::PluginLibrary library(GS_PLUGIN_LIBRARY, "GlimmersetAUFactory", "GlimmersetAUEntry");
    ASSERT_TRUE(library.loaded()) << library.error();
    OSStatus opened = kAudio_ParamError;
    auto host = gs::auhost::HostUnit::open(library.entries(), gs::auhost::HostUnit::Path::Factory,
                                           gs::auhost::effectDescription(), &opened);
    ASSERT_EQ(opened, noErr);
    ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Input, 0, kRate, 2), noErr);
    ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Output, 0, kRate, 2), noErr);
    const UInt32 maxFrames = kMaxBlock;
    ASSERT_EQ(host->write(kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, 0, maxFrames), noErr);
    ASSERT_EQ(host->initialize(), noErr);
    gs::auhost::HostTransport transport;
    transport.playing = true;
    transport.tempo = 98.0;
    transport.numerator = 6.0f;
    transport.denominator = 8;
    ASSERT_EQ(host->setTransport(transport), noErr);
    ASSERT_EQ(host->feedInput(0, testSignal()), noErr);
    setAuParameters(*host);

    Capture capture;
    std::vector<std::vector<float>> out;
    for (int block = 0; block < static_cast<int>(std::size(kBlocks)); ++block) {
        if (block == kMidiBlock) {
            ASSERT_EQ(host->midiEvent(0xB0, 7, 100, 5), noErr);
            ASSERT_EQ(host->midiEvent(0x90, 60, 100, 9), noErr);
            ASSERT_EQ(host->midiEvent(0x80, 60, 0, 40), noErr);
        }
        ASSERT_EQ(host->renderBlock(static_cast<UInt32>(kBlocks[block]), out), noErr);
        append(capture, out);
    }
    capture.state = auState(*host);
    compareWithBaseline("au_effect", capture);
}

TEST(WrapperBaseline, AudioUnitMusicDevice)
{
    gs::auhost::PluginLibrary library(GS_PLUGIN_LIBRARY, "GlimmersetMDFactory", "GlimmersetMDEntry");
    ASSERT_TRUE(library.loaded()) << library.error();
    const auto path = gs::auhost::HostUnit::Path::Factory;
    OSStatus opened = kAudio_ParamError;
    auto host = gs::auhost::HostUnit::open(library.entries(), path, gs::auhost::musicDeviceDescription(), &opened);
    ASSERT_EQ(opened, noErr);
    ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Output, 0, kRate, 2), noErr);
    ASSERT_EQ(host->initialize(), noErr);
    setAuParameters(*host);

    Capture capture;
    std::vector<std::vector<float>> out;
    double sampleTime = 0.0;
    for (int block = 0; block < static_cast<int>(std::size(kBlocks)); ++block) {
        if (block == kMidiBlock) {
            ASSERT_EQ(gs::auhost::startNote(*host, path, 0, 60.0f, 100.0f, 3), noErr);
            ASSERT_EQ(host->midiEvent(0xB0, 64, 127, 8), noErr);
            ASSERT_EQ(gs::auhost::stopNote(*host, path, 0, 60, 30), noErr);
        }
        ASSERT_EQ(gs::auhost::renderBus(*host, 0, sampleTime, static_cast<UInt32>(kBlocks[block]), out), noErr);
        sampleTime += kBlocks[block];
        append(capture, out);
    }
    capture.state = auState(*host);
    compareWithBaseline("au_music_device", capture);
}

// --- VST 2 -------------------------------------------------------------------------------------

TEST(WrapperBaseline, Vst2)
{
    using namespace gs::vst2;
    gs::vst2host::PluginLibrary library;
    ASSERT_TRUE(library.open(GS_PLUGIN_LIBRARY)) << library.error();
    gs::vst2host::HostSettings settings;
    VstTimeInfo time{};
    time.sampleRate = kRate;
    time.tempo = 98.0;
    time.timeSigNumerator = 6;
    time.timeSigDenominator = 8;
    time.flags = kVstTransportPlaying | kVstTransportChanged | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
    settings.time = time;
    gs::vst2host::TestHost host(settings);
    ASSERT_TRUE(host.create(library.entry()));
    host.dispatch(kEffOpen);
    host.dispatch(kEffSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    host.dispatch(kEffSetBlockSize, 0, kMaxBlock);
    host.dispatch(kEffMainsChanged, 0, 1);
    host.dispatch(kEffStartProcess);
    for (const Setting& setting : kSettings) {
        VstInt32 index = -1;
        for (VstInt32 i = 0; i < host.effect()->numParams; ++i) {
            // "<module>: <name>"
            const std::string name = host.text(kEffGetParamName, i).text;
            const std::size_t colon = name.find(": ");
            if (colon != std::string::npos && name.substr(colon + 2) == setting.name) index = i;
        }
        ASSERT_GE(index, 0) << setting.name;
        host.setParameter(index, static_cast<float>(setting.normalised));
    }

    const std::vector<std::vector<float>> signal = testSignal();
    std::vector<float> left(kMaxBlock), right(kMaxBlock);
    Capture capture;
    std::size_t position = 0;
    for (int block = 0; block < static_cast<int>(std::size(kBlocks)); ++block) {
        if (block == kMidiBlock) {
            host.sendMidi({{0xB0, 7, 100, 5}, {0x90, 60, 100, 9}, {0x80, 60, 0, 40}});
        }
        const std::int32_t frames = kBlocks[block];
        std::vector<float> inLeft = slice(signal[0], position, frames);
        std::vector<float> inRight = slice(signal[1], position, frames);
        float* inputs[] = {inLeft.data(), inRight.data()};
        float* outputs[] = {left.data(), right.data()};
        host.processReplacing(inputs, outputs, frames);
        capture.audio.insert(capture.audio.end(), left.begin(), left.begin() + frames);
        capture.audio.insert(capture.audio.end(), right.begin(), right.begin() + frames);
        position += static_cast<std::size_t>(frames);
    }
    capture.state = host.getChunk(false) + host.getChunk(true);
    host.dispatch(kEffStopProcess);
    host.dispatch(kEffMainsChanged, 0, 0);
    host.close();
    compareWithBaseline("vst2", capture);
}

// --- VST 3 -------------------------------------------------------------------------------------

TEST(WrapperBaseline, Vst3)
{
    using namespace gs::vst3;
    using namespace gs::vst3host;
    PluginModule module(std::filesystem::path(GS_VST3_BUNDLE));
    ASSERT_TRUE(module.loaded()) << module.error();
    Owned<HostApplication> application{new HostApplication(u"Glimmerset test host")};
    PluginInstance plugin(module.getFactory(), application->unknown());
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    ASSERT_TRUE(plugin.prepare(kRate, kMaxBlock, kRealtime)) << plugin.error();

    Owned<ParameterChanges> changes{new ParameterChanges()};
    Owned<EventList> events{new EventList()};
    for (const Setting& setting : kSettings) {
        const std::string name = setting.name;
        const auto id = plugin.findParameter(std::u16string(name.begin(), name.end()));
        ASSERT_TRUE(id.has_value()) << setting.name;
        changes->add(*id, 0, setting.normalised);
    }
    ProcessContext context{};
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                    ProcessContext::kProjectTimeMusicValid;
    context.sampleRate = kRate;
    context.tempo = 98.0;
    context.timeSigNumerator = 6;
    context.timeSigDenominator = 8;

    const std::vector<std::vector<float>> signal = testSignal();
    std::vector<float> left(kMaxBlock), right(kMaxBlock);
    Capture capture;
    std::size_t position = 0;
    for (int block = 0; block < static_cast<int>(std::size(kBlocks)); ++block) {
        if (block == kMidiBlock) {
            Event on = EventList::noteOn(9, 0, 60, 0.8f);
            Event off = EventList::noteOff(40, 0, 60);
            events->addEvent(on);
            events->addEvent(off);
        }
        const std::int32_t frames = kBlocks[block];
        std::vector<float> inLeft = slice(signal[0], position, frames);
        std::vector<float> inRight = slice(signal[1], position, frames);
        float* inputs[] = {inLeft.data(), inRight.data()};
        float* outputs[] = {left.data(), right.data()};
        context.projectTimeSamples = static_cast<TSamples>(position);
        context.projectTimeMusic = static_cast<double>(position) / kRate * 98.0 / 60.0;
        ASSERT_EQ(plugin.process(inputs, 2, outputs, 2, frames, &context, changes.get(), events.get()), kResultOk);
        changes->clear();
        events->clear();
        capture.audio.insert(capture.audio.end(), left.begin(), left.begin() + frames);
        capture.audio.insert(capture.audio.end(), right.begin(), right.begin() + frames);
        position += static_cast<std::size_t>(frames);
    }
    const auto state = plugin.saveState();
    ASSERT_TRUE(state.has_value());
    capture.state.assign(state->begin(), state->end());
    compareWithBaseline("vst3", capture);
}

}  // namespace
}  // namespace gs::test
