// Scan-line filling with exact-area coverage: fillPath (row by row, any paint, any blend
// mode, optional shader), fillPathIntoBuffer (the same turned by 90 degrees, one colour) and
// fillPathCoverage (tile-wise coverage with the plain paint).
#include "GS_View/GS_Context.h"
#include "GS_View/GS_FillCoverage.h"

#include "GlimmersetFrame/GS_STD.h"
#include "platform/graphics/CoverageStore.h"
#include "platform/graphics/PixelKernels.h"
#include "platform/graphics/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One polygon edge in scan coordinates: `x` runs along the span axis, `y` along the scan
// axis (rows for fillPath, columns for fillPathIntoBuffer).
struct Edge {
    float x0, y0, x1, y1;
    float direction;
    float crossing;
    float slope;
    bool flat;
    bool active;
    bool done;
};

// A pixel a column scan covers, at coverage min(1, |value|).
struct ScannedPixel {
    std::int32_t x, y;
    float value;
};

// Per-thread scratch: the rasteriser may run on the editor thread and on a worker drawing
// into its own context at the same time.
struct ScanScratch {
    std::vector<Edge> edges;
    std::vector<float> area;
    std::vector<float> cover;
    std::vector<std::uint64_t> marks;  // one bit per cell written in the current line
    std::vector<vec2> cleanPoints;
    GS_FillCoverage::Entry building;  // the coverage of the fill being scanned, to be kept
    // The covered pixels of a column scan whose coverage is kept, in the order the scan
    // visits them, and the same pixels row by row (the runs are made from these).
    std::vector<ScannedPixel> columnPixels;
    std::vector<ScannedPixel> rowPixels;
    std::vector<std::uint32_t> rowStarts;

    // Span arrays of at least `span` cells, all zero (a line's scan clears what it read).
    void holdSpan(std::int32_t span)
    {
        if (static_cast<std::int32_t>(area.size()) < span) {
            area.assign(static_cast<std::size_t>(span), 0.0f);
            cover.assign(static_cast<std::size_t>(span), 0.0f);
        }
        const auto markWords = static_cast<std::size_t>(span / 64 + 1);
        if (marks.size() < markWords) marks.assign(markWords, 0);
    }
};

// Not inlined: its callers then hold a plain reference, rather than reaching the thread's
// storage again at every use inside their loops.
[[gnu::noinline]] ScanScratch& scratch()
{
    static thread_local ScanScratch s;
    return s;
}

// Marks cells from..to (inclusive) as written.
void markCells(std::uint64_t* marks, std::int32_t from, std::int32_t to)
{
    for (std::int32_t word = from >> 6; word <= to >> 6; ++word) {
        const std::int32_t lo = std::max(from, word << 6) & 63, hi = std::min(to, (word << 6) + 63) & 63;
        const std::uint64_t upper = hi == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (hi + 1)) - 1;
        marks[word] |= upper & ~((std::uint64_t{1} << lo) - 1);
    }
}

// The first marked cell from `from` on, or `limit` when none is before it.
std::int32_t nextMarkedCell(const std::uint64_t* marks, std::int32_t from, std::int32_t limit)
{
    if (from >= limit) return limit;
    std::int32_t word = from >> 6;
    std::uint64_t bits = marks[word] & (~std::uint64_t{0} << (from & 63));
    const std::int32_t lastWord = (limit - 1) >> 6;
    while (bits == 0) {
        if (++word > lastWord) return limit;
        bits = marks[word];
    }
    return std::min(limit, (word << 6) + static_cast<std::int32_t>(__builtin_ctzll(bits)));
}

bool crosses(const Edge& e, float t, float& x)
{
    const float u = e.y0 - t;
    const float v = e.y1 - t;
    if (u * v > 0 || u == v) return false;
    x = (e.x0 - e.x1) * v / (v - u) + e.x1;
    return true;
}

double triangleArea(double slope, double w) { return slope * w * w / 2.0; }

// Adds the piece of an edge from xa to xb (vertical fraction f) to the span arrays; the cells
// it writes lie within minCell..maxCell and, when `Marked`, are marked.
template <bool Marked>
void accumulate(const Edge& e, float xa, float xb, float f, std::int32_t span, float* area, float* cover,
                float& runningCover, float& maxX, std::uint64_t* marks, std::int32_t& minCell, std::int32_t& maxCell,
                bool& touched)
{
    const float h = e.direction * f;
    const float left = std::min(xa, xb);
    const float right = std::max(xa, xb);
    const auto k = static_cast<std::int32_t>(std::floor(left));
    const auto p = static_cast<std::int32_t>(std::floor(right));
    maxX = std::max(maxX, right);
    if (k >= span) return;
    if (p < 0) {
        // A shape reaching past both sides of the buffer still covers the row.
        runningCover += h;
        touched = true;
        return;
    }
    std::int32_t cell;
    if (e.flat || k == p) {
        // Within one cell the piece covers the part of the cell right of its middle. Steep
        // pieces take this way too: the triangles below grow with the slope, and for an edge
        // a float's rounding away from vertical (a stroke's mitred corner) their difference
        // lost every digit.
        area[k] += (static_cast<float>(k) + 1.0f - (left + right) / 2) * h;
        cell = k;
    } else if (p == k + 1 && std::fabs(e.slope) >= 1.0f) {
        // A steep piece across one cell border: each cell takes its share of the height and
        // covers the part of itself right of that share's middle.
        const float border = static_cast<float>(p);
        const float share = std::clamp((border - left) / (right - left), 0.0f, 1.0f);
        if (k >= 0) {
            area[k] += (border - left) / 2 * share * h;
            cover[k] += share * h;
        } else {
            runningCover += share * h;  // left of the buffer: only its cover reaches the row
        }
        cell = std::max(k, 0);
        if (p < span) {
            area[p] += (border + 1.0f - (border + right) / 2) * (1.0f - share) * h;
            cover[p] += (1.0f - share) * h;
            cell = p;
        }
        if constexpr (Marked) markCells(marks, std::max(k, 0), cell);
        minCell = std::min(minCell, std::max(k, 0));
        maxCell = std::max(maxCell, cell);
        touched = true;
        return;
    } else {
        const std::int32_t q = std::min(p, span - 1);
        const double w = static_cast<double>(k) - left + 1.0;
        if (k >= 0) area[k] += static_cast<float>(triangleArea(e.slope, w));
        // Each cell takes the difference of the triangle up to its right side and up to its
        // left side; the left one is the previous cell's right one, carried over.
        std::int32_t j = std::max(k + 1, 0);
        double before = triangleArea(e.slope, w + (j - k - 1));
        for (; j <= q; ++j) {
            const double upTo = triangleArea(e.slope, w + (j - k));
            area[j] += static_cast<float>(upTo - before);
            before = upTo;
        }
        const double wr = std::floor(right) - right + 1.0;
        area[q] -= static_cast<float>(triangleArea(e.slope, wr));
        cell = q;
    }
    cover[cell] += h;
    if constexpr (Marked) markCells(marks, std::max(k, 0), cell);
    minCell = std::min(minCell, std::max(k, 0));
    maxCell = std::max(maxCell, cell);
    touched = true;
}

// The edge from (ax, ay) to (bx, by) in scan coordinates, top to bottom, and its height; a
// horizontal one makes no edge.
bool edgeBetween(float ax, float ay, float bx, float by, Edge& e, float& extent)
{
    if (ay == by) return false;
    if (ay < by) e = Edge{ax, ay, bx, by, 1.0f, 0, 0, false, false, false};
    else e = Edge{bx, by, ax, ay, -1.0f, 0, 0, false, false, false};
    extent = e.y1 - e.y0;
    if (extent < 1.0f && std::floor(e.y0) == std::floor(e.y1)) {
        // Thin edges inside one line start at the line's top, so the line sees them.
        e.y1 -= e.y0 - std::floor(e.y0);
        e.y0 = std::floor(e.y0);
    }
    e.flat = e.x0 == e.x1;
    if (!e.flat) e.slope = std::fabs(extent / (e.x1 - e.x0)) * e.direction;
    return true;
}

// The order in which the scan takes the edges: by their top, then by their bottom.
bool edgeBefore(const Edge& a, const Edge& b) { return a.y0 < b.y0 || (a.y0 == b.y0 && a.y1 < b.y1); }

// The edges (sorted) as the scan finds them at its first line.
void startEdges(Edge* edges, std::size_t edgeCount, std::int32_t first)
{
    for (std::size_t i = 0; i < edgeCount; ++i) {
        Edge& e = edges[i];
        float x;
        e.active = crosses(e, static_cast<float>(first), x);
        if (e.active) e.crossing = x;
        e.done = !e.active && e.y1 < static_cast<float>(first);
    }
}

// Adds the pieces the edges have in line r (from r to r + 1) to the span arrays; the edges
// before `firstLive` are done. Unless `Marked`, the cells written are not marked.
template <bool Marked = true>
void addLinePieces(Edge* edges, std::size_t edgeCount, std::size_t& firstLive, std::int32_t r, std::int32_t span,
                   float* area, float* cover, float& runningCover, float& maxX, std::uint64_t* marks,
                   std::int32_t& minCell, std::int32_t& maxCell, bool& touched)
{
    while (firstLive < edgeCount && edges[firstLive].done) ++firstLive;
    const float next = static_cast<float>(r + 1);
    for (std::size_t i = firstLive; i < edgeCount; ++i) {
        Edge& e = edges[i];
        if (e.y0 > next) break;
        if (e.done) continue;
        float xNext = 0;
        const bool crossesNext = crosses(e, next, xNext);
        if (!e.active && !crossesNext) {
            if (e.y1 < next) e.done = true;
            continue;
        }
        float xa, xb, f;
        if (e.active && crossesNext) {
            xa = e.crossing, xb = xNext, f = 1.0f;
        } else if (crossesNext) {
            xa = e.x0, xb = xNext, f = next - e.y0;
        } else {
            xa = e.crossing, xb = e.x1, f = e.y1 - static_cast<float>(r);
            e.done = true;
        }
        if (crossesNext) e.crossing = xNext;
        e.active = crossesNext;
        if (f >= 0.000001f)
            accumulate<Marked>(e, xa, xb, f, span, area, cover, runningCover, maxX, marks, minCell, maxCell, touched);
    }
}

// The length of the span arrays and the lines first..last (exclusive) a fill scans: inside
// the buffer and the clip `c` (its far side on the span axis, both sides on the scan axis),
// over the shape's extent minScan..maxScan on the scan axis.
struct ScanLines {
    std::int32_t span, first, last;
};
template <bool Columns>
ScanLines scanLinesOf(const GS_Rect& c, float s, std::int32_t pixelWidth, std::int32_t pixelHeight, float minScan,
                      float maxScan)
{
    const float clipSpanEnd = Columns ? c.y + c.height : c.x + c.width;
    const float clipScanStart = Columns ? c.x : c.y;
    const float clipScanEnd = Columns ? c.x + c.width : c.y + c.height;
    const std::int32_t spanExtent = Columns ? pixelHeight : pixelWidth;
    const std::int32_t scanExtent = Columns ? pixelWidth : pixelHeight;
    return {std::max(0, std::min(spanExtent, static_cast<std::int32_t>(std::ceil(clipSpanEnd * s)))),
            std::max({0, static_cast<std::int32_t>(std::floor(minScan)), static_cast<std::int32_t>(clipScanStart * s)}),
            std::min({static_cast<std::int32_t>(std::ceil(maxScan)), static_cast<std::int32_t>(std::ceil(clipScanEnd * s)),
                      scanExtent})};
}

// The cells of a line read (and so cleared): up to the last one written, and as far as the
// running cover reaches, the rightmost point of the line's pieces.
std::int32_t lineLimit(std::int32_t span, std::int32_t maxCell, float maxX)
{
    return std::min(span, std::max(maxCell + 1, static_cast<std::int32_t>(std::ceil(std::min(maxX, 1e7f)))));
}

void clearRows(std::uint8_t* pixels, std::int32_t rowBytes, std::int32_t from, std::int32_t to)
{
    if (to > from) std::fill(pixels + static_cast<std::size_t>(from) * rowBytes, pixels + static_cast<std::size_t>(to) * rowBytes, 0);
}

}  // namespace

// --- kept coverage ----------------------------------------------------------------------------

namespace {

bool sameBits(const void* a, const void* b, std::size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

bool withinUnit(const float colour[4])
{
    for (int i = 0; i < 4; ++i)
        if (!(colour[i] >= 0.0f && colour[i] <= 1.0f)) return false;
    return true;
}

// Paints kept coverage in a plain colour of channels within 0..1 in the normal mode: the bytes
// a row scan's runs give (whose span kernel also takes runs of fewer than four pixels a word
// at a time), from source pixels worked out once per colour rather than once per run and frame.
void paintKeptOver(GS_FillCoverage::Entry& kept, const float colour[4], std::uint8_t* pixels, std::size_t rowBytes)
{
    if (!kept.sourcesHeld || !sameBits(kept.sourcesFor, colour, sizeof kept.sourcesFor)) {
        kept.sources.resize(kept.runs.size());
        const float a255 = colour[3] * 255.0f;
        for (std::size_t i = 0; i < kept.runs.size(); ++i) {
            const float F = std::min(1.0f, std::fabs(kept.runs[i].value)) * a255;
            kept.sources[i] = F < 1.0f ? 0u
                                       : static_cast<std::uint32_t>(static_cast<int>(colour[0] * F)) |
                                             static_cast<std::uint32_t>(static_cast<int>(colour[1] * F)) << 8 |
                                             static_cast<std::uint32_t>(static_cast<int>(colour[2] * F)) << 16 |
                                             static_cast<std::uint32_t>(static_cast<int>(F)) << 24;
        }
        std::memcpy(kept.sourcesFor, colour, sizeof kept.sourcesFor);
        kept.sourcesHeld = true;
    }
    const GS_FillCoverage::Run* runs = kept.runs.data();
    const std::uint32_t* sources = kept.sources.data();
    for (const GS_FillCoverage::Row& row : kept.rows) {
        std::uint8_t* const line = pixels + static_cast<std::size_t>(row.y) * rowBytes;
        for (std::uint32_t i = row.firstRun, end = row.firstRun + row.runCount; i < end; ++i) {
            const std::uint32_t source = sources[i];
            if (source == 0) continue;
            std::uint8_t* d = line + static_cast<std::size_t>(runs[i].from) * 4;
            const std::int32_t n = runs[i].to - runs[i].from;
            if (n < 4) {
                gs::plat::graphics::sourceOverFew(d, static_cast<std::size_t>(n), source);
                continue;
            }
            gs::plat::graphics::sourceOverSpan(d, static_cast<std::size_t>(n), static_cast<int>(source & 255),
                                               static_cast<int>(source >> 8 & 255), static_cast<int>(source >> 16 & 255),
                                               static_cast<int>(source >> 24));
        }
    }
}

// The runs of a column scan's covered pixels, row by row as a row scan keeps them: each row's
// pixels from left to right, neighbours of one value joined.
void runsFromColumns(ScanScratch& sc, GS_FillCoverage::Entry& building)
{
    building.rows.clear();
    building.runs.clear();
    const std::vector<ScannedPixel>& scanned = sc.columnPixels;
    if (scanned.empty()) return;
    std::int32_t top = scanned.front().y, bottom = top;
    for (const ScannedPixel& p : scanned) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    // Placed by row, each row's pixels in the order the columns were scanned: left to right.
    std::vector<std::uint32_t>& starts = sc.rowStarts;
    starts.assign(static_cast<std::size_t>(bottom - top) + 2, 0);
    for (const ScannedPixel& p : scanned) ++starts[static_cast<std::size_t>(p.y - top) + 1];
    for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
    sc.rowPixels.resize(scanned.size());
    for (const ScannedPixel& p : scanned) sc.rowPixels[starts[static_cast<std::size_t>(p.y - top)]++] = p;
    for (std::size_t i = 0; i < sc.rowPixels.size();) {
        const std::int32_t y = sc.rowPixels[i].y;
        const auto firstRun = static_cast<std::uint32_t>(building.runs.size());
        for (; i < sc.rowPixels.size() && sc.rowPixels[i].y == y; ++i) {
            const ScannedPixel& p = sc.rowPixels[i];
            if (building.runs.size() > firstRun && building.runs.back().to == p.x && building.runs.back().value == p.value)
                ++building.runs.back().to;
            else
                building.runs.push_back({p.x, p.x + 1, p.value});
        }
        building.rows.push_back({y, firstRun, static_cast<std::uint32_t>(building.runs.size() - firstRun)});
    }
}

}  // namespace

std::uint64_t GS_FillCoverage::hashOf(const vec2* points, std::int32_t count, float scale, const vec2& origin, const GS_Rect& clip,
                                      std::int32_t pixelWidth, std::int32_t pixelHeight, bool gradient)
{
    using gs::plat::graphics::coverageHash;
    std::uint64_t hash = coverageHash(points, sizeof(vec2) * static_cast<std::size_t>(count));
    hash = coverageHash(&scale, sizeof scale, hash);
    hash = coverageHash(&origin, sizeof origin, hash);
    hash = coverageHash(&clip, sizeof clip, hash);
    const std::int32_t rest[4] = {count, pixelWidth, pixelHeight, gradient ? 1 : 0};
    return coverageHash(rest, sizeof rest, hash);
}

GS_FillCoverage::Entry* GS_FillCoverage::find(std::uint64_t hash, const vec2* points, std::int32_t count, float scale,
                                                    const vec2& origin, const GS_Rect& clip, std::int32_t pixelWidth,
                                                    std::int32_t pixelHeight, bool gradient)
{
    const auto found = byHash.find(hash);
    if (found == byHash.end()) return nullptr;
    const std::size_t i = found->second;
    const Shape& k = entries[i].shape;
    if (k.points.size() != static_cast<std::size_t>(count) || k.pixelWidth != pixelWidth || k.pixelHeight != pixelHeight ||
        k.gradient != gradient || !sameBits(&k.scale, &scale, sizeof scale) || !sameBits(&k.origin, &origin, sizeof origin) ||
        !sameBits(&k.clip, &clip, sizeof clip) ||
        !sameBits(k.points.data(), points, sizeof(vec2) * static_cast<std::size_t>(count)))
        return nullptr;
    lastUses[i] = ++uses;
    return &entries[i];
}

void GS_FillCoverage::drop(std::size_t index)
{
    runCount -= entries[index].runs.size();
    pointCount -= entries[index].shape.points.size();
    byHash.erase(entries[index].shape.hash);
    std::swap(spare, entries[index]);
    if (index != entries.size() - 1) {
        entries[index] = std::move(entries.back());
        lastUses[index] = lastUses.back();
        byHash[entries[index].shape.hash] = index;
    }
    entries.pop_back();
    lastUses.pop_back();
}

void GS_FillCoverage::keep(const Entry& entry)
{
    const std::size_t runs = entry.runs.size();
    const std::size_t points = entry.shape.points.size();
    if (runs > kLargestRuns || points > kLargestRuns) return;
    if (entries.capacity() < kEntries) {
        entries.reserve(kEntries);
        lastUses.reserve(kEntries);
        byHash.reserve(kEntries);
    }
    if (const auto same = byHash.find(entry.shape.hash); same != byHash.end()) drop(same->second);
    // Room is made by dropping the least recently used shapes; the storage of the last one
    // dropped takes the new shape, so that an editor drawing the same shapes stops
    // allocating once the kept coverage has grown.
    while (!entries.empty() &&
           (entries.size() >= kEntries || runCount + runs > kRuns || pointCount + points > kPoints))
        drop(static_cast<std::size_t>(std::min_element(lastUses.begin(), lastUses.end()) - lastUses.begin()));
    spare.shape = entry.shape;
    spare.deviceTop = entry.deviceTop;
    spare.deviceHeight = entry.deviceHeight;
    spare.rows = entry.rows;
    spare.runs = entry.runs;
    spare.sources = entry.sources;
    std::copy(std::begin(entry.sourcesFor), std::end(entry.sourcesFor), std::begin(spare.sourcesFor));
    spare.sourcesHeld = entry.sourcesHeld;
    spare.byColumns = entry.byColumns;
    byHash[entry.shape.hash] = entries.size();
    entries.push_back(std::move(spare));
    lastUses.push_back(++uses);
    spare = Entry{};
    runCount += runs;
    pointCount += points;
}

void GS_Context::fillPath(vec2* pts, std::int32_t count, PathShader* shader)
{
    if (count == 4 && shader == nullptr && fillQuad(pts)) return;
    if (pts != nullptr && count > 0 && count <= 4) {
        // A triangle or a quad often comes in an array of exactly its points: it is scanned
        // from a copy with room for the break marker.
        vec2 few[5];
        std::copy(pts, pts + count, few);
        scanFill<false>(few, count, shader);
        return;
    }
    scanFill<false>(pts, count, shader);
}

void GS_Context::fillPathIntoBuffer(vec2* pts, std::int32_t count) { scanFill<true>(pts, count, nullptr); }

void GS_Context::fillPathWithPaint(vec2* pts, std::int32_t count, GS_Colour* withPaint)
{
    GS_Colour* remembered = paint;
    paint = withPaint;
    fillPath(pts, count, nullptr);
    paint = remembered;
}

namespace {

// Where a fill paints: the buffer, its row length in bytes, the blend mode and the paint.
struct FillTarget {
    std::uint8_t* pixels;
    std::int32_t rowBytes;
    std::int32_t mode;
    GS_Colour* paint;

    std::uint8_t* row(std::int32_t r) const { return pixels + static_cast<std::size_t>(r) * rowBytes; }
};

// Drops the points the integer conversions of the scan cannot take (not finite, or beyond the
// drawable range) before any edge is made: `pts` and `count` then name the points kept, in the
// scratch, which has room for the break marker. Answers how many were dropped.
std::int32_t dropUndrawablePoints(ScanScratch& sc, vec2*& pts, std::int32_t& count)
{
    const auto drawable = [](const vec2& p) {
        return isPathBreak(p) || (isDrawableCoordinate(p.x) && isDrawableCoordinate(p.y));
    };
    std::int32_t bad = 0;
    for (std::int32_t i = 0; i < count; ++i)
        if (!drawable(pts[i])) ++bad;
    if (bad == 0) return 0;
    GS_STD::printf("fillPath: %d points not finite or out of range dropped", bad);
    sc.cleanPoints.clear();
    for (std::int32_t i = 0; i < count; ++i)
        if (drawable(pts[i])) sc.cleanPoints.push_back(pts[i]);
    count = static_cast<std::int32_t>(sc.cleanPoints.size());
    sc.cleanPoints.push_back(kPathBreak);
    pts = sc.cleanPoints.data();
    return bad;
}

// Paints the coverage runs of row r with the paint sampled where the row lies between the
// shape's device top and its height.
void paintRowRuns(const FillTarget& target, std::int32_t r, const GS_FillCoverage::Run* runs, std::size_t runCount,
                  float top, float height)
{
    float colour[4];
    const float t = height > 0 ? (static_cast<float>(r) - top) / height : 0.0f;
    GS_Colour::sample(target.paint, t, colour);
    const float a255 = colour[3] * 255.0f;
    const int fullR = static_cast<int>(colour[0] * a255), fullG = static_cast<int>(colour[1] * a255),
              fullB = static_cast<int>(colour[2] * a255), fullA = static_cast<int>(a255);
    const std::int32_t mode = target.mode;
    std::uint8_t* row = target.row(r);
    for (std::size_t i = 0; i < runCount; ++i) {
        const GS_FillCoverage::Run& run = runs[i];
        const float F = std::min(1.0f, std::fabs(run.value)) * a255;
        if (F < 1.0f) continue;
        if (mode == 1) {
            const bool whole = F == a255;
            gs::plat::graphics::sourceOverSpan(row + static_cast<std::size_t>(run.from) * 4, static_cast<std::size_t>(run.to - run.from),
                                               whole ? fullR : static_cast<int>(colour[0] * F),
                                               whole ? fullG : static_cast<int>(colour[1] * F),
                                               whole ? fullB : static_cast<int>(colour[2] * F), whole ? fullA : static_cast<int>(F));
            continue;
        }
        const std::uint8_t src[4] = {static_cast<std::uint8_t>(static_cast<int>(colour[0] * F)),
                                     static_cast<std::uint8_t>(static_cast<int>(colour[1] * F)),
                                     static_cast<std::uint8_t>(static_cast<int>(colour[2] * F)),
                                     static_cast<std::uint8_t>(static_cast<int>(F))};
        for (std::int32_t x = run.from; x < run.to; ++x)
            GS_Context::blendPixel(row + static_cast<std::size_t>(x) * 4, src, mode);
    }
}

// Paints a shape's kept coverage with the paint, as the scan that kept it painted it.
void paintKeptCoverage(GS_FillCoverage::Entry& kept, const FillTarget& target, bool gradient)
{
    float colour[4];
    GS_Colour::sample(target.paint, 0.0f, colour);
    if (!gradient && target.mode == 1 && withinUnit(colour)) {
        paintKeptOver(kept, colour, target.pixels, static_cast<std::size_t>(target.rowBytes));
    } else if (kept.byColumns && target.mode == 1) {
        // Paint beyond 0..1 over a column scan's coverage: pixel by pixel, as that scan
        // blends it.
        const float a255 = colour[3] * 255.0f;
        for (const GS_FillCoverage::Row& row : kept.rows) {
            std::uint8_t* line = target.row(row.y);
            for (std::uint32_t i = row.firstRun; i < row.firstRun + row.runCount; ++i) {
                const GS_FillCoverage::Run& run = kept.runs[i];
                const float F = std::min(1.0f, std::fabs(run.value)) * a255;
                if (F < 1.0f) continue;
                for (std::int32_t x = run.from; x < run.to; ++x)
                    gs::plat::graphics::composeOver(line + static_cast<std::size_t>(x) * 4, colour[0], colour[1], colour[2], F);
            }
        }
    } else {
        for (const GS_FillCoverage::Row& row : kept.rows)
            paintRowRuns(target, row.y, kept.runs.data() + row.firstRun, row.runCount, kept.deviceTop, kept.deviceHeight);
    }
}

// What a shape's edges tell the scan: the shape's extent on the scan axis, and the summed
// widths and heights of the edges, which choose between scanning rows and columns.
struct ShapeExtent {
    float minScan, maxScan;
    double sumWidths, sumHeights;
};

// The edges of the first `n` points (each sub-path closed at its break) in device
// coordinates, turned into scan coordinates: rows for a row scan, columns for a column scan.
template <bool Columns>
ShapeExtent collectEdges(const vec2* pts, std::int32_t n, float s, const vec2& origin, std::vector<Edge>& edges)
{
    auto toDevice = [&](const vec2& p) { return vec2{p.x * s + origin.x, p.y * s + origin.y}; };
    ShapeExtent extent{0, 0, 0, 0};
    bool started = false;
    edges.clear();
    std::int32_t subStart = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (isPathBreak(pts[i])) {
            subStart = i + 1;
            continue;
        }
        const vec2 da = toDevice(pts[i]);
        const vec2 db = toDevice(isPathBreak(pts[i + 1]) ? pts[subStart] : pts[i + 1]);
        const float ax = Columns ? da.y : da.x, ay = Columns ? da.x : da.y;
        const float bx = Columns ? db.y : db.x, by = Columns ? db.x : db.y;
        if (!started) {
            extent.minScan = extent.maxScan = ay;
            started = true;
        }
        extent.minScan = std::min(extent.minScan, ay), extent.maxScan = std::max(extent.maxScan, ay);
        Edge e{};
        float height = 0;
        if (!edgeBetween(ax, ay, bx, by, e, height)) {
            if (!Columns) extent.sumWidths += std::fabs(bx - ax);
            continue;
        }
        extent.sumWidths += std::fabs(e.x1 - e.x0);
        extent.sumHeights += height;
        edges.push_back(e);
    }
    return extent;
}

// One scan line's span arrays as addLinePieces left them. Cells are read up to `limit`, each
// read clearing the cell; `marks` tells the cells the line's pieces wrote.
struct LineCells {
    float* area;
    float* cover;
    const std::uint64_t* marks;
    std::int32_t limit;

    bool empty(std::int32_t x) const { return area[x] == 0 && cover[x] == 0; }
    // The end of the stretch of empty cells from x: the next marked cell that holds something
    // (a marked one may have summed to nothing), or the limit.
    std::int32_t stretchEnd(std::int32_t x) const
    {
        std::int32_t end = nextMarkedCell(marks, x + 1, limit);
        while (end < limit && empty(end)) end = nextMarkedCell(marks, end + 1, limit);
        return end;
    }
    // The coverage of cell x: its area and the cover of the cells before it, which then takes
    // the cell's own cover. The cell is cleared.
    float take(std::int32_t x, float& runningCover) const
    {
        const float a = area[x] + runningCover;
        runningCover += cover[x];
        area[x] = cover[x] = 0;
        return a;
    }
};

// Paints column r of a column scan (its cells are rows) in the plain colour from row `from`
// on, and notes the pixels it covers in `recorded` when given.
void paintColumnLine(const LineCells& line, float runningCover, std::int32_t minCell, std::int32_t from, std::int32_t r,
                     const float colour[4], std::int32_t mode, std::uint8_t* pixels, std::int32_t pixelWidth,
                     std::vector<ScannedPixel>* recorded)
{
    const float a255 = colour[3] * 255.0f;
    // Cells before the first one written hold nothing; with no cover from beyond the
    // buffer's edge, they paint nothing either.
    const std::int32_t firstCell = runningCover == 0 ? std::clamp(minCell, 0, line.limit) : 0;
    for (std::int32_t y = firstCell; y < line.limit; ++y) {
        const float a = line.take(y, runningCover);
        if (y < from) continue;
        if (recorded != nullptr && a != 0) recorded->push_back({r, y, a});
        const float F = std::min(1.0f, std::fabs(a)) * a255;
        if (F < 1.0f) continue;
        std::uint8_t* d = pixels + (static_cast<std::size_t>(y) * pixelWidth + r) * 4;
        if (mode == 1) {
            gs::plat::graphics::composeOver(d, colour[0], colour[1], colour[2], F);
        } else {
            const std::uint8_t src[4] = {static_cast<std::uint8_t>(static_cast<int>(colour[0] * F)),
                                         static_cast<std::uint8_t>(static_cast<int>(colour[1] * F)),
                                         static_cast<std::uint8_t>(static_cast<int>(colour[2] * F)),
                                         static_cast<std::uint8_t>(static_cast<int>(F))};
            GS_Context::blendPixel(d, src, mode);
        }
    }
}

// Appends a row's coverage to `runs`: a stretch of empty cells (left of the first edge,
// inside a shape, between shapes) keeps the running cover, every other cell its own
// coverage. Pixels left of the clip (before `spanStart`) and runs of no coverage are left
// out, and neighbours of the same value are joined.
void appendLineRuns(const LineCells& line, float runningCover, std::int32_t spanStart,
                    std::vector<GS_FillCoverage::Run>& runs)
{
    const std::size_t firstRun = runs.size();
    auto addRun = [&](std::int32_t from, std::int32_t to, float value) {
        if (value == 0) return;
        from = std::max(from, spanStart);
        if (from >= to) return;
        if (runs.size() > firstRun) {
            GS_FillCoverage::Run& last = runs.back();
            if (last.to == from && last.value == value) {
                last.to = to;
                return;
            }
        }
        runs.push_back({from, to, value});
    };
    for (std::int32_t x = 0; x < line.limit;) {
        if (line.empty(x)) {
            const std::int32_t end = line.stretchEnd(x);
            addRun(x, end, runningCover);
            x = end;
            continue;
        }
        const float a = line.take(x, runningCover);
        addRun(x, x + 1, a);
        ++x;
    }
}

// What paints a row pixel by pixel: the shader that colours each pixel (none: the plain
// paint), the context's colour it is handed, and the origin its points are relative to.
struct RowShading {
    PathShader* shader;
    GS_Colour& shadeColour;
    vec2 origin;
};

// Paints row r pixel by pixel, the colour sampled where the row lies between the shape's
// device top and its height. The alpha mode (11) clears every pixel of the row the shape does
// not cover.
void shadeLine(const LineCells& line, float runningCover, std::int32_t r, std::int32_t spanStart, std::int32_t pixelWidth,
               const FillTarget& target, float top, float height, const RowShading& shading)
{
    float colour[4];
    const float t = height > 0 ? (static_cast<float>(r) - top) / height : 0.0f;
    GS_Colour::sample(target.paint, t, colour);
    const float a255 = colour[3] * 255.0f;
    const std::int32_t mode = target.mode;
    const std::int32_t limit = line.limit;
    std::uint8_t* row = target.row(r);
    const std::int32_t end = mode == 11 ? pixelWidth : limit;
    for (std::int32_t x = 0; x < end; ++x) {
        // A stretch of empty cells whose running cover covers nothing is skipped.
        if (mode != 11 && x < limit && line.empty(x) && std::min(1.0f, std::fabs(runningCover)) * a255 < 1.0f) {
            x = line.stretchEnd(x) - 1;
            continue;
        }
        float F = 0;
        if (x < limit) F = std::min(1.0f, std::fabs(line.take(x, runningCover))) * a255;
        std::uint8_t* d = row + x * 4;
        if (mode == 11) {
            if (x >= spanStart && x < limit && F >= 1.0f) {
                const int k = static_cast<int>(F);
                for (int ch = 0; ch < 4; ++ch) d[ch] = static_cast<std::uint8_t>((d[ch] * k + 127) >> 8);
            } else {
                d[0] = d[1] = d[2] = d[3] = 0;
            }
            continue;
        }
        if (x < spanStart || F < 1.0f) continue;
        float red = colour[0], green = colour[1], blue = colour[2];
        if (shading.shader != nullptr) {
            shading.shadeColour.setRGBA(colour[0], colour[1], colour[2], colour[3]);
            shading.shader->shade(
                vec2{static_cast<float>(x) - shading.origin.x + 0.5f, static_cast<float>(r) - shading.origin.y + 0.5f},
                shading.shadeColour);
            red = shading.shadeColour.getRed(), green = shading.shadeColour.getGreen(), blue = shading.shadeColour.getBlue();
        }
        // The normal mode inline: on valid premultiplied pixels the bytes blendPixel gives.
        gs::plat::graphics::composeWithMode(d, red, green, blue, F, mode);
    }
}

}  // namespace

template <bool Columns>
void GS_Context::scanFill(vec2* pts, std::int32_t count, PathShader* shader, bool recordPixels)
{
    if (pixels == nullptr || pts == nullptr) return;
    if (paint == nullptr) {
        GS_STD::printf("PaintColour is NULL");
        setColour(&plainColour);
    }
    ScanScratch& sc = scratch();
    if (recordPixels) sc.columnPixels.clear();
    const std::int32_t mode = blendMode;
    const std::int32_t pixelWidth = getPixelWidth();
    const std::int32_t pixelHeight = getPixelHeight();
    const std::int32_t rowBytes = pixelWidth * 4;
    const float s = getScale();
    const GS_Rect c = clip;
    const bool clearOutside = !Columns && mode == 11;
    const std::int32_t bad = dropUndrawablePoints(sc, pts, count);
    if (count < 1) {
        if (clearOutside) clearRows(pixels, rowBytes, 0, pixelHeight);
        return;
    }

    std::int32_t n = count;
    bool appended = false;
    if (!isPathBreak(pts[count - 1])) {
        pts[count] = kPathBreak;
        appended = true;
    } else {
        n = count - 1;
    }

    // A plain fill (no shader, not the alpha mode that clears outside the shape) paints from
    // its coverage runs; a shape filled before under the same conditions takes them from the
    // kept coverage.
    const bool plainRuns = !Columns && mode != 11 && shader == nullptr;
    const bool keepable = plainRuns && bad == 0;
    const bool gradient = paint->isGradient();
    const FillTarget target{pixels, rowBytes, mode, paint};
    std::uint64_t shapeHash = 0;
    if (keepable) {
        if (!fillCoverage) fillCoverage = std::make_unique<GS_FillCoverage>();
        shapeHash = GS_FillCoverage::hashOf(pts, count, s, origin, c, pixelWidth, pixelHeight, gradient);
        if (GS_FillCoverage::Entry* kept = fillCoverage->find(shapeHash, pts, count, s, origin, c, pixelWidth, pixelHeight, gradient)) {
            paintKeptCoverage(*kept, target, gradient);
            return;
        }
    }
    GS_FillCoverage::Entry& building = sc.building;
    building.rows.clear();
    building.runs.clear();
    building.byColumns = false;
    // Once scanned, the coverage is kept, even when it paints nothing (a shape outside the
    // clip, as the frames around a small dirty region are).
    float deviceTop = 0, deviceHeight = 0;
    auto keepScanned = [&] {
        if (!keepable) return;
        building.shape.hash = shapeHash;
        building.shape.points.assign(pts, pts + count);
        building.shape.scale = s;
        building.shape.origin = origin;
        building.shape.clip = c;
        building.shape.pixelWidth = pixelWidth;
        building.shape.pixelHeight = pixelHeight;
        building.shape.gradient = gradient;
        building.deviceTop = deviceTop;
        building.deviceHeight = deviceHeight;
        // Room for the runs' source pixels, so that painting from the kept runs allocates nothing.
        building.sources.resize(building.runs.size());
        building.sourcesHeld = false;
        fillCoverage->keep(building);
    };

    std::vector<Edge>& edges = sc.edges;
    const ShapeExtent extent = collectEdges<Columns>(pts, n, s, origin, edges);
    if (!Columns && edges.size() > 100 && shader == nullptr && extent.sumHeights > 2 * extent.sumWidths && !gradient) {
        // Tall shapes of many edges are scanned by columns; their coverage is kept all the same,
        // as the rows of the pixels that scan covers.
        scanFill<true>(pts, appended ? count + 1 : count, nullptr, keepable);
        if (keepable) {
            runsFromColumns(sc, building);
            building.byColumns = true;
            keepScanned();
        }
        return;
    }

    std::sort(edges.begin(), edges.end(), edgeBefore);

    const ScanLines lines = scanLinesOf<Columns>(c, s, pixelWidth, pixelHeight, extent.minScan, extent.maxScan);
    const std::int32_t span = lines.span, first = lines.first, last = lines.last;
    if (clearOutside) {
        if (first >= last) {
            clearRows(pixels, rowBytes, 0, pixelHeight);
            return;
        }
        clearRows(pixels, rowBytes, 0, first);
        clearRows(pixels, rowBytes, last, pixelHeight);
    }
    if (first >= last || edges.empty() || span <= 0) {
        keepScanned();
        return;
    }

    sc.holdSpan(span);
    std::uint64_t* marks = sc.marks.data();
    float* area = sc.area.data();
    float* cover = sc.cover.data();

    startEdges(edges.data(), edges.size(), first);

    // The colour: once per fill for columns (position 0), once per row otherwise.
    float colour[4];
    GS_Colour::sample(paint, 0.0f, colour);
    deviceTop = extent.minScan;
    deviceHeight = extent.maxScan - extent.minScan;
    const auto spanStart = static_cast<std::int32_t>((Columns ? c.y : c.x) * s);  // the clip's near side
    const RowShading shading{shader, shadeColour, origin};

    std::size_t firstLive = 0;
    const std::size_t edgeCount = edges.size();
    for (std::int32_t r = first; r < last; ++r) {
        float runningCover = 0;
        std::int32_t minCell = span, maxCell = -1;
        float maxX = 0;
        bool touched = false;
        addLinePieces(edges.data(), edgeCount, firstLive, r, span, area, cover, runningCover, maxX, marks, minCell, maxCell,
                      touched);

        if (!touched) {
            if (clearOutside) clearRows(pixels, rowBytes, r, r + 1);
            continue;
        }
        const LineCells line{area, cover, marks, lineLimit(span, maxCell, maxX)};
        if constexpr (Columns) {
            paintColumnLine(line, runningCover, minCell, std::max(0, spanStart), r, colour, mode, pixels, pixelWidth,
                            recordPixels ? &sc.columnPixels : nullptr);
        } else if (plainRuns) {
            const auto firstRun = static_cast<std::uint32_t>(building.runs.size());
            appendLineRuns(line, runningCover, spanStart, building.runs);
            const auto runCount = static_cast<std::uint32_t>(building.runs.size() - firstRun);
            if (runCount > 0) {
                building.rows.push_back({r, firstRun, runCount});
                paintRowRuns(target, r, building.runs.data() + firstRun, runCount, deviceTop, deviceHeight);
            }
        } else {
            shadeLine(line, runningCover, r, spanStart, pixelWidth, target, deviceTop, deviceHeight, shading);
        }
        if (maxCell >= 0) std::fill(marks, marks + (maxCell >> 6) + 1, std::uint64_t{0});
    }
    keepScanned();
}

template void GS_Context::scanFill<false>(vec2*, std::int32_t, PathShader*, bool);
template void GS_Context::scanFill<true>(vec2*, std::int32_t, PathShader*, bool);

namespace {

constexpr std::int32_t kTile = 256;
constexpr std::int32_t kTileStride = kTile + 2;

// A four-point fill this many device rows high or columns wide or more is a long quad.
constexpr float kLongQuadRows = 16;
constexpr float kLongQuadColumns = 64;

}  // namespace

void GS_Context::fillPathCoverage(vec2* pts, std::int32_t count)
{
    if (pixels == nullptr || pts == nullptr || count < 2) return;
    for (std::int32_t i = 0; i < count; ++i)
        if (!isDrawableCoordinate(pts[i].x) || !isDrawableCoordinate(pts[i].y)) {
            GS_STD::printf("fillPathCoverage: points not finite or out of range, nothing drawn");
            return;
        }
    if (paint == nullptr) setColour(&plainColour);
    static thread_local std::vector<float> tile;
    static thread_local std::vector<gs::plat::graphics::Point> polygon;
    polygon.clear();
    for (std::int32_t i = 0; i < count; ++i) polygon.push_back({pts[i].x, pts[i].y});
    tile.assign(static_cast<std::size_t>(kTileStride) * kTile, 0.0f);
    const float red = paint->getRed(), green = paint->getGreen(), blue = paint->getBlue(), alpha = paint->getAlpha();
    const std::int32_t w = getPixelWidth();
    const std::int32_t h = getPixelHeight();
    for (std::int32_t tx = 0; tx * kTile < w; ++tx) {
        for (std::int32_t ty = 0; ty * kTile < h; ++ty) {
            std::fill(tile.begin(), tile.end(), 0.0f);
            gs::plat::graphics::accumulatePolygon(polygon.data(), polygon.size(), origin.x - static_cast<double>(kTile * tx),
                                                  origin.y - static_cast<double>(kTile * ty), tile.data(), kTileStride, kTile);
            for (std::int32_t r = 0; r < kTile && ty * kTile + r < h; ++r) {
                const float* cells = tile.data() + static_cast<std::size_t>(r) * kTileStride;
                float t = cells[0];
                std::uint8_t* d = pixels + (static_cast<std::size_t>(ty * kTile + r) * w + tx * kTile) * 4;
                for (std::int32_t l = 0; l < kTile && tx * kTile + l < w; ++l, d += 4) {
                    t += cells[l + 1];
                    const float v = std::min(255.0f, std::fabs(alpha * 255.0f * t));
                    if (v >= 1.0f) gs::plat::graphics::composeOver(d, red, green, blue, v);
                }
            }
        }
    }
}

// A four-point fill (a stroked segment's outline, most often one or two pixels wide and a
// few long: a cable is drawn as thousands of them) scanned straight into the buffer. The
// edges, the lines, the pieces and the cells are those of scanFill, in the same order, so the
// coverage and the bytes are the same; what is left out is the kept coverage, whose hashing,
// lookup and copying cost more than scanning four edges, and which so many small shapes would
// only wash out. A long quad (a grid line or a separator the height of an editor) is left to
// the scan, which paints it again from its kept coverage for less than one row's scan costs.
bool GS_Context::fillQuad(const vec2* pts)
{
    if (pixels == nullptr || paint == nullptr || paint->isGradient() || blendMode == 11) return false;
    for (std::int32_t i = 0; i < 4; ++i)
        if (isPathBreak(pts[i]) || !isDrawableCoordinate(pts[i].x) || !isDrawableCoordinate(pts[i].y)) return false;
    // Paint beyond 0..1 gives source pixels that are not premultiplied bytes, and the span
    // kernel then paints a run otherwise than its pixels one by one: such paint keeps the
    // scan's runs.
    float colour[4];
    GS_Colour::sample(paint, 0.0f, colour);
    for (const float channel : colour)
        if (!(channel >= 0.0f && channel <= 1.0f)) return false;
    const std::int32_t mode = blendMode;
    const std::int32_t pixelWidth = getPixelWidth();
    const std::int32_t rowBytes = pixelWidth * 4;
    const float s = getScale();
    const GS_Rect c = clip;

    auto toDevice = [&](const vec2& p) { return vec2{p.x * s + origin.x, p.y * s + origin.y}; };
    Edge edges[4];
    std::size_t edgeCount = 0;
    float minScan = 0, maxScan = 0, minSpan = 0, maxSpan = 0;
    for (std::int32_t i = 0; i < 4; ++i) {
        const vec2 a = toDevice(pts[i]);
        const vec2 b = toDevice(pts[(i + 1) & 3]);
        minScan = i == 0 ? a.y : std::min(minScan, a.y);
        maxScan = i == 0 ? a.y : std::max(maxScan, a.y);
        minSpan = i == 0 ? a.x : std::min(minSpan, a.x);
        maxSpan = i == 0 ? a.x : std::max(maxSpan, a.x);
        float extent = 0;
        if (edgeBetween(a.x, a.y, b.x, b.y, edges[edgeCount], extent)) ++edgeCount;
    }
    if (maxScan - minScan >= kLongQuadRows || maxSpan - minSpan >= kLongQuadColumns) return false;
    // Sorted by insertion, which keeps equal edges in their order: the order std::sort gives
    // so few edges.
    for (std::size_t i = 1; i < edgeCount; ++i)
        for (std::size_t j = i; j > 0 && edgeBefore(edges[j], edges[j - 1]); --j) std::swap(edges[j], edges[j - 1]);
    const ScanLines lines = scanLinesOf<false>(c, s, pixelWidth, getPixelHeight(), minScan, maxScan);
    if (lines.first >= lines.last || edgeCount == 0 || lines.span <= 0) return true;

    ScanScratch& sc = scratch();
    sc.holdSpan(lines.span);
    float* area = sc.area.data();
    float* cover = sc.cover.data();
    startEdges(edges, edgeCount, lines.first);

    const float a255 = colour[3] * 255.0f;
    const int fullR = static_cast<int>(colour[0] * a255), fullG = static_cast<int>(colour[1] * a255),
              fullB = static_cast<int>(colour[2] * a255), fullA = static_cast<int>(a255);
    // `count` pixels from `d` on at coverage `value`, as scanFill paints a run.
    auto paintCells = [&](std::uint8_t* d, std::int32_t count, float value) {
        const float F = std::min(1.0f, std::fabs(value)) * a255;
        if (F < 1.0f || count <= 0) return;
        const bool whole = F == a255;
        const int r = whole ? fullR : static_cast<int>(colour[0] * F), g = whole ? fullG : static_cast<int>(colour[1] * F),
                  b = whole ? fullB : static_cast<int>(colour[2] * F), a = whole ? fullA : static_cast<int>(F);
        if (mode == 1) {
            if (count == 1) gs::plat::graphics::sourceOver(d, r, g, b, a);
            else gs::plat::graphics::sourceOverSpan(d, static_cast<std::size_t>(count), r, g, b, a);
            return;
        }
        const std::uint8_t src[4] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
                                     static_cast<std::uint8_t>(a)};
        for (std::int32_t i = 0; i < count; ++i) blendPixel(d + static_cast<std::size_t>(i) * 4, src, mode);
    };

    const auto spanStart = static_cast<std::int32_t>(c.x * s);
    const std::int32_t from = std::max(0, spanStart);
    std::size_t firstLive = 0;
    for (std::int32_t r = lines.first; r < lines.last; ++r) {
        float runningCover = 0;
        std::int32_t minCell = lines.span, maxCell = -1;
        float maxX = 0;
        bool touched = false;
        addLinePieces<false>(edges, edgeCount, firstLive, r, lines.span, area, cover, runningCover, maxX, nullptr, minCell,
                             maxCell, touched);
        if (!touched) continue;
        const std::int32_t limit = lineLimit(lines.span, maxCell, maxX);
        std::uint8_t* row = pixels + static_cast<std::size_t>(r) * rowBytes;
        // Cells no piece wrote (the scan's empty stretches) take the running cover: those left
        // of the first one written, and stretches inside the shape.
        std::int32_t x = std::min(minCell, limit);
        if (runningCover != 0 && x > from) paintCells(row + static_cast<std::size_t>(from) * 4, x - from, runningCover);
        while (x < limit) {
            if (area[x] == 0 && cover[x] == 0) {
                std::int32_t end = x + 1;
                while (end < limit && area[end] == 0 && cover[end] == 0) ++end;
                const std::int32_t start = std::max(x, from);
                if (runningCover != 0 && end > start)
                    paintCells(row + static_cast<std::size_t>(start) * 4, end - start, runningCover);
                x = end;
                continue;
            }
            const float value = area[x] + runningCover;
            runningCover += cover[x];
            area[x] = cover[x] = 0;
            if (x >= from) paintCells(row + static_cast<std::size_t>(x) * 4, 1, value);
            ++x;
        }
    }
    return true;
}
