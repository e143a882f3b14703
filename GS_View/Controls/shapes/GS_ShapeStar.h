#pragma once
// A regular star or polygon with rounded corners and inward-bowed edges, turned from minAngle
// at frame value 0 to maxAngle at 1: slot 0 the fill, slot 1 the outline.
//
// THREADS: the editor's thread.

#include "GS_View/Controls/shapes/GS_Shape.h"

#include <cstdint>
#include <cstdio>

// Writes the star of `n` points around (cx, cy) with outer radius `radius` into `points` and
// returns its point count: n for sharp corners, n × k with corners rounded by `cornerRadius`
// (k points each, at most 10), 2 × n × k when `bow` above 1 also bows the edges inwards.
// `rotation` in radians turns it from the positive x axis, clockwise on screen. Room for
// 2 × n × 10 points is needed.
std::int32_t makeStarPath(vec2* points, std::int32_t n, float cx, float cy, float radius, float cornerRadius, float bow,
                          float rotation);

class GS_ShapeStar : public GS_Shape {
public:
    static constexpr std::int32_t kParameterCount = 6;
    static constexpr std::int32_t kMaxEdges = 23;

    GS_ShapeStar(GS_ViewMan* viewMan, std::int32_t themeIndex);

    const char* getTypeName() override;
    // None: a star offers no image adjustments.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                   float frameValue, float alpha) override;
    std::int32_t getNumColours() override;
    std::int32_t getNumShapeParameters() override;
    const char* getShapeParameterName(std::int32_t index) override;
    void setShapeParameter(std::int32_t index, float delta) override;
    std::int32_t makeOutline(vec2* points, const GS_Rect& bounds, std::int32_t maxPoints, float frameValue) override;

    float minAngle = 0;
    float maxAngle = 0;
    float numEdges = 5;
    float cornerRadius = 0;  // percent of the outer radius
    float edgeBow = 0;
    float outlineWidth = 0;

protected:
    void outputShapeParameters(std::FILE* file) override;
    bool setShapeProperty(const char* name, std::int32_t id, float value) override;

private:
    // The star's path for `bounds` at `frameValue` into `points` (room for 600).
    std::int32_t buildPath(vec2* points, const GS_Rect& bounds, float frameValue);
    float* parameter(std::int32_t index);
};
