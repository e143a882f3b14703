// Images through the raster core: wrapping caller pixels with their release, nearest and
// bilinear sampling, orientation (top row at the top), the transform, alpha, clip and
// snapshots of a context.
#include "platform/graphics/Image.h"
#include "platform/graphics/Raster.h"
#include "tests/platform/graphics/TestSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using gs::plat::graphics::Context;
using gs::plat::graphics::Image;
using gs::plat::graphics::Rect;

using Surface = gs::test::TestSurface;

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

// Scaled drawing without rotation takes the rows' shared column tables; a clip mask of full
// coverage sends the same drawing through the per-pixel sampling. Both must give the same
// bytes, over a destination with ink already on it.
TEST(ImageDraw, ScaledDrawingsGiveTheBytesOfPerPixelSampling)
{
    struct Case {
        const char* why;
        int width, height;  // of the image
        Image::Alpha alpha;
        bool interpolate;
        double opacity;
        bool mirrored;  // drawn through a transform that turns left and right about
        Rect rect;
    };
    const Case cases[] = {
        {"nearest, enlarged by an uneven factor", 7, 5, Image::Alpha::premultipliedLast, false, 1, false, {1.5, 2.25, 33.3, 21.7}},
        {"nearest, reduced", 64, 48, Image::Alpha::premultipliedLast, false, 1, false, {0, 0, 40, 30}},
        {"nearest, straight colour", 9, 9, Image::Alpha::last, false, 1, false, {3, 1, 30, 27}},
        {"nearest, opaque kind", 9, 9, Image::Alpha::noneSkipLast, false, 1, false, {3, 1, 30, 27}},
        {"nearest, hanging off the left and bottom", 8, 6, Image::Alpha::premultipliedLast, false, 1, false, {-9.5, -4, 30, 20}},
        {"nearest, mirrored", 8, 6, Image::Alpha::premultipliedLast, false, 1, true, {2, 2, 31, 17}},
        {"bilinear, enlarged by an uneven factor", 7, 5, Image::Alpha::premultipliedLast, true, 1, false, {1.5, 2.25, 33.3, 21.7}},
        {"bilinear, reduced", 64, 48, Image::Alpha::premultipliedLast, true, 1, false, {0, 0, 40, 30}},
        {"bilinear, through alpha", 10, 4, Image::Alpha::premultipliedLast, true, 0.6, false, {0.5, 0.5, 39, 29}},
        {"bilinear, straight colour", 9, 9, Image::Alpha::last, true, 1, false, {3, 1, 30, 27}},
        {"bilinear, at its own width", 40, 12, Image::Alpha::premultipliedLast, true, 1, false, {0, 0, 40, 30}},
        {"bilinear, hanging off the right and top", 8, 6, Image::Alpha::premultipliedLast, true, 1, false, {20, 15, 33, 21}},
        {"bilinear, mirrored", 8, 6, Image::Alpha::premultipliedLast, true, 1, true, {2, 2, 31, 17}},
    };
    constexpr int kWidth = 40, kHeight = 30;
    for (const Case& c : cases) {
        // Colour above alpha, transparent pixels and everything between.
        std::vector<std::uint8_t> picture(static_cast<std::size_t>(c.width) * c.height * 4);
        for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>((i * 151 + i / 7 * 13) % 256);
        for (std::size_t i = 3; i < picture.size(); i += 4 * 5) picture[i] = 0;
        const auto image = Image::wrap(picture.data(), c.width, c.height, c.width * 4, c.alpha, c.interpolate, {});
        ASSERT_TRUE(image) << c.why;

        auto ink = [](std::vector<std::uint8_t>& pixels) {
            for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 200 : (i * 37) % 200);
        };
        auto draw = [&](bool perPixel) {
            Surface s(kWidth, kHeight);
            ink(s.pixels);
            if (perPixel) {
                s.context->moveTo(-0.5, -0.5);
                s.context->lineTo(kWidth + 0.5, -0.5);
                s.context->lineTo(kWidth + 0.5, kHeight + 0.5);
                s.context->lineTo(-0.5, kHeight + 0.5);
                s.context->closePath();
                s.context->clipToPath();
            }
            if (c.mirrored) {
                s.context->translateCTM(kWidth, 0);
                s.context->scaleCTM(-1, 1);
            }
            s.context->setAlpha(c.opacity);
            s.context->drawImage(c.rect, *image);
            return s.pixels;
        };
        const std::vector<std::uint8_t> perPixel = draw(true);
        const std::vector<std::uint8_t> scaled = draw(false);
        const auto differ = std::mismatch(scaled.begin(), scaled.end(), perPixel.begin());
        EXPECT_TRUE(differ.first == scaled.end()) << c.why << ": first differing byte " << (differ.first - scaled.begin());
        std::vector<std::uint8_t> before(perPixel.size());
        ink(before);
        EXPECT_NE(perPixel, before) << c.why << ": nothing drawn";
    }
}
