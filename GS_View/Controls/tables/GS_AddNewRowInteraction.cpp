/*
 * Shows the table's add-new-row line on press and answers false; without a table the press does
 * nothing.
 */
#include "GS_View/Controls/tables/GS_AddNewRowInteraction.h"

#include "GS_View/Controls/tables/GS_View_AbstractTableControl.h"

bool AddNewRowInteraction::onMouseDown(const vec2*, std::uint32_t, std::int32_t)
{
    if (table != nullptr) table->setShowAddRow(true);
    return false;
}
