#include "platform/graphics/CoverageStore.h"
#include "platform/graphics/PixelKernels.h"
#include "platform/graphics/Raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::plat::graphics::Context;
using gs::plat::graphics::FillRule;
using gs::plat::graphics::Rect;

struct Bitmap {
    explicit Bitmap(int w = 16, int h = 16) : width(w), height(h), pixels(static_cast<std::size_t>(w * h * 4), 0)
    {
        context = Context::bitmap(pixels.data(), w, h, w * 4);
    }
    std::array<int, 4> at(int x, int y) const
    {
        const std::uint8_t* p = pixels.data() + (y * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    int width, height;
    std::vector<std::uint8_t> pixels;
    std::unique_ptr<Context> context;
};

TEST(Raster, RefusesBadBitmaps)
{
    std::vector<std::uint8_t> px(64);
    EXPECT_EQ(Context::bitmap(nullptr, 4, 4, 16), nullptr);
    EXPECT_EQ(Context::bitmap(px.data(), 0, 4, 16), nullptr);
    EXPECT_EQ(Context::bitmap(px.data(), 4, 4, 8), nullptr);
    EXPECT_NE(Context::bitmap(px.data(), 4, 4, 16), nullptr);
}

TEST(Raster, WholePixelRectangleIsExactWithYUp)
{
    struct Case {
        double alpha;
        std::array<int, 4> inside;
    };
    for (const Case& k : {Case{1, {51, 102, 204, 255}}, Case{0.5, {25, 51, 102, 127}}}) {
        Bitmap b;
        b.context->setFillColor(0.2, 0.4, 0.8, k.alpha);
        b.context->fillRect({2, 3, 10, 10});
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool in = x >= 2 && x <= 11 && y >= 3 && y <= 12;
                EXPECT_EQ(b.at(x, y), in ? k.inside : (std::array<int, 4>{0, 0, 0, 0})) << x << "," << y << " alpha " << k.alpha;
            }
    }
}

TEST(Raster, FillRules)
{
    for (FillRule rule : {FillRule::nonZero, FillRule::evenOdd}) {
        Bitmap b;
        b.context->setFillColor(1, 1, 1, 1);
        b.context->addRect({1, 1, 8, 8});
        b.context->addRect({5, 5, 8, 8});
        b.context->fillPath(rule);
        EXPECT_EQ(b.at(7, 9)[3], rule == FillRule::nonZero ? 255 : 0);  // the overlap (user 7, 6)
        EXPECT_EQ(b.at(2, 13)[3], 255);
        EXPECT_TRUE(b.context->isPathEmpty());
    }
}

TEST(Raster, RotatedSquareIsSymmetric)
{
    Bitmap b;
    b.context->setFillColor(1, 1, 1, 1);
    b.context->translateCTM(8, 8);
    b.context->rotateCTM(M_PI / 4);
    b.context->addRect({-4, -4, 8, 8});
    b.context->fillPath();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_NEAR(b.at(x, y)[3], b.at(15 - y, x)[3], 1) << x << "," << y;
    EXPECT_EQ(b.at(8, 8)[3], 255);
    EXPECT_EQ(b.at(1, 1)[3], 0);
}

TEST(Raster, ClipAndRestore)
{
    Bitmap b;
    b.context->saveGState();
    b.context->translateCTM(3, 0);
    b.context->clipToRect({0, 0, 4, 4});
    b.context->setFillColor(1, 0, 0, 1);
    b.context->fillRect({-100, -100, 200, 200});
    b.context->restoreGState();
    EXPECT_EQ(b.at(3, 15)[3], 255);
    EXPECT_EQ(b.at(6, 12)[3], 255);
    EXPECT_EQ(b.at(7, 12)[3], 0);
    EXPECT_EQ(b.at(2, 15)[3], 0);
    EXPECT_EQ(b.at(3, 11)[3], 0);
    // After the restore: no clip, no translation, the default colour.
    b.context->fillRect({0, 0, 1, 1});
    EXPECT_EQ(b.at(0, 15), (std::array<int, 4>{0, 0, 0, 255}));

    // A clip to a path masks by coverage.
    Bitmap c;
    c.context->addArc(8, 8, 5, 0, 2 * M_PI, false);
    c.context->clipToPath();
    c.context->setFillColor(1, 1, 1, 1);
    c.context->fillRect({0, 0, 16, 16});
    EXPECT_EQ(c.at(8, 8)[3], 255);
    EXPECT_EQ(c.at(0, 0)[3], 0);
    EXPECT_EQ(c.at(15, 15)[3], 0);
}

TEST(Raster, StrokesHaveButtCapsAndDrawRepeatably)
{
    Bitmap b;
    b.context->setLineWidth(2);
    b.context->moveTo(0, 11);
    b.context->lineTo(10, 11);
    b.context->strokePath();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(b.at(x, y)[3], (x <= 9 && (y == 4 || y == 5)) ? 255 : 0) << x << "," << y;

    auto draw = [](Bitmap& t) {
        t.context->setLineWidth(1.5);
        t.context->moveTo(1.3, 2.2);
        t.context->curveTo(4, 15, 9, -3, 14.6, 12.1);
        t.context->lineTo(3, 9);
        t.context->closePath();
        t.context->strokePath();
    };
    Bitmap first, second;
    draw(first);
    draw(second);
    EXPECT_EQ(first.pixels, second.pixels);
    int covered = 0;
    for (std::size_t i = 3; i < first.pixels.size(); i += 4) covered += first.pixels[i] > 0;
    EXPECT_GT(covered, 20);

    // A square stroked with miter joins covers its outer corners.
    Bitmap sq;
    sq.context->setLineWidth(2);
    sq.context->addRect({4, 4, 8, 8});
    sq.context->replacePathWithStroke();
    const Rect bounds = sq.context->pathBounds();
    EXPECT_NEAR(bounds.x, 3, 1e-9);
    EXPECT_NEAR(bounds.width, 10, 1e-9);
    sq.context->fillPath();
    EXPECT_EQ(sq.at(3, 3)[3], 255);
    EXPECT_EQ(sq.at(8, 8)[3], 0);
}

TEST(Raster, BadCoordinatesDrawNothing)
{
    Bitmap b;
    b.context->moveTo(NAN, 1);
    b.context->lineTo(1e300, 5);
    b.context->lineTo(3, INFINITY);
    b.context->fillPath();
    b.context->addArc(NAN, 0, 3, 0, 1, false);
    b.context->fillRect({0, 0, 1e300, 1e300});
    for (std::uint8_t v : b.pixels) ASSERT_EQ(v, 0);
}

// A background of every kind of pixel: opaque, translucent, empty and (invalid) colour above
// alpha, varying along the row.
std::vector<std::uint8_t> mixedBackground(std::size_t pixels)
{
    std::vector<std::uint8_t> bytes(pixels * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 37 + i / 4 * 11) % 256);
    return bytes;
}

TEST(Raster, SpanKernelsGiveThePixelByPixelBytes)
{
    struct Case {
        int r, g, b, a;
    };
    const Case sources[] = {{10, 20, 30, 255}, {0, 0, 0, 0}, {40, 60, 80, 128}, {1, 2, 3, 4}, {254, 200, 100, 254}, {255, 255, 255, 255}};
    for (const Case& s : sources)
        for (std::size_t offset : {0u, 1u, 2u, 3u, 5u})
            for (std::size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 17u, 64u, 301u}) {
                const std::size_t rows = 3, rowPixels = offset + count + 7;
                std::vector<std::uint8_t> expected = mixedBackground(rows * rowPixels);
                std::vector<std::uint8_t> span = expected, uncached = expected;
                for (std::size_t row = 0; row < rows; ++row) {
                    std::uint8_t* at = expected.data() + (row * rowPixels + offset) * 4;
                    for (std::size_t i = 0; i < count; ++i) gs::plat::graphics::sourceOver(at + i * 4, s.r, s.g, s.b, s.a);
                    gs::plat::graphics::sourceOverSpan(span.data() + (row * rowPixels + offset) * 4, count, s.r, s.g, s.b, s.a);
                }
                EXPECT_EQ(span, expected) << s.a << " at " << offset << " for " << count;
                if (count < 4) {
                    // A run of one to three pixels, from one packed source, as kept coverage paints it.
                    std::vector<std::uint8_t> few = mixedBackground(rows * rowPixels);
                    const std::uint32_t packed = static_cast<std::uint32_t>(s.r) | static_cast<std::uint32_t>(s.g) << 8 |
                                                 static_cast<std::uint32_t>(s.b) << 16 | static_cast<std::uint32_t>(s.a) << 24;
                    for (std::size_t row = 0; row < rows; ++row)
                        gs::plat::graphics::sourceOverFew(few.data() + (row * rowPixels + offset) * 4, count, packed);
                    EXPECT_EQ(few, expected) << "a few, " << s.a << " at " << offset << " for " << count;
                }
                if (s.a != 255) continue;
                gs::plat::graphics::fillOpaqueRowsUncached(uncached.data() + offset * 4, rowPixels * 4, rows, count, s.r, s.g, s.b);
                EXPECT_EQ(uncached, expected) << "uncached at " << offset << " for " << count;
            }
}

// The row kernel against sourceOver pixel by pixel, on sources whose groups of four are
// transparent, opaque, both or neither (its shortcuts), at every alignment and length; a
// transparent source pixel leaves the destination's bytes as they were.
TEST(Raster, RowKernelGivesThePixelByPixelBytes)
{
    struct Case {
        const char* why;
        std::uint8_t (*alphaAt)(std::size_t i);
    };
    const Case cases[] = {
        {"all transparent", [](std::size_t) -> std::uint8_t { return 0; }},
        {"all opaque", [](std::size_t) -> std::uint8_t { return 255; }},
        {"stretches of four of each", [](std::size_t i) -> std::uint8_t { return (i / 4) % 3 == 0 ? 0 : (i / 4) % 3 == 1 ? 255 : 128; }},
        {"every alpha", [](std::size_t i) -> std::uint8_t { return static_cast<std::uint8_t>(i * 29); }},
        {"transparent and opaque mixed in a group", [](std::size_t i) -> std::uint8_t { return i % 2 == 0 ? 0 : 255; }},
        {"a single opaque pixel among transparent ones", [](std::size_t i) -> std::uint8_t { return i % 7 == 3 ? 255 : 0; }},
    };
    for (const Case& c : cases)
        for (std::size_t offset : {0u, 1u, 3u})
            for (std::size_t count : {0u, 1u, 3u, 4u, 5u, 8u, 17u, 301u}) {
                std::vector<std::uint8_t> source(count * 4);
                for (std::size_t i = 0; i < count; ++i) {
                    const std::uint8_t a = c.alphaAt(i + offset);
                    source[i * 4] = static_cast<std::uint8_t>(a * (i % 5) / 4);
                    source[i * 4 + 1] = a;
                    source[i * 4 + 2] = static_cast<std::uint8_t>(a / 3);
                    source[i * 4 + 3] = a;
                }
                const std::size_t rowPixels = offset + count + 5;
                std::vector<std::uint8_t> expected = mixedBackground(rowPixels);
                std::vector<std::uint8_t> row = expected;
                for (std::size_t i = 0; i < count; ++i) {
                    const std::uint8_t* s = source.data() + i * 4;
                    if (s[3] != 0) gs::plat::graphics::sourceOver(expected.data() + (offset + i) * 4, s[0], s[1], s[2], s[3]);
                }
                gs::plat::graphics::sourceOverRow(row.data() + offset * 4, source.data(), count);
                EXPECT_EQ(row, expected) << c.why << " at " << offset << " for " << count;
            }
}

// A row's alpha runs against its pixels, and the composite through them against the plain row
// kernel: the runs lie in order, what they call opaque is opaque, what lies between them is
// transparent, and the bytes are the row kernel's over every window of the row, also when the
// table is too small for the row's runs.
TEST(Raster, AlphaRunsGiveTheRowKernelsBytes)
{
    using Run = gs::plat::graphics::CoverageRun<std::uint8_t>;
    struct Case {
        const char* why;
        std::uint8_t (*alphaAt)(std::size_t i);
    };
    const Case cases[] = {
        {"all transparent", [](std::size_t) -> std::uint8_t { return 0; }},
        {"all opaque", [](std::size_t) -> std::uint8_t { return 255; }},
        {"opaque blocks with gaps", [](std::size_t i) -> std::uint8_t { return (i / 20) % 2 == 0 ? 255 : 0; }},
        {"gaps that split groups of four", [](std::size_t i) -> std::uint8_t { return (i + 2) % 11 < 6 ? 255 : 0; }},
        {"an antialiased edge inside opaque pixels", [](std::size_t i) -> std::uint8_t { return i == 9 ? 254 : 255; }},
        {"every alpha", [](std::size_t i) -> std::uint8_t { return static_cast<std::uint8_t>(i * 29); }},
        {"opaque, translucent and empty stretches", [](std::size_t i) -> std::uint8_t { return (i / 8) % 3 == 0 ? 255 : (i / 8) % 3 == 1 ? 90 : 0; }},
        {"a lone opaque pixel at the end", [](std::size_t i) -> std::uint8_t { return i == 36 ? 255 : 0; }},
    };
    constexpr std::size_t kPixels = 37;
    for (const Case& c : cases)
        for (const std::uint32_t capacity : {1u, 2u, 8u, 64u}) {
            SCOPED_TRACE(std::string(c.why) + ", room for " + std::to_string(capacity));
            std::vector<std::uint8_t> source(kPixels * 4);
            for (std::size_t i = 0; i < kPixels; ++i) {
                const std::uint8_t a = c.alphaAt(i);
                source[i * 4] = static_cast<std::uint8_t>(a * (i % 5) / 4);
                source[i * 4 + 1] = a;
                source[i * 4 + 2] = static_cast<std::uint8_t>(a / 3);
                source[i * 4 + 3] = a;
            }
            std::vector<Run> runs(capacity);
            const std::uint32_t used = gs::plat::graphics::alphaRuns(source.data(), kPixels, runs.data(), capacity);
            ASSERT_LE(used, capacity);
            std::int32_t end = 0;
            for (std::uint32_t r = 0; r < used; ++r) {
                const Run& run = runs[r];
                ASSERT_LT(run.from, run.to);
                ASSERT_LE(end, run.from);
                ASSERT_LE(run.to, static_cast<std::int32_t>(kPixels));
                for (std::int32_t i = end; i < run.from; ++i) EXPECT_EQ(source[i * 4 + 3], 0) << "gap pixel " << i;
                if (run.value == 255) {
                    for (std::int32_t i = run.from; i < run.to; ++i) EXPECT_EQ(source[i * 4 + 3], 255) << "opaque run pixel " << i;
                }
                end = run.to;
            }
            for (std::size_t i = static_cast<std::size_t>(end); i < kPixels; ++i) EXPECT_EQ(source[i * 4 + 3], 0) << "tail pixel " << i;
            for (std::size_t first : {0u, 1u, 5u, 20u, 36u})
                for (std::size_t count : {0u, 1u, 3u, 16u, 37u}) {
                    if (first + count > kPixels) continue;
                    std::vector<std::uint8_t> expected = mixedBackground(count + 2);
                    std::vector<std::uint8_t> row = expected;
                    gs::plat::graphics::sourceOverRow(expected.data() + 4, source.data() + first * 4, count);
                    gs::plat::graphics::sourceOverRowRuns(row.data() + 4, source.data(), first, count, runs.data(), used);
                    EXPECT_EQ(row, expected) << "pixels " << first << " to " << first + count;
                }
        }
}

// The packed single-pixel kernel against the byte one: every alpha, every destination byte,
// colours at, below and (invalid) above alpha, where the byte sums wrap.
TEST(Raster, PackedPixelKernelGivesTheByteKernelsBytes)
{
    for (int a = 0; a < 256; ++a)
        for (const int colour : {0, a / 3, a, 255})
            for (int d = 0; d < 256; ++d) {
                const std::uint8_t background[4] = {static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(255 - d),
                                                    static_cast<std::uint8_t>(d ^ 0x55), static_cast<std::uint8_t>(d)};
                std::uint8_t expected[4], packed[4];
                std::memcpy(expected, background, 4);
                std::memcpy(packed, background, 4);
                const int g = std::min(colour + 1, 255), b = colour / 2;
                gs::plat::graphics::sourceOver(expected, colour, g, b, a);
                const auto source = static_cast<std::uint32_t>(colour) | static_cast<std::uint32_t>(g) << 8 |
                                    static_cast<std::uint32_t>(b) << 16 | static_cast<std::uint32_t>(a) << 24;
                gs::plat::graphics::sourceOverPacked(packed, source);
                ASSERT_EQ(std::memcmp(expected, packed, 4), 0) << "alpha " << a << " colour " << colour << " over " << d;
            }
}

// fillRect of whole-pixel rectangles takes a shortcut past the rasteriser; the same
// rectangle as a path goes through it. Both give the same bytes, whatever the transform,
// clip, alpha and blend mode.
TEST(Raster, WholePixelFillRectMatchesThePathFill)
{
    struct Case {
        const char* name;
        Rect rect;
        double alpha;
        int mode;
        double scale;
        bool mask;  // a clip to a rectangle off the pixel grid
    };
    const Case cases[] = {
        {"inside", {3, 4, 20, 10}, 1, 1, 1, false},
        {"reaching past every side", {-5, -6, 60, 60}, 1, 1, 1, false},
        {"translucent", {3, 4, 20, 10}, 0.5, 1, 1, false},
        {"multiply", {3, 4, 20, 10}, 0.7, 2, 1, false},
        {"difference", {2, 2, 30, 20}, 1, 9, 1, false},
        {"erase", {2, 2, 30, 20}, 0.6, 12, 1, false},
        {"negative size", {23, 14, -20, -10}, 1, 1, 1, false},
        {"no width", {3, 4, 0, 10}, 1, 1, 1, false},
        {"scaled to whole pixels", {1.5, 2, 10, 6.5}, 1, 1, 2, false},
        {"off the grid", {1.25, 2, 10, 6}, 1, 1, 1, false},
        {"under a clip mask", {3, 4, 20, 10}, 1, 1, 1, true},
    };
    for (const Case& c : cases) {
        Bitmap direct(40, 30), path(40, 30);
        for (Bitmap* b : {&direct, &path}) {
            b->pixels = mixedBackground(40 * 30);
            b->context = Context::bitmap(b->pixels.data(), 40, 30, 40 * 4);
            Context& k = *b->context;
            k.clipToRect({1, 1, 36, 27});
            if (c.mask) k.clipToRect({2.5, 1.5, 30, 20});
            k.scaleCTM(c.scale, c.scale);
            k.setFillColor(0.2, 0.5, 0.9, 0.8);
            k.setAlpha(c.alpha);
            k.setBlendMode(c.mode);
        }
        direct.context->fillRect(c.rect);
        path.context->beginPath();
        path.context->addRect(c.rect);
        path.context->fillPath();
        EXPECT_EQ(direct.pixels, path.pixels) << c.name;
    }
}

// On a bitmap larger than the caches, big opaque rectangles are written past them: the same
// bytes still.
TEST(Raster, OpaqueFillsBeyondTheCachesMatchThePathFill)
{
    const int w = 1501, h = 1400;  // more than 8 MB, rows not a multiple of 16 bytes
    std::vector<std::uint8_t> direct = mixedBackground(static_cast<std::size_t>(w) * h), path = direct;
    auto a = Context::bitmap(direct.data(), w, h, w * 4), b = Context::bitmap(path.data(), w, h, w * 4);
    for (Context* k : {a.get(), b.get()}) k->setFillColor(0.3, 0.6, 0.1, 1);
    for (const Rect& r : {Rect{3, 5, 1001, 700}, Rect{0, 0, 1501, 1400}, Rect{1200, 1, 300, 300}, Rect{17, 900, 301, 2}}) {
        a->fillRect(r);
        b->beginPath();
        b->addRect(r);
        b->fillPath();
        ASSERT_EQ(direct, path) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
}

}  // namespace

namespace {

// A fill painted again under the same conditions is painted from the coverage kept the first
// time: the bytes are those of a fresh context's drawing over any background and in any
// colour, alpha and blend mode, and a shape moved, clipped or transformed otherwise is drawn
// afresh. A context that keeps its coverage in a store handed over (a window's display pass
// makes a new context for each paint) paints from what earlier contexts kept.
TEST(Raster, FillsDrawnAgainGiveTheBytesOfAFirstDrawing)
{
    struct Case {
        const char* what;
        double dx = 0;          // the shape moved
        Rect clip{};  // zero width: no clip; off the pixel grid it is a coverage mask
        double rotate = 0;
        double colour[4] = {0.9, 0.6, 0.2, 1};
        int mode = 1;
        bool antialias = true;
        bool stroke = false;
    };
    const Case cases[] = {
        {"first drawing"},
        {"same colour without antialiasing", 0, {}, 0, {0.9, 0.6, 0.2, 1}, 1, false},
        {"same place, translucent", 0, {}, 0, {0.2, 0.4, 0.8, 0.55}},
        {"moved by a fraction", 0.25},
        {"clipped to whole pixels", 0, {6, 3, 20, 30}},
        {"clipped off the pixel grid", 0, {6.5, 3.25, 20, 30}, 0, {0.2, 0.4, 0.8, 0.7}},
        {"rotated", 0, {}, 0.2},
        {"multiply", 0, {}, 0, {0.5, 0.25, 0.75, 0.8}, 2},
        {"stroked", 0, {}, 0, {0.1, 0.9, 0.3, 0.6}, 1, true, true},
        {"first drawing again"},
    };
    auto draw = [](Context& k, const Case& c) {
        k.saveGState();
        if (c.clip.width > 0) k.clipToRect(c.clip);
        k.rotateCTM(c.rotate);
        k.setShouldAntialias(c.antialias);
        k.setBlendMode(c.mode);
        k.setFillColor(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
        k.setStrokeColor(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
        k.setLineWidth(2.5);
        // A ring of two sub-paths (windings of 2 where a stroke's pieces overlap) with curves.
        k.beginPath();
        k.addArc(20 + c.dx, 18, 12.3, 0, 2 * M_PI, false);
        k.closePath();
        k.moveTo(14.2 + c.dx, 12.6);
        k.curveTo(30 + c.dx, 4, 36 + c.dx, 30, 18.4 + c.dx, 27.7);
        k.closePath();
        if (c.stroke) k.strokePath();
        else k.fillPath();
        k.restoreGState();
    };
    const int w = 44, h = 36;
    Bitmap reused(w, h), handedOver(w, h);
    auto shared = std::make_shared<gs::plat::graphics::CoverageStore>();
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (round == 0 ? " (first round)" : " (second round)"));
            Bitmap fresh(w, h);
            const std::vector<std::uint8_t> background = mixedBackground(static_cast<std::size_t>(w) * h);
            for (Bitmap* b : {&fresh, &reused, &handedOver}) std::copy(background.begin(), background.end(), b->pixels.begin());
            handedOver.context = Context::bitmap(handedOver.pixels.data(), w, h, w * 4);
            handedOver.context->keepCoverageIn(shared);
            for (Bitmap* b : {&fresh, &reused, &handedOver}) draw(*b->context, c);
            EXPECT_EQ(fresh.pixels, reused.pixels);
            EXPECT_EQ(fresh.pixels, handedOver.pixels);
            EXPECT_NE(fresh.pixels, background);
        }
    }
    EXPECT_GT(shared->size(), 0u);
}

// The store keeps at most kEntries shapes and drops the least recently used; a shape of more
// than kLargestRuns runs is never kept.
TEST(Raster, CoverageStoreDropsTheLeastRecentlyUsed)
{
    using gs::plat::graphics::CoverageKey;
    using gs::plat::graphics::CoverageStore;
    CoverageStore store;
    auto keyOf = [](int n) {
        CoverageKey key;
        key.add(n);
        return key;
    };
    const std::vector<gs::plat::graphics::CoverageRow> rows{{3, 0, 1}};
    auto runsOf = [](int n) { return std::vector<CoverageStore::Run>{{n, n + 1, 1.0}}; };
    for (int n = 0; n < static_cast<int>(CoverageStore::kEntries); ++n) store.keep(keyOf(n), nullptr, rows, runsOf(n));
    ASSERT_NE(store.find(keyOf(0)), nullptr);  // now the most recently used
    store.keep(keyOf(-1), nullptr, rows, runsOf(-1));
    EXPECT_EQ(store.size(), CoverageStore::kEntries);
    EXPECT_EQ(store.find(keyOf(1)), nullptr);
    for (int n : {0, 2, -1, static_cast<int>(CoverageStore::kEntries) - 1}) {
        const CoverageStore::Entry* kept = store.find(keyOf(n));
        ASSERT_NE(kept, nullptr) << n;
        EXPECT_EQ(kept->runs.front().from, n);
    }
    // Kept again under a key it holds: the newer coverage replaces the older.
    store.keep(keyOf(2), nullptr, rows, runsOf(7));
    EXPECT_EQ(store.find(keyOf(2))->runs.front().from, 7);
    EXPECT_EQ(store.size(), CoverageStore::kEntries);

    const std::vector<CoverageStore::Run> huge(CoverageStore::kLargestRuns + 1, CoverageStore::Run{0, 1, 1.0});
    store.keep(keyOf(-2), nullptr, rows, huge);
    EXPECT_EQ(store.find(keyOf(-2)), nullptr);
}

}  // namespace

namespace {

// A clip to a path under a clip mask already in force is their intersection: a window paints
// two dirty rectangles through one mask, and a shape clipped to itself inside them (a
// gradient's fill) must not reach the pixels between them.
TEST(Raster, ClipToPathUnderAMaskKeepsTheMask)
{
    Bitmap b(20, 10);
    Context& k = *b.context;
    k.beginPath();
    k.addRect({1, 1, 5, 8});
    k.addRect({12, 1, 5, 8});
    k.clipToPath();
    k.beginPath();
    k.addRect({0, 2, 20, 6.5});
    k.clipToPath(FillRule::evenOdd);
    k.setFillColor(1, 1, 1, 1);
    k.fillRect({0, 0, 20, 10});
    struct Probe {
        int x, y, alpha;
        const char* why;
    };
    const Probe probes[] = {
        {3, 5, 255, "inside both clips"},
        {14, 5, 255, "inside both clips, second rectangle"},
        {9, 5, 0, "between the rectangles"},
        {3, 8, 0, "inside the rectangle, outside the path"},
        {3, 1, 128, "half covered by the path"},
    };
    for (const Probe& p : probes) EXPECT_NEAR(b.at(p.x, p.y)[3], p.alpha, 1) << p.why;
}

}  // namespace
