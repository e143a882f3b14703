#pragma once
// Stand-ins for the shape graphics of GRAPHIC records whose own classes are not installed
// (every kind has one now; the stand-ins are laid first): a graphic of the shape's type name
// with the base's defaults
// (256 × 256, scalable) that draws a light grey outline of its rectangle and writes its
// GRAPHIC record like every graphic. installShapeGraphics (GS_Shapes.h) puts the built kinds
// in their place.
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
