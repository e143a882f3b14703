#pragma once
// Rectangle arithmetic shared by the view manager's dirty region and the controls' painting.
//
// THREADS: any (pure functions).

#include "GS_View/GS_Geometry.h"

#include <algorithm>

// The smallest rectangle holding `a` and `b`.
// Whether `p` lies in `r`, edges included.
inline bool containsPoint(const GS_Rect& r, const vec2& p)
{
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

inline GS_Rect unionOf(const GS_Rect& a, const GS_Rect& b)
{
    const float left = std::min(a.x, b.x);
    const float top = std::min(a.y, b.y);
    const float right = std::max(a.x + a.width, b.x + b.width);
    const float bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

// Whether `a` and `b` meet; touching counts.
inline bool meets(const GS_Rect& a, const GS_Rect& b)
{
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

// The parts of `r` (which meets `hole`) that lie outside `hole`, in this order: the band
// above the hole, the band below it, then of what is left between them the part left of the
// hole and the part right of it. Together they cover `r` minus `hole` exactly; parts without
// area are left out, so a rectangle inside the hole has none. Answers how many were written
// into `parts` (at most 4).
inline int partsAround(const GS_Rect& r, const GS_Rect& hole, GS_Rect (&parts)[4])
{
    int count = 0;
    const auto add = [&](const GS_Rect& part) {
        if (part.width > 0 && part.height > 0) parts[count++] = part;
    };
    float x = r.x, y = r.y, w = r.width, h = r.height;
    if (hole.y > y) {
        add({x, y, w, hole.y - y});
        h -= hole.y - y;
        y = hole.y;
    }
    if (y + h > hole.y + hole.height) {
        add({x, hole.y + hole.height, w, y + h - (hole.y + hole.height)});
        h -= y + h - (hole.y + hole.height);
    }
    if (hole.x > x) {
        add({x, y, hole.x - x, h});
        w -= hole.x - x;
        x = hole.x;
    }
    if (x + w > hole.x + hole.width) add({hole.x + hole.width, y, x + w - (hole.x + hole.width), h});
    return count;
}

// The part of `a` inside `b`, for rectangles that meet (touching gives an empty part).
inline GS_Rect intersectionOf(const GS_Rect& a, const GS_Rect& b)
{
    const float left = std::max(a.x, b.x);
    const float top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width);
    const float bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(right - left, 0.0f), std::max(bottom - top, 0.0f)};
}
