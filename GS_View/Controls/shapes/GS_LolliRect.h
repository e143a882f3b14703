#pragma once
// A rounded rectangle with a soft drop shadow down and to the right: slot 0 the body, 1 the
// border, 2 the shadow's colour (its alpha from shadowAlpha); slot 3 is kept but not painted.
// Every draw argument but the context and the bounds is ignored.
//
// THREADS: the editor's thread.

#include "GS_View/Controls/shapes/GS_Shape.h"

#include <cstdint>
#include <cstdio>

class GS_LolliRect : public GS_Shape {
public:
    GS_LolliRect(GS_ViewMan* viewMan, std::int32_t themeIndex);

    const char* getTypeName() override;
    void drawShape(GS_Context* context, const GS_Rect& rect, GS_Colour* colour, GS_Colour* secondColour,
                   float frameValue, float alpha) override;
    std::int32_t getNumColours() override;
    std::int32_t getNumShapeParameters() override;
    const char* getShapeParameterName(std::int32_t index) override;
    void setShapeParameter(std::int32_t index, float delta) override;

    float border = 0.1f;
    float radius = 0.1f;
    float shadowSize = 0;  // shadow offset int(shadowSize × 10) pixels
    float shadowAlpha = 1;

protected:
    void outputShapeParameters(std::FILE* file) override;
    bool setShapeProperty(const char* name, std::int32_t id, float value) override;

private:
    float* parameter(std::int32_t index);
};
