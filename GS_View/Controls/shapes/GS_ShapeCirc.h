#pragma once
// A ring sector between two poses that the frame value interpolates (a value arc): start
// angle, arc length and the two radii of each pose, a colour ramp over slots 0, 1 and 2 and
// a pointer line along the arc's end in slot 3.
//
// THREADS: the editor's thread.

#include "GS_View/Controls/shapes/GS_Shape.h"

#include <cstdint>
#include <cstdio>

class GS_ShapeCirc : public GS_Shape {
public:
    static constexpr std::int32_t kParameterCount = 8;
    enum Parameter : std::int32_t { kAS0, kAE0, kRI0, kRO0, kAS1, kAE1, kRI1, kRO1 };

    // Slots 0..8 from the view manager's colours "defaultCirc1" to "defaultCirc9".
    GS_ShapeCirc(GS_ViewMan* viewMan, std::int32_t themeIndex);

    const char* getTypeName() override;
    void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                   float frameValue, float alpha) override;
    std::int32_t getNumColours() override;
    std::int32_t getNumShapeParameters() override;
    const char* getShapeParameterName(std::int32_t index) override;
    void setShapeParameter(std::int32_t index, float delta) override;

    // Angles in degrees (0 at 12 o'clock, clockwise), radii as fractions of the smaller side.
    float parameters[kParameterCount] = {-135, 1, 0.4f, 0.4f, -135, 270, 0.45f, 0.45f};
    float centreX = 0.5f;
    float centreY = 0.5f;

protected:
    void outputShapeParameters(std::FILE* file) override;
    bool setShapeProperty(const char* name, std::int32_t id, float value) override;
};
