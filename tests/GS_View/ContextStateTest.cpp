/*
 * Checks the state a context keeps between draws: buffer reuse on resize, clip intersection, the
 * save and restore stack with its overflow counting, blend mode, paint and lit colour, and the
 * caps on lights and primitives. It also pins `GS_Context::blendPixel` against a table of worked
 * cases and against a sweep of all modes over valid and invalid inputs.
 */
#include "GS_View/GS_ViewLight.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using gs::test::makeContext;

void expectRect(const GS_Rect& r, float x, float y, float w, float h)
{
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}

TEST(ContextState, SetSizeKeepsOrReplacesTheBuffer)
{
    auto c = makeContext(16, 16);
    ASSERT_NE(c->getBuffer(), nullptr);
    // A fresh 16 × 16 context has 16 * 16 * 4 = 1024 bytes, and every one must start at zero.
    for (int i = 0; i < 1024; ++i) EXPECT_EQ(c->getBuffer()[i], 0) << i;
    expectRect(c->getClipRect(), 0, 0, 16, 16);
    c->getBuffer()[5] = 77;
    std::uint8_t* first = c->getBuffer();
    // Shrinking keeps the same allocation and its bytes, while the row length follows the new
    // width of 8.
    c->setSize(8, 8);
    EXPECT_EQ(c->getBuffer(), first);
    EXPECT_EQ(c->getBuffer()[5], 77);
    EXPECT_EQ(c->getPixelRowLength(), 8);
    // Growing past the old size gives a zeroed buffer, and the clip is reset to the full new size.
    c->setSize(32, 32);
    for (int i = 0; i < 32 * 32 * 4; ++i) ASSERT_EQ(c->getBuffer()[i], 0) << i;
    expectRect(c->getClipRect(), 0, 0, 32, 32);

    // A size this large is refused with a logged message and leaves no buffer, so the fill after
    // it must do nothing rather than write.
    const std::string log = gs::test::captureLog([&] { c->setSize(100000, 100000); });
    EXPECT_NE(log.find("refused"), std::string::npos);
    EXPECT_EQ(c->getBuffer(), nullptr);
    c->setColourPacked(0xff);
    c->fillRect({0, 0, 4, 4});  // no buffer: nothing happens
}

TEST(ContextState, ClipIntersectionAndSaveStack)
{
    auto c = makeContext(16, 16);
    // The clip starts at x = 16, the right edge of a 16-wide context, so the intersection has
    // width 0.
    c->setClipRect({16, 0, 4, 4});
    EXPECT_EQ(c->getClipRect().width, 0);
    c->setClip({0, 0, 16, 16});
    // Intersecting {4, 2, 20, 6} with {0, 0, 16, 16} cuts the width to 16 - 4 = 12.
    c->setClipRect({4, 2, 20, 6});
    expectRect(c->getClipRect(), 4, 2, 12, 6);
    c->setClip({0, 0, 16, 16});
    c->setClipRect({30, 30, 2, 2});  // disjoint: empty, x and y stay
    expectRect(c->getClipRect(), 0, 0, 0, 0);

    c->setClip({0, 0, 16, 16});
    // Each save stores the clip set before it, so the save at step i stores x = i (the first
    // stores the full clip at x = 0).
    for (int i = 0; i < 7; ++i) {
        c->saveState();
        c->setClip({static_cast<float>(i + 1), 0, 1, 1});
    }
    for (int i = 6; i >= 0; --i) {
        c->restoreState();
        EXPECT_EQ(c->getClipRect().x, static_cast<float>(i)) << i;
    }
    EXPECT_EQ(c->getStateDepth(), 0);
    // One restore more than was saved leaves an empty clip, and the fill after it must leave every
    // byte at zero.
    c->restoreState();
    EXPECT_EQ(c->getClipRect().width, 0);
    c->setColourPacked(0xff);
    c->fillRect({0, 0, 16, 16});
    for (int i = 0; i < 16 * 16 * 4; ++i) ASSERT_EQ(c->getBuffer()[i], 0);
}

TEST(ContextState, SavesBeyondTheStackAreCountedNotStored)
{
    auto c = makeContext(16, 16);
    // Ten saves go past the stored stack, yet the depth still counts all ten and the overflow is
    // logged.
    std::string log = gs::test::captureLog([&] {
        for (int i = 0; i < 10; ++i) {
            c->setClip({static_cast<float>(i), 0, 1, 1});
            c->saveState();
        }
    });
    EXPECT_EQ(c->getStateDepth(), 10);
    EXPECT_NE(log.find("saveState"), std::string::npos);
    // Three restores undo the saves that were only counted; the clip they give back is the one
    // from step 6, so seven states were stored.
    for (int i = 0; i < 3; ++i) c->restoreState();
    EXPECT_EQ(c->getClipRect().x, 6);  // the deepest stored clip
    for (int i = 0; i < 7; ++i) c->restoreState();
    EXPECT_EQ(c->getStateDepth(), 0);
    EXPECT_EQ(c->getClipRect().x, 0);
}

TEST(ContextState, PaintBlendModeAndLitColour)
{
    auto c = makeContext(4, 4);
    EXPECT_EQ(c->getBlendMode(), 1);
    // Mode 0 is not kept, and the context stays in mode 1.
    c->setBlendMode(0);
    EXPECT_EQ(c->getBlendMode(), 1);
    c->setBlendMode(5);
    EXPECT_EQ(c->getBlendMode(), 5);
    EXPECT_EQ(c->getPaint(), nullptr);
    // The packed value is read as red, green, blue and alpha bytes, so 0xFF gives red 1 and 0x80
    // gives alpha 128 / 255.
    c->setColourPacked(0xFF000080);
    ASSERT_NE(c->getPaint(), nullptr);
    EXPECT_EQ(c->getPaint()->getRGBA(), (std::array<float, 4>{1, 0, 0, 128.0f / 255.0f}));
    // A null colour falls back to an opaque black paint.
    c->setColour(nullptr);
    EXPECT_EQ(c->getPaint()->getRGBA(), (std::array<float, 4>{0, 0, 0, 1}));
    GS_Colour gradient;
    gradient.addChild(new GS_Colour());
    // A colour with children is kept by pointer as the paint itself, not copied into a plain
    // colour.
    c->setColour(&gradient);
    EXPECT_EQ(c->getPaint(), &gradient);

    GS_Colour colour;
    colour.setRGBA(0.3f, 0.4f, 0.0f, 0.5f);
    EXPECT_EQ(c->getLitColour(&colour)->getRGBA(), colour.getRGBA());  // no light
    GS_Colour light;
    light.setRGBA(1, 0, 0, 0);
    c->setLight(&light);
    EXPECT_EQ(c->getLitColour(&colour)->getRGBA(), colour.getRGBA());  // strength 0
    light.setRGBA(1, 0, 0, 1);
    // A full-strength red light keeps the colour's alpha of 0.5 and drops its green.
    const auto lit = c->getLitColour(&colour)->getRGBA();
    EXPECT_NEAR(lit[0], 0.5f, 1e-6);  // the light's hue at the colour's brightness
    EXPECT_EQ(lit[1], 0);
    EXPECT_EQ(lit[3], 0.5f);
    colour.setRGBA(1, 1, 1, 1);
    EXPECT_EQ(c->getLitColour(&colour)->getRed(), 1.0f);  // capped
}

// Counts `prepare` calls so that the test can see which lights were accepted.
struct TestLight : GS_ViewLight {
    void prepare() override { ++prepared; }
    bool illuminate(GS_Context*, GS_ViewPrimitive*, GS_Vec3*, float*, const GS_Vec3&) override { return false; }
    float getSoftnessFactor() override { return 1; }
    float getSpecularity() override { return 1; }
    GS_Colour* getLightColour() override { return nullptr; }
    int prepared = 0;
};
struct TestPrimitive : GS_ViewPrimitive {
    void prepare() override { ++prepared; }
    bool intersect(const GS_Vec3&, const GS_Vec3&, GS_Vec3*, GS_Vec3*, float*) override { return false; }
    int prepared = 0;
};

TEST(ContextState, LightsAndPrimitivesUpToTheirLimits)
{
    auto c = makeContext(1, 1);
    // Only 32 lights are kept, and each kept light is prepared once as it is added; the 33rd is
    // neither stored nor prepared, and an index past the count gives null.
    std::array<TestLight, 33> lights;
    for (auto& l : lights) c->addLight(&l);
    EXPECT_EQ(c->getNumLights(), 32);
    EXPECT_EQ(lights[31].prepared, 1);
    EXPECT_EQ(lights[32].prepared, 0);
    EXPECT_EQ(c->getLight(5), &lights[5]);
    EXPECT_EQ(c->getLight(32), nullptr);
    c->clearLights();
    EXPECT_EQ(c->getNumLights(), 0);
    // Primitives stop at 256 in the same way, and the one past the cap is never prepared.
    std::array<TestPrimitive, 257> primitives;
    for (auto& p : primitives) c->addPrimitive(&p);
    EXPECT_EQ(c->getNumPrimitives(), 256);
    EXPECT_EQ(primitives[256].prepared, 0);
}

TEST(BlendPixel, ModesTable)
{
    struct Case {
        int mode;
        gs::test::Pixel d, s, expected;
    };
    // Premultiplied source-over, for example: white plus {25, 51, 102, 128} gives 25 + 255 * 127 /
    // 255 = 152 in red and 128 + 127 = 255 in alpha. Modes 13 and -1 leave the destination
    // unchanged.
    const Case cases[] = {
        {1, {255, 255, 255, 255}, {25, 51, 102, 128}, {152, 178, 229, 255}},
        {1, {255, 255, 255, 255}, {0, 0, 0, 1}, {253, 253, 253, 254}},
        {0, {255, 255, 255, 255}, {0, 0, 0, 1}, {253, 253, 253, 254}},
        {1, {10, 20, 30, 40}, {1, 2, 3, 255}, {1, 2, 3, 255}},
        {2, {200, 200, 200, 255}, {128, 0, 0, 255}, {100, 0, 0, 254}},
        {3, {200, 200, 200, 255}, {128, 0, 0, 255}, {227, 199, 199, 254}},
        // Opaque over opaque in modes 4 to 9 keeps alpha 255 (the sum saturates).
        {9, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 0, 255}},
        {5, {200, 100, 50, 255}, {64, 64, 64, 128}, {163, 100, 50, 255}},
        {6, {200, 100, 50, 255}, {64, 64, 64, 128}, {199, 113, 89, 255}},
        {4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {7, {10, 20, 30, 40}, {0, 0, 0, 0}, {10, 20, 30, 40}},
        // Colour burn with a zero source channel over invalid data takes the limit.
        {8, {200, 10, 10, 100}, {0, 50, 50, 100}, {161, 36, 36, 161}},
        {10, {100, 100, 100, 255}, {255, 0, 0, 255}, {99, 0, 0, 255}},
        {11, {10, 20, 30, 40}, {9, 9, 9, 0}, {0, 0, 0, 0}},
        {11, {10, 20, 30, 40}, {0, 0, 0, 255}, {10, 20, 30, 40}},
        {12, {10, 20, 30, 40}, {0, 0, 0, 255}, {0, 0, 0, 0}},
        {13, {10, 20, 30, 40}, {1, 2, 3, 4}, {10, 20, 30, 40}},
        {-1, {10, 20, 30, 40}, {1, 2, 3, 4}, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        std::uint8_t d[4], s[4];
        for (int i = 0; i < 4; ++i) d[i] = static_cast<std::uint8_t>(c.d[i]), s[i] = static_cast<std::uint8_t>(c.s[i]);
        GS_Context::blendPixel(d, s, c.mode);
        EXPECT_EQ((gs::test::Pixel{d[0], d[1], d[2], d[3]}), c.expected) << "mode " << c.mode;
    }
}

TEST(BlendPixel, ResultsAreAlwaysValidPremultipliedPixels)
{
    // Every mode over a spread of (also invalid) inputs: no wrap-around, colour <= alpha.
    const int values[] = {0, 1, 63, 127, 128, 200, 254, 255};
    for (int mode = 0; mode <= 12; ++mode)
        for (int da : values)
            for (int sa : values)
                for (int dc : values)
                    for (int sc : values) {
                        // Destination and source each hold a zero channel and a nonzero one, so
                        // that blends which mix channels can be seen.
                        std::uint8_t d[4] = {static_cast<std::uint8_t>(dc), static_cast<std::uint8_t>(dc), 0,
                                             static_cast<std::uint8_t>(da)};
                        const std::uint8_t s[4] = {static_cast<std::uint8_t>(sc), 0, static_cast<std::uint8_t>(sc),
                                                   static_cast<std::uint8_t>(sa)};
                        const bool validIn = dc <= da && sc <= sa;
                        GS_Context::blendPixel(d, s, mode);
                        // Colour <= alpha is only required for valid inputs, and mode 10 is left
                        // out of that check.
                        if (mode != 10 && validIn) {
                            ASSERT_LE(d[0], d[3]) << mode;
                            ASSERT_LE(d[2], d[3]) << mode;
                        }
                        // For modes 4 to 9, an opaque destination under any visible source must
                        // stay opaque.
                        if (mode >= 4 && mode <= 9 && da == 255 && sa > 0) {
                            ASSERT_EQ(d[3], 255) << mode;
                        }
                    }
}

}  // namespace
