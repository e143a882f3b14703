// process runs on the host's audio thread and must not allocate: this program counts every
// allocation made while blocks with parameter changes and events go through the component
// (AllocationCounter), so it is a test program of its own.

#include "tests/GS_VST3/VST3TestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using namespace gs::vst3;
using gs::test::Vst3Rig;

// Guards the audio thread: parameter changes of every id kind (engine, hidden, proxies,
// pitch bend, bypass), notes, pressure, a playing transport and the changed-parameter queue
// going out after each block allocate nothing.
TEST(Vst3ProcessAllocation, ProcessAllocatesNothing)
{
    Vst3Rig rig;
    const auto feedback = static_cast<ParamID>(rig.publishedIndexOf("Feedback"));
    const auto hidden = static_cast<ParamID>(100000 + rig.internalIndexOf("FDN", "Freq"));
    const std::int32_t feedbackIndex = rig.internalIndexOf("FDN", "FB");
    ProcessContext context{};
    context.state = ProcessContext::kPlaying;
    context.tempo = 100.0;
    context.timeSigNumerator = 3;
    context.timeSigDenominator = 4;
    rig.block(515, &context);  // the rig's buffers take the longest block

    gs::test::captureLog([&] {
        gs::test::countingAllocations = true;
        ::operator delete(::operator new(16));  // the counter itself works
        ASSERT_EQ(gs::test::allocationCount.exchange(0), 1);
        for (int i = 0; i < 1000; ++i) {
            const double value = (i % 100) / 100.0;
            rig.changes->add(feedback, 0, value);
            rig.changes->add(feedback, 32, 1.0 - value);
            rig.changes->add(hidden, 0, value);
            rig.changes->add(200000 + 16 * 1 + static_cast<ParamID>(i % 16), 5, value);
            rig.changes->add(202064 + static_cast<ParamID>(i % 16), 7, value);
            rig.changes->add(400000, 0, 0.0);
            Event on = gs::vst3host::EventList::noteOn(i % 64, static_cast<int16>(i % 16), 60, 0.8f, 10.0f);
            Event off = gs::vst3host::EventList::noteOff(63, static_cast<int16>(i % 16), 60);
            Event pressure = gs::vst3host::EventList::polyPressure(10, 2, 60, 0.5f);
            rig.events->addEvent(on);
            rig.events->addEvent(off);
            rig.events->addEvent(pressure);
            rig.processor().parameterChanged(feedbackIndex, static_cast<float>(i % 100));
            context.projectTimeMusic = i * 0.1;
            rig.block(16 + (i * 37) % 500, &context);
        }
        gs::test::countingAllocations = false;
    });
    EXPECT_EQ(gs::test::allocationCount.load(), 0);
}

}  // namespace
