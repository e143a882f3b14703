#pragma once
// What the two list views of the GUI editor share (the node view and the tree graph): a header
// strip, rows of equal height with a visibility eye and an item icon, the paint modes of a
// drag, the clamping of the scroll offset, and moving an item among its siblings by relinking
// the tree by hand; and their common base, GS_TreeListView, which drags, drops and scrolls.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_Geometry.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_LogOnce.h"
#include "GlimmersetFrame/GS_Types.h"

#include <cstdint>

class GS_Colour;
class GS_Context;
class GS_Graphic;
class GS_Tree;
class GS_ViewMan;

namespace GS_TreeListRows {

// What a drag over the rows does, set by the press that began it.
enum PaintMode : std::int32_t {
    k_TreeViewPaintMode_Hide = 0,
    k_TreeViewPaintMode_Show = 1,
    k_TreeViewPaintMode_Select = 2,
    k_TreeViewPaintMode_Deselect = 3,
    k_TreeViewPaintMode_Move = 4,
};

// Colour slots of both views.
enum Colour : std::int32_t { kBackGround = 0, kBorder, kText, kCellBack, kCellSelected };
inline constexpr std::int32_t kColourCount = 5;
extern const FixedString32 kColourSlots[kColourCount];

// Shift, as the views read the modifiers.
inline constexpr std::uint32_t kShift = 1;

// The rows a press can find: trunc((height - header) / rowHeight).
std::int32_t visibleRows(const GS_Rect& bounds, std::int32_t headerHeight, std::int32_t rowHeight);
// The rows drawn: trunc((height - header - 1) / rowHeight).
std::int32_t drawnRows(const GS_Rect& bounds, std::int32_t headerHeight, std::int32_t rowHeight);
// The row under view y (truncated toward zero), or -1 when it is not below the visible rows.
std::int32_t rowAt(const GS_Rect& bounds, float y, std::int32_t headerHeight, std::int32_t rowHeight);
// Whether view y lies in the header strip.
inline bool inHeader(const GS_Rect& bounds, float y, std::int32_t headerHeight)
{
    return y - bounds.y <= static_cast<float>(headerHeight);
}
// Where a drag or a release lies, in the grammar both views share: outside the control's
// width nothing happens, over the header the list scrolls up a row, over the rows the item
// there is worked on (or, past the list, the list scrolls down a row).
enum class Spot { kOutside, kHeader, kRows };
Spot spotOf(const GS_Rect& bounds, const vec2* where, std::int32_t headerHeight);

// A list of `count` rows shorter than the offset plus the visible rows pulls the offset back to
// max(0, count - visible); true when it changed.
bool clampOffset(std::int32_t count, std::int32_t visible, std::int32_t& scrollOffset);

// Moves `item` directly before (or after) `target`, taking the target's parent; nothing when
// either is missing or they are the same.
void moveBefore(GS_Tree* item, GS_Tree* target);
void moveAfter(GS_Tree* item, GS_Tree* target);

// The background and the border lines of row `r`; answers the content rectangle.
GS_Rect drawRowFrame(GS_Context* context, GS_Colour* const* colours, const GS_Rect& r, bool selected,
                     std::int32_t rowHeight);
// Draws `graphic` at its own size, centred on the height of `c` from its left edge, then moves
// the left edge of `c` on by `advance` (the eye takes a square, an icon its width). A missing
// graphic takes no room and is logged once per run of `missing` with `line`.
void drawRowGraphic(GS_Context* context, GS_Graphic* graphic, GS_Rect& c, bool square, GS_LogOnce& missing,
                    const char* line);
// The icon graphics a view has registered as a user of, each once (a graphic loads its
// images for its first user). Past the room, icons are drawn without registering.
class IconUsers {
public:
    void use(GS_Graphic* graphic);

private:
    GS_Graphic* used[16] = {};
    std::int32_t count = 0;
};

// The colour of texts: the "Text" slot, else the colour named "black", else opaque black.
void setTextColour(GS_Context* context, GS_Colour* text, GS_ViewMan* viewMan);
// The drop marker of a move: a white band under the pointer and a black line at the row
// boundary nearest to it.
void drawDropMarker(GS_Context* context, const GS_Rect& bounds, float dragY, std::int32_t headerHeight,
                    std::int32_t rowHeight);
// The fraction of the pointer's row above its truncation: below 0.5 the upper half.
float dropFraction(const GS_Rect& bounds, float dragY, std::int32_t headerHeight, std::int32_t rowHeight);

}  // namespace GS_TreeListRows

// The base of both list views: the header strip above rows of equal height, the scroll offset,
// a drag over the rows in its paint mode and the end of a drop. A view says what its rows hold
// and what a paint mode and a move do to them.
class GS_TreeListView : public GS_ViewControl {
public:
    // Outside the view's width nothing happens; over the header the list scrolls up a row and
    // past the rows down a row; over a row the marker of a move follows the pointer, and any
    // other paint mode paints the row's item over.
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    // As a drag, except that over a row a move drops the dragged item there; then (and outside
    // the view) the drag ends.
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    // The offset moves `steps` rows up (down when negative), held to the list.
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;

    std::int32_t getScrollOffset() const { return scrollOffset; }
    void setScrollOffset(std::int32_t offset) { scrollOffset = offset; }
    std::int32_t getPaintMode() const { return paintMode; }

protected:
    using GS_ViewControl::GS_ViewControl;

    // The item of the row under `where` (below the header); none past the list.
    virtual GS_Tree* itemAtPoint(const vec2& where) = 0;
    // Changes `item` as the drag's paint mode says; false when it already was so.
    virtual bool paintOver(GS_Tree* item) = 0;
    // Holds the scroll offset to the list.
    virtual void clampScroll() = 0;
    // A move released over the row of `target`: the dragged item, if any, goes there.
    virtual void dropOn(GS_Tree* target) = 0;
    // Lets go of the dragged item and has the root the list shows drawn again.
    virtual void letGoOfDrag() = 0;

    // The drag ends: no paint mode, nothing dragged, the view and its root drawn again.
    void finishDrop();
    // The background and the rows' font; answers the rectangle of the first row.
    GS_Rect beginRows(GS_Context* context);

    std::int32_t scrollOffset = 0;
    std::int32_t rowHeight = 40;
    std::int32_t headerHeight = 24;
    float dragY = 0;
    std::int32_t paintMode = GS_TreeListRows::k_TreeViewPaintMode_Hide;
    GS_TreeListRows::IconUsers iconUsers;
    GS_LogOnce dragLog;
    GS_LogOnce selectLog;
    GS_LogOnce noEyeLog;
    GS_LogOnce noIconLog;
};
