// The knob in the product's skin, as a host shows it: real window events drag the feedback
// knob, the engine and the host's edit gestures follow, and a value change repaints the
// knob's region and that of its value below it, nothing else.
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GS_View/GS_ViewControl.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/appkit/Window.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/HarnessedProduct.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
using gs::test::captureLog;
using gs::test::EditorHarness;

class KnobHosting : public testing::Test, protected gs::test::HarnessedProduct {
protected:
    void TearDown() override { stopProduct(); }

    void open(double scale)
    {
        startProduct(scale);
        const std::string skin = gs::test::productScript();
        harness->sandbox().writeScript("Quorivane.txt", skin.c_str());
        harness->open(editorInterface.get(), *engine->getProcessDescription());
        // The database's first scan ends at a moment of its own; its refresh of the preset list
        // must not fall inside what a test measures.
        EXPECT_TRUE(harness->settlePresetDatabase());
        captureLog([&] { harness->displayIfNeeded(); });
        fb = engine->getParameterIndex("FDN", "FB");
    }

    std::int32_t fb = -1;
};

TEST_F(KnobHosting, DraggingTheFeedbackKnobUpMovesTheEngineInOneGesture)
{
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        open(scale);
        ASSERT_NE(harness->control("FB Knob"), nullptr);
        ASSERT_FLOAT_EQ(engine->getParameterValue(fb, false), 50);
        const vec2 centre = harness->controlCentre("FB Knob");
        editorInterface->gestures.clear();
        // 20 points up in four steps: half a unit per point on a range of 100.
        captureLog([&] { harness->dragPath(centre, {centre.x, centre.y - 20}, 4, 0.1); });
        EXPECT_FLOAT_EQ(engine->getParameterValue(fb, false), 60);
        EXPECT_EQ(editorInterface->gestures, (std::vector<std::pair<std::int32_t, bool>>{{fb, true}, {fb, false}}));

        // A shift drag of 10 points is fine: a hundredth per point.
        captureLog([&] { harness->dragPath(centre, {centre.x, centre.y - 10}, 2, 0.1, ak::kShiftKey); });
        EXPECT_NEAR(engine->getParameterValue(fb, false), 60.1f, 1e-4f);
        stopProduct();
    }
}

TEST_F(KnobHosting, AHostChangeRepaintsTheKnobAndItsValueOnly)
{
    open(1);
    captureLog([&] {
        harness->advance(0.31);
        harness->displayIfNeeded();
    });
    GS_ViewControl* knob = harness->control("FB Knob");
    ASSERT_NE(knob, nullptr);
    // The pointer's square straight above the centre (10 % of the width, half the radius out).
    const vec2 centre = harness->controlCentre("FB Knob");
    auto pointerPixels = [&] {
        std::vector<std::uint32_t> pixels;
        for (int dy = -7; dy <= 7; ++dy)
            for (int dx = -7; dx <= 7; ++dx) pixels.push_back(harness->probe(centre.x + dx, centre.y - 30 + dy));
        return pixels;
    };
    const std::vector<std::uint32_t> before = pointerPixels();

    float v = 80;
    captureLog([&] {
        engine->setParameterValue(fb, false, v);
        editorInterface->extern_setParameter(fb, &v, 0);
        harness->advance(1.0 / 30);
    });
    // Two regions, the knob's and its value display's, each widened by a point on every side
    // (the view's y grows upwards).
    const double height = harness->hostView()->frame().height;
    auto region = [&](const char* name) {
        const GS_Rect r = harness->controlRectInSurface(name);
        return ak::Rect{r.x - 1, height - (r.y + r.height) - 1, r.width + 2, r.height + 2};
    };
    EXPECT_EQ(harness->hostView()->dirtyRects(), (std::vector<ak::Rect>{region("FB Knob"), region("FB Value")}));
    captureLog([&] { harness->displayIfNeeded(); });
    // The pointer left straight up.
    EXPECT_NE(pointerPixels(), before);
}

// A refresh of every parameter (a preset arriving, the editor's list following the engine)
// sets each knob's value again; none of them may leave its value in the status line.
TEST_F(KnobHosting, ARefreshOfEveryParameterShowsNoValueInTheStatusLine)
{
    open(1);
    GS_displayInfo* info = harness->viewMan()->getDisplayInfo(0);
    ASSERT_NE(info, nullptr);
    captureLog([&] {
        harness->viewMan()->setDisplayInfoState(0, false);
        harness->viewMan()->scheduleParameterRefresh();
        harness->advance(1.0 / 30);
    });
    EXPECT_FALSE(harness->viewMan()->isParameterRefreshScheduled());
    EXPECT_FALSE(info->state) << info->name << " " << info->text;
}

}  // namespace
