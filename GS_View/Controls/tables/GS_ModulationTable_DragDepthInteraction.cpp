/*
 * Drags a modulation row's depth parameter. The value, range and default come from the row's depth
 * parameter through the editor interface, with 0..1 and default 0 when the row has none.
 * onMouseDown captures the range, the default and whether Shift gives fine steps, and opens an
 * undo record. setValue writes each dragged value to the parameter, and onMouseUp closes the
 * record with checkUndoObjects.
 */
#include "GS_View/Controls/tables/GS_ModulationTable_DragDepthInteraction.h"

#include "GS_View/Controls/tables/GS_View_ModulationTable.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"

ModulationTable_DragDepthInteraction::ModulationTable_DragDepthInteraction(float dragScale, std::int32_t dragAxis)
{
    sensitivity = dragScale;
    axis = dragAxis;
}

namespace {

// Returns the row only when it has a depth parameter, so callers can use depth without a further
// check.
const ModulationTableRow* depthRow(GS_View_AbstractTableControl* table, std::int32_t row)
{
    GS_View_ModulationTable* owner = GS_View_ModulationTable::asModulationTable(table);
    const ModulationTableRow* r = owner != nullptr ? owner->rowAt(row) : nullptr;
    return r != nullptr && r->depth != nullptr ? r : nullptr;
}

}  // namespace

// A row without depth counts as empty; a missing row does not.
bool ModulationTable_DragDepthInteraction::isRowEmpty(std::int32_t at)
{
    GS_View_ModulationTable* owner = GS_View_ModulationTable::asModulationTable(table);
    const ModulationTableRow* r = owner != nullptr ? owner->rowAt(at) : nullptr;
    return r != nullptr && r->depth == nullptr;
}

float ModulationTable_DragDepthInteraction::getValue(std::int32_t at)
{
    GS_View_ModulationTable* owner = GS_View_ModulationTable::asModulationTable(table);
    // The add-new-row line reads as 0.
    if (owner != nullptr && at == owner->getNumRows()) return 0;
    const ModulationTableRow* r = depthRow(table, at);
    GS_View_Interface* view = owner != nullptr ? editorInterfaceOf(owner->getViewMan()) : nullptr;
    const auto* value = r != nullptr && view != nullptr ? static_cast<const float*>(view->getParameterValuePointer(r->depth->ParamID))
                                                        : nullptr;
    // 1 when the row, the interface or the value pointer is missing.
    return value != nullptr ? *value : 1;
}

void ModulationTable_DragDepthInteraction::setValue(std::int32_t at, float value)
{
    const ModulationTableRow* r = depthRow(table, at);
    GS_View_Interface* view = table != nullptr ? editorInterfaceOf(table->getViewMan()) : nullptr;
    if (r != nullptr && view != nullptr) view->view_setParameter(r->depth->ParamID, &value);
}

float ModulationTable_DragDepthInteraction::getMinimum(std::int32_t at)
{
    const ModulationTableRow* r = depthRow(table, at);
    return r != nullptr ? r->depth->minValue : 0;
}

float ModulationTable_DragDepthInteraction::getMaximum(std::int32_t at)
{
    const ModulationTableRow* r = depthRow(table, at);
    return r != nullptr ? r->depth->maxValue : 1;
}

float ModulationTable_DragDepthInteraction::getDefault(std::int32_t at)
{
    const ModulationTableRow* r = depthRow(table, at);
    return r != nullptr ? r->depth->defaultValue : 0;
}

bool ModulationTable_DragDepthInteraction::onMouseDown(const vec2*, std::uint32_t modifiers, std::int32_t at)
{
    // The limits are captured before the row check, so they hold the fallbacks when there is no
    // depth row.
    minimum = getMinimum(at);
    maximum = getMaximum(at);
    range = maximum - minimum;
    defaultValue = getDefault(at);
    fine = (modifiers & GS_Modifiers::kShift) != 0;
    const ModulationTableRow* r = depthRow(table, at);
    GS_ViewMan* viewMan = table != nullptr ? table->getViewMan() : nullptr;
    // Without a depth row no undo record is opened, active is cleared and the press is refused.
    if (r == nullptr || viewMan == nullptr) {
        active = false;
        return false;
    }
    viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, GS_View_ModulationTable::kChangeParameter, r->depth, table));
    return true;
}

void ModulationTable_DragDepthInteraction::onMouseUp(const vec2*)
{
    // On the add-new-row line, fine is left as it was and no undo check runs.
    if (table == nullptr || (table->isAddRowShown() && row == table->getNumRows())) return;
    fine = false;
    if (GS_ViewMan* viewMan = table->getViewMan()) viewMan->checkUndoObjects();
}
