// The multi-trace graph: its timer as a table of ticks, the axis mappings (linear, logarithmic,
// degenerate), the decay of a pixel by the "Blur" colour, the trace styles and colour slots,
// the block's records and pairs read only inside the block, and a steady serial.
#include "GS_View/Controls/graphs/GS_View_DataGraph.h"
#include "GS_View/Controls/graphs/GS_View_MultiDataGraph.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using MG = GS_View_MultiDataGraph;

struct MgTrace {
    std::vector<std::pair<float, float>> pairs;
    std::int32_t colour = 0;
    std::int32_t style = 0;
    bool active = true;
};

// A trace block: header, records from offset 68 every 36 bytes, then the pairs.
std::vector<unsigned char> mgBlock(const std::vector<MgTrace>& traces, std::uint32_t serial = 0, bool serialValid = false,
                                   const float* axes = nullptr, std::int32_t logX = 0)
{
    // Pairs start right after the last record. For one trace holding one pair that is 68 + 36 =
    // 104, so the block is 104 + 8 = 112 bytes.
    std::size_t pairsAt = MG::kHeaderBytes + MG::kRecordBytes * traces.size();
    std::size_t size = pairsAt;
    for (const auto& t : traces) size += 8 * t.pairs.size();
    std::vector<unsigned char> b(size);
    // Copies the raw bytes of v to a byte offset in b; every offset the callers pass lies inside
    // the size computed above.
    auto put = [&](std::size_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof v); };
    // The header holds the record count at 8, then the first record's offset at 16 and the record
    // stride at 24, both as 64-bit values.
    put(8, static_cast<std::uint32_t>(traces.size()));
    put(16, static_cast<std::int64_t>(MG::kHeaderBytes));
    put(24, static_cast<std::int64_t>(MG::kRecordBytes));
    // Without axes, the four bounds at 32..44, the log flag at 48 and the marker byte at 56 all
    // stay zero.
    if (axes != nullptr) {
        for (int i = 0; i < 4; ++i) put(32 + 4 * static_cast<std::size_t>(i), axes[i]);
        put(48, logX);
        b[56] = 1;
    }
    // The serial at 64 is written in every case, but byte 60 marks whether it counts; the tests
    // that expect drawing to be skipped or repeated pass serialValid.
    b[60] = serialValid ? 1 : 0;
    put(64, serial);
    for (std::size_t i = 0; i < traces.size(); ++i) {
        const std::size_t r = MG::kHeaderBytes + MG::kRecordBytes * i;
        // A record's pair offset is measured from the record itself, not from the block. For the
        // first of one record it is 104 - 68 = 36, the value the records test writes by hand.
        put(r + 8, static_cast<std::int64_t>(pairsAt - r));
        put(r + 20, static_cast<std::uint32_t>(traces[i].pairs.size()));
        b[r + 24] = traces[i].active ? 1 : 0;
        put(r + 28, traces[i].colour);
        put(r + 32, traces[i].style);
        // Pairs are packed as x then y, 8 bytes each, trace after trace, so each record's offset
        // lands on its own run.
        for (const auto& [x, y] : traces[i].pairs) {
            put(pairsAt, x);
            put(pairsAt + 4, y);
            pairsAt += 8;
        }
    }
    return b;
}

class MultiDataGraphTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // The timer chain is rebuilt after placing, so the new graph is reached by timerTick.
    MG* graph(GS_Rect rect = {0, 0, 128, 128})
    {
        MG* g = place<MG>("MultiDataGraph", rect);
        viewMan->updateTimerChain();
        return g;
    }
    // A complex parameter named RenderData; the float passed matches the size of the blocks each
    // test writes into it with setBytes.
    std::int32_t block(float bytes) { return view->addParameter(module, "RD", "RenderData", k_complex, 0, bytes, 0); }
    void connect(MG* g, std::int32_t port, std::int32_t p)
    {
        captureLog([&] { g->connectParameterPort(port, &view->record(p)); });
    }
    std::string tick() { return captureLog([&] { viewMan->timerTick(); }); }
    // The colours vector owns every colour made here for the life of the fixture, so a colour
    // handed to setColour is not destroyed during the test.
    GS_Colour* colour(std::uint32_t rgba)
    {
        colours.push_back(std::make_unique<GS_Colour>(nullptr, "c", rgba));
        return colours.back().get();
    }
    std::vector<std::unique_ptr<GS_Colour>> colours;
};

// A context that records the paths and lines the traces are drawn with, and the clears.
class MgRecorder : public gs::test::RecordingContext {
public:
    MgRecorder() { setSize(128, 128); }
    // Counts clears and then forwards them. drawTraces is expected to clear once when it draws a
    // new serial and not at all when the serial was already drawn.
    void clear() override
    {
        ++clears;
        RecordingContext::clear();
    }
    // Counts every fillPath call and still records the path, so the style test can compare fill
    // counts between styles.
    void fillPath(vec2* p, std::int32_t n, PathShader* s) override
    {
        ++filled;
        RecordingContext::fillPath(p, n, s);
    }
    int clears = 0;
    int filled = 0;
};

// Counting a graph's renders and invalidations per tick.
class MgCounting : public MG {
public:
    using MG::MG;
    // Counts each invalidation while still running MG::invalidate, so the graph behaves as an
    // undecorated one.
    void invalidate() override
    {
        ++invalidations;
        MG::invalidate();
    }
    int invalidations = 0;
};

// Each of three trigger states runs six ticks after warm-up, and the renders per tick must match
// the table. With trigger 0, exactly one of every three ticks invalidates.
TEST_F(MultiDataGraphTest, TheTimerRendersByTriggerOrCountdownAndInvalidatesEveryThirdTick)
{
    const struct {
        const char* why;
        int trigger;  // -1: not connected
        std::vector<int> renders;
    } cases[] = {
        {"trigger 0: no renders", 0, {0, 0, 0, 0, 0, 0}},
        {"trigger 1: every tick", 1, {1, 1, 1, 1, 1, 1}},
        {"no trigger: every second tick", -1, {1, 0, 1, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Rebuilds the view for each case, so parameters and the graph start anew.
        fresh();
        const std::int32_t rd = block(400);
        const std::int32_t trigger = view->addParameter(module, "Trg", "Trigger", k_meter, 0, 1, 0);
        start();
        // Built directly rather than through place, so that the counting subclass is the control
        // that gets ticked; it is made visible, taken out of edit mode and put on the timer chain
        // as graph() does.
        auto* g = new MgCounting(viewMan.get(), GS_Rect{0, 0, 128, 128});
        captureLog([&] {
            viewMan->setupRoot->addChildControl(g, gs::test::kAllLayers, false);
            g->setVisible(true, gs::test::kAllLayers, false);
            g->setEditMode(false);
            viewMan->updateTimerChain();
        });
        connect(g, MG::kRenderDataPort, rd);
        // Only the two connected cases set the trigger's value; the unconnected case depends on
        // the countdown alone.
        if (c.trigger >= 0) {
            connect(g, MG::kDoUpdatePort, trigger);
            view->setValue(trigger, static_cast<float>(c.trigger));
        }
        // One active trace with a single pair, no axes and no valid serial.
        std::vector<unsigned char> b = mgBlock({{{{0.5f, 0.5f}}, 0, 0, true}});
        view->setBytes(rd, b.data(), b.size());
        // The editor's first ticks settle its scale, which resizes and so renders the graph.
        for (int t = 0; t < 12; ++t) tick();
        // Renders are taken as the growth of getRenderCount over one tick; invalidations are reset
        // before each tick.
        std::vector<int> renders, invalidated;
        for (std::size_t t = 0; t < c.renders.size(); ++t) {
            const int before = g->getRenderCount();
            g->invalidations = 0;
            tick();
            renders.push_back(g->getRenderCount() - before);
            invalidated.push_back(g->invalidations);
        }
        // Without a trigger the countdown's phase decides which of two ticks renders.
        if (c.trigger < 0 && renders.front() == 0) std::rotate(renders.begin(), renders.begin() + 1, renders.end());
        EXPECT_EQ(renders, c.renders);
        if (c.trigger == 0) {
            // Every third tick, whichever phase the countdown was in.
            EXPECT_EQ(invalidated[0] + invalidated[1] + invalidated[2], 1);
            EXPECT_EQ(std::vector<int>(invalidated.begin(), invalidated.begin() + 3),
                      std::vector<int>(invalidated.begin() + 3, invalidated.end()));
        }
    }
}

// x = 2000 on a logarithmic 20..20000 axis lies at two thirds of the inner width; a linear
// axis maps its bounds to the inner edges; an empty linear span maps nothing.
TEST_F(MultiDataGraphTest, PairsAreMappedThroughTheAxes)
{
    const struct {
        const char* why;
        float axes[4];  // yMin, yMax, xMin, xMax
        std::int32_t logX;
        std::pair<float, float> pair;
        std::int32_t count;
        vec2 at;
    } cases[] = {
        {"log x", {0, 1, 20, 20000}, 1, {2000, 0}, 1, {2.0f / 3 * 124 + 2, 126}},
        {"linear top right", {0, 1, 0, 1}, 0, {1, 1}, 1, {126, 2}},
        {"linear bottom left", {-1, 1, -1, 1}, 0, {-1, -1}, 1, {2, 126}},
        {"empty linear span", {0, 1, 5, 5}, 0, {5, 0.5f}, 0, {}},
        {"log of a negative value", {0, 1, 20, 20000}, 1, {-50, 0.5f}, 0, {}},
    };
    // Per case a fresh graph with slot 0 coloured gets a single-pair block with the case's axes;
    // mapTracePoints on the record at kHeaderBytes returns how many points mapped. Bounds land on
    // 2 and 126, and a higher y goes up. For log x, log(2000/20) / log(20000/20) = 2/3, so x = 2/3
    // × 124 + 2 ≈ 84.67.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        const std::int32_t rd = block(400);
        MG* g = graph();
        connect(g, MG::kRenderDataPort, rd);
        g->setColour(colour(0xFF0000FFu), 0);
        std::vector<unsigned char> b = mgBlock({{{c.pair}, 0, 0, true}}, 0, false, c.axes, c.logX);
        view->setBytes(rd, b.data(), b.size());
        captureLog([&] { g->renderGraphImage(); });
        std::vector<vec2> points;
        ASSERT_EQ(g->mapTracePoints(MG::kHeaderBytes, points), c.count);
        // When nothing mapped, points is left unread.
        if (c.count == 0) continue;
        EXPECT_NEAR(points[0].x, c.at.x, 1e-3);
        EXPECT_NEAR(points[0].y, c.at.y, 1e-3);
    }
}

// Each byte is multiplied by its factor, and no colour byte ends above the new alpha. In the
// second case alpha 200 × 0.9 = 180, so red 100 × 2 = 200 ends at 180, while green 50 × 0.5 = 25
// and blue 20 × 0.5 = 10. All factors at 0 clear the pixel.
TEST(MultiDataGraphDecay, TheBlurColourScalesEachPixelWithinItsAlpha)
{
    const struct {
        float factors[4];
        std::uint8_t in[4], out[4];
    } cases[] = {
        {{1, 1, 1, 0.9f}, {100, 50, 20, 200}, {100, 50, 20, 180}},   // grey 0.5: ratios kept
        {{2, 0.5f, 0.5f, 0.9f}, {100, 50, 20, 200}, {180, 25, 10, 180}},  // red shift, held to alpha
        {{0, 0, 0, 0}, {100, 50, 20, 200}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Copied, because decayPixel changes the bytes in place.
        std::uint8_t p[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        MG::decayPixel(p, c.factors);
        EXPECT_EQ(std::vector<int>(p, p + 4), std::vector<int>(c.out, c.out + 4));
    }
}

// Styles and colour slots: index 10 is "Background", 11 and styles above 4 draw nothing.
TEST_F(MultiDataGraphTest, TracesAreDrawnByStyleInTheirColourSlot)
{
    // Only slots 0 and 10 get colours; slot 3 is left without one, and its case draws nothing.
    const std::int32_t rd = block(1000);
    MG* g = graph();
    connect(g, MG::kRenderDataPort, rd);
    g->setColour(colour(0xFF0000FFu), 0);
    g->setColour(colour(0x00FF00FFu), 10);
    const std::vector<std::pair<float, float>> three = {{0, 0}, {0.5f, 0.5f}, {1, 1}};
    const struct {
        std::int32_t colour, style;
        std::size_t paths, lines;
    } cases[] = {
        {0, 0, 1, 0}, {0, 1, 1, 0}, {0, 2, 1, 0}, {0, 3, 0, 3},
        {0, 4, 0, 3}, {0, 5, 0, 0}, {10, 0, 1, 0}, {11, 0, 0, 0}, {3, 0, 0, 0},
    };
    int fillsOf[6] = {};  // fills by style of colour 0 (strokes fill their outlines too)
    // Every block carries a new valid serial, so each render sees a change.
    std::uint32_t serial = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colour << " " << c.style);
        std::vector<unsigned char> b = mgBlock({{three, c.colour, c.style, true}}, serial++, true);
        view->setBytes(rd, b.data(), b.size());
        // This render draws the new serial, so drawTraces right after finds nothing new, which
        // shows as no clear.
        captureLog([&] { g->renderGraphImage(); });
        MgRecorder context;
        g->drawTraces(&context);  // the serial was drawn by the render: nothing again
        EXPECT_EQ(context.clears, 0);
        // A fourth serial is rendered, then a fifth is written but not rendered. drawTraces then
        // draws that fifth one into fresh, with one clear.
        b = mgBlock({{three, c.colour, c.style, true}}, serial++, true);
        view->setBytes(rd, b.data(), b.size());
        captureLog([&] { g->renderGraphImage(); });
        MgRecorder fresh;
        b = mgBlock({{three, c.colour, c.style, true}}, serial++, true);
        view->setBytes(rd, b.data(), b.size());
        g->drawTraces(&fresh);
        EXPECT_EQ(fresh.clears, 1);
        EXPECT_EQ(fresh.paths.size(), c.paths);
        EXPECT_EQ(fresh.lines.size(), c.lines);
        if (c.colour == 0) fillsOf[c.style] = fresh.filled;
        if (c.paths == 1) {
            // Only style 1 closes its path. paint[1] is the green channel: 1 for slot 10's green
            // and 0 for slot 0's red.
            EXPECT_EQ(fresh.paths[0].closed, c.style == 1);
            EXPECT_EQ(fresh.paths[0].paint[1], c.colour == 10 ? 1.0f : 0.0f);  // green: "Background"
        }
    }
    EXPECT_EQ(fillsOf[2], fillsOf[0] + 1);  // style 2 fills, then strokes as style 0
    EXPECT_EQ(fillsOf[5], 0);
}

// Records outside the block are skipped and pairs are cut to the block; huge counts and
// offsets read nothing outside it.
TEST_F(MultiDataGraphTest, RecordsAndPairsAreReadOnlyInsideTheBlock)
{
    // The blocks here are written byte by byte instead of through mgBlock, so counts and offsets
    // can disagree with the 200 bytes. In the first case the pairs start at 68 + 36 = 104 and run
    // to 200, so 12 of the claimed 1000 are read. With stride 0, every one of the four billion
    // records is the one at 68, whose two zeroed pairs at 104 both map.
    const std::int32_t rd = block(200);
    MG* g = graph();
    connect(g, MG::kRenderDataPort, rd);
    g->setColour(colour(0xFF0000FFu), 0);
    auto put = [](std::vector<unsigned char>& b, std::size_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof v); };
    const struct {
        const char* why;
        std::uint32_t records;
        std::int64_t first, stride, pairOffset;
        std::uint32_t pairs;
        std::int32_t mapped;  // points of the first record; -1: no trace drawn
    } cases[] = {
        {"a thousand pairs in a 200-byte block", 1, 68, 36, 36, 1000, (200 - 104) / 8},
        {"first record beyond the block", 1, 500, 36, 36, 2, -1},
        {"huge offset", 1, std::int64_t{1} << 62, 36, 36, 2, -1},
        {"negative pair offset far out", 1, 68, 36, -(std::int64_t{1} << 40), 2, -1},
        {"four billion records, stride 0", 0xFFFFFFFFu, 68, 0, 36, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<unsigned char> b(200);
        put(b, 8, c.records);
        put(b, 16, c.first);
        put(b, 24, c.stride);
        // The record's fields always go at 68, whatever first says, so a first offset of 500 or
        // 2^62 points past every byte written.
        put(b, 68 + 8, c.pairOffset);
        put(b, 68 + 20, c.pairs);
        b[68 + 24] = 1;
        view->setBytes(rd, b.data(), b.size());
        captureLog([&] { g->renderGraphImage(); });
        MgRecorder context;
        g->drawTraces(&context);
        // Cases whose record or pairs lie outside the block must draw no path at all.
        if (c.mapped < 0) {
            EXPECT_TRUE(context.paths.empty());
            continue;
        }
        std::vector<vec2> points;
        EXPECT_EQ(g->mapTracePoints(68, points), c.mapped);
    }
}

// In "fast" a steady serial keeps the last drawing instead of leaving the graph empty.
TEST_F(MultiDataGraphTest, ASteadySerialKeepsTheLastDrawingInFastMode)
{
    const std::int32_t rd = block(400);
    MG* g = graph();
    connect(g, MG::kRenderDataPort, rd);
    g->setColour(colour(0xFFFFFFFFu), 0);
    // Menu command 50 + kFast picks fast mode as the menu does; the mode is then read through the
    // class, not the instance.
    GS_MenuItem fast{};
    fast.id = GS_ViewControl::ownCommand(50 + GS_View_DataGraph::kFast);
    vec2 at{1, 1};
    captureLog([&] { g->handleMenuCommand(&at, 0, 1, &fast); });
    EXPECT_EQ(MG::getGraphMode(), GS_View_DataGraph::kFast);
    // Two pairs spanning x at height 0.5, with a valid serial 7.
    std::vector<unsigned char> b = mgBlock({{{{0, 0.5f}, {1, 0.5f}}, 0, 0, true}}, 7, true);
    view->setBytes(rd, b.data(), b.size());
    captureLog([&] { g->renderGraphImage(); });
    const int draws = g->getTraceDraws();
    // Counts the pixels whose fourth byte, the alpha, is nonzero in the graph image, four bytes
    // per pixel.
    auto lit = [&] {
        int n = 0;
        GS_Context* image = g->getGraphImage();
        const std::uint8_t* px = image->getBuffer();
        for (int i = 0; i < image->getPixelWidth() * image->getPixelHeight(); ++i) n += px[4 * i + 3] != 0;
        return n;
    };
    ASSERT_NE(g->getGraphImage(), nullptr);
    const int before = lit();
    EXPECT_GT(before, 0);
    // The same serial 7 again: the second render must neither draw the traces nor clear the image.
    captureLog([&] { g->renderGraphImage(); });
    EXPECT_EQ(g->getTraceDraws(), draws);  // not drawn again
    EXPECT_EQ(lit(), before);              // and not cleared
}

// Renders and draws allocate nothing once the images exist: every trace style, with and without
// the decay of the image modes, a new serial at every render.
TEST_F(MultiDataGraphTest, RendersAndDrawsWithoutAllocating)
{
    // An empty lambda counts 0 and allocateOnce counts more, which shows the counter works before
    // its zero is relied on below.
    EXPECT_EQ(gs::test::allocationsDuring([] {}), 0);
    EXPECT_GT(gs::test::allocationsDuring(gs::test::allocateOnce), 0);  // the counter counts
    const std::int32_t rd = block(4000);
    MG* g = graph({5, 5, 120, 90});
    connect(g, MG::kRenderDataPort, rd);
    // Slots 0 through 10 all get colours; the two traces use slots 0 and 10.
    for (std::int32_t slot = 0; slot < 11; ++slot) g->setColour(colour(0x30507090u + 0x01020304u * static_cast<std::uint32_t>(slot)), slot);
    std::vector<std::pair<float, float>> wave;
    // A hundred points of a sine wave over x from 0 to 1, swinging 0.4 around 0.5.
    for (int i = 0; i < 100; ++i) wave.emplace_back(i / 99.0f, 0.5f + 0.4f * std::sin(i * 0.2f));
    auto target = gs::test::makeContext(130, 100);
    std::uint32_t serial = 1;
    // Every image mode is paired with styles 0..4, and each mode is chosen through menu command 50
    // + mode as in the fast-mode test.
    for (const std::int32_t mode : {GS_View_DataGraph::kEco, GS_View_DataGraph::kGlow, GS_View_DataGraph::kWind})
        for (std::int32_t style = 0; style <= 4; ++style) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", style " << style);
            GS_MenuItem item{};
            item.id = GS_ViewControl::ownCommand(50 + mode);
            vec2 at{1, 1};
            captureLog([&] { g->handleMenuCommand(&at, 0, 1, &item); });
            auto renderAndDraw = [&] {
                // A new serial on each call keeps the render from being skipped. The block is
                // built before the counted lambda, so its own allocations are not counted.
                std::vector<unsigned char> b = mgBlock({{wave, 0, style, true}, {wave, 10, style, true}}, serial++, true);
                view->setBytes(rd, b.data(), b.size());
                long counted = 0;
                captureLog([&] {
                    counted = gs::test::allocationsDuring([&] {
                        g->renderGraphImage();
                        g->draw(target.get());
                    });
                });
                return counted;
            };
            // The first two rounds may allocate while images and buffers are made; only the third
            // must allocate nothing.
            renderAndDraw();
            renderAndDraw();
            EXPECT_EQ(renderAndDraw(), 0);
        }
}

}  // namespace
