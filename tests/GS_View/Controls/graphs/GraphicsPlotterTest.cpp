// The graphics plotter: where each scene entry puts its graphic, at which size, frame and
// opacity; the entry count limit and entries that draw nothing; the changed flag taken back by
// the timer as a table of ticks; and the refusal of a scene parameter too small to read.
#include "GS_View/Controls/graphs/GS_View_GraphicsPlotter.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

// A graphic that records each draw's rectangle, frame value and alpha.
struct PltGraphic : gs::test::PlainGraphic {
    PltGraphic(GS_ViewMan* owner, float w, float h) : PlainGraphic(owner, 0)
    {
        setWidth(w);
        setHeight(h);
    }
    struct Call {
        GS_Rect rect;
        float frame, alpha;
    };
    void draw(GS_Context*, const GS_Rect& rect, std::int32_t, std::int32_t, float value, float, float alpha) override
    {
        calls.push_back({rect, value, alpha});
    }
    std::vector<Call> calls;
};

class PltCountingPlotter : public GS_View_GraphicsPlotter {
public:
    using GS_View_GraphicsPlotter::GS_View_GraphicsPlotter;
    void invalidate() override
    {
        ++invalidations;
        GS_View_GraphicsPlotter::invalidate();
    }
    int invalidations = 0;
};

class GraphicsPlotterTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // A plotter at (10, 20, 100, 50) bound to a scene parameter of `bytes` bytes, with
    // graphic slot 0 holding a 20 × 10 graphic and slot 1 a 4 × 4 one.
    PltCountingPlotter* plotter(float bytes = sizeof(GraphicsSceneRecord))
    {
        scene = view->addParameter(module, "Scn", "Scene", k_complex, 0, bytes, 0);
        start();
        PltCountingPlotter* p = nullptr;
        log = captureLog([&] {
            p = new PltCountingPlotter(viewMan.get(), GS_Rect{10, 20, 100, 50});
            viewMan->setupRoot->addChildControl(p, gs::test::kAllLayers, false);
            p->setVisible(true, gs::test::kAllLayers, false);
            p->setEditMode(false);
            viewMan->updateTimerChain();
            p->connectParameterPort(0, &view->record(scene));
            for (int k = 0; k < 2; ++k) {
                graphics[k] = new PltGraphic(viewMan.get(), k == 0 ? 20.0f : 4.0f, k == 0 ? 10.0f : 4.0f);
                viewMan->addGraphic(graphics[k]);
                p->setGraphic(graphics[k], k);
            }
        });
        return p;
    }
    void write(const std::vector<GraphicsSceneEntry>& entries, std::uint64_t count)
    {
        GraphicsSceneRecord r{};
        for (std::size_t i = 0; i < entries.size() && i < GraphicsSceneRecord::kMaxEntries; ++i)
            r.entries[i] = entries[i];
        r.entryCount = count;
        view->setBytes(scene, &r, sizeof r);
    }
    std::string tick() { return captureLog([&] { viewMan->timerTick(); }); }

    std::int32_t scene = -1;
    PltGraphic* graphics[2] = {};
    std::string log;
};

void pltExpectRect(const GS_Rect& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

// Each entry centres its slot's graphic at a fraction of the control, scaled around the same
// centre, at its opacity and always at frame 1; slots outside 0..19, empty slots and
// non-finite entries draw nothing.
TEST_F(GraphicsPlotterTest, EntriesPlaceScaleAndFadeTheirGraphics)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* why;
        GraphicsSceneEntry entry;
        bool drawn;
        GS_Rect rect;
        float alpha;
    } cases[] = {
        {"own size, centred", {0.5f, 0.5f, 0, 1, 1}, true, {50, 40, 20, 10}, 1},
        {"scale 2 around the same centre", {0.5f, 0.5f, 0, 1, 2}, true, {40, 35, 40, 20}, 1},
        {"half transparent", {0.5f, 0.5f, 0, 0.5f, 1}, true, {50, 40, 20, 10}, 0.5f},
        {"top left corner", {0, 0, 0, 1, 1}, true, {0, 15, 20, 10}, 1},
        {"slot 20 is beyond the table", {0.5f, 0.5f, 20, 1, 1}, false, {}, 0},
        {"negative slot", {0.5f, 0.5f, -1, 1, 1}, false, {}, 0},
        {"empty slot", {0.5f, 0.5f, 7, 1, 1}, false, {}, 0},
        {"non-finite position", {nan, 0.5f, 0, 1, 1}, false, {}, 0},
        {"non-finite scale", {0.5f, 0.5f, 0, 1, std::numeric_limits<float>::infinity()}, false, {}, 0},
    };
    PltCountingPlotter* p = plotter();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        graphics[0]->calls.clear();
        write({c.entry}, 1);
        gs::test::RecordingContext context;
        p->draw(&context);
        if (!c.drawn) {
            EXPECT_TRUE(graphics[0]->calls.empty());
            continue;
        }
        ASSERT_EQ(graphics[0]->calls.size(), 1u);
        const auto& call = graphics[0]->calls[0];
        pltExpectRect(call.rect, c.rect.x, c.rect.y, c.rect.width, c.rect.height);
        EXPECT_EQ(call.frame, 1.0f);
        EXPECT_EQ(call.alpha, c.alpha);
    }
}

// Entries are drawn in order, at most 16 of them; the background fills the bounds first.
TEST_F(GraphicsPlotterTest, AtMostSixteenEntriesAreDrawnInOrderOverTheBackground)
{
    PltCountingPlotter* p = plotter();
    GS_Colour grey(nullptr, "grey", 0x808080FFu);
    p->setColour(&grey, 0);
    std::vector<GraphicsSceneEntry> entries;
    for (int i = 0; i < 16; ++i) entries.push_back({i / 16.0f, 0.5f, i % 2, 1, 1});
    const struct {
        std::uint64_t count;
        std::size_t drawn;
    } cases[] = {{0, 0}, {3, 3}, {16, 16}, {40, 16}, {std::numeric_limits<std::uint64_t>::max(), 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        write(entries, c.count);
        for (PltGraphic* g : graphics) g->calls.clear();
        gs::test::RecordingContext context;
        p->draw(&context);
        ASSERT_EQ(context.rects.size(), 1u);
        pltExpectRect(context.rects[0].rect, 10, 20, 100, 50);
        EXPECT_EQ(graphics[0]->calls.size() + graphics[1]->calls.size(), c.drawn);
        for (std::size_t k = 0; k < graphics[0]->calls.size(); ++k)  // slot 0 takes the even entries
            EXPECT_FLOAT_EQ(graphics[0]->calls[k].rect.x, 2.0f * static_cast<float>(k) / 16.0f * 100);
    }
    p->setColour(nullptr, 0);
}

// The timer redraws only when the engine raised the changed flag, and takes it back.
TEST_F(GraphicsPlotterTest, TheTimerRedrawsOnlyWhenTheSceneChanged)
{
    PltCountingPlotter* p = plotter();
    const std::size_t flag = offsetof(GraphicsSceneRecord, changed);
    const struct {
        bool rewrite;         // entries rewritten before the tick
        std::uint8_t raised;  // the flag the engine leaves before the tick
        int redraws;
    } ticks[] = {
        {false, 0, 0}, {true, 1, 1}, {false, 0, 0}, {true, 0, 0}, {false, 2, 1}, {false, 255, 1}, {false, 0, 0},
    };
    int t = 0;
    for (const auto& k : ticks) {
        SCOPED_TRACE(++t);
        if (k.rewrite) write({{0.25f, 0.25f, 0, 1, static_cast<float>(t)}}, 1);
        view->storeByte(scene, flag, k.raised);
        p->invalidations = 0;
        tick();
        EXPECT_EQ(p->invalidations, k.redraws);
        EXPECT_EQ(view->loadByte(scene, flag), 0);
    }
}

// A scene parameter smaller than the plotter reads is refused with one line; a missing
// parameter draws only the background.
TEST_F(GraphicsPlotterTest, ASceneTooSmallToReadIsRefused)
{
    PltCountingPlotter* p = plotter(GS_View_GraphicsPlotter::kReadBytes - 1);
    EXPECT_NE(log.find("GS_View_GraphicsPlotter::connectParameterPort Scene: parameter Scene is 328 bytes, the "
                       "plotter reads 329"),
              std::string::npos);
    EXPECT_EQ(p->getPortInstance(0)->ParamInfo, nullptr);
    gs::test::RecordingContext context;
    p->draw(&context);
    tick();
    EXPECT_TRUE(graphics[0]->calls.empty());

    fresh();
    p = plotter(GS_View_GraphicsPlotter::kReadBytes);
    EXPECT_NE(p->getPortInstance(0)->ParamInfo, nullptr);
}

TEST_F(GraphicsPlotterTest, TheRegistryMakesAPlotterWithTwentyGraphicSlots)
{
    auto* p = place<GS_View_GraphicsPlotter>("GraphicsScene", {0, 0, 100, 103});
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->getTypeName(), "GraphicsScene");
    EXPECT_EQ(p->getNumPorts(), 1);
    EXPECT_STREQ(p->getPortDescriptor(0)->name, "Scene");
    ASSERT_EQ(p->getNumGraphics(), 20);
    EXPECT_STREQ(p->getGraphicSlotName(0), "Graphic 1");
    EXPECT_STREQ(p->getGraphicSlotName(19), "Graphic 20");
    EXPECT_EQ(p->getNumColours(), 1);
    EXPECT_EQ(std::string(p->getName()), "GraphicsScene " + std::to_string(p->getUniqueId()));
}

// The plotter's ticks and draws of a changed scene of sixteen entries over the background
// allocate nothing. (The view manager's own repaint of the editor is not counted.)
TEST_F(GraphicsPlotterTest, TicksAndDrawsWithoutAllocating)
{
    EXPECT_EQ(gs::test::allocationsDuring([] {}), 0);
    EXPECT_GT(gs::test::allocationsDuring(gs::test::allocateOnce), 0);  // the counter counts
    PltCountingPlotter* p = plotter();
    for (PltGraphic* g : graphics) g->calls.reserve(4096);  // the recording graphics' own room
    auto target = gs::test::makeContext(120, 80);
    const std::size_t flag = offsetof(GraphicsSceneRecord, changed);
    for (int t = 0; t < 8; ++t) {
        std::vector<GraphicsSceneEntry> entries;
        for (int i = 0; i < 16; ++i)
            entries.push_back({0.05f * static_cast<float>(i), 0.5f, i % 2, 0.8f, 1.0f + 0.1f * static_cast<float>(t)});
        write(entries, 16);
        view->storeByte(scene, flag, 1);
        long counted = 0;
        captureLog([&] {
            counted = gs::test::allocationsDuring([&] {
                p->timer();
                p->draw(target.get());
            });
        });
        if (t >= 2) {
            EXPECT_EQ(counted, 0) << "tick " << t;
        }
    }
    EXPECT_GT(graphics[0]->calls.size(), 0u);
}

}  // namespace
