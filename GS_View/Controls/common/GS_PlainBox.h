#pragma once
// The plain box many controls paint under their content: a fill over the bounds, then a border
// line on the rectangle half a point inside them, so that a one-point line covers whole pixels.
//
// THREADS: the editor's thread (painting).

#include "GS_View/GS_Context.h"
#include "GS_View/GS_Geometry.h"

class GS_Colour;

// `fill` over `bounds`, then a `border` line of `width`; each only when given.
inline void drawPlainBox(GS_Context* context, const GS_Rect& bounds, GS_Colour* fill, GS_Colour* border,
                         float width = 1)
{
    if (fill != nullptr) {
        context->setColour(fill);
        context->fillRect(bounds);
    }
    if (border != nullptr) {
        context->setColour(border);
        context->strokeRect({bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1}, width);
    }
}
