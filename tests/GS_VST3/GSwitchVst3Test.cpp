// The appearance switch in the VST 3 plug view, pressed by window events: its "200%" keeps 10 in
// "GScale" and asks the host's frame for twice the product skin's size.

#include "GS_View/GS_ViewMan.h"
#include "platform/appkit/Menu.h"
#include "platform/vst3/PlugView.h"
#include "tests/GS_VST3/VST3TestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace gs::vst3;
namespace ak = gs::plat::appkit;
using gs::test::captureLog;
using gs::test::EditorHarness;
using gs::test::Vst3Rig;

TEST(GSwitchVst3, TwoHundredPercentResizesThePlugView)
{
    EditorHarness harness;
    ASSERT_TRUE(harness.sandbox().ready());
    harness.sandbox().writeScript("Quorivane.txt",
                                  gs::test::productScript());
    auto rig = std::make_unique<Vst3Rig>();
    gs::vst3host::Owned<PlugFrameRecorder> frame{new PlugFrameRecorder()};
    IPlugView* plugView = nullptr;
    captureLog([&] { plugView = rig->controller()->createView("editor"); });
    ASSERT_NE(plugView, nullptr);
    plugView->setFrame(frame.get());
    std::int32_t result = -100;
    const std::string log = harness.attachVST3(plugView, &result);
    ASSERT_EQ(result, kResultOk) << log;
    ASSERT_NE(harness.control("Skin Switch"), nullptr);
    captureLog([&] {
        harness.advance(0.5);
        harness.displayIfNeeded();
    });
    frame->resizes.clear();

    std::string shown;
    ak::setMenuPresenter([&](ak::MenuTracking& t) {
        for (const ak::MenuItem* item : ak::MenuTracking::displayedItems(t.menu())) shown += item->title() + "|";
        return t.itemAtPath({"200% - 2400 x 1200"});
    });
    const vec2 centre = harness.controlCentre("Skin Switch");
    captureLog([&] { harness.click(centre); });
    // No theme in this sandbox: the menu starts with the sizes of the 1200 x 600 root.
    EXPECT_EQ(shown.rfind("70% - 840 x 420|80% - 960 x 480|", 0), 0u) << shown;
    ak::setMenuPresenter({});

    EXPECT_FLOAT_EQ(rig->value("PCore", "GScale"), 10);
    ASSERT_FALSE(frame->resizes.empty());
    const ViewRect& size = frame->resizes.back().size;
    EXPECT_EQ(size.left, 0);
    EXPECT_EQ(size.top, 0);
    EXPECT_EQ(size.right, 2400);
    EXPECT_EQ(size.bottom, 1200);

    harness.removeVST3();
    captureLog([&] { plugView->release(); });
    rig.reset();
}

}  // namespace
