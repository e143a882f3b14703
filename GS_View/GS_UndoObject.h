#pragma once
// GS_UndoObject: one record of a user's change. The records of one action hang below its
// first record; the history walks them with the tree walks of GS_GuiObject.h.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_GuiObject.h"

class GS_ViewControl;

class GS_UndoObject : public GS_GuiObject {
public:
    explicit GS_UndoObject(GS_ViewMan* viewMan) : GS_GuiObject(viewMan) {}

    // The gesture starts: remember the state before the change.
    virtual void begin() {}
    // The gesture ends; true when the record holds a change worth keeping.
    virtual bool end() { return false; }
    virtual void undo() {}
    virtual void redo() {}
    // `control` is being deleted: a record that points at it lets go of it and restores
    // nothing of it afterwards.
    virtual void forgetControl(GS_ViewControl*) {}

    bool isDone() const { return done; }
    void setDone(bool value) { done = value; }

private:
    bool done = true;
};
