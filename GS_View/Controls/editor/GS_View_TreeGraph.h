#pragma once
// GS_View_TreeGraph ("TreeGraph" in GUI Scripts; the GUI editor's "*i*TreeView"): one level of
// the GUI's control tree, the visible children of one control, one row each with its
// visibility eye, its type's icon, a thumbnail of its place in the parent, the long name of its
// bound parameter (or its label) and its name. A press selects controls for the editor, the eye
// marks them hidden (edit-state bit 0x2000000, which visibility tests with layers honour), the
// square at the right descends into a control with children and the header climbs back; a
// drag reorders siblings, which is their drawing order.
//
// The root is picked at the first row lookup (the parent of the editor's selection, else the
// edit root) or set by the view manager when a press selects a control (setRootControl).
// Neither the root nor the dragged control is owned: one that goes away is let go (message kControlGone,
// the view manager's observer list).
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/editor/GS_TreeListRows.h"
#include "GS_View/GS_ControlObserver.h"
#include "GS_View/GS_TreeViewTarget.h"

#include <cstdint>

class GS_View_TreeGraph : public GS_TreeListView, public GS_TreeViewTarget, public GS_ControlObserver {
public:
    GS_View_TreeGraph(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_TreeGraph() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    const char* getTypeName() override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void draw(GS_Context* context) override;
    void controlDestroyed(GS_ViewControl* control) override;

    void setRootControl(GS_ViewControl* control) override;
    // The control of the row at `y` below the header (after the clamping of the scroll
    // offset); none past the list. `depth`, when given, is set to 0.
    GS_ViewControl* controlAtRow(std::int32_t* depth, float y);

    GS_ViewControl* getRootControl() const { return rootControl; }
    GS_ViewControl* getDragControl() const { return dragControl; }

protected:
    GS_Tree* itemAtPoint(const vec2& where) override { return controlAtPoint(where); }
    bool paintOver(GS_Tree* item) override;
    void clampScroll() override { controlAtRow(nullptr, 0); }
    // Before or after the target among its siblings; not onto itself.
    void dropOn(GS_Tree* target) override;
    void letGoOfDrag() override;

private:
    // Picks the root when there is none; answers it.
    GS_ViewControl* pickRoot();
    std::int32_t countRows(std::int32_t index, GS_ViewControl** found);
    GS_ViewControl* controlAtPoint(const vec2& where);
    void setHiddenMark(GS_ViewControl* control, bool hidden);
    void drawThumbnail(GS_Context* context, GS_ViewControl* control, GS_Rect& c);
    void drawTexts(GS_Context* context, GS_ViewControl* control, const GS_Rect& c);

    GS_ViewControl* rootControl = nullptr;
    GS_ViewControl* dragControl = nullptr;
};
