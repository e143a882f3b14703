// Patch cables: the curve, the span near a dirty rectangle, the band, stroke and outline
// styles probed across a cable in an offscreen context, the per-pixel shading, and the two
// preference records of the style.
#include "GS_View/Controls/wires/GS_WirePainting.h"
#include "GS_View/GS_Colour.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TextContains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::makeContext;
using gs::test::Pixel;
using gs::test::probe;

constexpr std::int32_t kThick = 0, kSlim = 1, kLine = 2, kHair = 3, kNatural = 4;
constexpr std::int32_t kSolid = 0, kSeeThru = 1;

// A straight horizontal cable along the centres of row 50: band lines of width 1 then cover
// whole rows, so every probe is exact.
std::vector<vec2> straightCable(std::int32_t points, float from = 20, float step = 40)
{
    std::vector<vec2> cable;
    for (std::int32_t i = 0; i < points; ++i) cable.push_back({from + step * static_cast<float>(i), 50.5f});
    return cable;
}

// The rows of column `x` that hold any paint.
std::vector<int> paintedRows(GS_Context& context, int x)
{
    std::vector<int> rows;
    for (int y = 0; y < context.getHeight(); ++y)
        if (probe(context, x, y)[3] != 0) rows.push_back(y);
    return rows;
}

float maxY(const vec2* points, std::int32_t count)
{
    float y = -INFINITY;
    for (std::int32_t i = 0; i < count; ++i) y = std::max(y, points[i].y);
    return y;
}

// The lowest point of the quadratic curve from top T through K to bottom B.
float sagOf(vec2 t, vec2 b)
{
    const float dist = (b - t).length();
    const vec2 k{(t.x + b.x) * 0.5f, std::min(b.y + 60.0f, t.y + dist)};
    const float at = (k.y - t.y) / (2 * k.y - t.y - b.y);
    return (1 - at) * (1 - at) * t.y + 2 * at * (1 - at) * k.y + at * at * b.y;
}

}  // namespace

// The process-wide style and the colours it changes, put back after each case.
class WireStyleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedWeight = currentWireWeight;
        savedTransparency = currentWireTransparency;
        savedEdge = wireEdgeColour()->getRGBA();
        savedCentre = wireCentreColour()->getRGBA();
    }
    void TearDown() override
    {
        currentWireWeight = savedWeight;
        currentWireTransparency = savedTransparency;
        wireEdgeColour()->setRGBA(savedEdge[0], savedEdge[1], savedEdge[2], savedEdge[3]);
        wireCentreColour()->setRGBA(savedCentre[0], savedCentre[1], savedCentre[2], savedCentre[3]);
    }
    void style(std::int32_t weight, std::int32_t transparency)
    {
        currentWireWeight = weight;
        currentWireTransparency = transparency;
    }

    std::int32_t savedWeight = 1, savedTransparency = 1;
    std::array<float, 4> savedEdge{}, savedCentre{};
};

// The curve's ends and sag: the top end first (the second argument on a tie), the control
// point 60 below the lower end for a long cable and the cable's length below the upper end for
// a short one, and a straight run for equal x.
TEST(WireCurve, EndsAndSag)
{
    const struct {
        vec2 from, to;
        vec2 first, last;
        const char* why;
    } cases[] = {
        {{100, 100}, {700, 400}, {100, 100}, {700, 400}, "long: sag capped at 60 below the lower end"},
        {{700, 400}, {100, 100}, {100, 100}, {700, 400}, "the end with the smaller y comes first"},
        {{100, 100}, {130, 110}, {100, 100}, {130, 110}, "short: control point the length below the top"},
        {{300, 200}, {100, 200}, {100, 200}, {300, 200}, "a tie: the second argument is the top end"},
    };
    for (const auto& c : cases) {
        vec2 points[64];
        std::int32_t count = 0;
        computeWireCurve(points, c.from, c.to, count);
        ASSERT_GE(count, 2) << c.why;
        ASSERT_LE(count, 64) << c.why;
        EXPECT_EQ(points[0], c.first) << c.why;
        EXPECT_NEAR(points[count - 1].x, c.last.x, 0.01) << c.why;
        EXPECT_NEAR(points[count - 1].y, c.last.y, 0.01) << c.why;
        EXPECT_NEAR(maxY(points, count), sagOf(c.first, c.last), 0.5) << c.why;
    }
}

TEST(WireCurve, EqualXGivesAStraightVerticalRun)
{
    vec2 points[64];
    std::int32_t count = 0;
    computeWireCurve(points, {200, 500}, {200, 100}, count);
    ASSERT_GE(count, 2);
    EXPECT_EQ(points[0], (vec2{200, 100}));
    EXPECT_EQ(points[count - 1], (vec2{200, 500}));
    for (std::int32_t i = 0; i < count; ++i) EXPECT_EQ(points[i].x, 200.0f) << i;
}

// The span of a cable near a rectangle, grown by 20 and widened by a point on each side.
TEST(WireCurve, SpanNearARectangle)
{
    const std::vector<vec2> cable = straightCable(20, 10, 20);  // x = 10, 30, …, 390
    const struct {
        GS_Rect rect;
        std::int32_t count;
        bool found;
        std::int32_t first, last;
        const char* why;
    } cases[] = {
        {{190, 40, 10, 10}, 20, true, 6, 12, "the middle: segments 7..10 near, widened by one each side"},
        {{0, 40, 5, 5}, 20, true, 0, 2, "the start: no point before the first"},
        {{395, 40, 5, 5}, 20, true, 17, 19, "the end: no point after the last"},
        {{190, 120, 10, 10}, 20, false, 0, 0, "60 below the cable: nothing near"},
        {{190, 70.5f, 10, 10}, 20, true, 6, 12, "the grown edge on the cable counts (edges included)"},
        {{190, 70.6f, 10, 10}, 20, false, 0, 0, "just below it does not"},
        {{190, 40, 10, 10}, 1, false, 0, 0, "one point is no segment"},
    };
    for (const auto& c : cases) {
        std::int32_t first = -1, last = -1;
        EXPECT_EQ(findWireSpanInRect(c.rect, cable.data(), c.count, first, last), c.found) << c.why;
        if (c.found) {
            EXPECT_EQ(first, c.first) << c.why;
            EXPECT_EQ(last, c.last) << c.why;
        }
    }
}

// Probes across a straight cable for each style: which rows are painted and the middle and
// outer pixels, with a red wire colour and the transparency "see thru" (alpha 0.5).
TEST_F(WireStyleTest, StylesAcrossTheCable)
{
    const struct {
        std::int32_t weight;
        std::vector<int> rows;
        Pixel middle, edge;
        const char* why;
    } cases[] = {
        {kThick, {46, 47, 48, 49, 50, 51, 52, 53, 54}, {127, 0, 0, 127}, {14, 0, 0, 127}, "9 band lines, near black edges"},
        {kSlim, {47, 48, 49, 50, 51, 52, 53}, {127, 0, 0, 127}, {18, 0, 0, 127}, "7 band lines"},
        {7, {46, 47, 48, 49, 50, 51, 52, 53, 54}, {127, 0, 0, 127}, {14, 0, 0, 127}, "an unknown weight paints thick"},
        {kLine, {49, 50, 51}, {127, 0, 0, 127}, {127, 0, 0, 127}, "a 3-pixel stroke in the wire colour"},
        {kHair, {50}, {180, 0, 0, 180}, {180, 0, 0, 180}, "a 1-pixel stroke, alpha square-rooted"},
    };
    GS_Colour red(nullptr, "red wire", 0xFF0000FFu);
    for (const auto& c : cases) {
        style(c.weight, kSeeThru);
        auto context = makeContext(200, 100);
        const std::vector<vec2> cable = straightCable(5);
        paintWire({0, 0, 200, 100}, context.get(), cable.data(), 5, &red);
        EXPECT_EQ(paintedRows(*context, 110), c.rows) << c.why;
        EXPECT_EQ(probe(*context, 110, 50), c.middle) << c.why;
        EXPECT_EQ(probe(*context, 110, c.rows.front()), c.edge) << c.why;
    }
}

// "solid" after "see thru": opaque edges again and band lines of width 2 (one row more each side).
TEST_F(WireStyleTest, SolidRestoresOpaqueEdges)
{
    GS_Colour red(nullptr, "red wire", 0xFF0000FFu);
    const std::vector<vec2> cable = straightCable(5);
    style(kThick, kSeeThru);
    auto seeThru = makeContext(200, 100);
    paintWire({0, 0, 200, 100}, seeThru.get(), cable.data(), 5, &red);
    EXPECT_EQ(probe(*seeThru, 110, 46)[3], 127);
    EXPECT_EQ(probe(*seeThru, 110, 45)[3], 0);

    style(kThick, kSolid);
    auto solid = makeContext(200, 100);
    paintWire({0, 0, 200, 100}, solid.get(), cable.data(), 5, &red);
    EXPECT_EQ(wireEdgeColour()->getAlpha(), 1.0f);
    const Pixel edge = probe(*solid, 110, 46);
    EXPECT_EQ(edge[3], 255);
    EXPECT_LT(edge[0], 80) << "the edge is near black";
    EXPECT_GT(probe(*solid, 110, 45)[3], 0) << "width-2 lines reach a row further out";
    const Pixel middle = probe(*solid, 110, 50);
    EXPECT_GE(middle[3], 254) << "opaque, up to the blend's 254 rounding";
    EXPECT_GT(middle[0], 200);
}

// End caps only at the true ends: a repaint of the middle of a long cable paints neither the
// caps nor the band from the first point; a span of 5 points or fewer paints the whole cable.
TEST_F(WireStyleTest, PartialRepaintPaintsTheSpanOnly)
{
    style(kThick, kSeeThru);
    GS_Colour red(nullptr, "red wire", 0xFF0000FFu);
    const struct {
        std::int32_t points;
        GS_Rect dirty;
        int paintedX, unpaintedX;
        const char* why;
    } cases[] = {
        {20, {190, 40, 10, 10}, 200, 15, "the middle of 20 points: nothing near the first point"},
        {20, {190, 40, 10, 10}, 200, 390, "nor near the last"},
        {5, {90, 40, 10, 10}, 17, -1, "5 points: the whole cable with its cap"},
    };
    for (const auto& c : cases) {
        auto context = makeContext(420, 100);
        const std::vector<vec2> cable = straightCable(c.points, 20, 20);
        paintWire(c.dirty, context.get(), cable.data(), c.points, &red);
        EXPECT_NE(probe(*context, c.paintedX, 50)[3], 0) << c.why;
        if (c.unpaintedX >= 0) {
            EXPECT_EQ(probe(*context, c.unpaintedX, 50)[3], 0) << c.why;
        }
    }
}

// Without a wire colour every style paints in "Wire2", never reading a missing colour.
TEST_F(WireStyleTest, NoColourPaintsInWire2)
{
    wireCentreColour()->setRGBA(0, 0, 1, 1);
    for (const std::int32_t weight : {kThick, kSlim, kLine, kHair, kNatural}) {
        style(weight, kSeeThru);
        auto context = makeContext(200, 100);
        const std::vector<vec2> cable = straightCable(5);
        paintWire({0, 0, 200, 100}, context.get(), cable.data(), 5, nullptr);
        const Pixel middle = probe(*context, 110, 50);
        EXPECT_GT(middle[2], 0) << "weight " << weight;
        EXPECT_EQ(middle[0], 0) << "weight " << weight;
    }
}

// "natural" on the editor thread is the unshaded three-layer outline of width 3.
TEST_F(WireStyleTest, NaturalPaintsTheUnshadedOutline)
{
    style(kNatural, kSeeThru);
    GS_Colour red(nullptr, "red wire", 0xFF0000FFu);
    const std::vector<vec2> cable = straightCable(5);
    auto viaStyle = makeContext(200, 100);
    paintWire({0, 0, 200, 100}, viaStyle.get(), cable.data(), 5, &red);
    auto direct = makeContext(200, 100);
    paintWireUsingFillPath(direct.get(), cable.data(), 5, &red, false, 3.0f);
    EXPECT_NE(probe(*direct, 110, 50)[3], 0);
    const std::size_t bytes = static_cast<std::size_t>(direct->getPixelRowLength()) * direct->getPixelHeight() * 4;
    EXPECT_EQ(std::memcmp(viaStyle->getBuffer(), direct->getBuffer(), bytes), 0);
}

TEST_F(WireStyleTest, FillPathWithOnePointLogsAndPaintsNothing)
{
    auto context = makeContext(50, 50);
    GS_Colour red(nullptr, "red wire", 0xFF0000FFu);
    const vec2 one[2] = {{25, 25}, {25, 25}};
    for (const bool shaded : {false, true}) {
        const std::string log = captureLog([&] { paintWireUsingFillPath(context.get(), one, 1, &red, shaded, 3); });
        EXPECT_TRUE(gs::test::contains(log, "paintWireUsingFillPath with just 1 points")) << log;
    }
    EXPECT_EQ(paintedRows(*context, 25), std::vector<int>{});
}

// The shading formula at the pixels where it is exact: on the centre line (N = L, full light
// and highlight), on the rim facing the light (ambient only), and for an empty point list
// (shaded as infinitely far away, N = L).
TEST(WireShaderTest, ShadingAtExactPixels)
{
    const vec2 cable[3] = {{400, 100}, {500, 100}, {600, 100}};
    const WireShading shading;  // the defaults
    const float onLine = 0.7f * 0.95f + 0.05f;
    const float far = 0.35f * 0.95f + 0.05f;
    const struct {
        const vec2* points;
        std::int32_t count;
        vec2 pixel;
        float gain, highlight;
        const char* why;
    } cases[] = {
        {cable, 3, {500, 100}, onLine, 0.18f * 0.4f, "on the centre line"},
        {cable, 3, {450, 100}, onLine, 0.18f * 0.4f, "on the centre line between vertices"},
        {cable, 3, {500, 110}, 0.05f, 0.0f, "beyond the rim on the side facing the light"},
        {cable, 0, {500, 110}, far, 0.18f * 0.4f, "no points: infinitely far, N = L"},
    };
    for (const auto& c : cases) {
        WireShader shader(c.points, c.count, 5.0f, shading);
        GS_Colour colour;
        colour.setRGBA(1.0f, 0.5f, 0.0f, 0.25f);
        captureLog([&] { shader.shade(c.pixel, colour); });
        EXPECT_NEAR(colour.getRed(), std::min(1.0f, 1.0f * c.gain + c.highlight), 1e-5) << c.why;
        EXPECT_NEAR(colour.getGreen(), 0.5f * c.gain + c.highlight, 1e-5) << c.why;
        EXPECT_NEAR(colour.getBlue(), c.highlight, 1e-5) << c.why;
        EXPECT_EQ(colour.getAlpha(), 0.25f) << c.why;
    }
}

// The nearest point is the first of the points nearest to the pixel, whatever their number
// (searched several at a time up to a Wire In's 256, one by one beyond) and wherever the ties
// fall among them; a pixel no point is nearer to than infinity takes the first.
TEST(WireShaderTest, NearestPointIsTheFirstOfTheNearest)
{
    // Points on a coarse grid, so that many pixels lie equally far from several of them.
    auto gridPoints = [](std::int32_t count) {
        std::vector<vec2> points;
        for (std::int32_t i = 0; i < count; ++i)
            points.push_back({static_cast<float>((i * 7) % 5) * 4.0f, static_cast<float>((i * 3) % 4) * 4.0f});
        return points;
    };
    const struct {
        const char* why;
        std::vector<vec2> points;
    } cases[] = {
        {"one point", gridPoints(1)},
        {"fewer than four", gridPoints(3)},
        {"four", gridPoints(4)},
        {"between four and eight", gridPoints(7)},
        {"a cable's sixty-four", gridPoints(64)},
        {"not a multiple of eight", gridPoints(61)},
        {"a Wire In's most", gridPoints(256)},
        {"more than a Wire In holds", gridPoints(300)},
        {"every point the same", std::vector<vec2>(37, vec2{8, 8})},
        {"the nearest last", [] {
             std::vector<vec2> points(19, vec2{100, 100});
             points.back() = {0, 0};
             return points;
         }()},
        {"beyond what a distance holds", std::vector<vec2>(12, vec2{3e38f, -3e38f})},
    };
    for (const auto& c : cases) {
        const WireShader shader(c.points.data(), static_cast<std::int32_t>(c.points.size()), 5.0f, WireShading{});
        for (float y = -2.5f; y < 16; y += 0.5f)
            for (float x = -2.5f; x < 20; x += 0.5f) {
                std::int32_t expected = 0;
                float nearest = INFINITY;
                for (std::size_t i = 0; i < c.points.size(); ++i) {
                    const float dx = x - c.points[i].x, dy = y - c.points[i].y;
                    if (dx * dx + dy * dy < nearest) {
                        nearest = dx * dx + dy * dy;
                        expected = static_cast<std::int32_t>(i);
                    }
                }
                ASSERT_EQ(shader.nearestPoint({x, y}), expected) << c.why << " at " << x << ", " << y;
            }
    }
}

// The refusals come once per shader, not once per pixel.
TEST(WireShaderTest, RefusalsAreLoggedOncePerShader)
{
    const vec2 somePoints[2] = {{0, 0}, {10, 0}};
    const struct {
        const vec2* points;
        std::int32_t count;
        std::vector<const char*> lines;
    } cases[] = {
        {nullptr, 3, {"NULL? Why would you do that?!"}},
        {somePoints, 0,
         {"numberOfPointsInPath = 0? Why would you do that?!", "no points in path found!"}},
    };
    for (const auto& c : cases) {
        std::string log = captureLog([&] {
            WireShader shader(c.points, c.count, 5.0f, WireShading{});
            GS_Colour colour;
            for (int i = 0; i < 100; ++i) shader.shade({static_cast<float>(i), 0}, colour);
        });
        for (const char* line : c.lines) {
            const std::size_t at = log.find(line);
            ASSERT_NE(at, std::string::npos) << log;
            EXPECT_EQ(log.find(line, at + 1), log.find(std::string(line) + " repeated", at + 1)) << log;
        }
    }
}

// The two records of group "Wire In", read by the editor's preference store.
TEST(WirePreferences, RecordsOfGroupWireIn)
{
    const struct {
        const PreferenceRecord& record;
        const char *key, *defaultValue;
        std::int32_t optionCount;
        const char* lastOption;
    } cases[] = {
        {wireWeightPreference(), "WireWeight", "slim", 5, "natural"},
        {wireTransparencyPreference(), "WireTransparency", "see thru", 4, "ghosted"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.record.group, "Wire In");
        EXPECT_STREQ(c.record.key, c.key);
        EXPECT_STREQ(c.record.defaultValue, c.defaultValue);
        EXPECT_EQ(c.record.id, 1);
        EXPECT_EQ(c.record.scope, 1);
        EXPECT_EQ(c.record.flag, 1);
        ASSERT_EQ(c.record.optionCount, c.optionCount);
        EXPECT_STREQ(c.record.options[c.optionCount - 1].c_str(), c.lastOption);
        EXPECT_STREQ(c.record.options[c.optionCount].c_str(), "") << "the table ends with an empty entry";
    }
}
