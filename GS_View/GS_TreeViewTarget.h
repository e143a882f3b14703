#pragma once
// GS_TreeViewTarget: what the view manager asks of the GUI editor's tree view ("*i*TreeView").
// A press that selects a control shows the control's surroundings there; the editor views
// implement it, and the view manager reaches the tree view through this interface only.
//
// THREADS: the editor's thread.

class GS_ViewControl;

class GS_TreeViewTarget {
public:
    virtual ~GS_TreeViewTarget() = default;
    // The tree view lists the children of `control` from its first row on and redraws.
    virtual void setRootControl(GS_ViewControl* control) = 0;
};
