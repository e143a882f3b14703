/*
 * Fills a horizontal bar whose left and right ends come to hexagon-like points, in one colour.
 * makeOutline builds the corner list from the bounds and hexOut, and uses vec2RayIntersect to
 * place the tips. When a tip would fall outside the bounds, it also uses vec2RayIntersect to cut
 * that tip off at the side. drawShape fills the outline after it skips a null context, an alpha
 * that is not positive, an empty rectangle or a missing colour.
 */
#include "GS_View/Controls/shapes/GS_ShapeHexaRect.h"

#include "GS_View/Controls/shapes/GS_AlphaColour.h"
#include "GS_View/GS_Context.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cmath>

vec2 vec2RayIntersect(const vec2& p, const vec2& r, const vec2& q, const vec2& s, const char* suffix)
{
    auto cross = [](const vec2& a, const vec2& b) { return a.x * b.y - a.y * b.x; };
    const float denominator = cross(r, s);
    // Solves p + t·r = q + u·s for t with 2D cross products; a denominator whose size is below
    // 1e-5 counts as parallel.
    if (std::fabs(denominator) >= 1e-5f) return p + r * (cross(q - p, s) / denominator);
    GS_STD::printf("GS_ShapeHexaRect !vec2RayIntersect%s", suffix != nullptr ? suffix : "");
    return std::fabs(cross(q - p, r)) < 1e-5f ? p + r * 0.5f : vec2{};
}

GS_ShapeHexaRect::GS_ShapeHexaRect(GS_ViewMan* owner, std::int32_t themeIndex) : GS_Shape(owner, themeIndex, nullptr) {}

const char* GS_ShapeHexaRect::getTypeName() { return "hexarect"; }
std::int32_t GS_ShapeHexaRect::getNumColours() { return 1; }

std::int32_t GS_ShapeHexaRect::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kFloat, "hexOut", nullptr, &hexOut, 0, 50, 0, 1);
    return 1;
}

std::int32_t GS_ShapeHexaRect::makeOutline(vec2* points, const GS_Rect& bounds, std::int32_t maxPoints, float)
{
    // Nine slots are needed: up to eight corners plus the closing copy of p0 that is written after
    // them.
    if (points == nullptr || maxPoints < 9) return 0;
    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    // The indent in pixels: hexOut 10 on a width of 200 gives d = 20, so the top edge runs from x
    // + 20 to x + 180.
    const float d = w * hexOut * 0.01f;
    const vec2 p0{x + d, y}, p1{x + w - d, y};
    const vec2 bottomRight{x + w - d, y + h}, bottomLeft{x + d, y + h};
    const vec2 centre{x + w / 2, y + h / 2};
    // The left tip lies on the 120-degree edge of a regular hexagon, at mid-height.
    const vec2 left = vec2RayIntersect(p0, {-0.49999982f, 0.8660255f}, centre, {-1, 0});
    // The right tip mirrors the left tip across the bar's vertical centre line, at the same
    // height.
    const vec2 right{x + w + (x - left.x), left.y};
    std::int32_t n = 0;
    // The tip stays inside the bounds, so the outline is a plain six-corner hexagon. With w 200, h
    // 100 and d 40, the ray from p0 drops 50 to mid-height and moves left 50 × 0.5 / 0.866 ≈ 28.9,
    // so left.x ≈ x + 11.1.
    if (left.x >= x) {
        for (const vec2& v : {p0, p1, right, bottomRight, bottomLeft, left}) points[n++] = v;
    } else {
        const vec2 rightSide{x + w, y}, leftSide{x, y}, down{0, h};
        points[n++] = p0;
        points[n++] = p1;
        points[n++] = vec2RayIntersect(p1, right - p1, rightSide, down, " 2");
        points[n++] = vec2RayIntersect(right, bottomRight - right, rightSide, down, " 3");
        points[n++] = bottomRight;
        points[n++] = bottomLeft;
        points[n++] = vec2RayIntersect(left, bottomLeft - left, leftSide, down, " 4");
        points[n++] = vec2RayIntersect(p0, left - p0, leftSide, down, " 5");
    }
    // Closes the path by repeating p0 after the counted corners; the returned count leaves this
    // copy out.
    points[n] = p0;
    return n;
}

void GS_ShapeHexaRect::drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour*, float f,
                                 float alpha)
{
    if (context == nullptr || !(alpha > 0) || !hasArea(rect)) return;
    const GS_AlphaColour fill(context, colour != nullptr ? colour : colours[0], alpha);
    if (fill.get() == nullptr) return;
    // Ten points hold the eight-corner case plus its closing copy.
    vec2 points[10] = {};
    const std::int32_t count = makeOutline(points, rect, 10, f);
    paintLines[kPainting].log("%s: %f %f %f %f", "painting GS_ShapeHexaRect", static_cast<double>(rect.x),
                              static_cast<double>(rect.y), static_cast<double>(rect.width),
                              static_cast<double>(rect.height));
    context->setColour(fill.get());
    context->fillPath(points, count, nullptr);
}
