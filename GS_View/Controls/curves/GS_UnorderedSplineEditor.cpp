/*
 * Edits one curve held in a fixed-capacity table of points. The first and last slots are the
 * curve's ends, and every other point sits in the order it was added, not by x. Each point carries
 * x, y in 0 .. 1 and its incoming and outgoing handles as per-axis fractions of the chord to its
 * neighbour by x. Neighbours are found by scanning x (leftNeighbour, rightNeighbour), while
 * segment hit testing and all drawing work on a copy sorted by x. A press records its position in
 * view and curve units and a snapshot of the table; point, segment and rubber-band drags restore
 * that snapshot and apply the whole travel since the press, while handle drags write the handle
 * straight from the pointer. The palette and context menu pick the tool a segment press or drag
 * applies, and the mouse wheel and a connected slider set the zoom range within 0 .. 1 that every
 * mapping between curve and view uses.
 */
#include "GS_View/Controls/curves/GS_UnorderedSplineEditor.h"

#include "GS_View/Controls/common/GS_PlainBox.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Two ports are declared for the base to manage; nothing in this file reads or writes them.
constexpr GS_ViewControl_PortDescriptor kUnoSplinePorts[] = {
    {0, "Spline", 1, GS_PortKinds::kComplex},
    {1, "ZoomX", 1, GS_PortKinds::kInteger},
};
// Colour slot names in slot order; the constructor registers all 11, and colourOr falls back to a
// named colour of the view manager when a slot is empty.
const FixedString32 kUnoSplineColours[] = {"Background", "Border", "Grid", "Loop", "Dot", "DotSelect",
                                           "Line", "LineSelect", "LineHilite", "Knots", "SelectRect"};
const FixedString32 kUnoSplineGraphics[] = {"GSwitchBackground"};
// The self-test's stand-in for an iteration count.
constexpr std::int32_t kUnoSelfTestMark = 666;
// Hit distances are in view pixels: a point or handle counts within 10, a segment within 5.
constexpr float kUnoPointHitDistance = 10;
constexpr float kUnoSegmentHitDistance = 5;
// Segment hit testing samples this many parameter values from 0 to 1 inclusive, in steps of 1/63.
constexpr std::int32_t kUnoVerticalSamples = 64;

// NaN fails the v > 0 test and comes back as 0, so no non-finite value survives this clamp.
float unoClamp01(float v) { return v > 0 ? std::min(v, 1.0f) : 0.0f; }

// Per axis, where `q` lies in the box from `a` to `b` (0.5 on an axis without extent), in 0 .. 1.
vec2 unoFraction(const vec2& q, const vec2& a, const vec2& b)
{
    const vec2 d = b - a;
    // Because of the clamp, a handle written from this fraction never leaves the box spanned by
    // its segment's ends; e.g. q (150, 0) in the box (0, 0) .. (100, 50) gives (1, 0).
    return {d.x == 0 ? 0.5f : unoClamp01((q.x - a.x) / d.x), d.y == 0 ? 0.5f : unoClamp01((q.y - a.y) / d.y)};
}

// Edges count as inside, so a box of zero width still holds points lying exactly on its one x.
bool unoInside(const vec2& p, float x, float y, float w, float h) { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
bool unoInside(const vec2& p, const GS_Rect& r) { return unoInside(p, r.x, r.y, r.width, r.height); }

bool unoFinite(const vec2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// `r` clipped to `limit`; apart (touching counts as overlapping), an empty box at r's origin.
GS_Rect unoClipTo(const GS_Rect& r, const GS_Rect& limit)
{
    const float left = std::max(r.x, limit.x);
    const float top = std::max(r.y, limit.y);
    const float right = std::min(r.x + r.width, limit.x + limit.width);
    const float bottom = std::min(r.y + r.height, limit.y + limit.height);
    // Example: r (0, 0, 10, 10) against limit (5, 5, 10, 10) gives (5, 5, 5, 5); r (0, 0, 4, 4)
    // against the same limit gives right 4 < left 5, so (0, 0, 0, 0).
    if (right < left || bottom < top) return {r.x, r.y, 0, 0};
    return {left, top, right - left, bottom - top};
}

// Label and name both get the text, truncated by snprintf to their buffers; every item starts
// shown, enabled and off.
void unoSetItem(GS_PaletteItem& item, std::int32_t code, const char* text, std::int32_t kind)
{
    item.code = code;
    std::snprintf(item.label, sizeof item.label, "%s", text);
    std::snprintf(item.name, sizeof item.name, "%s", text);
    item.shown = item.enabled = true;
    item.on = false;
    item.kind = kind;
}

}  // namespace

// Keeps slot 0 as the first point and the last used slot as the last. An empty table takes the
// point as its first; a point with x beyond the current last is appended as the new last; any
// other point, even one left of slot 0, goes in just before the last, which moves up one slot.
// Example: x {0, 1} plus 0.5 gives {0, 0.5, 1}, then plus 0.2 gives {0, 0.5, 0.2, 1}. A full table
// returns false and changes nothing. Slots written after the first get their slot index as id.
bool addPoint(UnoSplinePointTable& table, const UnoSplinePoint& point)
{
    const std::int32_t n = table.count;
    auto at = [&](std::int32_t i) -> UnoSplinePoint& { return table.points[static_cast<std::size_t>(i)]; };
    if (n <= 0) {
        at(0) = point;
        at(0).isFirst = true;
        table.count = 1;
        return true;
    }
    if (n >= UnoSplinePointTable::kCapacity) return false;
    if (point.x > at(n - 1).x) {
        at(n - 1).isLast = false;
        at(n) = point;
        at(n).isLast = true;
        at(n).id = static_cast<std::int16_t>(n);
    } else {
        at(n) = at(n - 1);
        at(n).id = static_cast<std::int16_t>(n);
        at(n - 1) = point;
        at(n - 1).id = static_cast<std::int16_t>(n - 1);
    }
    table.count = n + 1;
    return true;
}

GS_UnorderedSplineEditor::GS_UnorderedSplineEditor(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("SplineWave");
    factory = &GS_UnorderedSplineEditor::create;
    // Two ports, 11 colour slots and 1 graphic slot from the tables above; the palette items set
    // next are indexed 0 .. 4 in the order updatePaletteStates reads them.
    initialize(0, 2, kUnoSplinePorts, 0, nullptr, 11, kUnoSplineColours, 1, kUnoSplineGraphics, false);
    unoSetItem(paletteItems[0], kCutCode, "Cut", 2);
    unoSetItem(paletteItems[1], kLCode, "L", 2);
    unoSetItem(paletteItems[2], kSCode, "S", 2);
    unoSetItem(paletteItems[3], kQCode, "Q", 2);
    unoSetItem(paletteItems[4], kHandlesCode, "HS", 1);

    // A self-test on a segment whose controls both sit at (0, 1). It logs the x reached by solving
    // a few target x values with no starting guess (-1), then 100 targets across 0 .. 1, each
    // seeded with the previous answer.
    const GS_BezierSegment test{{0, 0}, {0, 1}, {0, 1}, {1, 0}};
    for (float x : {0.0f, 0.1f, 0.5f, 0.7f, 0.999f})
        GS_STD::printf("testT %f in %d", bezierPoint(test, solveBezierT(test, x, -1)).x, kUnoSelfTestMark);
    float guess = 0;
    for (std::int32_t i = 0; i < 100; ++i) {
        const float x = static_cast<float>(i) / 99.0f;
        const float t = solveBezierT(test, x, guess);
        GS_STD::printf("X %f -> %f in %d, from %f", x, bezierPoint(test, t).x, kUnoSelfTestMark, guess);
        guess = t;
    }
    // The starting curve: three points at x 0, 0.5 and 1, each appended at the end by addPoint
    // since x rises, with handles (0.1, 0.7) as chord fractions; its extent is 1.
    for (const vec2& p : {vec2{0, 0}, vec2{0.5f, 1}, vec2{1, 0}}) {
        UnoSplinePoint point;
        point.x = p.x;
        point.y = p.y;
        point.inX = point.outX = 0.1f;
        point.inY = point.outY = 0.7f;
        addPoint(points, point);
    }
}

GS_UnorderedSplineEditor::~GS_UnorderedSplineEditor()
{
    // Removes this control as a client of the palette and the slider, where either is connected.
    if (palette != nullptr) palette->connectClient(this, false);
    if (slider != nullptr) slider->connectClient(this, false);
}

GS_ViewControl* GS_UnorderedSplineEditor::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rectangle gives a default empty rectangle.
    return new GS_UnorderedSplineEditor(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_UnorderedSplineEditor::getTypeName() { return "UnoSplineWave"; }

std::int32_t GS_UnorderedSplineEditor::getProperties(GS_PropertyDescriptor* table)
{
    // A null table writes nothing and returns 0; otherwise two rows are filled, for the line width
    // and dot radius fields.
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kFloat, "Line Width", nullptr, &lineWidth, 1, 5, 3, 0.1f);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "Dot Radius", nullptr, &dotRadius, 2, 6, 4, 0.1f);
    return 2;
}

// --- the curve model ----------------------------------------------------------------------------

float GS_UnorderedSplineEditor::computedExtent() const
{
    // Extent is the largest x minus slot 0's x. Slot 0 is the first point by position, so x {0,
    // 0.5, 0.2, 1} gives 1. An empty table gives 0, and so does a single point.
    if (points.count <= 0) return 0;
    float largest = points.points[0].x;
    for (std::int32_t i = 1; i < points.count; ++i) largest = std::max(largest, points.points[static_cast<std::size_t>(i)].x);
    return largest - points.points[0].x;
}

GS_Rect GS_UnorderedSplineEditor::getCurveRect()
{
    // 10 px inset on every side; all drawing and coordinate mapping use it, and hitTest pads it
    // again by 5.
    return {bounds.x + 10, bounds.y + 10, bounds.width - 20, bounds.height - 20};
}

vec2 GS_UnorderedSplineEditor::curveToView(const vec2& v, float extent)
{
    const GS_Rect r = getCurveRect();
    // extentOr(extent) chooses the extent, and x is divided by it, so curve x 0 .. e maps onto
    // zoom fractions 0 .. 1. Example: width 200 at r.x 10 with zoom 0.25 .. 0.75: x 0.5 of e 1
    // gives 10 + 0.25 / 0.5 * 200 = 110, and x 0.25 gives 10. Curve y 1 lands on the top edge, y 0
    // on the bottom.
    const float e = extentOr(extent);
    const float span = zoomHigh - zoomLow;
    // A curve without width has no x to map; it stands at the rectangle's left edge.
    const float x = e != 0 && span != 0 ? r.x + (v.x / e - zoomLow) / span * r.width : r.x;
    return {x, r.y + (1 - v.y) * r.height};
}

vec2 GS_UnorderedSplineEditor::viewToCurve(const vec2& p, float extent)
{
    const GS_Rect r = getCurveRect();
    const float e = extentOr(extent);
    // Inverse of curveToView; a zero-size rectangle maps to 0 on that axis rather than dividing by
    // zero, and y is flipped because view y grows downwards.
    const float x = r.width != 0 ? ((p.x - r.x) / r.width * (zoomHigh - zoomLow) + zoomLow) * e : 0;
    const float y = r.height != 0 ? 1 - (p.y - r.y) / r.height : 0;
    return {x, y};
}

// Builds the cubic from slot a to slot b. Both handles are fractions of the chord d measured from
// a's point, so c2 is not taken relative to b. Example: A (0, 0) with out (0.1, 0.7) and B (0.5,
// 1) with in (0.1, 0.7) give c1 = c2 = (0.05, 0.7). An index outside the table yields a default
// segment; toView maps all four points with the computed extent.
GS_BezierSegment GS_UnorderedSplineEditor::getSegment(std::int32_t a, std::int32_t b, bool toView)
{
    if (a < 0 || b < 0 || a >= points.count || b >= points.count) return {};
    const UnoSplinePoint& A = points.points[static_cast<std::size_t>(a)];
    const UnoSplinePoint& B = points.points[static_cast<std::size_t>(b)];
    const vec2 p0{A.x, A.y};
    const vec2 p3{B.x, B.y};
    const vec2 d = p3 - p0;
    GS_BezierSegment s{p0, p0 + vec2{A.outX * d.x, A.outY * d.y}, p0 + vec2{B.inX * d.x, B.inY * d.y}, p3};
    if (toView) {
        const float e = computedExtent();
        s = {curveToView(s.p0, e), curveToView(s.c1, e), curveToView(s.c2, e), curveToView(s.p3, e)};
    }
    return s;
}

// Finds the slot with the smallest x above slot i's x. Inner slots are scanned from the end, so
// among equal x the lower slot wins, and a record with the same x as i at a later slot takes
// precedence. The last slot is the fallback, and with fewer than three points it is the answer.
// Example: x {0, 0.5, 0.2, 1} with i = 2 gives slot 1. Slot 0 is never returned.
std::int32_t GS_UnorderedSplineEditor::rightNeighbour(std::int32_t i) const
{
    const std::int32_t n = points.count;
    if (n < 3) return n - 1;
    auto x = [&](std::int32_t k) { return points.points[static_cast<std::size_t>(k)].x; };
    const float xi = x(i);
    std::int32_t candidate = n - 1;
    float best = x(n - 1);
    for (std::int32_t j = n - 2; j >= 1; --j) {
        if (j == i) continue;
        if (x(j) == xi && j > i) {
            // Equal x: the next record by position comes next, and nothing beats it.
            candidate = j;
            best = xi;
        } else if (xi < x(j) && x(j) <= best) {
            candidate = j;
            best = x(j);
        }
    }
    return candidate;
}

// Mirror of rightNeighbour: the largest x below slot i's. Ties go to the higher slot as the scan
// runs upwards, and a same-x record at an earlier slot takes precedence. Slot 0 is the fallback
// and the answer for fewer than three points. Example: x {0, 0.5, 0.2, 1} with i = 1 gives slot 2.
// The last slot is never returned.
std::int32_t GS_UnorderedSplineEditor::leftNeighbour(std::int32_t i) const
{
    const std::int32_t n = points.count;
    if (n < 3) return 0;
    auto x = [&](std::int32_t k) { return points.points[static_cast<std::size_t>(k)].x; };
    const float xi = x(i);
    std::int32_t candidate = 0;
    float best = x(0);
    for (std::int32_t j = 1; j <= n - 2; ++j) {
        if (j == i) continue;
        if (x(j) == xi && j < i) {
            candidate = j;
            best = xi;
        } else if (best <= x(j) && x(j) < xi) {
            candidate = j;
            best = x(j);
        }
    }
    return candidate;
}

vec2 GS_UnorderedSplineEditor::getHandlePosition(std::int32_t i, bool outgoing, bool toView)
{
    // The outgoing handle is c1 of the segment to the right neighbour and the incoming one is c2
    // of the segment from the left neighbour, so handles follow x order although slots are
    // unordered.
    return outgoing ? getSegment(i, rightNeighbour(i), toView).c1 : getSegment(leftNeighbour(i), i, toView).c2;
}

void GS_UnorderedSplineEditor::setHandleFromPosition(std::int32_t i, bool outgoing, bool toView, vec2 position)
{
    if (i < 0 || i >= points.count) return;
    const GS_BezierSegment s = outgoing ? getSegment(i, rightNeighbour(i), toView) : getSegment(leftNeighbour(i), i, toView);
    // The position becomes per-axis fractions of the segment's box, clamped to 0 .. 1. In view
    // coordinates the flipped y cancels out because both ends are mapped the same way. Example:
    // ends (10, 110) and (110, 10) with pointer (60, 60) give (0.5, 0.5).
    const vec2 f = unoFraction(position, s.p0, s.p3);
    UnoSplinePoint& p = points.points[static_cast<std::size_t>(i)];
    if (outgoing) {
        p.outX = f.x;
        p.outY = f.y;
    } else {
        p.inX = f.x;
        p.inY = f.y;
    }
}

// Slots 0 and n-1 move only in y, so the curve's ends stay put in x. Inner points move in x,
// clamped between those two slots' x, and in y, clamped to 0 .. 1. The table is not reordered: a
// point moved past another simply gets new neighbours from the x scans.
void GS_UnorderedSplineEditor::moveSelectedPoints(vec2 delta)
{
    const std::int32_t n = points.count;
    if (n <= 0) return;
    auto at = [&](std::int32_t k) -> UnoSplinePoint& { return points.points[static_cast<std::size_t>(k)]; };
    const float xFirst = at(0).x;
    const float xLast = at(n - 1).x;
    if (at(0).selected) at(0).y = unoClamp01(at(0).y + delta.y);
    if (n > 1 && at(n - 1).selected) at(n - 1).y = unoClamp01(at(n - 1).y + delta.y);
    for (std::int32_t i = 1; i < n - 1; ++i) {
        if (!at(i).selected) continue;
        at(i).x = std::clamp(at(i).x + delta.x, xFirst, xLast);
        at(i).y = unoClamp01(at(i).y + delta.y);
    }
}

// Applies the current tool once, at the press, to the segment from slot a to slot b. Vertical,
// Cubic and Handles change nothing here and return without invalidating.
void GS_UnorderedSplineEditor::applyToolToSegment(std::int32_t a, std::int32_t b)
{
    if (a < 0 || b < 0 || a >= points.count || b >= points.count) return;
    UnoSplinePoint& A = points.points[static_cast<std::size_t>(a)];
    UnoSplinePoint& B = points.points[static_cast<std::size_t>(b)];
    switch (tool) {
    // Cut splits the view-space cubic at segT by de Casteljau: q is the first level, r the second
    // and m the point on the curve. Each half's handles are rewritten as fractions of that half's
    // box, and the split point goes in through addPoint, landing just before the last slot.
    case kCut: {
        const GS_BezierSegment s = getSegment(a, b, true);
        const float t = segT;
        const vec2 q0 = bezierLerp(s.p0, s.c1, t);
        const vec2 q1 = bezierLerp(s.c1, s.c2, t);
        const vec2 q2 = bezierLerp(s.c2, s.p3, t);
        const vec2 r0 = bezierLerp(q0, q1, t);
        const vec2 r1 = bezierLerp(q1, q2, t);
        const vec2 m = bezierLerp(r0, r1, t);
        // A non-finite split point leaves the curve unchanged.
        const vec2 where = viewToCurve(m, computedExtent());
        if (!unoFinite(where)) return;
        const vec2 aOut = unoFraction(q0, s.p0, m);
        const vec2 newIn = unoFraction(r0, s.p0, m);
        const vec2 newOut = unoFraction(r1, m, s.p3);
        const vec2 bIn = unoFraction(q2, m, s.p3);
        // The capacity check comes before A and B are rewritten, so a full table leaves the
        // segment as it was rather than reshaped for a point that never arrives.
        if (points.count >= UnoSplinePointTable::kCapacity) {
            fullTableLog.log("%s: the curve holds %d points, no more", getName(), UnoSplinePointTable::kCapacity);
            return;
        }
        A.outX = aOut.x;
        A.outY = aOut.y;
        B.inX = bIn.x;
        B.inY = bIn.y;
        UnoSplinePoint added;
        added.x = where.x;
        added.y = where.y;
        added.inX = newIn.x;
        added.inY = newIn.y;
        added.outX = newOut.x;
        added.outY = newOut.y;
        addPoint(points, added);
        break;
    }
    case kL: {
        // L puts both handles on one point (h, 1 - h) of the chord box, on its anti-diagonal; h
        // blends the handles' mean x-fraction with one minus their mean y-fraction. Example: both
        // handles at (0.1, 0.7) give h = (0.1 + 1 - 0.7) / 2 = 0.2, so (0.2, 0.8).
        const float h = ((A.outX + B.inX) / 2 + 1 - (A.outY + B.inY) / 2) / 2;
        A.outX = B.inX = h;
        A.outY = B.inY = 1 - h;
        break;
    }
    case kS: {
        // S makes B's incoming handle the mirror of A's outgoing one across the box diagonal,
        // swapping x and y; u and v average the pairs that end up sharing a value. Example: A out
        // (0.2, 0.6) and B in (0.3, 0.9) give u = 0.55 and v = 0.45, so A (0.55, 0.45) and B
        // (0.45, 0.55).
        const float u = (A.outX + B.inY) / 2;
        const float v = (A.outY + B.inX) / 2;
        A.outX = u;
        A.outY = v;
        B.inX = v;
        B.inY = u;
        break;
    }
    case kQuadric: {
        // Quadric merges both handles into their mean, one shared control point for the segment.
        const float u = (A.outX + B.inX) / 2;
        const float v = (A.outY + B.inY) / 2;
        A.outX = B.inX = u;
        A.outY = B.inY = v;
        break;
    }
    default:
        return;
    }
    invalidate();
}

// Runs on every drag step after the table was reset to the press snapshot, so A and B hold
// press-time handles and delta is the view travel since the press, scaled by 0.01.
void GS_UnorderedSplineEditor::dragSegmentWithTool(std::int32_t a, std::int32_t b, vec2 delta)
{
    if (a < 0 || b < 0 || a >= points.count || b >= points.count) return;
    UnoSplinePoint& A = points.points[static_cast<std::size_t>(a)];
    UnoSplinePoint& B = points.points[static_cast<std::size_t>(b)];
    switch (tool) {
    case kVertical: {
        // Vertical shifts both ends by the pointer's curve-y travel since the press, each end
        // clamped to 0 .. 1.
        const float dy = viewToCurve(pointerView, computedExtent()).y - pressCurve.y;
        A.y = unoClamp01(A.y + dy);
        B.y = unoClamp01(B.y + dy);
        break;
    }
    case kL: {
        // The vertical travel is negated when B lies below A, then moves h from A's press-time
        // x-fraction; both handles become (h, 1 - h), as for the L press.
        const float s = B.y < A.y ? -delta.y : delta.y;
        const float h = unoClamp01(A.outX + s);
        toolLog.log("curve_Tool_Simple_L %f -> %d %d", h, a, b);
        A.outX = B.inX = h;
        A.outY = B.inY = 1 - h;
        break;
    }
    case kS: {
        // m starts from A's press-time x-fraction and follows the vertical travel; A's handle is
        // (m, 1 - m) and B's is its swap. Example: outX 0.3 and delta.y 0.1 (10 px down) give A
        // (0.4, 0.6) and B (0.6, 0.4).
        const float m = unoClamp01(A.outX + delta.y);
        A.outX = m;
        A.outY = 1 - m;
        B.inX = 1 - m;
        B.inY = m;
        break;
    }
    case kQuadric: {
        const GS_BezierSegment s = getSegment(a, b, true);
        // The shared control point starts at the view midpoint of the two press-time handles and
        // follows the unscaled pointer travel. It is then stored as a clamped fraction of the
        // chord box.
        const vec2 c = (s.c1 + s.c2) * 0.5f + (pointerView - pressView);
        const vec2 f = unoFraction(c, s.p0, s.p3);
        A.outX = B.inX = f.x;
        A.outY = B.inY = f.y;
        break;
    }
    case kCubic: {
        const GS_BezierSegment s = getSegment(a, b, true);
        // Each handle is pulled towards the pointer's fraction of the box: A's by 1 - segT and B's
        // by segT, so the handle nearer the pressed spot moves more. Example: segT 0.25 moves A
        // three quarters of the way and B a quarter.
        const vec2 f = unoFraction(pointerView, s.p0, s.p3);
        const float t = segT;
        A.outX = unoClamp01(A.outX + (f.x - A.outX) * (1 - t));
        A.outY = unoClamp01(A.outY + (f.y - A.outY) * (1 - t));
        B.inX = unoClamp01(B.inX + (f.x - B.inX) * t);
        B.inY = unoClamp01(B.inY + (f.y - B.inY) * t);
        break;
    }
    case kHandles:
        toolLog.log("handles not implemented yet");
        break;
    default:
        break;
    }
}

// Slots 0 and n-1 are never removed. The selected inner points are squeezed out in order, the last
// point is copied down after the kept ones, ids are renumbered to slots and freed slots are reset.
// Example: five points with slots 1 and 3 selected keep old slots 0, 2 and 4 as 0, 1 and 2. With
// fewer than three points nothing is removable.
void GS_UnorderedSplineEditor::deleteSelected()
{
    const std::int32_t n = points.count;
    if (n < 3) return;
    std::int32_t kept = 1;
    for (std::int32_t i = 1; i < n - 1; ++i) {
        const UnoSplinePoint& p = points.points[static_cast<std::size_t>(i)];
        if (p.selected) continue;
        points.points[static_cast<std::size_t>(kept)] = p;
        points.points[static_cast<std::size_t>(kept)].id = static_cast<std::int16_t>(kept);
        ++kept;
    }
    points.points[static_cast<std::size_t>(kept)] = points.points[static_cast<std::size_t>(n - 1)];
    points.points[static_cast<std::size_t>(kept)].id = static_cast<std::int16_t>(kept);
    for (std::int32_t i = kept + 1; i < n; ++i) points.points[static_cast<std::size_t>(i)] = UnoSplinePoint{};
    points.count = kept + 1;
}

// --- clients ------------------------------------------------------------------------------------

float GS_UnorderedSplineEditor::getRangeMinimum() { return 0; }
float GS_UnorderedSplineEditor::getRangeMaximum() { return 1; }
// Zoom fractions span 0 .. 1, and the start value doubles as the smallest span mouseWheel allows.
float GS_UnorderedSplineEditor::getRangeStart() { return kMinimumSpan; }

// The 0.999 factor lets through a span equal to kMinimumSpan up to float rounding.
void GS_UnorderedSplineEditor::setRange(float low, float high)
{
    // A range that is no range would divide the mapping by nothing; it changes nothing.
    if (!std::isfinite(low) || !std::isfinite(high) || high - low < kMinimumSpan * 0.999f) return;
    zoomLow = low;
    zoomHigh = high;
    invalidate();
}

// Index order matches the constructor: Cut, L, S and Q as tool switches and HS as the handles
// toggle. The Vertical, Cubic and Handles tools, chosen from the menu, light no tool item.
void GS_UnorderedSplineEditor::updatePaletteStates()
{
    for (std::int32_t i = 0; i < 5; ++i) paletteItems[i].shown = paletteItems[i].enabled = true;
    paletteItems[0].on = tool == kCut;
    paletteItems[1].on = tool == kL;
    paletteItems[2].on = tool == kS;
    paletteItems[3].on = tool == kQuadric;
    paletteItems[4].on = handlesOn;
}

// States are refreshed on each request, so tool changes made through the context menu show up.
GS_PaletteItem* GS_UnorderedSplineEditor::getPalette()
{
    updatePaletteStates();
    return paletteItems;
}

// Switching a tool item off leaves the tool as it was; only HS acts on both on and off.
void GS_UnorderedSplineEditor::paletteCommand(std::int32_t code, bool on)
{
    switch (code) {
    case kLCode: if (on) tool = kL; break;
    case kQCode: if (on) tool = kQuadric; break;
    case kSCode: if (on) tool = kS; break;
    case kCutCode: if (on) tool = kCut; break;
    case kHandlesCode:
        handlesOn = on;
        invalidate();
        break;
    default: break;
    }
    // The palette is asked to update its items after every command, known or not.
    if (palette != nullptr) palette->updateItems();
}

// --- mouse --------------------------------------------------------------------------------------

std::int32_t GS_UnorderedSplineEditor::hitTest(const vec2& point)
{
    // Tests in priority order and returns at the first hit: handles of selected points when
    // handles are shown, then points, then segments. Each stage keeps the nearest candidate within
    // its limit and sets hitIndex, or segStart, segEnd and segT, as a side effect. A pointer
    // outside the curve rectangle padded by 5 px hits nothing.
    const GS_Rect c = getCurveRect();
    const GS_Rect r{c.x - 5, c.y - 5, c.width + 10, c.height + 10};
    const float e = computedExtent();
    const vec2 v = viewToCurve(point, e);
    const std::int32_t n = points.count;
    auto at = [&](std::int32_t k) -> const UnoSplinePoint& { return points.points[static_cast<std::size_t>(k)]; };
    if (!unoInside(point, r)) return kNothing;
    if (handlesOn && n >= 2) {
        float best = kUnoPointHitDistance;
        std::int32_t found = -1;
        bool outgoing = false;
        for (std::int32_t pass = 0; pass < 2; ++pass) {
            const bool out = pass == 1;
            // Incoming handles are tried on slots 1 .. n-1 and outgoing ones on 0 .. n-2, so slot
            // 0 offers no incoming and the last slot no outgoing handle. At equal distance the
            // incoming handle, found first, wins.
            for (std::int32_t i = out ? 0 : 1; i <= (out ? n - 2 : n - 1); ++i) {
                if (!at(i).selected) continue;
                const float d = (point - getHandlePosition(i, out, true)).length();
                if (d < best) {
                    best = d;
                    found = i;
                    outgoing = out;
                }
            }
        }
        if (found >= 0) {
            hitIndex = found;
            GS_STD::printf("found knot %d - %f %f = %f %f", at(found).id, at(found).x, at(found).y, v.x, v.y);
            return outgoing ? kOutgoing : kIncoming;
        }
        GS_STD::printf("no hit at %f %f", v.x, v.y);
    }
    GS_STD::printf("rectWithPoints.pointInside(inPoint)");
    {
        float best = kUnoPointHitDistance;
        std::int32_t found = -1;
        for (std::int32_t i = 0; i < n; ++i) {
            const float d = (point - curveToView({at(i).x, at(i).y}, e)).length();
            if (d < best) {
                best = d;
                found = i;
            }
        }
        if (found >= 0) {
            hitIndex = found;
            GS_STD::printf("found point %d - %f %f = %f %f", at(found).id, at(found).x, at(found).y, v.x, v.y);
            return kPoints;
        }
        GS_STD::printf("no hit at %f %f", v.x, v.y);
    }
    if (n < 2) return kNothing;
    // Segments join neighbours in x order, so the sorted copy is walked; its ids serve as slot
    // indices for getSegment.
    sortCopy();
    float best = kUnoSegmentHitDistance;
    for (std::int32_t k = 0; k + 1 < n; ++k) {
        const UnoSplinePoint& A = sorted.points[static_cast<std::size_t>(k)];
        const UnoSplinePoint& B = sorted.points[static_cast<std::size_t>(k + 1)];
        const GS_BezierSegment s = getSegment(A.id, B.id, true);
        const float x0 = std::min(s.p0.x, s.p3.x);
        const float y0 = std::min(s.p0.y, s.p3.y);
        const float w = std::fabs(s.p3.x - s.p0.x);
        const float h = std::fabs(s.p3.y - s.p0.y);
        // First test: within the chord box padded 5 px vertically, the curve point at the
        // pointer's x is solved and its distance measured.
        if (unoInside(point, x0, y0 - 5, w, h + 10)) {
            GS_STD::printf("SplineBounds.pointInside( inPoint ) %d", k);
            GS_STD::printf("Indices: %d %d", A.id, B.id);
            const float t = solveBezierT(s, point.x, -1);
            const float d = (point - bezierPoint(s, t)).length();
            if (d < best) {
                best = d;
                GS_STD::printf("dist < 5.f %d", k);
                segStart = A.id;
                segEnd = B.id;
                segT = t;
            }
        }
        // Second test also pads the box 3 px horizontally and samples the curve, which catches
        // steep or vertical segments where the point at the pointer's x says little about
        // distance. best is shared by both tests and all segments, so the nearest hit overall
        // wins.
        if (unoInside(point, x0 - 3, y0 - 5, w + 6, h + 10)) {
            GS_STD::printf("Vertical SplineBounds.pointInside( inPoint ) %d", k);
            GS_STD::printf("Indices: %d %d", A.id, B.id);
            for (std::int32_t j = 0; j < kUnoVerticalSamples; ++j) {
                const float t = static_cast<float>(j) / static_cast<float>(kUnoVerticalSamples - 1);
                const float d = (point - bezierPoint(s, t)).length();
                if (d < best) {
                    best = d;
                    GS_STD::printf("vertical dist < 5.f %d t = %f", k, t);
                    segStart = A.id;
                    segEnd = B.id;
                    segT = t;
                }
            }
        }
    }
    // segStart, segEnd and segT keep their old values when nothing lies within 5 px.
    return best < kUnoSegmentHitDistance ? kSegment : kNothing;
}

void GS_UnorderedSplineEditor::deselectAll()
{
    for (std::int32_t i = 0; i < points.count; ++i) points.points[static_cast<std::size_t>(i)].selected = false;
}

// Each entry's command argument is a tool or command constant that handleMenuCommand reads back.
// "delete selected" is offered only while some point is selected. Returns whether runMenu gave a
// nonzero result.
bool GS_UnorderedSplineEditor::buildContextMenu(vec2* where)
{
    if (viewMan == nullptr) return false;
    bool anySelected = false;
    for (std::int32_t i = 0; i < points.count; ++i) anySelected = anySelected || points.points[static_cast<std::size_t>(i)].selected;
    viewMan->beginMenu(this, where, 0);
    auto item = [&](std::int32_t n, const char* title) { viewMan->addMenuItem(0, ownCommand(n), title, nullptr, 0, nullptr); };
    auto separator = [&] { viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr); };
    item(kNewPoint, "new Point");
    separator();
    if (anySelected) {
        item(kDeleteSelected, "delete selected");
        separator();
    }
    item(kCut, "cut curve");
    item(kVertical, "edit Vertical");
    item(kL, "edit L");
    item(kS, "edit S");
    item(kQuadric, "edit Quadric");
    item(kCubic, "edit Cubic");
    item(kHandles, "edit Handles");
    return viewMan->runMenu(0, 0) != 0;
}

// The press is stored in view and curve units before the Control check, so a "new Point" chosen
// from the context menu is placed where the menu was opened.
bool GS_UnorderedSplineEditor::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    const vec2 point = *where;
    pressView = point;
    pointerView = point;
    pressCurve = viewToCurve(point, computedExtent());
    if ((modifiers & GS_Modifiers::kControl) != 0) return buildContextMenu(where);
    dragMode = hitTest(point);
    const bool shift = (modifiers & GS_Modifiers::kShift) != 0;
    const bool option = (modifiers & GS_Modifiers::kOption) != 0;
    switch (dragMode) {
    case kNothing:
        // Empty space inside the bounds, inset 2 px, starts a rubber band: Shift with Option
        // toggles, Shift adds, Option removes, and a plain press clears the selection first. The
        // snapshot lets each drag step recompute the selection from the press state, so a point
        // toggles once however many steps the box covers it.
        if (unoInside(point, bounds.x + 2, bounds.y + 2, bounds.width - 4, bounds.height - 4)) {
            if (shift && option) selectMode = kToggle;
            else if (shift) selectMode = kSelect;
            else if (option) selectMode = kDeselect;
            else {
                deselectAll();
                selectMode = kSelect;
            }
            snapshot = points;
            dragMode = kRubberBand;
            return true;
        }
        // A press outside that inner area clears the selection and declines the press.
        deselectAll();
        invalidate();
        return false;
    // A segment press applies the tool at once; Cut adds a point here, and the snapshot taken
    // below includes it.
    case kSegment:
        applyToolToSegment(segStart, segEnd);
        break;
    // Pressing an unselected point selects it, alone unless Shift is held. Shift on a selected
    // point deselects it, while a plain press on a selected point keeps the whole selection so
    // that it can be dragged together.
    case kPoints: {
        UnoSplinePoint& p = points.points[static_cast<std::size_t>(hitIndex)];
        if (!p.selected) {
            if (!shift) deselectAll();
            p.selected = true;
        } else if (shift) {
            p.selected = false;
        }
        break;
    }
    default:
        break;
    }
    // Taken after the press's own changes, so drags start from them.
    snapshot = points;
    invalidate();
    return true;
}

void GS_UnorderedSplineEditor::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    const vec2 point = *where;
    pointerView = point;
    switch (dragMode) {
    case kPoints: {
        // Each step restarts from the press snapshot and moves by the whole travel, so steps do
        // not pile up rounding and the end clamps use press-time values.
        points = snapshot;
        const vec2 d = viewToCurve(point, computedExtent()) - pressCurve;
        if (d.length() != 0) moveSelectedPoints(d);
        break;
    }
    case kIncoming:
    case kOutgoing:
        // Handle drags do not restore the snapshot: each step writes the handle directly from the
        // pointer position.
        setHandleFromPosition(hitIndex, dragMode == kOutgoing, true, point);
        break;
    case kSegment: {
        points = snapshot;
        // View travel scaled by 0.01, so 100 px of drag gives a delta of 1.
        const vec2 delta = (point - pressView) * 0.01f;
        if (delta.length() != 0) {
            dragLog.log("yay! %f %f", delta.x, delta.y);
            dragSegmentWithTool(segStart, segEnd, delta);
        }
        break;
    }
    case kRubberBand: {
        points = snapshot;
        // The band is clipped to the curve rectangle and turned into curve units; min and max are
        // needed because view y runs opposite to curve y.
        const GS_Rect box = unoClipTo(rubberBand(), getCurveRect());
        const float e = computedExtent();
        const vec2 a = viewToCurve({box.x, box.y}, e);
        const vec2 b = viewToCurve({box.x + box.width, box.y + box.height}, e);
        const float left = std::min(a.x, b.x);
        const float right = std::max(a.x, b.x);
        const float low = std::min(a.y, b.y);
        const float high = std::max(a.y, b.y);
        for (std::int32_t i = 0; i < points.count; ++i) {
            UnoSplinePoint& p = points.points[static_cast<std::size_t>(i)];
            if (p.x < left || p.x > right || p.y < low || p.y > high) continue;
            p.selected = selectMode == kDeselect ? false : selectMode == kToggle ? !p.selected : true;
        }
        break;
    }
    default:
        break;
    }
    invalidate();
}

void GS_UnorderedSplineEditor::mouseUp(vec2*, std::uint32_t)
{
    // Segment indices are reset after a segment drag, and every release returns dragMode to
    // kNothing.
    if (dragMode == kSegment) segStart = segEnd = 0;
    dragMode = kNothing;
    dragLog.end();
    toolLog.end();
    invalidate();
}

void GS_UnorderedSplineEditor::mouseDoubleClick(vec2*, std::uint32_t) {}
void GS_UnorderedSplineEditor::timer() {}

// Each call moves one step whatever the size of steps. Negative steps zoom out, doubling the span
// about its centre and clamping to 0 .. 1, so 0.25 .. 0.75 becomes 0 .. 1. Any other value zooms
// in by a quarter of the span, split according to the pointer's place across the bounds.
void GS_UnorderedSplineEditor::mouseWheel(std::int32_t steps, std::uint32_t)
{
    const float span = zoomHigh - zoomLow;
    if (steps < 0) {
        const float half = span / 2;
        zoomHigh = std::min(1.0f, zoomHigh + half);
        zoomLow = std::max(0.0f, zoomLow - half);
    } else {
        const vec2 m = viewMan != nullptr ? viewMan->getMousePosition() : vec2{};
        float f = bounds.width != 0 ? (m.x - bounds.x) / bounds.width : 0.5f;
        // Pointer positions in the outer tenths snap to an edge, and a NaN fraction becomes 0, so
        // zooming near an edge keeps that edge fixed.
        if (!(f >= 0.1f)) f = 0;
        else if (f > 0.9f) f = 1;
        // s eases f by squaring each half around 0.5, and g averages s and f. A share g of the
        // quarter span comes off the low side and 1 - g off the high side. Example: f 0.5 gives s
        // 0.5 and g 0.5, so 0 .. 1 becomes 0.125 .. 0.875; f 0.25 gives s 0.125 and g 0.1875; f 0
        // keeps zoomLow.
        const float s = f < 0.5f ? (2 * f) * (2 * f) / 2 : 1 - (2 * (1 - f)) * (2 * (1 - f)) / 2;
        const float g = (s + f) / 2;
        const float floor = getRangeStart();
        if (span * 0.75f >= floor) {
            zoomHigh -= (1 - g) * span / 4;
            zoomLow += g * span / 4;
        } else if (span > floor) {
            // The last step stops at the smallest span, shared out as a full step would.
            zoomLow += g * (span - floor);
            zoomHigh = zoomLow + floor;
        }
    }
    // The slider is told the new range.
    if (slider != nullptr) slider->setRange(zoomLow, zoomHigh, this);
    invalidate();
}

bool GS_UnorderedSplineEditor::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 or a missing item is taken as handled without action.
    if (index == 0 || item == nullptr) return true;
    const GS_MenuItemId code = item->id;
    if (menuValue != 0) {
        // The edit menu's offer entries are taken without doing anything.
        if (menuValue == kEditMenuValue && code.command() == kOfferCommand) return true;
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    }
    if (code.command() != kOwnCommand) return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    const std::int32_t n = code.argument();
    // Tool commands are the arguments from kCut to kHandles; choosing any tool but Handles also
    // turns handle display off.
    if (n >= kCut && n <= kHandles) {
        tool = n;
        handlesOn = n == kHandles;
        invalidate();
        return true;
    }
    if (n == kDeleteSelected) {
        deleteSelected();
        invalidate();
        return true;
    }
    if (n == kNewPoint) {
        UnoSplinePoint added;
        // The new point uses the press position, with x clamped to 0 .. extent, y to 0 .. 1 and
        // handles at the chord's middle. addPoint places it before the last slot unless its x lies
        // beyond the last.
        added.x = std::clamp(pressCurve.x, 0.0f, computedExtent());
        added.y = unoClamp01(pressCurve.y);
        added.inX = added.inY = added.outX = added.outY = 0.5f;
        if (!addPoint(points, added))
            fullTableLog.log("%s: the curve holds %d points, no more", getName(), UnoSplinePointTable::kCapacity);
        invalidate();
        return true;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// --- drawing ------------------------------------------------------------------------------------

void GS_UnorderedSplineEditor::sortCopy()
{
    // Only the first count entries are sorted. std::sort is not stable, so points sharing an x may
    // come out in either order.
    sorted = points;
    const auto first = sorted.points.begin();
    std::sort(first, first + std::clamp(sorted.count, 0, UnoSplinePointTable::kCapacity),
              [](const UnoSplinePoint& a, const UnoSplinePoint& b) { return a.x < b.x; });
}

GS_Rect GS_UnorderedSplineEditor::rubberBand() const
{
    // The band between press and pointer, normalised to a positive width and height whichever way
    // the drag runs.
    return {std::min(pressView.x, pointerView.x), std::min(pressView.y, pointerView.y),
            std::fabs(pointerView.x - pressView.x), std::fabs(pointerView.y - pressView.y)};
}

GS_Colour* GS_UnorderedSplineEditor::colourOr(std::int32_t slot, const char* name)
{
    // A colour set in this control's slot wins; otherwise the named colour comes from the view
    // manager, or null without one.
    if (colours[slot] != nullptr) return colours[slot];
    return viewMan != nullptr ? viewMan->findColour(name) : nullptr;
}

// Draws each segment between x-sorted neighbours as a polyline with one point per pixel column
// inside the curve rectangle, solving the cubic's parameter for each column's x.
void GS_UnorderedSplineEditor::drawCurve(GS_Context* context)
{
    if (context == nullptr) return;
    sortCopy();
    const float e = computedExtent();
    const GS_Rect r = getCurveRect();
    const std::int32_t n = sorted.count;
    if (n < 2) return;
    GS_Colour* line = colourOr(kLine, "green");
    GS_Colour* lineSelect = colourOr(kLineSelect, "orange");
    GS_Colour* hilite = colourOr(kLineHilite, "white");
    const float right = r.x + r.width;
    for (std::int32_t k = 0; k + 1 < n; ++k) {
        const UnoSplinePoint& A = sorted.points[static_cast<std::size_t>(k)];
        const UnoSplinePoint& B = sorted.points[static_cast<std::size_t>(k + 1)];
        const vec2 p0{A.x, A.y};
        const vec2 p3{B.x, B.y};
        const vec2 d = p3 - p0;
        // Built like getSegment but straight from the sorted records, since neighbours here are
        // the sorted ones.
        const GS_BezierSegment s{curveToView(p0, e), curveToView(p0 + vec2{A.outX * d.x, A.outY * d.y}, e),
                                 curveToView(p0 + vec2{B.inX * d.x, B.inY * d.y}, e), curveToView(p3, e)};
        // Segments wholly left or right of the rectangle, or with a non-finite end, are skipped.
        if (!unoFinite(s.p0) || !unoFinite(s.p3) || s.p3.x < r.x || s.p0.x > right) continue;
        // The width in whole columns, kept in float: a segment zoomed very wide must neither
        // overflow an integer nor be walked column by column outside the rectangle.
        const float w = std::floor(s.p3.x - s.p0.x);
        std::int32_t count = 0;
        // A segment at most one column wide, or of non-finite width, is drawn as its chord.
        if (!(w > 1)) {
            polyline[0] = s.p0;
            polyline[1] = s.p3;
            count = 2;
        } else {
            if (s.p0.x >= r.x) polyline[static_cast<std::size_t>(count++)] = s.p0;
            // Columns are counted from p0. Only those inside the rectangle are walked, and each
            // end is added only when inside. Example: p0.x 5 and p3.x 305 in a rectangle from 10
            // to 210 give w 300; columns 5 .. 205 cover x 10 .. 210, neither end is added, and 201
            // points result.
            const float firstColumn = std::max(1.0f, std::ceil(r.x - s.p0.x));
            const float lastColumn = std::min(w - 1, std::floor(right - s.p0.x));
            // count stops at capacity - 1 so that p3 still fits.
            for (float j = firstColumn; j <= lastColumn && count < kPolylineCapacity - 1; ++j) {
                const float x = s.p0.x + j;
                polyline[static_cast<std::size_t>(count++)] = bezierPoint(s, solveBezierT(s, x, -1));
            }
            if (right >= s.p3.x) polyline[static_cast<std::size_t>(count++)] = s.p3;
        }
        if (count < 2) continue;
        // The dragged segment gets the highlight colour during a segment drag, and a segment with
        // both ends selected gets the selection colour.
        GS_Colour* colour = A.id == segStart && B.id == segEnd && dragMode == kSegment ? hilite
                            : A.selected && B.selected                                  ? lineSelect
                                                                                        : line;
        context->setColour(colour);
        context->strokePath(polyline.data(), count, false, lineWidth);
    }
}

// Dots are drawn in x order for points whose view x lies within the curve rectangle. With handles
// shown, each selected point also gets lines to its handles towards its sorted neighbours, drawn
// before its dot so that the dot sits on top.
void GS_UnorderedSplineEditor::drawPoints(GS_Context* context)
{
    if (context == nullptr) return;
    sortCopy();
    const float e = computedExtent();
    const GS_Rect r = getCurveRect();
    const std::int32_t n = sorted.count;
    GS_Colour* dot = colourOr(kDot, "green");
    GS_Colour* dotSelect = colourOr(kDotSelect, "orange");
    GS_Colour* knots = colourOr(kKnots, "trans white");
    auto handle = [&](const vec2& s, std::int32_t from, std::int32_t to, std::int32_t id, bool outgoing) {
        const GS_BezierSegment seg = getSegment(from, to, true);
        // A segment flat in x or y gives its handle fractions no box to spread over, so its handle
        // is not drawn.
        if (seg.p0.x == seg.p3.x || seg.p0.y == seg.p3.y) return;
        const vec2 h = getHandlePosition(id, outgoing, true);
        vec2 stroke[4] = {s, h};
        context->setColour(knots);
        context->strokePath(stroke, 2, false, lineWidth / 2);
        context->strokeCircle(h, dotRadius, 1);
    };
    for (std::int32_t k = 0; k < n; ++k) {
        const UnoSplinePoint& p = sorted.points[static_cast<std::size_t>(k)];
        const vec2 s = curveToView({p.x, p.y}, e);
        if (!unoFinite(s) || s.x < r.x || s.x > r.x + r.width) continue;
        if (handlesOn && p.selected) {
            if (k > 0) handle(s, sorted.points[static_cast<std::size_t>(k - 1)].id, p.id, p.id, false);
            if (k < n - 1) handle(s, p.id, sorted.points[static_cast<std::size_t>(k + 1)].id, p.id, true);
        }
        context->setColour(p.selected ? dotSelect : dot);
        context->fillCircle(s, dotRadius);
    }
}

void GS_UnorderedSplineEditor::drawBody(GS_Context* context)
{
    if (context == nullptr) return;
    // Layers in order: the optional background graphic, the plain box, the curve, the points, then
    // the rubber band while one is dragged. The band is clipped to the control's bounds and drawn
    // in the slot colour or a fixed translucent colour.
    if (GS_Graphic* back = graphics[kSwitchBackground]) back->drawSimple(context, bounds, 1.0f);
    drawPlainBox(context, bounds, colours[kBackground], colours[kBorder]);
    drawCurve(context);
    drawPoints(context);
    if (dragMode == kRubberBand) {
        const GS_Rect band = unoClipTo(rubberBand(), bounds);
        if (GS_Colour* select = colours[kSelectRect]) context->setColour(select);
        else context->setColourRGBA(0, 0.7f, 0.3f, 0.2f);
        context->fillRect(band);
    }
}

void GS_UnorderedSplineEditor::draw(GS_Context* context) { drawBody(context); }
