/*
 * Draws the delete-all button with state 1 (inactive) when it has no table or when the rule below
 * holds, and with state 0 otherwise.
 */
#include "GS_View/Controls/tables/GS_TableToolbarDeleteAllButton.h"

#include "GS_View/Controls/tables/GS_View_AbstractTableControl.h"

void TableToolbarDeleteAllButton::draw(GS_Context* context, std::int32_t)
{
    GS_View_AbstractTableControl* owner = getTable();
    bool inactive = true;
    if (owner != nullptr) {
        GS_ViewControl* pane = owner->getDeleteAllPane();
        // Example: a hidden pane with 4 rows gives state 0, while any visible pane or 0 rows gives
        // state 1.
        inactive = pane == nullptr || pane->isVisible(true) || owner->getNumRows() <= 0;
    }
    TableToolbarButton::draw(context, inactive ? 1 : 0);
}
