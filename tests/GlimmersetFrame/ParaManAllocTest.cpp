// Setting values and running blocks must not allocate: both run on the audio thread. This
// program counts every allocation made while the manager works (AllocationCounter), so it is
// a test program of its own.

#include "GlimmersetFrame/GS_ParaMan.h"
#include "tests/GlimmersetFrame/ParaManTestRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace {

using gs::test::allocationCount;
using gs::test::countingAllocations;
using gs::test::ParaManRig;
using gs::test::RigModule;
using gs::test::RigOptions;

// Counts change callbacks; the check after the loop that it was called at least once shows the
// loop really drove parameter changes, so a zero allocation count is not the result of nothing
// happening.
struct Listener : GS_ParameterChangeListener {
    void parameterChanged(std::int32_t, float) override { ++calls; }
    int calls = 0;
};

TEST(ParaManAllocation, SettingValuesAndRunningBlocksAllocateNothing)
{
    RigOptions options;
    options.rows = 2;
    options.columns = 1;
    // Two rows and one column give two axes and one cell per axis, which is enough to make
    // processBlock apply XY offsets.
    ParaManRig rig(options);
    RigModule* lfo = rig.addModule("LFO: Lfo");
    lfo->modulationSourceCount = 2;
    lfo->modulationSectionCount = 2;
    lfo->sources = {{"Lfo 0", 0x2}, {"Lfo 1", 0x2}};
    RigModule* module = rig.addModule("Tst: Test");
    module->add("Smooth", "Smooth", k_float, 0, 1, 0, GS_ParamFlags::smoothed);
    module->add("Angle", "Angle", k_float, 0, 360, 0, GS_ParamFlags::smoothed | GS_ParamFlags::cyclic);
    module->add("Mode", "Mode", k_int, 0, 4, 0);
    module->add("Src", "Source", k_int, 0, 0, 0, GS_ParamFlags::sourceSelector);
    module->add("Wide", "Wide", k_float, -100, 100, 0, GS_ParamFlags::meta);
    module->add("Level", "Level", k_meter, 0, 1, 0);
    rig.engage();
    Listener listener;
    rig.paraMan->setParameterChangeListener(&listener);

    GS_ParaMan& pm = *rig.paraMan;
    // Both cells aim at "Wide" (index 4, a meta float from -100 to 100), so every block sums two
    // axis offsets onto one target.
    pm.setMatrixEntry(0, 0, rig.index(module, 4));
    pm.setMatrixEntry(1, 0, rig.index(module, 4));
    const std::int32_t axisX = pm.ownIndex(0);
    const std::int32_t axisY = pm.ownIndex(1);

    // The counter sees allocations at all.
    countingAllocations = true;
    // The volatile pointer keeps this allocation from being optimised away. Expecting exactly one
    // counted allocation proves the counter works, so the later zero means something. exchange(0)
    // also resets the count.
    int* volatile probe = new int(1);
    delete probe;
    countingAllocations = false;
    ASSERT_EQ(allocationCount.exchange(0), 1);

    countingAllocations = true;
    for (int i = 0; i < 1000; ++i) {
        // Phase steps through 0.00 to 0.99 in hundredths and repeats every 100 iterations.
        const float phase = static_cast<float>(i % 100) * 0.01f;
        pm.setParam(rig.index(module, 0), phase, false, 44100.0f);
        // The fourth argument is true only at i = 0, 250, 500 and 750, so both of its values are
        // used while counting.
        pm.setParam(rig.index(module, 1), phase * 360.0f, i % 250 == 0, 44100.0f);
        pm.setParam(rig.index(module, 2), static_cast<float>(i % 5), false, 44100.0f);
        pm.setParam(rig.index(module, 3), static_cast<float>(i % 3), false, 44100.0f);
        pm.setParam(axisX, phase * 100.0f, false, 44100.0f);
        pm.setParam(axisY, -phase * 50.0f, true, 44100.0f);
        // Writes the meter's module value directly; pollMeterParameters then has to read it back
        // into the manager.
        module->setFloat(5, phase);
        // Declared inside the loop so that each processBlock call starts again from a four-frame
        // block.
        std::int32_t first = 0;
        std::int32_t frames = 4;
        pm.processBlock(&first, &frames, nullptr, rig.sync);
        pm.pollMeterParameters(512);
        (void)pm.getParameterValue(rig.index(module, 0), false);
    }
    countingAllocations = false;

    EXPECT_EQ(allocationCount.load(), 0);
    EXPECT_GT(listener.calls, 0);
    EXPECT_EQ(module->intValue(2), 4);  // (999 % 5)
}

}  // namespace
