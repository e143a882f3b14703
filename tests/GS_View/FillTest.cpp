/*
 * Tests the software pixel context's filling of point lists: exact coverage at whole and half
 * pixels, the break marker written after the last counted point, holes from opposite winding,
 * gradients, shaders, origin, scale, clip and bad input. The later tests compare whole buffers
 * byte for byte: a shape filled again from kept coverage, a plain fill against the shader-driven
 * per-pixel path, and four-point fills and drawn lines against the scan that ScanOnlyContext
 * forces. Each comparison starts from the same patterned background, made by contextUnder or
 * contextOf. The last two tests drive GS_FillCoverage directly, checking its caps on entries, runs
 * and points and its lookup by hash and conditions.
 */
#include "GS_View/GS_FillCoverage.h"
#include "platform/graphics/PixelKernels.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using gs::test::makeContext;
using gs::test::probe;

// A rectangle as the five-point list of the shape operations, with room for the marker.
std::vector<vec2> rect(float x0, float y0, float x1, float y1)
{
    // The fifth point closes the loop back at (x0, y0), so callers pass a count of 5. The sixth
    // entry is the slot fillPath writes its break marker into when the fifth point is not one, as
    // BreakMarkerIsWrittenOnlyWhenMissing shows.
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}, {0, 0}};
}

// `base` becomes a gradient from its own colour to (r, g, b, a) at its end.
void addEndStop(GS_Colour& base, float r, float g, float b, float a)
{
    // The stop is allocated with new and handed to base through addChild; nothing in this helper
    // deletes it.
    auto* stop = new GS_Colour();
    stop->setRGBA(r, g, b, a);
    // Location 1 puts the stop at the far end, so a fill runs from base's own colour at the top of
    // its bounding box to this colour at the bottom.
    stop->setLocation(1);
    stop->setElement(true);
    base.addChild(stop);
}

// A five-pointed star of ten points, with room for the marker.
std::vector<vec2> starPoints()
{
    std::vector<vec2> star;
    for (int i = 0; i < 10; ++i) {
        // Even points lie on the outer radius 11.3 and odd ones on the inner radius 4.7. The angle
        // 0.6283185 is a tenth of a full turn, so the ten points go once round (18.2, 14.6),
        // starting straight above the centre because y is the centre minus radius times cos.
        const float radius = i % 2 == 0 ? 11.3f : 4.7f, angle = static_cast<float>(i) * 0.6283185f;
        star.push_back({18.2f + radius * std::sin(angle), 14.6f - radius * std::cos(angle)});
    }
    // The trailing zero point is room only; callers pass a count of 10.
    star.push_back({0, 0});
    return star;
}

TEST(Fill, WholePixelRectangleIsExact)
{
    auto c = makeContext(32, 32);
    // The packed colour is read as red, green, blue and alpha bytes, which is why pixels inside
    // come out 51, 102, 204, 255.
    c->setColourPacked(0x3366CCFF);
    auto pts = rect(2, 3, 12, 13);
    c->fillPath(pts.data(), 5, nullptr);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Edges on whole pixel boundaries cover pixels 2 to 11 across and 3 to 12 down
            // entirely, and nothing outside. Every pixel is therefore either the full colour or
            // untouched zero.
            const bool inside = x >= 2 && x <= 11 && y >= 3 && y <= 12;
            if (inside) EXPECT_PIXEL(*c, x, y, 51, 102, 204, 255);
            else EXPECT_PIXEL(*c, x, y, 0, 0, 0, 0);
        }
    auto half = makeContext(32, 32);
    half->setColourPacked(0x3366CC80);
    auto pts2 = rect(2, 3, 12, 13);
    half->fillPath(pts2.data(), 5, nullptr);
    // With alpha 128 the buffer holds colour scaled by alpha and rounded down: 51 becomes 25, 102
    // becomes 51 and 204 becomes 102.
    EXPECT_PIXEL(*half, 5, 5, 25, 51, 102, 128);
}

TEST(Fill, HalfPixelEdgesGiveExactAreas)
{
    auto c = makeContext(32, 32);
    c->setColourPacked(0x000000FF);
    auto pts = rect(10.5f, 10, 20.5f, 20);
    c->fillPath(pts.data(), 5, nullptr);
    // An edge at x = 10.5 covers half of pixel 10; half of 255 is 127.5, stored as 127. The right
    // edge at 20.5 likewise half covers pixel 20, and pixel 21 is untouched.
    EXPECT_EQ(probe(*c, 10, 15)[3], 127);
    EXPECT_EQ(probe(*c, 20, 15)[3], 127);
    for (int x = 11; x <= 19; ++x) EXPECT_EQ(probe(*c, x, 15)[3], 255) << x;
    EXPECT_EQ(probe(*c, 21, 15)[3], 0);

    auto d = makeContext(32, 32);
    d->setColourPacked(0x000000FF);
    auto pts2 = rect(10.5f, 10.5f, 20.5f, 20.5f);
    d->fillPath(pts2.data(), 5, nullptr);
    // Both half-pixel edges meet in pixel (10, 10), which is covered a quarter: 255 / 4 is 63.75,
    // stored as 63. Pixels on one edge only get 127.
    EXPECT_EQ(probe(*d, 10, 10)[3], 63);
    EXPECT_EQ(probe(*d, 15, 10)[3], 127);
    EXPECT_EQ(probe(*d, 10, 15)[3], 127);
    EXPECT_EQ(probe(*d, 15, 15)[3], 255);
}

TEST(Fill, BreakMarkerIsWrittenOnlyWhenMissing)
{
    auto c = makeContext(8, 8);
    // Packed 0xFF is opaque black.
    c->setColourPacked(0xFF);
    std::vector<vec2> pts = {{1, 1}, {1, 5}, {5, 5}, {5, 1}, {1, 1}, {7, 7}};
    // The fifth point (1, 1) is not a break marker, so fillPath writes one into pts[5], over (7,
    // 7).
    c->fillPath(pts.data(), 5, nullptr);
    EXPECT_TRUE(isPathBreak(pts[5]));
    std::vector<vec2> marked = {{1, 1}, {1, 5}, {5, 5}, {5, 1}, kPathBreak, {7, 7}};
    // Here the last counted point already is the marker, so the slot after it keeps (7, 7).
    c->fillPath(marked.data(), 5, nullptr);
    EXPECT_EQ(marked[5], (vec2{7, 7}));
}

TEST(Fill, SubPathsOfOppositeDirectionMakeHoles)
{
    struct Case {
        bool reversed;
        int inner;
    };
    // Reversed, the inner square winds against the outer one and leaves a hole. In the same
    // direction the two windings add and the inner square stays filled, so the fill is not
    // even-odd.
    for (const Case& k : {Case{true, 0}, Case{false, 255}}) {
        auto c = makeContext(32, 32);
        c->setColourPacked(0xFF);
        // kPathBreak separates the two sub-paths within the one point list.
        std::vector<vec2> pts = {{2, 2}, {2, 22}, {22, 22}, {22, 2}, {2, 2}, kPathBreak};
        std::vector<vec2> inner = {{8, 8}, {8, 16}, {16, 16}, {16, 8}, {8, 8}};
        if (k.reversed) std::reverse(inner.begin(), inner.end());
        pts.insert(pts.end(), inner.begin(), inner.end());
        pts.push_back({0, 0});
        // The count leaves out the trailing spare point.
        c->fillPath(pts.data(), static_cast<int>(pts.size()) - 1, nullptr);
        EXPECT_EQ(probe(*c, 12, 12)[3], k.inner) << k.reversed;
        EXPECT_EQ(probe(*c, 4, 12)[3], 255);
    }
}

TEST(Fill, ThinShapesAndTheLastRowStillDraw)
{
    auto c = makeContext(16, 16);
    c->setColourPacked(0xFF);
    // The rectangle covers 0.4 of row 5's height (5.3 to 5.7), about 102 of 255, hence the bounds
    // 90 to 115; rows 4 and 6 get nothing.
    auto thin = rect(2, 5.3f, 8, 5.7f);
    c->fillPath(thin.data(), 5, nullptr);
    EXPECT_GT(probe(*c, 4, 5)[3], 90);
    EXPECT_LT(probe(*c, 4, 5)[3], 115);
    EXPECT_EQ(probe(*c, 4, 4)[3], 0);
    EXPECT_EQ(probe(*c, 4, 6)[3], 0);
    // The bottom edge lies on the buffer's own edge at y = 16, and row 15 must still come out
    // fully covered.
    auto bottom = rect(0, 12, 16, 16);
    c->fillPath(bottom.data(), 5, nullptr);
    EXPECT_EQ(probe(*c, 3, 15)[3], 255);
}

TEST(Fill, GradientPaintRunsDownTheBoundingBox)
{
    auto c = makeContext(16, 16);
    GS_Colour g;
    g.setRGBA(0, 0, 0, 1);
    addEndStop(g, 1, 1, 1, 1);
    c->setColour(&g);
    auto pts = rect(0, 0, 4, 10);
    c->fillPath(pts.data(), 5, nullptr);
    // The gradient parameter follows the row over the box's height of 10: row 0 gives 0, row 5
    // gives half of 255 (127), and row 9 gives 0.9 of 255 (229.5, stored as 229).
    EXPECT_PIXEL(*c, 1, 0, 0, 0, 0, 255);
    EXPECT_PIXEL(*c, 1, 5, 127, 127, 127, 255);
    EXPECT_PIXEL(*c, 1, 9, 229, 229, 229, 255);

    auto columns = makeContext(16, 16);
    columns->setColour(&g);
    auto pts2 = rect(0, 0, 4, 10);
    // fillPathIntoBuffer paints every row in the gradient's base colour, black, rather than along
    // its stops.
    columns->fillPathIntoBuffer(pts2.data(), 5);
    for (int y : {0, 5, 9}) EXPECT_PIXEL(*columns, 1, y, 0, 0, 0, 255);
}

TEST(Fill, AlphaModeClearsOutsideTheShape)
{
    auto c = makeContext(32, 32);
    // Every byte starts at 200, so any pixel the fill leaves alone would stay grey.
    for (int i = 0; i < 32 * 32 * 4; ++i) c->getBuffer()[i] = 200;
    c->setColourPacked(0xFF);
    // In blend mode 11 the pixels the circle does not reach are cleared to zero, and those it
    // covers are scaled by the coverage. The rim pixel at x = 8 is only partly covered and lands
    // strictly between 0 and 200.
    c->setBlendMode(11);
    c->fillCircle({16, 16}, 8);
    EXPECT_PIXEL(*c, 1, 1, 0, 0, 0, 0);
    EXPECT_PIXEL(*c, 16, 30, 0, 0, 0, 0);
    EXPECT_PIXEL(*c, 30, 16, 0, 0, 0, 0);
    EXPECT_PIXEL(*c, 16, 16, 199, 199, 199, 199);  // (200 × 255 + 127) >> 8
    const int edge = probe(*c, 8, 16)[3];
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 200);
}

// A star of many edges, tall and narrow: the column scan fills it.
std::vector<vec2> tallPolygon()
{
    std::vector<vec2> pts;
    const int n = 120;
    for (int i = 0; i < n; ++i) {
        // Alternate points at radius 10 and 9 make a star of 120 edges. x is squeezed by 0.3 and y
        // stretched by 2.8, so the shape is about 6 pixels across and 56 down, around (16, 32).
        const double a = 2 * M_PI * i / n;
        const double r = (i % 2) ? 9.0 : 10.0;
        pts.push_back({static_cast<float>(16 + r * std::sin(a) * 0.3), static_cast<float>(32 + r * std::cos(a) * 2.8)});
    }
    pts.push_back({0, 0});
    return pts;
}

TEST(Fill, TallManyEdgedPolygonsGoColumnWiseWithTheSameResult)
{
    auto viaFill = makeContext(32, 64);
    viaFill->setColourPacked(0x336699FF);
    auto pts = tallPolygon();
    // The count leaves out the trailing spare point. fillPath and fillPathIntoBuffer must then
    // give every byte within 1 of each other.
    viaFill->fillPath(pts.data(), static_cast<int>(pts.size()) - 1, nullptr);
    auto viaColumns = makeContext(32, 64);
    viaColumns->setColourPacked(0x336699FF);
    auto pts2 = tallPolygon();
    viaColumns->fillPathIntoBuffer(pts2.data(), static_cast<int>(pts2.size()) - 1);
    int covered = 0;
    for (int i = 0; i < 32 * 64 * 4; ++i) {
        ASSERT_NEAR(viaFill->getBuffer()[i], viaColumns->getBuffer()[i], 1) << i;
        covered += viaFill->getBuffer()[i] != 0;
    }
    // More than 100 nonzero bytes shows the comparison was not between two empty buffers.
    EXPECT_GT(covered, 100);
}

// Rasterised by rows with a shader (no hand-over) versus by columns: within 1 per channel.
TEST(Fill, RowAndColumnScansAgreeOnAnyPolygon)
{
    // The shader changes no colour, so any difference between the two buffers comes from the scan
    // direction alone.
    struct Nop : PathShader {
        void shade(const vec2&, GS_Colour&) override { ++calls; }
        int calls = 0;
    } shader;
    auto rows = makeContext(40, 40);
    rows->setColourPacked(0x80FF40FF);
    std::vector<vec2> tri = {{3.3f, 4.1f}, {35.7f, 12.9f}, {12.2f, 37.6f}, {0, 0}};
    auto tri2 = tri;
    rows->fillPath(tri.data(), 3, &shader);
    auto columns = makeContext(40, 40);
    columns->setColourPacked(0x80FF40FF);
    columns->fillPathIntoBuffer(tri2.data(), 3);
    for (int i = 0; i < 40 * 40 * 4; ++i) ASSERT_NEAR(rows->getBuffer()[i], columns->getBuffer()[i], 1) << i;
    // The triangle's area is about 503 square pixels, so more than 300 calls shows the row scan
    // did run the shader over the shape.
    EXPECT_GT(shader.calls, 300);
}

TEST(Fill, CoverageFillMatchesTheScanFill)
{
    auto scan = makeContext(300, 40);
    scan->setColourPacked(0x204060FF);
    auto a = rect(3.5f, 2.25f, 290.75f, 30);
    scan->fillPath(a.data(), 5, nullptr);
    auto tiles = makeContext(300, 40);
    tiles->setColourPacked(0x204060FF);
    auto b = rect(3.5f, 2.25f, 290.75f, 30);
    // fillPathCoverage takes the four corners without the closing fifth point. The fractional
    // edges at 3.5, 2.25 and 290.75 check partial coverage on three sides, over a width of 300.
    tiles->fillPathCoverage(b.data(), 4);
    for (int i = 0; i < 300 * 40 * 4; ++i) ASSERT_NEAR(scan->getBuffer()[i], tiles->getBuffer()[i], 1) << i;
}

TEST(Fill, ShaderSeesEachCoveredPixelAndScaledOrigin)
{
    struct Tint : PathShader {
        void shade(const vec2& p, GS_Colour& c) override
        {
            // Each shaded pixel is recorded, so the list's length counts the covered pixels.
            positions.push_back(p);
            c.setRGBA(0, 1, 0, 1);
        }
        std::vector<vec2> positions;
    } tint;
    auto c = makeContext(16, 16);
    c->setColourPacked(0xFF0000FF);
    c->setOrigin(4, 2);
    auto pts = rect(0, 0, 2, 1);
    c->fillPath(pts.data(), 5, &tint);
    // The 2 by 1 rectangle covers exactly two pixels. The shader sees the first at that pixel's
    // centre in path coordinates, (0.5, 0.5), without the origin added.
    ASSERT_EQ(tint.positions.size(), 2u);
    EXPECT_EQ(tint.positions[0], (vec2{0.5f, 0.5f}));
    // The shader's green replaces the red that was set, and the origin (4, 2) puts the two pixels
    // at x 4 and 5 in row 2.
    EXPECT_PIXEL(*c, 4, 2, 0, 255, 0, 255);
    EXPECT_PIXEL(*c, 5, 2, 0, 255, 0, 255);
    EXPECT_PIXEL(*c, 6, 2, 0, 0, 0, 0);

    auto scaled = makeContext(16, 16);
    scaled->setColourPacked(0xFF);
    // At scale 2 the rectangle 0..2 becomes 4 pixels wide, and the origin is added in pixels after
    // scaling: pixels 1 to 4 are filled, 0 and 5 are not.
    scaled->setScale(2);
    scaled->setOrigin(1, 1);
    auto sp = rect(0, 0, 2, 2);
    scaled->fillPath(sp.data(), 5, nullptr);
    EXPECT_EQ(probe(*scaled, 1, 1)[3], 255);
    EXPECT_EQ(probe(*scaled, 4, 4)[3], 255);
    EXPECT_EQ(probe(*scaled, 5, 5)[3], 0);
    EXPECT_EQ(probe(*scaled, 0, 0)[3], 0);
}

TEST(Fill, ClipLimitsTheFill)
{
    auto c = makeContext(16, 16);
    c->setColourPacked(0xFF);
    // The clip is x, y, width and height, so pixels 4 to 7 on each axis lie inside it and probes
    // at 3 and 8 fall outside.
    c->setClipRect({4, 4, 4, 4});
    auto pts = rect(0, 0, 16, 16);
    c->fillPath(pts.data(), 5, nullptr);
    EXPECT_EQ(probe(*c, 3, 5)[3], 0);
    EXPECT_EQ(probe(*c, 4, 4)[3], 255);
    EXPECT_EQ(probe(*c, 7, 7)[3], 255);
    EXPECT_EQ(probe(*c, 8, 5)[3], 0);
    EXPECT_EQ(probe(*c, 5, 8)[3], 0);
}

TEST(Fill, MissingPaintIsLoggedAndBlackIsUsed)
{
    auto c = makeContext(8, 8);
    auto pts = rect(0, 0, 4, 4);
    // No colour was ever set. Two fills log the missing paint only once between them, and the fill
    // paints opaque black.
    const std::string log = gs::test::captureLog([&] {
        c->fillPath(pts.data(), 5, nullptr);
        c->fillPath(pts.data(), 5, nullptr);
    });
    EXPECT_EQ(log, "PaintColour is NULL\n");
    EXPECT_PIXEL(*c, 1, 1, 0, 0, 0, 255);
}

TEST(Fill, BadCoordinatesAreDroppedAndHugeSpansAreSafe)
{
    auto c = makeContext(16, 16);
    c->setColourPacked(0xFF);
    // Three of the seven counted points are unusable: not a number, infinite, and 2e9. The log
    // reports three points, and the other four still make the square from (1, 1) to (8, 8).
    std::vector<vec2> pts = {{1, 1}, {NAN, 3}, {1, 8}, {INFINITY, 4}, {8, 8}, {8, 1}, {2e9f, 1}, {0, 0}};
    const std::string log = gs::test::captureLog([&] { c->fillPath(pts.data(), 7, nullptr); });
    EXPECT_NE(log.find("3 points"), std::string::npos) << log;
    EXPECT_EQ(probe(*c, 4, 4)[3], 255);

    // Wider than any fixed span array: coverage arrays follow the buffer.
    auto wide = makeContext(5000, 2);
    wide->setColourPacked(0xFF);
    // The rectangle reaches 100 pixels past both sides, so the fill is cut to the buffer at x 0
    // and 4999.
    auto across = rect(-100, 0, 5100, 2);
    wide->fillPath(across.data(), 5, nullptr);
    EXPECT_EQ(probe(*wide, 4999, 1)[3], 255);
    EXPECT_EQ(probe(*wide, 0, 0)[3], 255);

    // Counts of zero and one make no shape; these calls only have to return, and nothing is
    // expected of the bytes.
    std::vector<vec2> none = {{0, 0}};
    wide->fillPath(none.data(), 0, nullptr);
    std::vector<vec2> one = {{3, 3}, {0, 0}};
    wide->fillPath(one.data(), 1, nullptr);
}

// --- kept coverage -------------------------------------------------------------------------

// Every kind of pixel under the fill: opaque, translucent, empty and colour above alpha.
void paintBackground(GS_Context& c)
{
    const std::size_t bytes = static_cast<std::size_t>(c.getPixelWidth()) * c.getPixelHeight() * 4;
    // Byte i gets (37 i + 11 (i / 4)) mod 256. Pixel 0 is 0, 37, 74, 111; pixel 1 is 159, 196, 233
    // with alpha 14, so its colour lies above its alpha.
    for (std::size_t i = 0; i < bytes; ++i) c.getBuffer()[i] = static_cast<std::uint8_t>((i * 37 + i / 4 * 11) % 256);
}

std::vector<std::uint8_t> bytesOf(GS_Context& c)
{
    // A copy of every byte of the buffer, width × height × 4, for comparing whole buffers.
    return {c.getBuffer(), c.getBuffer() + static_cast<std::size_t>(c.getPixelWidth()) * c.getPixelHeight() * 4};
}

struct Conditions {
    // The defaults are the unscaled, unshifted context, with a clip over the full 40 by 30 area.
    float scale = 1;
    vec2 origin{};
    GS_Rect clip{0, 0, 40, 30};
};

std::unique_ptr<gs::test::SoftwareContext> contextUnder(const Conditions& k)
{
    // The buffer is 40 by 30 times the scale, so at scale 2 it is 80 by 60 pixels.
    auto c = makeContext(static_cast<int>(40 * k.scale), static_cast<int>(30 * k.scale));
    c->setScale(k.scale);
    c->setOrigin(k.origin.x, k.origin.y);
    c->setClipRect(k.clip);
    return c;
}

// A fill of a shape drawn before under the same conditions paints from the coverage kept the
// first time, and one under other conditions scans again: either way the bytes are those of
// a first fill in a fresh context, whatever paint and blend mode it has.
TEST(Fill, RepeatedShapesPaintTheBytesOfAFirstFill)
{
    const std::vector<vec2> star = starPoints();
    // The two trailing zero points are room after the five points strokePath is given; every
    // stroked list in this file carries two such slots.
    const std::vector<vec2> polyline = {{2.2f, 25.1f}, {9.7f, 3.3f}, {17.1f, 22.8f}, {30.4f, 6.6f}, {37.9f, 27.2f}, {0, 0}, {0, 0}};
    // Tall shapes of more than a hundred edges, which the column scan fills: a narrow star and
    // a steep wavy stroke.
    std::vector<vec2> tallStar;
    for (int i = 0; i < 120; ++i) {
        // Radius alternates 10 and 9 over 120 points, squeezed to 0.4 across and stretched to 1.3
        // down, about (18.3, 15.2).
        const float a = 6.2831853f * static_cast<float>(i) / 120, radius = i % 2 != 0 ? 9.0f : 10.0f;
        tallStar.push_back({18.3f + radius * std::sin(a) * 0.4f, 15.2f + radius * std::cos(a) * 1.3f});
    }
    tallStar.push_back({0, 0});
    std::vector<vec2> wave;
    // Sixty points climb 0.44 a step, from y 1.7 to about 27.7, while x swings 2.5 either side of
    // 20.1; the resize adds the two spare slots.
    for (int i = 0; i < 60; ++i) wave.push_back({20.1f + 2.5f * std::sin(0.7f * static_cast<float>(i)), 1.7f + 0.44f * static_cast<float>(i)});
    wave.resize(wave.size() + 2);
    struct Shape {
        const char* name;
        std::function<void(GS_Context&)> draw;
    };
    const Shape shapes[] = {
        {"half-pixel rectangle", [](GS_Context& c) { auto p = rect(2.5f, 3.25f, 20.75f, 14.5f); c.fillPath(p.data(), 5, nullptr); }},
        {"star", [&](GS_Context& c) { auto p = star; c.fillPath(p.data(), 10, nullptr); }},
        {"frame", [](GS_Context& c) { c.strokeRect({4.5f, 4.5f, 20, 12}, 1); }},
        {"thick frame", [](GS_Context& c) { c.strokeRect({3.3f, 5.1f, 22, 13}, 2.5f); }},
        {"circle", [](GS_Context& c) { c.fillCircle({16, 12}, 7.3f); }},
        {"polyline", [&](GS_Context& c) { auto p = polyline; c.strokePath(p.data(), 5, false, 1.7f); }},
        {"tall star", [&](GS_Context& c) { auto p = tallStar; c.fillPath(p.data(), 120, nullptr); }},
        {"steep wave", [&](GS_Context& c) { auto p = wave; c.strokePath(p.data(), 60, false, 1.3f); }},
        // Lines long enough to be scanned (and kept) rather than filled as four points.
        {"grid line", [](GS_Context& c) { c.drawLine({10.75f, 1.5f}, {10.75f, 28.5f}, 0.5f); }},
        {"long level line", [](GS_Context& c) { c.drawLine({1.2f, 12.5f}, {38.3f, 13.1f}, 1); }},
    };
    GS_Colour gradient;
    gradient.setRGBA(0.1f, 0.2f, 0.9f, 0.9f);
    addEndStop(gradient, 1, 0.8f, 0.1f, 0.6f);
    GS_Colour other;
    other.setRGBA(0.9f, 0.1f, 0.4f, 1);
    struct Paint {
        std::uint32_t packed;  // 0: the gradient; 1: channels and alpha beyond 0..1
        std::int32_t mode;
    };
    // Each entry pairs a packed colour, or one of the two special values above, with a blend mode
    // number passed straight to setBlendMode.
    const Paint paints[] = {{0x3366CCFF, 1}, {0x3366CC80, 1}, {0xFF8800C0, 2}, {0x11EE7799, 9},
                            {0x22446688, 12}, {0x8899AAFF, 11}, {0, 1}, {1, 1}, {1, 2}};
    // Four conditions: the default; scale 2; a shift of (3, 2) with a narrow clip at a fractional
    // x; and scale 2 with a half-pixel x shift and a clip starting at y 3.25.
    const Conditions conditions[] = {{}, {2, {}, {0, 0, 40, 30}}, {1, {3, 2}, {5.5f, 2, 14, 20}}, {2, {1.5f, 0}, {0, 3.25f, 33, 30}}};
    // Sets the paint and mode before each draw, so that every context in a comparison draws with
    // identical state.
    auto fill = [&](GS_Context& c, const Shape& shape, const Paint& paint) {
        if (paint.packed == 0) c.setColour(&gradient);
        else if (paint.packed == 1) c.setColourRGBA(1.3f, -0.2f, 0.5f, 1.2f);
        else c.setColourPacked(paint.packed);
        c.setBlendMode(paint.mode);
        shape.draw(c);
    };
    for (const Shape& shape : shapes)
        for (const Conditions& k : conditions)
            for (const Paint& paint : paints) {
                // The reference: a new context, the patterned background, and one fill.
                auto fresh = contextUnder(k);
                paintBackground(*fresh);
                fill(*fresh, shape, paint);

                // The same shape in another colour first (scanned, then painted from its kept
                // coverage in that colour), then again over a new background.
                auto again = contextUnder(k);
                again->setColour(&other);
                shape.draw(*again);
                shape.draw(*again);
                // Repainting the background erases both draws in the other colour, so only
                // coverage kept from them can carry over into the fill below.
                paintBackground(*again);
                fill(*again, shape, paint);
                EXPECT_EQ(bytesOf(*again), bytesOf(*fresh)) << shape.name << " again, scale " << k.scale << " mode " << paint.mode;

                // The same shape first under other conditions: nothing of it may be reused.
                Conditions elsewhere = k;
                // A half-pixel shift of the origin changes the coverage of the edge pixels.
                // Coverage kept under it would paint wrong bytes if it were reused once the origin
                // is set back.
                elsewhere.origin.x += 0.5f;
                auto moved = contextUnder(elsewhere);
                moved->setColour(&other);
                shape.draw(*moved);
                // Only the origin is restored; scale, clip and buffer size are already those of k.
                moved->setOrigin(k.origin.x, k.origin.y);
                paintBackground(*moved);
                fill(*moved, shape, paint);
                EXPECT_EQ(bytesOf(*moved), bytesOf(*fresh)) << shape.name << " moved, scale " << k.scale << " mode " << paint.mode;
            }
}

// A plain fill paints from coverage runs with span kernels; a fill with a shader goes pixel
// by pixel and blends each with blendPixel. With a shader that changes nothing, both give the
// same bytes. And in the normal mode a fill is, pixel by pixel, source-over of what the same
// fill paints into an empty buffer. Shapes at fractional places, thin and wide, partly
// outside the buffer, clipped and scaled, in opaque, translucent and gradient paint.
TEST(Fill, PlainFillsGiveTheBytesOfThePixelByPixelPath)
{
    struct Unchanged : PathShader {
        void shade(const vec2&, GS_Colour&) override {}
    } unchanged;
    const std::vector<vec2> star = starPoints();
    struct Shape {
        const char* name;
        std::vector<vec2> points;  // with room for the marker
    };
    // Sloping edges one pixel across, a spike narrower than a pixel, and rectangles running past
    // each side of the 40 by 30 area.
    const Shape shapes[] = {
        {"half-pixel rectangle", rect(2.5f, 3.25f, 20.75f, 14.5f)},
        {"whole-pixel rectangle", rect(3, 4, 30, 20)},
        {"one pixel wide, sloping", {{3.2f, 2.1f}, {4.2f, 2.1f}, {31.7f, 26.4f}, {30.7f, 26.4f}, {0, 0}}},
        {"one pixel high, sloping gently", {{1.3f, 9.6f}, {38.6f, 14.2f}, {38.6f, 15.2f}, {1.3f, 10.6f}, {0, 0}}},
        {"a narrow spike", {{20.1f, 1.2f}, {20.4f, 28.7f}, {19.9f, 28.7f}, {0, 0}}},
        {"star", star},
        {"past the left and top", rect(-7.3f, -5.6f, 12.2f, 9.9f)},
        {"past the right and bottom", rect(25.4f, 17.7f, 52.1f, 41.3f)},
        {"wider than the buffer", rect(-20.5f, 6.5f, 70.25f, 8.75f)},
    };
    GS_Colour gradient;
    gradient.setRGBA(0.1f, 0.2f, 0.9f, 0.9f);
    addEndStop(gradient, 1, 0.8f, 0.1f, 0.6f);
    struct Paint {
        std::uint32_t packed;  // 0: the gradient
        std::int32_t mode;
    };
    // 0xFFFFFF03 is white at alpha 3, a nearly transparent paint.
    const Paint paints[] = {{0x3366CCFF, 1}, {0x3366CC80, 1}, {0xFFFFFF03, 1}, {0, 1}, {0xFF8800C0, 2}, {0x11EE7799, 9}};
    const Conditions conditions[] = {{}, {2, {}, {0, 0, 40, 30}}, {1, {3.5f, 2.25f}, {5.5f, 2, 14, 20}}, {1, {}, {0, 3.25f, 33, 26}}};
    for (const Shape& shape : shapes)
        for (const Conditions& k : conditions)
            for (const Paint& paint : paints) {
                auto fill = [&](GS_Context& c, PathShader* shader) {
                    if (paint.packed == 0) c.setColour(&gradient);
                    else c.setColourPacked(paint.packed);
                    c.setBlendMode(paint.mode);
                    auto points = shape.points;
                    // The count is the size minus 1, because every shape here carries one spare
                    // slot after its points.
                    c.fillPath(points.data(), static_cast<std::int32_t>(points.size()) - 1, shader);
                };
                auto plain = contextUnder(k);
                paintBackground(*plain);
                fill(*plain, nullptr);
                auto perPixel = contextUnder(k);
                paintBackground(*perPixel);
                // The unchanged shader sends this fill down the per-pixel path while keeping the
                // same colours as the plain fill.
                fill(*perPixel, &unchanged);
                EXPECT_EQ(bytesOf(*plain), bytesOf(*perPixel)) << shape.name << ", scale " << k.scale << ", mode " << paint.mode;
                // The composition check holds only for mode 1, the source-over mode, so the other
                // modes stop after the first comparison.
                if (paint.mode != 1) continue;
                auto alone = contextUnder(k);
                // The lone fill goes into a buffer without the background, so it holds only the
                // fill's own pixels, with zeros elsewhere.
                fill(*alone, nullptr);
                auto composed = contextUnder(k);
                paintBackground(*composed);
                const std::size_t pixels = static_cast<std::size_t>(composed->getPixelWidth()) * composed->getPixelHeight();
                for (std::size_t i = 0; i < pixels; ++i) {
                    const std::uint8_t* s = alone->getBuffer() + i * 4;
                    // Pixels the fill left at alpha 0 are skipped, so the background there stays
                    // as it was, byte for byte.
                    if (s[3] != 0) gs::plat::graphics::sourceOver(composed->getBuffer() + i * 4, s[0], s[1], s[2], s[3]);
                }
                EXPECT_EQ(bytesOf(*plain), bytesOf(*composed)) << shape.name << " over the background, scale " << k.scale;
            }
}

// A triangle or a quad in an array of exactly its points: nothing is written past it (the
// sanitizer watches the end of each array), and the bytes are those of the same points in an
// array with room, in plain and gradient paint, short and long, in the alpha mode too.
TEST(Fill, FewPointsNeedNoRoom)
{
    GS_Colour gradient;
    gradient.setRGBA(0.1f, 0.2f, 0.9f, 0.9f);
    addEndStop(gradient, 1, 0.8f, 0.1f, 0.6f);
    struct Shape {
        const char* name;
        std::vector<vec2> points;
    };
    const Shape shapes[] = {
        {"triangle", {{2.5f, 3.5f}, {30.2f, 8.1f}, {12.7f, 27.4f}}},
        {"short quad", {{4.2f, 5.1f}, {9.1f, 8.1f}, {8.6f, 8.97f}, {3.7f, 5.97f}}},
        {"long quad", {{3.5f, 1.5f}, {36.5f, 1.5f}, {36.5f, 28.5f}, {3.5f, 28.5f}}},
        {"a line's outline, tall", {{10.5f, 1}, {11, 1}, {11, 29}, {10.5f, 29}}},
    };
    struct Paint {
        std::uint32_t packed;  // 0: the gradient
        std::int32_t mode;
    };
    const Paint paints[] = {{0x3366CCFF, 1}, {0x3366CC80, 2}, {0, 1}, {0x8899AAFF, 11}};
    for (const Shape& shape : shapes)
        for (const Paint& paint : paints) {
            auto fill = [&](vec2* points) {
                auto c = makeContext(40, 30);
                c->setColourPacked(0x40506070);
                auto whole = rect(0, 0, 40, 30);
                // Each run starts from a new 40 by 30 context covered in a translucent grey, so
                // every blend mode meets a nonempty pixel everywhere.
                c->fillPath(whole.data(), 5, nullptr);
                if (paint.packed == 0) c->setColour(&gradient);
                else c->setColourPacked(paint.packed);
                c->setBlendMode(paint.mode);
                // The count is exactly the number of points, with no closing point and no spare
                // slot, so any write of a marker would land past the end of the exact array.
                c->fillPath(points, static_cast<std::int32_t>(shape.points.size()), nullptr);
                return bytesOf(*c);
            };
            const std::size_t n = shape.points.size();
            // The exact array has n entries only, so a write at index n would overrun it.
            std::unique_ptr<vec2[]> exact(new vec2[n]);
            std::copy(shape.points.begin(), shape.points.end(), exact.get());
            std::vector<vec2> roomy = shape.points;
            // roomy has one extra default-valued slot after the points.
            roomy.resize(n + 1);
            EXPECT_EQ(fill(exact.get()), fill(roomy.data())) << shape.name << ", mode " << paint.mode;
            // The points themselves must also come back unchanged.
            EXPECT_TRUE(std::equal(shape.points.begin(), shape.points.end(), exact.get())) << shape.name;
        }
}

// Every fill goes through the scan: a fill of four points is handed on with its break marker
// as a fill of five, which is the same shape to the scan but never a four-point fill.
class ScanOnlyContext : public gs::test::SoftwareContext {
public:
    void fillPath(vec2* points, std::int32_t count, PathShader* shader) override
    {
        // A four-point fill here writes a fifth slot, so the caller must pass an array of at least
        // five; every call on this class in this file does.
        if (count == 4) {
            points[4] = kPathBreak;
            count = 5;
        }
        // The base GS_PixelContext::fillPath is named explicitly so that the override does not
        // call itself again.
        GS_PixelContext::fillPath(points, count, shader);
    }
};

template <typename C>
std::unique_ptr<C> contextOf(const Conditions& k)
{
    // Unlike contextUnder, it builds any SoftwareContext subclass, so a ScanOnlyContext can be
    // made under the same conditions. It also paints the background itself.
    auto c = std::make_unique<C>();
    c->setSize(static_cast<int>(40 * k.scale), static_cast<int>(30 * k.scale));
    c->setScale(k.scale);
    c->setOrigin(k.origin.x, k.origin.y);
    c->setClipRect(k.clip);
    paintBackground(*c);
    return c;
}

struct FourPointPaint {
    std::uint32_t packed;  // 0: the gradient; 1: channels and alpha beyond 0..1
    std::int32_t mode;
};

void setPaint(GS_Context& c, const FourPointPaint& paint, GS_Colour& gradient)
{
    // The same three kinds of paint as in the earlier tests: the gradient, the out-of-range RGBA
    // colour, or a packed colour; the blend mode is set last.
    if (paint.packed == 0) c.setColour(&gradient);
    else if (paint.packed == 1) c.setColourRGBA(1.3f, -0.2f, 0.5f, 1.2f);
    else c.setColourPacked(paint.packed);
    c.setBlendMode(paint.mode);
}

// A fill of four points (a stroked segment's outline, above all) is painted without the
// scan's kept coverage: the bytes are those of the scan all the same, for any four points,
// at any place, under any clip, scale and paint.
TEST(Fill, FourPointFillsGiveTheBytesOfTheScan)
{
    struct Quad {
        const char* name;
        vec2 p[4];
    };
    // Besides slanted lines and bars, the quads cover concave, self-crossing and collinear shapes,
    // a repeated point, and shapes partly or wholly outside the buffer.
    const Quad quads[] = {
        {"a one-pixel line at 30 degrees", {{4.2f, 5.1f}, {30.1f, 20.1f}, {29.6f, 20.97f}, {3.7f, 5.97f}}},
        {"a half-pixel line, steep", {{12.3f, 1.6f}, {14.1f, 27.3f}, {13.85f, 27.32f}, {12.05f, 1.62f}}},
        {"a two-pixel line, shallow", {{1.4f, 10.2f}, {38.3f, 13.1f}, {38.14f, 15.09f}, {1.24f, 12.19f}}},
        {"an upright whole-pixel bar", {{10, 2}, {10, 28}, {11, 28}, {11, 2}}},
        {"a level half-pixel bar", {{2.5f, 7.5f}, {37.5f, 7.5f}, {37.5f, 8}, {2.5f, 8}}},
        {"shorter than a pixel", {{20.2f, 14.3f}, {20.6f, 14.5f}, {20.5f, 14.7f}, {20.1f, 14.5f}}},
        {"a wide parallelogram", {{3.3f, 4.4f}, {33.1f, 9.9f}, {30.2f, 26.6f}, {0.4f, 21.1f}}},
        {"a dart (concave)", {{5, 5}, {35, 15}, {5, 25}, {15, 15}}},
        {"a bow tie (crossing itself)", {{4.5f, 3.5f}, {34.5f, 26.5f}, {34.5f, 3.5f}, {4.5f, 26.5f}}},
        {"all on one line", {{2, 2}, {12, 7}, {22, 12}, {32, 17}}},
        {"a point twice", {{6.6f, 3.3f}, {6.6f, 3.3f}, {28.8f, 24.4f}, {9.1f, 22.2f}}},
        {"past the left and top", {{-9.5f, -4.2f}, {18.3f, 12.7f}, {17.3f, 14.4f}, {-10.5f, -2.5f}}},
        {"past the right and bottom", {{22.2f, 18.8f}, {61.7f, 45.1f}, {60.2f, 47.3f}, {20.7f, 21}}},
        {"wider than the buffer", {{-30.5f, 9.2f}, {75.5f, 11.4f}, {75.5f, 12.9f}, {-30.5f, 10.7f}}},
        {"outside the buffer", {{50, 40}, {60, 45}, {59, 46}, {49, 41}}},
    };
    GS_Colour gradient;
    gradient.setRGBA(0.1f, 0.2f, 0.9f, 0.9f);
    addEndStop(gradient, 1, 0.8f, 0.1f, 0.6f);
    const FourPointPaint paints[] = {{0x3366CCFF, 1}, {0x3366CC80, 1}, {0xFFFFFF03, 1}, {0xFF8800C0, 2},
                                     {0x11EE7799, 9}, {0x8899AAFF, 11}, {0, 1}, {1, 1}, {1, 2}};
    // The fifth condition adds scale 2 with a negative fractional origin and a clip at fractional
    // x and height.
    const Conditions conditions[] = {{}, {2, {}, {0, 0, 40, 30}}, {1, {3.5f, 2.25f}, {5.5f, 2, 14, 20}},
                                     {1, {}, {0, 3.25f, 33, 26}}, {2, {-1.5f, 0.75f}, {7.25f, 0, 20, 17.5f}}};
    for (const Quad& quad : quads)
        for (const Conditions& k : conditions)
            for (const FourPointPaint& paint : paints) {
                auto fill = [&](GS_Context& c) {
                    setPaint(c, paint, gradient);
                    // The fifth slot is left for ScanOnlyContext's marker, while the count stays
                    // 4.
                    vec2 points[5] = {quad.p[0], quad.p[1], quad.p[2], quad.p[3], {}};
                    c.fillPath(points, 4, nullptr);
                };
                auto direct = contextOf<gs::test::SoftwareContext>(k);
                fill(*direct);
                auto scanned = contextOf<ScanOnlyContext>(k);
                fill(*scanned);
                EXPECT_EQ(bytesOf(*direct), bytesOf(*scanned))
                    << quad.name << ", scale " << k.scale << ", clip x " << k.clip.x << ", mode " << paint.mode
                    << ", colour " << std::hex << paint.packed;
            }
}

// A line is the fill of its stroked outline: the bytes of strokePath of its two ends, filled
// by the scan. Lines at every angle, with ends between pixels, thin and wide, partly outside
// the buffer, clipped and scaled, one over another in translucent colours.
TEST(Fill, LinesGiveTheBytesOfTheirStrokedOutline)
{
    struct Line {
        const char* name;
        vec2 a, b;
        float width;
    };
    const Line lines[] = {
        {"level", {3.3f, 10.4f}, {36.2f, 10.4f}, 1},
        {"upright", {17.5f, 2.2f}, {17.5f, 27.9f}, 1},
        {"45 degrees", {2.1f, 1.1f}, {28.1f, 27.1f}, 1},
        {"up to the left", {35.6f, 24.2f}, {6.3f, 3.8f}, 1},
        {"shallow", {0.7f, 15.2f}, {39.1f, 17.3f}, 1},
        {"steep", {20.2f, 0.4f}, {21.9f, 29.6f}, 1},
        {"a cable's segment", {10.37f, 8.91f}, {19.62f, 26.05f}, 1},
        {"shorter than a pixel", {12.2f, 12.7f}, {12.9f, 13.1f}, 1},
        {"half a pixel wide", {4.4f, 22.2f}, {33.3f, 6.6f}, 0.5f},
        {"one and a half", {4.4f, 22.2f}, {33.3f, 6.6f}, 1.5f},
        {"two wide", {5.5f, 5.5f}, {34.5f, 20.5f}, 2},
        {"three wide", {5.5f, 25.5f}, {34.5f, 4.5f}, 3},
        {"nine wide", {8.1f, 4.2f}, {31.9f, 25.8f}, 9},
        {"past the left", {-12.3f, 4.4f}, {15.6f, 19.9f}, 1},
        {"past the bottom right", {24.4f, 20.2f}, {55.5f, 41.7f}, 2},
        {"across the whole buffer", {-20.2f, 29.9f}, {60.6f, 0.1f}, 1},
    };
    GS_Colour gradient;
    gradient.setRGBA(0.1f, 0.2f, 0.9f, 0.9f);
    addEndStop(gradient, 1, 0.8f, 0.1f, 0.6f);
    const FourPointPaint paints[] = {{0xFF8800FF, 1}, {0xFF880080, 1}, {0x40404005, 1}, {0x11EE7799, 9}, {0, 1}, {1, 1}};
    const Conditions conditions[] = {{}, {2, {}, {0, 0, 40, 30}}, {1, {3.5f, 2.25f}, {5.5f, 2, 14, 20}},
                                     {2, {-1.5f, 0.75f}, {7.25f, 0, 20, 17.5f}}};
    for (const Line& line : lines)
        for (const Conditions& k : conditions)
            for (const FourPointPaint& paint : paints) {
                // Nine passes one pixel apart, each over the last, as a cable's bands lie.
                auto draw = [&](GS_Context& c, bool asStroke) {
                    setPaint(c, paint, gradient);
                    for (int pass = 0; pass < 9; ++pass) {
                        // 0.37² + 0.93² is about 1.00, so passes lie one pixel apart, and the last
                        // is (2.96, 7.44) from the first.
                        const vec2 shift{0.37f * static_cast<float>(pass), 0.93f * static_cast<float>(pass)};
                        if (!asStroke) {
                            c.drawLine(line.a + shift, line.b + shift, line.width);
                            continue;
                        }
                        // Two ends followed by two spare slots, the room strokePath is given.
                        vec2 ends[4] = {line.a + shift, line.b + shift, {}, {}};
                        c.strokePath(ends, 2, false, line.width);
                    }
                };
                auto direct = contextOf<gs::test::SoftwareContext>(k);
                // Three ways of drawing: drawLine on the plain context, drawLine on
                // ScanOnlyContext where any four-point fill goes through the scan, and strokePath
                // of the two ends, also scanned.
                draw(*direct, false);
                auto scanned = contextOf<ScanOnlyContext>(k);
                draw(*scanned, false);
                auto stroked = contextOf<ScanOnlyContext>(k);
                draw(*stroked, true);
                EXPECT_EQ(bytesOf(*direct), bytesOf(*scanned)) << line.name << ", scale " << k.scale << ", clip x " << k.clip.x
                                                                << ", mode " << paint.mode << ", colour " << std::hex << paint.packed;
                EXPECT_EQ(bytesOf(*scanned), bytesOf(*stroked)) << line.name << " as a stroke, scale " << k.scale;
            }

    // A line of no length draws nothing; ends out of range are refused with strokePath's line.
    auto c = contextOf<gs::test::SoftwareContext>({});
    const std::vector<std::uint8_t> before = bytesOf(*c);
    c->setColourPacked(0xFF0000FF);
    // Both ends sit at (10.5, 10.5); a line of no length changes no byte.
    c->drawLine({10.5f, 10.5f}, {10.5f, 10.5f}, 1);
    EXPECT_EQ(bytesOf(*c), before);
    const std::string log = gs::test::captureLog([&] {
        c->drawLine({10, 10}, {NAN, 20}, 1);
        // 2e6 is refused like a coordinate that is not a number, and each refusal logs one line.
        c->drawLine({10, 10}, {2e6f, 20}, 1);
    });
    EXPECT_EQ(log, "strokePath: points not finite or out of range, nothing drawn\n"
                   "strokePath: points not finite or out of range, nothing drawn\n");
    EXPECT_EQ(bytesOf(*c), before);
}

TEST(Fill, KeptCoverageIsBounded)
{
    GS_FillCoverage kept;
    GS_FillCoverage::Entry entry;
    entry.runs.resize(10);
    // Distinct hashes 0 to kEntries + 39 overflow the cap on entries by 40.
    for (std::uint64_t i = 0; i < GS_FillCoverage::kEntries + 40; ++i) {
        entry.shape.hash = i;
        kept.keep(entry);
    }
    ASSERT_EQ(kept.entries.size(), GS_FillCoverage::kEntries);
    auto holds = [&](std::uint64_t hash) {
        return std::any_of(kept.entries.begin(), kept.entries.end(), [&](const auto& e) { return e.shape.hash == hash; });
    };
    EXPECT_FALSE(holds(0)) << "the least recently kept shapes make room";
    EXPECT_TRUE(holds(GS_FillCoverage::kEntries + 39));

    GS_FillCoverage::Entry large;
    // A hash far from those used above, so holds cannot find an earlier entry by accident.
    large.shape.hash = 1u << 30;
    large.runs.resize(GS_FillCoverage::kLargestRuns + 1);
    kept.keep(large);
    EXPECT_FALSE(holds(large.shape.hash)) << "a shape of too many runs is never kept";

    large.runs.resize(GS_FillCoverage::kLargestRuns);
    // Keeping twice as many largest-size entries as the run budget allows forces room to be made
    // by run count. After each keep, runCount must equal the sum of the entries' runs and stay
    // within kRuns.
    for (std::uint64_t i = 0; i < 2 * GS_FillCoverage::kRuns / GS_FillCoverage::kLargestRuns; ++i) {
        large.shape.hash = (1u << 30) + i;
        kept.keep(large);
        std::size_t runs = 0;
        for (const auto& e : kept.entries) runs += e.runs.size();
        EXPECT_EQ(runs, kept.runCount);
        EXPECT_LE(kept.runCount, GS_FillCoverage::kRuns);
    }

    // Points are counted too: a few shapes of many points cannot hold megabytes between them.
    GS_FillCoverage pointy;
    GS_FillCoverage::Entry many;
    many.shape.points.resize(GS_FillCoverage::kLargestRuns);
    // The same check by points: twice the point budget in shapes of kLargestRuns points each, with
    // pointCount equal to the sum and never above kPoints.
    for (std::uint64_t i = 0; i < 2 * GS_FillCoverage::kPoints / GS_FillCoverage::kLargestRuns; ++i) {
        many.shape.hash = i;
        pointy.keep(many);
        std::size_t points = 0;
        for (const auto& e : pointy.entries) points += e.shape.points.size();
        EXPECT_EQ(points, pointy.pointCount);
        EXPECT_LE(pointy.pointCount, GS_FillCoverage::kPoints);
    }
    many.shape.hash = 1u << 30;
    many.shape.points.resize(GS_FillCoverage::kLargestRuns + 1);
    pointy.keep(many);
    // The refused shape's hash must not enter the hash index either.
    EXPECT_EQ(pointy.byHash.count(many.shape.hash), 0u) << "a shape of too many points is never kept";
}

// A table's frame fills more shapes than a few hundred: each must still be found, by its shape
// and conditions, after all the others were kept; and one hash never names two entries.
TEST(Fill, KeptCoverageIsFoundByItsShape)
{
    GS_FillCoverage kept;
    const GS_Rect clip{0, 0, 100, 100};
    // Legs of i % 97 + 1 and i / 97 + 1 make each of the 2000 triangles different: i = 1 gives 2
    // and 1, while i = 98 gives 2 and 2.
    auto shapeOf = [](std::uint32_t i) {
        return std::vector<vec2>{{0, 0}, {static_cast<float>(i % 97) + 1, 0}, {0, static_cast<float>(i / 97) + 1}};
    };
    auto hashOf = [&](const std::vector<vec2>& pts, float scale) {
        // hashOf is given the points with the scale, origin, clip, buffer size and flag, the same
        // arguments find takes after the hash.
        return GS_FillCoverage::hashOf(pts.data(), 3, scale, {}, clip, 100, 100, false);
    };
    constexpr std::uint32_t kShapes = 2000;
    for (std::uint32_t i = 0; i < kShapes; ++i) {
        GS_FillCoverage::Entry entry;
        entry.shape.points = shapeOf(i);
        entry.shape.hash = hashOf(entry.shape.points, 1);
        entry.shape.clip = clip;
        entry.shape.pixelWidth = entry.shape.pixelHeight = 100;
        entry.runs.resize(3);
        entry.runs[0].from = static_cast<std::int32_t>(i);
        kept.keep(entry);
    }
    // All 2000 stay, so the cap kEntries is at least this many.
    ASSERT_EQ(kept.entries.size(), kShapes);
    for (std::uint32_t i = 0; i < kShapes; i += 7) {
        const auto pts = shapeOf(i);
        // Every seventh shape is looked up; runs[0].from carries its index, which proves the right
        // entry came back.
        const GS_FillCoverage::Entry* found = kept.find(hashOf(pts, 1), pts.data(), 3, 1, {}, clip, 100, 100, false);
        ASSERT_NE(found, nullptr) << "shape " << i;
        EXPECT_EQ(found->runs[0].from, static_cast<std::int32_t>(i));
        // The same hash with other conditions is not the same coverage.
        EXPECT_EQ(kept.find(hashOf(pts, 1), pts.data(), 3, 2, {}, clip, 100, 100, false), nullptr);
        EXPECT_EQ(kept.find(hashOf(pts, 1), pts.data(), 3, 1, {}, clip, 100, 100, true), nullptr);
    }

    // A different shape kept under a hash already held replaces it: the older is gone, the
    // counts stay true.
    GS_FillCoverage::Entry other;
    other.shape.points = {{5, 5}, {6, 6}, {5, 7}, {4, 6}};
    // The hash of shape 3 given to different points forces the case of two shapes under one hash.
    other.shape.hash = hashOf(shapeOf(3), 1);
    other.runs.resize(9);
    kept.keep(other);
    EXPECT_EQ(kept.entries.size(), kShapes);
    const auto three = shapeOf(3);
    // Shape 3's own points no longer find anything under its hash.
    EXPECT_EQ(kept.find(other.shape.hash, three.data(), 3, 1, {}, clip, 100, 100, false), nullptr);
    std::size_t runs = 0, points = 0;
    for (const auto& e : kept.entries) {
        runs += e.runs.size();
        points += e.shape.points.size();
    }
    EXPECT_EQ(runs, kept.runCount);
    EXPECT_EQ(points, kept.pointCount);
    // Each hash in the index names an entry holding that same hash, so the replaced entry left no
    // stale index behind.
    for (const auto& [hash, index] : kept.byHash) EXPECT_EQ(kept.entries[index].shape.hash, hash);
}

}  // namespace
