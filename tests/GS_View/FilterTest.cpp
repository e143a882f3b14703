/*
 * Tests the pixel filters of GS_Context on small software contexts: one-pole blurs, the Gaussian
 * blur, brightness and contrast, gamma, noise, and hue and saturation. Each buffer holds four
 * bytes per pixel, and the tests expect the colour channels to stay premultiplied by alpha.
 * Helpers write pixels straight into the buffer, take snapshots of the bytes and check the
 * premultiplied rule. Two plain reference forms, a tap-by-tap Gaussian and a per-pixel one-pole
 * recursion, compute the expected bytes, and the context's filters must match them byte for byte.
 * The test images come from a fixed-seed generator, so every run sees the same pixels.
 */
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using gs::test::makeContext;
using gs::test::probe;

using gs::test::fillAll;

// Writes the four channels at byte offset (y * row length + x) * 4, so it places pixels by the
// buffer's row length rather than by the image width.
void setPixel(GS_Context& c, int x, int y, gs::test::Pixel p)
{
    for (int ch = 0; ch < 4; ++ch)
        c.getBuffer()[(y * c.getPixelRowLength() + x) * 4 + ch] = static_cast<std::uint8_t>(p[ch]);
}

std::vector<std::uint8_t> bytes(GS_Context& c)
{
    // Snapshots the first width × height × 4 bytes, so a whole image can be compared with one
    // EXPECT_EQ.
    return {c.getBuffer(), c.getBuffer() + c.getPixelWidth() * c.getPixelHeight() * 4};
}

bool validPremultiplied(GS_Context& c)
{
    for (int i = 0; i < c.getPixelWidth() * c.getPixelHeight(); ++i) {
        const std::uint8_t* p = c.getBuffer() + i * 4;
        // In premultiplied form no colour channel may exceed alpha; the check stops at the first
        // pixel that breaks this.
        if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) return false;
    }
    return true;
}

TEST(Filters, OnePoleDirections)
{
    auto c = makeContext(8, 8);
    setPixel(*c, 4, 4, {200, 200, 200, 200});
    const auto before = bytes(*c);
    // Zero strengths must leave every byte as it was.
    c->blurOnePole(0, 0);
    EXPECT_EQ(bytes(*c), before);

    auto rows = makeContext(8, 8);
    setPixel(*rows, 4, 4, {200, 200, 200, 200});
    // The spread must stay on the pixel's own row, with nothing in the rows above or below.
    rows->blurOnePole(0.5f, 0.9f);
    EXPECT_GT(probe(*rows, 5, 4)[3], 0);
    EXPECT_GT(probe(*rows, 3, 4)[3], 0);
    EXPECT_EQ(probe(*rows, 4, 5)[3], 0);
    EXPECT_EQ(probe(*rows, 4, 3)[3], 0);

    auto right = makeContext(8, 8);
    setPixel(*right, 4, 4, {200, 200, 200, 200});
    // Only the left-to-right pass runs, with k = 1 − 0.5 = 0.5. At x=4 the state becomes 0 +
    // 200·0.5 = 100, and at x=5 it becomes 100 − 100·0.5 = 50. At x=3 it is still 0, because that
    // pixel comes before the dot.
    right->blurOnePoleAxes(0.5f, 0, 0, 0);
    EXPECT_EQ(probe(*right, 4, 4)[3], 100);
    EXPECT_EQ(probe(*right, 5, 4)[3], 50);
    EXPECT_EQ(probe(*right, 3, 4)[3], 0);
    EXPECT_EQ(probe(*right, 4, 5)[3], 0);

    auto ramped = makeContext(8, 8);
    fillAll(*ramped, {100, 100, 100, 100});
    // k starts at 0.5 and climbs by (1 − 0.5)/8 = 0.0625 per pixel. The state runs 50, 78.1, 91.8,
    // …, so it is above 90 well before x=7.
    ramped->blurOnePoleRamped(0.5f, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(probe(*ramped, 0, 0)[3], 50);  // the pass starts from 0 at full strength
    EXPECT_GT(probe(*ramped, 7, 0)[3], 90);
}

TEST(Filters, GaussBlurTapsAndValidity)
{
    auto c = makeContext(40, 40);
    for (int y = 0; y < 40; ++y) setPixel(*c, 20, y, {255, 128, 0, 255});
    // With radius 1 the kernel half-width is int(0.5 + 1) = 1, so only the immediate neighbours
    // are reached.
    c->gaussBlur(1);
    EXPECT_GT(probe(*c, 21, 10)[3], 0);
    EXPECT_EQ(probe(*c, 22, 10)[3], 0);  // three taps reach one pixel
    EXPECT_TRUE(validPremultiplied(*c));

    // An opaque half-plane from column 40: fifteen taps reach column 25, no further.
    auto halfPlane = [](float radius) {
        auto h = makeContext(80, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 40; x < 80; ++x) setPixel(*h, x, y, {255, 255, 255, 255});
        // With radius 15.4 the half-width is int(15.9) = 15, so the blur reaches from column 40
        // back to column 25.
        h->gaussBlur(radius);
        return h;
    };
    auto wide = halfPlane(15.4f);
    EXPECT_GT(probe(*wide, 28, 20)[3], 0);
    EXPECT_EQ(probe(*wide, 24, 20)[3], 0);
    EXPECT_TRUE(validPremultiplied(*wide));
    std::unique_ptr<gs::test::SoftwareContext> big;
    // A radius of 40 is clamped to 15 taps each side. The clamp is reported in the log, and the
    // reach matches the 15.4 case.
    const std::string log = gs::test::captureLog([&] { big = halfPlane(40); });
    EXPECT_NE(log.find("limited to 15"), std::string::npos);
    EXPECT_GT(probe(*big, 26, 20)[3], 0);
    EXPECT_EQ(probe(*big, 24, 20)[3], 0);
}

// The blur summed tap by tap, one pixel at a time, skipping taps beyond the buffer: the
// straightforward form whose bytes the context's blur must keep.
void tapByTapGaussBlur(std::uint8_t* pixels, int width, int height, float radius)
{
    // Radii below 1 are raised to 1. The inner min keeps the float in range before it becomes an
    // int, and the half-width is capped at 15, which matches the 31-entry weight array.
    const float r = std::max(1.0f, radius);
    const int half = std::min(15, static_cast<int>(std::min(0.5f + r, 1e6f)));
    const float sigma = r / 3;
    float weights[31];
    float sum = 0;
    for (int i = -half; i <= half; ++i) {
        // Gaussian weights with sigma = r/3 are normalised to sum to 1. For r=1 the side weight is
        // exp(−4.5)/(1 + 2·exp(−4.5)), about 0.011, and the centre is about 0.978.
        weights[i + half] = std::exp(-static_cast<float>(i * i) / (2 * sigma * sigma));
        sum += weights[i + half];
    }
    for (int i = 0; i < 2 * half + 1; ++i) weights[i] /= sum;
    // Truncates toward zero. NaN and non-positive values give 0, and anything from 255 up gives
    // 255.
    const auto toByte = [](float v) -> std::uint8_t {
        if (!(v > 0)) return 0;
        return v >= 255 ? 255 : static_cast<std::uint8_t>(v);
    };
    // One scratch line of floats, sized for the longer side so the row pass and the column pass
    // can share it.
    std::vector<float> line(static_cast<std::size_t>(std::max(width, height)) * 4);
    const auto blurLine = [&](std::uint8_t* first, int count, std::ptrdiff_t stride) {
        for (int i = 0; i < count; ++i) {
            float acc[4] = {0, 0, 0, 0};
            for (int t = -half; t <= half; ++t) {
                const int j = i + t;
                // Taps past either end are skipped without renormalising, so pixels near the edges
                // lose some weight.
                if (j < 0 || j >= count) continue;
                for (int ch = 0; ch < 4; ++ch) acc[ch] += weights[t + half] * static_cast<float>(first[j * stride + ch]);
            }
            // Sums go to the scratch line first, so later pixels still read the unblurred bytes of
            // this line.
            std::copy(acc, acc + 4, line.begin() + i * 4);
        }
        for (int i = 0; i < count; ++i) {
            std::uint8_t* p = first + i * stride;
            // Alpha is clamped to 255 and each colour to that alpha, so the result stays
            // premultiplied even when the input colour exceeded its alpha.
            const float alpha = std::min(255.0f, line[static_cast<std::size_t>(i) * 4 + 3]);
            for (int ch = 0; ch < 3; ++ch) p[ch] = toByte(std::min(alpha, line[static_cast<std::size_t>(i) * 4 + static_cast<std::size_t>(ch)]));
            p[3] = toByte(alpha);
        }
    };
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(width) * 4;
    // Rows are blurred first, then columns read the row-blurred bytes; the context's blur must
    // give exactly these bytes.
    for (int y = 0; y < height; ++y) blurLine(pixels + y * row, width, 4);
    for (int x = 0; x < width; ++x) blurLine(pixels + x * 4, height, row);
}

enum class BlurImage { RandomBytes, Premultiplied, Disc, OnePixel };

void paintBlurImage(GS_Context& c, BlurImage kind)
{
    std::uint32_t seed = 12345;
    const auto next = [&] {
        // A linear congruential step. The top 8 bits give 0–255, and the fixed seed repeats the
        // same image on every call.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 24);
    };
    const int w = c.getPixelWidth(), h = c.getPixelHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            switch (kind) {
            case BlurImage::RandomBytes: setPixel(c, x, y, {next(), next(), next(), next()}); break;
            case BlurImage::Premultiplied: {
                const int a = next();
                // Each colour is a random byte scaled by a/255, so it never exceeds alpha.
                setPixel(c, x, y, {next() * a / 255, next() * a / 255, next() * a / 255, a});
                break;
            }
            case BlurImage::Disc: {
                // Doubled offsets from the centre. On 40 × 40 a pixel is inside the disc when dx²
                // + dy² < 800, a radius of about 14 pixels.
                const int dx = 2 * x - w, dy = 2 * y - h;
                if (dx * dx + dy * dy < w * h / 2) setPixel(c, x, y, {40, 200, 90, 255});
                break;
            }
            case BlurImage::OnePixel:
                // A single white pixel at (w/2, h/3), left of the centre row on tall images.
                if (x == w / 2 && y == h / 3) setPixel(c, x, y, {255, 255, 255, 255});
                break;
            }
        }
}

TEST(Filters, GaussBlurKeepsTheTapByTapBytes)
{
    // Sizes around the blur's strips of 16 columns and its blocks of 16 sums, radii from the
    // narrowest to beyond the 15-pixel limit, and images whose colour exceeds their alpha.
    struct Case {
        int width, height;
        float radius;
        BlurImage image;
    };
    const Case cases[] = {
        {1, 1, 10, BlurImage::OnePixel},           // every tap but the centre falls outside
        {3, 7, 1, BlurImage::RandomBytes},         // narrower than one block of sums
        {16, 5, 2.5f, BlurImage::Premultiplied},   // exactly one strip
        {17, 9, 7.3f, BlurImage::RandomBytes},     // one column into a second strip
        {40, 40, 10, BlurImage::Disc},             // the standard filter's radius
        {33, 64, 15.4f, BlurImage::Premultiplied}, // the widest kernel
        {130, 9, 40, BlurImage::Disc},             // limited to 15, wider than tall
        {9, 130, 1.6f, BlurImage::OnePixel},       // taller than wide
        {400, 20, 10, BlurImage::RandomBytes},     // a pane's width
    };
    for (const Case& k : cases) {
        auto blurred = makeContext(k.width, k.height);
        paintBlurImage(*blurred, k.image);
        // The expected bytes start from the same painted image as the context does.
        std::vector<std::uint8_t> expected = bytes(*blurred);
        tapByTapGaussBlur(expected.data(), k.width, k.height, k.radius);
        // The log is captured so the clamp message for radius 40 stays out of the test output.
        gs::test::captureLog([&] { blurred->gaussBlur(k.radius); });
        EXPECT_EQ(bytes(*blurred), expected) << k.width << " x " << k.height << " radius " << k.radius;
    }
}

TEST(Filters, BrightnessContrastAndGamma)
{
    // The filters read v / 255 from a table computed at compile time: the same floats.
    for (int v = 0; v < 256; ++v) ASSERT_EQ(GS_Context::byteUnits()[v], static_cast<float>(v) / 255.0f) << v;

    // These three cases pin the rounding of unpremultiplied at a half-covered value and at both
    // ends.
    EXPECT_EQ(GS_Context::unpremultiplied(128, 64), 127);
    EXPECT_EQ(GS_Context::unpremultiplied(255, 255), 255);
    EXPECT_EQ(GS_Context::unpremultiplied(0, 0), 0);

    auto c = makeContext(3, 1);
    setPixel(*c, 0, 0, {51, 102, 204, 255});
    setPixel(*c, 1, 0, {20, 40, 60, 128});
    setPixel(*c, 2, 0, {9, 9, 9, 0});
    // Neutral settings may move a colour by at most 1 through the byte-to-float round trip. A
    // pixel with zero alpha comes out all zero, even though its colour bytes were 9.
    c->adjustBrightnessContrast(0, 0);
    const auto opaque = probe(*c, 0, 0);
    EXPECT_NEAR(opaque[0], 51, 1);
    EXPECT_NEAR(opaque[1], 102, 1);
    EXPECT_NEAR(opaque[2], 204, 1);
    EXPECT_EQ(opaque[3], 255);
    EXPECT_NEAR(probe(*c, 1, 0)[1], 40, 1);
    EXPECT_EQ(probe(*c, 1, 0)[3], 128);
    EXPECT_PIXEL(*c, 2, 0, 0, 0, 0, 0);

    auto g = makeContext(2, 1);
    setPixel(*g, 0, 0, {51, 102, 204, 255});
    setPixel(*g, 1, 0, {20, 40, 60, 128});
    g->applyGamma(1);
    EXPECT_NEAR(probe(*g, 0, 0)[2], 204, 1);  // the table's rounding
    EXPECT_EQ(probe(*g, 0, 0)[3], 255);
    EXPECT_NEAR(probe(*g, 1, 0)[1], 40, 1);
    // Gamma 2 must raise the darker channels and keep colour within alpha.
    g->applyGamma(2);
    EXPECT_GT(probe(*g, 0, 0)[0], 51);
    EXPECT_TRUE(validPremultiplied(*g));
}

TEST(Filters, NoiseRepeatsBySeedAndContinuesFast)
{
    auto a = makeContext(16, 16);
    auto b = makeContext(16, 16);
    fillAll(*a, {128, 128, 128, 255});
    fillAll(*b, {128, 128, 128, 255});
    a->addNoise(0.5f, 7);
    b->addNoise(0.5f, 7);
    // The same strength and seed must give identical bytes, and the result must differ from the
    // unnoised image.
    EXPECT_EQ(bytes(*a), bytes(*b));
    auto flat = makeContext(16, 16);
    fillAll(*flat, {128, 128, 128, 255});
    EXPECT_NE(bytes(*a), bytes(*flat));

    auto f1 = makeContext(16, 16);
    auto f2 = makeContext(16, 16);
    fillAll(*f1, {128, 128, 128, 255});
    fillAll(*f2, {128, 128, 128, 255});
    f1->addNoiseFast(0.2f);
    f2->addNoiseFast(0.2f);
    // Two calls on equal images must differ, so the fast noise does not restart its sequence on
    // each call.
    EXPECT_NE(bytes(*f1), bytes(*f2));
}

TEST(Filters, HueAndSaturation)
{
    auto c = makeContext(3, 1);
    setPixel(*c, 0, 0, {0, 100, 50, 100});
    setPixel(*c, 1, 0, {10, 20, 200, 255});
    setPixel(*c, 2, 0, {0, 0, 0, 0});
    // The expected bytes fix how these arguments map each colour, and a transparent black pixel
    // stays zero.
    c->rotateHue(0, 1);
    EXPECT_PIXEL(*c, 0, 0, 100, 0, 0, 100);
    EXPECT_PIXEL(*c, 1, 0, 200, 0, 0, 255);
    EXPECT_PIXEL(*c, 2, 0, 0, 0, 0, 0);

    auto h = makeContext(2, 1);
    setPixel(*h, 0, 0, {255, 0, 0, 255});
    setPixel(*h, 1, 0, {128, 128, 128, 255});
    // A 120-degree turn moves pure red to pure green, and a grey, which has no hue, comes out
    // unchanged.
    h->adjustHSV(120, 0, 0, 0);
    EXPECT_PIXEL(*h, 0, 0, 0, 255, 0, 255);
    EXPECT_PIXEL(*h, 1, 0, 128, 128, 128, 255);  // a grey stays grey

    auto s = makeContext(1, 1);
    setPixel(*s, 0, 0, {200, 100, 100, 255});
    s->blurOnePoleSymmetric(0.5f);
    EXPECT_EQ(probe(*s, 0, 0)[3], 255);  // alpha untouched
}

// The one-pole passes written as the plain per-pixel recursion, one line after another: the
// filters skip what this does not change, and must give its bytes.
namespace plainOnePole {

std::uint8_t toByte(float v)
{
    // Truncation with clamping, matching the rounding the filters must reproduce.
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : static_cast<std::uint8_t>(v);
}

void line(std::uint8_t* p, int count, std::ptrdiff_t stride, float k, float step)
{
    // The state starts at zero for every line and stays a float, so later pixels do not inherit
    // the byte truncation.
    float state[4] = {0, 0, 0, 0};
    for (int i = 0; i < count; ++i, p += stride, k += step)
        for (int ch = 0; ch < 4; ++ch) {
            // Moves the state a fraction k toward the pixel, then adds step to k for the next
            // pixel. Values of k above 1 overshoot, and the clamping in toByte handles that.
            state[ch] += (static_cast<float>(p[ch]) - state[ch]) * k;
            p[ch] = toByte(state[ch]);
        }
}

// d: 0 rows left to right, 1 right to left, 2 columns top to bottom, 3 bottom to top.
void pass(std::vector<std::uint8_t>& b, int w, int h, int d, float k, float step)
{
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(w) * 4;
    // The reverse directions start at the last pixel of the line and walk with a negative stride.
    for (int y = 0; d < 2 && y < h; ++y) line(b.data() + y * row + (d == 0 ? 0 : (w - 1) * 4), w, d == 0 ? 4 : -4, k, step);
    for (int x = 0; d >= 2 && x < w; ++x) line(b.data() + x * 4 + (d == 2 ? 0 : (h - 1) * row), h, d == 2 ? row : -row, k, step);
}

void ramped(std::vector<std::uint8_t>& b, int w, int h, const float (&v)[8])
{
    const float length[4] = {static_cast<float>(w), static_cast<float>(w), static_cast<float>(h), static_cast<float>(h)};
    // v[d] is a direction's starting strength and v[d + 4] its ending strength. k runs from 1 −
    // v[d] to 1 − v[d + 4] over the line's length. A pass is skipped only when both strengths are
    // at most 0. For {0.2, …, 0.2} k stays at 0.8.
    for (int d = 0; d < 4; ++d)
        if (v[d] > 0 || v[d + 4] > 0) pass(b, w, h, d, 1 - v[d], ((1 - v[d + 4]) - (1 - v[d])) / length[d]);
}

}  // namespace plainOnePole

TEST(Filters, OnePolePassesGiveThePlainRecursionsBytes)
{
    // Images: every byte random; sparse dots; a sine trace on transparent black with runs of
    // empty pixels of every length between its crossings; opaque white.
    enum Image { Noise, Dots, Trace, Opaque };
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{1, 1}, {3, 5}, {5, 3}, {17, 9}, {64, 48}, {130, 7}, {7, 130}, {96, 96}};
    auto make = [](Image kind, int w, int h) {
        std::vector<std::uint8_t> b(static_cast<std::size_t>(w) * h * 4, 0);
        std::uint32_t seed = 12345;
        // Same generator and seed as the blur images, so every image kind is the same on each run.
        auto next = [&] { return seed = seed * 1664525u + 1013904223u, static_cast<std::uint8_t>(seed >> 24); };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = b.data() + (static_cast<std::size_t>(y) * w + x) * 4;
                const std::uint8_t r = next();
                // Marks one row per column along a sine curve, which leaves runs of empty pixels
                // of varying length between the crossings.
                const bool onTrace = y == static_cast<int>((h - 1) * (0.5 + 0.45 * std::sin(x * 0.21)));
                if (kind == Noise || (kind == Dots && r < 6) || (kind == Trace && onTrace)) {
                    const std::uint8_t a = kind == Noise ? next() : 255;
                    // Green carries the full alpha and red and blue 0.4 of it, so the pixel is
                    // premultiplied.
                    p[0] = static_cast<std::uint8_t>(a * 0.4), p[1] = a, p[2] = static_cast<std::uint8_t>(a * 0.4), p[3] = a;
                } else if (kind == Opaque) {
                    p[0] = p[1] = p[2] = p[3] = 255;
                }
            }
        return b;
    };
    // Strengths: the graphs' glow, fire and wind, the learn pane's mask, one direction only,
    // k above 1 (negative strengths), k below 0 and a ramp through 0 (strengths above 1), a
    // k near 0 whose decay takes long, and strengths of 0 that skip a pass.
    const float ramps[][8] = {{0.2f, 0.2f, 0.8f, 0.8f, 0.2f, 0.2f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.2f, 0.2f, 0.2f, 0.2f, 0.8f, 0.8f},
                              {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f}, {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f},
                              {0.5f, 0, 0, 0, 0, 0, 0, 0},                     {-0.5f, -0.9f, -0.2f, -0.7f, -0.1f, -0.9f, -0.6f, 0},
                              {1.5f, 0.2f, 1.2f, 0.3f, 1.5f, 0.2f, 1.9f, 0.3f}, {0.5f, 0.5f, 0.5f, 0.5f, 1.5f, 1.5f, -0.5f, 1.2f},
                              {0.999f, 0.99f, 0.995f, 0.999f, 0.999f, 0.9f, 0.99f, 0.999f}, {0, 0, 0.3f, 0, 0, 0, 0.9f, 0}};
    for (const Size size : sizes)
        for (const Image kind : {Noise, Dots, Trace, Opaque})
            for (const auto& v : ramps) {
                auto c = makeContext(size.w, size.h);
                std::vector<std::uint8_t> expected = make(kind, size.w, size.h);
                std::memcpy(c->getBuffer(), expected.data(), expected.size());
                // Twelve rounds, as a graph's glow smooths its image again at every render.
                for (int round = 0; round < 12; ++round) {
                    // Both sides run the same strengths again on their own previous output, so any
                    // drift shows up within the rounds.
                    plainOnePole::ramped(expected, size.w, size.h, v);
                    c->blurOnePoleRamped(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
                    ASSERT_EQ(bytes(*c), expected) << size.w << " x " << size.h << ", image " << kind << ", strengths "
                                                   << v[0] << " " << v[1] << " " << v[2] << " " << v[3] << " … "
                                                   << v[7] << ", round " << round;
                }
                // The fixed-strength passes run the same recursion.
                std::vector<std::uint8_t> axes = make(kind, size.w, size.h);
                std::memcpy(c->getBuffer(), axes.data(), axes.size());
                const float a[4] = {v[0], v[1], v[2], v[3]};
                for (int d = 0; d < 4; ++d)
                    if (a[d] > 0) plainOnePole::pass(axes, size.w, size.h, d, 1 - a[d], 0);
                c->blurOnePoleAxes(a[0], a[1], a[2], a[3]);
                // ASSERT stops the loop at the first mismatch, and the message names the size,
                // image, strengths and round.
                ASSERT_EQ(bytes(*c), axes) << size.w << " x " << size.h << ", image " << kind << ", axes " << a[0];
            }
}

}  // namespace
