// The colour view, the editor's colour and gradient editor: as an inspector cell (slot colours
// in, chosen colours back), free-standing with linked component ports, and as the main editor
// laying out the slider panel; its menu commands, the wheel through the list, the packed
// display text, its script records and its swatch.

#include "GS_View/Controls/editor/GS_View_ColourView.h"
#include "GS_View/Controls/editor/GS_View_EditMenus.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Slider.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

using gs::test::captureLog;
using gs::test::contains;

// The editor's colour panel as a script gives it: the main editor (64 wide) in its pane with
// the prototype field of the first row, and an inspector cell.
const std::string kColourPanelScript =
    "CONTROL type='Pane' name='*i*ColourPanel' bounds='500.00 20.00 300.00 200.00' parent='root' layerMask='ffffffff'\n"
    "CONTROL type='ColourView' name='*i*MainColour' bounds='512.00 56.00 64.00 64.00' parent='*i*ColourPanel' "
    "layerMask='ffffffff'\n"
    "PROPERTY control='*i*MainColour' name='MainEditor' id='0' value='YES'\n"
    "CONTROL type='EditMenus' name='*i*ColSlider_1_1' bounds='590.00 56.00 120.00 16.00' parent='*i*ColourPanel' "
    "layerMask='ffffffff'\n"
    "CONTROL type='ColourView' name='*i*Ctrl_Co1' bounds='20.00 400.00 30.00 30.00' parent='root' layerMask='ffffffff'\n"
    "CONTROL type='Label' name='Co1Name' bounds='20.00 432.00 30.00 12.00' parent='*i*Ctrl_Co1' layerMask='ffffffff'\n"
    "CONTROL type='ColourView' name='*i*Ctrl_Co2' bounds='60.00 400.00 30.00 30.00' parent='root' layerMask='ffffffff'\n"
    "CONTROL type='ColourView' name='Loose' bounds='100.00 400.00 30.00 30.00' parent='root' layerMask='ffffffff'\n";

class ColourViewTest : public gs::test::PaneFixture<gs::test::MenuPickingViewMan> {
protected:
    void SetUp() override
    {
        start();
        load(kColourPanelScript);
        main = find<GS_View_ColourView>("*i*MainColour");
        cell = find<GS_View_ColourView>("*i*Ctrl_Co1");
        loose = find<GS_View_ColourView>("Loose");
        ASSERT_NE(main, nullptr);
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(loose, nullptr);
    }
    GS_Colour* addColour(const char* name, std::uint32_t packed)
    {
        auto* colour = new GS_Colour(viewMan.get(), name, packed);
        captureLog([&] { viewMan->addColour(colour); });
        return colour;
    }
    // Opens `view`'s menu with a right press and chooses `title`; answers the log.
    std::string choose(GS_View_ColourView* view, const std::string& title)
    {
        viewMan->pick = title;
        vec2 at = centreOf(view);
        return captureLog([&] { view->mouseDown(&at, GS_Modifiers::kControl); });
    }
    bool menuHas(const std::string& title) const
    {
        for (const auto& e : viewMan->table)
            if (e.title == title) return true;
        return false;
    }
    GS_View_EditMenus* slider(int row, int k)
    {
        return find<GS_View_EditMenus>(("*i*ColSlider_" + std::to_string(row) + "_" + std::to_string(k)).c_str());
    }
    void showOnMain(GS_Colour* colour)
    {
        captureLog([&] { main->receiveMessage(cell, GS_Message::kSelectColour, -1, colour); });
    }

    GS_View_ColourView* main = nullptr;
    GS_View_ColourView* cell = nullptr;
    GS_View_ColourView* loose = nullptr;
};

// The inspector sends a control's slot colours to "*i*Ctrl_Co1"...; choosing another colour
// in the cell's menu assigns it to the slot (message kColourChosen); the cell past the slots is cleared
// and parked on layer mask 4.
TEST_F(ColourViewTest, InspectorCellsShowAndChooseSlotColours)
{
    GS_Colour* first = addColour("First", 0x102030FFu);
    GS_Colour* second = addColour("Second", 0x405060FFu);
    GS_Rect r{300, 300, 40, 40};
    GS_ViewControl* palette = nullptr;
    captureLog([&] {
        palette = viewMan->createControl("GraphicControl", &r);
        viewMan->getRootControl()->addChildControl(palette, 0xFFFFFFFFu, false);
    });
    ASSERT_EQ(palette->getNumColours(), 1);
    palette->setColour(first, 0);
    auto* lastCell = find<GS_View_ColourView>("*i*Ctrl_Co2");
    captureLog([&] { lastCell->receiveMessage(nullptr, GS_Message::kSelectColour, 1, second); });
    ASSERT_EQ(lastCell->getEditColour(), second);

    const std::string logged = captureLog([&] { palette->updateInspector(); });
    EXPECT_EQ(cell->getEditColour(), first);
    EXPECT_EQ(cell->getSelectClient(), palette);
    EXPECT_EQ(cell->getSelectClientIndex(), 0);
    EXPECT_TRUE(contains(logged, "*i*Ctrl_Co1 GS_Message_ColourViewSelectColour for " + std::string(palette->getName()) +
                                     " colour 0"))
        << logged;
    EXPECT_STREQ(cell->getLabelText(), "First");
    EXPECT_EQ(lastCell->getEditColour(), nullptr) << "slot 1 does not exist: index 1 without colour clears";
    EXPECT_EQ(lastCell->getLayerMask(), 4u);

    choose(cell, "Second");
    EXPECT_EQ(cell->getEditColour(), second);
    EXPECT_EQ(palette->getColour(0), second) << "message kColourChosen set the slot";
}

// Message kSelectColour with -1 is a broadcast: an unlinked view that is not the main editor ignores it;
// the main editor shows it unless, with "Red" linked, the colour comes from an included script.
TEST_F(ColourViewTest, BroadcastsReachOnlyLinkedViewsAndTheMainEditor)
{
    GS_Colour* kept = addColour("Kept", 0x11223344u);
    GS_Colour* sent = addColour("Sent", 0x55667788u);
    captureLog([&] { loose->receiveMessage(nullptr, GS_Message::kSelectColour, 0, kept); });
    ASSERT_EQ(loose->getEditColour(), kept);
    captureLog([&] { loose->receiveMessage(nullptr, GS_Message::kSelectColour, -1, sent); });
    EXPECT_EQ(loose->getEditColour(), kept);

    showOnMain(sent);
    EXPECT_EQ(main->getEditColour(), sent);

    GS_Rect r{300, 300, 24, 100};
    GS_ViewControl* redSlider = nullptr;
    captureLog([&] {
        redSlider = viewMan->createControl("Slider", &r);
        viewMan->getRootControl()->addChildControl(redSlider, 0xFFFFFFFFu, false);
    });
    main->setListener(GS_View_ColourView::kRed, redSlider->getPortInstance(0));
    captureLog([&] { sent->setScriptOwnership(true, true, false); });
    ASSERT_FALSE(sent->isWrittenToScript());
    showOnMain(kept);
    showOnMain(sent);
    EXPECT_EQ(main->getEditColour(), kept) << "an included colour is not taken over";
    EXPECT_EQ(dynamic_cast<GS_View_Slider*>(redSlider)->getPosition(), kept->getRed()) << "the linked port shows red";
}

// A plain click on an unlinked view toggles HSV mode and, with a colour, broadcasts it; the
// click is not taken. On the main editor the toggle re-attaches the first three sliders of
// every row to hue, saturation and value and back.
TEST_F(ColourViewTest, PlainClickTogglesHsv)
{
    GS_Colour* colour = addColour("Plain", 0xFF8000FFu);
    captureLog([&] { loose->receiveMessage(nullptr, GS_Message::kSelectColour, 0, colour); });
    vec2 at = centreOf(loose);
    bool taken = true;
    captureLog([&] { taken = loose->mouseDown(&at, 0); });
    EXPECT_FALSE(taken);
    EXPECT_TRUE(loose->isHsvMode());
    EXPECT_EQ(main->getEditColour(), colour) << "the broadcast reached the main editor";
    EXPECT_NEAR(colour->hue, 30.0f, 0.5f) << "HSV refreshed";

    at = centreOf(main);
    captureLog([&] { main->mouseDown(&at, 0); });
    ASSERT_TRUE(main->isHsvMode());
    const std::int32_t hsv[] = {5, 6, 7, 3, 4};
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(slider(1, k)->getComponent(), hsv[k - 1]) << k;
    captureLog([&] { main->mouseDown(&at, 0); });
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(slider(1, k)->getComponent(), k - 1) << k;
}

// The slider panel: a plain colour gives one row and a pane of W + 48; a gradient of two
// stops three rows cloned from the prototype, a view of 3 × W; back to a plain colour, rows 2
// and 3 are detached and parked on layer mask 4.
TEST_F(ColourViewTest, TheMainEditorLaysOutOneSliderRowPerStop)
{
    GS_Colour* plain = addColour("Plain", 0x336699FFu);
    showOnMain(plain);
    auto* panel = find("*i*ColourPanel");
    EXPECT_EQ(panel->getBounds()->width, 64 + 156);
    EXPECT_EQ(panel->getBounds()->height, 64 + 48);
    EXPECT_EQ(main->getBounds()->height, 64);
    for (int k = 1; k <= 5; ++k) {
        ASSERT_NE(slider(1, k), nullptr) << k;
        EXPECT_EQ(slider(1, k)->getReferenceControl(), main);
        EXPECT_EQ(slider(1, k)->getComponent(), k - 1);
        EXPECT_EQ(slider(1, k)->getLayerMask(), 1u);
    }
    EXPECT_EQ(slider(2, 1), nullptr);

    choose(main, "create new Gradient");
    choose(main, "add Gradient Element");
    GS_Colour* gradient = main->getEditColour();
    ASSERT_EQ(gradient->getNumStops(), 3);
    EXPECT_EQ(main->getBounds()->height, 3 * 64);
    EXPECT_EQ(panel->getBounds()->height, 3 * 64 + 48);
    const float prototypeY = slider(1, 1)->getBounds()->y;
    for (int row = 1; row <= 3; ++row)
        for (int k = 1; k <= 5; ++k) {
            GS_View_EditMenus* field = slider(row, k);
            ASSERT_NE(field, nullptr) << row << "," << k;
            EXPECT_EQ(field->getReferencePointer(), gradient->getStop(row - 1));
            EXPECT_EQ(field->getBounds()->y, prototypeY + static_cast<float>((k - 1) * 18 + (row - 1) * 64)) << row << k;
        }

    showOnMain(plain);
    for (int row = 2; row <= 3; ++row)
        for (int k = 1; k <= 5; ++k) {
            EXPECT_EQ(slider(row, k)->getLayerMask(), 4u);
            EXPECT_EQ(slider(row, k)->getReferencePointer(), nullptr);
        }
    EXPECT_EQ(slider(1, 1)->getReferencePointer(), plain);
}

// The control menu: new colours and gradients, stops, duplicates, renaming, and the list of
// the script's colours (not stops, not included ones).
TEST_F(ColourViewTest, MenuCommandsMakeColoursAndGradients)
{
    choose(loose, "nothing");
    EXPECT_TRUE(menuHas("create new Colour"));
    EXPECT_TRUE(menuHas("create new Gradient"));
    EXPECT_FALSE(menuHas("add Gradient Element"));

    choose(loose, "create new Colour");
    GS_Colour* made = loose->getEditColour();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getRGBA32(), 0x000000FFu);
    EXPECT_EQ(viewMan->findColour(made->getName()), made);

    std::string logged = choose(loose, "create new Gradient");
    GS_Colour* gradient = loose->getEditColour();
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(std::string(gradient->getName()).rfind("Gradient ", 0), 0u) << gradient->getName();
    EXPECT_EQ(gradient->getRGBA32(), 0xFFFFFFFFu);
    ASSERT_EQ(gradient->getNumStops(), 2);
    EXPECT_EQ(gradient->getStop(1)->getRGBA32(), 0x000000FFu);
    EXPECT_EQ(gradient->getStop(1)->getLocation(), 1.0f);
    EXPECT_TRUE(gradient->getStop(1)->isElement());

    logged = choose(loose, "add Gradient Element");
    ASSERT_EQ(gradient->getNumStops(), 3);
    EXPECT_EQ(gradient->getStop(2)->getLocation(), 1.0f) << "appended even with a stop at 1.0";
    EXPECT_TRUE(contains(logged, "adding colour ")) << logged;

    choose(loose, "nothing");
    EXPECT_TRUE(menuHas("Duplicate " + std::string(gradient->getName())));
    EXPECT_TRUE(menuHas("add Gradient Element"));
    EXPECT_TRUE(menuHas(made->getName())) << "the colours of the script are offered";
    EXPECT_FALSE(menuHas(gradient->getStop(1)->getName())) << "stops are not";

    const std::string original = gradient->getName();
    logged = choose(loose, "Duplicate " + original);
    GS_Colour* copy = loose->getEditColour();
    EXPECT_EQ(std::string(copy->getName()), "Copy of " + original);
    EXPECT_EQ(copy->getNumStops(), 3);
    EXPECT_NE(copy->getStop(1), gradient->getStop(1));
    EXPECT_TRUE(contains(logged, "DUPLICATED COLOUR")) << logged;

    choose(loose, "Rename " + std::string(copy->getName()));
    EXPECT_EQ(viewMan->getTextInputTarget(), loose);
    EXPECT_EQ(viewMan->getTextInputOpenCount(), 1);
}

// The wheel: forward from the last colour wraps to the first, back from the first stays there;
// an amount of 0 republishes.
TEST_F(ColourViewTest, TheWheelStepsThroughTheList)
{
    addColour("Early", 0xFF0000FFu);
    GS_Colour* last = addColour("Last", 0x00FF00FFu);
    GS_Colour* first = viewMan->findColour(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first, last);
    captureLog([&] { loose->receiveMessage(nullptr, GS_Message::kSelectColour, 0, last); });
    captureLog([&] { loose->mouseWheel(1, 0); });
    EXPECT_EQ(loose->getEditColour(), first);
    captureLog([&] { loose->mouseWheel(-1, 0); });
    EXPECT_EQ(loose->getEditColour(), first);
    captureLog([&] { loose->mouseWheel(1, 0); });
    EXPECT_EQ(loose->getEditColour(), dynamic_cast<GS_Colour*>(first->nextSibling));
    captureLog([&] { loose->mouseWheel(0, 0); });
    EXPECT_EQ(loose->getEditColour(), dynamic_cast<GS_Colour*>(first->nextSibling));
}

// Component changes through the listeners are stored as given, the display record shows the
// packed value with each component clamped (not a number as 0), and the change line is logged
// once per colour.
TEST_F(ColourViewTest, ListenerChangesArePackedClampedForDisplay)
{
    GS_Colour* colour = addColour("Edited", 0x000000FFu);
    captureLog([&] { loose->receiveMessage(nullptr, GS_Message::kSelectColour, 0, colour); });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* why;
        float r, g, b, a;
        const char* text;
    } cases[] = {
        {"opaque white", 1, 1, 1, 1, "RGBA: FFFFFFFF"},
        {"above 1 is FF, not an overflow", 2.5f, 0, 0, 1, "RGBA: FF0000FF"},
        {"below 0 is 0", -1, 0.5f, 0, 1, "RGBA: 7F00FF"},
        {"not a number is 0", nan, 0, 1, 1, "RGBA: FFFF"},
    };
    std::string logged;
    for (const Case& c : cases) {
        logged += captureLog([&] {
            const float v[] = {c.r, c.g, c.b, c.a};
            for (int j = 0; j < 4; ++j) loose->listenerValueChanged(j, &v[j]);
        });
        EXPECT_STREQ(viewMan->getDisplayInfo(1)->text, c.text) << c.why;
        EXPECT_STREQ(viewMan->getDisplayInfo(1)->name, "Edited");
    }
    std::size_t lines = 0;
    for (std::size_t at = logged.find("changing ColourProperty of Edited"); at != std::string::npos;
         at = logged.find("changing ColourProperty of Edited", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << logged;
    const float two = 2.0f;
    captureLog([&] { loose->listenerValueChanged(0, &two); });
    EXPECT_EQ(colour->getRed(), 2.0f);
}

// Script records: "editColour" and "MainEditor" round-trip; an unknown colour leaves none.
TEST_F(ColourViewTest, ScriptRecordsRoundTrip)
{
    GS_Colour* colour = addColour("Saved", 0x12345678u);
    captureLog([&] { loose->setProperty("editColour", 0, "Saved"); });
    EXPECT_EQ(loose->getEditColour(), colour);
    const std::string text = gs::test::written(loose);
    EXPECT_TRUE(contains(text, "\nPROPERTY control='Loose' name='editColour' id='0' value='Saved'")) << text;
    EXPECT_FALSE(contains(text, "MainEditor"));
    EXPECT_TRUE(contains(gs::test::written(main), "\nPROPERTY control='*i*MainColour' name='MainEditor' id='0' value='YES'"));
    captureLog([&] { loose->setProperty("editColour", 0, "Nowhere"); });
    EXPECT_EQ(loose->getEditColour(), nullptr);
    EXPECT_FALSE(contains(gs::test::written(loose), "editColour"));
}

// The swatch: a checkerboard in the inset rectangle, the colour over it; drawing allocates
// nothing.
TEST_F(ColourViewTest, TheSwatchShowsTheColourOverACheckerboard)
{
    auto context = gs::test::makeContext(200, 460);
    captureLog([&] { loose->draw(context.get()); });
    EXPECT_PIXEL(*context, 105, 405, 255, 255, 255, 255);
    EXPECT_PIXEL(*context, 124, 405, 0, 0, 0, 255);
    EXPECT_PIXEL(*context, 124, 424, 255, 255, 255, 255);
    EXPECT_PIXEL(*context, 100, 400, 0, 0, 0, 0);  // the inset leaves the edge

    GS_Colour* half = addColour("Half", 0xFF000080u);
    captureLog([&] { loose->receiveMessage(nullptr, GS_Message::kSelectColour, 0, half); });
    captureLog([&] { loose->draw(context.get()); });
    const gs::test::Pixel over = gs::test::probe(*context, 124, 405);
    EXPECT_NEAR(over[0], 128, 1) << "half red over the black square";
    EXPECT_EQ(over[1], 0);
    EXPECT_EQ(over[3], 255);

    gs::test::allocationCount.store(0);
    gs::test::countingAllocations.store(true);
    loose->draw(context.get());
    gs::test::countingAllocations.store(false);
    EXPECT_EQ(gs::test::allocationCount.load(), 0);
}

// The control that sent a slot colour is let go of when it is destroyed; a colour chosen
// afterwards reaches no one.
TEST_F(ColourViewTest, TheSelectClientIsForgottenWhenItGoes)
{
    GS_Colour* shown = addColour("Shown", 0x102030FFu);
    addColour("Other", 0x405060FFu);
    GS_Rect r{300, 300, 40, 40};
    GS_ViewControl* sender = nullptr;
    captureLog([&] {
        sender = viewMan->createControl("GraphicControl", &r);
        viewMan->getRootControl()->addChildControl(sender, 0xFFFFFFFFu, false);
    });
    captureLog([&] { cell->receiveMessage(sender, GS_Message::kSelectColour, 0, shown); });
    ASSERT_EQ(cell->getSelectClient(), sender);
    captureLog([&] {
        sender->detach();
        delete sender;
    });
    EXPECT_EQ(cell->getSelectClient(), nullptr);
    choose(cell, "Other");
    EXPECT_STREQ(cell->getEditColour()->getName(), "Other");
}

}  // namespace
