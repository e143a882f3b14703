#pragma once
// A column that shows each row as one of a list of value names, the index its interaction
// gives.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_AbstractTableColumn.h"
#include "GS_View/Controls/tables/GS_IndexDisplayInteraction.h"

#include <cstdint>

class GenericTableColumn_Enum : public AbstractTableColumn {
public:
    // `names` (not owned) holds `count` names; the interaction must give indices into them.
    GenericTableColumn_Enum(const char* name, std::int32_t textAlignment, std::int32_t columnId,
                            IndexDisplayInteraction* interaction, const FixedString32* names, std::int32_t count);
    // The name of the row's index; no text for an index outside the names.
    void drawCell(GS_Context* context, std::int32_t row, GS_Colour* border, GS_Colour* text, GS_Colour* background,
                  float y, float rowHeight) override;

private:
    const FixedString32* names;
    std::int32_t count;
};
