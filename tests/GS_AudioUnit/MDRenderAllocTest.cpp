// The music device's render and note paths allocate nothing: renders of every bus through the
// kit's dispatch, with notes started and stopped and MIDI between them.

#include "tests/GS_AudioUnit/MDTestRig.h"

#include "tests/support/AllocationCounter.h"

namespace gs::test {
namespace {

class MDRenderAllocTest : public MDTest {};

TEST_F(MDRenderAllocTest, RenderingAndNotesAllocateNothing)
{
    mdOptions() = MDOptions{1, 2, 2};
    auto host = openDevice();
    ASSERT_EQ(prepareDevice(*host), noErr);
    gs::auhost::HostTransport transport;
    transport.playing = true;
    ASSERT_EQ(host->setTransport(transport), noErr);

    constexpr UInt32 kFrames = 100;
    std::vector<float> left(kFrames), right(kFrames);
    std::vector<std::max_align_t> storage(audioBufferListSize(2) / sizeof(std::max_align_t) + 1);
    auto* out = reinterpret_cast<AudioBufferList*>(storage.data());
    out->mNumberBuffers = 2;
    out->mBuffers[0] = {1, kFrames * 4, left.data()};
    out->mBuffers[1] = {1, kFrames * 4, right.data()};
    GlimmersetMD& unit = deviceOf(*host);
    // The spy records note events into room it reserved; keep it from growing.
    mdSpyOf(*host).events.clear();
    MusicDeviceNoteParams params{2, 60.0f, 100.0f, {}};
    AudioTimeStamp timeStamp{};
    AudioUnitRenderActionFlags flags = 0;
    for (int k = 0; k < 8; ++k) ASSERT_EQ(unit.DoRender(&flags, &timeStamp, 0, kFrames, out), noErr);

    countingAllocations = true;
    allocationCount = 0;
    OSStatus failed = noErr;
    for (int k = 0; k < 400; ++k) {
        timeStamp.mSampleTime += kFrames;
        NoteInstanceID id = 0;
        unit.StartNote(0, 1, &id, 3, params);
        unit.MIDIEvent(0xE1, 0, 64, 5);
        for (const UInt32 bus : {0u, 1u}) {
            flags = 0;
            const OSStatus result = unit.DoRender(&flags, &timeStamp, bus, kFrames, out);
            if (result != noErr) failed = result;
        }
        unit.StopNote(1, id, 7);
    }
    countingAllocations = false;
    EXPECT_EQ(failed, noErr);
    EXPECT_EQ(allocationCount.load(), 0);
}

}  // namespace
}  // namespace gs::test
