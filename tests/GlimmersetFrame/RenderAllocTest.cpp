// Rendering runs on the audio thread and must not allocate: this program counts every
// allocation made while blocks render (AllocationCounter), so it is a test program of its own.

#include "tests/support/AllocationCounter.h"
#include "tests/GlimmersetFrame/RenderTestRig.h"

#include <gtest/gtest.h>

namespace {

// Guards the audio thread: many blocks of every size, with MIDI events in every block (some
// late, so that they are re-queued), on the latency path and the direct path, allocate
// nothing.
TEST(RenderAllocation, RenderingWithMidiAllocatesNothing)
{
    for (const bool latencyBuffer : {true, false}) {
        SCOPED_TRACE(latencyBuffer ? "latency path" : "direct path");
        gs::test::RenderEngine engine;
        gs::test::engageForRender(engine, 48000.0, latencyBuffer, true);
        std::vector<float> left(4096, 0.25f), right(4096, -0.25f), outLeft(4096), outRight(4096);
        GS_HostSyncInfo& record = *engine.getHostSyncInfo();
        record.inputs[0] = left.data();
        record.inputs[1] = right.data();
        record.outputs[0] = outLeft.data();
        record.outputs[1] = outRight.data();
        const auto block = [&](std::int32_t frames) {
            record.frames = frames;
            engine.render();
        };
        block(64);

        gs::test::countingAllocations = true;
        ::operator delete(::operator new(16));  // the counter itself works
        ASSERT_EQ(gs::test::allocationCount.exchange(0), 1);
        for (int i = 0; i < 2000; ++i) {
            const std::int32_t frames = latencyBuffer ? 1 + (i * 37) % 700 : 16 * (1 + i % 40);
            engine.addMidiEvent(0, 0, static_cast<float>(40 + i % 40), 100.0f, (i * 13) % (frames + 40));
            engine.addMidiEvent(0, 0, static_cast<float>(40 + (i + 20) % 40), 0.0f, (i * 7) % frames);
            engine.addMidiEvent(1, 1, 7.0f, 0.5f, frames + 5);
            engine.addMidiEvent(2, 0, 0.0f, 0.25f, 0);
            block(frames);
        }
        gs::test::countingAllocations = false;
        EXPECT_EQ(gs::test::allocationCount.load(), 0);
        EXPECT_GT(engine.probe->eventCount, 6000);
        gs::test::allocationCount = 0;
    }
}

}  // namespace
