// The knob: its drag, wheel, click and double-click rules in position space, the pointer and
// ring it draws, hit testing with a radial extent, the value menu of a menu parameter, the
// modulation spot shown through an assigner, its properties in GUI Scripts, and the repaint of
// its own region only.
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestModAssigner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::RecordingGraphic;
using gs::test::contains;
using gs::test::kAllLayers;
using GS_Modifiers::kControl;
using GS_Modifiers::kOption;
using GS_Modifiers::kShift;

class KnobTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // A float parameter of that range and default, at `value`.
    std::int32_t parameter(float lo, float hi, float value, float defaultValue, std::uint32_t flags = 0,
                           const char* shortName = "P")
    {
        // The check fails when a parameter is added after the editor exists, so the loops that add
        // parameters for each case call fresh() first.
        EXPECT_FALSE(viewMan) << "parameters come before the editor";
        const std::int32_t p = view->addParameter(module, shortName, shortName, 1, lo, hi, value, flags);
        // The default is set on the record after addParameter, which takes none. Option click and
        // double click reset to it, so tests give it a value that differs from the start.
        view->record(p).defaultValue = defaultValue;
        view->setValue(p, value);
        return p;
    }

    // A bound of -1 places a knob with no parameter. The context-click, GUI Script and spot tests
    // use such knobs.
    GS_View_Knob* knob(GS_Rect rect = {100, 100, 40, 40}, std::int32_t bound = -1)
    {
        return place<GS_View_Knob>("Knob", rect, bound);
    }
};

// --- drags ---------------------------------------------------------------------------------------

TEST_F(KnobTest, TheDragUnitFollowsTheRange)
{
    // Each case pairs a range hi - lo with the unit getDragUnit must report. Neighbouring ranges
    // show where the unit changes: 100 and 130 give 1, while 131 gives 2.
    const struct {
        float lo, hi, unit;
    } cases[] = {{0, 5000, 40}, {0, 1001, 10}, {0, 191, 4}, {0, 131, 2}, {0, 7.9f, 0.04f}, {0, 15, 0.2f},
                 {0, 74, 0.4f},  {0, 100, 1},   {-24, 24, 0.4f}, {0, 130, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hi - c.lo);
        fresh();
        // The parameter starts at its minimum, with that minimum as its default, so only the range
        // can affect the unit.
        GS_View_Knob* k = knob({0, 0, 40, 40}, parameter(c.lo, c.hi, c.lo, c.lo));
        EXPECT_FLOAT_EQ(k->getDragUnit(), c.unit);
    }
}

// One drag scenario. Properties are set before the press, modifiers are held from the press, and
// each drag target is measured upward from the press point, not from the previous event.
struct DragCase {
    const char* name;
    float lo, hi, start;
    std::vector<std::pair<const char*, const char*>> properties;
    std::uint32_t modifiers;
    std::vector<float> pixelsUp;  // drag events, pixels above the press
    float expected;
};

TEST_F(KnobTest, DragsMoveThePositionByTheirRule)
{
    // The plain cases fit half a drag unit per pixel. Range 100 (unit 1) moves 5 for 10 pixels,
    // and range 5000 (unit 40) moves 200. On -24..24 (unit 0.4), 50 pixels make 10, short of the
    // step 12, so nothing moves. 70 pixels make 14 and give 12, and 125 pixels make 25 and give
    // 24.
    const DragCase cases[] = {
        {"plain drag", 0, 100, 50, {}, 0, {10}, 55},
        {"plain drag down", 0, 100, 50, {}, 0, {-10}, 45},
        {"shift drag is fine", 0, 100, 50, {}, kShift, {10}, 50.1f},
        {"clamped at the maximum", 0, 100, 90, {}, 0, {100}, 100},
        {"large range", 0, 5000, 2500, {}, 0, {10}, 2700},
        {"large range, fine: 1 per pixel", 0, 5000, 2500, {}, kShift, {10}, 2510},
        {"custom scale 0.5", 0, 100, 50, {{"customScale", "0.5"}}, 0, {7}, 53},
        {"custom scale 0.01 is always fine", 0, 100, 50, {{"customScale", "0.01"}}, 0, {10}, 50.1f},
        {"normed travel: half the height for the range", 0, 100, 50, {{"mouseTravelInPercentageOfUISize", "50"}}, 0,
         {15}, 60},
        {"quantise: no step before a whole one", -24, 24, 0, {{"quantize", "12"}}, 0, {50}, 0},
        {"quantise: a whole step once passed", -24, 24, 0, {{"quantize", "12"}}, 0, {70}, 12},
        {"quantise: two steps", -24, 24, 0, {{"quantize", "12"}}, 0, {70, 125}, 24},
        {"quantise: downwards", -24, 24, 0, {{"quantize", "12"}}, 0, {-70}, -12},
        {"a non-positive step is no step", 0, 100, 50, {{"quantize", "-5"}}, 0, {3}, 51.5f},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const std::int32_t p = parameter(c.lo, c.hi, c.start, c.lo);
        GS_View_Knob* k = knob({100, 100, 40, 40}, p);
        // Properties are set inside captureLog, so whatever they log is kept out of the test
        // output. The log is not checked here.
        captureLog([&] {
            for (const auto& [key, text] : c.properties) k->setProperty(key, 0, text);
        });
        // The press lands at the centre of the 40-pixel knob at 100,100.
        press(120, 120, c.modifiers);
        for (float up : c.pixelsUp) dragTo(120, 120 - up);
        // The release is at the last drag point, so it adds no movement of its own.
        release(120, 120 - c.pixelsUp.back());
        // Both the parameter's value and the knob's own position must end at the expected value.
        EXPECT_NEAR(value(p), c.expected, 1e-4f);
        EXPECT_NEAR(k->getPosition(), c.expected, 1e-4f);
    }
}

TEST_F(KnobTest, APressBeginsOneGestureWithTheStartValueAndTheReleaseEndsIt)
{
    const std::int32_t p = parameter(0, 100, 50, 20, GS_ParamFlags::automatable);
    knob({100, 100, 40, 40}, p);
    // Writes made while the knob was placed are dropped, so only the press's write is counted.
    view->writes.clear();
    press(120, 120);
    // gestures records (parameter, flag) pairs. The press must add exactly one, with the flag
    // true.
    ASSERT_EQ(view->gestures, (std::vector<std::pair<std::int32_t, bool>>{{p, true}}));
    ASSERT_EQ(view->writes.size(), 1u) << "the start value is sent once at the press";
    float sent;
    // The write carries the value as raw bytes, and memcpy reads the float out of that buffer.
    std::memcpy(&sent, view->writes[0].second.data(), sizeof sent);
    EXPECT_FLOAT_EQ(sent, 50);
    // Both drag events fall inside the one gesture. The last one, 20 pixels up, gives 50 + 10 =
    // 60.
    dragTo(120, 110);
    dragTo(120, 100);
    EXPECT_EQ(view->gestures.size(), 1u);
    release(120, 100);
    EXPECT_EQ(view->gestures.back(), (std::pair<std::int32_t, bool>{p, false}));
    EXPECT_FLOAT_EQ(value(p), 60);
    ASSERT_NE(viewMan->getUndoHistory(), nullptr);
    // The history holds a single record with no sibling, so press, drags and release undo as one
    // step.
    EXPECT_EQ(viewMan->getUndoHistory()->nextSibling, nullptr) << "one press, one undo step";
}

TEST_F(KnobTest, OptionClickResetsToTheDefaultAndEndsTheGestureAtOnce)
{
    const std::int32_t p = parameter(0, 100, 70, 20, GS_ParamFlags::automatable);
    knob({100, 100, 40, 40}, p);
    // The knob stands at 70 with a default of 20. The option-modified press must land on 20 at
    // once.
    press(120, 120, kOption);
    EXPECT_FLOAT_EQ(value(p), 20);
    // The gesture is opened and closed within the press itself, with no release needed.
    EXPECT_EQ(view->gestures, (std::vector<std::pair<std::int32_t, bool>>{{p, true}, {p, false}}));
    EXPECT_FALSE(viewMan->isMouseTracking()) << "a refused press gets no drags";
}

TEST_F(KnobTest, AContextClickWithoutParameterIsNotTaken)
{
    GS_View_Knob* k = knob({100, 100, 40, 40});
    // With no parameter bound, the control-modified mouseDown returns false and no menu is run.
    vec2 p{120, 120};
    bool taken = true;
    captureLog([&] { taken = k->mouseDown(&p, kControl); });
    EXPECT_FALSE(taken);
    EXPECT_EQ(viewMan->menusRun, 0);
}

TEST_F(KnobTest, ACustomSnapHoldsThreeDragEventsOnASnapPoint)
{
    const std::int32_t p = parameter(0, 100, 30, 0);
    // The start is 30 and the snap is 10. At half a unit per pixel, the first drag of 20 pixels
    // reaches 40, a snap point.
    GS_View_Knob* k = knob({100, 100, 40, 40}, p);
    captureLog([&] { k->setProperty("customSnap", 0, "10"); });
    press(120, 120);
    std::vector<float> seen;
    for (float up : {20.0f, 22.0f, 24.0f, 26.0f, 28.0f}) {
        dragTo(120, 120 - up);
        seen.push_back(value(p));
    }
    release(120, 92);
    // Without the snap the events would give 40, 41, 42, 43 and 44. The snap holds 40 for the
    // three events after reaching it, then 44 follows the pointer again.
    EXPECT_EQ(seen, (std::vector<float>{40, 40, 40, 40, 44}));
}

TEST_F(KnobTest, AJumpToTheClickedAngleAndTheDeadZone)
{
    const std::int32_t p = parameter(0, 100, 10, 0);
    GS_View_Knob* k = knob({100, 100, 40, 40}, p);
    // The knob's radius is 20. The press at 120,95 lies 25 from the centre, outside that circle
    // but inside 20 × 1.5 = 30, and it still moves the value.
    captureLog([&] { k->setProperty("radialExtent", 0, "0.5"); });
    // Above the knob's circle, inside the extended one: straight up is the middle.
    press(120, 95);
    EXPECT_FLOAT_EQ(value(p), 50);
    release(120, 95);
    // Left of the centre: 60 of 300 degrees.
    press(95, 120);
    // Left is 90 degrees from up. With 150 degrees on either side of up, it lies 60 degrees into a
    // 300-degree sweep, and 60/300 of 100 is 20.
    EXPECT_FLOAT_EQ(value(p), 20);
    release(95, 120);
    // Below the centre lies the dead zone: a normal drag starts.
    press(120, 145);
    // The press 25 below the centre changes nothing. The 10-pixel drag that follows adds 5, giving
    // 25.
    EXPECT_FLOAT_EQ(value(p), 20);
    dragTo(120, 135);
    release(120, 135);
    EXPECT_FLOAT_EQ(value(p), 25);
}

TEST_F(KnobTest, AngleToValue)
{
    // Both parameters are made before the first knob builds the editor.
    const std::int32_t wide = parameter(0, 100, 33, 0);
    const std::int32_t narrow = parameter(0, 10, 0, 0);
    GS_View_Knob* k = knob({0, 0, 40, 40}, wide);
    // The centre is 20,20 and the sweep runs from 150 degrees left of up to 150 degrees right of
    // up. The offset (-11,19) is 30.07 degrees left of down and gives the start. The offset
    // (11,19) gives 299.93 of 300 degrees, which is 99.98, reported as 99.
    const struct {
        float x, y, expected;
    } cases[] = {
        {20, 0, 50},     // straight up
        {0, 20, 20},     // left
        {40, 20, 80},    // right
        {20, 40, 33},    // straight down: the dead zone keeps the position
        {9, 39, 0},      // just past 30 degrees left of down: the start of the sweep
        {31, 39, 99},    // just short of 30 degrees right of down: nearly the end
        {17, 40, 33},    // inside the dead zone, left of straight down
        {12, 40, 0},     // just left of the dead zone: held at the start
        {28, 40, 100},   // just right of it: held at the end
    };
    // The offset (-3,20), 8.5 degrees from down, keeps the position. The offset (-8,20), 21.8
    // degrees from down, is still within the 60-degree gap but is held at the start instead.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_FLOAT_EQ(k->valueAtPoint({c.x, c.y}), c.expected);
    }
    // The grain: quarters on a small range.
    GS_View_Knob* small = knob({0, 0, 40, 40}, narrow);
    const float v = small->valueAtPoint({0, 13});
    // On the 0..10 range, the value found at a point must be a whole multiple of 0.25.
    EXPECT_FLOAT_EQ(v, std::trunc(v / 0.25f) * 0.25f);
}

TEST_F(KnobTest, HitTestingWithARadialExtent)
{
    const std::int32_t p = parameter(0, 100, 50, 0);
    // The editor is started before the pane is added, so the pane sits under the knob that is
    // placed afterwards.
    start();
    GS_ViewControl* under = nullptr;
    captureLog([&] {
        // The pane spans 90..150 and covers the knob's bounds with a 10-pixel margin, so a point
        // that misses the knob falls to the pane.
        GS_Rect r{90, 90, 60, 60};
        under = viewMan->createControl("Pane", &r);
        viewMan->setupRoot->addChildControl(under, kAllLayers, false);
        under->setVisible(true, kAllLayers, false);
        under->setEditMode(false);
    });
    GS_View_Knob* k = knob({100, 100, 40, 40}, p);
    auto hit = [&](float x, float y) {
        vec2 p{x, y};
        return viewMan->getRootControl()->getControlInPoint(&p, false, nullptr);
    };
    // The corner 101,101 lies 26.9 from the centre. The cases fit a circle of radius 20 × 1.2 =
    // 24: the corner falls outside it, while 120,97, at 23 from the centre, falls inside.
    EXPECT_EQ(hit(101, 101), k) << "without extent the bounds count";
    captureLog([&] { k->setProperty("radialExtent", 0, "0.2"); });
    EXPECT_EQ(hit(101, 101), under) << "the bounds' corner lies outside the extended circle";
    EXPECT_EQ(hit(120, 97), k) << "the ring around the knob";
    EXPECT_EQ(hit(120, 120), k);
}

// --- quantise and modulo -------------------------------------------------------------------------

TEST_F(KnobTest, DrawnValueStepsAndWraps)
{
    // The drawn value lies in 0..1. Position 25 of 0..100 draws 0.25.
    const struct {
        const char* name;
        float lo, hi;
        const char* key;
        const char* step;
        float position, drawn;
    } cases[] = {
        {"plain", 0, 100, nullptr, nullptr, 25, 0.25f},
        {"minimum is 0 exactly", -24, 24, "quantize", "12", -24, 0},
        {"below the first step", -24, 24, "quantize", "12", -12, 0},
        {"second of four", -24, 24, "quantize", "12", 0, 1.0f / 3},
        {"third of four", -24, 24, "quantize", "12", 12, 2.0f / 3},
        {"maximum is 1 exactly", -24, 24, "quantize", "12", 24, 1},
        {"modulo: half a period", 0, 100, "modulo", "12", 6, 0.5f},
        {"modulo: one turn later", 0, 100, "modulo", "12", 18, 0.5f},
        {"modulo: minimum", 0, 100, "modulo", "12", 0, 0},
        {"modulo: maximum", 0, 100, "modulo", "12", 100, 1},
        {"modulo 0 is off", 0, 100, "modulo", "0", 25, 0.25f},
        {"a step wider than the range is no stepping", 0, 10, "quantize", "20", 5, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const std::int32_t p = parameter(c.lo, c.hi, c.position, c.lo);
        // Each case gets a fresh editor and knob, so no step or modulo carries over from the
        // previous case.
        GS_View_Knob* k = knob({0, 0, 40, 40}, p);
        if (c.key != nullptr) captureLog([&] { k->setProperty(c.key, 0, c.step); });
        EXPECT_NEAR(k->getDrawnValue(), c.drawn, 1e-5f);
    }
}

TEST_F(KnobTest, WheelStepsByTheQuantiseStepAndRefusesToLeaveTheRange)
{
    // The knob starts at 12 with a step of 12 on -24..24. One wheel step up reaches the maximum,
    // 24, exactly.
    const std::int32_t p = parameter(-24, 24, 12, 0);
    GS_View_Knob* k = knob({100, 100, 40, 40}, p);
    captureLog([&] { k->setProperty("quantize", 0, "12"); });
    wheel(120, 120, 1);
    EXPECT_FLOAT_EQ(value(p), 24);
    wheel(120, 120, 1);
    EXPECT_FLOAT_EQ(value(p), 24) << "a step out of the range is not taken";
    // The knob stays at 24 after the refused step, so one step down lands on 12.
    wheel(120, 120, -1);
    EXPECT_FLOAT_EQ(value(p), 12);
}

TEST_F(KnobTest, WheelRunsMoveByTheDragUnitAndMakeOneUndoStep)
{
    const std::int32_t p = parameter(0, 100, 50, 0, GS_ParamFlags::automatable);
    knob({100, 100, 40, 40}, p);
    // Each wheel step adds one drag unit, which is 1 on range 100, so three steps reach 53. The
    // shift-modified step that follows adds only 0.01.
    for (int i = 0; i < 3; ++i) wheel(120, 120, 1);
    EXPECT_FLOAT_EQ(value(p), 53);
    wheel(120, 120, 1, kShift);
    EXPECT_NEAR(value(p), 53.01f, 1e-3f);
    // Only after this mouse move ends the gesture does the history show one record for all four
    // wheel steps. Undoing it returns to 50.
    captureLog([&] { viewMan->handleMouseMove({0, 0}); });  // the wheel gesture ends
    ASSERT_NE(viewMan->getUndoHistory(), nullptr);
    EXPECT_EQ(viewMan->getUndoHistory()->nextSibling, nullptr);
    captureLog([&] { viewMan->undo(); });
    EXPECT_FLOAT_EQ(value(p), 50);
}

TEST_F(KnobTest, DoubleClickResetsToTheDefaultsPeriodNearestThePosition)
{
    // The default is 50 and the period 12, so the candidates are 50 shifted by multiples of 12: 2,
    // 14, 26, 38 … 86, 98. Position 7 is nearer 2 than 14, 30 is nearer 26 than 38, and 90 is
    // nearer 86 than 98.
    const struct {
        const char* key;
        const char* step;
        float position, expected;
    } cases[] = {
        {nullptr, nullptr, 70, 50},
        {"modulo", "12", 7, 2},
        {"modulo", "12", 30, 26},
        {"modulo", "12", 90, 86},
        {"modulo", "0", 70, 50},  // "Value To Modulo" at 0 gives this: no period
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        fresh();
        const std::int32_t p = parameter(0, 100, c.position, 50);
        GS_View_Knob* k = knob({100, 100, 40, 40}, p);
        if (c.key != nullptr) captureLog([&] { k->setProperty(c.key, 0, c.step); });
        doubleClick(120, 120);
        EXPECT_FLOAT_EQ(value(p), c.expected);
    }
}

TEST_F(KnobTest, EditMenuCommandsCopyThePositionAndANonPositiveStepStaysHarmless)
{
    // The knob stands at position 0 with a default of 50, so the modulo copied from the position
    // is 0.
    const std::int32_t p = parameter(0, 100, 0, 50);
    GS_View_Knob* k = knob({100, 100, 40, 40}, p);
    GS_MenuItem item;
    item.id = GS_MenuItemId::of(5, 5);  // "Value To Modulo" at position 0
    captureLog([&] { EXPECT_TRUE(k->handleMenuCommand(nullptr, kEditMenuValue, 1, &item)); });
    // Drawing, drags, the wheel and double clicks all end.
    EXPECT_FLOAT_EQ(k->getDrawnValue(), 0);
    press(120, 120);
    dragTo(120, 100);
    release(120, 100);
    // With a modulo of 0 the drag rule is unchanged: 20 pixels move 10.
    EXPECT_FLOAT_EQ(value(p), 10);
    wheel(120, 120, 1);
    // The wheel step after the drag leaves 11. The double click then resets to the plain default
    // 50, since a zero modulo gives no period.
    doubleClick(120, 120);
    EXPECT_FLOAT_EQ(value(p), 50);
    item.id = GS_MenuItemId::of(4, 5);  // "Value To Quantise" at 50
    captureLog([&] { k->handleMenuCommand(nullptr, kEditMenuValue, 1, &item); });
    std::string written;
    // A temporary file captures what outputProperties writes, so the test can read it back as
    // text.
    std::FILE* f = std::tmpfile();
    k->outputProperties(f);
    std::rewind(f);
    char buffer[1024] = {};
    written.assign(buffer, std::fread(buffer, 1, sizeof buffer - 1, f));
    std::fclose(f);
    // The later command copied position 50 as the step, and the knob writes no modulo flag
    // afterwards.
    EXPECT_TRUE(contains(written, "name='quantize step' id='0' value='50.00'"));
    EXPECT_FALSE(contains(written, "use modulo"));
}

TEST_F(KnobTest, TheEditMenuCopiesThePositionAndChoosesAFormatter)
{
    const std::int32_t p = parameter(0, 100, 7, 0);
    GS_View_Knob* k = knob({100, 100, 40, 40}, p);
    k->setName("K");
    vec2 at{120, 120};
    auto run = [&](const char* title) {
        // run makes the headless editor pick the entry with that title, then builds the edit menu
        // at the knob's centre.
        viewMan->chooser = gs::test::HeadlessViewMan::choose(title);
        captureLog([&] { k->buildEditMenu(&at, true); });
    };
    run("Value To CustomScale");
    ASSERT_FALSE(viewMan->lastMenu.empty());
    // The first entry of the edit menu carries the knob's name.
    EXPECT_EQ(viewMan->lastMenu[0].title, "K");
    run("touchSelect");
    run("Value To PointerSize");
    std::FILE* f = std::tmpfile();
    k->outputControl(f);
    k->outputProperties(f);
    std::rewind(f);
    char buffer[4096] = {};
    const std::string written(buffer, std::fread(buffer, 1, sizeof buffer - 1, f));
    std::fclose(f);
    // Both "Value To …" entries copy the position 7 into their property. The touchSelect entry
    // leaves that property written as NO.
    EXPECT_TRUE(contains(written, "name='customScale' id='0' value='7.00'"));
    EXPECT_TRUE(contains(written, "name='touchSelect' id='0' value='NO'"));
    EXPECT_TRUE(contains(written, "name='pointerSize' id='0' value='7.00'"));

    // The formatters, the port's own checked; choosing one makes it the port's.
    run("percent");
    bool genericChecked = false;
    for (const gs::test::MenuEntry& e : viewMan->lastMenu)
        if (e.title == "generic") genericChecked = (e.flags & 0x40000) != 0;
    EXPECT_TRUE(genericChecked);
    // The formatter chosen from the menu is installed on port 0.
    ASSERT_NE(k->getPortInstance(0)->ValueToString, nullptr);
    EXPECT_STREQ(k->getPortInstance(0)->ValueToString->getName(), "percent");
}

// --- drawing ----------------------------------------------------------------------------------------

TEST_F(KnobTest, GraphicsAreDrawnWithTheDrawnValueAndThePointerTurned)
{
    const std::int32_t p = parameter(0, 100, 100, 0);
    GS_View_Knob* k = knob({100, 100, 40, 40}, p);
    // Slots 0 to 2 each get a RecordingGraphic, which stores the rectangle and value of every
    // draw. Slot 0 is the background and slot 2 the pointer.
    RecordingGraphic* slots[3];
    for (std::int32_t s = 0; s < 3; ++s) {
        slots[s] = new RecordingGraphic(viewMan.get(), 0);
        viewMan->addGraphic(slots[s]);
        k->setGraphic(slots[s], s);
    }
    k->draw(&viewMan->surface());
    ASSERT_EQ(slots[0]->drawn.size(), 1u);
    // At position 100 of 0..100 the value is 1, so the first draw alone cannot show whether the
    // background follows the value. The second draw at 0.25 settles it.
    EXPECT_FLOAT_EQ(slots[0]->drawn[0].second, 1) << "the background follows no value by default";
    EXPECT_FLOAT_EQ(slots[1]->drawn[0].second, 1);
    // Position 1: 150 degrees right of up; a square of 10 % of the width at half the radius.
    const GS_Rect square = slots[2]->drawn[0].first;
    // A value of 1 turns the pointer 150 degrees right of up. It sits at half the radius, 10, and
    // is 4 wide, which is 10% of 40; subtracting 2 centres the square on that point.
    const float a = 150.0f / 180.0f * 3.14159265f;
    EXPECT_NEAR(square.x, 120 + 10 * std::sin(a) - 2, 1e-3f);
    EXPECT_NEAR(square.y, 120 - 10 * std::cos(a) - 2, 1e-3f);
    EXPECT_FLOAT_EQ(square.width, 4);
    EXPECT_FLOAT_EQ(slots[2]->drawn[0].second, 1);

    view->setValue(p, 25);
    float v = 25;
    captureLog([&] {
        // The knob learns the new value through setParameterValue, and the two properties change
        // how its graphics are fed.
        k->setParameterValue(0, &v);
        k->setProperty("backgroundNeedsValue", 0, "YES");
        k->setProperty("pointerNeedsRotation", 0, "NO");
    });
    k->draw(&viewMan->surface());
    EXPECT_FLOAT_EQ(slots[0]->drawn[1].second, 0.25f);
    // Once pointerNeedsRotation is NO, the pointer graphic gets the whole bounds and the value
    // instead of a turned square.
    EXPECT_EQ(slots[2]->drawn[1].first, *k->getBounds());
    EXPECT_FLOAT_EQ(slots[2]->drawn[1].second, 0.25f);
}

TEST_F(KnobTest, AValueChangeRepaintsOnlyTheKnobsRegion)
{
    const std::int32_t p = parameter(0, 100, 50, 0);
    GS_View_Knob* k = knob({100, 100, 40, 40}, p);
    // The timer tick leaves the editor with an empty dirty rectangle, so only the coming change
    // can mark anything.
    captureLog([&] { viewMan->timerTick(); });
    ASSERT_EQ(viewMan->getDirtyRect(0).width, 0);
    float v = 70;
    view->setValue(p, v);
    // The value reaches the knob through extern_setParameter, as a change made outside the editor
    // would.
    captureLog([&] { view->extern_setParameter(p, &v, 0); });
    const GS_Rect dirty = viewMan->getDirtyRect(0);
    // The dirty rectangle must cover the bounds 100..140 and may exceed them by at most one pixel
    // on each side.
    EXPECT_TRUE(dirty.x <= 100 && dirty.y <= 100 && dirty.x + dirty.width >= 140 && dirty.y + dirty.height >= 140);
    EXPECT_TRUE(dirty.x >= 99 && dirty.y >= 99 && dirty.width <= 42 && dirty.height <= 42)
        << dirty.x << " " << dirty.y << " " << dirty.width << " " << dirty.height;
    // Layer 1 must stay clean.
    EXPECT_EQ(viewMan->getDirtyRect(1).width, 0);
    EXPECT_FLOAT_EQ(k->getPosition(), 70);
}

// --- the menu parameter ---------------------------------------------------------------------------

// A label added under a knob that already has its menu keeps the menu value's name: a
// "labeltext" read later from a script must not replace it.
TEST_F(KnobTest, ALabelAddedUnderAMenuKnobKeepsTheValueName)
{
    const std::int32_t p = parameter(0, 100, 80, 30);
    // The Mode parameter has range 0..2 with three names. Value 2 names "Room".
    const std::int32_t menu = view->addParameter(module, "Mode", "Mode", 0, 0, 2, 1);
    view->setValue(menu, 2);
    view->names[menu] = {"none", "Hall", "Room"};
    GS_View_Knob* k = knob({100, 100, 40, 40}, p);
    // Port 1 of the knob carries the menu parameter, while port 0 keeps the value parameter.
    captureLog([&] { k->connectParameterPort(1, &view->record(menu)); });
    auto* label = new GS_View_Label(viewMan.get(), {100, 142, 40, 12});
    captureLog([&] {
        k->addChildControl(label, kAllLayers, false);
        label->setProperty("labeltext", 0, "Caption");
    });
    EXPECT_TRUE(label->isTextFixed());
    // The label shows the menu value's name, and its text is fixed against the "labeltext" set
    // afterwards.
    EXPECT_STREQ(label->getText(), "Room");
}

TEST_F(KnobTest, AMenuParameterNamesTheLabelAndOffersItsValues)
{
    const std::int32_t p = parameter(0, 100, 80, 30);
    const std::int32_t menu = view->addParameter(module, "Mode", "Mode", 0, 0, 2, 1);
    view->setValue(menu, 1);
    view->names[menu] = {"none", "Hall", "Room"};
    GS_View_Knob* k = knob({100, 100, 40, 40}, p);
    GS_ViewControl* label = nullptr;
    captureLog([&] {
        label = k->createNameLabel(0);
        k->connectParameterPort(1, &view->record(menu));
    });
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(k->getLabelText(), "Hall");
    EXPECT_TRUE(k->menuShowsValue());

    float none = 0;
    captureLog([&] { k->changeParameterValue(1, &none); });
    EXPECT_STREQ(k->getLabelText(), "...");
    EXPECT_FALSE(k->menuShowsValue());
    // The default 30 on 0..100 gives 0.3, although the value stays 80.
    EXPECT_FLOAT_EQ(k->getDrawnValue(), 0.3f) << "the default position whatever the value";
    EXPECT_FALSE(k->acceptsValueEntry());
    wheel(120, 120, 1);
    EXPECT_FLOAT_EQ(value(p), 80) << "the wheel does nothing";

    // Any click while "none" opens the value menu; choosing "Room" sets the menu parameter.
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Room");
    press(120, 120);
    release(120, 120);
    ASSERT_EQ(viewMan->menusRun, 1);
    ASSERT_GE(viewMan->lastMenu.size(), 3u);
    EXPECT_EQ(viewMan->lastMenu[0].title, "none");
    EXPECT_NE(viewMan->lastMenu[0].flags & 0x40000, 0u) << "the current value is checked";
    // The third entry's id is built from index 2 in the same form as the edit menu's ids, and
    // choosing it sets the menu parameter to 2.
    EXPECT_EQ(viewMan->lastMenu[2].id, GS_MenuItemId::of(2, 5).value);
    EXPECT_FLOAT_EQ(value(menu), 2);
    EXPECT_STREQ(k->getLabelText(), "Room");
}

TEST_F(KnobTest, AValueOutsideTheMenuTableCountsAsAValue)
{
    const std::int32_t menu = view->addParameter(module, "Mode", "Mode", 0, 0, 1, 0);
    // The table names only the values 0 and 1. The values 5, -3 and NaN each fall outside it.
    view->names[menu] = {"none", "Hall"};
    GS_View_Knob* k = knob({100, 100, 40, 40}, parameter(0, 100, 50, 0));
    captureLog([&] { k->connectParameterPort(1, &view->record(menu)); });
    EXPECT_FALSE(k->menuShowsValue());
    for (float outside : {5.0f, -3.0f, NAN}) {
        captureLog([&] { k->setParameterValue(1, &outside); });
        EXPECT_TRUE(k->menuShowsValue());
    }
}

TEST_F(KnobTest, Message190OffersTheKnobInTheAskersSubmenu)
{
    GS_View_Knob* k = knob();
    GS_View_Knob* other = knob();
    expectOfferedInAskersSubmenu(k, other);
}

// --- modulation -----------------------------------------------------------------------------------------

TEST_F(KnobTest, AClickOnAMatrixSlotsDepthAsksForItsSource)
{
    // A module named MM1 holds a Source parameter set to 3 and a Depth1 parameter.
    const std::int32_t matrix = view->addModule("MM1");
    const std::int32_t source = view->addParameter(matrix, "Source", "Source", 0, 0, 8, 3);
    view->setValue(source, 3);
    const std::int32_t depth = view->addParameter(matrix, "Depth1", "Depth 1", 1, -100, 100, 0);
    const std::int32_t plain = parameter(0, 100, 50, 0);
    start();
    auto* assigner = new gs::test::TestModAssigner(viewMan.get());
    viewMan->setupRoot->addChildControl(assigner, kAllLayers, false);
    knob({100, 100, 40, 40}, depth);
    knob({200, 100, 40, 40}, plain);
    press(220, 120);
    release(220, 120);
    // A click on the knob bound to a parameter outside the matrix module asks nothing.
    EXPECT_TRUE(assigner->sourcesAsked.empty()) << "not a matrix slot";
    press(120, 120);
    release(120, 120);
    // A click on the depth knob asks the assigner once, for source 3.
    EXPECT_EQ(assigner->sourcesAsked, (std::vector<std::int32_t>{3}));
    view->setValue(source, 0);
    press(120, 120);
    release(120, 120);
    // With the source at 0, a further click adds no request.
    EXPECT_EQ(assigner->sourcesAsked.size(), 1u) << "no source chosen";
}

class KnobSpotTest : public KnobTest {
protected:
    void SetUp() override
    {
        KnobTest::SetUp();
        // The target runs 0..100 at 50. The depth runs -100..100 at 10 with a default of 0, so a
        // reset is visible.
        target = parameter(0, 100, 50, 0);
        depth = view->addParameter(module, "Depth", "Depth", 1, -100, 100, 10);
        view->record(depth).defaultValue = 0;
        view->setValue(depth, 10);
        start();
        assigner = new gs::test::TestModAssigner(viewMan.get());
        viewMan->setupRoot->addChildControl(assigner, kAllLayers, false);
        // The knob is 100 wide, so its spot centre lies at 190,110.
        k = knob({100, 100, 100, 100}, target);
        // The log from show is kept for the message check in the first spot test.
        log = captureLog([&] { assigner->show(target, &view->record(depth)); });
    }
    std::int32_t target = 0, depth = 0;
    gs::test::TestModAssigner* assigner = nullptr;
    GS_View_Knob* k = nullptr;
    std::string log;
};

TEST_F(KnobSpotTest, TheAssignerMakesTheKnobShowADepth)
{
    EXPECT_TRUE(contains(log, std::string("Knob ") + k->getName() + " will now show Depth"));
    EXPECT_EQ(k->getShownDepth(), &view->record(depth));
    EXPECT_EQ(assigner->getNumClients(), 1);
    const std::string hidden = captureLog([&] { assigner->hideAll(); });
    EXPECT_TRUE(contains(hidden, " will not show Depth anymore"));
    EXPECT_EQ(k->getShownDepth(), nullptr);
    EXPECT_EQ(assigner->getNumClients(), 0);
}

TEST_F(KnobSpotTest, DraggingTheSpotChangesTheDepth)
{
    // The spot's centre: 90 % and 10 % of the bounds.
    press(190, 110);
    dragTo(190, 105);
    release(190, 105);
    // On the depth range of 200, 5 pixels up add 5. The shift-modified drag later adds only 0.05.
    EXPECT_FLOAT_EQ(value(depth), 15);
    EXPECT_FLOAT_EQ(value(target), 50) << "the knob's own value stays";
    ASSERT_NE(viewMan->getUndoHistory(), nullptr);
    EXPECT_STREQ(viewMan->getUndoHistory()->getName(), "Change Parameter");
    press(190, 110, kShift);
    dragTo(190, 105);
    release(190, 105);
    EXPECT_NEAR(value(depth), 15.05f, 1e-4f);
    // The depth stays in its range.
    press(190, 110);
    // A drag of 310 pixels stops at the depth maximum, 100.
    dragTo(190, -200);
    release(190, -200);
    EXPECT_FLOAT_EQ(value(depth), 100);
}

TEST_F(KnobSpotTest, DoubleClickOnTheSpotResetsTheDepthWithAnUndoRecord)
{
    doubleClick(190, 110);
    EXPECT_FLOAT_EQ(value(depth), 0);
    ASSERT_NE(viewMan->getUndoHistory(), nullptr);
    GS_UndoObject* newest = viewMan->getUndoHistory();
    while (newest->nextSibling != nullptr) newest = static_cast<GS_UndoObject*>(newest->nextSibling);
    EXPECT_STREQ(newest->getName(), "Reset Parameter");
    captureLog([&] { viewMan->undo(); });
    EXPECT_FLOAT_EQ(value(depth), 10);
}

TEST_F(KnobSpotTest, TheSpotIsHitEvenOutsideTheBoundsAndTheWheelTurnsTheDepth)
{
    captureLog([&] { k->setProperty("MatrixSpot Active", 0, "20"); });
    // The point lies 14.9 from the spot centre 190,110, inside the hit radius of 20 just set.
    vec2 p{195, 96};  // right of and above the bounds' corner, within the hit radius
    EXPECT_EQ(viewMan->getRootControl()->getControlInPoint(&p, false, nullptr), k);
    // Two wheel steps on the spot add 2 to the depth and leave the target alone.
    wheel(190, 110, 2);
    EXPECT_FLOAT_EQ(value(depth), 12);
    EXPECT_FLOAT_EQ(value(target), 50);
}

TEST_F(KnobSpotTest, TheRingIsDrawnInTheAssignersColoursAndLargeRingsStayInTheirBuffer)
{
    gs::test::SoftwareContext& surface = viewMan->surface();
    GS_Colour* red = viewMan->findColour("red");
    ASSERT_NE(red, nullptr);
    assigner->setColour(red, GS_View_ModAssigner::kModColour);
    gs::test::fillAll(surface, {0, 0, 0, 255});
    k->postDraw(&surface);
    // Position 50, depth 10 on a range of 100: the ring runs from straight up 30 degrees
    // clockwise; its middle lies at 15 degrees.
    const float a = 15.0f / 180.0f * 3.14159265f;
    const int x = static_cast<int>(150 + 47.5f * std::sin(a));
    const int y = static_cast<int>(150 - 47.5f * std::cos(a));
    EXPECT_PIXEL(surface, x, y, 255, 0, 0, 255);
    EXPECT_FLOAT_EQ(k->getLastDepth(), 10);

    // A knob far larger than the ring buffer is meant for.
    GS_View_Knob* big = knob({0, 0, 300, 300}, target);
    captureLog([&] { assigner->show(target, &view->record(depth)); });
    view->setValue(depth, 100);
    view->setValue(target, 0);
    float zero = 0;
    big->setParameterValue(0, &zero);
    big->postDraw(&surface);
}

TEST_F(KnobSpotTest, AnAssignerThatGoesAwayLeavesNoDanglingClient)
{
    // An assigner outside the tree, which the test may delete on its own.
    auto* loose = new gs::test::TestModAssigner(viewMan.get());
    // kShowDepth sent from a second assigner moves the client to it, so the assigner in the tree
    // loses it.
    captureLog([&] { k->receiveMessage(loose, GS_Message::kShowDepth, target, &view->record(depth)); });
    EXPECT_EQ(k->getAssigner(), loose);
    EXPECT_EQ(assigner->getNumClients(), 0) << "a client has one assigner";
    // Deleting the loose assigner clears both the depth and the assigner pointer held by the knob.
    captureLog([&] { delete loose; });
    EXPECT_EQ(k->getShownDepth(), nullptr);
    EXPECT_EQ(k->getAssigner(), nullptr);
    wheel(190, 110, 1);
    EXPECT_FLOAT_EQ(value(depth), 10);
    // The wheel step at the spot position now turns the knob from 50 to 51.
    EXPECT_FLOAT_EQ(value(target), 51) << "without a depth the wheel turns the knob";
}

TEST_F(KnobSpotTest, AdjustingWithoutADepthIsLoggedAndIgnored)
{
    GS_View_Knob* plain = knob({0, 0, 40, 40});
    // A knob showing no depth logs the call and ignores the argument.
    const std::string logged = captureLog([&] { plain->MC_adjustMatrixParameter(3); });
    EXPECT_TRUE(contains(logged, "GS_View_ModClient::MC_adjustMatrixParameter /w nullptr"));
}

TEST_F(KnobSpotTest, OverlayPanesHideWhileABeamIsDraggedAndOnlyThoseComeBack)
{
    GS_ViewControl* panes[3];
    const char* names[3] = {"PresetBrowserOVL", "TagPane", "GeneralLinkOVL"};
    for (int i = 0; i < 3; ++i) {
        GS_Rect r{0, 0, 10, 10};
        panes[i] = viewMan->createControl("Pane", &r);
        panes[i]->setName(names[i]);
        viewMan->setupRoot->addChildControl(panes[i], kAllLayers, false);
        // Only pane 1 starts hidden. state holds what the hide call records for each pane, for the
        // later restore.
        panes[i]->setVisible(i != 1, kAllLayers, false);
    }
    std::uint8_t state[3] = {};
    hideOverlayPanes(state, true, viewMan.get());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(panes[i]->isVisible(true)) << names[i];
    hideOverlayPanes(state, false, viewMan.get());
    EXPECT_TRUE(panes[0]->isVisible(true));
    EXPECT_FALSE(panes[1]->isVisible(true)) << "hidden before, hidden after";
    EXPECT_TRUE(panes[2]->isVisible(true));
}

// --- GUI Script --------------------------------------------------------------------------------------

TEST_F(KnobTest, GuiScriptRoundTrip)
{
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> set;
        std::string written;
    } cases[] = {
        {"default", {}, "\nPROPERTY control='K' name='backgroundNeedsValue' id='0' value='NO'"},
        {"quantize",
         {{"quantize", "12"}},
         "\nPROPERTY control='K' name='backgroundNeedsValue' id='0' value='NO'"
         "\nPROPERTY control='K' name='quantize step' id='0' value='12.00'"},
        {"modulo",
         {{"modulo", "6"}},
         "\nPROPERTY control='K' name='backgroundNeedsValue' id='0' value='NO'"
         "\nPROPERTY control='K' name='quantize step' id='0' value='6.00'"
         "\nPROPERTY control='K' name='use modulo' id='0' value='YES'"},
        {"pointer defaults are never written", {{"pointerSize", "10"}, {"pointerRadius", "50"}},
         "\nPROPERTY control='K' name='backgroundNeedsValue' id='0' value='NO'"},
        {"own keys",
         {{"touchSelect", "NO"},
          {"pointerSize", "12.5"},
          {"pointerRadius", "40"},
          {"mouseTravelInPercentageOfUISize", "30"},
          {"backgroundNeedsValue", "YES"},
          {"foreGroundBlend", "multiply"},
          {"MatrixRingWidth", "6"}},
         "\nPROPERTY control='K' name='touchSelect' id='0' value='NO'"
         "\nPROPERTY control='K' name='pointerSize' id='0' value='12.50'"
         "\nPROPERTY control='K' name='pointerRadius' id='0' value='40.00'"
         "\nPROPERTY control='K' name='mouseTravelInPercentageOfUISize' id='0' value='30'"
         "\nPROPERTY control='K' name='backgroundNeedsValue' id='0' value='YES'"
         "\nPROPERTY control='K' name='foreGroundBlend' id='0' value='multiply'"
         "\nPROPERTY control='K' name='normedMouseTravel' id='0' value='30'"
         "\nPROPERTY control='K' name='MatrixRingWidth' id='0' value='6.00'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GS_View_Knob* first = knob();
        first->setName("K");
        captureLog([&] {
            for (const auto& [key, text] : c.set) first->setProperty(key, 0, text);
        });
        // ownPropertyRecords gathers the PROPERTY records this knob writes.
        const std::string written = gs::test::ownPropertyRecords(first);
        EXPECT_EQ(written, c.written);

        // Read back: every record applied to a fresh knob writes the same records.
        GS_View_Knob* second = knob();
        second->setName("K");
        captureLog([&] { gs::test::applyPropertyRecords(second, written); });
        EXPECT_EQ(gs::test::ownPropertyRecords(second), written);
        // Both knobs are renamed, so the next case's two new knobs are the only ones named K.
        first->setName("done");
        second->setName("done");
    }
}

TEST_F(KnobTest, QuantizeAndModuloKeysAreLogged)
{
    GS_View_Knob* k = knob();
    k->setName("K");
    const std::string logged = captureLog([&] {
        k->setProperty("quantize", 0, "3");
        k->setProperty("modulo", 0, "0");
    });
    // Both keys log as quantise_mod with two decimals, including a modulo of 0.
    EXPECT_TRUE(contains(logged, "K quantise->quantise_mod 3.00"));
    EXPECT_TRUE(contains(logged, "K modulo->quantise_mod 0.00"));
}

TEST_F(KnobTest, OnlyTheValueParameterIsOfferedForMidiLearn)
{
    const std::int32_t p = parameter(0, 100, 50, 0);
    const std::int32_t menu = view->addParameter(module, "Mode", "Mode", 0, 0, 2, 1);
    view->names[menu] = {"a", "b", "c"};
    GS_View_Knob* k = knob({0, 0, 40, 40}, p);
    captureLog([&] { k->connectParameterPort(1, &view->record(menu)); });
    std::vector<GS_parameter*> list;
    k->getMidiLearnableParameters(list);
    // The menu parameter on port 1 is left out. Only the value parameter on port 0 is listed.
    EXPECT_EQ(list, (std::vector<GS_parameter*>{&view->record(p)}));
    EXPECT_TRUE(k->isMidiLearnable());
    EXPECT_TRUE(k->isRound());
}

}  // namespace
