#pragma once
// Rectangle arithmetic shared by the view manager's dirty region and the controls' painting.

#include "GS_View/GS_Geometry.h"

#include <algorithm>

// The smallest rectangle holding `a` and `b`.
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
