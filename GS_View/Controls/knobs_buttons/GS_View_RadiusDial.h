#pragma once
// GS_View_RadiusDial: one handle that sets two parameters ("RadiusDial" in GUI Scripts). A
// ball graphic sits in polar coordinates inside the dial: its direction is the "Angle"
// parameter (0 up and to the left, 45 degrees before the top, growing clockwise, one full turn
// at the angle's maximum) and its distance from the centre the "Radius" parameter (the rim at
// the radius's maximum). Dragging the ball moves both; dragging anywhere else turns only the
// angle, vertically, like a knob, wrapping around at the ends. A second graphic follows two
// meters in the same polar way.
//
// An angle maximum of 0 or below gives no turn to wrap in: the angle then does not change and
// is placed as 0. A radius maximum of 0 or below places everything in the centre. The meters
// read 0 until their first poll.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

#include <cstdint>

class GS_View_RadiusDial : public GS_ViewControl {
public:
    static constexpr std::int32_t kAnglePort = 0;
    static constexpr std::int32_t kRadiusPort = 1;
    static constexpr std::int32_t kAngleMeterPort = 2;
    static constexpr std::int32_t kRadiusMeterPort = 3;

    GS_View_RadiusDial(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    // Control (or the secondary button) opens the parameter menu; a press on the ball grabs
    // it; any other press starts a knob-style turn.
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    void draw(GS_Context* context) override;

    // The rectangle of a `width` × `height` graphic placed for angle value `a` and radius
    // value `r`.
    GS_Rect polarPlacement(float width, float height, float a, float r) const;
    // `a` wrapped into 0 .. angleMax; none when there is no turn to wrap in or `a` is no number.
    bool wrapAngle(float& a) const;

    float getAngle() const { return angle; }
    float getRadius() const { return radius; }
    float getAngleMax() const { return angleMax; }
    float getRadiusMax() const { return radiusMax; }
    float getAngleMeter() const { return angleMeter; }
    float getRadiusMeter() const { return radiusMeter; }
    float getDragStep() const { return dragStep; }
    bool isBallGrabbed() const { return ballGrabbed; }

private:
    float angleMax = 100;
    float radiusMax = 100;
    float angle = 50;
    float radius = 50;
    float angleMeter = 0;
    float radiusMeter = 0;
    bool ballGrabbed = false;
    float angleAtDown = 0;
    vec2 lastMouse{};
    vec2 ballCentre{};
    float dragStep = 1;
};
