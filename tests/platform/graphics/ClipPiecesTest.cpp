// A clip of several whole-pixel rectangles (a window's dirty regions) is painted rectangle by
// rectangle instead of through a mask over the box around them. Every kind of drawing must
// give, inside the rectangles, the bytes it gives without clip, and leave everything else
// untouched; clips taken inside such a clip must still intersect with it.
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Raster.h"
#include "platform/graphics/Text.h"
#include "tests/platform/graphics/PinnedFont.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::plat::graphics::Context;
using gs::plat::graphics::FillRule;
using gs::plat::graphics::Gradient;
using gs::plat::graphics::Image;
using gs::plat::graphics::Point;
using gs::plat::graphics::Rect;
using gs::plat::graphics::Rgba;
using gs::plat::text::Line;
using gs::test::pinnedFont;

constexpr int kWidth = 48, kHeight = 32;

// A background of varied bytes, so that a blend over it shows in every channel.
struct VariedSurface {
    VariedSurface() : pixels(static_cast<std::size_t>(kWidth * kHeight * 4))
    {
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            const auto alpha = static_cast<std::uint8_t>(96 + i / 4 % 7 * 20);
            pixels[i] = static_cast<std::uint8_t>(alpha * (i / 4 % 5) / 5);
            pixels[i + 1] = static_cast<std::uint8_t>(alpha * (i / 4 % 3) / 3);
            pixels[i + 2] = static_cast<std::uint8_t>(alpha / 2);
            pixels[i + 3] = alpha;
        }
        context = Context::bitmap(pixels.data(), kWidth, kHeight, kWidth * 4);
    }
    std::array<int, 4> at(int x, int y) const
    {
        const std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    std::vector<std::uint8_t> pixels;
    std::unique_ptr<Context> context;
};

// Device rectangles (rows counted from the top) of the clip; user space has y up.
struct ClipBox {
    int x0, y0, x1, y1;
    bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

void clipToBoxes(Context& k, const std::vector<ClipBox>& boxes)
{
    k.beginPath();
    for (const ClipBox& b : boxes)
        k.addRect({static_cast<double>(b.x0), static_cast<double>(kHeight - b.y1), static_cast<double>(b.x1 - b.x0),
                   static_cast<double>(b.y1 - b.y0)});
    k.clipToPath();
}

// Pixels inside one of `boxes` as drawn without clip, every other pixel as before.
void expectClippedTo(const VariedSurface& clipped, const VariedSurface& unclipped, const std::vector<ClipBox>& boxes, const char* what)
{
    const VariedSurface untouched;
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            bool inside = false;
            for (const ClipBox& b : boxes) inside = inside || b.holds(x, y);
            const auto want = inside ? unclipped.at(x, y) : untouched.at(x, y);
            if (clipped.at(x, y) != want && differing++ < 3)
                ADD_FAILURE() << what << ": pixel " << x << "," << y << (inside ? " inside" : " outside") << " the clip";
        }
    EXPECT_EQ(differing, 0) << what;
}

TEST(ClipPieces, EveryKindOfDrawingPaintsInsideEachRectangleAsWithoutClip)
{
    // An image of 4 × 4 varied pixels, drawn scaled, nearest and interpolated.
    std::vector<std::uint8_t> imagePixels(4 * 4 * 4);
    for (std::size_t i = 0; i < imagePixels.size(); ++i) imagePixels[i] = static_cast<std::uint8_t>(i * 37 % 256);
    for (std::size_t i = 3; i < imagePixels.size(); i += 4) imagePixels[i] = 255;
    const auto nearest = Image::wrap(imagePixels.data(), 4, 4, 16, Image::Alpha::noneSkipLast, false, [] {});
    const auto smooth = Image::wrap(imagePixels.data(), 4, 4, 16, Image::Alpha::noneSkipLast, true, [] {});
    ASSERT_TRUE(nearest && smooth);
    const std::array<Rgba, 2> stops{Rgba{1, 0.5f, 0, 1}, Rgba{0, 0.2f, 1, 0.5f}};
    const auto gradient = Gradient::make(stops);
    ASSERT_TRUE(gradient);
    const auto line = Line::make("Qv", pinnedFont(20), {0.1f, 0.8f, 0.3f, 0.9f});
    ASSERT_TRUE(line);

    struct Case {
        const char* what;
        std::function<void(Context&)> draw;
    };
    const Case cases[] = {
        {"a circle, filled at part alpha",
         [](Context& k) {
             k.setFillColor(0.9, 0.2, 0.4, 0.7);
             k.beginPath();
             k.addArc(24, 16, 13.3, 0, 6.2832, false);
             k.fillPath();
         }},
        {"an even-odd fill",
         [](Context& k) {
             k.setFillColor(0.2, 0.3, 0.9, 1);
             k.beginPath();
             k.addRect({2.5, 3.25, 40, 24});
             k.addRect({10.5, 8.5, 20, 10});
             k.fillPath(FillRule::evenOdd);
         }},
        {"a stroke", [](Context& k) {
             k.setStrokeColor(0, 0, 0, 0.8);
             k.setLineWidth(2.5);
             k.beginPath();
             k.moveTo(1, 1);
             k.lineTo(46.5, 30.2);
             k.lineTo(3, 29);
             k.strokePath();
         }},
        {"a rectangle on whole pixels", [](Context& k) {
             k.setFillColor(1, 1, 0, 1);
             k.fillRect({4, 4, 40, 20});
         }},
        {"a rectangle off the pixels in a blend mode", [](Context& k) {
             k.setBlendMode(3);
             k.setFillColor(0.3, 0.6, 0.9, 0.6);
             k.fillRect({4.3, 4.6, 39.5, 20.2});
         }},
        {"a line of text", [&](Context& k) { k.drawTextLine(*line, {3, 9}); }},
        {"a gradient at half alpha", [&](Context& k) {
             k.setAlpha(0.5);
             k.drawLinearGradient(*gradient, {0, 0}, {kWidth, kHeight}, true, false);
         }},
        {"an image, nearest", [&](Context& k) { k.drawImage({3, 2, 40, 27}, *nearest); }},
        {"an image, interpolated and turned", [&](Context& k) {
             k.rotateCTM(0.2);
             k.drawImage({8, -2, 30, 25}, *smooth);
         }},
    };
    // Two rectangles apart, and three of which two touch along an edge.
    const std::vector<std::vector<ClipBox>> clips = {
        {{2, 3, 14, 12}, {30, 18, 45, 30}},
        {{0, 0, 10, 32}, {10, 10, 30, 20}, {40, 0, 48, 8}},
    };
    for (const std::vector<ClipBox>& clip : clips)
        for (const Case& c : cases) {
            VariedSurface unclipped, clipped;
            c.draw(*unclipped.context);
            clipToBoxes(*clipped.context, clip);
            c.draw(*clipped.context);
            // Twice: the second drawing paints from the coverage the first one kept.
            VariedSurface again;
            clipToBoxes(*again.context, clip);
            c.draw(*again.context);
            c.draw(*again.context);
            VariedSurface twice;
            c.draw(*twice.context);
            c.draw(*twice.context);
            expectClippedTo(clipped, unclipped, clip, c.what);
            expectClippedTo(again, twice, clip, c.what);
        }
}

// Clips taken inside a clip of rectangles, and a restore, as the editor takes them per control.
TEST(ClipPieces, LaterClipsIntersectWithTheRectangles)
{
    const std::vector<ClipBox> pieces = {{2, 2, 12, 12}, {30, 2, 40, 12}};
    auto fillAll = [](Context& k) {
        k.setFillColor(1, 1, 1, 1);
        k.fillRect({0, 0, kWidth, kHeight});
    };
    struct Case {
        const char* what;
        std::function<void(Context&)> clip;
        std::vector<ClipBox> painted;  // the pixels that must be painted; every other stays
    };
    const Case cases[] = {
        {"a whole-pixel rectangle across one of them", [](Context& k) { k.clipToRect({8, kHeight - 10, 10, 6}); },
         {{8, 4, 12, 10}}},
        {"a whole-pixel rectangle across both", [](Context& k) { k.clipToRect({5, kHeight - 6, 30, 3}); },
         {{5, 3, 12, 6}, {30, 3, 35, 6}}},
        {"a rectangle between them", [](Context& k) { k.clipToRect({15, 0, 10, kHeight}); }, {}},
        {"more rectangles through a path", [](Context& k) { clipToBoxes(k, {{0, 5, 48, 7}, {0, 9, 48, 10}}); },
         {{2, 5, 12, 7}, {30, 5, 40, 7}, {2, 9, 12, 10}, {30, 9, 40, 10}}},
        {"a saved state restored", [&](Context& k) {
             k.saveGState();
             k.clipToRect({0, 0, 1, 1});
             k.restoreGState();
         },
         pieces},
    };
    for (const Case& c : cases) {
        VariedSurface clipped, full;
        fillAll(*full.context);
        clipToBoxes(*clipped.context, pieces);
        c.clip(*clipped.context);
        fillAll(*clipped.context);
        expectClippedTo(clipped, full, c.painted, c.what);
    }
}

TEST(ClipPieces, AShapedClipInsideThemKeepsToBoth)
{
    // A circle over both rectangles: inside the circle and a rectangle painted, the rest not;
    // a rectangle off the pixels the same way.
    VariedSurface s;
    Context& k = *s.context;
    clipToBoxes(k, {{2, 2, 12, 12}, {30, 2, 40, 12}});
    k.beginPath();
    k.addArc(24, kHeight - 7, 20, 0, 6.2832, false);
    k.clipToPath();
    k.clipToRect({0, kHeight - 10.5, kWidth, 10});
    k.setFillColor(1, 1, 1, 1);
    k.fillRect({0, 0, kWidth, kHeight});
    const VariedSurface untouched;
    struct Probe {
        int x, y;
        bool painted;
        const char* why;
    };
    const Probe probes[] = {
        {10, 6, true, "inside the circle and the first rectangle"},
        {32, 6, true, "inside the circle and the second rectangle"},
        {20, 6, false, "inside the circle, between the rectangles"},
        {2, 2, false, "inside the first rectangle, outside the circle"},
        {10, 11, false, "inside both, below the last clip"},
    };
    const std::array<int, 4> white{255, 255, 255, 255};
    for (const Probe& p : probes) EXPECT_EQ(s.at(p.x, p.y) == white, p.painted) << p.why;
    EXPECT_EQ(s.at(20, 6), untouched.at(20, 6));
    // Half of row 10 lies inside the last clip.
    EXPECT_NEAR(s.at(10, 10)[3], (255 + untouched.at(10, 10)[3]) / 2, 2);
}

}  // namespace
