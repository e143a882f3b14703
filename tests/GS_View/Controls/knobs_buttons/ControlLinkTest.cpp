// The control link: one gesture moving two knobs (together, or mirrored for the first), the
// wheel, presses on a linked knob's modulation spot, what it forwards to other controls, its
// context menu over both parameters and the lock, the active graphic's three ticks, choosing
// the linked controls in the edit menu, its records in GUI Scripts, and a link whose controls
// are missing or deleted.
#include "GS_View/Controls/knobs_buttons/GS_View_ControlLink.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestModAssigner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::MenuEntry;
using gs::test::kAllLayers;
using GS_Modifiers::kCommand;
using GS_Modifiers::kControl;

// A graphic that counts how often it is drawn.
struct CountingGraphic : gs::test::PlainGraphic {
    using PlainGraphic::PlainGraphic;
    void drawSimple(GS_Context*, const GS_Rect&, float) override { ++drawn; }
    std::int32_t drawn = 0;
};

// A plain control that records what reaches it.
class LinkProbe : public GS_ViewControl {
public:
    LinkProbe(GS_ViewMan* viewMan, const GS_Rect& bounds) : GS_ViewControl(viewMan, bounds)
    {
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Probe"; }
    bool mouseDown(vec2* where, std::uint32_t modifiers) override
    {
        events.push_back(describe("down", *where) + (modifiers != 0 ? "+" + std::to_string(modifiers) : ""));
        return takesPress;
    }
    void mouseDrag(vec2* where, std::uint32_t) override { events.push_back(describe("drag", *where)); }
    void mouseUp(vec2* where, std::uint32_t) override { events.push_back(describe("up", *where)); }
    void mouseDoubleClick(vec2* where, std::uint32_t) override { events.push_back(describe("double", *where)); }
    void mouseWheel(std::int32_t steps, std::uint32_t) override { events.push_back("wheel " + std::to_string(steps)); }
    bool mouseEnter(vec2*) override
    {
        events.push_back("enter");
        return false;
    }
    void mouseExit() override { events.push_back("exit"); }
    void drawMidiLearnState(GS_Context*) override { events.push_back("learn state"); }

    static std::string describe(const char* what, const vec2& p)
    {
        return std::string(what) + " " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    std::vector<std::string> events;
    bool takesPress = true;
};

class ControlLinkTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        fb = parameter("FB", "Feedback");
        wet = parameter("Wet", "Wet");
    }

    std::int32_t parameter(const char* shortName, const char* longName)
    {
        const std::int32_t p = view->addParameter(module, shortName, longName, 1, 0, 100, 50);
        view->record(p).defaultValue = 50;
        view->setValue(p, 50);
        return p;
    }

    // The FB knob at (100, 100) and the Wet knob at (160, 100), 40 × 40 each, and a link laid
    // over both with `properties`; linked control 1 is the FB knob unless `swapped`.
    GS_View_ControlLink* linkOverKnobs(const std::vector<std::pair<const char*, const char*>>& properties = {},
                                       bool swapped = false)
    {
        fbKnob = place<GS_View_Knob>("Knob", {100, 100, 40, 40}, fb);
        wetKnob = place<GS_View_Knob>("Knob", {160, 100, 40, 40}, wet);
        auto props = properties;
        // Control names live as long as their controls.
        props.emplace_back("linkedControl1", (swapped ? wetKnob : fbKnob)->getName());
        props.emplace_back("linkedControl2", (swapped ? fbKnob : wetKnob)->getName());
        return place<GS_View_ControlLink>("ControlLink", {100, 100, 100, 40}, -1, props);
    }

    LinkProbe* probe(GS_Rect rect)
    {
        start();
        auto* p = new LinkProbe(viewMan.get(), rect);
        captureLog([&] {
            viewMan->setupRoot->addChildControl(p, kAllLayers, false);
            p->setVisible(true, kAllLayers, false);
            p->setEditMode(false);
        });
        return p;
    }

    std::int32_t fb = 0, wet = 0;
    GS_View_Knob* fbKnob = nullptr;
    GS_View_Knob* wetKnob = nullptr;
};

// --- the registry row and the table ------------------------------------------------------------------

TEST_F(ControlLinkTest, TheRegistryMakesALinkWithItsSlotsAndTable)
{
    start();
    GS_ViewControl* made = nullptr;
    captureLog([&] { made = viewMan->createControl("ControlLink", nullptr); });
    auto* link = dynamic_cast<GS_View_ControlLink*>(made);
    ASSERT_NE(link, nullptr);
    EXPECT_STREQ(link->getTypeName(), "ControlLink");
    EXPECT_EQ(std::string(link->getName()).rfind("ControlLink ", 0), 0u) << link->getName();
    EXPECT_FLOAT_EQ(link->getBounds()->width, 28);
    EXPECT_FLOAT_EQ(link->getBounds()->height, 28);
    ASSERT_EQ(link->getNumPorts(), 1);
    EXPECT_STREQ(link->getPortDescriptor(0)->name, "dummyParam");
    EXPECT_EQ(link->getNumColours(), 0);
    ASSERT_EQ(link->getNumGraphics(), 2);
    EXPECT_STREQ(link->getGraphicSlotName(0), "ControlLinkBackground");
    EXPECT_STREQ(link->getGraphicSlotName(1), "ControlLinkActiveState");
    EXPECT_TRUE(link->wantsTimer());
    EXPECT_TRUE(link->isMidiLearnable());

    GS_PropertyDescriptor table[iView_PropertyInterface::kMaxProperties];
    ASSERT_EQ(link->getProperties(table), 3);
    const std::pair<const char*, float> rows[] = {
        {"isMidiLearnable", 1}, {"switchProportionalCtrl", 0}, {"forwardRightClick", 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(table[i].name, rows[i].first);
        EXPECT_EQ(table[i].kind, GS_PropertyKind::kBool);
        EXPECT_FLOAT_EQ(table[i].defaultValue, rows[i].second);
    }
    captureLog([&] { delete link; });
}

// --- one gesture, two knobs ---------------------------------------------------------------------------

// A drag of 10 pixels up on the link: each knob moves as if dragged itself, the first one
// mirrored about the press point while the gesture mirrors (the setting, swapped by the
// command key at the press).
TEST_F(ControlLinkTest, ADragMovesBothKnobsTogetherOrInOppositeDirections)
{
    const struct {
        const char* why;
        const char* proportional;
        std::uint32_t modifiers;
        float fbValue, wetValue;
    } cases[] = {
        {"together", "NO", 0, 55, 55},
        {"proportional: the first mirrored", "YES", 0, 45, 55},
        {"proportional with command: together", "YES", kCommand, 55, 55},
        {"command alone mirrors", "NO", kCommand, 45, 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SetUp();
        GS_View_ControlLink* link = linkOverKnobs({{"switchProportionalCtrl", c.proportional}});
        press(150, 120, c.modifiers);
        EXPECT_TRUE(link->isPressed());
        dragTo(150, 110);
        release(150, 110);
        EXPECT_FLOAT_EQ(value(fb), c.fbValue);
        EXPECT_FLOAT_EQ(value(wet), c.wetValue);
        EXPECT_FALSE(link->isPressed());
    }
}

// The wheel turns both knobs, the first one reversed whenever the setting is on (the command
// key plays no part).
TEST_F(ControlLinkTest, TheWheelIsReversedForTheFirstKnobWhenProportional)
{
    const struct {
        const char* proportional;
        std::uint32_t modifiers;
        float fbValue;
    } cases[] = {{"NO", 0, 51}, {"YES", 0, 49}, {"YES", kCommand, 49}, {"NO", kCommand, 51}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.proportional << " " << c.modifiers);
        SetUp();
        linkOverKnobs({{"switchProportionalCtrl", c.proportional}});
        wheel(150, 120, 1, c.modifiers);
        EXPECT_FLOAT_EQ(value(fb), c.fbValue);
        EXPECT_FLOAT_EQ(value(wet), 51);
    }
}

// The host hears one edit gesture per knob: both open at the press, both close at the release.
TEST_F(ControlLinkTest, APressOpensBothKnobsHostGestures)
{
    view->record(fb).flags |= GS_ParamFlags::automatable;
    view->record(wet).flags |= GS_ParamFlags::automatable;
    linkOverKnobs();
    press(150, 120);
    dragTo(150, 110);
    EXPECT_EQ(view->gestures, (std::vector<std::pair<std::int32_t, bool>>{{fb, true}, {wet, true}}));
    release(150, 110);
    EXPECT_EQ(view->gestures,
              (std::vector<std::pair<std::int32_t, bool>>{{fb, true}, {wet, true}, {fb, false}, {wet, false}}));
}

// A linked drag or wheel turn is one undo step that brings back both knobs.
TEST_F(ControlLinkTest, OneUndoStepBringsBackBothKnobs)
{
    for (bool byWheel : {false, true}) {
        SCOPED_TRACE(byWheel ? "wheel" : "drag");
        SetUp();
        linkOverKnobs({{"switchProportionalCtrl", "YES"}});
        if (byWheel) {
            wheel(150, 120, 2);
            wheel(150, 120, 1);
        } else {
            press(150, 120);
            dragTo(150, 100);
            release(150, 100);
        }
        ASSERT_NE(value(fb), 50);
        ASSERT_NE(value(wet), 50);
        // The wheel's group stays open until the gesture ends.
        captureLog([&] { viewMan->checkUndoObjects(); });
        ASSERT_NE(viewMan->getUndoHistory(), nullptr);
        EXPECT_EQ(viewMan->getUndoHistory()->nextSibling, nullptr) << "one step";
        captureLog([&] { viewMan->undo(); });
        EXPECT_FLOAT_EQ(value(fb), 50);
        EXPECT_FLOAT_EQ(value(wet), 50);
    }
}

// A press on the modulation spot of linked knob 1 that shows a depth reaches knob 1 only: its
// drags and its release leave knob 2 alone.
TEST_F(ControlLinkTest, APressOnTheFirstKnobsSpotReachesThatKnobOnly)
{
    const std::int32_t depth = view->addParameter(module, "Depth", "Depth", 1, -100, 100, 10);
    view->setValue(depth, 10);
    GS_View_ControlLink* link = linkOverKnobs();
    auto* assigner = new gs::test::TestModAssigner(viewMan.get());
    captureLog([&] {
        viewMan->setupRoot->addChildControl(assigner, kAllLayers, false);
        assigner->show(fb, &view->record(depth));
    });
    ASSERT_EQ(fbKnob->getShownDepth(), &view->record(depth));

    // The spot's centre: 90 % and 10 % of the FB knob's bounds.
    vec2 at{136, 104};
    captureLog([&] {
        EXPECT_TRUE(link->dispatchMouseDown(&at, 0));
        EXPECT_FALSE(link->skipsControl(1));
        EXPECT_TRUE(link->skipsControl(2));
        vec2 up{136, 99};
        link->dispatchMouseDrag(&up, 0);
        link->dispatchMouseUp(&up, 0);
    });
    EXPECT_FLOAT_EQ(value(depth), 15) << "the spot drag changed the depth";
    EXPECT_FLOAT_EQ(value(fb), 50);
    EXPECT_FLOAT_EQ(value(wet), 50) << "knob 2 was skipped";

    // Elsewhere on the link both knobs move again.
    press(150, 120);
    dragTo(150, 110);
    release(150, 110);
    EXPECT_FALSE(link->skipsControl(2));
    EXPECT_FLOAT_EQ(value(fb), 55);
    EXPECT_FLOAT_EQ(value(wet), 55);
}

// Every event reaches the linked controls as the link's rules say: the framework's press and
// release, drags directly (mirrored for the first), double clicks, the hover, the wheel.
TEST_F(ControlLinkTest, WhatReachesTheLinkedControls)
{
    start();
    LinkProbe* first = probe({0, 0, 50, 50});
    LinkProbe* second = probe({50, 0, 50, 50});
    std::string firstName = first->getName(), secondName = second->getName();
    auto* link = place<GS_View_ControlLink>(
        "ControlLink", {0, 0, 100, 50}, -1,
        {{"linkedControl1", firstName.c_str()}, {"linkedControl2", secondName.c_str()}, {"switchProportionalCtrl", "YES"}});
    press(20, 20);
    dragTo(25, 30);
    release(30, 35);
    doubleClick(40, 40);
    wheel(40, 40, 3);
    vec2 p{40, 40};
    captureLog([&] {
        link->mouseEnter(&p);
        link->mouseExit();
    });
    EXPECT_EQ(first->events, (std::vector<std::string>{"down 20,20", "drag 15,10", "drag 10,5", "up 30,35",
                                                       "double 40,40", "wheel -3", "enter", "exit"}));
    EXPECT_EQ(second->events, (std::vector<std::string>{"down 20,20", "drag 25,30", "drag 30,35", "up 30,35",
                                                        "double 40,40", "wheel 3", "enter", "exit"}));

    // A press no linked control takes is not kept by the link either.
    first->takesPress = second->takesPress = false;
    vec2 at{20, 20};
    bool kept = true;
    captureLog([&] { kept = link->dispatchMouseDown(&at, 0); });
    EXPECT_FALSE(kept);
    EXPECT_FALSE(link->isPressed());
}

// With "forwardRightClick" a context click goes to the linked control under the point as a
// plain mouse-down; the link's own menu does not open.
TEST_F(ControlLinkTest, AForwardedContextClickReachesTheControlUnderThePoint)
{
    start();
    LinkProbe* first = probe({0, 0, 50, 50});
    LinkProbe* second = probe({50, 0, 50, 50});
    std::string firstName = first->getName(), secondName = second->getName();
    auto* link = place<GS_View_ControlLink>(
        "ControlLink", {0, 0, 100, 50}, -1,
        {{"linkedControl1", firstName.c_str()}, {"linkedControl2", secondName.c_str()}, {"forwardRightClick", "YES"}});
    const std::int32_t menus = viewMan->menusRun;
    press(70, 10, kControl);
    release(70, 10);
    EXPECT_TRUE(first->events.empty());
    EXPECT_EQ(second->events, std::vector<std::string>{"down 70,10+2"});
    EXPECT_EQ(viewMan->menusRun, menus);
    EXPECT_FALSE(link->isRightGesture());
    EXPECT_FALSE(link->isPressed());
}

// --- the context menu and the lock ---------------------------------------------------------------------

// The context menu lists the two knobs' parameters in ascending order of their long names,
// whichever is linked first; "Lock" locks both knobs' parameters and "Locked" unlocks them.
TEST_F(ControlLinkTest, TheContextMenuCoversBothParametersAndLocksThem)
{
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "Wet linked first" : "FB linked first");
        SetUp();
        linkOverKnobs({}, swapped);
        viewMan->chooser = nullptr;
        press(150, 120, kControl);
        std::vector<std::string> learn;
        std::int32_t learnMenu = -1;
        for (const MenuEntry& e : viewMan->lastMenu)
            if (e.title == "MidiLearn" && (e.flags & 0x10000) != 0) learnMenu = e.id;
        for (const MenuEntry& e : viewMan->lastMenu)
            if (e.menu == learnMenu) learn.push_back(e.title);
        EXPECT_EQ(learn, (std::vector<std::string>{"Feedback", "Wet"}));

        viewMan->chooser = gs::test::HeadlessViewMan::choose("Lock");
        press(150, 120, kControl);
        EXPECT_NE(view->record(fb).flags & GS_ParamFlags::locked, 0u);
        EXPECT_NE(view->record(wet).flags & GS_ParamFlags::locked, 0u);

        viewMan->chooser = gs::test::HeadlessViewMan::choose("Locked");
        press(150, 120, kControl);
        EXPECT_EQ(view->record(fb).flags & GS_ParamFlags::locked, 0u);
        EXPECT_EQ(view->record(wet).flags & GS_ParamFlags::locked, 0u);
    }
}

// MIDI learning covers both knobs; "isMidiLearnable" NO hides the link's learn state and is
// written twice (the table's row and the link's own 'no').
TEST_F(ControlLinkTest, MidiLearningCoversBothKnobs)
{
    GS_View_ControlLink* link = linkOverKnobs();
    std::vector<GS_parameter*> learnable;
    link->getMidiLearnableParameters(learnable);
    EXPECT_EQ(learnable, (std::vector<GS_parameter*>{&view->record(fb), &view->record(wet)}));

    start();
    LinkProbe* first = probe({300, 0, 10, 10});
    LinkProbe* second = probe({310, 0, 10, 10});
    std::string firstName = first->getName(), secondName = second->getName();
    auto* probeLink = place<GS_View_ControlLink>("ControlLink", {300, 0, 20, 10}, -1,
                                                 {{"linkedControl1", firstName.c_str()},
                                                  {"linkedControl2", secondName.c_str()}});
    gs::test::RecordingContext context;
    probeLink->drawMidiLearnState(&context);
    EXPECT_EQ(first->events, std::vector<std::string>{"learn state"});
    EXPECT_TRUE(second->events.empty());
    captureLog([&] { probeLink->setProperty("linkedControl1", 0, "nothing by that name"); });
    probeLink->drawMidiLearnState(&context);
    EXPECT_EQ(second->events, std::vector<std::string>{"learn state"}) << "the second without a first";

    captureLog([&] { probeLink->setProperty("isMidiLearnable", 0, "no"); });
    EXPECT_FALSE(probeLink->isMidiLearnable());
    probeLink->drawMidiLearnState(&context);
    EXPECT_EQ(second->events.size(), 1u) << "a link that is not learnable shows no learn state";
}

// --- the active graphic --------------------------------------------------------------------------------

// The active graphic shows from the press until three timer ticks after the last event; the
// third tick redraws the link.
TEST_F(ControlLinkTest, TheActiveGraphicStaysForThreeTicksAfterTheLastEvent)
{
    GS_View_ControlLink* link = linkOverKnobs();
    auto* background = new CountingGraphic(viewMan.get(), 0);
    auto* active = new CountingGraphic(viewMan.get(), 0);
    viewMan->addGraphic(background);
    viewMan->addGraphic(active);
    captureLog([&] {
        link->setGraphic(background, 0);
        link->setGraphic(active, 1);
    });
    auto shows = [&] {
        const std::int32_t before = active->drawn;
        gs::test::RecordingContext context;
        link->draw(&context);
        return active->drawn > before;
    };
    EXPECT_FALSE(shows());
    press(150, 120);
    link->timer();
    link->timer();
    link->timer();
    EXPECT_TRUE(shows()) << "pressed";
    dragTo(150, 115);
    release(150, 115);
    EXPECT_EQ(link->getActiveCountdown(), 3);
    const struct {
        bool shows, redraws;
    } ticks[] = {{true, false}, {true, false}, {false, true}, {false, false}};
    for (const auto& t : ticks) {
        const std::int32_t before = link->getInvalidateCount();
        link->timer();
        EXPECT_EQ(shows(), t.shows);
        EXPECT_EQ(link->getInvalidateCount() > before, t.redraws);
    }
    EXPECT_EQ(background->drawn, 6);
}

// --- the edit menu -------------------------------------------------------------------------------------

// The edit menu offers the knobs (and other linkable controls) in two submenus, the current
// ones checked; choosing one links it.
TEST_F(ControlLinkTest, TheEditMenuChoosesTheLinkedControls)
{
    GS_View_ControlLink* link = linkOverKnobs();
    GS_View_Knob* third = place<GS_View_Knob>("Knob", {300, 100, 40, 40}, fb);
    const std::string thirdName = third->getName();
    viewMan->chooser = [thirdName](gs::test::HeadlessViewMan& v) {
        for (const MenuEntry& e : v.lastMenu)
            if (e.title == "Linked Control 2" && (e.flags & 0x10000) != 0) return v.findMenuEntry(thirdName, e.id);
        return 0;
    };
    vec2 at{150, 120};
    const std::string log = captureLog([&] { link->buildEditMenu(&at, true); });
    EXPECT_EQ(viewMan->lastMenu.front().title, link->getName());
    std::int32_t submenu[2] = {-1, -1};
    for (const MenuEntry& e : viewMan->lastMenu) {
        if (e.title == "Linked Control 1") submenu[0] = e.id;
        if (e.title == "Linked Control 2") submenu[1] = e.id;
    }
    ASSERT_GT(submenu[0], 0);
    ASSERT_GT(submenu[1], 0);
    for (const MenuEntry& e : viewMan->lastMenu) {
        if (e.menu != submenu[0] && e.menu != submenu[1]) continue;
        const GS_ViewControl* current = e.menu == submenu[0] ? fbKnob : wetKnob;
        EXPECT_EQ(e.id, GS_MenuItemId::of(e.menu, 16).value) << e.title;
        EXPECT_EQ((e.flags & 0x40000) != 0, e.userData == current) << e.title;
    }
    EXPECT_EQ(link->getLinkedControl(2), third);
    EXPECT_EQ(link->getLinkedControl(1), fbKnob);
    EXPECT_TRUE(contains(log, "linked control 2: " + thirdName));
}

// --- GUI Scripts ---------------------------------------------------------------------------------------

// The linked controls and the settings are written and read back; a learnable link writes no
// 'no' record; a name that is not there is logged and links nothing.
TEST_F(ControlLinkTest, RecordsRoundTrip)
{
    GS_View_ControlLink* link =
        linkOverKnobs({{"isMidiLearnable", "no"}, {"switchProportionalCtrl", "YES"}, {"forwardRightClick", "YES"}});
    const std::string name = link->getName();
    const std::string records = gs::test::ownPropertyRecords(link);
    for (const std::string& record :
         {"\nPROPERTY control='" + name + "' name='isMidiLearnable' id='0' value='NO'",
          "\nPROPERTY control='" + name + "' name='switchProportionalCtrl' id='0' value='YES'",
          "\nPROPERTY control='" + name + "' name='forwardRightClick' id='0' value='YES'",
          "\nPROPERTY control='" + name + "' name='linkedControl1' id='1' value='" + fbKnob->getName() + "'",
          "\nPROPERTY control='" + name + "' name='linkedControl2' id='1' value='" + wetKnob->getName() + "'",
          "\nPROPERTY control='" + name + "' name='isMidiLearnable' id='1' value='no'"})
        EXPECT_TRUE(contains(records, record));

    auto* back = place<GS_View_ControlLink>("ControlLink", {0, 0, 28, 28});
    captureLog([&] { gs::test::applyPropertyRecords(back, records); });
    EXPECT_EQ(back->getLinkedControl(1), fbKnob);
    EXPECT_EQ(back->getLinkedControl(2), wetKnob);
    EXPECT_FALSE(back->isMidiLearnable());
    GS_PropertyDescriptor table[iView_PropertyInterface::kMaxProperties];
    back->getProperties(table);
    EXPECT_TRUE(*static_cast<bool*>(table[1].member));
    EXPECT_TRUE(*static_cast<bool*>(table[2].member));

    auto* plain = place<GS_View_ControlLink>("ControlLink", {0, 0, 28, 28});
    EXPECT_FALSE(contains(gs::test::ownPropertyRecords(plain), "isMidiLearnable"));
    const std::string out = captureLog([&] {
            plain->setProperty("linkedControl1", 1, fbKnob->getName());
            plain->setProperty("linkedControl2", 1, "Gone");
        });
    EXPECT_TRUE(contains(out, "WOOOPS... " + std::string(plain->getName()) + " wants linkedControl2 Gone, but it doesn't exist...\n"));
    EXPECT_EQ(plain->getLinkedControl(1), fbKnob);
    EXPECT_EQ(plain->getLinkedControl(2), nullptr);
}

// --- missing, deleted and looping links -------------------------------------------------------------------

// A link without controls draws and shows its edit menu, and every event does nothing.
TEST_F(ControlLinkTest, ALinkWithoutControlsIsInert)
{
    auto* link = place<GS_View_ControlLink>("ControlLink", {100, 100, 28, 28});
    const std::int32_t menus = viewMan->menusRun;
    press(110, 110);
    dragTo(110, 100);
    release(110, 100);
    press(110, 110, kControl);
    doubleClick(110, 110);
    wheel(110, 110, 2);
    EXPECT_EQ(viewMan->menusRun, menus) << "no context menu without parameters";
    EXPECT_FALSE(link->isPressed());
    EXPECT_FALSE(link->isRightGesture());
    std::vector<GS_parameter*> learnable;
    link->getMidiLearnableParameters(learnable);
    EXPECT_TRUE(learnable.empty());
    gs::test::RecordingContext context;
    link->draw(&context);
    vec2 at{110, 110};
    captureLog([&] { link->buildEditMenu(&at, true); });
    EXPECT_EQ(viewMan->menusRun, menus + 1);
}

// A linked control that is deleted is forgotten; the other one still follows the link.
TEST_F(ControlLinkTest, ADeletedLinkedControlIsForgotten)
{
    GS_View_ControlLink* link = linkOverKnobs();
    captureLog([&] {
        fbKnob->setDisposeFlag(true, false);
        fbKnob->detach();
        delete fbKnob;
    });
    EXPECT_EQ(link->getLinkedControl(1), nullptr);
    EXPECT_EQ(link->getLinkedControl(2), wetKnob);
    press(170, 120);
    dragTo(170, 110);
    release(170, 110);
    wheel(170, 120, 1);
    EXPECT_FLOAT_EQ(value(wet), 56);
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Lock");
    press(170, 120, kControl);
    EXPECT_NE(view->record(wet).flags & GS_ParamFlags::locked, 0u);
}

// A link never forwards to itself, directly or through other links: such a choice is refused
// with a log line.
TEST_F(ControlLinkTest, ALinkThatWouldReachItselfIsRefused)
{
    auto* a = place<GS_View_ControlLink>("ControlLink", {0, 0, 28, 28});
    auto* b = place<GS_View_ControlLink>("ControlLink", {40, 0, 28, 28});
    const std::string aName = a->getName(), bName = b->getName();
    std::string log = captureLog([&] { a->setProperty("linkedControl1", 1, aName.c_str()); });
    EXPECT_TRUE(contains(log, "can not link"));
    EXPECT_EQ(a->getLinkedControl(1), nullptr);

    captureLog([&] { a->setProperty("linkedControl1", 1, bName.c_str()); });
    EXPECT_EQ(a->getLinkedControl(1), b);
    log = captureLog([&] { b->setProperty("linkedControl2", 1, aName.c_str()); });
    EXPECT_TRUE(contains(log, "can not link"));
    EXPECT_EQ(b->getLinkedControl(2), nullptr);
    press(10, 10);
    release(10, 10);
}

// The control below the link is found by looking through the link at its centre.
TEST_F(ControlLinkTest, TheControlBelowIsFoundThroughTheLink)
{
    fbKnob = place<GS_View_Knob>("Knob", {100, 100, 40, 40}, fb);
    auto* link = place<GS_View_ControlLink>("ControlLink", {106, 106, 28, 28});
    vec2 centre{120, 120};
    EXPECT_EQ(viewMan->getRootControl()->getControlInPoint(&centre, false, nullptr), link);
    EXPECT_EQ(link->findControlBelow(), fbKnob);
    EXPECT_EQ(viewMan->getRootControl()->getControlInPoint(&centre, false, nullptr), link) << "only while looking";
}

}  // namespace
