// Focus, selection, the GUI editor's switch and the arrow-key searches of the view manager.
#include "GS_View/GS_PathGeometry.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"

namespace {

// A locked control (either lock bit) keeps its selection as it is.
constexpr std::uint32_t kLockBits = 0x20000 | 0x40000;

// Tracks which control has focus and which are selected, switches the content tree in and out of
// edit mode, and finds the control nearest the current one for arrow-key moves. Both searches walk
// the control tree depth first through nearestControl, each giving its own test of whether a
// centre lies in the searched area. The comparison uses squaredDistance, since ordering by squared
// distance gives the same winner without a square root.
double squaredDistance(vec2 a, vec2 b)
{
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    return dx * dx + dy * dy;
}

// The walk shared by both searches: `contains` tests a candidate's centre; with
// `invisibleEndsChain` the first invisible control ends its sibling chain.
template <typename Contains>
GS_ViewControl* nearestControl(GS_ViewControl* first, const Contains& contains, GS_ViewControl* best,
                               GS_ViewControl* current, bool invisibleEndsChain)
{
    // With no current control, distances are measured from the default vec2.
    const vec2 from = current != nullptr ? centreOf(current) : vec2{};
    for (GS_ViewControl* c = first; c != nullptr; c = c->nextSiblingControl()) {
        if (!c->isVisible(true)) {
            if (invisibleEndsChain) break;
            // Skipping here also skips the recursion below, so an invisible control's children are
            // never searched.
            continue;
        }
        if (c != current && c->acceptsValueEntry()) {
            const vec2 centre = centreOf(c);
            // Strictly less, so on a tie the control found first stays the best.
            if (contains(centre) &&
                (best == nullptr || squaredDistance(centre, from) < squaredDistance(centreOf(best), from)))
                best = c;
        }
        // The best so far is carried into the children, so one result covers the whole tree.
        best = nearestControl(c->firstChildControl(), contains, best, current, invisibleEndsChain);
    }
    return best;
}

}  // namespace

void GS_ViewMan::setActiveControl(GS_ViewControl* control)
{
    GS_ViewControl* previous = activeControl;
    // The undo check runs while no control is active; without a rootControl the active control
    // stays null.
    activeControl = nullptr;
    if (arrowUndoGroup || wheelUndoGroup) checkUndoObjects();
    if (rootControl != nullptr) activeControl = control;
    // Only a switch to another non-null control redraws the old one's focus highlight.
    if (previous != nullptr && previous != activeControl && activeControl != nullptr && previous->hasFocusHighlight())
        previous->invalidate();
    if (control == nullptr) return;
    if (isKeyControlEnabled() && (control->getEditState() & GS_ViewControl::kEditModeBit) == 0)
        control->showCurrentValue();
    control->showBoundsInfo();
}

void GS_ViewMan::selectControl(GS_ViewControl* control, bool select)
{
    GS_ViewControl* clicked = nullptr;
    bool reset = false;
    // A null control clears the whole selection rather than changing one control.
    if (control == nullptr) {
        reset = true;
    } else {
        if (!control->isWrittenToScript()) {
            GS_STD::printf("Can't select immutable control");
            return;
        }
        if ((control->getEditState() & kLockBits) != 0 || control == setupRoot) return;
        const std::uint32_t state = control->getEditState();
        control->setEditState(select ? state | GS_ViewControl::kSelectedBit : state & ~GS_ViewControl::kSelectedBit);
        control->invalidate();
        // Deselecting passes no clicked control and no reset to rebuildSelection.
        if (select) clicked = control;
    }
    rebuildSelection(clicked, reset);
}

void GS_ViewMan::showEditor(bool show)
{
    if (setupRoot == nullptr) return;
    // The mode flips only when it differs from the requested one, but the timer chain and repaint
    // below always run.
    if (GS_ViewControl* content = setupRoot->firstChildControl()) {
        const bool editing = (content->getEditState() & GS_ViewControl::kEditModeBit) != 0;
        if (editing && !show) {
            editorVisible = false;
            content->setEditMode(false);
        } else if (!editing && show) {
            editorVisible = true;
            content->setEditMode(true);
        }
    }
    updateTimerChain();
    setupRoot->invalidate();
}

// Edges count as inside: x from rect.x to rect.x + width inclusive, likewise for y.
GS_ViewControl* GS_ViewMan::findNearestControlInRect(GS_ViewControl* first, const GS_Rect& rect, GS_ViewControl* best,
                                                     GS_ViewControl* current)
{
    auto inside = [&rect](vec2 p) {
        return rect.x <= p.x && p.x <= rect.x + rect.width && rect.y <= p.y && p.y <= rect.y + rect.height;
    };
    return nearestControl(first, inside, best, current, false);
}

// Unlike the rectangle search, the first invisible control here ends its sibling chain.
GS_ViewControl* GS_ViewMan::findNearestControlInShape(GS_ViewControl* first, const triangle& shape,
                                                      GS_ViewControl* best, GS_ViewControl* current)
{
    auto inside = [&shape](vec2 p) { return shape.contains(p); };
    return nearestControl(first, inside, best, current, true);
}
