/*
 * Shows the visible children of one control as rows and turns presses on those rows into editor
 * actions: selection, hidden marks, descending, climbing and moving siblings. Every row lookup
 * goes through controlAtRow. It first fills an empty root with pickRoot. It then keeps the scroll
 * offset in range and asks countRows for the visible child at scrollOffset + row. mouseDown picks
 * a paint mode that paintOver applies to each further row's control, and it records dragY and
 * dragControl for a Move that dropOn or letGoOfDrag ends. draw uses the same lookup row by row, so
 * the rows drawn match the rows hit. rootControl and dragControl are cleared or replaced when
 * their controls go away.
 */
#include "GS_View/Controls/editor/GS_View_TreeGraph.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace treeRows = GS_TreeListRows;

namespace {

// Null for a tree node that is not a view control; callers treat it as a row to skip or a parent
// they cannot climb to.
GS_ViewControl* treeGraphControl(GS_Tree* t) { return dynamic_cast<GS_ViewControl*>(t); }

// The kinds whose names the editor's overlay shows; their rows are written in dark green.
constexpr std::uint32_t kNamedKinds =
    GS_ViewControl::kSurfaceBit | GS_ViewControl::kFilterBit | GS_ViewControl::kPrimitiveBit;
constexpr std::uint32_t kDarkGreen = 0x004000FFu;

}  // namespace

GS_View_TreeGraph::GS_View_TreeGraph(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_TreeListView(owner, rect), GS_ControlObserver(owner)
{
    setLabelName("TreeGraph");
    factory = &GS_View_TreeGraph::create;
    initialize(0, 0, nullptr, 0, nullptr, treeRows::kColourCount, treeRows::kColourSlots, 0, nullptr, false);
}

GS_View_TreeGraph::~GS_View_TreeGraph() = default;

GS_ViewControl* GS_View_TreeGraph::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_TreeGraph(owner, *rect); }

const char* GS_View_TreeGraph::getTypeName() { return "TreeGraph"; }

void GS_View_TreeGraph::setRootControl(GS_ViewControl* control)
{
    // A new root starts at the top, because the old offset indexed a different list of children.
    rootControl = control;
    scrollOffset = 0;
    invalidate();
}

// --- links ---------------------------------------------------------------------------------------------

void GS_View_TreeGraph::controlDestroyed(GS_ViewControl* control)
{
    // Half destroyed: compared, never read. The next lookup picks a root again.
    if (control == rootControl) rootControl = nullptr;
    if (control == dragControl) dragControl = nullptr;
}

void GS_View_TreeGraph::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // When the root goes away it is replaced by its own parent, so the view moves up one level
    // rather than going empty.
    if (message == GS_Message::kControlGone && sender != nullptr) {
        if (sender == static_cast<GS_Object*>(rootControl)) {
            rootControl = treeGraphControl(rootControl->parent);
            scrollOffset = 0;
            invalidate();
        }
        if (sender == static_cast<GS_Object*>(dragControl)) dragControl = nullptr;
    }
    // Every message, handled above or not, still reaches the base class.
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

// --- rows ----------------------------------------------------------------------------------------------

GS_ViewControl* GS_View_TreeGraph::pickRoot()
{
    // The root is replaced only when it is empty. The selection's parent puts the selected control
    // and its siblings in view; with no selection the edit root is used. The answer can still be
    // null.
    if (rootControl == nullptr && viewMan != nullptr) {
        if (GS_ViewControl* selected = viewMan->getSelection()) rootControl = treeGraphControl(selected->parent);
        else rootControl = viewMan->getEditRootControl();
    }
    return rootControl;
}

std::int32_t GS_View_TreeGraph::countRows(std::int32_t index, GS_ViewControl** found)
{
    std::int32_t count = 0;
    // One pass counts the visible children and also stores the one whose visible position equals
    // `index`. For example, with children A (visible), B (hidden) and C (visible), index 1 finds C
    // and the count is 2. An index of -1 never matches, so the pass only counts. The root must not
    // be null.
    for (GS_Tree* t = rootControl->firstChild; t != nullptr; t = t->nextSibling) {
        GS_ViewControl* control = treeGraphControl(t);
        if (control == nullptr || !control->isVisible(false)) continue;
        if (count == index && found != nullptr) *found = control;
        ++count;
    }
    return count;
}

GS_ViewControl* GS_View_TreeGraph::controlAtRow(std::int32_t* depth, float y)
{
    if (depth != nullptr) *depth = 0;
    // Guards the division below against a zero row height and a non-finite y.
    if (rowHeight <= 0 || !std::isfinite(y) || pickRoot() == nullptr) return nullptr;
    // For example, y = 45 with a row height of 20 gives row 2.
    const std::int32_t row = static_cast<std::int32_t>(y / static_cast<float>(rowHeight));
    const std::int32_t visible = treeRows::visibleRows(bounds, headerHeight, rowHeight);
    const std::int32_t count = countRows(-1, nullptr);
    // A true answer from clampOffset causes a redraw. Because of this, every lookup also keeps the
    // scroll offset valid for the current count, and clampScroll relies on that.
    if (treeRows::clampOffset(count, visible, scrollOffset)) invalidate();
    if (row < 0 || row >= visible) return nullptr;
    // For example, scrollOffset 3 and row 2 give index 5; with only 5 visible children this
    // answers none.
    const std::int32_t index = scrollOffset + row;
    if (index >= count) return nullptr;
    GS_ViewControl* found = nullptr;
    countRows(index, &found);
    return found;
}

GS_ViewControl* GS_View_TreeGraph::controlAtPoint(const vec2& where)
{
    // Turns a view point into a y measured from the top of the first row, below the header.
    return controlAtRow(nullptr, where.y - bounds.y - static_cast<float>(headerHeight));
}

void GS_View_TreeGraph::setHiddenMark(GS_ViewControl* control, bool hidden)
{
    const std::uint32_t state = control->getEditState();
    // Only kHiddenBit changes; all other edit-state bits are kept.
    control->setEditState(hidden ? state | kHiddenBit : state & ~kHiddenBit);
}

// --- mouse ---------------------------------------------------------------------------------------------

bool GS_View_TreeGraph::mouseDown(vec2* where, std::uint32_t modifiers)
{
    // Every press first ends any earlier drag and redraws, even a press that hits nothing.
    dragControl = nullptr;
    invalidate();
    if (where == nullptr) return false;
    // A press in the header climbs to the root's parent; a root with no parent stays as it is.
    if (treeRows::inHeader(bounds, where->y, headerHeight)) {
        if (GS_ViewControl* up = rootControl != nullptr ? treeGraphControl(rootControl->parent) : nullptr) {
            rootControl = up;
            scrollOffset = 0;
        }
        return false;
    }
    GS_ViewControl* item = controlAtPoint(*where);
    if (item == nullptr) return false;
    GS_STD::printf("TOUCH %s", item->getName());
    const float x = where->x - bounds.x;
    const float row = static_cast<float>(rowHeight);
    // The right-hand square is tested before the eye column. With a width of 200 and a row height
    // of 20, x above 180 descends into a control that has children, and x below 20 toggles its
    // eye. A control with no children falls through to selection in that square.
    if (x > bounds.width - row && item->countChildren() != 0) {
        rootControl = item;
        scrollOffset = 0;
        return false;
    }
    if (x < row) {
        item->invalidate();
        const bool wasHidden = (item->getEditState() & kHiddenBit) != 0;
        setHiddenMark(item, !wasHidden);
        // The mode stores the new state (Hide when the control was shown), so paintOver gives
        // later rows that same mark.
        paintMode = wasHidden ? treeRows::k_TreeViewPaintMode_Show : treeRows::k_TreeViewPaintMode_Hide;
        return true;
    }
    const bool shift = (modifiers & treeRows::kShift) != 0;
    // Pressing an already selected control: with shift it is deselected and the mode becomes
    // Deselect; without shift a Move starts and the selection is kept.
    if ((item->getEditState() & kSelectedBit) != 0) {
        if (shift) {
            if (viewMan != nullptr) viewMan->selectControl(item, false);
            paintMode = treeRows::k_TreeViewPaintMode_Deselect;
        } else {
            paintMode = treeRows::k_TreeViewPaintMode_Move;
            dragY = where->y;
            dragControl = item;
        }
        return true;
    }
    // Pressing an unselected control: with shift it is added under the Select mode; without shift
    // the selection is cleared, this control is selected alone and a Move starts.
    paintMode = treeRows::k_TreeViewPaintMode_Select;
    if (!shift) {
        if (viewMan != nullptr) viewMan->selectControl(nullptr, false);
        paintMode = treeRows::k_TreeViewPaintMode_Move;
        dragY = where->y;
        dragControl = item;
    }
    if (viewMan != nullptr) viewMan->selectControl(item, true);
    item->updateInspector();
    return true;
}

bool GS_View_TreeGraph::paintOver(GS_Tree* item)
{
    GS_ViewControl* control = treeGraphControl(item);
    if (control == nullptr) return false;
    const bool selected = (control->getEditState() & kSelectedBit) != 0;
    // Select and Deselect answer false for a control already in the wanted state. Hide and Show
    // always rewrite the mark. Any other mode, such as Move, changes nothing and answers true.
    switch (paintMode) {
    case treeRows::k_TreeViewPaintMode_Hide:
    case treeRows::k_TreeViewPaintMode_Show:
        control->invalidate();
        setHiddenMark(control, paintMode == treeRows::k_TreeViewPaintMode_Hide);
        return true;
    case treeRows::k_TreeViewPaintMode_Select:
        selectLog.log("treeRows::k_TreeViewPaintMode_Select");
        if (selected) return false;
        GS_STD::printf("yep");
        if (viewMan != nullptr) viewMan->selectControl(control, true);
        control->invalidate();
        control->updateInspector();
        return true;
    case treeRows::k_TreeViewPaintMode_Deselect:
        if (!selected) return false;
        if (viewMan != nullptr) viewMan->selectControl(control, false);
        control->invalidate();
        return true;
    default:
        return true;
    }
}

void GS_View_TreeGraph::letGoOfDrag()
{
    dragControl = nullptr;
    // The whole root is redrawn, because the dragged row may have moved anywhere among its
    // siblings.
    if (rootControl != nullptr) rootControl->invalidate();
}

void GS_View_TreeGraph::dropOn(GS_Tree* item)
{
    GS_ViewControl* target = treeGraphControl(item);
    if (target == nullptr || dragControl == nullptr) return;
    if (target == dragControl) {
        GS_STD::printf("on same!");
        return;
    }
    // dropFraction's result is compared with 0.5: below it the dragged control goes before the
    // target, otherwise after. From here on dragY holds that value, not a y.
    dragY = treeRows::dropFraction(bounds, dragY, headerHeight, rowHeight);
    if (dragY < 0.5f) {
        GS_STD::printf("inserting before %s", target->getName());
        treeRows::moveBefore(dragControl, target);
    } else {
        GS_STD::printf("inserting after %s", target->getName());
        treeRows::moveAfter(dragControl, target);
    }
}

// --- drawing -------------------------------------------------------------------------------------------

void GS_View_TreeGraph::drawThumbnail(GS_Context* context, GS_ViewControl* control, GS_Rect& c)
{
    GS_ViewControl* holder = treeGraphControl(control->parent);
    // With no view-control parent, `c` is left unchanged and no 12-pixel gap is made.
    if (holder == nullptr) return;
    c.x += 12;
    c.width -= 12;
    const GS_Rect P = *holder->getBounds();
    const GS_Rect C = *control->getBounds();
    // Uses the box around both the parent and the child, so a child lying partly outside its
    // parent still fits in the picture.
    const float ux = std::min(P.x, C.x);
    const float uy = std::min(P.y, C.y);
    const float uw = std::max(P.x + P.width, C.x + C.width) - ux;
    const float uh = std::max(P.y + P.height, C.y + C.height) - uy;
    // A place without extent has no picture.
    if (!(uw > 0) || !(uh > 0)) return;
    // The union's height is fitted into c.height - 4, but the width is capped at 2 * c.height.
    // With c.height 20, a 100×50 union gives s = 0.32 (32 pixels wide). A 200×50 union would be 64
    // wide, so s becomes 40 / 200 = 0.2.
    float s = (c.height - 4) / uh;
    if (uw * s > 2 * c.height) s = 2 * c.height / uw;
    // The parent frame is centred vertically in the row; positions are floored and then moved half
    // a pixel.
    const GS_Rect frame{std::floor((P.x - ux) * s + c.x) - 0.5f,
                        std::floor((P.y - uy) * s + c.y + (c.height - uh * s) / 2) - 0.5f, std::floor(P.width * s),
                        std::floor(P.height * s)};
    if (!std::isfinite(frame.x) || !std::isfinite(frame.y) || !std::isfinite(frame.width)) return;
    context->setColourPacked(0x000000FFu);
    context->strokeRect(frame, 1);
    // The child box is never smaller than 2×2, so even a tiny child still shows.
    const GS_Rect inner{frame.x + std::floor((C.x - P.x) * s), frame.y + std::floor((C.y - P.y) * s),
                        std::max(2.0f, std::floor(C.width * s)), std::max(2.0f, std::floor(C.height * s))};
    context->setColourPacked(0xFFFFFFFFu);
    context->strokeRect(inner, 1);
    // Moves `c` past the gap and the thumbnail, so the texts start to its right.
    c.x += 12 + frame.width;
    c.width -= 12 + frame.width;
}

void GS_View_TreeGraph::drawTexts(GS_Context* context, GS_ViewControl* control, const GS_Rect& c)
{
    if ((control->typeMask & kNamedKinds) != 0) context->setColourPacked(kDarkGreen);
    else treeRows::setTextColour(context, colours[treeRows::kText], viewMan);
    const char* caption = nullptr;
    // The long name of the first port that has parameter info wins; the label text is used only
    // when no port has one.
    for (std::int32_t i = 0; i < control->getNumPorts() && caption == nullptr; ++i) {
        const GS_ViewControl_PortInstance* port = control->getPortInstance(i);
        if (port != nullptr && port->ParamInfo != nullptr) caption = port->ParamInfo->longName;
    }
    if (caption == nullptr) caption = control->getLabelText();
    // Leaves a square at the right as wide as the row is high, for the child count; this is the
    // same square mouseDown uses to descend.
    GS_Rect text{c.x, c.y, c.width - c.height, c.height};
    if (caption != nullptr && caption[0] != '\0') {
        text.y += 3;
        context->drawText(caption, text, 0, 0);
        // The name is drawn at size 10 under the caption, and then size 12 is set again for the
        // rows that follow.
        context->setFontSize(10);
        context->drawText(control->getName(), text, 0, 2);
        context->setFontSize(12);
    } else {
        context->drawText(control->getName(), text, 0, 1);
    }
    if (const std::int32_t children = control->countChildren(); children != 0) {
        // 16 bytes hold "> " plus any int32 value and the terminating null.
        char count[16];
        std::snprintf(count, sizeof count, "> %d", children);
        context->drawText(count, {c.x + text.width, c.y, c.width - text.width, c.height}, 0, 1);
    }
}

void GS_View_TreeGraph::draw(GS_Context* context)
{
    if (context == nullptr) return;
    const GS_Rect& b = bounds;
    const float row = static_cast<float>(rowHeight);
    GS_Rect r = beginRows(context);
    const std::int32_t rows = treeRows::drawnRows(b, headerHeight, rowHeight);
    for (std::int32_t i = 0; i < rows; ++i, r.y += row) {
        // Row i is looked up at y = i * rowHeight, so the scroll offset is applied inside
        // controlAtRow. Drawing stops at the first row that has no control.
        GS_ViewControl* control = controlAtRow(nullptr, row * static_cast<float>(i));
        if (control == nullptr) break;
        const std::uint32_t state = control->getEditState();
        GS_Rect c = treeRows::drawRowFrame(context, colours.get(), r, (state & kSelectedBit) != 0, rowHeight);
        GS_Graphic* eye = viewMan != nullptr ? viewMan->findGraphic((state & kHiddenBit) != 0 ? "empty" : "eye") : nullptr;
        treeRows::drawRowGraphic(context, eye, c, true, noEyeLog, "no eye");
        GS_Graphic* icon = nullptr;
        if (viewMan != nullptr) {
            const char* type = control->getTypeName();
            char iconName[64];
            // Looks for the icon "GUI_ItemIcon" followed by the type name, and falls back to the
            // plain "GUI_ItemIcon".
            std::snprintf(iconName, sizeof iconName, "GUI_ItemIcon%s", type != nullptr ? type : "");
            icon = viewMan->findGraphic(iconName);
            if (icon == nullptr) icon = viewMan->findGraphic("GUI_ItemIcon");
        }
        iconUsers.use(icon);
        treeRows::drawRowGraphic(context, icon, c, false, noIconLog, "no icon");
        drawThumbnail(context, control, c);
        drawTexts(context, control, c);
    }
    // The drop marker is drawn only while a Move drag is in progress.
    if (paintMode == treeRows::k_TreeViewPaintMode_Move) treeRows::drawDropMarker(context, b, dragY, headerHeight, rowHeight);
}
