// The control base's events: host gestures and undo records around presses and wheel turns,
// moving and resizing in edit mode, typed value entry, the focus frame, and the undo records
// and history they feed.
#include "GS_View/GS_UndoRecords.h"
#include "GlimmersetFrame/GS_ValueMenus.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using Gestures = std::vector<std::pair<std::int32_t, bool>>;

using gs::test::kAnyKinds;
// Two port descriptors with ids 0 and 1. The probe's constructor passes a count of 2 with this
// array, so every probe has exactly the two ports that the tests bind. Entry 0's name, "Value", is
// the name the typed-letter test later reads back from display 0.
constexpr GS_ViewControl_PortDescriptor kEventPorts[] = {{0, "Value", 6, kAnyKinds}, {1, "Second", 6, kAnyKinds}};

// Three named values, 0 to 2. They match the Wave parameter registered in SetUp, whose range
// arguments are 0 and 2, so picking "Square" by typing stores the value 2.
constexpr GS_ValueMenuEntry kWaveEntries[] = {{0, "Sine"}, {1, "Saw"}, {2, "Square"}};
constexpr GS_ValueMenu kWaveMenu{kWaveEntries, 3};

// A control that records what reaches its own handlers.
class EventProbe : public GS_ViewControl {
public:
    // Initializes the base with the two ports of kEventPorts and zero counts with null tables for
    // everything else. Tests therefore only ever see ports 0 and 1.
    EventProbe(GS_ViewMan* viewMan, const GS_Rect& rect) : GS_ViewControl(viewMan, rect)
    {
        initialize(0, 2, kEventPorts, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Probe"; }
    // Counts the call and returns takesPress, so a test can make the handler refuse a press. The
    // dispatcher then has to close what it opened at once.
    bool mouseDown(vec2*, std::uint32_t) override
    {
        ++downs;
        return takesPress;
    }
    void mouseDrag(vec2*, std::uint32_t) override { ++drags; }
    void mouseUp(vec2*, std::uint32_t) override { ++ups; }
    // Records the step count, then defers to the base. The tick test shows the base passes the
    // turn to the parent, so a child's turn also lands in the pane's list.
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override
    {
        wheel.push_back(steps);
        GS_ViewControl::mouseWheel(steps, modifiers);
    }
    // Records where the menu was asked for and whether a header was wanted, and reports success.
    // The edit-mode test reads this pair after a Control-press.
    bool buildEditMenu(vec2* where, bool withHeader) override
    {
        menus.push_back({*where, withHeader});
        return true;
    }
    // Only port 0 can have value names, and only once a test sets `names`. Port 1 and an unset
    // probe return null, and entry falls back to numbers.
    const GS_ValueMenu* getValueNameList(std::int32_t i) override { return i == 0 ? names : nullptr; }
    // With noValue set, the port reports no value pointer. The plus/minus test relies on this to
    // reach the path that logs "value is NULL".
    void* getParameterValuePointer(std::int32_t i) override
    {
        return noValue ? nullptr : GS_ViewControl::getParameterValuePointer(i);
    }
    // Chooses the focus frame's shape. True makes drawOverlay stroke a circle instead of the
    // rectangular outline.
    bool isRound() override { return round; }
    void wantWheelGestures(bool on) { wheelGesturesWanted = on; }
    void makeContainer() { container = true; }

    bool takesPress = true;
    bool noValue = false;
    bool round = false;
    const GS_ValueMenu* names = nullptr;
    int downs = 0, drags = 0, ups = 0;
    std::vector<std::int32_t> wheel;
    std::vector<std::pair<vec2, bool>> menus;
};

// Keyboard control as the test sets it, and a grid of `grid` units for dragging.
class EventViewMan : public gs::test::HeadlessViewMan {
public:
    using HeadlessViewMan::HeadlessViewMan;
    // Only the AllViews/KeyControl lookup is overridden, and it returns the test's pointer as it
    // stands. That pointer may be null, which stands for a missing setting. Every other lookup
    // goes to the headless base.
    const char* getPreference(const char* group, const char* key, std::int32_t moduleId) override
    {
        if (std::strcmp(group, "AllViews") == 0 && std::strcmp(key, "KeyControl") == 0) return keyControl;
        return HeadlessViewMan::getPreference(group, key, moduleId);
    }
    // Snaps a proposed position to the `grid`. For each axis, the remainder after truncating
    // division is taken; if it is under 8 in size, its negation is written as that axis's
    // correction. Example with grid 10: x 33 gives remainder 3 and correction -3, so x lands on
    // 30. x 38 gives remainder 8, which is not under 8, so x is left alone. An axis that does not
    // snap keeps whatever correction the caller put there. The result is true if either axis
    // snapped.
    bool forwardToEditRoot(const vec2& point, vec2* correction) override
    {
        // A grid of zero or less turns snapping off. It also keeps the division by `grid` from
        // ever running with zero.
        if (grid <= 0) return false;
        bool any = false;
        auto snap = [&](float v, float& c) {
            const float r = v - grid * std::trunc(v / grid);
            if (std::fabs(r) < 8) {
                c = -r;
                any = true;
            }
        };
        snap(point.x, correction->x);
        snap(point.y, correction->y);
        return any;
    }
    // Only the exact text "YES" lets controls take typed values. WhichControlsAcceptTypedValues
    // shows that "NO", lowercase "yes" and a null setting are all refused.
    const char* keyControl = "YES";
    // Zero, the default, leaves drags unsnapped. DragsSnapToTheEditorGrid sets it to 10.
    float grid = 0;
};

class ControlEventsTest : public testing::Test {
protected:
    // Registers eleven parameters in one module and keeps their ids for the tests. Their fourth
    // and fifth arguments act as the range, as the limit tests show: Plain stops at 10 and Integer
    // at 100. The view man is made only after the parameters exist.
    void SetUp() override
    {
        const std::int32_t m = view.addModule("FDN");
        automatable = view.addParameter(m, "Auto", "Automatable", 1, 0, 10, 5, GS_ParamFlags::automatable);
        plain = view.addParameter(m, "Plain", "Plain", 1, 0, 10, 5);
        // Registered with an extra flag bit on top of automatable.
        // AStateParameterMakesOnePresetRecordAndStopsTheWalk shows that a control bound to it
        // opens a single "preset" record.
        state = view.addParameter(m, "Rnd", "Random", 0, 0, 1, 0, GS_ParamFlags::automatable | 0x40000000u);
        integer = view.addParameter(m, "Int", "Integer", 0, 0, 100, 50);
        waves = view.addParameter(m, "Wave", "Wave", 0, 0, 2, 0);
        format = view.addParameter(m, "Fmt", "Format", 1, 0, 1, 0, 0x20000000u);
        reference = view.addParameter(m, "Ref", "Reference", 3, 0, 1, 0);
        noTyping = view.addParameter(m, "NoTy", "No typing", 1, 0, 10, 0, 0x400u);
        binary = view.addParameter(m, "Bin", "Binary", 2, 0, 1, 0);
        complex = view.addParameter(m, "Cplx", "Complex", 4, 0, 8, 0);
        target = view.addParameter(m, "Tgt", "Target", 5, 0, 10, 0);
        viewMan = gs::test::makeViewManOf<EventViewMan>(&view, 200, 200);
    }
    void TearDown() override
    {
        // Resetting the view man runs inside captureLog, so any output from tearing down the
        // controls is swallowed rather than printed.
        captureLog([&] { viewMan.reset(); });
    }
    EventProbe* add(GS_Rect rect, GS_ViewControl* parent = nullptr)
    {
        // Each probe is either made a child of `parent` or added at the top level. It is then
        // shown and taken out of edit mode, so presses reach its own handlers unless a test
        // selects it.
        auto* c = new EventProbe(viewMan.get(), rect);
        if (parent != nullptr) parent->addChildControl(c, 0xFFFFFFFFu, false);
        else viewMan->addControl(c, nullptr);
        c->setVisible(true, 0xFFFFFFFFu, false);
        c->setEditMode(false);
        return c;
    }
    void bind(GS_ViewControl* c, std::int32_t port, std::int32_t parameter)
    {
        // Binds the port to the parameter's record inside captureLog. Rebinding to null, as the
        // plus/minus test does, goes straight to connectParameterPort instead.
        captureLog([&] { c->connectParameterPort(port, &view.record(parameter)); });
    }
    float value(std::int32_t parameter) { return view.getParameterValue(parameter, false); }
    // The steps of the undo history, oldest first.
    std::vector<std::string> history()
    {
        std::vector<std::string> names;
        // The history is a sibling chain starting at getUndoHistory. The first node is the oldest
        // step, so the vector keeps that order.
        for (GS_Tree* s = viewMan->getUndoHistory(); s != nullptr; s = s->nextSibling) names.emplace_back(s->getName());
        return names;
    }
    // Makes `c` the only selected control, in edit mode.
    void selectAlone(GS_ViewControl* c)
    {
        // Sets edit mode, the selected bit and the view man's selection, in that order. A second
        // control can be chained on with setNextSelected, as the pair-resize test does.
        c->setEditMode(true);
        c->setEditState(c->getEditState() | GS_ViewControl::kSelectedBit);
        viewMan->setSelection(c);
    }
    bool press(GS_ViewControl* c, float x, float y, std::uint32_t modifiers = 0)
    {
        vec2 p{x, y};
        bool taken = false;
        // Goes through dispatchMouseDown, not the probe's mouseDown, so the base's gesture, undo
        // and edit-mode handling all run. The return value says whether anything took the press.
        captureLog([&] { taken = c->dispatchMouseDown(&p, modifiers); });
        return taken;
    }
    std::string key(GS_ViewControl* c, std::int32_t ch, std::uint32_t modifiers = 0, bool* result = nullptr)
    {
        bool r = false;
        // The captured log is returned so tests can compare what typing printed. The handled flag
        // goes out only when the caller asks for it.
        std::string log = captureLog([&] { r = c->dispatchKeyPressed(ch, modifiers); });
        if (result != nullptr) *result = r;
        return log;
    }
    // Display 0 carries typed-value text and display 1 the edit-mode bounds hint, going by how the
    // tests use them.
    std::string displayText(std::int32_t i) { return viewMan->getDisplayInfo(i)->text; }

    gs::test::FakeView view;
    std::unique_ptr<EventViewMan> viewMan;
    std::int32_t automatable = 0, plain = 0, state = 0, integer = 0, waves = 0, format = 0, reference = 0,
                 noTyping = 0, binary = 0, complex = 0, target = 0;
};

// --- presses outside edit mode ----------------------------------------------------------------

TEST_F(ControlEventsTest, APressOpensOneGestureAndOneRecordAndTheReleaseClosesThem)
{
    // The control has one automatable and one plain port. The test checks which ports open host
    // gestures and which get undo records.
    EventProbe* knob = add({0, 0, 40, 40});
    bind(knob, 0, automatable);
    bind(knob, 1, plain);

    EXPECT_TRUE(press(knob, 5, 5));
    EXPECT_EQ(knob->downs, 1);
    EXPECT_EQ(view.gestures, (Gestures{{automatable, true}}));  // the plain parameter opens none
    GS_UndoObject* open = viewMan->getOpenUndoObject();
    ASSERT_NE(open, nullptr);
    EXPECT_STREQ(open->getName(), "Change Parameter");
    ASSERT_NE(open->firstChild, nullptr);  // one record per recordable port
    EXPECT_STREQ(open->firstChild->getName(), "Change Parameter");

    // The parameter is changed between press and release. An unchanged parameter record reports
    // nothing (see ParameterRecordsByKind), and without this the history would stay empty.
    const float seven = 7;
    captureLog([&] { knob->changeParameterValue(0, &seven); });
    vec2 p{5, 5};
    captureLog([&] { knob->dispatchMouseUp(&p, 0); });
    EXPECT_EQ(knob->ups, 1);
    // The release ends the gestures of every bound port.
    EXPECT_EQ(view.gestures, (Gestures{{automatable, true}, {automatable, false}, {plain, false}}));
    EXPECT_EQ(viewMan->getOpenUndoObject(), nullptr);
    // Although two records were open, the top one and its child, the history holds one step under
    // the top record's name.
    EXPECT_EQ(history(), std::vector<std::string>{"Change Parameter"});
}

TEST_F(ControlEventsTest, APressNoHandlerTakesClosesGestureAndRecordAtOnce)
{
    EventProbe* knob = add({0, 0, 40, 40});
    bind(knob, 0, automatable);
    // The handler refuses, so the dispatcher returns false. The gesture it opened is ended right
    // away and the record is closed with no change, leaving no history step.
    knob->takesPress = false;
    vec2 p{5, 5};
    bool taken = true;
    captureLog([&] { taken = knob->dispatchMouseDown(&p, 0); });
    EXPECT_FALSE(taken);
    EXPECT_EQ(view.gestures, (Gestures{{automatable, true}, {automatable, false}}));
    EXPECT_EQ(viewMan->getOpenUndoObject(), nullptr);
    EXPECT_TRUE(history().empty());
}

// The state parameter is bound to port 0, ahead of an automatable port. The walk over the ports
// stops at it.
TEST_F(ControlEventsTest, AStateParameterMakesOnePresetRecordAndStopsTheWalk)
{
    EventProbe* button = add({0, 0, 40, 40});
    bind(button, 0, state);
    bind(button, 1, automatable);
    vec2 p{5, 5};
    captureLog([&] { button->dispatchMouseDown(&p, 0); });
    EXPECT_EQ(view.gestures, (Gestures{{state, true}}));  // later ports get no gesture either
    GS_UndoObject* open = viewMan->getOpenUndoObject();
    ASSERT_NE(open, nullptr);
    EXPECT_STREQ(open->getName(), "preset");
    EXPECT_EQ(open->firstChild, nullptr);
    // The interface yields no state yet, so the record reports no change.
    captureLog([&] { button->dispatchMouseUp(&p, 0); });
    EXPECT_EQ(viewMan->getOpenUndoObject(), nullptr);
    EXPECT_TRUE(history().empty());
}

// Neither port's parameter kind opens an undo record on a press.
TEST_F(ControlEventsTest, FormatAndReferenceParametersGetNoRecord)
{
    EventProbe* c = add({0, 0, 40, 40});
    bind(c, 0, format);
    bind(c, 1, reference);
    press(c, 5, 5);
    EXPECT_EQ(viewMan->getOpenUndoObject(), nullptr);
}

TEST_F(ControlEventsTest, ADisabledControlTakesThePressWithoutItsHandlerAndEndsItsGesturesAtRelease)
{
    EventProbe* knob = add({0, 0, 40, 40});
    bind(knob, 0, automatable);
    // A disabled control still takes the press and opens a gesture and record. Its own handlers
    // are skipped for the press, the drag and the release, and it does not handle keys.
    captureLog([&] { knob->setEnabled(false); });
    EXPECT_TRUE(press(knob, 5, 5));
    EXPECT_EQ(knob->downs, 0);
    EXPECT_NE(viewMan->getOpenUndoObject(), nullptr);
    vec2 p{5, 5};
    captureLog([&] {
        knob->dispatchMouseDrag(&p, 0);
        knob->dispatchMouseUp(&p, 0);
    });
    EXPECT_EQ(knob->drags, 0);
    EXPECT_EQ(knob->ups, 0);
    EXPECT_EQ(view.gestures, (Gestures{{automatable, true}, {automatable, false}}));
    EXPECT_EQ(viewMan->getOpenUndoObject(), nullptr);
    bool handled = true;
    key(knob, '1', 0, &handled);
    EXPECT_FALSE(handled);
}

// --- edit mode ------------------------------------------------------------------------------------

TEST_F(ControlEventsTest, EditModePressesPickAHandleOrMove)
{
    // Each case gives the control's bounds, the press point and the expected low edit-state bits.
    // 0x1 means move, and the other bits are the handles: 0x2 left, 0x4 top, 0x8 right, 0x10
    // bottom, joined at corners.
    struct Case {
        GS_Rect bounds;
        vec2 at;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5}, 0x1},    // 5-pixel handles leave a one-point interior
        {{0, 0, 10, 10}, {5, 8}, 0x10},   // bottom-centre
        {{0, 0, 40, 40}, {20, 20}, 0x1},  // 7-pixel handles
        {{0, 0, 40, 40}, {1, 1}, 0x6},    // top-left
        {{0, 0, 40, 40}, {38, 20}, 0x8},  // right-middle
        {{0, 0, 40, 40}, {20, 1}, 0x4},   // top-centre
        {{0, 0, 40, 40}, {38, 1}, 0xC},   // top-right
        {{0, 0, 40, 40}, {1, 20}, 0x2},   // left-middle
        {{0, 0, 40, 40}, {1, 38}, 0x12},  // bottom-left
        {{0, 0, 40, 40}, {20, 38}, 0x10}, // bottom-centre
        {{0, 0, 40, 40}, {40, 40}, 0x18}, // bottom-right, edge included
        {{0, 0, 40, 40}, {10, 2}, 0x1},   // the frame between handles moves
    };
    // Each case adds a fresh control, selects it, presses, checks the chosen handle and the open
    // record, and releases.
    for (const Case& c : cases) {
        EventProbe* control = add(c.bounds);
        selectAlone(control);
        EXPECT_TRUE(press(control, c.at.x, c.at.y)) << c.at.x << "," << c.at.y;
        // The mask keeps only the low 16 bits, so the selected bit and other flags set higher up
        // do not spoil the comparison.
        EXPECT_EQ(control->getEditState() & 0xFFFFu, c.bits) << c.at.x << "," << c.at.y;
        auto* record = dynamic_cast<GS_ViewControl_BoundsUndo*>(viewMan->getOpenUndoObject());
        ASSERT_NE(record, nullptr);
        // A move opens a "move" record and any handle opens a "resize" record. isResize agrees
        // with the name.
        EXPECT_STREQ(record->getName(), c.bits == 0x1 ? "move" : "resize");
        EXPECT_EQ(record->isResize(), c.bits != 0x1);
        // Showing the bounds is a hint, not yet a drag.
        EXPECT_EQ(displayText(1), "x/y 0/0 w/h " + std::to_string(static_cast<int>(c.bounds.width)) + "x" +
                                      std::to_string(static_cast<int>(c.bounds.height)));
        EXPECT_FALSE(viewMan->getDisplayInfo(1)->state);
        // The view man processes the open record with its log swallowed, before the release.
        captureLog([&] { viewMan->checkUndoObjects(); });
        vec2 p = c.at;
        control->dispatchMouseUp(&p, 0);
        // The release clears the move bit and all four edge bits (0x1F), whatever the press chose.
        EXPECT_EQ(control->getEditState() & 0x1Fu, 0u);
        // The next case's control overlaps this one. This control is hidden rather than deleted.
        captureLog([&] { control->setVisible(false, 0xFFFFFFFFu, false); });
    }
}

TEST_F(ControlEventsTest, EditModeWithoutHandlesFixedSizeLockedOrControlHeld)
{
    EventProbe* c = add({0, 0, 40, 40});
    selectAlone(c);
    // With this editor flag off, every press moves. The press at (1, 1), which would otherwise be
    // the top-left handle, gives 0x1.
    viewMan->setEditorFlag1(false);
    EXPECT_TRUE(press(c, 1, 1));  // handles off: every press moves
    EXPECT_EQ(c->getEditState() & 0xFFFFu, 0x1u);
    viewMan->setEditorFlag1(true);
    c->setEditState(c->getEditState() | 0x80000u);  // fixed size
    // With the fixed-size bit set, the corner press falls back to a move.
    EXPECT_TRUE(press(c, 1, 1));
    EXPECT_EQ(c->getEditState() & 0xFFFFu, 0x1u);

    c->setEditState((c->getEditState() & ~0x80000u) | 0x20000u);  // locked
    // A locked control does not take the press. It picks no handle and does not call the class
    // handler either.
    EXPECT_FALSE(press(c, 20, 20));
    EXPECT_EQ(c->getEditState() & 0xFFFFu, 0u);
    EXPECT_EQ(c->downs, 0);

    c->setEditState(c->getEditState() & ~0x20000u);
    // Modifier 2 stands for Control here. The press opens the edit menu at the press point instead
    // of starting a move, and it is reported as not taken.
    EXPECT_FALSE(press(c, 20, 20, 2));  // Control: the edit menu, with its header
    ASSERT_EQ(c->menus.size(), 1u);
    EXPECT_EQ(c->menus[0].first.x, 20);
    EXPECT_TRUE(c->menus[0].second);
    EXPECT_EQ(c->getEditState() & 0xFFFFu, 0u);

    c->setEditState(c->getEditState() | 0x800000u);  // the class sees edit-mode presses too
    // With that bit set, the dispatcher calls the probe's mouseDown even in edit mode, so `downs`
    // goes from 0 to 1.
    press(c, 20, 20);
    EXPECT_EQ(c->downs, 1);
    // The presses above may have left a record open. Processing it here keeps the log quiet at
    // teardown.
    captureLog([&] { viewMan->checkUndoObjects(); });
}

TEST_F(ControlEventsTest, DraggingTheLeftHandleOfASelectedPairMovesBothLeftEdges)
{
    // a spans x 20 to 60 and b spans x 100 to 140, both 40 wide. Only a is pressed.
    EventProbe* a = add({20, 20, 40, 40});
    EventProbe* b = add({100, 20, 40, 40});
    selectAlone(a);
    b->setEditMode(true);
    b->setEditState(b->getEditState() | GS_ViewControl::kSelectedBit);
    // Chains b after a in the selection, so an edit of a also applies to b and b gets its own
    // record under a's.
    a->setNextSelected(b);

    // x 21 lies in the left handle band of a, whose left edge is 20. y 40 is a's vertical middle
    // (20 + 40/2), so the left-middle handle is picked.
    EXPECT_TRUE(press(a, 21, 40));  // left-middle handle
    EXPECT_EQ(a->getEditState() & 0xFFFFu, 0x2u);
    GS_UndoObject* open = viewMan->getOpenUndoObject();
    ASSERT_NE(open, nullptr);
    ASSERT_NE(open->firstChild, nullptr);  // the second selected control's record

    // Dragging from x 21 to x 11 moves the left edge by -10. a becomes x 10 and width 50, and b
    // gets the same change: x 90 and width 50.
    vec2 p{11, 40};
    captureLog([&] { a->dispatchMouseDrag(&p, 0); });
    EXPECT_EQ(a->getBounds()->x, 10);
    EXPECT_EQ(a->getBounds()->width, 50);
    EXPECT_EQ(b->getBounds()->x, 90);
    EXPECT_EQ(b->getBounds()->width, 50);
    // The hint shows the pressed control's new bounds. Its state flag is now true because a drag
    // is under way.
    EXPECT_EQ(displayText(1), "x/y 10/20 w/h 50x40");
    EXPECT_TRUE(viewMan->getDisplayInfo(1)->state);

    captureLog([&] {
        a->dispatchMouseUp(&p, 0);
        viewMan->checkUndoObjects();
    });
    ASSERT_EQ(history(), std::vector<std::string>{"resize"});
    // Undoing the step puts both rectangles back in one go.
    captureLog([&] { undoTree(viewMan->getUndoHistory(), true); });
    EXPECT_EQ(a->getBounds()->x, 20);
    EXPECT_EQ(a->getBounds()->width, 40);
    EXPECT_EQ(b->getBounds()->x, 100);
    EXPECT_EQ(b->getBounds()->width, 40);
}

TEST_F(ControlEventsTest, DragsSnapToTheEditorGrid)
{
    EventProbe* c = add({20, 20, 40, 40});
    selectAlone(c);
    viewMan->grid = 10;
    // Pressing inside the control picks a move. Drags are then taken relative to this point.
    press(c, 40, 40);
    vec2 p{53, 44};  // (33, 24): x is 3 off the grid, y 4
    captureLog([&] { c->dispatchMouseDrag(&p, 0); });
    EXPECT_EQ(c->getBounds()->x, 30);
    EXPECT_EQ(c->getBounds()->y, 20);
    p = {71, 40};  // (51, 20): snapped back to 50
    captureLog([&] { c->dispatchMouseDrag(&p, 0); });
    EXPECT_EQ(c->getBounds()->x, 50);
    captureLog([&] { viewMan->checkUndoObjects(); });
    // Both snapped drags fall within one press, so the history records a single "move".
    EXPECT_EQ(history(), std::vector<std::string>{"move"});
}

// --- typed value entry -----------------------------------------------------------------------------

TEST_F(ControlEventsTest, TypedLettersPickAValueName)
{
    EventProbe* menu = add({0, 0, 40, 40});
    bind(menu, 0, waves);
    // Value names are attached only after the bind, and only port 0 can use them.
    menu->names = &kWaveMenu;

    std::string log = key(menu, 's');
    // Each typed letter logs a fixed line followed by the text typed so far.
    EXPECT_EQ(log, "oh the char!\ns\n");
    // While names are being typed, the display carries the port's descriptor name, "Value".
    EXPECT_STREQ(viewMan->getDisplayInfo(0)->name, "Value");
    EXPECT_EQ(displayText(0), "Sine");
    EXPECT_TRUE(viewMan->getDisplayInfo(0)->state);
    // "sq" leaves only Square, since Sine and Saw have no 'q'.
    key(menu, 'q');
    EXPECT_EQ(displayText(0), "Square");
    bool handled = true;
    // Enter (13) commits the chosen name's value, 2 for Square, and reports the key as not
    // handled.
    key(menu, 13, 0, &handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(value(waves), 2);

    // A letter that names nothing after earlier letters starts a new text.
    key(menu, 's');
    // "sx" names nothing, so the text restarts with "x". That names nothing either, and the
    // display shows the no-match marker.
    key(menu, 'x');
    EXPECT_EQ(displayText(0), "?!?");
    // Key 3 with a text that names nothing is handled, but the value stays at 2.
    key(menu, 3, 0, &handled);  // Enter with a text that names nothing
    EXPECT_TRUE(handled);
    EXPECT_EQ(value(waves), 2);
    // A press ends the typing: the next letter starts a new text.
    key(menu, 's');
    press(menu, 5, 5);
    // Had the press not ended the typing, "sa" would have picked Saw. "a" on its own names
    // nothing, because a match must begin with the typed first letter.
    key(menu, 'a');
    EXPECT_EQ(displayText(0), "?!?");
    captureLog([&] { viewMan->checkUndoObjects(); });
}

TEST_F(ControlEventsTest, TypedNumbersAreLimitedToTheRange)
{
    EventProbe* knob = add({0, 0, 40, 40});
    bind(knob, 0, plain);
    // Each character is typed as a separate key press.
    for (char ch : std::string("12.5")) key(knob, ch);
    // Numeric entry labels the display "Number", unlike the port name used for named values.
    EXPECT_STREQ(viewMan->getDisplayInfo(0)->name, "Number");
    EXPECT_EQ(displayText(0), "12.5");
    bool handled = true;
    key(knob, 13, 0, &handled);
    EXPECT_FALSE(handled);
    // 12.5 is above Plain's upper limit, so Enter stores 10.
    EXPECT_EQ(value(plain), 10);

    // At most ten characters are kept.
    for (char ch : std::string("123456789012")) key(knob, ch);
    EXPECT_EQ(displayText(0), "1234567890");
    // A letter on a numeric control is not handled.
    key(knob, 'k', 0, &handled);
    EXPECT_FALSE(handled);
}

TEST_F(ControlEventsTest, PlusAndMinusStepByModifier)
{
    struct Case {
        std::int32_t* parameter;
        float start;
        std::int32_t key;
        std::uint32_t modifiers;
        float expected;
    };
    // Modifier 1 is Shift and 4 is Option, per the case notes. With no modifier the step is one,
    // as the Plain 5 to 4 case shows.
    const Case cases[] = {
        {&plain, 5, '+', 1, 5.01f},       // Shift on a float: a hundredth
        {&integer, 50, '+', 1, 51},       // Shift on an integer: one
        {&integer, 50, '+', 4, 60},       // Option: ten
        {&integer, 95, '+', 4, 100},      // limited to the maximum
        {&integer, 100, '+', 0, 100},     // and stays there
        {&plain, 5, '-', 0, 4},
        {&plain, 0.5f, '-', 4, 0},        // limited to the minimum
    };
    for (const Case& c : cases) {
        EventProbe* knob = add({0, 0, 40, 40});
        bind(knob, 0, *c.parameter);
        // Each case sets its start value through the view before the key. The result is read back
        // from the view, not from the control.
        view.setValue(*c.parameter, c.start);
        key(knob, c.key, c.modifiers);
        EXPECT_FLOAT_EQ(value(*c.parameter), c.expected) << c.start << " " << static_cast<char>(c.key);
        // Each case's knob is unbound before the next case binds a new knob to a parameter that
        // may be the same.
        captureLog([&] { knob->connectParameterPort(0, nullptr); });
    }
    EventProbe* knob = add({0, 0, 40, 40});
    bind(knob, 0, plain);
    // With no value pointer, '+' logs "value is NULL" while '-' logs nothing.
    knob->noValue = true;
    EXPECT_EQ(key(knob, '+'), "value is NULL\n");
    EXPECT_EQ(key(knob, '-'), "");
}

TEST_F(ControlEventsTest, WhichControlsAcceptTypedValues)
{
    struct Case {
        std::int32_t* parameter;
        bool accepts;
    };
    // Integer and Plain accept typed values. The binary, reference, complex, target and no-typing
    // parameters do not, and a typed '1' logs nothing on them.
    const Case cases[] = {{&integer, true},  {&plain, true},     {&binary, false}, {&reference, false},
                          {&complex, false}, {&target, false},   {&noTyping, false}};
    for (const Case& c : cases) {
        EventProbe* control = add({0, 0, 40, 40});
        bind(control, 0, *c.parameter);
        EXPECT_EQ(control->acceptsValueEntry(), c.accepts) << view.record(*c.parameter).shortName;
        if (!c.accepts) {
            EXPECT_EQ(key(control, '1'), "");
        }
    }
    EventProbe* unbound = add({0, 0, 40, 40});
    // A control with no bound port refuses typed values, and so does a container even with a bound
    // port.
    EXPECT_FALSE(unbound->acceptsValueEntry());
    EventProbe* pane = add({0, 0, 40, 40});
    bind(pane, 0, plain);
    pane->makeContainer();
    EXPECT_FALSE(pane->acceptsValueEntry());

    EventProbe* knob = add({0, 0, 40, 40});
    bind(knob, 0, plain);
    // Typed values also depend on the view man's KeyControl setting. Each refused setting is tried
    // on the same knob that the default "YES" would allow.
    for (const char* setting : {"NO", "yes", static_cast<const char*>(nullptr)}) {
        viewMan->keyControl = setting;
        EXPECT_FALSE(knob->acceptsValueEntry()) << (setting != nullptr ? setting : "missing");
    }
}

TEST_F(ControlEventsTest, TheActiveControlShowsItsFocusFrameWhileKeyboardControlIsOn)
{
    auto& surface = viewMan->surface();
    EventProbe* knob = add({10, 10, 20, 20});
    bind(knob, 0, plain);
    // The surface is filled black so that any frame pixel stands out against it.
    gs::test::fillAll(surface, {0, 0, 0, 255});
    viewMan->keyControl = "NO";
    // The knob is made active while keyboard control is off, so no frame is drawn.
    viewMan->setActiveControlPointer(knob);
    knob->drawOverlay(&surface);
    EXPECT_FALSE(knob->hasFocusHighlight());
    // (11, 20) lies on the knob's left edge, within the outline band, and stays black here.
    EXPECT_PIXEL(surface, 11, 20, 0, 0, 0, 255);

    viewMan->keyControl = "YES";
    // With keyboard control back on, the same active knob draws its frame.
    knob->drawOverlay(&surface);
    EXPECT_TRUE(knob->hasFocusHighlight());
    // 0xFF800080: orange at half alpha over black, on the two-pixel outline only.
    const gs::test::Pixel onFrame = gs::test::probe(surface, 11, 20);
    EXPECT_NEAR(onFrame[0], 128, 2);
    EXPECT_NEAR(onFrame[1], 64, 2);
    EXPECT_EQ(onFrame[2], 0);
    // (20, 20) is the knob's centre, off the outline, and stays black.
    EXPECT_PIXEL(surface, 20, 20, 0, 0, 0, 255);

    // A round control strokes a circle of radius min(w, h) / 2 - 2 inside its bounds.
    gs::test::RecordingContext recorder;
    // The dial is 20 wide and 30 tall, so the radius is 20 / 2 - 2 = 8, centred at x 10 + 10 = 20.
    EventProbe* dial = add({10, 10, 20, 30});
    bind(dial, 0, plain);
    dial->round = true;
    viewMan->setActiveControlPointer(dial);
    dial->drawOverlay(&recorder);
    EXPECT_TRUE(dial->hasFocusHighlight());
    ASSERT_FALSE(recorder.fills.empty());
    // The points of the last fill recorded are scanned for their horizontal extent. Radius 8 with
    // a stroke of 2 gives x from 11 to 29.
    float minX = 1e9f, maxX = -1e9f;
    for (const vec2& q : recorder.fills.back().points) {
        if (q.x < -1000) continue;  // sub-path breaks
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
    }
    // Radius 8 around x 20, stroked 2 wide.
    EXPECT_NEAR(minX, 11, 0.6);
    EXPECT_NEAR(maxX, 29, 0.6);
    viewMan->setActiveControlPointer(nullptr);
}

// --- wheel gestures -----------------------------------------------------------------------------------

TEST_F(ControlEventsTest, WheelGesturesOpenOnlyWhenWantedAndNoPressIsOpen)
{
    EventProbe* knob = add({0, 0, 40, 40});
    bind(knob, 0, automatable);
    // Port 1 is bound to the reference parameter. It gets a wheel gesture but no undo record.
    bind(knob, 1, reference);

    // Wheel gestures are off by default, so begin and end open nothing.
    knob->beginWheelGesture();  // not wanted
    knob->endWheelGesture();
    EXPECT_TRUE(view.gestures.empty());
    EXPECT_EQ(viewMan->getOpenUndoObject(), nullptr);

    knob->wantWheelGestures(true);
    knob->beginWheelGesture();
    EXPECT_EQ(view.gestures, (Gestures{{automatable, true}, {reference, true}}));
    GS_UndoObject* open = viewMan->getOpenUndoObject();
    ASSERT_NE(open, nullptr);
    EXPECT_STREQ(open->getName(), "Wheel Parameter");
    EXPECT_EQ(open->firstChild, nullptr);  // the reference kind makes no record
    // The automatable value is changed so the wheel record reports a change and lands in the
    // history.
    view.setValue(automatable, 6);
    captureLog([&] { knob->endWheelGesture(); });
    // Four gestures in all: one begin and one end for each of the two ports.
    EXPECT_EQ(view.gestures.size(), 4u);
    EXPECT_EQ(history(), std::vector<std::string>{"Wheel Parameter"});

    // While a press is open a wheel turn opens nothing of its own.
    view.gestures.clear();
    // The press opens the automatable port's gesture and a record. The wheel turn that follows
    // adds no gesture of its own.
    press(knob, 5, 5);
    knob->beginWheelGesture();
    EXPECT_EQ(view.gestures, (Gestures{{automatable, true}}));
    vec2 p{5, 5};
    // The release closes what the press opened, so nothing is left open at teardown.
    captureLog([&] { knob->dispatchMouseUp(&p, 0); });
}

TEST_F(ControlEventsTest, TheTickEndsAWheelGestureOnTheTwentiethTick)
{
    EventProbe* pane = add({0, 0, 100, 100});
    // The knob is the pane's only child, which the manual unlinking further down relies on.
    EventProbe* knob = add({0, 0, 40, 40}, pane);
    bind(knob, 0, automatable);
    knob->wantWheelGestures(true);
    knob->mouseWheel(-1, 0);  // the base passes a turn to the parent
    EXPECT_EQ(pane->wheel, (std::vector<std::int32_t>{-1}));

    knob->beginWheelGesture();
    // Schedules the end of the open wheel gesture. Nineteen ticks leave it open, and the twentieth
    // ends it.
    viewMan->scheduleGestureEnd(knob);
    captureLog([&] {
        for (int tick = 1; tick < 20; ++tick) viewMan->timerTick();
    });
    // After nineteen ticks the knob is still the wheel-gesture control and only the begin gesture
    // has been sent.
    EXPECT_EQ(viewMan->getWheelGestureControl(), knob);
    EXPECT_EQ(view.gestures.size(), 1u);
    captureLog([&] { viewMan->timerTick(); });
    EXPECT_EQ(viewMan->getWheelGestureControl(), nullptr);
    EXPECT_EQ(view.gestures, (Gestures{{automatable, true}, {automatable, false}}));

    // Deleting the control forgets its gesture.
    viewMan->scheduleGestureEnd(knob);
    captureLog([&] {
        knob->endWheelGesture();
        // The knob is unlinked from the pane by hand before the delete, so the pane keeps no
        // pointer to it.
        pane->firstChild = nullptr;
        knob->parent = nullptr;
        delete knob;
    });
    // After the delete the view man no longer reports the knob as its wheel-gesture control.
    EXPECT_EQ(viewMan->getWheelGestureControl(), nullptr);
}

// --- the typed-prefix lookup ------------------------------------------------------------------------

TEST(TypedPrefixTest, TheEarliestBestMatchWins)
{
    // Entries for the scoring cases. "Ab1" and "ab2" differ only in the case of their first
    // letter, which sets up the tie.
    const GS_ValueMenuEntry entries[] = {{0, "Sine"}, {1, "Saw"}, {2, "Square"}, {3, "Ab1"}, {4, "ab2"}, {5, "-x"}};
    const GS_ValueMenuEntry* end = entries + 6;
    struct Case {
        const char* typed;
        const char* expected;  // null: none
    };
    // A name matches when it starts with the first typed character and holds each later one. The
    // earlier a character is found, the better the score. Example for "se": Sine has 'e' at 3,
    // Square at 5 and Saw has none, so Sine wins.
    const Case cases[] = {
        {"s", "Sine"},     // one character: every candidate scores 1, the first wins
        {"S", "Sine"},     // letters in either case
        {"sq", "Square"},  // the others lack a 'q'
        {"SQ", "Square"},
        {"sa", "Saw"},     // 'a' at 1 beats Square's 'a' at 3
        {"se", "Sine"},    // 'e' at 3 beats Square's at 5
        {"sw", "Saw"},
        {"sqe", "Square"},
        {"sqz", nullptr},  // a character that is not found
        {"x", nullptr},
        {"", nullptr},
        {"ab", "Ab1"},     // a tie: the earlier entry
        {"-", "-x"},       // other bytes compare as they are
    };
    for (const Case& c : cases) {
        const GS_ValueMenuEntry* found = findMenuItemByTypedPrefix(entries, end, c.typed);
        if (c.expected == nullptr) {
            EXPECT_EQ(found, nullptr) << c.typed;
        } else if (found == nullptr) {
            ADD_FAILURE() << c.typed;
        } else {
            EXPECT_STREQ(found->name.c_str(), c.expected) << c.typed;
        }
    }
    // An empty range, a null range and a null typed text all give no match.
    EXPECT_EQ(findMenuItemByTypedPrefix(entries, entries, "s"), nullptr);
    EXPECT_EQ(findMenuItemByTypedPrefix(nullptr, nullptr, "s"), nullptr);
    EXPECT_EQ(findMenuItemByTypedPrefix(entries, end, nullptr), nullptr);
}

// The list in the order a wave menu shows it, and names that reach the end of their field: a
// name holds 31 characters, so a character further on in the source is never found.
TEST(TypedPrefixTest, ScoresInAWaveListAndAtTheEndOfAName)
{
    // Builds `first`, then `fill` b's, then 'z', so the 'z' sits at index fill + 1.
    const auto spelled = [](char first, std::size_t fill) {
        std::string name(1, first);
        name.append(fill, 'b');
        name.push_back('z');
        return name;
    };
    // 'a', 29 b's and 'z' make 31 characters, which fits the name exactly.
    const std::string late30 = spelled('a', 29);  // 'z' at position 30, kept
    // 'c', 39 b's and 'z' put the 'z' at index 40, past what the name keeps.
    const std::string late40 = spelled('c', 39);  // 'z' at position 40, cut off
    const GS_ValueMenuEntry entries[] = {{0, "Saw"}, {1, "Square"}, {2, "Sine"}, {3, late30.c_str()}, {4, late40.c_str()}};
    struct Case {
        const char* typed;
        const char* expected;  // null: none
    };
    const Case cases[] = {
        {"s", "Saw"},      // one character: the earliest entry
        {"sr", "Square"},  // 'r' at 4; Saw and Sine have none
        {"si", "Sine"},    // 'i' at 1 beats Square's at 4
        {"az", late30.c_str()},
        {"cz", nullptr},
        {"cb", entries[4].name.c_str()},
    };
    for (const Case& c : cases) {
        const GS_ValueMenuEntry* found = findMenuItemByTypedPrefix(entries, entries + 5, c.typed);
        if (c.expected == nullptr) {
            EXPECT_EQ(found, nullptr) << c.typed;
        } else if (found == nullptr) {
            ADD_FAILURE() << c.typed;
        } else {
            EXPECT_STREQ(found->name.c_str(), c.expected) << c.typed;
        }
    }
}

// --- undo records and the history ----------------------------------------------------------------------

TEST_F(ControlEventsTest, TheHistoryKeepsTheTenNewestStepsAndDropsWhatWasUndone)
{
    // Eleven steps, each taking Plain to i % 10. Step 1 goes from the default 5 to 1, step 2 from
    // 1 to 2, and so on up to step 10 (9 to 0) and step 11 (0 to 1).
    for (int i = 1; i <= 11; ++i) {
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan.get(), "Change Parameter",
                                                                &view.record(plain), nullptr));
        view.setValue(plain, static_cast<float>(i % 10));
        captureLog([&] { viewMan->checkUndoObjects(); });
    }
    // Only ten steps are kept. Step 1 is dropped, so steps 2 to 11 remain.
    ASSERT_EQ(history().size(), 10u);
    // The oldest kept step went from 1 to 2.
    auto* oldest = static_cast<GS_ViewControl_ParameterUndo*>(viewMan->getUndoHistory());
    EXPECT_EQ(oldest->getValueBefore(), 1);
    EXPECT_EQ(oldest->getValueAfter(), 2);

    // Undo the two newest steps, then record a new change: they are gone.
    GS_Tree* last = viewMan->getUndoHistory();
    while (last->nextSibling != nullptr) last = last->nextSibling;
    // Undoes step 11, taking Plain from 1 back to 0, and then step 10 (9 to 0), which leaves 9.
    undoTree(static_cast<GS_UndoObject*>(last), true);
    undoTree(static_cast<GS_UndoObject*>(last->previousSibling), true);
    EXPECT_EQ(value(plain), 9);  // before the tenth change (9 -> 0)
    // A "preset" record and a parameter record are added before the next check, so both belong to
    // one change.
    captureLog([&] { viewMan->addUndoObject(new GS_ViewControl_StateUndo(nullptr, "preset")); });
    viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan.get(), "Change Parameter", &view.record(plain),
                                                            nullptr));
    view.setValue(plain, 3);
    captureLog([&] { viewMan->checkUndoObjects(); });
    // The two undone steps are discarded, leaving 8 of the 10, and the new change makes 9.
    EXPECT_EQ(history().size(), 9u);
    EXPECT_EQ(history().back(), "preset");  // the change's first record names it

    // Flushing removes every step.
    captureLog([&] { viewMan->flushUndoHistory(); });
    EXPECT_TRUE(history().empty());
}

TEST_F(ControlEventsTest, ParameterRecordsByKind)
{
    struct Case {
        std::int32_t* parameter;
        bool changeIt;
        bool reported;
    };
    const Case cases[] = {
        {&plain, false, false}, {&plain, true, true},     {&integer, true, true}, {&binary, true, true},
        {&target, true, true},  {&complex, false, false}, {&complex, true, true}, {&reference, false, true},
    };
    EventProbe* control = add({0, 0, 40, 40});
    for (const Case& c : cases) {
        // The record takes the before value when it is made, so the change below comes after it.
        GS_ViewControl_ParameterUndo record(viewMan.get(), "Change Parameter", &view.record(*c.parameter), control);
        const float before = value(*c.parameter);
        if (c.changeIt) view.setValue(*c.parameter, before + 1);
        EXPECT_EQ(record.end(), c.reported) << view.record(*c.parameter).shortName << " " << c.changeIt;
        // Writes are cleared so that only the writes made by undo are counted.
        view.writes.clear();
        record.undo();
        // Undoing a reference record writes no parameter value.
        if (c.parameter == &reference) {
            EXPECT_TRUE(view.writes.empty());  // only the control is revealed
        } else if (c.changeIt) {
            ASSERT_EQ(view.writes.size(), 1u);
            EXPECT_EQ(value(*c.parameter), before);
            record.redo();
            EXPECT_EQ(value(*c.parameter), before + 1);
        }
    }
}

TEST_F(ControlEventsTest, BoundsRecordsRestoreWhatTheyRecord)
{
    EventProbe* c = add({10, 10, 40, 40});
    {
        // Moving the control out and back again leaves no net change, so end() reports nothing.
        GS_ViewControl_BoundsUndo record("move", c, false);
        captureLog([&] {
            c->moveBy(false, false, 5, 0);
            c->moveBy(false, false, -5, 0);
        });
        EXPECT_FALSE(record.end());  // back where it was
    }
    // A resize record and a move record are both opened on the same control before a single bounds
    // change.
    GS_ViewControl_BoundsUndo resize("resize", c, true);
    GS_ViewControl_BoundsUndo move("move", c, false);
    captureLog([&] {
        c->changeBounds(false, 5, 5, 10, 0);  // (5, 5, 55, 45)
    });
    EXPECT_TRUE(resize.end());
    EXPECT_TRUE(move.end());
    // Undoing the move restores x to 10 but leaves the width at 55.
    captureLog([&] { move.undo(); });  // the place only
    EXPECT_EQ(c->getBounds()->x, 10);
    EXPECT_EQ(c->getBounds()->width, 55);
    // Undoing the resize restores all four values, taking the control back to (10, 10, 40, 40).
    captureLog([&] { resize.undo(); });
    const GS_Rect& b = *c->getBounds();
    EXPECT_EQ(b.x, 10);
    EXPECT_EQ(b.y, 10);
    EXPECT_EQ(b.width, 40);
    EXPECT_EQ(b.height, 40);
    // Redoing the resize reapplies the recorded after bounds, x 5 and width 55.
    captureLog([&] { resize.redo(); });
    EXPECT_EQ(c->getBounds()->x, 5);
    EXPECT_EQ(c->getBounds()->width, 55);
}

}  // namespace

namespace {

TEST_F(ControlEventsTest, RecordsLetGoOfADeletedControl)
{
    EventProbe* pane = add({0, 0, 100, 100});
    EventProbe* c = add({10, 10, 40, 40}, pane);
    bind(c, 0, plain);
    selectAlone(c);
    // Pressing in the control's middle picks a move, because the control is selected in edit mode.
    // The drag and release then record one "move" step.
    press(c, 30, 30);
    vec2 p{40, 30};
    captureLog([&] {
        c->dispatchMouseDrag(&p, 0);
        c->dispatchMouseUp(&p, 0);
        viewMan->checkUndoObjects();
    });
    ASSERT_EQ(history(), std::vector<std::string>{"move"});
    // Out of edit mode, the same press opens a parameter record for the bound port.
    c->setEditMode(false);
    press(c, 30, 30);  // an open "Change Parameter" record through the control
    captureLog([&] {
        // The control is unlinked from its parent by hand before the delete, as in the wheel test,
        // since it is the pane's only child.
        pane->firstChild = nullptr;
        c->parent = nullptr;
        delete c;
    });
    // Neither the open change nor the history step touches the deleted control.
    captureLog([&] {
        viewMan->checkUndoObjects();
        undoTree(viewMan->getUndoHistory(), true);
        redoTree(viewMan->getUndoHistory(), true);
    });
    // The history keeps its one "move" step. The open parameter change adds none, because the
    // value never changed.
    EXPECT_EQ(history().size(), 1u);
}

}  // namespace
