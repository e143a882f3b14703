#include "GS_View/Controls/shapes/GS_Shape.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

// Reports a changed fraction or size of a rectangle shape in display record 1.
std::string parameterText(const char* name, float value)
{
    char text[32];
    GS_STD::sprintf(text, "%s: %.2f", name, static_cast<double>(value));
    return text;
}

// The point at `degrees` (0 at 12 o'clock, clockwise on screen) and `distance` from `centre`.
vec2 polar(const vec2& centre, float degrees, float distance)
{
    const float a = degrees * kDegrees;
    return {centre.x + distance * std::sin(a), centre.y - distance * std::cos(a)};
}

// A drawable rectangle: sides above 0 (a side that is no number is not above 0).
bool hasArea(const GS_Rect& r) { return r.width > 0 && r.height > 0 && std::isfinite(r.x) && std::isfinite(r.y); }

// Border and corner radius in pixels of the rectangle kinds, never negative.
float borderPixels(float border) { return std::max(0.0f, border * 25); }
float radiusPixels(float radius) { return std::max(0.0f, radius * 100); }

// Strokes `count` points from `from` through a copy, as a stroke thins and extends its list
// in place and the caller's outline is used again.
void strokeCopy(GS_Context* context, const vec2* from, std::int32_t count, bool closed, float width)
{
    vec2 points[320];
    if (count < 2 || count > 317) return;
    std::copy(from, from + count, points);
    context->strokePath(points, count, closed, width);
}

}  // namespace

// --- rounded rectangle ---------------------------------------------------------------------------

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
    if (context == nullptr || !(alpha > 0) || !hasArea(rect)) return;
    if (colour != nullptr) paintLines[kColourArgument].log("inBG != nullptr");
    GS_Colour* fillSource = colour != nullptr ? colour : colours[0];
    GS_Colour* borderSource = secondColour != nullptr ? secondColour : colours[1];
    if (fillSource != nullptr && alpha < 1) paintLines[kAlphaCopy].log("making a copy of BG");
    const GS_AlphaColour fill(context, fillSource, alpha);
    const GS_AlphaColour line(context, borderSource, alpha);

    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    float b = borderPixels(border), r = radiusPixels(radius);
    if (h < 2 * r) r = h / 2;
    if (h < 2 * b) b = h / 2;
    if (w < 2 * r) r = w / 2;
    if (w < 2 * b) b = w / 2;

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

// --- captioned rectangle -------------------------------------------------------------------------

GS_CaptionRect::GS_CaptionRect(GS_ViewMan* owner, std::int32_t themeIndex)
    : GS_Shape(owner, themeIndex, "Captioned Rect")
{
}

const char* GS_CaptionRect::getTypeName() { return "captioned rect"; }
std::int32_t GS_CaptionRect::getNumColours() { return 4; }
std::int32_t GS_CaptionRect::getNumShapeParameters() { return 3; }

const char* GS_CaptionRect::getShapeParameterName(std::int32_t index)
{
    return index == 0 ? "border" : index == 1 ? "radius" : index == 2 ? "caption" : "huh?";
}

void GS_CaptionRect::setShapeParameter(std::int32_t index, float delta)
{
    if (index < 0 || index > 2 || !std::isfinite(delta)) {
        showParameter("RRParam", nullptr);
        return;
    }
    float& value = index == 0 ? border : index == 1 ? radius : caption;
    value = index == 2 ? std::clamp(value + delta, 5.0f, 100.0f) : std::clamp(value + delta * 0.01f, 0.0f, 1.0f);
    showParameter("RRParam", parameterText(getShapeParameterName(index), value).c_str());
}

void GS_CaptionRect::outputShapeParameters(std::FILE* file)
{
    writeParameter(file, "border", 0, border);
    writeParameter(file, "radius", 0, radius);
    writeParameter(file, "caption", 0, caption);
}

bool GS_CaptionRect::setShapeProperty(const char* key, std::int32_t, float value)
{
    if (std::strcmp(key, "border") == 0) border = value;
    else if (std::strcmp(key, "radius") == 0) radius = value;
    else if (std::strcmp(key, "caption") == 0) caption = value;
    else return false;
    return true;
}

void GS_CaptionRect::drawSquare(GS_Context* context, const GS_Rect& rect, float b, GS_Colour* body, GS_Colour* band,
                                GS_Colour* frame, GS_Colour* frameShade)
{
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    if (body != nullptr || band != nullptr) {
        const float hc = std::min(caption, h - 2 * b);
        if (band != nullptr && hc > 0) {
            context->setColour(band);
            context->fillRect({x + b, y + b, w - 2 * b, hc});
        }
        const float rest = h - 2 * b - std::max(hc, 0.0f);
        if (body != nullptr && rest > 0) {
            context->setColour(body);
            context->fillRect({x + b, y + b + std::max(hc, 0.0f), w - 2 * b, rest});
        }
    }
    if (frame == nullptr) return;
    const GS_Rect f{x + b / 2, y + b / 2, w - b, h - b};
    context->setColour(frame);
    if (frameShade == nullptr) {
        context->strokeRect(f, b);
        return;
    }
    const vec2 bottomLeft{f.x, f.y + f.height}, topLeft{f.x, f.y}, topRight{f.x + f.width, f.y};
    const vec2 bottomRight{f.x + f.width, f.y + f.height};
    const vec2 lit[3] = {bottomLeft, topLeft, topRight};
    strokeCopy(context, lit, 3, false, b);
    context->setColour(frameShade);
    const vec2 shade[3] = {bottomLeft, bottomRight, topRight};
    strokeCopy(context, shade, 3, false, b);
}

void GS_CaptionRect::drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                               float, float)
{
    if (context == nullptr || !hasArea(rect)) return;
    GS_Colour* body = colour != nullptr ? colour : colours[0];
    GS_Colour* band = secondColour != nullptr ? secondColour : colours[1];
    GS_Colour* frame = colours[2];
    GS_Colour* frameShade = colours[3];

    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    float b = borderPixels(border), r = radiusPixels(radius);
    if (h < 2 * r) r = h / 2;
    if (h < 2 * b) b = h / 2;
    if (w < 2 * b) b = w / 2;
    const float rc = w < 2 * r ? w / 2 : r;
    const float inner = rc - b / 2;
    // Below two pixels the rounded outline is a four-corner path that does not split into a
    // band and a body: such corners are drawn square.
    if (rc < 1 || inner < 2) {
        drawSquare(context, rect, b, body, band, frame, frameShade);
        return;
    }

    const GS_Rect f{x + b / 2, y + b / 2, w - b, h - b};
    vec2 outline[320];
    const std::int32_t n = makeRoundedRectPath(outline, f, inner);
    const std::int32_t m = n / 2;
    if (body != nullptr || band != nullptr) {
        const float c = std::max(1.0f, std::min(caption - inner, h - inner));
        vec2 part[320];
        if (band != nullptr) {
            // The top half, closed a band's depth below its two ends.
            std::copy(outline, outline + m, part);
            part[m] = {outline[m - 1].x, outline[m - 1].y + c};
            part[m + 1] = {outline[0].x, outline[0].y + c};
            context->setColour(band);
            context->fillPath(part, m + 2, nullptr);
        }
        if (body != nullptr) {
            // From the band's lower edge along the two bottom corners.
            part[0] = {outline[0].x, outline[0].y + c};
            part[1] = {outline[m - 1].x, outline[m - 1].y + c};
            std::copy(outline + m, outline + n, part + 2);
            context->setColour(body);
            context->fillPath(part, n - m + 2, nullptr);
        }
    }
    if (frame == nullptr) return;
    context->setColour(frame);
    if (frameShade == nullptr) {
        strokeCopy(context, outline, n, true, b);
        return;
    }
    // A bevelled frame: the list begins in the middle of the bottom-left corner, the lit half
    // runs up to the middle of the top-right corner and the shaded half on round to the start.
    const std::int32_t eighth = n / 8;
    vec2 ring[320];
    for (std::int32_t k = 0; k <= n; ++k) ring[k] = outline[(k - eighth + n) % n];
    strokeCopy(context, ring, m + 1, false, b);
    context->setColour(frameShade);
    strokeCopy(context, ring + m, n - m + 1, false, b);
}

// --- value ring ----------------------------------------------------------------------------------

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
    case 0: value = std::clamp(value + delta, -360.0f, 360.0f); break;
    case 1: value = std::clamp(value + delta, -359.0f, 359.0f); break;
    case 2: value = std::min(std::max(0.0f, value + delta * 0.02f), parameters[index + 1]); break;
    default: value = std::max(std::min(0.499f, value + delta * 0.02f), parameters[index - 1]); break;
    }
    char text[32];
    GS_STD::sprintf(text, kCircTexts[index], static_cast<double>(value));
    showParameter("CircParam", text);
}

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
    const float inner = (p[kRI0] + (p[kRI1] - p[kRI0]) * f) * u;
    const float outer = (p[kRO0] + (p[kRO1] - p[kRO0]) * f) * u;
    const float start = p[kAS0] + (p[kAS1] - p[kAS0]) * f;
    const float end = start + p[kAE0] + (p[kAE1] - p[kAE0]) * f;
    context->fillArc(centre, inner, outer, std::min(start, end), std::max(start, end));

    if (GS_Colour* pointer = colours[3]) {
        context->setColourRGBA(pointer->getRed(), pointer->getGreen(), pointer->getBlue(), pointer->getAlpha() * alpha);
        context->drawLine(polar(centre, end, inner), polar(centre, end, outer), 1);
    }
}

// --- pointer triangle ----------------------------------------------------------------------------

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
    const float a = (minAngle + (maxAngle - minAngle) * f - 90) * kDegrees;
    const float halfWidth = bounds.width / 2;
    const vec2 centre{bounds.x + halfWidth, bounds.y + bounds.height / 2};
    const vec2 tip = centre + vec2{std::cos(a), std::sin(a)} * (outerRadius * halfWidth * 0.01f);
    const float side = (outerRadius - innerRadius) * halfWidth * 0.01f;
    const float half = arrowAngle / 2 * kDegrees;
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

// --- tick ring -----------------------------------------------------------------------------------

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
    const std::int32_t per = static_cast<std::int32_t>(divisions) + 1;
    const std::int32_t total = (static_cast<std::int32_t>(ticks) - 1) * per;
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
        const bool main = i % per == 0;
        const float outer = main ? outerRadius * hw / 100 : divLen / 100 * outerRadius * hw / 100;
        const float width = main ? tickWidth * hw / 100 : divWidth / 100 * tickWidth * hw / 100;
        std::int32_t count = 0;
        if (kind == 0) {
            const vec2 o = polar({0, 0}, angle + 90, width / 2);
            const vec2 from = polar(centre, angle, inner), to = polar(centre, angle, outer);
            points[0] = from + o;
            points[1] = from - o;
            points[2] = to - o;
            points[3] = to + o;
            count = 4;
        } else {
            const vec2 dot = polar(centre, angle, inner);
            count = static_cast<std::int32_t>(std::clamp(2 * outer, 5.0f, 30.0f));
            for (std::int32_t j = 0; j < count; ++j)
                points[j] = polar(dot, static_cast<float>(j) * 360.0f / static_cast<float>(count), outer);
        }
        context->setColourWithAlpha(paint.get(), total > 0 ? static_cast<float>(i) / static_cast<float>(total) : 0.0f);
        context->fillPath(points, count, nullptr);
    }
}

// --- star ----------------------------------------------------------------------------------------

namespace {

constexpr float kPi = 3.14159265358979f;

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
        const vec2 arcCentre{cx + std::cos(v + rotation) * (radius - cornerRadius),
                             cy + std::sin(v + rotation) * (radius - cornerRadius)};
        float m = 0;
        for (std::int32_t j = 0; j < k; ++j) {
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
        const float t = ((last.x - cx) * mid.y - (last.y - cy) * mid.x) / denominator;
        const vec2 bowCentre = last + along * t;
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
    const float corner = cornerRadius * radius * 0.01f;
    // A script may give any count: the path is made for 3 to 23 points, which its buffer holds.
    const auto n = static_cast<std::int32_t>(std::clamp(numEdges, 3.0f, static_cast<float>(kMaxEdges)));
    const float bow = edgeBow * 0.002f * static_cast<float>(n) + 1;
    const float rotation = (minAngle + (maxAngle - minAngle) * f) * kDegrees;
    return makeStarPath(points, n, bounds.x + bounds.width / 2, bounds.y + bounds.height / 2, radius, corner, bow,
                        rotation);
}

std::int32_t GS_ShapeStar::makeOutline(vec2* points, const GS_Rect& bounds, std::int32_t maxPoints, float f)
{
    if (points == nullptr || numEdges > static_cast<float>(maxPoints)) return 0;
    vec2 path[600];
    const std::int32_t count = buildPath(path, bounds, f);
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
    if (GS_Colour* outline = colours[1]) {
        context->setColour(outline);
        context->strokePath(points, count, true, outlineWidth);
    }
}

// --- shadowed rectangle --------------------------------------------------------------------------

namespace {
constexpr const char* kLolliNames[4] = {"border", "radius", "shadowSize", "shadowAlpha"};
// Shadow offsets beyond this many pixels come only from scripts; they would only add rings.
constexpr float kMaxShadowPixels = 100;
}  // namespace

GS_LolliRect::GS_LolliRect(GS_ViewMan* owner, std::int32_t themeIndex) : GS_Shape(owner, themeIndex, "Lolli Rect") {}

const char* GS_LolliRect::getTypeName() { return "lolli rect"; }
std::int32_t GS_LolliRect::getNumColours() { return 4; }
std::int32_t GS_LolliRect::getNumShapeParameters() { return 4; }

float* GS_LolliRect::parameter(std::int32_t index)
{
    float* all[4] = {&border, &radius, &shadowSize, &shadowAlpha};
    return index >= 0 && index < 4 ? all[index] : nullptr;
}

const char* GS_LolliRect::getShapeParameterName(std::int32_t index)
{
    return index >= 0 && index < 4 ? kLolliNames[index] : "huh?";
}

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
    const float s =
        w < 16 || h < 16 ? 0.0f : std::trunc(std::clamp(shadowSize * 10, 0.0f, kMaxShadowPixels));
    const float ws = w - s, hs = h - s;
    float b = borderPixels(border), r = radiusPixels(radius);
    if (hs < 2 * r) r = hs / 2;
    if (hs < 2 * b) b = hs / 2;
    if (ws < 2 * r) r = ws / 2;
    if (ws < 2 * b) b = ws / 2;

    vec2 points[256];
    if (GS_Colour* shade = colours[2]; shade != nullptr && s != 0) {
        GS_Rect layer{x + 1.5f * s, y + 1.5f * s, ws - s, hs - s};
        context->setColourRGBA(shade->getRed(), shade->getGreen(), shade->getBlue(), shadowAlpha);
        context->fillPath(points, makeRoundedRectPath(points, layer, r), nullptr);
        // Each ring a pixel wider and fainter: the layers add up to a soft edge.
        float a = shadowAlpha;
        for (std::int32_t ring = 1; s / 2 > static_cast<float>(ring); ++ring) {
            a *= 0.707f;
            layer = {layer.x - 1, layer.y - 1, layer.width + 2, layer.height + 2};
            context->setColourRGBA(shade->getRed(), shade->getGreen(), shade->getBlue(), a);
            context->fillPath(points, makeRoundedRectPath(points, layer, r + 1), nullptr);
        }
    }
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

// --- hexagonal bar -------------------------------------------------------------------------------

vec2 vec2RayIntersect(const vec2& p, const vec2& r, const vec2& q, const vec2& s, const char* suffix)
{
    auto cross = [](const vec2& a, const vec2& b) { return a.x * b.y - a.y * b.x; };
    const float denominator = cross(r, s);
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
    if (points == nullptr || maxPoints < 9) return 0;
    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    const float d = w * hexOut * 0.01f;
    const vec2 p0{x + d, y}, p1{x + w - d, y};
    const vec2 bottomRight{x + w - d, y + h}, bottomLeft{x + d, y + h};
    const vec2 centre{x + w / 2, y + h / 2};
    // The left tip lies on the 120-degree edge of a regular hexagon, at mid-height.
    const vec2 left = vec2RayIntersect(p0, {-0.49999982f, 0.8660255f}, centre, {-1, 0});
    const vec2 right{x + w + (x - left.x), left.y};
    std::int32_t n = 0;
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
    points[n] = p0;
    return n;
}

void GS_ShapeHexaRect::drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour*, float f,
                                 float alpha)
{
    if (context == nullptr || !(alpha > 0) || !hasArea(rect)) return;
    const GS_AlphaColour fill(context, colour != nullptr ? colour : colours[0], alpha);
    if (fill.get() == nullptr) return;
    vec2 points[10] = {};
    const std::int32_t count = makeOutline(points, rect, 10, f);
    paintLines[kPainting].log("%s: %f %f %f %f", "painting GS_ShapeHexaRect", static_cast<double>(rect.x),
                              static_cast<double>(rect.y), static_cast<double>(rect.width),
                              static_cast<double>(rect.height));
    context->setColour(fill.get());
    context->fillPath(points, count, nullptr);
}
