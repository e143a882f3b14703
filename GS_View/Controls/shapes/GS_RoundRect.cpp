/*
 * Draws a rounded rectangle with a fill and a border, each colour taken from the draw arguments
 * when given, else from slots 0 and 1, and scaled by the draw alpha through GS_AlphaColour. Border
 * and radius are capped to the box; a radius under a pixel falls back to plain rectangle calls,
 * otherwise one path serves both the fill and the stroke.
 */
#include "GS_View/Controls/shapes/GS_RoundRect.h"

#include "GS_View/Controls/shapes/GS_AlphaColour.h"
#include "GS_View/GS_Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

GS_RoundRect::GS_RoundRect(GS_ViewMan* owner, std::int32_t themeIndex) : GS_Shape(owner, themeIndex, "Rounded Rect") {}

const char* GS_RoundRect::getTypeName() { return "rounded rect"; }
std::int32_t GS_RoundRect::getNumColours() { return 2; }
std::int32_t GS_RoundRect::getNumShapeParameters() { return 2; }

const char* GS_RoundRect::getShapeParameterName(std::int32_t index)
{
    return index == 0 ? "border" : index == 1 ? "radius" : "huh?";
}

void GS_RoundRect::setShapeParameter(std::int32_t index, float delta)
{
    // Only 0 (border) and 1 (radius) name a member; any other index, like a non-finite delta,
    // shows no text.
    float* value = index == 0 ? &border : index == 1 ? &radius : nullptr;
    if (value == nullptr || !std::isfinite(delta)) {
        showParameter("RRParam", nullptr);
        return;
    }
    *value = std::clamp(*value + delta * 0.01f, 0.0f, 1.0f);
    showParameter("RRParam", parameterText(getShapeParameterName(index), *value).c_str());
}

void GS_RoundRect::outputShapeParameters(std::FILE* file)
{
    writeParameter(file, "border", 0, border);
    writeParameter(file, "radius", 0, radius);
}

bool GS_RoundRect::setShapeProperty(const char* key, std::int32_t, float value)
{
    if (std::strcmp(key, "border") == 0) border = value;
    else if (std::strcmp(key, "radius") == 0) radius = value;
    else return false;
    return true;
}

void GS_RoundRect::drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                             float, float alpha)
{
    // Written as !(alpha > 0) so that a NaN alpha draws nothing too.
    if (context == nullptr || !(alpha > 0) || !hasArea(rect)) return;
    // Each note is logged once per shape through its paintLines entry, not at every frame.
    if (colour != nullptr) paintLines[kColourArgument].log("inBG != nullptr");
    GS_Colour* fillSource = colour != nullptr ? colour : colours[0];
    GS_Colour* borderSource = secondColour != nullptr ? secondColour : colours[1];
    if (fillSource != nullptr && alpha < 1) paintLines[kAlphaCopy].log("making a copy of BG");
    const GS_AlphaColour fill(context, fillSource, alpha);
    const GS_AlphaColour line(context, borderSource, alpha);

    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    float b = borderPixels(border), r = radiusPixels(radius);
    // Caps at half a side: h = 30 with radius 0.2 (20 pixels) gives r = 15.
    if (h < 2 * r) r = h / 2;
    if (h < 2 * b) b = h / 2;
    if (w < 2 * r) r = w / 2;
    if (w < 2 * b) b = w / 2;

    // The fill is inset by the whole border so it lies inside the stroke, which runs centred half
    // a border in.
    if (r < 1) {
        if (fill.get() != nullptr) {
            context->setColour(fill.get());
            context->fillRect({x + b, y + b, w - 2 * b, h - 2 * b});
        }
        if (line.get() != nullptr) {
            context->setColour(line.get());
            context->strokeRect({x + b / 2, y + b / 2, w - b, h - b}, b);
        }
        return;
    }
    vec2 points[256];
    // The path runs half a border in with radius r − b/2: r = 10 and b = 2.5 give 8.75; below 2 it
    // comes out with square corners.
    const std::int32_t n = makeRoundedRectPath(points, {x + b / 2, y + b / 2, w - b, h - b}, r - b / 2);
    if (fill.get() != nullptr) {
        context->setColour(fill.get());
        context->fillPath(points, n, nullptr);
    }
    if (line.get() != nullptr) {
        context->setColour(line.get());
        context->strokePath(points, n, true, b);
    }
}
