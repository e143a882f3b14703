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

class GS_View_StackBlur : public GS_Graphic {
public:
    // One-pole blur strengths stop below 1, where a pass would keep nothing of the pixels.
    static constexpr float kMostStrength = 0.99f;

    explicit GS_View_StackBlur(GS_ViewMan* viewMan);
    const char* getTypeName() override { return "blur"; }
    // The graphic's five rows, then "Blur" (0..100 percent).
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    // One-pole blur of the whole target along both axes, each way at blur × 0.01.
    void draw(GS_Context* context, const GS_Rect& rect, std::int32_t a, std::int32_t b, float value, float angle,
              float alpha) override;

    float blur = 0;
};
