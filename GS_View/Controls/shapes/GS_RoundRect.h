#pragma once
// A rectangle with rounded corners, a fill (slot 0) and a border (slot 1). Border width is
// border × 25 pixels, corner radius radius × 100 pixels.
//
// THREADS: the editor's thread.

#include "GS_View/Controls/shapes/GS_Shape.h"

#include <cstdint>
#include <cstdio>

class GS_RoundRect : public GS_Shape {
public:
    GS_RoundRect(GS_ViewMan* viewMan, std::int32_t themeIndex);

    const char* getTypeName() override;
    void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                   float frameValue, float alpha) override;
    std::int32_t getNumColours() override;
    std::int32_t getNumShapeParameters() override;
    const char* getShapeParameterName(std::int32_t index) override;
    void setShapeParameter(std::int32_t index, float delta) override;

    float border = 0.1f;
    float radius = 0.1f;

protected:
    void outputShapeParameters(std::FILE* file) override;
    bool setShapeProperty(const char* name, std::int32_t id, float value) override;
};
