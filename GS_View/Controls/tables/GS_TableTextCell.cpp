/*
 * Paints one table cell: an optional fill, an outline of width 1 and a line of text, placed from
 * the table's bounds, font size, row height and font offsets.
 */
#include "GS_View/Controls/tables/GS_TableTextCell.h"

#include "GS_View/Controls/tables/GS_View_AbstractTableControl.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"

void drawTextCell(GS_View_AbstractTableControl* table, GS_Context* context, const char* text, GS_Colour* border,
                  GS_Colour* textColour, GS_Colour* background, float x, float y, float width, std::int32_t alignment)
{
    // No table or context means nothing is drawn.
    if (table == nullptr || context == nullptr) return;
    const GS_Rect* b = table->getBounds();
    const float fontSize = table->getFontSize();
    const float rowHeight = table->getRowHeight();
    // The half-unit shift and one-unit shrink keep the outline exactly within x to x + width.
    const GS_Rect cell{b->x + x + 0.5f, b->y + y + 0.5f, width - 1, rowHeight - 1};
    if (background != nullptr) {
        context->setColour(background);
        context->fillRect({cell.x + 0.5f, cell.y + 0.5f, cell.width - 1, cell.height - 1});
    }
    // With a null border, the outline takes the context's previous colour.
    if (border != nullptr) context->setColour(border);
    context->strokeRect(cell, 1);
    if (textColour != nullptr) context->setColour(textColour);
    // With alignment 0 and font size 10, the text starts 5 units in.
    const float indent = alignment == 0 ? 0.5f * fontSize : 0;
    context->drawText(text, {b->x + x + indent, b->y + y + table->getFontVOffset(), width - indent, 1.1f * fontSize},
                      alignment, table->getFontVAlignment());
}
