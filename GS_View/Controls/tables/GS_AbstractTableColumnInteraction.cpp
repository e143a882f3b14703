/*
 * The interaction keeps a row and an active flag around a press. beginInteraction sets both before
 * onMouseDown, and endInteraction clears active before onMouseUp. A double click ends any press
 * and then resets the value.
 */
#include "GS_View/Controls/tables/GS_AbstractTableColumnInteraction.h"

void AbstractTableColumnInteraction::setTable(GS_View_AbstractTableControl* owner)
{
    table = owner;
    onAttached();
}

// By default no row counts as empty.
bool AbstractTableColumnInteraction::isRowEmpty(std::int32_t) { return false; }

bool AbstractTableColumnInteraction::beginInteraction(const vec2* point, std::uint32_t modifiers, std::int32_t at)
{
    // Set before onMouseDown, so the handler already sees the row and the active state.
    row = at;
    active = true;
    return onMouseDown(point, modifiers, at);
}

void AbstractTableColumnInteraction::endInteraction(const vec2* point)
{
    active = false;
    onMouseUp(point);
}

void AbstractTableColumnInteraction::onDoubleClick(const vec2* point, std::uint32_t)
{
    // A press in progress is ended before resetValue runs.
    endInteraction(point);
    resetValue();
}

bool AbstractTableColumnInteraction::isActive() { return active; }
