/*
 * Fills a single triangle that points outward from the centre of the bounds, with its direction
 * swept by the frame value. makeOutline puts the tip on a circle of outerRadius and the two back
 * corners behind it. drawShape fills those three points in one colour after it skips a null
 * context, an alpha that is not positive, an empty rectangle or a missing colour.
 */
#include "GS_View/Controls/shapes/GS_ShapeRotateTri.h"

#include "GS_View/Controls/shapes/GS_AlphaColour.h"
#include "GS_View/GS_Context.h"

#include <cmath>

GS_ShapeRotateTri::GS_ShapeRotateTri(GS_ViewMan* owner, std::int32_t themeIndex) : GS_Shape(owner, themeIndex, nullptr)
{
}

const char* GS_ShapeRotateTri::getTypeName() { return "rotate tri"; }
std::int32_t GS_ShapeRotateTri::getNumColours() { return 1; }

std::int32_t GS_ShapeRotateTri::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kFloat, "minAngle", nullptr, &minAngle, -360, 360, -150, 1);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "maxAngle", nullptr, &maxAngle, -360, 360, -150, 1);
    table[2] = propertyRow(GS_PropertyKind::kFloat, "innerRadius", nullptr, &innerRadius, 0, 100, 50, 1);
    table[3] = propertyRow(GS_PropertyKind::kFloat, "outerRadius", nullptr, &outerRadius, 0, 100, 70, 1);
    table[4] = propertyRow(GS_PropertyKind::kFloat, "arrowAngle", nullptr, &arrowAngle, 1, 120, 60, 1);
    return 5;
}

std::int32_t GS_ShapeRotateTri::makeOutline(vec2* points, const GS_Rect& bounds, std::int32_t maxPoints, float f)
{
    if (points == nullptr || maxPoints < 3) return 0;
    // In the properties, angle 0 points up; subtracting 90 turns it into the screen angle, where 0
    // is the positive x axis. With minAngle −150, maxAngle 150 and f 0.5, the angle is 0 − 90 =
    // −90 degrees, which is straight up.
    const float a = (minAngle + (maxAngle - minAngle) * f - 90) * kDegrees;
    const float halfWidth = bounds.width / 2;
    const vec2 centre{bounds.x + halfWidth, bounds.y + bounds.height / 2};
    const vec2 tip = centre + vec2{std::cos(a), std::sin(a)} * (outerRadius * halfWidth * 0.01f);
    // Each back side is as long as the gap between the two radii: a width of 200 with inner 50 and
    // outer 70 gives 20 pixels, with the tip 70 pixels out.
    const float side = (outerRadius - innerRadius) * halfWidth * 0.01f;
    const float half = arrowAngle / 2 * kDegrees;
    // The back corners step back from the tip along directions half of arrowAngle either side of
    // a. They land side·cos(arrowAngle/2) behind the tip along a, which with arrowAngle 60 is
    // about 17.3 of the 20 pixels.
    points[0] = tip - vec2{std::cos(a - half), std::sin(a - half)} * side;
    points[1] = tip;
    points[2] = tip - vec2{std::cos(a + half), std::sin(a + half)} * side;
    return 3;
}

void GS_ShapeRotateTri::drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour*, float f,
                                  float alpha)
{
    if (context == nullptr || !(alpha > 0) || !hasArea(rect)) return;
    const GS_AlphaColour fill(context, colour != nullptr ? colour : colours[0], alpha);
    if (fill.get() == nullptr) return;
    vec2 points[4] = {};
    const std::int32_t count = makeOutline(points, rect, 3, f);
    context->setColour(fill.get());
    context->fillPath(points, count, nullptr);
}
