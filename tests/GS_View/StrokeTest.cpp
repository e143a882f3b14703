#include "tests/GS_View/ContextTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using gs::test::makeContext;
using gs::test::probe;
using gs::test::RecordingContext;

TEST(Stroke, LineHasFlatEnds)
{
    auto c = makeContext(16, 16);
    c->setColourPacked(0xFF);
    c->drawLine({0, 5}, {10, 5}, 2);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x <= 9 && (y == 4 || y == 5);
            EXPECT_EQ(probe(*c, x, y)[3], inside ? 255 : 0) << x << "," << y;
        }
}

TEST(Stroke, ClosedSquareIsARingWithMiterCorners)
{
    auto c = makeContext(32, 32);
    c->setColourPacked(0xFF);
    std::vector<vec2> sq = {{10, 10}, {10, 20}, {20, 20}, {20, 10}, {0, 0}, {0, 0}, {0, 0}};
    c->strokePath(sq.data(), 4, true, 2);
    EXPECT_EQ(probe(*c, 9, 9)[3], 255);    // miter corner
    EXPECT_EQ(probe(*c, 20, 20)[3], 255);  // opposite corner
    EXPECT_EQ(probe(*c, 9, 15)[3], 255);
    EXPECT_EQ(probe(*c, 10, 15)[3], 255);
    EXPECT_EQ(probe(*c, 11, 15)[3], 0);    // inside the ring
    EXPECT_EQ(probe(*c, 15, 15)[3], 0);
    EXPECT_EQ(probe(*c, 8, 15)[3], 0);
    EXPECT_EQ(probe(*c, 21, 15)[3], 0);
}

TEST(Stroke, SharpTurnsGetThreePointJoinsOutsideAndCloseInputDrawsNothing)
{
    RecordingContext r;
    r.setSize(64, 64);
    r.setColourPacked(0xFF);
    std::vector<vec2> gentle = {{0, 0}, {20, 0}, {30, 10}, {0, 0}, {0, 0}};
    r.strokePath(gentle.data(), 3, false, 2);
    ASSERT_EQ(r.fills.size(), 1u);
    EXPECT_EQ(r.fills[0].points.size(), 6u);  // two ends and one miter point per side
    std::vector<vec2> zigzag = {{0, 0}, {20, 0}, {0, 5}, {0, 0}, {0, 0}};
    r.strokePath(zigzag.data(), 3, false, 2);
    ASSERT_EQ(r.fills.size(), 2u);
    EXPECT_EQ(r.fills[1].points.size(), 8u);  // three outside, one miter inside

    std::vector<vec2> dense = {{5, 5}, {5.1f, 5}, {5.2f, 5.1f}, {5.1f, 5.2f}, {0, 0}, {0, 0}};
    r.strokePath(dense.data(), 4, true, 2);
    EXPECT_EQ(r.fills.size(), 2u);
}

TEST(Stroke, RectanglesAndArcs)
{
    auto c = makeContext(32, 32);
    c->setColourPacked(0xFF);
    c->strokeRect({10, 10, 8, 1}, 2);  // wider than high: the grown rectangle is filled
    EXPECT_EQ(probe(*c, 9, 9)[3], 255);
    EXPECT_EQ(probe(*c, 14, 10)[3], 255);
    EXPECT_EQ(probe(*c, 18, 11)[3], 255);
    EXPECT_EQ(probe(*c, 19, 11)[3], 0);

    RecordingContext r;
    r.setSize(32, 32);
    r.fillRect({0, 0, 0.1f, 10});
    EXPECT_TRUE(r.fills.empty());
    r.fillRect({0, 0, 10, 0.01f});
    EXPECT_EQ(r.fills.size(), 1u);

    r.fills.clear();
    r.fillArc({0, 0}, 10, 20, 0, 90);
    ASSERT_EQ(r.fills.size(), 1u);
    const auto& arc = r.fills[0].points;
    ASSERT_EQ(arc.size(), 91u);
    EXPECT_NEAR(arc[0].x, 0, 1e-4);
    EXPECT_NEAR(arc[0].y, -10, 1e-4);
    EXPECT_NEAR(arc[1].y, -20, 1e-4);
    EXPECT_NEAR(arc[45].x, 20, 1e-4);
    EXPECT_NEAR(arc[46].x, 10, 1e-4);
    EXPECT_NEAR(arc[90].y, -10, 1e-4);
    r.fills.clear();
    r.fillArc({5, 5}, 0, 20, 0, 360);
    ASSERT_EQ(r.circles.size(), 1u);
    EXPECT_EQ(r.circles[0][2], 20);
    r.fills.clear();
    r.fillArc({5, 5}, 5, 20, 0, 50000);  // a huge sweep is one ring, within the scratch
    ASSERT_EQ(r.fills.size(), 1u);
    EXPECT_EQ(r.fills[0].points.size(), 361u);
}

// A frame's sides are bands of the line width centred on the rectangle's edges: across a row
// between the top and bottom bands each pixel's alpha is the share of it the two side bands
// cover. Guards thin frames at every sub-pixel position, where an edge once landed a pixel off.
TEST(Stroke, FrameSidesCoverTheirBandsAtEveryPosition)
{
    struct Case {
        float x, lineWidth;
    };
    auto bandShare = [](int column, float from, float to) {
        return std::max(0.0f, std::min(static_cast<float>(column + 1), to) - std::max(static_cast<float>(column), from));
    };
    for (const Case& k : {Case{4.0f, 1.0f}, Case{4.5f, 1.0f}, Case{4.25f, 1.0f}, Case{4.75f, 1.0f}, Case{4.1f, 1.0f},
                          Case{4.9f, 1.0f}, Case{4.5f, 0.8f}, Case{4.0f, 0.8f}, Case{4.3f, 0.5f}, Case{4.5f, 0.5f},
                          Case{4.6f, 0.2f}, Case{4.5f, 1.5f}, Case{4.0f, 2.0f}}) {
        SCOPED_TRACE(testing::Message() << "x " << k.x << " line width " << k.lineWidth);
        auto c = makeContext(32, 24);
        c->setColourPacked(0xFF);
        const float width = 12;
        c->strokeRect({k.x, 4.5f, width, 14}, k.lineWidth);
        const float half = k.lineWidth / 2;
        for (int column = 0; column < 32; ++column) {
            const float share = bandShare(column, k.x - half, k.x + half) + bandShare(column, k.x + width - half, k.x + width + half);
            EXPECT_NEAR(probe(*c, column, 12)[3], 255 * std::min(1.0f, share), 2) << "column " << column;
        }
    }
}

TEST(Stroke, CirclePointCounts)
{
    RecordingContext r;
    r.setSize(8, 8);
    struct Case {
        float radius;
        std::size_t points;
    };
    for (const Case& k : {Case{0.5f, 4}, Case{3, 12}, Case{100, 256}, Case{1e9f, 256}}) {
        r.fills.clear();
        r.fillCircle({0, 0}, k.radius);
        ASSERT_EQ(r.fills.size(), 1u);
        EXPECT_EQ(r.fills[0].points.size(), k.points) << k.radius;
    }
    r.fills.clear();
    r.fillCircle({0, 0}, 10);
    EXPECT_NEAR(r.fills[0].points[0].y, 10, 1e-4);  // starts straight below the centre
    EXPECT_NEAR(r.fills[0].points[10].x, 10, 1e-4);
}

TEST(Stroke, PolylinesAndCurves)
{
    auto c = makeContext(64, 16);
    c->setColourPacked(0xFF);
    std::vector<vec2> list = {{1, 2}, {20, 2}, kPathBreak, {1, 10}, {20, 10}};
    c->strokePolylines(list, false, 2);
    EXPECT_EQ(probe(*c, 10, 1)[3], 255);
    EXPECT_EQ(probe(*c, 10, 9)[3], 255);
    EXPECT_EQ(probe(*c, 10, 5)[3], 0);
    // A polyline longer than the scratch array is drawn too.
    std::vector<vec2> longLine;
    for (int i = 0; i < 20000; ++i) longLine.push_back({30 + 30.0f * i / 20000, 5 + (i % 2) * 0.5f});
    c->strokePolylines(longLine, false, 1);
    GS_CurvePath curve = {{{{40, 12}, {45, 12}, {55, 12}, {60, 12}}}};
    c->strokeCurvePath(curve, false, 2);
    EXPECT_EQ(probe(*c, 50, 12)[3], 255);
}

TEST(TextLayout, TruncationKeepsHeadsAndTails)
{
    RecordingContext r;
    EXPECT_STREQ(r.truncateTextMiddle("abcdefghijklmnopqrst", 106), "abcde...rst");
    EXPECT_STREQ(r.truncateTextMiddle("short", 1000), "short");
    EXPECT_STREQ(r.truncateTextMiddle("abcdefghijklmnopqrst", 40), "abcd");
    std::string longText(400, 'x');
    longText += "END";
    EXPECT_EQ(std::string(r.truncateTextMiddle(longText.c_str(), 100000)).size(), 255u);

    EXPECT_EQ(r.truncateText("abcdefghij", 1000), "abcdefghij");
    EXPECT_EQ(r.truncateText("abcdefghij", 52), "...hij");
    EXPECT_EQ(r.truncateText("abcdefghij", 1), "...");
}

TEST(TextLayout, WrappingDrawsLineByLine)
{
    RecordingContext r;
    r.setSize(100, 100);
    const float used = r.drawTextWrapped("hello world", {0, 0, 60, 100}, 0, 12);
    ASSERT_EQ(r.texts.size(), 2u);
    EXPECT_EQ(r.texts[0].text, "hello");
    EXPECT_EQ(r.texts[1].text, "world");
    EXPECT_EQ(r.texts[1].rect.y, 12);
    EXPECT_EQ(used, 24);
    EXPECT_EQ(r.getStateDepth(), 0);

    r.texts.clear();
    r.drawTextWrapped("one\ntwo\r\nthree", {0, 0, 600, 100}, 0, 10);
    ASSERT_EQ(r.texts.size(), 3u);
    EXPECT_EQ(r.texts[2].text, "three");

    r.texts.clear();
    std::string many;
    for (int i = 0; i < 2100; ++i) many += "w\n";
    const std::string log = gs::test::captureLog([&] { r.drawTextWrapped(many.c_str(), {0, 0, 600, 1e9f}, 0, 1); });
    EXPECT_EQ(log, "lots of iterations...\n");
    EXPECT_EQ(r.texts.size(), 2000u);
}

// A word too wide for a line of its own (a path in an alert) is broken so that all of it shows:
// after its last '/' that fits, else after the last character that fits (never inside a UTF-8
// sequence), at least one character a line; words before it still break at blanks. Ten units a
// byte.
TEST(TextLayout, AWordWiderThanItsLineIsBrokenInside)
{
    const std::string ae = "\xC3\xA4";  // two bytes
    struct Case {
        const char* why;
        std::string text;
        float width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a path breaks after a '/'", "/home/user/presets/x.qvp", 100, {"/home/", "user/", "presets/", "x.qvp"}},
        {"a word without '/' anywhere", "abcdefghijklmnopqrstuvwxy", 100, {"abcdefghij", "klmnopqrst", "uvwxy"}},
        {"the words before it first", "to abcdefghijklmno", 100, {"to", "abcdefghij", "klmno"}},
        {"whole characters", ae + ae + ae + ae + ae + ae + ae + ae, 90, {ae + ae + ae + ae, ae + ae + ae + ae}},
        {"longer than a full line", std::string(150, 'x'), 1000, {std::string(100, 'x'), std::string(50, 'x')}},
        {"a character wider than the line", "WW", 5, {"W", "W"}},
    };
    for (const Case& c : cases) {
        RecordingContext r;
        r.setSize(100, 100);
        const float used = r.drawTextWrapped(c.text.c_str(), {0, 0, c.width, 1000}, 0, 10);
        std::vector<std::string> lines;
        for (const RecordingContext::Text& t : r.texts) lines.push_back(t.text);
        EXPECT_EQ(lines, c.lines) << c.why;
        EXPECT_EQ(used, 10.0f * static_cast<float>(c.lines.size())) << c.why;
    }
}

}  // namespace
