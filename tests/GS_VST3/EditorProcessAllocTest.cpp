// process stays free of allocations with the editor attached: host parameter changes inside
// the block only raise the editor's flags, which the editor's next tick serves on the main
// thread. A program of its own, because it counts every allocation of the process.

#include "GS_VST3/GS_VST3_ViewInterface.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "tests/GS_VST3/VST3EditorRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/BoundControl.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace {

using namespace gs::vst3;
using gs::test::captureLog;

TEST(Vst3EditorProcessAllocation, ProcessWithTheEditorAttachedAllocatesNothing)
{
    gs::test::EditorHarness harness;
    ASSERT_TRUE(harness.sandbox().ready());
    gs::test::ProductEditorRig editor;
    ASSERT_NO_FATAL_FAILURE(gs::test::openProductEditor(harness, {"Quorivane.txt"}, editor));
    gs::test::Vst3Rig* rig = editor.rig.get();
    GS_VST3_ViewInterface* view = editor.view;
    // The counter counts every thread: the preset database's first scan must be over.
    ASSERT_TRUE(harness.settlePresetDatabase(view));

    const ParamID feedback = editor.idOf("Feedback");
    const ParamID dry = editor.idOf("Dry");
    const auto hidden = static_cast<ParamID>(100000 + rig->internalIndexOf("FDN", "Freq"));
    rig->block();  // the first block sets up what the first block needs
    harness.advance(0.5);

    long allocations = -1;
    std::thread audio([&] {
        gs::test::allocationCount = 0;
        gs::test::countingAllocations = true;
        for (int i = 0; i < 1000; ++i) {
            const double value = (i % 100) / 100.0;
            rig->changes->add(feedback, 0, value);
            rig->changes->add(dry, 16, 1.0 - value);
            rig->changes->add(hidden, 0, value);
            rig->block(64 + (i * 37) % 400);
        }
        gs::test::countingAllocations = false;
        allocations = gs::test::allocationCount.load();
    });
    audio.join();
    EXPECT_EQ(allocations, 0);

    // The last values reach the knob at the next tick on the main thread.
    EXPECT_TRUE(view->hasPendingParameterChanges());
    harness.advance(0.5);
    EXPECT_FALSE(view->hasPendingParameterChanges());
    EXPECT_TRUE(gs::test::showsPlainValue(harness.control("FB Knob"), rig->value("FDN", "FB")));

    gs::test::closeProductEditor(harness, editor);
}

}  // namespace
