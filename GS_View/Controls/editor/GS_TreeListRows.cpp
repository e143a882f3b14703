/*
 * Geometry, drawing and relinking helpers for the list views, and the drag, drop and scroll
 * behaviour of their base. Row counts and hit tests come from the bounds, the header height and
 * the row height, and clampOffset holds the scroll offset to the list. moveBefore and moveAfter
 * relink GS_Tree siblings by hand. GS_TreeListView sorts each drag and release with spotOf: it
 * scrolls over the header or past the rows, and over a row it paints or tracks a move. Every drop
 * ends through finishDrop, which clears the paint mode before letGoOfDrag.
 */
#include "GS_View/Controls/editor/GS_TreeListRows.h"

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Object.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace GS_TreeListRows {

// In the order of the Colour enum, which indexes the views' colour slots.
const FixedString32 kColourSlots[kColourCount] = {"BackGround", "Border", "Text", "Cell back", "Cell selected"};

namespace {

std::int32_t truncatedRows(float span, std::int32_t rowHeight)
{
    // Zero for a row height of zero or less or for a non-finite span; the cast truncates toward
    // zero, so a span shorter than one row gives 0.
    if (rowHeight <= 0 || !std::isfinite(span)) return 0;
    return static_cast<std::int32_t>(span / static_cast<float>(rowHeight));
}

// Takes `item` out of its sibling chain and away from its parent.
void unlinkFromSiblings(GS_Tree* item)
{
    // An item with no previous sibling is taken as its parent's first child, and that place passes
    // to the next sibling.
    if (item->previousSibling != nullptr) item->previousSibling->nextSibling = item->nextSibling;
    else if (item->parent != nullptr && item->parent->firstChild == item) item->parent->firstChild = item->nextSibling;
    if (item->nextSibling != nullptr) item->nextSibling->previousSibling = item->previousSibling;
    // Cleared so that moveBefore and moveAfter set all three links afresh.
    item->previousSibling = nullptr;
    item->nextSibling = nullptr;
    item->parent = nullptr;
}

}  // namespace

std::int32_t visibleRows(const GS_Rect& bounds, std::int32_t headerHeight, std::int32_t rowHeight)
{
    // Example: height 200, header 24 and rows of 40 give trunc(176 / 40) = 4.
    return truncatedRows(bounds.height - static_cast<float>(headerHeight), rowHeight);
}

std::int32_t drawnRows(const GS_Rect& bounds, std::int32_t headerHeight, std::int32_t rowHeight)
{
    // One pixel less than visibleRows: with height 184, header 24 and rows of 40, visibleRows
    // gives 4 but this gives trunc(159 / 40) = 3.
    return truncatedRows(bounds.height - static_cast<float>(headerHeight) - 1, rowHeight);
}

std::int32_t rowAt(const GS_Rect& bounds, float y, std::int32_t headerHeight, std::int32_t rowHeight)
{
    const float fromTop = y - bounds.y - static_cast<float>(headerHeight);
    if (rowHeight <= 0 || !std::isfinite(fromTop)) return -1;
    // Example: 85 pixels below the header with rows of 40 gives row 2, kept only while 2 is below
    // visibleRows.
    const std::int32_t row = static_cast<std::int32_t>(fromTop / static_cast<float>(rowHeight));
    return row >= 0 && row < visibleRows(bounds, headerHeight, rowHeight) ? row : -1;
}

Spot spotOf(const GS_Rect& bounds, const vec2* where, std::int32_t headerHeight)
{
    if (where == nullptr) return Spot::kOutside;
    const float x = where->x - bounds.x;
    // Written as a negation so that a NaN x also counts as outside; y is not tested against the
    // bottom.
    if (!(x >= 0 && x <= bounds.width)) return Spot::kOutside;
    return inHeader(bounds, where->y, headerHeight) ? Spot::kHeader : Spot::kRows;
}

bool clampOffset(std::int32_t count, std::int32_t visible, std::int32_t& scrollOffset)
{
    // Example: 10 rows, 4 visible, offset 8: since 10 < 12 the offset becomes 6 and true is
    // answered; at offset 3 nothing changes.
    if (count >= scrollOffset + visible) return false;
    const std::int32_t pulled = std::max(0, count - visible);
    const bool changed = pulled != scrollOffset;
    scrollOffset = pulled;
    return changed;
}

void moveBefore(GS_Tree* item, GS_Tree* target)
{
    if (item == nullptr || target == nullptr || item == target) return;
    // Unlinking first closes the gap at the old place and, when item sat just before target,
    // already updates target's previous link.
    unlinkFromSiblings(item);
    item->previousSibling = target->previousSibling;
    item->parent = target->parent;
    item->nextSibling = target;
    target->previousSibling = item;
    // With no previous sibling, item becomes its parent's first child.
    if (item->previousSibling != nullptr) item->previousSibling->nextSibling = item;
    else if (item->parent != nullptr) item->parent->firstChild = item;
}

void moveAfter(GS_Tree* item, GS_Tree* target)
{
    if (item == nullptr || target == nullptr || item == target) return;
    unlinkFromSiblings(item);
    item->nextSibling = target->nextSibling;
    item->parent = target->parent;
    item->previousSibling = target;
    target->nextSibling = item;
    // Item always has target before it, so the parent's first child never changes here.
    if (item->nextSibling != nullptr) item->nextSibling->previousSibling = item;
}

GS_Rect drawRowFrame(GS_Context* context, GS_Colour* const* colours, const GS_Rect& r, bool selected,
                     std::int32_t rowHeight)
{
    // A null colour slot leaves that part undrawn; colours needs at least kColourCount entries.
    if (GS_Colour* back = colours[selected ? kCellSelected : kCellBack]) {
        context->setColour(back);
        context->fillRect(r);
    }
    if (GS_Colour* border = colours[kBorder]) {
        context->setColour(border);
        context->drawLine({r.x, r.y}, {r.x + r.width, r.y}, 1);
        // The bottom line is always opaque black, rowHeight - 1 below the row's top.
        context->setColourPacked(0x000000FFu);
        const float bottom = r.y + static_cast<float>(rowHeight) - 1;
        context->drawLine({r.x, bottom}, {r.x + r.width, bottom}, 1);
    }
    return {r.x + 1, r.y + 1, r.width - 2, r.height - 2};
}

void drawRowGraphic(GS_Context* context, GS_Graphic* graphic, GS_Rect& c, bool square, GS_LogOnce& missing,
                    const char* line)
{
    if (graphic == nullptr) {
        missing.log("%s", line);
        return;
    }
    const float w = graphic->getWidth();
    const float h = graphic->getHeight();
    // The same inset is used across and down, so the graphic also sits that far from the left
    // edge: a 16 x 16 eye in a 38-pixel row is drawn 11 in and 11 down, and advances 38 when
    // square.
    const float inset = (c.height - h) / 2;
    graphic->drawSimple(context, {c.x + inset, c.y + inset, w, h}, 1);
    const float advance = square ? c.height : w;
    c.x += advance;
    c.width -= advance;
}

void IconUsers::use(GS_Graphic* graphic)
{
    if (graphic == nullptr) return;
    // The linear search keeps each graphic once, so addUser runs at most once per graphic.
    for (std::int32_t i = 0; i < count; ++i)
        if (used[i] == graphic) return;
    // Once all 16 places are taken, later graphics are drawn without being registered.
    if (count == static_cast<std::int32_t>(std::size(used))) return;
    used[count++] = graphic;
    graphic->addUser();
}

void setTextColour(GS_Context* context, GS_Colour* text, GS_ViewMan* viewMan)
{
    if (text == nullptr && viewMan != nullptr) text = viewMan->findColour("black");
    if (text != nullptr) context->setColour(text);
    else context->setColourPacked(0x000000FFu);
}

void drawDropMarker(GS_Context* context, const GS_Rect& bounds, float dragY, std::int32_t headerHeight,
                    std::int32_t rowHeight)
{
    if (rowHeight <= 0) return;
    // Integer half, so rows of 41 give a band starting 20 above the pointer.
    const float half = static_cast<float>(rowHeight / 2);
    context->setColourPacked(0xFFFFFF40u);
    context->fillRect({bounds.x + 1, dragY - half, bounds.width - 2, static_cast<float>(rowHeight)});
    const float rows = (dragY - bounds.y - static_cast<float>(headerHeight)) / static_cast<float>(rowHeight) + 0.5f;
    if (!std::isfinite(rows)) return;
    const float y = bounds.y + static_cast<float>(headerHeight) + static_cast<float>(rowHeight) * std::trunc(rows);
    context->setColourPacked(0x000000FFu);
    context->drawLine({bounds.x + 1, y}, {bounds.x + bounds.width - 1, y}, 2);
}

float dropFraction(const GS_Rect& bounds, float dragY, std::int32_t headerHeight, std::int32_t rowHeight)
{
    if (rowHeight <= 0) return 0;
    const float t = (dragY - bounds.y - static_cast<float>(headerHeight)) / static_cast<float>(rowHeight);
    // Example: 70 below the header with rows of 40 gives 0.75, the lower half; above the rows the
    // fraction is negative.
    return std::isfinite(t) ? t - std::trunc(t) : 0;
}

}  // namespace GS_TreeListRows

// --- GS_TreeListView --------------------------------------------------------------------------------

namespace treeRows = GS_TreeListRows;

void GS_TreeListView::mouseDrag(vec2* where, std::uint32_t)
{
    // Logs once per drag, since mouseUp ends the run.
    dragLog.log("GS_View_%s::mouseDrag", getTypeName());
    const treeRows::Spot spot = treeRows::spotOf(bounds, where, headerHeight);
    if (spot == treeRows::Spot::kOutside) return;
    GS_Tree* item = spot == treeRows::Spot::kRows ? itemAtPoint(*where) : nullptr;
    if (item == nullptr) {
        // mouseWheel subtracts the steps, so +1 over the header scrolls up and -1 past the rows
        // scrolls down.
        mouseWheel(spot == treeRows::Spot::kHeader ? 1 : -1, 0);
        return;
    }
    if (paintMode == treeRows::k_TreeViewPaintMode_Move) dragY = where->y;
    else if (!paintOver(item)) return;
    invalidate();
}

void GS_TreeListView::mouseUp(vec2* where, std::uint32_t)
{
    dragLog.end();
    selectLog.end();
    const treeRows::Spot spot = treeRows::spotOf(bounds, where, headerHeight);
    // A release outside the width still ends the drop.
    if (spot == treeRows::Spot::kOutside) return finishDrop();
    GS_Tree* target = spot == treeRows::Spot::kRows ? itemAtPoint(*where) : nullptr;
    if (target == nullptr) {
        mouseWheel(spot == treeRows::Spot::kHeader ? 1 : -1, 0);
        paintMode = treeRows::k_TreeViewPaintMode_Hide;
        return;
    }
    // Only a move drops; other paint modes just end.
    if (paintMode == treeRows::k_TreeViewPaintMode_Move) dropOn(target);
    finishDrop();
}

void GS_TreeListView::mouseWheel(std::int32_t steps, std::uint32_t)
{
    // Floored at 0 here, then held to the list's end by the view's clampScroll.
    scrollOffset = std::max(0, scrollOffset - steps);
    clampScroll();
    invalidate();
}

void GS_TreeListView::finishDrop()
{
    paintMode = treeRows::k_TreeViewPaintMode_Hide;
    invalidate();
    letGoOfDrag();
}

GS_Rect GS_TreeListView::beginRows(GS_Context* context)
{
    if (GS_Colour* back = colours[treeRows::kBackGround]) {
        context->setColour(back);
        context->fillRect(bounds);
    }
    context->setFontSize(12);
    // One row tall, just below the header, and inset a pixel at each side.
    return {bounds.x + 1, bounds.y + static_cast<float>(headerHeight), bounds.width - 2, static_cast<float>(rowHeight)};
}
