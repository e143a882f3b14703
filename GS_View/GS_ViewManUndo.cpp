// The view manager's undo history: the change being recorded, and the chain of the last ten
// closed changes, done ones first, then the undone ones.

#include "GS_View/GS_UndoObject.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"

namespace {

constexpr std::int32_t kHistorySteps = 10;

// Tells every record of the chain from `record`, with the records below each, that `control`
// is going.
void forgetInRecords(GS_Tree* record, GS_ViewControl* control)
{
    for (; record != nullptr; record = record->nextSibling) {
        if (auto* undo = dynamic_cast<GS_UndoObject*>(record)) undo->forgetControl(control);
        forgetInRecords(record->firstChild, control);
    }
}

}  // namespace

void GS_ViewMan::forgetControlInUndoRecords(GS_ViewControl* control)
{
    forgetInRecords(openUndo, control);
    forgetInRecords(undoHistory, control);
}

void GS_ViewMan::addUndoObject(GS_UndoObject* record)
{
    if (record == nullptr) return;
    if (openUndo != nullptr) openUndo->addChild(record);
    else openUndo = record;
    beginUndoTree(record, true);
}

void GS_ViewMan::checkUndoObjects()
{
    wheelUndoGroup = false;
    arrowUndoGroup = false;
    if (openUndo == nullptr) return;
    GS_UndoObject* record = openUndo;
    openUndo = nullptr;
    // Every record of the change captures its state after, even once one has answered.
    if (!endUndoTree(record, true)) {
        delete record;
        updateUndoButtons();
        return;
    }

    // What was undone after the newest done step can no longer be redone.
    GS_UndoObject* last = nullptr;
    for (GS_UndoObject* step = undoHistory; step != nullptr; step = static_cast<GS_UndoObject*>(step->nextSibling)) {
        if (!step->isDone()) {
            if (last != nullptr) last->nextSibling = nullptr;
            else undoHistory = nullptr;
            step->previousSibling = nullptr;
            delete step;  // with every step after it
            break;
        }
        last = step;
    }
    record->previousSibling = last;
    record->nextSibling = nullptr;
    if (last != nullptr) last->nextSibling = record;
    else undoHistory = record;

    std::int32_t steps = 0;
    for (GS_Tree* step = undoHistory; step != nullptr; step = step->nextSibling) ++steps;
    if (steps > kHistorySteps) {
        GS_UndoObject* oldest = undoHistory;
        undoHistory = static_cast<GS_UndoObject*>(oldest->nextSibling);
        undoHistory->previousSibling = nullptr;
        oldest->nextSibling = nullptr;
        delete oldest;
    }
    updateUndoButtons();
}

void GS_ViewMan::flushUndoHistory()
{
    // The records leave the history before they go, so that a control a record deletes finds
    // no half-deleted record when the history is told to forget it.
    GS_UndoObject* open = openUndo;
    openUndo = nullptr;
    delete open;
    GS_UndoObject* history = undoHistory;
    undoHistory = nullptr;
    delete history;
    updateUndoButtons();
}

GS_UndoObject* GS_ViewMan::undoTarget() const
{
    GS_UndoObject* newestDone = nullptr;
    for (GS_Tree* step = undoHistory; step != nullptr; step = step->nextSibling) {
        auto* record = static_cast<GS_UndoObject*>(step);
        if (!record->isDone()) break;
        newestDone = record;
    }
    return newestDone;
}

GS_UndoObject* GS_ViewMan::redoTarget() const
{
    for (GS_Tree* step = undoHistory; step != nullptr; step = step->nextSibling) {
        auto* record = static_cast<GS_UndoObject*>(step);
        if (!record->isDone()) return record;
    }
    return nullptr;
}

namespace {

// Runs `step` on a history step. A step of several records runs with edit mode off, so that
// the controls it restores do not carry the change on to their copies or the selection.
template <class Step>
void runStep(GS_UndoObject* record, bool& editMode, Step&& step)
{
    const bool several = record->firstChild != nullptr;
    const bool wasEditing = editMode;
    if (several) editMode = false;
    step(record, true);
    if (several) editMode = wasEditing;
}

// What a step made dirty is shown now, not on the next tick.
void drawAtOnceWhenDirty(GS_ViewMan& viewMan)
{
    for (std::int32_t i = 0; i < GS_ViewMan::kDirtyRectCount; ++i) {
        const GS_Rect& r = viewMan.getDirtyRect(i);
        if (r.width * r.height > 1) {
            viewMan.drawRect(nullptr);
            return;
        }
    }
}

}  // namespace

void GS_ViewMan::undo()
{
    if (arrowUndoGroup) checkUndoObjects();
    if (GS_UndoObject* target = undoTarget()) runStep(target, editMode, undoTree);
    drawAtOnceWhenDirty(*this);
    updateUndoButtons();
}

void GS_ViewMan::redo()
{
    if (arrowUndoGroup) checkUndoObjects();
    if (GS_UndoObject* target = redoTarget()) runStep(target, editMode, redoTree);
    drawAtOnceWhenDirty(*this);
    updateUndoButtons();
}

void GS_ViewMan::updateUndoButtons()
{
    if (rootControl == nullptr || deleting) return;  // a closing editor shows nothing more
    const auto show = [this](const char* buttonName, const char* graphicName, bool possible) {
        auto* button = dynamic_cast<GS_ViewControl*>(findChildByName(rootControl, buttonName));
        if (button == nullptr) return;
        button->setGraphic(possible ? findGraphic(graphicName) : nullptr, 0);
        button->invalidate();
    };
    show("UndoButton", "UndoHighlight", undoTarget() != nullptr);
    show("RedoButton", "RedoHighlight", redoTarget() != nullptr);
}
