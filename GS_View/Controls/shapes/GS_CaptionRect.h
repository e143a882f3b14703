#pragma once
// A panel with a caption band across its top: slot 0 the body, 1 the band, 2 the frame (its
// top and left half when slot 3, the bottom and right half, is set).
//
// THREADS: the editor's thread.

#include "GS_View/Controls/shapes/GS_Shape.h"

#include <cstdint>
#include <cstdio>

class GS_CaptionRect : public GS_Shape {
public:
    GS_CaptionRect(GS_ViewMan* viewMan, std::int32_t themeIndex);

    const char* getTypeName() override;
    void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                   float frameValue, float alpha) override;
    std::int32_t getNumColours() override;
    std::int32_t getNumShapeParameters() override;
    const char* getShapeParameterName(std::int32_t index) override;
    void setShapeParameter(std::int32_t index, float delta) override;

    float border = 0.1f;
    float radius = 0.1f;
    float caption = 12;  // band height in pixels

protected:
    void outputShapeParameters(std::FILE* file) override;
    bool setShapeProperty(const char* name, std::int32_t id, float value) override;

private:
    void drawSquare(GS_Context* context, const GS_Rect& rect, float b, GS_Colour* body, GS_Colour* band,
                    GS_Colour* frame, GS_Colour* frameShade);
};
