/*
 * Draws a float column's cells as text, formatted into the column's own buffer.
 */
#include "GS_View/Controls/tables/GS_GenericTableColumn_FloatValueDisplay.h"

#include "GS_View/Controls/tables/GS_TableTextCell.h"
#include "GlimmersetFrame/GS_CFormat.h"

GenericTableColumn_FloatValueDisplay::GenericTableColumn_FloatValueDisplay(const char* columnName,
                                                                           std::int32_t alignment, std::int32_t id,
                                                                           DragFloatValueInteraction* columnInteraction)
    : AbstractTableColumn(columnName, alignment, id, columnInteraction)
{
}

void GenericTableColumn_FloatValueDisplay::drawCell(GS_Context* context, std::int32_t at, GS_Colour* border,
                                                    GS_Colour* textColour, GS_Colour* background, float y, float)
{
    // The buffer is member state, so getText answers the text of the last cell drawn.
    auto* values = static_cast<DragFloatValueInteraction*>(interaction.get());
    // Without an interaction, or for a row the interaction calls empty, the cell shows a single
    // dash.
    if (values == nullptr || values->isRowEmpty(at)) {
        text[0] = '-';
        text[1] = '\0';
    } else {
        // The formatter is given the buffer's full 96-byte size. "%f" prints six decimals, so 0.5
        // shows as 0.500000.
        GS_STD::cFormat(text, sizeof text, "%f", static_cast<double>(values->getValue(at)));
    }
    drawTextCell(table, context, text, border, textColour, background, x, y, width, textAlignment);
}
