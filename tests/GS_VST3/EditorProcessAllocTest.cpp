// process stays free of allocations with the editor attached: host parameter changes inside
// the block only raise the editor's flags, which the editor's next tick serves on the main
// thread. A program of its own, because it counts every allocation of the process.

#include "GS_VST3/GS_VST3_ViewInterface.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "tests/GS_VST3/VST3TestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/BoundControl.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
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
    std::filesystem::copy_file(std::string(GS_SOURCE_DIR) + "/resources/Scripts/Quorivane.txt",
                               harness.sandbox().scriptsFolder() / "Quorivane.txt",
                               std::filesystem::copy_options::overwrite_existing);
    auto rig = std::make_unique<gs::test::Vst3Rig>();
    IPlugView* plugView = nullptr;
    captureLog([&] { plugView = rig->controller()->createView("editor"); });
    ASSERT_NE(plugView, nullptr);
    std::int32_t result = -1;
    const std::string log = harness.attachVST3(plugView, &result);
    ASSERT_EQ(result, kResultOk) << log;
    GS_VST3_ViewInterface* view = rig->processor().getView();

    const auto feedback = static_cast<ParamID>(rig->publishedIndexOf("Feedback"));
    const auto dry = static_cast<ParamID>(rig->publishedIndexOf("Dry"));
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

    harness.removeVST3();
    captureLog([&] { plugView->release(); });
    rig.reset();  // the rig keeps its own log
}

}  // namespace
