#pragma once
// The undo records of the editor's own changes: a control's rectangle moved or resized, a
// control deleted, one parameter changed through a control, and the whole plug-in state
// changed by a preset. Each
// record remembers the state before when it is made and the state after when the history
// closes it (end), and restores either side on demand.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_Geometry.h"
#include "GS_View/GS_UndoObject.h"

#include <cstdint>
#include <string>
#include <vector>

struct GS_parameter;
class GS_ViewControl;

// A control's rectangle: with `resize` its place and size, otherwise its place only (its
// children move with it). The control is not owned.
class GS_ViewControl_BoundsUndo : public GS_UndoObject {
public:
    GS_ViewControl_BoundsUndo(const char* label, GS_ViewControl* control, bool resize);

    // True when any of x, y, w, h differs from before (a NaN counts as different).
    bool end() override;
    void undo() override;
    void redo() override;
    void forgetControl(GS_ViewControl* deleted) override;

    const GS_Rect& getBefore() const { return before; }
    bool isResize() const { return resize; }

private:
    void restore(const GS_Rect& target);

    GS_ViewControl* control;
    GS_Rect before{};
    GS_Rect after{};
    bool resize;
};

// A control deleted in the editor. Closing the record takes the control out of its tree and
// marks it disposed; undoing puts it back after its old previous sibling (or first under its
// old parent) and clears the mark. While the deletion is in force the record owns the
// control: a record dropped then deletes it (and the view manager forgets every pointer to
// it); one dropped after its undo leaves the control in the tree, where it lives on.
class GS_ViewControl_DeleteUndo : public GS_UndoObject {
public:
    GS_ViewControl_DeleteUndo(const char* label, GS_ViewControl* control);
    ~GS_ViewControl_DeleteUndo() override;

    // Takes the control out of the tree and marks it disposed; always true.
    bool end() override;
    void undo() override;
    void redo() override;
    // A control deleted elsewhere (the tree it went back to was cleared, say) is no longer
    // restored; a deleted parent or sibling is no longer a place to restore to.
    void forgetControl(GS_ViewControl* deleted) override;

    GS_ViewControl* getControl() const { return control; }
    // Whether the deletion is in force, so that the record owns the control.
    bool holdsControl() const { return holding; }

private:
    void remove();

    GS_ViewControl* control;
    GS_Tree* parent;
    GS_Tree* previousSibling;
    bool holding = false;
};

// One parameter changed through `control` (which may be none). Values of integer, float,
// binary and reference kinds are kept as floats; a complex parameter's bytes are copied (the
// capacity its maximum gives). Other kinds capture nothing and count as changed.
class GS_ViewControl_ParameterUndo : public GS_UndoObject {
public:
    GS_ViewControl_ParameterUndo(GS_ViewMan* viewMan, const char* label, GS_parameter* record,
                                 GS_ViewControl* control);
    ~GS_ViewControl_ParameterUndo() override;

    bool end() override;
    // Sets the parameter back to the value before (after) through the editor interface, then
    // shows the control, should it sit on a hidden layer.
    void undo() override;
    void redo() override;
    void forgetControl(GS_ViewControl* deleted) override;

    GS_parameter* getParameter() const { return record; }
    GS_ViewControl* getControl() const { return control; }
    float getValueBefore() const { return valueBefore; }
    float getValueAfter() const { return valueAfter; }

private:
    // The parameter's current value through the editor interface, or null.
    const void* currentValue();
    void restore(float value, const void* bytes);

    GS_parameter* record;
    GS_ViewControl* control;
    std::int32_t kind;
    std::int64_t byteCount = 0;  // complex kind: the bytes compared and restored
    float valueBefore = 0;
    float valueAfter = 0;
    void* bytesBefore = nullptr;  // complex kind: owned GS_MemoryRecord blocks
    void* bytesAfter = nullptr;
};

// The whole state of the instance for the preset list "Presets", with that list's current
// preset name and extension.
class GS_ViewControl_StateUndo : public GS_UndoObject {
public:
    struct Snapshot {
        std::vector<std::uint8_t> state;
        std::string presetName;
        std::string presetExtension;
    };

    // Logs "GS_ViewControl_StateUndo"; captures the state before when a view manager is given.
    GS_ViewControl_StateUndo(GS_ViewMan* viewMan, const char* label);

    virtual void captureState(Snapshot& snapshot);
    // Hands `snapshot`'s state to "Presets" and makes its preset the list's current one. A
    // record kept off the history serves as a snapshot this way (a conversion that loads
    // other presets on the way).
    void restore(const Snapshot& snapshot);
    // Logs "GS_ViewControl_StateUndo::end()"; true when the state after is not empty (it is
    // not compared with the state before).
    bool end() override;
    void undo() override;
    void redo() override;

    const Snapshot& getBefore() const { return before; }

private:
    Snapshot before;
    Snapshot after;
};
