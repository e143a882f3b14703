/*
 * Draws a trigger column's cells as a framed square holding the column's graphic.
 */
#include "GS_View/Controls/tables/GS_GenericTableColumn_Trigger.h"

#include "GS_View/Controls/tables/GS_View_AbstractTableControl.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"

GenericTableColumn_Trigger::GenericTableColumn_Trigger(const char* columnName, std::int32_t alignment, std::int32_t id,
                                                       AbstractTriggerColumnInteraction* columnInteraction,
                                                       const char* slotName)
    : AbstractTableColumn(columnName, alignment, id, columnInteraction), graphicSlotName(slotName != nullptr ? slotName : "")
{
    declareGraphicSlot(graphicSlotName.c_str(), &graphicIndex);
}

void GenericTableColumn_Trigger::drawCell(GS_Context* context, std::int32_t, GS_Colour* border, GS_Colour*,
                                          GS_Colour*, float y, float)
{
    // Row, text colour and background are unused here. Without a table or a context, nothing is
    // drawn.
    if (table == nullptr || context == nullptr) return;
    const GS_Rect* at = table->getBounds();
    // Both sides of the square are the column width, whatever the row height, and it is placed at
    // half-point offsets inside the table's bounds.
    const GS_Rect square{at->x + x + 0.5f, at->y + y + 0.5f, width - 1, width - 1};
    if (border != nullptr) context->setColour(border);
    context->strokeRect(square, 1);
    // An unresolved graphic slot leaves just the frame.
    if (GS_Graphic* g = table->getGraphic(graphicIndex)) g->drawSimple(context, square, 1);
}
