#pragma once
// A ring of scale ticks (bars or dots) from minAngle to maxAngle: numTicks main ticks with
// numDivs division ticks between two of them. A gradient colour gives each tick the colour at
// its place along the ring. One colour; the frame value is ignored.
//
// THREADS: the editor's thread.

#include "GS_View/Controls/shapes/GS_Shape.h"

#include <cstdint>
#include <cstdio>

class GS_ShapeTickRing : public GS_Shape {
public:
    GS_ShapeTickRing(GS_ViewMan* viewMan, std::int32_t themeIndex);

    const char* getTypeName() override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                   float frameValue, float alpha) override;
    std::int32_t getNumColours() override;

    float minAngle = -150;
    float maxAngle = 150;
    float numTicks = 5;
    float numDivs = 0;
    float innerRadius = 50;
    float outerRadius = 70;
    float tickWidth = 2;
    float divWidth = 1;
    float divLen = 0;
    float shape = 0;  // 0 bars, 1 dots
};
