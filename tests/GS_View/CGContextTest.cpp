// The native drawing context: device conversion, which operations go native, the missing
// native context logged once per condition, arcs, text alignment, fonts' glyph tables,
// images and bitmap contexts that follow the buffer.
#include "GS_View/GS_CG_Context.h"
#include "GS_View/GS_Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Raster.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/platform/graphics/PinnedFont.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

namespace pg = gs::plat::graphics;
using gs::test::captureLog;

namespace {

// Restarts the search one byte after each hit, so overlapping matches are counted too.
int countOccurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A view context with a native context over a buffer of its own, as the view hands it over.
struct ViewRig {
    int w, h;
    // Four bytes per pixel in rows of w*4 bytes with no padding; the native context draws straight
    // into this vector.
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<pg::Context> native;
    GS_CG_Context context{nullptr, nullptr, nullptr};

    ViewRig(int width, int height) : w(width), h(height), bytes(static_cast<std::size_t>(width) * height * 4)
    {
        native = pg::Context::bitmap(bytes.data(), w, h, w * 4);
        // The rig passes its own height with scale 1, so view and device pixels coincide and y
        // flips over h rows.
        context.setCGContextRef(native.get(), static_cast<float>(h), 1);
    }
    gs::test::Pixel at(int x, int y) const
    {
        // A pixel's bytes start at (y*w + x)*4; in a 20-wide rig, pixel (3, 3) starts at byte 252.
        const std::uint8_t* p = bytes.data() + (static_cast<std::size_t>(y) * w + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Columns [x0, x1) of the rows that have ink.
    std::pair<int, int> inkColumns() const
    {
        // Starting from x0 = w and x1 = 0 makes a blank image yield {w, 0}, which the tests read
        // as "nothing drawn" by checking first == width.
        int x0 = w, x1 = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y)[3] != 0) x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
        return {x0, x1};
    }
    std::pair<int, int> inkRows() const
    {
        int y0 = h, y1 = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y)[3] != 0) y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
        return {y0, y1};
    }
};

}  // namespace

// The expected values trace as follows. At height 480, y 20 with height 50 flips to 480-20-50 =
// 410. At scale 2 over 960, it is 960-40-100 = 820. Unscaled fractions stay: 480-0.25-3 = 476.75.
// At scale 1.5 with offset (4, 6), x is 1.5+4 = 5.5 and rounds to 6, width and height 4.5 round to
// 5, and y is 300-7.5-4.5 = 288.
TEST(CGContext, DeviceRectanglesFlipAndRoundOnlyWhenScaled)
{
    struct Case {
        float scale, height;
        vec2 offset;
        GS_Rect in;
        pg::Rect out;
    };
    const Case cases[] = {
        {1, 480, {0, 0}, {10, 20, 100, 50}, {10, 410, 100, 50}},
        {2, 960, {0, 0}, {10, 20, 100, 50}, {20, 820, 200, 100}},
        {1, 480, {0, 0}, {0.5f, 0.25f, 10.5f, 3}, {0.5, 476.75, 10.5, 3}},
        {1.5f, 300, {4, 6}, {1, 1, 3, 3}, {6, 288, 5, 5}},
    };
    for (const Case& c : cases) {
        GS_CG_Context ctx(nullptr, nullptr, nullptr);
        ctx.setScale(c.scale);
        ctx.setDeviceOffset(c.offset.x, c.offset.y);
        // Setting a null native context is logged, so the call runs inside the capture.
        captureLog([&] { ctx.setCGContextRef(nullptr, c.height, 1); });
        const pg::Rect r = ctx.toDeviceRect(c.in);
        EXPECT_DOUBLE_EQ(r.x, c.out.x) << c.scale;
        EXPECT_DOUBLE_EQ(r.y, c.out.y) << c.scale;
        EXPECT_DOUBLE_EQ(r.width, c.out.width) << c.scale;
        EXPECT_DOUBLE_EQ(r.height, c.out.height) << c.scale;
    }
    // With no native context ever set, the flip uses a height of 100: y 4 at scale 2 maps to 100 -
    // 8.
    GS_CG_Context ctx(nullptr, nullptr, nullptr);
    ctx.setScale(2);
    const pg::Point p = ctx.toDevicePoint({3, 4});
    EXPECT_DOUBLE_EQ(p.x, 6);
    EXPECT_DOUBLE_EQ(p.y, 100 - 8);
}

TEST(CGContext, OffscreenFillsLandWhereTheSoftwareWouldAndFollowTheOrigin)
{
    // This constructor gives the context a buffer of its own with a native bitmap context over it.
    GS_CG_Context ctx(40, 30);
    ASSERT_NE(ctx.getBuffer(), nullptr);
    ASSERT_TRUE(ctx.hasNativeContext());
    ctx.setColourRGBA(1, 0, 0, 1);
    ctx.fillRect({2, 3, 4, 5});  // native, even with a buffer
    EXPECT_PIXEL(ctx, 2, 3, 255, 0, 0, 255);
    EXPECT_PIXEL(ctx, 5, 7, 255, 0, 0, 255);
    // The fill covers columns 2 to 5 and rows 3 to 7; these two probes sit one pixel past its
    // right and bottom edges.
    EXPECT_PIXEL(ctx, 6, 7, 0, 0, 0, 0);
    EXPECT_PIXEL(ctx, 2, 8, 0, 0, 0, 0);
    // The origin moves all later drawing, so the fill at (0, 0) lands at (10, 10) and covers two
    // pixels each way.
    ctx.setOrigin(10, 10);
    ctx.setColourRGBA(0, 0, 1, 1);
    ctx.fillRect({0, 0, 2, 2});
    EXPECT_PIXEL(ctx, 10, 10, 0, 0, 255, 255);
    EXPECT_PIXEL(ctx, 11, 11, 0, 0, 255, 255);
    EXPECT_PIXEL(ctx, 12, 12, 0, 0, 0, 0);
}

TEST(CGContext, BlendModesMapToNativeModesAndOthersToNormal)
{
    struct Case {
        int mode;
        gs::test::Pixel expected;
    };
    // Grey 0.5 over opaque (0.8, 0.2, 0.4).
    const Case cases[] = {
        {1, {127, 127, 127, 255}},   // normal
        {11, {127, 127, 127, 255}},  // alpha: normal natively
        {0, {127, 127, 127, 255}},   // keeps the previous (normal)
        {9, {77, 76, 25, 255}},      // difference
        {5, {127, 51, 102, 255}},    // darken
    };
    for (const Case& c : cases) {
        GS_CG_Context ctx(4, 4);
        ctx.setColourRGBA(0.8f, 0.2f, 0.4f, 1);
        ctx.fillRect({0, 0, 4, 4});
        ctx.setBlendMode(c.mode);
        ctx.setColourRGBA(0.5f, 0.5f, 0.5f, 1);
        ctx.fillRect({0, 0, 4, 4});
        const gs::test::Pixel got = gs::test::probe(ctx, 1, 1);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.expected[i], 1) << "mode " << c.mode << " channel " << i;
    }
}

TEST(CGContext, MissingNativeContextIsLoggedOncePerOperationThenCounted)
{
    GS_CG_Context view(nullptr, nullptr, nullptr);
    EXPECT_FALSE(view.hasNativeContext());
    // fillRect, saveState and restoreState each fail three times and drawCGImage once, yet each
    // operation must appear only once in the log.
    const std::string first = captureLog([&] {
        for (int i = 0; i < 3; ++i) {
            view.fillRect({0, 0, 4, 4});
            view.saveState();
            view.restoreState();
        }
        view.drawCGImage(nullptr, {0, 0, 1, 1});
    });
    EXPECT_EQ(countOccurrences(first, "NULL - fillRect"), 1) << first;
    EXPECT_EQ(countOccurrences(first, "NULL - saveState"), 1) << first;
    EXPECT_EQ(countOccurrences(first, "NULL - restoreState"), 1) << first;
    EXPECT_EQ(countOccurrences(first, "NULL - drawCGImage"), 1) << first;

    std::vector<std::uint8_t> bytes(16 * 16 * 4);
    auto native = pg::Context::bitmap(bytes.data(), 16, 16, 64);
    // Setting a native context ends the condition and reports the calls swallowed after each first
    // line. Three fillRects give "repeated 2 times", while drawCGImage, called once, has nothing
    // to report.
    const std::string ended = captureLog([&] { view.setCGContextRef(native.get(), 16, 1); });
    EXPECT_NE(ended.find("NULL - fillRect repeated 2 times"), std::string::npos) << ended;
    EXPECT_NE(ended.find("NULL - saveState repeated 2 times"), std::string::npos) << ended;
    EXPECT_EQ(ended.find("drawCGImage"), std::string::npos) << "logged once, nothing to repeat: " << ended;

    // A new condition is a new first line.
    const std::string again = captureLog([&] {
        // Dropping the native context again is itself logged and restarts the counting, so the
        // next fillRect gets a fresh first line.
        view.setCGContextRef(nullptr, 16, 1);
        view.fillRect({0, 0, 4, 4});
    });
    EXPECT_NE(again.find("NULL - setCGContextRef"), std::string::npos) << again;
    EXPECT_NE(again.find("NULL - fillRect"), std::string::npos) << again;
}

TEST(CGContext, NativeArcsFillSectorsAndNothingForEqualAngles)
{
    {
        ViewRig rig(40, 40);
        rig.context.setColourRGBA(1, 1, 1, 1);
        // A start and end angle of 30 span nothing, so inkColumns().first stays at the width.
        rig.context.fillArc({20, 20}, 0, 15, 30, 30);
        EXPECT_EQ(rig.inkColumns().first, 40) << "equal angles draw nothing";
    }
    ViewRig rig(40, 40);
    rig.context.setColourRGBA(1, 1, 1, 1);
    // The probes at (20, 8), (8, 18) and (31, 18) lie about 12 pixels above, left and right of the
    // centre, inside radius 15; (20, 2) is 18 above, outside it.
    rig.context.fillArc({20, 20}, 0, 15, -90, 90);  // nine o'clock over twelve to three
    EXPECT_EQ(rig.at(20, 8), (gs::test::Pixel{255, 255, 255, 255}));
    EXPECT_EQ(rig.at(8, 18), (gs::test::Pixel{255, 255, 255, 255}));
    EXPECT_EQ(rig.at(31, 18), (gs::test::Pixel{255, 255, 255, 255}));
    EXPECT_EQ(rig.at(20, 30)[3], 0) << "lower half stays empty";
    EXPECT_EQ(rig.at(20, 2)[3], 0) << "outside the radius";

    ViewRig ring(40, 40);
    ring.context.setColourRGBA(1, 1, 1, 1);
    // With inner radius 8 and outer 15, (32, 19) is 12 right of centre and inked, while (22, 19)
    // is only 2 right of centre and stays hollow.
    ring.context.fillArc({20, 20}, 8, 15, 0, 180);  // right half of a ring
    EXPECT_EQ(ring.at(32, 19)[3], 255);
    EXPECT_EQ(ring.at(22, 19)[3], 0) << "inside the inner radius";
    EXPECT_EQ(ring.at(8, 19)[3], 0) << "left half";
}

TEST(CGContext, TextAlignsInTheRectangleAndOddAlignmentsCountAsTopLeft)
{
    ASSERT_TRUE(gs::test::pinnedFace());
    GS_Font font(nullptr, gs::test::kDejaVuSansPath);
    const GS_Rect box{10, 10, 100, 40};
    // Each alignment draws on a fresh heap rig, so byte comparisons start from a blank buffer and
    // the rig, whose context points into its own bytes, is never moved.
    auto draw = [&](int h, int v) {
        auto rig = std::make_unique<ViewRig>(120, 60);
        rig->context.setFont(&font);
        rig->context.setFontSize(12);
        rig->context.setColourRGBA(0, 0, 0, 1);
        rig->context.drawText("Quorivane", box, h, v);
        return rig;
    };
    const auto topLeft = draw(0, 0);
    // The width check makes sure the text is wide enough for left, centre and right placements to
    // differ.
    const float width = topLeft->context.getTextWidth("Quorivane");
    EXPECT_GT(width, 40);
    const auto odd = draw(-1, 5);
    EXPECT_EQ(odd->bytes, topLeft->bytes) << "hAlign -1 and vAlign 5 are left and top";

    // The box spans x 10 to 110, so left-aligned ink starts near 10, right-aligned ink ends near
    // 110, and centred ink centres on 60.
    const auto [l0, l1] = topLeft->inkColumns();
    EXPECT_NEAR(l0, 10, 2);
    const auto right = draw(2, 0);
    EXPECT_NEAR(right->inkColumns().second, 110, 2);
    const auto centre = draw(1, 0);
    const auto [c0, c1] = centre->inkColumns();
    EXPECT_NEAR((c0 + c1) / 2.0, 60, 2);

    // Top: the baseline one pixel size above the box's bottom (y up), so the caps sit
    // near the top; bottom: the baseline the descent above the bottom edge.
    const auto font12 = gs::plat::text::Font::make(gs::test::pinnedFace(), 12);
    // Buffer rows run downward, so the box top at row 10 plus the 12-pixel size puts the baseline
    // at row 22. The highest ink must lie no more than the ascent above it and more than 5 rows
    // above it.
    const int baselineRow = 10 + 12;
    EXPECT_GE(topLeft->inkRows().first, baselineRow - std::ceil(font12->ascent()));
    EXPECT_LT(topLeft->inkRows().first, baselineRow - 5);
    const auto bottom = draw(0, 2);
    // The box bottom is row 10 + 40 = 50, where the descenders of bottom-aligned text end.
    EXPECT_NEAR(bottom->inkRows().second, 50, 1);
    const auto middle = draw(0, 1);
    // Middle alignment must place the ink between the top and bottom results.
    EXPECT_GT(middle->inkRows().first, topLeft->inkRows().first);
    EXPECT_LT(middle->inkRows().second, bottom->inkRows().second);
}

TEST(CGContext, EmptyOrBadTextDrawsNothingAndOnlyBadTextLogs)
{
    ViewRig rig(40, 20);
    const std::string log = captureLog([&] {
        rig.context.drawText("", {0, 0, 40, 20}, 0, 0);
        EXPECT_EQ(rig.context.getTextWidth(""), 0);
        EXPECT_EQ(rig.context.getTextWidth(nullptr), 0);
    });
    // Empty text and a null string return before any line is built, so nothing about createCTLine
    // is logged.
    EXPECT_EQ(log.find("createCTLine"), std::string::npos) << log;
    EXPECT_EQ(rig.inkColumns().first, 40);
    // These two bytes fail the conversion to a string, which is logged; nothing is drawn either
    // way.
    const std::string bad = captureLog([&] { rig.context.drawText("\xff\xfe", {0, 0, 40, 20}, 0, 0); });
    EXPECT_NE(bad.find("createCTLine:could not create CFString from cstring"), std::string::npos) << bad;
    EXPECT_EQ(rig.inkColumns().first, 40);
    const std::string missing = captureLog([&] {
        // createCTLine checks font and colour separately and logs each one that is missing.
        EXPECT_FALSE(rig.context.createCTLine("x", nullptr, nullptr));
        EXPECT_FALSE(rig.context.createCTLine("x", rig.context.createCTFont(), nullptr));
    });
    EXPECT_NE(missing.find("because of font missing"), std::string::npos) << missing;
    EXPECT_NE(missing.find("because of colour missing"), std::string::npos) << missing;
}

TEST(CGContext, SetFontFillsTheGlyphTableFromTheGlyphNames)
{
    const auto& names = GS_CG_Context::glyphNames();
    struct Name {
        int index;
        const char* name;
    };
    // Spot checks across the 256-entry name table, including its first and last slots.
    for (const Name& n : {Name{0, ".notdef"}, Name{3, "space"}, Name{36, "A"}, Name{97, "asciitilde"}, Name{98, "Euro"},
                          Name{123, "uni00A0"}, Name{136, "uni00AD"}, Name{218, "ydieresis"}, Name{219, "Amacron"},
                          Name{255, "Hcircumflex"}})
        EXPECT_STREQ(names[n.index], n.name) << n.index;

    const auto face = gs::test::pinnedFace();
    ASSERT_TRUE(face);
    GS_Font font(nullptr, gs::test::kDejaVuSansPath);
    GS_CG_Context ctx(4, 4);
    ctx.setFont(&font);
    ASSERT_NE(font.getNativeFont(), nullptr);
    // setFont fills each of the 256 slots by looking up that slot's name in the face; slot 3,
    // "space", must resolve to a real glyph.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(font.getGlyphTable()[i], face->glyphForName(names[i])) << names[i];
    EXPECT_NE(font.getGlyphTable()[3], 0);

    // A file that is not a font: logged, no native font, text falls back.
    const std::string path = (gs::test::makeTempDir("font") / "NotAFont.ttf").string();
    std::ofstream(path) << "not a font at all";
    GS_Font bad(nullptr, path);
    const std::string log = captureLog([&] { ctx.setFont(&bad); });
    // The refusal is matched by substring, so this wording in the log must stay.
    EXPECT_NE(log.find("ERROR: FontProvider == NULL"), std::string::npos) << log;
    EXPECT_EQ(bad.getNativeFont(), nullptr);
    // Once a fallback face file is set, createCTFont succeeds even though the current font record
    // has no native font.
    gs::plat::text::setFallbackFaceFile(gs::test::kDejaVuSansPath);
    EXPECT_TRUE(ctx.createCTFont());
}

// An editor sets each font many times while it opens, on records and contexts of its own: a
// refused font file is read and refused once per process, not at every setting.
TEST(CGContext, ARefusedFontFileIsNotReadAgain)
{
    const std::string path = (gs::test::makeTempDir("font") / "Broken.ttf").string();
    std::ofstream(path) << "not a font either";
    GS_CG_Context first(4, 4), second(4, 4);
    const auto setting = [&](GS_CG_Context& ctx) {
        GS_Font record(nullptr, path);
        const std::string log = captureLog([&] { ctx.setFont(&record); });
        EXPECT_EQ(record.getNativeFont(), nullptr);
        return log;
    };
    const std::string refusal = setting(first);
    // Exactly two lines means the first setting reads and refuses the file once.
    EXPECT_EQ(std::count(refusal.begin(), refusal.end(), '\n'), 2) << "the refusal and its note: " << refusal;
    std::string later;
    // 48 further settings alternate between two contexts, each with a new font record for the same
    // path, and all must be silent. The refusal is therefore remembered for the path, not per
    // record or per context.
    for (int open = 0; open < 48; ++open) later += setting(open % 2 == 0 ? first : second);
    EXPECT_EQ(later, "") << "the file was read again";
}

TEST(CGContext, ImagesDrawIntoTheDeviceRectangleRotatedAndFaded)
{
    // 2 × 1: red, blue.
    static const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 255, 255};
    // Two pixels of 4 premultiplied bytes give 8 bytes a row; the release callback is empty
    // because the static pixels outlive the image.
    const auto image = pg::Image::wrap(pixels, 2, 1, 8, pg::Image::Alpha::premultipliedLast, false, [] {});
    ASSERT_TRUE(image);
    {
        ViewRig rig(20, 10);
        // Stretched to 10 by 4 at (2, 2), red covers x 2 to 6 and blue x 7 to 11; (13, 3) lies
        // past the right edge.
        rig.context.drawCGImage(image.get(), {2, 2, 10, 4});
        EXPECT_EQ(rig.at(3, 3), (gs::test::Pixel{255, 0, 0, 255}));
        EXPECT_EQ(rig.at(10, 5), (gs::test::Pixel{0, 0, 255, 255}));
        EXPECT_EQ(rig.at(13, 3)[3], 0);
    }
    ViewRig rig(20, 20);
    rig.context.drawCGImage(image.get(), {5, 5, 10, 10}, 180, 0.5f);  // half turn: blue on the left
    // Half opacity over an empty buffer leaves premultiplied values of 128 in both the colour
    // channel and alpha.
    EXPECT_EQ(rig.at(6, 10), (gs::test::Pixel{0, 0, 128, 128}));
    EXPECT_EQ(rig.at(13, 10), (gs::test::Pixel{128, 0, 0, 128}));
}

TEST(CGContext, SmallerSizeKeepsTheBufferWithANewBitmapContext)
{
    GS_CG_Context ctx(20, 20);
    std::uint8_t* const before = ctx.getBuffer();
    // Shrinking keeps the buffer but rebuilds the native context at the new width, so rows become
    // 10 pixels, or 40 bytes.
    captureLog([&] { ctx.setSize(10, 5); });
    EXPECT_EQ(ctx.getBuffer(), before);
    EXPECT_EQ(ctx.getNativeHeight(), 5);
    ASSERT_TRUE(ctx.hasNativeContext());
    EXPECT_EQ(ctx.getNative()->width(), 10);
    ctx.setColourRGBA(0, 1, 0, 1);
    ctx.fillRect({0, 4, 10, 1});  // the last row of the new geometry
    EXPECT_PIXEL(ctx, 9, 4, 0, 255, 0, 255);
    // Byte (4*10 + 9)*4 + 1 = 197 is the green byte of pixel (9, 4) when rows hold 10 pixels.
    EXPECT_EQ(before[(4 * 10 + 9) * 4 + 1], 255) << "rows of 10 pixels";
    // Growing past the old size still yields a native context of the new width.
    captureLog([&] { ctx.setSize(30, 30); });
    EXPECT_EQ(ctx.getNative()->width(), 30);
}

TEST(CGContext, ShadowFallsBelowAndRightOfFillsUntilSwitchedOff)
{
    ViewRig rig(60, 40);
    rig.context.setShadow(true);
    rig.context.setShadow(true);  // once saved
    EXPECT_TRUE(rig.context.isShadowOn());
    rig.context.setColourRGBA(1, 1, 1, 1);
    rig.context.fillRect({10, 10, 10, 10});
    EXPECT_EQ(rig.at(15, 15), (gs::test::Pixel{255, 255, 255, 255})) << "the shape above its shadow";
    const auto shade = rig.at(21, 21);
    // The shadow is black (red 0) and partial: its alpha beyond the shape's corner is above 40 and
    // at most 192.
    EXPECT_GT(shade[3], 40) << "shadow beyond the lower right corner";
    EXPECT_EQ(shade[0], 0);
    EXPECT_LE(shade[3], 192);
    EXPECT_LT(rig.at(9, 9)[3], rig.at(21, 21)[3]) << "the upper left gets less than the lower right";
    EXPECT_EQ(rig.at(2, 2)[3], 0);
    rig.context.setShadow(false);
    rig.context.fillRect({40, 10, 10, 10});
    // (51, 21) lies just beyond the second square's lower right corner, where a shadow would fall
    // if it were still on.
    EXPECT_EQ(rig.at(51, 21)[3], 0) << "no shadow once switched off";
}
