#pragma once
// A column that shows each row's float value as text, which its interaction drags.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_AbstractTableColumn.h"
#include "GS_View/Controls/tables/GS_DragFloatValueInteraction.h"

#include <cstdint>

class GenericTableColumn_FloatValueDisplay : public AbstractTableColumn {
public:
    GenericTableColumn_FloatValueDisplay(const char* name, std::int32_t textAlignment, std::int32_t columnId,
                                         DragFloatValueInteraction* interaction);
    // The value with "%f", or "-" for a row without value.
    void drawCell(GS_Context* context, std::int32_t row, GS_Colour* border, GS_Colour* text, GS_Colour* background,
                  float y, float rowHeight) override;

    const char* getText() const { return text; }

private:
    char text[96] = {};
};
