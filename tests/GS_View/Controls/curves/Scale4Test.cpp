// The four-point scale editor on the default 132 × 68 control (plot area 5, 5, 122, 58): the
// default curve and its drawing, grabbing points, dragging them in order and to the limits,
// a click that changes nothing for every input and output, the info texts with note names,
// the "secondary" switch in the edit menu and the GUI Script, and the refusal of a record
// larger than the control holds.
#include "GS_View/Controls/curves/GS_View_Scale4.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using gs::test::captureLog;
using Scale = GS_View_Scale4;

// A curve's word from its four points, point 0 the most significant byte.
std::uint32_t scaleWord(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    return a << 24 | b << 16 | c << 8 | d;
}

class Scale4Test : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    void declare(float bytes = 16)
    {
        scale = view->addParameter(module, "Scl", "Key Scaling", k_scaleCurves, 0, bytes, 0);
        ScaleCurves defaults;
        view->setBytes(scale, &defaults, sizeof defaults);
    }
    Scale* editor(GS_Rect rect = {0, 0, 132, 68})
    {
        if (scale < 0) declare();
        Scale* c = place<Scale>("Scale4", rect, scale);
        view->writes.clear();
        return c;
    }
    // A fresh editor of the key curve, or of the velocity curve by its GUI Script switch.
    Scale* freshEditor(bool velocity)
    {
        fresh();
        scale = -1;
        Scale* c = editor();
        if (c != nullptr && velocity) captureLog([&] { c->setProperty("scaleVal", 0, "YES"); });
        return c;
    }
    // The engine hands over `curves`.
    void arrive(Scale* c, const ScaleCurves& curves)
    {
        view->setBytes(scale, &curves, sizeof curves);
        captureLog([&] { c->setParameterValue(Scale::kScalePort, view->getParameterValuePointer(scale)); });
    }
    ScaleCurves sentLast() const
    {
        ScaleCurves out{};
        if (!view->writes.empty()) std::memcpy(&out, view->writes.back().second.data(), sizeof out);
        return out;
    }
    std::int32_t scale = -1;
};

bool sameCurves(const ScaleCurves& a, const ScaleCurves& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The default key curve: keys 48, 64, 80, 96 over 20 .. 110, all at output 127 along the top,
// with the fill below the line.
TEST_F(Scale4Test, TheDefaultCurveIsAFlatLineAlongTheTop)
{
    Scale* c = editor();
    ASSERT_NE(c, nullptr);
    const float xs[] = {42.956f, 64.644f, 86.333f, 108.022f};
    for (std::int32_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(c->pointPosition(k).x, xs[k], 1e-3f) << k;
        EXPECT_FLOAT_EQ(c->pointPosition(k).y, 5) << k;
    }
    auto* fill = new GS_Colour(viewMan.get(), "ScaleTest Fill", 0x00FF00FFu);
    viewMan->addColour(fill);
    c->setColourForSlotName(fill, "Fill");
    gs::test::RecordingContext context;
    context.setSize(200, 100);
    c->draw(&context);
    ASSERT_FALSE(context.fills.empty());
    const std::vector<vec2>& p = context.fills[0].points;
    ASSERT_EQ(p.size(), 8u);
    EXPECT_FLOAT_EQ(p[0].x, 5);
    EXPECT_FLOAT_EQ(p[0].y, 5);
    EXPECT_FLOAT_EQ(p[5].x, 127);
    EXPECT_FLOAT_EQ(p[6].y, 63);
    EXPECT_FLOAT_EQ(p[7].x, 5);
    EXPECT_FLOAT_EQ(p[7].y, 63);
}

// A press within 7 pixels grabs the nearest point (the lower number on a tie); one further
// away grabs nothing and starts no gesture.
TEST_F(Scale4Test, APressGrabsThePointWithinSevenPixels)
{
    Scale* c = editor();
    ASSERT_NE(c, nullptr);
    const vec2 p1 = c->pointPosition(1);
    const struct {
        const char* why;
        float dx, dy;
        bool grabs;
        std::int32_t point;
    } cases[] = {
        {"on the point", 0, 0, true, 1},
        {"7 pixels below", 0, 7, true, 1},
        {"7 pixels left", -7, 0, true, 1},
        {"8 pixels below", 0, 8, false, -1},
        {"5 and 5 pixels away (50 squared)", 5, 5, false, -1},
    };
    for (const auto& t : cases) {
        vec2 at{p1.x + t.dx, p1.y + t.dy};
        bool grabbed = false;
        captureLog([&] { grabbed = c->mouseDown(&at, 0); });
        EXPECT_EQ(grabbed, t.grabs) << t.why;
        EXPECT_EQ(c->getDragPoint(), t.point) << t.why;
    }

    ScaleCurves stacked;
    stacked.keyInputs = scaleWord(60, 60, 60, 60);
    arrive(c, stacked);
    vec2 at = c->pointPosition(2);
    captureLog([&] { c->mouseDown(&at, 0); });
    EXPECT_EQ(c->getDragPoint(), 0) << "points at one place: the lower number";
}

// Dragging point 1 past key 80 exchanges it with point 2, which the drag then holds; the info
// display follows the dragged point.
TEST_F(Scale4Test, DraggingPastANeighbourExchangesThePoints)
{
    Scale* c = editor();
    ASSERT_NE(c, nullptr);
    const vec2 p1 = c->pointPosition(1);
    press(p1.x, p1.y);
    dragTo(89, p1.y);
    EXPECT_EQ(c->getDragPoint(), 2);
    EXPECT_EQ(c->getScale().keyInputs, scaleWord(48, 80, 82, 96));
    EXPECT_EQ(c->getScale().keyOutputs, scaleWord(127, 127, 127, 127));
    GS_displayInfo* info = viewMan->getDisplayInfo(0);
    EXPECT_STREQ(info->name, "Key Scale");
    EXPECT_STREQ(info->text, "A#3 -> 127");
    release(89, p1.y);
    EXPECT_TRUE(sameCurves(sentLast(), c->getScale()));

    dragTo(20, p1.y);  // no gesture after the release
    EXPECT_EQ(c->getScale().keyInputs, scaleWord(48, 80, 82, 96));
}

// The drag's limits: keys 21 .. 109, velocities 0 .. 127, outputs 0 .. 127.
TEST_F(Scale4Test, DragsStopAtTheLimitsOfEachCurve)
{
    const struct {
        const char* why;
        bool velocity;
        float toX, toY;
        std::int32_t input, output;
    } cases[] = {
        {"keys at the far left", false, -400, 5, 21, 127},
        {"keys at the far right", false, 900, 5, 109, 127},
        {"velocities at the far left", true, -400, 5, 0, 127},
        {"velocities at the far right", true, 900, 5, 127, 127},
        {"the bottom edge", false, 64.644f, 63, 64, 0},
        {"below the bottom", false, 64.644f, 400, 64, 0},
    };
    for (const auto& t : cases) {
        Scale* c = freshEditor(t.velocity);
        ASSERT_NE(c, nullptr);
        const vec2 p1 = c->pointPosition(1);
        pressOn(c, p1.x, p1.y);
        dragOn(c, t.toX, t.toY);
        const std::int32_t k = c->getDragPoint();
        EXPECT_EQ(c->inputOf(k), t.input) << t.why;
        EXPECT_EQ(c->outputOf(k), t.output) << t.why;
    }
}

// A click without movement changes nothing, whatever the point's input and output: the drag
// inverts the display's mapping.
TEST_F(Scale4Test, AClickChangesNoInputOrOutput)
{
    Scale* c = editor();
    ASSERT_NE(c, nullptr);
    auto clickPoint0 = [&](std::uint32_t inputs, std::uint32_t outputs, bool velocity) {
        ScaleCurves curves;
        (velocity ? curves.velocityInputs : curves.keyInputs) = inputs;
        (velocity ? curves.velocityOutputs : curves.keyOutputs) = outputs;
        arrive(c, curves);
        const vec2 p = c->pointPosition(0);
        click(p.x, p.y);
        return sameCurves(c->getScale(), curves) && sameCurves(sentLast(), curves);
    };
    for (std::uint32_t key = 21; key <= 109; ++key)
        EXPECT_TRUE(clickPoint0(scaleWord(key, 110, 110, 110), scaleWord(64, 64, 64, 64), false)) << "key " << key;
    for (std::uint32_t out = 0; out <= 127; ++out)
        EXPECT_TRUE(clickPoint0(scaleWord(60, 110, 110, 110), scaleWord(out, 64, 64, 64), false)) << "output " << out;
    captureLog([&] { c->setProperty("scaleVal", 0, "YES"); });
    for (std::uint32_t velocity = 0; velocity <= 127; ++velocity)
        EXPECT_TRUE(clickPoint0(scaleWord(velocity, 127, 127, 127), scaleWord(64, 64, 64, 64), true))
            << "velocity " << velocity;
}

// The info texts: note names with key 60 as C2 for keys, plain numbers for velocities, shown
// on hover.
TEST_F(Scale4Test, HoverShowsTheInfoTextOfThePoint)
{
    const struct {
        bool velocity;
        std::uint32_t input, output;
        const char* name;
        const char* text;
    } cases[] = {
        {false, 61, 100, "Key Scale", "C#2 -> 100"},
        {false, 60, 0, "Key Scale", "C2 -> 0"},
        {false, 21, 127, "Key Scale", "A-2 -> 127"},
        {false, 107, 5, "Key Scale", "B5 -> 5"},
        {true, 64, 100, "Velocity Scale", "Vel64 -> 100"},
    };
    for (const auto& t : cases) {
        Scale* c = freshEditor(t.velocity);
        ASSERT_NE(c, nullptr);
        ScaleCurves curves;
        (t.velocity ? curves.velocityInputs : curves.keyInputs) = scaleWord(t.input, 110, 110, 110);
        (t.velocity ? curves.velocityOutputs : curves.keyOutputs) = scaleWord(t.output, 0, 0, 0);
        arrive(c, curves);
        vec2 p = c->pointPosition(0);
        EXPECT_TRUE(c->mouseEnter(&p));
        EXPECT_EQ(c->getHoverPoint(), 0);
        GS_displayInfo* info = viewMan->getDisplayInfo(0);
        EXPECT_STREQ(info->name, t.name) << t.text;
        EXPECT_STREQ(info->text, t.text);
        c->mouseExit();
        EXPECT_EQ(c->getHoverPoint(), -1);
    }
}

// "scaleVal" "YES" selects the velocity curve and is written back; "NO" keeps the key curve
// and writes nothing; the edit menu's "secondary" switches between them.
TEST_F(Scale4Test, TheSecondarySwitchSelectsTheVelocityCurve)
{
    Scale* c = editor();
    ASSERT_NE(c, nullptr);
    captureLog([&] { c->setProperty("scaleVal", 0, "NO"); });
    EXPECT_FALSE(c->isVelocityMode());
    EXPECT_EQ(gs::test::written(c).find("scaleVal"), std::string::npos);
    captureLog([&] { c->setProperty("scaleVal", 0, "YES"); });
    EXPECT_TRUE(c->isVelocityMode());
    const std::string expected = std::string("\nPROPERTY control='") + c->getName() + "' name='scaleVal' id='0' value='YES'";
    EXPECT_NE(gs::test::written(c).find(expected), std::string::npos) << gs::test::written(c);

    viewMan->chooser = gs::test::HeadlessViewMan::choose("secondary");
    vec2 at = centreOf(c);
    captureLog([&] { c->buildEditMenu(&at, true); });
    EXPECT_FALSE(c->isVelocityMode());
    const std::int32_t item = viewMan->findMenuEntry("secondary");
    ASSERT_NE(item, 0);
    EXPECT_NE(viewMan->lastMenu[static_cast<std::size_t>(item - 1)].flags & GS_Menu::kCheckedFlag, 0u)
        << "checked while it was on";
    captureLog([&] { c->buildEditMenu(&at, true); });
    EXPECT_TRUE(c->isVelocityMode());
}

// A record larger than 16 bytes is refused with one line; a smaller one fills the first bytes.
TEST_F(Scale4Test, ARecordLargerThanTheControlsIsRefused)
{
    declare(20);
    // Parameters are declared before the editor starts, which sizes its connections by them.
    const std::int32_t small = view->addParameter(module, "Half", "Half Scale", k_scaleCurves, 0, 8, 0);
    const std::uint32_t words[2] = {scaleWord(30, 40, 50, 60), scaleWord(1, 2, 3, 4)};
    view->setBytes(small, words, sizeof words);
    Scale* refused = place<Scale>("Scale4", GS_Rect{0, 0, 132, 68});
    const std::string log = captureLog([&] { refused->connectParameterPort(Scale::kScalePort, &view->record(scale)); });
    EXPECT_NE(log.find("Scale4::connectParameterPort Scale: parameter Key Scaling is 20 bytes, record holds 16"),
              std::string::npos)
        << log;
    EXPECT_EQ(refused->getParamInfo(Scale::kScalePort), nullptr);

    Scale* half = place<Scale>("Scale4", GS_Rect{0, 100, 132, 68});
    captureLog([&] { half->connectParameterPort(Scale::kScalePort, &view->record(small)); });
    EXPECT_EQ(half->getScale().keyInputs, words[0]);
    EXPECT_EQ(half->getScale().keyOutputs, words[1]);
    EXPECT_EQ(half->getScale().velocityInputs, ScaleCurves{}.velocityInputs);
}

// Presses before the first drawing use the plot area of the bounds, also after they change;
// the wheel does nothing.
TEST_F(Scale4Test, PressesBeforeDrawingUseTheBounds)
{
    Scale* c = editor(GS_Rect{20, 30, 132, 68});
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->getPlotRect().x, 25);
    captureLog([&] { c->changeBounds(false, 0, 0, 100, 0); });
    EXPECT_FLOAT_EQ(c->getPlotRect().width, 222);
    const vec2 p = c->pointPosition(3);
    pressOn(c, p.x, p.y);
    releaseOn(c, p.x, p.y);
    EXPECT_EQ(c->getScale().keyInputs, ScaleCurves{}.keyInputs);
    const ScaleCurves before = c->getScale();
    c->mouseWheel(4, 0);
    EXPECT_TRUE(sameCurves(c->getScale(), before));
}

// Drawing allocates nothing.
TEST_F(Scale4Test, DrawingAllocatesNothing)
{
    EXPECT_GT(gs::test::allocationsDuring(gs::test::allocateOnce), 0);
    Scale* c = editor();
    ASSERT_NE(c, nullptr);
    gs::test::SoftwareContext context;
    context.setSize(200, 100);
    c->draw(&context);
    EXPECT_EQ(gs::test::allocationsDuring([&] { c->draw(&context); }), 0);
}

}  // namespace
