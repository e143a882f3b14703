// The composite view, the editor's view of the skin's graphics: stepping through the graphic
// list, the listeners that step, shade and adjust, the sliders it binds, its menu with the
// adjustment clipboard and the copied graphic, and the graphic fitted into the view.

#include "GS_View/Controls/editor/GS_CompositeView.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Slider.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;

// A graphic that records its draws and counts how often it dropped its images.
struct AdjustedGraphic : gs::test::RecordingGraphic {
    using RecordingGraphic::RecordingGraphic;
    bool unloadImages(bool) override
    {
        ++unloads;
        return true;
    }
    int unloads = 0;
};

class CompositeViewTest : public gs::test::PaneFixture<gs::test::MenuPickingViewMan> {
protected:
    // The view at (10, 20), 128 × 128, and three graphics appended to the view manager's list.
    void SetUp() override
    {
        start();
        GS_Rect r{10, 20, 128, 128};
        captureLog([&] {
            composite = dynamic_cast<GS_CompositeView*>(viewMan->createControl("CompositeView", &r));
            viewMan->getRootControl()->addChildControl(composite, 0xFFFFFFFFu, false);
            GS_Rect labelRect{10, 150, 128, 12};
            composite->addChildControl(viewMan->createControl("Label", &labelRect), 0xFFFFFFFFu, false);
            for (const char* name : {"G1", "G2", "G3"}) {
                auto* g = new AdjustedGraphic(viewMan.get(), 64, 32);
                g->setName(name);
                viewMan->addGraphic(g);
                graphics.push_back(g);
            }
        });
        ASSERT_NE(composite, nullptr);
        first = viewMan->getGraphicsRoot();
    }
    GS_View_Slider* sliderOn(GS_CompositeView::Listener listener)
    {
        GS_Rect r{300, 20, 24, 400};
        GS_View_Slider* slider = nullptr;
        captureLog([&] {
            slider = dynamic_cast<GS_View_Slider*>(viewMan->createControl("Slider", &r));
            viewMan->getRootControl()->addChildControl(slider, 0xFFFFFFFFu, false);
        });
        composite->setListener(listener, slider->getPortInstance(0));
        return slider;
    }
    void send(GS_CompositeView::Listener listener, float v)
    {
        captureLog([&] { composite->listenerValueChanged(listener, &v); });
    }
    void menuCommand(std::int32_t sub)
    {
        GS_MenuItem item{"", 0, GS_MenuItemId::of(sub, 5), nullptr, nullptr};
        captureLog([&] { composite->handleMenuCommand(nullptr, 0, 1, &item); });
    }
    void show(GS_Graphic* graphic)
    {
        GS_MenuItem item{graphic->getName(), 0, GS_MenuItemId::of(0, 4), graphic, nullptr};
        captureLog([&] { composite->handleMenuCommand(nullptr, 0, 1, &item); });
    }

    GS_CompositeView* composite = nullptr;
    std::vector<AdjustedGraphic*> graphics;
    GS_Graphic* first = nullptr;
};

// Stepping wraps both ways; back with nothing shown goes to the last graphic; the arrows
// step and are taken, other keys are not; a plain click steps and is not taken; a button
// sending 1 then 0 steps once.
TEST_F(CompositeViewTest, SteppingWrapsAroundTheList)
{
    GS_Graphic* last = graphics.back();
    captureLog([&] { composite->previousGraphic(); });
    EXPECT_EQ(composite->getEditGraphic(), last);
    captureLog([&] { composite->nextGraphic(); });
    EXPECT_EQ(composite->getEditGraphic(), first);
    captureLog([&] { composite->previousGraphic(); });
    EXPECT_EQ(composite->getEditGraphic(), last);
    EXPECT_STREQ(composite->getLabelText(), "G3");

    bool taken = false;
    captureLog([&] { taken = composite->keyPressed(GS_Keys::kLeft, 0); });
    EXPECT_TRUE(taken);
    EXPECT_EQ(composite->getEditGraphic(), graphics[1]);
    captureLog([&] { taken = composite->keyPressed(GS_Keys::kRight, 0); });
    EXPECT_TRUE(taken);
    EXPECT_EQ(composite->getEditGraphic(), last);
    captureLog([&] { taken = composite->keyPressed('a', 0); });
    EXPECT_FALSE(taken);

    vec2 at = centreOf(composite);
    captureLog([&] { taken = composite->mouseDown(&at, 0); });
    EXPECT_FALSE(taken);
    EXPECT_EQ(composite->getEditGraphic(), first);

    const std::string logged = captureLog([&] {
        const float press = 1, release = 0;
        composite->listenerValueChanged(GS_CompositeView::kPrevGraphic, &press);
        composite->listenerValueChanged(GS_CompositeView::kPrevGraphic, &release);
    });
    EXPECT_EQ(composite->getEditGraphic(), last) << "one step per click";
    EXPECT_TRUE(contains(logged, "PREVIOUS Graphic")) << logged;
    EXPECT_TRUE(contains(logged, "GS_CompositeView::listenerValueChanged 0 0.00")) << logged;
}

// A slider on "Hue" gets 0..360 with resolution 1 and the shown graphic's accumulated hue; the
// slider's value writes the graphic's own hue and drops its images; without a graphic the
// adjustment listeners change nothing.
TEST_F(CompositeViewTest, SlidersAreBoundToTheAdjustments)
{
    send(GS_CompositeView::kHue, 45);
    for (AdjustedGraphic* g : graphics) EXPECT_EQ(g->unloads, 0);

    GS_View_Slider* hue = sliderOn(GS_CompositeView::kHue);
    GS_View_Slider* gamma = sliderOn(GS_CompositeView::kGamma);
    graphics[1]->adjustments[GS_Graphic::kHue] = 120;
    auto* child = new AdjustedGraphic(viewMan.get(), 10, 10);
    captureLog([&] { graphics[1]->addChild(child); });
    child->adjustments[GS_Graphic::kHue] = 15;

    show(child);
    EXPECT_EQ(hue->getMinimum(), 0);
    EXPECT_EQ(hue->getMaximum(), 360);
    EXPECT_EQ(hue->getResolution(), 1);
    EXPECT_EQ(gamma->getMinimum(), -2);
    EXPECT_EQ(gamma->getResolution(), 0.01f);
    EXPECT_EQ(hue->getPosition(), 135) << "the accumulated hue";

    const int unloadsBefore = child->unloads;
    send(GS_CompositeView::kHue, 200);
    EXPECT_EQ(child->adjustments[GS_Graphic::kHue], 200);
    EXPECT_EQ(child->unloads, unloadsBefore + 1);
    EXPECT_EQ(hue->getPosition(), 135) << "the sliders are not told back";

    show(graphics[0]);
    EXPECT_EQ(hue->getPosition(), 0);

    send(GS_CompositeView::kBackground, 0.5f);
    send(GS_CompositeView::kValue, 0.25f);
    EXPECT_EQ(composite->getBackgroundGrey(), 0.5f);
    EXPECT_EQ(composite->getDrawValue(), 0.25f);
}

// The menu: its items and when they are disabled; "Copy Adjustments" takes the accumulated
// values, "Paste Adjustments" writes them as the target's own; "Reset Adjustments" clears;
// "Copy Graphic" and "Edit Copied" go through the view manager's copied graphic.
TEST_F(CompositeViewTest, TheMenuCopiesPastesAndResets)
{
    auto* child = new AdjustedGraphic(viewMan.get(), 10, 10);
    captureLog([&] { graphics[1]->addChild(child); });
    graphics[1]->adjustments[GS_Graphic::kExposure] = 2;
    child->adjustments[GS_Graphic::kExposure] = 1;
    child->adjustments[GS_Graphic::kSaturation] = -30;

    show(graphics[0]);
    viewMan->pick = "none";
    vec2 at = centreOf(composite);
    captureLog([&] { composite->mouseDown(&at, GS_Modifiers::kControl); });
    auto flagsOf = [&](const std::string& title) -> std::uint32_t {
        for (const auto& e : viewMan->table)
            if (e.title == title) return e.flags;
        ADD_FAILURE() << "no item " << title;
        return 0;
    };
    EXPECT_NE(flagsOf("Copy Adjustments") & 0x400000u, 0u) << "nothing to copy";
    EXPECT_NE(flagsOf("Reset Adjustments") & 0x400000u, 0u);
    EXPECT_EQ(flagsOf("Copy Graphic") & 0x400000u, 0u);
    flagsOf("G2");  // the graphics menu follows

    show(child);
    menuCommand(GS_CompositeView::kCopyAdjustments);
    ASSERT_TRUE(GS_CompositeView::getClipboard().filled);
    EXPECT_EQ(GS_CompositeView::getClipboard().values[GS_Graphic::kExposure], 3);
    EXPECT_EQ(GS_CompositeView::getClipboard().values[GS_Graphic::kSaturation], -30);

    show(graphics[2]);
    menuCommand(GS_CompositeView::kPasteAdjustments);
    EXPECT_EQ(graphics[2]->adjustments[GS_Graphic::kExposure], 3);
    EXPECT_EQ(graphics[2]->adjustments[GS_Graphic::kSaturation], -30);
    const int unloadsAfterPaste = graphics[2]->unloads;
    EXPECT_GE(unloadsAfterPaste, 1);

    menuCommand(GS_CompositeView::kResetAdjustments);
    for (float a : graphics[2]->adjustments) EXPECT_EQ(a, 0);
    EXPECT_EQ(graphics[2]->unloads, unloadsAfterPaste + 1);

    menuCommand(GS_CompositeView::kCopyGraphic);
    EXPECT_EQ(viewMan->getCopiedGraphic(), graphics[2]);
    show(graphics[0]);
    menuCommand(GS_CompositeView::kEditCopied);
    EXPECT_EQ(composite->getEditGraphic(), graphics[2]);

    GS_MenuItem ownFromEditMenu{"", 0, GS_MenuItemId::of(1, 5), nullptr, nullptr};
    bool handled = false;
    captureLog([&] { handled = composite->handleMenuCommand(nullptr, 0x7fffffff, 1, &ownFromEditMenu); });
    EXPECT_TRUE(handled) << "its own items are ignored on the edit menu";
}

// A graphic larger than the view is shrunk to fit, keeping its aspect, and centred on whole
// pixels; a smaller one keeps its size.
TEST_F(CompositeViewTest, TheGraphicIsFittedAndCentred)
{
    struct Case {
        const char* why;
        float w, h;
        GS_Rect drawn;
    } cases[] = {
        {"smaller: as it is, centred", 64, 32, {42, 68, 64, 32}},
        {"too wide", 400, 200, {10, 52, 128, 64}},
        {"too high", 100, 512, {62, 20, 25, 128}},
        {"too large both ways: the height decides last", 300, 600, {42, 20, 64, 128}},
        {"a fraction rounds to whole pixels", 333, 100, {10, 65, 128, 38}},
    };
    auto context = gs::test::makeContext(300, 300);
    for (const Case& c : cases) {
        auto* g = new gs::test::RecordingGraphic(viewMan.get(), c.w, c.h);
        captureLog([&] { viewMan->addGraphic(g); });
        show(g);
        send(GS_CompositeView::kValue, 0.75f);
        captureLog([&] { composite->draw(context.get()); });
        ASSERT_EQ(g->drawn.size(), 1u) << c.why;
        const GS_Rect r = g->drawn[0].first;
        EXPECT_EQ((std::vector<float>{r.x, r.y, r.width, r.height}),
                  (std::vector<float>{c.drawn.x, c.drawn.y, c.drawn.width, c.drawn.height}))
            << c.why;
        EXPECT_EQ(g->drawn[0].second, 0.75f);
    }
}

// The background is the listener's grey; drawing allocates nothing.
TEST_F(CompositeViewTest, DrawsItsGreyWithoutAllocating)
{
    send(GS_CompositeView::kBackground, 1.0f);
    auto context = gs::test::makeContext(200, 200);
    captureLog([&] { composite->draw(context.get()); });
    EXPECT_PIXEL(*context, 12, 22, 255, 255, 255, 255);
    EXPECT_PIXEL(*context, 5, 22, 0, 0, 0, 0);
    auto* plain = new gs::test::PlainGraphic(viewMan.get(), 0);  // 256 × 256, drawing nothing
    captureLog([&] { viewMan->addGraphic(plain); });
    show(plain);
    gs::test::allocationCount.store(0);
    gs::test::countingAllocations.store(true);
    composite->draw(context.get());
    gs::test::countingAllocations.store(false);
    EXPECT_EQ(gs::test::allocationCount.load(), 0);
}

}  // namespace
