#pragma once
// GS_ScrollBar: the scroll-bar record that a scrolling view embeds. The owner fills the axis
// (`horizontal`), the `step` positions snap to, the content length, the visible area
// (`viewRect`, also the clip when drawing) and the track, and sets `thumbDirty` whenever it
// changes one of them; the bar keeps the position and the thumb.
//
// A press on the thumb starts a drag that the owner follows with dragTo; a press elsewhere on
// the track jumps at once, as if the thumb had been dragged from the track's centre to the
// press. A bar whose visible length or step is zero or not finite, or whose content is empty,
// never moves (its thumb then fills the track).
//
// THREADS: the editor's thread, like its owner.

#include "GS_View/GS_Geometry.h"

#include <cstdint>

class GS_Colour;
class GS_Context;

struct GS_ScrollBar {
    // What dragTo answers: whether the position changed, and where the thumb now starts along
    // the axis, in pixels from the track's start.
    struct DragResult {
        bool changed = false;
        float thumbOffset = 0;
    };

    std::int32_t horizontal = 0;  // 1: scrolls along x; 0: along y
    float position = 0;           // in content units, 0 .. max(content - visible, 0)
    float step = 1;
    float contentLength = 0;
    GS_Rect viewRect{};
    GS_Rect trackRect{};
    GS_Rect thumbRect{};
    vec2 pressPoint{};
    bool pressed = false;
    float positionAtPress = 0;
    bool dragging = false;
    bool thumbDirty = true;

    // The thumb from the fields: the track moved in by half a pixel, placed and sized along
    // the axis by the share of the content that is visible.
    void layoutThumb();
    // True when the press moved the bar (a press on the track off the thumb); a press on the
    // thumb sets `onThumb` and begins a drag, answering false.
    bool mouseDown(const vec2& point, bool& onThumb);
    DragResult dragTo(const vec2& point);
    // A vertical bar `width` wide along the right edge of `bounds`, stepping by its width;
    // answers what is left of `bounds` for the content.
    GS_Rect placeAtRightEdge(const GS_Rect& bounds, float width);
    // Ends a drag with a last move to `point`; true when that move changed the position.
    bool release(const vec2& point);
    // Moves the position by `steps` wheel steps toward the start (negative: toward the end),
    // kept within the content; false when the content fits the view and nothing can move.
    bool wheel(std::int32_t steps);
    // The track, its frame and the thumb, each in its colour when given, clipped to the
    // visible area; nothing without a thumb colour or when the content fits the view.
    void draw(GS_Context* context, GS_Colour* trackColour, GS_Colour* frameColour, GS_Colour* thumbColour);

private:
    float visibleLength() const { return horizontal != 0 ? viewRect.width : viewRect.height; }
    // Whether positions can be computed at all: a zero or non-finite divisor moves nothing.
    bool measurable() const;
};
