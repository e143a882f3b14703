// Linear gradients: stops and their interpolation, and painting through the raster core with
// the context's transform, clip and extension rules.
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using gs::plat::graphics::Context;
using gs::plat::graphics::Gradient;
using gs::plat::graphics::Point;
using gs::plat::graphics::Rect;
using gs::plat::graphics::Rgba;

const Rgba kBlack{0, 0, 0, 1};
const Rgba kWhite{1, 1, 1, 1};

struct Surface {
    Surface(int w, int h) : width(w), pixels(std::size_t(w) * h * 4, 0) { context = Context::bitmap(pixels.data(), w, h, w * 4); }
    std::vector<int> at(int x, int y) const
    {
        const std::uint8_t* p = pixels.data() + (std::size_t(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    int width;
    std::vector<std::uint8_t> pixels;
    std::unique_ptr<Context> context;
};

}  // namespace

TEST(Gradient, StopsAreCheckedAndOrdered)
{
    const Rgba three[] = {kBlack, {1, 0, 0, 1}, kWhite};
    const double locations[] = {0.0, 0.5, 1.0};
    const double reversed[] = {1.0, 0.5, 0.0};
    const double bad[] = {0.0, std::nan(""), 1.0};
    std::vector<Rgba> tooMany(Gradient::kMaxStops + 1, kBlack);
    std::vector<Rgba> most(Gradient::kMaxStops, kBlack);
    EXPECT_FALSE(Gradient::make({}));
    EXPECT_FALSE(Gradient::make(tooMany));
    EXPECT_TRUE(Gradient::make(most));
    EXPECT_FALSE(Gradient::make(three, std::span<const double>(locations, 2)));
    EXPECT_FALSE(Gradient::make(three, bad));

    // Evenly spread without locations, ordered by location with them.
    const auto even = Gradient::make(three);
    const auto backwards = Gradient::make(three, reversed);
    ASSERT_TRUE(even && backwards);
    EXPECT_EQ(even->colourAt(0.5).red, 1);
    EXPECT_EQ(even->colourAt(0.5).blue, 0);
    EXPECT_EQ(backwards->colourAt(0).red, 1);  // white now sits at 0, black at 1
    EXPECT_EQ(backwards->colourAt(0).green, 1);
    EXPECT_EQ(backwards->colourAt(1).red, 0);
}

TEST(Gradient, InterpolatesStraightColourAndHoldsTheEnds)
{
    const Rgba stops[] = {{1, 0, 0, 1}, {0, 0, 1, 0}};
    const double locations[] = {0.25, 0.75};
    const auto g = Gradient::make(stops, locations);
    struct Case {
        double t;
        Rgba expected;
    };
    const Case cases[] = {
        {-5, {1, 0, 0, 1}},  {0.25, {1, 0, 0, 1}},       {0.5, {0.5f, 0, 0.5f, 0.5f}},
        {0.75, {0, 0, 1, 0}}, {9, {0, 0, 1, 0}},          {std::nan(""), {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        const Rgba got = g->colourAt(c.t);
        EXPECT_FLOAT_EQ(got.red, c.expected.red) << c.t;
        EXPECT_FLOAT_EQ(got.blue, c.expected.blue) << c.t;
        EXPECT_FLOAT_EQ(got.alpha, c.expected.alpha) << c.t;  // straight: red fades, it does not darken
    }
}

TEST(Gradient, PaintsEachPixelWithTheColourAtItsCentre)
{
    const Rgba stops[] = {kBlack, kWhite};
    const auto g = Gradient::make(stops);
    Surface s(10, 1);
    s.context->drawLinearGradient(*g, {0, 0}, {10, 0}, false, false);
    for (int x = 0; x < 10; ++x) {
        const int v = static_cast<int>(static_cast<float>((x + 0.5) / 10) * 255.0f);
        EXPECT_NEAR(s.at(x, 0)[0], v, 1) << x;
        EXPECT_EQ(s.at(x, 0)[3], 255) << x;
    }
}

TEST(Gradient, ExtensionsClipAndTransformDecideWhereItPaints)
{
    const Rgba stops[] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    const auto g = Gradient::make(stops);
    struct Case {
        const char* why;
        bool before, after;
        bool paintsLeft, paintsRight;
    };
    const Case cases[] = {
        {"neither end extended", false, false, false, false},
        {"start extended", true, false, true, false},
        {"end extended", false, true, false, true},
        {"both extended", true, true, true, true},
    };
    for (const Case& c : cases) {
        Surface s(10, 1);
        s.context->drawLinearGradient(*g, {3, 0}, {7, 0}, c.before, c.after);
        EXPECT_EQ(s.at(0, 0)[3] != 0, c.paintsLeft) << c.why;
        EXPECT_EQ(s.at(9, 0)[3] != 0, c.paintsRight) << c.why;
        EXPECT_EQ(s.at(5, 0)[3], 255) << c.why;
        if (c.paintsLeft) {
            EXPECT_EQ(s.at(0, 0), (std::vector<int>{255, 0, 0, 255})) << c.why;
        }
    }

    // Only the clip is painted.
    Surface clipped(10, 4);
    clipped.context->clipToRect(Rect{2, 0, 3, 4});
    clipped.context->drawLinearGradient(*g, {0, 0}, {10, 0}, true, true);
    EXPECT_EQ(clipped.at(1, 0)[3], 0);
    EXPECT_EQ(clipped.at(2, 0)[3], 255);
    EXPECT_EQ(clipped.at(5, 3)[3], 0);

    // A unit-square axis from (0.5, 1) to (0.5, 0), scaled onto a rectangle, runs from its
    // top (user y up) to its bottom.
    Surface square(4, 8);
    square.context->scaleCTM(4, 8);
    square.context->drawLinearGradient(*g, {0.5, 1}, {0.5, 0}, true, true);
    EXPECT_GT(square.at(0, 0)[0], 200);  // memory row 0 is the top: the first colour
    EXPECT_GT(square.at(0, 7)[2], 200);

    // An axis of no length paints nothing.
    Surface none(4, 4);
    none.context->drawLinearGradient(*g, {1, 1}, {1, 1}, true, true);
    EXPECT_EQ(none.at(1, 1)[3], 0);
}

TEST(Gradient, GlobalAlphaAndBlendModeApply)
{
    const Rgba stops[] = {kWhite, kWhite};
    const auto g = Gradient::make(stops);
    Surface s(2, 1);
    s.context->setAlpha(0.5);
    s.context->drawLinearGradient(*g, {0, 0}, {2, 0}, true, true);
    EXPECT_EQ(s.at(0, 0), (std::vector<int>{127, 127, 127, 127}));

    // Multiply of white over a grey pixel leaves the grey (and the blend kernel's alpha of
    // 254 for multiply over an opaque pixel).
    Surface m(1, 1);
    m.context->setFillColor(0.5, 0.5, 0.5, 1);
    m.context->fillRect(Rect{0, 0, 1, 1});
    const std::vector<int> grey = m.at(0, 0);
    m.context->setBlendMode(2);
    m.context->drawLinearGradient(*g, {0, 0}, {1, 0}, true, true);
    EXPECT_EQ(m.at(0, 0), (std::vector<int>{grey[0], grey[1], grey[2], 254}));
}
