#include "GS_View/GS_ViewCompressedImage.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using gs::test::makeContext;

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

}  // namespace
