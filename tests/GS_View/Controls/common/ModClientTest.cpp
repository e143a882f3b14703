// The modulation client of knobs and sliders: where its spot catches the mouse, which controls
// message kShowDepth makes show a depth, the colours the depth is drawn in, the lock mark, and the
// "remove modulation" entries of the context menu over the matrix routes that end at the
// control's parameter.
#include "GS_View/GS_ModMatrix.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/Controls/text/GS_View_ModAssigner.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestModAssigner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::kAllLayers;

// A knob that keeps the arguments of every drawModulation call.
class RecordingKnob : public GS_View_Knob {
public:
    using GS_View_Knob::GS_View_Knob;
    void drawModulation(GS_Context* context, std::int32_t reserved, GS_Colour* colour, GS_Colour* highlight,
                        float depth) override
    {
        calls.push_back({reserved, colour, highlight, depth});
        GS_View_Knob::drawModulation(context, reserved, colour, highlight, depth);
    }
    struct Call {
        std::int32_t reserved;
        GS_Colour* colour;
        GS_Colour* highlight;
        float depth;
    };
    std::vector<Call> calls;
};

// Parameters 0..12 of "FDN" are modulation targets; MM1 carries source 5 ("LFO 3") to 12 in
// its slot 1, MM3 source 3 ("LFO 1") to 12 in its slot 2.
class ModClientTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        for (std::int32_t p = 0; p <= 12; ++p) {
            const std::string id = "T" + std::to_string(p);
            view->addParameter(module, id.c_str(), id.c_str(), 1, 0, 100, 50, 0x8);
        }
        view->addMatrixModule("MM1", 5, 0, {12, -1});
        view->addMatrixModule("MM3", 3, 0, {-1, 12});
        start();
        depth = view->findParameter("MM1", "Depth1")->ParamID;
        view->setValue(depth, 10);
        view->setModulators({"none", "Env 1", "Env 2", "LFO 1", "LFO 2", "LFO 3"});
        assigner = new gs::test::TestModAssigner(viewMan.get());
        viewMan->setupRoot->addChildControl(assigner, kAllLayers, false);
    }
    GS_View_Knob* knob(GS_Rect rect, std::int32_t bound) { return place<GS_View_Knob>("Knob", rect, bound); }
    RecordingKnob* recordingKnob(GS_Rect rect, std::int32_t bound)
    {
        auto* k = new RecordingKnob(viewMan.get(), rect);
        captureLog([&] {
            viewMan->setupRoot->addChildControl(k, kAllLayers, false);
            k->setVisible(true, kAllLayers, false);
            k->setEditMode(false);
            k->connectParameterPort(0, &view->record(bound));
        });
        return k;
    }
    GS_parameter* depthRecord() { return &view->record(depth); }

    std::int32_t depth = -1;
    gs::test::TestModAssigner* assigner = nullptr;
};

TEST_F(ModClientTest, TheSpotCatchesPointsByWholePixelDistances)
{
    GS_View_Knob* k = knob({100, 50, 48, 48}, 12);
    captureLog([&] { assigner->show(12, depthRecord()); });
    // Centre (143.2, 54.8), hit radius 10: offsets are truncated, and the square must stay
    // below 100.
    const struct {
        float x, y;
        bool hit;
    } cases[] = {
        {153, 55, true},       // dx 9.8 truncates to 9
        {153.5f, 55, false},   // dx 10.3 truncates to 10: 100 is not below 100
        {143.2f, 54.8f, true}, // the centre
        {133.3f, 55, true},    // dx -9.9 truncates to -9
        {143.2f, 44.9f, true}, // dy -9.9
        {143.2f, 44.8f, false},
        {150.3f, 61.9f, true},  // 7.1 and 7.1 truncate to 7 and 7: 98
        {151.3f, 62.9f, false}, // 8 and 8: 128
    };
    for (const auto& c : cases) EXPECT_EQ(k->isOnSpot({c.x, c.y}), c.hit) << c.x << ", " << c.y;

    // Drawn radius 3.84 in the assigner's colour.
    assigner->setColour(viewMan->findColour("red"), GS_View_ModAssigner::kModColour);
    gs::test::SoftwareContext& surface = viewMan->surface();
    gs::test::fillAll(surface, {0, 0, 0, 255});
    k->MC_drawMatrixSpot(&surface);
    EXPECT_PIXEL(surface, 143, 54, 255, 0, 0, 255);
    EXPECT_PIXEL(surface, 148, 54, 0, 0, 0, 255);
}

TEST_F(ModClientTest, InEditModeTheSpotCatchesNothingButIsStillDrawn)
{
    GS_View_Knob* k = knob({100, 50, 48, 48}, 12);
    captureLog([&] { assigner->show(12, depthRecord()); });
    vec2 onSpot{150, 48};  // on the spot, outside the knob's bounds
    EXPECT_EQ(k->getControlInPoint(&onSpot, false, nullptr), k);
    k->setEditMode(true);
    vec2 again = onSpot;
    EXPECT_NE(k->getControlInPoint(&again, false, nullptr), k);
    assigner->setColour(viewMan->findColour("red"), GS_View_ModAssigner::kModColour);
    gs::test::SoftwareContext& surface = viewMan->surface();
    gs::test::fillAll(surface, {0, 0, 0, 255});
    k->MC_drawMatrixSpot(&surface);
    EXPECT_PIXEL(surface, 143, 54, 255, 0, 0, 255);
}

TEST_F(ModClientTest, MessageTwentyNineReachesOnlyTheControlsOfItsParameter)
{
    GS_View_Knob* a = knob({0, 0, 40, 40}, 12);
    GS_View_Knob* b = knob({50, 0, 40, 40}, 12);
    GS_View_Knob* other = knob({100, 0, 40, 40}, 11);
    const std::string log = captureLog([&] { assigner->show(12, depthRecord()); });
    EXPECT_TRUE(contains(log, std::string("Knob ") + a->getName() + " will now show MM1 Depth1"));
    EXPECT_TRUE(contains(log, std::string("Knob ") + b->getName() + " will now show MM1 Depth1"));
    EXPECT_FALSE(contains(log, other->getName()));
    EXPECT_EQ(a->getShownDepth(), depthRecord());
    EXPECT_EQ(other->getShownDepth(), nullptr);
    EXPECT_EQ(assigner->getNumClients(), 2);

    // A depth for another parameter leaves a showing control as it is.
    GS_parameter* otherDepth = view->findParameter("MM3", "Depth2");
    captureLog([&] { assigner->show(11, otherDepth); });
    EXPECT_EQ(a->getShownDepth(), depthRecord());
    EXPECT_EQ(other->getShownDepth(), otherDepth);

    const std::string stopped = captureLog([&] { assigner->hideAll(); });
    EXPECT_TRUE(contains(stopped, std::string("Knob ") + a->getName() + " will not show MM1 Depth1 anymore"));
    EXPECT_EQ(a->getShownDepth(), nullptr);
    EXPECT_EQ(other->getShownDepth(), nullptr);
    EXPECT_EQ(assigner->getNumClients(), 0);
}

// The 101st client shows the depth but the assigner has no room for it; holding no pointer to
// the assigner, it outlives it safely.
TEST_F(ModClientTest, TheHundredAndFirstClientShowsButIsNotRegistered)
{
    std::vector<GS_View_Knob*> knobs;
    for (int i = 0; i < 101; ++i)
        knobs.push_back(knob({static_cast<float>(i % 10) * 20, static_cast<float>(i / 10) * 20, 16, 16}, 12));
    // An assigner outside the tree, which the test may delete on its own.
    auto* loose = new gs::test::TestModAssigner(viewMan.get());
    const std::string log = captureLog([&] {
        for (GS_View_Knob* k : knobs) k->receiveMessage(loose, GS_Message::kShowDepth, 12, depthRecord());
    });
    EXPECT_EQ(loose->getNumClients(), GS_View_ModAssigner::kMaxClients);
    EXPECT_TRUE(contains(log, "no room for client"));
    for (GS_View_Knob* k : knobs) EXPECT_EQ(k->getShownDepth(), depthRecord());
    EXPECT_EQ(knobs.back()->getAssigner(), nullptr);
    EXPECT_EQ(knobs.front()->getAssigner(), loose);
    captureLog([&] { delete loose; });
    for (GS_View_Knob* k : knobs) EXPECT_EQ(k->getAssigner(), nullptr);
    // The last one still shows its depth, without an assigner's colours.
    EXPECT_EQ(knobs.back()->getShownDepth(), depthRecord());
}

// The colours a shown depth is drawn in: the assigner's slots, else the view manager's
// "ModMatrixBeamOver", else "orange" and "white".
TEST_F(ModClientTest, TheDepthIsDrawnInTheAssignersColours)
{
    GS_Colour* red = viewMan->findColour("red");
    GS_Colour* blue = viewMan->findColour("blue");
    GS_Colour* orange = viewMan->findColour("orange");
    GS_Colour* white = viewMan->findColour("white");
    ASSERT_TRUE(red && blue && orange && white);
    // Named "ModMatrixBeamOver" only in the cases that want it; the chain owns it.
    auto* beamOver = new GS_Colour(viewMan.get(), "beam colour aside", 0x00FF00FFu);
    viewMan->addColour(beamOver);
    struct Case {
        const char* why;
        bool withAssigner;
        GS_Colour* modColour;
        GS_Colour* beamHighlight;
        bool withBeamOver;
        GS_Colour* colour;
        GS_Colour* highlight;
    };
    const Case cases[] = {
        {"both slots", true, red, blue, false, red, blue},
        {"no highlight slot: the colour slot", true, red, nullptr, false, red, red},
        {"no slots, no named colour", true, nullptr, nullptr, false, orange, white},
        {"no slots: the named colour for both", true, nullptr, nullptr, true, beamOver, beamOver},
        {"highlight slot only", true, nullptr, blue, false, orange, blue},
        {"no assigner: the base colour for both", false, nullptr, nullptr, false, orange, orange},
        {"no assigner, named colour", false, nullptr, nullptr, true, beamOver, beamOver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        beamOver->setName(c.withBeamOver ? "ModMatrixBeamOver" : "beam colour aside");
        assigner->setColour(c.modColour, GS_View_ModAssigner::kModColour);
        assigner->setColour(c.beamHighlight, GS_View_ModAssigner::kBeamHighlightColour);
        RecordingKnob* k = recordingKnob({100, 50, 48, 48}, 12);
        if (c.withAssigner)
            captureLog([&] { assigner->show(12, depthRecord()); });
        else
            captureLog([&] { k->receiveMessage(nullptr, GS_Message::kShowDepth, 12, depthRecord()); });
        ASSERT_EQ(k->getShownDepth(), depthRecord());
        EXPECT_EQ(k->getAssigner(), c.withAssigner ? assigner : nullptr);
        k->postDraw(&viewMan->surface());
        ASSERT_EQ(k->calls.size(), 1u);
        EXPECT_EQ(k->calls[0].reserved, 0);
        EXPECT_EQ(k->calls[0].colour, c.colour);
        EXPECT_EQ(k->calls[0].highlight, c.highlight);
        EXPECT_FLOAT_EQ(k->calls[0].depth, 10);
        captureLog([&] { assigner->hideAll(); });
        captureLog([&] {
            k->detach();
            delete k;
        });
    }
}

// The lock mark is drawn over a locked control whether or not it shows a depth.
TEST_F(ModClientTest, ALockedControlShowsItsLockInEveryCase)
{
    view->record(12).flags |= GS_ParamFlags::locked;
    auto* lock = new gs::test::RecordingGraphic(viewMan.get(), 10, 10);
    lock->setName("Lock");
    viewMan->addGraphic(lock);
    GS_View_Knob* k = knob({100, 50, 48, 48}, 12);
    k->postDraw(&viewMan->surface());
    EXPECT_EQ(lock->drawn.size(), 1u) << "no depth shown";
    captureLog([&] { assigner->show(12, depthRecord()); });
    k->postDraw(&viewMan->surface());
    EXPECT_EQ(lock->drawn.size(), 2u) << "a depth shown";
}

TEST_F(ModClientTest, TheContextMenuListsTheRoutesToRemove)
{
    GS_View_Knob* k = knob({100, 50, 48, 48}, 12);
    GS_View_Knob* plain = knob({200, 50, 48, 48}, 10);

    std::optional<GS_Menu::Menu> none = plain->MC_createMenu(&view->record(10));
    EXPECT_FALSE(none.has_value());
    EXPECT_FALSE(k->MC_createMenu(nullptr).has_value());

    std::optional<GS_Menu::Menu> menu = k->MC_createMenu(&view->record(12));
    ASSERT_TRUE(menu.has_value());
    ASSERT_EQ(menu->items.size(), 1u);
    auto* removal = dynamic_cast<GS_Menu::Menu*>(menu->items[0].get());
    ASSERT_NE(removal, nullptr);
    EXPECT_EQ(removal->title, "remove modulation");
    std::vector<std::string> titles;
    for (const auto& item : removal->items) titles.push_back(item->title);
    EXPECT_EQ(titles, (std::vector<std::string>{"LFO 3 (MM1:1)", "LFO 1 (MM3:2)"}));

    // Through the context menu: choosing the entry clears slot 2 of MM3 and nothing else.
    view->setValue(view->findParameter("MM3", "Depth2")->ParamID, 40);
    viewMan->chooser = gs::test::HeadlessViewMan::choose("LFO 1 (MM3:2)");
    press(124, 74, GS_Modifiers::kControl);
    release(124, 74);
    bool listed = false;
    for (const gs::test::MenuEntry& e : viewMan->lastMenu) listed = listed || e.title == "remove modulation";
    EXPECT_TRUE(listed);
    EXPECT_EQ(value(view->findParameter("MM3", "Dest2")->ParamID), -1);
    EXPECT_EQ(value(view->findParameter("MM3", "Depth2")->ParamID), 0);
    EXPECT_EQ(value(view->findParameter("MM1", "Dest1")->ParamID), 12);
    EXPECT_EQ(value(view->findParameter("MM1", "Depth1")->ParamID), 10);

    // A parameter no slot targets: the context menu has no such entry.
    viewMan->chooser = nullptr;
    press(224, 74, GS_Modifiers::kControl);
    release(224, 74);
    for (const gs::test::MenuEntry& e : viewMan->lastMenu) EXPECT_NE(e.title, "remove modulation");
}

}  // namespace
