#pragma once
// GS_View_NodeView ("NodeView" in GUI Scripts): the GUI editor's list of a tree of view nodes,
// here the elements of a layered graphic, whose root a graphic control hands over
// (setRootNode). Below a header strip one row per listed node: its visibility eye, the
// indentation of its level, a folder triangle, its icon, its name and, with children, "> n".
// Folders open and close in place; nodes are selected, hidden, renamed (folders) and moved
// into, out of and between folders by dragging (paint modes, GS_TreeListRows.h).
//
// The nodes are not owned. Whoever destroys the tree it shows first hands the view another
// root (or none).
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/editor/GS_TreeListRows.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>

class GS_ViewNode;

class GS_View_NodeView : public GS_TreeListView {
public:
    static constexpr std::int32_t kRenameBytes = 32;

    GS_View_NodeView(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_NodeView() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    const char* getTypeName() override;
    bool wantsDoubleClick() override { return true; }
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void draw(GS_Context* context) override;

    // Whether `dragged` may be dropped on `target`: not onto itself or into its own subtree
    // ("Collision: on same!").
    bool canDropOn(GS_ViewNode* target, GS_ViewNode* dragged);
    void setRootNode(GS_ViewNode* node);

    // The node of row `row` (from the first shown one) and its depth, after the clamping of
    // the scroll offset; none past the list.
    GS_ViewNode* nodeAtRow(std::int32_t row, std::int32_t* depth);

    GS_ViewNode* getRootNode() const { return rootNode; }
    bool showsFolderContents() const { return showFolderContents; }
    void setShowFolderContents(bool on) { showFolderContents = on; }
    const char* getRenameBuffer() const { return renameBuffer; }

protected:
    GS_Tree* itemAtPoint(const vec2& where) override;
    bool paintOver(GS_Tree* item) override;
    void clampScroll() override { nodeAtRow(0, nullptr); }
    // Before the target, into a folder (first), or after it; not into the node's own subtree.
    void dropOn(GS_Tree* target) override;
    void letGoOfDrag() override;

private:
    std::int32_t depthLimit() const { return showFolderContents ? 10 : 0; }
    // The listed nodes below the root, counted; the one at `index` with its depth.
    std::int32_t countRows(std::int32_t index, GS_ViewNode** found, std::int32_t* depth);
    GS_ViewNode* nodeAtPoint(const vec2& where, std::int32_t* depth);
    void deselectListed();

    bool showFolderContents = true;
    std::int32_t indentWidth = 32;
    GS_ViewNode* rootNode = nullptr;
    GS_ViewNode* dragNode = nullptr;
    char renameBuffer[kRenameBytes] = {};
    bool renaming = false;
    GS_LogOnce lookupLog;
};
