// The VST 2 effect's audio path allocates nothing: processing with transport and MIDI events,
// and parameter changes from the audio thread. A program of its own, because it replaces the
// global allocation functions.

#include "tests/GS_VST/common/VstTestRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gs::vst2;
using namespace gs::test;

namespace {

TEST(VstAudioPath, AllocatesNothing)
{
    HostSettings settings;
    VstTimeInfo time{};
    time.tempo = 110.0;
    time.timeSigNumerator = 4;
    time.timeSigDenominator = 4;
    time.flags = kVstTransportPlaying;
    settings.time = time;
    TestHost host(settings);
    ASSERT_TRUE(host.create(&VSTPluginMain));
    host.dispatch(kEffSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch(kEffMainsChanged, 0, 1);
    const VstInt32 dry = hostIndexOf(host, "FDN: Dry");
    ASSERT_GE(dry, 0);

    constexpr VstInt32 kFrames = 100;  // not a multiple of 16: the latency path
    std::vector<std::vector<float>> in(2, std::vector<float>(kFrames, 0.25f));
    std::vector<std::vector<float>> out(2, std::vector<float>(kFrames));
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};

    VstMidiEvent midi[4] = {};
    const char bytes[4][3] = {{'\x90', 60, 100}, {'\x80', 60, 0}, {'\xE0', 0, 70}, {'\xD0', 50, 0}};
    std::vector<std::uint8_t> storage(sizeof(VstEvents) + 4 * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = 4;
    VstEvent** slots = list->events;  // the list runs past the two declared slots
    for (int i = 0; i < 4; ++i) {
        midi[i].type = kVstMidiType;
        midi[i].byteSize = sizeof(VstMidiEvent);
        midi[i].deltaFrames = 10 * i;
        std::copy(bytes[i], bytes[i] + 3, midi[i].midiData);
        slots[i] = reinterpret_cast<VstEvent*>(&midi[i]);
    }

    // Warm-up blocks: the first ones after a reset take paths of their own.
    for (int block = 0; block < 8; ++block) host.processReplacing(inputs, outputs, kFrames);

    allocationCount = 0;
    countingAllocations = true;
    for (int block = 0; block < 200; ++block) {
        host.dispatch(kEffProcessEvents, 0, 0, list);
        host.setParameter(dry, (block % 10) / 10.0f);
        (void)host.getParameter(dry);
        host.processReplacing(inputs, outputs, kFrames);
    }
    countingAllocations = false;
    EXPECT_EQ(allocationCount.load(), 0);

    countingAllocations = true;
    ::operator delete(::operator new(16));  // the counter itself works
    countingAllocations = false;
    EXPECT_EQ(allocationCount.load(), 1);
}

}  // namespace
