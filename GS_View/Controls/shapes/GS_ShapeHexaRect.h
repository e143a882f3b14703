#pragma once
// A bar with pointed hexagonal ends, their tips cut flat where they would leave the bounds:
// hexOut is the indent of the top and bottom edges at each end, percent of the width.
//
// THREADS: the editor's thread.

#include "GS_View/Controls/shapes/GS_Shape.h"

#include <cstdint>
#include <cstdio>

// The crossing of the ray from `p` along `r` with the ray from `q` along `s`. Parallel rays
// log "GS_ShapeHexaRect !vec2RayIntersect" with `suffix` and give the middle of p and p + r when
// they lie on one line, else (0, 0).
vec2 vec2RayIntersect(const vec2& p, const vec2& r, const vec2& q, const vec2& s, const char* suffix = "");

class GS_ShapeHexaRect : public GS_Shape {
public:
    GS_ShapeHexaRect(GS_ViewMan* viewMan, std::int32_t themeIndex);

    const char* getTypeName() override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                   float frameValue, float alpha) override;
    std::int32_t getNumColours() override;
    // 6 or 8 points, then a copy of the first (room for 9 is needed).
    std::int32_t makeOutline(vec2* points, const GS_Rect& bounds, std::int32_t maxPoints, float frameValue) override;

    float hexOut = 0;
};
