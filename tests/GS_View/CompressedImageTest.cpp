#include "GS_View/GS_ViewCompressedImage.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using gs::test::fillPattern;
using gs::test::makeContext;
using gs::test::sameBytes;

void setAlphaRow(GS_Context& c, int y, std::vector<int> alphas)
{
    for (std::size_t x = 0; x < alphas.size(); ++x) {
        std::uint8_t* p = c.getBuffer() + (y * c.getPixelRowLength() + static_cast<int>(x)) * 4;
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(alphas[x] == 0 ? 99 : 0);  // colour bits on clear pixels
        p[3] = static_cast<std::uint8_t>(alphas[x]);
    }
}

TEST(CompressedImage, RunsCoverVisiblePixelsOnly)
{
    auto c = makeContext(4, 3);
    GS_ViewCompressedImageData data;
    data.compress(c.get());
    EXPECT_TRUE(data.compressed);
    EXPECT_TRUE(data.runs.empty());

    setAlphaRow(*c, 0, {255, 0, 255, 255});
    setAlphaRow(*c, 1, {1, 1, 1, 1});
    setAlphaRow(*c, 2, {0, 0, 0, 0});
    data.compress(c.get());
    ASSERT_EQ(data.runs.size(), 3u);
    struct Expected {
        std::int32_t x;
        std::uint32_t row;
        std::uint16_t length;
    };
    const Expected expected[] = {{0, 0, 1}, {2, 0, 2}, {0, 1, 4}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(data.runs[i]->x, expected[i].x) << i;
        EXPECT_EQ(data.runs[i]->row, expected[i].row) << i;
        EXPECT_EQ(data.runs[i]->length, expected[i].length) << i;
    }
    data.compress(c.get());
    EXPECT_EQ(data.runs.size(), 6u);

    // Reading back gives the visible pixels; the clear ones stay as the target had them.
    data.clear();
    data.compress(c.get());
    auto target = makeContext(4, 3);
    data.copyInto(target->getBuffer(), 4, 3, 4);
    EXPECT_PIXEL(*target, 2, 0, 0, 0, 0, 255);
    EXPECT_PIXEL(*target, 1, 0, 0, 0, 0, 0);
    EXPECT_PIXEL(*target, 3, 1, 0, 0, 0, 1);
    data.copyInto(target->getBuffer(), 2, 1, 4);  // a smaller target: positions outside are skipped
}

// A row wider than contexts get: its own buffer behind the context's accessors.
struct WideRow : gs::test::SoftwareContext {
    std::vector<std::uint8_t> row = std::vector<std::uint8_t>(70000 * 4, 255);
    std::uint8_t* getBuffer() override { return row.data(); }
    std::int32_t getPixelWidth() override { return 70000; }
    std::int32_t getPixelRowLength() override { return 70000; }
    std::int32_t getPixelHeight() override { return 1; }
};

TEST(CompressedImage, LongRowsAreSplitAndEmptyRunsLogged)
{
    auto c = std::make_unique<WideRow>();
    GS_ViewCompressedImageData data;
    data.compress(c.get());
    ASSERT_EQ(data.runs.size(), 2u);
    EXPECT_EQ(data.runs[0]->length, 65535);
    EXPECT_EQ(data.runs[1]->x, 65535);
    EXPECT_EQ(data.runs[1]->length, 70000 - 65535);

    const std::string log = gs::test::captureLog([] { GS_ViewPixelRun run(0, 0, 0, nullptr); });
    EXPECT_EQ(log, "error: GS_ViewPixelRun::GS_ViewPixelRun -> dataLengthInPixels == 0\n");
}

// An image of 20 × 12 pixels as hand-made runs: short and long ones, opaque, partly
// transparent and clear pixels, and runs that reach past the image's left, right and bottom
// edge (as the runs of a cable whose box has shrunk since they were rendered).
void makeHandMadeRuns(GS_ViewCompressedImageData& data)
{
    struct Row {
        std::int32_t x;
        std::uint32_t row;
        std::uint16_t length;
    };
    const Row rows[] = {{0, 0, 20}, {-3, 2, 6}, {15, 4, 10}, {3, 6, 9}, {1, 7, 2}, {6, 7, 5}, {2, 11, 7}, {4, 12, 5}, {25, 5, 3}};
    int seed = 7;
    for (const Row& row : rows) {
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < row.length; ++i) {
            seed = (seed * 37 + 11) % 251;
            // Valid premultiplied pixels: opaque, clear, and alphas between.
            const int alpha = seed % 5 == 0 ? 255 : (seed % 7 == 0 ? 0 : seed);
            pixels.insert(pixels.end(), {static_cast<std::uint8_t>(alpha * 3 / 4), static_cast<std::uint8_t>(alpha / 3),
                                         static_cast<std::uint8_t>(alpha), static_cast<std::uint8_t>(alpha)});
        }
        data.runs.push_back(std::make_unique<GS_ViewPixelRun>(row.x, row.row, row.length, pixels.data()));
    }
}

struct Placement {
    const char* name;
    vec2 origin;
    GS_Rect clip;  // a width of 0: the whole target
    GS_Rect at;
    bool clipBeyondTheBuffer = false;  // the clip set as it is, not cut to the buffer
};

// The runs composited straight give, byte for byte, what copying them into a cleared context
// of the image's size and drawing that context gives: wherever the image lands, however the
// target's origin and repaint clip cut it.
TEST(CompressedImage, RunsDrawnStraightGiveTheBytesOfTheirContextsComposite)
{
    GS_ViewCompressedImageData data;
    makeHandMadeRuns(data);
    const Placement placements[] = {
        {"inside", {0, 0}, {}, {5, 6, 20, 12}},
        {"origin moved", {3, -2}, {}, {5, 6, 20, 12}},
        {"fractional origin", {-1.5f, 0.25f}, {}, {5, 6, 20, 12}},
        {"off the top left", {0, 0}, {}, {-4, -5, 20, 12}},
        {"off the bottom right", {0, 0}, {}, {20, 18, 20, 12}},
        {"negative fractional place", {0, 0}, {}, {-2.5f, 3, 20, 12}},
        {"repaint clip", {0, 0}, {8, 9, 7, 5}, {5, 6, 20, 12}},
        {"repaint clip at the image's edge", {0, 0}, {22, 2, 10, 20}, {5, 6, 20, 12}},
        {"clip with origin moved", {2, 1}, {0, 0, 14, 10}, {5, 6, 20, 12}},
        {"clip missing the image", {0, 0}, {0, 0, 3, 3}, {5, 6, 20, 12}},
        {"below the buffer, inside a larger clip", {0, 0}, {0, 0, 200, 200}, {5, 30, 20, 12}, true},
        {"right of the buffer, inside a larger clip", {0, 0}, {0, 0, 200, 200}, {40, 6, 20, 12}, true},
    };
    for (const Placement& place : placements) {
        SCOPED_TRACE(place.name);
        auto straight = makeContext(32, 24);
        auto composite = makeContext(32, 24);
        for (GS_Context* c : {static_cast<GS_Context*>(straight.get()), static_cast<GS_Context*>(composite.get())}) {
            fillPattern(*c);
            c->setOrigin(place.origin.x, place.origin.y);
            if (place.clipBeyondTheBuffer) c->setClip(place.clip);
            else if (place.clip.width > 0) c->setClipRect(place.clip);
        }
        auto image = makeContext(20, 12);
        data.copyInto(image->getBuffer(), 20, 12, image->getPixelRowLength());
        image->drawContext(composite.get(), place.at, 0);

        EXPECT_TRUE(data.drawRunsStraight(straight.get(), place.at, 20, 12));
        EXPECT_TRUE(sameBytes(*straight, *composite)) << gs::test::dumpContext(*straight, std::string("straight ") + place.name)
                                                      << " " << gs::test::dumpContext(*composite, std::string("composite ") + place.name);
    }
}

// Where the context's draw would sample the image (a scaled target, another blend mode) or
// could not be made, nothing is drawn and the caller is told so.
TEST(CompressedImage, RunsAreNotDrawnStraightWhereTheCompositeSamples)
{
    GS_ViewCompressedImageData data;
    makeHandMadeRuns(data);
    struct Case {
        const char* name;
        float scale;
        std::int32_t mode;
        std::int32_t width, height;
    };
    const Case cases[] = {
        {"twice the scale", 2, 1, 20, 12},
        {"multiply", 1, 5, 20, 12},
        {"a mode that changes pixels under clear ones", 1, 11, 20, 12},
        {"no width", 1, 1, 0, 12},
        {"beyond a context's side", 1, 1, 20000, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = makeContext(32, 24);
        fillPattern(*target);
        auto before = makeContext(32, 24);
        fillPattern(*before);
        target->setScale(c.scale);
        target->setBlendMode(c.mode);
        EXPECT_FALSE(data.drawRunsStraight(target.get(), {5, 6, 20, 12}, c.width, c.height));
        EXPECT_TRUE(sameBytes(*target, *before));
    }
    gs::test::SoftwareContext noBuffer;
    EXPECT_FALSE(data.drawRunsStraight(&noBuffer, {0, 0, 20, 12}, 20, 12));
    EXPECT_FALSE(data.drawRunsStraight(nullptr, {0, 0, 20, 12}, 20, 12));
}

}  // namespace
