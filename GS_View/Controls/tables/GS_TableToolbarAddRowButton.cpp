/*
 * Draws the button in its inactive colours while the table shows its add-new-row line, ignoring
 * the state passed in.
 */
#include "GS_View/Controls/tables/GS_TableToolbarAddRowButton.h"

#include "GS_View/Controls/tables/GS_View_AbstractTableControl.h"

void TableToolbarAddRowButton::draw(GS_Context* context, std::int32_t)
{
    GS_View_AbstractTableControl* owner = getTable();
    TableToolbarButton::draw(context, owner != nullptr && owner->isAddRowShown() ? 1 : 0);
}
