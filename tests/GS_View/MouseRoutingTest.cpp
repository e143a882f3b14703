// Mouse routing of the view manager: scripted presses, drags, releases, double clicks, wheel
// turns and moves on a headless view manager over a small GUI Script, with probe controls that
// record what reaches them.
#include "GS_View/Controls/editor/GS_View_TreeGraph.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using GS_Modifiers::kCommand;
using GS_Modifiers::kControl;
using GS_Modifiers::kOption;
using GS_Modifiers::kShift;

using gs::test::kAnyKindPort;
using gs::test::kAllLayers;

// A control that records what reaches its own handlers in a log shared by the test. Its drag
// moves port 0 by half a unit per pixel upwards; its wheel adds one undo record per run of
// turns and moves port 0 by the steps.
class MouseProbe : public GS_ViewControl {
public:
    MouseProbe(GS_ViewMan* viewMan, const GS_Rect& rect, std::vector<std::string>* events, const char* type)
        : GS_ViewControl(viewMan, rect), events(events), type(type)
    {
        initialize(0, 1, kAnyKindPort, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return type; }
    bool mouseDown(vec2* where, std::uint32_t modifiers) override
    {
        note("down", *where, modifiers);
        downValue = getValue(0);
        downY = where->y;
        if (onDown) onDown();
        return takesPress;
    }
    void mouseDrag(vec2* where, std::uint32_t modifiers) override
    {
        note("drag", *where, modifiers);
        if (onDrag) onDrag();
        const float v = downValue + (downY - where->y) * 0.5f;
        changeParameterValue(0, &v);
    }
    void mouseUp(vec2* where, std::uint32_t modifiers) override { note("up", *where, modifiers); }
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override { note("double", *where, modifiers); }
    bool wantsDoubleClick() override { return doubleClicks; }
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override
    {
        events->push_back(std::string("wheel ") + getName() + " " + std::to_string(steps));
        if (numPorts == 0 || ports[0].ParamInfo == nullptr) return;
        if (!viewMan->isWheelUndoGroup()) {
            viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", ports[0].ParamInfo, this));
            viewMan->setWheelUndoGroup(groupsWheelTurns);
        }
        const float v = getValue(0) + static_cast<float>(steps);
        changeParameterValue(0, &v);
        (void)modifiers;
    }
    bool mouseEnter(vec2* where) override
    {
        note("enter", *where, 0);
        return answersEnter;
    }
    void mouseOver(vec2* where) override { note("over", *where, 0); }
    void mouseExit() override { events->push_back(std::string("exit ") + getName()); }
    void wantWheelGestures(bool on) { wheelGesturesWanted = on; }
    // Probes have no factory: the copy fails. Records whether clones keep their connections.
    GS_ViewControl* clone(bool withSiblings, GS_ViewControl* newParent, float dx, float dy) override
    {
        events->push_back(std::string("clone ") + getName() + (viewMan->isEditorFlag3() ? " keeping" : ""));
        return GS_ViewControl::clone(withSiblings, newParent, dx, dy);
    }

    bool takesPress = true;
    bool doubleClicks = true;
    bool answersEnter = true;
    bool groupsWheelTurns = true;  // sets the wheel group flag after adding its record
    std::function<void()> onDown;
    std::function<void()> onDrag;

private:
    void note(const char* what, vec2 p, std::uint32_t modifiers)
    {
        std::string line = std::string(what) + " " + getName() + " " + std::to_string(static_cast<int>(p.x)) + "," +
                           std::to_string(static_cast<int>(p.y));
        if (modifiers != 0) line += " m" + std::to_string(modifiers);
        events->push_back(line);
    }
    std::vector<std::string>* events;
    const char* type;
    float downValue = 0;
    float downY = 0;
};

// The headless view manager with the editor root and the setup root the editor's start makes,
// the script-load and drawing states open to the test, and a text input that only records.
class MouseViewMan : public gs::test::HeadlessViewMan {
public:
    using HeadlessViewMan::HeadlessViewMan;

    void buildRoots() { buildEditorRoots(); }
    GS_ViewControl* getSetupRoot() const { return setupRoot; }
    void setPendingScript(std::int32_t index) { pendingScriptPosition = index; }

    void openTextInput(GS_Object* target, std::int32_t bufferSize, char* buffer, void*, bool multiLine) override
    {
        inputs.push_back({target, bufferSize, buffer, multiLine});
    }
    struct Input {
        GS_Object* target;
        std::int32_t size;
        char* buffer;
        bool multiLine;
    };
    std::vector<Input> inputs;
};

// Panel 0 0 400 300 holding a label, two knobs and a group with a knob inside.
const char kScript[] = "CONTROL type='Pane' name='Panel' bounds='0 0 400 300' parent='root'\n"
                       "CONTROL type='Label' name='Title' bounds='10 10 100 20' parent='Panel'\n"
                       "CONTROL type='Knob' name='Knob A' bounds='20 100 40 40' parent='Panel'\n"
                       "CONTROL type='Knob' name='Knob B' bounds='80 100 40 40' parent='Panel'\n"
                       "CONTROL type='Pane' name='Group' bounds='200 100 100 100' parent='Panel'\n"
                       "CONTROL type='Knob' name='Inner' bounds='10 10 30 30' parent='Group'\n";

class MouseRoutingTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::int32_t m = view.addModule("FDN");
        automatable = view.addParameter(m, "FB", "Feedback", 1, 0, 100, 50, GS_ParamFlags::automatable);
        plain = view.addParameter(m, "Dry", "Dry", 1, 0, 100, 10);
        third = view.addParameter(m, "Wet", "Wet", 1, 0, 100, 20);
        viewMan = gs::test::makeViewManOf<MouseViewMan>(&view, 400, 300);
        captureLog([&] { viewMan->buildRoots(); });
    }
    void TearDown() override
    {
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
        });
    }

    // The script read as editable (controls in edit mode, written to the script) or imported.
    void loadScript(bool editable)
    {
        captureLog([&] { viewMan->parseScript(kScript, static_cast<std::int32_t>(sizeof kScript - 1), editable); });
    }
    GS_ViewControl* control(const char* name)
    {
        return dynamic_cast<GS_ViewControl*>(findChildByName(viewMan->getRootControl(), name));
    }
    // A probe at `rect` (relative to `parent`, the setup root when none), outside edit mode.
    MouseProbe* probe(const char* name, GS_Rect rect, GS_ViewControl* parent = nullptr, const char* type = "Probe")
    {
        auto* p = new MouseProbe(viewMan.get(), rect, &events, type);
        p->setName(name);
        (parent != nullptr ? parent : viewMan->getSetupRoot())->addChildControl(p, kAllLayers, true);
        p->setVisible(true, kAllLayers, false);
        p->setEditMode(false);
        return p;
    }
    void bind(GS_ViewControl* c, std::int32_t parameter)
    {
        captureLog([&] { c->connectParameterPort(0, &view.record(parameter)); });
    }
    float value(std::int32_t parameter) { return view.getParameterValue(parameter, false); }
    std::vector<std::string> history()
    {
        std::vector<std::string> names;
        for (GS_Tree* s = viewMan->getUndoHistory(); s != nullptr; s = s->nextSibling) names.emplace_back(s->getName());
        return names;
    }
    std::string down(float x, float y, std::uint32_t modifiers = 0, bool* taken = nullptr)
    {
        vec2 p{x, y};
        bool result = false;
        std::string log = captureLog([&] { result = viewMan->handleMouseDown(p, modifiers); });
        if (taken != nullptr) *taken = result;
        return log;
    }
    std::string drag(float x, float y)
    {
        vec2 p{x, y};
        return captureLog([&] { viewMan->handleMouseDrag(p); });
    }
    std::string up(float x, float y)
    {
        vec2 p{x, y};
        return captureLog([&] { viewMan->handleMouseUp(p); });
    }
    std::string wheel(float x, float y, float delta, std::uint32_t modifiers = 0)
    {
        vec2 p{x, y};
        return captureLog([&] { viewMan->handleMouseWheel(p, modifiers, delta); });
    }
    std::string move(float x, float y)
    {
        return captureLog([&] { viewMan->handleMouseMove(vec2{x, y}); });
    }
    std::string doubleClick(float x, float y, std::uint32_t modifiers = 0)
    {
        vec2 p{x, y};
        return captureLog([&] { viewMan->handleDoubleClick(p, modifiers); });
    }
    static bool selected(GS_ViewControl* c) { return (c->getEditState() & GS_ViewControl::kSelectedBit) != 0; }
    // Takes the recorded events, leaving none.
    std::vector<std::string> take() { return std::exchange(events, {}); }

    gs::test::FakeView view;
    std::unique_ptr<MouseViewMan> viewMan;
    std::vector<std::string> events;
    std::int32_t automatable = 0, plain = 0, third = 0;
};

using Events = std::vector<std::string>;

TEST_F(MouseRoutingTest, PressDragAndReleaseFollowThePressedControl)
{
    MouseProbe* knob = probe("Knob", {60, 120, 120, 120});
    MouseProbe* other = probe("Other", {200, 120, 60, 60});
    bind(knob, automatable);

    bool taken = false;
    down(120, 180, kOption, &taken);
    EXPECT_TRUE(taken);
    EXPECT_TRUE(viewMan->isMouseTracking());
    EXPECT_EQ(viewMan->getActiveControl(), knob);
    EXPECT_EQ(viewMan->getModifiers(), kOption);
    EXPECT_EQ(view.gestures, (std::vector<std::pair<std::int32_t, bool>>{{automatable, true}}));
    ASSERT_NE(viewMan->getOpenUndoObject(), nullptr);
    EXPECT_STREQ(viewMan->getOpenUndoObject()->getName(), "Change Parameter");
    EXPECT_EQ(viewMan->getRecentParameter(1), &view.record(automatable));

    // The drag leaves the knob and lands on another control: the knob keeps it, with the
    // press's modifiers.
    drag(220, 160);
    EXPECT_FLOAT_EQ(value(automatable), 60);
    EXPECT_EQ(viewMan->getMousePosition(), (vec2{220, 160}));
    up(220, 160);
    EXPECT_EQ(take(), (Events{"down Knob 120,180 m4", "drag Knob 220,160 m4", "up Knob 220,160 m4"}));
    EXPECT_FALSE(viewMan->isMouseTracking());
    EXPECT_EQ(view.gestures.back(), (std::pair<std::int32_t, bool>{automatable, false}));
    EXPECT_EQ(viewMan->getOpenUndoObject(), nullptr);
    EXPECT_EQ(history(), (std::vector<std::string>{"Change Parameter"}));
    (void)other;
}

TEST_F(MouseRoutingTest, PointsAreConvertedByOriginAndScaleAndRoundedHalvesAwayFromZero)
{
    probe("Probe", {0, 0, 400, 300});
    struct Case {
        float scale;
        vec2 origin;
        vec2 point;
        vec2 converted;
    };
    const Case cases[] = {
        {1.0f, {0, 0}, {2.5f, 3.49f}, {3, 3}},
        {1.0f, {5, 5}, {5.5f, 6.5f}, {1, 2}},
        {1.5f, {10, 0}, {25.2f, 30}, {10, 20}},
        {2.0f, {0, 0}, {41, 3}, {21, 2}},
    };
    for (const Case& c : cases) {
        captureLog([&] {
            viewMan->setGUIScale(c.scale);
            viewMan->setViewOrigin(c.origin.x, c.origin.y);
        });
        vec2 p = c.point;
        captureLog([&] { viewMan->handleMouseDown(p, 0); });
        EXPECT_EQ(p, c.converted) << c.point.x << "," << c.point.y;
        EXPECT_EQ(viewMan->getMousePosition(), c.converted);
        up(0, 0);
    }
}

TEST_F(MouseRoutingTest, PressesAreRefusedWhileTheViewCannotTakeThem)
{
    probe("Probe", {0, 0, 400, 300});
    struct Case {
        const char* name;
        std::function<void(MouseViewMan&)> set;
        std::function<void(MouseViewMan&)> unset;
        const char* line;
        bool dropsWheel;  // wheel turns are dropped as well
    };
    const GS_Rect field{100, 100, 80, 20};
    const Case cases[] = {
        {"text input covers the point", [&](MouseViewMan& v) { v.setTextInputRect(&field); },
         [](MouseViewMan& v) { v.setTextInputRect(nullptr); }, nullptr, true},
        {"native overlay", [](MouseViewMan& v) { v.setNativeOverlayActive(true); },
         [](MouseViewMan& v) { v.setNativeOverlayActive(false); }, nullptr, true},
        {"script load pending", [](MouseViewMan& v) { v.setPendingScript(0); },
         [](MouseViewMan& v) { v.setPendingScript(-1); }, "omg... handleMouseDown during timed setup", false},
        {"script loading", [](MouseViewMan& v) { v.setAbsolutelyNoDrawing(true); },
         [](MouseViewMan& v) { v.setAbsolutelyNoDrawing(false); }, "omg... handleMouseDown during absolutelyNoDrawing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(*viewMan);
        bool taken = true;
        const std::string log = down(100, 120, 0, &taken);
        EXPECT_FALSE(taken);
        if (c.line != nullptr) {
            EXPECT_TRUE(contains(log, c.line));
        }
        // Moves are dropped too, without a line.
        EXPECT_TRUE(move(150, 110).empty());
        if (c.dropsWheel) {
            EXPECT_TRUE(wheel(150, 110, 1).empty());
        }
        EXPECT_TRUE(take().empty());
        c.unset(*viewMan);
        // The next press is taken again.
        down(100, 120, 0, &taken);
        EXPECT_TRUE(taken);
        up(100, 120);
        take();
    }

    // With the text field elsewhere, a press outside it reaches the control there.
    viewMan->setTextInputRect(&field);
    bool taken = false;
    down(0, 0, 0, &taken);
    EXPECT_TRUE(taken);
    up(0, 0);
}

TEST_F(MouseRoutingTest, AnEditorBeingDeletedTakesNoMouseEvent)
{
    probe("Probe", {0, 0, 400, 300});
    captureLog([&] { viewMan->beforeDelete(); });
    bool taken = true;
    EXPECT_TRUE(down(10, 10, 0, &taken).empty());
    EXPECT_FALSE(taken);
    drag(20, 20);
    wheel(10, 10, 1);
    move(10, 10);
    doubleClick(10, 10);
    EXPECT_TRUE(take().empty());
}

TEST_F(MouseRoutingTest, EventsArrivingWhileOneIsHandledAreRefused)
{
    MouseProbe* p = probe("Probe", {0, 0, 400, 300});
    std::string nested;
    p->onDown = [&] {
        vec2 again{5, 5};
        EXPECT_FALSE(viewMan->handleMouseDown(again, 0));
        viewMan->handleDoubleClick(again, 0);
        viewMan->handleMouseWheel(again, 0, 1);
    };
    const std::string log = down(10, 10);
    EXPECT_TRUE(contains(log, "not taking handleMouseDown Event"));
    EXPECT_TRUE(contains(log, "not taking handleDoubleClick Event"));
    EXPECT_EQ(take(), (Events{"down Probe 10,10"}));  // neither the nested press nor the turn
    // A nested drag is dropped while one is delivered.
    p->onDrag = [&] {
        vec2 again{6, 6};
        viewMan->handleMouseDrag(again);
    };
    EXPECT_TRUE(contains(drag(20, 20), "MOUSE DRAGS TWICE"));
    EXPECT_EQ(take(), (Events{"drag Probe 20,20"}));
    up(20, 20);
    // The guard was cleared by the release: the next press is taken.
    p->onDown = nullptr;
    bool taken = false;
    down(10, 10, 0, &taken);
    EXPECT_TRUE(taken);
}

TEST_F(MouseRoutingTest, ALostReleaseIsSentAtTheNextPressWithThePressModifiers)
{
    MouseProbe* a = probe("A", {0, 0, 100, 100});
    probe("B", {200, 0, 100, 100});
    bind(a, automatable);
    down(10, 10, kShift);
    drag(20, 0);
    // The button is let go outside the view: no release arrives. Moves go no further meanwhile.
    move(250, 50);
    EXPECT_EQ(viewMan->getHoverInfo().control, nullptr);
    const std::string log = down(250, 50, kCommand);
    EXPECT_TRUE(contains(log, "dragging was interrupted. sending mouse up"));
    EXPECT_EQ(take(), (Events{"down A 10,10 m1", "drag A 20,0 m1", "up A 250,50 m1", "down B 250,50 m8"}));
    // The host gesture the lost press opened has ended, and its change is one undo step.
    EXPECT_EQ(view.gestures, (std::vector<std::pair<std::int32_t, bool>>{{automatable, true}, {automatable, false}}));
    EXPECT_EQ(history(), (std::vector<std::string>{"Change Parameter"}));
    up(250, 50);
    take();
    (void)a;

    // A release without a taken press only logs.
    EXPECT_TRUE(contains(up(10, 10), "MouseUp Without Tracking\n"));
    EXPECT_TRUE(take().empty());

    // A press no control takes is not tracked: its drags are moves.
    a->takesPress = false;
    bool taken = true;
    down(10, 10, 0, &taken);
    EXPECT_FALSE(taken);
    drag(20, 20);
    EXPECT_EQ(take(), (Events{"down A 10,10", "enter A 20,20"}));
}

TEST_F(MouseRoutingTest, DoubleClicksRenameInTheEditorAndReachControlsOtherwise)
{
    MouseProbe* knob = probe("Knob", {0, 0, 50, 50});
    MouseProbe* label = probe("Caption", {100, 0, 50, 50}, nullptr, "Label");
    MouseProbe* plainKnob = probe("Plain", {200, 0, 50, 50});
    knob->setEditMode(true);  // and the later siblings
    plainKnob->setEditMode(false);

    doubleClick(10, 10, kCommand);
    EXPECT_EQ(viewMan->getModifiers(), kCommand);
    ASSERT_EQ(viewMan->inputs.size(), 1u);
    EXPECT_EQ(viewMan->inputs[0].target, knob);
    EXPECT_EQ(viewMan->inputs[0].size, 32);
    EXPECT_STREQ(viewMan->inputs[0].buffer, "Knob");
    EXPECT_FALSE(viewMan->inputs[0].multiLine);
    // The text input closes with the new name in the buffer: the control takes it.
    std::strcpy(viewMan->inputs[0].buffer, "Renamed");
    captureLog([&] { knob->receiveMessage(viewMan.get(), GS_Message::kTextInputEnded, 0, viewMan->inputs[0].buffer); });
    EXPECT_STREQ(knob->getName(), "Renamed");

    doubleClick(110, 10);
    doubleClick(210, 10, kShift);
    EXPECT_EQ(viewMan->inputs.size(), 1u);
    EXPECT_EQ(take(), (Events{"double Caption 110,10", "double Plain 210,10 m1"}));
    (void)label;
}

TEST_F(MouseRoutingTest, WantsDoubleClickAsksOnlyControlsOutsideTheEditor)
{
    MouseProbe* held = probe("Held", {0, 0, 50, 50});
    MouseProbe* free = probe("Free", {100, 0, 50, 50});
    held->doubleClicks = false;
    free->doubleClicks = false;
    held->setEditState(GS_ViewControl::kSelectedBit);
    struct Case {
        vec2 point;
        bool wanted;
    };
    // Held's edit state is not 0; Free is asked; nothing but the setup root lies at (380, 280)
    // and the root is in edit mode.
    for (const Case& c : {Case{{10, 10}, true}, Case{{110, 10}, false}, Case{{380, 280}, true}})
        EXPECT_EQ(viewMan->wantsDoubleClick(c.point, 0), c.wanted) << c.point.x;
    free->doubleClicks = true;
    EXPECT_TRUE(viewMan->wantsDoubleClick({110, 10}, 0));
    viewMan->setNativeOverlayActive(true);
    EXPECT_FALSE(viewMan->wantsDoubleClick({110, 10}, 0));
}

TEST_F(MouseRoutingTest, WheelTurnsFormGesturesThatEndAfterTwentyTicksOrAMove)
{
    MouseProbe* knob = probe("Knob", {0, 0, 100, 100});
    MouseProbe* other = probe("Other", {200, 0, 100, 100});
    knob->wantWheelGestures(true);
    other->wantWheelGestures(true);
    bind(knob, automatable);
    bind(other, plain);

    wheel(10, 10, 0.9f, kControl);
    wheel(10, 10, -1.5f);
    EXPECT_EQ(viewMan->getModifiers(), 0u);
    wheel(20, 20, 3);
    EXPECT_EQ(take(), (Events{"wheel Knob 0", "wheel Knob -1", "wheel Knob 3"}));
    EXPECT_FLOAT_EQ(value(automatable), 52);
    EXPECT_EQ(viewMan->getWheelGestureControl(), knob);
    EXPECT_EQ(viewMan->getGestureCountdown(), 20);
    EXPECT_EQ(view.gestures, (std::vector<std::pair<std::int32_t, bool>>{{automatable, true}}));
    EXPECT_TRUE(history().empty());

    // A move ends the gesture: one undo step for the three turns.
    move(30, 30);
    EXPECT_EQ(viewMan->getWheelGestureControl(), nullptr);
    EXPECT_EQ(view.gestures.back(), (std::pair<std::int32_t, bool>{automatable, false}));
    EXPECT_EQ(history().size(), 1u);

    // The next turn opens a new gesture; a turn on another control ends it and opens one there.
    wheel(10, 10, 1);
    wheel(210, 10, 1);
    EXPECT_EQ(viewMan->getWheelGestureControl(), other);
    EXPECT_EQ(history().size(), 2u);

    // Twenty ticks after the last turn the tick ends it.
    for (int i = 0; i < 19; ++i) captureLog([&] { viewMan->timerTick(); });
    EXPECT_EQ(viewMan->getWheelGestureControl(), other);
    captureLog([&] { viewMan->timerTick(); });
    EXPECT_EQ(viewMan->getWheelGestureControl(), nullptr);
    EXPECT_EQ(history().size(), 3u);

    // A press ends a gesture too.
    wheel(10, 10, 1);
    down(210, 10);
    EXPECT_EQ(viewMan->getWheelGestureControl(), nullptr);
    up(210, 10);
}

TEST_F(MouseRoutingTest, WheelTurnsOutsideAGestureAreOneUndoStepEachUnlessTheControlGroupsThem)
{
    MouseProbe* knob = probe("Knob", {0, 0, 100, 100});
    bind(knob, automatable);
    knob->groupsWheelTurns = false;
    wheel(10, 10, 1);
    wheel(10, 10, 1);
    EXPECT_EQ(viewMan->getWheelGestureControl(), nullptr);
    EXPECT_EQ(viewMan->getOpenUndoObject(), nullptr);
    EXPECT_EQ(history().size(), 2u);

    // A control that keeps the wheel group flag set collects its turns in one open record,
    // closed when another control takes the focus.
    knob->groupsWheelTurns = true;
    wheel(10, 10, 1);
    wheel(10, 10, 1);
    EXPECT_NE(viewMan->getOpenUndoObject(), nullptr);
    EXPECT_FLOAT_EQ(value(automatable), 54);
    captureLog([&] { viewMan->setActiveControl(viewMan->getSetupRoot()); });
    EXPECT_EQ(viewMan->getOpenUndoObject(), nullptr);
    EXPECT_EQ(history().size(), 3u);

    // Over the text field, turns are left to it.
    const GS_Rect field{0, 0, 50, 50};
    viewMan->setTextInputRect(&field);
    take();
    wheel(10, 10, 1);
    EXPECT_TRUE(take().empty());
}

TEST_F(MouseRoutingTest, MovesTellControlsWhenThePointerEntersMovesOverAndLeaves)
{
    MouseProbe* a = probe("A", {0, 0, 100, 100});
    MouseProbe* b = probe("B", {200, 0, 100, 100});
    b->answersEnter = false;

    move(10, 10);
    move(20, 20);
    move(210, 10);
    move(220, 20);  // B answered false: no mouseOver
    move(10, 10);   // and no mouseExit
    EXPECT_EQ(take(), (Events{"enter A 10,10", "over A 20,20", "exit A", "enter B 210,10", "enter A 10,10"}));
    EXPECT_EQ(viewMan->getHoverInfo().control, a);
    EXPECT_TRUE(viewMan->getHoverInfo().inside);
    EXPECT_EQ(viewMan->getHoverInfo().position, (vec2{10, 10}));

    // A hovered control that goes away is forgotten: the next move tells nobody it left.
    MouseProbe* c = probe("C", {0, 200, 50, 50});
    move(10, 210);
    EXPECT_EQ(take(), (Events{"exit A", "enter C 10,210"}));
    c->previousSibling->nextSibling = nullptr;  // the last child, taken out of the tree
    captureLog([&] { delete c; });
    EXPECT_EQ(viewMan->getHoverInfo().control, nullptr);
    move(380, 280);
    EXPECT_TRUE(take().empty());
}

TEST_F(MouseRoutingTest, OutsideTheEditorThePressedScriptControlBecomesTheSelection)
{
    loadScript(true);
    captureLog([&] { viewMan->showEditor(false); });
    GS_ViewControl* knobA = control("Knob A");
    GS_ViewControl* knobB = control("Knob B");
    ASSERT_NE(knobA, nullptr);
    bind(knobA, automatable);
    down(30, 110);
    EXPECT_EQ(viewMan->getSelection(), knobA);
    EXPECT_EQ(viewMan->getActiveControl(), knobA);
    // The base editor interface does not stop a press on an automatable parameter.
    EXPECT_EQ(view.gestures.front(), (std::pair<std::int32_t, bool>{automatable, true}));
    up(30, 110);
    down(90, 110);
    EXPECT_EQ(viewMan->getSelection(), knobB);
    EXPECT_FALSE(selected(knobA));
    EXPECT_EQ(viewMan->getNavigationDirection(), 0);
    up(90, 110);
}

TEST_F(MouseRoutingTest, ImportedControlsAreNotSelectedByPresses)
{
    loadScript(false);
    down(30, 110);
    EXPECT_EQ(viewMan->getActiveControl(), control("Knob A"));
    EXPECT_EQ(viewMan->getSelection(), nullptr);
}

TEST_F(MouseRoutingTest, TheRecentParameterRingHoldsTheLatestPressesFirst)
{
    MouseProbe* a = probe("A", {0, 0, 50, 50});
    MouseProbe* b = probe("B", {100, 0, 50, 50});
    MouseProbe* c = probe("C", {200, 0, 50, 50});
    bind(a, automatable);
    bind(b, plain);
    bind(c, third);
    for (float x : {10.0f, 110.0f, 210.0f}) {
        down(x, 10);
        up(x, 10);
    }
    EXPECT_EQ(viewMan->getRecentParameter(1), &view.record(third));
    EXPECT_EQ(viewMan->getRecentParameter(2), &view.record(plain));
    EXPECT_EQ(viewMan->getRecentParameter(3), &view.record(automatable));
    EXPECT_EQ(viewMan->getRecentParameter(0), nullptr);  // the slot written next
}

// The product engine behind the view: a press, a drag and a release on a knob bound to the
// feedback parameter move the engine's value, reach the other control on it, leave one undo
// step, and the next tick paints the knob's region.
TEST(MouseRoutingProductTest, ADragOnAKnobChangesTheEngineAndTheNextTickPaintsIt)
{
    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<gs::test::InProcessView> view;
    captureLog([&] {
        engine = gs::test::makeProductEngine();
        view = std::make_unique<gs::test::InProcessView>(engine.get());
    });
    auto viewMan = gs::test::makeViewManOf<MouseViewMan>(view.get(), 400, 300);
    std::vector<std::string> events;
    captureLog([&] { viewMan->buildRoots(); });
    const std::int32_t fb = engine->getParameterIndex("FDN", "FB");
    GS_parameter* record = view->findParameter("FDN", "FB");
    ASSERT_NE(record, nullptr);
    ASSERT_FLOAT_EQ(engine->getParameterValue(fb, false), 50);
    auto add = [&](const char* name, GS_Rect rect) {
        auto* p = new MouseProbe(viewMan.get(), rect, &events, "Probe");
        p->setName(name);
        viewMan->getSetupRoot()->addChildControl(p, kAllLayers, true);
        p->setVisible(true, kAllLayers, false);
        p->setEditMode(false);
        captureLog([&] { p->connectParameterPort(0, record); });
        return p;
    };
    MouseProbe* knob = add("FB Knob", {60, 120, 120, 120});
    MouseProbe* mirror = add("FB Mirror", {300, 0, 40, 40});
    captureLog([&] { viewMan->timerTick(); });  // the first paint
    ASSERT_EQ(viewMan->getDirtyRect(0).width, 0);

    vec2 p{120, 180};
    bool taken = false;
    captureLog([&] { taken = viewMan->handleMouseDown(p, 0); });
    EXPECT_TRUE(taken);
    EXPECT_EQ(viewMan->getActiveControl(), knob);
    EXPECT_EQ(view->gestures.front(), (std::pair<std::int32_t, bool>{fb, true}));
    EXPECT_EQ(viewMan->getRecentParameter(1), record);
    p = {120, 160};
    captureLog([&] { viewMan->handleMouseDrag(p); });
    EXPECT_FLOAT_EQ(engine->getParameterValue(fb, false), 60);
    EXPECT_FLOAT_EQ(mirror->getValue(0), 60);
    EXPECT_STREQ(viewMan->getDisplayInfo(0)->name, "Feedback");
    captureLog([&] { viewMan->handleMouseUp(p); });
    EXPECT_EQ(view->gestures.back(), (std::pair<std::int32_t, bool>{fb, false}));
    ASSERT_NE(viewMan->getUndoHistory(), nullptr);
    EXPECT_STREQ(viewMan->getUndoHistory()->getName(), "Change Parameter");
    EXPECT_EQ(viewMan->getUndoHistory()->nextSibling, nullptr);
    EXPECT_FALSE(viewMan->isMouseTracking());

    // The knob's region waits for the next tick, which paints it and empties the region.
    const GS_Rect dirty = viewMan->getDirtyRect(0);
    EXPECT_TRUE(dirty.x <= 60 && dirty.y <= 120 && dirty.x + dirty.width >= 180 && dirty.y + dirty.height >= 240);
    captureLog([&] { viewMan->timerTick(); });
    EXPECT_EQ(viewMan->getDirtyRect(0).width, 0);

    captureLog([&] {
        viewMan->beforeDelete();
        viewMan.reset();
        view.reset();
        engine.reset();
    });
}

// --- the GUI editor ----------------------------------------------------------------------------

class EditorMouseTest : public MouseRoutingTest {
protected:
    void SetUp() override
    {
        MouseRoutingTest::SetUp();
        loadScript(true);
        knobA = control("Knob A");
        knobB = control("Knob B");
        group = control("Group");
        inner = control("Inner");
        ASSERT_NE(inner, nullptr);
    }
    GS_ViewControl* knobA = nullptr;
    GS_ViewControl* knobB = nullptr;
    GS_ViewControl* group = nullptr;
    GS_ViewControl* inner = nullptr;
};

TEST_F(EditorMouseTest, TheFirstPressOnlySelectsAndTheSecondReachesTheControl)
{
    ASSERT_TRUE(viewMan->isEditorFlag2());
    bool taken = false;
    down(30, 110, 0, &taken);
    EXPECT_TRUE(taken);
    EXPECT_TRUE(selected(knobA));
    EXPECT_EQ(viewMan->getSelection(), knobA);
    EXPECT_FALSE(viewMan->isMouseTracking());
    EXPECT_TRUE(viewMan->isDragSelectPending());
    up(30, 110);

    const std::string log = down(30, 110, 0, &taken);
    EXPECT_TRUE(contains(log, "firstClickEnabled"));
    EXPECT_TRUE(taken);  // the control's edit-mode press: a move
    drag(40, 120);
    EXPECT_EQ(knobA->getBounds()->x, 30);
    up(40, 120);

    // With the first-click flag off, the first press selects and moves at once.
    captureLog([&] { viewMan->setEditorFlag2(false); });
    down(90, 110, 0, &taken);
    EXPECT_TRUE(taken);
    EXPECT_TRUE(selected(knobB));
    EXPECT_FALSE(selected(knobA));
    up(90, 110);
}

// A press that selects a control shows what holds it in the GUI editor's tree view; a press
// inside the selection leaves the tree view as it is.
TEST_F(EditorMouseTest, ASelectingPressShowsWhatHoldsTheControlInTheTreeView)
{
    GS_Rect corner{390, 290, 10, 10};
    GS_View_TreeGraph* tree = nullptr;
    captureLog([&] {
        tree = dynamic_cast<GS_View_TreeGraph*>(viewMan->createControl("TreeGraph", &corner));
        ASSERT_NE(tree, nullptr);
        tree->setName("*i*TreeView");
        viewMan->getRootControl()->addChildControl(tree, 0xFFFFFFFFu, false);
    });
    down(220, 120);
    up(220, 120);
    EXPECT_EQ(tree->getRootControl(), group);
    down(30, 110);
    up(30, 110);
    EXPECT_EQ(static_cast<GS_Tree*>(tree->getRootControl()), knobA->parent);
    tree->setRootControl(knobA);
    down(30, 110);  // already selected: not a new selection
    up(30, 110);
    EXPECT_EQ(tree->getRootControl(), knobA);
}

TEST_F(EditorMouseTest, ShiftTogglesAndTheDragStrokesControlsOfTheSameDepth)
{
    bool taken = false;
    down(30, 110, kShift, &taken);
    EXPECT_TRUE(taken);
    EXPECT_TRUE(selected(knobA));
    // The stroke selects Knob B (a sibling) but not Inner (one level deeper).
    drag(90, 110);
    drag(215, 115);
    EXPECT_TRUE(selected(knobB));
    EXPECT_FALSE(selected(inner));
    up(215, 115);

    // Shift on a selected control deselects it, and the stroke deselects.
    down(90, 110, kShift, &taken);
    EXPECT_TRUE(taken);
    EXPECT_FALSE(selected(knobB));
    drag(30, 110);
    EXPECT_FALSE(selected(knobA));
    EXPECT_EQ(viewMan->getSelection(), nullptr);
    up(30, 110);

    // Shift on the setup root changes nothing.
    GS_ViewControl* panel = control("Panel");
    panel->setVisible(false, kAllLayers, false);
    down(390, 290, kShift, &taken);
    EXPECT_FALSE(taken);
    EXPECT_EQ(viewMan->getActiveControl(), viewMan->getSetupRoot());
    EXPECT_FALSE(selected(viewMan->getSetupRoot()));
    EXPECT_FALSE(viewMan->isDragSelectPending());
}

TEST_F(EditorMouseTest, APressInsideASelectedControlGoesToTheOutermostSelected)
{
    down(250, 190, kShift);  // Group, outside Inner
    down(215, 115, kShift);  // Inner
    ASSERT_TRUE(selected(group));
    ASSERT_TRUE(selected(inner));
    ASSERT_NE(inner->getEditState() & GS_ViewControl::kInsideSelectedBit, 0u);
    down(215, 115);
    EXPECT_EQ(viewMan->getActiveControl(), group);
    EXPECT_TRUE(viewMan->isMouseTracking());
    drag(225, 115);
    EXPECT_EQ(group->getBounds()->x, 210);
    up(225, 115);
}

TEST_F(EditorMouseTest, OptionClonesTheSelectionAndThePressGoesToTheClone)
{
    down(30, 110);  // selects Knob A
    up(30, 110);
    GS_ViewControl* panel = control("Panel");
    const std::int32_t before = panel->countChildren();
    bool taken = false;
    captureLog([&] {
        vec2 p{30, 110};
        taken = viewMan->handleMouseDown(p, kOption | kCommand);
    });
    EXPECT_EQ(panel->countChildren(), before + 1);
    GS_ViewControl* clone = viewMan->getActiveControl();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, knobA);
    EXPECT_TRUE(taken);
    EXPECT_FALSE(viewMan->isEditorFlag3());  // only set while the clone is made
    drag(50, 110);
    up(50, 110);
    EXPECT_EQ(clone->getBounds()->x, 40);
    EXPECT_EQ(knobA->getBounds()->x, 20);
}

TEST_F(MouseRoutingTest, ACloneThatFailsLeavesThePressWithTheSelectedControl)
{
    MouseProbe* p = probe("P", {0, 0, 100, 100});
    p->setEditMode(true);
    down(10, 10);  // selects it
    up(10, 10);
    take();
    for (std::uint32_t modifiers : {kOption, kOption | kCommand}) {
        bool taken = false;
        captureLog([&] {
            vec2 at{10, 10};
            taken = viewMan->handleMouseDown(at, modifiers);
        });
        EXPECT_TRUE(taken);  // the edit-mode press moves the control
        EXPECT_EQ(viewMan->getActiveControl(), p);
        EXPECT_FALSE(viewMan->isEditorFlag3());
        up(10, 10);
    }
    EXPECT_EQ(take(), (Events{"clone P", "clone P keeping"}));
}

TEST_F(EditorMouseTest, ControlAndAPressOpenTheEditMenu)
{
    bool taken = true;
    down(30, 110, kControl, &taken);
    EXPECT_FALSE(taken);
    EXPECT_EQ(viewMan->menusRun, 1);
    EXPECT_FALSE(selected(knobA));
}

}  // namespace
