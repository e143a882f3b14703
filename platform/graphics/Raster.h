#pragma once
// The raster core of the native drawing stand-in: a bitmap context over caller memory
// (8-bit premultiplied RGBA, red first, rows top to bottom) with a current transform (user
// space y up, so memory row 0 is the top of the picture), a path of lines, curves and arcs,
// filling by the non-zero or even-odd rule with exact-area coverage, clipping to
// rectangles and paths (an 8-bit mask per saved state; whole-pixel rectangles, and several
// that do not overlap, without mask),
// strokes with butt caps and miter joins (limit 10), colours, global alpha and the blend
// modes of PixelKernels.h.
//
// Coverage c of a pixel and the colour's alpha a give F = c × a × 255; the source pixel is
// (trunc(r × F), trunc(g × F), trunc(b × F), trunc(F)) blended with blendPixel, so a
// whole-pixel fill gives the same bytes as the editor's software fills.
//
// THREADS: one thread at a time per context; contexts share nothing.

#include "platform/graphics/CoverageRuns.h"
#include "platform/graphics/CoverageStore.h"
#include "platform/graphics/OutlinePath.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace gs::plat::text {
class Face;
class Line;
struct PositionedGlyph;
}

namespace gs::plat::graphics {

class Gradient;
class Image;

struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + c y + tx, y' = b x + d y + ty

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // This transform applied after `first`.
    Affine after(const Affine& first) const;
    // The transform that undoes this one; nothing when it flattens the plane.
    std::optional<Affine> inverted() const;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

enum class FillRule { nonZero, evenOdd };

// Adds the signed area coverage of the closed polygon, moved by (dx, dy), to `cells`: `rows`
// rows of `columns` floats, entry 0 of a row collecting everything left of column 0 and
// entry c + 1 column c (cells from columns - 1 on take nothing). The running sum of a row's
// entries is the winding of each pixel, exact for the polygon's area inside the pixel.
void accumulatePolygon(const Point* polygon, std::size_t count, double dx, double dy, float* cells, int columns, int rows);

class Context {
public:
    // A context over `pixels` (`rowBytes` per row, at least width × 4), which must outlive
    // it. Null for a missing buffer or a bad size.
    static std::unique_ptr<Context> bitmap(std::uint8_t* pixels, int width, int height, int rowBytes);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Save and restore the transform, clip, colours, line width, alpha, blend mode and
    // antialiasing. A restore without a save does nothing.
    void saveGState();
    void restoreGState();

    void translateCTM(double dx, double dy);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double radians);
    const Affine& getCTM() const { return state_.ctm; }

    void beginPath();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    // moveTo the first of `count` points (x, y pairs in `xy`) and lineTo each of the others,
    // in one step: the same path, built without a call per point.
    void addLines(const double* xy, std::size_t count);
    void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    // An arc around (cx, cy) from angle `start` to `end` (radians), counter-clockwise in user
    // space unless `clockwise`; joined to the current point by a line.
    void addArc(double cx, double cy, double radius, double start, double end, bool clockwise);
    void addRect(const Rect& r);
    void closePath();
    void addOutline(const OutlinePath& outline);
    // Fills the glyph outlines of `line` in its colour (non-zero rule), the start of its
    // baseline at `baseline` in user space: through the transform, clip, alpha and blend mode
    // like any fill. The current path stays as it is.
    void drawTextLine(const text::Line& line, Point baseline);
    // Paints the clip area with the gradient along the axis from `from` to `to` (user
    // space): a pixel takes the colour at its centre's projection onto the axis; before the
    // start only with `extendBefore`, past the end only with `extendAfter`. Through the
    // alpha and blend mode. Nothing for an axis of no length.
    void drawLinearGradient(const Gradient& gradient, Point from, Point to, bool extendBefore, bool extendAfter);
    // Draws `image` into `rect` (user space; the image's top row along the rectangle's top
    // edge, y up), through the transform, clip, alpha and blend mode: each pixel centre
    // inside the transformed rectangle samples the image, nearest or bilinear as the image
    // asks.
    void drawImage(const Rect& rect, const Image& image);
    // A copy of the pixels as they are now, drawn with interpolation.
    std::shared_ptr<const Image> snapshot() const;
    bool isPathEmpty() const { return path_.empty(); }
    // Bounds of the current path in user space (the points of the path, controls included).
    Rect pathBounds() const;

    // Fill the current path and clear it.
    void fillPath(FillRule rule = FillRule::nonZero);
    // Stroke the current path with the line width and clear it.
    void strokePath();
    // The current path becomes the outline of its stroke.
    void replacePathWithStroke();
    void fillRect(const Rect& r);
    // Intersects the clip with the current path (then cleared) or a rectangle.
    void clipToPath(FillRule rule = FillRule::nonZero);
    void clipToRect(const Rect& r);

    void setFillColor(double r, double g, double b, double a);
    void setStrokeColor(double r, double g, double b, double a);
    void setLineWidth(double w);
    void setAlpha(double a);
    // Modes 0..12 of PixelKernels.h; others are ignored.
    void setBlendMode(int mode);
    void setShouldAntialias(bool on);

    int width() const { return width_; }
    int height() const { return height_; }

    // The coverage of fills and text lines is kept in `store` from now on, so that a surface
    // drawn through a new context each time (a window's display pass) still paints the shapes
    // it drew before from their kept coverage. Without a store of its own the context keeps
    // the coverage for itself. Null goes back to the context's own.
    void keepCoverageIn(std::shared_ptr<CoverageStore> store);

private:
    Context(std::uint8_t* pixels, int width, int height, int rowBytes);

    // Pixels x0 <= x < x1, y0 <= y < y1.
    struct ClipBox {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    // Device-space polygons of a path: sub-paths flattened, each closed. The first `count`
    // entries of `list` are in use; the rest keep their storage for the next path.
    struct Polygons {
        std::vector<std::vector<Point>> list;
        std::size_t count = 0;
    };
    // Coverage 0..255 of the pixels x0 <= x < x0 + stride, y0 <= y < y0 + rows.
    struct ClipMask {
        std::vector<std::uint8_t> data;
        int x0 = 0, y0 = 0, stride = 0;
        std::uint8_t at(int x, int y) const
        {
            return data[static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x - x0)];
        }
    };

    struct State {
        Affine ctm;
        double fill[4] = {0, 0, 0, 1};
        double stroke[4] = {0, 0, 0, 1};
        double lineWidth = 1;
        double alpha = 1;
        int blendMode = 1;
        bool antialias = true;
        // The clip: whole-pixel bounds, and a coverage mask when the clip is not a whole
        // rectangle (shared between saved states until changed). The mask covers only the
        // area the clip bounds had when it was made, which holds every later bounds.
        int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;
        std::shared_ptr<const ClipMask> mask;
        // Or, without mask, two or more whole-pixel rectangles that do not overlap, inside
        // the bounds, which are theirs: a window's dirty regions. Each drawing call paints
        // through each of them as if the clip were that rectangle alone, which gives the
        // bytes a mask of them would, without building one over all the space between.
        std::shared_ptr<const std::vector<ClipBox>> pieces;
    };

    // Runs `draw` once per rectangle of a clip of pieces, with the bounds that rectangle and
    // no pieces; once as it stands for any other clip.
    template <typename Draw>
    void throughEachPiece(Draw&& draw)
    {
        if (state_.pieces == nullptr) {
            draw();
            return;
        }
        const std::shared_ptr<const std::vector<ClipBox>> pieces = std::move(state_.pieces);
        state_.pieces = nullptr;
        const ClipBox bounds{state_.clipX0, state_.clipY0, state_.clipX1, state_.clipY1};
        for (const ClipBox& piece : *pieces) {
            state_.clipX0 = piece.x0, state_.clipY0 = piece.y0, state_.clipX1 = piece.x1, state_.clipY1 = piece.y1;
            draw();
        }
        state_.clipX0 = bounds.x0, state_.clipY0 = bounds.y0, state_.clipX1 = bounds.x1, state_.clipY1 = bounds.y1;
        state_.pieces = pieces;
    }
    // The whole-pixel rectangles the polygons are, clipped to the bounds (empty ones left
    // out), when every polygon is an axis-aligned rectangle on whole device pixels and none
    // overlaps another; nothing otherwise.
    std::optional<std::vector<ClipBox>> wholePixelBoxes(const Polygons& polygons) const;
    // Makes the clip `boxes` (disjoint, inside the bounds): bounds alone for none or one.
    void clipToBoxes(std::vector<ClipBox> boxes);
    // A clip of pieces as the equal coverage mask, for intersecting with a general path.
    void piecesToMask();

    // Pixel rows y0..y1 and columns x0..x1 (exclusive) that a fill can touch; empty when
    // x1 <= x0 or y1 <= y0.
    struct Region {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
        int columns() const { return x1 - x0 + 2; }  // cell -1 (everything left), the row's cells, one past
    };
    // Runs of pixels whose running sum of cells (the winding) is the run's value; what shade
    // makes of a pixel depends on nothing else of the cells.
    using WindingRun = CoverageRun<double>;
    using WindingRow = CoverageRow;
    // The first byte of a kept coverage's key: what kind of shape the rest describes.
    static constexpr std::uint8_t kPathFillKey = 1;
    static constexpr std::uint8_t kTextLineKey = 2;
    static constexpr std::uint8_t kStrokeKey = 3;
    // The path points a context keeping coverage has room for from the start.
    static constexpr std::size_t kReservedPathPoints = 512;
    // On a bitmap of at least kUncachedFillBytes, which the caches cannot hold, an opaque
    // rectangle of at least kUncachedFillLeast bytes is written past the caches: reading its
    // lines in only to overwrite them would double the memory traffic.
    static constexpr std::size_t kUncachedFillBytes = 8 * 1024 * 1024;
    static constexpr std::size_t kUncachedFillLeast = 256 * 1024;

    void flattenInto(const OutlinePath& path, Polygons& out) const;
    std::vector<std::vector<Point>> flatten(const OutlinePath& path, bool closeAll) const;
    OutlinePath strokeOutline(const OutlinePath& path) const;
    // The region of the polygons inside the clip bounds.
    Region regionOf(const Polygons& polygons) const;
    // Accumulates the polygons' coverage over `region` into cells_.
    void accumulate(const Polygons& polygons, const Region& region);
    // Coverage (0..1) of accumulated `cells` over `region`, through `visit(x, y, coverage)`
    // and, for fully covered stretches of a row, `visitFull(fromX, toX, y)`.
    template <typename Visit, typename VisitFull>
    void shade(const float* cells, const Region& region, FillRule rule, Visit&& visit, VisitFull&& visitFull);
    // Coverage of the polygons over the clip bounds, as shade gives it.
    template <typename Visit, typename VisitFull>
    void rasterise(const Polygons& polygons, FillRule rule, Visit&& visit, VisitFull&& visitFull);
    void paint(const Polygons& polygons, FillRule rule, const double colour[4]);
    void paintCells(const float* cells, const Region& region, FillRule rule, const double colour[4]);
    // The windings of accumulated `cells` over `region`, appended as runs of equal winding
    // (none for a winding of 0) and rows that have runs.
    static void windingRunsOf(const float* cells, const Region& region, std::vector<WindingRow>& rows, std::vector<WindingRun>& runs);
    // What paintCells paints for the cells the runs come from, by the non-zero rule.
    void paintWindingRuns(const std::vector<WindingRow>& rows, const std::vector<WindingRun>& runs, const double colour[4]);
    // The polygons' windings by the non-zero rule, kept under `key` (with `held` alive) and
    // painted: what paint gives.
    void paintAndKeep(const Polygons& polygons, std::shared_ptr<const void> held, const double colour[4]);
    // Adds what windings depend on besides the outline: the transform and the clip bounds.
    void addPlacement(CoverageKey& key) const;
    CoverageStore& coverage();
    // The source pixel of a colour through the alpha and blend mode: weight `a` (0..255) and
    // the fully covered pixel.
    struct SourcePixel {
        double a = 0;
        float r = 0, g = 0, b = 0, fullF = 0;
        std::uint8_t full[4] = {};
        int mode = 1;
    };
    SourcePixel sourceOf(const double colour[4]) const;
    // Pixels from..to (exclusive) of row y, fully covered.
    void paintFull(const SourcePixel& source, int from, int to, int y);
    // The source pixel that source-over paints for a run of `winding` without clip mask,
    // packed red first from the low byte; 0 for a run that paints nothing.
    static std::uint32_t overPixelOf(const SourcePixel& source, double winding, bool antialias);
    // What paintWindingRuns paints for the runs of `kept`; without clip mask in source-over
    // from the source pixels kept with them for the colour.
    void paintKept(CoverageStore::Entry& kept, const double colour[4]);
    // paintWindingRuns without clip mask in source-over, in one tight loop: the runs of text
    // and frame edges are mostly a pixel or two long.
    void paintWindingRunsOver(const std::vector<WindingRow>& rows, const std::vector<WindingRun>& runs, const SourcePixel& source);
    // Pixels from..to (exclusive) of row y, each at weight F (coverage × alpha × 255).
    void paintWeighted(const SourcePixel& source, float F, int from, int to, int y);
    // strokePath inside the clip bounds, without clearing the path.
    void strokeWithinBounds();
    // fillRect of a rectangle on whole device pixels without clip mask; false when it is not
    // one.
    bool fillWholePixelRect(const Rect& r);
    // Flattens `path` into the context's own polygon storage and paints it; by the non-zero
    // rule from its kept coverage when it was filled before under the same conditions.
    void paintPath(const OutlinePath& path, FillRule rule, const double colour[4]);

    std::uint8_t* pixels_;
    int width_, height_, rowBytes_;
    State state_;
    std::vector<State> saved_;
    OutlinePath path_;
    Point current_{};
    bool hasCurrent_ = false;
    std::vector<float> cells_;  // accumulation rows, reused from fill to fill
    Polygons polygons_;         // flattened paths, reused from fill to fill
    OutlinePath placedText_;    // a line's glyph outlines on the page, reused from line to line
    // Scaled image drawing without rotation, reused from draw to draw: every device row steps
    // through the same image columns, so they are worked out once per draw.
    struct BilinearColumn {
        int left, right;           // the two image columns, edges held
        float weight, rest;        // the right column's weight and 1 − weight
    };
    // A row of the image resampled at every device column of the draw (four floats a column),
    // and the image row it was made from (−1: none yet).
    struct ResampledRow {
        std::vector<float> channels;
        int imageRow = -1;
    };
    // drawImage of `image` into `rect` over device rows y0..y1 and columns x0..x1 (exclusive)
    // when the transform neither rotates nor shears, without mask and with normal blending:
    // bilinear at any alpha, nearest at full alpha. `inverse` undoes the transform.
    void drawImageUnrotated(const Image& image, const Rect& rect, const Affine& inverse, int x0, int x1, int y0, int y1,
                            double alpha);
    std::vector<int> imageColumns_;  // the image column of each device column of a row, −1 outside
    std::vector<std::uint32_t> imageRow_;  // a row's source pixels, packed as sourceOverPacked takes them
    std::vector<BilinearColumn> bilinearColumns_;
    ResampledRow resampled_[2];
    std::shared_ptr<CoverageStore> coverage_;  // made at the first fill unless handed over
    CoverageKey key_;                          // the key of the fill being painted, reused
    std::vector<WindingRow> keptRows_;         // the windings of the fill being painted, reused
    std::vector<WindingRun> keptRuns_;
};

}  // namespace gs::plat::graphics
