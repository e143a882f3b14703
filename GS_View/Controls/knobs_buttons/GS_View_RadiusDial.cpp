/*
 * Places a ball graphic inside the control by polar coordinates, with the angle and radius
 * parameters giving direction and distance from the centre, and draws a meter graphic the same way
 * from two meter parameters. connectParameterPort records the maxima that scale both coordinates
 * and picks a drag step from the angle's range. A press on the ball starts a drag that moves the
 * ball freely and turns its position back into angle and radius. A press elsewhere starts a
 * vertical drag that changes only the angle. timer polls the meter parameters from the editor and
 * stores them once they have moved enough.
 */
#include "GS_View/Controls/knobs_buttons/GS_View_RadiusDial.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// The angle and radius ports accept a float or an xy value.
constexpr std::int32_t kRadiusDialValueTypes[] = {k_float, k_xy};
constexpr GS_ViewControl_PortDescriptor kRadiusDialPorts[] = {
    {0, "RadiusDial Angle", 2, kRadiusDialValueTypes},
    {1, "RadiusDial Radius", 2, kRadiusDialValueTypes},
    {2, "RadiusDial AngleMeter", 1, GS_PortKinds::kMeter},
    {3, "RadiusDial RadiusMeter", 1, GS_PortKinds::kMeter},
};
const FixedString32 kRadiusDialGraphics[] = {"RadiusDialBackground", "RadiusDialBall", "RadiusDialMeter"};
// Indexes graphics in the order of the names above.
enum RadiusDialGraphic { kRadiusDialBackground, kBall, kMeter };

// The meters redraw only for changes above these.
constexpr float kAngleMeterThreshold = 0.01f;
constexpr float kRadiusMeterThreshold = 1.0f;

// One full turn; angleMax maps onto it.
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

}  // namespace

GS_View_RadiusDial::GS_View_RadiusDial(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("RadiusDial");
    factory = &GS_View_RadiusDial::create;
    initialize(0, 4, kRadiusDialPorts, 0, nullptr, 0, nullptr, 3, kRadiusDialGraphics, true);
}

GS_ViewControl* GS_View_RadiusDial::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_RadiusDial(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_RadiusDial::getTypeName() { return "RadiusDial"; }

// --- ports ----------------------------------------------------------------------------------------

void GS_View_RadiusDial::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // A parameter the port refuses must not change the dial's ranges.
    if (record != nullptr && i >= 0 && i < numPorts && portAccepts(i, *record)) {
        // The drag step shrinks with the range: 360 gives 4, 100 gives 1, 50 gives 0.4, 10 gives
        // 0.2 and 5 gives 0.04.
        if (i == kAnglePort) {
            angleMax = record->maxValue;
            const float range = record->maxValue - record->minValue;
            if (range > 320) dragStep = 4;
            else if (range > 190) dragStep = 3;
            else if (range > 130) dragStep = 2;
            else if (range < 8) dragStep = 0.04f;
            else if (range < 16) dragStep = 0.2f;
            else if (range < 75) dragStep = 0.4f;
            else dragStep = 1;
        } else if (i == kRadiusPort) {
            // Only the maximum is kept; the radius minimum plays no part in placement.
            radiusMax = record->maxValue;
        }
    }
    // The base is told in every case, whether the port refused the parameter or not.
    GS_ViewControl::connectParameterPort(i, record);
}

void GS_View_RadiusDial::setParameterValue(std::int32_t i, const void* value)
{
    // A null value is ignored entirely, and the base is not told.
    if (value == nullptr) return;
    const float v = readFloat(value);
    switch (i) {
    case kAnglePort: angle = v; break;
    case kRadiusPort: radius = v; break;
    case kAngleMeterPort: angleMeter = v; break;
    case kRadiusMeterPort: radiusMeter = v; break;
    default: break;
    }
    GS_ViewControl::setParameterValue(i, value);
}

// --- geometry -------------------------------------------------------------------------------------

GS_Rect GS_View_RadiusDial::polarPlacement(float width, float height, float a, float r) const
{
    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    // The horizontal room serves both directions.
    float distance = radiusMax > 0 ? (w - width) / 2 * r / radiusMax : 0.0f;
    // The offset is (distance·sin θ, −distance·cos θ); angle 0 gives θ = −π/4, negative in both x
    // and y. For bounds 100 wide and a 20-wide graphic at r = radiusMax, the distance is 40.
    float theta = (angleMax > 0 ? a / angleMax * kTwoPi : 0.0f) - std::numbers::pi_v<float> / 4;
    // A place that is no number is the middle.
    if (!std::isfinite(distance) || !std::isfinite(theta)) {
        distance = 0;
        theta = 0;
    }
    return {x + (w - width) / 2 + distance * std::sin(theta), y + (h - height) / 2 - distance * std::cos(theta), width,
            height};
}

bool GS_View_RadiusDial::wrapAngle(float& a) const
{
    // Returns false for a maximum that is not positive and finite, or for an angle that is not
    // finite; callers then send no angle.
    if (!(angleMax > 0) || !std::isfinite(angleMax) || !std::isfinite(a)) return false;
    // As subtracting or adding whole turns would: a value above the top ends in (0, max], one
    // below 0 in [0, max).
    if (a > angleMax) {
        a = std::fmod(a, angleMax);
        // With a maximum of 360, 370 becomes 10 and 720 becomes 360.
        if (a == 0) a = angleMax;
    } else if (a < 0) {
        a = std::fmod(a, angleMax);
        // With a maximum of 360, −10 becomes 350; −360 gives −0, which the next line turns into 0.
        if (a < 0) a += angleMax;
        a += 0.0f;  // no negative zero
    }
    return true;
}

// --- the mouse ------------------------------------------------------------------------------------

bool GS_View_RadiusDial::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    // Kept for the drag: a ball drag moves it on each step, while an angle drag keeps the press
    // point.
    lastMouse = *where;
    if ((modifiers & GS_Modifiers::kControl) != 0) {
        if (viewMan == nullptr) return false;
        viewMan->beginMenu(this, where, 0);
        addParameterMenuItems(0);
        addAssignMenuItems(0);
        return viewMan->runMenu(0, 0) != 0;
    }
    // Hit test against the ball at its current angle and radius.
    if (GS_Graphic* ball = graphics[kBall]) {
        const GS_Rect r = polarPlacement(ball->getWidth(), ball->getHeight(), angle, radius);
        if (where->x >= r.x && where->x <= r.x + r.width && where->y >= r.y && where->y <= r.y + r.height) {
            // The radius is sent unchanged, so that the value display shows it.
            float shown = radius;
            sendParameterValue(kRadiusPort, &shown);
            // The ball's centre becomes the drag's anchor, moved by each mouse delta.
            ballCentre = {r.x + r.width / 2, r.y + r.height / 2};
            ballGrabbed = true;
            return true;
        }
    }
    ballGrabbed = false;
    // An angle drag is measured from the angle at the press.
    angleAtDown = angle;
    float shown = angle;
    sendParameterValue(kAnglePort, &shown);
    return true;
}

void GS_View_RadiusDial::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    GS_Graphic* ball = graphics[kBall];
    if (ballGrabbed && ball != nullptr) {
        ballCentre.x += where->x - lastMouse.x;
        ballCentre.y += where->y - lastMouse.y;
        lastMouse = *where;
        // The vector from the ball to the control's centre.
        const float dx = bounds.x + bounds.width / 2 - ballCentre.x;
        const float dy = bounds.y + bounds.height / 2 - ballCentre.y;
        const float room = (bounds.width - ball->getWidth()) / 2;
        // Without room to move the ball stays in the centre.
        float r = room > 0 ? std::sqrt(dx * dx + dy * dy) / room * radiusMax : 0.0f;
        // Clamps values above radiusMax and replaces NaN. With room 40, a ball 20 from the centre
        // and radiusMax 1, the result is 0.5.
        if (!(r <= radiusMax)) r = radiusMax;
        // Inverts polarPlacement: a ball up and left at 45° gives atan2 of π/4, and 0.125 − 0.125
        // = 0; a ball straight left gives −angleMax/8, which wrapAngle makes 7/8 of angleMax.
        float a = (std::atan2(dx, dy) / kTwoPi - 0.125f) * -angleMax;
        if (wrapAngle(a)) changeParameterValue(kAnglePort, &a);
        // The radius is sent even when the angle could not be wrapped.
        changeParameterValue(kRadiusPort, &r);
        return;
    }
    // lastMouse still holds the press point: upward drags raise the angle.
    float a = angleAtDown + (lastMouse.y - where->y) * 0.5f * dragStep;
    // Dragging 10 pixels up with dragStep 4 adds 20; an unchanged angle is not sent.
    if (wrapAngle(a) && a != angle) changeParameterValue(kAnglePort, &a);
}

// Release applies the final point as one more drag step.
void GS_View_RadiusDial::mouseUp(vec2* where, std::uint32_t modifiers) { mouseDrag(where, modifiers); }

void GS_View_RadiusDial::mouseWheel(std::int32_t, std::uint32_t) {}

// --- the timer --------------------------------------------------------------------------------------

void GS_View_RadiusDial::timer()
{
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (editor == nullptr) return;
    // Reads a meter's engine value and stores it through setParameterValue only when it differs
    // from the cached meter value by more than the threshold.
    auto poll = [&](std::int32_t port, float shown, float threshold) {
        const GS_parameter* record = ports[port].ParamInfo;
        if (record == nullptr) return;
        const void* engine = editor->getParameterValuePointer(record->ParamID);
        if (engine == nullptr) return;
        const float v = readFloat(engine);
        if (std::fabs(v - shown) > threshold) setParameterValue(port, &v);
    };
    poll(kAngleMeterPort, angleMeter, kAngleMeterThreshold);
    poll(kRadiusMeterPort, radiusMeter, kRadiusMeterThreshold);
}

// --- drawing ----------------------------------------------------------------------------------------

void GS_View_RadiusDial::draw(GS_Context* context)
{
    // The ball is drawn last, over the meter and the background.
    if (context == nullptr) return;
    if (GS_Graphic* background = graphics[kRadiusDialBackground]) background->drawSimple(context, bounds, 1);
    if (GS_Graphic* meter = graphics[kMeter])
        meter->drawSimple(context, polarPlacement(meter->getWidth(), meter->getHeight(), angleMeter, radiusMeter), 1);
    if (GS_Graphic* ball = graphics[kBall])
        ball->drawSimple(context, polarPlacement(ball->getWidth(), ball->getHeight(), angle, radius), 1);
}
