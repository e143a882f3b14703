/*
 * Draws a ring of tick marks between two angles and fills each tick as its own path. drawShape
 * works out the number of main and division ticks from the properties and steps the angle evenly
 * from minAngle to maxAngle. For each tick it builds either a bar from innerRadius out to the
 * tick's outer radius, or a circle of points around a dot on innerRadius. Each tick passes its
 * place along the ring, from 0 to 1, to setColourWithAlpha.
 */
#include "GS_View/Controls/shapes/GS_ShapeTickRing.h"

#include "GS_View/Controls/shapes/GS_AlphaColour.h"
#include "GS_View/GS_Context.h"

#include <algorithm>
#include <cmath>

GS_ShapeTickRing::GS_ShapeTickRing(GS_ViewMan* owner, std::int32_t themeIndex)
    : GS_Shape(owner, themeIndex, "Tick Ring")
{
}

const char* GS_ShapeTickRing::getTypeName() { return "tick ring"; }
std::int32_t GS_ShapeTickRing::getNumColours() { return 1; }

std::int32_t GS_ShapeTickRing::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kFloat, "minAngle", nullptr, &minAngle, -360, 360, -150, 1);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "maxAngle", nullptr, &maxAngle, -360, 360, -150, 1);
    table[2] = propertyRow(GS_PropertyKind::kFloat, "numTicks", nullptr, &numTicks, 2, 100, 5, 1);
    table[3] = propertyRow(GS_PropertyKind::kFloat, "numDivs", nullptr, &numDivs, 0, 10, 0, 1);
    table[4] = propertyRow(GS_PropertyKind::kFloat, "innerRadius", nullptr, &innerRadius, 0, 100, 50, 1);
    table[5] = propertyRow(GS_PropertyKind::kFloat, "outerRadius", nullptr, &outerRadius, 0, 100, 70, 1);
    table[6] = propertyRow(GS_PropertyKind::kFloat, "tickWidth", nullptr, &tickWidth, 0.1f, 10, 2, 0.1f);
    table[7] = propertyRow(GS_PropertyKind::kFloat, "divWidth", nullptr, &divWidth, 1, 100, 90, 1);
    table[8] = propertyRow(GS_PropertyKind::kFloat, "divLen", nullptr, &divLen, 0, 100, 50, 1);
    table[9] = propertyRow(GS_PropertyKind::kFloat, "shape", nullptr, &shape, 0, 1, 0, 1);
    return 10;
}

void GS_ShapeTickRing::drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour*, float,
                                 float alpha)
{
    if (context == nullptr || !(alpha > 0) || !hasArea(rect)) return;
    const GS_AlphaColour paint(context, colour != nullptr ? colour : colours[0], alpha);
    if (paint.get() == nullptr) return;
    // Counts from a script are held to the table's upper ends, so that one paint stays a few
    // hundred ticks at most; a count below one tick draws nothing.
    const float ticks = std::min(numTicks, 100.0f);
    const float divisions = std::clamp(numDivs, 0.0f, 10.0f);
    if (!(ticks >= 1)) return;
    // per counts the ticks from one main tick to the next: numDivs 3 gives 4.
    const std::int32_t per = static_cast<std::int32_t>(divisions) + 1;
    // total is the index of the last tick. numTicks 5 with numDivs 3 gives (5 − 1) × 4 = 16, so 17
    // ticks, with main ticks at 0, 4, 8, 12 and 16.
    const std::int32_t total = (static_cast<std::int32_t>(ticks) - 1) * per;
    // Only exactly 0 (bars) or exactly 1 (dots) draws; any other shape value draws nothing.
    const std::int32_t kind = shape == 0 ? 0 : shape == 1 ? 1 : -1;
    if (kind < 0) return;

    const float hw = rect.width / 2;
    const vec2 centre{rect.x + hw, rect.y + rect.height / 2};
    // A ring of one tick has no step; its tick sits at minAngle.
    const float step = total > 0 ? (maxAngle - minAngle) / static_cast<float>(total) : 0.0f;
    const float inner = innerRadius * hw / 100;
    vec2 points[50];
    float angle = minAngle;
    for (std::int32_t i = 0; i <= total; ++i, angle += step) {
        // Every per-th tick, counting from the first, is a main tick.
        const bool main = i % per == 0;
        // A division tick's outer radius and width are divLen and divWidth percent of the main
        // tick's values, which are in percent of half the width.
        const float outer = main ? outerRadius * hw / 100 : divLen / 100 * outerRadius * hw / 100;
        const float width = main ? tickWidth * hw / 100 : divWidth / 100 * tickWidth * hw / 100;
        std::int32_t count = 0;
        if (kind == 0) {
            // o is the half-width offset at right angles to the tick; adding and subtracting it at
            // both ends gives the bar's four corners.
            const vec2 o = polar({0, 0}, angle + 90, width / 2);
            const vec2 from = polar(centre, angle, inner), to = polar(centre, angle, outer);
            points[0] = from + o;
            points[1] = from - o;
            points[2] = to - o;
            points[3] = to + o;
            count = 4;
        } else {
            const vec2 dot = polar(centre, angle, inner);
            // For dots, outer is the dot's radius and also sets its point count: 2 × outer held to
            // 5..30, which fits points[50]. A radius of 8 gives 16 points.
            count = static_cast<std::int32_t>(std::clamp(2 * outer, 5.0f, 30.0f));
            for (std::int32_t j = 0; j < count; ++j)
                points[j] = polar(dot, static_cast<float>(j) * 360.0f / static_cast<float>(count), outer);
        }
        // i / total runs from 0 at minAngle to 1 at maxAngle; a single tick gets 0.
        context->setColourWithAlpha(paint.get(), total > 0 ? static_cast<float>(i) / static_cast<float>(total) : 0.0f);
        context->fillPath(points, count, nullptr);
    }
}
