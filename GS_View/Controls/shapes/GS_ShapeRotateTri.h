#pragma once
// A triangular pointer turning around the centre with the frame value: from minAngle at 0 to
// maxAngle at 1, its base at innerRadius and its tip at outerRadius (percent of half the
// width), opening arrowAngle degrees at the tip. One colour.
//
// THREADS: the editor's thread.

#include "GS_View/Controls/shapes/GS_Shape.h"

#include <cstdint>
#include <cstdio>

class GS_ShapeRotateTri : public GS_Shape {
public:
    GS_ShapeRotateTri(GS_ViewMan* viewMan, std::int32_t themeIndex);

    const char* getTypeName() override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                   float frameValue, float alpha) override;
    std::int32_t getNumColours() override;
    std::int32_t makeOutline(vec2* points, const GS_Rect& bounds, std::int32_t maxPoints, float frameValue) override;

    float minAngle = -150;
    float maxAngle = 150;
    float innerRadius = 50;
    float outerRadius = 70;
    float arrowAngle = 60;
};
