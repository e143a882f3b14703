#pragma once
// Adjustment layers: graphics that rework the pixels already in what they are drawn into
// (the rectangle, value and alpha take no part). Shown by an image element, they act on the
// elements beneath it in its folder. Named "Blur %d" and "HSV %d" by their unique number.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_Graphic.h"

#include <cstdint>

class GS_Context;
class GS_ViewMan;

class GS_View_StackHSV : public GS_Graphic {
public:
    explicit GS_View_StackHSV(GS_ViewMan* viewMan);
    const char* getTypeName() override { return "hsv"; }
    // The graphic's five rows, then "Hue" (−180..180 degrees), "Saturation" and "Value"
    // (−100..100 percent): a second "Hue" and "Saturation" after the graphic's own.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    // Shifts every pixel's hue by `hue` degrees and adds saturation × 0.01 and value × 0.01.
    void draw(GS_Context* context, const GS_Rect& rect, std::int32_t a, std::int32_t b, float value, float angle,
              float alpha) override;

    float hue = 0;
    float saturation = 0;
    float value = 0;
};
