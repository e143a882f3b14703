/*
 * Lists the listed descendants of a root GS_ViewNode as indented rows under a header strip and
 * turns mouse input into edits of that tree. Every row lookup goes through countRows, a
 * depth-first walk that both counts rows and finds the one at an index, so nodeAtRow, hit testing
 * and draw all see the same order once scrollOffset is clamped. mouseDown chooses a paint mode and
 * may set dragNode; paintOver then applies that mode to the items it is given, and dropOn moves
 * dragNode within the tree. A double click reuses dragNode as the rename target, and the new name
 * arrives through receiveMessage when text input ends.
 */
#include "GS_View/Controls/editor/GS_View_NodeView.h"

#include "GS_View/Controls/editor/GS_ViewNode.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace treeRows = GS_TreeListRows;

namespace {

// Tree entries that are not GS_ViewNode objects come back as null, and so does a null pointer, so
// callers skip both with one test.
GS_ViewNode* nodeViewNode(GS_Tree* t) { return dynamic_cast<GS_ViewNode*>(t); }

}  // namespace

GS_View_NodeView::GS_View_NodeView(GS_ViewMan* owner, const GS_Rect& rect) : GS_TreeListView(owner, rect)
{
    setLabelName("NodeView");
    factory = &GS_View_NodeView::create;
    // No listeners and no graphic slots; only the colour slots shared by the tree-list rows are
    // registered.
    initialize(0, 0, nullptr, 0, nullptr, treeRows::kColourCount, treeRows::kColourSlots, 0, nullptr, false);
}

GS_View_NodeView::~GS_View_NodeView() = default;

GS_ViewControl* GS_View_NodeView::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_NodeView(owner, *rect); }

const char* GS_View_NodeView::getTypeName() { return "NodeView"; }

void GS_View_NodeView::setRootNode(GS_ViewNode* node)
{
    // Scrolling, any drag and any rename are reset so that no state still refers to the previous
    // tree.
    scrollOffset = 0;
    rootNode = node;
    dragNode = nullptr;
    renaming = false;
    invalidate();
}

bool GS_View_NodeView::canDropOn(GS_ViewNode* target, GS_ViewNode* dragged)
{
    // Walks up from the target through its parents and stops at the shown root. If the dragged
    // node lies on that path, the target is the node itself or lies inside its subtree. Example:
    // dragging folder F onto G, whose parent C has parent F, meets F on the third step and is
    // refused.
    for (GS_Tree* t = target; t != nullptr && t != rootNode; t = t->parent) {
        if (t == dragged) {
            GS_STD::printf("Collision: on same!");
            return false;
        }
    }
    return true;
}

// --- rows ----------------------------------------------------------------------------------------------

std::int32_t GS_View_NodeView::countRows(std::int32_t index, GS_ViewNode** found, std::int32_t* depth)
{
    std::int32_t count = 0;
    // With showFolderContents off the limit is 0, so `level < limit - 1` never holds and only the
    // root's direct children become rows; with it on, levels 0 to 9 are listed.
    const std::int32_t limit = depthLimit();
    // Depth first, at most `limit` levels deep, so the recursion is bounded.
    auto visit = [&](auto&& self, GS_Tree* first, std::int32_t level) -> void {
        for (GS_Tree* t = first; t != nullptr; t = t->nextSibling) {
            GS_ViewNode* node = nodeViewNode(t);
            // A node that is not listed is skipped together with its whole subtree.
            if (node == nullptr || !node->isListed(0)) continue;
            // The walk does not stop at the match, so the same call also returns the total.
            // Passing index -1 only counts.
            if (count == index && found != nullptr) {
                *found = node;
                if (depth != nullptr) *depth = level;
            }
            ++count;
            // Children of collapsed folders add no rows.
            if (level < limit - 1 && node->isFolder() && !node->isCollapsed() && node->firstChild != nullptr)
                self(self, node->firstChild, level + 1);
        }
    };
    if (rootNode != nullptr) visit(visit, rootNode->firstChild, 0);
    return count;
}

GS_ViewNode* GS_View_NodeView::nodeAtRow(std::int32_t row, std::int32_t* depth)
{
    // Depth is reset first so that callers read 0 whenever no node is returned.
    if (depth != nullptr) *depth = 0;
    if (rootNode == nullptr || row < 0) return nullptr;
    const std::int32_t count = countRows(-1, nullptr, nullptr);
    // The offset is clamped against the current count before it is used, so a tree that shrank or
    // a view that grew never leaves it pointing past the list; a change repaints.
    if (treeRows::clampOffset(count, treeRows::visibleRows(bounds, headerHeight, rowHeight), scrollOffset)) invalidate();
    const std::int32_t index = scrollOffset + row;
    if (index >= count) {
        lookupLog.log("nthObject > numNodes %d - %d", row, count);
        return nullptr;
    }
    GS_ViewNode* found = nullptr;
    // A second walk fetches the node, so each call walks the listed tree twice.
    countRows(index, &found, depth);
    return found;
}

GS_ViewNode* GS_View_NodeView::nodeAtPoint(const vec2& where, std::int32_t* depth)
{
    if (depth != nullptr) *depth = 0;
    const std::int32_t row = treeRows::rowAt(bounds, where.y, headerHeight, rowHeight);
    // A negative row from rowAt means the point hits no row, and it yields null.
    return row < 0 ? nullptr : nodeAtRow(row, depth);
}

GS_Tree* GS_View_NodeView::itemAtPoint(const vec2& where) { return nodeAtPoint(where, nullptr); }

void GS_View_NodeView::deselectListed()
{
    if (rootNode == nullptr) return;
    // Only the root's direct children are visited: listed ones get deselectAll, unlisted ones are
    // only reported.
    for (GS_Tree* t = rootNode->firstChild; t != nullptr; t = t->nextSibling) {
        GS_ViewNode* node = nodeViewNode(t);
        if (node == nullptr) continue;
        if (!node->isListed(0)) {
            GS_STD::printf("invisible - %s", node->getName());
            continue;
        }
        node->deselectAll();
    }
}

// --- mouse ---------------------------------------------------------------------------------------------

bool GS_View_NodeView::mouseDown(vec2* where, std::uint32_t modifiers)
{
    // Every press first ends any drag or rename and repaints, which also covers the root changes
    // made below without a later invalidate.
    dragNode = nullptr;
    renaming = false;
    lookupLog.end();
    invalidate();
    if (where == nullptr) return false;
    const float x = where->x - bounds.x;
    if (treeRows::inHeader(bounds, where->y, headerHeight)) {
        // The first headerHeight pixels of the header are the "up" square that draw labels.
        // Pressing it climbs to the root's parent when that parent is a GS_ViewNode; the rest of
        // the header clears the selection.
        if (x >= 0 && x <= static_cast<float>(headerHeight)) {
            if (GS_ViewNode* up = rootNode != nullptr ? nodeViewNode(rootNode->parent) : nullptr) {
                rootNode = up;
                scrollOffset = 0;
            }
        } else if (rootNode != nullptr) {
            rootNode->deselectAll();
        }
        return false;
    }
    std::int32_t depth = 0;
    GS_ViewNode* item = nodeAtPoint(*where, &depth);
    if (item == nullptr) {
        if (rootNode != nullptr) rootNode->deselectAll();
        return false;
    }
    GS_STD::printf("TOUCH %s", item->getName());
    const float row = static_cast<float>(rowHeight);
    const bool hasChildren = item->countChildren() != 0;
    // The last rowHeight pixels of a row whose node has children open that node as the new root,
    // scrolled to the top.
    if (x > bounds.width - row && hasChildren) {
        rootNode = item;
        scrollOffset = 0;
        return false;
    }
    // The first rowHeight pixels are the eye column. The node's hidden flag flips, and the
    // matching Show or Hide mode lets paintOver give the same state to the rows passed afterwards.
    // Example: pressing the eye of a hidden node shows it, and then shows every row passed over.
    if (x < row) {
        item->invalidate();
        const bool wasHidden = item->isHidden();
        item->setHidden(!wasHidden);
        paintMode = wasHidden ? treeRows::k_TreeViewPaintMode_Show : treeRows::k_TreeViewPaintMode_Hide;
        return true;
    }
    // The triangle zone widens with indentation: with depth 1, indentWidth 32 and rowHeight 20, a
    // press left of x = 62 toggles the folder instead of selecting it.
    if (item->isFolder() && hasChildren && x < static_cast<float>(depth * indentWidth + rowHeight + 10)) {
        item->setCollapsed(!item->isCollapsed());
        return false;
    }
    // Shift toggles selection without starting a move. A plain press on an unselected node first
    // clears the other listed selections; both plain cases then record dragY and dragNode for a
    // move.
    const bool shift = (modifiers & treeRows::kShift) != 0;
    if (item->isSelected()) {
        if (shift) {
            item->setSelected(false);
            paintMode = treeRows::k_TreeViewPaintMode_Deselect;
        } else {
            paintMode = treeRows::k_TreeViewPaintMode_Move;
            dragY = where->y;
            dragNode = item;
        }
        return true;
    }
    paintMode = treeRows::k_TreeViewPaintMode_Select;
    if (!shift) {
        deselectListed();
        paintMode = treeRows::k_TreeViewPaintMode_Move;
        dragY = where->y;
        dragNode = item;
    }
    item->setSelected(true);
    // True is returned exactly where a paint mode was set; the header, empty space, new-root and
    // collapse cases return false.
    return true;
}

bool GS_View_NodeView::paintOver(GS_Tree* item)
{
    GS_ViewNode* node = nodeViewNode(item);
    // Items that are not GS_ViewNode objects report no change.
    if (node == nullptr) return false;
    switch (paintMode) {
    case treeRows::k_TreeViewPaintMode_Hide:
    case treeRows::k_TreeViewPaintMode_Show:
        node->invalidate();
        // Hide and Show force a state rather than toggle it, so a row passed twice keeps the value
        // the press chose.
        node->setHidden(paintMode == treeRows::k_TreeViewPaintMode_Hide);
        return true;
    case treeRows::k_TreeViewPaintMode_Select:
        selectLog.log("treeRows::k_TreeViewPaintMode_Select");
        // Select and Deselect return false when the node already has the wanted state, so only
        // real changes report true; Move and any other mode change nothing and return true.
        if (node->isSelected()) return false;
        GS_STD::printf("yep");
        node->setSelected(true);
        node->invalidate();
        return true;
    case treeRows::k_TreeViewPaintMode_Deselect:
        if (!node->isSelected()) return false;
        node->setSelected(false);
        node->invalidate();
        return true;
    default:
        return true;
    }
}

void GS_View_NodeView::letGoOfDrag()
{
    dragNode = nullptr;
    if (rootNode != nullptr) rootNode->invalidate();
}

void GS_View_NodeView::dropOn(GS_Tree* item)
{
    GS_ViewNode* target = nodeViewNode(item);
    // Drops onto non-nodes, drops without a drag, and drops into the dragged node's own subtree
    // are ignored.
    if (target == nullptr || dragNode == nullptr || !canDropOn(target, dragNode)) return;
    // dragY is overwritten with the position within the target row that dropFraction derives.
    // Below one half the node goes before the target; otherwise it goes into a folder or after a
    // plain node. Example: a fraction of 0.7 on a folder makes the dragged node the folder's first
    // child, and on a plain node its next sibling.
    dragY = treeRows::dropFraction(bounds, dragY, headerHeight, rowHeight);
    if (dragY < 0.5f) {
        GS_STD::printf("inserting before %s", target->getName());
        treeRows::moveBefore(dragNode, target);
    } else if (target->isFolder()) {
        if (GS_Tree* first = target->firstChild) {
            GS_STD::printf("inserting into folder before %s", first->getName());
            treeRows::moveBefore(dragNode, first);
        } else {
            GS_STD::printf("inserting into folder %s", target->getName());
            // An empty folder has no child to insert before, so the node is detached and added as
            // the folder's child.
            dragNode->detach();
            target->addChild(dragNode);
        }
    } else {
        GS_STD::printf("inserting after %s", target->getName());
        treeRows::moveAfter(dragNode, target);
    }
    // The moved node's notifyChanged runs once, whichever of the three placements was taken.
    dragNode->notifyChanged();
}

void GS_View_NodeView::mouseDoubleClick(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    GS_ViewNode* node = nodeAtPoint(*where, nullptr);
    if (node == nullptr || !node->canRename()) return;
    // dragNode doubles as the rename target; receiveMessage renames it when input ends, as long as
    // renaming is still true.
    dragNode = node;
    renaming = true;
    // The text input holds fewer bytes than a node name: the name is cut at a character.
    GS_STD::copyAtCharacter(renameBuffer, sizeof renameBuffer, node->getName());
    // Without a view manager nothing opens, and the next press clears the pending rename.
    if (viewMan != nullptr) viewMan->openTextInput(this, kRenameBytes, renameBuffer, nullptr, false);
}

void GS_View_NodeView::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // Only the end of text input outside edit mode is handled here; every other message, including
    // that one in edit mode, goes to the base control.
    if (message == GS_Message::kTextInputEnded && (editState & kEditModeBit) == 0) {
        // A cancelled input renames nothing.
        if (renaming && dragNode != nullptr && argument != 1) {
            // The last byte is forced to a terminator so the name passed to setName ends inside
            // the buffer even when the input filled all kRenameBytes.
            renameBuffer[kRenameBytes - 1] = '\0';
            dragNode->setName(renameBuffer);
            invalidate();
        }
        return;
    }
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

// --- drawing -------------------------------------------------------------------------------------------

void GS_View_NodeView::draw(GS_Context* context)
{
    if (context == nullptr) return;
    const GS_Rect& b = bounds;
    const float row = static_cast<float>(rowHeight);
    GS_Rect r = beginRows(context);
    // Rows are fetched one at a time through nodeAtRow, so the loop stops at the first row past
    // the end of the list.
    const std::int32_t rows = treeRows::drawnRows(b, headerHeight, rowHeight);
    for (std::int32_t i = 0; i < rows; ++i, r.y += row) {
        std::int32_t depth = 0;
        GS_ViewNode* node = nodeAtRow(i, &depth);
        if (node == nullptr) break;
        GS_Rect c = treeRows::drawRowFrame(context, colours.get(), r, node->isSelected(), rowHeight);
        // Hidden nodes show the "empty" graphic and the others show "eye", in the column that
        // mouseDown toggles.
        GS_Graphic* eye = viewMan != nullptr ? viewMan->findGraphic(node->isHidden() ? "empty" : "eye") : nullptr;
        treeRows::drawRowGraphic(context, eye, c, true, noEyeLog, "no eye");
        const float indent = static_cast<float>(depth * indentWidth);
        c.x += indent;
        c.width -= indent;
        if (showFolderContents && node->isFolder() && node->firstChild != nullptr) {
            // The triangle is centred with integer arithmetic: rowHeight 20 gives h = 6, so the
            // closed triangle spans y + 6 to y + 16 and points right, while the open one points
            // down.
            const float h = static_cast<float>((rowHeight - 8) / 2);
            vec2 triangle[4];
            if (node->isCollapsed()) {
                triangle[0] = {c.x + 1, c.y + h};
                triangle[1] = {c.x + 1, c.y + h + 10};
                triangle[2] = {c.x + 9, c.y + h + 5};
            } else {
                triangle[0] = {c.x, c.y + h + 1};
                triangle[1] = {c.x + 5, c.y + h + 9};
                triangle[2] = {c.x + 10, c.y + h + 1};
            }
            context->setColourPacked(0x000000FFu);
            context->fillPath(triangle, 3, nullptr);
            c.x += 12;
            c.width -= 12;
        }
        GS_Graphic* icon = node->getIcon();
        // Nodes without an icon of their own fall back to the shared "GUI_ItemIcon" graphic.
        if (icon == nullptr && viewMan != nullptr) icon = viewMan->findGraphic("GUI_ItemIcon");
        iconUsers.use(icon);
        treeRows::drawRowGraphic(context, icon, c, false, noIconLog, "no icon");
        treeRows::setTextColour(context, colours[treeRows::kText], viewMan);
        // The name stops c.height pixels short of the right edge, leaving a square for the child
        // count.
        const GS_Rect nameRect{c.x + 10, c.y, c.width - 10 - c.height, c.height};
        context->drawText(node->getName(), nameRect, 0, 1);
        if (const std::int32_t children = node->countChildren(); children != 0) {
            char count[16];
            // "> " plus the longest 32-bit number and its terminator takes 14 bytes, so 16 always
            // holds it.
            std::snprintf(count, sizeof count, "> %d", children);
            context->drawText(count, {c.x + nameRect.width, c.y, c.width - nameRect.width, c.height}, 0, 1);
        }
    }
    if (rootNode != nullptr) {
        treeRows::setTextColour(context, colours[treeRows::kText], viewMan);
        GS_Rect title{b.x, b.y, b.width, static_cast<float>(headerHeight)};
        if (rootNode->parent != nullptr) {
            // The "up" label fills the headerHeight square that mouseDown treats as the parent
            // button, and it appears only when the root has a parent.
            context->drawText("up", {b.x, b.y, static_cast<float>(headerHeight), static_cast<float>(headerHeight)}, 1, 1);
            title.x += static_cast<float>(headerHeight);
            title.width -= static_cast<float>(headerHeight);
        }
        context->drawText(rootNode->getName(), title, 1, 1);
    }
    // The drop marker follows dragY while the paint mode is Move.
    if (paintMode == treeRows::k_TreeViewPaintMode_Move) treeRows::drawDropMarker(context, b, dragY, headerHeight, rowHeight);
}
