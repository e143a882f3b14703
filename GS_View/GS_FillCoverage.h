#pragma once
// The coverage of a drawing context's recent fills (private to the context).
//
// An editor fills the same frames, panes and marks at the same places frame after frame. What
// a plain fill paints depends on the colour, the blend mode and the pixels it paints over, and
// on a coverage that depends only on the shape: its points, the scale and origin, the clip
// and the buffer's size. The fill keeps that coverage, row by row as runs of pixels sharing
// one coverage value, and a fill of the same shape under the same conditions paints from the
// runs: the same values, so the same bytes, without building and scanning the edges again.
//
// A table or a rack fills thousands of small shapes a frame, so thousands are kept and a fill
// finds its shape by hash. Bounded: at most kEntries shapes, kRuns runs (4 MB with their
// source pixels) and kPoints points (2 MB) in all; a shape of more than kLargestRuns runs or
// points is never kept; the least recently used shapes make room. Tall shapes the column scan
// fills are kept as the rows of the pixels it covered.
//
// THREADS: owned by one context, used by the thread drawing with it.

#include "GS_View/GS_Geometry.h"
#include "platform/graphics/CoverageRuns.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct GS_FillCoverage {
    static constexpr std::size_t kEntries = 4096;
    static constexpr std::size_t kRuns = 256 * 1024;
    static constexpr std::size_t kPoints = 256 * 1024;
    static constexpr std::size_t kLargestRuns = 32 * 1024;

    // Pixels from..to (exclusive) of a row take the coverage min(1, |value|).
    using Run = gs::plat::graphics::CoverageRun<float>;
    using Row = gs::plat::graphics::CoverageRow;
    // What the coverage of a fill depends on.
    struct Shape {
        std::uint64_t hash = 0;
        std::vector<vec2> points;
        float scale = 1;
        vec2 origin{};
        GS_Rect clip{};
        std::int32_t pixelWidth = 0, pixelHeight = 0;
        bool gradient = false;  // a gradient paint changes how steep shapes are scanned
    };
    struct Entry {
        Shape shape;
        float deviceTop = 0, deviceHeight = 0;  // where the paint's colour is sampled per row
        std::vector<Row> rows;
        std::vector<Run> runs;
        // The packed source pixel of each run (red in the low byte, alpha 0 for a run that
        // paints nothing) for the plain colour `sourcesFor` in the normal mode, worked out
        // again when the colour changes: a shape filled in one colour frame after frame paints
        // its runs without weighing each of them again. Sized with the runs when kept, so that
        // painting in another colour allocates nothing.
        std::vector<std::uint32_t> sources;
        float sourcesFor[4] = {};
        bool sourcesHeld = false;
        // The coverage was scanned by columns, which blend pixel by pixel: paint beyond 0..1,
        // which a row's span kernel blends otherwise, is painted pixel by pixel from it too.
        bool byColumns = false;
    };

    // The hash of a shape's conditions and its first `count` points.
    static std::uint64_t hashOf(const vec2* points, std::int32_t count, float scale, const vec2& origin, const GS_Rect& clip,
                                std::int32_t pixelWidth, std::int32_t pixelHeight, bool gradient);
    // The kept coverage of the shape, or null.
    Entry* find(std::uint64_t hash, const vec2* points, std::int32_t count, float scale, const vec2& origin,
                      const GS_Rect& clip, std::int32_t pixelWidth, std::int32_t pixelHeight, bool gradient);
    // Keeps a copy of `entry` (unless it is too large), dropping the least recently used. A
    // kept shape of the same hash gives way to it.
    void keep(const Entry& entry);

    std::vector<Entry> entries;
    std::unordered_map<std::uint64_t, std::size_t> byHash;  // one entry per hash
    // Beside each entry, in the same order, when it was last used: the oldest is searched for
    // in these few kilobytes rather than in the entries themselves.
    std::vector<std::uint64_t> lastUses;
    Entry spare;  // storage of a dropped shape, for the next one kept
    std::size_t runCount = 0;
    std::size_t pointCount = 0;
    std::uint64_t uses = 0;

private:
    void drop(std::size_t index);
};
