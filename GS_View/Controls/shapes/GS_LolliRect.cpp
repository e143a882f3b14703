/*
 * Draws a rounded rectangle shrunk to leave room for a stepped drop shadow down and to the right.
 * Its four float parameters are reached by index through parameter(), in the order of kLolliNames,
 * and that one table serves the parameter display, the script records and the script reader alike.
 * drawShape sizes the shadow, caps border and radius, paints the shadow layers, then fills the
 * body and strokes its border.
 */
#include "GS_View/Controls/shapes/GS_LolliRect.h"

#include "GS_View/GS_Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr const char* kLolliNames[4] = {"border", "radius", "shadowSize", "shadowAlpha"};
// Shadow offsets beyond this many pixels come only from scripts; they would only add rings.
constexpr float kMaxShadowPixels = 100;
}  // namespace

GS_LolliRect::GS_LolliRect(GS_ViewMan* owner, std::int32_t themeIndex) : GS_Shape(owner, themeIndex, "Lolli Rect") {}

const char* GS_LolliRect::getTypeName() { return "lolli rect"; }
std::int32_t GS_LolliRect::getNumColours() { return 4; }
std::int32_t GS_LolliRect::getNumShapeParameters() { return 4; }

// Index 0..3 gives the member's address in name-table order, anything else null;
// outputShapeParameters and setShapeProperty only pass 0..3.
float* GS_LolliRect::parameter(std::int32_t index)
{
    float* all[4] = {&border, &radius, &shadowSize, &shadowAlpha};
    return index >= 0 && index < 4 ? all[index] : nullptr;
}

const char* GS_LolliRect::getShapeParameterName(std::int32_t index)
{
    return index >= 0 && index < 4 ? kLolliNames[index] : "huh?";
}

// A step is a hundredth, clamped to 0..1: radius 0.10 with delta 5 becomes 0.15.
void GS_LolliRect::setShapeParameter(std::int32_t index, float delta)
{
    float* value = parameter(index);
    if (value == nullptr || !std::isfinite(delta)) {
        showParameter("RRParam", nullptr);
        return;
    }
    *value = std::clamp(*value + delta * 0.01f, 0.0f, 1.0f);
    showParameter("RRParam", parameterText(kLolliNames[index], *value).c_str());
}

void GS_LolliRect::outputShapeParameters(std::FILE* file)
{
    for (std::int32_t i = 0; i < 4; ++i) writeParameter(file, kLolliNames[i], 0, *parameter(i));
}

// The id is ignored, and the value is stored as read, without the 0..1 clamp.
bool GS_LolliRect::setShapeProperty(const char* key, std::int32_t, float value)
{
    for (std::int32_t i = 0; i < 4; ++i)
        if (std::strcmp(kLolliNames[i], key) == 0) {
            *parameter(i) = value;
            return true;
        }
    return false;
}

void GS_LolliRect::drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour*, GS_Colour*, float, float)
{
    if (context == nullptr || !hasArea(rect)) return;
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    // No shadow when a side is under 16 pixels; shadowSize 0.35 gives trunc(3.5) = 3 pixels.
    const float s =
        w < 16 || h < 16 ? 0.0f : std::trunc(std::clamp(shadowSize * 10, 0.0f, kMaxShadowPixels));
    // The body gives up s pixels each way to the shadow; border and radius are capped at half the
    // smaller side left.
    const float ws = w - s, hs = h - s;
    float b = borderPixels(border), r = radiusPixels(radius);
    if (hs < 2 * r) r = hs / 2;
    if (hs < 2 * b) b = hs / 2;
    if (ws < 2 * r) r = ws / 2;
    if (ws < 2 * b) b = ws / 2;

    vec2 points[256];
    if (GS_Colour* shade = colours[2]; shade != nullptr && s != 0) {
        // For s = 10 the first layer starts 15 pixels in and is 10 smaller; four rings grow it 4
        // pixels each way, ending 9 pixels past the body and still inside the bounds.
        GS_Rect layer{x + 1.5f * s, y + 1.5f * s, ws - s, hs - s};
        context->setColourRGBA(shade->getRed(), shade->getGreen(), shade->getBlue(), shadowAlpha);
        context->fillPath(points, makeRoundedRectPath(points, layer, r), nullptr);
        // Each ring a pixel wider and fainter: the layers add up to a soft edge.
        float a = shadowAlpha;
        for (std::int32_t ring = 1; s / 2 > static_cast<float>(ring); ++ring) {
            // With shadowAlpha 1 the rings paint at 0.707, 0.5, 0.354 and 0.25.
            a *= 0.707f;
            layer = {layer.x - 1, layer.y - 1, layer.width + 2, layer.height + 2};
            context->setColourRGBA(shade->getRed(), shade->getGreen(), shade->getBlue(), a);
            context->fillPath(points, makeRoundedRectPath(points, layer, r + 1), nullptr);
        }
    }
    // The half-border inset keeps the stroke, centred on the path, inside the shrunk box; radius r
    // − b/2 puts its outer edge at r.
    const GS_Rect inner{x + b / 2, y + b / 2, ws - b, hs - b};
    if (GS_Colour* body = colours[0]) {
        context->setColour(body);
        context->fillPath(points, makeRoundedRectPath(points, inner, r - b / 2), nullptr);
    }
    if (GS_Colour* line = colours[1]) {
        context->setColour(line);
        context->strokePath(points, makeRoundedRectPath(points, inner, r - b / 2), true, b);
    }
}
