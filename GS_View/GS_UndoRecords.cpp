/*
 * Implements the four undo records. Each captures its "before" side in the constructor and its
 * "after" side in end(); restore() applies one side, for undo and redo alike. The bounds record
 * acts on the control directly. The delete record rewires GS_Tree's sibling links itself and owns
 * the control while the deletion stands. The parameter and state records go through the editor
 * interface of their view manager. Each record that keeps a control pointer clears it in
 * forgetControl, so every record must hear of each deleted control.
 */
#include "GS_View/GS_UndoRecords.h"

#include "GS_View/GS_EditorPresetList.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cmath>
#include <cstring>

namespace {

constexpr const char* kUndoRecordsSource = "GS_View/GS_UndoRecords";
// Tags passed as the `line` of GS_MemoryRecord calls, so that the before copy, the after copy and
// a release can be told apart in the memory records.
constexpr int kLineBytesBefore = 0;
constexpr int kLineBytesAfter = 1;
constexpr int kLineBytesRelease = 2;

// A complex parameter's capacity in bytes is its maximum, truncated; one beyond any sensible
// size (or not a number) is taken as none, so the record neither copies nor compares.
std::int64_t complexByteCount(const GS_parameter& record)
{
    const float m = record.maxValue;
    // `!(m >= 1)` also catches NaN. Examples: a maximum of 256.7 gives 256 bytes; 0.5, NaN or
    // anything above 64 MiB give 0.
    if (!(m >= 1.0f) || m > 64.0f * 1024 * 1024) return 0;
    return static_cast<std::int64_t>(m);
}

// Because NaN differs even from itself, a value that is NaN on either side always counts as a
// change.
bool differs(float a, float b) { return !(a == b); }  // a NaN differs from everything

// Kinds whose value the records keep as one float: integer, float, binary and reference.
bool isFloatKind(std::int32_t kind)
{
    return kind == k_int || kind == k_float || kind == k_xy || kind == k_target;
}

void* copyBytes(const void* source, std::int64_t count, int line)
{
    // The block is owned by the caller and must go back through GS_MemoryRecord::release.
    void* block = GS_MemoryRecord::allocate(static_cast<std::uint64_t>(count), kUndoRecordsSource, line);
    std::memcpy(block, source, static_cast<std::size_t>(count));
    return block;
}

}  // namespace

// --- bounds --------------------------------------------------------------------------------------

GS_ViewControl_BoundsUndo::GS_ViewControl_BoundsUndo(const char* label, GS_ViewControl* target, bool withSize)
    : GS_UndoObject(nullptr), control(target), resize(withSize)
{
    setName(label);
    // A null control leaves `before` all zero, and end() then reports no change.
    if (control != nullptr) before = *control->getBounds();
}

bool GS_ViewControl_BoundsUndo::end()
{
    if (control == nullptr) return false;
    after = *control->getBounds();
    return differs(after.x, before.x) || differs(after.y, before.y) || differs(after.width, before.width) ||
           differs(after.height, before.height);
}

void GS_ViewControl_BoundsUndo::restore(const GS_Rect& t)
{
    if (control == nullptr) return;
    const GS_Rect b = *control->getBounds();
    const float dx = t.x - b.x;
    const float dy = t.y - b.y;
    // dx and dy are the moves from the current place to the target. Example: current
    // {20,10,120,50}, target {10,10,100,50}: dx = -10, so the resize call gets 10, 0, -30, 0.
    if (resize) control->changeBounds(false, -dx, -dy, (t.width - b.width) + dx, (t.height - b.height) + dy);
    else control->moveBy(false, false, dx, dy);
}

void GS_ViewControl_BoundsUndo::undo() { restore(before); }
void GS_ViewControl_BoundsUndo::redo() { restore(after); }

void GS_ViewControl_BoundsUndo::forgetControl(GS_ViewControl* deleted)
{
    // Once the control is forgotten, end, undo and redo do nothing.
    if (control == deleted) control = nullptr;
}

// --- a deleted control ----------------------------------------------------------------------------

GS_ViewControl_DeleteUndo::GS_ViewControl_DeleteUndo(const char* label, GS_ViewControl* target)
    : GS_UndoObject(nullptr), control(target), parent(target != nullptr ? target->parent : nullptr),
      previousSibling(target != nullptr ? target->previousSibling : nullptr)
{
    // The parent and previous sibling were taken at construction, before the deletion, as the
    // places undo returns to.
    setName(label);
}

GS_ViewControl_DeleteUndo::~GS_ViewControl_DeleteUndo()
{
    // Only a control this record took out of the tree is deleted: one that never left it (the
    // change was dropped while open) or that went back belongs to the tree.
    if (holding && control != nullptr) {
        GS_ViewControl* doomed = control;
        // The pointer is cleared before the delete, so the record never refers to a control under
        // destruction.
        control = nullptr;
        delete doomed;
    }
}

void GS_ViewControl_DeleteUndo::remove()
{
    if (control == nullptr) return;
    control->detach();
    // `holding` is set only here; from now on the destructor deletes the control.
    control->setDisposeFlag(true, false);
    holding = true;
    // The parent is a GS_Tree; it is invalidated only if it is also a view control.
    if (auto* p = dynamic_cast<GS_ViewControl*>(parent)) p->invalidate();
}

bool GS_ViewControl_DeleteUndo::end()
{
    remove();
    return true;
}

void GS_ViewControl_DeleteUndo::redo() { remove(); }

void GS_ViewControl_DeleteUndo::undo()
{
    if (control == nullptr) return;
    // The old previous sibling takes priority. The control is linked in after it and takes that
    // sibling's current parent, which is not necessarily the stored one.
    if (previousSibling != nullptr) {
        control->detach();
        GS_Tree* next = previousSibling->nextSibling;
        control->previousSibling = previousSibling;
        control->nextSibling = next;
        control->parent = previousSibling->parent;
        previousSibling->nextSibling = control;
        if (next != nullptr) next->previousSibling = control;
    } else if (parent != nullptr && parent->firstChild != nullptr) {
        control->detach();
        GS_Tree* first = parent->firstChild;
        control->nextSibling = first;
        control->parent = first->parent;
        first->previousSibling = control;
        parent->firstChild = control;
    } else if (parent != nullptr) {
        control->detach();
        parent->firstChild = control;
        control->parent = parent;
    }
    // With no place left to go back to, the control stays out of the tree and the record
    // keeps owning it, so that it is not lost.
    if (control->parent != nullptr || control->previousSibling != nullptr) holding = false;
    control->setDisposeFlag(false, false);
    control->invalidate();
}

void GS_ViewControl_DeleteUndo::forgetControl(GS_ViewControl* deleted)
{
    if (deleted == nullptr) return;
    if (control == deleted) {
        control = nullptr;
        // The control is gone, so the destructor must not delete it a second time.
        holding = false;
    }
    // The comparison goes through GS_Tree*, the type the stored places have.
    if (parent == static_cast<GS_Tree*>(deleted)) parent = nullptr;
    if (previousSibling == static_cast<GS_Tree*>(deleted)) previousSibling = nullptr;
}

// --- one parameter -------------------------------------------------------------------------------

GS_ViewControl_ParameterUndo::GS_ViewControl_ParameterUndo(GS_ViewMan* owner, const char* label,
                                                           GS_parameter* parameter, GS_ViewControl* through)
    : GS_UndoObject(owner), record(parameter), control(through), kind(parameter != nullptr ? kindOf(*parameter) : -1)
{
    setName(label);
    const void* value = currentValue();
    if (isFloatKind(kind)) {
        // The four bytes at the value pointer are copied as they are, with no conversion.
        if (value != nullptr) std::memcpy(&valueBefore, value, sizeof valueBefore);
    } else if (kind == k_complex) {
        byteCount = complexByteCount(*record);
        // No copy is made when the capacity is 0 or the editor gives no pointer; end() then
        // reports no change.
        if (byteCount > 0 && value != nullptr) bytesBefore = copyBytes(value, byteCount, kLineBytesBefore);
    }
}

const void* GS_ViewControl_ParameterUndo::currentValue()
{
    // The value is read live from the editor by ParamID each time, never from the record.
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    return editor != nullptr && record != nullptr ? editor->getParameterValuePointer(record->ParamID) : nullptr;
}

GS_ViewControl_ParameterUndo::~GS_ViewControl_ParameterUndo()
{
    if (bytesBefore != nullptr) GS_MemoryRecord::release(bytesBefore, kUndoRecordsSource, kLineBytesRelease);
    if (bytesAfter != nullptr) GS_MemoryRecord::release(bytesAfter, kUndoRecordsSource, kLineBytesRelease);
}

bool GS_ViewControl_ParameterUndo::end()
{
    const void* value = currentValue();
    if (isFloatKind(kind)) {
        // If the editor gives no pointer here, `valueAfter` keeps its old value, 0 at first.
        if (value != nullptr) std::memcpy(&valueAfter, value, sizeof valueAfter);
        return differs(valueAfter, valueBefore);
    }
    if (kind != k_complex) return true;
    if (byteCount <= 0 || value == nullptr || bytesBefore == nullptr) return false;
    // Identical bytes mean no change, so the record is not kept.
    if (std::memcmp(value, bytesBefore, static_cast<std::size_t>(byteCount)) == 0) return false;
    // An earlier after copy is released first, so at most one after block is held.
    if (bytesAfter != nullptr) GS_MemoryRecord::release(bytesAfter, kUndoRecordsSource, kLineBytesRelease);
    bytesAfter = copyBytes(value, byteCount, kLineBytesAfter);
    return true;
}

void GS_ViewControl_ParameterUndo::restore(float value, const void* bytes)
{
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    if (editor != nullptr && record != nullptr) {
        // The float goes by address, matching the four-byte copy taken. A complex kind without a
        // copy sets nothing.
        if (isFloatKind(kind)) editor->view_setParameter(record->ParamID, &value);
        else if (kind == k_complex && bytes != nullptr) editor->view_setParameter(record->ParamID, bytes);
    }
    // The control is revealed even when the editor interface is missing.
    if (control != nullptr) control->reveal();
}

void GS_ViewControl_ParameterUndo::undo() { restore(valueBefore, bytesBefore); }
void GS_ViewControl_ParameterUndo::redo() { restore(valueAfter, bytesAfter); }

void GS_ViewControl_ParameterUndo::forgetControl(GS_ViewControl* deleted)
{
    if (control == deleted) control = nullptr;
}

// --- the whole state -----------------------------------------------------------------------------

GS_ViewControl_StateUndo::GS_ViewControl_StateUndo(GS_ViewMan* owner, const char* label) : GS_UndoObject(owner)
{
    setName(label);
    // Without a view manager `before` stays empty, and undoing it would hand an empty state to
    // "Presets".
    if (viewMan != nullptr) captureState(before);
}

void GS_ViewControl_StateUndo::captureState(Snapshot& snapshot)
{
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    if (editor == nullptr) return;
    // The state bytes come from setModuleSelect("Presets"). A missing preset list leaves the name
    // and extension empty.
    snapshot.state = editor->setModuleSelect("Presets");
    const GS_EditorPresetList* list = editor->findPresetList("Presets");
    snapshot.presetName = list != nullptr ? list->getCurrentPresetName() : std::string();
    snapshot.presetExtension = list != nullptr ? list->getCurrentPresetExtension() : std::string();
}

bool GS_ViewControl_StateUndo::end()
{
    captureState(after);
    // With no editor interface, `after` stays empty and the record is dropped.
    return !after.state.empty();
}

void GS_ViewControl_StateUndo::restore(const Snapshot& snapshot)
{
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    if (editor == nullptr) return;
    editor->setStateInfo(snapshot.state.data(), snapshot.state.size(), "Presets");
    // The preset views show the preset the restored state came from.
    if (GS_EditorPresetList* list = editor->findPresetList("Presets"))
        list->setCurrentPreset(snapshot.presetName.c_str(), snapshot.presetExtension.c_str(), 0, false);
    // Scheduled after both the state and the preset name are set; it relies on viewMan being
    // non-null whenever an editor interface was found.
    viewMan->scheduleParameterRefresh();
}

void GS_ViewControl_StateUndo::undo() { restore(before); }
void GS_ViewControl_StateUndo::redo() { restore(after); }
