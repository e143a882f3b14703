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

#include "GS_View/Controls/GS_TreeListRows.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>

class GS_ViewNode;

class GS_View_NodeView : public GS_ViewControl {
public:
    static constexpr std::int32_t kRenameBytes = 32;

    GS_View_NodeView(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_NodeView() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, std::int32_t message, std::int32_t argument, void* data) override;
    const char* getTypeName() override;
    bool wantsDoubleClick() override { return true; }
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void draw(GS_Context* context) override;

    // Whether `dragged` may be dropped on `target`: not onto itself or into its own subtree
    // ("Collision: on same!").
    bool canDropOn(GS_ViewNode* target, GS_ViewNode* dragged);
    void setRootNode(GS_ViewNode* node);

    // The node of row `row` (from the first shown one) and its depth, after the clamping of
    // the scroll offset; none past the list.
    GS_ViewNode* nodeAtRow(std::int32_t row, std::int32_t* depth);

    GS_ViewNode* getRootNode() const { return rootNode; }
    std::int32_t getScrollOffset() const { return scrollOffset; }
    void setScrollOffset(std::int32_t offset) { scrollOffset = offset; }
    std::int32_t getPaintMode() const { return paintMode; }
    bool showsFolderContents() const { return showFolderContents; }
    void setShowFolderContents(bool on) { showFolderContents = on; }
    const char* getRenameBuffer() const { return renameBuffer; }

private:
    std::int32_t depthLimit() const { return showFolderContents ? 10 : 0; }
    // The listed nodes below the root, counted; the one at `index` with its depth.
    std::int32_t countRows(std::int32_t index, GS_ViewNode** found, std::int32_t* depth);
    GS_ViewNode* nodeAtPoint(const vec2& where, std::int32_t* depth);
    void deselectListed();
    void finishDrop();
    bool paintOver(GS_ViewNode* node);

    std::int32_t scrollOffset = 0;
    bool showFolderContents = true;
    std::int32_t rowHeight = 40;
    std::int32_t indentWidth = 32;
    std::int32_t headerHeight = 24;
    GS_ViewNode* rootNode = nullptr;
    GS_ViewNode* dragNode = nullptr;
    float dragY = 0;
    std::int32_t paintMode = GS_TreeListRows::k_TreeViewPaintMode_Hide;
    char renameBuffer[kRenameBytes] = {};
    bool renaming = false;
    GS_TreeListRows::IconUsers iconUsers;
    GS_LogOnce dragLog;
    GS_LogOnce selectLog;
    GS_LogOnce lookupLog;
    GS_LogOnce noEyeLog;
    GS_LogOnce noIconLog;
};
