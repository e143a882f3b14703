#pragma once
// The parameter cell of the modulation table: "Module:Parameter", or "-click to assign-" on the
// add-new-row line.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_AbstractTableColumn.h"

#include <cstdint>

class ModulationTableTableColumn_Parameter : public AbstractTableColumn {
public:
    using AbstractTableColumn::AbstractTableColumn;
    void drawCell(GS_Context* context, std::int32_t row, GS_Colour* border, GS_Colour* text, GS_Colour* background,
                  float y, float rowHeight) override;
    // The text the cell of `row` shows (kept until the next call).
    const char* cellText(std::int32_t row);

private:
    char text[128] = {};
};
