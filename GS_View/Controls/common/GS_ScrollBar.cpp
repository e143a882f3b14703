/*
 * Computes the scroll bar's thumb from its position, content and visible length, and moves the
 * position on presses, drags, releases and wheel steps. The position is kept in content units:
 * layoutThumb scales it into pixels by visible / content, and dragTo scales pixel moves back by
 * the inverse. thumbDirty lets a change defer the layout until the next press or draw. A press
 * stores pressPoint and positionAtPress, which every later dragTo and the final release measure
 * from, so mouseDown must come first.
 */
#include "GS_View/Controls/common/GS_ScrollBar.h"

#include "GS_View/GS_Context.h"

#include <algorithm>
#include <cmath>

namespace {

// The coordinate on the bar's axis; the non-const form lets mouseDown overwrite only that
// coordinate.
float& along(vec2& p, bool x) { return x ? p.x : p.y; }
float along(const vec2& p, bool x) { return x ? p.x : p.y; }

// Half-open: a point on the right or bottom edge counts as outside.
bool inside(const GS_Rect& r, const vec2& p)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

}  // namespace

bool GS_ScrollBar::measurable() const
{
    // Checks every divisor that layoutThumb and dragTo use, and the position they scale.
    const float v = visibleLength();
    return std::isfinite(v) && v > 0 && std::isfinite(contentLength) && contentLength > 0 && std::isfinite(step) &&
           step > 0 && std::isfinite(position);
}

void GS_ScrollBar::layoutThumb()
{
    // Until the checks pass, the thumb is the track moved in by half a pixel, so a bar that cannot
    // be measured shows a thumb filling its track.
    thumbRect = {trackRect.x + 0.5f, trackRect.y + 0.5f, trackRect.width - 1, trackRect.height - 1};
    thumbDirty = false;
    if (!measurable()) return;
    const float v = visibleLength();
    // Visible 200, content 800: share 0.25, so position 100 puts the thumb 25 pixels in and makes
    // it 50 long.
    const float share = v / contentLength;
    if (horizontal != 0) {
        thumbRect.x += position * share;
        thumbRect.width = share * v;
    } else {
        thumbRect.y += position * share;
        thumbRect.height = share * v;
    }
}

bool GS_ScrollBar::mouseDown(const vec2& point, bool& onThumb)
{
    if (thumbDirty) layoutThumb();
    onThumb = false;
    const bool x = horizontal != 0;
    // The thumb can only be grabbed while the content overflows the view.
    if (contentLength > visibleLength() && inside(thumbRect, point)) {
        onThumb = true;
        pressPoint = point;
        pressed = true;
        positionAtPress = position;
        dragging = true;
        return false;
    }
    if (!inside(trackRect, point)) return false;
    // The jump of a track press: as if the thumb were dragged from the track's centre.
    pressPoint = point;
    // Only the axis coordinate becomes the track's centre, so dragTo measures the press from
    // there.
    along(pressPoint, x) = x ? trackRect.x + trackRect.width / 2 : trackRect.y + trackRect.height / 2;
    positionAtPress = position;
    dragTo(point);
    dragging = false;
    pressed = false;
    return true;
}

GS_ScrollBar::DragResult GS_ScrollBar::dragTo(const vec2& point)
{
    thumbDirty = true;
    const bool x = horizontal != 0;
    // The distance is measured from the press point, not from the last move, so repeated calls do
    // not add up.
    const float d = along(point, x) - along(pressPoint, x);
    if (d == 0 || !std::isfinite(d) || !measurable()) return {};
    const float v = visibleLength();
    // Content 800, visible 200, a 10-pixel move gives 40 units; from position 0 with step 16, 40 /
    // 16 = 2.5 rounds to 3, giving 48, which is then clamped to 0 .. 600.
    float p = std::round((contentLength / v * d + positionAtPress) / step) * step;
    p = std::clamp(p, 0.0f, std::max(contentLength - v, 0.0f));
    if (p == position) return {false, p};
    position = p;
    layoutThumb();
    // Position 48 turns back into 48 × 200 / 800 = 12 pixels.
    return {true, p * v / contentLength};
}

GS_Rect GS_ScrollBar::placeAtRightEdge(const GS_Rect& bounds, float width)
{
    step = width;
    viewRect = {bounds.x + bounds.width - width, bounds.y, width, bounds.height};
    // The track sits 2.5 pixels inside the bar's strip on every side.
    trackRect = {bounds.x + bounds.width - width + 2.5f, bounds.y + 2.5f, width - 5, bounds.height - 5};
    thumbDirty = true;
    return {bounds.x, bounds.y, bounds.width - width, bounds.height};
}

bool GS_ScrollBar::release(const vec2& point)
{
    const bool changed = dragTo(point).changed;
    dragging = false;
    pressed = false;
    return changed;
}

bool GS_ScrollBar::wheel(std::int32_t steps)
{
    const float visible = visibleLength();
    // The negated comparison also refuses a NaN length.
    if (!(contentLength > visible)) return false;
    position = std::clamp(position - static_cast<float>(steps) * step, 0.0f, std::max(contentLength - visible, 0.0f));
    layoutThumb();
    return true;
}

void GS_ScrollBar::draw(GS_Context* context, GS_Colour* trackColour, GS_Colour* frameColour, GS_Colour* thumbColour)
{
    if (context == nullptr || thumbColour == nullptr || contentLength <= visibleLength()) return;
    if (thumbDirty) layoutThumb();
    // Saving and restoring around the clip keeps it from reaching later drawing.
    context->saveState();
    context->setClipRect(viewRect);
    if (trackColour != nullptr) {
        context->setColour(trackColour);
        context->fillRect(trackRect);
    }
    if (frameColour != nullptr) {
        context->setColour(frameColour);
        context->strokeRect(trackRect, 1.0f);
    }
    context->setColour(thumbColour);
    context->fillRect(thumbRect);
    context->restoreState();
}
