// How a control paints itself and its subtree, draws its editor frame, lock and MIDI-learn
// marks, asks for redraws, and answers hit tests.

#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_RectOps.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"

#include <algorithm>
#include <mutex>

namespace {

// Set in editState when a control lies inside a selected control. It picks the darker half of a
// frame colour row and stops the resize handles from being drawn.
constexpr std::uint32_t kInsideSelectedBit = 0x200000;
// If any one of these three editState bits is set, the eight resize handles are not drawn around a
// selected control.
constexpr std::uint32_t kNoHandlesBits = 0x20000 | 0x40000 | 0x80000;
// Either bit makes drawOverlay use colour set 2 and draw the control's name, unless the primitive
// bit is also set, which takes precedence.
constexpr std::uint32_t kSurfaceOrFilterBits = GS_ViewControl::kSurfaceBit | GS_ViewControl::kFilterBit;

// Editor frame colours by colour set (ordinary, primitive, surface or filter) and selection
// bits (neither, selected, inside a selected control, both).
constexpr std::uint32_t kFrameColours[3][4] = {
    {0x8080FF40u, 0xFF0000FFu, 0x8080FFA0u, 0xFF0000A0u},
    {0x80FF8040u, 0x00FF00FFu, 0x80FF80A0u, 0x00FF00A0u},
    {0x80FFFF40u, 0x00FFFFFFu, 0x8080FFA0u, 0x00FFFFA0u},
};

// Edges count as inside, so a point on the right or bottom edge hits. A rectangle of zero width
// still contains the points on its line.
bool contains(const GS_Rect& r, const vec2& p)
{
    return r.x <= p.x && p.x <= r.x + r.width && r.y <= p.y && p.y <= r.y + r.height;
}

}  // namespace

// --- painting ---------------------------------------------------------------------------------

void GS_ViewControl::paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings)
{
    // A hidden control skips itself and its whole subtree, but its siblings are still painted
    // further down. The font is reset before each stage so every draw starts from the default
    // font.
    if (isVisible(true)) {
        context->setFont(nullptr);
        GS_ViewControl* child = firstChildControl();
        // The children paint after this control's draw and overlay, so they appear on top.
        // postDraw runs after the children, so the lock mark covers them.
        if (meets(clip, bounds)) {
            context->setFont(nullptr);
            if (drawIt) draw(context);
            if (overlays) drawOverlay(context);
            // Passing true walks the child's sibling chain, so this single call paints every
            // child.
            if (child != nullptr) child->paint(context, clip, drawIt, overlays, true);
            context->setFont(nullptr);
            if (overlays) postDraw(context);
        } else if (child != nullptr && ((editState & kEditModeBit) != 0 || !container)) {
            // Children of a non-container may lie outside their parent.
            child->paint(context, clip, drawIt, overlays, true);
        }
    }
    // Through the sibling's own paint, which its class may override.
    if (withSiblings)
        if (GS_ViewControl* next = nextSiblingControl()) next->paint(context, clip, drawIt, overlays, true);
}

// Draws the whole subtree in pre-order, with no visibility or clip test, and optionally the
// following siblings too.
void GS_ViewControl::paintAll(GS_Context* context, bool withSiblings)
{
    draw(context);
    if (GS_ViewControl* child = firstChildControl()) child->paintAll(context, true);
    if (withSiblings)
        if (GS_ViewControl* next = nextSiblingControl()) next->paintAll(context, true);
}

// Draws either the keyboard focus frame or, in edit mode, the editor frame, its handles and the
// name label.
void GS_ViewControl::drawOverlay(GS_Context* context)
{
    // Outside edit mode only the focus frame of the control that keys type a value into.
    if ((editState & kEditModeBit) == 0) {
        // The active-control test first: the preference lookup is the dear part, and this runs
        // for every control on every paint.
        if (viewMan != nullptr && viewMan->getActiveControl() == this && viewMan->isKeyControlEnabled() &&
            acceptsValueEntry()) {
            context->setColourPacked(0xFF800080u);
            drawFocusFrame(context, false, nullptr, nullptr);
            focusHighlight = true;
        }
        return;
    }
    // The half-pixel inset puts the 1-pixel stroke on pixel centres inside the bounds. For
    // example, bounds (10, 20, 30, 40) give the frame (10.5, 20.5, 29, 39).
    const GS_Rect f{bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1};
    // The primitive bit is tested first, so a control that is both primitive and a surface uses
    // set 1.
    const std::int32_t set = (typeMask & kPrimitiveBit) != 0 ? 1 : (typeMask & kSurfaceOrFilterBits) != 0 ? 2 : 0;
    const bool selected = (editState & kSelectedBit) != 0;
    const bool inside = (editState & kInsideSelectedBit) != 0;
    // Being selected adds 1 to the column and being inside a selection adds 2, so a control that
    // is both uses column 3.
    context->setColourPacked(kFrameColours[set][(selected ? 1 : 0) + (inside ? 2 : 0)]);
    context->strokeRect(f, 1.0f);
    // Handles appear only on a selected control that is not nested in another selection and has no
    // handle-suppressing bit, and only while the editor flag is on.
    if (selected && !inside && (editState & kNoHandlesBits) == 0 && viewMan != nullptr && viewMan->isEditorFlag1()) {
        const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
        // These are the top-left corners of eight 5×5 squares at the corners and edge midpoints.
        // Subtracting 5 keeps the right and bottom handles inside the bounds. For bounds (0, 0,
        // 100, 50), the top-middle handle starts at (48, 0) and the bottom-right one at (95, 45).
        const vec2 corners[8] = {{x, y},
                                 {x + w * 0.5f - 2, y},
                                 {x + w - 5, y},
                                 {x, y + h * 0.5f - 2},
                                 {x + w - 5, y + h * 0.5f - 2},
                                 {x, y + h - 5},
                                 {x + w * 0.5f - 2, y + h - 5},
                                 {x + w - 5, y + h - 5}};
        // The handles are filled in the frame colour set above.
        for (const vec2& c : corners) context->fillRect({c.x, c.y, 5, 5});
    }
    // Only primitive, surface and filter controls get their name written inside the inset frame,
    // in 10-point text.
    if ((typeMask & (kSurfaceOrFilterBits | kPrimitiveBit)) != 0) {
        context->setFontSize(10);
        context->drawText(name.c_str(), f, 1, 2);
    }
}

// The lock mark is drawn only when the control is visible; paint calls this after the subtree has
// been drawn.
void GS_ViewControl::postDraw(GS_Context* context)
{
    if (isVisible(true)) drawLockOverlay(context, bounds);
}

// A null colour pointer leaves the context's current colour in place. drawOverlay relies on this:
// it sets the packed colour itself and then passes nullptr.
void GS_ViewControl::drawFocusFrame(GS_Context* context, bool fill, GS_Colour* stroke, GS_Colour* fillColour)
{
    // The 1-pixel inset on each side keeps the 2-wide stroke within the bounds.
    const GS_Rect r{bounds.x + 1, bounds.y + 1, bounds.width - 2, bounds.height - 2};
    if (isRound()) {
        const vec2 centre{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
        // The radius comes from the shorter side, minus 1. An inset rectangle of 40×20 gives a
        // radius of 9.
        const float radius = std::min(r.width, r.height) * 0.5f - 1;
        if (fill) {
            if (fillColour != nullptr) context->setColour(fillColour);
            // The fill is done before the stroke so the outline stays visible on top of it.
            context->fillArc(centre, 0, radius, 0, 360);
        }
        if (stroke != nullptr) context->setColour(stroke);
        context->strokeCircle(centre, radius, 2.0f);
        return;
    }
    if (fill) {
        if (fillColour != nullptr) context->setColour(fillColour);
        context->fillRect(r);
    }
    if (stroke != nullptr) context->setColour(stroke);
    context->strokeRect(r, 2.0f);
}

// The first port whose parameter is locked decides what is drawn, and only one mark is ever drawn.
// The graphic is shrunk to fit, first by height and then by width, keeping its aspect ratio.
void GS_ViewControl::drawLockOverlay(GS_Context* context, const GS_Rect& r)
{
    for (std::int32_t i = 0; i < numPorts; ++i) {
        const GS_parameter* record = ports[i].ParamInfo;
        if (record == nullptr || (record->flags & GS_ParamFlags::locked) == 0) continue;
        // A container stops at its first locked port without drawing anything, so containers never
        // show the mark.
        if (container) return;
        if (GS_Graphic* lock = viewMan != nullptr ? viewMan->findGraphic("Lock") : nullptr) {
            // Drawing the mark does not make this control a user of the graphic: counting a
            // user on every paint would keep the graphic alive for good.
            float w = lock->getWidth();
            float h = lock->getHeight();
            // Worked example: a 32×32 graphic in a 100×16 rectangle becomes 16×16 here, and the
            // width test below leaves it unchanged.
            if (r.height < h) {
                w = w * r.height / h;
                h = r.height;
            }
            if (w > r.width) {
                h = h * r.width / w;
                w = r.width;
            }
            // The mark is centred horizontally and sits on the rectangle's bottom edge. In the
            // 100×16 example it is placed at x + 42.
            lock->drawSimple(context, {r.x + (r.width - w) / 2, r.y + r.height - h, w, h}, 1.0f);
        } else {
            // The text fallback is laid out in the control's own bounds, not in r.
            context->setColourPacked(0xFF8800FFu);
            context->setFontSize(10);
            context->drawText("locked", bounds, 1, 1);
        }
        return;
    }
}

namespace {

// Whether the map binds a controller to the parameter `id` in a mode that counts as an
// assignment (the modes 6 and 7 do not).
bool isAssigned(MidiAssignMap& map, std::int32_t id)
{
    // The audio thread may append or change entries meanwhile.
    std::lock_guard<std::mutex> lock(map.mutex);
    // The loop is bounded by both the count and the slot capacity, so a count larger than the
    // array cannot index past it.
    for (std::int32_t i = 0; i < map.entryCount && i < MidiAssignMap::kEntrySlots; ++i) {
        const MidiAssignEntry& entry = map.entries[i];
        if (entry.parameter == id && entry.mode != 6 && entry.mode != 7) return true;
    }
    return false;
}

}  // namespace

// The frame is filled in "CC set" when any learnable parameter is assigned. Its outline is "CC
// select" when any of them is being learned, and "CC unset" otherwise.
void GS_ViewControl::drawMidiLearnState(GS_Context* context)
{
    if (viewMan == nullptr || context == nullptr) return;
    // The learn pane paints every learnable control's state on each frame: the list keeps its
    // storage between paints, so a paint allocates nothing once it has grown.
    thread_local std::vector<GS_parameter*> learnable;
    // The thread_local list keeps its contents between calls, so it must be cleared here. Without
    // this, entries from earlier paints would pile up and be counted again.
    learnable.clear();
    getMidiLearnableParameters(learnable);
    // A control with no learnable parameters draws nothing.
    if (learnable.empty()) return;
    GS_PreferencesView* preferences = viewMan->getPreferencesView();
    // When there is no preferences view or no map, no parameter counts as assigned, but the
    // learning state is still shown.
    MidiAssignMap* map = preferences != nullptr ? preferences->createMidiAssignMap() : nullptr;
    bool assigned = false;
    bool learning = false;
    for (const GS_parameter* record : learnable) {
        // The short-circuit stops calling isAssigned, and taking its lock, once one assignment has
        // been found.
        assigned = assigned || (map != nullptr && isAssigned(*map, record->ParamID));
        learning = learning || viewMan->isMidiLearnParameter(record->ParamID);
    }
    drawFocusFrame(context, assigned, viewMan->findColour(learning ? "CC select" : "CC unset"),
                   viewMan->findColour("CC set"));
}

// --- redraw requests and visible area --------------------------------------------------------------

void GS_ViewControl::invalidate()
{
    // Requests a repaint of the visible area, but only for a visible control that has a view
    // manager.
    if (viewMan == nullptr || !isVisible(true)) return;
    GS_Rect r = getVisibleRect();
    // In edit mode, the union of bounds is handed over as it is, even when empty, and no z-layer
    // test is made.
    if ((editState & kEditModeBit) != 0) {
        viewMan->invalidateRect(&r);
        return;
    }
    // Written as !(x > 0) so that a NaN size is rejected as well as zero or negative sizes.
    if (!(r.width > 0) || !(r.height > 0)) return;
    // When this returns true, the highest z-layer among this control and its ancestors decides the
    // matter. If that layer is zero everywhere, no repaint is requested.
    if (viewMan->drawTopLevelControls(&r)) {
        std::int32_t z = 0;
        for (GS_Tree* node = this; node != nullptr; node = node->parent)
            if (auto* c = dynamic_cast<GS_ViewControl*>(node)) z = std::max(z, c->getZLayer());
        if (z == 0) return;  // under an opaque top-level control
    }
    // Counts only the requests that actually reach the view manager outside edit mode.
    ++invalidateCount;
    viewMan->invalidateRect(&r);
}

// In edit mode, returns the control's bounds united with those of its descendants. Otherwise it
// returns the paint bounds, clipped to the parent when the parent is a container.
GS_Rect GS_ViewControl::getVisibleRect()
{
    if ((editState & kEditModeBit) != 0) {
        GS_Rect r = bounds;
        getUnionBounds(r, false);
        return r;
    }
    auto* p = dynamic_cast<GS_ViewControl*>(parent);
    if (p == nullptr) return bounds;
    GS_Rect r = getPaintBounds();
    if (!p->isContainer()) return r;
    const GS_Rect& pb = p->bounds;
    // A fully clipped control yields a zero-size rectangle at its own origin.
    const GS_Rect empty{bounds.x, bounds.y, 0, 0};
    // Worked example: r.x = 5 and width 20 against a parent at x = 10 gives x = 10 and width 15.
    if (r.x < pb.x) {
        r.width -= pb.x - r.x;
        r.x = pb.x;
    }
    if (r.y < pb.y) {
        r.height -= pb.y - r.y;
        r.y = pb.y;
    }
    // A control lying wholly left of or above the parent ends up with a negative size here, before
    // the right and bottom clip is applied.
    if (r.width < 0 || r.height < 0) return empty;
    if (r.x + r.width > pb.x + pb.width) r.width = pb.x + pb.width - r.x;
    if (r.y + r.height > pb.y + pb.height) r.height = pb.y + pb.height - r.y;
    if (r.width < 0 || r.height < 0) return empty;
    return r;
}

// When includeSiblings is false, the first step replaces r with this control's bounds, so whatever
// r held on entry is discarded. When it is true, each sibling's bounds are united in. The walk
// goes into children only for controls in edit mode.
void GS_ViewControl::getUnionBounds(GS_Rect& r, bool includeSiblings)
{
    for (GS_ViewControl* c = this; c != nullptr; c = includeSiblings ? c->nextSiblingControl() : nullptr) {
        r = includeSiblings ? unionOf(r, c->bounds) : c->bounds;
        if ((c->editState & kEditModeBit) != 0)
            if (GS_ViewControl* child = c->firstChildControl()) child->getUnionBounds(r, true);
    }
}

// --- hit testing ---------------------------------------------------------------------------------

bool GS_ViewControl::isAbove(GS_ViewControl* candidate)
{
    // A null candidate counts as layer 0.
    const std::int32_t zB = candidate != nullptr ? candidate->getZLayer() : 0;
    const std::int32_t z = getZLayer();
    // A control at layer 0 counts as above any candidate, even one on a higher layer.
    if (z == 0 || z > zB) return true;
    if (z != zB || viewMan == nullptr) return false;
    // Between two controls on the same layer, the one later in the top-level order is above.
    return viewMan->indexOfTopLevelControl(this) > viewMan->indexOfTopLevelControl(candidate);
}

// Later siblings are searched first, carrying the best hit so far as the candidate. Worked
// example: A is hit and is followed by B. B returns itself only if it is hit and above A;
// otherwise A's own test below decides.
GS_ViewControl* GS_ViewControl::getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate)
{
    const bool hit = contains(bounds, *point);
    if (GS_ViewControl* next = nextSiblingControl()) {
        GS_ViewControl* passed = isVisible(true) && hit && isAbove(candidate) ? this : candidate;
        if (GS_ViewControl* found = next->getControlInPoint(point, relative, passed)) return found;
    }
    if (!isVisible(true)) return nullptr;
    // The relative flag only triggers this message; it changes no coordinates.
    if (relative) GS_STD::printf("getControlInPoint RELATIVE");
    const bool editing = (editState & kEditModeBit) != 0;
    GS_ViewControl* child = firstChildControl();
    // In edit mode, children may lie outside their parent, so they are searched even when this
    // control is missed.
    if (!hit && !(child != nullptr && editing)) return nullptr;
    if (!isAbove(candidate) && !editing) return nullptr;
    if (child != nullptr) {
        // The children are compared with no candidate, so the deepest hit child is preferred over
        // this control.
        if (GS_ViewControl* found = child->getControlInPoint(point, relative, nullptr)) return found;
        return hit ? this : nullptr;
    }
    if (getZLayer() != 0) return hit ? this : nullptr;
    // A leaf at z-layer 0 is as high as its parent: a candidate above the parent wins.
    if (auto* q = dynamic_cast<GS_ViewControl*>(parent)) {
        const std::int32_t zB = candidate != nullptr ? candidate->getZLayer() : 0;
        const std::int32_t zQ = q->getZLayer();
        if (zQ < zB || (zQ == zB && viewMan != nullptr &&
                        viewMan->indexOfTopLevelControl(q) < viewMan->indexOfTopLevelControl(candidate)))
            return candidate;
    }
    return hit ? this : nullptr;
}

// Walks the earlier siblings, nearest first, and returns the first visible one that contains the
// point. It ignores children and z-layers.
GS_ViewControl* GS_ViewControl::findSiblingAtPoint(vec2* point)
{
    for (GS_Tree* node = previousSibling; node != nullptr; node = node->previousSibling)
        if (auto* c = dynamic_cast<GS_ViewControl*>(node); c != nullptr && c->isVisible(true) && contains(c->bounds, *point))
            return c;
    return nullptr;
}

// Returns the first visible sibling, in order, whose area touches r with edges counting. A
// matching descendant is returned in preference to that sibling.
GS_ViewControl* GS_ViewControl::getControlInRect(const GS_Rect& r, bool relative)
{
    for (GS_ViewControl* c = this; c != nullptr; c = c->nextSiblingControl()) {
        if (!c->isVisible(true)) continue;
        GS_Rect area = c->bounds;
        // In edit mode, the area also includes the descendants' bounds.
        if ((c->editState & kEditModeBit) != 0) c->getUnionBounds(area, false);
        if (relative) GS_STD::printf("getControlInRect RELATIVE");
        if (r.x <= area.x + area.width && r.y + r.height >= area.y && r.y <= area.y + area.height &&
            r.x + r.width >= area.x) {
            if (GS_ViewControl* child = c->firstChildControl())
                if (GS_ViewControl* found = child->getControlInRect(r, relative)) return found;
            return c;
        }
    }
    return nullptr;
}

// A control is listed when a hit test from the root at its centre returns that control, meaning
// nothing covers its centre. Its layer must also not exceed maxZ.
void GS_ViewControl::collectTopmostControls(std::vector<GS_ViewControl*>& list, std::int32_t maxZ)
{
    // This tests the visible field directly rather than isVisible(true), and a hidden control
    // skips its whole subtree.
    if (!visible) return;
    if (maxZ >= getZLayer() && viewMan != nullptr) {
        if (GS_ViewControl* root = viewMan->getRootControl()) {
            vec2 centre{bounds.x + bounds.width * 0.5f, bounds.y + bounds.height * 0.5f};
            if (root->getControlInPoint(&centre, false, nullptr) == this) list.push_back(this);
        }
    }
    // Children are still visited when this control's layer is above maxZ.
    for (GS_ViewControl* child = firstChildControl(); child != nullptr; child = child->nextSiblingControl())
        child->collectTopmostControls(list, maxZ);
}

// Measured from the parent's left edge. A control with no parent returns its absolute x.
float GS_ViewControl::getRelativeX()
{
    auto* p = dynamic_cast<GS_ViewControl*>(parent);
    return p != nullptr ? bounds.x - p->bounds.x : bounds.x;
}

float GS_ViewControl::getRelativeY()
{
    auto* p = dynamic_cast<GS_ViewControl*>(parent);
    return p != nullptr ? bounds.y - p->bounds.y : bounds.y;
}

// --- geometry --------------------------------------------------------------------------------------

void GS_ViewControl::moveBy(bool withSiblings, bool alongSelection, float dx, float dy)
{
    // Children always move, along with all their siblings. Each further selected control moves by
    // the same offset, but without its own siblings.
    const GS_Rect old = bounds;
    bounds.x += dx;
    bounds.y += dy;
    if (GS_ViewControl* child = firstChildControl()) child->moveBy(true, alongSelection, dx, dy);
    if (withSiblings)
        if (GS_ViewControl* next = nextSiblingControl()) next->moveBy(true, alongSelection, dx, dy);
    // The selection chain continues only while each control in it carries the selected bit.
    if (alongSelection && (editState & kSelectedBit) != 0 && nextSelected != nullptr)
        nextSelected->moveBy(false, true, dx, dy);
    boundsChanged();
    if (isVisible(true)) {
        // The old area is repainted as well, so no image is left behind where the control was.
        if (old.width > 0 && old.height > 0 && viewMan != nullptr) viewMan->invalidateRect(&old);
        invalidate();
    }
}

// The offset is taken from this control's own position, so its children and the selected controls
// shift by the same amount.
void GS_ViewControl::moveTo(const vec2& point, bool alongSelection)
{
    moveBy(false, alongSelection, point.x - bounds.x, point.y - bounds.y);
}

// Positive values push the matching edge outward. For example, left = 2 lowers x by 2 and adds 2
// to the width. Each side is held to at least 6, and the area is invalidated both before and after
// the change.
void GS_ViewControl::changeBounds(bool alongSelection, float left, float top, float right, float bottom)
{
    if (isVisible(true)) invalidate();
    bounds.x -= left;
    bounds.y -= top;
    bounds.width += left + right;
    bounds.height += top + bottom;
    if (bounds.width < 6) bounds.width = 6;
    if (bounds.height < 6) bounds.height = 6;
    // Unlike moveBy, this does not check the selected bit before continuing along the chain.
    if (alongSelection && nextSelected != nullptr) nextSelected->changeBounds(true, left, top, right, bottom);
    if (isVisible(true)) invalidate();
    if (viewMan != nullptr && viewMan->isSelectionEditable()) {
        // The copies of this control move their edges by the same amounts.
        struct {
            // The message payload is a leading zero followed by the four edge amounts, in the same
            // order as the parameters.
            std::int32_t zero;
            float edges[4];
        } change{0, {left, top, right, bottom}};
        sendToHost(kControlBit, GS_Message::kPrototypeEdgesMoved, 0, &change);
    }
    boundsChanged();
}

// Sizes are scaled but this control's origin stays put. Children are scaled and then moved so
// their offset from this control scales too: parent x = 100, child x = 120 and sx = 2 give a child
// x of 140.
void GS_ViewControl::scaleBy(bool withSiblings, bool alongSelection, float sx, float sy)
{
    if (isVisible(true)) invalidate();
    bounds.width *= sx;
    bounds.height *= sy;
    if (GS_ViewControl* first = firstChildControl()) {
        first->scaleBy(true, false, sx, sy);
        // moveBy is called without siblings, so each child moves exactly once, taking its own
        // subtree along.
        for (GS_ViewControl* child = first; child != nullptr; child = child->nextSiblingControl())
            child->moveBy(false, false, (child->bounds.x - bounds.x) * (sx - 1), (child->bounds.y - bounds.y) * (sy - 1));
    }
    if (withSiblings)
        if (GS_ViewControl* next = nextSiblingControl()) next->scaleBy(true, false, sx, sy);
    // The next selected control is scaled with the same withSiblings flag that this call received.
    if (alongSelection && (editState & kSelectedBit) != 0 && nextSelected != nullptr)
        nextSelected->scaleBy(withSiblings, true, sx, sy);
    boundsChanged();
    if (isVisible(true)) invalidate();
}

// mode / 6 selects the horizontal placement and mode % 6 the vertical one. 0 leaves an axis
// unchanged, 1 places the control outside before the edge, 2 aligns the near edges, 3 centres, 4
// aligns the far edges and 5 places it outside after the edge. Mode 15 gives left edges aligned
// with vertical centring.
void GS_ViewControl::alignTo(const GS_Rect& r, std::int32_t mode, bool alongSelection)
{
    const std::int32_t h = mode / 6;
    const std::int32_t v = mode % 6;
    float x = bounds.x;
    float y = bounds.y;
    switch (h) {
    case 1: x = r.x - bounds.width; break;
    case 2: x = r.x; break;
    case 3: x = r.x + (r.width - bounds.width) / 2; break;
    case 4: x = r.x + r.width - bounds.width; break;
    case 5: x = r.x + r.width; break;
    default: break;
    }
    switch (v) {
    case 1: y = r.y - bounds.height; break;
    case 2: y = r.y; break;
    case 3: y = r.y + (r.height - bounds.height) / 2; break;
    case 4: y = r.y + r.height - bounds.height; break;
    case 5: y = r.y + r.height; break;
    default: break;
    }
    // The move goes through moveBy, so children follow and both the old and new areas are
    // repainted.
    moveBy(false, false, x - bounds.x, y - bounds.y);
    boundsChanged();
    if (alongSelection && (editState & kSelectedBit) != 0 && nextSelected != nullptr)
        nextSelected->alignTo(r, mode, true);
}

// --- revealing -------------------------------------------------------------------------------------

bool GS_ViewControl::reveal()
{
    // Returns true only when the control is already visible. Otherwise it sends its parent a
    // reveal message and returns false, whatever the parent does with it.
    if (isVisible(true)) return true;
    if (auto* p = dynamic_cast<GS_ViewControl*>(parent)) p->receiveMessage(this, GS_Message::kRevealChild, 0, nullptr);
    return false;
}

// This default passes the request up to its parent, naming itself rather than the child it was
// given, until some overriding class handles it.
void GS_ViewControl::revealChild(GS_ViewControl*)
{
    if (auto* p = dynamic_cast<GS_ViewControl*>(parent)) p->revealChild(this);
}

// Starts the same upward chain that revealChild uses, beginning with this control's parent.
void GS_ViewControl::revealInParent()
{
    if (auto* p = dynamic_cast<GS_ViewControl*>(parent)) p->revealChild(this);
}
