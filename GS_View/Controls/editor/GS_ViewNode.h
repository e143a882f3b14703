#pragma once
// GS_ViewNode: a node of a tree that the node view lists (GS_View_NodeView): a name, selection,
// a hidden mark, an icon, bounds, and folders that open and close. The elements of a layered
// ("stack") graphic are its kind in this system (GS_View_StackElement.h).
//
// A node tells its listener (iView_StackController, the graphic control that edits the stack)
// of every change it makes to itself: selection, hiding, moving, resizing, renaming.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_Geometry.h"
#include "GlimmersetFrame/GS_Object.h"

#include <cstdint>

class GS_Graphic;
class GS_ViewNode;

// Told of the changes of the nodes it listens to.
class iView_StackController {
public:
    virtual ~iView_StackController() = default;
    virtual void StackHasChanged(GS_ViewNode* node) = 0;
};

class GS_ViewNode : public GS_Tree {
public:
    static constexpr std::int32_t kNameBytes = 38;

    GS_ViewNode() = default;

    const char* getName() const override { return name; }
    // Cut to 37 bytes on a character boundary; notifies.
    virtual void setName(const char* text);

    // Whether the node has a row in a list view (the argument names the view; 0 the node view).
    virtual bool isListed(std::int32_t view);
    virtual bool isSelected();
    virtual void setSelected(bool on);
    // This node and its subtree.
    virtual void deselectAll();
    virtual bool isHidden();
    virtual void setHidden(bool on);
    // The node's own row icon, or none.
    virtual GS_Graphic* getIcon();
    virtual GS_Rect getBounds();
    // A redraw hook the list view calls after it touched the node.
    virtual void invalidate();
    virtual bool isFolder();
    virtual bool isCollapsed();
    virtual void setCollapsed(bool on);
    virtual void notifyChanged();
    virtual bool canRename();
    // A folder moves its children with it; notifies.
    virtual void moveBy(float dx, float dy);
    // At least 1 × 1; notifies.
    virtual void resizeBy(float dw, float dh);
    virtual bool isImage();

    void setListener(iView_StackController* controller) { listener = controller; }
    iView_StackController* getListener() const { return listener; }

protected:
    char name[kNameBytes] = {};
    GS_Rect nodeBounds{};
    bool selected = false;
    bool hidden = false;
    iView_StackController* listener = nullptr;
};
