// Text drawn through the raster core: ink exactly where the line's outlines lie, the fill's
// own bytes inside the glyphs, and the context's transform and clip applied as to any fill.
#include "platform/graphics/Raster.h"
#include "platform/graphics/Text.h"
#include "tests/platform/graphics/PinnedFont.h"
#include "tests/platform/graphics/TestSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <cmath>
#include <vector>

namespace {

using gs::plat::graphics::Point;
using gs::plat::graphics::Rect;
using gs::plat::graphics::Rgba;
using gs::plat::text::Line;
using gs::test::pinnedFont;

using Surface = gs::test::TestSurface;

// The pixels the line's outlines reach when its baseline starts at `at` on a surface of
// `height` rows (y up in user space, memory row 0 at the top).
Surface::Box outlineBox(const Line& line, Point at, int height, double scale = 1)
{
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    const auto outline = line.outline();
    for (const Point& p : outline.points()) {
        x0 = std::min(x0, (p.x + at.x) * scale), x1 = std::max(x1, (p.x + at.x) * scale);
        y0 = std::min(y0, (p.y + at.y) * scale), y1 = std::max(y1, (p.y + at.y) * scale);
    }
    return {static_cast<int>(std::floor(x0)), height - static_cast<int>(std::ceil(y1)), static_cast<int>(std::ceil(x1)) - 1,
            height - 1 - static_cast<int>(std::floor(y0))};
}

// Ink never leaves the outlines' pixels, and reaches to within a pixel of each side (the
// faintest edge coverage rounds to nothing).
void expectInkWithin(const Surface::Box& ink, const Surface::Box& outline, const char* why)
{
    ASSERT_FALSE(ink.empty()) << why;
    EXPECT_GE(ink.left, outline.left) << why;
    EXPECT_GE(ink.top, outline.top) << why;
    EXPECT_LE(ink.right, outline.right) << why;
    EXPECT_LE(ink.bottom, outline.bottom) << why;
    EXPECT_LE(ink.left, outline.left + 1) << why;
    EXPECT_LE(ink.top, outline.top + 1) << why;
    EXPECT_GE(ink.right, outline.right - 1) << why;
    EXPECT_GE(ink.bottom, outline.bottom - 1) << why;
}

}  // namespace

TEST(TextDraw, InkLiesWhereTheOutlinesAre)
{
    // A label at 12 px with its baseline 8 px above the bottom of a 200 x 20 surface.
    const auto line = Line::make("Feedback", pinnedFont(12), {0, 0, 0, 1});
    ASSERT_TRUE(line);
    Surface surface(200, 20);
    surface.context->drawTextLine(*line, {0, 8});
    const Surface::Box outline = outlineBox(*line, {0, 8}, 20);
    expectInkWithin(surface.ink(), outline, "Feedback at 12 px");
    EXPECT_EQ(outline.bottom, 12);  // round letters dip just below the baseline row
}

TEST(TextDraw, GlyphInteriorGetsTheFillsOwnBytes)
{
    // An "I" at 40 px has a stem several pixels wide: its middle is fully covered, and a
    // fully covered pixel of text is the same as one of a whole-pixel rectangle fill.
    const Rgba orange{1, 0.5f, 0.25f, 0.8f};
    const auto line = Line::make("I", pinnedFont(40), orange);
    Surface surface(80, 60);
    surface.context->drawTextLine(*line, {10, 10});
    surface.context->setFillColor(orange.red, orange.green, orange.blue, orange.alpha);
    surface.context->fillRect(Rect{60, 0, 4, 4});

    const Surface::Box stem = outlineBox(*line, {10, 10}, 60);
    const std::vector<int> inside = surface.at((stem.left + stem.right) / 2, (stem.top + stem.bottom) / 2);
    const std::vector<int> filled = surface.at(61, 58);
    EXPECT_EQ(inside, filled);
    EXPECT_EQ(filled[3], static_cast<int>(0.8f * 255));
}

TEST(TextDraw, TransformClipAndCurrentPathAreThoseOfTheContext)
{
    const auto line = Line::make("Quorivane", pinnedFont(12), {0, 0, 0, 1});

    // A backing scale of 2 draws the same line twice as large, from outlines, not pixels.
    Surface doubled(200, 40);
    doubled.context->scaleCTM(2, 2);
    doubled.context->drawTextLine(*line, {2, 5});
    expectInkWithin(doubled.ink(), outlineBox(*line, {2, 5}, 40, 2), "scale 2");

    // A clip keeps the ink inside it.
    Surface clipped(100, 20);
    clipped.context->clipToRect(Rect{0, 0, 20, 20});
    clipped.context->drawTextLine(*line, {0, 5});
    EXPECT_EQ(clipped.ink().right, 19);

    // The path being built is not the text's business.
    Surface building(100, 20);
    building.context->moveTo(1, 1);
    building.context->lineTo(9, 5);
    building.context->drawTextLine(*line, {0, 5});
    const Rect bounds = building.context->pathBounds();
    EXPECT_EQ(bounds.x, 1);
    EXPECT_EQ(bounds.width, 8);
    EXPECT_EQ(bounds.height, 4);

    // An empty line draws nothing.
    Surface blank(20, 20);
    blank.context->drawTextLine(*Line::make("", pinnedFont(12), {0, 0, 0, 1}), {0, 5});
    EXPECT_TRUE(blank.ink().empty());
}

namespace {

// A line drawn again under the same conditions is painted from the coverage the context kept:
// the bytes are those of a first drawing, over any background and in any colour, and a line
// moved, clipped or transformed otherwise is drawn afresh.
TEST(TextDraw, LinesDrawnAgainGiveTheBytesOfAFirstDrawing)
{
    const auto font = pinnedFont(12);
    ASSERT_NE(font, nullptr);
    const auto white = Line::make("Feedback 123", font, {1, 1, 1, 1});
    const auto amber = Line::make("Feedback 123", font, {0.9f, 0.6f, 0.2f, 0.8f});
    ASSERT_TRUE(white && amber);

    struct Case {
        const char* what;
        Point at;
        Rect clip;  // zero width: no clip
        double rotate;
        const Line* line;
        bool antialias = true;
    };
    const Case cases[] = {
        {"same place", {3.25, 9.5}, {}, 0, &*white},
        {"same place, other colour", {3.25, 9.5}, {}, 0, &*amber},
        {"moved by a fraction", {3.5, 9.5}, {}, 0, &*white},
        {"clipped", {3.25, 9.5}, {10, 0, 30, 20}, 0, &*white},
        {"rotated", {3.25, 9.5}, {}, 0.1, &*white},
        {"clipped off the pixel grid", {3.25, 9.5}, {10.5, 0.25, 30, 20}, 0, &*amber},
        {"without antialiasing", {3.25, 9.5}, {}, 0, &*amber, false},
        {"first place again", {3.25, 9.5}, {}, 0, &*white},
    };
    Surface reused(100, 20);
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (round == 0 ? " (first round)" : " (second round)"));
            Surface fresh(100, 20);
            std::fill(fresh.pixels.begin(), fresh.pixels.end(), std::uint8_t(round == 0 ? 0 : 90));
            std::fill(reused.pixels.begin(), reused.pixels.end(), std::uint8_t(round == 0 ? 0 : 90));
            for (Surface* s : {&fresh, &reused}) {
                s->context->saveGState();
                if (c.clip.width > 0) s->context->clipToRect(c.clip);
                if (c.rotate != 0) s->context->rotateCTM(c.rotate);
                s->context->setShouldAntialias(c.antialias);
                s->context->drawTextLine(*c.line, c.at);
                s->context->restoreGState();
            }
            EXPECT_EQ(fresh.pixels, reused.pixels);
            EXPECT_FALSE(fresh.ink().empty());
        }
    }

    // More lines than the context keeps: the first ones are dropped and drawn afresh.
    for (int i = 0; i < 600; ++i) reused.context->drawTextLine(*white, {i * 0.125, 9.5});
    Surface fresh(100, 20);
    std::fill(reused.pixels.begin(), reused.pixels.end(), std::uint8_t(0));
    fresh.context->drawTextLine(*white, {0, 9.5});
    reused.context->drawTextLine(*white, {0, 9.5});
    EXPECT_EQ(fresh.pixels, reused.pixels);
}

}  // namespace
