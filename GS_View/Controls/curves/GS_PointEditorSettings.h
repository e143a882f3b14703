#pragma once
// The three settings the point and step editors share, with the same ranges in every one:
// "line width" (1 .. 10, default 1), "dot size" (3 .. 10, default 5) and "dot shape" ("square"
// or "circle"), and the test that skips a dot wholly outside its control.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_Geometry.h"
#include "GS_View/GS_GuiObject.h"

#include <cstdint>

struct GS_PointEditorSettings {
    float lineWidth = 1;
    float dotSize = 5;
    std::int32_t dotShape = 0;  // 0 square, 1 circle

    static constexpr std::int32_t kCircle = 1;
    static constexpr std::int32_t kRowCount = 3;

    // Fills the three property rows over these fields into `table`; answers their count.
    std::int32_t properties(GS_PropertyDescriptor* table)
    {
        static const FixedString32 shapes[] = {"square", "circle", ""};
        table[0] = propertyRow(GS_PropertyKind::kFloat, "line width", nullptr, &lineWidth, 1, 10, 1, 0.1f);
        table[1] = propertyRow(GS_PropertyKind::kFloat, "dot size", nullptr, &dotSize, 3, 10, 5, 0.1f);
        table[2] = propertyRow(GS_PropertyKind::kInteger, "dot shape", shapes, &dotShape, 0, 1, 0);
        return kRowCount;
    }
};

// Whether `dot` lies wholly outside `bounds`: right of, left of, above or below it.
inline bool dotOutside(const GS_Rect& dot, const GS_Rect& bounds)
{
    return dot.x + dot.width < bounds.x || dot.y > bounds.y + bounds.height || dot.y + dot.height < bounds.y ||
           dot.x > bounds.x + bounds.width;
}
