/*
 * An interactive editor for one curve of a SplineContainer, the curve numbered currentCurve.
 * Points live in curve units, with x from 0 to the curve's length and y from 0 to 1, and map to
 * pixels through getCurveRect and a zoom window zoomLow .. zoomHigh, given as fractions of that
 * length. A press hit-tests the points and updates the selection, marking a point shared by two
 * segments in both copies; it also stores the whole container in snapshot and the pointer position
 * in dragAnchor. Dragging an end point then restores snapshot on each frame and replays the full
 * offset from the press. Drawing samples each segment once per pixel column through the
 * Newton-and-bisection solver.
 */
#include "GS_View/Controls/curves/GS_SplineWaveEditor.h"

#include "GS_View/Controls/common/GS_PlainBox.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr GS_ViewControl_PortDescriptor kSplineWavePorts[] = {
    {0, "Spline", 1, GS_PortKinds::kComplex},
    {1, "ZoomX", 1, GS_PortKinds::kInteger},
};
const FixedString32 kSplineWaveColours[] = {"Background", "Border", "Grid", "Loop", "Line", "Dot", "LineSelect", "DotSelect"};
const FixedString32 kSplineWaveGraphics[] = {"GSwitchBackground"};
// Pixels within which a press takes a point, and the margin around the curve rectangle
// within which presses are looked at.
constexpr float kSplineWaveHitDistance = 10;
constexpr float kSplineWaveHitMargin = 5;

// Iterations of this editor's last solve, shared by every instance (the self-test log reads it).
std::int32_t gSolverIterations = 0;

// Each solve in this editor writes its Newton step count into the shared counter, which
// solverIterations reports.
float splineWaveSolve(const GS_BezierSegment& s, float x, float guess) { return solveBezierT(s, x, guess, &gSolverIterations); }

float splineWaveDistance(const vec2& a, const vec2& b) { return (a - b).length(); }

void splineWaveNormalize(SplineSegment& s)
{
    clampSegmentY(s);
    normalizeSegment(s);
}

}  // namespace

GS_SplineWaveEditor::GS_SplineWaveEditor(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    // The template segment is a free cubic from (0, 0) to (1, 0) with both controls at (0, 1); its
    // x is t³, which is flat at t 0. It seeds both the solver self-test and the first curve.
    newSegment.start = {0, 0};
    newSegment.control1 = {0, 1};
    newSegment.control2 = {0, 1};
    newSegment.end = {1, 0};
    newSegment.flags = SplineSegment::kFree;
    setLabelName("SplineWave");
    factory = &GS_SplineWaveEditor::create;
    initialize(0, 2, kSplineWavePorts, 0, nullptr, 8, kSplineWaveColours, 1, kSplineWaveGraphics, false);
    logSolverSelfTest();
    insertCurve(spline, newSegment);
    // Each insert lands at record 1, and reconnectSegments chains the copies, so curve 0 ends up
    // with four segments spanning x 0 .. 4, at level 0 at every end.
    for (int i = 0; i < 3; ++i) insertSegments(spline, newSegment);
}

GS_ViewControl* GS_SplineWaveEditor::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_SplineWaveEditor(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_SplineWaveEditor::getTypeName() { return "SplineWave"; }

std::int32_t GS_SplineWaveEditor::solverIterations() { return gSolverIterations; }

void GS_SplineWaveEditor::logSolverSelfTest()
{
    const GS_BezierSegment s = newSegment.bezier();
    for (float x : {0.0f, 0.1f, 0.5f, 0.7f, 0.999f}) {
        // A guess of -1 asks for the linear start value; each log line shows the x that the answer
        // actually reaches, together with the shared step count.
        const float t = splineWaveSolve(s, x, -1);
        GS_STD::printf("testT %f in %d", bezierPoint(s, t).x, gSolverIterations);
    }
    float guess = 0;
    // Sweeps 100 x values across 0 .. 1, starting each solve from the previous answer; the first
    // guess, 0, also falls back to the linear start value.
    for (std::int32_t i = 0; i < 100; ++i) {
        const float x = static_cast<float>(i) / 99.0f;
        const float t = splineWaveSolve(s, x, guess);
        GS_STD::printf("X %f -> %f in %d, from %f", x, bezierPoint(s, t).x, gSolverIterations, guess);
        guess = t;
    }
}

// --- geometry -----------------------------------------------------------------------------------

GS_Rect GS_SplineWaveEditor::getCurveRect()
{
    // The rectangle is inset 10 pixels on every side, with bottomMargin taken off below as well.
    return {bounds.x + 10, bounds.y + 10, bounds.width - 20, bounds.height - 20 - bottomMargin};
}

vec2 GS_SplineWaveEditor::curveToView(const vec2& p, float length)
{
    // A length of 0 selects the current curve's length.
    const float len = length != 0 ? length : getCurveEnd(spline, currentCurve);
    const GS_Rect r = getCurveRect();
    const float span = zoomHigh - zoomLow;
    // With no length or an empty zoom window, every x maps to the left edge.
    if (len == 0 || span == 0) return {r.x, r.y + r.height * (1 - p.y)};
    // x divided by the length is a fraction of the curve, which is mapped from the zoom window
    // onto the full width; y is flipped so that 1 is at the top. With the rectangle at x 10, width
    // 200, length 4 and zoom 0 .. 1, x 1 lands at 60.
    return {r.x + r.width * (p.x / len - zoomLow) / span, r.y + r.height * (1 - p.y)};
}

vec2 GS_SplineWaveEditor::viewToCurve(const vec2& v, float length)
{
    const float len = length != 0 ? length : getCurveEnd(spline, currentCurve);
    const GS_Rect r = getCurveRect();
    // A rectangle without width or height has no inside to map from.
    const float x = r.width != 0 ? ((v.x - r.x) / r.width * (zoomHigh - zoomLow) + zoomLow) * len : 0;
    const float y = r.height != 0 ? 1 - (v.y - r.y) / r.height : 0;
    return {x, y};
}

std::int32_t GS_SplineWaveEditor::hitTest(const vec2& v)
{
    const GS_Rect r = getCurveRect();
    // A press farther outside the curve rectangle than the margin returns without touching
    // dragSegment.
    if (v.x < r.x - kSplineWaveHitMargin || v.x > r.x + r.width + kSplineWaveHitMargin || v.y < r.y - kSplineWaveHitMargin ||
        v.y > r.y + r.height + kSplineWaveHitMargin)
        return kNothing;
    GS_STD::printf("rectWithPoints.pointInside(inPoint)");
    const std::int32_t first = getCurve(spline, currentCurve);
    const std::int32_t count = getNumSegments(spline, currentCurve);
    std::int32_t kind = kNothing;
    // Because the search starts from the hit distance, only a point closer than 10 pixels is
    // taken, or a control at exactly 10.
    float best = kSplineWaveHitDistance;
    for (std::int32_t k = first; first >= 0 && k < first + count; ++k) {
        const SplineSegment& s = spline.segments[static_cast<std::size_t>(k)];
        const float length = 0;
        // The strict comparisons let the first copy found keep a shared point: the end of segment
        // k wins over the start of k + 1 at the same pixel.
        if (const float d = splineWaveDistance(v, curveToView(s.start, length)); d < best) {
            kind = kFirstPoint;
            dragSegment = k;
            best = d;
        }
        if (const float d = splineWaveDistance(v, curveToView(s.end, length)); d < best) {
            kind = kEndPoint;
            dragSegment = k;
            best = d;
        }
        // Straight and one-control segments have no handles that can be taken.
        if (s.kind() < SplineSegment::kFree) continue;
        // Control points win ties, the second over the first.
        if (const float d = splineWaveDistance(v, curveToView(s.control1, length)); d <= best) {
            kind = kFirstControl;
            dragSegment = k;
            best = d;
        }
        if (const float d = splineWaveDistance(v, curveToView(s.control2, length)); d <= best) {
            kind = kSecondControl;
            dragSegment = k;
            best = d;
        }
    }
    // Inner points are taken as the end of the segment before them.
    if (kind == kFirstPoint && dragSegment != first) {
        kind = kEndPoint;
        --dragSegment;
    }
    GS_STD::printf("nextDraggingMode %d", kind);
    return kind;
}

// --- mouse --------------------------------------------------------------------------------------

void GS_SplineWaveEditor::clearAllSelections()
{
    for (SplineSegment& s : spline.segments) s.selection = 0;
}

bool GS_SplineWaveEditor::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    const vec2 v = *where;
    const std::int32_t first = getCurve(spline, currentCurve);
    // A missing curve gives no segments, so the menu test and the logging loop below visit
    // nothing.
    const std::int32_t count = first >= 0 ? getNumSegments(spline, currentCurve) : 0;
    auto seg = [&](std::int32_t k) -> SplineSegment& { return spline.segments[static_cast<std::size_t>(k)]; };
    if ((modifiers & GS_Modifiers::kControl) != 0) {
        if (viewMan == nullptr) return false;
        viewMan->beginMenu(this, where, 0);
        // A shared point is marked in both of its copies, so checking the first start and every
        // end covers all the points of the curve.
        bool anySelected = count > 0 && seg(first).startSelected();
        for (std::int32_t k = first; k >= 0 && k < first + count; ++k) anySelected = anySelected || seg(k).endSelected();
        if (anySelected) viewMan->addMenuItem(0, kDeleteSelected, "delete selected", nullptr, 0, nullptr);
        return viewMan->runMenu(0, 0) != 0;
    }
    dragMode = hitTest(v);
    // A press that hits nothing still counts as handled and leaves the selection unchanged.
    if (dragMode == kNothing || first < 0) return true;
    const bool shift = (modifiers & GS_Modifiers::kShift) != 0;
    const std::int32_t i = dragSegment;
    if (dragMode == kEndPoint) {
        // An inner end point is also the next segment's start, and both copies change together.
        const bool hasNext = !seg(i).endOfCurve() && i + 1 < SplineContainer::kMaxSegments;
        // Pressing a point that is already selected keeps the selection, so the drag moves the
        // whole selection; with shift held, the press deselects the point instead.
        if (seg(i).endSelected()) {
            if (shift) {
                seg(i).setSelected(SplineSegment::kEndSelected, false);
                if (hasNext) seg(i + 1).setSelected(SplineSegment::kStartSelected, false);
            }
        } else {
            // A plain press on an unselected point replaces the selection; a press with shift adds
            // the point to it.
            if (!shift) clearAllSelections();
            seg(i).setSelected(SplineSegment::kEndSelected, true);
            if (hasNext) seg(i + 1).setSelected(SplineSegment::kStartSelected, true);
        }
    } else if (dragMode == kFirstPoint) {
        const bool hasPrevious = i > 0 && !seg(i - 1).endOfCurve();
        if (seg(i).startSelected()) {
            if (shift) {
                seg(i).setSelected(SplineSegment::kStartSelected, false);
                if (hasPrevious) seg(i - 1).setSelected(SplineSegment::kEndSelected, false);
            }
        } else {
            if (!shift) clearAllSelections();
            seg(i).setSelected(SplineSegment::kStartSelected, true);
            if (hasPrevious) seg(i - 1).setSelected(SplineSegment::kEndSelected, true);
        }
    } else if (!shift) {
        clearAllSelections();
    }
    for (std::int32_t k = first; k < first + count; ++k) {
        if (seg(k).startSelected()) GS_STD::printf("Seg %d - start", k - first);
        if (seg(k).endSelected()) GS_STD::printf("Seg %d - end", k - first);
    }
    // The anchor and the snapshot are the state from which each later drag frame of an end point
    // starts.
    dragAnchor = viewToCurve(v, 0);
    snapshot = spline;
    invalidate();
    return true;
}

void GS_SplineWaveEditor::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    const vec2 v = *where;
    if (dragSegment >= 0 && dragSegment < SplineContainer::kMaxSegments) {
        SplineSegment& s = spline.segments[static_cast<std::size_t>(dragSegment)];
        if (dragMode == kFirstControl || dragMode == kSecondControl) {
            // A dragged control point is written to the live container directly, clamped to the
            // level range and to its segment's x span.
            vec2 p = viewToCurve(v, 0);
            p.y = std::clamp(p.y, 0.0f, 1.0f);
            p.x = std::min(std::max(p.x, s.start.x), s.end.x);
            (dragMode == kFirstControl ? s.control1 : s.control2) = p;
        } else if (dragMode == kEndPoint) {
            // Restoring the snapshot and applying the whole offset from the press undoes the
            // splits and merges of earlier frames before the move is redone; a zero offset leaves
            // the state as it was at the press.
            spline = snapshot;
            const vec2 d = viewToCurve(v, 0) - dragAnchor;
            if (!(d == vec2{0, 0})) moveSelectedPoints(d);
        } else if (dragMode == kFirstPoint) {
            dragFirstPoint(v);
        }
    }
    invalidate();
}

void GS_SplineWaveEditor::mouseUp(vec2*, std::uint32_t) {}
void GS_SplineWaveEditor::mouseDoubleClick(vec2*, std::uint32_t) {}
void GS_SplineWaveEditor::mouseWheel(std::int32_t, std::uint32_t) {}
void GS_SplineWaveEditor::timer() {}

bool GS_SplineWaveEditor::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // A menu answer with index 0 or with no item is taken as handled, and nothing is done.
    if (index == 0 || item == nullptr) return true;
    // This is the "delete selected" entry that mouseDown adds.
    if (menuValue == 0 && item->id == kDeleteSelected) {
        deleteSelected();
        return true;
    }
    // The edit menu's first offer entry is taken without doing anything.
    if (menuValue == kEditMenuValue && item->id == GS_MenuItemId::of(0, kOfferCommand)) return true;
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// --- edits --------------------------------------------------------------------------------------

void GS_SplineWaveEditor::moveSelectedPoints(vec2 d)
{
    // Works only on the current curve; a missing curve changes nothing.
    const std::int32_t s = getCurve(spline, currentCurve);
    if (s < 0) return;
    // n drops as points merge, so the loop bounds follow the curve's present size.
    std::int32_t n = getNumSegments(spline, currentCurve);
    // The length before the move decides when an inner point dragged right leaves the curve.
    const float length = getCurveEnd(spline, currentCurve);
    auto S = [&](std::int32_t k) -> SplineSegment& { return spline.segments[static_cast<std::size_t>(k)]; };
    const float dx = d.x;
    const float dy = d.y;
    // The curve's first point keeps x 0; only its level moves, clamped to 0 .. 1.
    if (S(s).startSelected()) S(s).start = {0, std::clamp(S(s).start.y + dy, 0.0f, 1.0f)};
    // The direction of the move picks the pass: a move right walks the inner points from the
    // right, as segment starts, and a move left walks them from the left, as segment ends.
    if (dx > 0) {
        if (S(s).startSelected()) {
            S(s).control1.y += dy;
            normalizeSegment(S(s));
        }
        // The curve's last point keeps its x and follows the drag vertically, as it does
        // on a drag to the left.
        if (SplineSegment& last = S(s + n - 1); last.endSelected()) {
            last.end.y += dy;
            last.control2.y += dy;
            splineWaveNormalize(last);
        }
        // At least two segments are needed, since a single segment has no inner point; index s is
        // the first point, which is handled above.
        for (std::int32_t k = s + n - 1; n >= 2 && k >= s + 1; --k) {
            if (!S(k).startSelected()) continue;
            const float x = S(k).start.x + dx;
            // If the point stays within its own segment, it moves together with its outgoing
            // handle, and the previous segment's end and incoming handle follow.
            if (x <= S(k).end.x) {
                S(k).start = {x, S(k).start.y + dy};
                S(k).control1 = S(k).control1 + d;
                splineWaveNormalize(S(k));
                S(k - 1).end = S(k).start;
                S(k - 1).control2 = S(k - 1).control2 + d;
                splineWaveNormalize(S(k - 1));
            } else if (x > length) {
                // Beyond the curve's end: the point goes, and the segment before it now runs
                // to where the removed one ended.
                S(k - 1).control2 = S(k).control2;
                S(k - 1).end = S(k).end;
                S(k - 1).setSelected(SplineSegment::kEndSelected, S(k).endSelected());
                if (S(k).endOfCurve()) S(k - 1).setFlag(SplineSegment::kEndOfCurve, true);
                // removeSegment shifts every later record down, including the records of later
                // curves.
                removeSegment(spline, k);
                --n;
            } else {
                // If the point passes its segment's end but not the curve's, segment k - 1 absorbs
                // segment k, the segments up to the one containing x move down one record, and
                // that segment is split at x. With points at 1, 2, 3 and length 4, moving the
                // point at 1 by 1.5 leaves segments 0 .. 2, 2 .. 2.5, 2.5 .. 3 and 3 .. 4.
                const vec2 moved{x, S(k).start.y + dy};
                const vec2 out = S(k).control1 + d;
                const vec2 in = S(k - 1).control2 + d;
                S(k - 1).control2 = S(k).control2;
                S(k - 1).end = S(k).end;
                S(k - 1).setSelected(SplineSegment::kEndSelected, S(k).endSelected());
                normalizeSegment(S(k - 1));
                std::int32_t j = k;
                while (x > S(j).end.x && j + 1 < s + n) {
                    S(j) = S(j + 1);
                    ++j;
                }
                const SplineSegment split = S(j);
                // The split segment's outer handles are cut at the parameter where it reaches x,
                // which is the first step of de Casteljau subdivision; the inner handles are the
                // moved point's own, offset by the drag.
                const float t = splineWaveSolve(split.bezier(), x, -1);
                SplineSegment& left = S(j - 1);
                left.start = split.start;
                left.control1 = bezierLerp(split.start, split.control1, t);
                left.control2 = in;
                left.end = moved;
                // The left half takes the split segment's kind without its end or terminator
                // marks; the right half is the split record itself and keeps its flags.
                left.flags = split.flags & ~(SplineSegment::kEndOfCurve | SplineSegment::kTerminator);
                left.selection = split.selection;
                left.reserved = split.reserved;
                SplineSegment& right = S(j);
                right.start = moved;
                right.control1 = out;
                right.control2 = bezierLerp(split.control2, split.end, t);
                // The moved point stays selected in both of its copies.
                left.setSelected(SplineSegment::kEndSelected, true);
                right.setSelected(SplineSegment::kStartSelected, true);
                splineWaveNormalize(left);
                splineWaveNormalize(right);
            }
        }
        // Returning here stops the leftward pass from also running on this move.
        return;
    }
    for (std::int32_t k = s; k < s + n;) {
        if (!S(k).endSelected()) {
            ++k;
            continue;
        }
        // The curve's last end point keeps its x and follows the drag only vertically.
        if (S(k).endOfCurve()) {
            S(k).end.y += dy;
            S(k).control2.y += dy;
            splineWaveNormalize(S(k));
            ++k;
            continue;
        }
        const float x = S(k).end.x + dx;
        // If the end point stays within its own segment, it moves together with its incoming
        // handle, and the next segment's start and outgoing handle follow.
        if (x >= S(k).start.x) {
            S(k).end = {x, S(k).end.y + dy};
            S(k).control2 = S(k).control2 + d;
            splineWaveNormalize(S(k));
            S(k + 1).start = S(k).end;
            S(k + 1).control1 = S(k + 1).control1 + d;
            splineWaveNormalize(S(k + 1));
            ++k;
        } else if (x < 0) {
            GS_STD::printf("newX < 0.f %f", x);
            S(k + 1).start = S(k).start;
            S(k + 1).control1 = S(k).control1;
            S(k + 1).setSelected(SplineSegment::kStartSelected, S(k).startSelected());
            normalizeSegment(S(k + 1));
            removeSegment(spline, k);
            --n;
            // The segment that took this place has its own end point still to move.
        } else {
            // This mirrors the rightward split: segment k + 1 absorbs k, the segments down to the
            // one whose start lies at or left of x move up one record, and that segment is split.
            // With points at 1, 2, 3, moving the point at 3 by -1.5 gives 0 .. 1, 1 .. 1.5, 1.5 ..
            // 2 and 2 .. 4.
            const vec2 moved{x, S(k).end.y + dy};
            const vec2 in = S(k).control2 + d;
            const vec2 out = S(k + 1).control1 + d;
            S(k + 1).start = S(k).start;
            S(k + 1).control1 = S(k).control1;
            S(k + 1).setSelected(SplineSegment::kStartSelected, S(k).startSelected());
            normalizeSegment(S(k + 1));
            std::int32_t j = k;
            while (j > s && S(j).start.x > x) {
                S(j) = S(j - 1);
                --j;
            }
            const SplineSegment split = S(j);
            const float t = splineWaveSolve(split.bezier(), x, -1);
            SplineSegment& right = S(j + 1);
            right.start = moved;
            right.control1 = out;
            right.control2 = bezierLerp(split.control2, split.end, t);
            right.end = split.end;
            right.flags = split.flags;
            right.selection = split.selection;
            SplineSegment& left = S(j);
            left.control1 = bezierLerp(split.start, split.control1, t);
            left.control2 = in;
            left.end = moved;
            left.setSelected(SplineSegment::kEndSelected, true);
            right.setSelected(SplineSegment::kStartSelected, true);
            splineWaveNormalize(left);
            splineWaveNormalize(right);
            ++k;
        }
    }
}

void GS_SplineWaveEditor::dragFirstPoint(const vec2& v)
{
    // Each frame starts again from this record's state at the press, so offsets do not accumulate.
    SplineSegment work = snapshot.segments[static_cast<std::size_t>(dragSegment)];
    if (work.start.x != 0) GS_STD::printf("dragStartPoint work.x != 0.f");
    const vec2 p = viewToCurve(v, 0);
    GS_STD::printf("inCurve.y %f", p.y);
    const float y = std::clamp(p.y, 0.0f, 1.0f);
    const float dx = -work.start.x;
    for (vec2* q : {&work.start, &work.control1, &work.control2, &work.end}) q->x += dx;
    // Only the start and the first control change level; normalizing then re-derives the controls
    // for the straight and one-control kinds.
    if (y != work.start.y) {
        const float dy = y - work.start.y;
        work.start.y += dy;
        work.control1.y += dy;
        splineWaveNormalize(work);
    }
    spline.segments[static_cast<std::size_t>(dragSegment)] = work;
}

void GS_SplineWaveEditor::deleteSelected()
{
    const std::int32_t s = getCurve(spline, currentCurve);
    if (s < 0) return;
    std::int32_t n = getNumSegments(spline, currentCurve);
    auto S = [&](std::int32_t k) -> SplineSegment& { return spline.segments[static_cast<std::size_t>(k)]; };
    // Removals repeat without advancing p, so the number of handled points is capped at the number
    // of points, n + 1, which ends the loop.
    const std::int32_t budget = n + 1;
    std::int32_t p = 0;
    for (std::int32_t handled = 0; p <= n && handled < budget;) {
        // Point 0 is the first segment's start; a point p ≥ 1 is the end of segment p - 1.
        const bool selected = p == 0 ? S(s).startSelected() : S(s + p - 1).endSelected();
        if (!selected) {
            ++p;
            continue;
        }
        ++handled;
        // The first point is removed only when the first segment has zero width and is not the
        // curve's only segment; p stays 0, so the new first point is checked next.
        if (p == 0) {
            if (S(s).endOfCurve()) GS_STD::printf("Trying to remove start point from very last segment");
            else if (S(s).end.x != S(s).start.x) GS_STD::printf("Trying to remove Point 0 of curve");
            else {
                removeSegment(spline, s);
                --n;
                continue;
            }
            ++p;
        } else if (p == n) {
            GS_STD::printf("Trying to remove last point...");
            if (n == 1) GS_STD::printf("Trying to remove end point from very last segment");
            else if (S(s + n - 1).start.x != S(s + n - 1).end.x)
                GS_STD::printf("Trying to remove last Point of curve with fixed length");
            else {
                removeSegment(spline, s + n - 1);
                --n;
                S(s + n - 1).setFlag(SplineSegment::kEndOfCurve, true);
                GS_STD::printf("Done trying to remove last point...");
                continue;
            }
            ++p;
        } else {
            // Removing an inner point merges its two segments: segment p takes the start and
            // outgoing handle of segment p - 1, which is then removed. With points 0 .. 4 and
            // point 2 selected, segments 1 .. 2 and 2 .. 3 become 1 .. 3, and p stays the same,
            // now naming the merged segment's end.
            S(s + p).start = S(s + p - 1).start;
            S(s + p).control1 = S(s + p - 1).control1;
            S(s + p).setSelected(SplineSegment::kStartSelected, S(s + p - 1).startSelected());
            removeSegment(spline, s + p - 1);
            --n;
        }
    }
    invalidate();
}

// --- drawing ------------------------------------------------------------------------------------

void GS_SplineWaveEditor::strokeSegmentPolyline(const GS_BezierSegment& v, float left, float right, GS_Context* context)
{
    std::int32_t count = 0;
    // Whole columns in float first: a segment zoomed very wide must not overflow the count.
    const float span = std::floor(v.p3.x - v.p0.x);
    // A segment at most one pixel wide, or with a NaN width, is drawn as a straight line.
    if (!(span > 1)) {
        polyline[0] = v.p0;
        polyline[1] = v.p3;
        count = 2;
    } else {
        if (v.p0.x >= left) polyline[static_cast<std::size_t>(count++)] = v.p0;
        // Only the columns inside the rectangle are visited, and no more than the buffer holds.
        const float firstColumn = std::max(1.0f, std::ceil(left - v.p0.x));
        const float lastColumn = std::min(span - 1, std::floor(right - v.p0.x) + 1);
        for (float j = firstColumn; j <= lastColumn && count < kPolylineCapacity - 1; ++j) {
            const float x = v.p0.x + j;
            if (x > right) break;
            // Solving for t at the column's x and then evaluating the curve gives its y at that
            // column.
            polyline[static_cast<std::size_t>(count++)] = bezierPoint(v, splineWaveSolve(v, x, -1));
        }
        if (right >= v.p3.x) polyline[static_cast<std::size_t>(count++)] = v.p3;
    }
    if (count >= 2) context->strokePath(polyline.data(), count, false, lineWidth);
}

void GS_SplineWaveEditor::drawCurve(std::int32_t curve, GS_Context* context)
{
    const std::int32_t first = getCurve(spline, curve);
    if (first < 0 || context == nullptr) return;
    const std::int32_t count = getNumSegments(spline, curve);
    const float length = getCurveEnd(spline, curve);
    const GS_Rect r = getCurveRect();
    for (std::int32_t k = first; k < first + count; ++k) {
        const SplineSegment& s = spline.segments[static_cast<std::size_t>(k)];
        const GS_BezierSegment v{curveToView(s.start, length), curveToView(s.control1, length),
                                 curveToView(s.control2, length), curveToView(s.end, length)};
        // Segments lying wholly left or right of the rectangle are skipped.
        if (v.p3.x < r.x || v.p0.x > r.x + r.width) continue;
        strokeSegmentPolyline(v, r.x, r.x + r.width, context);
    }
}

void GS_SplineWaveEditor::drawPoints(std::int32_t curve, GS_Context* context)
{
    const std::int32_t first = getCurve(spline, curve);
    if (first < 0 || context == nullptr) return;
    const std::int32_t count = getNumSegments(spline, curve);
    const float length = getCurveEnd(spline, curve);
    const GS_Rect r = getCurveRect();
    // Falls back to named colours when the control has no colour of its own.
    GS_Colour* dot = colours[kDot] != nullptr ? colours[kDot] : viewMan != nullptr ? viewMan->findColour("green") : nullptr;
    GS_Colour* selected =
        colours[kDotSelect] != nullptr ? colours[kDotSelect] : viewMan != nullptr ? viewMan->findColour("orange") : nullptr;
    for (std::int32_t k = first; k < first + count; ++k) {
        const SplineSegment& s = spline.segments[static_cast<std::size_t>(k)];
        const vec2 p0 = curveToView(s.start, length);
        const vec2 p3 = curveToView(s.end, length);
        if (p3.x < r.x || p0.x > r.x + r.width) continue;
        // Only free segments show handles: a half-width line runs from each end to its control,
        // with an outlined dot at each control.
        if (s.kind() >= SplineSegment::kFree) {
            const vec2 c1 = curveToView(s.control1, length);
            const vec2 c2 = curveToView(s.control2, length);
            vec2 line[4] = {p0, c1};
            context->strokePath(line, 2, false, lineWidth * 0.5f);
            line[0] = c2;
            line[1] = p3;
            context->strokePath(line, 2, false, lineWidth * 0.5f);
            context->strokeCircle(c1, dotRadius, 1);
            context->strokeCircle(c2, dotRadius, 1);
        }
        // Each segment draws its start dot, coloured by that copy's selection; only the last
        // segment also draws its end dot, since inner ends coincide with the next segment's start.
        context->setColour(s.startSelected() ? selected : dot);
        context->fillCircle(p0, dotRadius);
        if (k == first + count - 1) {
            context->setColour(s.endSelected() ? selected : dot);
            context->fillCircle(p3, dotRadius);
        }
    }
}

void GS_SplineWaveEditor::drawSegment(const SplineSegment& segment, const GS_Rect& place, GS_Context* context)
{
    if (context == nullptr) return;
    // Maps the unit square onto `place`, flipping y so that 1 is at the top.
    auto map = [&](const vec2& p) { return vec2{place.x + p.x * place.width, place.y + place.height - p.y * place.height}; };
    const GS_BezierSegment v{map(segment.start), map(segment.control1), map(segment.control2), map(segment.end)};
    if (std::fabs(v.p3.x - v.p0.x) < 1) {
        polyline[0] = v.p0;
        polyline[1] = v.p3;
        context->strokePath(polyline.data(), 2, false, lineWidth);
        return;
    }
    // Takes one sample per whole pixel of the place width, capped so that the end point still fits
    // in the buffer.
    const float steps = std::clamp(std::floor(place.width), 1.0f, static_cast<float>(kPolylineCapacity - 2));
    std::int32_t count = 0;
    for (float j = 0; j < steps; ++j) {
        const float x = v.p0.x + j;
        polyline[static_cast<std::size_t>(count++)] = bezierPoint(v, splineWaveSolve(v, x, -1));
    }
    polyline[static_cast<std::size_t>(count++)] = v.p3;
    context->strokePath(polyline.data(), count, false, lineWidth);
}

void GS_SplineWaveEditor::drawSegmentHandles(const SplineSegment& segment, const GS_Rect& place, GS_Context* context)
{
    if (context == nullptr) return;
    auto map = [&](const vec2& p) { return vec2{place.x + p.x * place.width, place.y + place.height - p.y * place.height}; };
    context->fillCircle(map(segment.start), dotRadius);
    context->fillCircle(map(segment.end), dotRadius);
    context->strokeCircle(map(segment.control1), dotRadius, 1);
    context->strokeCircle(map(segment.control2), dotRadius, 1);
}

void GS_SplineWaveEditor::draw(GS_Context* context)
{
    if (context == nullptr) return;
    // Draws the background graphic first, then the box, the curve and the dots; black and green
    // are the fallback colours for the line and the dots.
    if (GS_Graphic* back = graphics[kSwitchBackground]) back->drawSimple(context, bounds, 1.0f);
    drawPlainBox(context, bounds, colours[kBackground], colours[kBorder]);
    if (colours[kLine] != nullptr) context->setColour(colours[kLine]);
    else context->setColourRGBA(0, 0, 0, 1);
    drawCurve(currentCurve, context);
    if (colours[kDot] != nullptr) context->setColour(colours[kDot]);
    else context->setColourRGBA(0, 1, 0, 1);
    drawPoints(currentCurve, context);
}
