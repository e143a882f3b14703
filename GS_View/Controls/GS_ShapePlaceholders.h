#pragma once
// Stand-ins for the vector shape graphics of GRAPHIC records ("circ", "rotate tri", "rounded
// rect", "captioned rect", "star shape", "tick ring", "stack") until their own classes exist:
// a graphic of the shape's type name with the base's defaults (256 × 256, scalable) that draws
// a light grey outline (a circle for "circ", the rectangle for the others) and writes its
// GRAPHIC record like every graphic.
//
// THREADS: the editor's thread.

#include "GS_View/GS_Graphic.h"

#include <cstdint>

class GS_ShapePlaceholder : public GS_Graphic {
public:
    // `typeName` must outlive the graphic (a static text).
    GS_ShapePlaceholder(GS_ViewMan* viewMan, std::int32_t themeIndex, const char* typeName);
    const char* getTypeName() override;
    void draw(GS_Context* context, const GS_Rect& rect, std::int32_t a, std::int32_t b, float value, float angle,
              float alpha) override;

private:
    const char* typeName;
};

// Installs a stand-in factory for every shape type. Idempotent.
void installShapePlaceholders();
