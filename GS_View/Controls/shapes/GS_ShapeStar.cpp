/*
 * Builds the outline of a star or polygon as a list of points, then fills and strokes it.
 * makeStarPath does the geometry: one point per corner, or an arc of k points per corner when the
 * corners are rounded, plus a second arc per edge when the bow factor is above 1. buildPath turns
 * the six parameters into makeStarPath's arguments. drawShape paints the resulting path, and
 * makeOutline copies it into a buffer the caller supplies. Parameters are edited by index through
 * parameter() and kStarRows, which give each one its label, saved key and clamp range.
 */
#include "GS_View/Controls/shapes/GS_ShapeStar.h"

#include "GS_View/Controls/shapes/GS_AlphaColour.h"
#include "GS_View/GS_Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979f;

// One row per parameter, in parameter()'s order: the label shown while editing, the key used in
// saved files, and the range that setShapeParameter clamps to.
struct StarRow {
    const char* shown;
    const char* key;
    float minimum, maximum;
};
constexpr StarRow kStarRows[GS_ShapeStar::kParameterCount] = {
    {"minAngle", "minAngle", -360, 360},   {"maxAngle", "maxAngle", -360, 360},
    {"numEdges", "numEdges", 3, 23},       {"cornerRadius", "cornerRadius", 0, 50},
    {"edgeBow", "edgeBow", 0, 100},        {"outline", "outlineWidth", 0, 100},
};

}  // namespace

std::int32_t makeStarPath(vec2* points, std::int32_t n, float cx, float cy, float radius, float cornerRadius, float bow,
                          float rotation)
{
    if (points == nullptr || n < 1) return 0;
    // u is the angle between neighbouring corners; hs is the angular width of each corner's arc,
    // which grows with bow.
    const float u = 2 * kPi / static_cast<float>(n);
    const float hs = u * bow;
    // Negative or huge products are held before they become a count.
    const std::int32_t k = static_cast<std::int32_t>(std::clamp(cornerRadius * bow, 0.0f, 10.0f));
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const float v = static_cast<float>(i) * u;
        if (k < 2) {
            points[count++] = {cx + std::cos(v + rotation) * radius, cy + std::sin(v + rotation) * radius};
            continue;
        }
        // The corner arc's centre sits cornerRadius inside the outer radius, so the arc's
        // outermost point reaches radius.
        const vec2 arcCentre{cx + std::cos(v + rotation) * (radius - cornerRadius),
                             cy + std::sin(v + rotation) * (radius - cornerRadius)};
        float m = 0;
        for (std::int32_t j = 0; j < k; ++j) {
            // The k points spread evenly from v − hs/2 to v + hs/2; m keeps the last angle for the
            // bow step below.
            m = v - hs / 2 + static_cast<float>(j) * hs / static_cast<float>(k - 1);
            points[count++] = arcCentre + vec2{std::cos(m + rotation), std::sin(m + rotation)} * cornerRadius;
        }
        if (!(bow > 1)) continue;
        const vec2 last = points[count - 1];
        const vec2 mid{std::cos(v + rotation + u / 2), std::sin(v + rotation + u / 2)};
        const vec2 along{std::cos(m + rotation), std::sin(m + rotation)};
        const float denominator = mid.x * along.y - mid.y * along.x;
        // Parallel directions have no crossing: the edge stays straight.
        if (std::fabs(denominator) < 1e-6f) continue;
        // t places bowCentre, at last + along·t, on the line from the centre through the edge's
        // middle direction. |t| is then both the distance from last and the bow arc's radius.
        const float t = ((last.x - cx) * mid.y - (last.y - cy) * mid.x) / denominator;
        const vec2 bowCentre = last + along * t;
        // span is the angle left between this corner's arc end m and the start of the next
        // corner's arc, at (i + 1)·u − hs/2.
        const float span = static_cast<float>(i + 1) * u - hs / 2 - m;
        for (std::int32_t j = 0; j < k; ++j) {
            const float a = v + u / 2 + kPi + rotation - span / 2 + static_cast<float>(j) * span / static_cast<float>(k - 1);
            points[count++] = bowCentre + vec2{std::cos(a), std::sin(a)} * t;
        }
    }
    return count;
}

GS_ShapeStar::GS_ShapeStar(GS_ViewMan* owner, std::int32_t themeIndex) : GS_Shape(owner, themeIndex, "Star Shape") {}

const char* GS_ShapeStar::getTypeName() { return "star shape"; }
std::int32_t GS_ShapeStar::getProperties(GS_PropertyDescriptor*) { return 0; }
std::int32_t GS_ShapeStar::getNumColours() { return 2; }
std::int32_t GS_ShapeStar::getNumShapeParameters() { return kParameterCount; }

// The order here must match kStarRows, because both are read with the same index.
float* GS_ShapeStar::parameter(std::int32_t index)
{
    float* all[kParameterCount] = {&minAngle, &maxAngle, &numEdges, &cornerRadius, &edgeBow, &outlineWidth};
    return index >= 0 && index < kParameterCount ? all[index] : nullptr;
}

const char* GS_ShapeStar::getShapeParameterName(std::int32_t index)
{
    return index >= 0 && index < kParameterCount ? kStarRows[index].shown : "huh?";
}

void GS_ShapeStar::setShapeParameter(std::int32_t index, float delta)
{
    float* value = parameter(index);
    // An index outside 0..5 or a step that is not finite changes nothing and passes null to
    // showParameter.
    if (value == nullptr || !std::isfinite(delta)) {
        showParameter("RRParam", nullptr);
        return;
    }
    *value = std::clamp(*value + delta, kStarRows[index].minimum, kStarRows[index].maximum);
    showParameter("RRParam", parameterText(kStarRows[index].shown, *value).c_str());
}

void GS_ShapeStar::outputShapeParameters(std::FILE* file)
{
    for (std::int32_t i = 0; i < kParameterCount; ++i) writeParameter(file, kStarRows[i].key, 0, *parameter(i));
}

bool GS_ShapeStar::setShapeProperty(const char* key, std::int32_t, float value)
{
    // A value read back by key is stored without clamping; buildPath clamps numEdges before it is
    // used as a count.
    for (std::int32_t i = 0; i < kParameterCount; ++i)
        if (std::strcmp(kStarRows[i].key, key) == 0) {
            *parameter(i) = value;
            return true;
        }
    return false;
}

std::int32_t GS_ShapeStar::buildPath(vec2* points, const GS_Rect& bounds, float f)
{
    const float radius = bounds.width / 2;
    // cornerRadius is a percent of the outer radius: 20 on a width of 200 gives 20 pixels.
    const float corner = cornerRadius * radius * 0.01f;
    // A script may give any count: the path is made for 3 to 23 points, which its buffer holds.
    const auto n = static_cast<std::int32_t>(std::clamp(numEdges, 3.0f, static_cast<float>(kMaxEdges)));
    // With edgeBow 50 on 5 edges, bow is 50 × 0.002 × 5 + 1 = 1.5. edgeBow 0 gives exactly 1,
    // which makeStarPath leaves unbowed.
    const float bow = edgeBow * 0.002f * static_cast<float>(n) + 1;
    const float rotation = (minAngle + (maxAngle - minAngle) * f) * kDegrees;
    return makeStarPath(points, n, bounds.x + bounds.width / 2, bounds.y + bounds.height / 2, radius, corner, bow,
                        rotation);
}

std::int32_t GS_ShapeStar::makeOutline(vec2* points, const GS_Rect& bounds, std::int32_t maxPoints, float f)
{
    if (points == nullptr || numEdges > static_cast<float>(maxPoints)) return 0;
    // 600 points exceed the largest path, 2 × 23 × 10 = 460.
    vec2 path[600];
    const std::int32_t count = buildPath(path, bounds, f);
    // A count equal to maxPoints also gives 0, so the caller's buffer always has one slot to
    // spare.
    if (count >= maxPoints) return 0;
    std::copy(path, path + count, points);
    return count;
}

void GS_ShapeStar::drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour*, float f,
                             float alpha)
{
    if (context == nullptr || !hasArea(rect)) return;
    vec2 points[600];
    const std::int32_t count = buildPath(points, rect, f);
    if (alpha > 0) {
        const GS_AlphaColour fill(context, colour != nullptr ? colour : colours[0], alpha);
        if (fill.get() != nullptr) {
            context->setColour(fill.get());
            context->fillPath(points, count, nullptr);
        }
    }
    // The outline in slot 1 is stroked whatever alpha is; only the fill depends on alpha being
    // positive.
    if (GS_Colour* outline = colours[1]) {
        context->setColour(outline);
        context->strokePath(points, count, true, outlineWidth);
    }
}
