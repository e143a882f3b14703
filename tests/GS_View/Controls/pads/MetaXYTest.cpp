// The MetaXY pad: the step scale a parameter's range gives its axis, drags relative to the
// values captured at the press (ports of different ranges in step, Command turning the odd
// ports, Shift), the wheel, the pan-width display and its double click, the grab radius and
// fade of the grab display, assigning the selection's parameters, its editor menu and the
// GUI Script records.
#include "GS_View/Controls/pads/GS_View_MetaXY.h"
#include "GS_View/GS_ValueToString.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;

// Each test adds its parameters to the fixture's module through the FakeView and places fresh
// pads, so one test may hold several pads over the same parameters.
class MetaXYTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // Adds a float parameter with `name` in both name fields and the given range and start, and
    // returns the index that value(), setValue() and record() take.
    std::int32_t parameter(const char* name, float minimum, float maximum, float value)
    {
        return view->addParameter(module, name, name, k_float, minimum, maximum, value);
    }
    // A 60 × 60 pad at (0, 0) in `mode` with the given ports bound.
    GS_View_MetaXY* pad(std::vector<std::pair<std::int32_t, std::int32_t>> bindings, std::int32_t mode = 0)
    {
        // Placed at (0, 0), so a press at (30, 30) lands in the middle of the 60 × 60 pad.
        GS_View_MetaXY* p = place<GS_View_MetaXY>("MetaXY", {0, 0, 60, 60});
        // The mode change and the bindings run inside captureLog, so the log they write is caught
        // and dropped.
        captureLog([&] {
            p->setProperty("displayMode", 0, std::to_string(mode).c_str());
            // Each pair binds a port number to the record of a parameter index; in these tests
            // ports 0 and 1 serve X and ports 4 and 5 serve Y.
            for (const auto& [port, index] : bindings) p->connectParameterPort(port, &view->record(index));
        });
        // Clearing the write log leaves only the writes caused by the test's own presses, drags
        // and menu commands.
        view->writes.clear();
        return p;
    }
};

// The last bound port of an axis sets its scale; X and Y differ above a range of 500.
TEST_F(MetaXYTest, TheRangeOfTheLastBoundParameterSetsItsAxisScale)
{
    // Each case gives a parameter's span and the X and Y scales it must yield; at 6000, X takes
    // 100 and Y takes 20, while at 1000 both take 10.
    struct Case {
        float range, x, y;
    } cases[] = {
        {20000, 200, 200}, {6000, 100, 20}, {3000, 50, 20},   {1000, 10, 10},   {600, 10, 4},      {200, 4, 4},
        {150, 2, 2},       {100, 1, 1},     {50, 0.4f, 0.4f}, {10, 0.2f, 0.2f}, {1, 0.04f, 0.04f},
    };
    // The editor sizes its connections by the parameters it starts with.
    std::vector<std::int32_t> parameters;
    // One parameter per case, each spanning 0 to its range and starting at 0.
    for (const Case& c : cases) parameters.push_back(parameter("R", 0, c.range, 0));
    for (std::size_t k = 0; k < parameters.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.range);
        // The same parameter goes on port 0 for X and on port 5 for Y, so it is the last bound
        // port of each axis.
        GS_View_MetaXY* m = pad({{0, parameters[k]}, {5, parameters[k]}});
        EXPECT_FLOAT_EQ(m->getXStepScale(), c.x);
        EXPECT_FLOAT_EQ(m->getYStepScale(), c.y);
    }
}

// Half the scale per pixel, or a hundredth of it (at least 0.01) with Shift at the press.
TEST_F(MetaXYTest, ADragMovesByTheScaleFromTheCapturedValue)
{
    // perPixel is the expected change per pixel. Range 200 has scale 4, giving 2 plain and 0.04
    // with Shift. Range 1 has scale 0.04, giving 0.02 plain, and its hundredth of 0.0004 is raised
    // to the 0.01 floor.
    struct Case {
        float minimum, maximum, start;
        bool shift;
        float perPixel;
    } cases[] = {
        {-100, 100, 0, false, 2},
        {-100, 100, 0, true, 0.04f},
        {0, 1, 0.5f, false, 0.02f},
        {0, 1, 0.5f, true, 0.01f},
    };
    std::vector<std::pair<std::int32_t, std::int32_t>> parameters;
    // X and Y share each case's range and start, so both axes get the same scale.
    for (const Case& c : cases)
        parameters.emplace_back(parameter("X", c.minimum, c.maximum, c.start),
                                parameter("Y", c.minimum, c.maximum, c.start));
    for (std::size_t k = 0; k < parameters.size(); ++k) {
        const Case& c = cases[k];
        const auto [x, y] = parameters[k];
        SCOPED_TRACE(std::to_string(c.maximum - c.minimum) + (c.shift ? " with Shift" : ""));
        GS_View_MetaXY* m = pad({{0, x}, {4, y}});
        // Shift counts only when given at the press; the drags carry no modifiers.
        pressOn(m, 30, 30, c.shift ? GS_Modifiers::kShift : 0);
        // The move is 5 pixels right and 10 up from the press, so X gains 5 steps and Y gains 10.
        dragOn(m, 35, 20);
        EXPECT_NEAR(value(x), c.start + 5 * c.perPixel, 1e-5);
        EXPECT_NEAR(value(y), c.start + 10 * c.perPixel, 1e-5) << "up raises Y";
        dragOn(m, 35, 20);
        EXPECT_NEAR(value(x), c.start + 5 * c.perPixel, 1e-5) << "from the capture, not from the last step";
        // Releasing at the press point gives zero offset, so the value falls back to the start
        // captured at the press.
        releaseOn(m, 30, 30);
        EXPECT_NEAR(value(x), c.start, 1e-5);
        EXPECT_FALSE(m->isDragging());
    }
}

TEST_F(MetaXYTest, PortsOfDifferentRangesMoveTogetherAndComeBackInStep)
{
    const std::int32_t wide = parameter("Wide", -100, 100, 0);
    const std::int32_t narrow = parameter("Narrow", 0, 1, 0.5f);
    // Wide spans 200 and narrow spans 1, both on X. Narrow is bound last, so the X scale is 0.04
    // and each pixel moves both parameters by 0.02.
    GS_View_MetaXY* m = pad({{0, wide}, {1, narrow}});
    ASSERT_FLOAT_EQ(m->getXStepScale(), 0.04f) << "the last bound port decides";
    pressOn(m, 30, 30);
    dragOn(m, 130, 30);  // 100 pixels of 0.02
    // 100 pixels × 0.02 = 2, so wide goes from 0 to 2, while narrow would reach 2.5 and is
    // clamped.
    EXPECT_NEAR(value(wide), 2, 1e-5);
    EXPECT_FLOAT_EQ(value(narrow), 1) << "held to its own range";
    // Back at the press point, narrow returns to 0.5 even though it sat clamped at 1, because the
    // offset is applied to the captured value.
    dragOn(m, 30, 30);
    EXPECT_NEAR(value(wide), 0, 1e-5);
    EXPECT_FLOAT_EQ(value(narrow), 0.5f);
}

TEST_F(MetaXYTest, CommandAtThePressInModeZeroTurnsTheOddPorts)
{
    const std::int32_t even = parameter("Even", -100, 100, 0);
    const std::int32_t odd = parameter("Odd", -100, 100, 0);
    // Both Y ports span 200 (scale 4), so 10 pixels up move 20. With Command held at the press,
    // mode 0 moves odd port 5 the opposite way and mode 2 moves it along.
    struct Case {
        std::int32_t mode;
        float oddMoved;
    } cases[] = {{0, -20}, {2, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Both are reset because each case builds a new pad over the same two parameters, which
        // the previous case left moved.
        view->setValue(even, 0);
        view->setValue(odd, 0);
        GS_View_MetaXY* m = pad({{4, even}, {5, odd}}, c.mode);
        pressOn(m, 30, 30, GS_Modifiers::kCommand);
        dragOn(m, 30, 20);
        EXPECT_FLOAT_EQ(value(even), 20);
        EXPECT_FLOAT_EQ(value(odd), c.oddMoved);
    }
}

TEST_F(MetaXYTest, TheWheelMovesOnlyTheYPortsByTheirScale)
{
    const std::int32_t x = parameter("X", -100, 100, 0);
    const std::int32_t y = parameter("Y", -100, 100, 0);
    GS_View_MetaXY* m = pad({{0, x}, {4, y}});
    // Two wheel steps with a Y scale of 4 give 8: a full scale per step, twice a drag pixel, while
    // X stays put.
    captureLog([&] { m->mouseWheel(2, 0); });
    EXPECT_FLOAT_EQ(value(y), 8);
    EXPECT_FLOAT_EQ(value(x), 0);
    // With Shift a step moves a hundredth of the scale, 0.04, so one step down leaves 7.96.
    captureLog([&] { m->mouseWheel(-1, GS_Modifiers::kShift); });
    EXPECT_FLOAT_EQ(value(y), 7.96f);
}

// A pan of 0.8 leaves room for a width of 0.2 only: the image spans 0.8 to 1.0.
TEST_F(MetaXYTest, ThePanWidthImageAndItsDoubleClick)
{
    const std::int32_t pan = parameter("Pan", -1, 1, 0.8f);
    const std::int32_t width = parameter("Width", 0, 1, 0.5f);
    // The pan default of 0 is where the double click sends pan in every case.
    view->record(pan).defaultValue = 0;
    // Mode 1, with pan on X port 0 and width on Y port 4.
    GS_View_MetaXY* m = pad({{0, pan}, {4, width}}, 1);
    float left = 0, right = 0;
    m->panWidthEdges(left, right);
    EXPECT_FLOAT_EQ(left, 0.8f);
    EXPECT_FLOAT_EQ(right, 1.0f);

    // A width of 1 becomes 0, and widths of 0.5 and 0 become 1, while pan always returns to 0.
    struct Case {
        float width, after;
    } cases[] = {{1, 0}, {0.5f, 1}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Width and pan are set again before each case because the previous double click changed
        // both.
        view->setValue(width, c.width);
        view->setValue(pan, 0.8f);
        // A click at the centre precedes the double click, as in a mouse's event sequence.
        pressOn(m, 30, 30);
        releaseOn(m, 30, 30);
        captureLog([&] { m->mouseDoubleClick(nullptr, 0); });
        EXPECT_FLOAT_EQ(value(width), c.after);
        EXPECT_FLOAT_EQ(value(pan), 0);
    }
}

TEST_F(MetaXYTest, TheGrabDisplayStartsNoDragOutsideItsRadiusAndFadesInAfterARelease)
{
    const std::int32_t x = parameter("X", -100, 100, 0);
    // A 100 × 100 pad in mode 2 with only X port 0 bound; an X of 0 in -100..100 lies mid range.
    GS_View_MetaXY* m = place<GS_View_MetaXY>("MetaXY", {0, 0, 100, 100});
    captureLog([&] {
        m->setProperty("displayMode", 0, "2");
        m->connectParameterPort(0, &view->record(x));
    });
    // (95, 95) lies about 64 pixels from the pad centre, so the press starts no drag and the
    // following drag changes nothing.
    pressOn(m, 95, 95);
    EXPECT_FALSE(m->isDragging());
    dragOn(m, 5, 5);
    EXPECT_FLOAT_EQ(value(x), 0) << "no drag started beyond the default radius of 30";

    // (70, 50) lies 20 pixels from the centre, inside the radius of 30.
    pressOn(m, 70, 50);
    EXPECT_TRUE(m->isDragging());
    m->timer();
    EXPECT_FLOAT_EQ(m->getGrabFeedback(), 0) << "no fade while dragging";
    releaseOn(m, 70, 50);
    // After the release each tick raises the feedback, from 0.58 in steps of 0.08, until it holds
    // at 1.0.
    const float expected[] = {0.58f, 0.66f, 0.74f, 0.82f, 0.90f, 0.98f, 1.0f, 1.0f};
    for (const float e : expected) {
        captureLog([&] { m->timer(); });
        EXPECT_NEAR(m->getGrabFeedback(), e, 1e-5);
    }
}

// The pad asks the selected controls for their port-0 parameters (messages kSelectionQuery and kAssignAnswer) and
// binds them, in order, to the first free ports of the axis; a fifth answer finds none free.
TEST_F(MetaXYTest, SelectionToXBindsTheSelectedControlsParameters)
{
    // Five parameters for the knobs, plus one already bound on port 0 that the assignment must
    // replace.
    std::vector<std::int32_t> parameters;
    for (const char* name : {"P1", "P2", "P3", "P4", "P5"}) parameters.push_back(parameter(name, -100, 100, 0));
    const std::int32_t old = parameter("Old", -100, 100, 0);
    GS_View_MetaXY* m = pad({{0, old}});
    std::vector<GS_ViewControl*> knobs;
    // Knobs 30 wide at x = 200, 240 … 360 lie outside the 60-pixel pad, each bound to its own
    // parameter.
    for (std::size_t k = 0; k < parameters.size(); ++k)
        knobs.push_back(place<GS_ViewControl>("Knob", {200.0f + 40 * static_cast<float>(k), 0, 30, 30}, parameters[k]));
    // With three selected, ports 0 to 2 take P1 to P3, Old is replaced and port 3 stays empty
    // (""). With five, the four X ports take P1 to P4 and P5 finds none.
    struct Case {
        std::size_t selected;
        std::vector<std::string> bound;
    } cases[] = {
        {3, {"P1", "P2", "P3", ""}},
        {5, {"P1", "P2", "P3", "P4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        // The selection and each knob's selected bit are cleared, so the previous case's selection
        // does not carry over.
        viewMan->setSelection(nullptr);
        for (GS_ViewControl* k : knobs) k->setEditState(k->getEditState() & ~GS_ViewControl::kSelectedBit);
        if (c.selected == 3) gs::test::selectInOrder(viewMan.get(), {knobs[0], knobs[1], knobs[2]});
        else gs::test::selectInOrder(viewMan.get(), {knobs[0], knobs[1], knobs[2], knobs[3], knobs[4]});
        GS_MenuItem item{};
        item.id = GS_View_MetaXY::kAssignX;
        // handleMenuCommand must return true for the assign item, and its log must name the
        // action.
        const std::string log = captureLog([&] { EXPECT_TRUE(m->handleMenuCommand(nullptr, 0x7FFFFFFF, 1, &item)); });
        EXPECT_TRUE(contains(log, "assign X from selection")) << log;
        // An unbound port reads as an empty name, so it compares equal to "".
        for (std::int32_t port = 0; port < 4; ++port) {
            const GS_parameter* r = m->getParamInfo(port);
            EXPECT_EQ(r != nullptr ? std::string(r->shortName) : "", c.bound[static_cast<std::size_t>(port)]) << port;
        }
        // The pad's static assignAxis() must read 0 once the command returns.
        EXPECT_EQ(GS_View_MetaXY::assignAxis(), 0);
    }
    viewMan->setSelection(nullptr);
}

TEST_F(MetaXYTest, TheEditorMenuChoosesModeAndFormattersAndTheContextItemsLearn)
{
    const std::int32_t midi = view->addParameter(view->addModule("PCore"), "MidiC", "MidiC", k_complex, 0, 8, 0);
    ASSERT_GE(midi, 0);
    const std::int32_t x = parameter("X", -100, 100, 0);
    const std::int32_t y = parameter("Y", -100, 100, 0);
    GS_View_MetaXY* m = pad({{0, x}, {4, y}});
    std::vector<gs::test::MenuEntry> shown;
    // The chooser records the menu it was shown and answers with the "pan width" entry, so
    // building the menu also switches the mode.
    viewMan->chooser = [&](gs::test::HeadlessViewMan& vm) {
        shown = vm.lastMenu;
        return vm.findMenuEntry("pan width");
    };
    vec2 at{10, 10};
    captureLog([&] { m->buildEditMenu(&at, true); });
    EXPECT_EQ(m->getDisplayMode(), GS_View_MetaXY::kPanWidth);
    // -1 stands for a title that is not in the menu.
    auto idOf = [&](const std::string& title) {
        for (const auto& e : shown)
            if (e.title == title) return e.id;
        return -1;
    };
    // The display entries and the per-axis Selection entries are checked by id; the Selection ids
    // come from GS_MenuItemId::of, with 1 for X and 2 for Y.
    EXPECT_EQ(idOf("no display"), 0x30010);
    EXPECT_EQ(idOf("grab feedback"), 0x50010);
    EXPECT_EQ(idOf("Selection 2 X"), GS_MenuItemId::of(1, 5).value);
    EXPECT_EQ(idOf("Selection 2 Y"), GS_MenuItemId::of(2, 5).value);
    // Each axis has its own Value To String submenu.
    EXPECT_NE(idOf("Value To String X"), -1);
    EXPECT_NE(idOf("Value To String Y"), -1);

    // The second "generic" entry lies in the Y submenu; any other formatter proves the port.
    GS_ValueToStringObject* chosen = nullptr;
    viewMan->chooser = [&](gs::test::HeadlessViewMan& vm) {
        for (std::size_t i = 0; i < vm.lastMenu.size(); ++i)
            if (vm.lastMenu[i].id == 0xB0010 && vm.lastMenu[i].title != "generic") {
                chosen = static_cast<GS_ValueToStringObject*>(vm.lastMenu[i].userData);
                // The chooser's answer counts entries from 1, so index i is answered as i + 1, and
                // the 0 below chooses nothing.
                return static_cast<std::int32_t>(i + 1);
            }
        return 0;
    };
    captureLog([&] { m->buildEditMenu(&at, true); });
    ASSERT_NE(chosen, nullptr);
    // The formatter lands only on Y port 4; X port 0 keeps a different one.
    EXPECT_EQ(m->getPortInstance(4)->ValueToString, chosen);
    EXPECT_NE(m->getPortInstance(0)->ValueToString, chosen);

    GS_MenuItem learn{};
    learn.id = GS_View_MetaXY::kLearn;
    // Learn registers port 0's parameter x as the single MIDI learn entry; the unlearn below
    // removes it again.
    captureLog([&] { EXPECT_TRUE(m->handleMenuCommand(nullptr, 0, 1, &learn)); });
    EXPECT_EQ(viewMan->getMidiLearnCount(), 1);
    EXPECT_EQ(viewMan->getMidiLearnEntry(0), x);
    learn.id = GS_View_MetaXY::kUnlearn;
    captureLog([&] { EXPECT_TRUE(m->handleMenuCommand(nullptr, 0, 1, &learn)); });
    EXPECT_EQ(viewMan->getMidiLearnCount(), 0);
}

TEST_F(MetaXYTest, ScriptRecordsWriteTheDisplayKeysAndReadTheSensitivities)
{
    // A pad with no ports, left in mode 0.
    GS_View_MetaXY* m = pad({});
    EXPECT_EQ(gs::test::ownPropertyRecords(m).find("controlSensitivity"), std::string::npos)
        << "mode 0 writes none of its own keys";
    captureLog([&] {
        // Only the Y sensitivity is set, so X keeps its default of 1.
        m->setProperty("displayMode", 0, "1");
        m->setProperty("controlSensitivityY", 0, "2.5");
    });
    EXPECT_FLOAT_EQ(m->getSensitivityY(), 2.5f);
    EXPECT_FLOAT_EQ(m->getSensitivityX(), 1);
    const std::string own = gs::test::ownPropertyRecords(m);
    const std::string name = m->getName();
    // The records come in this order, floats with six decimals; only this prefix is compared, so
    // any records after it are ignored.
    const std::string expected = "\nPROPERTY control='" + name +
                                 "' name='displayMode' id='0' value='1'"
                                 "\nPROPERTY control='" +
                                 name +
                                 "' name='displayLineWidth' id='0' value='1.500000'"
                                 "\nPROPERTY control='" +
                                 name +
                                 "' name='displayPaddingHigh' id='0' value='0.000000'"
                                 "\nPROPERTY control='" +
                                 name +
                                 "' name='displayPaddingSides' id='0' value='0.000000'"
                                 "\nPROPERTY control='" +
                                 name +
                                 "' name='controlSensitivityX' id='0' value='1.000000'"
                                 "\nPROPERTY control='" +
                                 name + "' name='controlSensitivityY' id='0' value='2.500000'";
    EXPECT_EQ(own.substr(0, expected.size()), expected);
    // Applying the records to a fresh pad reads them back: mode 1 and a Y sensitivity of 2.5.
    GS_View_MetaXY* copy = pad({});
    captureLog([&] { gs::test::applyPropertyRecords(copy, own); });
    EXPECT_EQ(copy->getDisplayMode(), 1);
    EXPECT_FLOAT_EQ(copy->getSensitivityY(), 2.5f);
}

// A parameter whose minimum equals its maximum sits at the centre of both displays; nothing
// drawn is no number.
TEST_F(MetaXYTest, AParameterWithoutRangeDrawsAtTheCentre)
{
    // Minimum and maximum are both 5, and the parameter is bound on X port 0 and Y port 4 in mode
    // 1.
    const std::int32_t flat = parameter("Flat", 5, 5, 5);
    GS_View_MetaXY* m = pad({{0, flat}, {4, flat}}, 1);
    float left = -1, right = -1;
    m->panWidthEdges(left, right);
    EXPECT_FLOAT_EQ(left, 0.5f);
    EXPECT_FLOAT_EQ(right, 0.5f);
    // The colour is registered with the view manager and put in slot 0 so the display draws lines;
    // each line's start must then be finite.
    auto* colour = new GS_Colour(viewMan.get(), "Pan", 0x00FF00FFu);
    viewMan->addColour(colour);
    m->setColour(colour, 0);
    gs::test::RecordingContext context;
    m->draw(&context);
    ASSERT_FALSE(context.lines.empty());
    for (const auto& line : context.lines) EXPECT_TRUE(std::isfinite(line.from.x));
}

// Both displays, a gradient fill included, paint without allocating.
TEST_F(MetaXYTest, PaintingAllocatesNothing)
{
    start();
    const std::int32_t pan = parameter("Pan", -1, 1, 0.2f);
    const std::int32_t width = parameter("Width", 0, 1, 0.5f);
    // A GRADIENT colour with two child stops.
    auto* gradient = new GS_Colour(viewMan.get(), "GRADIENT");
    viewMan->addColour(gradient);
    for (std::uint32_t stop : {0xFF0000FFu, 0x0000FFFFu}) {
        auto* c = new GS_Colour(viewMan.get(), nullptr, stop);
        gradient->addChild(c);
    }
    // One 20-wide graphic fills graphic slots 0 to 6.
    auto* grab = new gs::test::PlainGraphic(viewMan.get(), 0);
    grab->setWidth(20);
    viewMan->addGraphic(grab);
    auto context = gs::test::makeContext(100, 100);
    // Modes 1 and 2 each paint over the same parameters, colour and graphic.
    for (std::int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        GS_View_MetaXY* m = pad({{0, pan}, {4, width}}, mode);
        m->setColour(gradient, 0);
        for (std::int32_t slot = 0; slot < 7; ++slot) m->setGraphic(grab, slot);
        // A press and drag put the pad in its dragging state, so that state's drawing is measured
        // too.
        pressOn(m, 30, 30);
        dragOn(m, 35, 30);
        m->draw(context.get());  // the context's scratch is made by the first paint
        // allocationsDuring counts heap allocations during the second paint, which must be none.
        EXPECT_EQ(gs::test::allocationsDuring([&] { m->draw(context.get()); }), 0);
    }
}

}  // namespace
