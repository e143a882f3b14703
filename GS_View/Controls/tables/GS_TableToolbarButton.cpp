/*
 * Implements a tool-bar button that exposes its width and x offset as table properties, hands the
 * table on to its trigger interaction, and draws its caption as a centred text cell.
 */
#include "GS_View/Controls/tables/GS_TableToolbarButton.h"

#include "GS_View/Controls/tables/GS_TableTextCell.h"
#include "GS_View/Controls/tables/GS_View_AbstractTableControl.h"

TableToolbarButton::TableToolbarButton(const char* buttonName, AbstractTriggerColumnInteraction* buttonInteraction,
                                       bool isSpaced)
    : spaced(isSpaced ? 1 : 0), name(buttonName != nullptr ? buttonName : ""), interaction(buttonInteraction)
{
}

std::int32_t TableToolbarButton::getProperties(GS_PropertyDescriptor* rows)
{
    // The keys live in members, so the c_str pointers handed to propertyRow outlive this call.
    widthKey = getWidthPropertyName();
    offsetXKey = getOffsetXPropertyName();
    rows[0] = propertyRow(GS_PropertyKind::kFloat, widthKey.c_str(), nullptr, &width, 1, 200, 100, 1);
    // The offset's default is 50 for a spaced button and 0 otherwise.
    rows[1] = propertyRow(GS_PropertyKind::kFloat, offsetXKey.c_str(), nullptr, &offsetX, 1, 200,
                          spaced != 0 ? 50.0f : 0.0f, 1);
    return 2;
}

void TableToolbarButton::attachToTable(GS_View_AbstractTableControl* owner)
{
    // The table is set before the hook and the interaction's setTable, so both see it.
    table = owner;
    onAttachedToTable();
    if (interaction != nullptr) interaction->setTable(owner);
}

void TableToolbarButton::draw(GS_Context* context, std::int32_t state)
{
    if (table == nullptr) return;
    const bool inactive = state == 1;
    // State 1 chooses the table's inactive border, text and background colours; the cell's height
    // is the table's row height.
    drawTextCell(table, context, name.c_str(), inactive ? table->getBorderInactiveColour() : table->getBorderColour(),
                 inactive ? table->getTextInactiveColour() : table->getTextColour(),
                 inactive ? table->getBackgroundInactiveColour() : table->getBackgroundColour(), x,
                 y + table->getHeaderOffsetY(), width, 1);
}
