#pragma once
// A column that shows each row's float value as a bar, which its interaction drags.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_AbstractTableColumn.h"
#include "GS_View/Controls/tables/GS_DragFloatValueInteraction.h"

#include <cstdint>

class GenericTableColumn_FloatValueSlider : public AbstractTableColumn {
public:
    GenericTableColumn_FloatValueSlider(const char* name, std::int32_t textAlignment, std::int32_t columnId,
                                        DragFloatValueInteraction* interaction);
    // The width, "valueBarHeightShrink" and "valueBarHeightYOffset".
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    // A value bar (from the middle on a bipolar range) and, with a "SliderHandle" colour, a
    // triangle at the value; a row without value shows "-", a range without span no bar.
    void drawCell(GS_Context* context, std::int32_t row, GS_Colour* border, GS_Colour* text, GS_Colour* background,
                  float y, float rowHeight) override;

    // The position 0..1 of `value` in lo..hi (from the middle when lo < 0); none for a span of
    // zero or a value that is no number.
    static bool position(float value, float lo, float hi, float& p);

    float valueBarHeightShrink = 5;
    float valueBarHeightYOffset = 0;

private:
    std::int32_t uniImageIndex = -1;
    std::int32_t biImageIndex = -1;
    std::int32_t handleIndex = -1;
    std::int32_t handleNeutralIndex = -1;
    std::int32_t valueMeterIndex = -1;
};
