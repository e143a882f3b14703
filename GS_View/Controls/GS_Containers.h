#pragma once
// The stand-in of the editor's tree view; the pane, the setup root and the inspector's rows
// have units of their own (GS_View_Pane.h, GS_RootView.h, GS_View_EditMenus.h).
//
// THREADS: the editor's thread.

#include "GS_View/Controls/GS_View_Pane.h"
#include "GS_View/GS_TreeViewTarget.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>

// The GUI editor's tree view, as far as the view manager uses it: the object whose tree it
// shows. It only keeps the pointer, never reading through it.
class GS_View_TreeGraph : public GS_ViewControl, public GS_TreeViewTarget {
public:
    GS_View_TreeGraph(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    const char* getTypeName() override;
    void showTree(GS_Tree* object) override { shownObject = object; }
    GS_Tree* getShownObject() const { return shownObject; }

private:
    GS_Tree* shownObject = nullptr;
};
