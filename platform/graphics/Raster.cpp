/*
 * Draws into a caller-owned buffer of premultiplied RGBA rows. Paths are recorded in user space in
 * path_ and flattened through the current transform into device polygons. accumulatePolygon then
 * adds their edges into a grid of cells, whose running sum along a row is the winding at each
 * pixel. shade and windingRunsOf turn windings into coverage, which is painted through the
 * PixelKernels functions with the colour, alpha, blend mode and clip. Non-zero fills and strokes
 * are also kept as winding runs under a key of path, transform and clip bounds, so drawing them
 * again repaints from the runs.
 */
#include "platform/graphics/Raster.h"

#include "platform/graphics/PixelKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace gs::plat::graphics {
namespace {

constexpr double kTolerance = 0.2;  // device pixels between a curve and its chords
// Joins get a miter while the cosine of half the angle between the two offset normals exceeds 1 /
// kMiterLimit, which keeps the miter tip within ten half-widths of the vertex; sharper joins get a
// bevel triangle.
constexpr double kMiterLimit = 10;
// Device points that are not finite or lie this far out are dropped by usable and refused by
// whole, keeping the cell arithmetic and the int conversions in range.
constexpr double kHugeCoordinate = 1e7;

double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point mul(Point a, double k) { return {a.x * k, a.y * k}; }
double length(Point a) { return std::sqrt(a.x * a.x + a.y * a.y); }

double signedArea(const std::vector<Point>& poly)
{
    // Shoelace sum over the closed ring; the square (0,0), (1,0), (1,1), (0,1) gives 2 / 2 = 1,
    // and its reverse gives −1.
    double area = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) area += cross(poly[i], poly[(i + 1) % poly.size()]);
    return area / 2;
}

// Every stroke piece gets the same orientation, so that their non-zero union is the stroke.
std::vector<Point> oriented(std::vector<Point> poly)
{
    // After the flip every piece adds +1 inside itself, so overlapping pieces only raise the
    // winding and never cancel.
    if (signedArea(poly) < 0) std::reverse(poly.begin(), poly.end());
    return poly;
}

// Source-over of one source pixel into `count` pixels: runs shorter than four pixels (the
// edges of shapes and glyphs) pixel by pixel, where setting up a span costs more than it
// saves; the same bytes either way.
void sourceOverRun(std::uint8_t* d, int count, int r, int g, int b, int a)
{
    if (count >= 4) {
        sourceOverSpan(d, static_cast<std::size_t>(count), r, g, b, a);
        return;
    }
    for (int i = 0; i < count; ++i, d += 4) sourceOver(d, r, g, b, a);
}

// A source pixel in one word, red in the low byte.
std::uint32_t packPixel(int r, int g, int b, int a)
{
    // Callers pass each value in 0..255, one per byte.
    return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b) << 16 |
           static_cast<std::uint32_t>(a) << 24;
}

// sourceOverRun of a packed source pixel; a pixel of alpha 0 paints nothing.
void sourceOverPackedRun(std::uint8_t* d, int count, std::uint32_t pixel)
{
    // Besides saving work, this keeps such pixels exact: blending a zero source is not a no-op,
    // since (255 × 255 + 127) >> 8 is 254.
    if ((pixel >> 24) == 0) return;
    if (count < 4) {
        for (int i = 0; i < count; ++i, d += 4) sourceOverPacked(d, pixel);
        return;
    }
    sourceOverRun(d, count, static_cast<int>(pixel & 255), static_cast<int>(pixel >> 8 & 255), static_cast<int>(pixel >> 16 & 255),
                  static_cast<int>(pixel >> 24));
}

bool usable(Point p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < kHugeCoordinate && std::fabs(p.y) < kHugeCoordinate; }
// A device coordinate on a pixel edge.
bool whole(double v) { return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < kHugeCoordinate; }

}  // namespace

// A contribution to cell c lands at index c + 1 of its row: everything left of column 0 gathers at
// index 0, and anything from cell columns − 1 on is dropped. The sum of a row's indexes 0 to x + 1
// is then the winding at column x. For example, a downward edge at x = 2.25 across a whole row
// gives cell 2 0.75 and cell 3 0.25, so column 2 is 0.75 covered and column 3 fully.
void accumulatePolygon(const Point* poly, std::size_t count, double dx, double dy, float* cells, int columns, int rows)
{
    if (poly == nullptr || count < 2) return;
    auto addCell = [&](int cell, int row, double amount) {
        if (cell >= columns - 1) return;
        cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(std::max(cell, -1) + 1)] +=
            static_cast<float>(amount);
    };
    for (std::size_t i = 0; i < count; ++i) {
        Point a{poly[i].x + dx, poly[i].y + dy};
        Point b{poly[(i + 1) % count].x + dx, poly[(i + 1) % count].y + dy};
        double direction = 1;
        // The top end comes first; an edge running down the device rows adds +1 per row of height
        // and one running up adds −1.
        if (a.y > b.y) {
            std::swap(a, b);
            direction = -1;
        }
        // A horizontal edge spans no height and adds nothing; this also drops the zero-length edge
        // of a repeated closing point.
        if (a.y == b.y || !usable(a) || !usable(b)) continue;
        // Only rows 0 to rows − 1 take part. The part of an edge left of column 0 is not cut off;
        // it still counts through index 0, so windings inside stay right when a shape starts left
        // of the region.
        const double top = std::max(a.y, 0.0), bottom = std::min(b.y, static_cast<double>(rows));
        if (top >= bottom) continue;
        const double dxdy = (b.x - a.x) / (b.y - a.y);
        for (int row = static_cast<int>(std::floor(top)); row < bottom; ++row) {
            const double ya = std::max(top, static_cast<double>(row)), yb = std::min(bottom, static_cast<double>(row + 1));
            const double height = yb - ya;
            if (height <= 0) continue;
            const double xs = a.x + (ya - a.y) * dxdy, xe = a.x + (yb - a.y) * dxdy;
            const double lo = std::min(xs, xe), hi = std::max(xs, xe);
            const double span = hi - lo;
            // The row's piece is cut at column boundaries; each sub-piece splits its height
            // between its cell (the part right of the edge) and the next cell.
            auto piece = [&](double p0, double p1) {
                // A vertical piece (span 0) takes the row's whole height; otherwise the height is
                // shared in proportion to the piece's width.
                const double share = span > 0 ? (p1 - p0) / span * height : height;
                const double mid = (p0 + p1) / 2;
                // A piece wholly left of column 0 counts in full for every column, at index 0.
                if (mid < 0) return addCell(-1, row, direction * share);
                const int cell = static_cast<int>(std::floor(mid));
                // inCell is the part of the cell right of the piece's midpoint: with mid 2.25,
                // cell 2 takes 0.75 of the share and cell 3 takes 0.25.
                const double inCell = cell + 1 - mid;
                addCell(cell, row, direction * share * inCell);
                addCell(cell + 1, row, direction * share * (1 - inCell));
            };
            if (span <= 0) {
                piece(lo, hi);
                continue;
            }
            double p0 = lo;
            // The stretch left of column 0 is one piece, so the walk below starts on a column
            // boundary or inside column 0.
            if (p0 < 0) {
                const double p1 = std::min(hi, 0.0);
                piece(p0, p1);
                p0 = p1;
            }
            // The walk cuts the piece at each column boundary; past the last column nothing would
            // be stored, so it stops there.
            while (p0 < hi && p0 < columns) {
                const double p1 = std::min(hi, std::floor(p0) + 1);
                piece(p0, p1);
                p0 = p1;
            }
        }
    }
}

Affine Affine::after(const Affine& f) const
{
    // The product this × f, with a point mapped as (a x + c y + tx, b x + d y + ty): the result
    // applies f first, then this.
    return {a * f.a + c * f.b, b * f.a + d * f.b, a * f.c + c * f.d, b * f.c + d * f.d, a * f.tx + c * f.ty + tx,
            b * f.tx + d * f.ty + ty};
}

std::optional<Affine> Affine::inverted() const
{
    const double det = a * d - b * c;
    // A determinant that is not finite or is below 1e-12 in magnitude counts as singular.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
    return Affine{d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

std::unique_ptr<Context> Context::bitmap(std::uint8_t* pixels, int width, int height, int rowBytes)
{
    // Refuses a null buffer, sizes that are not positive or exceed 16384, and rows shorter than
    // width × 4 bytes.
    if (pixels == nullptr || width <= 0 || height <= 0 || width > 16384 || height > 16384 || rowBytes < width * 4)
        return nullptr;
    return std::unique_ptr<Context>(new Context(pixels, width, height, rowBytes));
}

Context::~Context() = default;

Context::Context(std::uint8_t* pixels, int width, int height, int rowBytes)
    : pixels_(pixels), width_(width), height_(height), rowBytes_(rowBytes)
{
    // User space has y up: memory row 0 is the top.
    state_.ctm = Affine{1, 0, 0, -1, 0, static_cast<double>(height)};
    // The clip bounds start as the whole bitmap.
    state_.clipX1 = width;
    state_.clipY1 = height;
}

// The whole state is copied, clip mask and pieces included, so restoreGState brings back the
// earlier clip; path_ is not part of it and is unaffected.
void Context::saveGState() { saved_.push_back(state_); }

void Context::restoreGState()
{
    // An unmatched restore is ignored.
    if (saved_.empty()) return;
    state_ = saved_.back();
    saved_.pop_back();
}

// Each transform call post-multiplies, so the new map acts on user coordinates before the existing
// transform: after scaleCTM(2, 2), translateCTM(5, 0) moves device points by 10.
void Context::translateCTM(double dx, double dy) { state_.ctm = state_.ctm.after(Affine{1, 0, 0, 1, dx, dy}); }
void Context::scaleCTM(double sx, double sy) { state_.ctm = state_.ctm.after(Affine{sx, 0, 0, sy, 0, 0}); }

void Context::rotateCTM(double radians)
{
    const double co = std::cos(radians), si = std::sin(radians);
    state_.ctm = state_.ctm.after(Affine{co, si, -si, co, 0, 0});
}

void Context::beginPath()
{
    path_.clear();
    hasCurrent_ = false;
}

void Context::moveTo(double x, double y)
{
    path_.moveTo({x, y});
    current_ = {x, y};
    hasCurrent_ = true;
}

void Context::addLines(const double* xy, std::size_t count)
{
    if (count == 0) return;
    path_.addPolyline(xy, count);
    // The current point is the last pair; with count 3, that is xy[4], xy[5].
    current_ = {xy[2 * count - 2], xy[2 * count - 1]};
    hasCurrent_ = true;
}

void Context::lineTo(double x, double y)
{
    // Without a current point a line starts a new sub-path there, and curveTo below starts one at
    // its first control point.
    if (!hasCurrent_) return moveTo(x, y);
    path_.lineTo({x, y});
    current_ = {x, y};
}

void Context::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    if (!hasCurrent_) moveTo(c1x, c1y);
    path_.cubicTo({c1x, c1y}, {c2x, c2y}, {x, y});
    current_ = {x, y};
}

void Context::addArc(double cx, double cy, double radius, double start, double end, bool clockwise)
{
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius) || !std::isfinite(start) || !std::isfinite(end))
        return;
    // The sweep is brought into the arc's direction. Counter-clockwise from 0 to −π/2 gives 3π/2,
    // and clockwise from 0 to π/2 gives −3π/2. Either way it is limited to one turn, and equal
    // angles give a sweep of 0.
    double sweep = end - start;
    const double turn = 2 * M_PI;
    if (clockwise) {
        while (sweep > 0) sweep -= turn;
        sweep = std::max(sweep, -turn);
    } else {
        while (sweep < 0) sweep += turn;
        sweep = std::min(sweep, turn);
    }
    const Affine& m = state_.ctm;
    // The square root of the transform's determinant is its mean scale, so the step suits the
    // device size.
    const double deviceRadius = std::fabs(radius) * std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    // The angle step at which a chord strays kTolerance from the circle. A device radius of 100
    // gives 2 acos(0.998) ≈ 0.1265, so about 50 chords to a full turn; radii at or below the
    // tolerance get quarter-turn steps.
    double step = deviceRadius > kTolerance ? 2 * std::acos(1 - kTolerance / deviceRadius) : M_PI / 2;
    const int n = std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / step)), 1, 4096);
    for (int i = 0; i <= n; ++i) {
        const double t = start + sweep * i / n;
        const double x = cx + radius * std::cos(t), y = cy + radius * std::sin(t);
        // With a current point, the arc's first point is joined to it by a line rather than
        // starting a new sub-path.
        if (i == 0 && !hasCurrent_) moveTo(x, y);
        else lineTo(x, y);
    }
}

void Context::addRect(const Rect& r)
{
    moveTo(r.x, r.y);
    lineTo(r.x + r.width, r.y);
    lineTo(r.x + r.width, r.y + r.height);
    lineTo(r.x, r.y + r.height);
    // closePath clears the current point, so a lineTo after the rectangle starts a new sub-path.
    closePath();
}

void Context::closePath()
{
    // Closing with no current point adds nothing, so two closes in a row leave one close verb.
    if (!hasCurrent_) return;
    path_.close();
    hasCurrent_ = false;
}

void Context::addOutline(const OutlinePath& outline)
{
    path_.append(outline, 1, 0, 0);
    // The outline's verbs go in as they are, and the current point is cleared, so a following
    // lineTo starts a new sub-path instead of continuing the outline.
    hasCurrent_ = false;
}

Rect Context::pathBounds() const
{
    const auto& pts = path_.points();
    // The bounds are of every stored point, control points included, so they may be larger than a
    // curve's ink; an empty path gives a default Rect.
    if (pts.empty()) return {};
    double x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const Point& p : pts) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

void Context::flattenInto(const OutlinePath& path, Polygons& out) const
{
    // Only the first out.count entries are valid after this; later entries keep their storage with
    // stale contents for the next call.
    out.count = 0;
    const Affine& m = state_.ctm;
    // The polygon being built is the next unused entry of the list, which keeps its storage.
    std::vector<Point>* current = nullptr;
    auto open = [&] {
        // The list grows only when every entry is in use.
        if (out.count == out.list.size()) out.list.emplace_back();
        current = &out.list[out.count];
        current->clear();
    };
    open();
    // Curves are evaluated in user space and each point is mapped afterwards; an affine map sends
    // a Bézier curve to the curve of its mapped controls, so the points match.
    Point last{};
    Point start{};
    // k follows the verbs through the point list, each verb taking as many points as the Verb
    // comment lists.
    std::size_t k = 0;
    auto finish = [&] {
        // A sub-path that kept fewer than two usable points is dropped and its entry reused.
        if (current->size() >= 2) {
            ++out.count;
            open();
        } else {
            current->clear();
        }
    };
    auto emit = [&](Point user) {
        const Point d = m.apply(user);
        // Unusable device points are dropped one by one, and the neighbouring points are joined
        // directly.
        if (usable(d)) current->push_back(d);
    };
    const auto& pts = path.points();
    for (OutlinePath::Verb verb : path.verbs()) {
        switch (verb) {
        case OutlinePath::Verb::move:
            finish();
            last = start = pts[k++];
            emit(last);
            break;
        case OutlinePath::Verb::line:
            last = pts[k++];
            emit(last);
            break;
        case OutlinePath::Verb::quad: {
            const Point c = pts[k++], e = pts[k++];
            // The chord error of a quadratic cut into n equal steps is |p0 − 2p1 + p2| / (4n²), so
            // n = √(|dd| / (4 × tolerance)): |dd| = 80 gives 10 chords. The count is clamped to
            // 1..256.
            const Point dd = sub(add(m.apply(last), m.apply(e)), mul(m.apply(c), 2));
            const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(length(dd) / (4 * kTolerance)))), 1, 256);
            for (int i = 1; i <= n; ++i) {
                const double t = static_cast<double>(i) / n, u = 1 - t;
                emit(add(add(mul(last, u * u), mul(c, 2 * u * t)), mul(e, t * t)));
            }
            last = e;
            break;
        }
        case OutlinePath::Verb::cubic: {
            const Point c1 = pts[k++], c2 = pts[k++], e = pts[k++];
            const Point d0 = m.apply(last), d1 = m.apply(c1), d2 = m.apply(c2), d3 = m.apply(e);
            // For a cubic the error is at most 3 × dd / (4n²) with dd the larger second
            // difference, so dd = 80 gives √300, rounded up to 18 chords. The curve's start was
            // emitted by the verb before, so i starts at 1.
            const double dd = std::max(length(add(sub(d0, mul(d1, 2)), d2)), length(add(sub(d1, mul(d2, 2)), d3)));
            const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(3 * dd / (4 * kTolerance)))), 1, 256);
            for (int i = 1; i <= n; ++i) {
                const double t = static_cast<double>(i) / n, u = 1 - t;
                emit(add(add(mul(last, u * u * u), mul(c1, 3 * u * u * t)), add(mul(c2, 3 * u * t * t), mul(e, t * t * t))));
            }
            last = e;
            break;
        }
        case OutlinePath::Verb::close:
            // A closed polygon ends with a repeat of its first point: strokeOutline detects closed
            // lines by it, and wholePixelBoxes expects four corners plus that repeat.
            if (!current->empty() && !(current->back() == current->front())) current->push_back(current->front());
            finish();
            // A verb after the close continues from the sub-path's start.
            last = start;
            break;
        }
    }
    // The sub-path still open at the end is kept, or dropped if it is too short.
    finish();
}

std::vector<std::vector<Point>> Context::flatten(const OutlinePath& path, bool) const
{
    Polygons polygons;
    flattenInto(path, polygons);
    // Cutting the list to count drops the stale entries past it; the bool argument is not used.
    polygons.list.resize(polygons.count);
    return std::move(polygons.list);
}

OutlinePath Context::strokeOutline(const OutlinePath& path) const
{
    // Built in device space: the width follows the transform's mean scale.
    const Affine& m = state_.ctm;
    // Half the line width in device pixels: width 2 under a scale of 3 has determinant 9 and gives
    // 3.
    const double half = state_.lineWidth * std::sqrt(std::fabs(m.a * m.d - m.b * m.c)) / 2;
    OutlinePath out;
    // A zero or non-finite half-width gives an empty outline; !(half > 0) also catches NaN.
    if (!(half > 0) || !std::isfinite(half)) return out;
    auto addPolygon = [&out](const std::vector<Point>& poly) {
        out.moveTo(poly[0]);
        for (std::size_t i = 1; i < poly.size(); ++i) out.lineTo(poly[i]);
        out.close();
    };
    // flatten uses the current transform, so each line and every piece built from it are in device
    // space.
    for (std::vector<Point> line : flatten(path, false)) {
        // Consecutive repeats are removed so that no segment has zero length and normal() never
        // divides by zero.
        line.erase(std::unique(line.begin(), line.end()), line.end());
        if (line.size() < 2) continue;
        const bool closed = line.size() > 2 && line.front() == line.back();
        const std::size_t segments = line.size() - 1;
        auto normal = [&](std::size_t i) {
            const Point d = sub(line[i + 1], line[i]);
            return mul(Point{-d.y, d.x}, half / length(d));
        };
        // Each segment becomes a rectangle 2 × half wide centred on it, with square-cut ends and
        // no caps.
        for (std::size_t i = 0; i < segments; ++i) {
            const Point n = normal(i);
            addPolygon(oriented({add(line[i], n), add(line[i + 1], n), sub(line[i + 1], n), sub(line[i], n)}));
        }
        // A closed line also joins its last segment back to its first, because out2 wraps to 0; an
        // open line has one join fewer.
        const std::size_t joins = closed ? segments : segments - 1;
        for (std::size_t j = 0; j < joins; ++j) {
            const std::size_t in = j, out2 = (j + 1) % segments;
            const Point V = line[j + 1];
            const Point dA = sub(line[in + 1], line[in]), dB = sub(line[out2 + 1], line[out2]);
            const double turn = cross(dA, dB);
            if (std::fabs(turn) < 1e-12 * length(dA) * length(dB)) continue;  // straight on, or back
            // normal() points left of a segment; when the path turns left (turn > 0), the gap
            // between the two rectangles is on the right, so s flips the normals to that side.
            const double s = turn > 0 ? -1 : 1;
            const Point nA = mul(normal(in), s), nB = mul(normal(out2), s);
            const Point uSum = mul(add(nA, nB), 1 / half);
            // |uSum| is 2 cos(θ/2), with θ the angle between the normals. The miter tip lies half
            // / cos(θ/2) from V: for a right angle, cos 45° ≈ 0.707 and the tip is 1.414
            // half-widths out.
            const double cosHalf = length(uSum) / 2;
            if (cosHalf > 1.0 / kMiterLimit) {
                const Point miter = add(V, mul(uSum, half / (2 * cosHalf * cosHalf)));
                addPolygon(oriented({V, add(V, nA), miter, add(V, nB)}));
            } else {
                // Past the miter limit the outer corner is cut off by a bevel triangle.
                addPolygon(oriented({V, add(V, nA), add(V, nB)}));
            }
        }
    }
    return out;
}

Context::Region Context::regionOf(const Polygons& polygons) const
{
    // Bounds of the valid polygons only; with no points at all, min stays above max and a default
    // Region is returned.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (std::size_t i = 0; i < polygons.count; ++i)
        for (const Point& p : polygons.list[i]) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
    if (minX > maxX) return {};
    Region r;
    // Snapped outward to whole pixels and cut to the clip bounds: x from 2.3 to 5.0 gives columns
    // 2 to 4. Pixels right of the last edge have winding 0, so x1 can stop at the ceiling.
    r.x0 = std::max(state_.clipX0, static_cast<int>(std::floor(minX)));
    r.x1 = std::min(state_.clipX1, static_cast<int>(std::ceil(maxX)));
    r.y0 = std::max(state_.clipY0, static_cast<int>(std::floor(minY)));
    r.y1 = std::min(state_.clipY1, static_cast<int>(std::ceil(maxY)));
    return r;
}

void Context::accumulate(const Polygons& polygons, const Region& region)
{
    const int columns = region.columns();
    // Every call clears the whole grid; cells_ is reused from call to call so that its storage
    // stays.
    cells_.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(region.y1 - region.y0), 0.0f);
    for (std::size_t i = 0; i < polygons.count; ++i) {
        const std::vector<Point>& poly = polygons.list[i];
        // Shifted so the region's corner is cell (0, 0); edges left of the region still reach
        // index 0, so the winding at x0 is right.
        accumulatePolygon(poly.data(), poly.size(), -region.x0, -region.y0, cells_.data(), columns, region.y1 - region.y0);
    }
}

template <typename Visit, typename VisitFull>
void Context::shade(const float* cells, const Region& region, FillRule rule, Visit&& visit, VisitFull&& visitFull)
{
    const int x0 = region.x0, y0 = region.y0, x1 = region.x1, y1 = region.y1;
    const int columns = region.columns();
    const ClipMask* mask = state_.mask.get();
    for (int row = 0; row < y1 - y0; ++row) {
        const float* c = cells + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
        // Index 0 holds the winding brought in from left of the region, and each column's cell
        // then adds its change.
        double winding = c[0];
        for (int x = 0; x < x1 - x0; ++x) {
            winding += c[x + 1];
            // Outside the shape nothing is covered, whatever the rule, mask or antialiasing.
            if (winding == 0) continue;
            // Inside the shape the cells carry nothing: the stretch up to the next edge is
            // fully covered and handed over at once.
            const bool full = rule == FillRule::nonZero ? std::fabs(winding) >= 1 : std::fmod(std::fabs(winding), 2.0) == 1;
            // The cells of the next columns are exactly zero, so the winding and full coverage
            // hold up to the next edge. A run from x = 3 with c[5] and c[6] zero and c[7] not
            // gives visitFull(3, 6), and the loop resumes at x = 6. Under a mask every pixel is
            // taken on its own, because the mask varies.
            if (full && mask == nullptr) {
                int end = x + 1;
                while (end < x1 - x0 && c[end + 1] == 0) ++end;
                visitFull(x + x0, end + x0, row + y0);
                x = end - 1;
                continue;
            }
            double coverage;
            if (rule == FillRule::nonZero) {
                coverage = std::min(1.0, std::fabs(winding));
            } else {
                // Even-odd coverage folds the winding into a triangle wave: 0.3 gives 0.3, 1.5
                // gives 0.5, and 2 gives 0.
                const double u = std::fmod(std::fabs(winding), 2.0);
                coverage = u > 1 ? 2 - u : u;
            }
            // Without antialiasing a pixel is drawn in full from half coverage on, and otherwise
            // not at all.
            if (!state_.antialias) coverage = coverage >= 0.5 ? 1 : 0;
            if (mask != nullptr) coverage *= mask->at(x + x0, row + y0) / 255.0;
            visit(x + x0, row + y0, coverage);
        }
    }
}

template <typename Visit, typename VisitFull>
void Context::rasterise(const Polygons& polygons, FillRule rule, Visit&& visit, VisitFull&& visitFull)
{
    const Region region = regionOf(polygons);
    if (region.empty()) return;
    accumulate(polygons, region);
    // The same accumulation and shading as paint, with the caller choosing what to do with each
    // pixel and full stretch.
    shade(cells_.data(), region, rule, visit, visitFull);
}

void Context::paint(const Polygons& polygons, FillRule rule, const double colour[4])
{
    const Region region = regionOf(polygons);
    if (region.empty()) return;
    accumulate(polygons, region);
    paintCells(cells_.data(), region, rule, colour);
}

void Context::keepCoverageIn(std::shared_ptr<CoverageStore> store)
{
    coverage_ = std::move(store);
    // A context that keeps coverage draws a frame's worth of paths, each hashed as a key: room
    // for a large path at once, rather than growing step by step in every frame's context.
    if (coverage_ != nullptr) {
        // The key is sized for kReservedPathPoints points, with a byte each for their verbs, and
        // extra room for the rest of the key.
        path_.reserve(kReservedPathPoints);
        key_.reserve(kReservedPathPoints * (sizeof(Point) + 1) + 256);
    }
}

CoverageStore& Context::coverage()
{
    // A store is made on first use, so a context never handed one still keeps its own coverage.
    if (coverage_ == nullptr) coverage_ = std::make_shared<CoverageStore>();
    return *coverage_;
}

void Context::addPlacement(CoverageKey& key) const
{
    const Affine& m = state_.ctm;
    // The transform's six values and the four clip bounds; the mask, pieces, colour, alpha, blend
    // mode and antialiasing are not part of the key, since they are applied when kept runs are
    // painted.
    for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) key.add(v);
    for (int v : {state_.clipX0, state_.clipY0, state_.clipX1, state_.clipY1}) key.add(v);
}

void Context::paintAndKeep(const Polygons& polygons, std::shared_ptr<const void> held, const double colour[4])
{
    // Kept even when it paints nothing (a shape outside the clip, as the frames around a
    // small dirty region are), so that the next frame does not flatten it again.
    keptRows_.clear();
    // keptRows_ and keptRuns_ are reused for each path; rows hold device y and runs hold device x,
    // so the kept runs can be painted with no region.
    keptRuns_.clear();
    const Region region = regionOf(polygons);
    if (!region.empty()) {
        accumulate(polygons, region);
        windingRunsOf(cells_.data(), region, keptRows_, keptRuns_);
    }
    paintWindingRuns(keptRows_, keptRuns_, colour);
    coverage().keep(key_, std::move(held), keptRows_, keptRuns_);
}

void Context::paintPath(const OutlinePath& path, FillRule rule, const double colour[4])
{
    // Even-odd fills are not kept and are flattened on every call.
    if (rule == FillRule::evenOdd) {
        flattenInto(path, polygons_);
        paint(polygons_, rule, colour);
        return;
    }
    // The windings of a path depend on its verbs and points, the transform and the clip
    // bounds, nothing else: a path filled again under the same conditions paints from the
    // kept windings.
    key_.clear();
    key_.add(kPathFillKey);
    key_.addAll(path.verbs());
    key_.addAll(path.points());
    addPlacement(key_);
    // A hit repaints the kept winding runs with the present colour, alpha, mode, mask and
    // antialiasing.
    if (CoverageStore::Entry* kept = coverage().find(key_)) {
        paintKept(*kept, colour);
        return;
    }
    flattenInto(path, polygons_);
    paintAndKeep(polygons_, nullptr, colour);
}

Context::SourcePixel Context::sourceOf(const double colour[4]) const
{
    SourcePixel s;
    // The weight a runs from 0 to 255, the product of the colour's alpha and the global alpha. The
    // colour (1, 0.5, 0, 0.8) at alpha 1 gives a = 204, with full set to (204, 102, 0, 204).
    s.a = std::clamp(colour[3], 0.0, 1.0) * std::clamp(state_.alpha, 0.0, 1.0) * 255;
    s.r = static_cast<float>(std::clamp(colour[0], 0.0, 1.0));
    s.g = static_cast<float>(std::clamp(colour[1], 0.0, 1.0));
    s.b = static_cast<float>(std::clamp(colour[2], 0.0, 1.0));
    s.fullF = static_cast<float>(s.a);
    // full is the premultiplied source at full coverage, truncated as composeOver truncates, so
    // full stretches and single pixels match.
    s.full[0] = static_cast<std::uint8_t>(static_cast<int>(s.r * s.fullF));
    s.full[1] = static_cast<std::uint8_t>(static_cast<int>(s.g * s.fullF));
    s.full[2] = static_cast<std::uint8_t>(static_cast<int>(s.b * s.fullF));
    s.full[3] = static_cast<std::uint8_t>(static_cast<int>(s.fullF));
    s.mode = state_.blendMode;
    return s;
}

void Context::paintFull(const SourcePixel& s, int from, int to, int y)
{
    // Below 1, the truncated alpha would be 0 and nothing is painted.
    if (s.fullF < 1) return;
    std::uint8_t* d = pixels_ + static_cast<std::size_t>(y) * rowBytes_ + static_cast<std::size_t>(from) * 4;
    std::uint8_t* const stop = d + static_cast<std::size_t>(to - from) * 4;
    if (s.mode <= 1) {
        sourceOverRun(d, to - from, s.full[0], s.full[1], s.full[2], s.full[3]);
    } else {
        for (; d < stop; d += 4) blendPixel(d, s.full, s.mode);
    }
}

void Context::paintWeighted(const SourcePixel& s, float F, int from, int to, int y)
{
    std::uint8_t* d = pixels_ + static_cast<std::size_t>(y) * rowBytes_ + static_cast<std::size_t>(from) * 4;
    if (s.mode > 1) {
        for (int x = from; x < to; ++x, d += 4) composeWithMode(d, s.r, s.g, s.b, F, s.mode);
        return;
    }
    // composeOver's source pixel, the same for every pixel of the stretch.
    sourceOverRun(d, to - from, static_cast<int>(s.r * F), static_cast<int>(s.g * F), static_cast<int>(s.b * F), static_cast<int>(F));
}

void Context::paintCells(const float* cells, const Region& region, FillRule rule, const double colour[4])
{
    const SourcePixel source = sourceOf(colour);
    shade(
        cells, region, rule,
        [&](int x, int y, double coverage) {
            const float F = static_cast<float>(coverage * source.a);
            // Below 1, the source alpha truncates to 0 and the pixel is left as it is.
            if (F < 1) return;
            composeWithMode(pixels_ + static_cast<std::size_t>(y) * rowBytes_ + static_cast<std::size_t>(x) * 4, source.r, source.g,
                            source.b, F, source.mode);
        },
        [&](int from, int to, int y) { paintFull(source, from, to, y); });
}

void Context::windingRunsOf(const float* cells, const Region& region, std::vector<WindingRow>& rows, std::vector<WindingRun>& runs)
{
    const int columns = region.columns();
    for (int row = 0; row < region.y1 - region.y0; ++row) {
        const float* c = cells + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
        const auto firstRun = static_cast<std::uint32_t>(runs.size());
        // The same sums in the same order as shade, so the same windings.
        double winding = c[0];
        for (int x = 0; x < region.x1 - region.x0; ++x) {
            winding += c[x + 1];
            if (winding == 0) continue;
            const int at = x + region.x0;
            // Neighbouring columns of exactly equal winding form one run. Windings 0.25, 1, 1, 1,
            // 0.75 from x give [x, x+1), [x+1, x+4) and [x+4, x+5).
            if (runs.size() > firstRun && runs.back().to == at && runs.back().value == winding) ++runs.back().to;
            else runs.push_back({at, at + 1, winding});
        }
        // A row is recorded only when it has runs; firstRun indexes into the one runs list shared
        // by all rows.
        if (runs.size() > firstRun) rows.push_back({row + region.y0, firstRun, static_cast<std::uint32_t>(runs.size() - firstRun)});
    }
}

std::uint32_t Context::overPixelOf(const SourcePixel& s, double winding, bool antialias)
{
    const double magnitude = std::fabs(winding);
    // From magnitude 1 on, the source is the full pixel that shade's full stretches paint under
    // the non-zero rule.
    if (magnitude >= 1) return packPixel(s.full[0], s.full[1], s.full[2], s.full[3]);
    const double coverage = antialias ? magnitude : (magnitude >= 0.5 ? 1 : 0);
    const float F = static_cast<float>(coverage * s.a);
    // A packed 0 has alpha 0, and sourceOverPackedRun then leaves the run untouched.
    if (F < 1) return 0;
    return packPixel(static_cast<int>(s.r * F), static_cast<int>(s.g * F), static_cast<int>(s.b * F), static_cast<int>(F));
}

void Context::paintKept(CoverageStore::Entry& kept, const double colour[4])
{
    const SourcePixel source = sourceOf(colour);
    // A mask or a blend mode other than source-over needs the per-pixel path, and then nothing is
    // cached.
    if (state_.mask != nullptr || source.mode > 1) {
        paintWindingRuns(kept.rows, kept.runs, colour);
        return;
    }
    if (source.fullF < 1) return;
    // The source pixels of paintWindingRunsOver, worked out once per colour and kept.
    const std::array<double, 5> paint{source.r, source.g, source.b, source.a, state_.antialias ? 1.0 : 0.0};
    // The packed source of each run is worked out again only when the run count or the colour,
    // weight or antialiasing differs from the last paint of this entry.
    if (kept.sources.size() != kept.runs.size() || kept.paintedWith != paint) {
        kept.sources.resize(kept.runs.size());
        for (std::size_t i = 0; i < kept.runs.size(); ++i) kept.sources[i] = overPixelOf(source, kept.runs[i].value, state_.antialias);
        kept.paintedWith = paint;
    }
    for (const WindingRow& row : kept.rows) {
        std::uint8_t* const line = pixels_ + static_cast<std::size_t>(row.y) * rowBytes_;
        for (std::uint32_t i = row.firstRun; i < row.firstRun + row.runCount; ++i) {
            const WindingRun& run = kept.runs[i];
            sourceOverPackedRun(line + static_cast<std::size_t>(run.from) * 4, run.to - run.from, kept.sources[i]);
        }
    }
}

void Context::paintWindingRunsOver(const std::vector<WindingRow>& rows, const std::vector<WindingRun>& runs, const SourcePixel& source)
{
    // The source weighs at most fullF, so below 1 nothing is painted.
    if (source.fullF < 1) return;
    for (const WindingRow& row : rows) {
        std::uint8_t* const line = pixels_ + static_cast<std::size_t>(row.y) * rowBytes_;
        for (std::uint32_t i = row.firstRun; i < row.firstRun + row.runCount; ++i) {
            const WindingRun& run = runs[i];
            sourceOverPackedRun(line + static_cast<std::size_t>(run.from) * 4, run.to - run.from,
                                overPixelOf(source, run.value, state_.antialias));
        }
    }
}

void Context::paintWindingRuns(const std::vector<WindingRow>& rows, const std::vector<WindingRun>& runs, const double colour[4])
{
    // As shade and paintCells take them for the non-zero rule: whole coverage without mask
    // as a full stretch, everything else through its coverage, which without mask is the
    // same for the whole run.
    const SourcePixel source = sourceOf(colour);
    const ClipMask* mask = state_.mask.get();
    if (mask == nullptr && source.mode <= 1) {
        paintWindingRunsOver(rows, runs, source);
        return;
    }
    for (const WindingRow& row : rows) {
        const int y = row.y;
        for (std::uint32_t i = row.firstRun; i < row.firstRun + row.runCount; ++i) {
            const WindingRun& run = runs[i];
            // Under a mask even fully wound runs go through the mask, as in shade.
            if (std::fabs(run.value) >= 1 && mask == nullptr) {
                paintFull(source, run.from, run.to, y);
                continue;
            }
            double runCoverage = std::min(1.0, std::fabs(run.value));
            if (!state_.antialias) runCoverage = runCoverage >= 0.5 ? 1 : 0;
            if (mask == nullptr) {
                const float F = static_cast<float>(runCoverage * source.a);
                if (F >= 1) paintWeighted(source, F, run.from, run.to, y);
                continue;
            }
            // The mask is mostly stretches of one value (255 inside the clip, 0 outside, as for
            // a clip of several rectangles): each stretch is painted with its one weight.
            for (int x = run.from; x < run.to;) {
                // A mask row of 0, 0, 255, 255, 255 over a run of 0.5 coverage gives a stretch at
                // weight 0 (skipped) and one at half of source.a.
                const std::uint8_t value = mask->at(x, y);
                int end = x + 1;
                while (end < run.to && mask->at(end, y) == value) ++end;
                const double coverage = runCoverage * (value / 255.0);
                const float F = static_cast<float>(coverage * source.a);
                if (F >= 1) paintWeighted(source, F, x, end, y);
                x = end;
            }
        }
    }
}

void Context::fillPath(FillRule rule)
{
    // The path is cleared afterwards even when nothing was painted; strokePath does the same.
    throughEachPiece([&] { paintPath(path_, rule, state_.fill); });
    beginPath();
}

void Context::strokePath()
{
    throughEachPiece([&] { strokeWithinBounds(); });
    beginPath();
}

void Context::strokeWithinBounds()
{
    // The outline follows from the path, the line width and the transform: a stroke drawn
    // again under the same conditions paints from its kept windings without building it.
    key_.clear();
    key_.add(kStrokeKey);
    key_.addAll(path_.verbs());
    key_.addAll(path_.points());
    // The line width is added to the key because the outline depends on it as well as on the path
    // and placement.
    key_.add(state_.lineWidth);
    addPlacement(key_);
    if (CoverageStore::Entry* kept = coverage().find(key_)) {
        paintKept(*kept, state_.stroke);
        return;
    }
    const OutlinePath outline = strokeOutline(path_);
    // The outline is in device space already: rasterise it as it stands.
    const Affine ctm = state_.ctm;
    // The key has already been built under the real transform, and the entry is found under it
    // next time; only the flattening sees the identity.
    state_.ctm = Affine{};
    flattenInto(outline, polygons_);
    paintAndKeep(polygons_, nullptr, state_.stroke);
    state_.ctm = ctm;
}

void Context::replacePathWithStroke()
{
    const OutlinePath outline = strokeOutline(path_);
    // Back into user space through the inverse transform.
    const Affine& m = state_.ctm;
    const double det = m.a * m.d - m.b * m.c;
    // The path is cleared before the check, so under a singular transform the result is an empty
    // path.
    beginPath();
    if (det == 0 || !std::isfinite(det)) return;
    const Affine inverse{m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.ty - m.d * m.tx) / det, (m.b * m.tx - m.a * m.ty) / det};
    OutlinePath user;
    std::size_t k = 0;
    // strokeOutline gives only moves, lines and closes, so those are the only verbs mapped back.
    for (OutlinePath::Verb verb : outline.verbs()) {
        if (verb == OutlinePath::Verb::move) user.moveTo(inverse.apply(outline.points()[k++]));
        else if (verb == OutlinePath::Verb::line) user.lineTo(inverse.apply(outline.points()[k++]));
        else if (verb == OutlinePath::Verb::close) user.close();
    }
    path_ = user;
}

void Context::fillRect(const Rect& r)
{
    if (state_.pieces != nullptr) {
        throughEachPiece([&] { fillRect(r); });
        return;
    }
    if (fillWholePixelRect(r)) return;
    // The rectangle is built in path_, where paintPath reads it; the path under construction and
    // its current-point flag are put back afterwards.
    const OutlinePath saved = path_;
    const bool savedCurrent = hasCurrent_;
    beginPath();
    addRect(r);
    paintPath(path_, FillRule::nonZero, state_.fill);
    path_ = saved;
    hasCurrent_ = savedCurrent;
}

bool Context::fillWholePixelRect(const Rect& r)
{
    // A rectangle whose device corners are whole pixels covers each pixel inside it exactly
    // once (its edges add exactly ±1 to the cells and nothing else), so without a clip mask
    // every pixel of it inside the clip bounds is fully covered: the rows are painted as the
    // rasteriser's full stretches would be, without accumulating cells.
    const Affine& m = state_.ctm;
    // A mask or any rotation or shear sends the rectangle through the general path.
    if (state_.mask != nullptr || m.b != 0 || m.c != 0) return false;
    const Point p0 = m.apply({r.x, r.y}), p1 = m.apply({r.x + r.width, r.y + r.height});
    if (!whole(p0.x) || !whole(p0.y) || !whole(p1.x) || !whole(p1.y)) return false;
    // Answers true, meaning done: a zero-width or zero-height rectangle paints nothing.
    if (p0.x == p1.x || p0.y == p1.y) return true;  // no area: nothing is covered
    Region region;
    // min and max because the y-up transform reverses the order. In a bitmap 100 high, a rectangle
    // at y 10 of height 20 maps to device y 90 and 70, so rows 70 to 89.
    region.x0 = std::max(state_.clipX0, static_cast<int>(std::min(p0.x, p1.x)));
    region.x1 = std::min(state_.clipX1, static_cast<int>(std::max(p0.x, p1.x)));
    region.y0 = std::max(state_.clipY0, static_cast<int>(std::min(p0.y, p1.y)));
    region.y1 = std::min(state_.clipY1, static_cast<int>(std::max(p0.y, p1.y)));
    if (region.empty()) return true;
    const SourcePixel source = sourceOf(state_.fill);
    const auto columns = static_cast<std::size_t>(region.x1 - region.x0);
    const auto rows = static_cast<std::size_t>(region.y1 - region.y0);
    const std::size_t bytes = columns * rows * 4;
    const bool beyondCaches = static_cast<std::size_t>(rowBytes_) * static_cast<std::size_t>(height_) >= kUncachedFillBytes;
    // Uncached stores are used only for an opaque source-over fill of at least kUncachedFillLeast
    // bytes in a bitmap of at least kUncachedFillBytes.
    if (source.mode <= 1 && source.full[3] == 255 && beyondCaches && bytes >= kUncachedFillLeast) {
        fillOpaqueRowsUncached(pixels_ + static_cast<std::size_t>(region.y0) * rowBytes_ + static_cast<std::size_t>(region.x0) * 4,
                               static_cast<std::size_t>(rowBytes_), rows, columns, source.full[0], source.full[1], source.full[2]);
        return true;
    }
    for (int y = region.y0; y < region.y1; ++y) paintFull(source, region.x0, region.x1, y);
    return true;
}

void Context::clipToPath(FillRule rule)
{
    flattenInto(path_, polygons_);
    if (state_.mask == nullptr) {
        // Rectangles on whole pixels that do not overlap cover their pixels fully by either
        // rule and nothing else: they clip as pieces, without a mask.
        if (std::optional<std::vector<ClipBox>> boxes = wholePixelBoxes(polygons_)) {
            clipToBoxes(std::move(*boxes));
            beginPath();
            return;
        }
    }
    // A clip of pieces is turned into a mask first, so the new path is combined with it pixel by
    // pixel.
    if (state_.pieces != nullptr) piecesToMask();
    // The mask covers only what the path can reach inside the present clip: a fill clipped
    // by a small shape must not clear a mask the size of the whole bitmap.
    const Region reach = regionOf(polygons_);
    auto next = std::make_shared<ClipMask>();
    if (!reach.empty()) {
        next->x0 = reach.x0, next->y0 = reach.y0, next->stride = reach.x1 - reach.x0;
        next->data.assign(static_cast<std::size_t>(next->stride) * static_cast<std::size_t>(reach.y1 - reach.y0), 0);
    }
    // The new clip bounds start inverted and grow over each pixel given a non-zero value; if none
    // is, the max calls below leave empty bounds at (width, height).
    int x0 = width_, y0 = height_, x1 = 0, y1 = 0;
    // The clip is the intersection: under a mask already in force, each pixel's coverage is
    // the product of the two.
    const ClipMask* previous = state_.mask.get();
    auto mark = [&](int from, int to, int y, std::uint8_t value) {
        std::uint8_t* row = next->data.data() + static_cast<std::size_t>(y - next->y0) * static_cast<std::size_t>(next->stride);
        if (previous == nullptr) {
            std::memset(row + (from - next->x0), value, static_cast<std::size_t>(to - from));
            if (value != 0) x0 = std::min(x0, from), y0 = std::min(y0, y), x1 = std::max(x1, to), y1 = std::max(y1, y + 1);
            return;
        }
        for (int x = from; x < to; ++x) {
            // Both coverages are multiplied and rescaled to 0..255: 128 and 128 give (16384 + 127)
            // / 255 = 64.
            const auto both = static_cast<std::uint8_t>((value * previous->at(x, y) + 127) / 255);
            row[x - next->x0] = both;
            if (both != 0) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
        }
    };
    rasterise(
        polygons_, rule,
        [&](int x, int y, double coverage) {
            // Coverage becomes a mask byte, rounded: 0.5 gives 128.
            mark(x, x + 1, y, static_cast<std::uint8_t>(std::lround(std::clamp(coverage, 0.0, 1.0) * 255)));
        },
        [&](int from, int to, int y) { mark(from, to, y, 255); });
    state_.mask = next;
    state_.clipX0 = x0, state_.clipY0 = y0;
    state_.clipX1 = std::max(x0, x1), state_.clipY1 = std::max(y0, y1);
    beginPath();
}

void Context::clipToRect(const Rect& r)
{
    const Affine& m = state_.ctm;
    const Point p0 = m.apply({r.x, r.y}), p1 = m.apply({r.x + r.width, r.y + r.height});
    const bool axisAligned = m.b == 0 && m.c == 0;
    // Only without pieces: a clip of pieces goes through clipToPath, which cuts each piece by the
    // rectangle.
    if (axisAligned && whole(p0.x) && whole(p0.y) && whole(p1.x) && whole(p1.y) && state_.pieces == nullptr) {
        // A whole-pixel rectangle narrows the bounds; any mask stays as it is. (Pieces are
        // cut by it as by a path.)
        state_.clipX0 = std::max(state_.clipX0, static_cast<int>(std::min(p0.x, p1.x)));
        state_.clipY0 = std::max(state_.clipY0, static_cast<int>(std::min(p0.y, p1.y)));
        // Each upper bound is kept at or above its lower bound, so a disjoint rectangle leaves
        // empty bounds. With bounds 0 to 100 and a rectangle from 150 to 200, x0 becomes 150 and
        // x1 becomes max(150, 100), which is 150.
        state_.clipX1 = std::max(state_.clipX0, std::min(state_.clipX1, static_cast<int>(std::max(p0.x, p1.x))));
        state_.clipY1 = std::max(state_.clipY0, std::min(state_.clipY1, static_cast<int>(std::max(p0.y, p1.y))));
        return;
    }
    const OutlinePath saved = path_;
    beginPath();
    addRect(r);
    clipToPath(FillRule::nonZero);
    path_ = saved;
}

std::optional<std::vector<Context::ClipBox>> Context::wholePixelBoxes(const Polygons& polygons) const
{
    // Pairs are compared for overlap: a handful of regions is what a window hands over.
    constexpr std::size_t kMostBoxes = 64;
    // More than 64 polygons, or a rotating or shearing transform, falls back to a mask, since
    // every pair of boxes is compared below.
    if (polygons.count > kMostBoxes || state_.ctm.b != 0 || state_.ctm.c != 0) return std::nullopt;
    std::vector<ClipBox> boxes;
    for (std::size_t i = 0; i < polygons.count; ++i) {
        const std::vector<Point>& p = polygons.list[i];
        // Four corners, closed by a repeat of the first.
        if (p.size() != 5 || !(p[4] == p[0])) return std::nullopt;
        for (const Point& corner : p)
            if (!whole(corner.x) || !whole(corner.y)) return std::nullopt;
        // The corners may run across then down, or down then across, in either direction; anything
        // else is not an axis-aligned rectangle.
        const bool acrossFirst = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
        const bool downFirst = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
        if (!acrossFirst && !downFirst) return std::nullopt;
        const ClipBox box{static_cast<int>(std::max<double>(state_.clipX0, std::min(p[0].x, p[2].x))),
                          static_cast<int>(std::max<double>(state_.clipY0, std::min(p[0].y, p[2].y))),
                          static_cast<int>(std::min<double>(state_.clipX1, std::max(p[0].x, p[2].x))),
                          static_cast<int>(std::min<double>(state_.clipY1, std::max(p[0].y, p[2].y)))};
        // A box cut away entirely by the clip bounds is dropped.
        if (box.x0 >= box.x1 || box.y0 >= box.y1) continue;
        for (const ClipBox& other : boxes)
            if (box.x0 < other.x1 && other.x0 < box.x1 && box.y0 < other.y1 && other.y0 < box.y1) return std::nullopt;
        boxes.push_back(box);
    }
    if (state_.pieces == nullptr) return boxes;
    // Inside a clip of pieces already: the parts of each box inside each piece, which overlap
    // no more than the boxes and the pieces do.
    std::vector<ClipBox> inside;
    for (const ClipBox& box : boxes)
        for (const ClipBox& piece : *state_.pieces) {
            const ClipBox both{std::max(piece.x0, box.x0), std::max(piece.y0, box.y0), std::min(piece.x1, box.x1), std::min(piece.y1, box.y1)};
            if (both.x0 < both.x1 && both.y0 < both.y1) inside.push_back(both);
        }
    return inside;
}

void Context::clipToBoxes(std::vector<ClipBox> boxes)
{
    state_.pieces = nullptr;
    if (boxes.empty()) {
        // No boxes means nothing is visible: the bounds close to zero size at their old corner.
        state_.clipX1 = state_.clipX0, state_.clipY1 = state_.clipY0;
        return;
    }
    ClipBox all = boxes.front();
    for (const ClipBox& b : boxes) all = {std::min(all.x0, b.x0), std::min(all.y0, b.y0), std::max(all.x1, b.x1), std::max(all.y1, b.y1)};
    // The clip bounds become the union of the boxes, which were already cut to the old bounds.
    state_.clipX0 = all.x0, state_.clipY0 = all.y0, state_.clipX1 = all.x1, state_.clipY1 = all.y1;
    // A single box is exactly its bounds, so pieces are kept only for two or more.
    if (boxes.size() > 1) state_.pieces = std::make_shared<const std::vector<ClipBox>>(std::move(boxes));
}

void Context::piecesToMask()
{
    auto mask = std::make_shared<ClipMask>();
    // The mask covers the clip bounds; pixels inside a piece are 255 and the rest 0.
    mask->x0 = state_.clipX0, mask->y0 = state_.clipY0, mask->stride = state_.clipX1 - state_.clipX0;
    mask->data.assign(static_cast<std::size_t>(mask->stride) * static_cast<std::size_t>(state_.clipY1 - state_.clipY0), 0);
    for (const ClipBox& piece : *state_.pieces)
        for (int y = piece.y0; y < piece.y1; ++y)
            std::memset(&mask->data[static_cast<std::size_t>(y - mask->y0) * static_cast<std::size_t>(mask->stride) +
                                    static_cast<std::size_t>(piece.x0 - mask->x0)],
                        255, static_cast<std::size_t>(piece.x1 - piece.x0));
    state_.mask = std::move(mask);
    state_.pieces = nullptr;
}

void Context::setFillColor(double r, double g, double b, double a)
{
    state_.fill[0] = r, state_.fill[1] = g, state_.fill[2] = b, state_.fill[3] = a;
}

void Context::setStrokeColor(double r, double g, double b, double a)
{
    state_.stroke[0] = r, state_.stroke[1] = g, state_.stroke[2] = b, state_.stroke[3] = a;
}

void Context::setLineWidth(double w)
{
    // A negative or non-finite width is ignored and the previous width kept.
    if (std::isfinite(w) && w >= 0) state_.lineWidth = w;
}

void Context::setAlpha(double a)
{
    // A non-finite alpha is ignored; any other value is clamped to 0..1.
    if (std::isfinite(a)) state_.alpha = std::clamp(a, 0.0, 1.0);
}

void Context::setBlendMode(int mode)
{
    // A mode outside 0..kBlendModeCount − 1 is ignored and the previous mode kept.
    if (mode >= 0 && mode < kBlendModeCount) state_.blendMode = mode;
}

void Context::setShouldAntialias(bool on) { state_.antialias = on; }

}  // namespace gs::plat::graphics
