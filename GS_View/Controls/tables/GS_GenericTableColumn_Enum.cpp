/*
 * Draws an enum column's cells as the value name picked by the interaction's display index.
 */
#include "GS_View/Controls/tables/GS_GenericTableColumn_Enum.h"

#include "GS_View/Controls/tables/GS_TableTextCell.h"

// Stores the name list pointer and count as given, without copying the list.
GenericTableColumn_Enum::GenericTableColumn_Enum(const char* columnName, std::int32_t alignment, std::int32_t id,
                                                 IndexDisplayInteraction* columnInteraction,
                                                 const FixedString32* valueNames, std::int32_t nameCount)
    : AbstractTableColumn(columnName, alignment, id, columnInteraction), names(valueNames), count(nameCount)
{
}

void GenericTableColumn_Enum::drawCell(GS_Context* context, std::int32_t at, GS_Colour* border, GS_Colour* text,
                                       GS_Colour* background, float y, float)
{
    // The static cast relies on the column having been built with an IndexDisplayInteraction,
    // which is the type the constructor takes.
    auto* shown = static_cast<IndexDisplayInteraction*>(interaction.get());
    const std::int32_t index = shown != nullptr ? shown->getDisplayValue(at) : -1;
    // A missing interaction gives index -1. That index, any index outside 0..count-1, or a null
    // list all draw an empty label.
    const char* label = names != nullptr && index >= 0 && index < count ? names[index].c_str() : "";
    drawTextCell(table, context, label, border, text, background, x, y, width, textAlignment);
}
