#pragma once
// A column of square buttons, each drawn with the column's graphic slot, whose press runs a
// trigger interaction (delete the row).
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_AbstractTableColumn.h"
#include "GS_View/Controls/tables/GS_AbstractTriggerColumnInteraction.h"

#include <cstdint>
#include <string>

class GenericTableColumn_Trigger : public AbstractTableColumn {
public:
    GenericTableColumn_Trigger(const char* name, std::int32_t textAlignment, std::int32_t columnId,
                               AbstractTriggerColumnInteraction* interaction, const char* graphicSlotName);
    // A square of the column's width, with the slot's graphic.
    void drawCell(GS_Context* context, std::int32_t row, GS_Colour* border, GS_Colour* text, GS_Colour* background,
                  float y, float rowHeight) override;

    std::int32_t getGraphicIndex() const { return graphicIndex; }

private:
    std::int32_t graphicIndex = -1;
    std::string graphicSlotName;
};
