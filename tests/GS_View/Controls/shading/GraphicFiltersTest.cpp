// The graphic filters: the shadow's and the bump's integer and float arithmetic on bare
// buffers, the noise tables and field, then what the four share inside offscreen panes (which
// buffer they take, edit mode, paint order, buffer-less contexts), their script records and
// painting without allocating.
#include "GS_View/GS_CG_Context.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/Controls/shading/GS_View_BumpFilter.h"
#include "GS_View/Controls/shading/GS_View_PNoise.h"
#include "GS_View/Controls/shading/GS_View_Shadow.h"
#include "GS_View/Controls/shading/GS_View_StandardFilter.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/Controls/shading/SceneFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::makeContext;
using gs::test::Pixel;
using gs::test::probe;

class GraphicFilters : public gs::test::SceneFixture {
protected:
    template <class Filter>
    std::unique_ptr<Filter> standalone(const char* settings = "")
    {
        return SceneFixture::standalone<Filter>({0, 0, 40, 40}, settings);
    }
    // A transparent 40 × 40 buffer with an opaque square of `grey` on x 10..19, y 10..19.
    static std::unique_ptr<gs::test::SoftwareContext> square(int grey)
    {
        auto c = makeContext(40, 40);
        for (int y = 10; y < 20; ++y)
            for (int x = 10; x < 20; ++x) std::memcpy(c->getBuffer() + (x + y * 40) * 4, std::array<std::uint8_t, 4>{
                static_cast<std::uint8_t>(grey), static_cast<std::uint8_t>(grey), static_cast<std::uint8_t>(grey), 255}.data(), 4);
        return c;
    }
    // A pane `w` × `h` with an offscreen buffer holding a probe that fills it with `fill`
    // (0xRRGGBBAA), followed by `filters` (script lines naming the parent 'P').
    GS_View_Pane* filteredPane(int w, int h, std::uint32_t fill, const std::string& filters, bool offscreen = true)
    {
        const std::string size = std::to_string(w) + " " + std::to_string(h);
        std::string script = "CONTROL type='Pane' name='P' bounds='0 0 " + size + "' parent='root'\n";
        if (offscreen) script += "PROPERTY control='P' name='useOffscreen' id='0' value='YES'\n";
        script += "CONTROL type='TestProbe' name='Pic' bounds='0 0 " + size + "' parent='P'\n" + filters;
        load(script);
        testProbe("Pic")->fill = fill;
        // Every frame paints the children, so every frame runs the filters.
        pane("P")->setProperty("keepOffscreenCached", 0, "NO");
        return pane("P");
    }
    std::string paintPane(GS_Context& target, int w = 40, int h = 40)
    {
        return captureLog([&] { pane("P")->paint(&target, {0, 0, static_cast<float>(w), static_cast<float>(h)}, true, true, false); });
    }
    GS_Context& buffer() { return *pane("P")->getOffscreenContext(); }
};

// --- shadow and highlight ----------------------------------------------------------------------------

// The shadow's integer steps on a square: the offset by angle and distance, the four one-pole
// passes with gain, the highlight's and shade's edge gains, and the pixels left alone.
TEST_F(GraphicFilters, ShadowArithmetic)
{
    struct Case {
        const char* why;
        const char* settings;
        int grey;
        int x, y;
        Pixel expected;
    };
    const Case cases[] = {
        {"below the shape at angle 0", "alpha=1 distance=3 blur=0 angle=0", 255, 15, 21, {0, 0, 0, 254}},
        {"the shape itself stays", "alpha=1 distance=3 blur=0 angle=0", 255, 15, 15, {255, 255, 255, 255}},
        {"beyond the distance", "alpha=1 distance=3 blur=0 angle=0", 255, 15, 23, {0, 0, 0, 0}},
        {"right of the shape at angle 90", "alpha=1 distance=3 blur=0 angle=90", 255, 21, 15, {0, 0, 0, 254}},
        {"four passes of gain 0.8: 255, 204, 163, 130, 104", "distance=3 blur=0 angle=0", 255, 15, 21, {0, 0, 0, 104}},
        {"distance 0 takes the pixel itself", "alpha=1 distance=0 blur=0", 255, 15, 21, {0, 0, 0, 0}},
        {"alpha 0 draws no shadow", "alpha=0 distance=3 blur=0.5", 255, 15, 21, {0, 0, 0, 0}},
        {"highlight on the lit top edge", "alpha=0 highLight=1 depth=0.5 angle=0", 128, 15, 10, {190, 190, 190, 254}},
        {"highlight gain 0 still rounds the edge", "alpha=0 highLight=0.5 depth=0.5 angle=0", 128, 15, 10, {127, 127, 127, 254}},
        {"shade on the far bottom edge", "alpha=0 shade=1 depth=0.5 angle=0", 128, 15, 19, {64, 64, 64, 254}},
        {"without depth the edge mask holds 255: untouched", "alpha=0 highLight=1 shade=1 angle=0", 128, 15, 10, {128, 128, 128, 255}},
    };
    for (const Case& c : cases) {
        auto shadow = standalone<GS_View_Shadow>(c.settings);
        auto context = square(c.grey);
        const std::string log = captureLog([&] { shadow->paintShadow(context.get(), {0, 0, 40, 40}); });
        EXPECT_EQ(probe(*context, c.x, c.y), c.expected) << c.why << "\n" << log;
    }
}

// The lines of one paint, and none of the shadow's when its alpha is 0; the edge pass runs
// (and is logged) even when the highlight's gain is 0.
TEST_F(GraphicFilters, ShadowLogsItsSteps)
{
    auto shadow = standalone<GS_View_Shadow>("alpha=0 highLight=0.5 angle=0");
    auto context = square(255);
    std::string log = captureLog([&] { shadow->paintShadow(context.get(), {}); });
    EXPECT_NE(log.find("h/v "), std::string::npos) << log;
    EXPECT_NE(log.find("done painting Highlight 40 40"), std::string::npos) << log;
    EXPECT_EQ(log.find("painting Shadow"), std::string::npos) << log;
    shadow->setProperty("alpha", 0, "1");
    log = captureLog([&] { shadow->paintShadow(context.get(), {}); });
    EXPECT_NE(log.find("painting Shadow 0 -3"), std::string::npos) << log;
    EXPECT_NE(log.find("done painting Shadow 40 40"), std::string::npos) << log;
    auto bare = GS_CG_Context(nullptr, nullptr, nullptr);
    log = captureLog([&] { shadow->paintShadow(&bare, {}); });
    EXPECT_NE(log.find("GS_View_Shadow::paintShadow without OffScreenContext"), std::string::npos) << log;
}

// The two masks follow the buffer's size, come from the memory record and go back with the
// filter; the same picture shadows to the same bytes every time (the mask starts cleared).
TEST_F(GraphicFilters, ShadowBuffersFollowTheContext)
{
    const auto before = GS_MemoryRecord::counts();
    {
        auto shadow = standalone<GS_View_Shadow>("highLight=1 shade=1 depth=0.3 softness=0.2");
        auto small = square(200);
        auto large = makeContext(64, 48);
        const auto painted = GS_MemoryRecord::counts();
        captureLog([&] { shadow->paintShadow(small.get(), {}); });
        EXPECT_EQ(shadow->getBufferWidth(), 40);
        EXPECT_EQ(GS_MemoryRecord::counts().allocated - painted.allocated, 2);
        captureLog([&] { shadow->paintShadow(small.get(), {}); });
        EXPECT_EQ(GS_MemoryRecord::counts().allocated - painted.allocated, 2) << "the same size keeps them";
        captureLog([&] { shadow->paintShadow(large.get(), {}); });
        EXPECT_EQ(shadow->getBufferWidth(), 64);
        EXPECT_EQ(shadow->getBufferHeight(), 48);
        EXPECT_EQ(GS_MemoryRecord::counts().allocated - painted.allocated, 4);
        EXPECT_EQ(GS_MemoryRecord::counts().freed - painted.freed, 2);
        auto again = square(200);
        captureLog([&] { shadow->paintShadow(again.get(), {}); });
        auto twin = standalone<GS_View_Shadow>("highLight=1 shade=1 depth=0.3 softness=0.2");
        auto fresh = square(200);
        captureLog([&] { twin->paintShadow(fresh.get(), {}); });
        EXPECT_EQ(std::memcmp(again->getBuffer(), fresh->getBuffer(), 40 * 40 * 4), 0);
    }
    const auto after = GS_MemoryRecord::counts();
    EXPECT_EQ(after.allocated - before.allocated, after.freed - before.freed) << "every mask released";
}

// Settings no script table allows still keep every byte in range and every offset inside.
TEST_F(GraphicFilters, ShadowSurvivesWildSettings)
{
    for (const char* settings : {"alpha=50 blur=-3 distance=1e30", "highLight=1e9 shade=-4 depth=7 softness=-2", "angle=nan distance=nan",
                                 "alpha=inf highLight=inf shade=inf"}) {
        auto shadow = standalone<GS_View_Shadow>(settings);
        auto context = square(180);
        captureLog([&] { shadow->paintShadow(context.get(), {}); });
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const Pixel p = probe(*context, x, y);
                ASSERT_LE(p[0], p[3]) << settings << " at " << x << "," << y;
            }
    }
}

// --- bump --------------------------------------------------------------------------------------------

// The bump's float shading: the flat case's rounding, the tilt the in-place scan gives at high
// settings, and the rims of a square lit from the upper left.
TEST_F(GraphicFilters, BumpShading)
{
    auto bump = standalone<GS_View_BumpFilter>();
    auto flat = makeContext(20, 20);
    gs::test::fillAll(*flat, {128, 128, 128, 255});
    bump->applyBump(flat.get());
    EXPECT_EQ(probe(*flat, 10, 10), (Pixel{127, 127, 127, 254})) << "a = 0: only the rounding";

    auto strong = standalone<GS_View_BumpFilter>("highLight=10 shade=10");
    auto tilted = makeContext(20, 20);
    gs::test::fillAll(*tilted, {128, 128, 128, 255});
    strong->applyBump(tilted.get());
    EXPECT_EQ(probe(*tilted, 10, 10)[0], 130) << "the rewritten upper-left neighbours tilt the relief";

    auto shape = square(128);
    bump->applyBump(shape.get());
    EXPECT_GT(probe(*shape, 10, 15)[0], 128) << "left rim, facing the light";
    EXPECT_GT(probe(*shape, 15, 10)[0], 128) << "top rim";
    EXPECT_LT(probe(*shape, 19, 15)[0], 128) << "right rim";
    EXPECT_LT(probe(*shape, 15, 19)[0], 128) << "bottom rim";
    const Pixel outside = probe(*shape, 9, 15);
    EXPECT_GT(outside[3], 0);
    EXPECT_EQ(outside, (Pixel{outside[3], outside[3], outside[3], outside[3]})) << "white coverage beside the square";
}

// The bump shading as first written: each pixel's nine heights read straight from the buffer
// and eight cross products formed from the neighbours' offsets, the neighbours above and to
// the left read as already shaded. The filter must keep its bytes.
void crossProductBump(std::uint8_t* pixels, int w, int h, float highLight, float shade)
{
    static constexpr int kOffsets[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    static constexpr int kTriangles[8][3] = {{0, 3, 4}, {0, 4, 1}, {1, 4, 5}, {1, 5, 2}, {3, 6, 7}, {3, 7, 4}, {4, 7, 8}, {4, 8, 5}};
    const auto coverage = [](float amount) {
        const float c = std::min(1.0f, amount) * 255;
        return c > 0 ? static_cast<int>(c) : 0;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float z[9];
            for (int k = 0; k < 9; ++k) {
                const int nx = x + kOffsets[k][0], ny = y + kOffsets[k][1];
                z[k] = nx >= 0 && nx < w && ny >= 0 && ny < h ? static_cast<float>(pixels[(ny * w + nx) * 4 + 3]) / 255.0f : 0.0f;
            }
            float sum[3] = {0, 0, 0};
            for (const auto& t : kTriangles) {
                const float u[3] = {static_cast<float>(kOffsets[t[1]][0] - kOffsets[t[0]][0]),
                                    static_cast<float>(kOffsets[t[1]][1] - kOffsets[t[0]][1]), z[t[1]] - z[t[0]]};
                const float v[3] = {static_cast<float>(kOffsets[t[1]][0] - kOffsets[t[2]][0]),
                                    static_cast<float>(kOffsets[t[1]][1] - kOffsets[t[2]][1]), z[t[1]] - z[t[2]]};
                const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
                const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                for (int c = 0; c < 3; ++c) sum[c] += n[c] / length;
            }
            const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
            const float s = -0.70710677f * (sum[0] / length + sum[1] / length);
            std::uint8_t* p = pixels + (y * w + x) * 4;
            const int a = s < 0 ? coverage(-s * shade) : coverage(s * highLight);
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((s < 0 ? 0 : a) + ((p[c] * (255 - a) + 127) >> 8));
            p[3] = static_cast<std::uint8_t>(a + ((p[3] * (255 - a) + 127) >> 8));
        }
}

// The bump keeps the cross products' bytes: sizes down to one pixel and up to a block of
// rows, alpha from noise, soft edges and flat areas, strengths that saturate and that vanish.
TEST_F(GraphicFilters, BumpKeepsTheCrossProductBytes)
{
    enum class Heights { Random, SoftDisc, Opaque };
    struct Case {
        int w, h;
        Heights heights;
        const char* settings;
        float highLight, shade;
    };
    const Case cases[] = {
        {1, 1, Heights::Opaque, "highLight=1 shade=1", 1, 1},       // every neighbour outside
        {1, 7, Heights::Random, "highLight=1 shade=1", 1, 1},       // one column
        {7, 1, Heights::Random, "highLight=0.5 shade=2", 0.5f, 2},  // one row
        {37, 23, Heights::Random, "highLight=1 shade=1", 1, 1},
        {40, 40, Heights::SoftDisc, "highLight=10 shade=10", 10, 10},  // coverage saturates
        {40, 40, Heights::SoftDisc, "highLight=0 shade=3", 0, 3},      // no light, only shade
        {64, 9, Heights::Opaque, "highLight=0.5 shade=0.5", 0.5f, 0.5f},
    };
    for (const Case& k : cases) {
        auto c = makeContext(k.w, k.h);
        std::uint32_t seed = 99;
        for (int y = 0; y < k.h; ++y)
            for (int x = 0; x < k.w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                int a = 255;
                if (k.heights == Heights::Random) a = static_cast<int>(seed >> 24);
                if (k.heights == Heights::SoftDisc) {
                    const float d = std::hypot(static_cast<float>(x) - 20, static_cast<float>(y) - 20);
                    a = static_cast<int>(std::clamp((14 - d) * 60, 0.0f, 255.0f));
                }
                const auto grey = static_cast<std::uint8_t>(a * 3 / 4);
                const std::uint8_t px[4] = {grey, static_cast<std::uint8_t>(a / 2), grey, static_cast<std::uint8_t>(a)};
                std::memcpy(c->getBuffer() + (y * k.w + x) * 4, px, 4);
            }
        std::vector<std::uint8_t> expected(c->getBuffer(), c->getBuffer() + k.w * k.h * 4);
        crossProductBump(expected.data(), k.w, k.h, k.highLight, k.shade);
        auto bump = SceneFixture::standalone<GS_View_BumpFilter>({0, 0, static_cast<float>(k.w), static_cast<float>(k.h)}, k.settings);
        bump->applyBump(c.get());
        EXPECT_EQ(std::vector<std::uint8_t>(c->getBuffer(), c->getBuffer() + k.w * k.h * 4), expected) << k.w << " x " << k.h << " " << k.settings;
    }
}

// --- noise -------------------------------------------------------------------------------------------

// The tables of a never-seeded generator and the noise at a few points, whatever the process's
// own generator did before.
TEST_F(GraphicFilters, NoiseTablesAndSamples)
{
    std::srand(12345);
    (void)std::rand();
    const int firstEight[] = {87, 194, 226, 61, 119, 248, 52, 150};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(perlinPermutation(i), firstEight[i]) << i;
    EXPECT_EQ(perlinPermutation(256), perlinPermutation(0)) << "the table repeats";
    EXPECT_EQ(perlinPermutation(514), -1);
    struct Case {
        double x, y, expected;
    };
    for (const Case& c : {Case{0.5, 0.5, 0.128139113}, Case{0.25, 0.75, 0.236839706}, Case{1.3, 2.7, 0.159630566}, Case{3, 5, 0},
                          Case{1e12, 0, 0}, Case{NAN, 1, 0}})
        EXPECT_NEAR(perlinNoise2D(c.x, c.y), c.expected, 1e-8) << c.x << "," << c.y;
    auto noise = standalone<GS_View_PNoise>();
    EXPECT_NEAR(noise->octaveSum(0.1, 0.2), 0.400880151, 1e-8);
    for (int i = 0; i < 400; ++i) ASSERT_TRUE(std::isfinite(perlinNoise2D(i * 0.37, i * 0.61))) << i;
}

// The noise over a pane's buffer: grey spread over the whole range, masked by alpha, mapped
// through a gradient; degenerate settings give the low end everywhere; a repaint reuses the field.
TEST_F(GraphicFilters, NoiseFillsTheShapes)
{
    filteredPane(64, 64, 0xFFFFFFFFu, "CONTROL type='PNoise' name='N' bounds='0 0 10 10' parent='P'\n");
    auto target = makeContext(64, 64);
    const std::string log = paintPane(*target, 64, 64);
    EXPECT_NE(log.find("start perlin"), std::string::npos) << log;
    int darkest = 255, brightest = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const Pixel p = probe(buffer(), x, y);
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[1], p[2]);
            ASSERT_EQ(p[3], 255);
            darkest = std::min(darkest, p[0]);
            brightest = std::max(brightest, p[0]);
        }
    EXPECT_EQ(darkest, 0);
    EXPECT_EQ(brightest, 255);
    std::vector<std::uint8_t> first(buffer().getBuffer(), buffer().getBuffer() + 64 * 64 * 4);
    auto* noise = find<GS_View_PNoise>("N");
    EXPECT_EQ(noise->getFieldComputations(), 1);
    paintPane(*target, 64, 64);
    EXPECT_EQ(std::memcmp(first.data(), buffer().getBuffer(), first.size()), 0) << "a repaint gives the same bytes";
    EXPECT_EQ(noise->getFieldComputations(), 1) << "and reuses the field";

    // Black at 0 to white at 1, both opaque (the tree deletes the stop with its gradient).
    GS_Colour gradient(nullptr, "blackToWhite", 0x000000FFu);
    auto* white = new GS_Colour(nullptr, "white end", 0xFFFFFFFFu);
    white->setLocation(1.0f);
    white->setElement(true);
    gradient.addChild(white);
    noise->setColour(&gradient, 0);
    paintPane(*target, 64, 64);
    for (int i = 0; i < 64 * 64 * 4; ++i) ASSERT_NEAR(buffer().getBuffer()[i], first[static_cast<std::size_t>(i)], 1) << i;
    noise->setColour(nullptr, 0);

    for (const char* settings : {"zoomX=0 zoomY=0", "Octaves=0", "Alpha=0"}) {
        apply(noise, settings);
            paintPane(*target, 64, 64);
        if (std::string(settings) == "Alpha=0") {
            EXPECT_EQ(probe(buffer(), 0, 0)[3], 255) << "a zero divisor drops its octaves, nothing else";
        } else {
            for (int i = 0; i < 64 * 64; ++i)
                ASSERT_EQ(std::memcmp(buffer().getBuffer() + i * 4, std::array<std::uint8_t, 4>{0, 0, 0, 255}.data(), 4), 0) << settings;
        }
        apply(noise, "zoomX=1 zoomY=1 Octaves=8 Alpha=2");
    }
}

// A buffer keeps the noise's proportions: 200 × 100 pixels sample x over 0 .. 0.995 × zoomX and
// y over 0 .. 0.495 × zoomY (one scale from the longer side), normalised over the buffer.
TEST_F(GraphicFilters, NoiseSamplesByTheLongerSide)
{
    filteredPane(200, 100, 0xFFFFFFFFu,
                 "CONTROL type='PNoise' name='N' bounds='0 0 10 10' parent='P'\n"
                 "PROPERTY control='N' name='zoomX' id='0' value='3'\n"
                 "PROPERTY control='N' name='Octaves' id='0' value='3'\n");
    auto target = makeContext(200, 100);
    paintPane(*target, 200, 100);
    auto* noise = find<GS_View_PNoise>("N");
    const float r = 1.0f / 200;
    const auto sample = [&](int x, int y) { return noise->octaveSum(static_cast<float>(x) * r * 3.0f, static_cast<float>(y) * r * 1.0f); };
    double lo = 1, hi = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            lo = std::min(lo, sample(x, y));
            hi = std::max(hi, sample(x, y));
        }
    for (auto [x, y] : {std::pair{0, 0}, std::pair{199, 99}, std::pair{57, 13}, std::pair{120, 80}}) {
        const int grey = static_cast<int>(255 * std::clamp((sample(x, y) - lo) / (hi - lo), 0.0, 1.0));
        EXPECT_NEAR(probe(buffer(), x, y)[0], grey, 1) << x << "," << y;
    }
}

// The field holds, to the last bit, the octave sums normalised over the buffer: settings that
// take each path of the sums (scales that are powers of two and others, a zero scale, terms
// beyond the noise's range, negative and still coordinates) give the bytes a straightforward
// per-pixel evaluation gives. The pane is wider than tall, so both sides take one scale.
TEST_F(GraphicFilters, NoiseFieldKeepsThePerPixelSums)
{
    constexpr int kW = 37, kH = 23;
    filteredPane(kW, kH, 0xFFFFFFFFu, "CONTROL type='PNoise' name='N' bounds='0 0 10 10' parent='P'\n");
    auto* noise = find<GS_View_PNoise>("N");
    auto target = makeContext(kW, kH);
    struct Case {
        const char* settings;
        float zoomX, zoomY;
    };
    const Case cases[] = {
        {"", 1, 1},                                // the defaults: halving scales
        {"Alpha=3 Beta=1.7", 1, 1},                // scales that are not powers of two
        {"Alpha=0.5 Octaves=9", 1, 1},             // growing terms
        {"Alpha=-2 Octaves=5", 1, 1},              // alternating signs
        {"Alpha=0", 1, 1},                         // only the first octave counts
        {"Beta=0 Octaves=3", 1, 1},                // later octaves sample the origin
        {"Octaves=1 zoomY=-5", 1, -5},             // negative coordinates
        {"zoomX=300000000 Beta=3", 3e8f, 1},       // later octaves beyond the noise's range
        {"zoomX=7.3 zoomY=0.01 Alpha=1.3", 7.3f, 0.01f},
    };
    for (const Case& k : cases) {
        apply(noise, "Octaves=8 Alpha=2 Beta=2 zoomX=1 zoomY=1");
        if (*k.settings != 0) apply(noise, k.settings);
        paintPane(*target, kW, kH);
        const float r = 1.0f / kW;
        std::vector<float> sums;
        double lo = 1, hi = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double n = noise->octaveSum(static_cast<float>(x) * r * k.zoomX, static_cast<float>(y) * r * k.zoomY);
                sums.push_back(static_cast<float>(n));
                lo = std::min(lo, n);
                hi = std::max(hi, n);
            }
        const double spread = hi > lo ? 1 / (hi - lo) : 0;
        ASSERT_NE(noise->getField(), nullptr);
        for (int i = 0; i < kW * kH; ++i) {
            const auto n = static_cast<float>(std::clamp((static_cast<double>(sums[static_cast<std::size_t>(i)]) - lo) * spread, 0.0, 1.0));
            ASSERT_EQ(noise->getField()[i], n) << k.settings << " at " << i % kW << "," << i / kW;
            const auto grey = static_cast<int>(static_cast<std::int32_t>(255.0f * n) & 255);
            ASSERT_EQ(probe(buffer(), i % kW, i / kW), (Pixel{grey, grey, grey, 255})) << k.settings << " at " << i % kW << "," << i / kW;
        }
    }
}

// A script's octave count beyond the most the noise sums paints as that most, with one line,
// instead of keeping the editor busy for minutes.
TEST_F(GraphicFilters, NoiseSumsAtMostNineOctaves)
{
    filteredPane(40, 40, 0xFFFFFFFFu, "CONTROL type='PNoise' name='N' bounds='0 0 10 10' parent='P'\n");
    auto* noise = find<GS_View_PNoise>("N");
    auto target = makeContext(40, 40);
    apply(noise, "Octaves=9");
    paintPane(*target);
    const std::vector<std::uint8_t> nine(buffer().getBuffer(), buffer().getBuffer() + 40 * 40 * 4);
    const double nineAt = noise->octaveSum(0.3, 0.7);
    apply(noise, "Octaves=2000000000");
    const std::string log = paintPane(*target);
    EXPECT_NE(log.find("PNoise: 2000000000 octaves summed as 9"), std::string::npos) << log;
    EXPECT_EQ(std::vector<std::uint8_t>(buffer().getBuffer(), buffer().getBuffer() + 40 * 40 * 4), nine);
    EXPECT_EQ(noise->octaveSum(0.3, 0.7), nineAt);
}

// Transparent pixels stay transparent and half-covered ones take at most half the noise.
TEST_F(GraphicFilters, NoiseKeepsTheOutline)
{
    load("CONTROL type='Pane' name='P' bounds='0 0 64 64' parent='root'\n"
         "PROPERTY control='P' name='useOffscreen' id='0' value='YES'\n"
         "CONTROL type='TestProbe' name='Half' bounds='0 0 32 64' parent='P'\n"
         "CONTROL type='PNoise' name='N' bounds='0 0 10 10' parent='P'\n");
    testProbe("Half")->fill = 0xFFFFFF80u;
    auto target = makeContext(64, 64);
    paintPane(*target, 64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const Pixel p = probe(buffer(), x, y);
            if (x >= 32) {
                ASSERT_EQ(p, (Pixel{0, 0, 0, 0})) << x << "," << y;
            } else {
                ASSERT_EQ(p[3], 128);
                ASSERT_LE(p[0], 128);
            }
        }
}

// --- the standard filter and the shared conventions ---------------------------------------------------

// Each step of the standard filter on a pane's buffer, probed exactly.
TEST_F(GraphicFilters, StandardFilterSteps)
{
    struct Case {
        const char* why;
        const char* settings;
        std::uint32_t fill;
        Pixel expected;
    };
    const Case cases[] = {
        {"alpha 0.5: (b × 127) >> 8", "alpha=0.5", 0xC86432FFu, {99, 49, 24, 126}},
        {"alpha 1 is skipped", "alpha=1", 0xC86432FFu, {200, 100, 50, 255}},
        {"hue 0.5 turns red to cyan", "hue=0.5", 0xFF0000FFu, {0, 255, 255, 255}},
        {"gauss 1 blurs nothing", "gauss=1", 0xC86432FFu, {200, 100, 50, 255}},
    };
    for (const Case& c : cases) {
        retire();
        filteredPane(40, 40, c.fill, std::string("CONTROL type='StandardFilter' name='F' bounds='0 0 10 10' parent='P'\n"));
        apply(find("F"), c.settings);
        auto target = makeContext(40, 40);
        const std::string log = paintPane(*target);
        EXPECT_EQ(probe(buffer(), 20, 20), c.expected) << c.why << "\n" << log;
        EXPECT_NE(log.find("start standard"), std::string::npos) << log;
        EXPECT_NE(log.find("finish standard"), std::string::npos) << log;
    }
}

// A blur above 1 softens an edge; exactly 1 leaves it hard.
TEST_F(GraphicFilters, StandardFilterBlursAboveOne)
{
    const auto edgeAfter = [&](const char* gauss) {
        retire();
        load("CONTROL type='Pane' name='P' bounds='0 0 40 40' parent='root'\n"
             "PROPERTY control='P' name='useOffscreen' id='0' value='YES'\n"
             "CONTROL type='TestProbe' name='Half' bounds='0 0 20 40' parent='P'\n"
             "CONTROL type='StandardFilter' name='F' bounds='0 0 10 10' parent='P'\n");
        testProbe("Half")->fill = 0xFFFFFFFFu;
        apply(find("F"), std::string("gauss=") + gauss);
        auto target = makeContext(40, 40);
        paintPane(*target);
        return probe(buffer(), 20, 20)[3];
    };
    EXPECT_EQ(edgeAfter("1"), 0);
    EXPECT_GT(edgeAfter("1.05"), 0);
}

// The overlay colour fills the parent's bounds in the filter's blend mode and the buffer's mode
// is back afterwards; two filters apply one after the other.
TEST_F(GraphicFilters, StandardFilterOverlayAndOrder)
{
    filteredPane(40, 40, 0x808080FFu, "CONTROL type='StandardFilter' name='F' bounds='0 0 10 10' parent='P'\n");
    GS_Colour red(viewMan.get(), "overlayRed", 0xFF0000FFu);
    find("F")->setColour(&red, 0);
    auto target = makeContext(40, 40);
    const std::string log = paintPane(*target);
    EXPECT_NE(log.find("useContext->originX "), std::string::npos) << log;
    Pixel expected = {128, 128, 128, 255};
    {
        std::uint8_t d[4] = {128, 128, 128, 255};
        const std::uint8_t s[4] = {255, 0, 0, 255};
        GS_Context::blendPixel(d, s, 4);
        expected = {d[0], d[1], d[2], d[3]};
    }
    EXPECT_EQ(probe(buffer(), 39, 39), expected) << "overlay mode over the whole parent";
    EXPECT_EQ(buffer().getBlendMode(), 1);

    retire();
    filteredPane(40, 40, 0xC86432FFu,
                 "CONTROL type='StandardFilter' name='A' bounds='0 0 10 10' parent='P'\n"
                 "PROPERTY control='A' name='alpha' id='0' value='0.5'\n"
                 "CONTROL type='StandardFilter' name='B' bounds='0 0 10 10' parent='P'\n"
                 "PROPERTY control='B' name='alpha' id='0' value='0.5'\n");
    paintPane(*target);
    EXPECT_EQ(probe(buffer(), 5, 5), (Pixel{49, 24, 11, 62})) << "the second works on the first's result";
}

// Where a filter applies nothing: in edit mode, outside the painted region, in a pane without a
// buffer (the view's context has none, a larger one is not the parent's), without a parent;
// a parent whose buffer context has no pixels is logged.
TEST_F(GraphicFilters, FiltersApplyOnlyToTheirParentsBuffer)
{
    const std::string filters = "CONTROL type='StandardFilter' name='F' bounds='0 0 10 10' parent='P'\n"
                                "PROPERTY control='F' name='alpha' id='0' value='0.5'\n"
                                "CONTROL type='Shadow' name='S' bounds='0 0 10 10' parent='P'\n"
                                "CONTROL type='PNoise' name='N' bounds='0 0 10 10' parent='P'\n"
                                "CONTROL type='BumpFilter' name='B' bounds='0 0 10 10' parent='P'\n";
    GS_View_Pane* p = filteredPane(40, 40, 0xC86432FFu, filters);
    p->setEditMode(true);
    auto target = makeContext(40, 40);
    std::string log = paintPane(*target);
    EXPECT_EQ(probe(*target, 20, 20), (Pixel{200, 100, 50, 255})) << "edit mode shows the content unfiltered";
    EXPECT_EQ(log.find("start"), std::string::npos) << log;
    p->setEditMode(false);
    log = captureLog([&] { p->paint(target.get(), {100, 100, 10, 10}, true, true, false); });
    EXPECT_EQ(log.find("start"), std::string::npos) << "a region away from the pane: " << log;

    retire();
    filteredPane(40, 40, 0xC86432FFu, filters, false);
    GS_CG_Context view(nullptr, nullptr, nullptr);
    log = captureLog([&] { pane("P")->paint(&view, {0, 0, 40, 40}, true, true, false); });
    EXPECT_EQ(log.find("start"), std::string::npos) << log;
    EXPECT_EQ(log.find("on NULL"), std::string::npos) << log;
    auto window = makeContext(100, 100);
    paintPane(*window, 100, 100);
    EXPECT_EQ(probe(*window, 20, 20), (Pixel{200, 100, 50, 255})) << "the surface keeps its pixels";

    GS_Rect rect{0, 0, 10, 10};
    for (auto maker : {&GS_View_StandardFilter::create, &GS_View_Shadow::create, &GS_View_PNoise::create, &GS_View_BumpFilter::create}) {
        std::unique_ptr<GS_ViewControl> orphan(maker(viewMan.get(), &rect));
        orphan->setEditMode(false);
        orphan->setVisible(true, gs::test::kAllLayers, false);
        auto own = makeContext(10, 10);
        gs::test::fillAll(*own, {10, 20, 30, 255});
        log = captureLog([&] { orphan->paint(own.get(), rect, true, true, false); });
        EXPECT_EQ(probe(*own, 5, 5), (Pixel{10, 20, 30, 255})) << orphan->getTypeName() << " without parent\n" << log;
    }
}

// A parent whose offscreen context has no pixel buffer gets one line per filter kind.
TEST_F(GraphicFilters, BufferlessParentIsLogged)
{
    struct BufferlessPane : GS_View_Pane {
        using GS_View_Pane::GS_View_Pane;
        GS_Context* getOffscreenContext() override { return &view; }
        GS_CG_Context view{nullptr, nullptr, nullptr};
    };
    GS_Rect area{0, 0, 40, 40};
    auto* parentPane = new BufferlessPane(viewMan.get(), area);
    captureLog([&] { viewMan->getSetupRoot()->addChildControl(parentPane, gs::test::kAllLayers, false); });
    for (auto maker : {&GS_View_StandardFilter::create, &GS_View_Shadow::create, &GS_View_PNoise::create, &GS_View_BumpFilter::create})
        captureLog([&] { parentPane->addChildControl(maker(viewMan.get(), &area), gs::test::kAllLayers, false); });
    forEachViewControl(parentPane, [](GS_ViewControl* c) { c->setEditMode(false); });
    parentPane->setVisible(true, gs::test::kAllLayers, false);
    auto target = makeContext(100, 100);
    const std::string log =
        captureLog([&] { parentPane->firstChildControl()->paint(target.get(), {0, 0, 40, 40}, true, true, true); });
    for (const char* line : {"Standard on NULL", "GS_View_Shadow::paintShadow without OffScreenContext", "Perlin on NULL", "Bump on NULL"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// What a new filter writes into a GUI Script: only the settings whose new value differs from the
// table's default.
TEST_F(GraphicFilters, NewFiltersWriteTheirNonDefaults)
{
    struct Case {
        GS_ViewControl::Factory maker;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {&GS_View_StandardFilter::create, {"name='Colour BlendMode' id='0' value='overlay'"}},
        {&GS_View_Shadow::create, {"name='inside' id='0' value='NO'", "name='depth' id='0' value='0.00'", "name='softness' id='0' value='0.00'"}},
        {&GS_View_PNoise::create, {}},
        {&GS_View_BumpFilter::create, {"name='highLight' id='0' value='1.00'", "name='shade' id='0' value='1.00'"}},
    };
    GS_Rect rect{0, 0, 10, 10};
    for (const Case& c : cases) {
        std::unique_ptr<GS_ViewControl> filter(c.maker(viewMan.get(), &rect));
        EXPECT_NE(filter->getObjectFlags() & GS_ViewControl::kFilterBit, 0u) << filter->getTypeName();
        const std::string text = gs::test::writtenProperties(filter.get());
        EXPECT_EQ(propertyRecords(text), c.names.size()) << filter->getTypeName() << ": " << text;
        for (const std::string& name : c.names) EXPECT_NE(text.find(name), std::string::npos) << name << " in " << text;
    }
}

// Once their buffers exist, repainting a pane with all four filters allocates nothing.
TEST_F(GraphicFilters, FiltersPaintWithoutAllocating)
{
    filteredPane(40, 40, 0xC86432FFu,
                 "CONTROL type='StandardFilter' name='F' bounds='0 0 10 10' parent='P'\n"
                 "PROPERTY control='F' name='hue' id='0' value='0.2'\n"
                 "CONTROL type='Shadow' name='S' bounds='0 0 10 10' parent='P'\n"
                 "PROPERTY control='S' name='highLight' id='0' value='1'\n"
                 "CONTROL type='PNoise' name='N' bounds='0 0 10 10' parent='P'\n"
                 "CONTROL type='BumpFilter' name='B' bounds='0 0 10 10' parent='P'\n");
    auto target = makeContext(40, 40);
    paintPane(*target);
    const long before = gs::test::allocationCount.load();
    gs::test::countingAllocations.store(true);
    pane("P")->paint(target.get(), {0, 0, 40, 40}, true, true, false);
    gs::test::countingAllocations.store(false);
    EXPECT_EQ(gs::test::allocationCount.load() - before, 0);

    // New noise settings compute the field again in the memory it already holds, from the
    // heap or from the memory record.
    auto* noise = find<GS_View_PNoise>("N");
    apply(noise, "zoomX=2");
    const long beforeNewField = gs::test::allocationCount.load();
    const std::int32_t recordBlocks = GS_MemoryRecord::counts().allocated;
    gs::test::countingAllocations.store(true);
    pane("P")->paint(target.get(), {0, 0, 40, 40}, true, true, false);
    gs::test::countingAllocations.store(false);
    EXPECT_EQ(gs::test::allocationCount.load() - beforeNewField, 0);
    EXPECT_EQ(GS_MemoryRecord::counts().allocated, recordBlocks);
    EXPECT_EQ(noise->getFieldComputations(), 2);
}

}  // namespace
