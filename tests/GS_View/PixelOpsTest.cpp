#include "tests/GS_View/ContextTestSupport.h"

#include "platform/graphics/PixelKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using gs::test::makeContext;
using gs::test::probe;

using gs::test::fillAll;

TEST(PixelOps, UnscaledCopyIsDirect)
{
    auto source = makeContext(10, 10);
    fillAll(*source, {51, 102, 204, 255});
    auto target = makeContext(32, 32);
    source->drawContext(target.get(), {5, 5, 10, 10}, 1);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool in = x >= 5 && x <= 14 && y >= 5 && y <= 14;
            if (in) EXPECT_PIXEL(*target, x, y, 51, 102, 204, 255);
            else EXPECT_PIXEL(*target, x, y, 0, 0, 0, 0);
        }
}

TEST(PixelOps, ScaledCopyIsBilinear)
{
    auto source = makeContext(10, 10);
    fillAll(*source, {51, 102, 204, 255});
    auto target = makeContext(32, 32);
    source->drawContext(target.get(), {0, 0, 20, 20}, 1);
    EXPECT_PIXEL(*target, 0, 0, 51, 101, 202, 253);
    EXPECT_PIXEL(*target, 19, 19, 13, 25, 51, 64);
    EXPECT_PIXEL(*target, 20, 20, 0, 0, 0, 0);

    // Within 0.2 pixels of its own size a context is copied unscaled.
    auto big = makeContext(100, 100);
    fillAll(*big, {10, 20, 30, 40});
    auto into = makeContext(120, 120);
    big->drawContext(into.get(), {0, 0, 100.1f, 99.9f}, 1);
    EXPECT_PIXEL(*into, 0, 0, 10, 20, 30, 40);
    EXPECT_PIXEL(*into, 99, 99, 10, 20, 30, 40);
}

TEST(PixelOps, ModeZeroTakesTheTargetsModeAndClipLimits)
{
    auto source = makeContext(4, 4);
    fillAll(*source, {0, 0, 0, 255});
    auto target = makeContext(8, 8);
    fillAll(*target, {100, 100, 100, 200});
    target->setBlendMode(12);  // erase
    source->setBlendMode(1);
    source->drawContext(target.get(), {0, 0, 4, 4}, 0);
    EXPECT_PIXEL(*target, 1, 1, 0, 0, 0, 0);
    EXPECT_PIXEL(*target, 5, 5, 100, 100, 100, 200);

    auto clipped = makeContext(8, 8);
    clipped->setClipRect({2, 2, 2, 2});
    source->drawContext(clipped.get(), {0, 0, 4, 4}, 1);
    EXPECT_PIXEL(*clipped, 1, 1, 0, 0, 0, 0);
    EXPECT_PIXEL(*clipped, 2, 2, 0, 0, 0, 255);
    EXPECT_PIXEL(*clipped, 3, 3, 0, 0, 0, 255);
    auto outside = makeContext(8, 8);
    outside->setClipRect({6, 6, 2, 2});
    source->drawContext(outside.get(), {0, 0, 4, 4}, 1);
    for (int i = 0; i < 8 * 8 * 4; ++i) ASSERT_EQ(outside->getBuffer()[i], 0);

    // Placed partly off the target: only the pixels inside are written.
    auto edge = makeContext(8, 8);
    source->drawContext(edge.get(), {-2, 6, 4, 4}, 1);
    EXPECT_PIXEL(*edge, 0, 6, 0, 0, 0, 255);
    EXPECT_PIXEL(*edge, 1, 7, 0, 0, 0, 255);
    EXPECT_PIXEL(*edge, 2, 7, 0, 0, 0, 0);
    source->drawContext(edge.get(), {-2, 6, 8, 8}, 2);  // scaled and in another mode
}

// An unscaled copy in the normal mode is source-over of each source pixel onto the target
// pixel it lands on, over the part inside the target and its clip; a transparent source
// pixel leaves the target's as it is (compositing an empty buffer changes nothing).
TEST(PixelOps, UnscaledCopiesAreSourceOverPixelByPixel)
{
    struct Case {
        const char* why;
        GS_Rect rect;
        GS_Rect clip;
    };
    const Case cases[] = {
        {"inside", {3, 2, 37, 21}, {0, 0, 48, 32}},
        {"off the left and top", {-5, -3, 37, 21}, {0, 0, 48, 32}},
        {"off the right and bottom", {20, 19, 37, 21}, {0, 0, 48, 32}},
        {"clipped to an inner rectangle", {3, 2, 37, 21}, {9, 5, 13, 7}},
        {"clipped to a column of one", {3, 2, 37, 21}, {17, 0, 1, 32}},
        {"clip outside the copy", {3, 2, 37, 21}, {42, 26, 6, 6}},
    };
    // Transparent, opaque and translucent stretches of every length, and every alpha.
    auto source = makeContext(37, 21);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) {
            std::uint8_t* p = source->getBuffer() + (y * 37 + x) * 4;
            const int kind = (x / (1 + y % 5)) % 3;
            const int a = kind == 0 ? 0 : kind == 1 ? 255 : (x * 53 + y * 17) % 256;
            p[0] = static_cast<std::uint8_t>(a * (x % 4) / 3);
            p[1] = static_cast<std::uint8_t>(a / 2);
            p[2] = static_cast<std::uint8_t>(a);
            p[3] = static_cast<std::uint8_t>(a);
        }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        auto target = makeContext(48, 32);
        for (int i = 0; i < 48 * 32 * 4; ++i) target->getBuffer()[i] = static_cast<std::uint8_t>(i * 7 % 251);
        std::vector<std::uint8_t> expected(target->getBuffer(), target->getBuffer() + 48 * 32 * 4);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x) {
                const int dx = static_cast<int>(k.rect.x) + x, dy = static_cast<int>(k.rect.y) + y;
                const bool inClip = dx >= k.clip.x && dx < k.clip.x + k.clip.width && dy >= k.clip.y && dy < k.clip.y + k.clip.height;
                if (!inClip || dx < 0 || dy < 0 || dx >= 48 || dy >= 32) continue;
                const std::uint8_t* s = source->getBuffer() + (y * 37 + x) * 4;
                if (s[3] != 0) gs::plat::graphics::sourceOver(expected.data() + (dy * 48 + dx) * 4, s[0], s[1], s[2], s[3]);
            }
        target->setClipRect(k.clip);
        source->drawContext(target.get(), k.rect, 1);
        EXPECT_EQ(std::vector<std::uint8_t>(target->getBuffer(), target->getBuffer() + 48 * 32 * 4), expected);
    }
}

// A copy through a record of where the source holds anything gives the plain copy's bytes:
// in the normal mode at every placement and clip, and in the cases the record cannot serve
// (another mode, a scaled copy). A record made before the source changed size, or made of
// other pixels, is not used.
TEST(PixelOps, RecordedCopiesAreThePlainCopies)
{
    struct Case {
        const char* why;
        GS_Rect rect;
        GS_Rect clip;
        std::int32_t mode;
    };
    const Case cases[] = {
        {"inside", {3, 2, 37, 21}, {0, 0, 48, 32}, 1},
        {"off the left and top", {-5, -3, 37, 21}, {0, 0, 48, 32}, 1},
        {"off the right and bottom", {20, 19, 37, 21}, {0, 0, 48, 32}, 1},
        {"clipped to an inner rectangle", {3, 2, 37, 21}, {9, 5, 13, 7}, 1},
        {"clipped to a column of one", {3, 2, 37, 21}, {17, 0, 1, 32}, 1},
        {"the selected mode, drawn as normal", {3, 2, 37, 21}, {0, 0, 48, 32}, 0},
        {"multiply", {3, 2, 37, 21}, {0, 0, 48, 32}, 2},
        {"scaled", {3, 2, 30, 25}, {0, 0, 48, 32}, 1},
    };
    // Opaque, translucent and empty stretches of every length, more per row than a record
    // keeps runs.
    const auto paint = [](GS_Context& c, int seed) {
        for (int y = 0; y < c.getPixelHeight(); ++y)
            for (int x = 0; x < c.getPixelWidth(); ++x) {
                std::uint8_t* p = c.getBuffer() + (y * c.getPixelRowLength() + x) * 4;
                const int kind = ((x + seed) / (1 + y % 6)) % 3;
                const int a = kind == 0 ? 0 : kind == 1 ? 255 : (x * 53 + y * 17 + seed) % 256;
                p[0] = static_cast<std::uint8_t>(a * (x % 4) / 3);
                p[1] = static_cast<std::uint8_t>(a / 2);
                p[2] = static_cast<std::uint8_t>(a);
                p[3] = static_cast<std::uint8_t>(a);
            }
    };
    const auto background = [](GS_Context& c) {
        for (int i = 0; i < c.getPixelWidth() * c.getPixelHeight() * 4; ++i) c.getBuffer()[i] = static_cast<std::uint8_t>(i * 7 % 251);
    };
    const auto bytes = [](GS_Context& c) {
        return std::vector<std::uint8_t>(c.getBuffer(), c.getBuffer() + c.getPixelWidth() * c.getPixelHeight() * 4);
    };
    auto source = makeContext(37, 21);
    paint(*source, 0);
    GS_ContentRecord record;
    source->recordContent(record);
    ASSERT_TRUE(record.isHeld());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        auto plain = makeContext(48, 32);
        auto recorded = makeContext(48, 32);
        for (auto* target : {plain.get(), recorded.get()}) {
            background(*target);
            target->setClipRect(k.clip);
            target->setBlendMode(k.mode);
        }
        source->drawContext(plain.get(), k.rect, 0);
        source->drawRecordedContext(recorded.get(), k.rect, record);
        EXPECT_EQ(bytes(*recorded), bytes(*plain));
    }

    // The record of the first pixels, offered with the same buffer at another size and with
    // another buffer of the same size.
    source->setSize(30, 20);
    paint(*source, 5);
    auto other = makeContext(37, 21);
    paint(*other, 9);
    for (GS_Context* stale : {static_cast<GS_Context*>(source.get()), static_cast<GS_Context*>(other.get())}) {
        auto plain = makeContext(48, 32);
        auto recorded = makeContext(48, 32);
        background(*plain);
        background(*recorded);
        const GS_Rect at{4, 4, static_cast<float>(stale->getWidth()), static_cast<float>(stale->getHeight())};
        stale->drawContext(plain.get(), at, 1);
        stale->drawRecordedContext(recorded.get(), at, record);
        EXPECT_EQ(bytes(*recorded), bytes(*plain)) << stale->getWidth();
    }
    record.forget();
    EXPECT_FALSE(record.isHeld());
}

// The rectangle is in the target's units: a target drawn at scale 2 (a high-resolution view)
// takes a buffer of twice the pixels unscaled, where its own drawing of that rectangle goes.
TEST(PixelOps, CopiesLandWhereTheTargetDrawsTheirRectangle)
{
    struct Case {
        const char* why;
        float scale;
        vec2 origin;  // the target's, in its device pixels
        GS_Rect rect;
        int first, last;  // the device pixels covered, along both axes
    };
    const Case cases[] = {
        {"scale 1", 1, {0, 0}, {5, 5, 10, 10}, 5, 14},
        {"scale 2: twice the pixels, unscaled", 2, {0, 0}, {5, 5, 5, 5}, 10, 19},
        {"scale 2 with an origin", 2, {-6, -6}, {5, 5, 5, 5}, 4, 13},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        auto source = makeContext(10, 10);
        fillAll(*source, {51, 102, 204, 255});
        auto target = makeContext(40, 40);
        target->setScale(k.scale);
        target->setOrigin(k.origin.x, k.origin.y);
        target->setClipRect({0, 0, 40 / k.scale, 40 / k.scale});
        source->drawContext(target.get(), k.rect, 1);
        for (int i = 0; i < 40; ++i) {
            const bool in = i >= k.first && i <= k.last;
            EXPECT_EQ(probe(*target, i, i)[3], in ? 255 : 0) << i;
        }
    }
}

TEST(PixelOps, MultiplyAlphaAndMasks)
{
    struct Case {
        float factor;
        int from, to;
    };
    for (const Case& k : {Case{0.5f, 127, 63}, Case{0.5f, 255, 126}, Case{1.0f, 127, 127}, Case{0.001f, 200, 0}}) {
        auto c = makeContext(2, 2);
        fillAll(*c, {k.from, k.from, k.from, k.from});
        c->multiplyAlpha(k.factor);
        EXPECT_PIXEL(*c, 1, 1, k.to, k.to, k.to, k.to);
    }

    auto opaque = makeContext(2, 2);
    fillAll(*opaque, {0, 0, 0, 255});
    auto clear = makeContext(2, 2);
    struct MaskCase {
        bool opaqueMask, inverted;
        int expected;
    };
    for (const MaskCase& m : {MaskCase{true, false, 100}, MaskCase{false, false, 0}, MaskCase{true, true, 0}, MaskCase{false, true, 99}}) {  // inverted: (D × 65280 + 255) >> 16
        auto c = makeContext(2, 2);
        fillAll(*c, {100, 100, 100, 100});
        c->compositeContext(m.opaqueMask ? opaque.get() : clear.get(), m.inverted, 1.0f);
        EXPECT_EQ(probe(*c, 0, 0)[3], m.expected) << m.opaqueMask << m.inverted;
    }

    auto grey = makeContext(4, 4);
    fillAll(*grey, {9, 9, 9, 9});
    auto small = makeContext(2, 2);
    fillAll(*small, {1, 2, 3, 77});
    grey->alphaToGrey(small.get());
    EXPECT_PIXEL(*grey, 1, 1, 77, 77, 77, 77);
    EXPECT_PIXEL(*grey, 2, 2, 9, 9, 9, 9);
}

TEST(PixelOps, ChannelConversions)
{
    auto c = makeContext(3, 1);
    const std::uint8_t px[12] = {255, 255, 255, 255, 30, 40, 0, 60, 50, 60, 70, 0};
    std::memcpy(c->getBuffer(), px, sizeof px);
    c->makeGrey();
    EXPECT_PIXEL(*c, 0, 0, 255, 255, 255, 255);  // limited to alpha, not 441's low byte
    EXPECT_PIXEL(*c, 1, 0, 50, 50, 50, 60);
    EXPECT_PIXEL(*c, 2, 0, 50, 60, 70, 0);       // transparent pixels stay as they are
    c->alphaFromRed();
    EXPECT_PIXEL(*c, 1, 0, 50, 50, 50, 50);
    EXPECT_PIXEL(*c, 2, 0, 50, 60, 70, 0);
    c->clear();
    EXPECT_PIXEL(*c, 0, 0, 0, 0, 0, 0);
}

}  // namespace
