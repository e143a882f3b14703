/*
 * Draws a rectangle with a caption band across its top, a body below it and a frame, with rounded
 * corners when the size allows and square corners otherwise. setShapeParameter steps its three
 * parameters (border, radius, caption), outputShapeParameters writes them and setShapeProperty
 * reads them back. drawShape clamps border and radius to the rectangle, builds one rounded outline
 * and splits it into band and body fills and one or two frame strokes; drawSquare does the same
 * with rectangles. Colour slots 0 to 3 are body, band, frame and frame shade, and a null slot
 * skips its part.
 */
#include "GS_View/Controls/shapes/GS_CaptionRect.h"

#include "GS_View/GS_Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Strokes `count` points from `from` through a copy, as a stroke thins and extends its list
// in place and the caller's outline is used again.
void strokeCopy(GS_Context* context, const vec2* from, std::int32_t count, bool closed, float width)
{
    vec2 points[320];
    // The cap leaves three of the 320 entries spare for the stroke to extend into; fewer than two
    // points draw nothing.
    if (count < 2 || count > 317) return;
    std::copy(from, from + count, points);
    context->strokePath(points, count, closed, width);
}

}  // namespace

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
    // A bad index or a non-finite step passes no text to showParameter and changes nothing.
    if (index < 0 || index > 2 || !std::isfinite(delta)) {
        showParameter("RRParam", nullptr);
        return;
    }
    float& value = index == 0 ? border : index == 1 ? radius : caption;
    // caption steps by whole units within 5 to 100, the same units as the rect's height. Border
    // and radius step by hundredths within 0 to 1, so radius 0.5 plus 3 gives 0.53.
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
    // Values read back are taken as they are, without the clamps of setShapeParameter.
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
        // The band's height is caption cut to the inner height: h 30, b 2 and caption 20 give a
        // 20-high band and a 6-high body, while caption 40 leaves no body.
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
    // The frame's centre line sits b/2 inside, so a stroke of width b stays within rect.
    const GS_Rect f{x + b / 2, y + b / 2, w - b, h - b};
    context->setColour(frame);
    if (frameShade == nullptr) {
        context->strokeRect(f, b);
        return;
    }
    const vec2 bottomLeft{f.x, f.y + f.height}, topLeft{f.x, f.y}, topRight{f.x + f.width, f.y};
    const vec2 bottomRight{f.x + f.width, f.y + f.height};
    // There are two open L strokes, top and left in the frame colour and bottom and right in
    // frameShade, which meet at the bottom-left and top-right corners.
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
    // Radius and border are clamped to half the height first, then border to half the width, then
    // the corner radius rc to half the width.
    if (h < 2 * r) r = h / 2;
    if (h < 2 * b) b = h / 2;
    if (w < 2 * b) b = w / 2;
    const float rc = w < 2 * r ? w / 2 : r;
    // inner is the radius of the stroke's centre line; w 100, h 40, b 4 and r 10 give rc 10 and
    // inner 8.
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
        // c is the band's depth below the ends of the outline's first half, at least 1; caption 20
        // with inner 8 gives 12.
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
    // k runs to n, so ring[n] repeats ring[0] and the shaded stroke closes at the start. With n
    // 40, eighth is 5 and ring[0] is outline[35]; the lit stroke is ring[0..20] and the shaded one
    // ring[20..40], and both include ring[20].
    for (std::int32_t k = 0; k <= n; ++k) ring[k] = outline[(k - eighth + n) % n];
    strokeCopy(context, ring, m + 1, false, b);
    context->setColour(frameShade);
    strokeCopy(context, ring + m, n - m + 1, false, b);
}
