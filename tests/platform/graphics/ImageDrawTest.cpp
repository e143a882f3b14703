// Images through the raster core: wrapping caller pixels with their release, nearest and
// bilinear sampling, orientation (top row at the top), the transform, alpha, clip and
// snapshots of a context.
#include "platform/graphics/Image.h"
#include "platform/graphics/Raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using gs::plat::graphics::Context;
using gs::plat::graphics::Image;
using gs::plat::graphics::Rect;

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

// A 2 x 2 image: red, green on the top row; blue, half-transparent white below.
const std::vector<std::uint8_t> kQuad = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 128, 128, 128, 128};

std::shared_ptr<const Image> quad(bool interpolate, Image::Alpha alpha = Image::Alpha::premultipliedLast)
{
    return Image::wrap(kQuad.data(), 2, 2, 8, alpha, interpolate, {});
}

}  // namespace

TEST(ImageDraw, WrappedPixelsAreReleasedOnceWhenTheLastUserGoes)
{
    int released = 0;
    auto image = Image::wrap(kQuad.data(), 2, 2, 8, Image::Alpha::premultipliedLast, false, [&] { ++released; });
    auto second = image;
    image.reset();
    EXPECT_EQ(released, 0);
    second.reset();
    EXPECT_EQ(released, 1);

    // A refused wrap hands the pixels back at once.
    struct Case {
        const char* why;
        const std::uint8_t* pixels;
        int width, height, rowBytes;
    };
    const Case cases[] = {
        {"no pixels", nullptr, 2, 2, 8},        {"no width", kQuad.data(), 0, 2, 8},
        {"rows too short", kQuad.data(), 2, 2, 7}, {"beyond 16384", kQuad.data(), 16385, 1, 16385 * 4},
    };
    for (const Case& c : cases) {
        released = 0;
        EXPECT_FALSE(Image::wrap(c.pixels, c.width, c.height, c.rowBytes, Image::Alpha::premultipliedLast, false, [&] { ++released; }))
            << c.why;
        EXPECT_EQ(released, 1) << c.why;
    }
}

TEST(ImageDraw, NearestSamplingKeepsTheTopRowAtTheTop)
{
    Surface s(4, 4);
    s.context->drawImage(Rect{0, 0, 4, 4}, *quad(false));
    EXPECT_EQ(s.at(0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(s.at(1, 1), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(s.at(3, 0), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(s.at(0, 3), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(s.at(3, 3), (std::vector<int>{128, 128, 128, 128}));
}

TEST(ImageDraw, BilinearSamplingBlendsNeighboursAndHoldsEdges)
{
    const std::vector<std::uint8_t> ramp = {0, 0, 0, 255, 255, 255, 255, 255};  // black, white
    const auto image = Image::wrap(ramp.data(), 2, 1, 8, Image::Alpha::premultipliedLast, true, {});
    Surface s(8, 1);
    s.context->drawImage(Rect{0, 0, 8, 1}, *image);
    EXPECT_EQ(s.at(0, 0)[0], 0);    // held at the edge
    EXPECT_EQ(s.at(7, 0)[0], 255);
    for (int x = 1; x < 8; ++x) EXPECT_GE(s.at(x, 0)[0], s.at(x - 1, 0)[0]) << x;
    EXPECT_GT(s.at(3, 0)[0], 0);
    EXPECT_LT(s.at(4, 0)[0], 255);
}

TEST(ImageDraw, AlphaKindsDecideHowTheFourthByteCounts)
{
    struct Case {
        const char* why;
        Image::Alpha alpha;
        std::vector<int> expected;  // the half-transparent pixel of the quad, drawn
    };
    const Case cases[] = {
        {"premultiplied: as it stands", Image::Alpha::premultipliedLast, {128, 128, 128, 128}},
        {"straight: premultiplied when drawn", Image::Alpha::last, {64, 64, 64, 128}},
        {"opaque: the fourth byte ignored", Image::Alpha::noneSkipLast, {128, 128, 128, 255}},
    };
    for (const Case& c : cases) {
        Surface s(2, 2);
        s.context->drawImage(Rect{0, 0, 2, 2}, *quad(false, c.alpha));
        EXPECT_EQ(s.at(1, 1), c.expected) << c.why;
        EXPECT_EQ(s.at(0, 0), (std::vector<int>{255, 0, 0, 255})) << c.why;
    }
}

TEST(ImageDraw, TransformAlphaAndClipApply)
{
    // Turned half a circle about the centre: the top-left pixel shows the bottom-right one.
    Surface turned(2, 2);
    turned.context->translateCTM(1, 1);
    turned.context->rotateCTM(M_PI);
    turned.context->translateCTM(-1, -1);
    turned.context->drawImage(Rect{0, 0, 2, 2}, *quad(false));
    EXPECT_EQ(turned.at(0, 0), (std::vector<int>{128, 128, 128, 128}));
    EXPECT_EQ(turned.at(1, 1), (std::vector<int>{255, 0, 0, 255}));

    Surface faded(2, 2);
    faded.context->setAlpha(0.5);
    faded.context->drawImage(Rect{0, 0, 2, 2}, *quad(false));
    EXPECT_EQ(faded.at(0, 0), (std::vector<int>{128, 0, 0, 128}));

    Surface clipped(4, 4);
    clipped.context->clipToRect(Rect{0, 0, 2, 4});
    clipped.context->drawImage(Rect{0, 0, 4, 4}, *quad(false));
    EXPECT_EQ(clipped.at(3, 0)[3], 0);
    EXPECT_EQ(clipped.at(0, 0)[3], 255);

    // Outside the rectangle nothing is drawn; a rectangle of no size draws nothing.
    Surface placed(4, 4);
    placed.context->drawImage(Rect{2, 2, 2, 2}, *quad(false));
    placed.context->drawImage(Rect{0, 0, 0, 4}, *quad(false));
    EXPECT_EQ(placed.at(0, 0)[3], 0);
    EXPECT_EQ(placed.at(2, 0), (std::vector<int>{255, 0, 0, 255}));  // user y up: the top half
}

TEST(ImageDraw, SnapshotsKeepThePixelsOfTheirMoment)
{
    Surface s(2, 2);
    s.context->setFillColor(1, 0, 0, 1);
    s.context->fillRect(Rect{0, 0, 2, 2});
    const auto before = s.context->snapshot();
    s.context->setFillColor(0, 0, 1, 1);
    s.context->fillRect(Rect{0, 0, 2, 2});
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->interpolates());
    std::uint8_t p[4];
    before->pixel(1, 1, p);
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{255, 0, 0, 255}));

    Surface copy(2, 2);
    copy.context->drawImage(Rect{0, 0, 2, 2}, *before);
    EXPECT_EQ(copy.at(0, 1), (std::vector<int>{255, 0, 0, 255}));
}
