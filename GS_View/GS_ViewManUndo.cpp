// The view manager's undo history: the change being recorded, and the chain of the last ten
// closed changes, done ones first, then the undone ones.

#include "GS_View/GS_UndoObject.h"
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
        GS_STD::printf("undoObject %s reports invalid!\n", record->getName());
        delete record;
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
}

void GS_ViewMan::flushUndoHistory()
{
    GS_STD::printf("flushing Undo History");
    delete openUndo;
    openUndo = nullptr;
    delete undoHistory;
    undoHistory = nullptr;
}
