/*
 * Draws a ring segment whose start angle, arc, and inner and outer radii move from one pose to a
 * second as the control value f goes from 0 to 1. It is coloured by blending slots 0 to 2, with a
 * pointer line in slot 3 at the arc's end. The eight parameters sit pose by pose as start, arc,
 * inner, outer; kCircNames labels them for the display, and kCircRecords gives each its
 * GR_PROPERTY key and id for the writer and reader.
 */
#include "GS_View/Controls/shapes/GS_ShapeCirc.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* kCircNames[GS_ShapeCirc::kParameterCount] = {"AS0", "AE0", "RI0", "RO0",
                                                                    "AS1", "AE1", "RI1", "RO1"};
constexpr const char* kCircTexts[GS_ShapeCirc::kParameterCount] = {
    "minAngleStart: %.2f", "minAngleArc: %.2f", "minRadiusInner: %.2f", "minRadiusOuter: %.2f",
    "maxAngleStart: %.2f", "maxAngleArc: %.2f", "maxRadiusInner: %.2f", "maxRadiusOuter: %.2f"};
// GR_PROPERTY key and id of each parameter.
constexpr struct {
    const char* key;
    std::int32_t id;
} kCircRecords[GS_ShapeCirc::kParameterCount] = {{"angles", 0}, {"angles", 1}, {"radius", 0}, {"radius", 1},
                                                 {"angles", 2}, {"angles", 3}, {"radius", 2}, {"radius", 3}};

}  // namespace

GS_ShapeCirc::GS_ShapeCirc(GS_ViewMan* owner, std::int32_t themeIndex) : GS_Shape(owner, themeIndex, "Circ")
{
    if (owner == nullptr) return;
    for (std::int32_t i = 0; i < 9; ++i) {
        char colourName[32];
        GS_STD::sprintf(colourName, "defaultCirc%d", i + 1);
        // A colour name the view manager lacks leaves its slot null.
        colours[i] = owner->findColour(colourName);
    }
}

const char* GS_ShapeCirc::getTypeName() { return "circ"; }
std::int32_t GS_ShapeCirc::getNumColours() { return 9; }
std::int32_t GS_ShapeCirc::getNumShapeParameters() { return kParameterCount; }

const char* GS_ShapeCirc::getShapeParameterName(std::int32_t index)
{
    return index >= 0 && index < kParameterCount ? kCircNames[index] : "huh?";
}

void GS_ShapeCirc::setShapeParameter(std::int32_t index, float delta)
{
    if (index < 0 || index >= kParameterCount || !std::isfinite(delta)) {
        showParameter("CircParam", nullptr);
        return;
    }
    float& value = parameters[index];
    // Each pose lists start angle, arc, inner and outer radius: the index modulo 4 says which.
    switch (index % 4) {
    // Angles move a degree per step; start stays within ±360, arc within ±359.
    case 0: value = std::clamp(value + delta, -360.0f, 360.0f); break;
    case 1: value = std::clamp(value + delta, -359.0f, 359.0f); break;
    // Radii move 0.02 per step as fractions of the smaller side; inner stays from 0 up to its
    // pose's outer: 0.3 with outer 0.4 and delta 10 stops at 0.4.
    case 2: value = std::min(std::max(0.0f, value + delta * 0.02f), parameters[index + 1]); break;
    // Outer is capped at 0.499 but never below inner; if inner is higher, inner wins.
    default: value = std::max(std::min(0.499f, value + delta * 0.02f), parameters[index - 1]); break;
    }
    char text[32];
    GS_STD::sprintf(text, kCircTexts[index], static_cast<double>(value));
    showParameter("CircParam", text);
}

// Records map angles ids 0..3 to AS0, AE0, AS1, AE1 and radius ids 0..3 to RI0, RO0, RI1, RO1, so
// file order differs from parameter order.
void GS_ShapeCirc::outputShapeParameters(std::FILE* file)
{
    // Angles first, then radii, each by id.
    for (const char* key : {"angles", "radius"})
        for (std::int32_t id = 0; id < 4; ++id)
            for (std::int32_t i = 0; i < kParameterCount; ++i)
                if (kCircRecords[i].id == id && std::strcmp(kCircRecords[i].key, key) == 0)
                    writeParameter(file, key, id, parameters[i]);
}

bool GS_ShapeCirc::setShapeProperty(const char* key, std::int32_t id, float value)
{
    // A known key answers true even when no row has its id, and then changes nothing; values are
    // stored unclamped.
    bool known = false;
    for (std::int32_t i = 0; i < kParameterCount; ++i) {
        if (std::strcmp(kCircRecords[i].key, key) != 0) continue;
        known = true;
        if (kCircRecords[i].id == id) parameters[i] = value;
    }
    return known;
}

void GS_ShapeCirc::drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour*, GS_Colour*, float f, float alpha)
{
    if (context == nullptr || !(alpha > 0) || !hasArea(rect)) return;
    const vec2 centre{rect.x + centreX * rect.width, rect.y + centreY * rect.height};
    const float u = std::min(rect.width, rect.height);

    GS_Colour* first = f < 0.5f ? colours[0] : colours[1];
    GS_Colour* second = f < 0.5f ? colours[1] : colours[2];
    // Below 0.5, slots 0 and 1 blend with t = 2f; from 0.5, slots 1 and 2 blend: f = 0.75 lies
    // midway between slots 1 and 2.
    const float t = f < 0.5f ? 2 * f : 2 * (f - 0.5f);
    if (first != nullptr && second != nullptr) {
        const float a1 = first->getAlpha() * alpha, a2 = second->getAlpha() * alpha;
        context->setColourRGBA(first->getRed() + (second->getRed() - first->getRed()) * t,
                               first->getGreen() + (second->getGreen() - first->getGreen()) * t,
                               first->getBlue() + (second->getBlue() - first->getBlue()) * t, a1 + (a2 - a1) * t);
    } else if (GS_Colour* only = first != nullptr ? first : second) {
        context->setColourRGBA(only->getRed(), only->getGreen(), only->getBlue(), only->getAlpha() * alpha);
    } else {
        context->setColourRGBA(0, 0, 0, 1);
    }

    const float* p = parameters;
    // Each value is pose 0's plus f times the difference: RI0 0.2, RI1 0.4, f 0.5 and a 100-pixel
    // side give 30 pixels.
    const float inner = (p[kRI0] + (p[kRI1] - p[kRI0]) * f) * u;
    const float outer = (p[kRO0] + (p[kRO1] - p[kRO0]) * f) * u;
    const float start = p[kAS0] + (p[kAS1] - p[kAS0]) * f;
    const float end = start + p[kAE0] + (p[kAE1] - p[kAE0]) * f;
    // A negative arc ends before its start, so the angles are passed lowest first.
    context->fillArc(centre, inner, outer, std::min(start, end), std::max(start, end));

    if (GS_Colour* pointer = colours[3]) {
        context->setColourRGBA(pointer->getRed(), pointer->getGreen(), pointer->getBlue(), pointer->getAlpha() * alpha);
        context->drawLine(polar(centre, end, inner), polar(centre, end, outer), 1);
    }
}
