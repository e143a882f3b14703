/*
 * Handles a press on a modulation table row's delete trigger. The add-new-row line is hidden. Any
 * other row's selector is set to 0 inside one undo step, then the chain of tables rereads its
 * rows, and a table that was on the last page follows that page when the page count changes.
 */
#include "GS_View/Controls/tables/GS_ModulationTableTableColumn_DeleteInteraction.h"

#include "GS_View/Controls/tables/GS_View_ModulationTable.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"

bool ModulationTableTableColumn_DeleteInteraction::onMouseDown(const vec2*, std::uint32_t, std::int32_t at)
{
    GS_View_ModulationTable* owner = GS_View_ModulationTable::asModulationTable(table);
    if (owner == nullptr) return false;
    if (owner->isAddRowShown() && at == owner->getNumRows()) {
        owner->setShowAddRow(false);
        return false;
    }
    const ModulationTableRow* r = owner->rowAt(at);
    GS_ViewMan* viewMan = owner->getViewMan();
    GS_View_Interface* view = editorInterfaceOf(viewMan);
    if (r == nullptr || viewMan == nullptr || view == nullptr) return false;
    GS_parameter* selector = r->selector;
    // The tables above this one reread first, so the head's page count taken next is up to date.
    for (GS_View_AbstractTableControl* t = owner->getMaster(); t != nullptr; t = t->getMaster()) t->updateRows();
    GS_View_AbstractTableControl* head = owner->chainHead();
    const std::int32_t pagesBefore = head->lastPage();
    const float none = 0;
    // The undo object goes in before the change and checkUndoObjects runs after it, so the change
    // forms one undo step.
    viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, GS_View_ModulationTable::kChangeParameter, selector, owner));
    view->view_setParameter(selector->ParamID, &none);
    viewMan->checkUndoObjects();
    // The whole chain reads the rows again: the page count below is the head's.
    for (GS_View_AbstractTableControl* t = owner; t != nullptr; t = t->getMaster()) t->updateRows();
    // Only a table that was on the head's last page moves: with last page 3 dropping to 2 after
    // the delete, it is sent to page 2.
    if (owner->getPage() == pagesBefore) {
        const std::int32_t pagesAfter = head->lastPage();
        if (pagesAfter != pagesBefore) {
            owner->setPage(pagesAfter);
            owner->updateRows();
        }
    }
    return false;
}
