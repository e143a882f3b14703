#pragma once
// The layout settings the tag filter and the preset inspector both take from the GUI Script,
// under the names it gives them, with the same ranges and defaults in each.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_GuiObject.h"

#include <cstdint>

struct GS_TagViewSettings {
    float layoutLineHeight = 16;
    float tagItemSpacing = 4;
    float tagItemHeight = 14;
    float tagTextMarginH = 2;
    float tagTextMarginV = 2;
    float tagFontSize = 9;
    float tagFontVOffset = -2;
    float tagSeparatorLineSize = 1;
    std::int32_t tagSeparatorLineAlign = 0;   // 0 left, 1 center, 2 right
    std::int32_t headerAlignment = 0;         // as tagSeparatorLineAlign
    std::int32_t headerTrianglePosition = 0;  // 0 none, 1 left, 2 right
    float headerFontSize = 10;
    float headerFontVOffset = -2;
    float headerLineSize = 1;

    static constexpr std::int32_t kLayoutRowCount = 14;

    // Fills the property rows over these fields into `table`, in the script's order; answers
    // their count.
    std::int32_t layoutProperties(GS_PropertyDescriptor* table)
    {
        static const FixedString32 alignNames[] = {"left", "center", "right", ""};
        static const FixedString32 triangleNames[] = {"none", "left", "right", ""};
        std::int32_t n = 0;
        table[n++] = propertyRow(GS_PropertyKind::kFloat, "layout line height", nullptr, &layoutLineHeight, 0, 99, 16);
        table[n++] = propertyRow(GS_PropertyKind::kFloat, "tag item spacing", nullptr, &tagItemSpacing, 0, 99, 4);
        table[n++] = propertyRow(GS_PropertyKind::kFloat, "tag item height", nullptr, &tagItemHeight, 0, 99, 14);
        table[n++] = propertyRow(GS_PropertyKind::kFloat, "tag text marginH", nullptr, &tagTextMarginH, 0, 99, 2);
        table[n++] = propertyRow(GS_PropertyKind::kFloat, "tag text marginV", nullptr, &tagTextMarginV, 0, 99, 2);
        table[n++] = propertyRow(GS_PropertyKind::kFloat, "tag font size", nullptr, &tagFontSize, 0, 99, 9);
        table[n++] = propertyRow(GS_PropertyKind::kFloat, "tag font v offset", nullptr, &tagFontVOffset, -50, 50, -2);
        table[n++] = propertyRow(GS_PropertyKind::kFloat, "tag separator line size", nullptr, &tagSeparatorLineSize, 0,
                                 99, 1);
        table[n++] = propertyRow(GS_PropertyKind::kInteger, "tag separator line align", alignNames,
                                 &tagSeparatorLineAlign, 0, 2, 0);
        table[n++] = propertyRow(GS_PropertyKind::kInteger, "header alignment", alignNames, &headerAlignment, 0, 2, 0);
        table[n++] = propertyRow(GS_PropertyKind::kInteger, "header triangle position", triangleNames,
                                 &headerTrianglePosition, 0, 2, 0);
        table[n++] = propertyRow(GS_PropertyKind::kFloat, "header font size", nullptr, &headerFontSize, 0, 99, 10);
        table[n++] = propertyRow(GS_PropertyKind::kFloat, "header font v offset", nullptr, &headerFontVOffset, -50, 50,
                                 -2);
        table[n++] = propertyRow(GS_PropertyKind::kFloat, "header line size", nullptr, &headerLineSize, 0, 99, 1);
        return n;
    }
};
