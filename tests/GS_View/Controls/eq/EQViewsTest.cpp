// The EQ curve views in a headless editor: the four- and six-band views' drags, menus and
// curves; the generic view's layouts read from the mode parameter's value texts, its scaled
// geometry and the click that must change nothing at any scale; the spline EQ's response
// curves, its drags, wheel and double-click, values dropped while the hand is on a handle, its
// hovered label and the inputs that would otherwise draw NaNs; and drawing without allocating.
#include "GS_View/Controls/eq/GS_View_GenericEQ_View.h"
#include "GS_View/Controls/eq/GS_View_SplineEQ.h"
#include "GS_View/Controls/eq/GS_View_EQView.h"
#include "GS_View/Controls/eq/GS_View_EQ6_View.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

// The helpers register every colour and graphic they create with the view manager. eqvSet passes
// the address of a local float, so ports set this way are always given a float. eqvPress runs
// mouseDown inside captureLog so its log output is collected.
class EqvFixture : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    GS_Colour* eqvColour(std::uint32_t packed)
    {
        auto* c = new GS_Colour(viewMan.get(), nullptr, packed);
        viewMan->addColour(c);
        return c;
    }
    gs::test::RecordingGraphic* eqvGraphic(float w, float h)
    {
        auto* g = new gs::test::RecordingGraphic(viewMan.get(), w, h);
        viewMan->addGraphic(g);
        return g;
    }
    static void eqvSet(GS_ViewControl* c, std::int32_t port, float v) { c->setParameterValue(port, &v); }
    void eqvPress(GS_ViewControl* c, float x, float y, std::uint32_t mods = 0)
    {
        vec2 p{x, y};
        captureLog([&] { c->mouseDown(&p, mods); });
    }
};

// --- four- and six-band views -------------------------------------------------------------------

class EqvBandViewTest : public EqvFixture {
protected:
    // In the 221 × 117 view a band's frequency maps to x = 10 + 2 × freq. Slots 1 to 4 get 10 px
    // graphics. Slot 5 gets the 20 px graphic that the output-gain test finds drawn for port 12.
    GS_View_EQView* fourBand()
    {
        auto* v = place<GS_View_EQView>("EQView", {0, 0, 221, 117});
        for (std::int32_t b = 0; b < 4; ++b) v->setGraphic(eqvGraphic(10, 10), 1 + b);
        v->setGraphic(eqvGraphic(20, 20), 5);
        return v;
    }
};

// The press at (90, 58.5) lands on band 1, whose frequency 40 gives x = 10 + 2 × 40 = 90. Dragging
// to x 110 gives frequency 50. Above the plot the gain holds at 24, and left of it the frequency
// holds at 0.
TEST_F(EqvBandViewTest, HandleDragsFollowThePointerWithinTheirLimits)
{
    struct Case {
        const char* why;
        vec2 to;
        float freq, gain;
    };
    const Case cases[] = {
        {"the middle of the plot", {110, 58}, 50, 0},
        {"above the plot holds the gain at 24", {110, -40}, 50, 24},
        {"left of the plot holds the frequency at 0", {-30, 58}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        GS_View_EQView* v = fourBand();
        eqvPress(v, 90, 58.5f);  // band 1 at Freq 40, gain 0
        ASSERT_EQ(v->getDragHandle(), 1);
        dragOn(v, c.to.x, c.to.y);
        EXPECT_FLOAT_EQ(v->getPortValue(1), c.freq);
        EXPECT_FLOAT_EQ(v->getPortValue(5), c.gain);
    }
}

// With the Control modifier the drag moves Q on port 9 instead. Going up 10 px adds 10, so 40
// becomes 50. From 95 the result is held at 100, and 5 rises to 15.
TEST_F(EqvBandViewTest, RightDragSetsQOneUnitPerPixelWithin0To100)
{
    for (const auto& [from, expected] : std::vector<std::pair<float, float>>{{40, 50}, {95, 100}, {5, 15}}) {
        fresh();
        GS_View_EQView* v = fourBand();
        eqvSet(v, 9, from);
        eqvPress(v, 90, 58.5f, GS_Modifiers::kControl);
        dragOn(v, 90, 48.5f);
        EXPECT_FLOAT_EQ(v->getPortValue(9), expected) << from;
    }
}

// Gains of 25, 30 and 36 all draw the handle at the same y, 58 - 10 - 56 = -8. The drawing rests
// at the edge from 25 on. The press at (215, 2) still grabs handle 4, and dragging it 32 px higher
// from 30 sends the port to 36.
TEST_F(EqvBandViewTest, OutputGainBeyondTheWindowRestsAtTheEdgeButDragsOn)
{
    for (float gain : {25.0f, 30.0f, 36.0f}) {
        fresh();
        GS_View_EQView* v = place<GS_View_EQView>("EQView", {0, 0, 221, 117});
        auto* handle = eqvGraphic(20, 20);
        v->setGraphic(handle, 5);
        eqvSet(v, 12, gain);
        gs::test::RecordingContext context;
        v->draw(&context);
        ASSERT_EQ(handle->drawn.size(), 1u);
        EXPECT_FLOAT_EQ(handle->drawn[0].first.y, 58 - 10 - 56) << gain;
    }
    GS_View_EQView* v = fourBand();
    eqvSet(v, 12, 30);
    eqvPress(v, 215, 2);
    ASSERT_EQ(v->getDragHandle(), 4);
    dragOn(v, 215, -30);
    EXPECT_FLOAT_EQ(v->getPortValue(12), 36);
}

// Ports 0 to 12 all start at 7. After a Command click, ports 0 to 3 hold 20, 40, 60 and 80 and the
// rest hold 0. mouseDown still returns false, so the click counts as unhandled.
TEST_F(EqvBandViewTest, CommandClickCopiesTheMeterValuesAndIsNotHandled)
{
    GS_View_EQView* v = fourBand();
    for (std::int32_t i = 0; i <= 12; ++i) eqvSet(v, i, 7);
    vec2 p{150, 100};
    bool handled = true;
    captureLog([&] { handled = v->mouseDown(&p, GS_Modifiers::kCommand); });
    EXPECT_FALSE(handled);
    const float expected[13] = {20, 40, 60, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (std::int32_t i = 0; i <= 12; ++i) EXPECT_FLOAT_EQ(v->getPortValue(i), expected[i]) << i;
}

// The menu always starts Copy, Paste, separator, Clear, separator. The mode entries depend on the
// mode parameter's maximum: 3 adds four names and 4 adds five. The six-band view lists only "EQ"
// even at maximum 4. The mode parameter is connected to the view's last port.
TEST_F(EqvBandViewTest, MenuOffersModesByTheModeParametersRange)
{
    struct Case {
        const char* type;
        float maximum;
        std::vector<std::string> tail;
    };
    const Case cases[] = {
        {"EQView", 3, {"EQ", "Peaks", "Filter LP-BP-BP-HP", "Bandpasses"}},
        {"EQView", 4, {"EQ", "Peaks", "Filter LP-BP-BP-HP", "Bandpasses", "Panned BPs"}},
        {"EQ6_View", 4, {"EQ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.maximum));
        fresh();
        const std::int32_t mode = view->addParameter(module, "Mode", "EQ Mode", k_int, 0, c.maximum, 0);
        auto* v = place<GS_View_EQView>(c.type, {0, 0, 221, 117});
        captureLog([&] { v->connectParameterPort(v->getNumPorts() - 1, &view->record(mode)); });
        press(150, 100, GS_Modifiers::kControl);
        release(150, 100);
        std::vector<std::string> titles;
        for (const auto& e : viewMan->lastMenu) titles.push_back(e.title);
        std::vector<std::string> expected = {"Copy", "Paste", "-", "Clear", "-"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(titles, expected);
    }
}

// The 101 curve points run from x 10 to 210 in steps of 2 and are joined by 100 line segments.
// With every band flat, each point stays on baseline 58 in modes 0 and 1.
TEST_F(EqvBandViewTest, ValueCurveHas101PointsOnItsModesBaseline)
{
    struct Case {
        const char* type;
        float mode;
        float baseline;
    };
    for (const Case& c : {Case{"EQView", 0, 58}, Case{"EQView", 1, 58}, Case{"EQ6_View", 1, 58}}) {
        fresh();
        auto* v = place<GS_View_EQView>(c.type, {0, 0, 221, 117});
        v->setColour(eqvColour(0xffffffff), 2);
        eqvSet(v, v->getNumPorts() - 1, c.mode);
        gs::test::RecordingContext context;
        v->draw(&context);
        EXPECT_EQ(context.lines.size(), 100u) << c.type;
        for (std::size_t i = 0; i < 101; ++i) {
            EXPECT_FLOAT_EQ(v->getValueCurve()[i].x, 10 + 2 * static_cast<float>(i));
            EXPECT_FLOAT_EQ(v->getValueCurve()[i].y, c.baseline) << "flat bands leave the baseline as it is";
        }
    }
}

// Port 38 is the six-band view's mode. In mode 1, band gains set on ports 10 and 11 leave every
// point at 58. In mode 0 the same gains lift point 90 above it.
TEST_F(EqvBandViewTest, SixBandPeaksModeShapesOnlyTheFirstFourBands)
{
    auto* v = place<GS_View_EQ6_View>("EQ6_View", {0, 0, 221, 117});
    v->setColour(eqvColour(0xffffffff), 2);
    eqvSet(v, 38, 1);
    eqvSet(v, 10, 10);  // band 4's gain: not drawn in mode 1
    eqvSet(v, 11, 10);
    gs::test::RecordingContext context;
    v->draw(&context);
    for (const vec2& p : v->getValueCurve()) EXPECT_FLOAT_EQ(p.y, 58);
    eqvSet(v, 38, 0);
    v->draw(&context);
    EXPECT_LT(v->getValueCurve()[90].y, 58) << "mode 0 draws all six";
}

// Each timer tick copies a connected meter's current value into its port. Port 14 has no
// connection, so it keeps 40.
TEST_F(EqvBandViewTest, TimerCopiesConnectedMeterValuesEveryTick)
{
    const std::int32_t meter = view->addParameter(module, "FLM", "Freq LowShelf M", k_meter, 0, 100, 33);
    GS_View_EQView* v = fourBand();
    captureLog([&] { v->connectParameterPort(13, &view->record(meter)); });
    v->timer();
    EXPECT_FLOAT_EQ(v->getPortValue(13), 33);
    view->setValue(meter, 61);
    v->timer();
    EXPECT_FLOAT_EQ(v->getPortValue(13), 61);
    EXPECT_FLOAT_EQ(v->getPortValue(14), 40) << "unconnected meters keep their values";
}

// Mode 3 puts the baseline at 107, so point 0 stays there outside every band-pass. Colour slot 3
// draws the meter curve, where Output Gain M on port 25 at 6 raises the bands by 12 px. Back in
// mode 0 that gain moves the baseline itself to 58 - 12 = 46.
TEST_F(EqvBandViewTest, FilterModesRiseFromNearTheBottomAndTheMeterAddsItsOutputGain)
{
    auto* v = place<GS_View_EQView>("EQView", {0, 0, 221, 117});
    v->setColour(eqvColour(0xffffffff), 2);
    eqvSet(v, 26, 3);  // band-passes
    gs::test::RecordingContext context;
    v->draw(&context);
    EXPECT_FLOAT_EQ(v->getValueCurve()[0].y, 107) << "outside every band-pass";
    const float valueAt20 = v->getValueCurve()[20].y;

    auto* meterView = place<GS_View_EQView>("EQView", {0, 0, 221, 117});
    meterView->setColour(eqvColour(0xffffffff), 3);
    eqvSet(meterView, 26, 3);
    eqvSet(meterView, 25, 6);  // Output Gain M lifts each band by 12 px
    gs::test::RecordingContext meterContext;
    meterView->draw(&meterContext);
    ASSERT_EQ(meterContext.lines.size(), 100u);
    EXPECT_LT(meterContext.lines[20].from.y, valueAt20) << "the meter's bands include its output gain";
    EXPECT_FLOAT_EQ(meterContext.lines[0].from.y, 107) << "its baseline stays in filter modes";

    eqvSet(meterView, 26, 0);
    meterView->draw(&meterContext);
    EXPECT_FLOAT_EQ(meterContext.lines.back().to.y, 58 - 12) << "in modes 0 and 1 the output gain moves the baseline";
}

// Modes 7 and -2 both draw the equaliser shape: low-shelf gain 10 lifts the left end by 2 × 10 =
// 20 px. The baseline still follows the mode value: -2 (at most 1) keeps 58, and 7 takes the
// filter modes' 107.
TEST_F(EqvBandViewTest, ModesOutsideTheTableDrawTheEqualiserLayout)
{
    for (float mode : {7.0f, -2.0f}) {
        fresh();
        auto* v = place<GS_View_EQView>("EQView", {0, 0, 221, 117});
        v->setColour(eqvColour(0xffffffff), 2);
        eqvSet(v, 4, 10);  // the low shelf's gain
        eqvSet(v, 26, mode);
        gs::test::RecordingContext context;
        v->draw(&context);
        const float baseline = mode <= 1 ? 58 : 107;
        EXPECT_NEAR(v->getValueCurve()[0].y, baseline - 20, 1e-4) << "a low shelf lifts the left end by 2 x gain";
    }
}

// Clear only resets ports connected to a parameter, and it resets them to that parameter's default
// of 3. Copy in the first view and Paste in the second carry port 6's value of 9 across, so the
// clipboard is shared between views.
TEST_F(EqvBandViewTest, ClearRestoresConnectedPortsAndCopyCrossesViews)
{
    const std::int32_t gain = view->addParameter(module, "GM1", "Gain Mid1", k_float, -24, 24, 3);
    view->record(gain).defaultValue = 3;
    GS_View_EQView* first = fourBand();
    captureLog([&] { first->connectParameterPort(5, &view->record(gain)); });
    eqvSet(first, 5, 12);
    eqvSet(first, 6, 9);
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Clear");
    press(150, 100, GS_Modifiers::kControl);
    release(150, 100);
    EXPECT_FLOAT_EQ(first->getPortValue(5), 3) << "the connected gain takes its default";
    EXPECT_FLOAT_EQ(first->getPortValue(6), 9) << "an unconnected port keeps its value";

    viewMan->chooser = gs::test::HeadlessViewMan::choose("Copy");
    press(150, 100, GS_Modifiers::kControl);
    release(150, 100);
    auto* second = place<GS_View_EQView>("EQView", {0, 150, 221, 117});
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Paste");
    press(150, 250, GS_Modifiers::kControl);
    release(150, 250);
    EXPECT_FLOAT_EQ(second->getPortValue(6), 9);
}

// "Paste" before any "Copy" sends zeros: the clipboard starts empty in a fresh process.
GS_CHILD_SCENARIO(eqv_paste_before_copy)
{
    // This scenario runs in its own process, so no Copy from another test can have filled the
    // clipboard first. It exits with 1 if the control is not an EQView and with 2 if any of ports
    // 0 to 12 is not zero after Paste.
    gs::test::FakeView fake;
    fake.addModule("FDN");
    auto viewMan = gs::test::makeViewManOf<gs::test::EditorRootsViewMan>(&fake);
    captureLog([&] { viewMan->buildRoots(); });
    GS_Rect rect{0, 0, 221, 117};
    auto* v = dynamic_cast<GS_View_EQView*>(viewMan->createControl("EQView", &rect));
    if (v == nullptr) return 1;
    viewMan->setupRoot->addChildControl(v, GS_ViewControl::kAllLayers, false);
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Paste");
    vec2 p{150, 100};
    captureLog([&] { v->mouseDown(&p, GS_Modifiers::kControl); });
    std::int32_t result = 0;
    for (std::int32_t i = 0; i <= 12; ++i)
        if (v->getPortValue(i) != 0) result = 2;
    captureLog([&] { viewMan->beforeDelete(); });
    return result;
}

// The child's error output is shown only when its exit code is not 0.
TEST(EqvClipboard, PasteBeforeAnyCopySendsZeros)
{
    const gs::test::ChildResult r = gs::test::runChild("eqv_paste_before_copy");
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// --- generic view --------------------------------------------------------------------------------

class EqvGenericTest : public EqvFixture {
protected:
    // The mode parameter gets one value text per name and is connected to kModePort. With the
    // defaults, a maximum of 5 gives six values, one for each listed name.
    GS_View_GenericEQ_View* generic(GS_Rect rect, float maximum = 5,
                                    std::vector<std::string> names = {"LS-Peak-Peak-HS", "4 Peaks", "LP-BP-BP-HP",
                                                                      "4 Bandpasses", "Panned Bandpasses",
                                                                      "LS-P-P-P-P-HS"})
    {
        modeParameter = view->addParameter(module, "Mode", "EQ Mode", k_int, 0, maximum, 0);
        view->names[modeParameter] = std::move(names);
        auto* v = place<GS_View_GenericEQ_View>("GenericEQ_View", rect);
        captureLog([&] { v->connectParameterPort(GS_View_GenericEQ_View::kModePort, &view->record(modeParameter)); });
        return v;
    }
    std::string drawn(GS_ViewControl* v)
    {
        gs::test::RecordingContext context;
        return captureLog([&] { v->draw(&context); });
    }
    std::int32_t modeParameter = -1;
};

// The first drawing builds one configuration per mode value and applies mode 0. Mode 0,
// "LS-Peak-Peak-HS", gives a low shelf, two peaks and a high shelf. Mode 5 has six bands. Mode 7
// has no layout, yet the view still reports 6 bands while recording 7 as its current mode.
TEST_F(EqvGenericTest, FirstDrawingBuildsLayoutsFromTheModeNames)
{
    GS_View_GenericEQ_View* v = generic({0, 0, 221, 117});
    const std::string log = drawn(v);
    EXPECT_NE(log.find("addFilterConfigurationForName is called with id 0 and string LS-Peak-Peak-HS"),
              std::string::npos);
    EXPECT_NE(log.find("adding configuration for id 5, LS-P-P-P-P-HS"), std::string::npos);
    EXPECT_EQ(v->getConfigurations().size(), 6u);
    EXPECT_EQ(v->getBandCount(), 4);
    const std::int32_t expected[] = {GS_EQBandShapes::kLowShelf, GS_EQBandShapes::kPeak, GS_EQBandShapes::kPeak,
                                     GS_EQBandShapes::kHighShelf};
    for (std::int32_t b = 0; b < 4; ++b) EXPECT_EQ(v->getBandType(b), expected[b]);
    eqvSet(v, GS_View_GenericEQ_View::kModePort, 5);
    EXPECT_EQ(v->getBandCount(), 6);
    eqvSet(v, GS_View_GenericEQ_View::kModePort, 7);
    EXPECT_EQ(v->getBandCount(), 6) << "the fallback";
    EXPECT_EQ(v->getCurrentMode(), 7);
    EXPECT_STREQ(GS_View_GenericEQ_View::getModeName(1), "4 Peaks");
}

// A name that matches no layout is logged, and no configuration is made. A view with no mode
// connection logs "no ports yet?" on its first drawing only and never marks its configurations
// built.
TEST_F(EqvGenericTest, UnknownNamesAndMissingModePortAreReported)
{
    GS_View_GenericEQ_View* v = generic({0, 0, 221, 117}, 0, {"Notch"});
    EXPECT_NE(drawn(v).find("Error: no configuration found for mode: Notch."), std::string::npos);
    EXPECT_TRUE(v->getConfigurations().empty());

    auto* bare = place<GS_View_GenericEQ_View>("GenericEQ_View", {0, 0, 221, 117});
    EXPECT_NE(drawn(bare).find("no ports yet?"), std::string::npos);
    EXPECT_EQ(drawn(bare).find("no ports yet?"), std::string::npos) << "logged once per view";
    EXPECT_FALSE(bare->areConfigurationsBuilt());
}

// Fourteen mode values all get a layout, but the log reports that only 10 mode names have room.
TEST_F(EqvGenericTest, ModeParametersBeyondTenValuesKeepTenNames)
{
    std::vector<std::string> names(14, "4 Peaks");
    GS_View_GenericEQ_View* v = generic({0, 0, 221, 117}, 13, names);
    const std::string log = drawn(v);
    EXPECT_EQ(v->getConfigurations().size(), 14u) << "every value still gets its layout";
    EXPECT_NE(log.find("has no room among the 10 mode names"), std::string::npos);
}

TEST_F(EqvGenericTest, AClickOnAHandleChangesNothingAtAnyScale)
{
    for (float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        fresh();
        const std::int32_t gainParameter = view->addParameter(module, "G1", "Gain 1", k_float, -24, 24, 0);
        GS_View_GenericEQ_View* v = generic({0, 0, 221 * scale, 117 * scale});
        captureLog([&] { v->connectParameterPort(8, &view->record(gainParameter)); });
        drawn(v);
        eqvSet(v, 0, 50);
        eqvSet(v, 8, 3);
        view->writes.clear();
        const float x = 10 * scale + 2 * 50 * scale;
        const float y = (117 * scale - 1) / 2 - 2 * 3 * scale;
        click(x + 1, y + 1);
        EXPECT_TRUE(view->writes.empty()) << "a click sends nothing";
        EXPECT_FLOAT_EQ(*static_cast<float*>(v->getParameterValuePointer(0)), 50);
        EXPECT_FLOAT_EQ(*static_cast<float*>(v->getParameterValuePointer(8)), 3);
    }
}

// At twice the size the frequency moves 4 px per unit, so the 2 px drag adds 0.5 and turns 50 into
// 50.5. The gain on port 8 stays near 0.
TEST_F(EqvGenericTest, AtTwiceTheSizeFrequencyMovesTwoPixelsPerHalfUnit)
{
    GS_View_GenericEQ_View* v = generic({0, 0, 442, 234});
    drawn(v);
    eqvSet(v, 0, 50);
    const float x = 20 + 200;
    const float y = (234 - 1) / 2.0f;
    eqvPress(v, x, y);
    ASSERT_EQ(v->getDragHandle(), 0);
    dragOn(v, x + 2, y);
    EXPECT_FLOAT_EQ(*static_cast<float*>(v->getParameterValuePointer(0)), 50.5f);
    EXPECT_NEAR(*static_cast<float*>(v->getParameterValuePointer(8)), 0, 1e-5);
}

// The double-click hits band 1 at x 110 (frequency 50) and y 58 - 12 (gain 6, at 2 px per unit).
// The reset reaches the gain parameter as exactly one write.
TEST_F(EqvGenericTest, DoubleClickResetsTheGainInOneUndoStep)
{
    const std::int32_t gainParameter = view->addParameter(module, "G1", "Gain 1", k_float, -24, 24, 0);
    GS_View_GenericEQ_View* v = generic({0, 0, 221, 117});
    captureLog([&] { v->connectParameterPort(8, &view->record(gainParameter)); });
    drawn(v);
    eqvSet(v, 0, 50);
    eqvSet(v, 8, 6);
    view->writes.clear();
    vec2 p{110, 58 - 12};
    captureLog([&] { v->mouseDoubleClick(&p, 0); });
    ASSERT_FALSE(view->writes.empty());
    EXPECT_EQ(view->writtenValues(gainParameter).size(), 1u);
}

// A mode parameter with maximum 0 and one name adds no mode entries to the menu. In the six-mode
// view, choosing "4 Bandpasses" selects value 3, its place among the value texts.
TEST_F(EqvGenericTest, ContextMenuListsModesByTheirValueTexts)
{
    GS_View_GenericEQ_View* none = generic({0, 0, 221, 117}, 0, {"4 Peaks"});
    (void)none;
    press(150, 100, GS_Modifiers::kControl);
    release(150, 100);
    std::vector<std::string> titles;
    for (const auto& e : viewMan->lastMenu) titles.push_back(e.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Copy", "Paste", "-", "Clear", "-"}));

    fresh();
    GS_View_GenericEQ_View* v = generic({0, 0, 221, 117});
    drawn(v);
    viewMan->chooser = gs::test::HeadlessViewMan::choose("4 Bandpasses");
    const std::string log = press(150, 100, GS_Modifiers::kControl);
    release(150, 100);
    EXPECT_NE(log.find("handled perform menu is called. switching eq mode to 3"), std::string::npos);
    EXPECT_EQ(v->getCurrentMode(), 3);
}

// Of the properties listed, a fresh view's own records hold only MeterLineWidth.
TEST_F(EqvGenericTest, ANewViewWritesOnlyItsMeterLineWidth)
{
    auto* v = place<GS_View_GenericEQ_View>("GenericEQ_View", {0, 0, 221, 117});
    const std::string own = gs::test::ownPropertyRecords(v);
    EXPECT_NE(own.find("name='MeterLineWidth'"), std::string::npos);
    for (const char* other : {"NeutralLineWidth", "HandleSize", "BandOutlineWidth", "HandleInactiveAlpha",
                              "BandOutlineAlpha", "HandleHighlightAlpha", "BandOutlineCompleteEQ"})
        EXPECT_EQ(own.find(other), std::string::npos) << other;
}

// The point count follows the width: 221 gives 101 points and 110.5 gives 50. The left margin
// scales too, so the first x is 10 × width / 221.
TEST_F(EqvGenericTest, CurvePointsFollowTheWidth)
{
    for (const auto& [width, count] : std::vector<std::pair<float, std::size_t>>{{221, 101}, {110.5f, 50}}) {
        fresh();
        GS_View_GenericEQ_View* v = generic({0, 0, width, 117});
        v->setColour(eqvColour(0xffffffff), 2);
        drawn(v);
        ASSERT_EQ(v->getCurvePoints().size(), count) << width;
        EXPECT_FLOAT_EQ(v->getCurvePoints().front().x, 10 * width / 221);
    }
}

// White outlines keep the 0.5 alpha. Mid-grey doubles it to 1, and black also reaches 1. The
// expectation never goes above 1.
TEST_F(EqvGenericTest, OutlineAlphaFollowsBrightnessAndStaysWithinOne)
{
    struct Case {
        std::uint32_t colour;
        float alpha;
    };
    // BandOutlineAlpha 0.5, outline alpha 0x80 (about 0.5).
    for (const Case& c : {Case{0x808080ff, 2 * 1.0f * 0.5f}, Case{0xffffffff, 0.5f}, Case{0x000000ff, 1.0f}}) {
        fresh();
        GS_View_GenericEQ_View* v = generic({0, 0, 221, 117});
        v->setColour(eqvColour(0xffffffff), 2);
        v->setColour(eqvColour(c.colour), 22);  // EQ_Outline1
        eqvSet(v, 8, 6);
        gs::test::RecordingContext context;
        captureLog([&] { v->draw(&context); });
        ASSERT_FALSE(context.plainColours.empty());
        EXPECT_NEAR(context.plainColours.front()[3], std::min(c.alpha, 1.0f), 0.02f) << std::hex << c.colour;
    }
}

// A mode sent before the first drawing is not applied: the current mode stays -1. The first
// drawing then sets mode 0 with its 4 bands, not mode 5.
TEST_F(EqvGenericTest, AModeBeforeTheFirstDrawingWaitsForTheDefaultsLayout)
{
    GS_View_GenericEQ_View* v = generic({0, 0, 221, 117});
    eqvSet(v, GS_View_GenericEQ_View::kModePort, 5);
    EXPECT_EQ(v->getCurrentMode(), -1);
    drawn(v);
    EXPECT_EQ(v->getCurrentMode(), 0);
    EXPECT_EQ(v->getBandCount(), 4);
}

// Band 6's frequency is stored, but the 4-band layout has no handle for it. A press at its x, 10 +
// 2 × 90, therefore grabs nothing.
TEST_F(EqvGenericTest, BandsBeyondTheLayoutStoreValuesButCannotBeGrabbed)
{
    GS_View_GenericEQ_View* v = generic({0, 0, 221, 117});
    drawn(v);
    ASSERT_EQ(v->getBandCount(), 4);
    eqvSet(v, 5, 90);  // band 6 at the right
    EXPECT_FLOAT_EQ(*static_cast<float*>(v->getParameterValuePointer(5)), 90);
    eqvPress(v, 10 + 180, 58);
    EXPECT_EQ(v->getDragHandle(), -1);
}

// Colour slots 4 to 7 make the four handles draw their numbers. The last fill is the gain
// triangle, whose tip sits 10 px inside the right edge at the middle height for gain 0.
TEST_F(EqvGenericTest, HandlesCarryTheirNumbersAndTheGainTriangleSitsInsideTheRightEdge)
{
    GS_View_GenericEQ_View* v = generic({0, 0, 221, 117});
    for (std::int32_t b = 0; b < 4; ++b) v->setColour(eqvColour(0xffffffff), 4 + b);
    gs::test::RecordingContext context;
    captureLog([&] { v->draw(&context); });
    std::vector<std::string> numbers;
    for (const auto& t : context.texts) numbers.push_back(t.text);
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4"}));
    ASSERT_FALSE(context.fills.empty());
    const auto& triangle = context.fills.back().points;
    ASSERT_GE(triangle.size(), 3u);
    EXPECT_FLOAT_EQ(triangle[0].x, 221 - 10) << "the tip";
    EXPECT_FLOAT_EQ(triangle[0].y, 58) << "centred on the gain's height";
}

// Only band 2 (gain 6 on port 9) leaves the baseline, so exactly one outline path is drawn besides
// the value curve. Normally that outline is shorter than 101 points. With BandOutlineCompleteEQ
// set and band 1 held in a drag, the first path spans all 101.
TEST_F(EqvGenericTest, OnlyBandsThatLeaveTheBaselineAreOutlined)
{
    struct Case {
        bool complete;
        std::size_t outlined;  // paths besides the value curve
        std::size_t draggedLength;
    };
    for (const Case& c : {Case{false, 1, 0}, Case{true, 1, 101}}) {
        fresh();
        GS_View_GenericEQ_View* v = generic({0, 0, 221, 117});
        v->setColour(eqvColour(0xffffffff), 2);
        for (std::int32_t b = 0; b < 4; ++b) v->setColour(eqvColour(0x202020ff), 22 + b);
        if (c.complete) v->setProperty("BandOutlineCompleteEQ", 0, "YES");
        drawn(v);
        eqvSet(v, 0, 50);
        eqvSet(v, 9, 6);  // only band 2 leaves the baseline
        eqvSet(v, 1, 50);
        eqvSet(v, 8, 0);
        if (c.complete) {
            eqvPress(v, 110, 58 - 12);
            ASSERT_EQ(v->getDragHandle(), 1);
        }
        gs::test::RecordingContext context;
        captureLog([&] { v->draw(&context); });
        ASSERT_EQ(context.paths.size(), c.outlined + 1);
        if (c.complete) EXPECT_EQ(context.paths[0].points.size(), c.draggedLength);
        else EXPECT_LT(context.paths[0].points.size(), 101u);
    }
}

// In edit mode the handles are drawn as circles. A HandleSize changed after the first drawing
// shows up at the next drawing as radius 8, half of 16.
TEST_F(EqvGenericTest, InEditModeAChangedHandleSizeShowsAtTheNextDrawing)
{
    GS_View_GenericEQ_View* v = generic({0, 0, 221, 117});
    drawn(v);
    v->setProperty("HandleSize", 0, "16");
    v->setEditMode(true);
    gs::test::RecordingContext context;
    captureLog([&] { v->draw(&context); });
    ASSERT_FALSE(context.circles.empty());
    EXPECT_FLOAT_EQ(context.circles[0][2], 8) << "radius half the new size";
}

// --- spline EQ -----------------------------------------------------------------------------------

class EqvSplineTest : public EqvFixture {
protected:
    // The view is drawn once at placement so its plot size and handles exist before any test
    // queries them.
    GS_View_SplineEQ* spline(GS_Rect rect = {0, 0, 221, 117})
    {
        auto* v = place<GS_View_SplineEQ>("SplineEQ_View", rect);
        drawOnce(v);
        return v;
    }
    static void drawOnce(GS_View_SplineEQ* v)
    {
        gs::test::RecordingContext context;
        captureLog([&] { v->draw(&context); });
    }
    static std::vector<vec2> curveOf(GS_View_SplineEQ* v, SplineEQBand band)
    {
        std::vector<vec2> points;
        vec2 handle;
        v->computeBandCurve(points, handle, band);
        return points;
    }
};

// The plot is 16 px smaller than the control each way (205 × 101), with an 8 px margin on each
// side. Frequencies map logarithmically, and values under 20 are held at x 0. Gain maps as y =
// 50.5 - g × 50.5 / 12, so 6 gives 25.25 and ±12 reach the plot's edges.
TEST_F(EqvSplineTest, MappingsOverTheDefaultPlot)
{
    GS_View_SplineEQ* v = spline();
    EXPECT_FLOAT_EQ(v->getPlotWidth(), 205);
    EXPECT_FLOAT_EQ(v->getPlotHeight(), 101);
    EXPECT_NEAR(v->frequencyToX(20), 0, 1e-5);
    EXPECT_NEAR(v->frequencyToX(1000), 116.33908f, 1e-3);
    EXPECT_NEAR(v->frequencyToX(20000), 205, 1e-3);
    EXPECT_NEAR(v->frequencyToX(10), 0, 1e-5);
    EXPECT_NEAR(v->xToFrequency(0), 19.8697f, 1e-3);
    EXPECT_NEAR(v->xToFrequency(205), 19866.28f, 0.05);
    EXPECT_FLOAT_EQ(v->gainToY(0), 50.5f);
    EXPECT_FLOAT_EQ(v->gainToY(6), 25.25f);
    EXPECT_FLOAT_EQ(v->gainToY(12), 0);
    EXPECT_FLOAT_EQ(v->gainToY(-12), 101);
}

// The handle includes the 8 px margin: x = 116.339 + 8 = 124.339 and y = 25.25 + 8 = 33.25. The
// curve points are in plot coordinates without that margin. Types 0, 2 and 4 at gain 0 give
// exactly 50.5 at every point.
TEST_F(EqvSplineTest, BandCurvesSampleEveryColumn)
{
    GS_View_SplineEQ* v = spline();
    std::vector<vec2> handleless;
    vec2 handle;
    v->computeBandCurve(handleless, handle, {0, 1000, 0, 6, 1, 0, 1});
    EXPECT_NEAR(handle.x, 124.339f, 1e-3);
    EXPECT_NEAR(handle.y, 33.25f, 1e-3);
    ASSERT_EQ(handleless.size(), 207u) << "first knot, columns 0 .. 204, last knot";
    const std::pair<std::size_t, float> bell[] = {{1, 50.489f},   {51, 50.185f},  {101, 39.627f},
                                                  {126, 32.073f}, {151, 47.554f}, {206, 50.491f}};
    for (const auto& [i, y] : bell) EXPECT_NEAR(handleless[i].y, y, 2e-3) << "x " << handleless[i].x;

    const std::vector<vec2> shelf = curveOf(v, {2, 100, 0, 6, 1, 0, 0});
    EXPECT_NEAR(shelf[1].y, 29.960f, 2e-3);
    EXPECT_NEAR(shelf[101].y, 46.580f, 2e-3);
    EXPECT_NEAR(shelf.back().y, 50.499f, 2e-3);

    for (std::int32_t type : {0, 2, 4})
        for (const vec2& p : curveOf(v, {type, 700, 0, 0, 3, 0, 0})) EXPECT_EQ(p.y, 50.5f) << "flat at 0 dB";
}

// Each case breaks one setting on a fresh view. Every point of every band curve and of the summed
// curve must still be finite.
TEST_F(EqvSplineTest, DegenerateSettingsDrawOnlyFiniteCurves)
{
    struct Case {
        const char* why;
        GS_Rect rect;
        std::int32_t port;
        float value;
    };
    const Case cases[] = {
        {"a frequency past tan's pole", {0, 0, 221, 117}, 1, 110},
        {"a negative Q percentage", {0, 0, 221, 117}, 17, -5},
        {"a control too small for its margins", {0, 0, 12, 12}, 9, 6},
        {"a band on a grid column (two equal knots)", {0, 0, 208, 117}, 9, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        GS_View_SplineEQ* v = spline(c.rect);
        eqvSet(v, c.port, c.value);
        drawOnce(v);
        for (const auto& curve : v->getBandCurves())
            for (const vec2& p : curve) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        for (const vec2& p : v->sumBandCurves()) ASSERT_TRUE(std::isfinite(p.y));
    }
}

// Column i of the 205-point mixed curve pairs with point i + 1 of a band curve, which skips the
// first knot. The mixed curve's distance from 50.5 equals the sum of the bands' distances.
TEST_F(EqvSplineTest, MixedCurveIsTheSumOfTheBandsDeviations)
{
    GS_View_SplineEQ* v = spline();
    for (const vec2& p : v->sumBandCurves()) EXPECT_FLOAT_EQ(p.y, 50.5f);
    eqvSet(v, 8, 6);  // the low shelf
    eqvSet(v, 9, 6);  // the first bell
    drawOnce(v);
    const auto& curves = v->getBandCurves();
    const std::vector<vec2>& mixed = v->sumBandCurves();
    ASSERT_EQ(mixed.size(), 205u);
    for (std::size_t i = 0; i < mixed.size(); i += 17) {
        const float deviation = (50.5f - curves[0][i + 1].y) + (50.5f - curves[1][i + 1].y);
        EXPECT_NEAR(50.5f - mixed[i].y, deviation, 1e-3) << i;
    }
}

// The snapshot morph is drawn only behind "DrawSnapshotMorph", which is off: the mixed curve is
// then the plain sum at any morph value. Turned on, it becomes H/2 - ((H/2 - m) t + (H/2 - y)),
// m the summed snapshot bands, y the plain sum, t = 2 frac(morph) - 1: the snapshot half taken
// away at 0.25, half added at 0.75.
TEST_F(EqvSplineTest, SnapshotMorphIsDrawnOnlyWhereAScriptTurnsItOn)
{
    GS_View_SplineEQ* v = spline();
    eqvSet(v, 9, 6);
    const SplineEQBand snapshot[] = {
        {2, 100, 0, 16, 1, 0, 0},
        {0, 500, 0, -12, 10, 0, 1},
        {0, 2000, 0, 12, 10, 0, 2},
        {4, 10000, 0, -16, 1, 0, 3},
    };
    // m starts at the flat 50.5 and takes each snapshot band's deviation, read at point i + 1,
    // just as the mixed curve sums live bands.
    std::vector<float> m(205, 50.5f);
    for (const SplineEQBand& band : snapshot) {
        const std::vector<vec2> curve = curveOf(v, band);
        for (std::size_t i = 0; i < m.size(); ++i) m[i] -= 50.5f - curve[i + 1].y;
    }
    const auto morphed = [&](float morph) {
        captureLog([&] { eqvSet(v, GS_View_SplineEQ::kMorphPort, morph); });
        drawOnce(v);
        return v->getMixedCurve();
    };
    const std::vector<vec2> plain = morphed(0.75f);
    ASSERT_EQ(plain.size(), m.size());
    EXPECT_EQ(plain, v->sumBandCurves()) << "off: the plain sum";
    ASSERT_GT(std::fabs(m[30] - 50.5f), 5) << "a snapshot that shows";

    v->setProperty("DrawSnapshotMorph", 0, "YES");
    // For example, t = 2 × 0.25 - 1 = -0.5 at morph 0.25, and 2 × 0.75 - 1 = 0.5 at morph 0.75.
    for (const auto& [morph, t] : std::vector<std::pair<float, float>>{{0.25f, -0.5f}, {0.75f, 0.5f}}) {
        const std::vector<vec2> mixed = morphed(morph);
        ASSERT_EQ(mixed.size(), plain.size()) << morph;
        for (std::size_t i = 0; i < mixed.size(); i += 17)
            EXPECT_NEAR(mixed[i].y, 50.5f - ((50.5f - m[i]) * t + (50.5f - plain[i].y)), 1e-3) << morph << " x " << i;
    }
}

// Left of the plot and below it both give the lowest pitch, -17.7979. Right of it gives the
// highest, 101.7864. Gain is held within ±12.
TEST_F(EqvSplineTest, DraggingMapsThePlotEdgesOntoTheAxisEnds)
{
    struct Case {
        const char* why;
        vec2 to;
        float pitch, gain;
    };
    const Case cases[] = {
        {"left edge, middle", {-20, 58.5f}, -17.7979f, 0},
        {"right edge, above", {300, -40}, 101.7864f, 12},
        {"beyond the bottom", {8, 200}, -17.7979f, -12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        GS_View_SplineEQ* v = spline();
        const vec2 h = v->getHandles()[1];
        eqvPress(v, h.x, h.y);
        dragOn(v, c.to.x, c.to.y);
        releaseOn(v, c.to.x, c.to.y);
        EXPECT_NEAR(v->getBand(1).pitch, c.pitch, 2e-3);
        EXPECT_NEAR(v->getBand(1).gain, c.gain, 1e-4);
    }
}

// Each wheel step adds one percent, so 3 steps take 50 to 53, and 99 stops at 100. Either way the
// change reaches "Q Band 2" as exactly one write.
TEST_F(EqvSplineTest, WheelStepsQByOnePercentUpTo100)
{
    for (const auto& [start, expected] : std::vector<std::pair<float, float>>{{50, 53.00001f}, {99, 100}}) {
        fresh();
        const std::int32_t qp = view->addParameter(module, "Q2", "Q Band 2", k_float, 0, 100, 50);
        GS_View_SplineEQ* v = spline();
        captureLog([&] { v->connectParameterPort(17, &view->record(qp)); });
        eqvSet(v, 17, start);
        drawOnce(v);
        vec2 h = v->getHandles()[1];
        v->mouseOver(&h);
        view->writes.clear();
        captureLog([&] { v->mouseWheel(3, 0); });
        EXPECT_NEAR(v->getBand(1).qPercent, expected, 1e-4);
        EXPECT_EQ(view->writtenValues(qp).size(), 1u) << "sent to \"Q Band 2\"";
    }
}

// A value that arrives while the pointer rests on a handle is dropped, not held back. The same
// value sent after mouseExit applies. Port 5 names a sixth band the view does not have, so no
// band's pitch becomes 80.
TEST_F(EqvSplineTest, ValuesWaitWhileThePointerRestsOnAHandle)
{
    GS_View_SplineEQ* v = spline();
    vec2 h = v->getHandles()[0];
    v->mouseOver(&h);
    eqvSet(v, 9, 6);
    EXPECT_EQ(v->getBand(1).gain, 0) << "dropped while hovering";
    v->mouseExit();
    eqvSet(v, 9, 6);
    EXPECT_EQ(v->getBand(1).gain, 6);
    eqvSet(v, 5, 80);  // "Freq Band 6": no such band
    for (std::int32_t b = 0; b < GS_View_SplineEQ::kBandCount; ++b) EXPECT_NE(v->getBand(b).pitch, 80);
}

// Bands 1 and 2 share frequency 40 and gain 5, so their handles sit on the same spot, and one
// double-click resets both gains.
TEST_F(EqvSplineTest, DoubleClickResetsEveryHandleUnderThePointer)
{
    GS_View_SplineEQ* v = spline();
    for (std::int32_t port : {1, 2}) eqvSet(v, port, 40);
    for (std::int32_t port : {9, 10}) eqvSet(v, port, 5);
    drawOnce(v);
    vec2 h = v->getHandles()[1];
    captureLog([&] { v->mouseDoubleClick(&h, 0); });
    EXPECT_EQ(v->getBand(1).gain, 0);
    EXPECT_EQ(v->getBand(2).gain, 0);
}

// Global gain 6 gives an offset of -25.25, the same 25.25 that gainToY(6) takes from 50.5. The
// zero line moves from 8 + 50.5 to 33.25.
TEST_F(EqvSplineTest, GlobalGainLiftsEverythingByAQuarterHeight)
{
    GS_View_SplineEQ* v = spline();
    const vec2 before = v->getHandles()[2];
    eqvSet(v, 24, 6);
    EXPECT_FLOAT_EQ(v->getGlobalOffset(), -25.25f);
    gs::test::RecordingContext context;
    v->draw(&context);
    EXPECT_FLOAT_EQ(v->getHandles()[2].y, before.y - 25.25f);
    ASSERT_FALSE(context.lines.empty());
    EXPECT_FLOAT_EQ(context.lines.back().from.y, 8 + 50.5f - 25.25f) << "the zero line";
}

// Band 1's label sits 20 px to the right of its handle. Band 3's 10000 Hz label sits 20 px to the
// left. The buffered context from makeContext is drawn as well, but its texts are not checked.
TEST_F(EqvSplineTest, OnlyTheHoveredBandIsLabelledAndOnlyByANativeContext)
{
    GS_View_SplineEQ* v = spline();
    for (const auto& [band, towardsLeft] : std::vector<std::pair<std::size_t, bool>>{{1, false}, {3, true}}) {
        vec2 h = v->getHandles()[band];
        v->mouseOver(&h);
        gs::test::RecordingContext native;
        v->draw(&native);
        ASSERT_EQ(native.texts.size(), 1u);
        EXPECT_EQ(native.texts[0].text, band == 1 ? "500 Hz" : "10000 Hz");
        EXPECT_FLOAT_EQ(native.texts[0].rect.x, towardsLeft ? h.x - 20 : h.x + 20);
        auto buffered = gs::test::makeContext(221, 117);
        v->draw(buffered.get());
    }
}

// Two wheel steps leave one undo group open for the whole run. Setting the morph port then only
// logs its value.
TEST_F(EqvSplineTest, AWheelRunIsOneUndoStepAndMorphIsOnlyLogged)
{
    const std::int32_t qp = view->addParameter(module, "Q1", "Q Band 1", k_float, 0, 100, 50);
    GS_View_SplineEQ* v = spline();
    captureLog([&] { v->connectParameterPort(16, &view->record(qp)); });
    vec2 h = v->getHandles()[0];
    v->mouseOver(&h);
    const bool before = viewMan->isWheelUndoGroup();
    EXPECT_FALSE(before);
    captureLog([&] {
        v->mouseWheel(1, 0);
        v->mouseWheel(1, 0);
    });
    EXPECT_TRUE(viewMan->isWheelUndoGroup()) << "the run collects in one open change";
    v->mouseExit();
    float morph = 0.5f;
    const std::string log = captureLog([&] { v->setParameterValue(GS_View_SplineEQ::kMorphPort, &morph); });
    EXPECT_NE(log.find("MORPH: 0.50"), std::string::npos);
}

// The first drawing settles each view's sizes and buffers. allocateOnce shows the counter sees
// allocations, so the 0 for the second drawing of all three views is a real count.
TEST_F(EqvSplineTest, DrawingAllocatesNothingOnceTheSizeHasSettled)
{
    GS_View_SplineEQ* spl = spline();
    auto* gen = place<GS_View_GenericEQ_View>("GenericEQ_View", {0, 130, 221, 117});
    auto* four = place<GS_View_EQView>("EQView", {230, 0, 221, 117});
    for (GS_ViewControl* c : {static_cast<GS_ViewControl*>(gen), static_cast<GS_ViewControl*>(four)})
        c->setColour(eqvColour(0xffffffff), 2);
    auto context = gs::test::makeContext(460, 260);
    captureLog([&] {
        spl->draw(context.get());
        gen->draw(context.get());
        four->draw(context.get());
    });
    EXPECT_GT(gs::test::allocationsDuring(gs::test::allocateOnce), 0) << "the counter counts";
    const long allocations = gs::test::allocationsDuring([&] {
        spl->draw(context.get());
        gen->draw(context.get());
        four->draw(context.get());
    });
    EXPECT_EQ(allocations, 0);
}

}  // namespace
