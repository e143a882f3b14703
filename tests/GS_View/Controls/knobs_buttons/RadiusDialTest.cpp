// The radius dial: where the ball and the meter graphic are placed for an angle and a radius,
// ball drags (both parameters, the rim), knob-style turns (the drag step per range, wrapping at
// the ends), dials without a turn or a radius to scale by, the meters polled on the timer, the
// context menu and the registry row.
#include "GS_View/Controls/knobs_buttons/GS_View_RadiusDial.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::expectRect;
using gs::test::kNaN;
using gs::test::RecordingGraphic;
using gs::test::written;

constexpr GS_Rect kDial{40, 30, 64, 64};

class RadiusDialTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // "Angle" (angleLo .. angleHi) and "Radius" (0 .. radiusHi) at the given values, two meters,
    // then the dial with a 16 × 16 ball (unless `withBall` is false) and all four connected.
    GS_View_RadiusDial* dial(float angleLo = 0, float angleHi = 100, float radiusHi = 100, float a = 50,
                             float r = 50, bool withBall = true)
    {
        angleParameter = view->addParameter(module, "Angle", "Angle", k_float, angleLo, angleHi, a);
        radiusParameter = view->addParameter(module, "Radius", "Radius", k_float, 0, radiusHi, r);
        angleMeter = view->addParameter(module, "AM", "AM", k_meter, 0, 100, 0);
        radiusMeter = view->addParameter(module, "RM", "RM", k_meter, 0, 100, 0);
        auto* d = place<GS_View_RadiusDial>("RadiusDial", kDial, angleParameter);
        if (d == nullptr) return nullptr;
        captureLog([&] {
            d->connectParameterPort(1, &view->record(radiusParameter));
            d->connectParameterPort(2, &view->record(angleMeter));
            d->connectParameterPort(3, &view->record(radiusMeter));
            d->setParameterValue(0, &a);
            d->setParameterValue(1, &r);
        });
        if (withBall) {
            ball = graphic(16, 16);
            d->setGraphic(ball, 1);
        }
        view->writes.clear();
        return d;
    }
    // The last value written to parameter `p`, or NaN.
    float lastWritten(std::int32_t p) const
    {
        const std::vector<float> values = view->writtenValues(p);
        return values.empty() ? kNaN : values.back();
    }

    std::int32_t angleParameter = -1, radiusParameter = -1, angleMeter = -1, radiusMeter = -1;
    RecordingGraphic* ball = nullptr;
};

// --- placement ------------------------------------------------------------------------------------

// The ball's rectangle: the room (w - ball) / 2 scaled by radius / radiusMax, in the direction
// of the angle, 0 being 45 degrees before the top and a turn being angleMax.
TEST_F(RadiusDialTest, TheBallIsPlacedInPolarCoordinates)
{
    const struct {
        const char* why;
        float angleHi, radiusHi;
        float a, r;
        float x, y;  // relative to the dial
    } cases[] = {
        {"12.5 at the rim: top centre", 100, 100, 12.5f, 100, 24, 0},
        {"37.5 at the rim: right", 100, 100, 37.5f, 100, 48, 24},
        {"62.5: bottom", 100, 100, 62.5f, 100, 24, 48},
        {"87.5: left", 100, 100, 87.5f, 100, 0, 24},
        {"half the radius halves the distance", 100, 100, 37.5f, 50, 36, 24},
        {"radius 0 is the middle whatever the angle", 100, 100, 71, 0, 24, 24},
        {"another turn: 45 of 360 is the top", 360, 100, 45, 100, 24, 0},
        {"an angle maximum of 0 places the angle as 0", 0, 100, 12.5f, 100, 24 - 24 * std::sqrt(0.5f),
         24 - 24 * std::sqrt(0.5f)},
        {"a radius maximum of 0 is the middle", 100, 0, 12.5f, 100, 24, 24},
        {"a negative radius maximum too", 100, -5, 12.5f, 100, 24, 24},
        {"an angle that is no number is placed as the middle", 100, 100, kNaN, 100, 24, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        GS_View_RadiusDial* d = dial(0, c.angleHi, c.radiusHi, c.a, c.r);
        ASSERT_NE(d, nullptr);
        gs::test::SoftwareContext context;
        context.setSize(200, 200);
        d->draw(&context);
        ASSERT_EQ(ball->drawn.size(), 1u);
        expectRect(ball->drawn[0].first, {kDial.x + c.x, kDial.y + c.y, 16, 16});
        EXPECT_FLOAT_EQ(ball->drawn[0].second, 1);
    }
}

// The background fills the bounds; the meter graphic follows the meters, at the middle before
// their first poll.
TEST_F(RadiusDialTest, BackgroundAndMeterGraphic)
{
    GS_View_RadiusDial* d = dial();
    ASSERT_NE(d, nullptr);
    RecordingGraphic* background = graphic(64, 64);
    RecordingGraphic* meter = graphic(8, 8);
    d->setGraphic(background, 0);
    d->setGraphic(meter, 2);
    gs::test::SoftwareContext context;
    context.setSize(200, 200);
    d->draw(&context);
    EXPECT_FLOAT_EQ(d->getAngleMeter(), 0);
    EXPECT_FLOAT_EQ(d->getRadiusMeter(), 0);
    view->setValue(angleMeter, 37.5f);
    view->setValue(radiusMeter, 100);
    d->timer();
    d->draw(&context);
    ASSERT_EQ(background->drawn.size(), 2u);
    expectRect(background->drawn[0].first, kDial);
    ASSERT_EQ(meter->drawn.size(), 2u);
    expectRect(meter->drawn[0].first, {kDial.x + 28, kDial.y + 28, 8, 8});
    expectRect(meter->drawn[1].first, {kDial.x + 56, kDial.y + 28, 8, 8});
}

// --- the mouse --------------------------------------------------------------------------------------

// A press on the ball grabs it and sends the radius unchanged; dragging it sets angle and
// radius from its centre's place; beyond the rim the radius stays at its maximum.
TEST_F(RadiusDialTest, DraggingTheBallSetsAngleAndRadius)
{
    const struct {
        const char* why;
        float dx, dy;  // the drag from the ball's centre
        float angle, radius;
    } cases[] = {
        {"from the top centre to the right", 24, 24, 37.5f, 100},
        {"to the middle", 0, 24, 12.5f, 0},
        {"halfway down to the middle", 0, 12, 12.5f, 50},
        {"beyond the rim above", 0, -30, 12.5f, 100},
        {"far beyond it to the left", -200, 24, 87.5f, 100},
        {"to the bottom", 0, 48, 62.5f, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        GS_View_RadiusDial* d = dial(0, 100, 100, 12.5f, 100);  // the ball at the top centre
        ASSERT_NE(d, nullptr);
        const float cx = kDial.x + 32, cy = kDial.y + 8;
        press(cx + 3, cy - 5);  // an off-centre grab on the ball
        EXPECT_TRUE(d->isBallGrabbed());
        EXPECT_FLOAT_EQ(lastWritten(radiusParameter), 100) << "the radius is sent at the press";
        dragTo(cx + 3 + c.dx / 2, cy - 5 + c.dy / 2);
        release(cx + 3 + c.dx, cy - 5 + c.dy);
        EXPECT_NEAR(d->getAngle(), c.angle, 1e-3f);
        EXPECT_NEAR(d->getRadius(), c.radius, 1e-3f);
        EXPECT_NEAR(lastWritten(angleParameter), c.angle, 1e-3f);
        EXPECT_NEAR(lastWritten(radiusParameter), c.radius, 1e-3f);
    }
}

// The ball's edges belong to it; a press beside it, or on a dial without a ball, turns the
// angle like a knob: half the drag step per pixel upward, wrapped into 0 .. angleMax.
TEST_F(RadiusDialTest, KnobStyleDragsTurnTheAngle)
{
    const struct {
        const char* why;
        float angleHi;
        float start;
        bool withBall;
        float pressX, pressY;  // relative to the dial
        float up;              // pixels
        bool grabbed;
        float angle;
    } cases[] = {
        {"the ball's left edge grabs it", 100, 12.5f, true, 24, 10, 0, true, 12.5f},
        {"its bottom right corner too", 100, 12.5f, true, 40, 16, 0, true, 12.5f},
        {"just beside it turns", 100, 12.5f, true, 23, 10, 40, false, 32.5f},
        {"40 pixels up with step 1: +20", 100, 50, true, 32, 50, 40, false, 70},
        {"past the maximum wraps to the low end", 100, 90, true, 32, 50, 40, false, 10},
        {"exactly a turn stays at the top", 100, 80, true, 32, 50, 40, false, 100},
        {"below 0 wraps to the high end", 100, 10, true, 32, 50, -40, false, 90},
        {"without a ball every drag turns", 100, 12.5f, false, 24, 8, 40, false, 32.5f},
        {"0 .. 360 turns by 4 per two pixels", 360, 0, true, 32, 50, 10, false, 20},
        {"many turns wrap at once", 360, 0, true, 32, 50, 1000, false, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        GS_View_RadiusDial* d = dial(0, c.angleHi, 100, c.start, 100, c.withBall);
        ASSERT_NE(d, nullptr);
        const float x = kDial.x + c.pressX, y = kDial.y + c.pressY;
        press(x, y);
        EXPECT_EQ(d->isBallGrabbed(), c.grabbed);
        if (!c.grabbed) {
            EXPECT_FLOAT_EQ(lastWritten(angleParameter), c.start) << "the angle is sent at the press";
        }
        release(x, y - c.up);
        EXPECT_NEAR(d->getAngle(), c.angle, 1e-3f);
    }
}

// The drag step follows the angle parameter's range.
TEST_F(RadiusDialTest, TheDragStepFollowsTheAngleRange)
{
    const struct {
        float lo, hi, step;
    } cases[] = {
        {0, 360, 4}, {0, 321, 4}, {0, 320, 3}, {0, 191, 3}, {0, 190, 2}, {0, 131, 2}, {0, 130, 1},
        {0, 100, 1}, {0, 75, 1},  {0, 74, 0.4f}, {0, 16, 0.4f}, {0, 15, 0.2f}, {0, 10, 0.2f}, {0, 8, 0.2f},
        {0, 7, 0.04f}, {-1, 1, 0.04f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hi);
        fresh();
        GS_View_RadiusDial* d = dial(c.lo, c.hi, 100, 0, 0);
        ASSERT_NE(d, nullptr);
        EXPECT_FLOAT_EQ(d->getDragStep(), c.step);
        EXPECT_FLOAT_EQ(d->getAngleMax(), c.hi);
    }
}

// An angle maximum of 0 or below has no turn to wrap in: drags change no angle (and end), a
// ball drag still sets the radius.
TEST_F(RadiusDialTest, DialsWithoutATurnChangeNoAngle)
{
    for (const float top : {0.0f, -10.0f}) {
        SCOPED_TRACE(top);
        fresh();
        GS_View_RadiusDial* d = dial(-20, top, 100, -5, 0);
        ASSERT_NE(d, nullptr);
        press(kDial.x + 2, kDial.y + 2);  // beside the ball in the middle
        EXPECT_FALSE(d->isBallGrabbed());
        release(kDial.x + 2, kDial.y - 60);
        EXPECT_FLOAT_EQ(d->getAngle(), -5);
        EXPECT_TRUE(std::isnan(lastWritten(radiusParameter)));

        press(kDial.x + 32, kDial.y + 32);  // the ball in the middle
        EXPECT_TRUE(d->isBallGrabbed());
        view->writes.clear();
        release(kDial.x + 56, kDial.y + 32);
        EXPECT_FLOAT_EQ(d->getAngle(), -5);
        EXPECT_FLOAT_EQ(d->getRadius(), 100);
        EXPECT_TRUE(std::isnan(lastWritten(angleParameter)));
    }
}

// Control (or the secondary button) opens the parameter menu; the wheel does nothing.
TEST_F(RadiusDialTest, ContextMenuAndWheel)
{
    GS_View_RadiusDial* d = dial();
    ASSERT_NE(d, nullptr);
    press(kDial.x + 32, kDial.y + 32, GS_Modifiers::kControl);
    EXPECT_EQ(viewMan->menusRun, 1);
    EXPECT_FALSE(d->isBallGrabbed());
    EXPECT_TRUE(view->writes.empty());
    d->mouseWheel(3, 0);
    EXPECT_FLOAT_EQ(d->getAngle(), 50);
    EXPECT_TRUE(view->writes.empty());
}

// --- the meters -------------------------------------------------------------------------------------

// The timer takes a meter's value only past its threshold: 0.01 for the angle, 1 for the
// radius; only those changes redraw.
TEST_F(RadiusDialTest, MetersRedrawOnlyPastTheirThresholds)
{
    GS_View_RadiusDial* d = dial();
    ASSERT_NE(d, nullptr);
    const struct {
        const char* why;
        float angle, radius;
        bool redrawn;
        float shownAngle, shownRadius;
    } ticks[] = {
        {"a radius meter moving by 0.5 does not redraw", 0, 0.5f, false, 0, 0},
        {"an angle meter moving by 0.02 does", 0.02f, 0.5f, true, 0.02f, 0},
        {"the angle by 0.005 does not", 0.025f, 0.5f, false, 0.02f, 0},
        {"the radius by 1.5 from the last shown value does", 0.025f, 1.5f, true, 0.02f, 1.5f},
        {"a meter that is no number is not taken", kNaN, kNaN, false, 0.02f, 1.5f},
    };
    for (const auto& t : ticks) {
        SCOPED_TRACE(t.why);
        view->setValue(angleMeter, t.angle);
        view->setValue(radiusMeter, t.radius);
        const std::int32_t before = d->getInvalidateCount();
        d->timer();
        EXPECT_EQ(d->getInvalidateCount() > before, t.redrawn);
        EXPECT_FLOAT_EQ(d->getAngleMeter(), t.shownAngle);
        EXPECT_FLOAT_EQ(d->getRadiusMeter(), t.shownRadius);
    }
}

// --- the registry and the GUI Script ----------------------------------------------------------------

TEST_F(RadiusDialTest, TheRegistryBuildsTheDial)
{
    auto* d = place<GS_View_RadiusDial>("RadiusDial", kDial);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->getTypeName(), "RadiusDial");
    EXPECT_EQ(std::string(d->getName()).rfind("RadiusDial ", 0), 0u) << d->getName();
    ASSERT_EQ(d->getNumPorts(), 4);
    EXPECT_STREQ(d->getPortDescriptor(0)->name, "RadiusDial Angle");
    EXPECT_STREQ(d->getPortDescriptor(3)->name, "RadiusDial RadiusMeter");
    EXPECT_EQ(d->getNumGraphics(), 3);
    EXPECT_STREQ(d->getGraphicSlotName(1), "RadiusDialBall");
    EXPECT_EQ(d->getNumColours(), 0);
    EXPECT_TRUE(d->wantsTimer());
    EXPECT_FLOAT_EQ(d->getAngle(), 50);
    EXPECT_FLOAT_EQ(d->getRadius(), 50);
    EXPECT_FLOAT_EQ(d->getAngleMax(), 100);
    EXPECT_FLOAT_EQ(d->getRadiusMax(), 100);
    EXPECT_FLOAT_EQ(d->getDragStep(), 1);
    EXPECT_EQ(gs::test::ownPropertyRecords(d), "") << "no keys of its own";
}

}  // namespace
